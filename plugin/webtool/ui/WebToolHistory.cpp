// The web-tool plug-in's history windows, File Details, and the History and Get options.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ui/DateField.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HistoryImages.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "plugin/webtool/ui/WebToolWindows.h"

namespace qst::webtool {
namespace {

// An invalid date is shown as the present moment. The two types count months differently, March
// being 3 in COleDateTime and 2 in wxDateTime, whose constructor also takes the day first and the
// year third.
wxDateTime ToWx(const platform::COleDateTime& date) {
    if (!date.IsValid()) {
        return wxDateTime::Now();
    }
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(date.GetDay()),
                      static_cast<wxDateTime::Month>(date.GetMonth() - 1), date.GetYear(),
                      static_cast<wxDateTime::wxDateTime_t>(date.GetHour()),
                      static_cast<wxDateTime::wxDateTime_t>(date.GetMinute()),
                      static_cast<wxDateTime::wxDateTime_t>(date.GetSecond()));
}

// The picked day with the time of day the options had.
platform::COleDateTime FromWx(const wxDateTime& day, const platform::COleDateTime& time) {
    // The month goes back up by one. 7 May picked over an old value of 2 May 09:30 gives 7 May
    // 09:30, and an invalid old value gives midnight. An invalid date that ToWx showed as now and
    // the user left alone is therefore stored as today at 00:00:00.
    return platform::COleDateTime(day.GetYear(), static_cast<int>(day.GetMonth()) + 1, day.GetDay(),
                                  time.IsValid() ? time.GetHour() : 0,
                                  time.IsValid() ? time.GetMinute() : 0,
                                  time.IsValid() ? time.GetSecond() : 0);
}

// An index outside the items leaves the choice empty, and GetSelection then answers wxNOT_FOUND.
// With four items, 3 selects the last one, while 4 and -1 select nothing.
wxChoice* MakeChoice(wxWindow* parent, wxWindowID id, std::initializer_list<const char*> items,
                     int selection) {
    auto* choice = new wxChoice(parent, id);
    for (const char* item : items) {
        choice->Append(item);
    }
    if (selection >= 0 && static_cast<unsigned>(selection) < choice->GetCount()) {
        choice->SetSelection(selection);
    }
    return choice;
}

}  // namespace

// ---- History Options ------------------------------------------------------------------

CHistoryOptionsDialog::CHistoryOptionsDialog(wxWindow* parent, bool project,
                                             CHistoryOptions& options)
    : CDialogBase(parent, wxID_ANY, "History Options"), m_options(options) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // These two boxes exist for the history of a project. For a file they are not created, and
    // OnOk tells the cases apart by a null m_files. They are made as a pair, so that one test
    // covers m_recursive too.
    if (project) {
        m_files = new wxCheckBox(this, 6042, "&Include file histories");
        m_files->SetValue(options.includeFileHistories != 0);
        m_recursive = new wxCheckBox(this, 6041, "&Recursive");
        m_recursive->SetValue(options.recursive != 0);
        top->Add(m_files, 0, wxLEFT | wxRIGHT | wxTOP, 12);
        top->Add(m_recursive, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    }
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    m_from = new CDateField(this, 1108, ToWx(options.from));
    m_to = new CDateField(this, 1109, ToWx(options.to));
    m_user = new wxTextCtrl(this, 1110, WxText(options.userFilter));
    KeepEditText(*m_user, options.userFilter);
    grid->Add(new wxStaticText(this, wxID_ANY, "&From:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_from, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_to, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&User:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_user, 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Cancel")}), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    BindWebToolHelp(this, project ? 6013 : 1060);
}

// The options change here, on OK, so Cancel leaves them as they were. The old date goes into
// FromWx for its time of day and is read before the new one replaces it.
void CHistoryOptionsDialog::OnOk() {
    m_options.from = FromWx(m_from->GetValue(), m_options.from);
    m_options.to = FromWx(m_to->GetValue(), m_options.to);
    m_options.userFilter = TextOf(m_user);
    if (m_files != nullptr) {
        m_options.includeFileHistories = m_files->GetValue() ? 1 : 0;
        m_options.recursive = m_recursive->GetValue() ? 1 : 0;
    }
    EndModal(wxID_OK);
}

