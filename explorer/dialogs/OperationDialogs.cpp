/*
 * Builds the dialogs that ask how an operation should run: the options of get, check out, check in
 * and undo, the name of a new folder, the deployment of a web project and the choice between
 * viewing and editing. One class serves the four option dialogs: Build creates the controls its
 * kind needs, SetOptions creates the rules and fills the controls from them, and OnOk turns the
 * controls back into values which the rules accept or refuse. SetOptions must therefore run before
 * the dialog is used. AskOperationOptions and ChooseViewer keep that order for their callers and
 * return false when the user cancels.
 */
#include "explorer/dialogs/OperationDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/utils.h>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ui/FolderBrowser.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/shell/rules/FileList.h"

namespace qst {
namespace {

// The values of the choices' rows, in their order on screen: a stored Cancel has no
// writable-file row, and a row outside a choice reads as its first value but for the
// writable-file answer, which reads as Cancel.
constexpr Answer kWritableRows[] = {Answer::ask, Answer::yes, Answer::no, Answer::merge};
// These rows pair by position with the item strings given to LabelledChoice in Build, where row 1
// is the Unix entry as it is here. Moving an entry in one place only would silently store a
// different value from the one on screen.
constexpr EndOfLine kEndOfLineRows[] = {EndOfLine::mac, EndOfLine::unixLf, EndOfLine::windows};
constexpr FileTimeMode kFileTimeRows[] = {FileTimeMode::current, FileTimeMode::modification,
                                          FileTimeMode::checkIn};
// The last row is captioned "Delete" on screen and stands for remove.
constexpr UndoLocalCopy kLocalCopyRows[] = {UndoLocalCopy::replace, UndoLocalCopy::leave,
                                            UndoLocalCopy::remove};

// Gives the title the window has between construction and SetOptions, which replaces it with the
// caption from the rules. The final return serves a value outside the enumerators.
const char* TemplateCaption(OptionDialogKind kind) {
    switch (kind) {
        case OptionDialogKind::getLatest:
            return "Get Latest Version";
        case OptionDialogKind::checkOut:
            return "Check Out";
        case OptionDialogKind::checkIn:
            return "Check In";
        case OptionDialogKind::undoCheckOut:
            return "Undo Check Out";
    }
    return "";
}

// Adds two cells, a label and a choice, so one call fills one row of a two-column grid. The label
// is created just before the choice because its mnemonic moves the focus to the control that
// follows it. No row is selected until SetOptions does it.
wxChoice* LabelledChoice(wxWindow* parent, wxSizer* grid, int id, const char* label,
                         std::initializer_list<const char*> items) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(parent, id);
    for (const char* item : items) {
        choice->Append(item);
    }
    grid->Add(choice, 1, wxEXPAND);
    return choice;
}

}  // namespace

// ---- The four option dialogs --------------------------------------------------------------

COperationOptionsDialog::COperationOptionsDialog(wxWindow* parent, OptionDialogKind kind,
                                                 const CProjectTreeCache& cache)
    : CDialogBase(parent, wxID_ANY, TemplateCaption(kind)), m_kind(kind), m_cache(cache) {
    // Only the controls exist after this. The rules stay unset until SetOptions, since they need
    // the input of the operation.
    Build();
}

