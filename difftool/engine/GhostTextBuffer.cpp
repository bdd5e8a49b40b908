#include "difftool/engine/GhostTextBuffer.h"

#include <algorithm>

namespace qst::difftool {

// Line-end mode of GetText that keeps each line's own line end.
constexpr int kOwnLineEnds = -1;

CGhostTextBuffer::CGhostTextBuffer() = default;

CGhostTextBuffer::CGhostTextBuffer(std::string path) : CTextBuffer(std::move(path)) {}

void CGhostTextBuffer::GetText(int startLine, int startChar, int endLine, int endChar,
                               std::u16string& out, int mode) const {
    out.clear();
    CheckLine(startLine);
    CheckLine(endLine);
    if (startLine > endLine) {
        return;
    }
    std::size_t room = 0;
    for (int row = startLine; row <= endLine; ++row) {
        room += static_cast<std::size_t>(GetFullLineLength(row)) + 2;
    }
    out.reserve(room);
    const int lastReal = GetLastRealLine();
    const std::u16string_view modeLineEnd = GetLineEndString(mode);
    for (int row = startLine; row <= endLine; ++row) {
        const TextLine& line = GetLine(row);
        if ((line.flags & kLineFlagGhost) != 0) {
            continue;
        }
        const int length = line.Length();
        const int from = row == startLine ? std::clamp(startChar, 0, length) : 0;
        const int to = row == endLine ? std::clamp(endChar, from, length) : length;
        line.chars.AppendTo(out, static_cast<std::size_t>(from),
                            static_cast<std::size_t>(to - from));
        // Copying part of a line never adds a line break after it; nor is one invented
        // after the last line, which has none.
        if (row == endLine || row == lastReal) {
            continue;
        }
        if (mode != kOwnLineEnds) {
            out.append(modeLineEnd);
        } else if (line.lineEndLength > 0) {
            line.chars.AppendTo(out, static_cast<std::size_t>(length));
        } else {
            out.append(u"\r\n");
        }
    }
}

bool CGhostTextBuffer::InitNew(int mode) {
    Init(mode);
    // Positions 0 over entries left from another text would replay them onto this one.
    ResetUndoState();
    SetModified(false);
    UpdateViews(nullptr, nullptr, kUpdateReset, -1);
    return true;
}

void CGhostTextBuffer::ClearDiffFlags(int /*line*/) {}

}  // namespace qst::difftool
