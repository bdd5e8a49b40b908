/*
 * Runs three dialogs over history data: the options for a history query, a viewer that steps
 * through entries, and a comparison of a server version with a local file. The options dialog
 * works on its own copy of the state, moved to and from the controls by ReadControls and
 * WriteControls; only an accepted OnOk stores it in the caller's remembered options and computes
 * the period. The viewer keeps a pointer to the caller's entries and an index, and each step
 * refills the fields and moves the owner list's selection. The comparison dialog locks itself
 * around a callback, and while locked its Close button asks for cancellation instead of closing.
 */
#include "explorer/dialogs/HistoryDialogs.h"

#include "client/foundation/ui/DateField.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/LoginDialogs.h"

namespace qst {
namespace {

using platform::COleDateTime;

// An invalid date becomes today, so that a picker has a real date to show. wxDateTime counts
// months from 0 while COleDateTime counts from 1, hence the minus one: month 3 becomes 2, which is
// wxDateTime::Mar.
wxDateTime ToWx(const COleDateTime& date) {
    if (!date.IsValid()) {
        return wxDateTime::Today();
    }
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(date.GetDay()),
                      static_cast<wxDateTime::Month>(date.GetMonth() - 1), date.GetYear(),
                      static_cast<wxDateTime::wxDateTime_t>(date.GetHour()),
                      static_cast<wxDateTime::wxDateTime_t>(date.GetMinute()),
                      static_cast<wxDateTime::wxDateTime_t>(date.GetSecond()));
}

// The inverse of ToWx for valid dates: the month goes back from 0-based to 1-based, so 2 becomes
// 3. An invalid date stays invalid here and is not replaced by today.
COleDateTime FromWx(const wxDateTime& date) {
    if (!date.IsValid()) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        return invalid;
    }
    return {date.GetYear(),   static_cast<int>(date.GetMonth()) + 1,
            date.GetDay(),    date.GetHour(),
            date.GetMinute(), date.GetSecond()};
}

// The Help button; it and F1 ask for helpId's topic.
wxButton* MakeHelpButton(wxDialog* dialog, int helpId) {
    // The button carries the topic in its own handler, and the handler does not skip the event, so
    // pressing Help leaves the dialog open.
    auto* help = new wxButton(dialog, wxID_HELP, "&Help");
    help->Bind(wxEVT_BUTTON, [helpId](wxCommandEvent&) { SendHelpRequest(helpId, 0); });
    BindF1ToHelpButton(*dialog);
    return help;
}

}  // namespace

// ---- History Options -----------------------------------------------------------------------

