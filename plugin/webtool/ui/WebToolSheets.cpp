// The web-tool plug-in's property and options sheets, the project and file selection
// dialogs and the difference option dialogs.

#include <wx/artprov.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/FieldColumns.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/common/ui/ProjectTreeCtrl.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "plugin/webtool/ui/WebToolWindows.h"

namespace qst::webtool {
namespace {

// A read-only edit with its label in a two-column grid.
wxTextCtrl* AddField(wxFlexGridSizer* grid, wxWindow* parent, const char* label,
                     const std::string& value, bool multiLine = false) {
    // The parent must be the window the grid is laid out in: for a grid inside a group box,
    // callers pass the group's static box rather than the page. A width of -1 leaves the width to
    // the control, so a multi-line field only sets its own height.
    auto* edit = new wxTextCtrl(parent, wxID_ANY, WxText(value), wxDefaultPosition,
                                multiLine ? wxSize(-1, 60) : wxDefaultSize,
                                wxTE_READONLY | (multiLine ? wxTE_MULTILINE : 0));
    // The grid fills its cells in the order of the Add calls, so the label has to go in before the
    // edit to land in the left column. A multi-line field gets its label at the top, level with
    // the first line of text.
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0,
              multiLine ? wxALIGN_TOP : wxALIGN_CENTER_VERTICAL);
    grid->Add(edit, 1, wxEXPAND);
    return edit;
}

// The order of the items matters beyond what is shown: the options sheet loads and saves these
// lists by position, so inserting or moving an entry changes what a stored index means.
wxChoice* MakeChoice(wxWindow* parent, std::initializer_list<const char*> items) {
    auto* choice = new wxChoice(parent, wxID_ANY);
    for (const char* item : items) {
        choice->Append(item);
    }
    return choice;
}

// An index outside the list clears the selection instead of reaching the control. With four items,
// 3 selects the last, while 4 or -1 leaves nothing selected, and GetSelection then reports
// wxNOT_FOUND.
void Select(wxChoice* choice, int index) {
    choice->SetSelection(
        index >= 0 && static_cast<unsigned>(index) < choice->GetCount() ? index : wxNOT_FOUND);
}

// The sheet's Help opens the topic of the page shown.
void BindSheetHelp(wxPropertySheetDialog* sheet, std::vector<unsigned> pageIds) {
    // The ids are captured by value because the parameter is gone once this function returns,
    // while the handlers live as long as the sheet. The button and the help key share this one
    // lambda.
    const auto help = [sheet, pageIds] {
        const int page = sheet->GetBookCtrl()->GetSelection();
        // The selection is -1 while the book shows no page, and it may also lie past the end of
        // the ids; in both cases no topic opens. Page 2 with the ids {6011, 6012, 6010} opens
        // 6010.
        if (page >= 0 && static_cast<std::size_t>(page) < pageIds.size()) {
            ShowHelpTopic(HostWindowOf(sheet), pageIds[static_cast<std::size_t>(page)]);
        }
    };
    sheet->Bind(
        wxEVT_BUTTON, [help](wxCommandEvent&) { help(); }, wxID_HELP);
    BindHelpKey(sheet, help);
}

// A project expanded in the tree goes to the rules (not forced) and the tree is filled again
// down to it when they say so; one at a time.
void BindFetchOnExpand(CPluginProjectTreeCtrl* tree, CSelectTreeRules& rules, bool& busy,
                       std::function<void(const std::string&)> fill) {
    // The rules and the busy flag are captured by reference, so both must outlive the handler;
    // fill is copied. The flag belongs to the dialog, which lets its other handlers see that a
    // fetch is under way.
    tree->Bind(wxEVT_TREE_ITEM_EXPANDED, [tree, &rules, &busy, fill](wxTreeEvent& event) {
        // Nodes expanded by the filling itself must not start another fetch, and neither must an
        // expansion that arrives during one; otherwise filling and refreshing could call each
        // other in turn.
        if (tree->IsFilling() || busy) {
            return;
        }
        // The path is read before the refresh, since the fill that may follow replaces the tree's
        // contents and the event's item would no longer be usable.
        const std::string path = tree->PathOf(event.GetItem());
        busy = true;
        // The flag stays set through the fill as well as the refresh. When the rules report false,
        // the tree is left as it is.
        if (rules.Refresh(path, false)) {
            fill(path);
        }
        busy = false;
    });
}

}  // namespace

// ---- Property sheet -----------------------------------------------------------------------

CItemPropertySheet::CItemPropertySheet(wxWindow* parent, CItemPropertySheetRules& rules)
    : m_rules(rules) {
    // Create makes the book control, so it comes before the page methods, which call GetBookCtrl.
    // LayoutDialog comes after them because it sizes the sheet to the pages already added.
    Create(parent, wxID_ANY, WxText(rules.Data().caption));
    // Read-only: one closing button.
    CreateButtons(wxOK | wxHELP);
    // Only the label changes. The button keeps wxID_OK, so the dialog's standard handling still
    // closes the sheet without a handler of its own here.
    if (auto* ok = FindWindow(wxID_OK)) {
        ok->SetLabel("Close");
    }
    // A project gets two pages, General and Deleted Items; a file gets three, General, Check Out
    // Status and Links. The members for the deleted items are created only on the project path.
    if (m_rules.Data().isFolder) {
        AddProjectPages();
    } else {
        FilePages();
    }
    LayoutDialog();
    // Help looks the topic up by page position, so PageIds has to follow the order in which the
    // pages were added above, for projects and for files.
    BindSheetHelp(this, m_rules.PageIds());
}

