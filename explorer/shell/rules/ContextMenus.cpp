/*
 * Two fixed tables hold the right-click menus, and the functions below look entries up in them and
 * decide which are greyed. A chosen id leads through FrameCommandOfContextEntry to the frame's
 * command, so both menus end in the same commands under different ids. The enabling functions take
 * the menu's id rather than the command, because one command can follow different rules in the two
 * menus. They work from the facts passed in and keep no state of their own.
 */
#include "explorer/shell/rules/ContextMenus.h"

#include "explorer/shell/rules/ShellCommands.h"
namespace qst {

namespace {

// Context-menu ids of the file list's menu.
namespace fileMenu {
// These ids share no value with those of the tree's menu below, which is what lets one lookup
// serve both menus. A new id has to keep clear of both sets.
constexpr int kView = 32888;
constexpr int kEdit = 32889;
constexpr int kGetLatest = 32890;
constexpr int kCheckOut = 32891;
constexpr int kCheckIn = 32892;
constexpr int kUndoCheckOut = 32893;
constexpr int kHistory = 32894;
constexpr int kDifferences = 32895;
constexpr int kDelete = 32896;
constexpr int kRename = 32897;
constexpr int kProperties = 32898;
constexpr int kLabel = 32903;
}  // namespace fileMenu

// Context-menu ids of the project tree's menu.
namespace treeMenu {
// Several names repeat those of fileMenu with other values, so a function opens one of the two
// namespaces at most; with both open, a name such as kDelete would be ambiguous.
constexpr int kCreateProject = 32804;
constexpr int kSetWorkingFolder = 32806;
constexpr int kLabel = 32807;
constexpr int kCheckOut = 32808;
constexpr int kCheckIn = 32810;
constexpr int kUndoCheckOut = 32811;
constexpr int kHistory = 32813;
constexpr int kDifference = 32814;
constexpr int kDelete = 32815;
constexpr int kRename = 32816;
constexpr int kProperties = 32817;
constexpr int kGetLatest = 32836;
constexpr int kAddFiles = 32845;
}  // namespace treeMenu

}  // namespace

const std::vector<ContextMenuEntry>& FileListContextMenu() {
    using namespace fileMenu;
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid. The rows stand in menu order, with the {0, "", 0} rows as separators.
    static const std::vector<ContextMenuEntry> entries = {
        {kView, "&View...", cmd::kViewFile},
        {kEdit, "&Edit...", cmd::kEditFile},
        {0, "", 0},
        {kGetLatest, "&Get Latest Version", cmd::kGetLatestVersion},
        {kCheckOut, "Check &Out", cmd::kCheckOut},
        {kCheckIn, "Check &In...", cmd::kCheckIn},
        {kUndoCheckOut, "&Undo Check Out", cmd::kUndoCheckOut},
        {0, "", 0},
        {kHistory, "Show &History...", cmd::kShowHistory},
        {kDifferences, "Show &Differences...", cmd::kShowDifferences},
        {kLabel, "&Label...", cmd::kLabel},
        {0, "", 0},
        {kDelete, "Dele&te", cmd::kDelete},
        {kRename, "Re&name", cmd::kRename},
        {0, "", 0},
        {kProperties, "&Properties...", cmd::kProperties},
    };
    return entries;
}

const std::vector<ContextMenuEntry>& ProjectTreeContextMenu() {
    using namespace treeMenu;
    static const std::vector<ContextMenuEntry> entries = {
        {kCreateProject, "C&reate Project...", cmd::kCreateProject},
        {kAddFiles, "&Add Files...", cmd::kAddFiles},
        {kSetWorkingFolder, "Set &Working Folder...", cmd::kSetWorkingFolder},
        {0, "", 0},
        {kGetLatest, "&Get Latest Version...", cmd::kGetLatestVersion},
        {kCheckOut, "Check &Out...", cmd::kCheckOut},
        {kCheckIn, "Check &In...", cmd::kCheckIn},
        {kUndoCheckOut, "&Undo Check Out...", cmd::kUndoCheckOut},
        {0, "", 0},
        {kHistory, "Show &History...", cmd::kShowHistory},
        {kDifference, "Show Difference...", cmd::kShowDifferences},
        {kLabel, "&Label...", cmd::kLabel},
        {0, "", 0},
        {kDelete, "&Delete", cmd::kDelete},
        {kRename, "Re&name", cmd::kRename},
        {0, "", 0},
        {kProperties, "&Properties...", cmd::kProperties},
    };
    return entries;
}

int FrameCommandOfContextEntry(int id) {
    // Separators carry id 0 too, so 0 is answered before the search and is not matched to one of
    // them.
    if (id == 0) {
        return 0;
    }
    // The file list's table is searched first, then the tree's. Id 32836 is missing from the first
    // and found in the second, giving cmd::kGetLatestVersion, the same command that 32890 gives
    // from the first.
    for (const auto* menu : {&FileListContextMenu(), &ProjectTreeContextMenu()}) {
        for (const ContextMenuEntry& entry : *menu) {
            if (entry.id == id) {
                return entry.command;
            }
        }
    }
    return 0;
}

bool IsFileListMenuEntryEnabled(int id, const FileListMenuState& state) {
    using namespace fileMenu;
    const int files = static_cast<int>(state.files.size());
    // One row of another kind greys everything, even when files are selected beside it. The entry
    // rules further down can therefore count on at least one file.
    if (files == 0 || state.otherRows != 0) {
        return false;
    }
    if (!state.connected || state.operationRunning) {
        return false;
    }
    // With the list not the active pane, Check Out, Check In and Undo Check Out drop their look at
    // the files' records, while View, Edit, Show History and Rename are refused.
    const bool list = state.fileListActive;
    // Some and not all: with one file checked out by the user and one not, someNotMine and
    // someMine both hold, so Check Out and Check In are both enabled.
    const bool someNotMine =
        CountFilesWith(state.files, &SelectedFileFacts::checkedOutByMe, false) > 0;
    const bool someMine = CountFilesWith(state.files, &SelectedFileFacts::checkedOutByMe, true) > 0;
    // Counts check-outs by anyone. A single file held by another user enables Undo Check Out in
    // the active list, but not Check In.
    const bool someCheckedOut =
        CountFilesWith(state.files, &SelectedFileFacts::checkedOut, true) > 0;
    switch (id) {
        case kView:
        case kEdit:
        case kHistory:
            return list && files == 1;
        case kGetLatest:
        case kDelete:
            return true;
        case kCheckOut:
            return !list || someNotMine;
        case kCheckIn:
            return !list || someMine;
        case kUndoCheckOut:
            return !list || someCheckedOut;
        // The count alone decides here, whichever pane is active; three files grey the entry.
        case kDifferences:
            return files == 1 || files == 2;
        case kRename:
            // The count is tested before front() is read, so the record looked at is that of the
            // one selected file.
            return list && files == 1 && !state.files.front().checkedOut;
        case kProperties:
            return !list || files == 1;
        case kLabel:
            return true;
        // Separators, ids of the tree's menu and unknown numbers end here.
        default:
            return false;
    }
}

bool IsProjectTreeMenuEntryEnabled(int id, bool connected, bool operationRunning,
                                   bool currentProjectIsRoot) {
    // A separator or an unknown id maps to command 0 and is greyed here, so the lines below see
    // known entries.
    if (!connected || operationRunning || FrameCommandOfContextEntry(id) == 0) {
        return false;
    }
    if (id == treeMenu::kDelete || id == treeMenu::kRename) {
        return !currentProjectIsRoot;
    }
    return true;
}

}  // namespace qst