CDialogHistoryOptions::CDialogHistoryOptions(wxWindow* parent, bool projectForm,
                                             FrameHistoryOptions& remembered, bool recursiveSetting)
    : CDialogBase(parent, wxID_ANY,
                  projectForm ? kProjectHistoryOptionsCaption : kHistoryOptionsCaption),
      m_projectForm(projectForm),
      m_remembered(remembered),
      m_state(LoadHistoryOptions(remembered, projectForm, recursiveSetting)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // These two boxes exist in the project form alone and stay null in the file form, so code that
    // uses them must test m_projectForm first, as ReadControls and WriteControls do.
    if (projectForm) {
        m_recursive = new wxCheckBox(this, wxID_ANY, "&Recursive");
        m_includeFiles = new wxCheckBox(this, wxID_ANY, "&Include file history");
        top->Add(m_recursive, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        top->Add(m_includeFiles, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    }
    m_includeLabels = new wxCheckBox(this, wxID_ANY, "Include &Labels:");
    m_labelsOnly = new wxCheckBox(this, wxID_ANY, "Labels &Only");
    top->Add(m_includeLabels, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    // Indented under Include Labels.
    top->Add(m_labelsOnly, 0, wxLEFT | wxTOP, 4);
    // A sizer item has one border width for all its chosen sides. The flag is cut down to the left
    // side before the width becomes 30, otherwise the same 30 pixels would also open above the
    // box.
    top->GetItem(m_labelsOnly)->SetFlag(wxLEFT);
    top->GetItem(m_labelsOnly)->SetBorder(30);

    // The radio buttons are the dialog's own children, so that they form one group.
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Date Range");
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    // The access key differs by form because R is already taken by the Recursive box in the
    // project form; the range choice uses C there.
    const char* rangeLabel = projectForm ? "In&clude range:" : "Include &range:";
    const char* labels[] = {"Do &not filter by date", "On or &before", "On or &after", rangeLabel,
                            "Include &past"};
    // A radio button's index is the value kept in m_state.dateFilter: 0 no filter, 1 before, 2
    // after, 3 range, 4 past days. Reordering the labels would change the meaning of stored
    // choices. wxRB_GROUP on the first button starts the group that the following four join, which
    // makes them exclude one another.
    for (int choice = 0; choice < 5; ++choice) {
        m_radios[choice] = new wxRadioButton(this, wxID_ANY, labels[choice], wxDefaultPosition,
                                             wxDefaultSize, choice == 0 ? wxRB_GROUP : 0);
    }
    m_before = new CDateField(this, wxID_ANY, wxDefaultDateTime);
    m_after = new CDateField(this, wxID_ANY, wxDefaultDateTime);
    m_from = new CDateField(this, wxID_ANY, wxDefaultDateTime);
    m_to = new CDateField(this, wxID_ANY, wxDefaultDateTime);
    grid->Add(m_radios[0], 0, wxALIGN_CENTER_VERTICAL);
    // The grid fills its two columns in the order of the Add calls, so a row with a radio button
    // alone needs a spacer for its second cell. Without it the next radio button would land in the
    // picker column.
    grid->AddSpacer(0);
    grid->Add(m_radios[1], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_before, 0, wxALIGN_RIGHT);
    grid->Add(m_radios[2], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_after, 0, wxALIGN_RIGHT);
    grid->Add(m_radios[3], 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "&From:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 20);
    grid->Add(m_from, 0, wxALIGN_RIGHT);
    grid->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 20);
    grid->Add(m_to, 0, wxALIGN_RIGHT);
    box->Add(grid, 0, wxEXPAND | wxALL, 6);
    auto* past = new wxBoxSizer(wxHORIZONTAL);
    past->Add(m_radios[4], 0, wxALIGN_CENTER_VERTICAL);
    // The validator keeps out typed characters other than digits, but an empty or unsuitable
    // number can still stand here; OnOk decides whether the count is accepted.
    m_days = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                            FromDIP(wxSize(60, -1)), 0, wxTextValidator(wxFILTER_DIGITS));
    m_spin = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxSP_VERTICAL | wxSP_ARROW_KEYS);
    m_spin->SetRange(kHistoryMinDays, kHistoryMaxDays);
    past->Add(m_days, 0, wxLEFT, 8);
    past->Add(m_spin, 0, wxEXPAND);
    past->Add(new wxStaticText(this, wxID_ANY, "Days"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    box->Add(past, 0, wxALL, 6);
    top->Add(box, 0, wxEXPAND | wxALL, 10);

    auto* userRow = new wxBoxSizer(wxHORIZONTAL);
    userRow->Add(new wxStaticText(this, wxID_ANY, "&User:"), 0, wxALIGN_CENTER_VERTICAL);
    m_user = new wxTextCtrl(this, wxID_ANY);
    userRow->Add(m_user, 1, wxLEFT, 8);
    top->Add(userRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    wxButton* help =
        MakeHelpButton(this, projectForm ? kProjectHistoryOptionsHelpId : kHistoryOptionsHelpId);
    top->Add(CreateButtonRow({ok, cancel, help}), 0, wxEXPAND | wxALL, 10);
    ok->SetDefault();
    // The pickers' dates are set before the fit: their width follows the date they show.
    m_labelsOnly->Enable(m_state.includeLabels);
    // The initial state is already loaded by the member initializers, so the controls can be
    // filled here. This comes before the handlers are bound and before the sizer measures the
    // dialog.
    WriteControls();
    EnableDateControls();
    SetSizerAndFit(top);
    CentreOnParent();

    // The handler does not skip the event, so wxDialog's own treatment of wxID_OK does not run and
    // a refused day count leaves the dialog open. The time is taken at the press, not when the
    // dialog was built.
    ok->Bind(wxEVT_BUTTON,
             [this](wxCommandEvent&) { OnOk(platform::COleDateTime::GetCurrentTime()); });
    for (wxRadioButton* radio : m_radios) {
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnDateChoice(); });
    }
    m_includeLabels->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnIncludeLabels(); });
    // The arrows act through the edit's text, which is what OnOk reads. ChangeValue sets that text
    // without sending a text event.
    m_spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& event) {
        m_days->ChangeValue(std::to_string(event.GetPosition()));
    });
    // GTK measures a date picker's field only once the dialog is realised, as it shows, and
    // then wants it wider: the dialog is fitted again and centred before it is drawn.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Skipping lets other handlers see the show event too. The same event arrives when the
        // dialog is hidden, where measuring has no use.
        event.Skip();
        if (!event.IsShown()) {
            return;
        }
        // The cached best sizes date from before the dialog was shown; they are dropped so that
        // GetMinSize below measures the pickers again.
        for (CDateField* picker : {m_before, m_after, m_from, m_to}) {
            picker->InvalidateBestSize();
        }
        const wxSize needed = GetSizer()->GetMinSize();
        const wxSize client = GetClientSize();
        // The dialog is refitted just when it is too small in one direction, for example needing
        // 420 by 300 with a client area of 400 by 300. Otherwise its size and position are left
        // alone.
        if (needed.x > client.x || needed.y > client.y) {
            Fit();
            CentreOnParent();
        }
    });
}

