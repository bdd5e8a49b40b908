#include "explorer/shell/LoginCommands.h"

#include <wx/window.h>

#include <string>
#include <utility>

#include "client/foundation/ui/HelpMessageBox.h"
#include "explorer/dialogs/LoginDialogs.h"

namespace qst {
namespace {

class CLoginCommandWindows final : public ILoginCommandWindows {
public:
    CLoginCommandWindows(wxWindow& parent, ILoginDialogsHost& host, ILoginFrame& frame)
        : m_parent(parent), m_host(host), m_frame(frame) {}

    bool RunConnectDialog(LoginTarget& target) override {
        CDialogConnectServer connect(&m_parent, m_host);
        if (connect.ShowModal() != wxID_OK) {
            return false;
        }
        target.encryptionStatus = GetEncryptionModeName(connect.GetEncryptionMode());
        target.host = connect.GetServerText();
        target.port = PortOfText(connect.GetPortText());
        target.serverValue = connect.GetServerValue();
        return true;
    }
    bool RunLoginDialog(LoginTarget target, CLoginRules::Result& login) override {
        CDialogLogin dialog(&m_parent, m_host, std::move(target));
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        login = std::move(dialog.LoggedIn());
        return true;
    }
    bool RunChangePasswordDialog() override {
        CDialogChangePassword dialog(&m_parent, m_host);
        return dialog.ShowModal() == wxID_OK;
    }
    void ShowMessage(const std::string& text, MessageBoxIcon icon) override {
        CHelpMessageBox::Show(&m_parent, text, icon, MessageBoxButtons::ok);
    }
    bool AskYesNo(const std::string& question) override {
        return CHelpMessageBox::Show(&m_parent, question, MessageBoxIcon::question,
                                     MessageBoxButtons::yesNo) == MessageBoxResult::yes;
    }
    std::string ChooseFileToOpen(const std::string& filter) override {
        return m_frame.ChooseFileToOpen(filter);
    }
    void SetUpLogin(const std::string& address, const std::string& encryptionName) override {
        m_frame.SetUpLogin(address, encryptionName);
    }
    void ShowLoggedOut() override { m_frame.ShowLoggedOut(); }
    bool UsesRibbon() const override { return m_frame.UsesRibbon(); }

private:
    wxWindow& m_parent;
    ILoginDialogsHost& m_host;
    ILoginFrame& m_frame;
};

}  // namespace

std::unique_ptr<ILoginCommandWindows> MakeLoginCommandWindows(wxWindow& parent,
                                                              ILoginDialogsHost& host,
                                                              ILoginFrame& frame) {
    return std::make_unique<CLoginCommandWindows>(parent, host, frame);
}

}  // namespace qst
