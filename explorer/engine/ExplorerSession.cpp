// The explorer's prompts.

#include "explorer/engine/ExplorerSession.h"

#include <cstdint>

namespace qst {

// Turns a prompt into one question for the dialog interface and hands the reply back through two
// reference parameters. The overrides below differ only in the dialog they pick; Ask builds the
// question, puts it and lets AnswerOfQuestion translate the outcome. No reply is kept between
// calls.
void CQSTExplorerSession::Ask(QuestionDialog dialog, const std::string& text, int& choice,
                              int& applyToAll) {
    CQuestion question;
    question.dialog = dialog;
    question.text = text;
    if (dialog == QuestionDialog::yesNoAllWithTopic) {
        // The other dialogs keep CQuestion's own help topic. The mask keeps the low 16 bits, so a
        // topic of 0x10002 is sent as 2.
        question.helpTopic = static_cast<std::uint16_t>(GetHelpTopic() & 0xFFFF);
    }
    const CQuestionOutcome outcome =
        m_questions != nullptr ? m_questions->Ask(question) : CQuestionOutcome{};
    const CQuestionAnswer answer = AnswerOfQuestion(dialog, outcome);
    choice = answer.choice;
    // An answer may carry no apply-to-all value; the caller's variable then keeps what it held, so
    // it must be set before the call.
    if (answer.applyToAll) {
        applyToAll = *answer.applyToAll ? 1 : 0;
    }
}

void CQSTExplorerSession::AskReplaceWritableFile(int& choice, int& applyToAll, bool mergeAllowed,
                                                 const std::string& question) {
    Ask(mergeAllowed ? QuestionDialog::threeWayMerge : QuestionDialog::writableFile, question,
        choice, applyToAll);
}

void CQSTExplorerSession::AskYesNoAll(int& choice, int& applyToAll, const std::string& question) {
    Ask(QuestionDialog::yesNoAll, question, choice, applyToAll);
}

void CQSTExplorerSession::AskUndoChangedFile(int& choice, int& applyToAll,
                                             const std::string& question) {
    Ask(QuestionDialog::yesNoAllCompact, question, choice, applyToAll);
}

void CQSTExplorerSession::AskRecoverDeletedFile(int& choice, int& applyToAll,
                                                const std::string& question) {
    Ask(QuestionDialog::recoverPurge, question, choice, applyToAll);
}

void CQSTExplorerSession::AskContinueCheckedOut(int& choice, int& applyToAll,
                                                const std::string& question) {
    Ask(QuestionDialog::yesNoAllWithTopic, question, choice, applyToAll);
}

}  // namespace qst
