/*
 * Builds two tabbed property dialogs, one for a file and one for a project, and fills their pages
 * from data gathered beforehand. In the file dialog the only later change is the check-out shown,
 * which follows the row picked in the user list. The project dialog also recovers and purges
 * deleted items through the host. There the list box is itself the record of what remains: the
 * selected rows are turned into targets, the request runs, and the rows are read back, pruned and
 * written again. Both constructors create all pages first, then fit the dialog, lay the pages out
 * and centre it.
 */
#include "explorer/dialogs/PropertyDialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/rules/ItemDialogs.h"

namespace qst {
namespace {

void ShowTipText(CTipStatic* label, const std::string& text) {
    label->SetLabel(WxText(text));
    label->SetTextWithTip(text);
}

// Adds two cells, so the grid must have two columns or the rows fall out of step. The value's
// control is returned for callers that change it later, as the check-out rows do; they start
// empty.
wxStaticText* AddRow(wxWindow* page, wxFlexGridSizer* grid, const char* label,
                     const std::string& value) {
    grid->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxStaticText(page, wxID_ANY, WxText(value));
    grid->Add(text, 1, wxEXPAND);
    return text;
}

// The width of -1 leaves the width to the sizer; the height is scaled to the screen's DPI.
wxTextCtrl* ReadOnlyComment(wxWindow* page, int id, const std::string& text) {
    return new wxTextCtrl(page, id, WxText(text), wxDefaultPosition, page->FromDIP(wxSize(-1, 70)),
                          wxTE_MULTILINE | wxTE_READONLY);
}

// GTK places a page's controls at the sizes they have when the page is first allocated,
// before its sizer has laid them out: a list still at its creation width is then narrower
// than its own scroll bars. The pages are laid out beforehand at the size the book will
// give them.
void LayOutPages(wxNotebook& tabs) {
    wxSize size;
    for (std::size_t index = 0; index < tabs.GetPageCount(); ++index) {
        // Takes the larger width and the larger height separately: pages of 300x200 and 250x260
        // give 300x260, so every page fits.
        size.IncTo(tabs.GetPage(index)->GetBestSize());
    }
    for (std::size_t index = 0; index < tabs.GetPageCount(); ++index) {
        // Layout works from the window's current size, so the size must be set first.
        tabs.GetPage(index)->SetSize(size);
        tabs.GetPage(index)->Layout();
    }
}

}  // namespace

CDialogFileProperties::CDialogFileProperties(wxWindow* parent, const FilePropertiesData& data,
                                             const std::string& currentProject)
    : CDialogBase(parent, wxID_ANY, WxText("Properties of " + data.path)), m_data(data) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_tabs = new wxNotebook(this, 1199);

