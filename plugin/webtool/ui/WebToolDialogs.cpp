// The web-tool plug-in's dialogs of connecting, its prompts, "Processing..." and the status
// window.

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

#include "client/engine/OperationTypes.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/common/ui/ProjectTreeCtrl.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "plugin/webtool/ui/WebToolWindows.h"

namespace qst::webtool {
namespace {

// Numbers of help topics. They reach ShowHelpTopic through ConnectLook, BindWebToolHelp or the
// link in the error report, so a changed number opens another page of the help.
constexpr unsigned kConnectId = 1000;
constexpr unsigned kDatabaseSettingsId = 1001;
constexpr unsigned kSelectProjectId = 6001;
constexpr unsigned kErrorReportLinkId = 56222;

// The question dialogs below pass this before their base class is constructed. The lambda
// therefore just keeps the pointer, and HostWindowOf runs when help is asked for.
QuestionHelp F1Help(wxWindow* window, unsigned id) {
    return {false, true, [window, id] { ShowHelpTopic(HostWindowOf(window), id); }};
}

}  // namespace

// Gives a dialog two ways to the same topic: its wxID_HELP button and the help key. A button's
// event travels up to the dialog, so it is caught here whichever child sent it. A dialog without a
// Help button, such as History Options, still answers the key.
void BindWebToolHelp(wxWindow* window, unsigned dialogId) {
    const auto help = [window, dialogId] { ShowHelpTopic(HostWindowOf(window), dialogId); };
    window->Bind(
        wxEVT_BUTTON, [help](wxCommandEvent&) { help(); }, wxID_HELP);
    BindHelpKey(window, help);
}

// ---- Processing..., status window ---------------------------------------------------------

CProcessingDialog::CProcessingDialog(wxWindow* parent) : CPluginProgressDialog(parent, Look()) {}

// A log window that can be shown again: unless m_destroyOnClose is set, the close box, a Cancel
// command and Escape lead to OnClose, which hides it. ShowLog replaces its text and Reveal brings
// it back.
CDlgSourceControlStatus::CDlgSourceControlStatus(wxWindow* parent)
    : CDialogBase(parent, wxID_ANY, "Source Control Status", wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxRESIZE_BORDER | wxCLOSE_BOX) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_box = new wxTextCtrl(this, 6075, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(500, 220)),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    top->Add(m_box, 1, wxEXPAND | wxALL, 7);
    SetSizerAndFit(top);
    // SetSizerAndFit has just made the fitted size the minimum. The smaller one has to be set
    // after it, so that the user can shrink the log below its starting size.
    SetMinSize(wxSize(100, 100));
    CentreOnParent();
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_destroyOnClose) {
            event.Skip();
            return;
        }
        // The veto tells the caller of Close() that the window still exists; OnClose then hides
        // it.
        event.Veto();
        OnClose();
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_CANCEL);
    // There is no Cancel button here for the toolkit to press on Escape, so the key is caught
    // before the text box gets it. Other keys must be skipped on, or the log could not be scrolled
    // from the keyboard.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnClose();
            return;
        }
        event.Skip();
    });
}

// Hiding goes together with enabling the parent: one that was disabled while the log was up would
// otherwise take no input once the log is out of sight.
void CDlgSourceControlStatus::OnClose() {
    if (m_destroyOnClose) {
        Destroy();
        return;
    }
    Hide();
    if (wxWindow* parent = GetParent()) {
        parent->Enable();
    }
}

// Replaces the whole text instead of adding to it. The line ends are reduced to one character, so
// "a\r\nb" goes in as "a\nb", and the scroll to the last position leaves the end of the log in
// view.
void CDlgSourceControlStatus::ShowLog(const std::string& log) {
    wxString text = WxText(log);
    text.Replace("\r\n", "\n");
    m_box->ChangeValue(text);
    m_box->ShowPosition(m_box->GetLastPosition());
}

// Show does nothing for a window that is already visible but behind others, so Raise is needed as
// well.
void CDlgSourceControlStatus::Reveal() {
    Show();
    Raise();
}

// ---- Connect to Server ----------------------------------------------------------------

