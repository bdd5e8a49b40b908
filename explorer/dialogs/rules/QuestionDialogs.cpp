// The answers of the explorer's question dialogs.

#include "explorer/dialogs/rules/QuestionDialogs.h"

#include "client/engine/DialogAnswers.h"
#include "client/engine/OperationTypes.h"

namespace qst {
namespace {

// Turns the engine's form of an answer into the dialogs' form. A cancelled answer becomes choice 0
// with applyToAll left empty, which a caller can tell from an unticked box, where the optional
// holds false.
CQuestionAnswer Of(const DialogAnswer& answer) {
    CQuestionAnswer result;
    result.choice = answer.cancelled ? 0 : answer.choice;
    if (!answer.cancelled) {
        result.applyToAll = answer.applyToAll != 0;
    }
    return result;
}

// A dialog of two radio options closed with OK.
CQuestionAnswer ChosenOption(const CQuestionOutcome& outcome, int first, int second) {
    if (outcome.button != QuestionButton::ok) {
        return {};
    }
    return Of(AnswerOfRadioPair(outcome.selectedOption, first, second, outcome.applyToAll));
}

}  // namespace

// Two dialogs are answered by OK with a radio option, the others by the button itself. A button
// the dialog does not have gives the default answer, choice 0 without apply-to-all, just as Cancel
// does.
CQuestionAnswer AnswerOfQuestion(QuestionDialog dialog, const CQuestionOutcome& outcome) {
    switch (dialog) {
        case QuestionDialog::writableFile:
            // Option 0 leaves the local file here, so No comes first; in the recover dialog below
            // option 0 recovers, so Yes does. Swapping either pair would make OK with untouched
            // radio buttons replace or purge.
            return ChosenOption(outcome, kAnswerNo, kAnswerYes);
        case QuestionDialog::recoverPurge:
            return ChosenOption(outcome, kAnswerYes, kAnswerNo);
        case QuestionDialog::threeWayMerge:
            switch (outcome.button) {
                case QuestionButton::replace:
                    return Of(AnswerOfChoiceButton(kAnswerYes, outcome.applyToAll));
                case QuestionButton::merge:
                    return Of(AnswerOfChoiceButton(kAnswerMerge, outcome.applyToAll));
                case QuestionButton::leave:
                    return Of(AnswerOfChoiceButton(kAnswerNo, outcome.applyToAll));
                default:
                    return {};
            }
        case QuestionDialog::yesNoAll:
        case QuestionDialog::yesNoAllCompact:
        case QuestionDialog::yesNoAllWithTopic:
            switch (outcome.button) {
                case QuestionButton::yes:
                    // The press itself says whether the answer is for all items, so the outcome's
                    // check box is not read for these dialogs.
                    return Of(AnswerOfYesNoAll(YesNoAllPress::yes));
                case QuestionButton::yesAll:
                    return Of(AnswerOfYesNoAll(YesNoAllPress::yesAll));
                case QuestionButton::no:
                    return Of(AnswerOfYesNoAll(YesNoAllPress::no));
                case QuestionButton::noAll:
                    return Of(AnswerOfYesNoAll(YesNoAllPress::noAll));
                default:
                    return {};
            }
    }
    return {};
}

EngineQuestion QuestionOf(QuestionDialog dialog) {
    switch (dialog) {
        case QuestionDialog::writableFile:
            return EngineQuestion::writableFile;
        case QuestionDialog::threeWayMerge:
            return EngineQuestion::writableFileMerge;
        case QuestionDialog::yesNoAll:
            return EngineQuestion::unchangedFile;
        case QuestionDialog::yesNoAllCompact:
            return EngineQuestion::changedFile;
        case QuestionDialog::recoverPurge:
            return EngineQuestion::deletedCopy;
        case QuestionDialog::yesNoAllWithTopic:
            return EngineQuestion::continueCheckedOut;
    }
    // Reached only for a value outside the enumerators, as each of them has its own case above.
    return EngineQuestion::continueCheckedOut;
}

bool LosesWork(QuestionDialog dialog, const CQuestionOutcome& outcome) {
    // Going through AnswerOfQuestion keeps the marking in step with the answer the dialog would
    // really give. A cancel has choice 0 and returns false before the overload for engine
    // questions is asked.
    const CQuestionAnswer answer = AnswerOfQuestion(dialog, outcome);
    return answer.choice != 0 && LosesWork(QuestionOf(dialog), answer.choice);
}

QuestionButton DefaultButtonOf(QuestionDialog dialog) {
    // Derived from the engine's default choice, so that Enter follows any change to it. In the
    // three-way dialog a default of Yes gives Replace and any other gives Leave, so Merge is never
    // the Enter button.
    const bool yes = DefaultChoiceOf(QuestionOf(dialog)) == kAnswerYes;
    switch (dialog) {
        case QuestionDialog::threeWayMerge:
            return yes ? QuestionButton::replace : QuestionButton::leave;
        case QuestionDialog::yesNoAll:
        case QuestionDialog::yesNoAllCompact:
        case QuestionDialog::yesNoAllWithTopic:
            return yes ? QuestionButton::yes : QuestionButton::no;
        case QuestionDialog::writableFile:
        case QuestionDialog::recoverPurge:
            // OK whatever the default choice is, because in these two dialogs the radio option
            // decides the answer, not the button.
            return QuestionButton::ok;
    }
    return QuestionButton::cancel;
}

}  // namespace qst
