/*
 * Translates between the rules' command numbers and menu ids, in both directions. Each direction
 * searches one table of the frame's own commands first and falls back to the views' mapping for
 * the rest.
 */
#include "difftool/app/FrameCommands.h"

#include <wx/defs.h>

#include "difftool/app/WxViewSupport.h"
#include "difftool/app/rules/ComparisonFrame.h"
#include "difftool/app/rules/MainFrameRules.h"

namespace qst::difftool {
namespace {

struct FrameId {
    int command;
    int id;
};

// Above the views' own ids (WxIdOfCommand).
constexpr int kFirstFrameId = wxID_HIGHEST + 100;

// Both searches stop at the first match, so a command or id entered twice would hide the later
// row. With wxID_HIGHEST at 5999, kFirstFrameId is 6099, kCmdDiffFiles gets 6100 and the last row
// 6122, well below 0x7fff.
const FrameId kFrameIds[] = {
    {kCmdSave, wxID_SAVE},
    {kCmdSaveAs, wxID_SAVEAS},
    {kCmdExit, wxID_EXIT},
    {kCmdAbout, wxID_ABOUT},
    {kCmdCompareFolders, kFirstFrameId + 0},
    {kCmdDiffFiles, kFirstFrameId + 1},
    {kCmdMergeTwoFiles, kFirstFrameId + 2},
    {kCmdMergeThreeFiles, kFirstFrameId + 3},
    {kCmdShowFolderResult, kFirstFrameId + 4},
    {kCmdToolbar, kFirstFrameId + 5},
    {kCmdStatusBar, kFirstFrameId + 6},
    {kCmdSplit, kFirstFrameId + 7},
    {kCmdLocationBar, kFirstFrameId + 8},
    {kCmdMergeViewBar, kFirstFrameId + 9},
    {kCmdIgnoreEol, kFirstFrameId + 10},
    {kCmdIgnoreCase, kFirstFrameId + 11},
    {kCmdIgnoreTabstop, kFirstFrameId + 12},
    {kCmdIgnoreWhiteSpace, kFirstFrameId + 13},
    {kCmdShowIdentical, kFirstFrameId + 14},
    {kCmdShowLeftOnly, kFirstFrameId + 15},
    {kCmdShowRightOnly, kFirstFrameId + 16},
    {kCmdShowDifferent, kFirstFrameId + 17},
    {kCmdNextDiff, kFirstFrameId + 18},
    {kCmdPrevDiff, kFirstFrameId + 19},
    {kCmdFirstDiff, kFirstFrameId + 20},
    {kCmdLastDiff, kFirstFrameId + 21},
    {kCmdNextPane, kFirstFrameId + 22},
    {kCmdPrevPane, kFirstFrameId + 23},
};

}  // namespace

int WxIdOfFrameCommand(int command) {
    for (const FrameId& entry : kFrameIds) {
        if (entry.command == command) {
            return entry.id;
        }
    }
    // The views' mapping yields an optional; its empty result becomes 0, the value for no id.
    return WxIdOfCommand(command).value_or(0);
}

int FrameCommandOfWxId(int id) {
    for (const FrameId& entry : kFrameIds) {
        if (entry.id == id) {
            return entry.command;
        }
    }
    return CommandOfWxId(id);
}

}  // namespace qst::difftool