    // General.
    auto* general = new wxPanel(m_tabs);
    auto* generalSizer = new wxBoxSizer(wxVERTICAL);
    auto* nameRow = new wxFlexGridSizer(2, 6, 8);
    // The value column takes the spare width, which gives a long path more room when the dialog
    // grows.
    nameRow->AddGrowableCol(1);
    nameRow->Add(new wxStaticText(general, 1200, "Name:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* name = new CTipStatic(general, 1217);
    name->SetMinSize(FromDIP(wxSize(300, -1)));
    ShowTipText(name, data.path);
    nameRow->Add(name, 1, wxEXPAND);
    AddRow(general, nameRow, "Type:", data.properties.fileType);
    generalSizer->Add(nameRow, 0, wxEXPAND | wxALL, 8);
    auto* latest = new wxStaticBoxSizer(wxVERTICAL, general, "Latest in VSS database");
    auto* latestGrid = new wxFlexGridSizer(2, 4, 8);
    // Controls inside a static box sizer are created as children of the box, not of the page, as
    // wx advises for correct drawing and events.
    AddRow(latest->GetStaticBox(), latestGrid, "Version",
           std::to_string(data.properties.latestVersion));
    AddRow(latest->GetStaticBox(), latestGrid, "Date", data.properties.date.Format());
    AddRow(latest->GetStaticBox(), latestGrid, "Size", FileSizeText(data.properties.size));
    latest->Add(latestGrid, 0, wxALL, 6);
    generalSizer->Add(latest, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    generalSizer->Add(new wxStaticText(general, 1242, "Comment:"), 0, wxLEFT | wxTOP, 8);
    generalSizer->Add(ReadOnlyComment(general, 1010, data.properties.comment), 1, wxEXPAND | wxALL,
                      8);
    general->SetSizer(generalSizer);
    m_tabs->AddPage(general, "General");

    // Check Out Status.
    auto* status = new wxPanel(m_tabs);
    auto* statusSizer = new wxBoxSizer(wxVERTICAL);
    // This label and all the other controls of the page exclude each other; which side is visible
    // is settled once, after the page is built.
    m_notCheckedOut = new wxStaticText(status, 1267, kNotCheckedOutText);
    statusSizer->Add(m_notCheckedOut, 0, wxALL, 8);
    m_users = new wxListBox(status, 1234, wxDefaultPosition, FromDIP(wxSize(-1, 60)));
    statusSizer->Add(m_users, 0, wxEXPAND | wxALL, 8);
    auto* statusGrid = new wxFlexGridSizer(2, 4, 8);
    statusGrid->AddGrowableCol(1);
    m_version = AddRow(status, statusGrid, "Version", "");
    m_date = AddRow(status, statusGrid, "Date", "");
    statusGrid->Add(new wxStaticText(status, 1239, "Project"), 0, wxALIGN_CENTER_VERTICAL);
    m_project = new CTipStatic(status, 1240);
    statusGrid->Add(m_project, 1, wxEXPAND);
    statusSizer->Add(statusGrid, 0, wxEXPAND | wxALL, 8);
    statusSizer->Add(new wxStaticText(status, 1241, "Comment:"), 0, wxLEFT, 8);
    m_comment = ReadOnlyComment(status, 1157, "");
    statusSizer->Add(m_comment, 1, wxEXPAND | wxALL, 8);
    status->SetSizer(statusSizer);
    m_tabs->AddPage(status, "Check Out Status");
    const bool checkedOut = !data.checkOuts.empty();
    // The list is unsorted, so a row number is also the index into checkOuts that ShowCheckOut
    // uses. A user with two check-outs gets two rows.
    for (const CCheckOutStatusEntry& entry : data.checkOuts) {
        m_users->Append(WxText(entry.user));
    }
    // Relies on every control being a direct child of the page and already created: one added
    // after this loop would stay visible in both states. With no check-outs only the label is
    // left. Hidden windows take no room in a sizer, so this has to come before the dialog is
    // fitted.
    for (wxWindow* child : status->GetChildren()) {
        child->Show(checkedOut ? child != m_notCheckedOut : child == m_notCheckedOut);
    }
    if (checkedOut) {
        m_users->SetSelection(0);
        // Selecting a row from code sends no list box event, so the details of the first check-out
        // are filled in here.
        ShowCheckOut(0);
    }
    // The selection can be wxNOT_FOUND, which is -1; ShowCheckOut ignores it.
    m_users->Bind(wxEVT_LISTBOX,
                  [this](wxCommandEvent&) { ShowCheckOut(m_users->GetSelection()); });

    // Links.
    auto* links = new wxPanel(m_tabs);
    auto* linksSizer = new wxBoxSizer(wxVERTICAL);
    auto* title = new CTipStatic(links, 1219);
    ShowTipText(title, data.sharingLabel);
    linksSizer->Add(title, 0, wxEXPAND | wxALL, 8);
    m_sharing = new wxListBox(links, 1028, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_SINGLE | wxLB_HSCROLL);
    for (const std::string& project : data.sharingProjects) {
        m_sharing->Append(WxText(project));
    }
    // A negative result means no row is selected. The list is unsorted, so an index into
    // sharingProjects is also the row.
    const int selected = SharingProjectSelection(data.sharingProjects, currentProject);
    if (selected >= 0) {
        m_sharing->SetSelection(selected);
    }
    linksSizer->Add(m_sharing, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    links->SetSizer(linksSizer);
    m_tabs->AddPage(links, "Links");

    top->Add(m_tabs, 1, wxEXPAND | wxALL, 8);
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    auto* help = new wxButton(this, wxID_HELP, "&Help");
    AddButtonRow(top, {close, help});
    close->SetDefault();
    // Makes Escape act as a press of Close, so both end the dialog with the same result.
    SetEscapeId(wxID_CANCEL);
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    // The help of the tab shown.
    help->Bind(wxEVT_BUTTON,
               [this](wxCommandEvent&) { SendHelpRequest(199, m_tabs->GetSelection()); });
    BindF1ToHelpButton(*this);
    SetSizerAndFit(top);
    // Comes after all texts are set and controls are shown or hidden, since the best sizes it
    // measures depend on both.
    LayOutPages(*m_tabs);
    CentreOnParent();
}

void CDialogFileProperties::ShowCheckOut(int index) {
    // Out-of-range rows leave the details shown before as they are. The sign is tested first, and
    // the size is cast to int so that the comparison stays signed.
    if (index < 0 || index >= static_cast<int>(m_data.checkOuts.size())) {
        return;
    }
    const CCheckOutStatusEntry& entry = m_data.checkOuts[index];
    m_version->SetLabel(std::to_string(entry.version));
    m_date->SetLabel(WxText(entry.date.Format()));
    ShowTipText(m_project, entry.project);
    SetEditText(*m_comment, entry.comment);
}

// ---- Project Properties ---------------------------------------------------------------------

CDialogProjectProperties::CDialogProjectProperties(wxWindow* parent, IExplorerHost& host,
                                                   IFrameForFlows& views,
                                                   const ProjectPropertiesData& data)
    : CRequestDialog(parent, "Properties of " + data.path, [&host] { host.CancelOperation(); }),
      m_host(host),
      m_views(views),
      m_project(data.path) {
    // The cancel callback given to the base and the recover and purge steps all use host by
    // reference, so it must outlive the dialog.
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_tabs = new wxNotebook(this, 1204);

    auto* general = new wxPanel(m_tabs);
    auto* generalSizer = new wxBoxSizer(wxVERTICAL);
    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(general, 1200, "Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    auto* path = new CTipStatic(general, 1206);
    path->SetMinSize(FromDIP(wxSize(300, -1)));
    ShowTipText(path, data.path);
    nameRow->Add(path, 1, wxEXPAND);
    generalSizer->Add(nameRow, 0, wxEXPAND | wxALL, 8);
    generalSizer->Add(new wxStaticText(general, 1207, CloakStateText(data.cloaked)), 0,
                      wxLEFT | wxRIGHT, 8);
    const CProjectProperties& properties = data.properties;
    auto* contains = new wxStaticBoxSizer(wxVERTICAL, general, "Contains");
    // Two columns filled row by row, so the order of the Add calls pairs each count with its
    // deleted count: "3 Files" beside "+ 1 Deleted", then the subprojects beside theirs.
    auto* counts = new wxFlexGridSizer(2, 4, 16);
    wxWindow* box = contains->GetStaticBox();
    counts->Add(new wxStaticText(box, 1203, std::to_string(properties.files) + " Files"));
    counts->Add(
        new wxStaticText(box, 1208, "+ " + std::to_string(properties.deletedFiles) + " Deleted"));
    counts->Add(
        new wxStaticText(box, 1209, std::to_string(properties.subProjects) + " Subprojects"));
    counts->Add(new wxStaticText(
        box, 1210, "+ " + std::to_string(properties.deletedSubProjects) + " Deleted"));
    contains->Add(counts, 0, wxALL, 6);
    generalSizer->Add(contains, 0, wxEXPAND | wxALL, 8);
    auto* latest = new wxStaticBoxSizer(wxVERTICAL, general, "Latest in VSS database");
    auto* latestGrid = new wxFlexGridSizer(2, 4, 8);
    AddRow(latest->GetStaticBox(), latestGrid, "Version", std::to_string(properties.number));
    AddRow(latest->GetStaticBox(), latestGrid, "Date", properties.date.Format());
    latest->Add(latestGrid, 0, wxALL, 6);
    generalSizer->Add(latest, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    generalSizer->Add(new wxStaticText(general, 1258, "Comment:"), 0, wxLEFT | wxTOP, 8);
    generalSizer->Add(ReadOnlyComment(general, 1010, properties.text), 1, wxEXPAND | wxALL, 8);
    general->SetSizer(generalSizer);
    m_tabs->AddPage(general, "General");

    auto* deleted = new wxPanel(m_tabs);
    auto* deletedSizer = new wxBoxSizer(wxVERTICAL);
    m_none = new wxStaticText(deleted, 1271, kNoDeletedItemsText);
    deletedSizer->Add(m_none, 0, wxALL, 8);
    // The list sorts itself, so a row number says nothing about the position in deletedNames. For
    // that reason entries are later identified by their text. Several rows can be selected at
    // once.
    m_list = new wxListBox(deleted, 1205, wxDefaultPosition, FromDIP(wxSize(-1, 160)), 0, nullptr,
                           wxLB_EXTENDED | wxLB_SORT | wxLB_HSCROLL);
    for (std::size_t index = 0; index < data.deletedNames.size(); ++index) {
        // Kind 1 marks a project, and a name without a kind counts as a file. With names "a.c" and
        // "Old", kinds 0 and 1 make "Old" a project; if only the first kind is there, both are
        // shown as files.
        const bool project = index < data.deletedKinds.size() && data.deletedKinds[index] == 1;
        AppendText(*m_list, DeletedEntryText(data.deletedNames[index], project));
    }
    deletedSizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* actions = new wxBoxSizer(wxHORIZONTAL);
    m_recover = new wxButton(deleted, 1201, "&Recover");
    m_purge = new wxButton(deleted, 1202, "&Purge");
    actions->Add(m_recover, 0, wxRIGHT, 6);
    actions->Add(m_purge, 0);
    deletedSizer->Add(actions, 0, wxALL, 8);
    deleted->SetSizer(deletedSizer);
    m_tabs->AddPage(deleted, "Deleted Items");

    top->Add(m_tabs, 1, wxEXPAND | wxALL, 8);
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    m_help = new wxButton(this, wxID_HELP, "&Help");
    AddButtonRow(top, {close, m_help});
    close->SetDefault();
    SetCloseButton(close);
    m_help->Bind(wxEVT_BUTTON,
                 [this](wxCommandEvent&) { SendHelpRequest(198, m_tabs->GetSelection()); });
    BindF1ToHelpButton(*this);
    m_recover->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecover(); });
    m_purge->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPurge(); });
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        wxArrayInt selections;
        const bool any = m_list->GetSelections(selections) > 0;
        // IsBusy is asked as well, so that clicking rows while a request runs cannot enable the
        // buttons again.
        m_recover->Enable(any && !IsBusy());
        m_purge->Enable(any && !IsBusy());
    });
    // Pages stay put during a request: changing to the deleted items would call ShowDeletedItems,
    // which enables Recover and Purge without asking IsBusy.
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        if (IsBusy()) {
            event.Veto();
        }
    });
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        // Page 1 is "Deleted Items" because it is added second; a page put before it would shift
        // this number. Leaving the page clears the selection, and coming back selects the first
        // row anew.
        if (event.GetSelection() == 1) {
            ShowDeletedItems();
        } else {
            m_list->DeselectAll();
            m_recover->Disable();
            m_purge->Disable();
        }
    });
    m_recover->Disable();
    m_purge->Disable();
    // The handler above runs only on later page changes, so the starting state is set here. With
    // entries it selects the first and enables both buttons; without, it hides the list and
    // buttons. It precedes the fit, as hidden controls do not count towards the size.
    ShowDeletedItems();
    SetSizerAndFit(top);
    LayOutPages(*m_tabs);
    CentreOnParent();
}