// ---- Get options ----------------------------------------------------------------------

CGetOptionsDialog::CGetOptionsDialog(wxWindow* parent, CGetOptionsRules& rules)
    : CDialogBase(parent, wxID_ANY, WxText(rules.Caption())), m_rules(rules) {
    const CGetOptionsForm& initial = m_rules.Initial();
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* toRow = new wxBoxSizer(wxHORIZONTAL);
    toRow->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL);
    m_to =
        new wxTextCtrl(this, 6044, WxText(initial.to), wxDefaultPosition, FromDIP(wxSize(300, -1)));
    KeepEditText(*m_to, initial.to);
    toRow->Add(m_to, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    auto* browse = new wxButton(this, 6017, "&Browse...");
    toRow->Add(browse, 0, wxLEFT, 6);
    top->Add(toRow, 0, wxEXPAND | wxALL, 12);
    m_recursive = new wxCheckBox(this, 6041, "&Recursive");
    m_recursive->SetValue(initial.recursive != 0);
    m_makeWritable = new wxCheckBox(this, 6046, "Make &writable");
    m_makeWritable->SetValue(initial.makeWritable != 0);
    top->Add(m_recursive, 0, wxLEFT | wxRIGHT, 12);
    top->Add(m_makeWritable, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    // In file mode the box is hidden but still exists, so Form goes on returning its initial
    // value. Hiding it before SetSizerAndFit keeps the layout from reserving room for it.
    m_recursive->Show(!m_rules.FileMode());
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    // In these three lists the position of a text is its value: Form returns the index, so "Skip"
    // in the second list is writableIndex 2. A text inserted before others would shift the meaning
    // of the indexes the rules work with.
    m_fileTime =
        MakeChoice(this, 6049, {"Current", "Modification", "Check In"}, initial.fileTimeIndex);
    m_writable = MakeChoice(this, 6047, {"Ask", "Replace", "Skip", "Merge"}, initial.writableIndex);
    m_endOfLine = MakeChoice(this, 6048, {"Mac (\\r)", "Unix (\\n)", "Windows (\\r\\n)"},
                             initial.endOfLineIndex);
    grid->Add(new wxStaticText(this, wxID_ANY, "Set file &time:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_fileTime);
    grid->Add(new wxStaticText(this, wxID_ANY, "Replace wr&itable files:"), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(m_writable);
    grid->Add(new wxStaticText(this, wxID_ANY, "&End-of-Line terminator:"), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(m_endOfLine);
    top->Add(grid, 0, wxALL, 12);
    m_shiftOnly = new wxCheckBox(this, 6050, "Only show this &dialog when the Shift key is down");
    m_shiftOnly->SetValue(initial.shiftOnly != 0);
    top->Add(m_shiftOnly, 0, wxLEFT | wxRIGHT, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Close"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    // Cancelling the folder dialog leaves the target as typed.
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxDirDialog dialog(this, "Select folder", wxEmptyString,
                           wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
        if (dialog.ShowModal() == wxID_OK) {
            OnBrowsed(dialog.GetPath().utf8_string());
        }
    });
    BindWebToolHelp(this, 6015);
}

CGetOptionsForm CGetOptionsDialog::Form() const {
    CGetOptionsForm form;
    form.to = TextOf(m_to);
    form.makeWritable = m_makeWritable->GetValue() ? 1 : 0;
    form.shiftOnly = m_shiftOnly->GetValue() ? 1 : 0;
    form.endOfLineIndex = m_endOfLine->GetSelection();
    form.writableIndex = m_writable->GetSelection();
    form.fileTimeIndex = m_fileTime->GetSelection();
    form.recursive = m_recursive->GetValue() ? 1 : 0;
    return form;
}

// The field shows what the rules make of the folder, which may differ from the path picked.
void CGetOptionsDialog::OnBrowsed(const std::string& folder) {
    SetEditText(*m_to, m_rules.OnBrowse(folder));
}

// The answers go into the rules object. The history windows create it before the dialog and hand
// it to the get once the dialog has ended with OK.
void CGetOptionsDialog::OnOk() {
    m_rules.OnOk(Form());
    EndModal(wxID_OK);
}

// ---- History windows ----------------------------------------------------------------------

CHistoryDialogBase::CHistoryDialogBase(wxWindow* parent, const std::string& caption,
                                       HistoryWindowPlace& place, unsigned helpId)
    : CDialogBase(parent, wxID_ANY, WxText(caption), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      m_place(place) {
    // The heading, list and buttons are still missing at this point. They come from Build, which
    // the derived constructor calls once its own m_rules is set.
    BindWebToolHelp(this, helpId);
}

// Windows of one kind share the place. A maximised window changes the flag alone and keeps the
// older rectangle, since its present one is that of the maximised state. With 700 by 500 at 100,
// 80 stored, the next window opens there and is then maximised.
CHistoryDialogBase::~CHistoryDialogBase() {
    // The next window of this kind opens where and how this one was.
    m_place.maximised = IsMaximized();
    if (!m_place.maximised) {
        const wxRect rect = GetRect();
        m_place = {rect.x, rect.y, rect.width, rect.height, false};
    }
}

// A derived constructor calls this first, then adds its own buttons to ButtonColumn() and ends
// with FinishLayout, which appends the bottom row and sizes the window. The number of rows is
// fixed here; FillRows and the details window both rely on it.
void CHistoryDialogBase::Build(const std::string& heading, const std::vector<const char*>& columns,
                               std::size_t rows, int images) {
    m_rows = rows;
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_heading = new wxStaticText(this, 1097, WxText(heading));
    top->Add(m_heading, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_list =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(560, 280)), wxLC_REPORT);
    // The pictures the other clients show: the file history's pin (kHistoryRowPinned) and
    // tag (kHistoryRowLabelled), the project history's tag alone.
    m_list->AssignImageList(
        images > 1 ? MakeHistoryImageList(*this, {HistoryRowImage::pin, HistoryRowImage::tag})
                   : MakeHistoryImageList(*this, {HistoryRowImage::tag}),
        wxIMAGE_LIST_SMALL);
    int index = 0;
    for (const char* title : columns) {
        m_list->InsertColumn(index++, title);
    }
    middle->Add(m_list, 1, wxEXPAND);
    m_buttons = new wxBoxSizer(wxVERTICAL);
    m_details = new wxButton(this, 1033, "&Details");
    m_get = new wxButton(this, 1034, "&Get");
    m_buttons->Add(m_details, 0, wxEXPAND | wxBOTTOM, 6);
    m_buttons->Add(m_get, 0, wxEXPAND | wxBOTTOM, 6);
    middle->Add(m_buttons, 0, wxLEFT, 10);
    top->Add(middle, 1, wxEXPAND | wxALL, 12);
    // Set without fitting, because more buttons are still to come; FinishLayout does the fitting.
    SetSizer(top);
    FillRows();

    // UpdateButtons belongs to the derived window and may use buttons that it has not created yet.
    // No row may be selected before the derived constructor has made them.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
    // The columns wait until the size event is over, when the list has its new client width. Skip
    // lets the list handle the event itself.
    m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { LayoutColumns(); });
    });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
}

void CHistoryDialogBase::FinishLayout() {
    // Close ends the window as OK, and so does Escape.
    auto* close = new wxButton(this, wxID_OK, "Close");
    GetSizer()->Add(CreateButtonRow({close, new wxButton(this, wxID_HELP, "&Help")}), 0,
                    wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    close->SetDefault();
    SetEscapeId(wxID_OK);
    // SetSizeHints makes the fitted size the minimum, and GetMinSize reads it back below. A fit of
    // 620 by 380 ends as a minimum of 620 by 400.
    GetSizer()->SetSizeHints(this);
    LayoutColumns();
    // Never smaller than its controls need, nor than a usable list.
    const wxSize best = GetMinSize();
    SetMinSize(wxSize(std::max(best.x, 400), std::max(best.y, 400)));
    if (!m_place.IsEmpty()) {
        // Where the last window of its kind was, as large as then, but on the screen.
        RestorePlacement(*this, wxRect(m_place.x, m_place.y, m_place.width, m_place.height));
    } else {
        SetSize(GetMinSize());
        CentreOnParent();
    }
    ReadyFirstShowing(*this);
    // Maximising comes after the placement, so that the window has an ordinary size and position
    // to return to when the user restores it.
    if (m_place.maximised) {
        Maximize();
    }
}

// Columns before the last get their automatic width plus 8, and at least 40. The last one takes
// the rest of the list unless its own fitted width is larger. In a list 540 wide with 290 used, a
// fitted width of 200 gives 250, and one of 300 gives 300.
void CHistoryDialogBase::LayoutColumns() {
    const int columns = m_list->GetColumnCount();
    int used = 0;
    for (int column = 0; column + 1 < columns; ++column) {
        m_list->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
        const int chosen = std::max(m_list->GetColumnWidth(column) + FromDIP(8), FromDIP(40));
        m_list->SetColumnWidth(column, chosen);
        used += chosen;
    }
    if (columns > 0) {
        const int last = columns - 1;
        m_list->SetColumnWidth(last, wxLIST_AUTOSIZE_USEHEADER);
        const int fitted = m_list->GetColumnWidth(last) + FromDIP(8);
        m_list->SetColumnWidth(last, std::max(m_list->GetClientSize().GetWidth() - used, fitted));
    }
}

// Rebuilds the list, which drops the selection along with the old items. Rows go in by number and
// are not sorted, so an item's index is its row; SelectedRows depends on that. Texts must give at
// least one string for a row, since at(0) throws on an empty vector.
void CHistoryDialogBase::FillRows() {
    m_list->DeleteAllItems();
    for (std::size_t row = 0; row < m_rows; ++row) {
        const std::vector<std::string> texts = Texts(row);
        const long item =
            m_list->InsertItem(static_cast<long>(row), WxText(texts.at(0)), Image(row));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), WxText(texts[column]));
        }
        m_list->SetItemData(item, static_cast<long>(row));
    }
    LayoutColumns();
}

