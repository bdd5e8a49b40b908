/*
 * Shows one question as a modal dialog and turns the pressed button into an outcome. Ask picks a
 * parent, runs a CDialogQuestion and reads its outcome only if the loop ended with wxID_OK, so a
 * cancel yields a default outcome. The constructor lays out one of three forms by the question's
 * kind, and the answer buttons report to Press, which fills m_outcome before it ends the loop. The
 * apply-to-all box and the radio pointers stay null in the forms without them, and Press tests for
 * that.
 */
#include "explorer/dialogs/QuestionDialogs.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "client/foundation/LabelWrap.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/LoginDialogs.h"

namespace qst {
namespace {

constexpr char kProductCaption[] = "Orvanta Quillstone for VSS";

// These three kinds share the row of Yes, Yes All, No and No All; they part only in the wrap width
// and the help topic.
bool IsYesNoDialog(QuestionDialog dialog) {
    return dialog == QuestionDialog::yesNoAll || dialog == QuestionDialog::yesNoAllCompact ||
           dialog == QuestionDialog::yesNoAllWithTopic;
}

}  // namespace

CDialogQuestion::CDialogQuestion(wxWindow* parent, const CQuestion& question)
    : CDialogBase(parent, wxID_ANY, kProductCaption), m_question(question) {
    // Compact changes only the wrap width here, 300 instead of 380 units. FromDIP scales it to the
    // display, so on Windows at 150 percent 300 becomes 450 pixels, the unit GetTextExtent
    // measures in.
    const bool compact = question.dialog == QuestionDialog::yesNoAllCompact;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(
        new wxStaticBitmap(this, 1281, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)),
        0, wxALL, 10);
    // The text as a plain label, wrapped at spaces so a path breaks only where it must.
    const std::string wrapped = WrapLabelText(
        question.text, FromDIP(compact ? 300 : 380),
        [this](const std::string& text) { return GetTextExtent(WxText(text)).GetWidth(); });
    // Escaped so that an ampersand in a path shows instead of underlining the next letter, and
    // only after wrapping, so the widths are those of the visible text.
    m_text = new wxStaticText(this, 1150, wxControl::EscapeMnemonics(WxText(wrapped)));
    row->Add(m_text, 1, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    top->Add(row, 1, wxEXPAND);

    // Cancel and Help end every row, and the tab order after the answers.
    wxButton* cancel = nullptr;
    wxButton* help = nullptr;
    // Each branch calls this after its AddButton calls, because creation order sets the tab order.
    // It also has to run in each branch, as cancel and help are dereferenced below.
    const auto addClosingButtons = [&] {
        cancel = new wxButton(this, wxID_CANCEL, "Cancel");
        help = new wxButton(this, wxID_HELP, "&Help");
    };
    if (IsYesNoDialog(question.dialog)) {
        // Created in the order Tab visits them; where they stand is decided separately by
        // CreateAnswerRow.
        wxButton* yes = AddButton(1144, "&Yes", QuestionButton::yes);
        wxButton* yesAll = AddButton(1145, "Yes &All", QuestionButton::yesAll);
        wxButton* no = AddButton(1146, "&No", QuestionButton::no);
        wxButton* noAll = AddButton(1147, "N&o All", QuestionButton::noAll);
        addClosingButtons();
        top->Add(CreateAnswerRow(help, {noAll, no}, cancel, {yesAll, yes}), 0,
                 wxEXPAND | wxTOP | wxBOTTOM, 10);
    } else if (question.dialog == QuestionDialog::threeWayMerge) {
        // Created before the buttons, so Tab reaches the box first.
        m_applyToAll = new wxCheckBox(this, 1263, "&Apply to all items");
        top->Add(m_applyToAll, 0, wxLEFT | wxRIGHT, 10);
        wxButton* replace = AddButton(1201, "&Replace", QuestionButton::replace);
        wxButton* merge = AddButton(1202, "&Merge", QuestionButton::merge);
        wxButton* leave = AddButton(1141, "&Leave", QuestionButton::leave);
        addClosingButtons();
        top->Add(CreateAnswerRow(help, {leave}, cancel, {merge, replace}), 0,
                 wxEXPAND | wxTOP | wxBOTTOM, 10);
    } else {
        // The two radio kinds share this branch and differ in labels and control ids. The index in
        // m_options is the selectedOption that Press reports.
        const bool writable = question.dialog == QuestionDialog::writableFile;
        auto* group = new wxStaticBoxSizer(wxVERTICAL, this,
                                           writable ? "Do you want to..." : "Do you want to ...");
        m_options[0] = new wxRadioButton(group->GetStaticBox(), writable ? 1137 : 1246,
                                         writable ? "&Leave this file?" : "&Recover this file?",
                                         wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        m_options[1] = new wxRadioButton(
            group->GetStaticBox(), writable ? 1138 : 1247,
            writable ? "Re&place your local file with this version from SourceSafe?"
                     : "&Purge this file and add a new file?");
        group->Add(m_options[0], 0, wxALL, 4);
        group->Add(m_options[1], 0, wxALL, 4);
        top->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
        m_applyToAll =
            new wxCheckBox(this, 1139, writable ? "&Apply to all items" : "&Apply To All Items");
        top->Add(m_applyToAll, 0, wxALL, 10);
        // Each opening starts on the first option, which keeps the work, with the box clear.
        m_options[0]->SetValue(true);
        // Asks LosesWork about the outcome OK would give with each radio set, for example ok with
        // option 1, so the mark lands on the option itself.
        for (int option = 0; option < 2; ++option) {
            CQuestionOutcome outcome;
            outcome.button = QuestionButton::ok;
            outcome.selectedOption = option;
            if (LosesWork(question.dialog, outcome)) {
                MarkAnswerLosingWork(*m_options[option]);
            }
        }
        wxButton* ok = AddButton(wxID_OK, "OK", QuestionButton::ok);
        addClosingButtons();
        AddButtonRow(top, {ok, cancel, help});
    }
    SetSizerAndFit(top);

    // Goes through Press like the answers, so the outcome is reset and the modal loop ended in one
    // place.
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Press(QuestionButton::cancel); });
    // Escape and the close box are a cancel: the outcome keeps its cancel button.
    SetEscapeId(wxID_CANCEL);
    help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The merge choice has no topic of its own.
        if (m_question.dialog != QuestionDialog::threeWayMerge) {
            // The numeric value of the kind serves as the help id, so renumbering QuestionDialog
            // would change which help opens. A helpTopic set on another kind is not sent.
            SendHelpRequest(
                static_cast<int>(m_question.dialog),
                m_question.dialog == QuestionDialog::yesNoAllWithTopic ? m_question.helpTopic : 0);
        }
    });
    // The recover-or-purge question has only its button.
    if (question.dialog != QuestionDialog::recoverPurge) {
        BindF1ToHelpButton(*this);
    }
    // Comes after the fit, since centring needs the final size.
    CentreOnParent();
}

