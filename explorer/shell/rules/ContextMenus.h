#pragma once

// The context menus of the file list and the project tree apart from their windows: their
// entries, the frame's command each runs, and their enabling.

#include <vector>

#include "explorer/shell/rules/CommandEnabling.h"

namespace qst {

// An entry of a context menu: its own id, its text and the frame's command it runs; id 0 is
// a separator.
struct ContextMenuEntry {
    int id;
    const char* text;
    int command;
};

inline constexpr char kFileListMenuTitle[] = "FileList's menu";
inline constexpr char kProjectTreeMenuTitle[] = "ProjectTree's Menu";

// The file list's menu for selected files, and the project tree's menu (also shown by the
// file list with no file selected, every command greyed).
const std::vector<ContextMenuEntry>& FileListContextMenu();
const std::vector<ContextMenuEntry>& ProjectTreeContextMenu();
// The frame's command of a context-menu id of either menu; 0 for none.
int FrameCommandOfContextEntry(int id);

struct FileListMenuState {
    bool connected = false;
    bool operationRunning = false;
    bool fileListActive = false;
    // Selected rows of other kinds than files (the list holds files only today).
    int otherRows = 0;
    std::vector<SelectedFileFacts> files;
};

// Whether an entry of the file list's menu is enabled. With nothing selected, or rows of
// other kinds among the selection, every entry of either menu is greyed.
bool IsFileListMenuEntryEnabled(int id, const FileListMenuState& state);
// Whether an entry of the project tree's menu is enabled: every entry when connected and
// no operation runs; Delete and Rename also need a project other than the root.
bool IsProjectTreeMenuEntryEnabled(int id, bool connected, bool operationRunning,
                                   bool currentProjectIsRoot);

}  // namespace qst
