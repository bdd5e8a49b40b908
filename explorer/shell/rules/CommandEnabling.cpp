/*
 * Answers, for a frame command and the current state, whether it is enabled, what its menu text is
 * and which facts must be gathered first. The answers come from the command's row:
 * FrameCommandEnabled calls the function the row holds, and the conditions in the enabling
 * namespace have the form of such functions. They read nothing but the state passed in.
 * FrameFactsFor therefore comes before the enabling test, and needs operationRunning and
 * fileListActive already set.
 */
#include "explorer/shell/rules/CommandEnabling.h"

#include <algorithm>

#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

// The fact is a pointer to a bool member, so one function counts any of them; wanted false counts
// the files that lack it.
int CountFilesWith(const std::vector<SelectedFileFacts>& files, bool SelectedFileFacts::*fact,
                   bool wanted) {
    return static_cast<int>(
        std::count_if(files.begin(), files.end(),
                      [&](const SelectedFileFacts& file) { return file.*fact == wanted; }));
}

namespace enabling {
namespace {

bool List(const FrameCommandState& state) {
    return state.fileListActive;
}

int SelectedWith(const FrameCommandState& state, bool SelectedFileFacts::*fact, bool wanted) {
    return CountFilesWith(state.selectedFileFacts, fact, wanted);
}

}  // namespace

bool Always(const FrameCommandState&) {
    return true;
}

bool Idle(const FrameCommandState& state) {
    return !state.operationRunning;
}

// Needs a connection as well, so it is not simply the opposite of Idle.
bool Running(const FrameCommandState& state) {
    return state.connected && state.operationRunning;
}

bool Ready(const FrameCommandState& state) {
    return state.connected && !state.operationRunning;
}

bool ReadyInTree(const FrameCommandState& state) {
    return Ready(state) && !List(state);
}

// When the file list is not active the number of selected files is ignored, here and in the other
// conditions that allow the tree.
bool ReadyOneFileOrTree(const FrameCommandState& state) {
    return Ready(state) && (!List(state) || state.selectedFiles == 1);
}

bool ReadyFilesOrTree(const FrameCommandState& state) {
    return Ready(state) && (!List(state) || state.selectedFiles >= 1);
}

bool ReadyOneFileInList(const FrameCommandState& state) {
    return Ready(state) && List(state) && state.selectedFiles == 1;
}

bool ReadyToCompare(const FrameCommandState& state) {
    return Ready(state) && (!List(state) || state.selectedFiles == 1 || state.selectedFiles == 2);
}

bool ReadyToDelete(const FrameCommandState& state) {
    // In the list at least one file is needed; in the tree any project but the root will do.
    return Ready(state) && (List(state) ? state.selectedFiles >= 1 : !state.currentProjectIsRoot);
}

bool ReadyWithWorkingFolder(const FrameCommandState& state) {
    return Ready(state) && state.workingFolderExists;
}

// One file not checked out by me is enough: of three selected files with two of them mine, the
// count is 1 and the command is enabled.
bool ReadyToCheckOut(const FrameCommandState& state) {
    return Ready(state) &&
           (!List(state) || (state.selectedFiles >= 1 &&
                             SelectedWith(state, &SelectedFileFacts::checkedOutByMe, false) > 0));
}

bool ReadyToCheckIn(const FrameCommandState& state) {
    return Ready(state) &&
           (!List(state) || SelectedWith(state, &SelectedFileFacts::checkedOutByMe, true) > 0);
}

// Tests checkedOut, not checkedOutByMe as ReadyToCheckIn does, so the two can differ for the same
// selection.
bool ReadyToUndoCheckOut(const FrameCommandState& state) {
    return Ready(state) &&
           (!List(state) || SelectedWith(state, &SelectedFileFacts::checkedOut, true) > 0);
}

bool ReadyToRename(const FrameCommandState& state) {
    // The size test protects front(): when a file is selected but its facts were not gathered, the
    // answer is false instead of a read from an empty vector.
    return Ready(state) &&
           (List(state) ? state.selectedFiles == 1 && state.selectedFileFacts.size() == 1 &&
                              !state.selectedFileFacts.front().checkedOut
                        : !state.currentProjectIsRoot);
}

bool ReadyToBranch(const FrameCommandState& state) {
    return Ready(state) && List(state) && SelectedWith(state, &SelectedFileFacts::shared, true) > 0;
}

bool ReadyToDeploy(const FrameCommandState& state) {
    return ReadyInTree(state) && state.currentProjectIsWeb;
}

}  // namespace enabling

FrameFactsWanted FrameFactsFor(int command, const FrameCommandState& state) {
    FrameFactsWanted wanted;
    const CommandRow* row = FindCommand(command);
    // While an operation runs nothing is asked for, not even the cache.
    if (state.operationRunning) {
        return wanted;
    }
    wanted.cache = true;
    // An unknown command is treated like a row without special facts, so it still asks for the
    // cache.
    switch (row != nullptr ? row->facts : CommandFacts::none) {
        case CommandFacts::workingFolder:
            wanted.workingFolder = true;
            break;
        case CommandFacts::selectedFiles:
            // The conditions look at the files' facts only while the list is active, so with the
            // tree active they need not be gathered.
            wanted.selectedFileFacts = state.fileListActive;
            break;
        case CommandFacts::projectRecord:
            wanted.currentProjectRecord = true;
            break;
        case CommandFacts::none:
            break;
    }
    return wanted;
}

bool FrameCommandHasEnablingRow(int command) {
    const CommandRow* row = FindCommand(command);
    return row != nullptr && row->enabled != nullptr;
}

// An unknown command and a row without a condition both come out disabled;
// FrameCommandHasEnablingRow tells such cases from a condition that is false.
bool FrameCommandEnabled(int command, const FrameCommandState& state) {
    const CommandRow* row = FindCommand(command);
    return row != nullptr && row->enabled != nullptr && row->enabled(state);
}

std::string FrameCommandMenuText(int command, const FrameCommandState& state) {
    const CommandRow* row = FindCommand(command);
    if (row == nullptr) {
        return {};
    }
    // A text computed from the state takes precedence over the row's fixed one.
    return row->menuTextNow != nullptr ? row->menuTextNow(state) : std::string(row->menuText);
}

bool FrameMenuTextFollowsState(int command, bool connected, bool ribbonShown) {
    const CommandRow* row = FindCommand(command);
    return row != nullptr && row->menuTextNow != nullptr && connected && !ribbonShown;
}

std::string CloakMenuText(const FrameCommandState& state) {
    const CommandRow* row = FindCommand(cmd::kCloakProject);
    // Until the cache has been read currentProjectCloaked is not relied on, and the row's fixed
    // text is shown.
    if (!state.cacheRead) {
        return row != nullptr ? row->menuText : "";
    }
    return CloakCommandText(state.currentProjectCloaked);
}

}  // namespace qst
