/*
 * Builds the wxWidgets windows around a file's history: the date and user filter, the list of
 * versions with its actions, the details of one version, and the choice of how to view or edit a
 * file. The windows lay out controls and hand the user's input to rules objects, which supply the
 * texts and carry out the work. In the history window the actions on versions start from the rows
 * selected at that moment, and the number of those rows decides which buttons are enabled. The
 * details window can be given the same list, and then moves its selection along with the entry
 * shown.
 */
#include "plugin/scc/ui/SccHistoryDialogs.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/foundation/ui/DateField.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HistoryImages.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"

namespace qst::scc {
namespace {

// An invalid date becomes today. wxDateTime counts months from 0 and COleDateTime from 1, so March
// goes in as 3 and comes out as 2, which is wxDateTime::Mar. The time of day is dropped.
wxDateTime ToWx(const platform::COleDateTime& date) {
    if (!date.IsValid()) {
        return wxDateTime::Today();
    }
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(date.GetDay()),
                      static_cast<wxDateTime::Month>(date.GetMonth() - 1), date.GetYear());
}

// The way back adds the 1 to the month again and sets the time to midnight, so the rules get plain
// days for both ends of the range.
platform::COleDateTime FromWx(const wxDateTime& date) {
    return {date.GetYear(), static_cast<int>(date.GetMonth()) + 1, date.GetDay(), 0, 0, 0};
}

}  // namespace

// ---- History Options -----------------------------------------------------------------------

CDialogSccHistoryOptions::CDialogSccHistoryOptions(wxWindow* parent, CSccHistoryOptionsRules& rules)
    : CDialogBase(parent, wxID_ANY, "History Options"), m_rules(rules) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    m_from = new CDateField(this, wxID_ANY, ToWx(m_rules.InitialFrom()));
    m_to = new CDateField(this, wxID_ANY, ToWx(m_rules.InitialTo()));
    m_user = new wxTextCtrl(this, wxID_ANY);
    for (auto [label, control] : {std::pair<const char*, wxWindow*>{"&From:", m_from},
                                  {"&To:", m_to},
                                  {"&User:", m_user}}) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    }
    top->Add(grid, 0, wxEXPAND | wxALL, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    // The button says Close but has the id wxID_CANCEL, so wxWidgets itself ends the dialog for it
    // and for Escape, and the rules are not told anything.
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Close"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    // This handler does not skip the event, so the standard OK handling does not run and the
    // dialog ends only through OnOk.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    BindDialogHelp(this, kHistoryOptionsHelpId);
}

void CDialogSccHistoryOptions::OnOk() {
    // The values reach the rules before the modal loop ends, so they are there when ShowModal
    // returns to the caller.
    m_rules.OnOk(FromWx(m_from->GetValue()), FromWx(m_to->GetValue()), EditText(*m_user));
    EndModal(wxID_OK);
}

// ---- History of File ---------------------------------------------------------------------

