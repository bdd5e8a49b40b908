#pragma once

// The buffer of one pane of a comparison or merge: the file's text with the placeholder
// lines and difference flags the comparison put in, numbered by its pane.

#include <string>
#include <string_view>

#include "difftool/engine/GhostTextBuffer.h"

namespace qst::difftool {

// Pane numbers of the four buffers of a comparison.
inline constexpr int kPaneYours = 0;  // the second file, or yours in a merge
inline constexpr int kPaneTheirs = 1;
inline constexpr int kPaneMerged = 2;
inline constexpr int kPaneBase = 3;  // the first file, or the base of a merge

class CDiffTextBuffer : public CGhostTextBuffer {
public:
    CDiffTextBuffer();
    explicit CDiffTextBuffer(std::string path);

    void SetPaneIndex(int index) { m_paneIndex = index; }
    int GetPaneIndex() const { return m_paneIndex; }

    // Also rebuilds the real-line map, so that the line numbers shown follow every edit,
    // Undo and Redo.
    void SetModified(bool modified) override;
    // Clears the difference marks (added, merged-view, deleted, changed) of the line.
    void ClearDiffFlags(int line) override;
    // Records like AddUndoRecord and returns the index of the new entry.
    int AddUndoRecordAndGetIndex(bool insert, TextPosition start, TextPosition end,
                                 std::u16string_view text, int action);

private:
    int m_paneIndex = 0;
};

}  // namespace qst::difftool