void COperationOptionsDialog::Build() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    const bool hasPath = m_kind != OptionDialogKind::undoCheckOut;
    if (hasPath) {
        // A check-in takes files from the folder, while get and check out write into it, hence the
        // different label and control id.
        const bool from = m_kind == OptionDialogKind::checkIn;
        grid->Add(new wxStaticText(this, wxID_ANY, from ? "&From:" : "&To:"), 0,
                  wxALIGN_CENTER_VERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_path = new wxTextCtrl(this, from ? 1160 : 1161);
        m_path->SetMinSize(FromDIP(wxSize(300, -1)));
        m_browse = new wxButton(this, 1156, "&Browse...");
        row->Add(m_path, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(m_browse, 0);
        grid->Add(row, 1, wxEXPAND);
    }
    if (m_kind == OptionDialogKind::checkOut || m_kind == OptionDialogKind::checkIn) {
        const bool multi = m_kind == OptionDialogKind::checkIn;
        // The label stands at the top beside the multi-line box of a check-in and is centred
        // beside the one-line box of a check-out. The casts give both arms of the conditional one
        // type, as the two flags come from different enums.
        grid->Add(new wxStaticText(this, wxID_ANY, "Co&mment:"), 0,
                  multi ? static_cast<int>(wxTOP) : static_cast<int>(wxALIGN_CENTER_VERTICAL));
        m_comment = new wxTextCtrl(this, 1157, wxEmptyString, wxDefaultPosition,
                                   multi ? FromDIP(wxSize(-1, 80)) : wxDefaultSize,
                                   multi ? wxTE_MULTILINE : 0);
        if (!multi) {
            // The toolkit limits only a one-line box; the rules refuse a comment a request
            // cannot carry.
            m_comment->SetMaxLength(kCheckOutCommentMaxLength);
        }
        grid->Add(m_comment, 1, wxEXPAND);
    }
    // Only undo check out has neither path nor comment, so it is the one kind whose grid is empty
    // here.
    const bool hasFields = !grid->IsEmpty();
    top->Add(grid, 0, wxEXPAND | wxALL, 10);

    auto* boxes = new wxBoxSizer(wxVERTICAL);
    // The order of the calls to addBox is both the order down the dialog and the tab order.
    auto addBox = [&](int id, const char* label) {
        auto* box = new wxCheckBox(this, id, label);
        boxes->Add(box, 0, wxBOTTOM, 4);
        return box;
    };
    // The meaning of m_second depends on the kind: building the tree for get and check out,
    // overriding the working folders for check in and undo. It and m_recursive are created for
    // each of the four kinds, which is why later code uses them without a null test; the other
    // boxes need one.
    switch (m_kind) {
        case OptionDialogKind::getLatest:
            m_recursive = addBox(1043, "&Recursive");
            m_second = addBox(1006, "B&uild tree(override working folder)");
            m_makeWritable = addBox(1007, "Make &writable");
            break;
        case OptionDialogKind::checkOut:
            m_recursive = addBox(1158, "&Recursive");
            m_second = addBox(1015, "B&uild tree(override working folder)");
            m_dontGet = addBox(1014, "&Don't get local copy");
            break;
        case OptionDialogKind::checkIn:
            m_recursive = addBox(1043, "&Recursive");
            m_second = addBox(1159, "&Override working folders");
            m_keep = addBox(1019, "&Keep checked out");
            m_remove = addBox(1020, "Remo&ve local copy");
            break;
        case OptionDialogKind::undoCheckOut:
            m_recursive = addBox(1043, "&Recursive");
            m_second = addBox(1159, "&Override working folders");
            break;
    }
    // Without fields above them the boxes come first and keep the dialog's top margin.
    top->Add(boxes, 0, wxLEFT | wxRIGHT | (hasFields ? 0 : wxTOP), 10);

    auto* choices = new wxFlexGridSizer(2, 6, 8);
    choices->AddGrowableCol(1);
    // The three choices are created together or not at all, so a test of m_replace later stands
    // for m_endOfLine and m_fileTime as well. Check In gets no choice and leaves this grid empty.
    if (m_kind == OptionDialogKind::getLatest || m_kind == OptionDialogKind::checkOut) {
        const bool get = m_kind == OptionDialogKind::getLatest;
        m_replace = LabelledChoice(this, choices, get ? 1008 : 1030,
                                   "Re&place writable:", {"Ask", "Replace", "Skip", "Merge"});
        m_endOfLine = LabelledChoice(this, choices, 1029,
                                     "&End-of-Line:", {"Mac(\\r)", "Unix(\\n)", "Windows(\\r\\n)"});
        m_fileTime = LabelledChoice(this, choices, 1132, "&Set file time:",
                                    {"Current", "Modification", get ? "Check In" : "Check in"});
    } else if (m_kind == OptionDialogKind::undoCheckOut) {
        m_localCopy =
            LabelledChoice(this, choices, 1026, "&Local Copy:", {"Replace", "Leave", "Delete"});
    }
    top->Add(choices, 0, wxEXPAND | wxALL, 10);
    // Check In has no such box, so OnOk reports shiftOnly as false for it.
    if (m_kind != OptionDialogKind::checkIn) {
        m_shiftOnly = new wxCheckBox(this, 1162,
                                     m_kind == OptionDialogKind::undoCheckOut
                                         ? "Only show this dialog when the &Shift key is down"
                                         : "Only show this dialog when the Shi&ft key is down");
        top->Add(m_shiftOnly, 0, wxLEFT | wxRIGHT, 10);
    }
    // The number of the dialog kind doubles as the help id, so reordering the enumerators would
    // change the help that is asked for. The string behind c_str() is a temporary that lives until
    // this call returns.
    AddOkCancelHelp(this, top, static_cast<int>(m_kind), OptionDialogCancelLabel(m_kind).c_str());
    // No fit yet: which boxes are hidden is known only in SetOptions, which fits the window
    // afterwards.
    SetSizer(top);

    m_recursive->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // Before SetOptions there are no rules to ask, and the second box then stays as it is.
        if (m_rules) {
            m_second->Show(m_rules->SecondBoxShownFor(m_recursive->GetValue()));
            // The row shown or hidden changes the height the controls need.
            Fit();
        }
    });
    // Keeping a file checked out and removing its local copy exclude each other: ticking one
    // clears the other, while both may be clear. SetValue on a check box sends no event, so the
    // two handlers do not set each other off.
    if (m_keep != nullptr) {
        m_keep->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            if (m_keep->GetValue()) {
                m_remove->SetValue(false);
            }
        });
        m_remove->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            if (m_remove->GetValue()) {
                m_keep->SetValue(false);
            }
        });
    }
    if (m_browse != nullptr) {
        m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            std::string folder;
            // A cancelled or empty choice leaves the path untouched. Otherwise the rules turn the
            // folder into the text for the box, so they must have been set by SetOptions.
            if (BrowseForFolder(this, EditText(*m_path), folder) && !folder.empty()) {
                SetEditText(*m_path, m_rules->PathOfBrowsedFolder(folder));
            }
        });
    }
    // Handling wxID_OK on the dialog without skipping the event keeps the toolkit's default
    // handler from closing the window, so a refusal in OnOk can leave it open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