CDialogSccFileHistory::CDialogSccFileHistory(wxWindow* parent, CSccFileHistoryRules& rules)
    : CDialogBase(parent, wxID_ANY, WxText(rules.Caption()), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      m_rules(rules) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    m_label = new CTipLabel(this, wxID_ANY);
    left->Add(m_label, 0, wxEXPAND | wxBOTTOM, 4);
    m_list =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(560, 320)), wxLC_REPORT);
    // The list takes ownership of the image list, so nothing here deletes it. The numbers from
    // RowImage are indexes into it, which ties them to the images and the order given here.
    m_list->AssignImageList(MakeHistoryImageList(*this, {HistoryRowImage::pin, HistoryRowImage::tag,
                                                         HistoryRowImage::blank}),
                            wxIMAGE_LIST_SMALL);
    // The order has to match the texts RowTexts returns, and LayoutColumns relies on the comment
    // being column 4, the last one.
    for (const char* column : {"Version", "User", "Date", "Action", "Comment"}) {
        m_list->AppendColumn(column);
    }
    left->Add(m_list, 1, wxEXPAND);
    middle->Add(left, 1, wxEXPAND | wxALL, 12);

    // What acts on the chosen rows beside the list; Close and Help below.
    auto* actions = new wxBoxSizer(wxVERTICAL);
    // Makes one button of the right-hand column and returns it for the member that enables it and
    // binds its handler. It captures locals by reference and so must not outlive the constructor.
    const auto add = [&](const char* label) {
        auto* button = new wxButton(this, wxID_ANY, label);
        actions->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
        return button;
    };
    m_view = add("&View");
    m_details = add("De&tails");
    m_get = add("&Get");
    m_pin = add("&Pin");
    m_diff = add("D&iff");
    m_export = add("&Export");
    middle->Add(actions, 0, wxTOP | wxRIGHT | wxBOTTOM, 12);
    top->Add(middle, 1, wxEXPAND);
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    close->SetDefault();
    top->Add(CreateButtonRow({close, new wxButton(this, wxID_HELP, "&Help")}), 0,
             wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    // Where the last history window of the process was, else the middle of the screen;
    // never below its best size, and on the screen.
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                        ? 0u
                                        : static_cast<unsigned>(wxDisplay::GetFromWindow(this)))
                              .GetClientArea();
    const HistoryPlacement place =
        CSccFileHistoryRules::InitialPlacement(screen.GetWidth(), screen.GetHeight());
    RestorePlacement(
        *this, wxRect(screen.GetX() + place.x, screen.GetY() + place.y, place.width, place.height));
    // Maximised only after the normal rectangle is set, so that leaving the maximised state has a
    // rectangle to go back to.
    if (place.maximised) {
        Maximize(true);
    }
    m_label->SetTextWithTip(m_rules.LabelText());
    // The rows come before the column layout, because the widths are measured from their texts.
    // This also sets the label of the Pin button, which OnPin reads later.
    FillRows(false);
    LayoutColumns();
    if (m_list->GetItemCount() > 0) {
        SelectRows({0});
    }
    // Gives a first click on empty space a selection to return to: the first row, or nothing when
    // the history is empty.
    m_remembered = SelectedRows();
    UpdateButtons();

    // Bound after the first fill, so the handlers do not run while the window is still being
    // built; that is why the constructor calls UpdateButtons itself.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDetails(); });
    // The mouse press arrives before the list has changed its selection. Skip lets the list handle
    // it, and CallAfter puts off OnListClicked until that is done; read at once, the selection
    // would still be the old one.
    const auto clicked = [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { OnListClicked(); });
    };
    m_list->Bind(wxEVT_LEFT_DOWN, clicked);
    m_list->Bind(wxEVT_RIGHT_DOWN, clicked);
    m_list->Bind(wxEVT_RIGHT_DCLICK, clicked);
    // Put off in the same way, so that the columns are laid out once the list has finished
    // handling its new size.
    m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { LayoutColumns(); });
    });
    m_view->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnView(); });
    m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
    m_get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGet(); });
    m_pin->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPin(); });
    m_diff->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDiff(); });
    m_export->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
    BindDialogHelp(this, kFileHistoryHelpId);
}

CDialogSccFileHistory::~CDialogSccFileHistory() {
    // The next history window of the process opens where this one was.
    HistoryPlacement place;
    // Saving in the destructor covers every way the dialog can be closed. The window can still be
    // asked for its position here, as the base class destructors run later.
    const wxRect rect = IsMaximized() ? GetRect() : GetScreenRect();
    place.x = rect.GetX();
    place.y = rect.GetY();
    place.width = rect.GetWidth();
    place.height = rect.GetHeight();
    place.maximised = IsMaximized();
    // A static call, because the placement has to outlast this window and its rules object.
    CSccFileHistoryRules::RememberPlacement(place);
}

