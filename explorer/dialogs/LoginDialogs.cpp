/*
 * Puts the Connect to Server, Login and Change Password windows on top of rules objects that make
 * the decisions. A dialog reads its controls into plain strings and hands them to its rules
 * together with the host and itself as an ILoginDialogWindow, the interface through which a
 * request can be run locked and messages shown. The value the rules return then decides whether
 * the window stays open, empties its password boxes or ends its modal loop. The two password
 * dialogs build their own controls over CRequestDialog, while the connect dialog hands
 * CConnectToServerBase a table of ids, margins and callbacks.
 */
#include "explorer/dialogs/LoginDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/cshelp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <memory>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/SmallDialogs.h"

namespace qst {
namespace {

std::string Text(const wxTextCtrl* edit) {
    return EditText(*edit);
}

// Empties a password box; the toolkit's own copy goes with the text.
void ClearSecretEdit(wxTextCtrl* edit) {
    // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so emptying a box runs no edit handler,
    // not even from a destructor.
    edit->ChangeValue(wxString());
}

// The label's minimum width of 96 DIPs makes the controls of successive rows start at the same
// left edge; a wider label would push its own control out of line. The caller must add the
// returned sizer to another one, which then owns it.
wxBoxSizer* LabelledRow(wxWindow* parent, const char* label, wxWindow* control) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxStaticText(parent, wxID_ANY, label);
    text->SetMinSize(parent->FromDIP(wxSize(96, -1)));
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(control, 1, wxEXPAND);
    return row;
}

}  // namespace

void BindF1ToHelpButton(wxDialog& dialog) {
    // A help event climbs from the focused child to its parents, so one handler on the dialog
    // serves its controls too. Capturing the dialog by reference holds because the handler is
    // stored in that same dialog and goes with it.
    dialog.Bind(wxEVT_HELP, [&dialog](wxHelpEvent&) {
        wxWindow* help = dialog.FindWindow(wxID_HELP);
        if (help != nullptr && help->IsEnabled()) {
            // ProcessEvent handles the press at once, and starting at the button's own handler is
            // what reaches the lambdas bound to that button rather than to the dialog.
            wxCommandEvent press(wxEVT_BUTTON, wxID_HELP);
            press.SetEventObject(help);
            help->GetEventHandler()->ProcessEvent(press);
        }
    });
}

// Both windows block until the user closes them, so the caller goes on only afterwards. The topic
// is read for a helpLink report only, the icon for a messageBox report only.
void ShowFailureReport(wxWindow* owner, const FailureReport& report) {
    switch (report.kind) {
        case FailureReport::Kind::none:
            return;
        case FailureReport::Kind::helpLink: {
            CDialogFAQMessage box(owner, kProductCaption, 1124);
            box.SetMessage(report.text, report.topic);
            box.ShowModal();
            return;
        }
        case FailureReport::Kind::messageBox:
            CHelpMessageBox::Show(owner, report.text, report.icon, MessageBoxButtons::ok);
            return;
    }
}

// ---- Connect to Server ------------------------------------------------------------------

