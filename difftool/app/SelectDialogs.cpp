/*
 * Builds the tool's modal dialogs on wxWidgets and carries values between their controls and the
 * results the callers read. The three path dialogs share one cycle: each text change decides anew
 * whether OK is enabled, and the OK handler puts the texts through ConfirmSelection, which ends in
 * a refusal box over the still open dialog or in stored paths and EndModal(wxID_OK). Their result
 * members are written just before that EndModal, so a cancelled dialog leaves them at their
 * initial values. The find dialog instead keeps one FindFields record, refreshed from the controls
 * before it is used, and closes with OK when a search finds something. Controls and handlers are
 * wired up in the constructors, where the order of the steps matters.
 */
#include "difftool/app/SelectDialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/foundation/ui/DialogButtons.h"
#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/WxViewSupport.h"
#include "difftool/app/rules/FolderView.h"
#include "difftool/app/rules/MainFrameRules.h"

namespace qst::difftool {
namespace {

// The text before the bar is what the dialog shows, the text after it the pattern; a bare star
// also matches names without a dot.
constexpr char kAllFiles[] = "All Files (*.*)|*";
constexpr int kFieldWidth = 360;

// Gives the field's text as UTF-8, the form in which paths go to the selection rules; Utf8ToWx is
// the way back.
std::string Text(const wxTextCtrl* edit) {
    return edit->GetValue().utf8_string();
}

// A labelled path field with its browse button in a grid of three columns.
wxTextCtrl* AddPathRow(wxWindow* parent, wxFlexGridSizer* grid, const char* label,
                       const char* button, std::function<void(wxTextCtrl*)> browse) {
    // Each row adds exactly three items to the grid. CSelectFilesDlg hides its third row by item
    // number, so another control here would shift those numbers.
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(kFieldWidth, -1));
    grid->Add(edit, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    auto* browseButton = new wxButton(parent, wxID_ANY, button);
    grid->Add(browseButton, 0);
    // The lambda holds its own copy of browse, because the parameter is gone once this function
    // returns. The edit pointer stays good as long as the button does, since both are children of
    // the same parent.
    browseButton->Bind(wxEVT_BUTTON, [edit, browse](wxCommandEvent&) { browse(edit); });
    return edit;
}

// The file-open dialog into a field.
void BrowseFile(wxWindow* parent, wxTextCtrl* edit, const char* title) {
    wxFileDialog dialog(parent, title, "", "", kAllFiles, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) {
        // SetValue sends a text event, so the handlers bound to the field see a browsed path as
        // they would a typed one. After Cancel the field keeps its text.
        edit->SetValue(dialog.GetPath());
    }
}

// A refused selection: the application's text with the error icon, or the plain box.
void ShowRefusal(wxWindow* parent, const SelectionCheck& check) {
    wxMessageDialog box(parent, Utf8ToWx(check.message), kAppName,
                        wxOK | (check.errorIcon ? wxICON_ERROR : wxICON_INFORMATION));
    RunMessageBox(box);
}

// Hands the OK button back through the reference, since the dialogs enable it and bind to it
// later. UpdateOk dereferences that pointer, so it must not run before this call.
wxSizer* OkCancel(wxDialog* dialog, wxButton*& ok) {
    ok = new wxButton(dialog, wxID_OK);
    // Enter in a path field confirms, as the dialog's default button.
    ok->SetDefault();
    return CreateButtonRow({ok, new wxButton(dialog, wxID_CANCEL)});
}

}  // namespace

// ---- History box --------------------------------------------------------------------------

CHistoryComboBox::CHistoryComboBox(wxWindow* parent, wxWindowID id, const std::string& key)
    : wxComboBox(parent, id, "", wxDefaultPosition, wxSize(kFieldWidth - 60, -1), 0, nullptr,
                 wxCB_DROPDOWN),
      m_history(key) {}

void CHistoryComboBox::LoadHistory() {
    m_history.Load();
    Refill();
}

// Empty text is not stored and leaves list and field alone. Otherwise the list is rebuilt and its
// first entry selected, which also puts that entry into the edit field.
void CHistoryComboBox::AddToHistory(const std::u16string& text) {
    if (text.empty()) {
        return;
    }
    m_history.Add(text);
    Refill();
    SetSelection(0);
}

void CHistoryComboBox::SaveCurrentText() {
    AddToHistory(FromWx(GetValue()));
}

// Rebuilds the drop-down list from m_history and keeps what the user typed: the text is read
// before Clear() and put back at the end. Event blocking lasts until the function returns.
void CHistoryComboBox::Refill() {
    const wxString text = GetValue();
    // Emptying the list empties the edit field too and says so with a text event: a
    // handler that reads the field then would take the text for gone.
    wxEventBlocker quiet(this, wxEVT_TEXT);
    // Selection events are held back too: the find dialog answers them by copying the selected
    // entry into the field.
    quiet.Block(wxEVT_COMBOBOX);
    Clear();
    for (const std::u16string& entry : m_history.Entries()) {
        Append(ToWx(entry));
    }
    ChangeValue(text);
}

// ---- Two files ----------------------------------------------------------------------------

CSelectFilesDlg::CSelectFilesDlg(wxWindow* parent, CSeamwrightApp& app, const std::string& caption,
                                 bool hideThirdRow)
    : CDialogBase(parent, wxID_ANY, caption.empty() ? kCaptionSelectFiles : caption.c_str()),
      m_app(app),
      m_hideThird(hideThirdRow) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Three columns, with gaps of 6 pixels between rows and 8 between columns. Column 1, the text
    // field, takes the extra width when the dialog grows.
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1);
    const auto browse = [this](wxTextCtrl* edit) {
        BrowseFile(this, edit, "Open");
        UpdateOk();
    };
    m_originalEdit = AddPathRow(this, grid, "&Original:", "&Browse...", browse);
    m_destinationEdit = AddPathRow(this, grid, "&Destination:", "B&rowse...", browse);
    m_thirdEdit = AddPathRow(this, grid, "Server File:", "Browse...", browse);
    if (m_hideThird) {
        // The third row's three controls, disabled as well as hidden.
        for (int item = 6; item < 9; ++item) {
            grid->GetItem(item)->GetWindow()->Disable();
            grid->Hide(item);
        }
    }
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(OkCancel(this, m_ok), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Fitting comes after the hiding, so that the dialog's size leaves no room for the hidden row.
    SetSizerAndFit(top);
    for (wxTextCtrl* edit : {m_originalEdit, m_destinationEdit, m_thirdEdit}) {
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOk(); });
    }
    // The handler does not skip the event, so the toolkit's own closing on wxID_OK does not
    // happen; the dialog stays open until OnOk calls EndModal.
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    // The text handlers run only on a change, so the state for the initial, empty fields has to be
    // set by hand.
    UpdateOk();
    m_originalEdit->SetFocus();
    CentreOnParent();
}

