/*
 * Fills the pages of two tabbed dialogs from plain value objects and reads the editable ones back.
 * The options dialog takes its starting values from the rules object, lets its three pages edit
 * them in their controls, and on OK gathers all three into one OptionsValues that goes back to the
 * same rules object; nothing is gathered on Cancel. The file properties dialog works one way:
 * texts from the sheet go into read-only fields and lists. Some pages keep references to the rules
 * or to the sheet's check-out entries, so those objects must live as long as the dialog.
 */
#include "plugin/scc/ui/SccSheets.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "client/foundation/ui/WxText.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"

namespace qst::scc {
namespace {

// Items are appended in the order given, so the selected index and the later GetSelection() are
// positions in that list. With "Ask", "Replace", "Skip", "Merge", an index of 2 selects "Skip".
// Reordering the items at a call would change what an index already held in the values means.
wxChoice* MakeChoice(wxWindow* parent, std::initializer_list<const char*> items, int selected) {
    auto* choice = new wxChoice(parent, wxID_ANY);
    for (const char* item : items) {
        choice->Append(item);
    }
    choice->SetSelection(selected);
    return choice;
}

// With lines set, the field becomes a multi-line box 60 DIP high, and the -1 leaves its width to
// the sizer. FromDIP scales the height for the parent's display.
wxTextCtrl* MakeReadOnly(wxWindow* parent, const std::string& text, bool lines = false) {
    return new wxTextCtrl(parent, wxID_ANY, WxText(text), wxDefaultPosition,
                          lines ? parent->FromDIP(wxSize(-1, 60)) : wxDefaultSize,
                          wxTE_READONLY | (lines ? wxTE_MULTILINE : 0));
}

}  // namespace

// ---- Options: General ----------------------------------------------------------------------

CPageOptionsGeneral::CPageOptionsGeneral(wxWindow* parent, COptionsSheetRules& rules)
    : wxPanel(parent), m_rules(rules) {
    const OptionsGeneralValues& values = rules.Initial().general;
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_compression = new wxCheckBox(this, wxID_ANY, "Use &compression");
    m_delta = new wxCheckBox(this, wxID_ANY, "Use delta &transfer");
    m_readOnly = new wxCheckBox(this, wxID_ANY, "Make files not checked out &read-only");
    // The values hold these flags as integers. Any non-zero value ticks the box, and Values()
    // writes back exactly 0 or 1, so a 5 would come back as 1.
    m_compression->SetValue(values.compression != 0);
    m_delta->SetValue(values.deltaTransfer != 0);
    m_readOnly->SetValue(values.readOnlyForNotCheckedOut != 0);
    // The box shows the setting but cannot be changed here. Values() still reads it, so the
    // setting it started with is part of what OK hands over.
    m_readOnly->Disable();
    for (wxCheckBox* box : {m_compression, m_delta, m_readOnly}) {
        top->Add(box, 0, wxBOTTOM, 6);
    }

    auto* grid = MakeGrid();
    auto* duration = new wxBoxSizer(wxHORIZONTAL);
    // The number stays text from the values to the control and back to the values; the page does
    // not convert it. The validator filters out typed characters that are not digits.
    m_duration = new wxTextCtrl(this, wxID_ANY, WxText(values.duration), wxDefaultPosition,
                                FromDIP(wxSize(60, -1)), 0, wxTextValidator(wxFILTER_DIGITS));
    // This cell holds two controls, the edit and its unit, so it is a sizer of its own and the row
    // is put into the grid by hand: the label first, then the cell.
    duration->Add(m_duration, 0, wxRIGHT, 6);
    duration->Add(new wxStaticText(this, wxID_ANY, "minutes"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Duration for file status caching:"), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(duration);
    // The rules decide whether the duration can be edited. A disabled field keeps its text, and
    // Values() still reports it.
    m_duration->Enable(rules.DurationEnabled());
    m_writable = MakeChoice(this, {"Ask", "Replace", "Skip", "Merge"}, values.writableIndex);
    m_unchanged = MakeChoice(this, {"Ask", "Check In", "Undo Check Out"}, values.unchangedIndex);
    // The positions are 0 for Mac, 1 for Unix and 2 for Windows, and endOfLineIndex uses the same
    // numbers in both directions.
    m_endOfLine =
        MakeChoice(this, {"Mac(\\r)", "Unix(\\n)", "Windows(\\r\\n)"}, values.endOfLineIndex);
    AddRow(grid, this, "&Replace writable files:", m_writable);
    AddRow(grid, this, "Check in &unchanged files:", m_unchanged);
    AddRow(grid, this, "&End-of-Line terminator:", m_endOfLine);
    top->Add(grid, 0, wxEXPAND | wxTOP | wxBOTTOM, 6);

    auto* temp = new wxStaticBoxSizer(wxVERTICAL, this, "Temporary files");
    // Controls placed in a static box sizer are created as children of the box itself rather than
    // of the page, as wx advises, so that the box does not overlap them or paint over them.
    wxWindow* box = temp->GetStaticBox();
    temp->Add(new wxStaticText(box, wxID_ANY, "Setting &folder for temporary files:"), 0, wxALL, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_tempFolder = new wxTextCtrl(box, wxID_ANY, WxText(values.tempFolder));
    KeepEditText(*m_tempFolder, values.tempFolder);
    auto* browse = new wxButton(box, wxID_ANY, "&Browse...");
    row->Add(m_tempFolder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(browse);
    temp->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    m_deleteTemp = new wxButton(box, wxID_ANY, "De&lete all temporary files");
    temp->Add(m_deleteTemp, 0, wxALL, 4);
    top->Add(temp, 0, wxEXPAND | wxTOP, 6);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 12);
    SetSizer(outer);

    // The current text is both the picker's starting folder and the string that receives the
    // result. The result is written back without a test, so if the picker leaves the string alone,
    // the edit just gets its own text again.
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::string folder = TextOf(m_tempFolder);
        PickFolder(this, &folder, folder);
        SetEditText(*m_tempFolder, folder);
    });
    // This calls the rules as soon as the button is pressed. It does not wait for OK, and Cancel
    // does not take it back.
    m_deleteTemp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules.OnDeleteTemporaryFiles(); });
}

