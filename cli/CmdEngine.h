#pragma once

// The console client's operation engine: the plug-in operation engine with its slots
// filled for a console. Status lines are printed, one per line, when the command was given
// -verb; failure lines (an item that failed or was left out, and why) are also kept as the
// command's reports, with the action line they belong to, so the command can say what
// went wrong without -verb. Text from the server is shown with ShownText. The console
// shows no progress; the questions about a
// writable file, an unchanged file at check-in and a changed file at undo become console
// menus; the questions about a deleted copy and a file checked out elsewhere are not asked
// and keep the engine's answers: one still to ask ends the command as cancelled.
//
// Status lines may come from a transfer thread, so they are printed under a lock; the
// questions run on the thread of the operation, which in this client is the main thread.

#include <mutex>
#include <string>
#include <vector>

#include "cli/CmdLineParams.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

class CQSTCmdEngine : public CQSTPluginEngine {
public:
    explicit CQSTCmdEngine(CConsoleIo io);
    ~CQSTCmdEngine() override;

    // Whether status lines are printed: -verb of the running command.
    void SetVerbose(bool verbose) { m_verbose = verbose; }
    // The cancel-key watcher that the questions hold off the console; may be null.
    void SetInputGuard(IConsoleInputGuard* guard) { m_guard = guard; }
    // Where failure lines go as reports (the running command's list), and where a failed
    // save of the cache file goes; may be null.
    void SetFailureReports(std::vector<std::string>* reports,
                           std::vector<std::string>* cacheSaveFailures);

    void ShowStatusMessages(const CRequestResultArray& lines) override;
    void ShowCacheSaveFailure(const std::string& message) override;
    void SetProgressPercent(int percent) override;
    CPromptReply AskLeaveOrReplaceWritableFile(bool allowMerge,
                                               const std::string& question) override;
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) override;
    CPromptReply AskUndoCheckOutChangedFile(const std::string& question) override;
    // Not asked at the console: Answer::ask, which ends the command as cancelled.
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& question) override;
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion kind,
                                           const std::string& question) override;

private:
    CConsoleIo m_io;
    std::mutex m_outputLock;
    bool m_verbose = false;
    IConsoleInputGuard* m_guard = nullptr;
    std::vector<std::string>* m_reports = nullptr;
    std::vector<std::string>* m_cacheSaveFailures = nullptr;
};

}  // namespace qst
