/*
 * Builds a tabbed dialog that lists the commands by category, switches the toolbar and lists the
 * shortcut keys. The constructor makes the notebook first, since each page is created as its
 * child, then adds the pages that CustomizeSheetPages names. Choosing a category refills the
 * command list, and the chosen row's command number leads to its description. The toolbar box acts
 * at once through the callback, so closing the sheet has nothing to apply.
 */
#include "explorer/shell/CustomizeSheet.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdint>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/rules/CustomizeSheet.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

// Columns wide enough for their header and their widest cell.
void FitColumns(wxListCtrl& list) {
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        list.SetColumnWidth(column, wxLIST_AUTOSIZE);
        // The next call replaces this width, so it is read in between. Cells of 90 and a header of
        // 60 give a column of 98.
        const int cells = list.GetColumnWidth(column);
        list.SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
        list.SetColumnWidth(column, std::max(cells, list.GetColumnWidth(column)) + 8);
    }
}

}  // namespace

CCustomizeSheet::CCustomizeSheet(wxWindow* parent, std::size_t firstPage, bool toolbarShown,
                                 std::function<void(bool shown)> showToolbar)
    : CDialogBase(parent, wxID_ANY, "Customize"), m_showToolbar(std::move(showToolbar)) {
    m_pages = new wxNotebook(this, wxID_ANY);
    // Tests the member and not the parameter, which has been moved from by now.
    const std::vector<CustomizePage> pages = CustomizeSheetPages(!m_showToolbar);
    for (const CustomizePage page : pages) {
        wxWindow* content = nullptr;
        switch (page) {
            case CustomizePage::commands:
                content = MakeCommandsPage();
                break;
            case CustomizePage::toolbars:
                content = MakeToolbarsPage(toolbarShown);
                break;
            case CustomizePage::keyboard:
                content = MakeKeyboardPage();
                break;
        }
        m_pages->AddPage(content, CustomizePageTitle(page));
    }
    // With 3 pages a firstPage of 5 opens index 2, the last. The list must not be empty, as size()
    // - 1 would wrap round to a huge number.
    m_pages->SetSelection(std::min(firstPage, pages.size() - 1));

    auto* close = new wxButton(this, wxID_CLOSE, "Close");
    close->SetDefault();
    // One button serves both ids, so Escape ends the sheet just as Close does.
    SetEscapeId(wxID_CLOSE);
    SetAffirmativeId(wxID_CLOSE);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pages, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateButtonRow({close}), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

wxWindow* CCustomizeSheet::MakeCommandsPage() {
    auto* page = new wxPanel(m_pages);
    // Each list is made at its size: one made at none draws its scroll bars into nothing.
    m_categories = new wxListBox(page, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(140, 220)));
    m_commands = new wxListBox(page, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(260, 220)));
    // The rows follow the order of CommandCategories, because ShowCategory uses a row's index to
    // look into that same list.
    for (const CommandCategory& category : CommandCategories()) {
        m_categories->Append(WxText(category.name));
    }
    // The text changes with the selection; the style keeps the label from resizing itself, and a
    // long text ends in an ellipsis.
    m_description = new wxStaticText(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                     wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    auto* lists = new wxFlexGridSizer(2, 2, 4, 10);
    lists->AddGrowableRow(1);
    lists->AddGrowableCol(1);
    lists->Add(new wxStaticText(page, wxID_ANY, "Cate&gories:"));
    lists->Add(new wxStaticText(page, wxID_ANY, "Comman&ds:"));
    lists->Add(m_categories, 1, wxEXPAND);
    lists->Add(m_commands, 1, wxEXPAND);
    m_categories->SetMinSize(FromDIP(wxSize(140, 220)));
    m_commands->SetMinSize(FromDIP(wxSize(260, 220)));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(lists, 1, wxEXPAND | wxALL, 10);
    column->Add(m_description, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    page->SetSizer(column);

    m_categories->Bind(wxEVT_LISTBOX,
                       [this](wxCommandEvent& event) { ShowCategory(event.GetSelection()); });
    m_commands->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowDescription(); });
    // Selecting from code sends no event, so the first category is shown by hand. This has to come
    // after m_description is made, which ShowCategory goes on to fill.
    m_categories->SetSelection(0);
    ShowCategory(0);
    return page;
}

void CCustomizeSheet::ShowCategory(int index) {
    m_commands->Clear();
    const std::vector<CommandCategory> categories = CommandCategories();
    // An index of wxNOT_FOUND, which is -1, ends here with the command list left empty.
    if (index < 0 || static_cast<std::size_t>(index) >= categories.size()) {
        return;
    }
    for (const int id : categories[static_cast<std::size_t>(index)].commands) {
        // The pointer is never followed: it carries the command number itself, so there is nothing
        // to free, and ShowDescription casts it back the same way.
        m_commands->Append(WxText(CommandCaption(id)),
                           reinterpret_cast<void*>(static_cast<std::intptr_t>(id)));
    }
    m_commands->SetSelection(0);
    ShowDescription();
}

void CCustomizeSheet::ShowDescription() {
    const int row = m_commands->GetSelection();
    // No selected row and a number without a command row both give null, which blanks the
    // description.
    const CommandRow* command =
        row == wxNOT_FOUND ? nullptr
                           : FindCommand(static_cast<int>(
                                 reinterpret_cast<std::intptr_t>(m_commands->GetClientData(row))));
    m_description->SetLabel(command == nullptr ? wxString() : WxText(command->prompt));
}

wxWindow* CCustomizeSheet::MakeToolbarsPage(bool toolbarShown) {
    auto* page = new wxPanel(m_pages);
    m_toolbars = new wxCheckListBox(page, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(200, 120)));
    m_toolbars->Append("Standard");
    m_toolbars->Check(0, toolbarShown);
    m_toolbars->SetMinSize(FromDIP(wxSize(200, 120)));
    // Calling an empty callback would throw, so this page must be made only when one was given.
    m_toolbars->Bind(wxEVT_CHECKLISTBOX,
                     [this](wxCommandEvent&) { m_showToolbar(m_toolbars->IsChecked(0)); });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(page, wxID_ANY, "Tool&bars:"), 0, wxALL, 10);
    column->Add(m_toolbars, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    page->SetSizer(column);
    return page;
}

wxWindow* CCustomizeSheet::MakeKeyboardPage() {
    auto* page = new wxPanel(m_pages);
    m_keys = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(360, 220)),
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    m_keys->InsertColumn(0, "Command");
    m_keys->InsertColumn(1, "Keys");
    // Counts inserted rows, not commands visited: a command without keys is skipped, and the next
    // one must still get the next free index.
    long row = 0;
    for (const CommandCategory& category : CommandCategories()) {
        for (const int id : category.commands) {
            const std::string keys = ShortcutKeysOf(id);
            if (keys.empty()) {
                continue;
            }
            m_keys->InsertItem(row, WxText(CommandCaption(id)));
            m_keys->SetItem(row, 1, WxText(keys));
            ++row;
        }
    }
    // Comes after the filling, since the widths are measured from the rows present.
    FitColumns(*m_keys);
    m_keys->SetMinSize(FromDIP(wxSize(360, 220)));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(page, wxID_ANY, "&Shortcut keys:"), 0, wxALL, 10);
    column->Add(m_keys, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    page->SetSizer(column);
    return page;
}

}  // namespace qst