// Copies the controls into m_state, except the day count: that is text which may be refused, so
// OnOk checks it and sets pastDays itself. The remembered options are not touched here.
void CDialogHistoryOptions::ReadControls() {
    if (m_projectForm) {
        m_state.recursive = m_recursive->GetValue();
        m_state.includeFileHistory = m_includeFiles->GetValue();
    }
    m_state.includeLabels = m_includeLabels->GetValue();
    m_state.labelsOnly = m_labelsOnly->GetValue();
    // Stays -1 if no radio button is checked, so an earlier choice is not carried over by mistake.
    m_state.dateFilter = -1;
    for (int choice = 0; choice < 5; ++choice) {
        if (m_radios[choice]->GetValue()) {
            m_state.dateFilter = choice;
        }
    }
    // The four dates are read whatever the date choice is, so those of disabled pickers are kept
    // in the state as well.
    m_state.beforeDate = FromWx(m_before->GetValue());
    m_state.afterDate = FromWx(m_after->GetValue());
    m_state.fromDate = FromWx(m_from->GetValue());
    m_state.toDate = FromWx(m_to->GetValue());
    m_state.user = EditText(*m_user);
}

// Shows m_state in the controls. It does not enable or disable anything; EnableDateControls and
// OnIncludeLabels do that.
void CDialogHistoryOptions::WriteControls() {
    if (m_projectForm) {
        m_recursive->SetValue(m_state.recursive);
        m_includeFiles->SetValue(m_state.includeFileHistory);
    }
    m_includeLabels->SetValue(m_state.includeLabels);
    m_labelsOnly->SetValue(m_state.labelsOnly);
    for (int choice = 0; choice < 5; ++choice) {
        m_radios[choice]->SetValue(choice == m_state.dateFilter);
    }
    m_before->SetValue(ToWx(m_state.beforeDate));
    m_after->SetValue(ToWx(m_state.afterDate));
    m_from->SetValue(ToWx(m_state.fromDate));
    m_to->SetValue(ToWx(m_state.toDate));
    m_days->ChangeValue(std::to_string(m_state.pastDays));
    // A remembered count outside the spin button's range is still shown in the edit, but the spin
    // button keeps its position, since its value must lie within the range set in the constructor.
    if (m_state.pastDays >= kHistoryMinDays && m_state.pastDays <= kHistoryMaxDays) {
        m_spin->SetValue(m_state.pastDays);
    }
    SetEditText(*m_user, m_state.user);
}

// Works from m_state.dateFilter and not from the radio buttons, so the state must be current
// before the call. The two range pickers share one flag, as do the day edit and its arrows.
void CDialogHistoryOptions::EnableDateControls() {
    const HistoryDateControls enabled = DateControlsFor(m_state.dateFilter);
    m_before->Enable(enabled.before);
    m_after->Enable(enabled.after);
    m_from->Enable(enabled.fromTo);
    m_to->Enable(enabled.fromTo);
    m_days->Enable(enabled.pastDays);
    m_spin->Enable(enabled.pastDays);
}

// ReadControls has to come first: EnableDateControls looks at the state, and would otherwise
// enable the controls of the previous choice.
void CDialogHistoryOptions::OnDateChoice() {
    ReadControls();
    EnableDateControls();
}

