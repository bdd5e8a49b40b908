/*
 * Holds the explorer's command table and builds the menus, toolbar, ribbon, context menus and
 * accelerator keys from command numbers. A row of kCommands joins a number to its texts, picture,
 * enabling rule, key, context menu places and handler, and the handler reaches the controller,
 * window and dialogs through the FrameCommandContext it is given. The layout functions list only
 * numbers, and callers come back through FindCommand for the rest. The layouts and key lists that
 * are returned by reference are built on first use and kept for the run, so those references stay
 * valid. The table must stay sorted by number, because FindCommand searches it by halves.
 */
#include "explorer/shell/rules/ShellCommands.h"

#include <algorithm>
#include <iterator>

#include "client/foundation/ProjectPaths.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/CommandHandlers.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

// ---- Handlers ------------------------------------------------------------------------------

void Exit(FrameCommandContext& c) {
    c.actions.CloseWindow();
}

// The dialog is a template argument rather than a parameter so that each instance is a plain
// function of the one signature the table's handler column takes. A new dialog needs only a
// FrameDialog value and a row, not another handler.
template <FrameDialog dialog>
void OpenDialog(FrameCommandContext& c) {
    c.actions.ShowFrameDialog(dialog);
}

template <FramePane pane>
void ShowPane(FrameCommandContext& c) {
    c.actions.ShowPane(pane);
}

void ClearOutput(FrameCommandContext& c) {
    c.actions.ClearOutput();
}

// Serves the styles, the colours and the layout direction alike: the row's own number is passed
// on, and ApplyStyle has to tell them apart. The number in the template argument must therefore be
// the same as the number that opens the row.
template <int command>
void Style(FrameCommandContext& c) {
    c.actions.ApplyStyle(command);
}

void StopOperation(FrameCommandContext& c) {
    c.controller.CancelOperation();
}

// The result is dropped on purpose, as this handler has nothing to do after either outcome. The
// cast keeps the compiler quiet about the ignored value, here and in the two login handlers below.
void ConnectToServer(FrameCommandContext& c) {
    static_cast<void>(RunConnectToServer(c.controller, c.login));
}

void ChangePassword(FrameCommandContext& c) {
    static_cast<void>(RunChangePassword(c.login));
}

void ImportUserKey(FrameCommandContext& c) {
    static_cast<void>(RunImportUserKey(c.login));
}

// Passes the window's views along with the controller, so that the refresh can update what the
// window shows as well as the cache.
void Refresh(FrameCommandContext& c) {
    RefreshCurrentProject(c.controller, c.window.Views());
}

void DeltaTransfer(FrameCommandContext& c) {
    c.controller.ToggleDeltaTransfer();
}

// The project commands act only while the tree is the pane in use.
void CloakProject(FrameCommandContext& c) {
    // listMode is read when the command runs, not when its button was last drawn, so a change of
    // pane in between turns the command into a no-op.
    if (!c.window.Selection().listMode) {
        RunToggleCloak(c.controller, c.window.Views());
    }
}

void WebDeploy(FrameCommandContext& c) {
    if (!c.window.Selection().listMode) {
        RunWebDeploy(c.controller, c.window);
    }
}

// One body for two rows: ViewOrEdit<true> is View File and ViewOrEdit<false> is Edit File. The
// flag is passed on to RunViewOrEditFile, which does the work for both.
template <bool view>
void ViewOrEdit(FrameCommandContext& c) {
    const std::string name = c.window.FirstSelectedFile();
    // An empty name means that no file is selected, and the command then ends silently.
    if (!name.empty()) {
        RunViewOrEditFile(name, view, false, c.controller, c.window);
    }
}

void ExploreWorkingFolder(FrameCommandContext& c) {
    const CProjectTreeCache& cache = c.controller.Cache();
    const std::string folder = cache.GetWorkingFolder(cache.GetCurrentProject());
    // Two cases end here without a message: the current project has no working folder, or it has
    // one set that does not exist on this disk. The empty test comes first so that FolderExists is
    // never asked about an empty path.
    if (!folder.empty() && FolderExists(folder)) {
        c.actions.OpenFolder(folder);
    }
}

// Common handler of the commands that differ only in their ItemCommand value, such as Add Files,
// Rename, Label and Share. It turns the window's selection into the form RunItemCommand takes.
template <ItemCommand command>
void Item(FrameCommandContext& c) {
    const CommandSelection selection = c.window.Selection();
    // Starts with the current project and two empty lists. They are filled only while the file
    // list is the pane in use, so a command given from the tree carries no files, even if some
    // rows of the list are still selected.
    ItemCommandSelection items{selection.project, selection.listMode, {}, {}};
    if (items.listMode) {
        items.files = selection.names;
        items.projects = selection.projects;
    }
    RunItemCommand(command, items, c.controller, c.window.Views(), c.items);
}