namespace {

// Pairs servers and ports by position: servers {a, b} with ports {1, 2} become {(a, 1), (b, 2)}.
// Only the number of servers bounds the loop, so the rules must hold at least as many ports. Order
// is kept because the rules' initial selection is an index into the same list.
CConnectToServerBase::ServerList HistoryOf(const CConnectServerRules& rules) {
    CConnectToServerBase::ServerList history;
    for (std::size_t i = 0; i < rules.Servers().size(); ++i) {
        history.emplace_back(rules.Servers()[i], rules.Ports()[i]);
    }
    return history;
}

ConnectDialogLook ExplorerConnectLook() {
    ConnectDialogLook look;
    look.caption = kConnectCaption;
    look.makeBanner = [](wxWindow* parent) {
        // Larger and bold through its markup: GTK measures a font set on the label only once
        // the window is shown, after the fit, which then left the dialog too small.
        auto* banner = new wxStaticText(parent, wxID_ANY, wxEmptyString);
        banner->SetLabelMarkup("<big><b>Orvanta Quillstone for VSS</b></big>");
        return banner;
    };
    look.banner = {wxALL, 10};
    look.optionCollapsed = kOptionCollapsedLabel;
    look.optionExpanded = kOptionExpandedLabel;
    look.serverId = 1163;
    look.portId = 1132;
    look.proxyIds[0] = 1104;
    look.proxyIds[1] = 1011;
    look.proxyIds[2] = 1101;
    look.proxyIds[3] = 1102;
    look.proxyIds[4] = 1103;
    look.optionId = 1201;
    // Both help entries carry the same kConnectHelpId and differ only in the second value, 1 or 2.
    look.help[0] = {kConnectHelpId, 1};
    look.help[1] = {kConnectHelpId, 2};
    look.showHelp = [](wxWindow&, ConnectDialogLook::HelpTopic topic) {
        SendHelpRequest(topic.number, topic.variant);
    };
    look.labelMinWidth = 96;
    look.labelGap = 6;
    look.proxyRowGap = 8;
    look.proxyLabelGap = 6;
    look.proxyBorder = 4;
    look.boxes = {wxEXPAND | wxLEFT | wxRIGHT, 10};
    look.proxy = {wxEXPAND | wxALL, 10};
    look.buttons = {wxEXPAND | wxTOP | wxBOTTOM | wxLEFT, 10};
    look.proxyPortDigitsOnly = false;
    look.centredWhenCollapsed = true;
    look.run = ConnectRun::lockedRequest;
    return look;
}

}  // namespace

// The rules sit in a base class listed before CConnectToServerBase, so they are constructed and
// loaded by the time the arguments here read the proxy, the history and the selection. As an
// ordinary member they would be built only after that base. The cancel callback keeps a reference
// to the host, which must outlive the dialog.
CDialogConnectServer::CDialogConnectServer(wxWindow* parent, ILoginHost& host)
    : CConnectToServerBase(parent, ExplorerConnectLook(),
                           std::make_unique<CProxyFieldControls>(m_rules.Proxy()),
                           HistoryOf(m_rules), m_rules.InitialSelection(), {}, {},
                           [&host] { host.Explorer().CancelOperation(); }),
      m_host(host) {
    // Sets the first state of the button, before an edit has happened: a selected history row or
    // some text enables it, an empty history with an empty box leaves it disabled.
    ConnectButton()->Enable(ServerCombo()->GetSelection() >= 0 ||
                            !ServerCombo()->GetValue().empty());
    ServerCombo()->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        const auto state = m_rules.OnServerEdited(ServerCombo()->GetValue().utf8_string());
        ConnectButton()->Enable(state.connectEnabled);
        // A negative index, or one past the rows of the port box, leaves the port as it stands.
        // With three rows only 0 to 2 change it.
        if (state.portIndex >= 0 && state.portIndex < static_cast<int>(PortCombo()->GetCount())) {
            PortCombo()->SetSelection(state.portIndex);
        }
    });
}

void CDialogConnectServer::OnServerChosen(int index) {
    const auto state = m_rules.OnServerSelected(index);
    ConnectButton()->Enable(state.connectEnabled);
}

void CDialogConnectServer::OnProxyPartToggled(bool shown) {
    // ToggleOption flips the state instead of setting it, so it is called only when the window and
    // the rules differ. Without the test, a notice repeating the current state would put the two
    // out of step.
    if (shown != m_rules.IsExpanded()) {
        m_rules.ToggleOption();
    }
}

void CDialogConnectServer::OnProxyTypeChanged() {
    ChooseProxyType(ProxyTypeChoice()->GetSelection());
}

// Two enums share the name ConnectEnd: unqualified it is the base window's, so the rules' value is
// translated case by case. The connected case leaves the switch and meets the final return, which
// gives the function a result on every path.
CConnectToServerBase::ConnectEnd CDialogConnectServer::RunConnect() {
    switch (m_rules.Connect(ServerCombo()->GetValue().utf8_string(),
                            PortCombo()->GetValue().utf8_string(), m_host, *this)) {
        case CConnectServerRules::ConnectEnd::nothing:
            return ConnectEnd::nothing;
        case CConnectServerRules::ConnectEnd::retry:
            return ConnectEnd::retry;
        case CConnectServerRules::ConnectEnd::connected:
            break;
    }
    return ConnectEnd::connected;
}