void CDialogSccFileHistory::LayoutColumns() {
    // Version, user, date and action as wide as their texts, the comment the rest of the
    // list: the columns' fixed shares of the width (which add up to more than the whole)
    // would cut the dates or hide the comments.
    const int width = m_list->GetClientSize().GetWidth();
    int used = 0;
    for (int column = 0; column < 4; ++column) {
        // Lets the list measure the wider of header and texts, then reads the result back to add a
        // margin. At normal scaling a measured 100 becomes 108, and 30 becomes 38, which the
        // minimum raises to 40.
        m_list->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
        const int chosen = std::max(m_list->GetColumnWidth(column) + FromDIP(8), FromDIP(40));
        m_list->SetColumnWidth(column, chosen);
        used += chosen;
    }
    // With 560 pixels and 400 used, the comment gets 160. With 500 used only 60 would remain, so
    // it gets the minimum of 120 and the list scrolls sideways.
    m_list->SetColumnWidth(4, std::max(width - used, FromDIP(120)));
}

// Builds the list anew, which drops the selection, so callers select rows afterwards. The flag
// goes to RowImage: the opening fill passes false, the fills after pinning and unpinning pass
// true.
void CDialogSccFileHistory::FillRows(bool labelledByAction) {
    m_list->DeleteAllItems();
    for (std::size_t row = 0; row < m_rules.Entries().size(); ++row) {
        const std::vector<std::string> texts = m_rules.RowTexts(row);
        // The item number equals the index of the entry. The other methods pass selected item
        // numbers to the rules as entry indexes, so sorting or filtering the list on its own would
        // make them act on the wrong version.
        const long item = m_list->InsertItem(static_cast<long>(row), WxText(texts[0]),
                                             m_rules.RowImage(row, labelledByAction));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            m_list->SetItem(item, static_cast<int>(column), WxText(texts[column]));
        }
    }
    // Kept in step with the rows, because OnPin tells from this label whether a press pins or
    // unpins.
    m_pin->SetLabel(WxText(m_rules.PinButtonText()));
}

std::vector<std::size_t> CDialogSccFileHistory::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (const long item : SelectedItems(*m_list)) {
        rows.push_back(static_cast<std::size_t>(item));
    }
    return rows;
}

void CDialogSccFileHistory::SelectRows(const std::vector<std::size_t>& rows) {
    SelectOnlyItems(*m_list, rows);
    // Called directly because the constructor selects the first row before the selection events
    // are bound.
    UpdateButtons();
}

void CDialogSccFileHistory::OnListClicked() {
    // A click on empty space keeps the rows chosen before.
    if (SelectedRows().empty()) {
        // The list has already dropped its selection by now, so the remembered rows are selected
        // again. With an empty history there are none, and the selection stays empty.
        SelectRows(m_remembered);
    } else {
        m_remembered = SelectedRows();
    }
    UpdateButtons();
}

void CDialogSccFileHistory::UpdateButtons() {
    // Only the number of rows counts, not which they are. Export is not switched here, since
    // OnExport passes no rows to the rules.
    const HistoryButtonState state = CSccFileHistoryRules::ButtonStateFor(SelectedRows().size());
    m_diff->Enable(state.diff);
    m_pin->Enable(state.pin);
    m_details->Enable(state.details);
    m_get->Enable(state.get);
    m_view->Enable(state.view);
}

void CDialogSccFileHistory::OnView() {
    const std::vector<std::size_t> rows = SelectedRows();
    // The button state can lag behind the list, so the selection is tested again before front() is
    // used, which an empty vector does not allow.
    if (rows.empty()) {
        UpdateButtons();
        return;
    }
    std::string application;
    std::string arguments;
    CSccFileHistoryRules::ConfiguredViewer(application, arguments);
    // Shift is read at this moment, so it has to be held while the button is pressed. Without the
    // choice dialog the configured viewer and arguments are used as they are.
    if (CSccFileHistoryRules::ViewNeedsChoice(wxGetKeyState(WXK_SHIFT))) {
        std::string project;
        const std::string& path = m_rules.ServerPath();
        // "$/a/b.txt" gives "b.txt". In a path without a slash rfind returns npos, adding 1 wraps
        // to 0, and the whole text is the name.
        const std::string name = path.substr(path.rfind('/') + 1);
        CViewEditChoiceRules choice(name, true, arguments);
        // The last argument disables the option to check out and edit.
        CDialogViewEditChoice dialog(this, choice, true);
        if (dialog.ShowModal() != wxID_OK) {
            // Cancelling the choice cancels the view as a whole; the configured viewer is not used
            // in its place.
            return;
        }
        application = choice.m_chosenApplication;
        arguments = choice.m_chosenArguments;
    }
    platform::CProcessLauncher launcher;
    m_rules.OnView(rows.front(), application, arguments, HostWindowOf(this), launcher);
    UpdateButtons();
}

