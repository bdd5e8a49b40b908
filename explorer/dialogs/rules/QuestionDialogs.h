#pragma once

// The explorer's question dialogs as its engine sees them: which dialog a prompt shows,
// how the user closed it, and the answer (choice and apply-to-all) that makes for the
// engine. The dialogs themselves are the front end's (IQuestionDialogs); the rules that
// turn their buttons into answers are here, in plain code, so that every front end and
// every test agrees on them.
//
// | dialog | closed with | choice | apply-to-all |
// |---|---|---|---|
// | writable file (162) | OK | replace (2) when option 1 is selected, leave (3) for option 0 | the
// check box | | three-way merge (328) | Replace / Merge / Leave | 2 / 4 / 3 | the check box | |
// yes/no dialogs (164, 239, 330) | Yes / Yes All / No / No All | 2 / 2 / 3 / 3 | 0 / 1 / 0 / 1 | |
// recover or purge (316) | OK | recover (2) for option 0, purge (3) for option 1 | the check box |
//
// Anything else (Cancel, Escape, a button the dialog does not have) is a cancel: choice 0,
// apply-to-all left as the caller had it. The radio options open on option 0, so OK
// without touching them leaves the writable file and recovers the deleted one.

#include <cstdint>
#include <optional>
#include <string>

#include "client/engine/DialogAnswers.h"

namespace qst {

// The dialogs, by their resource numbers (which their help topics are keyed by).
enum class QuestionDialog : int {
    writableFile = 162,
    yesNoAll = 164,
    yesNoAllCompact = 239,
    recoverPurge = 316,
    threeWayMerge = 328,
    yesNoAllWithTopic = 330,
};

enum class QuestionButton : int { cancel, ok, replace, merge, leave, yes, yesAll, no, noAll };

struct CQuestion {
    QuestionDialog dialog = QuestionDialog::yesNoAll;
    // The complete question, shown read-only beside a question-mark icon.
    std::string text;
    // For the 330 dialog: what its Help button asks help for (which continue question).
    std::uint16_t helpTopic = 0;
};

// How a dialog was closed.
struct CQuestionOutcome {
    QuestionButton button = QuestionButton::cancel;
    // The radio option selected (162 and 316).
    int selectedOption = 0;
    // The "Apply to all items" check box (162, 316 and 328).
    bool applyToAll = false;
};

// The answer a closed dialog gives: the choice, and the apply-to-all flag unless the
// dialog was cancelled.
struct CQuestionAnswer {
    int choice = 0;
    std::optional<bool> applyToAll;
};

CQuestionAnswer AnswerOfQuestion(QuestionDialog dialog, const CQuestionOutcome& outcome);

// The engine's question each dialog asks.
EngineQuestion QuestionOf(QuestionDialog dialog);

// Whether a dialog closed so (OK with its radio option, or another button) answers with a
// choice that throws the user's work away: the dialog marks those buttons and options.
bool LosesWork(QuestionDialog dialog, const CQuestionOutcome& outcome);

// The button Enter presses: the one that gives the question's default choice, which keeps
// the user's work (DefaultChoiceOf): Leave keeps a changed local copy in the way of a get, No
// keeps a changed file checked out rather than undoing its check-out. Otherwise Yes, or OK,
// whose radio options open on the first, which keeps the work.
QuestionButton DefaultButtonOf(QuestionDialog dialog);

// Shows one question dialog modally and returns how the user closed it. A front end with
// windows asked on a worker thread runs the dialog on its own thread and blocks the worker
// on the answer.
class IQuestionDialogs {
public:
    virtual ~IQuestionDialogs() = default;
    virtual CQuestionOutcome Ask(const CQuestion& question) = 0;
};

}  // namespace qst
