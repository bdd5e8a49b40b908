#pragma once

// The explorer's concrete engine: CQSTOperationEngine with its five questions asked
// through the explorer's question dialogs. Everything else, progress and status lines
// included, is the engine's. Each prompt shows one dialog and forgets it; remembering an
// answer for the rest of an operation is the operation's business.
//
// | prompt | dialog |
// |---|---|
// | AskReplaceWritableFile, merge offered | three-way merge (328) |
// | AskReplaceWritableFile, no merge | writable file (162) |
// | AskYesNoAll | yes/no/all (164) |
// | AskUndoChangedFile | the compact yes/no/all (239) |
// | AskRecoverDeletedFile | recover or purge (316) |
// | AskContinueCheckedOut | yes/no/all with the engine's help topic (330) |
//
// Without a question interface every question is answered Cancel.

#include <string>

#include "explorer/dialogs/rules/QuestionDialogs.h"
#include "explorer/engine/EngineLink.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

class CQSTExplorerSession : public CQSTOperationEngine {
public:
    explicit CQSTExplorerSession(IQuestionDialogs* questions = nullptr) : m_questions(questions) {}

    // The dialogs the questions go to; null answers every question Cancel.
    void SetQuestionDialogs(IQuestionDialogs* questions) { m_questions = questions; }

    void AskReplaceWritableFile(int& choice, int& applyToAll, bool mergeAllowed,
                                const std::string& question) override;
    void AskYesNoAll(int& choice, int& applyToAll, const std::string& question) override;
    void AskUndoChangedFile(int& choice, int& applyToAll, const std::string& question) override;
    void AskRecoverDeletedFile(int& choice, int& applyToAll, const std::string& question) override;
    void AskContinueCheckedOut(int& choice, int& applyToAll, const std::string& question) override;

private:
    void Ask(QuestionDialog dialog, const std::string& text, int& choice, int& applyToAll);

    IQuestionDialogs* m_questions;
};

}  // namespace qst