void CDialogSccFileHistory::OnDetails() {
    std::vector<std::size_t> rows = SelectedRows();
    if (rows.empty()) {
        // Without a selection the remembered rows are selected again and no details open; the user
        // has to ask once more.
        SelectRows(m_remembered);
        return;
    }
    const std::string& path = m_rules.ServerPath();
    CFileDetailsRules details(m_rules.Entries(), rows.front(), path);
    // Passing the list lets Next and Previous move the selection in this window too, so the rows
    // chosen may differ once the dialog closes. The rules are declared before the dialog and so
    // outlive it.
    CDialogFileDetails dialog(this, details, m_list);
    dialog.ShowModal();
    UpdateButtons();
}

void CDialogSccFileHistory::OnGet() {
    const std::vector<std::size_t> rows = SelectedRows();
    if (!rows.empty()) {
        m_rules.OnGet(rows.front(), HostWindowOf(this));
    }
    UpdateButtons();
}

void CDialogSccFileHistory::OnPin() {
    const std::vector<std::size_t> rows = SelectedRows();
    // GetLabel returns the text with its mnemonic, so the "&" belongs to the comparison. Pinning
    // needs a chosen row, while unpinning works without one.
    if (m_pin->GetLabel() == "&Pin") {
        if (!rows.empty() && m_rules.OnPin(rows.front(), HostWindowOf(this))) {
            // Filled again so that the images and the button label show the new state. That clears
            // the selection, so the row is selected once more.
            FillRows(true);
            SelectRows({rows.front()});
        }
    } else if (m_rules.OnUnpin(HostWindowOf(this))) {
        FillRows(true);
        // Unpinning may have started with nothing selected; the first row is chosen then.
        SelectRows({rows.empty() ? 0 : rows.front()});
    }
    UpdateButtons();
}

void CDialogSccFileHistory::OnDiff() {
    std::vector<std::size_t> rows = SelectedRows();
    // A comparison takes at most two versions. One or two rows go on unchanged; of three or more
    // only the first is kept, not the first two.
    if (rows.size() > 2) {
        rows.resize(1);
    }
    m_rules.OnDiff(rows, HostWindowOf(this));
    UpdateButtons();
}

void CDialogSccFileHistory::OnExport() {
    wxFileDialog dialog(this, "Export", wxEmptyString, "QSTVReport.txt",
                        "Text Documents (*.txt)|*.txt|All Files (*.*)|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    std::string message;
    // The file dialog has already asked about replacing an existing file, so the rules get a path
    // the user has agreed to, as UTF-8. When writing fails, they supply the text shown.
    if (!m_rules.OnExport(dialog.GetPath().utf8_string(), message)) {
        CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok,
                              kNoHelpId, [](int) {});
    }
}

// ---- File Details ----------------------------------------------------------------------------

