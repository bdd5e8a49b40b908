/*
 * Decides what the frame's commands, context menus, status bar and pane menus offer, from plain
 * state records and without touching a window or the engine. For a command, FrameFactsFor names
 * the facts to gather, the caller puts them in a FrameCommandState, and the enabling table answers
 * from that; the two must stay in step, or a row is judged on facts nobody fetched. The context
 * menus have ids of their own, which are mapped back to frame commands and enabled by separate
 * rules. Apart from the two menu tables, built on first use, nothing is kept between calls.
 */
#include "explorer/shell/rules/FrameState.h"

#include <algorithm>

#include "client/records/FileItem.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

constexpr double kHistoryDefaultDays = 365;

// Context-menu ids of the file list's menu.
namespace fileMenu {
// These ids and the tree menu's must not overlap, because FrameCommandOfContextEntry looks an id
// up in both menus without knowing which one it came from.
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

// Counts the files whose given fact equals wanted, so one helper serves both questions: with three
// files of which one is checked out by the user, checkedOutByMe gives 1 for true and 2 for false.
// An empty list gives 0 for either, which is how facts that were not fetched turn a row off.
int CountIf(const std::vector<SelectedFileFacts>& files, bool SelectedFileFacts::*fact,
            bool wanted) {
    return static_cast<int>(
        std::count_if(files.begin(), files.end(),
                      [&](const SelectedFileFacts& file) { return file.*fact == wanted; }));
}

}  // namespace

FrameHistoryOptions DefaultHistoryOptions(const platform::COleDateTime& now) {
    FrameHistoryOptions options;
    // The range starts a fixed 365 days back, so across a 29 February it begins one calendar day
    // later than the same date a year ago.
    options.fromDate = now - kHistoryDefaultDays;
    options.toDate = now;
    options.beforeDate = now;
    options.afterDate = now;
    return options;
}

std::string SortPaneText(const std::string& columnWord) {
    return "Sort: " + columnWord;
}

std::string ItemCountPaneText(int count) {
    // A negative count means there is nothing to show and blanks the pane, unlike 0, which is
    // shown as a number.
    if (count < 0) {
        return {};
    }
    return std::to_string(count) + (count > 0 ? " Items" : " Item");
}

// Sizes each pane after the first for the widest text among its current one and those it may
// change to, so switching the sort column or encryption mode does not cut the text off.
std::vector<int> StatusPaneWidths(const std::vector<std::string>& shown, const TextMeasure& measure,
                                  int padding, int grip) {
    // Pane 0 is skipped by the loop and keeps -1 in place of a measured width.
    std::vector<int> widths(kStatusBarPanes, -1);
    for (int pane = 1; pane < kStatusBarPanes; ++pane) {
        std::vector<std::string> texts;
        // shown may hold fewer texts than there are panes; a missing one is left out of the
        // measuring.
        if (static_cast<std::size_t>(pane) < shown.size()) {
            texts.push_back(shown[static_cast<std::size_t>(pane)]);
        }
        switch (pane) {
            case kEncryptionPane:
                for (int mode = 0; mode <= 2; ++mode) {
                    texts.push_back(GetEncryptionModeName(mode));
                }
                break;
            case kSortPane:
                for (int column = 0; column < kFileListColumns; ++column) {
                    texts.push_back(SortPaneText(SortColumnWord(column)));
                }
                break;
            case kItemCountPane:
                // Reserves room for five digits. A longer count is still covered when the widths
                // are worked out again, because the shown text is measured as well.
                texts.push_back(ItemCountPaneText(99999));
                break;
            default:
                break;
        }
        int widest = 0;
        for (const std::string& text : texts) {
            widest = std::max(widest, measure(text));
        }
        // With a widest text of 60, a padding of 8 and a grip of 16, a middle pane gets 68 and the
        // last one 84. A pane without texts gets the padding alone.
        widths[static_cast<std::size_t>(pane)] =
            widest + padding + (pane == kStatusBarPanes - 1 ? grip : 0);
    }
    return widths;
}

// Shared and several-user variants count as checked out as well; a code not listed here, whatever
// else it says about the file, does not.
bool IsCheckedOutCode(int iconCode) {
    switch (iconCode) {
        case kIconCheckedOut:
        case kIconSharedCheckedOut:
        case kIconCheckedOutBySeveral:
        case kIconSharedCheckedOutBySeveral:
            return true;
        default:
            return false;
    }
}

