#pragma once

// The windows of Connect to Server, Login and Change Password over the rules of
// rules/LoginDialogs.h. Each runs its request through the host on the window thread (the
// session's waits keep the event loop going), locked meanwhile: its Close button reads
// "Cancel" and cancels the request, the window's close box is ignored.

#include <wx/dialog.h>

#include <memory>
#include <string>

#include "client/foundation/ui/ConnectDialogBase.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/rules/LoginDialogs.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

namespace qst {

// The rules, made (and loaded) before the window that shows them.
struct CConnectServerRulesMember {
    CConnectServerRulesMember() { m_rules.Load(); }
    CConnectServerRules m_rules;
};

// The clients' Connect to Server window in the explorer's look, running its connect while
// it stays open and locked.
class CDialogConnectServer final : private CConnectServerRulesMember,
                                   public CConnectToServerBase,
                                   private ILoginDialogWindow {
public:
    CDialogConnectServer(wxWindow* parent, ILoginHost& host);

    // After OK.
    const std::string& GetServerText() const { return m_rules.Server(); }
    const std::string& GetPortText() const { return m_rules.Port(); }
    int GetEncryptionMode() const { return m_rules.EncryptionMode(); }
    const ServerValue& GetServerValue() const { return m_rules.ServerValueOf(); }
    static std::string GetEncryptionModeName(int mode) { return qst::GetEncryptionModeName(mode); }

    wxComboBox* ServerBox() const { return ServerCombo(); }
    wxComboBox* PortBox() const { return PortCombo(); }
    wxChoice* ProxyTypeBox() const { return ProxyTypeChoice(); }
    bool ProxyShown() const { return IsProxyPartShown(); }

    // The buttons' work, as their presses do it.
    void OnToggleOption() { ToggleProxyPart(); }
    void OnProxyTypeChanged();

private:
    ConnectEnd RunConnect() override;
    void OnServerChosen(int index) override;
    void OnProxyPartToggled(bool shown) override;
    // ILoginDialogWindow.
    int Locked(const std::function<int()>& request) override;
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void ShowFailure(const FailureReport& report) override;

    ILoginHost& m_host;
};

class CDialogLogin final : public CRequestDialog, private ILoginDialogWindow {
public:
    CDialogLogin(wxWindow* parent, ILoginHost& host, LoginTarget target);
    ~CDialogLogin() override;

    // After OK. The password is the caller's to keep (for reconnecting) or wipe.
    const std::string& GetUserName() const { return m_rules.LoggedIn().user; }
    std::string TakePassword() { return std::move(m_rules.LoggedIn().password); }
    const std::string& GetDatabase() const { return m_rules.LoggedIn().database; }
    // The whole login, for the commands that go on from it.
    CLoginRules::Result& LoggedIn() { return m_rules.LoggedIn(); }

    wxTextCtrl* UserEdit() const { return m_userEdit; }
    wxTextCtrl* PasswordEdit() const { return m_passwordEdit; }
    wxChoice* DatabaseBox() const { return m_databaseBox; }
    wxCheckBox* RememberBox() const { return m_remember; }
    wxStaticText* EncryptionLabel() const { return m_encryption; }
    wxButton* OkButton() const { return m_ok; }

    void OnOk();

private:
    // ILoginDialogWindow.
    int Locked(const std::function<int()>& request) override;
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void ShowFailure(const FailureReport& report) override;

    ILoginHost& m_host;
    CLoginRules m_rules;
    wxTextCtrl* m_userEdit = nullptr;
    wxTextCtrl* m_passwordEdit = nullptr;
    wxChoice* m_databaseBox = nullptr;
    wxCheckBox* m_remember = nullptr;
    wxStaticText* m_encryption = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_help = nullptr;
};

class CDialogChangePassword final : public CRequestDialog, private ILoginDialogWindow {
public:
    CDialogChangePassword(wxWindow* parent, ILoginHost& host);
    ~CDialogChangePassword() override;

    wxTextCtrl* OldEdit() const { return m_edits[0]; }
    wxTextCtrl* NewEdit() const { return m_edits[1]; }
    wxTextCtrl* VerifyEdit() const { return m_edits[2]; }

    void OnOk();

private:
    // ILoginDialogWindow.
    int Locked(const std::function<int()>& request) override;
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void ShowFailure(const FailureReport& report) override;
    void ClearEdits();

    ILoginHost& m_host;
    CChangePasswordRules m_rules;
    wxTextCtrl* m_edits[3] = {};
    wxButton* m_ok = nullptr;
    wxButton* m_help = nullptr;
};

// F1 anywhere in the dialog does what its Help button does, while that button is enabled.
void BindF1ToHelpButton(wxDialog& dialog);

// Shows a failure as the rules decided: nothing, the message with its help link, or the
// message box.
void ShowFailureReport(wxWindow* owner, const FailureReport& report);

}  // namespace qst
