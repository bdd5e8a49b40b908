#pragma once

// The rules of the small windows that both plug-ins show while an operation runs, without
// the windows: the progress dialog of a running operation, and the question dialogs with
// which a front end answers the engine's prompts (two options and OK, yes/no to all, or a
// row of choice buttons, each with an apply-to-all box). plugin/common/ui builds the
// windows over them; each plug-in gives its own captions, labels and help ids.

#include <cstddef>
#include <string>
#include <vector>

#include "client/engine/DialogAnswers.h"
#include "client/engine/OperationTypes.h"

namespace qst {

// ---- The progress dialog ------------------------------------------------------------------

struct ProgressDialogLook {
    std::string caption;
    // A read-only box of several lines (else one centred line).
    bool multiLineText = false;
    // A percent shows the bar (else the bar stays hidden, whatever the percent).
    bool showsBar = true;
};

// What the dialog shows and whether it may close. It closes only after the operation has
// ended: the user's close box and Escape are ignored until then, and Cancel only asks the
// operation to stop. Every status text it shows also goes on to its owner's OutputText
// (the IDE's output, the web plug-in's status window), where it stays after the dialog.
class CProgressDialogState {
public:
    explicit CProgressDialogState(const ProgressDialogLook& look) : m_look(look) {}

    // A percent from the worker: 0 hides the bar, any other value shows it at the value
    // (clamped to 0..100) where the look shows a bar at all.
    void OnPercent(int percent);
    // A status text from the worker: the only one shown.
    void OnStatusText(const std::string& text) { m_text = text; }
    // The operation has returned: closing is allowed from now on.
    void OnOperationEnded() { m_closingAllowed = true; }
    // The user's close box or Escape: true when the dialog may end.
    bool MayClose() const { return m_closingAllowed; }

    bool IsBarShown() const { return m_barShown; }
    int BarPosition() const { return m_position; }
    const std::string& StatusText() const { return m_text; }
    const ProgressDialogLook& Look() const { return m_look; }

private:
    ProgressDialogLook m_look;
    bool m_closingAllowed = false;
    bool m_barShown = false;
    int m_position = 0;
    std::string m_text;
};

// ---- Question dialogs ---------------------------------------------------------------------

// The answers themselves are DialogAnswers.h's, the same for every client; what is the
// plug-ins' own is how their windows open.

// A question window's answer as the engine takes it (a choice that is no answer reads as a
// cancel).
inline CPromptReply ReplyOf(const DialogAnswer& answer) {
    return MakePromptReply(answer.choice, answer.applyToAll);
}

// Two radio options and OK for one of the engine's questions. The first option, which keeps
// the user's work, is selected and apply-to-all cleared when the dialog opens, whatever the
// caller preset; OK gives the chosen option's choice.
class CRadioQuestionRules {
public:
    CRadioQuestionRules(EngineQuestion question, int firstChoice, int secondChoice)
        : m_question(question), m_firstChoice(firstChoice), m_secondChoice(secondChoice) {}

    // The option selected and the box as the dialog opens.
    int InitialOption() const { return 0; }
    int InitialApplyToAll() const { return 0; }
    // Whether OK with the option (0 or 1) throws the user's work away: the dialog marks it.
    bool OptionLosesWork(int option) const {
        return LosesWork(m_question, option == 1 ? m_secondChoice : m_firstChoice);
    }
    // OK with the selected option (0 or 1; -1 for none, which answers the first
    // option's choice, as the dialog opens with it selected) and the box.
    DialogAnswer OnOk(int option, bool applyToAll) const;

private:
    EngineQuestion m_question;
    int m_firstChoice;
    int m_secondChoice;
};

// Yes, Yes All, No and No All for one of the engine's questions. Enter gives Yes unless
// Yes throws the user's work away (undoing the check-out of a changed file), then No.
class CYesNoAllRules {
public:
    explicit CYesNoAllRules(EngineQuestion question) : m_question(question) {}
    YesNoAllPress DefaultPress() const {
        return DefaultChoiceOf(m_question) == kAnswerYes ? YesNoAllPress::yes : YesNoAllPress::no;
    }
    // Whether the button throws the user's work away: the dialog marks it.
    bool LosesWork(YesNoAllPress button) const {
        return qst::LosesWork(m_question, AnswerOfYesNoAll(button).choice);
    }

private:
    EngineQuestion m_question;
};

// The choices of a row by index, each group in its order: those that decline (leave the
// local file, kAnswerNo) stand before Cancel, the others after it with the first given, the
// main answer, at the row's end.
struct ChoiceRow {
    std::vector<std::size_t> declining;
    std::vector<std::size_t> goingAhead;
};

// A row of choice buttons (replace, merge, leave...) beside an apply-to-all box whose state
// each button takes with it. The box starts as the caller preset it.
class CChoiceButtonsRules {
public:
    explicit CChoiceButtonsRules(EngineQuestion question, int presetApplyToAll = 0)
        : m_question(question), m_preset(presetApplyToAll) {}
    int InitialApplyToAll() const { return m_preset; }
    DialogAnswer OnButton(int choice, bool applyToAll) const {
        return AnswerOfChoiceButton(choice, applyToAll);
    }
    // Whether the choice throws the user's work away (replacing the local file): the dialog
    // marks its button.
    bool LosesWork(int choice) const { return qst::LosesWork(m_question, choice); }
    // Which of the choices, in their order, Enter gives: the question's default, which keeps
    // the user's work (leaving the local file as it is), when it is offered; else the first
    // that keeps it; else the first.
    std::size_t DefaultChoice(const std::vector<int>& choices) const;
    // Where each choice stands in the button row, the desktop's order around Cancel.
    static ChoiceRow RowOf(const std::vector<int>& choices);

private:
    EngineQuestion m_question;
    int m_preset;
};

}  // namespace qst
