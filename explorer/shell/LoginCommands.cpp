// The main window's side of its login commands (rules/LoginCommands.h): their dialogs over
// the window, with the controller as the dialogs' host, their boxes, and the login shown
// in the frame's title and status bar.

#include <wx/filedlg.h>

#include <string>
#include <utility>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/StatusBar.h"

namespace qst {

MessageBoxResult CFrameLoginUi::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                               MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(&m_frame, text, icon, buttons);
}

bool CFrameLoginUi::UsesRibbon() const {
    return m_frame.m_ribbonAtCreation;
}

bool CFrameLoginUi::RunConnectDialog(LoginTarget& target) {
    CDialogConnectServer connect(&m_frame, *m_frame.m_controller);
    if (connect.ShowModal() != wxID_OK) {
        return false;
    }
    target.encryptionStatus = GetEncryptionModeName(connect.GetEncryptionMode());
    target.host = connect.GetServerText();
    target.port = PortOfText(connect.GetPortText());
    target.serverValue = connect.GetServerValue();
    return true;
}

bool CFrameLoginUi::RunLoginDialog(LoginTarget target, CLoginRules::Result& login) {
    CDialogLogin dialog(&m_frame, *m_frame.m_controller, std::move(target));
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    login = std::move(dialog.LoggedIn());
    return true;
}

bool CFrameLoginUi::RunChangePasswordDialog() {
    CDialogChangePassword dialog(&m_frame, *m_frame.m_controller);
    return dialog.ShowModal() == wxID_OK;
}

std::string CFrameLoginUi::ChooseFileToOpen(const std::string& filter) {
    if (m_frame.m_seams.fileChooser) {
        return m_frame.m_seams.fileChooser(filter);
    }
    wxFileDialog dialog(&m_frame, "Open", wxEmptyString, wxEmptyString, WxText(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

// ---- The login -------------------------------------------------------------------------------

void CFrameLoginUi::ShowLoggedOut() {
    m_frame.SetTitle(kMainWindowTitle);
    for (int pane = 1; pane < kStatusBarPanes; ++pane) {
        m_frame.ShowPaneText(pane, "");
    }
    m_frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CFrameLoginUi::SetUpLogin(const std::string& address, const std::string& encryptionName) {
    m_frame.SetTitle(WxText(LoginTitle(address, m_frame.m_controller->Connection().database)));
    m_frame.ShowPaneText(kEncryptionPane, encryptionName);

    m_frame.m_controller->ApplySettings();
    m_frame.ShowPaneText(kUserPane, m_frame.m_controller->Connection().userName);

    LoadTreeAfterLogin(*m_frame.m_controller, m_frame.m_commandSide);
    m_frame.FillViewsAfterLogin();
    // The user goes on in the tree: choosing a project is the next step.
    if (m_frame.m_treeView != nullptr) {
        m_frame.m_treeView->GetTreeCtrl()->SetFocus();
        m_frame.SetFileListActive(false);
    }
    m_frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

}  // namespace qst
