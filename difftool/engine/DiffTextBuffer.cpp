/*
 * Specialises the ghost-line buffer for one pane: changing the modified state also renumbers the
 * real lines, and difference marks are cleared here before the base class clears its own.
 */
#include "difftool/engine/DiffTextBuffer.h"

namespace qst::difftool {

CDiffTextBuffer::CDiffTextBuffer() = default;

CDiffTextBuffer::CDiffTextBuffer(std::string path) : CGhostTextBuffer(std::move(path)) {}

void CDiffTextBuffer::SetModified(bool modified) {
    CGhostTextBuffer::SetModified(modified);
    RebuildRealLineMap();
}

void CDiffTextBuffer::ClearDiffFlags(int line) {
    for (const int flag :
         {kLineFlagAdded, kLineFlagMergedView, kLineFlagDeleted, kLineFlagChanged}) {
        // The last false keeps SetLineFlag from calling UpdateViews for each mark cleared.
        SetLineFlag(line, flag, false, false, false);
    }
    CGhostTextBuffer::ClearDiffFlags(line);
}

int CDiffTextBuffer::AddUndoRecordAndGetIndex(bool insert, TextPosition start, TextPosition end,
                                              std::u16string_view text, int action) {
    AddUndoRecord(insert, start, end, text, action);
    return GetUndoPosition() - 1;
}

}  // namespace qst::difftool
