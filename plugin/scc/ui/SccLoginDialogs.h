#pragma once

// The provider's dialogs of connecting and logging in: Connect To Server (with its proxy
// part), Login, Change Password, and the Advanced Check Out Options that an IDE asks for
// before a check-out. Each forwards the user's presses to its rules (ProviderConnection.h).

#include <wx/dialog.h>

#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "plugin/common/ui/ConnectDialogBase.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/SccUserInterface.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

namespace qst::scc {

class CDialogConnectToServer final : public CConnectDialogBase {
public:
    CDialogConnectToServer(wxWindow* parent, CSccConnectToServerRules& rules);

    // The help of the dialog as it is now: 1125, or 1126 with the proxy part shown.
    unsigned HelpId() const;

private:
    bool Connect(const ConnectForm& form) override { return m_rules.OnConnect(form); }

    CSccConnectToServerRules& m_rules;
};

class CDialogSccLogin final : public CDialogBase {
public:
    CDialogSccLogin(wxWindow* parent, CSccLoginRules& rules);

    // How the dialog ended, after ShowModal.
    LoginDialogEnd End() const { return m_end; }
    // "&Login": ends with OK once logged in; otherwise the password is emptied.
    void OnLogin();

    wxTextCtrl* UserEdit() const { return m_user; }
    wxTextCtrl* PasswordEdit() const { return m_password; }
    wxChoice* DatabaseChoice() const { return m_database; }
    wxCheckBox* RememberBox() const { return m_remember; }
    wxStaticText* EncryptionText() const { return m_encryption; }
    wxButton* ChangeServerButton() const { return m_changeServer; }

private:
    CSccLoginRules& m_rules;
    LoginDialogEnd m_end = LoginDialogEnd::closed;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxChoice* m_database = nullptr;
    wxCheckBox* m_remember = nullptr;
    wxStaticText* m_encryption = nullptr;
    wxButton* m_changeServer = nullptr;
};

class CDialogSccChangePassword final : public CDialogBase {
public:
    CDialogSccChangePassword(wxWindow* parent, CSccChangePasswordRules& rules);
    // "OK": ends with OK after a change, with Cancel after the sixth refusal in a row.
    void OnOk();

    wxTextCtrl* NewEdit() const { return m_new; }
    wxTextCtrl* VerifyEdit() const { return m_verify; }

private:
    CSccChangePasswordRules& m_rules;
    wxTextCtrl* m_new = nullptr;
    wxTextCtrl* m_verify = nullptr;
};

// "Advanced Check Out Options": the writable-file entry (Ask, Replace, Skip, Merge), the
// file-time entry (Current, Modification, Check in) and "&Don't get local copy".
class CDialogCheckOutOptions final : public CDialogBase {
public:
    CDialogCheckOutOptions(wxWindow* parent, int writableEntry, int timeEntry,
                           int dontGetLocalCopy);
    static constexpr unsigned kHelpId = 1079;

    // The choices as OK read them.
    int WritableEntry() const { return m_writable; }
    int TimeEntry() const { return m_time; }
    int DontGetLocalCopy() const { return m_dontGet; }

    wxChoice* WritableChoice() const { return m_writableChoice; }
    wxChoice* TimeChoice() const { return m_timeChoice; }
    wxCheckBox* DontGetBox() const { return m_dontGetBox; }

private:
    int m_writable;
    int m_time;
    int m_dontGet;
    wxChoice* m_writableChoice = nullptr;
    wxChoice* m_timeChoice = nullptr;
    wxCheckBox* m_dontGetBox = nullptr;
};

}  // namespace qst::scc
