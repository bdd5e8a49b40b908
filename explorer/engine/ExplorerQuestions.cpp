// The answers of the explorer's question dialogs.

#include "explorer/engine/ExplorerQuestions.h"

#include "client/engine/OperationTypes.h"

namespace qst {
namespace {

// Sets applyToAll even when it is false, so a real answer always carries the flag. The cancelled
// answers below return {} instead, with choice 0 and the optional empty.
CQuestionAnswer Answered(int choice, bool applyToAll) {
    CQuestionAnswer answer;
    answer.choice = choice;
    answer.applyToAll = applyToAll;
    return answer;
}

// A dialog of two radio options closed with OK.
CQuestionAnswer ChosenOption(const CQuestionOutcome& outcome, int first, int second) {
    if (outcome.button != QuestionButton::ok) {
        return {};
    }
    // Option 0 gives first and option 1 gives second. Any other number, such as -1, counts as a
    // cancel even though OK was pressed.
    switch (outcome.selectedOption) {
        case 0:
            return Answered(first, outcome.applyToAll);
        case 1:
            return Answered(second, outcome.applyToAll);
        default:
            return {};
    }
}

}  // namespace

CQuestionAnswer AnswerOfQuestion(QuestionDialog dialog, const CQuestionOutcome& outcome) {
    switch (dialog) {
        case QuestionDialog::writableFile:
            // The pair is in the order of the radio options: option 0 gives No here, while the
            // recover dialog below gives Yes for its option 0.
            return ChosenOption(outcome, kAnswerNo, kAnswerYes);
        case QuestionDialog::recoverPurge:
            return ChosenOption(outcome, kAnswerYes, kAnswerNo);
        case QuestionDialog::threeWayMerge:
            switch (outcome.button) {
                case QuestionButton::replace:
                    return Answered(kAnswerYes, outcome.applyToAll);
                case QuestionButton::merge:
                    return Answered(kAnswerMerge, outcome.applyToAll);
                case QuestionButton::leave:
                    return Answered(kAnswerNo, outcome.applyToAll);
                default:
                    return {};
            }
        case QuestionDialog::yesNoAll:
        case QuestionDialog::yesNoAllCompact:
        case QuestionDialog::yesNoAllWithTopic:
            switch (outcome.button) {
                case QuestionButton::yes:
                    // The flag comes from the button in these dialogs: Yes and No pass false, Yes
                    // All and No All pass true, and the outcome's applyToAll is not read.
                    return Answered(kAnswerYes, false);
                case QuestionButton::yesAll:
                    return Answered(kAnswerYes, true);
                case QuestionButton::no:
                    return Answered(kAnswerNo, false);
                case QuestionButton::noAll:
                    return Answered(kAnswerNo, true);
                default:
                    return {};
            }
    }
    // Every listed dialog returns inside the switch, so this cancel is for a value outside the
    // enumerators.
    return {};
}

}  // namespace qst
