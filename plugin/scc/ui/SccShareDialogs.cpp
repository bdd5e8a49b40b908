/*
 * Lets the user browse the server's projects and share either selected files or a whole project.
 * Selecting a project passes its path to the rules, then refills the file list under the chosen
 * type; m_names runs parallel to the list's rows. m_listFocus, set by list clicks and cleared when
 * the tree takes focus, decides what Share acts on. Sharing a project first runs the name dialog,
 * whose answers come back through the rules object both dialogs can reach.
 */
#include "plugin/scc/ui/SccShareDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/common/ui/ProjectTreeCtrl.h"

namespace qst::scc {
// ---- Share ---------------------------------------------------------------------------------

CDialogShare::CDialogShare(wxWindow* parent, CShareDialogRules& rules)
    : CDialogBase(parent, wxID_ANY, WxText(rules.Caption()), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rules(rules) {
    m_rules.SetWindow(HostWindowOf(this));
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(new wxStaticText(this, wxID_ANY, "Project:"), 0, wxRIGHT, 6);
    // Cutting a long path in the middle keeps both its root and its last project in view.
    m_project = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_ELLIPSIZE_MIDDLE);
    header->Add(m_project, 1);
    top->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_tree = new CPluginProjectTreeCtrl(this, wxID_ANY);
    m_tree->SetMinSize(FromDIP(wxSize(260, 300)));
    middle->Add(m_tree, 1, wxEXPAND | wxRIGHT, 10);
    auto* files = new wxBoxSizer(wxVERTICAL);
    files->Add(new wxStaticText(this, wxID_ANY, "File to share:"), 0, wxBOTTOM, 4);
    // Without the single-selection style the list allows several rows, so one Share can take
    // several files.
    m_list =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(220, 250)), wxLC_REPORT);
    // AssignImageList hands the image list to the control, which deletes it; the image number of
    // each row indexes it.
    m_list->AssignImageList(MakeFileStateImages(this), wxIMAGE_LIST_SMALL);
    m_list->AppendColumn("Name", wxLIST_FORMAT_LEFT, FromDIP(200));
    files->Add(m_list, 1, wxEXPAND);
    files->Add(new wxStaticText(this, wxID_ANY, "List files of &type"), 0, wxTOP | wxBOTTOM, 4);
    m_types = new wxChoice(this, wxID_ANY);
    for (const std::string& type : m_rules.FileTypes()) {
        m_types->Append(WxText(type));
    }
    // Chosen before the first Refill below, because FillFileList reads its filter from this box.
    // With no types the filter is an empty string.
    if (m_types->GetCount() > 0) {
        m_types->SetSelection(0);
    }
    files->Add(m_types, 0, wxEXPAND);
    middle->Add(files, 1, wxEXPAND | wxRIGHT, 10);

    // What acts on the tree and the list beside them; the answers below.
    auto* actions = new wxBoxSizer(wxVERTICAL);
    auto* share = new wxButton(this, wxID_ANY, "&Share");
    auto* refresh = new wxButton(this, wxID_ANY, "&Refresh");
    actions->Add(share, 0, wxEXPAND | wxBOTTOM, 6);
    actions->Add(refresh, 0, wxEXPAND | wxBOTTOM, 12);
    m_branch = new wxCheckBox(this, wxID_ANY, "&Branch after share");
    actions->Add(m_branch);
    middle->Add(actions, 0);
    top->Add(middle, 1, wxEXPAND | wxALL, 12);
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    top->Add(CreateButtonRow({close, new wxButton(this, wxID_HELP, "&Help")}), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    close->SetDefault();
    CentreOnParent();

    // OnOpen comes before the browsed project is read. The first Refill writes to the label, the
    // list and the type box, so it has to follow their creation; the events are bound only
    // afterwards.
    m_rules.OnOpen();
    Refill(m_rules.BrowsedProject());
    // Share starts out acting on the project, until rows are selected in the list.
    m_listFocus = false;

    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        event.Skip();
        if (!m_tree->IsFilling()) {
            OnSelectionChanged();
        }
    });
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, &CDialogShare::OnExpanded, this);
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSED, &CDialogShare::OnExpanded, this);
    m_tree->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        OnTreeFocused();
    });
    const auto clicked = [this](wxMouseEvent& event) {
        event.Skip();
        // A mouse-down arrives before the list has changed its selection; the delayed call counts
        // the rows as they are after the click.
        CallAfter([this] { OnListClicked(); });
    };
    m_list->Bind(wxEVT_LEFT_DOWN, clicked);
    m_list->Bind(wxEVT_RIGHT_DOWN, clicked);
    m_list->Bind(wxEVT_RIGHT_DCLICK, clicked);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        // Enter activates a row without a click, so the state is brought up to date first. The
        // check then keeps an activation without selected rows from sharing the whole project.
        OnListClicked();
        if (m_listFocus) {
            OnShare();
        }
    });
    m_types->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillFileList(); });
    refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The rules decide which path to show again; the rebuilt tree then refills the file list
        // through OnSelectionChanged.
        m_rules.OnRefresh([this](const std::string& path) { Refill(path); });
    });
    share->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShare(); });
    BindDialogHelp(this, kShareHelpId);
}