// Builds the three pages of a file in one go from the rules' data, which is already formatted as
// text. No control here is kept in a member, because nothing on these pages changes after they are
// built.
wxWindow* CItemPropertySheet::FilePages() {
    const CItemPropertySheetData& data = m_rules.Data();
    wxBookCtrlBase* book = GetBookCtrl();
    {
        auto* page = new wxPanel(book);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, "Latest in VSS database");
        auto* grid = MakeGrid();
        // Controls laid out by a static box sizer are made children of the box itself, not of the
        // page, so that they are drawn and stacked correctly inside its frame.
        wxWindow* parent = box->GetStaticBox();
        // Wide enough for a server path and for the three page tabs side by side.
        AddField(grid, parent, "Name:", data.name)->SetMinSize(FromDIP(wxSize(300, -1)));
        AddField(grid, parent, "Type:", data.typeText);
        AddField(grid, parent, "Version:", data.version);
        AddField(grid, parent, "Size:", data.size);
        AddField(grid, parent, "Date:", data.date);
        AddField(grid, parent, "Comment:", data.comment, true);
        box->Add(grid, 1, wxEXPAND | wxALL, 6);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(box, 1, wxEXPAND | wxALL, 10);
        page->SetSizer(sizer);
        book->AddPage(page, "General");
    }
    // Without users the page shrinks to one line of text, but it is still added under the same
    // title. That keeps Links at position 2, which the help lookup relies on.
    if (data.checkOutUsers.empty()) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* page = new wxPanel(book);
        sizer->Add(new wxStaticText(page, wxID_ANY, "Not checked out."), 0, wxALL, 10);
        page->SetSizer(sizer);
        book->AddPage(page, "Check Out Status");
    } else {
        auto* page = new wxPanel(book);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Sized from the start: GTK allocates a page's lists before the page is laid out,
        // and a list narrower than its scroll bars is a fault to it.
        auto* users = new wxListBox(page, 1071, wxDefaultPosition, FromDIP(wxSize(200, 80)));
        for (const std::string& user : data.checkOutUsers) {
            users->Append(WxText(user));
        }
        sizer->Add(users, 1, wxEXPAND | wxALL, 10);
        auto* grid = MakeGrid();
        AddField(grid, page, "Name:", data.checkOutName);
        AddField(grid, page, "Project:", data.checkOutProject);
        AddField(grid, page, "Version:", data.checkOutVersion);
        AddField(grid, page, "Date:", data.checkOutDate);
        AddField(grid, page, "Comment:", data.checkOutComment, true);
        sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
        page->SetSizer(sizer);
        book->AddPage(page, "Check Out Status");
    }
    auto* page = new wxPanel(book);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(page, 1074, "&Projects sharing:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* links = new wxListBox(page, 1075, wxDefaultPosition, FromDIP(wxSize(200, 80)));
    for (const std::string& link : data.links) {
        links->Append(WxText(link));
    }
    sizer->Add(links, 1, wxEXPAND | wxALL, 10);
    page->SetSizer(sizer);
    book->AddPage(page, "Links");
    return book;
}