// Each call makes new rules and drops the earlier ones. The view supplies no tick for the second
// box or for the one about the local copy; on a new dialog both start clear.
void COperationOptionsDialog::SetOptions(const OptionDialogInput& input) {
    m_rules = std::make_unique<COperationOptionsRules>(m_kind, input, m_cache);
    const OptionDialogView view = m_rules->Open();
    SetTitle(WxText(view.caption));
    if (m_path != nullptr) {
        SetEditText(*m_path, view.path);
        m_path->Enable(view.pathEnabled);
        m_browse->Enable(view.pathEnabled);
    }
    m_recursive->SetValue(view.recursive);
    m_recursive->Show(view.recursiveShown);
    m_second->Show(view.secondBoxShown);
    if (m_makeWritable != nullptr) {
        m_makeWritable->SetValue(view.makeWritable);
    }
    if (m_keep != nullptr) {
        m_keep->SetValue(view.keepCheckedOut);
        m_remove->SetValue(view.removeLocalCopy);
    }
    if (m_replace != nullptr) {
        // RowOf turns a stored value into its position in the array: Answer::no is at index 2, the
        // row shown as "Skip".
        m_replace->SetSelection(RowOf(kWritableRows, view.replaceWritable));
        m_endOfLine->SetSelection(RowOf(kEndOfLineRows, view.endOfLine));
        m_fileTime->SetSelection(RowOf(kFileTimeRows, view.fileTime));
    }
    if (m_localCopy != nullptr) {
        m_localCopy->SetSelection(RowOf(kLocalCopyRows, view.localCopy));
    }
    if (m_shiftOnly != nullptr) {
        m_shiftOnly->SetValue(view.shiftOnly);
    }
    // Hidden controls take no room, so the fit has to follow the Show calls above, and centring
    // has to follow the fit because it depends on the size. The focus then goes to the comment box
    // if the kind has one, otherwise to OK.
    Fit();
    CentreOnParent();
    (m_comment != nullptr ? static_cast<wxWindow*>(m_comment) : FindWindow(wxID_OK))->SetFocus();
}

