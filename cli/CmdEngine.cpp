#include "cli/CmdEngine.h"

#include <ostream>

#include "cli/ConsolePrompts.h"
#include "cli/TextHelpers.h"

namespace qst {

CQSTCmdEngine::CQSTCmdEngine(CConsoleIo io) : m_io(io) {}

CQSTCmdEngine::~CQSTCmdEngine() = default;

namespace {

// An action line announces what the next line of its batch is the outcome of: it ends in
// "..." or ":" ("Checking out file $/P/a.txt...", "Deleting files ...:"), where a line that
// carries an outcome itself ends in its text.
bool IsActionLine(const std::string& line) {
    const std::string trimmed = TrimRight(line, " ");
    return trimmed.ends_with("...") || trimmed.ends_with(':');
}

// One report of an action and its failure.
std::string JoinActionAndFailure(const std::string& action, const std::string& failure) {
    const std::string trimmed = TrimRight(action, " ");
    return trimmed + (trimmed.ends_with(':') ? " " : ": ") + failure;
}

}  // namespace

void CQSTCmdEngine::SetFailureReports(std::vector<std::string>* reports,
                                      std::vector<std::string>* cacheSaveFailures) {
    std::lock_guard guard(m_outputLock);
    m_reports = reports;
    m_cacheSaveFailures = cacheSaveFailures;
}

void CQSTCmdEngine::ShowCacheSaveFailure(const std::string& message) {
    {
        std::lock_guard guard(m_outputLock);
        // Kept apart from the work's own failures: the exit status tells them apart.
        if (m_cacheSaveFailures != nullptr) {
            m_cacheSaveFailures->push_back(message);
            if (m_verbose) {
                m_io.out << ShownText(message, LineBreaks::indent) << "\n";
            }
            return;
        }
    }
    CQSTPluginEngine::ShowCacheSaveFailure(message);
}

void CQSTCmdEngine::ShowStatusMessages(const CRequestResultArray& lines) {
    std::lock_guard guard(m_outputLock);
    if (m_reports != nullptr) {
        // An action line with its failure, as the engine reports one item, is one report.
        const bool actionWithFailure = lines.size() == 2 && lines[0].status == kLineInformation &&
                                       IsActionLine(lines[0].message) &&
                                       lines[1].status == kLineFailure;
        if (actionWithFailure) {
            m_reports->push_back(JoinActionAndFailure(lines[0].message, lines[1].message));
        } else {
            for (const RequestResult& line : lines) {
                if (line.status == kLineFailure && !line.message.empty()) {
                    m_reports->push_back(line.message);
                }
            }
        }
    }
    if (!m_verbose) {
        return;
    }
    // The kind of a line is not shown; an empty line stays an empty line.
    for (const RequestResult& line : lines) {
        m_io.out << ShownText(line.message, LineBreaks::indent) << "\n";
    }
    m_io.out.flush();
}

void CQSTCmdEngine::SetProgressPercent(int /*percent*/) {}

CPromptReply CQSTCmdEngine::AskLeaveOrReplaceWritableFile(bool /*allowMerge*/,
                                                          const std::string& question) {
    return AskWritableFile({m_io.in, m_io.out, m_guard}, question);
}

CPromptReply CQSTCmdEngine::AskCheckInOrUndoUnchangedFile(const std::string& question) {
    return AskUnchangedFile({m_io.in, m_io.out, m_guard}, question);
}

CPromptReply CQSTCmdEngine::AskUndoCheckOutChangedFile(const std::string& question) {
    return AskUndoChangedFile({m_io.in, m_io.out, m_guard}, question);
}

// The console asks neither of the last two questions. An answer still left to ask is no
// answer to the engine: a command that meets a file checked out by others or elsewhere ends
// as cancelled and changes nothing, rather than take or release somebody's check-out that
// nobody was asked about. The adds of the console preset their deleted-copy answer, so that
// question never comes.
CPromptReply CQSTCmdEngine::AskRecoverOrPurgeDeletedCopy(const std::string& /*question*/) {
    return {Answer::ask, false};
}

CPromptReply CQSTCmdEngine::AskContinueCheckedOutFile(ContinueQuestion /*kind*/,
                                                      const std::string& /*question*/) {
    return {Answer::ask, false};
}

}  // namespace qst
