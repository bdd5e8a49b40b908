#include "explorer/shell/rules/CommandEnabling.h"

#include <algorithm>
#include <optional>

#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

int CountFilesWith(const std::vector<SelectedFileFacts>& files, bool SelectedFileFacts::*fact,
                   bool wanted) {
    return static_cast<int>(
        std::count_if(files.begin(), files.end(),
                      [&](const SelectedFileFacts& file) { return file.*fact == wanted; }));
}

namespace {

// The enabling table; none for a command without a row.
std::optional<bool> EnablingRow(int command, const FrameCommandState& state) {
    const bool idle = !state.operationRunning;
    const bool ready = state.connected && idle;
    const bool list = state.fileListActive;
    const int files = state.selectedFiles;
    switch (command) {
        case cmd::kConnectToServer:
        case cmd::kExit:
        case cmd::kImportUserKey:
        case cmd::kHelpContents:
        case cmd::kHelpSearch:
        case cmd::kHelpIndex:
        case cmd::kAbout:
        case cmd::kSetSleepTime:
            return idle;
        case cmd::kStopOperation:
            return state.connected && state.operationRunning;
        case cmd::kSetWorkingFolder:
        case cmd::kRefresh:
        case cmd::kChangePassword:
        case cmd::kOptions:
        case cmd::kClearStatusWindow:
        case cmd::kStatusSearch:
        case cmd::kWildcardSearch:
        case cmd::kSelectAll:
        case cmd::kInvertSelection:
        // The delta switch is usable whenever the other connected commands are; its check
        // mark follows the setting.
        case cmd::kDeltaTransfer:
            return ready;
        case cmd::kAddFiles:
        case cmd::kCreateProject:
            return ready && !list;
        case cmd::kProperties:
        case cmd::kShowHistory:
            return ready && (!list || files == 1);
        case cmd::kLabel:
        case cmd::kMove:
        case cmd::kGetLatestVersion:
        case cmd::kShare:
            return ready && (!list || files >= 1);
        case cmd::kViewFile:
        case cmd::kEditFile:
            return ready && list && files == 1;
        case cmd::kShowDifferences:
            return ready && (!list || files == 1 || files == 2);
        case cmd::kDelete:
            return ready && (list ? files >= 1 : !state.currentProjectIsRoot);
        case cmd::kExploreWorkingFolder:
            return ready && state.workingFolderExists;
        case cmd::kCheckOut:
            return ready &&
                   (!list ||
                    (files >= 1 && CountFilesWith(state.selectedFileFacts,
                                                  &SelectedFileFacts::checkedOutByMe, false) > 0));
        case cmd::kCheckIn:
            return ready && (!list || CountFilesWith(state.selectedFileFacts,
                                                     &SelectedFileFacts::checkedOutByMe, true) > 0);
        case cmd::kUndoCheckOut:
            return ready && (!list || CountFilesWith(state.selectedFileFacts,
                                                     &SelectedFileFacts::checkedOut, true) > 0);
        case cmd::kRename:
            return ready && (list ? files == 1 && state.selectedFileFacts.size() == 1 &&
                                        !state.selectedFileFacts.front().checkedOut
                                  : !state.currentProjectIsRoot);
        case cmd::kBranch:
            return ready && list &&
                   CountFilesWith(state.selectedFileFacts, &SelectedFileFacts::shared, true) > 0;
        case cmd::kCloakProject:
            return ready && !list;
        case cmd::kWebDeploy:
            return ready && !list && state.currentProjectIsWeb;
        // The panes, the styles, their colours, the layout direction and the Customize
        // sheet change only the window: usable at any time.
        case cmd::kViewOutput:
        case cmd::kViewProjectTree:
        case cmd::kStyleSourceSafe:
        case cmd::kStyleWinXP:
        case cmd::kStyleWinXPRoyale:
        case cmd::kStyleVista:
        case cmd::kStyleOffice2007:
        case cmd::kStyleLe5:
        case cmd::kStyleITunes:
        case cmd::kStyleRibbon:
        case cmd::kColourBlue:
        case cmd::kColourBlack:
        case cmd::kColourSilver:
        case cmd::kColourAqua:
        case cmd::kRightToLeft:
        case cmd::kCustomize:
            return true;
        default:
            return std::nullopt;
    }
}

}  // namespace

FrameFactsWanted FrameFactsFor(int command, const FrameCommandState& state) {
    FrameFactsWanted wanted;
    if (state.operationRunning) {
        return wanted;
    }
    wanted.cache = true;
    switch (command) {
        case cmd::kExploreWorkingFolder:
            wanted.workingFolder = true;
            break;
        case cmd::kCheckOut:
        case cmd::kCheckIn:
        case cmd::kUndoCheckOut:
        case cmd::kRename:
        case cmd::kBranch:
            wanted.selectedFileFacts = state.fileListActive;
            break;
        case cmd::kCloakProject:
        case cmd::kWebDeploy:
            wanted.currentProjectRecord = true;
            break;
        default:
            break;
    }
    return wanted;
}

bool FrameCommandHasEnablingRow(int command) {
    return EnablingRow(command, FrameCommandState{}).has_value();
}

bool FrameCommandEnabled(int command, const FrameCommandState& state) {
    return EnablingRow(command, state).value_or(false);
}

std::string FrameCommandMenuText(int command, const FrameCommandState& state) {
    const CommandInfo* info = FindCommand(command);
    if (info == nullptr) {
        return {};
    }
    if (command == cmd::kCloakProject && state.cacheRead) {
        return CloakCommandText(state.currentProjectCloaked);
    }
    return info->menuText;
}

bool FrameMenuTextFollowsState(int command, bool connected, bool ribbonShown) {
    return command == cmd::kCloakProject && connected && !ribbonShown;
}

}  // namespace qst
