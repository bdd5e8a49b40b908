#pragma once

// Which of the main frame's commands are enabled in which state, apart from its window: the
// facts the frame gathers for a command, the table of enabling rules over them, and the menu
// texts that follow the state.

#include <string>
#include <vector>

namespace qst {

// A selected file as the enabling sees it (from its cached record).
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

// Whether the command has an enabling rule: every command of the registry has one.
bool FrameCommandHasEnablingRow(int command);
// Whether the command is enabled in the state by its rule; a number without a command is
// disabled. Check Out, Check In, Undo Check Out, Rename and Branch in the file list look at
// the selected files' facts.
bool FrameCommandEnabled(int command, const FrameCommandState& state);

// The enabling rules the commands' rows name. "Ready" is connected with no operation
// running; "the tree" and "the list" are the pane the user works in.
namespace enabling {
// Usable at any time: the commands that change only the window.
bool Always(const FrameCommandState& state);
// No operation running.
bool Idle(const FrameCommandState& state);
// Stop: connected while an operation runs.
bool Running(const FrameCommandState& state);
bool Ready(const FrameCommandState& state);
bool ReadyInTree(const FrameCommandState& state);
// One file in the list, or the tree.
bool ReadyOneFileOrTree(const FrameCommandState& state);
// At least one file in the list, or the tree.
bool ReadyFilesOrTree(const FrameCommandState& state);
// One file in the list (View File, Edit File).
bool ReadyOneFileInList(const FrameCommandState& state);
// One or two files in the list, or the tree.
bool ReadyToCompare(const FrameCommandState& state);
// Files in the list, or a project other than the root in the tree.
bool ReadyToDelete(const FrameCommandState& state);
// The current project's working folder is a folder on disk.
bool ReadyWithWorkingFolder(const FrameCommandState& state);
// Some selected file not checked out by the user, or the tree.
bool ReadyToCheckOut(const FrameCommandState& state);
// Some selected file checked out by the user, or the tree.
bool ReadyToCheckIn(const FrameCommandState& state);
// Some selected file checked out, or the tree.
bool ReadyToUndoCheckOut(const FrameCommandState& state);
// One file not checked out in the list, or a project other than the root in the tree.
bool ReadyToRename(const FrameCommandState& state);
// Some selected file shared, in the list.
bool ReadyToBranch(const FrameCommandState& state);
// A web project in the tree.
bool ReadyToDeploy(const FrameCommandState& state);
}  // namespace enabling

// The menu text of a command in the state: its row's text, or what its text rule makes of
// the state.
std::string FrameCommandMenuText(int command, const FrameCommandState& state);
// Whether the frame updates the menu item's text as the state changes: a command with a text
// rule, while connected, and only in the classic menus (the ribbon's captions stay).
bool FrameMenuTextFollowsState(int command, bool connected, bool ribbonShown);
// Cloak Project's text: "&Uncloak Project" for a cloaked current project once the cache was
// read.
std::string CloakMenuText(const FrameCommandState& state);

// How many of the selected files have the fact as wanted.
int CountFilesWith(const std::vector<SelectedFileFacts>& files, bool SelectedFileFacts::*fact,
                   bool wanted);

}  // namespace qst