int CDialogConnectServer::Locked(const std::function<int()>& request) {
    // The busy cursor is a local of the lambda, so its destructor restores the pointer as soon as
    // the request ends, even by an exception.
    return CConnectToServerBase::RunLocked([&] {
        wxBusyCursor wait;
        return request();
    });
}

MessageBoxResult CDialogConnectServer::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                      MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

void CDialogConnectServer::ShowFailure(const FailureReport& report) {
    ShowFailureReport(this, report);
}

// ---- Login --------------------------------------------------------------------------------

CDialogLogin::CDialogLogin(wxWindow* parent, ILoginHost& host, LoginTarget target)
    : CRequestDialog(parent, kLoginCaption, [&host] { host.Explorer().CancelOperation(); }),
      m_host(host),
      m_rules(std::move(target)) {
    // Load has to come first, because the controls below take their user, password, aliases,
    // remember tick and encryption text from the rules.
    m_rules.Load();
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_userEdit = new wxTextCtrl(this, 1167, WxText(m_rules.InitialUser()));
    m_userEdit->SetMaxLength(kUserNameMaxLength);
    m_passwordEdit = new wxTextCtrl(this, 1168, WxText(m_rules.InitialPassword()),
                                    wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    m_passwordEdit->SetMaxLength(kPasswordMaxLength);
    m_databaseBox = new wxChoice(this, 1169);
    for (const std::string& alias : m_rules.Databases()) {
        AppendText(*m_databaseBox, alias);
    }
    // A negative index preselects no row. The box then reports wxNOT_FOUND, which is -1, and OnOk
    // passes that to TextAt as it is.
    if (m_rules.InitialDatabase() >= 0) {
        m_databaseBox->SetSelection(m_rules.InitialDatabase());
    }
    top->Add(LabelledRow(this, "&User Name:", m_userEdit), 0, wxEXPAND | wxALL, 8);
    top->Add(LabelledRow(this, "Pass&word:", m_passwordEdit), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->AddSpacer(8);
    top->Add(LabelledRow(this, "&Database:", m_databaseBox), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_remember = new wxCheckBox(this, 1263, "Remember Password");
    m_remember->SetValue(m_rules.InitialRemember());
    top->Add(m_remember, 0, wxALL, 8);
    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    statusRow->Add(new wxStaticText(this, wxID_ANY, "Encryption Status:"), 0, wxRIGHT, 6);
    m_encryption = new wxStaticText(this, 1133, WxText(m_rules.EncryptionStatus()));
    statusRow->Add(m_encryption, 1);
    top->Add(statusRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_ok = new wxButton(this, wxID_OK, "OK");
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    m_help = new wxButton(this, wxID_HELP, "&Help");
    AddButtonRow(top, {m_ok, close, m_help});
    SetSizerAndFit(top);
    // The fit settles the height. This call changes only the width, since -1 keeps the current
    // height.
    SetSize(FromDIP(wxSize(360, -1)).GetWidth(), -1);
    SetCloseButton(close);
    m_ok->SetDefault();

    // The edit handler is bound further down, so OK needs its first state here, by the same rule.
    // The same text also decides whether the caret starts in the password box or in the user box.
    const std::string user = Text(m_userEdit);
    m_ok->Enable(CLoginRules::IsOkEnabled(user));
    (CLoginRules::FocusesPassword(user) ? m_passwordEdit : m_userEdit)->SetFocus();
    m_userEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_ok->Enable(CLoginRules::IsOkEnabled(Text(m_userEdit)));
    });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    m_help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { SendHelpRequest(kLoginHelpId, 0); });
    BindF1ToHelpButton(*this);
    CentreOnParent();
}

CDialogLogin::~CDialogLogin() {
    // The child controls are destroyed after this body, so the box still exists here. This covers
    // leaving through Close, where OnOk does not empty it.
    ClearSecretEdit(m_passwordEdit);
}

// A failed login keeps the user name and database and empties only the password for another try.
// After a successful one the box can be emptied before EndModal, since callers take the password
// from the rules' result and not from the box. Any other end leaves the window as it is.
void CDialogLogin::OnOk() {
    const auto end =
        m_rules.Login(Text(m_userEdit), Text(m_passwordEdit),
                      TextAt(*m_databaseBox, m_databaseBox->GetSelection()), m_remember->GetValue(),
                      platform::COleDateTime::GetCurrentTime(), m_host, *this);
    if (end == CLoginRules::LoginEnd::failed) {
        ClearSecretEdit(m_passwordEdit);
        m_passwordEdit->SetFocus();
    } else if (end == CLoginRules::LoginEnd::loggedIn) {
        ClearSecretEdit(m_passwordEdit);
        EndModal(wxID_OK);
    }
}

int CDialogLogin::Locked(const std::function<int()>& request) {
    // The Close button is not in this list because it must stay usable to cancel the running
    // request.
    return CRequestDialog::RunLocked({m_userEdit, m_passwordEdit, m_databaseBox, m_ok, m_help},
                                     request);
}

MessageBoxResult CDialogLogin::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                              MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

void CDialogLogin::ShowFailure(const FailureReport& report) {
    ShowFailureReport(this, report);
}

// ---- Change Password --------------------------------------------------------------------

CDialogChangePassword::CDialogChangePassword(wxWindow* parent, ILoginHost& host)
    : CRequestDialog(parent, kChangePasswordCaption,
                     [&host] { host.Explorer().CancelOperation(); }),
      m_host(host) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Labels, ids and edits run in parallel: 0 is the old password, 1 the new one, 2 its
    // repetition. OnOk and the accessors rely on these positions.
    const char* labels[3] = {"&Old:", "&New:", "&Verify:"};
    const int ids[3] = {1010, 1011, 1101};
    for (int i = 0; i < 3; ++i) {
        m_edits[i] = new wxTextCtrl(this, ids[i], wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD);
        m_edits[i]->SetMaxLength(kPasswordMaxLength);
        top->Add(LabelledRow(this, labels[i], m_edits[i]), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP,
                 8);
    }
    m_ok = new wxButton(this, wxID_OK, "OK");
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    m_help = new wxButton(this, wxID_HELP, "&Help");
    AddButtonRow(top, {m_ok, close, m_help});
    SetSizerAndFit(top);
    SetSize(FromDIP(wxSize(320, -1)).GetWidth(), -1);
    SetCloseButton(close);
    m_ok->SetDefault();
    m_edits[0]->SetFocus();
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    m_help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { SendHelpRequest(kChangePasswordHelpId, 0); });
    BindF1ToHelpButton(*this);
    CentreOnParent();
}

CDialogChangePassword::~CDialogChangePassword() {
    ClearEdits();
}

void CDialogChangePassword::ClearEdits() {
    for (wxTextCtrl* edit : m_edits) {
        ClearSecretEdit(edit);
    }
}

// With stay, the window and the typed passwords remain. Otherwise the boxes are emptied and the
// modal result is wxID_OK for done and wxID_CANCEL for whatever else the rules return, so a caller
// can tell a changed password from an abandoned one.
void CDialogChangePassword::OnOk() {
    const auto after =
        m_rules.Submit(Text(m_edits[0]), Text(m_edits[1]), Text(m_edits[2]), m_host, *this);
    if (after == CChangePasswordRules::After::stay) {
        return;
    }
    ClearEdits();
    EndModal(after == CChangePasswordRules::After::done ? wxID_OK : wxID_CANCEL);
}

int CDialogChangePassword::Locked(const std::function<int()>& request) {
    return CRequestDialog::RunLocked({m_ok, m_help}, request);
}

MessageBoxResult CDialogChangePassword::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                                       MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

void CDialogChangePassword::ShowFailure(const FailureReport& report) {
    ShowFailureReport(this, report);
}

}  // namespace qst