// The selection is taken afresh at the moment of the command and handed over whole; choosing
// between a file and a project is left to RunShowHistory. Show Differences works the same way.
void ShowHistory(FrameCommandContext& c) {
    RunShowHistory(c.window.Selection(), c.controller, c.history);
}

void ShowDifferences(FrameCommandContext& c) {
    RunShowDifferences(c.window.Selection(), c.controller, c.history);
}

// The controller is passed as the history windows' host, because a result window can open file
// histories, while c.search supplies the dialogs and result windows.
void StatusSearch(FrameCommandContext& c) {
    RunStatusSearch(c.controller, c.search);
}

void WildcardSearch(FrameCommandContext& c) {
    RunWildcardSearch(c.controller, c.search);
}

// Selection commands touch only the window: they take the list's rows and the views, and the
// controller is not involved.
void SelectAll(FrameCommandContext& c) {
    SelectAllFiles(c.rows, c.views);
}

void InvertSelection(FrameCommandContext& c) {
    InvertFileSelection(c.rows, c.views);
}

// ---- The rows ------------------------------------------------------------------------------

using enum CommandArt;
// Short names for the table's facts column, which follows the rule column. The two belong
// together: ReadyWithWorkingFolder stands beside kFolderFact, and ReadyToRename beside kFilesFact.
// When a row's rule changes, look at its fact as well.
constexpr CommandFacts kNoFacts = CommandFacts::none;
constexpr CommandFacts kFolderFact = CommandFacts::workingFolder;
constexpr CommandFacts kFilesFact = CommandFacts::selectedFiles;
constexpr CommandFacts kRecordFact = CommandFacts::projectRecord;
namespace rule = enabling;
// One-letter names keep the rows short. Normal commands just run, check commands carry a check
// mark, such as the two panes and Delta Transfer, and radio commands are the styles and colours.
constexpr CommandKind N = CommandKind::normal;
constexpr CommandKind C = CommandKind::check;
constexpr CommandKind R = CommandKind::radio;

// The key that works is made here, while the key the user reads is typed by hand after the tab in
// the menu text. The two must be changed together: Ctrl('L', true) goes with "Ctrl+Shift+L", and
// Ctrl('L') with "Ctrl+L".
constexpr CommandKey Ctrl(char letter, bool shift = false) {
    return {AcceleratorKey::letter, letter, true, shift};
}
// For keys that are no letters, such as F5 or Del, pressed without Ctrl or Shift; the letter is
// therefore 0.
constexpr CommandKey Plain(AcceleratorKey key) {
    return {key, 0, false, false};
}
// No key, or no place in a context menu.
struct NoneOf {
    // Both conversions are implicit, so the same kNone can stand in the key column and in the two
    // context menu columns, and the compiler picks the empty value that fits.
    constexpr operator CommandKey() const { return {}; }
    constexpr operator ContextPlacement() const { return {}; }
};
constexpr NoneOf kNone;
// A row has two of these places, first the file list's menu and then the project tree's. Both have
// the same type, so swapping them compiles and puts the entry in the wrong menu. For Delete they
// are 32896 in the list and 32815 in the tree. A command added to FileListMenu or ProjectTreeMenu
// needs the matching place filled in its row.
constexpr ContextPlacement Entry(int id, const char* text) {
    return {id, text};
}