// Builds the General page, whose fields are filled once, and the Deleted Items page, whose
// controls are kept in members because recovering and purging change them later.
void CItemPropertySheet::AddProjectPages() {
    const CItemPropertySheetData& data = m_rules.Data();
    wxBookCtrlBase* book = GetBookCtrl();
    auto* general = new wxPanel(book);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = MakeGrid();
    AddField(grid, general, "Name:", data.name);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
    auto* contains = new wxStaticBoxSizer(wxVERTICAL, general, "Contains");
    auto* counts = MakeGrid();
    AddField(counts, contains->GetStaticBox(), "Files:", data.files);
    AddField(counts, contains->GetStaticBox(), "Deleted files:", data.deletedFiles);
    AddField(counts, contains->GetStaticBox(), "Subprojects:", data.subProjects);
    AddField(counts, contains->GetStaticBox(), "Deleted subprojects:", data.deletedSubProjects);
    // The border of 6 is repeated in the GroupBoxIndent call for this group below, which works out
    // how far its fields are shifted to the right. Change both together, or the field columns no
    // longer line up; the same goes for the second group.
    contains->Add(counts, 1, wxEXPAND | wxALL, 6);
    sizer->Add(contains, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* latest = new wxStaticBoxSizer(wxVERTICAL, general, "Latest in VSS database");
    auto* latestGrid = MakeGrid();
    AddField(latestGrid, latest->GetStaticBox(), "Version:", data.version);
    AddField(latestGrid, latest->GetStaticBox(), "Date:", data.date);
    AddField(latestGrid, latest->GetStaticBox(), "Comment:", data.comment, true);
    latest->Add(latestGrid, 1, wxEXPAND | wxALL, 6);
    sizer->Add(latest, 1, wxEXPAND | wxALL, 10);
    // The name's field and those of both groups in one column.
    AlignFieldColumns({{grid, 0},
                       {counts, GroupBoxIndent(*contains, 6)},
                       {latestGrid, GroupBoxIndent(*latest, 6)}});
    general->SetSizer(sizer);
    book->AddPage(general, "General");

    auto* deleted = new wxPanel(book);
    auto* deletedSizer = new wxBoxSizer(wxVERTICAL);
    m_noDeleted = new wxStaticText(deleted, 6069, "There are no deleted items for this project.");
    deletedSizer->Add(m_noDeleted, 0, wxALL, 10);
    m_deleted = new wxListCtrl(deleted, 6073, wxDefaultPosition, wxSize(-1, 180),
                               wxLC_REPORT | wxLC_NO_HEADER);
    // A report list shows its rows through columns, so one is needed even though the header is
    // hidden.
    m_deleted->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, FromDIP(300));
    // The order of the two images is a contract with FillDeleted, which passes an item's kind as
    // the image index: 0 shows the file picture and 1 the folder.
    auto* images = new wxImageList(16, 16, true);
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16)));
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_LIST, wxSize(16, 16)));
    // AssignImageList hands the list over to the control, which deletes it. SetImageList would
    // leave that to this class.
    m_deleted->AssignImageList(images, wxIMAGE_LIST_SMALL);
    deletedSizer->Add(m_deleted, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_recover = new wxButton(deleted, 6066, "&Recover");
    m_purge = new wxButton(deleted, 6067, "&Purge");
    buttons->Add(m_recover);
    buttons->Add(m_purge, 0, wxLEFT, 6);
    deletedSizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    deleted->SetSizer(deletedSizer);
    book->AddPage(deleted, "Deleted Items");

    // The message and the list with its buttons share the page, and just one of the two sets is
    // shown. The choice is made here, from the items present when the page is built.
    const bool none = data.deletedItems.empty();
    m_noDeleted->Show(none);
    m_deleted->Show(!none);
    m_recover->Show(!none);
    m_purge->Show(!none);
    FillDeleted();
    if (m_deleted->GetItemCount() > 0) {
        m_deleted->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // The selection handlers are bound only after this, so selecting the first row has not updated
    // the buttons; they need this direct call for their starting state.
    UpdateDeletedButtons();
    m_deleted->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateDeletedButtons(); });
    m_deleted->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateDeletedButtons(); });
    m_recover->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecoverOrPurge(true); });
    m_purge->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecoverOrPurge(false); });
}

// Rebuilds the rows from the rules' current data. Each row carries the position of its item in
// deletedItems as item data, which OnRecoverOrPurge uses to get back from a selected row to its
// name. Rows and positions therefore have to be rebuilt together whenever that vector changes.
void CItemPropertySheet::FillDeleted() {
    m_deleted->DeleteAllItems();
    long row = 0;
    for (const CDeletedItem& item : m_rules.Data().deletedItems) {
        const long index = m_deleted->InsertItem(row, WxText(item.name), item.kind);
        // InsertItem returns the index the row really got, and the data is attached to that one,
        // while row counts positions in the vector: the second deleted item carries 1.
        m_deleted->SetItemData(index, row++);
    }
}

void CItemPropertySheet::UpdateDeletedButtons() {
    // The list exists only on a project's sheet; on a file's sheet there is nothing to update.
    if (m_deleted == nullptr) {
        return;
    }
    // The rule sees only the number of selected rows, so both buttons share one state.
    const bool enabled = CItemPropertySheetRules::RecoverPurgeEnabled(
        static_cast<std::size_t>(m_deleted->GetSelectedItemCount()));
    m_recover->Enable(enabled);
    m_purge->Enable(enabled);
}

// Passes the names of the selected items to the rules, then brings the list and the buttons into
// line with the result. The names are copied out first, so the rules are free to change
// deletedItems during the call.
void CItemPropertySheet::OnRecoverOrPurge(bool recover) {
    std::vector<std::string> names;
    const std::vector<CDeletedItem>& deleted = m_rules.Data().deletedItems;
    for (const long item : SelectedItems(*m_deleted)) {
        const auto row = static_cast<std::size_t>(m_deleted->GetItemData(item));
        // The stored position is checked against the vector before use, so a row without a
        // matching item is left out of the names rather than read out of bounds.
        if (row < deleted.size()) {
            names.push_back(deleted[row].name);
        }
    }
    wxWindow* page = m_deleted->GetParent();
    // With the page disabled, no second recover or purge can be started from it and its selection
    // cannot be changed until the call returns. The rest of the sheet is not disabled.
    page->Disable();
    // Only a true result refills the list; after false the rows and their selection stay as they
    // were.
    if (m_rules.OnRecoverOrPurge(recover, names, HostWindowOf(this))) {
        FillDeleted();
    }
    page->Enable();
    // Refilling removes the selected rows, so the buttons are worked out again from what is
    // selected now.
    UpdateDeletedButtons();
}

// ---- Options sheet ------------------------------------------------------------------------