void CDialogHistoryOptions::OnIncludeLabels() {
    // A disabled Labels Only keeps its check mark; the label filter then ignores it.
    m_labelsOnly->Enable(m_includeLabels->GetValue());
}

// Returns false, with the dialog still open, when the day count is refused; by then m_state holds
// the other controls' values, but the remembered options and m_period are unchanged. The count is
// checked for every date choice, even when its edit is disabled.
bool CDialogHistoryOptions::OnOk(const COleDateTime& now) {
    ReadControls();
    const std::optional<int> days = ReadHistoryDayCount(EditText(*m_days));
    if (!days) {
        CHelpMessageBox::Show(this, kHistoryDayCountRefusedText, MessageBoxIcon::warning,
                              MessageBoxButtons::ok);
        return false;
    }
    m_state.pastDays = *days;
    // Storing and computing wait until pastDays is set, as both take the whole state.
    // WriteControls then shows the accepted state, for instance the day count as a plain number.
    StoreHistoryOptions(m_state, m_projectForm, m_remembered);
    m_period = ComputeDateRange(m_state, now);
    WriteControls();
    // EndModal may be called only on a dialog running modally. Shown or driven without ShowModal,
    // the dialog just records the result.
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
    }
    return true;
}

// ---- History Details -------------------------------------------------------------------------

CDialogHistoryDetails::CDialogHistoryDetails(wxWindow* parent, std::size_t count, std::size_t index,
                                             wxListCtrl* ownerList)
    : CDialogBase(parent, wxID_ANY, "History Details"),
      m_count(count),
      m_index(count == 0 ? 0 : std::min(index, count - 1)),
      m_ownerList(ownerList) {
    // The shared part of both public constructors. The index was clamped above: with 5 entries an
    // index of 9 becomes 4, and with none it is 0. Neither entry pointer is set while this body
    // runs, so filling the fields is left to the public constructors.
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    // A positive height makes a tall field, 360 wide with its caption at the top; -1 leaves the
    // size to the control. Each edit is also recorded in m_fields under its caption, for ShowEntry
    // and FieldText.
    const auto field = [&](const char* caption, long style, int height) {
        auto* edit =
            new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           FromDIP(wxSize(height > 0 ? 360 : -1, height)), wxTE_READONLY | style);
        grid->Add(new wxStaticText(this, wxID_ANY, caption), 0,
                  height > 0 ? wxALIGN_TOP : wxALIGN_CENTER_VERTICAL);
        grid->Add(edit, 1, wxEXPAND);
        m_fields.emplace_back(caption, edit);
    };
    // ShowEntry fills the fields by position, so this order must match its values array: File is
    // field 0, and Version to Label comment are fields 1 to 7. The field with the empty caption
    // holds the action.
    field("File:", 0, -1);
    field("Version:", wxBORDER_NONE, -1);
    field("Date:", wxBORDER_NONE, -1);
    field("User:", wxBORDER_NONE, -1);
    field("Label:", 0, -1);
    field("", 0, -1);
    field("Comment:", wxTE_MULTILINE, 60);
    field("Label comment:", wxTE_MULTILINE, 60);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    // With wxID_CANCEL the button needs no handler of its own: wxDialog closes on that id, and
    // Escape leads to it too.
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    m_next = new wxButton(this, wxID_ANY, "&Next");
    m_previous = new wxButton(this, wxID_ANY, "&Previous");
    wxButton* help = MakeHelpButton(this, kHistoryDetailsHelpId);
    top->Add(CreateButtonRow({m_next, m_previous, close, help}), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    close->SetDefault();
    SetSizerAndFit(top);
    CentreOnParent();
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevious(); });
}

CDialogHistoryDetails::CDialogHistoryDetails(wxWindow* parent,
                                             const CFileHistoryEntryArray& entries,
                                             std::size_t index, const std::string& filePath,
                                             wxListCtrl* ownerList)
    : CDialogHistoryDetails(parent, entries.size(), index, ownerList) {
    // The array is not copied, so the caller must keep it alive while the dialog is in use. Its
    // size was taken at construction, and entries added later are not reached.
    m_fileEntries = &entries;
    // The path is written once; ShowEntry changes the File field for project entries alone, so it
    // stays while stepping.
    SetEditText(*m_fields[0].second, filePath);
    ShowEntry(false);
}