// Gathers the controls, lets the rules judge them and returns whether they accepted. After a
// refusal the window stays open with its contents, so the user can correct them.
bool COperationOptionsDialog::OnOk() {
    OptionDialogControls controls;
    if (m_path != nullptr) {
        controls.pathText = EditText(*m_path);
    }
    if (m_comment != nullptr) {
        controls.comment = EditText(*m_comment);
    }
    // A hidden box keeps its tick and is read all the same. Boxes that the kind does not have are
    // read as false below.
    controls.recursive = m_recursive->GetValue();
    controls.secondBox = m_second->GetValue();
    controls.makeWritable = m_makeWritable != nullptr && m_makeWritable->GetValue();
    controls.dontGetLocalCopy = m_dontGet != nullptr && m_dontGet->GetValue();
    controls.keepCheckedOut = m_keep != nullptr && m_keep->GetValue();
    controls.removeLocalCopy = m_remove != nullptr && m_remove->GetValue();
    if (m_replace != nullptr) {
        // With no row selected GetSelection returns -1, which lies outside the array: the writable
        // answer then becomes cancel, while the end of line becomes the first entry, mac. Row 3
        // gives merge.
        controls.replaceWritable =
            ValueAt(kWritableRows, m_replace->GetSelection(), Answer::cancel);
        controls.endOfLine =
            ValueAt(kEndOfLineRows, m_endOfLine->GetSelection(), kEndOfLineRows[0]);
        controls.fileTime = ValueAt(kFileTimeRows, m_fileTime->GetSelection(), kFileTimeRows[0]);
    }
    if (m_localCopy != nullptr) {
        controls.localCopy =
            ValueAt(kLocalCopyRows, m_localCopy->GetSelection(), kLocalCopyRows[0]);
    }
    controls.shiftOnly = m_shiftOnly != nullptr && m_shiftOnly->GetValue();
    std::string refusal;
    const bool accepted = m_rules->OnOk(controls, refusal);
    // A failure to store settings is reported whether or not the options were accepted, and does
    // not by itself keep the window open. If the options are refused too, the user sees this
    // message first and the refusal second.
    if (!m_rules->SettingsFailure().empty()) {
        CHelpMessageBox::Show(this, m_rules->SettingsFailure(), MessageBoxIcon::error,
                              MessageBoxButtons::ok);
    }
    if (!accepted) {
        CHelpMessageBox::Show(this, refusal, MessageBoxIcon::warning, MessageBoxButtons::ok);
        return false;
    }
    // EndModal may be called only on a dialog shown modally. When OnOk is called on one that is
    // not, the return value alone carries the outcome.
    if (IsModal()) {
        EndModal(wxID_OK);
    }
    return true;
}

// ---- New Folder -----------------------------------------------------------------------------

CDialogNewFolder::CDialogNewFolder(wxWindow* parent)
    : CDialogBase(parent, wxID_ANY, kNewFolderCaption) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "New &Folder:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             6);
    m_edit = new wxTextCtrl(this, 1010, kNewFolderDefaultName);
    m_edit->SetMinSize(FromDIP(wxSize(240, -1)));
    row->Add(m_edit, 1, wxEXPAND);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    AddOkCancelHelp(this, top, 0);
    SetSizerAndFit(top);
    // AddOkCancelHelp creates the button, so it can be looked up only after that call. The cast
    // relies on the window with wxID_OK being a wxButton.
    m_ok = static_cast<wxButton*>(FindWindow(wxID_OK));
    m_edit->SetFocus();
    // With the default name selected, the first key typed replaces it.
    m_edit->SelectAll();
    // The default name was set before this handler was bound, so the button is judged only from
    // the first edit on.
    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_ok->Enable(IsNewFolderOkEnabled(EditText(*m_edit)));
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The name is copied out of the box on OK only; a cancelled dialog leaves m_name as it
            // was.
            m_name = EditText(*m_edit);
            EndModal(wxID_OK);
        },
        wxID_OK);
    CentreOnParent();
}

// ---- Deploy Web Project ---------------------------------------------------------------------

