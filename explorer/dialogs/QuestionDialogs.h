#pragma once

// The engine's question dialogs: a question-mark icon, the engine's text as a label wrapped
// at spaces (all of it shows) and the buttons of each kind; the answer
// the buttons make is AnswerOfQuestion's (explorer/dialogs/rules/QuestionDialogs.h).
// CWxQuestionDialogs shows them for the engine's prompts; the main frame hands it to the
// session's question path, which runs it on the window thread while the worker waits.

#include <wx/dialog.h>

#include <cstdint>
#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "explorer/dialogs/rules/QuestionDialogs.h"

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;

namespace qst {

class CDialogQuestion : public CDialogBase {
public:
    CDialogQuestion(wxWindow* parent, const CQuestion& question);

    // How the dialog was closed (after ShowModal).
    const CQuestionOutcome& Outcome() const { return m_outcome; }
    const CQuestion& Question() const { return m_question; }

    wxStaticText* TextLabel() const { return m_text; }
    wxCheckBox* ApplyToAllBox() const { return m_applyToAll; }
    wxRadioButton* Option(int index) const { return m_options[index]; }
    // A button of the dialog, as pressing it does.
    void Press(QuestionButton button);

private:
    // A button that answers with its press; the caller places it.
    wxButton* AddButton(int id, const char* label, QuestionButton button);

    CQuestion m_question;
    CQuestionOutcome m_outcome;
    wxStaticText* m_text = nullptr;
    wxCheckBox* m_applyToAll = nullptr;
    wxRadioButton* m_options[2] = {};
};

// The six dialogs by name, each CDialogQuestion of its kind.
template <QuestionDialog kKind>
class CQuestionDialogOf final : public CDialogQuestion {
public:
    CQuestionDialogOf(wxWindow* parent, const std::string& text, std::uint16_t helpTopic = 0)
        : CDialogQuestion(parent, CQuestion{kKind, text, helpTopic}) {}
};
using CDialogYesNoAll = CQuestionDialogOf<QuestionDialog::yesNoAll>;
using CDialogYesNoAllWithTopic = CQuestionDialogOf<QuestionDialog::yesNoAllWithTopic>;
using CDialogYesNoAllCompact = CQuestionDialogOf<QuestionDialog::yesNoAllCompact>;
using CDialogWritableFile = CQuestionDialogOf<QuestionDialog::writableFile>;
using CDialogRecoverPurge = CQuestionDialogOf<QuestionDialog::recoverPurge>;
using CDialogHandleThreeWayMerge = CQuestionDialogOf<QuestionDialog::threeWayMerge>;

class CWxQuestionDialogs final : public IQuestionDialogs {
public:
    // Dialogs are parented to the active window, else to the fallback.
    explicit CWxQuestionDialogs(wxWindow* fallbackParent = nullptr) : m_fallback(fallbackParent) {}
    // Call on the window thread (CUiThreadQuestionDialogs hands the question over).
    CQuestionOutcome Ask(const CQuestion& question) override;

private:
    wxWindow* m_fallback;
};

}  // namespace qst