// Ordered by number.
constexpr CommandRow kCommands[] = {
    {cmd::kViewOutput, "&Output", "Show or hide the output window", "Output", output, C, kNone,
     rule::Always, kNoFacts, kNone, kNone, ShowPane<FramePane::output>},
    {cmd::kViewProjectTree, "&Project Tree", "Show or hide the project tree", "Project Tree",
     projectTree, C, kNone, rule::Always, kNoFacts, kNone, kNone, ShowPane<FramePane::projectTree>},
    {cmd::kConnectToServer, "&Connect to Server...\tCtrl+O",
     "Connect to a Orvanta Quillstone for VSS Server", "Connect to Server", connect, N, Ctrl('O'),
     rule::Idle, kNoFacts, kNone, kNone, ConnectToServer},
    {cmd::kStopOperation, "&Stop Current Operation", "Stop the operation that is running", "Stop",
     stop, N, kNone, rule::Running, kNoFacts, kNone, kNone, StopOperation},
    {cmd::kAddFiles, "&Add Files...\tCtrl+A", "Add files to the current project", "Add Files",
     addFiles, N, Ctrl('A'), rule::ReadyInTree, kNoFacts, kNone, Entry(32845, "&Add Files..."),
     Item<ItemCommand::addFiles>},
    {cmd::kCreateProject, "C&reate Project...", "Create a new project", "Create Project",
     createProject, N, kNone, rule::ReadyInTree, kNoFacts, kNone,
     Entry(32804, "C&reate Project..."), Item<ItemCommand::createProject>},
    {cmd::kSetWorkingFolder, "Set &Working Folder...\tCtrl+D",
     "Set the working folder of the current project", "Set Working Folder", workingFolder, N,
     Ctrl('D'), rule::Ready, kNoFacts, kNone, Entry(32806, "Set &Working Folder..."),
     Item<ItemCommand::setWorkingFolder>},
    {cmd::kDelete, "&Delete...\tDel", "Delete the selected files or project", "Delete", deleteItem,
     N, Plain(AcceleratorKey::del), rule::ReadyToDelete, kNoFacts, Entry(32896, "Dele&te"),
     Entry(32815, "&Delete"), Item<ItemCommand::deleteItems>},
    {cmd::kRename, "Re&name...\tF2", "Rename the selected file or project", "Rename", rename, N,
     Plain(AcceleratorKey::f2), rule::ReadyToRename, kFilesFact, Entry(32897, "Re&name"),
     Entry(32816, "Re&name"), Item<ItemCommand::rename>},
    {cmd::kProperties, "&Properties...", "Show the detailed information on a file or project",
     "Show Properties", properties, N, kNone, rule::ReadyOneFileOrTree, kNoFacts,
     Entry(32898, "&Properties..."), Entry(32817, "&Properties..."), Item<ItemCommand::properties>},
    {cmd::kLabel, "&Label...", "Label the selected files or project", "Label", label, N, kNone,
     rule::ReadyFilesOrTree, kNoFacts, Entry(32903, "&Label..."), Entry(32807, "&Label..."),
     Item<ItemCommand::label>},
    {cmd::kMove, "&Move...", "Move the selected files or project", "Move", move, N, kNone,
     rule::ReadyFilesOrTree, kNoFacts, kNone, kNone, Item<ItemCommand::move>},
    {cmd::kViewFile, "&View File...", "View a selected file", "View File", viewFile, N, kNone,
     rule::ReadyOneFileInList, kNoFacts, Entry(32888, "&View..."), kNone, ViewOrEdit<true>},
    {cmd::kRefresh, "&Refresh\tF5", "Refresh the current project from the server", "Refresh",
     refresh, N, Plain(AcceleratorKey::f5), rule::Ready, kNoFacts, kNone, kNone, Refresh},
    {cmd::kGetLatestVersion, "&Get Latest Version...\tCtrl+G",
     "Get a read-only copy of the a file or project", "Get Latest Version", getLatest, N, Ctrl('G'),
     rule::ReadyFilesOrTree, kNoFacts, Entry(32890, "&Get Latest Version"),
     Entry(32836, "&Get Latest Version..."), RunEverydayHandler<EverydayCommand::getLatest>},
    {cmd::kCheckOut, "Check &Out...\tCtrl+K", "Check out a file or a project,to make change to it",
     "Check Out", checkOut, N, Ctrl('K'), rule::ReadyToCheckOut, kFilesFact,
     Entry(32891, "Check &Out"), Entry(32808, "Check &Out..."),
     RunEverydayHandler<EverydayCommand::checkOut>},
    {cmd::kCheckIn, "Check &In...\tCtrl+U",
     "Check in a file or project,to record changes in Orvanta Quillstone for VSS", "Check In",
     checkIn, N, Ctrl('U'), rule::ReadyToCheckIn, kFilesFact, Entry(32892, "Check &In..."),
     Entry(32810, "Check &In..."), RunEverydayHandler<EverydayCommand::checkIn>},
    {cmd::kUndoCheckOut, "&Undo Check Out...", "Cancel a check out,lossing all you changes",
     "Undo Check Out", undoCheckOut, N, kNone, rule::ReadyToUndoCheckOut, kFilesFact,
     Entry(32893, "&Undo Check Out"), Entry(32811, "&Undo Check Out..."),
     RunEverydayHandler<EverydayCommand::undoCheckOut>},
    {cmd::kShare, "&Share...", "Share other files from other project into this one", "Share Files",
     share, N, kNone, rule::ReadyFilesOrTree, kNoFacts, kNone, kNone, Item<ItemCommand::share>},
    {cmd::kBranch, "&Branch...", "Branch a shared file from other projects", "Branch Files", branch,
     N, kNone, rule::ReadyToBranch, kFilesFact, kNone, kNone, Item<ItemCommand::branch>},
    {cmd::kShowHistory, "Show &History...\tCtrl+H",
     "Show,or act on,the old version on a file project", "Show History", history, N, Ctrl('H'),
     rule::ReadyOneFileOrTree, kNoFacts, Entry(32894, "Show &History..."),
     Entry(32813, "Show &History..."), ShowHistory},
    {cmd::kShowDifferences, "Show &Differences...\tCtrl+F",
     "Compare a file or project to your local copy", "Show Difference", differences, N, Ctrl('F'),
     rule::ReadyToCompare, kNoFacts, Entry(32895, "Show &Differences..."),
     Entry(32814, "Show Difference..."), ShowDifferences},
    {cmd::kCloakProject, "&Cloak Project", "Cloak a project", "Cloak Project", cloak, N, kNone,
     rule::ReadyInTree, kRecordFact, kNone, kNone, CloakProject, CloakMenuText},
    {cmd::kChangePassword, "Change &Password...", "Change your password", "Change Password",
     password, N, kNone, rule::Ready, kNoFacts, kNone, kNone, ChangePassword},
    {cmd::kImportUserKey, "Import &Blowfish User Key...", "Import a Blowfish user key",
     "Import Key", importKey, N, kNone, rule::Idle, kNoFacts, kNone, kNone, ImportUserKey},
    {cmd::kOptions, "&Options...", "Change the options of the client", "Options", options, N, kNone,
     rule::Ready, kNoFacts, kNone, kNone, OpenDialog<FrameDialog::options>},
    {cmd::kExit, "E&xit", "Exit the Orvanta Quillstone for VSS explorer", "Exit", exit, N, kNone,
     rule::Idle, kNoFacts, kNone, kNone, Exit},
    {cmd::kAbout, "&About Orvanta Quillstone for VSS...", "Display program information and version",
     "About", about, N, kNone, rule::Idle, kNoFacts, kNone, kNone, OpenDialog<FrameDialog::about>},
    {cmd::kEditFile, "&Edit File...", "Edit the selected file", "Edit File", editFile, N, kNone,
     rule::ReadyOneFileInList, kNoFacts, Entry(32889, "&Edit..."), kNone, ViewOrEdit<false>},
    {cmd::kWebDeploy, "W&eb Deploy...",
     "Copy the contents of a project to the deployment directory", "Web Deploy", webDeploy, N,
     kNone, rule::ReadyToDeploy, kRecordFact, kNone, kNone, WebDeploy},
    {cmd::kClearStatusWindow, "C&lear Status Window", "Clear the output window",
     "Clear Status Window", clearOutput, N, kNone, rule::Ready, kNoFacts, kNone, kNone,
     ClearOutput},
    {cmd::kHelpContents, "&Contents\tF1", "Show the contents of the help", "Help Contents",
     helpContents, N, Plain(AcceleratorKey::f1), rule::Idle, kNoFacts, kNone, kNone,
     OpenDialog<FrameDialog::helpContents>},
    {cmd::kHelpSearch, "&Search...", "Search the help", "Help Search", helpSearch, N, kNone,
     rule::Idle, kNoFacts, kNone, kNone, OpenDialog<FrameDialog::helpSearch>},
    {cmd::kHelpIndex, "&Index...", "Show the index of the help", "Help Index", helpIndex, N, kNone,
     rule::Idle, kNoFacts, kNone, kNone, OpenDialog<FrameDialog::helpIndex>},
    {cmd::kSetSleepTime, "Set S&leep Time...", "Set the sleep time", "Set Sleep Time",
     CommandArt::none, N, kNone, rule::Idle, kNoFacts, kNone, kNone,
     OpenDialog<FrameDialog::sleepTime>},
    // The delta switch is usable whenever the other connected commands are; its check mark
    // follows the setting.
    {cmd::kDeltaTransfer, "&Delta Transfer", "Send only the changes of files that differ",
     "Delta Transfer", deltaTransfer, C, kNone, rule::Ready, kNoFacts, kNone, kNone, DeltaTransfer},
    {cmd::kExploreWorkingFolder, "E&xplore Working Folder",
     "Open the working folder of the current project", "Explore Working Folder", exploreFolder, N,
     kNone, rule::ReadyWithWorkingFolder, kFolderFact, kNone, kNone, ExploreWorkingFolder},
    {cmd::kStatusSearch, "&Status Search...\tCtrl+S",
     "Filter the file list by check out information", "Status Search", statusSearch, N, Ctrl('S'),
     rule::Ready, kNoFacts, kNone, kNone, StatusSearch},
    {cmd::kWildcardSearch, "&Wildcard Search...\tCtrl+W",
     "Filter the file list by wildcard pattern", "Wildcard Search", wildcardSearch, N, Ctrl('W'),
     rule::Ready, kNoFacts, kNone, kNone, WildcardSearch},
    {cmd::kSelectAll, "Select &All\tCtrl+L", "Select every file of the list", "Select All",
     selectAll, N, Ctrl('L'), rule::Ready, kNoFacts, kNone, kNone, SelectAll},
    {cmd::kInvertSelection, "&Invert Selection\tCtrl+Shift+L",
     "Select the files that are not selected", "Invert Selection", invertSelection, N,
     Ctrl('L', true), rule::Ready, kNoFacts, kNone, kNone, InvertSelection},
    // The styles, their colours, the layout direction and the Customize sheet change only the
    // window: usable at any time.
    {cmd::kStyleSourceSafe, "&SourceSafe", "Show the SourceSafe style", "SourceSafe", style, R,
     kNone, rule::Always, kNoFacts, kNone, kNone, Style<cmd::kStyleSourceSafe>},
    {cmd::kStyleWinXP, "&WinXP", "Show the WinXP style", "WinXP", style, R, kNone, rule::Always,
     kNoFacts, kNone, kNone, Style<cmd::kStyleWinXP>},
    {cmd::kStyleWinXPRoyale, "WinXP R&oyale", "Show the WinXP Royale style", "WinXP Royale", style,
     R, kNone, rule::Always, kNoFacts, kNone, kNone, Style<cmd::kStyleWinXPRoyale>},
    {cmd::kStyleVista, "&Vista", "Show the Vista style", "Vista", style, R, kNone, rule::Always,
     kNoFacts, kNone, kNone, Style<cmd::kStyleVista>},
    {cmd::kStyleOffice2007, "&Office 2007", "Show the Office 2007 style", "Office 2007", style, R,
     kNone, rule::Always, kNoFacts, kNone, kNone, Style<cmd::kStyleOffice2007>},
    {cmd::kStyleLe5, "&Le5", "Show the Le5 style", "Le5", style, R, kNone, rule::Always, kNoFacts,
     kNone, kNone, Style<cmd::kStyleLe5>},
    {cmd::kStyleITunes, "&iTunes", "Show the iTunes style", "iTunes", style, R, kNone, rule::Always,
     kNoFacts, kNone, kNone, Style<cmd::kStyleITunes>},
    {cmd::kStyleRibbon, "&Ribbon", "Show the commands on a ribbon", "Ribbon", style, R, kNone,
     rule::Always, kNoFacts, kNone, kNone, Style<cmd::kStyleRibbon>},
    {cmd::kColourBlue, "&Blue", "Blue colours", "Blue", CommandArt::none, R, kNone, rule::Always,
     kNoFacts, kNone, kNone, Style<cmd::kColourBlue>},
    {cmd::kColourBlack, "Bl&ack", "Black colours", "Black", CommandArt::none, R, kNone,
     rule::Always, kNoFacts, kNone, kNone, Style<cmd::kColourBlack>},
    {cmd::kColourSilver, "&Silver", "Silver colours", "Silver", CommandArt::none, R, kNone,
     rule::Always, kNoFacts, kNone, kNone, Style<cmd::kColourSilver>},
    {cmd::kColourAqua, "A&qua", "Aqua colours", "Aqua", CommandArt::none, R, kNone, rule::Always,
     kNoFacts, kNone, kNone, Style<cmd::kColourAqua>},
    {cmd::kRightToLeft, "&Right To Left", "Lay the window out from right to left", "Right To Left",
     CommandArt::none, C, kNone, rule::Always, kNoFacts, kNone, kNone, Style<cmd::kRightToLeft>},
    {cmd::kCustomize, "&Customize...", "Choose the toolbars and see the commands and their keys",
     "Customize", CommandArt::none, N, kNone, rule::Always, kNoFacts, kNone, kNone,
     OpenDialog<FrameDialog::customize>},
};

}  // namespace

