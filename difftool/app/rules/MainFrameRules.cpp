/*
 * Holds the main window's command tables and turns commands, widths and dropped names into plans
 * for a caller to carry out. The menu and toolbar tables also decide which commands count as the
 * main window's, and the legend table decides which status panes may widen. The planning functions
 * do not flip options, open comparisons or close them; they return an action, and for a drop also
 * the message and paths. The tables are function-local statics, built on first use and then shared
 * by reference.
 */
#include "difftool/app/rules/MainFrameRules.h"

#include <algorithm>
#include <set>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/rules/ComparisonFrame.h"
#include "difftool/app/rules/TextView.h"
#include "platform/DiskFile.h"

namespace qst::difftool {
namespace {

constexpr std::size_t kDroppedNamesUsed = 3;

}  // namespace

// Entries of one menu stand together, and their order here is the order within that menu. An entry
// added here is also accepted by IsMainWindowCommand, but it reaches an open comparison only if
// IsComparisonCommand lists it too.
const std::vector<MenuEntry>& MainMenu() {
    static const std::vector<MenuEntry> menu = {
        {"&File", kCmdCompareFolders, "&Compare Two Directories...\tCtrl+Shift+C"},
        {"&File", 0, ""},
        {"&File", kCmdDiffFiles, "&Diff Two Files...\tCtrl+D"},
        {"&File", kCmdMergeTwoFiles, "&Merge Two Files...\tCtrl+M"},
        {"&File", kCmdMergeThreeFiles, "Merge &Three Files...\tCtrl+T"},
        {"&File", 0, ""},
        {"&File", kCmdSave, "&Save\tCtrl+S"},
        {"&File", kCmdSaveAs, "Save &As"},
        {"&File", 0, ""},
        {"&File", kCmdExit, "E&xit"},
        {"&Edit", kCmdCopy, "&Copy\tCtrl+C"},
        {"&Edit", 0, ""},
        {"&Edit", kCmdSelectAll, "Select A&ll\tCtrl+A"},
        {"&Edit", 0, ""},
        {"&Edit", kCmdFind, "&Find\tCtrl+F"},
        {"&Edit", kCmdFindNext, "Find &Next\tF3"},
        {"&View", kCmdShowFolderResult, "Show Directory Comparison &Result"},
        {"&View", 0, ""},
        {"&View", kCmdToolbar, "&Toolbar", true},
        {"&View", kCmdStatusBar, "&Status Bar", true},
        {"&View", kCmdSplit, "S&plit"},
        {"&View", kCmdLocationBar, "&Location Bar", true},
        {"&View", kCmdMergeViewBar, "&Merge View Bar", true},
        {"&Options", kCmdIgnoreEol, "Ignore &End-of-Line Terminator", true},
        {"&Options", kCmdIgnoreCase, "Ignore &Case", true},
        {"&Options", kCmdIgnoreTabstop, "Ignore &Tabstop", true},
        {"&Options", kCmdIgnoreWhiteSpace, "Ignore &White Space", true},
        {"&Options", 0, ""},
        {"&Options", kCmdShowIdentical, "Show &Identical Files", true},
        {"&Options", kCmdShowLeftOnly, "Show &Left-Only Files", true},
        {"&Options", kCmdShowRightOnly, "Show &Right-Only Files", true},
        {"&Options", kCmdShowDifferent, "Show &Different Files", true},
        {"&Help", kCmdAbout, "&About Seamwright..."},
    };
    return menu;
}

const std::vector<int>& ToolbarCommands() {
    static const std::vector<int> commands = {
        kCmdSave, kCmdUndo, kCmdRedo, kCmdNextDiff, kCmdPrevDiff, kCmdLastDiff, kCmdFirstDiff};
    return commands;
}

// Cut, paste and the two pane commands are in neither the menu nor the toolbar, so
// IsMainWindowCommand is false for them although IsComparisonCommand is true.
const std::vector<std::pair<int, const char*>>& ExtraKeys() {
    static const std::vector<std::pair<int, const char*>> keys = {
        {kCmdUndo, "Ctrl+Z"},  {kCmdRedo, "Ctrl+Y"},       {kCmdCut, "Ctrl+X"},
        {kCmdPaste, "Ctrl+V"}, {kCmdNextPane, "F6"},       {kCmdPrevPane, "Shift+F6"},
        {kCmdNextDiff, "F7"},  {kCmdPrevDiff, "Shift+F7"},
    };
    return keys;
}

// The commands with a tooltip are those of ToolbarCommands. Their tips spell out the keys as plain
// text, so a key changed in MainMenu or ExtraKeys must be changed here as well.
CommandHelp HelpOfCommand(int command) {
    switch (command) {
        case kCmdNextDiff:
            return {"Scroll to the next difference", "Next Diff (F7)"};
        case kCmdPrevDiff:
            return {"Scroll to the previous difference", "Prev Diff (Shift+F7)"};
        case kCmdFirstDiff:
            return {"Scroll to the first difference", "First Diff"};
        case kCmdLastDiff:
            return {"Scroll to the last difference", "Last Diff"};
        case kCmdSave:
            return {"Save the merge result", "Save (Ctrl+S)"};
        case kCmdUndo:
            return {"Undo the last action", "Undo (Ctrl+Z)"};
        case kCmdRedo:
            return {"Redo the previously undone action", "Redo (Ctrl+Y)"};
        case kCmdMergeTwoFiles:
        case kCmdMergeThreeFiles:
            return {"Merge selected files", ""};
        case kCmdDiffFiles:
            return {"Diff selected files", ""};
        case kCmdCompareFolders:
            return {"Compare two selected directories", ""};
        case kCmdShowFolderResult:
            return {"Show current directory comparison result details", ""};
        case kCmdApplyBoth:
            return {"Apply Both Changes", ""};
        default:
            return {};
    }
}

bool IsComparisonCommand(int command) {
    switch (command) {
        case kCmdSave:
        case kCmdSaveAs:
        case kCmdNextDiff:
        case kCmdPrevDiff:
        case kCmdFirstDiff:
        case kCmdLastDiff:
        case kCmdLocationBar:
        case kCmdMergeViewBar:
        case kCmdNextPane:
        case kCmdPrevPane:
        case kCmdCopy:
        case kCmdCut:
        case kCmdPaste:
        case kCmdUndo:
        case kCmdRedo:
        case kCmdSelectAll:
        case kCmdFind:
        case kCmdFindNext:
            return true;
        default:
            return false;
    }
}

bool IsMainWindowCommand(int command) {
    // Collected once, on the first call, from both tables; the set removes duplicates such as
    // Save, which is in the menu and on the toolbar.
    static const std::set<int> commands = [] {
        std::set<int> all(ToolbarCommands().begin(), ToolbarCommands().end());
        for (const MenuEntry& entry : MainMenu()) {
            all.insert(entry.command);
        }
        return all;
    }();
    return commands.count(command) != 0;
}

// The pointer leads into the caller's own options, so writing through it changes them directly,
// and it is valid only as long as that object lives.
bool* OptionOfCommand(CompareOptions& options, int command) {
    switch (command) {
        case kCmdIgnoreEol:
            return &options.ignoreEol;
        case kCmdIgnoreCase:
            return &options.ignoreCase;
        case kCmdIgnoreTabstop:
            return &options.ignoreTabstop;
        case kCmdIgnoreWhiteSpace:
            return &options.ignoreWhiteSpace;
        case kCmdShowIdentical:
            return &options.showIdenticalFiles;
        case kCmdShowLeftOnly:
            return &options.showLeftOnlyFiles;
        case kCmdShowRightOnly:
            return &options.showRightOnlyFiles;
        case kCmdShowDifferent:
            return &options.showDifferentFiles;
        default:
            return nullptr;
    }
}

bool IsShowCommand(int command) {
    return command == kCmdShowIdentical || command == kCmdShowLeftOnly ||
           command == kCmdShowRightOnly || command == kCmdShowDifferent;
}

// The order of the tests matters: a Show option asks for filtering whether or not a file
// comparison is open, and only the Ignore options get as far as the test for comparing again. The
// option itself is left as it was, so the caller still has to flip it.
OptionAction PlanOptionCommand(CSeamwrightApp& app, int command, bool fileComparisonOpen) {
    if (OptionOfCommand(app.Options(), command) == nullptr) {
        return OptionAction::none;
    }
    if (IsShowCommand(command)) {
        return OptionAction::filterFolders;
    }
    // Comparing again needs two files to work on; in folder mode, or with fewer than two paths,
    // the new setting simply waits for the next comparison.
    if (!fileComparisonOpen || app.IsFolderMode() || app.Paths().size() < 2) {
        return OptionAction::flip;
    }
    return OptionAction::compareAgain;
}

// Each pane number is used by StatusPaneWidths as an index into its list of widths, where 0 is the
// stretching message pane, so the numbers must stay within that list.
const std::vector<LegendPane>& LegendPanes() {
    static const std::vector<LegendPane> panes = {
        {1, "Deleted Text", ViewColour::Rgb(255, 0, 0)},
        {2, "Changed Text", ViewColour::Rgb(0, 0, 255)},
        {3, "Inserted Text", ViewColour::Rgb(0, 128, 0)},
    };
    return panes;
}

// A window 1000 wide gives the last three panes 1000 / 8 = 125 each. A legend text 90 wide needs
// 90 + 2 + 8 = 100 and widens its pane, while one 50 wide needs 60 and keeps the 80. A negative
// frame width counts as 0.
std::vector<int> StatusPaneWidths(int frameWidth, const std::vector<int>& legendTextWidths) {
    const int eighth = std::max(frameWidth, 0) / 8;
    std::vector<int> widths = {
        -1, kLegendPaneWidth, kLegendPaneWidth, kLegendPaneWidth, eighth, eighth, eighth};
    const std::vector<LegendPane>& legend = LegendPanes();
    // Stopping at the shorter list lets a caller pass no text widths, or only some; the remaining
    // legend panes keep their default width.
    for (std::size_t index = 0; index < legend.size() && index < legendTextWidths.size(); ++index) {
        int& width = widths[static_cast<std::size_t>(legend[index].pane)];
        width = std::max(width, legendTextWidths[index] + kLegendTextIndent + kLegendPaneFrame);
    }
    return widths;
}

DropPlan PlanDrop(CSeamwrightApp& app, const std::vector<std::string>& names) {
    DropPlan plan;
    // Names after the third are not even checked for existence, so a missing fourth one does not
    // refuse the drop.
    for (std::size_t index = 0; index < names.size() && index < kDroppedNamesUsed; ++index) {
        if (!app.CheckPathExists(names[index])) {
            plan.action = DropAction::refused;
            plan.message = app.ErrorText();
            // Names accepted before the bad one are dropped again, so a refused plan carries a
            // message but no paths.
            plan.paths.clear();
            return plan;
        }
        plan.paths.push_back(names[index]);
    }
    // This comes after the existence check, so a single missing name is refused with a message,
    // while a single existing one does nothing.
    if (plan.paths.size() < 2) {
        plan.action = DropAction::none;
        return plan;
    }
    // Whatever FolderExists does not confirm counts as a file. With two names, a count of 2
    // compares folders, 0 compares files, and 1 is a mixed pair that only closes the open
    // comparison.
    const auto folders = static_cast<std::size_t>(
        std::count_if(plan.paths.begin(), plan.paths.end(), platform::FolderExists));
    if (plan.paths.size() == 2) {
        plan.action = folders == 2   ? DropAction::compareFolders
                      : folders == 0 ? DropAction::compareFiles
                                     : DropAction::closeOnly;
    } else {
        // Three files make no comparison of dropped files; with a folder among three
        // names nothing happens at all.
        plan.action = folders == 0 ? DropAction::closeOnly : DropAction::none;
    }
    return plan;
}

std::string AboutVersionText() {
    return std::string(kAppName) + " Version 6.2";
}

}  // namespace qst::difftool
