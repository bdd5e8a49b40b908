#pragma once

// What the diff and merge views add, beyond drawing, to the editing view: they show a
// buffer with placeholder lines, so the line numbers they show are real line numbers and
// the text they copy leaves the placeholders out, each line keeping its own line end.

#include <optional>
#include <string>

#include "difftool/engine/GhostTextBuffer.h"

namespace qst::difftool {

class CGhostAwareEditView : public CBufferView {
public:
    CGhostAwareEditView() = default;
    ~CGhostAwareEditView() override;
    CGhostAwareEditView(const CGhostAwareEditView&) = delete;
    CGhostAwareEditView& operator=(const CGhostAwareEditView&) = delete;

    // Shows the buffer (null: the one FindTextBuffer names), leaving the one shown before.
    virtual void AttachToBuffer(CGhostTextBuffer* buffer);
    // The same for a view that also recalculates its extents (drawing views).
    virtual void AttachToBufferAndUpdate(CGhostTextBuffer* buffer);
    virtual void DetachFromBuffer();
    // The buffer of the view's pane; each pane's view answers with its own.
    virtual CGhostTextBuffer* FindTextBuffer() { return nullptr; }
    CGhostTextBuffer* GetBuffer() const { return m_buffer; }

    // The line number shown for a row: placeholder rows are not counted.
    int GetRealLineNumber(int line) const;
    // The buffer's text of the range (empty without a buffer).
    virtual void GetBufferText(int startLine, int startChar, int endLine, int endChar,
                               std::u16string& out, int mode) const;
    // The text a copy of the selection puts on the clipboard: no placeholder lines, each
    // line with its own line end; none for an empty selection.
    std::optional<std::u16string> CreateSelectionTextHandle(TextPosition start,
                                                            TextPosition end) const;

    void OnBufferChanged(CBufferView* sourceView, CUpdateContext* context, unsigned flags,
                         int line) override;

private:
    CGhostTextBuffer* m_buffer = nullptr;  // not owned
};

}  // namespace qst::difftool