// Finds the row by binary search and gives null for a number without one, which callers rely on:
// ContextMenuOf takes null for a separator. A row placed out of order could be missed although it
// is in the table. The pointer leads into the constant table and stays valid for the whole run.
const CommandRow* FindCommand(int id) {
    const auto found =
        std::lower_bound(std::begin(kCommands), std::end(kCommands), id,
                         [](const CommandRow& row, int wanted) { return row.id < wanted; });
    // lower_bound stops at the first row whose number is not smaller, which for an unused number
    // is its next neighbour or the end. So the end is ruled out before the row is read, and then
    // the number is compared.
    return found != std::end(kCommands) && found->id == id ? &*found : nullptr;
}

// A view of the table itself, not a copy, with the rows in ascending order of number.
std::span<const CommandRow> AllCommands() {
    return kCommands;
}

// Makes the plain name of a command from its menu text: the key after the tab, the mnemonic marks
// and the closing dots are left out. "&Get Latest Version...\tCtrl+G" becomes "Get Latest
// Version". A number without a row gives an empty string.
std::string CommandCaption(int id) {
    const CommandRow* info = FindCommand(id);
    if (info == nullptr) {
        return {};
    }
    std::string caption;
    for (const char* at = info->menuText; *at != '\0' && *at != '\t'; ++at) {
        if (*at == '&') {
            // A doubled "&" stands for a real one: one is kept and the second is stepped over, so
            // that it is not read as the mark of the next letter. A single "&" is dropped and the
            // letter after it stays.
            if (at[1] == '&') {
                caption += '&';
                ++at;
            }
            continue;
        }
        caption += *at;
    }
    // The dots are cut only when something stands before them, so a text of nothing but "..."
    // keeps them instead of becoming empty.
    if (caption.size() > 3 && caption.ends_with("...")) {
        caption.resize(caption.size() - 3);
    }
    return caption;
}