COptionsSheet::COptionsSheet(wxWindow* parent, COptionsPagesRules& rules) : m_rules(rules) {
    // The pages are first built with empty controls. Their values come from LoadPage, the first
    // time each page is shown, and OnOk writes back only the pages that were loaded.
    Create(parent, wxID_ANY, WxText(std::string(kCaption) + " Options"));
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    wxBookCtrlBase* book = GetBookCtrl();

    // The pages keep the margins of the other clients' option pages, their drop-down lists
    // one width.
    auto* general = new wxPanel(book);
    auto* generalSizer = new wxBoxSizer(wxVERTICAL);
    m_compression = new wxCheckBox(general, 1038, "Use &compression for data transfer");
    m_delta = new wxCheckBox(general, 1039, "Use &Delta Transfer for data transfer");
    m_readOnly =
        new wxCheckBox(general, 1042, "Use &read-only flag for files that are not checked out");
    for (wxCheckBox* box : {m_compression, m_delta, m_readOnly}) {
        generalSizer->Add(box, 0, wxBOTTOM, 6);
    }
    auto* grid = MakeGrid();
    // The rules exchange the choices of these three lists as positions. In the last one Ask is 0,
    // Replace 1, Skip 2 and Merge 3, so a selected Skip is saved as writableIndex 2.
    m_unchanged = MakeChoice(general, {"Ask", "Check In", "Undo Check Out"});
    m_endOfLine = MakeChoice(general, {"Mac (\\r)", "Unix (\\n)", "Windows (\\r\\n)"});
    m_writable = MakeChoice(general, {"Ask", "Replace", "Skip", "Merge"});
    grid->Add(new wxStaticText(general, wxID_ANY, "Check in &unchanged files:"), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(m_unchanged, 0, wxEXPAND);
    grid->Add(new wxStaticText(general, wxID_ANY, "&End-of-Line terminator:"), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(m_endOfLine, 0, wxEXPAND);
    grid->Add(new wxStaticText(general, wxID_ANY, "Replace &writable files:"), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(m_writable, 0, wxEXPAND);
    generalSizer->Add(grid, 0, wxTOP, 4);
    generalSizer->Add(new wxStaticText(general, wxID_ANY, "Setting folder for &temporary files:"),
                      0, wxTOP, 12);
    auto* tempRow = new wxBoxSizer(wxHORIZONTAL);
    m_tempFolder = new wxTextCtrl(general, 1144);
    auto* browse = new wxButton(general, 6017, "&Browse...");
    tempRow->Add(m_tempFolder, 1, wxALIGN_CENTER_VERTICAL);
    tempRow->Add(browse, 0, wxLEFT, 6);
    generalSizer->Add(tempRow, 0, wxEXPAND | wxTOP, 4);
    m_deleteTemp = new wxButton(general, 1146, "Delete all temporary files");
    generalSizer->Add(m_deleteTemp, 0, wxTOP, 8);
    auto* generalMargins = new wxBoxSizer(wxVERTICAL);
    generalMargins->Add(generalSizer, 1, wxEXPAND | wxALL, 10);
    general->SetSizer(generalMargins);
    book->AddPage(general, "General");

    auto* proxy = new wxPanel(book);
    auto* proxyGrid = MakeGrid();
    m_proxyType = MakeChoice(proxy, {"None", "Socks4", "Socks5", "Http"});
    m_proxyHost = new wxTextCtrl(proxy, 1044);
    m_proxyPort = new wxTextCtrl(proxy, 1046);
    m_proxyUser = new wxTextCtrl(proxy, 1131);
    m_proxyPassword =
        new wxTextCtrl(proxy, 1047, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    proxyGrid->Add(new wxStaticText(proxy, wxID_ANY, "&Proxy Type:"), 0, wxALIGN_CENTER_VERTICAL);
    proxyGrid->Add(m_proxyType);
    // The braced list needs pairs of one type, which works because all four fields are text
    // controls. The type choice is a different class and is therefore added on its own above.
    for (auto [label, edit] :
         {std::pair{"Server &Name:", m_proxyHost}, std::pair{"P&ort:", m_proxyPort},
          std::pair{"&User Name:", m_proxyUser}, std::pair{"Pass&word:", m_proxyPassword}}) {
        proxyGrid->Add(new wxStaticText(proxy, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        proxyGrid->Add(edit, 1, wxEXPAND);
    }
    auto* proxySizer = new wxBoxSizer(wxVERTICAL);
    proxySizer->Add(proxyGrid, 0, wxEXPAND | wxALL, 10);
    proxy->SetSizer(proxySizer);
    book->AddPage(proxy, "Proxy");

    auto* external = new wxPanel(book);
    auto* externalSizer = new wxBoxSizer(wxVERTICAL);
    externalSizer->Add(new wxStaticText(external, wxID_ANY, "Application for &comparing files:"), 0,
                       wxLEFT | wxRIGHT | wxTOP, 10);
    auto* toolRow = new wxBoxSizer(wxHORIZONTAL);
    m_compareTool = new wxTextCtrl(external, 1049);
    auto* browseTool = new wxButton(external, 1051, "&Browse...");
    toolRow->Add(m_compareTool, 1, wxALIGN_CENTER_VERTICAL);
    toolRow->Add(browseTool, 0, wxLEFT, 6);
    externalSizer->Add(toolRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // The spacer goes in at position 1, between the label at 0 and the tool row, which moves to 2.
    externalSizer->InsertSpacer(1, 4);
    external->SetSizer(externalSizer);
    book->AddPage(external, "External");
    LayoutDialog();

    // The page change handler is bound only afterwards, so the first page has to be loaded by
    // hand. All controls exist by now, which LoadPage depends on.
    LoadPage(0);
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        LoadPage(event.GetSelection());
        // Skip lets the event go on to other handlers, so loading a page does not swallow the
        // change notice.
        event.Skip();
    });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::string chosen;
        // The picker starts from the folder now in the field. The field changes only when a folder
        // was picked, and then to what the rules make of it, not to the raw choice.
        if (PickFolder(this, &chosen, TextOf(m_tempFolder))) {
            SetEditText(*m_tempFolder, COptionsPagesRules::TempFolderOfBrowsed(chosen));
        }
    });
    m_deleteTemp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules.OnDeleteTemporaryFiles(); });
    browseTool->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxFileDialog dialog(this, "Open file", wxEmptyString, wxEmptyString, "All Files (*.*)|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) {
            // ChangeValue sets the text without raising a text event. The first Trim cuts white
            // space at the end, the second at the start.
            m_compareTool->ChangeValue(dialog.GetPath().Trim().Trim(false));
        }
    });
    // This handler takes the place of the dialog's standard OK handling, so OnOk has to end the
    // modal loop itself. Cancel keeps the standard handling, and the edited options are then not
    // saved.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    BindSheetHelp(this, {6011, 6012, 6010});
}