// Reads the rows in their sorted order. No separate copy of the remaining entries is kept, so this
// is where both request handlers get the list they prune.
std::vector<std::string> CDialogProjectProperties::Entries() const {
    std::vector<std::string> entries;
    for (unsigned index = 0; index < m_list->GetCount(); ++index) {
        entries.push_back(TextAt(*m_list, static_cast<int>(index)));
    }
    return entries;
}

// Switches the page between the list with its buttons and the text for an empty list. It must not
// run during a request, because it enables the buttons whenever there are entries.
void CDialogProjectProperties::ShowDeletedItems() {
    const bool any = m_list->GetCount() > 0;
    m_none->Show(!any);
    m_list->Show(any);
    m_recover->Show(any);
    m_purge->Show(any);
    if (any) {
        // In a list with multiple selection SetSelection adds to what is selected, so the old rows
        // are cleared first.
        m_list->DeselectAll();
        m_list->SetSelection(0);
    }
    m_recover->Enable(any);
    m_purge->Enable(any);
    // Showing and hiding changes what the sizer counts, so the page is laid out again to close or
    // open the gaps.
    m_none->GetParent()->Layout();
}

std::vector<DeletedEntryTarget> CDialogProjectProperties::SelectedTargets() const {
    std::vector<DeletedEntryTarget> targets;
    wxArrayInt selections;
    m_list->GetSelections(selections);
    for (const int index : selections) {
        // The target is worked out from the row's text and the project's path, so the text must
        // keep the form DeletedEntryText gave it.
        targets.push_back(DeletedEntryTargetOf(m_project, TextAt(*m_list, index)));
    }
    return targets;
}