// The menu bar in its order on screen. The File menu must stay first, because RibbonTabs takes the
// front menu's entries for its File tab. The order also matters to CommandMenuPath, which names
// the first menu that holds a command.
const std::vector<MenuInfo>& ClassicMenus() {
    using namespace cmd;
    static const std::vector<MenuInfo> menus = {
        {"&File",
         {kConnectToServer, kStopOperation, kSeparator, kChangePassword, kImportUserKey, kSeparator,
          kExit}},
        {"&Edit",
         {kViewFile, kEditFile, kSeparator, kSelectAll, kInvertSelection, kSeparator,
          kClearStatusWindow}},
        {"&View", {kViewProjectTree, kViewOutput, kSeparator, kRefresh}},
        {"&SourceSafe",
         {kCreateProject,
          kAddFiles,
          kDelete,
          kRename,
          kLabel,
          kMove,
          kSeparator,
          kGetLatestVersion,
          kCheckOut,
          kCheckIn,
          kUndoCheckOut,
          kSeparator,
          kShare,
          kBranch,
          kCloakProject,
          kWebDeploy,
          kSeparator,
          kSetWorkingFolder,
          kExploreWorkingFolder,
          kDeltaTransfer}},
        {"&Tools",
         {kStatusSearch, kWildcardSearch, kShowHistory, kShowDifferences, kProperties, kSeparator,
          kOptions, kCustomize}},
        {"St&yles",
         {kStyleSourceSafe, kStyleRibbon, kStyleWinXP, kStyleVista, kStyleITunes, kSeparator,
          kColourBlue, kColourBlack, kColourSilver, kColourAqua, kSeparator, kRightToLeft}},
        {"&Help",
         {kHelpContents, kHelpSearch, kHelpIndex, kSeparator, kSetSleepTime, kSeparator, kAbout}},
    };
    return menus;
}

