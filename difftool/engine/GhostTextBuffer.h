#pragma once

// The undoable buffer of a comparison pane. Placeholder lines stand among its lines only to
// line the panes up, so every text it hands out leaves them out.

#include <string>

#include "difftool/engine/TextBuffer.h"

namespace qst::difftool {

class CGhostTextBuffer : public CTextBuffer {
public:
    CGhostTextBuffer();
    explicit CGhostTextBuffer(std::string path);

    // The text from (startChar, startLine) to (endChar, endLine) without placeholder lines.
    // A line end follows each real line that is not the range's last line and not the
    // buffer's last real line: the mode's ("\n" for 1, "\r" for 2, "\r\n" otherwise), or with
    // mode -1 the line's own, "\r\n" standing in for a line that has none. The buffer is
    // never changed.
    void GetText(int startLine, int startChar, int endLine, int endChar, std::u16string& out,
                 int mode) const override;
    // Prepares an emptied buffer (ResetBuffer) for a new text with the line-end mode: undo
    // settings and history as after construction, views told of the reset.
    virtual bool InitNew(int mode);
    virtual void ClearDiffFlags(int line);
};

}  // namespace qst::difftool