std::vector<std::size_t> CHistoryDialogBase::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (const long item : SelectedItems(*m_list)) {
        rows.push_back(static_cast<std::size_t>(item));
    }
    return rows;
}

// The details window calls this as the user steps from row to row. The buttons are updated here as
// well, so they are right even if the selection stays the same and the list sends no event.
void CHistoryDialogBase::SelectRows(const std::vector<std::size_t>& rows) {
    SelectOnlyItems(*m_list, rows);
    UpdateButtons();
}

// m_busy keeps a second command from starting while one is running, because a modal dialog goes on
// handling events; the get, diff and pin handlers test the same flag. With several rows selected
// the details open on the last, and stepping there reduces the selection here to the row shown.
void CHistoryDialogBase::OnDetails() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.empty()) {
        return;
    }
    m_busy = true;
    CFileDetailsDialog details(
        this, [this](std::size_t row) { return DetailsOf(row); }, rows.back(), m_rows,
        [this](std::size_t row) { SelectRows({row}); });
    details.ShowModal();
    m_busy = false;
}

// A zero answer or an empty list of paths ends the export without a message. The first path is the
// one used.
void CHistoryDialogBase::OnExport() {
    std::vector<std::string> paths;
    if (PromptForReportFile("Text Documents(*.txt)|*.txt||", false, paths, false, "") == 0 ||
        paths.empty()) {
        return;
    }
    static_cast<void>(Export(paths.front()));
}

