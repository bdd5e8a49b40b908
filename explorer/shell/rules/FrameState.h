#pragma once

// The main frame as the explorer's shared state, apart from its window: the options last
// chosen in the History Options dialogs (kept for the run only), the status-bar texts the
// views write, which commands of the frame are enabled in which state, and the context
// menus of the file list and the project tree with their enabling.

#include <optional>
#include <string>
#include <vector>

#include "client/foundation/LabelWrap.h"
#include "platform/OleDateTime.h"

namespace qst {

// ---- History options -------------------------------------------------------------------

// The date filters of the History Options dialogs, in the order of their radio buttons.
inline constexpr int kHistoryNoDateFilter = 0;
inline constexpr int kHistoryOnOrBefore = 1;
inline constexpr int kHistoryOnOrAfter = 2;
inline constexpr int kHistoryFromTo = 3;
inline constexpr int kHistoryPastDays = 4;

struct FrameHistoryOptions {
    bool fileIncludeLabels = true;
    bool fileLabelsOnly = false;
    bool projectIncludeLabels = true;
    bool projectLabelsOnly = false;
    bool projectIncludeFileHistory = false;
    platform::COleDateTime fromDate;
    platform::COleDateTime toDate;
    platform::COleDateTime beforeDate;
    platform::COleDateTime afterDate;
    int pastDays = 7;
    int dateFilter = kHistoryNoDateFilter;
};

// The options a run starts with: the range is the year before now.
FrameHistoryOptions DefaultHistoryOptions(const platform::COleDateTime& now);

// ---- Status-bar panes --------------------------------------------------------------------

inline constexpr int kUserPane = 1;
inline constexpr int kEncryptionPane = 2;
inline constexpr int kSortPane = 3;
inline constexpr int kItemCountPane = 4;

// "Sort: " and the column word.
std::string SortPaneText(const std::string& columnWord);
// "%d Items" above 0, "%d Item" for 0, empty for a negative count.
std::string ItemCountPaneText(int count);

// The widths of the status bar's panes for the texts they show now: the first takes what
// is left (-1); each other fits the widest text it can come to show (every sort word, every
// encryption mode, five-digit counts, and its text now) with the room the bar keeps around a
// text (padding), the last one also the size grip's.
std::vector<int> StatusPaneWidths(const std::vector<std::string>& shown, const TextMeasure& measure,
                                  int padding, int grip);

// Whether a check-out state code stands for a checked-out file (by one user or several).
bool IsCheckedOutCode(int iconCode);

// ---- Command enabling --------------------------------------------------------------------

// A selected file as the file list's menu sees it (from its cached record).
struct SelectedFileFacts {
    bool checkedOut = false;
    bool checkedOutByMe = false;
    // Shared or pinned shared: a candidate for Branch.
    bool shared = false;
};

// What the enabling of the frame's commands looks at.
struct FrameCommandState {
    bool connected = false;
    bool operationRunning = false;
    // The file list is the pane the user works in (else the project tree).
    bool fileListActive = false;
    // File rows selected in the file list.
    int selectedFiles = 0;
    // The cache's current project is "$/".
    bool currentProjectIsRoot = true;
    // The current project's working folder is a folder on disk.
    bool workingFolderExists = false;
    // The selected files as their cached records say (filled for the commands that look).
    std::vector<SelectedFileFacts> selectedFileFacts;
    // The current project's cached record is cloaked, or marked as a web project.
    bool currentProjectCloaked = false;
    bool currentProjectIsWeb = false;
    // The cache facts above were read (an engine is there and no operation owns its cache).
    bool cacheRead = false;
};

// Which facts the frame gathers for a command beyond its own flags. The cache is not read
// while an operation runs: its worker owns the cache then, and every command that looks at
// it is disabled anyway. The costly facts (a look at the disk, the selected files' records)
// are gathered only for the commands that look at them.
struct FrameFactsWanted {
    // The cache's current project ("$/" or not); the other facts also need the cache.
    bool cache = false;
    bool workingFolder = false;
    bool selectedFileFacts = false;
    // The current project's record: cloaked, web project.
    bool currentProjectRecord = false;
};
FrameFactsWanted FrameFactsFor(int command, const FrameCommandState& state);

// Whether the command has a row in the enabling table. Every command of the command table
// has one.
bool FrameCommandHasEnablingRow(int command);
// Whether the command is enabled in the state. A command without a row is disabled: a
// command added without deciding its enabling must not run during an operation. Check Out,
// Check In, Undo Check Out, Rename and Branch in the file list look at the selected files'
// facts.
bool FrameCommandEnabled(int command, const FrameCommandState& state);

// The menu text of a command in the state: Cloak Project reads "&Uncloak Project" for a
// cloaked current project once the cache was read; every other text is the command table's.
std::string FrameCommandMenuText(int command, const FrameCommandState& state);
// Whether the frame updates the menu item's text as the state changes: only Cloak Project,
// while connected, and only in the classic menus (the ribbon's captions stay).
bool FrameMenuTextFollowsState(int command, bool connected, bool ribbonShown);

// ---- Keyboard ---------------------------------------------------------------------------

// Where the keyboard focus is in the frame.
enum class FramePane { none, projectTree, fileList, output, other };

// Where Tab takes the focus: between the project tree and the file list, from the output
// window back to the tree, and to the tree from anywhere else in the frame (the location bar
// included), so the keyboard always finds its way back to the panes.
FramePane PaneAfterTab(FramePane from);

// ---- Context menus -----------------------------------------------------------------------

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

// ---- Pane menu -----------------------------------------------------------------------------

// The menu a docking pane's caption opens, and what its entries do.
inline constexpr int kPaneFloating = 32940;
inline constexpr int kPaneDockable = 32941;
inline constexpr int kPaneAutoHide = 32942;
inline constexpr int kPaneHide = 32943;

struct PaneMenuFacts {
    // The Project Tree can be neither hidden nor folded away: the frame needs it.
    bool projectTree = false;
    bool floating = false;
    // Docking forbidden: the pane stays floating when dragged over the frame.
    bool noDocking = false;
    bool autoHidden = false;
    // Whether the docking manager can fold a pane away at all.
    bool canAutoHide = false;
};

struct PaneMenuEntry {
    int command;
    const char* text;
    bool enabled;
    bool checked;
};
std::vector<PaneMenuEntry> PaneMenuEntries(const PaneMenuFacts& pane);

// What choosing an entry does to the pane. Floating leaves docking allowed: a floating pane's
// caption is its floating frame's own and opens no menu, so the pane must stay able to be
// dragged back. Dockable clears a no-docking mark a saved layout may carry.
struct PaneMenuAction {
    bool floatPane = false;
    std::optional<bool> noDocking;
    bool toggleAutoHide = false;
    bool hide = false;
};
PaneMenuAction PaneMenuActionOf(int command, const PaneMenuFacts& pane);

}  // namespace qst