// The page must be a valid position, since it is cast and handed to the book before LoadPage
// checks its range. The direct LoadPage call covers a page that is already selected, for which no
// change event comes; if the event did load it, the second call does nothing.
void COptionsSheet::ShowPage(int page) {
    GetBookCtrl()->SetSelection(static_cast<std::size_t>(page));
    LoadPage(page);
}

// Fills a page from the rules once. Coming back to a page later skips the load, so entries the
// user has made but not yet saved survive switching between pages.
void COptionsSheet::LoadPage(int page) {
    // The range tests come first because m_loaded is indexed with the same number.
    if (page < 0 || page > 2 || m_loaded[page]) {
        return;
    }
    m_loaded[page] = true;
    if (page == 0) {
        const COptionsGeneralForm form = m_rules.LoadGeneral();
        m_compression->SetValue(form.compression != 0);
        m_delta->SetValue(form.deltaTransfer != 0);
        m_readOnly->SetValue(form.readOnly != 0);
        Select(m_unchanged, form.unchangedIndex);
        Select(m_endOfLine, form.endOfLineIndex);
        Select(m_writable, form.writableIndex);
        SetEditText(*m_tempFolder, form.tempFolder);
    } else if (page == 1) {
        // The fields of types 1, 2 and 3 go into array slots 0, 1 and 2; type 0 has no slot.
        // m_proxy is created here and nowhere else, so until this page has been loaded it is
        // empty, and other methods must check for that.
        const int type = m_rules.LoadProxy();
        // The page shows the stored fields under every type, never what was typed.
        m_proxy.emplace(
            type,
            std::array<ProxyTypeFields, 3>{m_rules.ShownProxyFields(1), m_rules.ShownProxyFields(2),
                                           m_rules.ShownProxyFields(3)},
            false);
        m_proxy->Attach({m_proxyType, m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword});
    } else {
        SetEditText(*m_compareTool, m_rules.LoadExternal());
    }
}

// Has no effect until the proxy page is loaded, so a caller has to show that page, for instance
// with ShowPage(1), before choosing a type.
void COptionsSheet::ChooseProxyType(int type) {
    if (m_proxy) {
        m_proxy->ChooseType(type);
    }
}

// Saves only the pages that were loaded. The controls of a page that was not opened are still
// blank, and saving them would overwrite the stored settings with empty values.
void COptionsSheet::OnOk() {
    if (m_loaded[0]) {
        COptionsGeneralForm form;
        form.compression = m_compression->GetValue() ? 1 : 0;
        form.deltaTransfer = m_delta->GetValue() ? 1 : 0;
        form.readOnly = m_readOnly->GetValue() ? 1 : 0;
        // A list without a selection yields wxNOT_FOUND, which goes to the rules as it is. That
        // can happen when the loaded index was outside the list, because Select then clears the
        // choice.
        form.unchangedIndex = m_unchanged->GetSelection();
        form.endOfLineIndex = m_endOfLine->GetSelection();
        form.writableIndex = m_writable->GetSelection();
        form.tempFolder = TextOf(m_tempFolder);
        m_rules.SaveGeneral(form);
    }
    if (m_loaded[1]) {
        // The proxy values are taken from m_proxy rather than from the controls. Using it without
        // a test is right only because m_loaded[1] is set in the same call that creates it.
        m_rules.SaveProxy(m_proxy->Type(), m_proxy->Typed());
    }
    if (m_loaded[2]) {
        m_rules.SaveExternal(TextOf(m_compareTool));
    }
    EndModal(wxID_OK);
}