CDialogFileDetails::CDialogFileDetails(wxWindow* parent, CFileDetailsRules& rules, wxListCtrl* list)
    : CDialogBase(parent, wxID_ANY, "File Details"), m_rules(rules), m_list(list) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, "File:"), 0, wxALIGN_CENTER_VERTICAL);
    m_file = new CTipEdit(this, wxID_ANY);
    m_file->SetMinSize(FromDIP(wxSize(300, -1)));
    grid->Add(m_file, 1, wxEXPAND);
    // Adds one read-only row and appends its label and control to m_fields. ShowEntry fills the
    // fields by position, so the order of the calls below matters.
    const auto field = [&](const char* label, bool lines) {
        auto* edit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    lines ? FromDIP(wxSize(-1, 60)) : wxDefaultSize,
                                    wxTE_READONLY | (lines ? wxTE_MULTILINE : 0));
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0,
                  lines ? wxALIGN_TOP : wxALIGN_CENTER_VERTICAL);
        grid->Add(edit, 1, wxEXPAND);
        m_fields.emplace_back(label, edit);
    };
    field("Version:", false);
    field("Date:", false);
    field("User:", false);
    field("Label:", false);
    // The action, shown without a label below the version's label. FieldText finds it under the
    // empty string.
    field("", false);
    field("Comment:", true);
    field("Label comment:", true);
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    m_next = new wxButton(this, wxID_ANY, "&Next");
    m_previous = new wxButton(this, wxID_ANY, "&Previous");
    top->Add(CreateButtonRow({m_next, m_previous, close, new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    close->SetDefault();
    CentreOnParent();
    // Fills the first entry and sets the state of Next and Previous before the user can press
    // them.
    ShowEntry();
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevious(); });
    BindDialogHelp(this, kFileDetailsHelpId);
}

void CDialogFileDetails::ShowEntry() {
    const CFileDetailsRules::Fields fields = m_rules.Current();
    m_file->SetTextWithTip(fields.file);
    // One value for each call of field in the constructor, in the same order. A field added there
    // needs its value here at the same place, or the loop reads past the end of the array.
    const std::string values[] = {fields.version, fields.date,    fields.user,        fields.label,
                                  fields.action,  fields.comment, fields.labelComment};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        SetEditText(*m_fields[i].second, values[i]);
    }
    // The rules decide whether there is a neighbour, so the buttons are set anew after each step.
    m_next->Enable(m_rules.NextEnabled());
    m_previous->Enable(m_rules.PreviousEnabled());
}

void CDialogFileDetails::OnNext() {
    m_rules.OnNext();
    ShowEntry();
    // The list is optional. Going through all its items clears any other selection, so a history
    // with several rows chosen ends with just the entry shown; this relies on item numbers being
    // entry indexes.
    if (m_list != nullptr) {
        for (long item = 0; item < m_list->GetItemCount(); ++item) {
            m_list->SetItemState(
                item, item == static_cast<long>(m_rules.Index()) ? wxLIST_STATE_SELECTED : 0,
                wxLIST_STATE_SELECTED);
        }
    }
}

// The mirror of OnNext: the rules step first, because both ShowEntry and the selection below use
// the new index.
void CDialogFileDetails::OnPrevious() {
    m_rules.OnPrevious();
    ShowEntry();
    if (m_list != nullptr) {
        for (long item = 0; item < m_list->GetItemCount(); ++item) {
            m_list->SetItemState(
                item, item == static_cast<long>(m_rules.Index()) ? wxLIST_STATE_SELECTED : 0,
                wxLIST_STATE_SELECTED);
        }
    }
}

std::string CDialogFileDetails::FieldText(const std::string& label) const {
    // The file name has a control of its own outside m_fields, so it is looked up separately.
    // Other labels must match exactly, colon included; an unknown one gives an empty text, just as
    // an empty field does.
    if (label == "File:") {
        return m_file->FullText();
    }
    for (const auto& [name, edit] : m_fields) {
        if (name == label) {
            return EditText(*edit);
        }
    }
    return {};
}

// ---- View or edit --------------------------------------------------------------------------