// The third field's text is passed even when its row is hidden; m_hideThird goes along so that the
// rule can tell the two cases apart.
void CSelectFilesDlg::UpdateOk() {
    m_ok->Enable(FilesOkEnabled(Text(m_originalEdit), Text(m_destinationEdit), Text(m_thirdEdit),
                                m_hideThird));
}

// Only the original and the destination go through ConfirmSelection; the third path is just
// trimmed. The results come from the vector after the check, not from the fields again.
void CSelectFilesDlg::OnOk() {
    std::vector<std::string> paths = {Text(m_originalEdit), Text(m_destinationEdit)};
    const SelectionCheck check = ConfirmSelection(m_app, paths, false);
    if (!check.ok) {
        // The dialog stays open with the texts as typed, so the user can correct them and press OK
        // again.
        ShowRefusal(this, check);
        return;
    }
    m_original = paths[0];
    m_destination = paths[1];
    m_third = TrimPath(Text(m_thirdEdit));
    EndModal(wxID_OK);
}

// ---- Three files --------------------------------------------------------------------------

CThreeWayMergeDlg::CThreeWayMergeDlg(wxWindow* parent, CSeamwrightApp& app)
    : CDialogBase(parent, wxID_ANY, kCaptionThreeWay), m_app(app) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1);
    const char* const labels[] = {"&Base file:", "&Their file:", "&Your file:"};
    const char* const buttons[] = {"B&rowse...", "Br&owse...", "Bro&wse..."};
    const char* const titles[] = {"Open base file", "Open their file", "Open your file"};
    for (int index = 0; index < 3; ++index) {
        // The browse handler captures this pointer to a string literal, which outlives the local
        // array of titles.
        const char* title = titles[index];
        m_edits[index] =
            AddPathRow(this, grid, labels[index], buttons[index], [this, title](wxTextCtrl* edit) {
                BrowseFile(this, edit, title);
                UpdateOk();
            });
        // UpdateOk reads all three fields and the OK button. Nothing sets a text before they
        // exist; the first run is the explicit call further down.
        m_edits[index]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOk(); });
    }
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(OkCancel(this, m_ok), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    UpdateOk();
    m_edits[0]->SetFocus();
    CentreOnParent();
}

void CThreeWayMergeDlg::UpdateOk() {
    m_ok->Enable(AllFilled({Text(m_edits[0]), Text(m_edits[1]), Text(m_edits[2])}));
}

