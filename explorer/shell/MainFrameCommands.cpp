// The main frame's side of its commands (the rows and handlers are rules/ShellCommands.cpp's):
// the operation commands' dialogs, the window's own actions, the parts the handlers act on,
// the jump to a typed server path and Tools Options.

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
#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/OptionsSheet.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/ItemDialogCommands.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/StatusBar.h"
#include "platform/DiskFile.h"

namespace qst {

// ---- What the commands ask of the window ---------------------------------------------------

bool CFrameCommandSide::AskOptions(EverydayCommand command, const OptionDialogInput& input,
                                   OptionDialogResult& result) {
    return AskOperationOptions(&m_frame, DialogKindOf(command), m_frame.m_controller->Cache(),
                               input, result);
}

bool CFrameCommandSide::ChooseViewer(const std::string& shownPath, std::string& program,
                                     std::string& arguments) {
    return qst::ChooseViewer(&m_frame, shownPath, program, arguments);
}

bool CFrameCommandSide::AskDeployOptions(const std::string& project, const std::string& folder,
                                         bool& makeWritable) {
    CDialogDeployWebProject dialog(&m_frame, project, folder);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    makeWritable = dialog.GetMakeWritable() != 0;
    return true;
}

bool CFrameCommandSide::AskViewOrEdit(const std::string& serverPath, bool& view,
                                      std::string& program, std::string& arguments) {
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

std::string CFrameCommandSide::FirstSelectedFile() const {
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

void CFrameCommandSide::RewriteFileListRows(const std::vector<int>& rows) {
    CFileListCtrl* list = m_frame.GetFileListCtrl();
    if (list == nullptr) {
        return;
    }
    CClientUiTools::PopulateFileListItems(m_frame.m_controller->Cache(), list->View(), rows,
                                          m_frame.m_controller->LoggedInUser(),
                                          CClientUiTools::GetLocalComputerName());
}

void CFrameCommandSide::ShowFrameDialog(FrameDialog dialog) {
    switch (dialog) {
        case FrameDialog::about:
            CDialogAbout(&m_frame).ShowModal();
            break;
        case FrameDialog::customize:
            m_frame.m_bars.ShowCustomizeSheet(0);
            break;
        case FrameDialog::sleepTime:
            CDialogSetSleepTime(&m_frame).ShowModal();
            break;
        case FrameDialog::options:
            m_frame.OpenOptionsSheet();
            break;
    }
}

void CFrameCommandSide::ShowHelp(HelpPage page) {
    switch (page) {
        case HelpPage::contents:
            m_frame.m_help->ShowContents(&m_frame);
            break;
        case HelpPage::index:
            m_frame.m_help->ShowIndex(&m_frame);
            break;
        case HelpPage::search:
            m_frame.m_help->ShowSearch(&m_frame);
            break;
    }
}

void CFrameCommandSide::ShowPane(FramePane which) {
    m_frame.m_panes->ShowAndFocus(which == FramePane::output ? kOutputPaneName
                                                             : kProjectTreePaneName);
}

void CFrameCommandSide::ClearOutput() {
    m_frame.m_outputView->GetRichEditCtrl()->Clear();
}

void CFrameCommandSide::ApplyStyle(int command) {
    if (command == cmd::kRightToLeft) {
        m_frame.OnRightToLeft();
    } else if (command >= cmd::kColourBlue && command <= cmd::kColourAqua) {
        m_frame.OnStyleColour(command);
    } else {
        m_frame.OnStyle(command);
    }
}

void CFrameCommandSide::OpenFolder(const std::string& folder) {
    // A failure shows nothing.
    wxLaunchDefaultApplication(WxText(folder));
}

// ---- The parts the handlers act on ----------------------------------------------------------

void CMainFrame::CreateCommandParts() {
    m_itemDialogs = MakeItemCommandDialogs(*this, *m_controller, m_commandSide);
    m_loginUi = std::make_unique<CFrameLoginUi>(*this);
    m_historyUi = MakeHistoryCommandUi(*this, *m_controller, m_commandSide, *m_controller);
    m_searchUi = MakeSearchCommandUi(*this, *m_controller, m_commandSide);
    m_commandContext = std::make_unique<FrameCommandContext>(
        FrameCommandContext{*m_controller, m_commandSide, *m_itemDialogs, *m_historyUi, *m_searchUi,
                            *m_loginUi, *GetFileListCtrl(), m_viewsSide});
    Bind(EVT_QST_GO_TO_LOCATION, [this](wxCommandEvent&) {
        RunGoToLocation(m_dialogBar->GetLocationText(), *m_controller, m_commandSide);
    });
}

void CMainFrame::OpenOptionsSheet() {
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
}

}  // namespace qst