CDialogHistoryDetails::CDialogHistoryDetails(wxWindow* parent,
                                             const CProjectHistoryEntryArray& entries,
                                             std::size_t index, wxListCtrl* ownerList)
    : CDialogHistoryDetails(parent, entries.size(), index, ownerList) {
    // Here too the caller's array is referred to, not copied. Passing true puts the first entry's
    // item path into the File field.
    m_projectEntries = &entries;
    ShowEntry(true);
}

// Fills the fields from the entry at m_index and sets the step buttons. With an empty history the
// index 0 is not below the count 0, so both buttons are disabled and no entry is read.
void CDialogHistoryDetails::ShowEntry(bool followItem) {
    if (m_index >= m_count) {
        m_next->Disable();
        m_previous->Disable();
        return;
    }
    std::string values[7];
    // A generic lambda, because file and project entries are separate types that share these
    // member names. The array's order is that of the fields after File.
    auto fill = [&](const auto& entry) {
        values[0] = std::to_string(entry.version);
        values[1] = entry.date.Format(kHistoryDateFormat);
        values[2] = entry.user;
        values[3] = entry.label;
        values[4] = entry.action;
        values[5] = entry.comment;
        values[6] = entry.labelComment;
    };
    // Exactly one of the two pointers is set by the public constructors, and a null m_fileEntries
    // means the project form.
    if (m_fileEntries != nullptr) {
        fill(m_fileEntries->at(m_index));
    } else {
        const CProjectHistoryEntry& entry = m_projectEntries->at(m_index);
        fill(entry);
        if (followItem) {
            SetEditText(*m_fields[0].second, entry.itemPath);
        }
    }
    // Offset by one because field 0 is the File text: values[0], the version, goes to field 1, and
    // values[6] to field 7.
    for (std::size_t i = 0; i < 7; ++i) {
        SetEditText(*m_fields[i + 1].second, values[i]);
    }
    // Next moves towards index 0 and Previous towards the end. Of 3 entries, index 0 allows
    // Previous only, index 1 both, and index 2 Next only; a single entry allows neither.
    m_next->Enable(m_index != 0);
    m_previous->Enable(m_index + 1 < m_count);
}

// Only the sign of delta counts, and each call moves by one entry. The bounds are tested before
// the subtraction because m_index is unsigned: 0 - 1 would wrap to a huge index.
void CDialogHistoryDetails::Step(int delta) {
    if (m_count == 0 || (delta < 0 && m_index == 0) || (delta > 0 && m_index + 1 >= m_count)) {
        return;
    }
    m_index = delta < 0 ? m_index - 1 : m_index + 1;
    ShowEntry(true);
    if (m_ownerList != nullptr) {
        // Every row is deselected first, so that a list allowing several selected rows ends with
        // the shown one alone. The entry's index serves as the row number, so the owner's list
        // must hold its rows in the order of the array.
        for (long row = 0; row < m_ownerList->GetItemCount(); ++row) {
            m_ownerList->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        }
        m_ownerList->SetItemState(static_cast<long>(m_index), wxLIST_STATE_SELECTED,
                                  wxLIST_STATE_SELECTED);
    }
}

// Goes to the next lower index, the opposite of what the name suggests for an array; Step ignores
// the call at index 0.
void CDialogHistoryDetails::OnNext() {
    Step(-1);
}

void CDialogHistoryDetails::OnPrevious() {
    Step(1);
}

// The caption must match exactly, colon included. An unknown caption gives an empty string, the
// same as an empty field.
std::string CDialogHistoryDetails::FieldText(const std::string& caption) const {
    for (const auto& [name, edit] : m_fields) {
        if (name == caption) {
            return EditText(*edit);
        }
    }
    return {};
}

// ---- File Difference -------------------------------------------------------------------------