CDialogDeployWebProject::CDialogDeployWebProject(wxWindow* parent,
                                                 const std::string& currentProject,
                                                 const std::string& target)
    : CDialogBase(parent, wxID_ANY, WxText(DeployCaption(currentProject))) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&To"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The target is shown for information: the box is read-only, and the OK handler does not read
    // it back.
    auto* edit =
        new wxTextCtrl(this, 1010, WxText(target), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    edit->SetMinSize(FromDIP(wxSize(300, -1)));
    row->Add(edit, 1, wxEXPAND);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    m_writable = new wxCheckBox(this, 1263, "Make &writable");
    m_shiftOnly = new wxCheckBox(this, 1264, "Only show this dialog when the &Shift key is down");
    m_shiftOnly->SetValue(DeployShiftOnlyAtOpen());
    top->Add(m_writable, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(m_shiftOnly, 0, wxLEFT | wxRIGHT, 10);
    AddOkCancelHelp(this, top, kDeployHelpId);
    SetSizerAndFit(top);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The answer is kept as 1 or 0, and is written only when OK is pressed.
            m_makeWritable = m_writable->GetValue() ? 1 : 0;
            // The choice holds for this run either way; the user learns it will not last.
            if (std::string message; SaveDeployShiftOnly(m_shiftOnly->GetValue(), message) == 0) {
                // A result of 0 is the failing case, and message then holds the text to show. The
                // dialog closes with wxID_OK afterwards all the same.
                CHelpMessageBox::Show(this, message, MessageBoxIcon::error, MessageBoxButtons::ok);
            }
            EndModal(wxID_OK);
        },
        wxID_OK);
    CentreOnParent();
}

// ---- View/Edit ------------------------------------------------------------------------------

CDialogViewEditChoice::CDialogViewEditChoice(wxWindow* parent)
    : CDialogBase(parent, wxID_ANY, "File") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* choice = new wxStaticBoxSizer(wxVERTICAL, this, "Do you want to");
    // wxRB_GROUP opens a group that the next radio button joins. The flag appears again on
    // m_default below, so view or edit and the kind of editor are two independent choices.
    m_view = new wxRadioButton(choice->GetStaticBox(), 1246, "&View SourceSafe's copy of this file",
                               wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_edit = new wxRadioButton(choice->GetStaticBox(), 1247,
                               "Check out this file and &edit it in your working folder");
    choice->Add(m_view, 0, wxALL, 4);
    choice->Add(m_edit, 0, wxALL, 4);
    top->Add(choice, 0, wxEXPAND | wxALL, 10);

    auto* editor = new wxStaticBoxSizer(wxVERTICAL, this, "Select an external editor application");
    // The controls in this frame are created as children of the static box, not of the dialog, as
    // a static box sizer expects of its contents.
    wxWindow* box = editor->GetStaticBox();
    m_default =
        new wxRadioButton(box, 1249, "Use the system &default application for this file type",
                          wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_useApp = new wxRadioButton(box, 1250, "Use &Application");
    editor->Add(m_default, 0, wxALL, 4);
    editor->Add(m_useApp, 0, wxALL, 4);
    auto* appRow = new wxBoxSizer(wxHORIZONTAL);
    m_application = new wxTextCtrl(box, 1010);
    m_application->SetMinSize(FromDIP(wxSize(260, -1)));
    m_browseApp = new wxButton(box, 1156, "&Browse...");
    appRow->Add(m_application, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    appRow->Add(m_browseApp, 0);
    editor->Add(appRow, 0, wxEXPAND | wxALL, 4);
    auto* argRow = new wxBoxSizer(wxHORIZONTAL);
    argRow->Add(new wxStaticText(box, wxID_ANY, "Arguments"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                6);
    m_arguments = new wxTextCtrl(box, 1011);
    argRow->Add(m_arguments, 1, wxEXPAND);
    editor->Add(argRow, 0, wxEXPAND | wxALL, 4);
    top->Add(editor, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_shiftOnly = new wxCheckBox(this, 1162, "Only show this dialog when the &Shift key is down");
    top->Add(m_shiftOnly, 0, wxALL, 10);
    AddOkCancelHelp(this, top, kViewEditHelpId);
    SetSizerAndFit(top);
    // Matches the default application being the first button of its group. SetOptions sets the
    // state again from the stored options.
    EnableApplication(false);

    m_default->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableApplication(false); });
    m_useApp->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableApplication(true); });
    m_browseApp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The current text is offered as the file name, and only an existing file can be chosen.
        // Cancelling leaves the box unchanged.
        wxFileDialog dialog(this, "Open", wxEmptyString, m_application->GetValue(),
                            "All Files(*.*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) {
            m_application->ChangeValue(dialog.GetPath());
        }
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The texts of the application boxes are passed on even while they are disabled; the
            // flag of m_useApp goes with them to tell whether that button was chosen. A settings
            // failure is reported, but the dialog still closes with wxID_OK.
            m_result =
                OnViewEditOk(m_view->GetValue(), m_useApp->GetValue(), EditText(*m_application),
                             EditText(*m_arguments), m_shiftOnly->GetValue());
            if (!m_result.settingsFailure.empty()) {
                CHelpMessageBox::Show(this, m_result.settingsFailure, MessageBoxIcon::error,
                                      MessageBoxButtons::ok);
            }
            EndModal(wxID_OK);
        },
        wxID_OK);
}

