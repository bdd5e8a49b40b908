#include "cli/CmdEngine.h"

#include <ostream>

#include "cli/ConsolePrompts.h"

namespace qst {

CQSTCmdEngine::CQSTCmdEngine(CConsoleIo io) : m_io(io) {}

CQSTCmdEngine::~CQSTCmdEngine() = default;

void CQSTCmdEngine::ShowStatusMessages(const CRequestResultArray& lines) {
    if (!m_verbose) {
        return;
    }
    std::lock_guard guard(m_outputLock);
    // The kind of a line is not shown; an empty line stays an empty line.
    for (const RequestResult& line : lines) {
        m_io.out << line.message << "\n";
    }
    m_io.out.flush();
}

void CQSTCmdEngine::SetProgressPercent(int /*percent*/) {}

void CQSTCmdEngine::PromptLeaveOrReplaceWriteableFile(int& choice, int& applyToAll,
                                                      bool /*allowMerge*/,
                                                      const std::string& question) {
    AskWritableFile({m_io.in, m_io.out, m_guard}, question, choice, applyToAll);
}

void CQSTCmdEngine::PromptCheckinOrUndoUnchangedFile(int& choice, int& applyToAll,
                                                     const std::string& question) {
    AskUnchangedFile({m_io.in, m_io.out, m_guard}, question, choice, applyToAll);
}

void CQSTCmdEngine::PromptUndoCheckoutChangedFile(int& choice, int& applyToAll,
                                                  const std::string& question) {
    AskUndoChangedFile({m_io.in, m_io.out, m_guard}, question, choice, applyToAll);
}

// The console asks neither of the last two questions: a preset answer stands, and an
// answer still left to ask would read as a cancel and stop the command for a question
// nobody saw. A deleted copy is then added anew, as AddFile's preset does, and a file
// checked out elsewhere goes on.
void CQSTCmdEngine::PromptRecoverOrPurgeDeletedCopy(int& choice, int& /*applyToAll*/,
                                                    const std::string& /*question*/) {
    if (choice == kAnswerAsk) {
        choice = kAnswerNo;
    }
}

void CQSTCmdEngine::PromptContinueCheckedOutFile(int& choice, int& /*applyToAll*/,
                                                 const std::string& /*question*/) {
    if (choice == kAnswerAsk) {
        choice = kAnswerYes;
    }
}

}  // namespace qst
