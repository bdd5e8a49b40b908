/*
 * Ties an editing view to at most one buffer at a time and reads line numbers and text through it.
 * Attaching and detaching keep the pointer in step with the buffer's AddView and RemoveView calls;
 * without a buffer, reads give 0 or empty text.
 */
#include "difftool/engine/GhostAwareEditView.h"

#include <utility>

namespace qst::difftool {

// Line-end mode of GetText that keeps each line's own line end.
constexpr int kOwnLineEnds = -1;

CGhostAwareEditView::~CGhostAwareEditView() {
    DetachFromBuffer();
}

void CGhostAwareEditView::AttachToBuffer(CGhostTextBuffer* buffer) {
    if (buffer == nullptr) {
        buffer = FindTextBuffer();
    }
    // Attaching the same buffer again must not call AddView twice. When FindTextBuffer answers
    // null as well, the code below just detaches the old buffer.
    if (m_buffer == buffer) {
        return;
    }
    if (m_buffer != nullptr) {
        m_buffer->RemoveView(this);
    }
    m_buffer = buffer;
    if (m_buffer != nullptr) {
        m_buffer->AddView(this);
    }
}

void CGhostAwareEditView::AttachToBufferAndUpdate(CGhostTextBuffer* buffer) {
    AttachToBuffer(buffer);
}

void CGhostAwareEditView::DetachFromBuffer() {
    if (m_buffer != nullptr) {
        m_buffer->RemoveView(this);
        m_buffer = nullptr;
    }
}

int CGhostAwareEditView::GetRealLineNumber(int line) const {
    return m_buffer != nullptr ? m_buffer->GetRealLineNumber(line) : 0;
}

void CGhostAwareEditView::GetBufferText(int startLine, int startChar, int endLine, int endChar,
                                        std::u16string& out, int mode) const {
    out.clear();
    if (m_buffer != nullptr) {
        m_buffer->GetText(startLine, startChar, endLine, endChar, out, mode);
    }
}

std::optional<std::u16string> CGhostAwareEditView::CreateSelectionTextHandle(
    TextPosition start, TextPosition end) const {
    if (start == end) {
        return std::nullopt;
    }
    // A selection made backwards, say (5,2) to (3,7), becomes (3,7) to (5,2); GetText gives
    // nothing when the start line is past the end line.
    if (end.line < start.line || (end.line == start.line && end.character < start.character)) {
        std::swap(start, end);
    }
    std::u16string text;
    GetBufferText(start.line, start.character, end.line, end.character, text, kOwnLineEnds);
    return text;
}

void CGhostAwareEditView::OnBufferChanged(CBufferView*, CUpdateContext*, unsigned, int) {}

}  // namespace qst::difftool