void CDialogShare::Refill(const std::string& path) {
    m_tree->Fill(m_rules.Cache(), path);
    OnSelectionChanged();
}

void CDialogShare::OnSelectionChanged() {
    const std::string path = m_tree->SelectedPath();
    // An empty path leaves the browsed project unchanged; label and list are still redrawn for it.
    if (!path.empty()) {
        m_rules.OnBrowse(path);
    }
    m_project->SetLabel(WxText(m_rules.BrowsedProject()));
    FillFileList();
}

void CDialogShare::SelectProject(const std::string& path) {
    const wxTreeItemId item = m_tree->ItemOfPath(path);
    if (item.IsOk()) {
        m_tree->SelectItem(item);
    }
}

void CDialogShare::OnExpanded(wxTreeEvent& event) {
    event.Skip();
    if (m_tree->IsFilling()) {
        return;
    }
    const std::string path = m_tree->PathOf(event.GetItem());
    // Only a project whose tree is not loaded (0) is asked for. The load waits until the event is
    // over, because Refill rebuilds the very tree that is reporting it.
    if (!path.empty() && m_rules.Cache().IsProjectTreeLoaded(path) == 0) {
        CallAfter([this, path] {
            m_rules.OnExpanded(path, [this](const std::string& loaded) { Refill(loaded); });
        });
    }
}

void CDialogShare::FillFileList() {
    const std::string filter = m_types->GetStringSelection().utf8_string();
    // A project the rows had to refresh first shows its new sub-projects in the tree.
    const std::vector<CShareDialogRules::FileRow> rows = m_rules.FileRows(
        filter, [this](const std::string& path) { m_tree->Fill(m_rules.Cache(), path); });
    m_list->DeleteAllItems();
    m_names.clear();
    for (const CShareDialogRules::FileRow& row : rows) {
        // Each row goes in at the end and its name is pushed in the same step, so row 0 matches
        // m_names[0], row 1 m_names[1]. Sorting the control alone would break SelectedNames.
        m_list->InsertItem(m_list->GetItemCount(), WxText(row.name), row.image);
        m_names.push_back(row.name);
    }
}

std::vector<std::string> CDialogShare::SelectedNames() const {
    std::vector<std::string> names;
    for (const long item : SelectedItems(*m_list)) {
        // The cast also covers negative numbers: -1 becomes the largest size_t and is passed over
        // like a row past the end.
        if (static_cast<std::size_t>(item) < m_names.size()) {
            names.push_back(m_names[static_cast<std::size_t>(item)]);
        }
    }
    return names;
}

void CDialogShare::OnListClicked() {
    // A click that leaves no row selected gives false, so Share goes back to the project even
    // though the list was clicked last.
    m_listFocus = m_list->GetSelectedItemCount() > 0;
}

void CDialogShare::OnShare() {
    if (m_listFocus) {
        // The list is read again only when the rules report success; otherwise rows and selection
        // stay for another try.
        if (m_rules.OnShareFiles(SelectedNames(), m_branch->GetValue())) {
            FillFileList();
        }
        return;
    }
    // Declared before the dialog, which keeps a reference to it, so it outlives the dialog and
    // still holds the answers after ShowModal.
    CShareNewNameRules naming(m_rules.ProposedProjectName());
    CDialogShareNewName dialog(this, naming);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    // The name, comment and recursive choice come from the name dialog, but the branch choice from
    // the box in this one.
    m_rules.OnShareProject(naming.m_name, naming.m_comment, naming.m_recursiveChosen,
                           m_branch->GetValue(), [this](const std::string& path) { Refill(path); });
}

// ---- The new name of a shared project -------------------------------------------------------

CDialogShareNewName::CDialogShareNewName(wxWindow* parent, CShareNewNameRules& rules)
    : CDialogBase(parent, wxID_ANY, "Share"), m_rules(rules) {
    // Collects name, recursion and comment for a project share and hands them to the rules, which
    // can refuse them.
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "New &name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             6);
    m_name = new wxTextCtrl(this, wxID_ANY, WxText(m_rules.ProposedName()), wxDefaultPosition,
                            FromDIP(wxSize(260, -1)));
    KeepEditText(*m_name, m_rules.ProposedName());
    row->Add(m_name, 1);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    m_recursive = new wxCheckBox(this, wxID_ANY, "&Recursive");
    m_recursive->SetValue(m_rules.InitialRecursive());
    top->Add(m_recursive, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    top->Add(new wxStaticText(this, wxID_ANY, "Comment:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    m_comment = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                               FromDIP(wxSize(-1, 70)), wxTE_MULTILINE);
    top->Add(m_comment, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Cancel"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    m_name->SetFocus();
    // With the proposed name selected, typing replaces it at once.
    m_name->SelectAll();
    // As the event is not skipped, OK closes the dialog only through OnOk.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    BindDialogHelp(this, kShareNewNameHelpId);
}

void CDialogShareNewName::OnOk() {
    // If the rules refuse, the dialog stays open with the entries as typed.
    if (m_rules.OnOk(EditText(*m_name), EditText(*m_comment), m_recursive->GetValue())) {
        EndModal(wxID_OK);
    }
}

}  // namespace qst::scc