CDialogConnectToServer::CDialogConnectToServer(wxWindow* parent, CConnectToServerRules& rules)
    : CDialogConnectToServer(parent, rules, rules.InitialForm()) {}

namespace {

ConnectDialogLook ConnectLook() {
    ConnectDialogLook look = PluginConnectLook();
    look.caption = "Connect to Server";
    look.proxyTypeLabel = "Proxy &Type:";
    look.proxyPortLabel = "P&ort:";
    look.serverId = 1002;
    look.portId = 1003;
    look.proxyIds[0] = 1140;
    look.proxyIds[1] = 1044;
    look.proxyIds[2] = 1142;
    look.proxyIds[3] = 1131;
    look.proxyIds[4] = 1047;
    look.optionId = 1007;
    // Both entries open the same topic number and differ in the second value, which showHelp
    // passes on as the variant.
    look.help[0] = {static_cast<int>(kConnectId), 0};
    look.help[1] = {static_cast<int>(kConnectId), 1};
    look.showHelp = [](wxWindow& dialog, ConnectDialogLook::HelpTopic topic) {
        ShowHelpTopic(HostWindowOf(&dialog), static_cast<unsigned>(topic.number), topic.variant);
    };
    look.run = ConnectRun::byHostDisabled;
    return look;
}

}  // namespace

// The initial form reads the settings: once per dialog.
CDialogConnectToServer::CDialogConnectToServer(wxWindow* parent, CConnectToServerRules& rules,
                                               const ConnectForm& initial)
    : CConnectDialogBase(parent, ConnectLook(), initial, rules.ServerHistory()),
      m_rules(rules),
      m_history(rules.ServerHistory()) {
    // The text handler is bound further down, so Connect gets its first state here, from the same
    // test that OnServerText uses later.
    ConnectButton()->Enable(CConnectToServerRules::CanConnect(initial.server));
    // The window that owns the dialog's owners: the host's frame.
    wxWindow* owner = this;
    while (owner->GetParent() != nullptr) {
        owner = owner->GetParent();
    }
    m_rules.SetTopWindow(HostWindowOf(owner));

    ServerCombo()->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnServerText(); });
}

void CDialogConnectToServer::OnServerChosen(int index) {
    ConnectButton()->Enable(index != wxNOT_FOUND);
}

// Follows the typed server name. PortRowFor looks it up in the history read at construction and
// answers with a row of the port list; a row past the end leaves the port as it is. With two
// ports, row 1 picks the second and row 2 changes nothing.
void CDialogConnectToServer::OnServerText() {
    const std::string text = ServerCombo()->GetValue().utf8_string();
    ConnectButton()->Enable(CConnectToServerRules::CanConnect(text));
    const std::size_t row = CConnectToServerRules::PortRowFor(m_history, text);
    if (row < PortCombo()->GetCount()) {
        PortCombo()->SetSelection(static_cast<int>(row));
    }
}

// ---- Database Settings ------------------------------------------------------------------