// Builds a new object from the controls on every call, so it shows the present edits whether or
// not they are saved later. A list with no selection gives wxNOT_FOUND, which is -1, as its index.
OptionsGeneralValues CPageOptionsGeneral::Values() const {
    OptionsGeneralValues values;
    values.compression = m_compression->GetValue() ? 1 : 0;
    values.deltaTransfer = m_delta->GetValue() ? 1 : 0;
    values.readOnlyForNotCheckedOut = m_readOnly->GetValue() ? 1 : 0;
    values.writableIndex = m_writable->GetSelection();
    values.unchangedIndex = m_unchanged->GetSelection();
    values.endOfLineIndex = m_endOfLine->GetSelection();
    values.tempFolder = TextOf(m_tempFolder);
    values.duration = TextOf(m_duration);
    return values;
}

// ---- Options: Proxy ------------------------------------------------------------------------

CPageOptionsProxyServer::CPageOptionsProxyServer(wxWindow* parent, int type,
                                                 const ProxyTypeFields& fields)
    : wxPanel(parent), m_proxy(type, fields) {
    // The initializer list has already put the type and its fields into m_proxy, so the type list
    // below can ask it for the starting selection. The edits are created empty because the
    // starting values are held by m_proxy, not by this constructor.
    auto* grid = MakeGrid();
    m_type = MakeChoice(this, {"None", "Socks4", "Socks5", "Http"}, m_proxy.Type());
    m_server =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(220, -1)));
    m_port = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                            wxTextValidator(wxFILTER_DIGITS));
    m_user = new wxTextCtrl(this, wxID_ANY);
    m_password = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD);
    AddRow(grid, this, "Pro&xy type:", m_type);
    AddRow(grid, this, "&Server:", m_server);
    AddRow(grid, this, "&Port:", m_port);
    AddRow(grid, this, "&User name:", m_user);
    AddRow(grid, this, "Pass&word:", m_password);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, 12);
    SetSizer(outer);
    // This must stay after all five controls are created: the member pointers are null until then,
    // and Attach receives them as they are at this moment.
    m_proxy.Attach({m_type, m_server, m_port, m_user, m_password});
}

void CPageOptionsProxyServer::ChooseType(int type) {
    m_proxy.ChooseType(type);
}

// ---- Options: External ---------------------------------------------------------------------

