#include "explorer/shell/rules/ShellCommands.h"

#include <algorithm>
#include <iterator>

namespace qst {
namespace {

using enum CommandArt;
constexpr CommandKind N = CommandKind::normal;
constexpr CommandKind C = CommandKind::check;
constexpr CommandKind R = CommandKind::radio;

// Ordered by number.
constexpr CommandInfo kCommands[] = {
    {cmd::kViewOutput, "&Output", "Show or hide the output window", "Output", output, C},
    {cmd::kViewProjectTree, "&Project Tree", "Show or hide the project tree", "Project Tree",
     projectTree, C},
    {cmd::kConnectToServer, "&Connect to Server...\tCtrl+O",
     "Connect to a Orvanta Quillstone for VSS Server", "Connect to Server", connect, N},
    {cmd::kStopOperation, "&Stop Current Operation", "Stop the operation that is running", "Stop",
     stop, N},
    {cmd::kAddFiles, "&Add Files...\tCtrl+A", "Add files to the current project", "Add Files",
     addFiles, N},
    {cmd::kCreateProject, "C&reate Project...", "Create a new project", "Create Project",
     createProject, N},
    {cmd::kSetWorkingFolder, "Set &Working Folder...\tCtrl+D",
     "Set the working folder of the current project", "Set Working Folder", workingFolder, N},
    {cmd::kDelete, "&Delete...\tDel", "Delete the selected files or project", "Delete", deleteItem,
     N},
    {cmd::kRename, "Re&name...\tF2", "Rename the selected file or project", "Rename", rename, N},
    {cmd::kProperties, "&Properties...", "Show the detailed information on a file or project",
     "Show Properties", properties, N},
    {cmd::kLabel, "&Label...", "Label the selected files or project", "Label", label, N},
    {cmd::kMove, "&Move...", "Move the selected files or project", "Move", move, N},
    {cmd::kViewFile, "&View File...", "View a selected file", "View File", viewFile, N},
    {cmd::kRefresh, "&Refresh\tF5", "Refresh the current project from the server", "Refresh",
     refresh, N},
    {cmd::kGetLatestVersion, "&Get Latest Version...\tCtrl+G",
     "Get a read-only copy of the a file or project", "Get Latest Version", getLatest, N},
    {cmd::kCheckOut, "Check &Out...\tCtrl+K", "Check out a file or a project,to make change to it",
     "Check Out", checkOut, N},
    {cmd::kCheckIn, "Check &In...\tCtrl+U",
     "Check in a file or project,to record changes in Orvanta Quillstone for VSS", "Check In",
     checkIn, N},
    {cmd::kUndoCheckOut, "&Undo Check Out...", "Cancel a check out,lossing all you changes",
     "Undo Check Out", undoCheckOut, N},
    {cmd::kShare, "&Share...", "Share other files from other project into this one", "Share Files",
     share, N},
    {cmd::kBranch, "&Branch...", "Branch a shared file from other projects", "Branch Files", branch,
     N},
    {cmd::kShowHistory, "Show &History...\tCtrl+H",
     "Show,or act on,the old version on a file project", "Show History", history, N},
    {cmd::kShowDifferences, "Show &Differences...\tCtrl+F",
     "Compare a file or project to your local copy", "Show Difference", differences, N},
    {cmd::kCloakProject, "&Cloak Project", "Cloak a project", "Cloak Project", cloak, N},
    {cmd::kChangePassword, "Change &Password...", "Change your password", "Change Password",
     password, N},
    {cmd::kImportUserKey, "Import &Blowfish User Key...", "Import a Blowfish user key",
     "Import Key", importKey, N},
    {cmd::kOptions, "&Options...", "Change the options of the client", "Options", options, N},
    {cmd::kExit, "E&xit", "Exit the Orvanta Quillstone for VSS explorer", "Exit", exit, N},
    {cmd::kAbout, "&About Orvanta Quillstone for VSS...", "Display program information and version",
     "About", about, N},
    {cmd::kEditFile, "&Edit File...", "Edit the selected file", "Edit File", editFile, N},
    {cmd::kWebDeploy, "W&eb Deploy...",
     "Copy the contents of a project to the deployment directory", "Web Deploy", webDeploy, N},
    {cmd::kClearStatusWindow, "C&lear Status Window", "Clear the output window",
     "Clear Status Window", clearOutput, N},
    {cmd::kHelpContents, "&Contents\tF1", "Show the contents of the help", "Help Contents",
     helpContents, N},
    {cmd::kHelpSearch, "&Search...", "Search the help", "Help Search", helpSearch, N},
    {cmd::kHelpIndex, "&Index...", "Show the index of the help", "Help Index", helpIndex, N},
    {cmd::kSetSleepTime, "Set S&leep Time...", "Set the sleep time", "Set Sleep Time", none, N},
    {cmd::kDeltaTransfer, "&Delta Transfer", "Send only the changes of files that differ",
     "Delta Transfer", deltaTransfer, C},
    {cmd::kExploreWorkingFolder, "E&xplore Working Folder",
     "Open the working folder of the current project", "Explore Working Folder", exploreFolder, N},
    {cmd::kStatusSearch, "&Status Search...\tCtrl+S",
     "Filter the file list by check out information", "Status Search", statusSearch, N},
    {cmd::kWildcardSearch, "&Wildcard Search...\tCtrl+W",
     "Filter the file list by wildcard pattern", "Wildcard Search", wildcardSearch, N},
    {cmd::kSelectAll, "Select &All\tCtrl+L", "Select every file of the list", "Select All",
     selectAll, N},
    {cmd::kInvertSelection, "&Invert Selection\tCtrl+Shift+L",
     "Select the files that are not selected", "Invert Selection", invertSelection, N},
    {cmd::kStyleSourceSafe, "&SourceSafe", "Show the SourceSafe style", "SourceSafe", style, R},
    {cmd::kStyleWinXP, "&WinXP", "Show the WinXP style", "WinXP", style, R},
    {cmd::kStyleWinXPRoyale, "WinXP R&oyale", "Show the WinXP Royale style", "WinXP Royale", style,
     R},
    {cmd::kStyleVista, "&Vista", "Show the Vista style", "Vista", style, R},
    {cmd::kStyleOffice2007, "&Office 2007", "Show the Office 2007 style", "Office 2007", style, R},
    {cmd::kStyleLe5, "&Le5", "Show the Le5 style", "Le5", style, R},
    {cmd::kStyleITunes, "&iTunes", "Show the iTunes style", "iTunes", style, R},
    {cmd::kStyleRibbon, "&Ribbon", "Show the commands on a ribbon", "Ribbon", style, R},
    {cmd::kColourBlue, "&Blue", "Blue colours", "Blue", none, R},
    {cmd::kColourBlack, "Bl&ack", "Black colours", "Black", none, R},
    {cmd::kColourSilver, "&Silver", "Silver colours", "Silver", none, R},
    {cmd::kColourAqua, "A&qua", "Aqua colours", "Aqua", none, R},
    {cmd::kRightToLeft, "&Right To Left", "Lay the window out from right to left", "Right To Left",
     none, C},
    {cmd::kCustomize, "&Customize...", "Choose the toolbars and see the commands and their keys",
     "Customize", none, N},
};

}  // namespace

const CommandInfo* FindCommand(int id) {
    const auto found =
        std::lower_bound(std::begin(kCommands), std::end(kCommands), id,
                         [](const CommandInfo& info, int wanted) { return info.id < wanted; });
    return found != std::end(kCommands) && found->id == id ? &*found : nullptr;
}

std::span<const CommandInfo> AllCommands() {
    return kCommands;
}

std::string CommandCaption(int id) {
    const CommandInfo* info = FindCommand(id);
    if (info == nullptr) {
        return {};
    }
    std::string caption;
    for (const char* at = info->menuText; *at != '\0' && *at != '\t'; ++at) {
        if (*at == '&') {
            if (at[1] == '&') {
                caption += '&';
                ++at;
            }
            continue;
        }
        caption += *at;
    }
    if (caption.size() > 3 && caption.ends_with("...")) {
        caption.resize(caption.size() - 3);
    }
    return caption;
}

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

bool Holds(const std::vector<int>& entries, int command) {
    return std::find(entries.begin(), entries.end(), command) != entries.end();
}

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

std::string CommandMenuPath(int command, bool ribbon) {
    const char* holder = nullptr;
    if (ribbon) {
        for (const RibbonTabInfo& tab : RibbonTabs()) {
            for (const RibbonGroupInfo& group : tab.groups) {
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

const std::vector<AcceleratorInfo>& Accelerators() {
    using namespace cmd;
    using enum AcceleratorKey;
    static const std::vector<AcceleratorInfo> keys = {
        {letter, 'O', true, false, kConnectToServer},
        {letter, 'A', true, false, kAddFiles},
        {del, 0, false, false, kDelete},
        {f2, 0, false, false, kRename},
        {letter, 'D', true, false, kSetWorkingFolder},
        {letter, 'G', true, false, kGetLatestVersion},
        {letter, 'K', true, false, kCheckOut},
        {letter, 'U', true, false, kCheckIn},
        {letter, 'F', true, false, kShowDifferences},
        {letter, 'H', true, false, kShowHistory},
        {letter, 'S', true, false, kStatusSearch},
        {letter, 'W', true, false, kWildcardSearch},
        {letter, 'L', true, false, kSelectAll},
        {letter, 'L', true, true, kInvertSelection},
        {f1, 0, false, false, kHelpContents},
        {f5, 0, false, false, kRefresh},
    };
    return keys;
}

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

std::vector<AcceleratorInfo> OptionDialogShiftKeys() {
    const std::vector<AcceleratorInfo>& keys = Accelerators();
    const auto taken = [&keys](const AcceleratorInfo& wanted) {
        return std::any_of(keys.begin(), keys.end(), [&wanted](const AcceleratorInfo& key) {
            return key.key == wanted.key && key.letter == wanted.letter &&
                   key.ctrl == wanted.ctrl && key.shift == wanted.shift;
        });
    };
    std::vector<AcceleratorInfo> shifted;
    for (AcceleratorInfo key : keys) {
        if (key.shift || !HasOptionDialog(key.command)) {
            continue;
        }
        key.shift = true;
        if (!taken(key)) {
            shifted.push_back(key);
        }
    }
    return shifted;
}

}  // namespace qst
