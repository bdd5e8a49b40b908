/*
 * Builds the modal dialogs for connecting, logging in, changing a password and choosing check-out
 * options. The first three keep a reference to a rules object, which must outlive the dialog: the
 * constructor gives it the host window, and a press hands it the control texts, its answer
 * deciding whether the dialog ends. The check-out options have no rules; the caller's integers go
 * into the controls and come back from them on OK. The caller learns the outcome from the modal
 * result and the getters.
 */
#include "plugin/scc/ui/SccLoginDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/scc/ui/SccPromptDialogs.h"

namespace qst::scc {
// ---- Connect To Server -----------------------------------------------------------------

namespace {

// Starts from the plugin's common look and overrides a few fields; whatever is not assigned here
// keeps the common value.
ConnectDialogLook ConnectLook() {
    ConnectDialogLook look = PluginConnectLook();
    look.caption = "Connect To Server";
    look.proxyTypeLabel = "Pro&xy type:";
    look.proxyPortLabel = "Por&t:";
    // The index matters: 0 is the topic without the proxy part, 1 the topic with it.
    look.help[0] = {static_cast<int>(kConnectDialogHelpId), 0};
    look.help[1] = {static_cast<int>(kConnectDialogWithProxyHelpId), 0};
    // The lambda captures nothing, so it stays valid after this function returns, and it looks up
    // the host window from the dialog at the moment help is asked for.
    look.showHelp = [](wxWindow& dialog, ConnectDialogLook::HelpTopic topic) {
        ShowHelpTopicForDialog(static_cast<unsigned>(topic.number), HostWindowOf(&dialog));
    };
    return look;
}

}  // namespace

// The base is built before m_rules is bound, so the initial form and the history must come from
// the parameter, not from the member.
CDialogConnectToServer::CDialogConnectToServer(wxWindow* parent, CSccConnectToServerRules& rules)
    : CConnectDialogBase(parent, ConnectLook(), rules.InitialForm(), rules.ServerHistory()),
      m_rules(rules) {
    m_rules.SetWindow(HostWindowOf(this));
}

unsigned CDialogConnectToServer::HelpId() const {
    return static_cast<unsigned>(Help().number);
}

// ---- Login -------------------------------------------------------------------------------

CDialogSccLogin::CDialogSccLogin(wxWindow* parent, CSccLoginRules& rules)
    : CDialogBase(parent, wxID_ANY, "Login"), m_rules(rules) {
    // HostWindowOf needs the finished base window, so this runs in the body, before any press can
    // reach the rules.
    m_rules.SetWindow(HostWindowOf(this));
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = MakeGrid();
    m_user =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(220, -1)));
    m_password = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD);
    m_database = new wxChoice(this, wxID_ANY);
    AddRow(grid, this, "&User Name:", m_user);
    AddRow(grid, this, "Pass&word:", m_password);
    AddRow(grid, this, "&Database:", m_database);
    // The empty cell stands in for a label, so that the check box lines up with the fields.
    grid->AddSpacer(0);
    m_remember = new wxCheckBox(this, wxID_ANY, "&Remember Password");
    grid->Add(m_remember);
    m_encryption = new wxStaticText(this, wxID_ANY, WxText(m_rules.EncryptionText()));
    AddRow(grid, this, "Encryption Status:", m_encryption);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);

    auto* login = new wxButton(this, wxID_OK, "&Login");
    login->SetDefault();
    // The id is not wxID_CANCEL, so the press reaches its own handler below, which records why the
    // dialog ended.
    m_changeServer = new wxButton(this, wxID_ANY, "&Change Server");
    top->Add(CreateButtonRow({login, new wxButton(this, wxID_CANCEL, "Close"), m_changeServer,
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    const LoginForm& form = m_rules.InitialForm();
    SetEditText(*m_user, form.user);
    m_password->ChangeValue(WxText(form.password));
    m_remember->SetValue(form.rememberPassword != 0);
    for (const std::string& database : m_rules.Databases()) {
        AppendText(*m_database, database);
    }
    // A database that is not in the list falls back to the first one: with "A" and "B" listed, "B"
    // selects 1 and "C" selects 0. FindString ignores case by default. An empty list stays without
    // a selection.
    if (m_database->GetCount() > 0) {
        const int index = m_database->FindString(WxText(form.database));
        m_database->SetSelection(index == wxNOT_FOUND ? 0 : index);
    }
    CentreOnParent();
    // With a user name the password is what the user types next.
    (form.user.empty() ? m_user : m_password)->SetFocus();

    // The handler does not skip the event, so wxDialog's own handling of wxID_OK does not close
    // the dialog and a refused login leaves it open.
    login->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLogin(); });
    m_changeServer->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // "Close" also returns wxID_CANCEL; only m_end tells the two apart, so it is set before
        // the modal loop ends.
        m_end = LoginDialogEnd::changeServer;
        EndModal(wxID_CANCEL);
    });
    BindDialogHelp(this, kLoginDialogHelpId);
}