// The buttons from left to right, by command number. Pictures and tooltips are not repeated here;
// they belong to the commands' rows.
const std::vector<int>& StandardToolbar() {
    using namespace cmd;
    static const std::vector<int> buttons = {
        kCreateProject, kAddFiles,         kDelete,          kSeparator,     kGetLatestVersion,
        kCheckOut,      kCheckIn,          kUndoCheckOut,    kSeparator,     kViewFile,
        kEditFile,      kSeparator,        kShowDifferences, kProperties,    kShowHistory,
        kSeparator,     kSetWorkingFolder, kRefresh,         kDeltaTransfer, kSeparator,
        kHelpContents,  kStopOperation,
    };
    return buttons;
}

// The tabs with their groups, in order on screen. Several commands appear on more than one tab,
// and the order then decides which tab CommandMenuPath names: View File is on Home and on Edit,
// and Home is the one reported. The File tab copies the classic File menu's entries when the list
// is first built, so a change there shows up in both.
const std::vector<RibbonTabInfo>& RibbonTabs() {
    using namespace cmd;
    constexpr int S = kSeparator;
    static const std::vector<RibbonTabInfo> tabs = {
        // The ribbon has no application button here: its first tab carries the file menu.
        {"File", {{"File", ClassicMenus().front().entries}}},
        // Rename, Move and Explore Working Folder have a button here too: the ribbon has no
        // menus, and without one they could not be reached.
        {"Home",
         {{"Source Control",
           {kCreateProject, kAddFiles, kLabel, kDelete, kRename, kMove, S, kGetLatestVersion,
            kCheckOut, kCheckIn, kUndoCheckOut, kShare, kBranch}},
          {"Edit", {kViewFile, kEditFile}},
          {"Tools",
           {kShowDifferences, kProperties, kShowHistory, S, kSetWorkingFolder,
            kExploreWorkingFolder, kRefresh, kDeltaTransfer}},
          {"Server", {kConnectToServer, kStopOperation}}}},
        {"Edit",
         {{"Edit",
           {kViewFile, kEditFile, S, kSelectAll, kInvertSelection, S, kClearStatusWindow}}}},
        {"View", {{"View", {kRefresh, S, kViewProjectTree, kViewOutput}}}},
        {"SourceSafe",
         {{"SourceSafe",
           {kGetLatestVersion, kCheckOut, kCheckIn, kUndoCheckOut, S, kShare, kBranch}}}},
        {"Tools",
         {{"Tools",
           {kStatusSearch, kWildcardSearch, kShowHistory, kShowDifferences, S, kCloakProject, S,
            kWebDeploy, S, kChangePassword, S, kImportUserKey, S, kOptions, kCustomize}}}},
        {"Help", {{"Help", {kHelpContents, kHelpSearch, S, kHelpIndex, S, kAbout}}}},
        // The ribbon's colour themes and layout direction (the "Options" menu of the menus'
        // style entries) beside the styles.
        {"Styles",
         {{"Styles", {kStyleSourceSafe, kStyleRibbon, kStyleWinXP, kStyleVista, kStyleITunes}},
          {"Options", {kColourBlue, kColourBlack, kColourSilver, kColourAqua, S, kRightToLeft}}}},
    };
    return tabs;
}