void CThreeWayMergeDlg::OnOk() {
    // Base, theirs, yours: the order of m_edits is the order in which Paths() hands them out, so
    // the labels above must keep it as well.
    std::vector<std::string> paths = {Text(m_edits[0]), Text(m_edits[1]), Text(m_edits[2])};
    const SelectionCheck check = ConfirmSelection(m_app, paths, false);
    if (!check.ok) {
        ShowRefusal(this, check);
        return;
    }
    m_paths = paths;
    EndModal(wxID_OK);
}

// ---- Two folders --------------------------------------------------------------------------

CSelectFoldersDlg::CSelectFoldersDlg(wxWindow* parent, CSeamwrightApp& app,
                                     const std::string& first, const std::string& second)
    : CDialogBase(parent, wxID_ANY, kCaptionSelectFolders), m_app(app) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1);
    const auto browse = [this](wxTextCtrl* edit) { Browse(edit); };
    m_firstEdit = AddPathRow(this, grid, "&Original:", "&Browse...", browse);
    m_secondEdit = AddPathRow(this, grid, "&Destination:", "Bro&wse...", browse);
    top->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    m_recursiveBox = new wxCheckBox(this, wxID_ANY, "&Recursive");
    top->Add(m_recursiveBox, 0, wxALL, 12);
    top->Add(OkCancel(this, m_ok), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // ChangeValue sends no text event. The UpdateOk call below judges both preset folders at once,
    // so OK can be enabled as soon as the dialog opens.
    m_firstEdit->ChangeValue(Utf8ToWx(first));
    m_secondEdit->ChangeValue(Utf8ToWx(second));
    for (wxTextCtrl* edit : {m_firstEdit, m_secondEdit}) {
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOk(); });
    }
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); });
    UpdateOk();
    m_firstEdit->SetFocus();
    CentreOnParent();
}

// Starts in the folder the field names at the moment. The choice goes through FolderRoot before it
// is shown; a cancelled dialog or an empty path leaves the field as it was.
void CSelectFoldersDlg::Browse(wxTextCtrl* edit) {
    wxDirDialog dialog(this, kCaptionChooseFolder, edit->GetValue(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty()) {
        edit->SetValue(Utf8ToWx(FolderRoot(dialog.GetPath().utf8_string())));
    }
    UpdateOk();
}

void CSelectFoldersDlg::UpdateOk() {
    m_ok->Enable(AllFilled({Text(m_firstEdit), Text(m_secondEdit)}));
}

void CSelectFoldersDlg::OnOk() {
    std::vector<std::string> paths = {Text(m_firstEdit), Text(m_secondEdit)};
    // The last argument is true for folders; the two file dialogs pass false.
    const SelectionCheck check = ConfirmSelection(m_app, paths, true);
    if (!check.ok) {
        ShowRefusal(this, check);
        return;
    }
    m_first = paths[0];
    m_second = paths[1];
    m_recursive = m_recursiveBox->GetValue();
    EndModal(wxID_OK);
}

// ---- Find ---------------------------------------------------------------------------------

CFindTextDlg::CFindTextDlg(wxWindow* parent, CTextView& view, const FindSetup& setup)
    : CDialogBase(parent, wxID_ANY, kCaptionFind),
      m_view(view),
      m_fields(FindFieldsOf(setup)),
      m_start(setup.start) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Fi&nd what:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             8);
    m_text = new CHistoryComboBox(this, wxID_ANY, kFindHistoryKey);
    row->Add(m_text, 1, wxEXPAND);
    body->Add(row, 0, wxEXPAND | wxBOTTOM, 10);
    auto* options = new wxBoxSizer(wxHORIZONTAL);
    auto* checks = new wxBoxSizer(wxVERTICAL);
    m_wholeWord = new wxCheckBox(this, wxID_ANY, "Match &whole word only");
    m_matchCase = new wxCheckBox(this, wxID_ANY, "Match &case");
    m_regExp = new wxCheckBox(this, wxID_ANY, "Regular &expression");
    for (wxCheckBox* box : {m_wholeWord, m_matchCase, m_regExp}) {
        checks->Add(box, 0, wxBOTTOM, 4);
    }
    options->Add(checks, 1, wxEXPAND | wxRIGHT, 12);
    auto* direction = new wxStaticBoxSizer(wxVERTICAL, this, "Direction");
    // wxRB_GROUP starts a new group and the next radio button joins it, so Up and Down exclude
    // each other. "Down" must therefore be created directly after "Up".
    m_up = new wxRadioButton(direction->GetStaticBox(), wxID_ANY, "&Up", wxDefaultPosition,
                             wxDefaultSize, wxRB_GROUP);
    m_down = new wxRadioButton(direction->GetStaticBox(), wxID_ANY, "&Down");
    direction->Add(m_up, 0, wxALL, 2);
    direction->Add(m_down, 0, wxALL, 2);
    options->Add(direction, 0);
    body->Add(options, 0, wxEXPAND);
    top->Add(body, 1, wxEXPAND | wxALL, 12);
    m_findNext = new wxButton(this, wxID_OK, "&Find Next");
    m_findNext->SetDefault();
    // The toolkit's stock Cancel button carries Alt+C, which belongs to "Match &case" here
    // (a letter two controls share only moves the focus between them): the button is made
    // with a plain label and then takes the Cancel id.
    auto* cancel = new wxButton(this, wxID_ANY, "Cancel");
    cancel->SetId(wxID_CANCEL);
    top->Add(CreateButtonRow({m_findNext, cancel}), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The order counts: UpdateControls starts by reading the controls back into m_fields, so every
    // control must show its initial value first. Run earlier, it would overwrite the setup's
    // values with those of blank controls.
    WriteFields();
    m_text->LoadHistory();
    m_text->ChangeValue(ToWx(m_fields.text));
    UpdateControls();

    m_text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateControls(); });
    m_text->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        // UpdateControls reads the edit field, not the list selection, so the picked entry is put
        // into the field first.
        m_text->ChangeValue(m_text->GetStringSelection());
        UpdateControls();
    });
    // Of the three check boxes only this one triggers an update; the other two are picked up
    // whenever ReadFields runs next.
    m_regExp->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); });
    m_findNext->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFindNext(); });
    m_text->SetFocus();
    CentreOnParent();
}

