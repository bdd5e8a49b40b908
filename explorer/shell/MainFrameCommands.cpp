// The main frame's operation and view commands: Get Latest Version, Check Out, Check In and
// Undo Check Out over their option dialogs (rules/OperationCommands.h assembles what each
// hands the engine), Refresh, the jump to a typed server path, Delta Transfer, the selection
// commands, Explore Working Folder, Cloak Project, Web Deploy, View File and Edit File, Tools
// Options; the login's set-up of the frame and the engine; and, for the dialogs and windows
// still to come, the searches and what the property and history windows show
// (rules/CacheSearches.h, dialogs/rules/PropertyDialogs.h, rules/HistoryRules.h).

#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/OptionsSheet.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/StatusBar.h"
#include "platform/DiskFile.h"

namespace qst {

namespace {

// What the operation commands ask of the main window: its dialogs, Shift and the rows.
class CFrameCommandDialogs final : public IOperationCommandWindow {
public:
    explicit CFrameCommandDialogs(CMainFrame& frame) : m_frame(frame) {}

    bool ShiftDown() const override { return m_frame.IsShiftDownForCommand(); }

    bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                    OptionDialogResult& result) override {
        COperationOptionsDialog dialog(&m_frame, DialogKindOf(command),
                                       m_frame.Controller().Cache());
        dialog.SetOptions(input);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        result = dialog.Result();
        return true;
    }

    bool AskDeployOptions(const std::string& project, const std::string& folder,
                          bool& makeWritable) override {
        CDialogDeployWebProject dialog(&m_frame, project, folder);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        makeWritable = dialog.GetMakeWritable() != 0;
        return true;
    }

    bool AskViewOrEdit(const std::string& serverPath, bool& view, std::string& program,
                       std::string& arguments) override {
        CDialogViewEditChoice dialog(&m_frame);
        dialog.SetOptions(serverPath, view, arguments);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        program = dialog.GetOptions().application;
        view = dialog.GetOptions().viewChosen != 0;
        arguments = dialog.GetOptions().arguments;
        return true;
    }

    std::string FirstSelectedFile() const override {
        const CFileListCtrl* list = m_frame.GetFileListCtrl();
        const std::vector<int> rows = list != nullptr ? list->SelectedRows() : std::vector<int>();
        if (rows.empty()) {
            return {};
        }
        std::string name;
        std::string kind;
        list->GetRowNameAndKind(rows.front(), name, kind);
        return name;
    }

    void RewriteFileListRows(const std::vector<int>& rows) override {
        CFileListCtrl* list = m_frame.GetFileListCtrl();
        if (list == nullptr) {
            return;
        }
        CClientUiTools::PopulateFileListItems(m_frame.Controller().Cache(), list->View(), rows,
                                              m_frame.Controller().LoggedInUser(),
                                              CClientUiTools::GetLocalComputerName());
    }

private:
    CMainFrame& m_frame;
};

}  // namespace

void CMainFrame::InstallOperationCommands() {
    m_commandDialogs = std::make_unique<CFrameCommandDialogs>(*this);
    for (auto& [command, handler] : m_controller->OperationCommands(*m_commandDialogs)) {
        AddHandler(command, std::move(handler));
    }
    AddHandler(cmd::kExploreWorkingFolder, [this] {
        const CProjectTreeCache& cache = m_controller->Cache();
        const std::string folder = cache.GetWorkingFolder(cache.GetCurrentProject());
        if (!folder.empty() && FolderExists(folder)) {
            // The desktop's file manager opens the folder; a failure shows nothing.
            wxLaunchDefaultApplication(WxText(folder));
        }
    });
    AddHandler(cmd::kOptions, [this] {
        // A save that failed was told by the sheet; the settings as they are now apply, whether
        // the sheet saved them or not.
        static_cast<void>(
            ShowOptionsSheet(this, m_controller->PrivateTempFolder(), m_controller->TempFolder()));
        const CClientSettings settings = CClientSettings::Loaded();
        if (m_outputView != nullptr) {
            m_outputView->GetRichEditCtrl()->SetLineLimit(
                static_cast<int>(settings.GetLinesInStatusWindow()));
        }
        m_controller->ApplySettings();
        UpdateWindowUI(wxUPDATE_UI_RECURSE);
    });
    Bind(EVT_QST_GO_TO_LOCATION,
         [this](wxCommandEvent&) { m_controller->GoToLocation(m_dialogBar->GetLocationText()); });
}

// ---- The login -------------------------------------------------------------------------------

void CMainFrame::ShowLoggedOut() {
    m_controller->SetConnected(false);
    ClearViews();
    SetTitle(kMainWindowTitle);
    for (int pane = 1; pane < kStatusBarPanes; ++pane) {
        ShowPaneText(pane, "");
    }
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::SetUpLogin(const std::string& address, const std::string& encryptionName) {
    SetTitle(WxText(LoginTitle(address, m_controller->Connection().database)));
    ShowPaneText(kEncryptionPane, encryptionName);

    m_controller->ApplySettings();
    ShowPaneText(kUserPane, m_controller->Connection().userName);

    m_controller->LoadTreeAfterLogin();
    FillViewsAfterLogin();
    // The user goes on in the tree: choosing a project is the next step.
    if (m_treeView != nullptr) {
        m_treeView->GetTreeCtrl()->SetFocus();
        SetFileListActive(false);
    }
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

}  // namespace qst