void CDialogViewEditChoice::EnableApplication(bool enable) {
    m_application->Enable(enable);
    m_arguments->Enable(enable);
    m_browseApp->Enable(enable);
}

// Fills the dialog from what OpenViewEdit returns and has to be called before it is shown. The
// edit button is disabled, not hidden, when the view does not allow it.
void CDialogViewEditChoice::SetOptions(const std::string& fileName, bool viewPreselected,
                                       const std::string& arguments, bool checkOutNotOffered) {
    const ViewEditView view =
        OpenViewEdit(fileName, viewPreselected, arguments, checkOutNotOffered);
    SetTitle(WxText(view.caption));
    m_shiftOnly->SetValue(view.shiftOnly);
    (view.viewSelected ? m_view : m_edit)->SetValue(true);
    m_edit->Enable(view.editEnabled);
    SetEditText(*m_application, view.application);
    SetEditText(*m_arguments, view.arguments);
    (view.useApplication ? m_useApp : m_default)->SetValue(true);
    // Setting a radio button from code sends no event, so the handlers bound in the constructor do
    // not run and the boxes must be enabled or disabled here.
    EnableApplication(view.useApplication);
    Fit();
    CentreOnParent();
}

// Writes result only after OK, so on a cancel the caller's value is unchanged. The result is
// assigned while the local dialog still exists.
bool AskOperationOptions(wxWindow* owner, OptionDialogKind kind, const CProjectTreeCache& cache,
                         const OptionDialogInput& input, OptionDialogResult& result) {
    COperationOptionsDialog dialog(owner, kind, cache);
    dialog.SetOptions(input);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    result = dialog.Result();
    return true;
}

// Starts from the stored viewer and lets the dialog replace it. Both output strings are written
// before the first possible failure, so after false they may hold values that must not be used.
bool ChooseViewer(wxWindow* owner, const std::string& shownPath, std::string& program,
                  std::string& arguments) {
    const CClientSettings settings = CClientSettings::Loaded();
    program = settings.GetEditorAndViewer();
    arguments = settings.GetViewFileArguments();
    // The dialog appears when the stored flag is nonzero or while Shift is held down at this
    // moment; otherwise the stored settings are used without asking.
    if (settings.GetListCommandDialogFlags().editAndView != 0 || wxGetKeyState(WXK_SHIFT)) {
        CDialogViewEditChoice dialog(owner);
        // The first true preselects viewing and the second says that a check-out is not offered,
        // so here the dialog only serves to pick the application and its arguments.
        dialog.SetOptions(shownPath, true, arguments, true);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        program = dialog.GetOptions().application;
        arguments = dialog.GetOptions().arguments;
    }
    // Checks the path from either source, settings or dialog. A path of exactly kMaxToolPathLength
    // is already refused, so the longest accepted one is one shorter; size() counts bytes, so a
    // character outside ASCII counts more than once in UTF-8.
    if (program.size() >= kMaxToolPathLength) {
        CHelpMessageBox::Show(owner, ViewerPathTooLongText(program), MessageBoxIcon::error,
                              MessageBoxButtons::ok);
        return false;
    }
    return true;
}

}  // namespace qst
