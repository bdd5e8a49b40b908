// The main window's side of its login commands (rules/LoginCommands.h): their dialogs over
// the window, with the controller as the dialogs' host, and their boxes.

#include <wx/filedlg.h>

#include <string>
#include <utility>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/shell/MainFrame.h"

namespace qst {

MessageBoxResult CMainFrame::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                            MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

bool CMainFrame::RunConnectDialog(LoginTarget& target) {
    CDialogConnectServer connect(this, *m_controller);
    if (connect.ShowModal() != wxID_OK) {
        return false;
    }
    target.encryptionStatus = GetEncryptionModeName(connect.GetEncryptionMode());
    target.host = connect.GetServerText();
    target.port = PortOfText(connect.GetPortText());
    target.serverValue = connect.GetServerValue();
    return true;
}

bool CMainFrame::RunLoginDialog(LoginTarget target, CLoginRules::Result& login) {
    CDialogLogin dialog(this, *m_controller, std::move(target));
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    login = std::move(dialog.LoggedIn());
    return true;
}

bool CMainFrame::RunChangePasswordDialog() {
    CDialogChangePassword dialog(this, *m_controller);
    return dialog.ShowModal() == wxID_OK;
}

std::string CMainFrame::ChooseFileToOpen(const std::string& filter) {
    if (m_seams.fileChooser) {
        return m_seams.fileChooser(filter);
    }
    wxFileDialog dialog(this, "Open", wxEmptyString, wxEmptyString, WxText(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

}  // namespace qst