namespace {

// The enabling table; none for a command without a row.
std::optional<bool> EnablingRow(int command, const FrameCommandState& state) {
    // Most rows combine ready with the active pane: when the file list is active the selected
    // files decide, otherwise the command is meant for the current project and the selection is
    // ignored.
    const bool idle = !state.operationRunning;
    const bool ready = state.connected && idle;
    const bool list = state.fileListActive;
    const int files = state.selectedFiles;
    switch (command) {
        case cmd::kConnectToServer:
        case cmd::kExit:
        case cmd::kImportUserKey:
        case cmd::kHelpContents:
        case cmd::kHelpSearch:
        case cmd::kHelpIndex:
        case cmd::kAbout:
        case cmd::kSetSleepTime:
            return idle;
        case cmd::kStopOperation:
            // The one row that needs a running operation; the rows built on idle or ready are off
            // during one.
            return state.connected && state.operationRunning;
        case cmd::kSetWorkingFolder:
        case cmd::kRefresh:
        case cmd::kChangePassword:
        case cmd::kOptions:
        case cmd::kClearStatusWindow:
        case cmd::kStatusSearch:
        case cmd::kWildcardSearch:
        case cmd::kSelectAll:
        case cmd::kInvertSelection:
        // The delta switch is usable whenever the other connected commands are; its check
        // mark follows the setting.
        case cmd::kDeltaTransfer:
            return ready;
        case cmd::kAddFiles:
        case cmd::kCreateProject:
            return ready && !list;
        case cmd::kProperties:
        case cmd::kShowHistory:
            return ready && (!list || files == 1);
        case cmd::kLabel:
        case cmd::kMove:
        case cmd::kGetLatestVersion:
        case cmd::kShare:
            return ready && (!list || files >= 1);
        case cmd::kViewFile:
        case cmd::kEditFile:
            return ready && list && files == 1;
        case cmd::kShowDifferences:
            return ready && (!list || files == 1 || files == 2);
        case cmd::kDelete:
            return ready && (list ? files >= 1 : !state.currentProjectIsRoot);
        case cmd::kExploreWorkingFolder:
            return ready && state.workingFolderExists;
        case cmd::kCheckOut:
            // One file not yet checked out by the user is enough. With two selected and one of
            // them already the user's, both Check Out and Check In are enabled.
            return ready && (!list || (files >= 1 &&
                                       CountIf(state.selectedFileFacts,
                                               &SelectedFileFacts::checkedOutByMe, false) > 0));
        case cmd::kCheckIn:
            return ready && (!list || CountIf(state.selectedFileFacts,
                                              &SelectedFileFacts::checkedOutByMe, true) > 0);
        case cmd::kUndoCheckOut:
            return ready && (!list || CountIf(state.selectedFileFacts,
                                              &SelectedFileFacts::checkedOut, true) > 0);
        case cmd::kRename:
            // The size check comes before front(), which must not be called on an empty vector:
            // one file may be selected while its facts were not fetched.
            return ready && (list ? files == 1 && state.selectedFileFacts.size() == 1 &&
                                        !state.selectedFileFacts.front().checkedOut
                                  : !state.currentProjectIsRoot);
        case cmd::kBranch:
            // Needs no separate check of the selection, since an empty list of facts counts 0
            // shared files.
            return ready && list &&
                   CountIf(state.selectedFileFacts, &SelectedFileFacts::shared, true) > 0;
        case cmd::kCloakProject:
            return ready && !list;
        case cmd::kWebDeploy:
            return ready && !list && state.currentProjectIsWeb;
        // The panes, the styles, their colours, the layout direction and the Customize
        // sheet change only the window: usable at any time.
        case cmd::kViewOutput:
        case cmd::kViewProjectTree:
        case cmd::kStyleSourceSafe:
        case cmd::kStyleWinXP:
        case cmd::kStyleWinXPRoyale:
        case cmd::kStyleVista:
        case cmd::kStyleOffice2007:
        case cmd::kStyleLe5:
        case cmd::kStyleITunes:
        case cmd::kStyleRibbon:
        case cmd::kColourBlue:
        case cmd::kColourBlack:
        case cmd::kColourSilver:
        case cmd::kColourAqua:
        case cmd::kRightToLeft:
        case cmd::kCustomize:
            return true;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Names the facts that EnablingRow and FrameCommandMenuText read for this command. A row that
// starts to use another fact needs its case here as well.
FrameFactsWanted FrameFactsFor(int command, const FrameCommandState& state) {
    FrameFactsWanted wanted;
    // During an operation no row needs these facts: it is off, is Stop, which reads only the
    // connection and running flags, or changes only the window.
    if (state.operationRunning) {
        return wanted;
    }
    wanted.cache = true;
    switch (command) {
        case cmd::kExploreWorkingFolder:
            wanted.workingFolder = true;
            break;
        case cmd::kCheckOut:
        case cmd::kCheckIn:
        case cmd::kUndoCheckOut:
        case cmd::kRename:
        case cmd::kBranch:
            // With another pane active these rows never look at the files' facts, so none are
            // asked for.
            wanted.selectedFileFacts = state.fileListActive;
            break;
        case cmd::kCloakProject:
        case cmd::kWebDeploy:
            // The record answers whether the project is cloaked, for the menu text, and whether it
            // is a web project, for Web Deploy.
            wanted.currentProjectRecord = true;
            break;
        default:
            break;
    }
    return wanted;
}

bool FrameCommandHasEnablingRow(int command) {
    // A default state is enough, because whether a row exists depends on the command alone and not
    // on the state.
    return EnablingRow(command, FrameCommandState{}).has_value();
}

bool FrameCommandEnabled(int command, const FrameCommandState& state) {
    // A missing row reads as disabled here; FrameCommandHasEnablingRow tells the two cases apart.
    return EnablingRow(command, state).value_or(false);
}

std::string FrameCommandMenuText(int command, const FrameCommandState& state) {
    const CommandInfo* info = FindCommand(command);
    if (info == nullptr) {
        return {};
    }
    // Until the cache has been read the cloaked flag means nothing, so the command table's own
    // text is used.
    if (command == cmd::kCloakProject && state.cacheRead) {
        return CloakCommandText(state.currentProjectCloaked);
    }
    return info->menuText;
}

// Covers the same single command whose text FrameCommandMenuText varies; another varying text has
// to be added in both places.
bool FrameMenuTextFollowsState(int command, bool connected, bool ribbonShown) {
    return command == cmd::kCloakProject && connected && !ribbonShown;
}

FramePane PaneAfterTab(FramePane from) {
    return from == FramePane::projectTree ? FramePane::fileList : FramePane::projectTree;
}

const std::vector<ContextMenuEntry>& FileListContextMenu() {
    using namespace fileMenu;
    // Built at the first call and then shared, so the returned reference stays valid for callers.
    // Entries with id 0 and no text part the groups and carry no command.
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

// Maps an id of either menu to its frame command: 32896 from the file list and 32815 from the tree
// both give kDelete. An unknown id gives 0.
int FrameCommandOfContextEntry(int id) {
    // Id 0 belongs to the group dividers of both menus, so it is answered before the search.
    if (id == 0) {
        return 0;
    }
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
    // The menu works on files alone: a single selected row of another kind turns off every entry,
    // even those that would suit the files beside it.
    if (files == 0 || state.otherRows != 0) {
        return false;
    }
    if (!state.connected || state.operationRunning) {
        return false;
    }
    const bool list = state.fileListActive;
    // The three flags may hold together. Of two files, one checked out by the user and one free,
    // Check Out, Check In and Undo Check Out are all enabled.
    const bool someNotMine = CountIf(state.files, &SelectedFileFacts::checkedOutByMe, false) > 0;
    const bool someMine = CountIf(state.files, &SelectedFileFacts::checkedOutByMe, true) > 0;
    const bool someCheckedOut = CountIf(state.files, &SelectedFileFacts::checkedOut, true) > 0;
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
        case kDifferences:
            // One or two files, whichever pane is active; a third turns the entry off.
            return files == 1 || files == 2;
        case kRename:
            // files == 1 is tested first, so front() has an element to read.
            return list && files == 1 && !state.files.front().checkedOut;
        case kProperties:
            return !list || files == 1;
        case kLabel:
            return true;
        default:
            return false;
    }
}

bool IsProjectTreeMenuEntryEnabled(int id, bool connected, bool operationRunning,
                                   bool currentProjectIsRoot) {
    // Dividers and ids found in neither menu come back as command 0 and are refused here.
    if (!connected || operationRunning || FrameCommandOfContextEntry(id) == 0) {
        return false;
    }
    // The root project can be neither deleted nor renamed, the same rule the enabling table
    // applies when the file list is not active.
    if (id == treeMenu::kDelete || id == treeMenu::kRename) {
        return !currentProjectIsRoot;
    }
    return true;
}

std::vector<PaneMenuEntry> PaneMenuEntries(const PaneMenuFacts& pane) {
    // An auto-hidden pane gets false for both flags of Floating and Dockable. Otherwise noDocking
    // picks exactly one of the two for the second flag.
    const bool docking = !pane.autoHidden;
    const bool mayFold = !pane.projectTree && pane.canAutoHide;
    return {{kPaneFloating, "&Floating", docking, docking && pane.noDocking},
            {kPaneDockable, "Doc&kable", docking, docking && !pane.noDocking},
            {kPaneAutoHide, "&Auto Hide", mayFold || (pane.autoHidden && !pane.projectTree),
             pane.autoHidden},
            {kPaneHide, "&Hide", !pane.projectTree, false}};
}

// Turns a chosen entry into a request for the caller to carry out; the pane itself is not changed
// here. An unknown command returns the action in its default state.
PaneMenuAction PaneMenuActionOf(int command, const PaneMenuFacts& pane) {
    PaneMenuAction action;
    switch (command) {
        case kPaneFloating:
            // Choosing Floating for a pane that already floats asks for no move.
            action.floatPane = !pane.floating;
            break;
        case kPaneDockable:
            action.noDocking = false;
            break;
        case kPaneAutoHide:
            // The project tree is refused here as well as in the menu, and likewise for Hide, so a
            // command that arrives another way cannot fold or hide it.
            action.toggleAutoHide = !pane.projectTree;
            break;
        case kPaneHide:
            action.hide = !pane.projectTree;
            break;
        default:
            break;
    }
    return action;
}

}  // namespace qst