CPageOptionsExternalPrograms::CPageOptionsExternalPrograms(wxWindow* parent,
                                                           const std::string& compareTool)
    : wxPanel(parent) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Application for &comparing files:"), 0, wxBOTTOM, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_tool = new wxTextCtrl(this, wxID_ANY, WxText(compareTool), wxDefaultPosition,
                            FromDIP(wxSize(300, -1)));
    KeepEditText(*m_tool, compareTool);
    auto* browse = new wxButton(this, wxID_ANY, "&Browse...");
    row->Add(m_tool, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(browse);
    top->Add(row, 0, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 12);
    SetSizer(outer);
    // The dialog opens with the current text as its file name. Cancel leaves the edit as it was.
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Programs carry no extension here: every file is offered.
        wxFileDialog dialog(this, "Application for comparing files", wxEmptyString,
                            m_tool->GetValue(), "All Files (*)|*", wxFD_OPEN);
        if (dialog.ShowModal() == wxID_OK) {
            // ChangeValue replaces the text without sending a text event, unlike SetValue.
            m_tool->ChangeValue(dialog.GetPath());
        }
    });
}

std::string CPageOptionsExternalPrograms::CompareTool() const {
    return TextOf(m_tool);
}

// ---- Options sheet ---------------------------------------------------------------------

CPropertySheetOptions::CPropertySheetOptions(wxWindow* parent, COptionsSheetRules& rules)
    : m_rules(rules) {
    // The base class is built without a window, so Create has to come first; the buttons and the
    // book need the window it makes. LayoutDialog comes after the last AddPage because it sizes
    // the dialog to the pages it finds.
    Create(parent, wxID_ANY, "Options");
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    wxBookCtrlBase* book = GetBookCtrl();
    m_general = new CPageOptionsGeneral(book, rules);
    m_proxy = new CPageOptionsProxyServer(book, rules.Initial().proxyType, rules.Initial().proxy);
    m_external = new CPageOptionsExternalPrograms(book, rules.Initial().compareTool);
    // The order of these calls gives the pages their indexes: General 0, Proxy 1, External 2.
    // HelpIdOfPage is passed that index, so moving or inserting a page means changing that mapping
    // too.
    book->AddPage(m_general, "General", true);
    book->AddPage(m_proxy, "Proxy");
    book->AddPage(m_external, "External");
    LayoutDialog();
    // The selected page is read when help is asked for, not when the lambda is made, so the topic
    // follows the current tab. The Help button and the help key share this lambda.
    const auto help = [this] {
        ShowHelpTopicForDialog(COptionsSheetRules::HelpIdOfPage(GetBookCtrl()->GetSelection()),
                               HostWindowOf(this));
    };
    Bind(
        wxEVT_BUTTON, [help](wxCommandEvent&) { help(); }, wxID_HELP);
    BindHelpKey(this, help);
    // The handler does not skip the event, so the OK handling built into wx does not run after it.
    // OnOk therefore has to end the dialog itself.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

// Covers all three pages, including tabs the user never opened, because every page and its
// controls are created along with the dialog. It changes nothing and may be called before OK.
OptionsValues CPropertySheetOptions::Values() const {
    OptionsValues values;
    values.general = m_general->Values();
    values.proxyType = m_proxy->ProxyType();
    values.proxy = m_proxy->Fields();
    values.compareTool = m_external->CompareTool();
    return values;
}

// The values are read while the controls still exist and reach the rules before the modal loop
// ends, so code waiting on ShowModal finds the rules already called. EndModal is meant only for a
// dialog that is being shown modally.
void CPropertySheetOptions::OnOk() {
    m_rules.OnOk(Values());
    EndModal(wxID_OK);
}

// ---- File properties -----------------------------------------------------------------------

CPagePropertiesGeneral::CPagePropertiesGeneral(wxWindow* parent, const CSccFilePropertySheet& sheet)
    : wxPanel(parent) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* head = MakeGrid();
    m_name = new CTipEdit(this, wxID_ANY);
    m_name->SetMinSize(FromDIP(wxSize(320, -1)));
    AddRow(head, this, "Name:", m_name);
    // Adds one read-only row and remembers its edit under a key for FieldText. The key can differ
    // from the visible label because "Size:" and "Date:" each appear in two groups: the local size
    // is stored as "Local Size:", while plain "Size:" finds the one from the database.
    const auto field = [this](wxFlexGridSizer* grid, wxWindow* owner, const char* label,
                              const std::string& key, const std::string& text) {
        wxTextCtrl* edit = MakeReadOnly(owner, text);
        AddRow(grid, owner, label, edit);
        m_fields.emplace_back(key, edit);
    };
    field(head, this, "Type:", "Type:", sheet.type);
    top->Add(head, 0, wxEXPAND | wxBOTTOM, 8);

    auto* local = new wxStaticBoxSizer(wxVERTICAL, this, "Local Copy");
    auto* localGrid = MakeGrid();
    field(localGrid, local->GetStaticBox(),
          "Size:", "Local Size:", CSccFilePropertySheet::SizeText(sheet.localSize));
    field(localGrid, local->GetStaticBox(), "Date:", "Local Date:", sheet.localDate);
    local->Add(localGrid, 0, wxEXPAND | wxALL, 6);
    top->Add(local, 0, wxEXPAND | wxBOTTOM, 8);

    auto* latest = new wxStaticBoxSizer(wxVERTICAL, this, "Latest in VSS database");
    auto* latestGrid = MakeGrid();
    field(latestGrid, latest->GetStaticBox(), "Version:", "Version:", sheet.latestVersion);
    field(latestGrid, latest->GetStaticBox(),
          "Size:", "Size:", CSccFilePropertySheet::SizeText(sheet.latestSize));
    field(latestGrid, latest->GetStaticBox(), "Date:", "Date:", sheet.latestDate);
    latest->Add(latestGrid, 0, wxEXPAND | wxALL, 6);
    top->Add(latest, 0, wxEXPAND | wxBOTTOM, 8);

    top->Add(new wxStaticText(this, wxID_ANY, "Comment:"), 0, wxBOTTOM, 4);
    wxTextCtrl* comment = MakeReadOnly(this, sheet.comment, true);
    // The comment box sits outside the grids under its own label, so it does not go through the
    // field lambda and is registered here by hand. Without this, FieldText("Comment:") would
    // return an empty string.
    m_fields.emplace_back("Comment:", comment);
    top->Add(comment, 1, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 12);
    SetSizer(outer);
    // The tooltip needs the edit's size: set once the page is laid out.
    CallAfter([this, name = sheet.name] { m_name->SetTextWithTip(name); });
    // The text is also set right away, so the name can be read before the queued call runs. That
    // call holds its own copy of the name and does not need the sheet for it.
    SetEditText(*m_name, sheet.name);
}