// ---- Selection dialogs ----------------------------------------------------------------------

CSelectProjectDialog::CSelectProjectDialog(wxWindow* parent, CSelectTreeRules& rules,
                                           const std::string& project)
    : CDialogBase(parent, wxID_ANY, "Please select a project", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rules(rules),
      m_project(project) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_tree = new CPluginProjectTreeCtrl(this, 1025);
    m_tree->SetMinSize(FromDIP(wxSize(300, 260)));
    top->Add(m_tree, 1, wxEXPAND | wxALL, 12);
    top->Add(new wxStaticText(this, wxID_ANY, "SourceSafe project to use:"), 0, wxLEFT | wxRIGHT,
             12);
    m_path = new wxTextCtrl(this, 6014, WxText(project), wxDefaultPosition, wxDefaultSize,
                            wxTE_READONLY);
    KeepEditText(*m_path, project);
    top->Add(m_path, 0, wxEXPAND | wxALL, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    auto* refresh = new wxButton(this, 6070, "&Refresh");
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Close"), refresh}), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    // If the rules report false, the tree stays empty but the dialog still opens, with the given
    // project in the path field. The first fill runs before the handlers below are bound, so they
    // do not see its events.
    if (m_rules.OpenProjectDialog()) {
        FillTree(project);
    }
    // Selections made by a fill are ignored, since FillTree copies the result itself once it has
    // finished. An empty path is ignored too, which keeps the last real project.
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
        if (!m_tree->IsFilling() && !m_tree->SelectedPath().empty()) {
            m_project = m_tree->SelectedPath();
            SetEditText(*m_path, m_project);
        }
    });
    BindFetchOnExpand(m_tree, m_rules, m_busy, [this](const std::string& path) { FillTree(path); });
    refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); });
    // The result is taken from the path field, which is read-only and follows the tree. The
    // handler replaces the standard OK handling, hence the EndModal.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_project = TextOf(m_path);
        EndModal(wxID_OK);
    });
    BindHelpKey(this, [this] { ShowHelpTopic(HostWindowOf(this), 6021); });
}

// An empty path falls back to the root, "$/". The project is then read back from the tree, so the
// field and the result name what is really selected, even if that differs from the path asked for.
void CSelectProjectDialog::FillTree(const std::string& path) {
    m_tree->Fill(m_rules.Cache(), path.empty() ? "$/" : path);
    // The path argument may refer to m_project itself, as in OnRefresh, so this assignment has to
    // stay after the last use of path.
    m_project = m_tree->SelectedPath();
    SetEditText(*m_path, m_project);
}

// Fetches the current project again, this time forced, unlike an expansion. It shares m_busy with
// the expansion handler, so while one of the two is running the other returns at once.
void CSelectProjectDialog::OnRefresh() {
    if (m_busy) {
        return;
    }
    m_busy = true;
    if (m_rules.Refresh(m_project, true)) {
        FillTree(m_project);
    }
    m_busy = false;
}

CSelectFileDialog::CSelectFileDialog(wxWindow* parent, CSelectTreeRules& rules,
                                     const std::string& filePath)
    : CDialogBase(parent, wxID_ANY, "Please select a file", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rules(rules),
      m_filePath(filePath) {
    // Splits the given path into the project that the tree opens at and a file name. That name
    // remains the result's file name until a row is selected in the file list.
    CSelectTreeRules::SplitFilePath(filePath, m_project, m_fileName);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "&Project:"));
    m_tree = new CPluginProjectTreeCtrl(this, 1025);
    m_tree->SetMinSize(FromDIP(wxSize(280, 260)));
    left->Add(m_tree, 1, wxEXPAND | wxTOP, 4);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, "&File:"));
    m_files = new wxListCtrl(this, 6072, wxDefaultPosition, FromDIP(wxSize(280, 260)),
                             wxLC_REPORT | wxLC_NO_HEADER);
    m_files->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, FromDIP(260));
    auto* images = new wxImageList(16, 16, true);
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16)));
    m_files->AssignImageList(images, wxIMAGE_LIST_SMALL);
    right->Add(m_files, 1, wxEXPAND | wxTOP, 4);
    panes->Add(left, 1, wxEXPAND);
    panes->Add(right, 1, wxEXPAND | wxLEFT, 10);
    top->Add(panes, 1, wxEXPAND | wxALL, 12);
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->SetDefault();
    auto* refresh = new wxButton(this, 6070, "&Refresh");
    top->Add(CreateButtonRow({m_ok, new wxButton(this, wxID_CANCEL, "Close"), refresh}), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    // The tree goes first because filling it may settle on another project, and FillFiles lists
    // the files of whatever m_project holds by then.
    FillTree(m_project);
    FillFiles();

    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
        if (!m_tree->IsFilling() && !m_tree->SelectedPath().empty()) {
            m_project = m_tree->SelectedPath();
            FillFiles();
        }
    });
    BindFetchOnExpand(m_tree, m_rules, m_busy, [this](const std::string& path) { FillTree(path); });
    m_files->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnFileSelection(); });
    m_files->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnFileSelection(); });
    refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    BindHelpKey(this, [this] { ShowHelpTopic(HostWindowOf(this), 6022); });
}

