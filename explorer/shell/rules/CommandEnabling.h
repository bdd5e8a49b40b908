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

// How many of the selected files have the fact as wanted.
int CountFilesWith(const std::vector<SelectedFileFacts>& files, bool SelectedFileFacts::*fact,
                   bool wanted);

}  // namespace qst