CFileHistoryDialog::CFileHistoryDialog(wxWindow* parent, CFileHistoryRules& rules)
    : CHistoryDialogBase(parent, rules.Caption(), CFileHistoryRules::Place(), 1008),
      m_rules(rules) {
    Build(m_rules.Heading(), {"Version", "User", "Date", "Action"}, m_rules.Data().entries.size(),
          2);
    m_diff = new wxButton(this, 1035, "D&iff");
    m_pin = new wxButton(this, 1036, WxText(m_rules.PinButtonText()));
    auto* exportButton = new wxButton(this, 6082, "&Export...");
    for (wxButton* button : {m_diff, m_pin, exportButton}) {
        ButtonColumn()->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
    }
    FinishLayout();
    // Selecting ends in UpdateButtons, so it has to wait until m_diff and m_pin exist. For an
    // empty history the direct call below still sets the buttons.
    if (List()->GetItemCount() > 0) {
        SelectRows({0});
    }
    UpdateButtons();
    GetButton()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_diff->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDiff(); });
    m_pin->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPin(); });
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
}

// The rules decide by how many rows are selected, not by which ones.
void CFileHistoryDialog::UpdateButtons() {
    const HistoryButtons buttons = m_rules.Buttons(SelectedRows().size());
    DetailsButton()->Enable(buttons.details);
    GetButton()->Enable(buttons.get);
    m_diff->Enable(buttons.diff);
    m_pin->Enable(buttons.pin);
}

