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
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/scc/ui/SccPromptDialogs.h"

namespace qst::scc {
// ---- Connect To Server -----------------------------------------------------------------

CDialogConnectToServer::CDialogConnectToServer(wxWindow* parent, CSccConnectToServerRules& rules)
    : wxDialog(parent, wxID_ANY, "Connect To Server"),
      m_rules(rules),
      m_proxy(rules.InitialForm().proxyType, ProxyFieldsOf(rules.InitialForm())) {
    m_rules.SetWindow(HostWindowOf(this));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(MakeBanner(this, kProductCaption), 0, wxEXPAND);

    auto* grid = MakeGrid();
    m_server =
        new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(240, -1)));
    m_port = new wxComboBox(this, wxID_ANY);
    AddRow(grid, this, "&Server:", m_server);
    AddRow(grid, this, "&Port:", m_port);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);

    m_proxyBox = new wxStaticBoxSizer(wxVERTICAL, this, "Proxy Information");
    wxWindow* box = m_proxyBox->GetStaticBox();
    auto* proxyGrid = MakeGrid();
    m_proxyType = new wxChoice(box, wxID_ANY);
    for (const char* type : {"None", "Socks4", "Socks5", "Http"}) {
        m_proxyType->Append(type);
    }
    m_proxyHost = new wxTextCtrl(box, wxID_ANY);
    m_proxyPort = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxTextValidator(wxFILTER_DIGITS));
    m_proxyUser = new wxTextCtrl(box, wxID_ANY);
    m_proxyPassword = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxTE_PASSWORD);
    AddRow(proxyGrid, box, "Pro&xy type:", m_proxyType);
    AddRow(proxyGrid, box, "Server &name:", m_proxyHost);
    AddRow(proxyGrid, box, "Por&t:", m_proxyPort);
    AddRow(proxyGrid, box, "&User name:", m_proxyUser);
    AddRow(proxyGrid, box, "Pass&word:", m_proxyPassword);
    m_proxyBox->Add(proxyGrid, 1, wxEXPAND | wxALL, 8);
    top->Add(m_proxyBox, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);

    auto* connect = new wxButton(this, wxID_OK, "&Connect");
    connect->SetDefault();
    m_option = new wxButton(this, wxID_ANY, "&Option >>");
    top->Add(CreateButtonRow({connect, new wxButton(this, wxID_CANCEL, "Close"), m_option,
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxALL, 12);
    SetSizer(top);

    // The history, newest first; the first entry of each list is selected.
    for (const auto& [server, port] : m_rules.ServerHistory()) {
        m_server->Append(Utf8(server));
        m_port->Append(Utf8(port));
    }
    m_server->SetValue(Utf8(m_rules.InitialForm().server));
    m_port->SetValue(Utf8(m_rules.InitialForm().port));
    m_proxy.Attach({m_proxyType, m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword});
    // The proxy part starts collapsed.
    m_proxyBox->ShowItems(false);
    top->Hide(m_proxyBox);
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
    m_server->SetFocus();

    m_server->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        const int index = m_server->GetSelection();
        if (index != wxNOT_FOUND && static_cast<unsigned>(index) < m_port->GetCount()) {
            m_port->SetSelection(index);
        }
    });
    m_option->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleProxyPart(); });
    connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnect(); });
    BindDialogHelp(this, [this] { return HelpId(); });
}

unsigned CDialogConnectToServer::HelpId() const {
    return m_proxyShown ? kConnectDialogWithProxyHelpId : kConnectDialogHelpId;
}

void CDialogConnectToServer::ToggleProxyPart() {
    m_proxyShown = !m_proxyShown;
    GetSizer()->Show(m_proxyBox, m_proxyShown, true);
    m_option->SetLabel(m_proxyShown ? "&Option <<" : "&Option >>");
    m_proxy.Show();
    GetSizer()->SetSizeHints(this);
    Layout();
}

void CDialogConnectToServer::ChooseProxyType(int type) {
    m_proxy.ChooseType(type);
}

void CDialogConnectToServer::OnConnect() {
    if (m_rules.OnConnect(MakeConnectForm(m_server->GetValue().utf8_string(),
                                          m_port->GetValue().utf8_string(), m_proxy.Type(),
                                          m_proxy.Shown()))) {
        EndModal(wxID_OK);
        return;
    }
    m_proxy.Show();
}

// ---- Login -------------------------------------------------------------------------------

CDialogSccLogin::CDialogSccLogin(wxWindow* parent, CSccLoginRules& rules)
    : wxDialog(parent, wxID_ANY, "Login"), m_rules(rules) {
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
    grid->AddSpacer(0);
    m_remember = new wxCheckBox(this, wxID_ANY, "&Remember Password");
    grid->Add(m_remember);
    m_encryption = new wxStaticText(this, wxID_ANY, Utf8(m_rules.EncryptionText()));
    AddRow(grid, this, "Encryption Status:", m_encryption);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);

    auto* login = new wxButton(this, wxID_OK, "&Login");
    login->SetDefault();
    m_changeServer = new wxButton(this, wxID_ANY, "&Change Server");
    top->Add(CreateButtonRow({login, new wxButton(this, wxID_CANCEL, "Close"), m_changeServer,
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    const LoginForm& form = m_rules.InitialForm();
    m_user->ChangeValue(Utf8(form.user));
    m_password->ChangeValue(Utf8(form.password));
    m_remember->SetValue(form.rememberPassword != 0);
    for (const std::string& database : m_rules.Databases()) {
        m_database->Append(Utf8(database));
    }
    if (m_database->GetCount() > 0) {
        const int index = m_database->FindString(Utf8(form.database));
        m_database->SetSelection(index == wxNOT_FOUND ? 0 : index);
    }
    CentreOnParent();
    // With a user name the password is what the user types next.
    (form.user.empty() ? m_user : m_password)->SetFocus();

    login->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLogin(); });
    m_changeServer->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_end = LoginDialogEnd::changeServer;
        EndModal(wxID_CANCEL);
    });
    BindDialogHelp(this, kLoginDialogHelpId);
}

void CDialogSccLogin::OnLogin() {
    LoginForm form;
    form.user = TextOf(m_user);
    form.password = TextOf(m_password);
    form.database = m_database->GetStringSelection().utf8_string();
    form.rememberPassword = m_remember->GetValue() ? 1 : 0;
    if (m_rules.OnLogin(form)) {
        m_end = LoginDialogEnd::loggedIn;
        EndModal(wxID_OK);
        return;
    }
    m_password->ChangeValue(wxEmptyString);
    m_password->SetFocus();
}

// ---- Change Password -----------------------------------------------------------------------

CDialogSccChangePassword::CDialogSccChangePassword(wxWindow* parent, CSccChangePasswordRules& rules)
    : wxDialog(parent, wxID_ANY, "Change Password"), m_rules(rules) {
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
    : wxDialog(parent, wxID_ANY, "Advanced Check Out Options"),
      m_writable(writableEntry),
      m_time(timeEntry),
      m_dontGet(dontGetLocalCopy) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = MakeGrid();
    m_writableChoice = new wxChoice(this, wxID_ANY);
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
    m_timeChoice->SetSelection(m_time >= 0 && m_time <= 2 ? m_time : wxNOT_FOUND);
    m_dontGetBox->SetValue(m_dontGet != 0);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_writable = m_writableChoice->GetSelection();
        m_time = m_timeChoice->GetSelection();
        m_dontGet = m_dontGetBox->GetValue() ? 1 : 0;
        EndModal(wxID_OK);
    });
    BindDialogHelp(this, kHelpId);
}

}  // namespace qst::scc
