#pragma once

// The windows of the engine's questions, shared by both plug-ins: a question icon and the
// question as a label wrapped at spaces, then the dialog's own choice controls:
// - CRadioQuestionDialog: two options in a group and an apply-to-all box, OK and Cancel;
// - CYesNoAllDialog: Yes, Yes All, No, No All and Cancel;
// - CChoiceButtonsDialog: a row of choice buttons (replace, merge, leave...) beside an
//   apply-to-all box, and Cancel.
// Each plug-in gives the caption, the labels, the choices and what Help does. The answers are
// DialogAnswers.h's, the windows' opening rules PluginDialogRules.h's.

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "plugin/common/PluginDialogRules.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;

namespace qst {

// What the dialog's Help does: whether it has a Help button, whether F1 works as well, and
// the action (none: the button does nothing).
struct QuestionHelp {
    bool button = false;
    bool f1 = false;
    std::function<void()> action;
};

class CQuestionDialogBase : public CDialogBase {
public:
    const std::string& QuestionText() const { return m_question; }
    wxStaticText* QuestionLabel() const { return m_text; }
    wxButton* HelpButton() const { return m_help; }

protected:
    CQuestionDialogBase(wxWindow* parent, const std::string& caption, const std::string& question,
                        QuestionHelp help);
    // Where the dialog's own controls go, below the question.
    wxBoxSizer* Body() const { return m_body; }
    // Lays the dialog out over its row of buttons in the desktop's order: Help (when the
    // dialog has help), the answers that decline, Cancel, then those that go ahead.
    void FinishLayout(const std::vector<wxButton*>& declining, wxButton* cancel,
                      const std::vector<wxButton*>& goingAhead);
    void EndWith(int code) { EndModal(code); }

private:
    std::string m_question;
    QuestionHelp m_helpAction;
    wxBoxSizer* m_body = nullptr;
    wxStaticText* m_text = nullptr;
    wxButton* m_help = nullptr;
};

struct RadioQuestionLabels {
    std::string group;
    std::string first;
    std::string second;
    std::string applyToAll = "&Apply to all items";
};

class CRadioQuestionDialog : public CQuestionDialogBase {
public:
    CRadioQuestionDialog(wxWindow* parent, const std::string& caption, const std::string& question,
                         const RadioQuestionLabels& labels, const CRadioQuestionRules& rules,
                         QuestionHelp help);
    // After wxID_OK.
    const DialogAnswer& Answer() const { return m_answer; }

    wxRadioButton* FirstOption() const { return m_first; }
    wxRadioButton* SecondOption() const { return m_second; }
    wxCheckBox* ApplyToAllBox() const { return m_all; }
    wxButton* OkButton() const { return m_ok; }

private:
    CRadioQuestionRules m_rules;
    DialogAnswer m_answer;
    wxRadioButton* m_first = nullptr;
    wxRadioButton* m_second = nullptr;
    wxCheckBox* m_all = nullptr;
    wxButton* m_ok = nullptr;
};

class CYesNoAllDialog : public CQuestionDialogBase {
public:
    // Enter presses the rules' default, and the buttons that lose work are marked so.
    CYesNoAllDialog(wxWindow* parent, const std::string& caption, const std::string& question,
                    const CYesNoAllRules& rules, QuestionHelp help);
    // After wxID_OK.
    const DialogAnswer& Answer() const { return m_answer; }
    wxButton* Button(YesNoAllPress button) const;

private:
    DialogAnswer m_answer;
    wxButton* m_buttons[4] = {};
};

struct ChoiceButton {
    std::string label;
    int choice = 0;
};

class CChoiceButtonsDialog : public CQuestionDialogBase {
public:
    // Enter presses the rules' default choice.
    CChoiceButtonsDialog(wxWindow* parent, const std::string& caption, const std::string& question,
                         const std::vector<ChoiceButton>& buttons,
                         const std::string& applyToAllLabel, const CChoiceButtonsRules& rules,
                         QuestionHelp help);
    // After wxID_OK.
    const DialogAnswer& Answer() const { return m_answer; }
    wxButton* ChoiceButtonAt(std::size_t index) const { return m_choiceButtons.at(index); }
    wxCheckBox* ApplyToAllBox() const { return m_all; }

private:
    CChoiceButtonsRules m_rules;
    DialogAnswer m_answer;
    std::vector<wxButton*> m_choiceButtons;
    wxCheckBox* m_all = nullptr;
};

}  // namespace qst