// Works on exactly one row. The state of the Shift key at this moment helps to decide whether the
// options are asked for; without that dialog the rules get a null pointer in their place. The
// window is disabled just while the rules work, so a cancelled dialog leaves nothing to enable.
void CFileHistoryDialog::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.size() != 1) {
        return;
    }
    m_busy = true;
    if (CFileHistoryRules::GetNeedsOptions(wxGetKeyState(WXK_SHIFT))) {
        // Declared before the dialog, which refers to it while open, and still needed for the get
        // after the dialog has closed.
        CGetOptionsRules options = m_rules.MakeGetOptions();
        CGetOptionsDialog dialog(this, options);
        if (dialog.ShowModal() == wxID_OK) {
            Disable();
            m_rules.OnGet(rows[0], &options, HostWindowOf(this));
            Enable();
        }
    } else {
        Disable();
        m_rules.OnGet(rows[0], nullptr, HostWindowOf(this));
        Enable();
    }
    Raise();
    m_busy = false;
}

void CFileHistoryDialog::OnDiff() {
    if (m_busy) {
        return;
    }
    m_busy = true;
    m_rules.OnDiff(SelectedRows(), HostWindowOf(this));
    m_busy = false;
}

// Acts on the first selected row. A success can change the button's text and the pictures in the
// list, so both are renewed. The refill drops the selection, and rows, read before it, puts it
// back. After a failure the list is left alone.
void CFileHistoryDialog::OnPin() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.empty()) {
        return;
    }
    m_busy = true;
    Disable();
    if (m_rules.OnPin(rows[0], HostWindowOf(this))) {
        m_pin->SetLabel(WxText(m_rules.PinButtonText()));
        FillRows();
        SelectRows(rows);
    }
    Enable();
    Raise();
    m_busy = false;
}

bool CFileHistoryDialog::Export(const std::string& path) {
    std::string message;
    return m_rules.OnExport(path, message);
}

CProjectHistoryDialog::CProjectHistoryDialog(wxWindow* parent, CProjectHistoryRules& rules)
    : CHistoryDialogBase(parent, rules.Caption(), CProjectHistoryRules::Place(), 6014),
      m_rules(rules) {
    Build(m_rules.Heading(), {"Name", "User", "Date", "Action"}, m_rules.Data().entries.size(), 1);
    auto* exportButton = new wxButton(this, 6082, "&Export...");
    ButtonColumn()->Add(exportButton, 0, wxEXPAND | wxBOTTOM, 6);
    FinishLayout();
    if (List()->GetItemCount() > 0) {
        SelectRows({0});
    }
    UpdateButtons();
    GetButton()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
}

// Here the rules get the selected rows themselves, not just their number as in the file history,
// so the kind of entry can count too.
void CProjectHistoryDialog::UpdateButtons() {
    const HistoryButtons buttons = m_rules.Buttons(SelectedRows());
    DetailsButton()->Enable(buttons.details);
    GetButton()->Enable(buttons.get);
}