// Unlike the project dialog, this one keeps the previous project when the tree ends up with no
// selection, so m_project is not blanked by a fill.
void CSelectFileDialog::FillTree(const std::string& path) {
    m_tree->Fill(m_rules.Cache(), path);
    if (!m_tree->SelectedPath().empty()) {
        m_project = m_tree->SelectedPath();
    }
}

// Lists the files of the current project. The busy flag stops a second run, as well as a fetch by
// expansion, until the list is complete, and the dialog is disabled while the rules get the names,
// so the project cannot be changed by the user in between.
void CSelectFileDialog::FillFiles() {
    if (m_busy) {
        return;
    }
    m_busy = true;
    Disable();
    m_fileNames = m_rules.FilesOf(m_project);
    Enable();
    m_files->DeleteAllItems();
    long row = 0;
    // Rows are added in the order of m_fileNames and the list is not sorted, so row n is
    // m_fileNames[n]. OnFileSelection depends on that; sorting the control would make it pick the
    // wrong name.
    for (const std::string& name : m_fileNames) {
        m_files->InsertItem(row++, WxText(name), 0);
    }
    m_busy = false;
}

// With several rows selected, the last one returned supplies the name: rows 1 and 4 give
// m_fileNames[4]. When nothing is selected, the previous name is kept and only the state of the OK
// button is worked out again, from the number of selected rows.
void CSelectFileDialog::OnFileSelection() {
    const std::vector<long> selected = SelectedItems(*m_files);
    if (!selected.empty() && static_cast<std::size_t>(selected.back()) < m_fileNames.size()) {
        m_fileName = m_fileNames[static_cast<std::size_t>(selected.back())];
    }
    m_ok->Enable(
        CSelectTreeRules::FileOkEnabled(static_cast<std::size_t>(m_files->GetSelectedItemCount())));
}

void CSelectFileDialog::OnRefresh() {
    if (!m_busy && m_rules.Refresh(m_project, true)) {
        FillTree(m_project);
    }
}

// The full path is put together only here, from the tree's selection and the chosen name, so after
// a cancel m_filePath still holds the path the dialog was opened with.
void CSelectFileDialog::OnOk() {
    if (!m_tree->SelectedPath().empty()) {
        m_project = m_tree->SelectedPath();
    }
    m_filePath = CSelectTreeRules::FilePathOf(m_project, m_fileName);
    EndModal(wxID_OK);
}

// ---- Difference options ---------------------------------------------------------------------

