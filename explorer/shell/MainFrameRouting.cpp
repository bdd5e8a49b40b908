// The frame's routing of its commands (the rows and handlers are rules/ShellCommands.cpp's):
// a command runs when its rule allows over the state the frame gathers, the option dialogs'
// keys with Shift, the location bar's Enter, and the frame as the window around the views
// (IFrameForViews).

#include "explorer/shell/MainFrame.h"

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/DiskFile.h"

namespace qst {

// The rule is asked again at the moment of running, so a command whose state has changed since its
// menu or button was drawn does nothing. Passing it also proves m_commandContext is set, which the
// handler call below relies on.
void CMainFrame::RunCommand(int command) {
    if (!IsCommandEnabled(command)) {
        return;
    }
    // The recorder stands in for the handler only after the rule has allowed the command, so a
    // disabled command is not recorded either.
    if (m_seams.commandRecorder) {
        m_seams.commandRecorder(command);
        return;
    }
    FindCommand(command)->handler(*m_commandContext);
}

void CMainFrame::RunShiftedCommand(int command) {
    // The hold is a plain flag, not a count, and spans just this call; it is released even when
    // the rule refuses the command.
    m_commandUi->HoldShift(true);
    RunCommand(command);
    m_commandUi->HoldShift(false);
}

// The null test must come first: it keeps CommandState from running at all while the context is
// not made.
bool CMainFrame::IsCommandEnabled(int command) const {
    // Before the handlers' parts are made nothing runs.
    return m_commandContext != nullptr && FrameCommandEnabled(command, CommandState(command));
}

std::string CMainFrame::CommandMenuText(int command) const {
    return FrameCommandMenuText(command, CommandState(command));
}

// Gathers the state in two steps: the connection, the pane in use and the selection count first,
// then only those cache facts that FrameFactsFor wants for this command. Fields not gathered keep
// their defaults.
FrameCommandState CMainFrame::CommandState(int command) const {
    const IExplorerForFrame& explorer = m_views->Explorer();
    FrameCommandState state;
    state.connected = explorer.IsConnected();
    state.operationRunning = explorer.IsOperationRunning();
    state.fileListActive = m_selection.IsFileListActive();
    const CFileListCtrl* list = m_views->FileListCtrl();
    if (list != nullptr) {
        state.selectedFiles = list->CountSelectedFiles();
    }
    // This reads the state filled so far, so the fields above must be set before it.
    const FrameFactsWanted wanted = FrameFactsFor(command, state);
    if (!wanted.cache) {
        return state;
    }
    const CProjectTreeCache& cache = m_views->Explorer().Cache();
    const std::string current = cache.GetCurrentProject();
    state.cacheRead = true;
    state.currentProjectIsRoot = ProjectNamesEqual(current, kRootProjectPath);
    if (wanted.workingFolder) {
        const std::string folder = cache.GetWorkingFolder(current);
        state.workingFolderExists = !folder.empty() && FolderExists(folder);
    }
    if (wanted.selectedFileFacts) {
        // Facts are collected once and reused by later commands until ForgetFacts, which
        // StateChanged calls. An empty result also counts as kept, so it is not asked for again.
        if (!m_selection.Facts() && list != nullptr) {
            m_selection.KeepFacts(explorer.FileFactsOf(list->CollectSelection().fileNames));
        }
        state.selectedFileFacts = m_selection.Facts().value_or(std::vector<SelectedFileFacts>());
    }
    if (wanted.currentProjectRecord) {
        const CProjectInfo info = cache.GetProjectInfo(current);
        state.currentProjectCloaked = info.cloaked;
        state.currentProjectIsWeb = info.webProject;
    }
    return state;
}

void CMainFrame::GoToTypedLocation() {
    std::string path;
    std::string refusal;
    // On false the reason is in refusal, and path is not used.
    if (!m_location.Bar()->GetLocationPath(path, refusal)) {
        ShowErrorBox(*m_commandUi, refusal);
        return;
    }
    RunGoToLocation(path, m_views->Explorer(), *m_commandUi);
}

// ---- The window around the views -------------------------------------------------------------

MessageBoxResult CMainFrame::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                            MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

void CMainFrame::AskViewOrEdit() {
    static_cast<void>(RunViewOrEditChoice(m_views->Explorer(), *m_commandUi));
}

}  // namespace qst
