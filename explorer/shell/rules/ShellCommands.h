#pragma once

// The explorer's command registry: one row per command of the main window with its number
// (the number every part of the explorer, help topics included, knows it by), its menu text
// with its key, its status-bar prompt and tooltip, its picture, its key, its enabling rule,
// its places in the views' context menus and its handler; and beside the rows, the order of
// the classic menus, the "Standard" toolbar, the ribbon's tabs and groups and the two context
// menus. The frame builds its bars, keys and context menus from these alone, and the
// Customize sheet its categories and keys.

#include <span>
#include <string>
#include <vector>

namespace qst {

// Command numbers.
namespace cmd {
inline constexpr int kViewOutput = 138;
inline constexpr int kViewProjectTree = 139;
inline constexpr int kConnectToServer = 32771;
inline constexpr int kStopOperation = 32772;
inline constexpr int kAddFiles = 32773;
inline constexpr int kCreateProject = 32774;
inline constexpr int kSetWorkingFolder = 32775;
inline constexpr int kDelete = 32776;
inline constexpr int kRename = 32777;
inline constexpr int kProperties = 32778;
inline constexpr int kLabel = 32780;
inline constexpr int kMove = 32781;
inline constexpr int kViewFile = 32782;
inline constexpr int kRefresh = 32784;
inline constexpr int kGetLatestVersion = 32788;
inline constexpr int kCheckOut = 32789;
inline constexpr int kCheckIn = 32790;
inline constexpr int kUndoCheckOut = 32791;
inline constexpr int kShare = 32792;
inline constexpr int kBranch = 32793;
inline constexpr int kShowHistory = 32794;
inline constexpr int kShowDifferences = 32795;
inline constexpr int kCloakProject = 32796;
inline constexpr int kChangePassword = 32797;
inline constexpr int kImportUserKey = 32798;
inline constexpr int kOptions = 32799;
inline constexpr int kExit = 32802;
inline constexpr int kAbout = 32803;
inline constexpr int kEditFile = 32832;
inline constexpr int kWebDeploy = 32837;
inline constexpr int kClearStatusWindow = 32840;
inline constexpr int kHelpContents = 32841;
inline constexpr int kHelpSearch = 32843;
inline constexpr int kHelpIndex = 32844;
inline constexpr int kSetSleepTime = 32885;
inline constexpr int kDeltaTransfer = 32886;
inline constexpr int kExploreWorkingFolder = 32900;
inline constexpr int kStatusSearch = 32901;
inline constexpr int kWildcardSearch = 32902;
inline constexpr int kSelectAll = 32912;
inline constexpr int kInvertSelection = 32913;
// Styles: 32927 + style index for the classic styles 0 to 6, then the ribbon switch.
inline constexpr int kStyleFirst = 32927;
inline constexpr int kStyleSourceSafe = 32927;
inline constexpr int kStyleWinXP = 32928;
inline constexpr int kStyleWinXPRoyale = 32929;
inline constexpr int kStyleVista = 32930;
inline constexpr int kStyleOffice2007 = 32931;
inline constexpr int kStyleLe5 = 32932;
inline constexpr int kStyleITunes = 32933;
inline constexpr int kStyleRibbon = 32934;
// Office 2007 colour themes.
inline constexpr int kColourBlue = 32935;
inline constexpr int kColourBlack = 32936;
inline constexpr int kColourSilver = 32937;
inline constexpr int kColourAqua = 32938;
inline constexpr int kRightToLeft = 32939;
// The Customize sheet.
inline constexpr int kCustomize = 35001;
}  // namespace cmd

// How a command shows: a standard picture names it in the front end's art catalogue.
enum class CommandArt {
    none,
    connect,
    stop,
    addFiles,
    createProject,
    workingFolder,
    deleteItem,
    rename,
    properties,
    label,
    move,
    viewFile,
    refresh,
    getLatest,
    checkOut,
    checkIn,
    undoCheckOut,
    share,
    branch,
    history,
    differences,
    cloak,
    password,
    importKey,
    options,
    exit,
    about,
    editFile,
    webDeploy,
    clearOutput,
    helpContents,
    helpSearch,
    helpIndex,
    deltaTransfer,
    exploreFolder,
    statusSearch,
    wildcardSearch,
    selectAll,
    invertSelection,
    projectTree,
    output,
    style,
};

enum class CommandKind { normal, check, radio };

// An accelerator key: the key as a character ('A'..'Z') or a named key, with Ctrl and
// Shift; none for a command without a key.
enum class AcceleratorKey { none, letter, del, f1, f2, f5 };
struct CommandKey {
    AcceleratorKey key = AcceleratorKey::none;
    char letter = 0;
    bool ctrl = false;
    bool shift = false;
};

// The facts the enabling of a command reads beyond the frame's flags and the cache's current
// project: the working folder on disk, the selected files' records (in the file list), the
// current project's record.
enum class CommandFacts { none, workingFolder, selectedFiles, projectRecord };

// A command's place in a view's context menu: the entry's own id and text; id 0 when that
// menu does not hold the command.
struct ContextPlacement {
    int id = 0;
    const char* text = "";
};

struct FrameCommandState;
struct FrameCommandContext;

// One command of the main window: how its menus, bars and keys show it, when it is enabled,
// where the context menus offer it and what it does.
struct CommandRow {
    int id;
    // With "&" before the mnemonic and, after a tab, the key as the Customize sheet names it.
    const char* menuText;
    const char* prompt;
    const char* tooltip;
    CommandArt art;
    CommandKind kind;
    CommandKey key;
    // The enabling rule (CommandEnabling.h) and the facts it reads.
    bool (*enabled)(const FrameCommandState& state);
    CommandFacts facts;
    ContextPlacement fileListMenu;
    ContextPlacement treeMenu;
    void (*handler)(FrameCommandContext& context);
    // The menu text as the state makes it, for a command whose text follows the state.
    std::string (*menuTextNow)(const FrameCommandState& state) = nullptr;
};

// Every command, in number order; null for a number the explorer does not have.
const CommandRow* FindCommand(int id);
std::span<const CommandRow> AllCommands();
// The menu text without its mnemonic marks and key: the caption of a button.
std::string CommandCaption(int id);

// A menu or group entry: a command, or a separator (id 0).
inline constexpr int kSeparator = 0;

struct MenuInfo {
    const char* title;
    std::vector<int> entries;
};

// The classic menu bar, left to right; the first is "&File", whose entries the ribbon's
// first tab carries.
const std::vector<MenuInfo>& ClassicMenus();
// The "Standard" toolbar's buttons and separators; the delta-transfer button is among
// them.
const std::vector<int>& StandardToolbar();

// A ribbon group: its caption and its commands, a separator starting a new row of
// buttons.
struct RibbonGroupInfo {
    const char* caption;
    std::vector<int> entries;
};
struct RibbonTabInfo {
    const char* caption;
    std::vector<RibbonGroupInfo> groups;
};
// The ribbon's tabs: "File" with the file menu's commands, then "Home", "Edit", "View",
// "SourceSafe", "Tools", "Help" and "Styles".
const std::vector<RibbonTabInfo>& RibbonTabs();

// Where a look shows a command, as messages name it: the title of the first menu (with the
// ribbon, the first tab) that holds it, a bar, and the command's caption ("File|Import
// Blowfish User Key"). Empty when that look does not show the command.
std::string CommandMenuPath(int command, bool ribbon);

// A command's key as the accelerator table takes it, from the command rows.
struct AcceleratorInfo {
    AcceleratorKey key;
    char letter;
    bool ctrl;
    bool shift;
    int command;
};
const std::vector<AcceleratorInfo>& Accelerators();

// The views' context menus, by command, separators as 0: the file list's for selected files,
// and the project tree's (also shown by the file list with no file selected, every entry
// greyed). Each entry's id and text are its command's placement in that menu.
const std::vector<int>& FileListMenu();
const std::vector<int>& ProjectTreeMenu();

// An entry of a context menu: its own id, its text and the command it runs; id 0 is a
// separator.
struct ContextMenuEntry {
    int id;
    const char* text;
    int command;
};
const std::vector<ContextMenuEntry>& FileListContextMenu();
const std::vector<ContextMenuEntry>& ProjectTreeContextMenu();
// The command of a context-menu id of either menu; 0 for none.
int FrameCommandOfContextEntry(int id);

// Whether the command opens an option dialog that the settings may skip and Shift brings
// back (Get Latest, Check Out, Undo Check Out, View and Edit, Web Deploy), or, for Check In,
// always shows.
bool HasOptionDialog(int command);
// The keys of those commands once more with Shift held, which the user presses to see the
// dialog: Ctrl+Shift+G. A combination that is another command's key stays that command's.
std::vector<AcceleratorInfo> OptionDialogShiftKeys();

}  // namespace qst
