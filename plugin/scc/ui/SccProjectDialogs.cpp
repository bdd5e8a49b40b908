/*
 * Shows the server's project tree from a cache held by the browser rules and turns the selected
 * project into a dialog's answer. A click, a load or a refresh ends in OnSelectionChanged, which
 * tells the browser the path, rewrites the label and calls the OnProjectSelected hook; LoadLevel
 * calls AfterLoad afterwards. The browser's current path, not the tree's selection, is what the
 * dialogs act on. Each derived constructor makes its own fields first, calls Build once, and only
 * then uses the tree and the OK button, which are null before.
 */
#include "plugin/scc/ui/SccProjectDialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/common/ui/ProjectTreeCtrl.h"

namespace qst::scc {

// ---- The shared tree -----------------------------------------------------------------------

CProjectDialogBase::CProjectDialogBase(wxWindow* parent, const std::string& caption,
                                       CQSTSccEngine& engine, unsigned helpId)
    : CDialogBase(parent, wxID_ANY, WxText(caption), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_browser(engine),
      m_helpId(helpId) {
    // Set in the body because the dialog has to exist before it can be turned into a host window;
    // m_browser itself is built without one.
    m_browser.SetWindow(HostWindowOf(this));
}

// Call it from the body of the derived constructor, never from the base's: the first Refill at the
// end calls OnProjectSelected, and only there does the virtual call reach the derived override.
// That override therefore runs before the derived constructor has finished, so whatever it touches
// must exist before Build.
void CProjectDialogBase::Build(wxBoxSizer* fields, const std::string& pathCaption) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    if (fields != nullptr) {
        top->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    }
    auto* label = new wxBoxSizer(wxHORIZONTAL);
    if (!pathCaption.empty()) {
        label->Add(new wxStaticText(this, wxID_ANY, WxText(pathCaption)), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    }
    m_pathLabel = new CTipLabel(this, wxID_ANY);
    label->Add(m_pathLabel, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(label, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    m_tree = new CPluginProjectTreeCtrl(this, wxID_ANY);
    m_tree->SetMinSize(FromDIP(wxSize(300, 280)));
    top->Add(m_tree, 1, wxEXPAND | wxALL, 12);
    m_refresh = new wxButton(this, wxID_ANY, "&Refresh Project Tree");
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->SetDefault();
    top->Add(CreateButtonRow({m_refresh, m_ok, new wxButton(this, wxID_CANCEL, "Close"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();

    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        event.Skip();
        // Selection events raised while Fill rebuilds the tree are ignored; Refill calls
        // OnSelectionChanged once itself when the tree is complete.
        if (!m_tree->IsFilling()) {
            OnSelectionChanged();
        }
    });
    // Both directions share one handler, so collapsing a project that still needs a fetch loads it
    // too.
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, &CProjectDialogBase::OnExpandedOrCollapsed, this);
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSED, &CProjectDialogBase::OnExpandedOrCollapsed, this);
    // Forced: the current level is asked for again even if it was fetched before.
    m_refresh->Bind(wxEVT_BUTTON,
                    [this](wxCommandEvent&) { LoadLevel(m_browser.CurrentPath(), true); });
    const auto help = [this] { ShowHelpTopicForDialog(m_helpId, HostWindowOf(this)); };
    Bind(
        wxEVT_BUTTON, [help](wxCommandEvent&) { help(); }, wxID_HELP);
    BindHelpKey(this, help);

    Refill("$/");
}

void CProjectDialogBase::Refill(const std::string& path) {
    m_tree->Fill(m_browser.Cache(), path);
    OnSelectionChanged();
}

void CProjectDialogBase::OnSelectionChanged() {
    const std::string path = m_tree->SelectedPath();
    // With nothing selected the browser keeps its earlier project, and the label below shows that
    // one.
    if (!path.empty()) {
        m_browser.OnSelectionChanged(path);
    }
    m_pathLabel->SetTextWithTip(m_browser.CurrentPath());
    OnProjectSelected();
}

void CProjectDialogBase::OnExpandedOrCollapsed(wxTreeEvent& event) {
    event.Skip();
    // Fill may open branches itself; treating those events as the user's would queue further loads
    // out of a rebuild.
    if (m_tree->IsFilling()) {
        return;
    }
    const std::string path = m_tree->PathOf(event.GetItem());
    // Judged now, acted on once the tree's event is over (the load rebuilds the tree).
    if (!path.empty() && m_browser.NeedsFetch(path)) {
        // The path is captured by value, since the tree item and the event are gone or stale by
        // the time the call runs.
        CallAfter([this, path] { LoadLevel(path, false); });
    }
}

void CProjectDialogBase::LoadLevel(const std::string& path, bool forced) {
    // The tree is rebuilt only if the browser calls back, with the path to select; AfterLoad
    // follows in either case.
    m_browser.LoadLevel(path, forced, [this](const std::string& loaded) { Refill(loaded); });
    AfterLoad();
}

void CProjectDialogBase::SelectProject(const std::string& path) {
    const wxTreeItemId item = m_tree->ItemOfPath(path);
    // A path the tree does not hold leaves the selection as it is. Otherwise SelectItem raises the
    // selection event, so the rest follows as for a click.
    if (item.IsOk()) {
        m_tree->SelectItem(item);
    }
}

// ---- Add to SourceSafe Project ---------------------------------------------------------

CDialogAddToServerProject::CDialogAddToServerProject(wxWindow* parent, CQSTSccEngine& engine,
                                                     CAddToServerProjectRules& rules)
    : CProjectDialogBase(parent, "Add to SourceSafe Project", engine, kAddToServerProjectHelpId),
      m_rules(rules) {
    m_rules.SetWindow(HostWindowOf(this));
    // Create makes a project of the name typed beside it.
    auto* fields = new wxBoxSizer(wxHORIZONTAL);
    fields->Add(new wxStaticText(this, wxID_ANY, "Project &Name:"), 0,
                wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_name = new wxTextCtrl(this, wxID_ANY, WxText(m_rules.ProposedName()));
    KeepEditText(*m_name, m_rules.ProposedName());
    fields->Add(m_name, 1, wxALIGN_CENTER_VERTICAL);
    m_create = new wxButton(this, wxID_ANY, "&Create");
    fields->Add(m_create, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    // Made after the name fields, the tree and buttons come later in the tab order, which follows
    // creation.
    Build(fields, "");
    UpdateCreate();
    m_name->SetFocus();

    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateCreate(); });
    m_create->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreate(); });
    // The handler does not skip the event, so the dialog's standard OK handling never closes it;
    // only OnOk does, once the rules accept.
    OkButton()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
}

void CDialogAddToServerProject::UpdateCreate() {
    m_create->Enable(CAddToServerProjectRules::CreateEnabled(EditText(*m_name)));
}

void CDialogAddToServerProject::AfterLoad() {
    UpdateCreate();
}

void CDialogAddToServerProject::OnCreate() {
    std::string created;
    // On false nothing changes: the typed name stays for another try.
    if (!m_rules.OnCreate(Browser().CurrentPath(), EditText(*m_name), created)) {
        return;
    }
    Refill(created);
    // Refill has set the current project to whatever the tree selected. These two lines make it
    // the created project even if the tree has no item for it.
    BrowserRules().OnSelectionChanged(created);
    PathLabel()->SetTextWithTip(created);
    // ChangeValue sends no text event, unlike SetValue, so Create has to be updated by hand.
    m_name->ChangeValue(wxEmptyString);
    UpdateCreate();
}

void CDialogAddToServerProject::OnOk() {
    // A name still in the edit goes to the rules along with the project, even if Create was not
    // pressed.
    if (m_rules.OnOk(Browser().CurrentPath(), EditText(*m_name))) {
        EndModal(wxID_OK);
    }
}

// ---- Select Project from SourceSafe ----------------------------------------------------------

CDialogSccSelectProject::CDialogSccSelectProject(wxWindow* parent, CQSTSccEngine& engine)
    : CProjectDialogBase(parent, "Select Project from SourceSafe", engine, kSelectProjectHelpId) {
    Build(nullptr, "Project name in server:");
    Tree()->SetFocus();
    OkButton()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Stored before the dialog ends, so the caller can read it once ShowModal returns; after
        // Close it stays empty.
        m_chosen = Browser().CurrentPath();
        EndModal(wxID_OK);
    });
}