CDatabaseSettingsDialog::CDatabaseSettingsDialog(wxWindow* parent, CDatabaseSettingsRules& rules)
    : CDialogBase(parent, wxID_ANY, "Database Settings"), m_rules(rules) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = MakeGrid();
    m_database = new wxChoice(this, 1016, wxDefaultPosition, FromDIP(wxSize(220, -1)));
    // The names go in before ShowForm runs, because it selects the database by its index in this
    // list.
    for (const std::string& name : m_rules.Databases()) {
        AppendText(*m_database, name);
    }
    AddRow(grid, this, "&Database:", m_database);
    auto* projectRow = new wxBoxSizer(wxHORIZONTAL);
    m_project = new wxTextCtrl(this, 6003);
    m_browse = new wxButton(this, 6017, "&Browse...");
    projectRow->Add(m_project, 1, wxALIGN_CENTER_VERTICAL);
    projectRow->Add(m_browse, 0, wxLEFT, 6);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Project:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(projectRow, 1, wxEXPAND);
    m_user = new wxTextCtrl(this, 1009);
    m_password =
        new wxTextCtrl(this, 1010, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    AddRow(grid, this, "&User name:", m_user);
    AddRow(grid, this, "Pass&word:", m_password);
    // Fills the label cell of this row, so that the check box lands in the second column under the
    // edit fields.
    grid->AddSpacer(0);
    m_remember = new wxCheckBox(this, 6020, "&Remember password");
    grid->Add(m_remember);
    AddRow(grid, this,
           "Encryption Status:", new wxStaticText(this, 1096, WxText(m_rules.EncryptionStatus())));
    top->Add(grid, 1, wxEXPAND | wxALL, 12);

    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->SetDefault();
    top->Add(CreateButtonRow({m_ok, new wxButton(this, wxID_CANCEL, "Close"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    // The form is shown and the buttons are set before the handlers are bound. Bound earlier, they
    // could run on half-filled fields while ShowForm is still at work.
    ShowForm(m_rules.InitialForm());
    UpdateButtons();
    CentreOnParent();
    m_user->SetFocus();

    m_project->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateButtons(); });
    m_database->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateButtons(); });
    // CutUserName decides how much of the typed or pasted text may stay. The field is written back
    // when the cut changed something and not otherwise, since that would throw the caret to the
    // end while the user edits in the middle.
    m_user->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        const std::string cut = CDatabaseSettingsRules::CutUserName(TextOf(m_user));
        if (cut != TextOf(m_user)) {
            SetEditText(*m_user, cut);
            m_user->SetInsertionPointEnd();
        }
        UpdateButtons();
    });
    m_password->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        const std::string cut = CDatabaseSettingsRules::CutPassword(TextOf(m_password));
        if (cut != TextOf(m_password)) {
            m_password->ChangeValue(WxText(cut));
            m_password->SetInsertionPointEnd();
        }
    });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    BindWebToolHelp(this, kDatabaseSettingsId);
}

// Picks the database in three steps: the form's own if the rules find it, else the first, else
// none. With two databases, index 1 selects the second and a negative index the first; an empty
// list gives wxNOT_FOUND.
void CDatabaseSettingsDialog::ShowForm(const CDatabaseForm& form) {
    const int selected = m_rules.SelectedDatabase(form.database);
    m_database->SetSelection(selected >= 0                ? selected
                             : m_database->GetCount() > 0 ? 0
                                                          : wxNOT_FOUND);
    SetEditText(*m_project, form.project);
    SetEditText(*m_user, form.user);
    m_password->ChangeValue(WxText(form.password));
    m_remember->SetValue(form.rememberPassword != 0);
}

// Builds a fresh copy of what the controls hold. The rules may change that copy, but the screen
// follows when OnOk or OnBrowse writes the change back.
CDatabaseForm CDatabaseSettingsDialog::Form() const {
    CDatabaseForm form;
    form.database = TextAt(*m_database, m_database->GetSelection());
    form.project = TextOf(m_project);
    form.user = TextOf(m_user);
    form.password = TextOf(m_password);
    form.rememberPassword = m_remember->GetValue() ? 1 : 0;
    return form;
}

void CDatabaseSettingsDialog::UpdateButtons() {
    const CDatabaseForm form = Form();
    m_ok->Enable(CDatabaseSettingsRules::CanPressOk(form));
    m_browse->Enable(CDatabaseSettingsRules::CanBrowse(form));
}

// The dialog is disabled while the rules log in, so that a second OK or an edit cannot come in
// between, and it is enabled again whatever the result. After a failed login it stays open, and
// the password field takes what the rules left in the form.
void CDatabaseSettingsDialog::OnOk() {
    CDatabaseForm form = Form();
    Disable();
    const bool loggedIn = m_rules.OnOk(form);
    Enable();
    if (loggedIn) {
        EndModal(wxID_OK);
        return;
    }
    m_password->ChangeValue(WxText(form.password));
}

// Of the form that the rules hand back, the project and the database are taken over. A database
// missing from the list gives a negative index and leaves the choice alone. The buttons are
// updated by hand, since SetSelection sends no choice event.
void CDatabaseSettingsDialog::OnBrowse() {
    CDatabaseForm form = Form();
    if (m_rules.OnBrowse(form)) {
        SetEditText(*m_project, form.project);
        const int selected = m_rules.SelectedDatabase(form.database);
        if (selected >= 0) {
            m_database->SetSelection(selected);
        }
    }
    UpdateButtons();
}

