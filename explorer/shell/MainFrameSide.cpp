// The main window's side of its controller, its views and the engine's reports: what only a
// window has (the event loop, the views, the output window, message boxes, the selection).

#include <wx/aui/framemanager.h>
#include <wx/statusbr.h>

#include <optional>
#include <utility>

#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameCommands.h"

namespace qst {

void CMainFrame::CreateController(const ExplorerMaker& makeExplorer) {
    // The engine's reports come back to this window on its own thread.
    m_reports = std::make_unique<CFrameReports>(*this);
    m_engineSink = std::make_unique<CUiOperationSink>(*this, *m_reports);
    m_controller =
        makeExplorer(static_cast<IFrameForExplorer&>(*this), &m_questions, m_engineSink.get());
}

// ---- The controller's side ---------------------------------------------------------------------

int CMainFrame::RunWithEventLoop(const std::function<int()>& work) {
    return qst::RunWithEventLoop(work);
}

void CMainFrame::OnWindowThread(const std::function<void()>& show) {
    CallOnUiThread(show);
}

void CMainFrame::ShowFileDifferenceDialog(const std::string& serverPath,
                                          const std::string& localFile, int version) {
    IHistoryWindowHost& host = *m_controller;
    CDialogFileDifference dialog(
        this, serverPath, localFile,
        [&](const std::string& to) { return CompareWithVersion(host, to, serverPath, version); },
        [&host] { host.CancelOperation(); });
    dialog.ShowModal();
}

void CMainFrame::DrainReports() {
    m_engineSink->Drain();
}

void CMainFrame::StateChanged() {
    // A login or an operation changes what the cache says of the files.
    ForgetSelectionFacts();
    const bool running = m_controller->IsOperationRunning();
    if (m_treeView != nullptr) {
        m_treeView->GetTreeCtrl()->ShowOperationRunning(running);
    }
    if (m_listView != nullptr) {
        m_listView->GetFileListCtrl()->ShowOperationRunning(running);
    }
    // The bars follow at once rather than at the next idle time.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

CommandSelection CMainFrame::Selection() const {
    CommandSelection selection;
    selection.project = m_controller->Cache().GetCurrentProject();
    selection.listMode = m_fileListActive;
    if (selection.listMode) {
        if (const CFileListCtrl* list = GetFileListCtrl()) {
            FileListSelection collected = list->CollectSelection();
            selection.names = std::move(collected.fileNames);
            selection.rows = std::move(collected.fileRows);
        }
    }
    return selection;
}

std::vector<std::string> CMainFrame::SelectedListProjects() const {
    const CFileListCtrl* list = GetFileListCtrl();
    if (!m_fileListActive || list == nullptr) {
        return {};
    }
    return list->CollectSelection().projectNames;
}

bool CMainFrame::AskToSetWorkingFolder(const std::string& project) {
    return CHelpMessageBox::Show(this, kWorkingFolderQuestion, MessageBoxIcon::question,
                                 MessageBoxButtons::okCancel) == MessageBoxResult::ok &&
           m_itemDialogs->Open(SetWorkingFolderDialog{project}).ok;
}

void CMainFrame::ClearFileListSelection() {
    if (CFileListCtrl* list = GetFileListCtrl()) {
        list->SetSelectionText("");
    }
}

void CMainFrame::ShowWorkingFolder(const std::string& folder) {
    if (m_listView != nullptr) {
        m_listView->SetLocationText(folder);
    }
}

// ---- The engine's reports ----------------------------------------------------------------------

void CFrameReports::ShowProgressPosition(int position) {
    if (m_frame.m_listView != nullptr) {
        m_frame.m_listView->SetProgress(position);
    }
}

void CFrameReports::BeginProgress() {
    ShowProgress(true);
}

void CFrameReports::EndProgress() {
    ShowProgress(false);
}

void CFrameReports::ShowProgress(bool shown) {
    m_progressShown = shown;
    if (m_frame.m_listView != nullptr) {
        m_frame.m_listView->ShowProgress(shown);
    }
}

void CFrameReports::ShowStatusLines(const CRequestResultArray& lines) {
    if (m_frame.m_outputView == nullptr) {
        return;
    }
    std::vector<OutputMessage> messages;
    messages.reserve(lines.size());
    for (const RequestResult& line : lines) {
        messages.push_back({line.message, line.status});
    }
    m_frame.m_outputView->AppendMessages(messages);
}

// ---- The views' side ---------------------------------------------------------------------------

void CMainFrame::AskViewOrEdit() {
    RunViewOrEditFile(FirstSelectedFile(), true, true, *m_controller, *this);
}

// The dialogs of the views' drops and project drags.
std::optional<AddFolderChoices> CMainFrame::AskAddFolder(const std::string& folder,
                                                         const std::string& project) {
    return AskAddFolderChoices(this, folder, project);
}

std::optional<AddFilesChoices> CMainFrame::AskAddFiles(const std::string& lastFileName,
                                                       const std::string& firstServerPath,
                                                       bool singleFile) {
    return AskAddFilesChoices(this, lastFileName, firstServerPath, singleFile);
}

std::optional<CCheckInOptions> CMainFrame::AskCheckIn(const std::string& project,
                                                      const std::string& /*folder*/) {
    OptionDialogInput input;
    input.itemPath = project;
    input.listMode = true;
    // The dropped files come from where they lie.
    input.fixedLocation = true;
    OptionDialogResult result;
    if (!AskOperationOptions(this, OptionDialogKind::checkIn, m_controller->Cache(), input,
                             result)) {
        return std::nullopt;
    }
    const auto* options = std::get_if<CCheckInOptions>(&result.options);
    return options != nullptr ? *options : CCheckInOptions{};
}

std::optional<ShareNameChoices> CMainFrame::AskShareRename(const std::string& proposedName) {
    return AskShareNewName(this, proposedName);
}

CMainFrame::~CMainFrame() {
    if (m_panes) {
        m_panes->UnInit();
    }
    // The views go while the engine they read is here; then the engine, whose questions and
    // reports point into this window.
    delete m_treeView;
    delete m_listView;
    m_treeView = nullptr;
    m_listView = nullptr;
    m_treeWindow = nullptr;
    m_controller.reset();
}

}  // namespace qst