void CDialogSccLogin::OnLogin() {
    LoginForm form;
    form.user = TextOf(m_user);
    form.password = TextOf(m_password);
    form.database = TextAt(*m_database, m_database->GetSelection());
    form.rememberPassword = m_remember->GetValue() ? 1 : 0;
    if (m_rules.OnLogin(form)) {
        m_end = LoginDialogEnd::loggedIn;
        EndModal(wxID_OK);
        return;
    }
    // After a refusal the user name, database and check box stay as entered, and just the password
    // has to be typed again.
    m_password->ChangeValue(wxEmptyString);
    m_password->SetFocus();
}

// ---- Change Password -----------------------------------------------------------------------

CDialogSccChangePassword::CDialogSccChangePassword(wxWindow* parent, CSccChangePasswordRules& rules)
    : CDialogBase(parent, wxID_ANY, "Change Password"), m_rules(rules) {
    m_rules.SetWindow(HostWindowOf(this));
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = MakeGrid();
    m_new = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           FromDIP(wxSize(200, -1)), wxTE_PASSWORD);
    m_verify = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_PASSWORD);
    AddRow(grid, this, "&New:", m_new);
    AddRow(grid, this, "&Verify:", m_verify);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Close")}), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    m_new->SetFocus();
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
}

// The rules count the refusals. ShouldClose is asked only after OnOk has refused; while it answers
// false, the dialog stays open with both texts untouched.
void CDialogSccChangePassword::OnOk() {
    if (m_rules.OnOk(TextOf(m_new), TextOf(m_verify))) {
        EndModal(wxID_OK);
    } else if (m_rules.ShouldClose()) {
        EndModal(wxID_CANCEL);
    }
}

// ---- Advanced Check Out Options ------------------------------------------------------------

CDialogCheckOutOptions::CDialogCheckOutOptions(wxWindow* parent, int writableEntry, int timeEntry,
                                               int dontGetLocalCopy)
    : CDialogBase(parent, wxID_ANY, "Advanced Check Out Options"),
      m_writable(writableEntry),
      m_time(timeEntry),
      m_dontGet(dontGetLocalCopy) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = MakeGrid();
    m_writableChoice = new wxChoice(this, wxID_ANY);
    // The position of an item is the value that the caller passes in and reads back, so "Merge" is
    // 3. Reordering the items would change the meaning of the entries.
    for (const char* item : {"Ask", "Replace", "Skip", "Merge"}) {
        m_writableChoice->Append(item);
    }
    m_timeChoice = new wxChoice(this, wxID_ANY);
    for (const char* item : {"Current", "Modification", "Check in"}) {
        m_timeChoice->Append(item);
    }
    AddRow(grid, this, "&Replace writable:", m_writableChoice);
    AddRow(grid, this, "&Set file time:", m_timeChoice);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    m_dontGetBox = new wxCheckBox(this, wxID_ANY, "&Don't get local copy");
    top->Add(m_dontGetBox, 0, wxLEFT | wxRIGHT, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Cancel"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);
    CentreOnParent();

    // Exactly the caller's values.
    m_writableChoice->SetSelection(m_writable >= 0 && m_writable <= 3 ? m_writable : wxNOT_FOUND);
    // The upper bound follows the item count above: 2 shows "Check in", while 3 or -1 leaves the
    // choice blank.
    m_timeChoice->SetSelection(m_time >= 0 && m_time <= 2 ? m_time : wxNOT_FOUND);
    m_dontGetBox->SetValue(m_dontGet != 0);
    // The focus on OK, not on the first drop-down, where Enter would open the list instead of
    // confirming the options.
    ok->SetFocus();
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The members change only here, so after Cancel the getters still return the constructor's
        // values. A choice left blank reads back as wxNOT_FOUND, and any nonzero check box value
        // comes back as 1.
        m_writable = m_writableChoice->GetSelection();
        m_time = m_timeChoice->GetSelection();
        m_dontGet = m_dontGetBox->GetValue() ? 1 : 0;
        EndModal(wxID_OK);
    });
    BindDialogHelp(this, kHelpId);
}

}  // namespace qst::scc