// ---- Select SourceSafe Project ------------------------------------------------------------

CSelectSourceSafeProjectDialog::CSelectSourceSafeProjectDialog(wxWindow* parent,
                                                               CSelectSourceSafeProjectRules& rules)
    : CDialogBase(parent, wxID_ANY, "Select SourceSafe Project", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rules(rules) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Project &Name:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    m_name = new wxTextCtrl(this, 1017, WxText(m_rules.m_name));
    KeepEditText(*m_name, m_rules.m_name);
    top->Add(m_name, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
    m_path =
        new wxTextCtrl(this, 6014, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    top->Add(m_path, 0, wxEXPAND | wxALL, 12);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_tree = new CPluginProjectTreeCtrl(this, 1025);
    m_tree->SetMinSize(FromDIP(wxSize(280, 260)));
    middle->Add(m_tree, 1, wxEXPAND);
    // Create and Refresh act on the tree beside it; the answers below.
    auto* side = new wxBoxSizer(wxVERTICAL);
    m_create = new wxButton(this, 1098, "&Create");
    auto* refresh = new wxButton(this, 1021, "&Refresh");
    side->Add(m_create, 0, wxEXPAND | wxBOTTOM, 6);
    side->Add(refresh, 0, wxEXPAND);
    middle->Add(side, 0, wxLEFT, 10);
    top->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Close"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    // The first fill and selection come before the tree's handlers are bound, so OnSelected is
    // called directly to tell the rules and fill the path box.
    FillTree(m_rules.StartProject());
    m_tree->SelectItem(m_tree->GetRootItem());
    OnSelected();
    m_create->Enable(CSelectSourceSafeProjectRules::CanCreate(TextOf(m_name)));
    CentreOnParent();
    m_name->SetFocus();

    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_create->Enable(CSelectSourceSafeProjectRules::CanCreate(TextOf(m_name)));
    });
    // Filling the tree can move the selection by itself. Such events are ignored, so that the
    // rules do not follow a half-built tree; the callers of FillTree bring the path box up to date
    // afterwards.
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
        if (!m_tree->IsFilling()) {
            OnSelected();
        }
    });
    // Opening a node lets the rules refresh that project, and the tree is rebuilt if they report
    // success. The path is taken as a string first, because an item id may not outlive the refill.
    // Expansions during a fill are ignored, or one refill could set off the next.
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, [this](wxTreeEvent& event) {
        if (m_tree->IsFilling()) {
            return;
        }
        const std::string path = m_tree->PathOf(event.GetItem());
        if (m_rules.Refresh(path, false)) {
            FillTree(path);
            OnSelected();
        }
    });
    refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); });
    m_create->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreate(); });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    BindWebToolHelp(this, kSelectProjectId);
}

void CSelectSourceSafeProjectDialog::FillTree(const std::string& path) {
    m_tree->Fill(m_rules.Cache(), path);
}

// An empty path means that nothing is selected, and the rules then keep their project. The path
// box is filled from the rules and not from the tree, so it shows what they hold.
void CSelectSourceSafeProjectDialog::OnSelected() {
    const std::string path = m_tree->SelectedPath();
    if (!path.empty()) {
        m_rules.OnSelect(path);
    }
    SetEditText(*m_path, m_rules.m_currentPath);
}

void CSelectSourceSafeProjectDialog::OnRefresh() {
    const std::string path = m_rules.m_currentPath;
    if (m_rules.Refresh(path, true)) {
        FillTree(path);
        OnSelected();
    }
}

// A refused name stays in the box to be corrected. After a success the tree and the path box
// follow the rules' current path. ChangeValue empties the name without a text event, so the
// handler that sets Create does not run and the button is disabled by hand.
void CSelectSourceSafeProjectDialog::OnCreate() {
    if (!m_rules.OnCreate(TextOf(m_name))) {
        return;
    }
    FillTree(m_rules.m_currentPath);
    SetEditText(*m_path, m_rules.m_currentPath);
    m_name->ChangeValue(wxEmptyString);
    m_create->Disable();
}