// The name is handled first because its edit is not in m_fields. Other labels are searched in
// order and the first match wins. An unknown label gives an empty string, which looks the same as
// a field without text.
std::string CPagePropertiesGeneral::FieldText(const std::string& label) const {
    if (label == "Name:") {
        return EditText(*m_name);
    }
    for (const auto& [name, edit] : m_fields) {
        if (name == label) {
            return EditText(*edit);
        }
    }
    return {};
}

CPagePropertiesCheckOutStatus::CPagePropertiesCheckOutStatus(
    wxWindow* parent, const CCheckOutStatusEntryArray& entries)
    : wxPanel(parent), m_entries(entries) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(130, 180)));
    // Rows go in unsorted, one for each entry, so a row number is also the index into m_entries.
    // Giving this list wxLB_SORT would make ShowEntry show the wrong user's details. A user with
    // two entries gets two rows.
    for (const CCheckOutStatusEntry& entry : entries) {
        m_list->Append(WxText(entry.user));
    }
    top->Add(m_list, 0, wxEXPAND | wxRIGHT, 10);
    auto* grid = MakeGrid();
    m_name = new CTipEdit(this, wxID_ANY);
    m_project = new CTipEdit(this, wxID_ANY);
    m_version = MakeReadOnly(this, {});
    m_date = MakeReadOnly(this, {});
    m_comment = MakeReadOnly(this, {}, true);
    m_name->SetMinSize(FromDIP(wxSize(220, -1)));
    AddRow(grid, this, "Name:", m_name);
    AddRow(grid, this, "Project:", m_project);
    AddRow(grid, this, "Version:", m_version);
    AddRow(grid, this, "Date:", m_date);
    grid->Add(new wxStaticText(this, wxID_ANY, "Comment:"), 0, wxALIGN_TOP | wxTOP, 4);
    grid->Add(m_comment, 1, wxEXPAND);
    top->Add(grid, 1, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 12);
    SetSizer(outer);
    // Selecting a row from code sends no list event, so the first entry has to be shown
    // explicitly. With no entries the detail fields stay blank.
    if (!entries.empty()) {
        m_list->SetSelection(0);
        ShowEntry(0);
    }
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowEntry(m_list->GetSelection()); });
}