// ---- Get Project from SourceSafe to Local -------------------------------------------------

CDialogGetProjectToLocal::CDialogGetProjectToLocal(wxWindow* parent, CQSTSccEngine& engine,
                                                   CGetProjectToLocalRules& rules)
    : CProjectDialogBase(parent, "Get Project from SourceSafe to Local", engine,
                         kGetProjectToLocalHelpId),
      m_rules(rules) {
    auto* fields = new wxBoxSizer(wxVERTICAL);
    fields->Add(new wxStaticText(this, wxID_ANY, "Create a new project in this &folder:"), 0,
                wxBOTTOM, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_folder = new wxTextCtrl(this, wxID_ANY, WxText(m_rules.ProposedFolder()));
    KeepEditText(*m_folder, m_rules.ProposedFolder());
    m_browse = new wxButton(this, wxID_ANY, "&Browse...");
    row->Add(m_folder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_browse, 0);
    fields->Add(row, 0, wxEXPAND);
    if (!m_rules.FolderMayChange()) {
        m_browse->Disable();
        m_folder->SetEditable(false);
    }
    // The first fill in here already calls OnProjectSelected, with m_folder made but m_opened
    // still false, so the proposed folder survives it.
    Build(fields, "Sourcesafe project to download:");
    m_opened = true;
    UpdateOk();

    m_folder->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOk(); });
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::string folder = EditText(*m_folder);
        PickFolder(this, &folder, folder);
        SetEditText(*m_folder, folder);
        UpdateOk();
    });
    OkButton()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
}

void CDialogGetProjectToLocal::UpdateOk() {
    if (OkButton() != nullptr) {
        OkButton()->Enable(CGetProjectToLocalRules::OkEnabled(EditText(*m_folder)));
    }
}

void CDialogGetProjectToLocal::OnProjectSelected() {
    if (m_folder == nullptr) {
        return;
    }
    // The folder the IDE proposed stays until the user picks a project.
    if (m_opened && m_rules.FolderMayChange()) {
        // A rebuild of the tree counts as a selection too: after a refresh the folder is worked
        // out again from the project and the text now in the edit.
        SetEditText(*m_folder,
                    m_rules.FolderForProject(BrowserRules().Cache(), Browser().CurrentPath(),
                                             EditText(*m_folder)));
    }
    UpdateOk();
}

void CDialogGetProjectToLocal::AfterLoad() {
    // The rules are asked again after each load; a folder they hold fixed stays read-only.
    if (m_rules.FolderMayChange()) {
        m_browse->Enable();
        m_folder->SetEditable(true);
    }
    UpdateOk();
}

void CDialogGetProjectToLocal::OnOk() {
    if (m_rules.OnOk(Browser().CurrentPath(), EditText(*m_folder))) {
        EndModal(wxID_OK);
    }
}

}  // namespace qst::scc