CDifferenceOptionsDialog::CDifferenceOptionsDialog(wxWindow* parent, CDifferenceDialogRules& rules)
    : CDialogBase(parent, wxID_ANY, rules.Folders() ? "Project Difference" : "Difference Options"),
      m_rules(rules) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Three columns hold label, edit and button, and each row is added in that order. Only the
    // edits' column takes up extra width.
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1, 1);
    m_compare =
        new wxTextCtrl(this, 6052, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(320, -1)));
    m_to = new wxTextCtrl(this, 6054);
    auto* browseCompare = new wxButton(this, 6053, "&Browse...");
    auto* browseTo = new wxButton(this, 6055, "Brows&e...");
    grid->Add(new wxStaticText(this, wxID_ANY, "&Compare:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_compare, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    grid->Add(browseCompare);
    grid->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_to, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    grid->Add(browseTo);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    // The two forms create different check boxes: the folder form has m_recursive, the file form
    // the three comparison options. Code that runs for both forms must find out which ones exist
    // before using them, as OnOk does.
    if (rules.Folders()) {
        m_recursive = new wxCheckBox(this, 6041, "&Recursive");
        m_recursive->SetValue(rules.InitialRecursive() != 0);
        top->Add(m_recursive, 0, wxLEFT | wxRIGHT, 12);
        m_shiftOnly =
            new wxCheckBox(this, 6050, "Only show this dialog when the &Shift key is down");
    } else {
        const CDifferenceRequest& request = rules.Request();
        m_ignoreCase = new wxCheckBox(this, 6057, "&Ignore case");
        m_ignoreEol = new wxCheckBox(this, 6056, "Ignore End-of-&Line terminator");
        m_showIdentical = new wxCheckBox(this, 6058, "&Show identical files");
        m_ignoreCase->SetValue(request.ignoreCase != 0);
        m_ignoreEol->SetValue(request.ignoreEol != 0);
        m_showIdentical->SetValue(request.showIdenticalFiles != 0);
        for (wxCheckBox* box : {m_ignoreCase, m_ignoreEol, m_showIdentical}) {
            top->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
        }
        // S is already the access key of the box for identical files in this form, so this label
        // uses D, while the folder form can use S.
        m_shiftOnly =
            new wxCheckBox(this, 6050, "Only show this &dialog when the Shift key is down");
    }
    m_shiftOnly->SetValue(rules.InitialShiftOnly() != 0);
    top->Add(m_shiftOnly, 0, wxALL, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow(
                 {ok, new wxButton(this, wxID_CANCEL, rules.Folders() ? "Close" : "Cancel")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    ShowSides();
    CentreOnParent();
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    browseCompare->Bind(wxEVT_BUTTON,
                        [this, browseCompare](wxCommandEvent&) { Browse(true, browseCompare); });
    browseTo->Bind(wxEVT_BUTTON, [this, browseTo](wxCommandEvent&) { Browse(false, browseTo); });
    BindHelpKey(this,
                [this] { ShowHelpTopic(HostWindowOf(this), m_rules.Folders() ? 6018 : 6017); });
}

// The request held by the rules is the source for both edits. Browsing passes its result to the
// rules first and then calls this, so an edit is not set directly from a dialog.
void CDifferenceOptionsDialog::ShowSides() {
    SetEditText(*m_compare, m_rules.Request().firstPath);
    SetEditText(*m_to, m_rules.Request().secondPath);
}

// Asks where to browse and passes the side on: true stands for the Compare path, false for the To
// path.
void CDifferenceOptionsDialog::Browse(bool compareSide, wxButton* button) {
    wxMenu menu;
    menu.Append(32771, "&SourceSafe projects");
    menu.Append(32772, "&Windows folders");
    // The menu opens at the button's lower left corner: a button at (400, 12) that is 26 high
    // gives (400, 38). The button is a direct child of the dialog, so its position is already in
    // the dialog's coordinates. Dismissing the menu returns neither id, and nothing happens.
    const int chosen = GetPopupMenuSelectionFromUser(
        menu, button->GetPosition() + wxPoint(0, button->GetSize().GetHeight()));
    if (chosen == 32771) {
        BrowseServer(compareSide);
    } else if (chosen == 32772) {
        BrowseLocal(compareSide);
    }
}

void CDifferenceOptionsDialog::BrowseServer(bool compareSide) {
    CQSTIDEShowLevel* engine = m_rules.Engine();
    // Without an engine there is no server tree to show, so the call ends before anything is
    // changed.
    if (engine == nullptr) {
        return;
    }
    const std::string side = TextOf(compareSide ? m_compare : m_to);
    // The tree rules live for this one browse. They are declared ahead of the dialogs because
    // those keep a reference to them.
    CSelectTreeRules tree(*engine, HostWindowOf(this));
    // A project comparison picks a project, starting from what ProjectForBrowse makes of the text;
    // a file comparison passes the text unchanged, and the file dialog splits it itself. The rules
    // hear of the choice only after OK.
    if (m_rules.Folders()) {
        CSelectProjectDialog dialog(this, tree, CDifferenceDialogRules::ProjectForBrowse(side));
        if (dialog.ShowModal() == wxID_OK) {
            m_rules.OnBrowsed(compareSide, dialog.ProjectPath());
        }
    } else {
        CSelectFileDialog dialog(this, tree, side);
        if (dialog.ShowModal() == wxID_OK) {
            m_rules.OnBrowsed(compareSide, dialog.FilePath());
        }
    }
    ShowSides();
}

// The folder picker starts from the side's current text, whereas the file dialog is given no
// starting folder. As with the server dialogs, a cancel leaves the request untouched.
void CDifferenceOptionsDialog::BrowseLocal(bool compareSide) {
    if (m_rules.Folders()) {
        std::string chosen;
        if (PickFolder(this, &chosen, TextOf(compareSide ? m_compare : m_to))) {
            m_rules.OnBrowsed(compareSide, chosen);
        }
    } else {
        wxFileDialog dialog(this, "Open file", wxEmptyString, wxEmptyString, "All Files (*.*)|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) {
            m_rules.OnBrowsed(compareSide, dialog.GetPath().utf8_string());
        }
    }
    ShowSides();
}

void CDifferenceOptionsDialog::OnOk() {
    // The three comparison options have check boxes only in the file form, so they are read and
    // passed on only there.
    if (!m_rules.Folders()) {
        m_rules.SetOptions(m_ignoreCase->GetValue() ? 1 : 0, m_ignoreEol->GetValue() ? 1 : 0,
                           m_showIdentical->GetValue() ? 1 : 0);
    }
    // A side typed over keeps its version only while it names the same path.
    const std::string compare = TextOf(m_compare);
    const std::string to = TextOf(m_to);
    // The comparison is exact, so a change of case alone counts as another path: "$/A/x.c" typed
    // over "$/a/x.c" goes through OnBrowsed just like a browsed choice. Both texts were copied
    // beforehand, so updating one side cannot disturb the other.
    if (compare != m_rules.Request().firstPath) {
        m_rules.OnBrowsed(true, compare);
    }
    if (to != m_rules.Request().secondPath) {
        m_rules.OnBrowsed(false, to);
    }
    // In the file form m_recursive is null, and the test before the call makes the flag 0 there.
    // The sides are brought up to date first, so the rules finish with a request that matches the
    // paths passed here.
    m_rules.OnOk(compare, to, m_shiftOnly->GetValue() ? 1 : 0,
                 m_recursive != nullptr && m_recursive->GetValue() ? 1 : 0);
    EndModal(wxID_OK);
}

}  // namespace qst::webtool
