// The main window's side of its controller, its views and the engine's reports: what only a
// window has (the event loop, the views, the output window, message boxes, the selection),
// lent through the narrow interfaces of the rules.

#include <wx/aui/framemanager.h>
#include <wx/statusbr.h>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/FileList.h"

namespace qst {

class CMainFrame::CWindowSide final : public IOperationSink,
                                      public IControllerWindow,
                                      public IViewsWindow {
public:
    explicit CWindowSide(CMainFrame& frame) : m_frame(frame) {}

    // What the frame's own public methods do.
    void AppendOutput(const std::string& text, int kind) override {
        m_frame.AppendOutput(text, kind);
    }
    void RebuildProjectItem(const std::string& path) override { m_frame.RebuildProjectItem(path); }
    void FillTreeAt(const std::string& path, bool includeTarget) override {
        m_frame.FillTreeAt(path, includeTarget);
    }
    void RefillFileList() override { m_frame.RefillFileList(); }
    void SetLocationBarText(const std::string& path) override { m_frame.SetLocationBarText(path); }
    bool IsFileListActive() const override { return m_frame.IsFileListActive(); }
    void SetFileListActive(bool active) override { m_frame.SetFileListActive(active); }
    bool IsCommandEnabled(int command) const override { return m_frame.IsCommandEnabled(command); }
    void RunCommand(int command) override { m_frame.RunCommand(command); }
    // The enabling keeps the selected files' facts until the views say the selection, the
    // list or the state changed.
    void ForgetSelectionFacts() const override { m_frame.ForgetSelectionFacts(); }
    void FocusPane(bool fileList) override { m_frame.FocusPane(fileList); }
    void ClearViews() override { m_frame.ClearViews(); }

    void StateChanged() override {
        // A login or an operation changes what the cache says of the files.
        m_frame.ForgetSelectionFacts();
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

    int RunWithEventLoop(const std::function<int()>& work) override {
        return qst::RunWithEventLoop(work);
    }

    void DrainReports() override { m_frame.m_engineSink->Drain(); }

    void ShowProgressPosition(int position) override {
        if (m_frame.m_listView != nullptr) {
            m_frame.m_listView->SetProgress(position);
        }
    }

    void BeginProgress() override {
        m_frame.m_progressShown = true;
        if (m_frame.m_listView != nullptr) {
            m_frame.m_listView->ShowProgress(true);
        }
    }

    void EndProgress() override {
        m_frame.m_progressShown = false;
        if (m_frame.m_listView != nullptr) {
            m_frame.m_listView->ShowProgress(false);
        }
    }

    void ShowStatusLines(const CRequestResultArray& lines) override {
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

    CommandSelection Selection() const override {
        CommandSelection selection;
        selection.project = m_frame.m_controller->Cache().GetCurrentProject();
        selection.listMode = m_frame.m_fileListActive;
        if (selection.listMode) {
            if (const CFileListCtrl* list = m_frame.GetFileListCtrl()) {
                const FileListSelection collected = list->CollectSelection();
                selection.names = collected.fileNames;
                selection.rows = collected.fileRows;
            }
        }
        return selection;
    }

    void ShowStatusPane(int pane, const std::string& text) override {
        m_frame.ShowPaneText(pane, text);
    }

    void ClearFileListSelection() override {
        if (CFileListCtrl* list = m_frame.GetFileListCtrl()) {
            list->SetSelectionText("");
        }
    }

    void ShowWorkingFolder(const std::string& folder) override {
        if (m_frame.m_listView != nullptr) {
            m_frame.m_listView->SetLocationText(folder);
        }
    }

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        return CHelpMessageBox::Show(&m_frame, text, icon, buttons);
    }

    void ShowError(const std::string& text) override {
        CHelpMessageBox::Show(&m_frame, text, MessageBoxIcon::error, MessageBoxButtons::ok);
    }

    // The dialogs of the views' drops and project drags.
    std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                 const std::string& project) override {
        CDialogAddFolder dialog(&m_frame, folder, project);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return AddFolderChoices{dialog.GetComment(), dialog.GetRecursive(),
                                dialog.GetStoreOnlyLatest(), dialog.GetFileType(),
                                dialog.GetTargetProject()};
    }

    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastFileName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override {
        CDialogAddFileComment dialog(&m_frame, lastFileName, firstServerPath, singleFile);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return AddFilesChoices{dialog.GetComment(), dialog.GetStoreOnlyLatest(),
                               dialog.GetFileType()};
    }

    std::optional<CheckInChoices> AskCheckIn(const std::string& project,
                                             const std::string& /*folder*/) override {
        OptionDialogInput input;
        input.itemPath = project;
        input.listMode = true;
        // The dropped files come from where they lie.
        input.fixedLocation = true;
        OptionDialogResult result;
        if (!AskOperationOptions(&m_frame, OptionDialogKind::checkIn,
                                 m_frame.m_controller->Cache(), input, result)) {
            return std::nullopt;
        }
        return CheckInChoices{result.comment, result.keepCheckedOut != 0,
                              result.removeLocalCopy != 0};
    }

    std::optional<ShareRenameChoices> AskShareRename(const std::string& proposedName) override {
        CDialogShareNewName dialog(&m_frame);
        dialog.SetNewName(proposedName);
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return ShareRenameChoices{dialog.GetNewName(), dialog.GetComment(), dialog.GetRecursive()};
    }

    bool AskToSetWorkingFolder(const std::string& project) override {
        return CHelpMessageBox::Show(&m_frame, kWorkingFolderQuestion, MessageBoxIcon::question,
                                     MessageBoxButtons::okCancel) == MessageBoxResult::ok &&
               m_frame.m_itemDialogs->SetWorkingFolder(project);
    }

    std::vector<std::string> SelectedListProjects() const override {
        const CFileListCtrl* list = m_frame.GetFileListCtrl();
        if (!m_frame.m_fileListActive || list == nullptr) {
            return {};
        }
        return list->CollectSelection().projectNames;
    }

    void AskViewOrEdit() override {
        m_frame.m_controller->ViewOrEditFile(m_frame.m_commandUi->FirstSelectedFile(), true, true,
                                             *m_frame.m_commandUi);
    }

private:
    CMainFrame& m_frame;
};

void CMainFrame::CreateController() {
    m_side = std::make_shared<CWindowSide>(*this);
    m_engineSink = std::make_unique<CUiOperationSink>(*this, static_cast<IOperationSink&>(*m_side));
    m_controller = std::make_unique<CExplorerController>(*m_side, &m_questions, m_engineSink.get());
    m_controller->SetEngineWindows(MakeEngineWindows(*this, *m_controller));
}

IViewsWindow& CMainFrame::ViewsSide() {
    return *m_side;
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