CDialogFileDifference::CDialogFileDifference(wxWindow* parent, const std::string& serverPath,
                                             const std::string& localPath,
                                             std::function<int(const std::string&)> compare,
                                             std::function<void()> cancel)
    : CDialogBase(parent, wxID_ANY, "File Difference"),
      m_compareFunction(std::move(compare)),
      m_cancel(std::move(cancel)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1, 1);
    m_compare = new wxTextCtrl(this, wxID_ANY, WxText(serverPath), wxDefaultPosition,
                               FromDIP(wxSize(360, -1)), wxTE_READONLY);
    KeepEditText(*m_compare, serverPath);
    m_to = new wxTextCtrl(this, wxID_ANY, WxText(localPath));
    KeepEditText(*m_to, localPath);
    m_browse = new wxButton(this, wxID_ANY, "&Browse...");
    grid->Add(new wxStaticText(this, wxID_ANY, "Compare:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_compare, 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_to, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    grid->Add(m_browse, 0);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    // OK and Close are bound below: neither ends the dialog by its id alone.
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_close = new wxButton(this, wxID_CANCEL, "Close");
    m_help = MakeHelpButton(this, kFileDifferenceHelpId);
    top->Add(CreateButtonRow({m_ok, m_close, m_help}), 0, wxEXPAND | wxALL, 10);
    m_ok->SetDefault();
    SetSizerAndFit(top);
    CentreOnParent();
    // Escape presses Close: it closes the dialog, or cancels the comparison being prepared.
    SetEscapeId(wxID_CANCEL);
    // The starting state is set by hand because the text was put in before the handler below was
    // bound. That handler keeps OK in step with later edits.
    m_ok->Enable(!localPath.empty());
    m_to->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_ok->Enable(!m_to->GetValue().empty()); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseButton(); });
    // While a comparison runs, the close box is refused, since OnOk is still on the call stack and
    // uses the dialog afterwards. Otherwise it takes the same path as the Close button.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_locked && event.CanVeto()) {
            event.Veto();
            return;
        }
        OnCloseButton();
    });
}

// Close is left out of the list because it has to answer during the comparison, and the Compare
// field because it is read-only. The casts give the braced list a single element type.
void CDialogFileDifference::Lock(bool locked) {
    for (wxWindow* control : {static_cast<wxWindow*>(m_browse), static_cast<wxWindow*>(m_help),
                              static_cast<wxWindow*>(m_ok), static_cast<wxWindow*>(m_to)}) {
        control->Enable(!locked);
    }
    m_locked = locked;
    m_close->SetLabel(locked ? "Cancel" : "Close");
    // The focus leaves the controls just greyed for the one that still answers, so that the
    // keys (Escape among them) keep reaching the dialog.
    if (locked) {
        m_close->SetFocus();
    }
}

void CDialogFileDifference::OnOk() {
    wxString to = m_to->GetValue();
    // Trims a local copy at both ends; the edit keeps its text. A text of blanks enables OK but
    // becomes empty here, so no comparison starts.
    to.Trim(true).Trim(false);
    if (to.empty()) {
        return;
    }
    // The lock must be in place before the callback, which may handle events while it runs: it
    // keeps OK from starting a second comparison and turns Close into Cancel. Both outcomes below
    // unlock again.
    Lock(true);
    const int status = m_compareFunction(to.utf8_string());
    if (status == 0) {
        Lock(false);
        if (IsModal()) {
            EndModal(wxID_OK);
        }
        return;
    }
    Lock(false);
}

void CDialogFileDifference::OnBrowse() {
    const std::string filter = FileDifferenceBrowseFilter(EditText(*m_compare));
    std::string chosen;
    // A browser set through SetBrowser replaces the file dialog and receives the same filter.
    // Either way an empty result means nothing was picked, and the To path stays as it was.
    if (m_browser) {
        chosen = m_browser(filter);
    } else {
        wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                            WxText(filter), wxFD_OPEN);
        if (dialog.ShowModal() == wxID_OK) {
            chosen = dialog.GetPath().utf8_string();
        }
    }
    if (chosen.empty()) {
        return;
    }
    SetEditText(*m_to, chosen);
    m_ok->Enable();
}

// Has two roles, chosen by m_locked. Unlocked, it ends a modal dialog or hides a modeless one,
// which is not destroyed. Locked, it merely asks the comparison to stop, and the dialog stays
// until the callback returns to OnOk.
void CDialogFileDifference::OnCloseButton() {
    if (!m_locked) {
        if (IsModal()) {
            EndModal(wxID_CANCEL);
        } else {
            Hide();
        }
        return;
    }
    // Calling an empty std::function throws, so a dialog built without a cancel callback ignores
    // the press while locked.
    if (m_cancel) {
        m_cancel();
    }
}

}  // namespace qst
