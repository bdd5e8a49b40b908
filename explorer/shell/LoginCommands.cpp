// The main window's side of its login commands (rules/LoginCommands.h): their dialogs over
// the window, with the explorer as the dialogs' host, their boxes, and the login shown in
// the window's title and status panes.

#include <wx/filedlg.h>
#include <wx/frame.h>

#include <string>
#include <utility>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/StatusBar.h"

namespace qst {

MessageBoxResult CFrameLoginUi::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                               MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(&m_window, text, icon, buttons);
}

// Fills target only after OK; on Cancel it returns false with target untouched, so the caller's
// values survive.
bool CFrameLoginUi::RunConnectDialog(LoginTarget& target) {
    CDialogConnectServer connect(&m_window, m_views.Explorer());
    if (connect.ShowModal() != wxID_OK) {
        return false;
    }
    // The dialog is a local whose window outlives ShowModal, so its choices can still be read
    // here, until the return destroys it.
    target.encryptionStatus = GetEncryptionModeName(connect.GetEncryptionMode());
    target.host = connect.GetServerText();
    target.port = PortOfText(connect.GetPortText());
    target.serverValue = connect.GetServerValue();
    return true;
}

// Takes target by value because the dialog gets it moved in; login is assigned only when the
// dialog ends with OK.
bool CFrameLoginUi::RunLoginDialog(LoginTarget target, CLoginRules::Result& login) {
    CDialogLogin dialog(&m_window, m_views.Explorer(), std::move(target));
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    login = std::move(dialog.LoggedIn());
    return true;
}

bool CFrameLoginUi::RunChangePasswordDialog() {
    CDialogChangePassword dialog(&m_window, m_views.Explorer());
    return dialog.ShowModal() == wxID_OK;
}

// Gives the chosen path as UTF-8, or an empty string when the user cancels. A chooser set in the
// seams answers instead, and no window opens.
std::string CFrameLoginUi::ChooseFileToOpen(const std::string& filter) {
    if (m_seams.fileChooser) {
        return m_seams.fileChooser(filter);
    }
    wxFileDialog dialog(&m_window, "Open", wxEmptyString, wxEmptyString, WxText(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

// ---- The login -------------------------------------------------------------------------------

void CFrameLoginUi::ShowLoggedOut() {
    m_window.SetTitle(kMainWindowTitle);
    // Starts at 1, so pane 0 keeps its text; with four panes, 1, 2 and 3 would be blanked.
    for (int pane = 1; pane < kStatusBarPanes; ++pane) {
        m_status.ShowPane(pane, "");
    }
    // Asks for the commands' enabling at once instead of waiting for the next idle pass.
    m_window.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

// The explorer must already hold the new connection: the title takes the database from it and the
// user pane the user name.
void CFrameLoginUi::SetUpLogin(const std::string& address, const std::string& encryptionName) {
    IExplorerForFrame& explorer = m_views.Explorer();
    m_window.SetTitle(WxText(LoginTitle(address, explorer.Connection().database)));
    m_status.ShowPane(kEncryptionPane, encryptionName);

    explorer.ApplySettings();
    m_status.ShowPane(kUserPane, explorer.Connection().userName);

    LoadTreeAfterLogin(explorer, m_views);
    m_views.FillViewsAfterLogin();
    // The user goes on in the tree: choosing a project is the next step.
    if (CQSTTreeView* tree = m_views.ProjectTreeView()) {
        tree->GetTreeCtrl()->SetFocus();
        // Keeps the recorded pane in step with the focus just moved to the tree.
        m_selection.SetFileListActive(false);
    }
    // Comes last, so the enabling is worked out from the filled views and the pane now active.
    m_window.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

}  // namespace qst