// Reads m_question, which the initialiser list has already set when the constructor calls this.
// The handler captures the button by value because it outlives the call.
wxButton* CDialogQuestion::AddButton(int id, const char* label, QuestionButton button) {
    auto* control = new wxButton(this, id, label);
    // OK answers with the radio option, which carries its own mark.
    CQuestionOutcome outcome;
    outcome.button = button;
    if (button != QuestionButton::ok && LosesWork(m_question.dialog, outcome)) {
        MarkAnswerLosingWork(*control);
    }
    // The default button takes the focus as well, so the keyboard acts on it from the start.
    if (button == DefaultButtonOf(m_question.dialog)) {
        control->SetDefault();
        control->SetFocus();
    }
    control->Bind(wxEVT_BUTTON, [this, button](wxCommandEvent&) { Press(button); });
    return control;
}

void CDialogQuestion::Press(QuestionButton button) {
    // Starting from a fresh outcome keeps nothing of an earlier press. With the second radio set
    // and the box ticked, OK gives ok, applyToAll true and selectedOption 1; with neither radio
    // set the option is -1.
    m_outcome = {};
    m_outcome.button = button;
    if (m_applyToAll != nullptr) {
        m_outcome.applyToAll = m_applyToAll->GetValue();
    }
    if (m_options[0] != nullptr) {
        m_outcome.selectedOption =
            m_options[0]->GetValue() ? 0 : (m_options[1]->GetValue() ? 1 : -1);
    }
    // EndModal is valid only while the dialog runs modally; otherwise Press just records the
    // outcome.
    if (IsModal()) {
        // No also ends with wxID_OK: the return code tells answered from cancelled, and m_outcome
        // tells which answer.
        EndModal(button == QuestionButton::cancel ? wxID_CANCEL : wxID_OK);
    }
}

CQuestionOutcome CWxQuestionDialogs::Ask(const CQuestion& question) {
    // Over the window the user works in: the toolkit names the control with the focus, whose
    // own window owns the question (centred over the control, it would sit off the window's
    // centre).
    wxWindow* active = wxGetActiveWindow();
    wxWindow* parent = active != nullptr ? wxGetTopLevelParent(active) : nullptr;
    if (parent == nullptr) {
        // With no active window, fallback or application window the parent stays null.
        parent = m_fallback != nullptr ? m_fallback
                                       : (wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    }
    CDialogQuestion dialog(parent, question);
    if (dialog.ShowModal() != wxID_OK) {
        // Drops the box and the radio choice that Press stored with a cancel.
        return {};
    }
    return dialog.Outcome();
}

}  // namespace qst