namespace {

// A plain search from front to back, as the lists are in display order and not sorted by number.
bool Holds(const std::vector<int>& entries, int command) {
    return std::find(entries.begin(), entries.end(), command) != entries.end();
}

// Turns a menu title into plain text: "St&yles" becomes "Styles", and "&&" becomes one "&". Unlike
// CommandCaption it knows nothing of tabs or closing dots, which the titles do not have.
std::string WithoutMnemonics(const char* title) {
    std::string text;
    for (const char* at = title; *at != '\0'; ++at) {
        if (*at != '&' || at[1] == '&') {
            text += *at;
        }
        if (*at == '&' && at[1] == '&') {
            ++at;
        }
    }
    return text;
}

}  // namespace

// Tells where a command is found, as title, bar and caption: Status Search gives "Tools|Status
// Search" with either layout. The answer can differ between the two, as Show History is under
// Tools in the menus but on Home in the ribbon. It is empty when the chosen layout lacks the
// command; Set Sleep Time is in the Help menu but on no ribbon tab.
std::string CommandMenuPath(int command, bool ribbon) {
    const char* holder = nullptr;
    if (ribbon) {
        for (const RibbonTabInfo& tab : RibbonTabs()) {
            for (const RibbonGroupInfo& group : tab.groups) {
                // The loops run on to the end, so the null test is what keeps the first holder.
                // Without it the last tab with the command would win, and View File would be
                // reported under Edit instead of Home.
                if (holder == nullptr && Holds(group.entries, command)) {
                    holder = tab.caption;
                }
            }
        }
    } else {
        for (const MenuInfo& menu : ClassicMenus()) {
            if (holder == nullptr && Holds(menu.entries, command)) {
                holder = menu.title;
            }
        }
    }
    if (holder == nullptr) {
        return {};
    }
    return WithoutMnemonics(holder) + "|" + CommandCaption(command);
}

// Collects the keys from the rows once, in the order of the command numbers, so a key is defined
// in its row and nowhere else. Rows without a key are left out. Nothing here looks for two rows
// with the same key; that is for whoever adds one to check.
const std::vector<AcceleratorInfo>& Accelerators() {
    static const std::vector<AcceleratorInfo> keys = [] {
        std::vector<AcceleratorInfo> made;
        for (const CommandRow& row : kCommands) {
            if (row.key.key != AcceleratorKey::none) {
                made.push_back({row.key.key, row.key.letter, row.key.ctrl, row.key.shift, row.id});
            }
        }
        return made;
    }();
    return keys;
}

// Only the order and the separators of the file list's context menu, given as frame commands. The
// entries' own ids and texts come from the rows when FileListContextMenu is built.
const std::vector<int>& FileListMenu() {
    using namespace cmd;
    static const std::vector<int> entries = {
        kViewFile,     kEditFile,  kSeparator,   kGetLatestVersion, kCheckOut, kCheckIn,
        kUndoCheckOut, kSeparator, kShowHistory, kShowDifferences,  kLabel,    kSeparator,
        kDelete,       kRename,    kSeparator,   kProperties,
    };
    return entries;
}

