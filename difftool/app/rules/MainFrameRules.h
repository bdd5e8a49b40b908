#pragma once

// What Seamwright's main window decides, apart from its windows: its menus, keys and
// toolbar, the comparison options of the Options menu, the widths of its status panes with
// the colour legend, and what files dropped on it ask for. Only one comparison is open at a
// time; every command that starts another first asks the open one whether it may close
// (unsaved merge results are offered for saving).

#include <optional>
#include <string>
#include <vector>

#include "difftool/app/rules/ViewTypes.h"
#include "difftool/engine/LineHash.h"

namespace qst::difftool {

class CSeamwrightApp;

// Commands of the main window (the comparison window's and the views' are theirs).
inline constexpr int kCmdMergeTwoFiles = 32783;
inline constexpr int kCmdDiffFiles = 32784;
inline constexpr int kCmdCompareFolders = 32785;
inline constexpr int kCmdShowFolderResult = 32786;
inline constexpr int kCmdIgnoreEol = 32787;
inline constexpr int kCmdIgnoreCase = 32788;
inline constexpr int kCmdShowIdentical = 32791;
inline constexpr int kCmdMergeThreeFiles = 32794;
inline constexpr int kCmdShowLeftOnly = 32800;
inline constexpr int kCmdShowRightOnly = 32801;
inline constexpr int kCmdShowDifferent = 32803;
inline constexpr int kCmdIgnoreWhiteSpace = 32804;
inline constexpr int kCmdIgnoreTabstop = 32805;
inline constexpr int kCmdSplit = 57653;
inline constexpr int kCmdAbout = 57664;
inline constexpr int kCmdExit = 57665;
inline constexpr int kCmdNextPane = 57680;
inline constexpr int kCmdPrevPane = 57681;
inline constexpr int kCmdToolbar = 59392;
inline constexpr int kCmdStatusBar = 59393;

// One entry of the menu bar: its menu, command and text (a tab before the key); 0 as the
// command is a separator.
struct MenuEntry {
    const char* menu;
    int command;
    const char* text;
    bool checkable = false;
};
const std::vector<MenuEntry>& MainMenu();
// The toolbar's commands in order.
const std::vector<int>& ToolbarCommands();
// The status-line text and the tooltip of a command (empty when it has none).
struct CommandHelp {
    std::string status;
    std::string tip;
};
CommandHelp HelpOfCommand(int command);
// Keys that no menu item shows: (command, key text as in a menu, "Ctrl+Z").
const std::vector<std::pair<int, const char*>>& ExtraKeys();

// The commands the main window passes to the open file comparison.
bool IsComparisonCommand(int command);
// The commands of the menu bar and the toolbar. The update events of other menus (a side
// view's menu of merge requests) pass by: their windows decide those.
bool IsMainWindowCommand(int command);

// The option a command of the Options menu flips; null for other commands.
bool* OptionOfCommand(CompareOptions& options, int command);
// The four Show options filter the folder list.
bool IsShowCommand(int command);
// What a command of the Options menu does besides flipping its option.
enum class OptionAction {
    none,           // not an option
    filterFolders,  // a Show option: the folder list is filtered again
    flip,           // an Ignore option with no file comparison open
    compareAgain,   // an Ignore option: once the open comparison may close, its first two
                    // files are compared again, as a plain diff
};
OptionAction PlanOptionCommand(CSeamwrightApp& app, int command, bool fileComparisonOpen);

// The status bar: the message pane, the three legend panes and three panes the comparison
// windows write.
inline constexpr int kMainStatusPanes = 7;
inline constexpr int kLegendPaneWidth = 80;
// Around a legend text in its pane: its indent from the pane's left edge, and room for the
// pane's frame on both sides.
inline constexpr int kLegendTextIndent = 2;
inline constexpr int kLegendPaneFrame = 8;
struct LegendPane {
    int pane;
    const char* text;
    ViewColour colour;
};
const std::vector<LegendPane>& LegendPanes();
// Widths of the seven panes for a window this wide; -1 stretches. A legend pane is 80
// pixels, or as wide as its text (legendTextWidths, in LegendPanes' order) needs, so the
// text is never cut.
std::vector<int> StatusPaneWidths(int frameWidth, const std::vector<int>& legendTextWidths = {});

// What files dropped on the window ask for. Only the first three names count.
enum class DropAction {
    none,            // fewer than two names: nothing happens
    refused,         // a name that does not exist: message shows why, nothing closes
    compareFolders,  // two folders, compared without subfolders
    compareFiles,    // two files: a plain diff
    closeOnly,       // a file and a folder, or three files: the open comparison closes
};
struct DropPlan {
    DropAction action = DropAction::none;
    std::string message;
    std::vector<std::string> paths;
};
// Checks the names through the application's path check without touching its path list
// (the open comparison still needs it when it is asked to close).
DropPlan PlanDrop(CSeamwrightApp& app, const std::vector<std::string>& names);

// The About box.
inline constexpr char kAboutCaption[] = "About Seamwright";
std::string AboutVersionText();

}  // namespace qst::difftool