void CFindTextDlg::ReadFields() {
    m_fields.text = FromWx(m_text->GetValue());
    m_fields.wholeWord = m_wholeWord->GetValue();
    m_fields.matchCase = m_matchCase->GetValue();
    m_fields.regExp = m_regExp->GetValue();
    // The direction is read from Up alone: with Up not pressed the search goes down.
    m_fields.down = !m_up->GetValue();
}

void CFindTextDlg::WriteFields() {
    m_wholeWord->SetValue(m_fields.wholeWord);
    m_matchCase->SetValue(m_fields.matchCase);
    m_regExp->SetValue(m_fields.regExp);
    m_up->SetValue(!m_fields.down);
    m_down->SetValue(m_fields.down);
}

// Reads the controls, lets the rule work on m_fields, then shows the outcome. The whole-word value
// is written back so that a change the rule makes to it reaches the box. SetValue on a check box
// sends no event, so this does not call itself again.
void CFindTextDlg::UpdateControls() {
    ReadFields();
    const FindControls controls = UpdateFindControls(m_fields);
    m_findNext->Enable(controls.findNextEnabled);
    m_wholeWord->Enable(controls.wholeWordEnabled);
    m_wholeWord->SetValue(m_fields.wholeWord);
}

void CFindTextDlg::OnFindNext() {
    ReadFields();
    // The returned control states are not needed here; the call is for what the rule does to
    // m_fields before the copy is taken.
    UpdateFindControls(m_fields);
    // The search is the one the fields held when Find Next was pressed, whatever storing
    // the text in the history does to the field meanwhile.
    const FindFields search = m_fields;
    // The text is stored before the search, so one that is not found lands in the history too.
    m_text->SaveCurrentText();
    if (RunFindNext(m_view, search, m_start)) {
        EndModal(wxID_OK);
        return;
    }
    // Without a match the dialog stays open for another try. The message quotes the copy, the text
    // that was really searched for.
    wxMessageDialog box(this, Utf8ToWx(CannotFindText(search.text)), kAppName,
                        wxOK | wxICON_INFORMATION);
    RunMessageBox(box);
}

// ---- About --------------------------------------------------------------------------------

CAboutBoxDlg::CAboutBoxDlg(wxWindow* parent) : CDialogBase(parent, wxID_ANY, kAboutCaption) {
    // No button handler is bound here: the toolkit's standard handling of the OK id closes the
    // box, as there is nothing to check or store.
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALL, 12);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* version = new wxStaticText(this, wxID_ANY, Utf8ToWx(AboutVersionText()));
    version->SetFont(version->GetFont().Larger().Bold());
    texts->Add(version, 0, wxBOTTOM, 8);
    texts->Add(
        new wxStaticText(this, wxID_ANY, "The diff and merge tool of Orvanta Quillstone for VSS"),
        0);
    row->Add(texts, 1, wxALIGN_CENTER_VERTICAL | wxALL, 12);
    top->Add(row, 1, wxEXPAND);
    // OK is the default: Enter closes the box as Escape does.
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    top->Add(CreateButtonRow({ok}), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    ok->SetFocus();
    CentreOnParent();
}

}  // namespace qst::difftool