// Refilling loses the selection and may empty the list; ShowDeletedItems then selects the first
// row or shows the text for an empty list.
void CDialogProjectProperties::SetEntries(const std::vector<std::string>& entries) {
    m_list->Clear();
    for (const std::string& entry : entries) {
        AppendText(*m_list, entry);
    }
    ShowDeletedItems();
}

int CDialogProjectProperties::Locked(const std::function<int()>& work) {
    return RunLocked({m_recover, m_purge, m_help}, work);
}

MessageBoxResult CDialogProjectProperties::ShowMessageBox(const std::string& text,
                                                          MessageBoxIcon icon,
                                                          MessageBoxButtons buttons) {
    // The dialog is the parent, so the box appears over it and not behind it.
    return CHelpMessageBox::Show(this, text, icon, buttons);
}

void CDialogProjectProperties::OnRecover() {
    const std::vector<DeletedEntryTarget> targets = SelectedTargets();
    // With nothing selected no request is made, and the list and m_changed stay as they are.
    if (targets.empty()) {
        return;
    }
    const std::vector<std::string> recovered = RecoverEntries(m_project, targets, m_host, *this);
    // The rows are read after the request, while targets holds the selection from before it.
    // Pruning gets both, along with the names recovered, as fewer may come back than were asked
    // for.
    std::vector<std::string> entries = Entries();
    PruneDeletedEntries(entries, targets, recovered);
    // Once set it stays set: a later attempt that recovers nothing does not undo an earlier
    // success.
    m_changed = m_changed || !recovered.empty();
    SetEntries(entries);
}

void CDialogProjectProperties::OnPurge() {
    const std::vector<DeletedEntryTarget> targets = SelectedTargets();
    const std::optional<std::vector<std::string>> purged = PurgeEntries(targets, m_host, *this);
    // No value is different from an empty result: here the list is not refilled, so the user's
    // selection is kept.
    if (!purged) {
        return;
    }
    // Pruning gets the targets back to front here: for selected rows a, b, c it sees c, b, a,
    // while OnRecover passes them in row order. Keep that difference if the two methods are ever
    // merged.
    std::vector<DeletedEntryTarget> reversed(targets.rbegin(), targets.rend());
    std::vector<std::string> entries = Entries();
    PruneDeletedEntries(entries, reversed, *purged);
    SetEntries(entries);
}

}  // namespace qst