// If the rules refuse, the dialog stays open with its input.
void CSelectSourceSafeProjectDialog::OnOk() {
    if (m_rules.OnOk(TextOf(m_name))) {
        EndModal(wxID_OK);
    }
}

// ---- Prompts ------------------------------------------------------------------------------

CAddFileDialog::CAddFileDialog(wxWindow* parent) : CDialogBase(parent, wxID_ANY, "Add File") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Com&ments:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    m_comment = new wxTextCtrl(this, 6005, wxEmptyString, wxDefaultPosition,
                               FromDIP(wxSize(360, 100)), wxTE_MULTILINE);
    top->Add(m_comment, 1, wxEXPAND | wxALL, 12);
    m_keep = new wxCheckBox(this, 6019, "&Keep checked out");
    top->Add(m_keep, 0, wxLEFT | wxRIGHT, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok}), 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    m_comment->SetFocus();
    // OK ends the dialog if AcceptAddFileComment agrees; otherwise the focus returns to the
    // comment. The event is not skipped, so the toolkit's own OK handling cannot close the dialog
    // past this check.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (AcceptAddFileComment(Comment())) {
            EndModal(wxID_OK);
        } else {
            m_comment->SetFocus();
        }
    });
    // Escape and the close box cancel, though no Cancel button shows: the toolkit would
    // otherwise find none to press for them, or press OK.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
            EndModal(wxID_CANCEL);
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
}

std::string CAddFileDialog::Comment() const {
    return TextOf(m_comment);
}

int CAddFileDialog::KeepCheckedOut() const {
    return m_keep->GetValue() ? 1 : 0;
}

CLocalWritableFileDialog::CLocalWritableFileDialog(wxWindow* parent, const std::string& question)
    : CRadioQuestionDialog(parent, "Local Writable File Handling", question,
                           {"Do you want to...", "Leave this file?", "Replace your local file?"},
                           CRadioQuestionRules(EngineQuestion::writableFile, kAnswerNo, kAnswerYes),
                           F1Help(this, 1050)) {}

CAddFileDeletedCopyDialog::CAddFileDeletedCopyDialog(wxWindow* parent, const std::string& question)
    : CRadioQuestionDialog(parent, "Add File Deleted Copy Handling", question,
                           {"Do you want to...", "Recover the existing file?",
                            "Purge the deleted copy of the file and add new item now?"},
                           CRadioQuestionRules(EngineQuestion::deletedCopy, kAnswerYes, kAnswerNo),
                           F1Help(this, 6005)) {}

CYesNoAllWebDialog::CYesNoAllWebDialog(wxWindow* parent, const std::string& caption,
                                       const std::string& question, unsigned helpId)
    : CYesNoAllDialog(parent, caption, question, CYesNoAllRules(QuestionOfYesNoDialog(helpId)),
                      F1Help(this, helpId)) {}

CDialogHandlingThreeWayMerge::CDialogHandlingThreeWayMerge(wxWindow* parent,
                                                           const std::string& question)
    : CChoiceButtonsDialog(parent, "Local Writable File Handling", question,
                           {{"Replace ", kAnswerYes}, {"Skip", kAnswerNo}, {"Merge", kAnswerMerge}},
                           "Apply to all items",
                           CChoiceButtonsRules(EngineQuestion::writableFileMerge, 0),
                           QuestionHelp{}) {}

CDialogErrorReport::CDialogErrorReport(wxWindow* parent, const std::string& text)
    : CFaqMessageDialog(parent, "Quillstone for VSS", 420, "") {
    Link()->SetHelpRequest(static_cast<int>(kErrorReportLinkId));
    // The argument is taken as the number of a help topic, and the message number is ignored.
    Link()->SetMessageHandler([this](int /*message*/, int argument) {
        ShowHelpTopic(HostWindowOf(this), static_cast<unsigned>(argument));
    });
    SetMessage(text);
}

}  // namespace qst::webtool