CDialogViewEditChoice::CDialogViewEditChoice(wxWindow* parent, CViewEditChoiceRules& rules,
                                             bool noCheckOutChoice)
    : CDialogBase(parent, wxID_ANY, WxText(rules.Caption())), m_rules(rules) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* what = new wxStaticBoxSizer(wxVERTICAL, this, "Do you want to");
    // wxRB_GROUP starts a group and the next button joins it, so view and edit exclude each other
    // apart from the two editor choices below.
    m_viewCopy =
        new wxRadioButton(what->GetStaticBox(), wxID_ANY, "&View SourceSafe's copy of this file",
                          wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_edit = new wxRadioButton(what->GetStaticBox(), wxID_ANY,
                               "Check out this file and &edit it in your working folder");
    what->Add(m_viewCopy, 0, wxALL, 4);
    what->Add(m_edit, 0, wxALL, 4);
    top->Add(what, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    auto* editor = new wxStaticBoxSizer(wxVERTICAL, this, "Select an external editor application");
    wxWindow* box = editor->GetStaticBox();
    m_default =
        new wxRadioButton(box, wxID_ANY, "Use the system &default application for this file type",
                          wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_useApp = new wxRadioButton(box, wxID_ANY, "Use &Application");
    editor->Add(m_default, 0, wxALL, 4);
    editor->Add(m_useApp, 0, wxALL, 4);
    auto* appRow = new wxBoxSizer(wxHORIZONTAL);
    m_application =
        new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(320, -1)));
    m_browse = new wxButton(box, wxID_ANY, "&Browse...");
    appRow->Add(m_application, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    appRow->Add(m_browse);
    editor->Add(appRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 24);
    auto* argRow = new wxBoxSizer(wxHORIZONTAL);
    argRow->Add(new wxStaticText(box, wxID_ANY, "Arguments"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                6);
    m_arguments = new wxTextCtrl(box, wxID_ANY);
    argRow->Add(m_arguments, 1);
    auto* argBox = new wxBoxSizer(wxVERTICAL);
    argBox->Add(argRow, 0, wxEXPAND | wxLEFT, 18);
    editor->Add(argBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, 6);
    top->Add(editor, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    m_shiftOnly =
        new wxCheckBox(this, wxID_ANY, "Only show this dialog when the &Shift key is down");
    top->Add(m_shiftOnly, 0, wxALL, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    // Its Help has no topic.
    top->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL, "Cancel"),
                              new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();

    (m_rules.InitialViewServerCopy() ? m_viewCopy : m_edit)->SetValue(true);
    m_edit->Enable(!noCheckOutChoice);
    m_shiftOnly->SetValue(m_rules.InitialShiftOnly());
    SetEditText(*m_application, m_rules.InitialApplication());
    SetEditText(*m_arguments, m_rules.InitialArguments());
    (m_rules.InitialUseApplication() ? m_useApp : m_default)->SetValue(true);
    // Setting a radio button from code raises no event, so the first state of the fields has to be
    // worked out here.
    UpdateApplicationFields();

    // Only the button being switched on sends the event, so both need the handler.
    for (wxRadioButton* radio : {m_default, m_useApp}) {
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateApplicationFields(); });
    }
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Programs have no extension here: every file is offered.
        wxFileDialog dialog(this, "Application", wxEmptyString, m_application->GetValue(),
                            "Programs (*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) {
            // Cancelling the file dialog leaves the text typed so far.
            m_application->ChangeValue(dialog.GetPath());
        }
    });
    // The empty handler consumes the click on Help, so nothing happens.
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_HELP);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
}

// The fields are only disabled, not cleared, so their text is back when the user returns to "Use
// Application".
void CDialogViewEditChoice::UpdateApplicationFields() {
    const bool use = m_useApp->GetValue();
    m_application->Enable(use);
    m_arguments->Enable(use);
    m_browse->Enable(use);
}

void CDialogViewEditChoice::OnOk() {
    // The texts are passed even when their fields are disabled; the second argument tells the
    // rules whether they count. This comes before EndModal because OnView reads the chosen
    // application and arguments as soon as ShowModal returns.
    m_rules.OnOk(m_viewCopy->GetValue(), m_useApp->GetValue(), EditText(*m_application),
                 EditText(*m_arguments), m_shiftOnly->GetValue());
    EndModal(wxID_OK);
}

}  // namespace qst::scc
