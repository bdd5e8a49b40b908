// The views part as the frame's commands reach it (the rows and handlers are
// rules/ShellCommands.cpp's): the operation commands' dialogs, the window's own actions, the
// parts the handlers act on and running a command, the jump to a typed server path and Tools
// Options.

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/utils.h>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/HelpTopics.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/OptionsSheet.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/ItemDialogCommands.h"
#include "explorer/shell/MainFrameBars.h"
#include "explorer/shell/MainFramePanes.h"
#include "explorer/shell/MainFrameParts.h"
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

bool CFrameViews::AskOptions(EverydayCommand command, const OptionDialogInput& input,
                             OptionDialogResult& result) {
    return AskOperationOptions(&m_window, DialogKindOf(command), m_controller->Cache(), input,
                               result);
}

bool CFrameViews::ChooseViewer(const std::string& shownPath, std::string& program,
                               std::string& arguments) {
    return qst::ChooseViewer(&m_window, shownPath, program, arguments);
}

bool CFrameViews::AskDeployOptions(const std::string& project, const std::string& folder,
                                   bool& makeWritable) {
    CDialogDeployWebProject dialog(&m_window, project, folder);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    makeWritable = dialog.GetMakeWritable() != 0;
    return true;
}

bool CFrameViews::AskViewOrEdit(const std::string& serverPath, bool& view, std::string& program,
                                std::string& arguments) {
    CDialogViewEditChoice dialog(&m_window);
    dialog.SetOptions(serverPath, view, arguments);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    program = dialog.GetOptions().application;
    view = dialog.GetOptions().viewChosen != 0;
    arguments = dialog.GetOptions().arguments;
    return true;
}

std::string CFrameViews::FirstSelectedFile() const {
    const CFileListCtrl* list = FileListCtrl();
    const std::vector<int> rows = list != nullptr ? list->SelectedRows() : std::vector<int>();
    if (rows.empty()) {
        return {};
    }
    std::string name;
    std::string kind;
    list->GetRowNameAndKind(rows.front(), name, kind);
    return name;
}

void CFrameViews::RewriteFileListRows(const std::vector<int>& rows) {
    CFileListCtrl* list = FileListCtrl();
    if (list == nullptr) {
        return;
    }
    CClientUiTools::PopulateFileListItems(m_controller->Cache(), list->View(), rows,
                                          m_controller->LoggedInUser(),
                                          CClientUiTools::GetLocalComputerName());
}

void CFrameViews::ShowFrameDialog(FrameDialog dialog) {
    switch (dialog) {
        case FrameDialog::about:
            CDialogAbout(&m_window).ShowModal();
            break;
        case FrameDialog::customize:
            m_bars.ShowCustomizeSheet(0);
            break;
        case FrameDialog::sleepTime:
            CDialogSetSleepTime(&m_window).ShowModal();
            break;
        case FrameDialog::options:
            OpenOptionsSheet();
            break;
        case FrameDialog::helpContents:
            m_help->ShowContents(&m_window);
            break;
        case FrameDialog::helpIndex:
            m_help->ShowIndex(&m_window);
            break;
        case FrameDialog::helpSearch:
            m_help->ShowSearch(&m_window);
            break;
    }
}

void CFrameViews::ShowPane(FramePane which) {
    m_panes->ShowAndFocus(which == FramePane::output ? kOutputPaneName : kProjectTreePaneName);
}

void CFrameViews::ClearOutput() {
    m_outputView->GetRichEditCtrl()->Clear();
}

void CFrameViews::ApplyStyle(int command) {
    m_bars.ApplyStyle(command);
}

void CFrameViews::OpenFolder(const std::string& folder) {
    // A failure shows nothing.
    wxLaunchDefaultApplication(WxText(folder));
}

void CFrameViews::CloseWindow() {
    m_window.Close();
}

bool CFrameViews::ShiftDown() {
    return m_shiftedCommand || wxGetKeyState(WXK_SHIFT);
}

void CFrameViews::OpenHelpFor(int number, int variant) {
    m_help->ShowTopic(&m_window, GetHelpTopicForDialog(number, variant));
}

// ---- The parts the handlers act on ----------------------------------------------------------

void CFrameViews::CreateCommandParts() {
    m_itemDialogs = MakeItemCommandDialogs(m_window, *m_controller, *this);
    m_loginUi = std::make_unique<CFrameLoginUi>(m_window, *this, m_bars.UsesRibbon(), m_seams);
    m_historyUi = MakeHistoryCommandUi(m_window, *m_controller, *this, *m_controller);
    m_searchUi = MakeSearchCommandUi(m_window, *m_controller, *this);
    m_commandContext = std::make_unique<FrameCommandContext>(
        FrameCommandContext{*m_controller, *this, *m_itemDialogs, *m_historyUi, *m_searchUi,
                            *m_loginUi, *FileListCtrl(), *this});
    m_window.Bind(EVT_QST_GO_TO_LOCATION, [this](wxCommandEvent&) {
        std::string path;
        std::string refusal;
        if (!m_dialogBar->GetLocationPath(path, refusal)) {
            IFrameForCommands& window = *this;
            ShowErrorBox(window, refusal);
            return;
        }
        RunGoToLocation(path, *m_controller, *this);
    });
}

void CFrameViews::BindCommandRunners() {
    // The menus, the tools and the keys all send the command's id: one runner each.
    for (const CommandRow& command : AllCommands()) {
        m_window.Bind(
            wxEVT_MENU, [this, id = command.id](wxCommandEvent&) { RunCommand(id); },
            WxIdOfCommand(command.id));
    }
    if (wxRibbonBar* ribbon = m_bars.Ribbon()) {
        ribbon->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) {
            RunCommand(CommandOfWxId(event.GetId()));
        });
    }
}

void CFrameViews::RunCommand(int command) {
    if (!IsCommandEnabled(command)) {
        return;
    }
    if (m_seams.commandRecorder) {
        m_seams.commandRecorder(command);
        return;
    }
    FindCommand(command)->handler(*m_commandContext);
}

void CFrameViews::RunShiftedCommand(int command) {
    m_shiftedCommand = true;
    RunCommand(command);
    m_shiftedCommand = false;
}

bool CFrameViews::IsCommandEnabled(int command) const {
    // Before the handlers' parts are made nothing runs.
    return m_commandContext != nullptr && FrameCommandEnabled(command, CommandState(command));
}

std::string CFrameViews::CommandMenuText(int command) const {
    return FrameCommandMenuText(command, CommandState(command));
}

void CFrameViews::OpenOptionsSheet() {
    // A save that failed was told by the sheet; the settings as they are now apply, whether
    // the sheet saved them or not.
    static_cast<void>(
        ShowOptionsSheet(&m_window, m_controller->PrivateTempFolder(), m_controller->TempFolder()));
    const CClientSettings settings = CClientSettings::Loaded();
    if (m_outputView != nullptr) {
        m_outputView->GetRichEditCtrl()->SetLineLimit(
            static_cast<int>(settings.GetLinesInStatusWindow()));
    }
    m_controller->ApplySettings();
    m_window.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

}  // namespace qst