// The tree's counterpart. It has Create Project, Add Files and Set Working Folder, which the file
// list's menu lacks, and no View or Edit, as these need a file.
const std::vector<int>& ProjectTreeMenu() {
    using namespace cmd;
    static const std::vector<int> entries = {
        kCreateProject,   kAddFiles,   kSetWorkingFolder, kSeparator, kGetLatestVersion,
        kCheckOut,        kCheckIn,    kUndoCheckOut,     kSeparator, kShowHistory,
        kShowDifferences, kLabel,      kSeparator,        kDelete,    kRename,
        kSeparator,       kProperties,
    };
    return entries;
}

namespace {

// Joins a layout with the rows' texts. The member pointer chooses which of the two places is read,
// so one function serves both menus: Delete comes out as 32896 with "Dele&te" for the file list,
// and as 32815 with "&Delete" for the tree.
std::vector<ContextMenuEntry> ContextMenuOf(const std::vector<int>& layout,
                                            ContextPlacement CommandRow::*placement) {
    std::vector<ContextMenuEntry> entries;
    for (const int command : layout) {
        const CommandRow* row = FindCommand(command);
        // A number without a row is a separator and becomes an entry of zeros with an empty text.
        // A mistyped command number in a layout would end up the same way and not be reported.
        if (row == nullptr) {
            entries.push_back({0, "", 0});
        } else {
            entries.push_back({(row->*placement).id, (row->*placement).text, command});
        }
    }
    return entries;
}

}  // namespace

const std::vector<ContextMenuEntry>& FileListContextMenu() {
    static const std::vector<ContextMenuEntry> entries =
        ContextMenuOf(FileListMenu(), &CommandRow::fileListMenu);
    return entries;
}

const std::vector<ContextMenuEntry>& ProjectTreeContextMenu() {
    static const std::vector<ContextMenuEntry> entries =
        ContextMenuOf(ProjectTreeMenu(), &CommandRow::treeMenu);
    return entries;
}

// The way back from a chosen context menu entry to the frame command. Both menus' ids lead to the
// same command: 32890 from the file list and 32836 from the tree each give Get Latest Version. An
// id that belongs to no row gives 0.
int FrameCommandOfContextEntry(int id) {
    // 0 is the id ContextMenuOf gives to separators, and rows with no place in a menu carry an
    // empty one. Without this test, 0 could match such a row and run an unrelated command.
    if (id == 0) {
        return 0;
    }
    // Goes through the rows one by one, since they are sorted by command number and not by context
    // menu id.
    for (const CommandRow& row : kCommands) {
        if (row.fileListMenu.id == id || row.treeMenu.id == id) {
            return row.id;
        }
    }
    return 0;
}

// Decides which commands OptionDialogShiftKeys gives a second key. Adding a case here therefore
// also creates a Shift key for that command, provided that its row has a key without Shift.
bool HasOptionDialog(int command) {
    using namespace cmd;
    switch (command) {
        case kGetLatestVersion:
        case kCheckOut:
        case kCheckIn:
        case kUndoCheckOut:
        case kViewFile:
        case kEditFile:
        case kWebDeploy:
            return true;
        default:
            return false;
    }
}

// Gives the commands with an option dialog a second key, their own with Shift added, under the
// same command number. With the present rows these are Ctrl+Shift+G, Ctrl+Shift+K and Ctrl+Shift+U
// for Get Latest Version, Check Out and Check In; the other commands of HasOptionDialog have no
// key to start from.
std::vector<AcceleratorInfo> OptionDialogShiftKeys() {
    const std::vector<AcceleratorInfo>& keys = Accelerators();
    // Two keys clash only when the key, letter, Ctrl and Shift all agree. The command is left out
    // of the comparison, because a clash matters whichever command holds the key.
    const auto taken = [&keys](const AcceleratorInfo& wanted) {
        return std::any_of(keys.begin(), keys.end(), [&wanted](const AcceleratorInfo& key) {
            return key.key == wanted.key && key.letter == wanted.letter &&
                   key.ctrl == wanted.ctrl && key.shift == wanted.shift;
        });
    };
    std::vector<AcceleratorInfo> shifted;
    // Taken by value, as Shift is set on the copy below; the list from Accelerators is shared and
    // must stay as it is.
    for (AcceleratorInfo key : keys) {
        if (key.shift || !HasOptionDialog(key.command)) {
            continue;
        }
        key.shift = true;
        // A key already in the table keeps its command, and the shifted one is dropped without
        // notice. Ctrl+Shift+L, for example, belongs to Invert Selection, so Select All could not
        // gain it even if it had an option dialog.
        if (!taken(key)) {
            shifted.push_back(key);
        }
    }
    return shifted;
}

}  // namespace qst