// This window asks for the options at every get, whatever the Shift key, so the rules take them by
// reference and not as a pointer that may be null.
void CProjectHistoryDialog::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (m_busy || rows.size() != 1) {
        return;
    }
    m_busy = true;
    CGetOptionsRules options = m_rules.MakeGetOptions();
    CGetOptionsDialog dialog(this, options);
    if (dialog.ShowModal() == wxID_OK) {
        Disable();
        m_rules.OnGet(rows[0], options, HostWindowOf(this));
        Enable();
        Raise();
    }
    m_busy = false;
}

bool CProjectHistoryDialog::Export(const std::string& path) {
    std::string message;
    return m_rules.OnExport(path, message);
}

// ---- File Details ---------------------------------------------------------------------------

CFileDetailsDialog::CFileDetailsDialog(wxWindow* parent,
                                       std::function<HistoryDetails(std::size_t)> details,
                                       std::size_t row, std::size_t rows,
                                       std::function<void(std::size_t)> selectRow)
    : CDialogBase(parent, wxID_ANY, "File Details"),
      m_details(std::move(details)),
      m_row(row),
      m_rows(rows),
      m_selectRow(std::move(selectRow)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    // The fields are created in the order in which ShowRow lists its values; the sixth one holds
    // the action. A field added here needs its value at the same position there, or ShowRow would
    // read past its array.
    for (const char* label :
         {"Item:", "Version:", "Date:", "User:", "Label:", "", "Comment:", "Label comment:"}) {
        const bool multi =
            std::string(label) == "Comment:" || std::string(label) == "Label comment:";
        auto* edit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    multi ? FromDIP(wxSize(320, 60)) : FromDIP(wxSize(320, -1)),
                                    wxTE_READONLY | (multi ? wxTE_MULTILINE : 0));
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0,
                  multi ? wxALIGN_TOP : wxALIGN_CENTER_VERTICAL);
        grid->Add(edit, 1, wxEXPAND);
        m_fields.emplace_back(label, edit);
    }
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    auto* close = new wxButton(this, wxID_OK, "Close");
    m_next = new wxButton(this, 1114, "&Next");
    m_previous = new wxButton(this, 4, "&Previous");
    top->Add(CreateButtonRow({m_next, m_previous, close, new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    close->SetDefault();
    SetSizerAndFit(top);
    CentreOnParent();
    ShowRow();
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevious(); });
    BindWebToolHelp(this, 1061);
}

// The details are fetched again through the callback at each step, so none are kept from the row
// before. The buttons then follow the new position.
void CFileDetailsDialog::ShowRow() {
    const HistoryDetails details = m_details(m_row);
    const std::string values[] = {details.item,    details.version,     details.date,
                                  details.user,    details.label,       details.action,
                                  details.comment, details.labelComment};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        SetEditText(*m_fields[i].second, values[i]);
    }
    const DetailsButtons buttons = DetailsButtonsFor(m_row, m_rows);
    m_next->Enable(buttons.next);
    m_previous->Enable(buttons.previous);
}

// Next goes up the list, say from row 3 to row 2. The check stands before the step because row
// numbers are unsigned, and going below 0 would wrap round to a huge one. The history window
// selects the new row before its details appear here.
void CFileDetailsDialog::OnNext() {
    if (!DetailsButtonsFor(m_row, m_rows).next) {
        return;
    }
    --m_row;
    m_selectRow(m_row);
    ShowRow();
}

// Previous goes down the list, from row 2 to row 3, with the same order of check, step, selection
// and display.
void CFileDetailsDialog::OnPrevious() {
    if (!DetailsButtonsFor(m_row, m_rows).previous) {
        return;
    }
    ++m_row;
    m_selectRow(m_row);
    ShowRow();
}

// Finds a field by its label and returns the text it shows now. An unknown label gives an empty
// string, which the caller cannot tell from a field with nothing in it.
std::string CFileDetailsDialog::FieldText(const std::string& label) const {
    for (const auto& [name, edit] : m_fields) {
        if (name == label) {
            return TextOf(edit);
        }
    }
    return {};
}

}  // namespace qst::webtool
