// The main window's side of its controller, its views and the engine's reports: what only a
// window has (the event loop, the views, the output window, message boxes, the selection).

#include <gdk/gdk.h>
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
    m_controller = makeExplorer(m_commandSide, &m_questions, m_engineSink.get());
}

// ---- The controller's side ---------------------------------------------------------------------

void CFrameCommandSide::OnWindowThread(const std::function<void()>& show) {
    CallOnUiThread(show);
}

void CFrameCommandSide::ShowFileDifferenceDialog(const std::string& serverPath,
                                                 const std::string& localFile, int version) {
    IHistoryWindowHost& host = *m_frame.m_controller;
    CDialogFileDifference dialog(
        &m_frame, serverPath, localFile,
        [&](const std::string& to) { return CompareWithVersion(host, to, serverPath, version); },
        [&host] { host.Explorer().CancelOperation(); });
    dialog.ShowModal();
}

void CFrameCommandSide::DrainReports() {
    m_frame.m_engineSink->Drain();
    // Clicks and keys that came while this thread was busy (with the lines just shown, or a
    // long step of the operation's own) are handled while the operation still counts as
    // running: handled after it, they would open menus and run commands the user asked for
    // when none could run.
    gdk_display_sync(gdk_display_get_default());
    CWxWaitHook().PumpPendingEvents();
}

void CFrameCommandSide::StateChanged() {
    // A login or an operation changes what the cache says of the files.
    m_frame.m_selectionFacts.reset();
    const bool running = m_frame.m_controller->IsOperationRunning();
    if (m_frame.m_treeView != nullptr) {
        m_frame.m_treeView->GetTreeCtrl()->ShowOperationRunning(running);
    }
    if (m_frame.m_listView != nullptr) {
        m_frame.m_listView->GetFileListCtrl()->ShowOperationRunning(running);
    }
    // The bars follow at once rather than at the next idle time.
    m_frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

CommandSelection CFrameCommandSide::Selection() const {
    CommandSelection selection;
    selection.project = m_frame.m_controller->Cache().GetCurrentProject();
    selection.listMode = m_frame.m_fileListActive;
    if (selection.listMode) {
        if (const CFileListCtrl* list = m_frame.GetFileListCtrl()) {
            FileListSelection collected = list->CollectSelection();
            selection.names = std::move(collected.fileNames);
            selection.rows = std::move(collected.fileRows);
        }
    }
    return selection;
}

std::vector<std::string> CFrameCommandSide::SelectedListProjects() const {
    const CFileListCtrl* list = m_frame.GetFileListCtrl();
    if (!m_frame.m_fileListActive || list == nullptr) {
        return {};
    }
    return list->CollectSelection().projectNames;
}

bool CFrameCommandSide::AskToSetWorkingFolder(const std::string& project) {
    return CHelpMessageBox::Show(&m_frame, kWorkingFolderQuestion, MessageBoxIcon::question,
                                 MessageBoxButtons::okCancel) == MessageBoxResult::ok &&
           m_frame.m_itemDialogs->Open(SetWorkingFolderDialog{.project = project}).ok;
}

void CFrameCommandSide::ClearFileListSelection() {
    if (CFileListCtrl* list = m_frame.GetFileListCtrl()) {
        list->SetSelectionText("");
    }
}

void CFrameCommandSide::ShowWorkingFolder(const std::string& folder) {
    if (m_frame.m_listView != nullptr) {
        m_frame.m_listView->SetLocationText(folder);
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

void CFrameViewsSide::AskViewOrEdit() {
    static_cast<void>(RunViewOrEditChoice(*m_frame.m_controller, m_frame.m_commandSide));
}

// The dialogs of the views' drops and project drags.
std::optional<AddFolderChoices> CFrameViewsSide::AskAddFolder(const std::string& folder,
                                                              const std::string& project) {
    return AskAddFolderChoices(&m_frame, folder, project);
}

std::optional<AddFilesChoices> CFrameViewsSide::AskAddFiles(const std::string& lastFileName,
                                                            const std::string& firstServerPath,
                                                            bool singleFile) {
    return AskAddFilesChoices(&m_frame, lastFileName, firstServerPath, singleFile);
}

std::optional<CCheckInOptions> CFrameViewsSide::AskCheckIn(const std::string& project,
                                                           const std::string& /*folder*/) {
    OptionDialogInput input;
    input.itemPath = project;
    input.listMode = true;
    // The dropped files come from where they lie.
    input.fixedLocation = true;
    OptionDialogResult result;
    if (!AskOperationOptions(&m_frame, OptionDialogKind::checkIn, m_frame.m_controller->Cache(),
                             input, result)) {
        return std::nullopt;
    }
    const auto* options = std::get_if<CCheckInOptions>(&result.options);
    return options != nullptr ? *options : CCheckInOptions{};
}

std::optional<ShareNameChoices> CFrameViewsSide::AskShareRename(const std::string& proposedName) {
    return AskShareNewName(&m_frame, proposedName);
}

IFrameForFlows& CFrameViewsSide::Views() {
    return m_frame.m_commandSide;
}

CMainFrame::~CMainFrame() {
    // The panes' manager lets go of the dock first.
    m_panes.reset();
    // The views go while the engine they read is here; then the engine, whose questions and
    // reports point into this window.
    delete m_treeView;
    delete m_listView;
    m_treeView = nullptr;
    m_listView = nullptr;
    m_treeWindow = nullptr;
    m_controller.reset();
}

// ---- What only forwards to the frame ---------------------------------------------------------

void CFrameCommandSide::RebuildProjectItem(const std::string& path) {
    m_frame.RebuildProjectItem(path);
}

void CFrameCommandSide::FillTreeAt(const std::string& path, bool includeTarget) {
    m_frame.FillTreeAt(path, includeTarget);
}

void CFrameCommandSide::RefillFileList() {
    m_frame.RefillFileList();
}

void CFrameCommandSide::SetLocationBarText(const std::string& path) {
    m_frame.SetLocationBarText(path);
}

void CFrameCommandSide::AppendOutput(const std::string& text, int kind) {
    m_frame.AppendOutput(text, kind);
}

MessageBoxResult CFrameCommandSide::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                   MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(&m_frame, text, icon, buttons);
}

bool CFrameCommandSide::ShiftDown() {
    return m_frame.IsShiftDownForCommand();
}

void CFrameCommandSide::CloseWindow() {
    m_frame.Close();
}

bool CFrameViewsSide::IsFileListActive() const {
    return m_frame.IsFileListActive();
}

void CFrameViewsSide::SetFileListActive(bool active) {
    m_frame.SetFileListActive(active);
}

void CFrameViewsSide::ShowStatusPane(int pane, const std::string& text) {
    m_frame.ShowPaneText(pane, text);
}

bool CFrameViewsSide::IsCommandEnabled(int command) const {
    return m_frame.IsCommandEnabled(command);
}

void CFrameViewsSide::RunCommand(int command) {
    m_frame.RunCommand(command);
}

void CFrameViewsSide::ForgetSelectionFacts() const {
    m_frame.m_selectionFacts.reset();
}

MessageBoxResult CFrameViewsSide::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                 MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(&m_frame, text, icon, buttons);
}

}  // namespace qst