// An index outside the entries is ignored and the details on display stay. With three entries, 0
// to 2 are shown, while -1 (no selection) and 3 return at once.
void CPagePropertiesCheckOutStatus::ShowEntry(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) {
        return;
    }
    // The details are stored before the controls are filled, so Shown() returns the same texts
    // that the fields are given.
    m_shown = CSccFilePropertySheet::DetailsOf(m_entries[static_cast<std::size_t>(index)]);
    m_name->SetTextWithTip(m_shown.name);
    m_project->SetTextWithTip(m_shown.project);
    SetEditText(*m_version, m_shown.version);
    SetEditText(*m_date, m_shown.date);
    SetEditText(*m_comment, m_shown.comment);
}

CPagePropertiesNoCheckOut::CPagePropertiesNoCheckOut(wxWindow* parent) : wxPanel(parent) {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(new wxStaticText(this, wxID_ANY, "Not checked out."), 0, wxALL, 12);
    SetSizer(outer);
}

CPagePropertiesLinks::CPagePropertiesLinks(wxWindow* parent, const CSccFilePropertySheet& sheet)
    : wxPanel(parent) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, WxText(sheet.linksHeading)), 0, wxBOTTOM, 6);
    // The list sorts itself, so a row number here does not match the position in sharingProjects.
    // The horizontal scroll bar is for project paths wider than the box.
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(300, 180)), 0, nullptr,
                           wxLB_SORT | wxLB_HSCROLL);
    for (const std::string& project : sheet.sharingProjects) {
        m_list->Append(WxText(project));
    }
    // Selecting row 0 of an empty list would trip a wx assertion, so the count is checked first.
    if (m_list->GetCount() > 0) {
        m_list->SetSelection(0);
    }
    top->Add(m_list, 1, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 12);
    SetSizer(outer);
}

CPropertySheetFileProperty::CPropertySheetFileProperty(wxWindow* parent,
                                                       const CSccFilePropertySheet& sheet) {
    Create(parent, wxID_ANY, WxText(sheet.caption));
    // Information only: one Close button, which ends the sheet as OK.
    CreateButtons(wxOK | wxHELP);
    // The button is looked up by its id among the dialog's children. If there is none, or it is
    // not a wxButton, the cast gives null and the label stays unchanged.
    if (auto* close = dynamic_cast<wxButton*>(FindWindow(wxID_OK))) {
        close->SetLabel("Close");
    }
    // There is no Cancel button for Escape to press, so Escape is tied to the Close button.
    SetEscapeId(wxID_OK);
    wxBookCtrlBase* book = GetBookCtrl();
    m_general = new CPagePropertiesGeneral(book, sheet);
    book->AddPage(m_general, "General", true);
    // Both branches add a page with the same title, so Links is at index 2 either way and the
    // index HelpId passes on keeps its meaning. m_checkOut stays null in the first branch.
    if (sheet.checkOuts.empty()) {
        book->AddPage(new CPagePropertiesNoCheckOut(book), "Check Out Status");
    } else {
        m_checkOut = new CPagePropertiesCheckOutStatus(book, sheet.checkOuts);
        book->AddPage(m_checkOut, "Check Out Status");
    }
    m_links = new CPagePropertiesLinks(book, sheet);
    book->AddPage(m_links, "Links");
    LayoutDialog();
    const auto help = [this] { ShowHelpTopicForDialog(HelpId(), HostWindowOf(this)); };
    Bind(
        wxEVT_BUTTON, [help](wxCommandEvent&) { help(); }, wxID_HELP);
    BindHelpKey(this, help);
}

// Uses the index of the selected page: 0 for General, 1 for Check Out Status, 2 for Links.
unsigned CPropertySheetFileProperty::HelpId() const {
    return CSccFilePropertySheet::HelpIdOfPage(GetBookCtrl()->GetSelection());
}

}  // namespace qst::scc
