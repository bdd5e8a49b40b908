#pragma once

// The explorer's state and work apart from its windows. It owns the operation engine and runs
// every engine call of every window (the login's and the project comparison's too) as steps
// of one operation on a worker thread (Run) while the window keeps handling events, and gives
// back the memory of the calls that move many files once the window has shown their end; it
// holds the login, the option values remembered for the run, the viewer's arguments, and it
// runs the searches, the history reads and the dropped files. The main frame
// owns it and lends it the window side (IFrameForExplorer): the output window, the views and
// the message boxes; the program gives it the event loop its workers run under. The other
// windows reach it through the narrow interfaces of their rules; none of them reaches the engine.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/engine/OperationEngine.h"
#include "explorer/shell/rules/CacheSearches.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FrameForExplorer.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "explorer/shell/rules/SearchRules.h"
#include "platform/Process.h"

namespace qst {

class IOperationSink;
class IQuestionDialogs;

// The explorer's controller implements the hosts of the window families itself: the
// common host every family's rules work through, and one host per family beside it (each
// section below holds one family's part).
class CExplorerController final : public IExplorerForFrame {
public:
    // Runs work on a worker thread while the window keeps handling its events; work's result.
    using EventLoopRunner = std::function<int(const std::function<int()>& work)>;

    // The controller works on engine, which reports through reports and asks its questions
    // through questions (both outliving the controller; null questions answer Cancel), and
    // runs its workers with runWithEventLoop. What the engine shows for its worker, the
    // questions and the window's boxes and File Difference dialog, is shown on the window's
    // thread inside the wait (CEngineWaitScope).
    CExplorerController(IFrameForExplorer& window, std::unique_ptr<CQSTOperationEngine> engine,
                        IQuestionDialogs* questions, IOperationSink* reports,
                        EventLoopRunner runWithEventLoop);
    // The controller over a new engine that asks its questions through questions: what the
    // program gives its main window.
    static std::unique_ptr<CExplorerController> Make(IFrameForExplorer& window,
                                                     IQuestionDialogs* questions,
                                                     IOperationSink* reports,
                                                     EventLoopRunner runWithEventLoop);
    ~CExplorerController() override;
    CExplorerController(const CExplorerController&) = delete;
    CExplorerController& operator=(const CExplorerController&) = delete;

    // ---- The common host (IExplorerHost) ------------------------------------------------
    CProjectTreeCache& Cache() override;
    const CProjectTreeCache& Cache() const;
    // CClientSettings::Loaded().
    CClientSettings Settings() override;
    std::string LoggedInUser() const override;
    // Steps run as one operation on the worker with the engine's calls, the operation-running
    // flag set meanwhile and as it was afterwards. The engine runs one worker at a time: while
    // one runs, steps asked for by a window that stayed enabled beside it (a history or search
    // window) are refused with kStatusBusy; only a window the running worker waits for
    // (CEngineWaitScope) may run steps meanwhile. An everyday call writes the cache file in the
    // background, so that the views show the new state while it goes to the disk. Once an
    // operation whose calls may have moved many files is over (an everyday call, a project got
    // at a date, a web deployment, an add of files or of a folder), the memory it freed goes
    // back to the system after the window's event that ran it, when the views show what it
    // did.
    [[nodiscard]] int Run(const std::function<int(IEngineCalls&)>& steps) override;
    void CancelOperation() override;
    std::string AskWorkingFolder(const std::string& project, GivenFolder given) override;
    std::string LocalCheckOutFolder(const std::string& serverPath) override;
    std::string PrivateTempFolder() const override { return m_engine->GetTempFolder(); }
    bool CreateFolder(const std::string& folder) override;
    bool OpenInViewer(const std::string& file, const std::string& program,
                      const std::string& arguments) override;

    // ---- State -------------------------------------------------------------------------
    bool IsConnected() const override { return m_connected; }
    void SetConnected(bool connected);
    IExplorerHost& Explorer() override { return *this; }
    bool IsOperationRunning() const override { return m_operationRunning; }
    // The window's bars and views follow at once.
    void SetOperationRunning(bool running);
    // The temporary folder the last login or options check gave (the engine keeps its
    // private folder inside it).
    const std::string& TempFolder() const override { return m_tempFolder; }
    // The Delta Transfer switch as the settings had it at the start, and as it is now.
    bool IsDeltaTransferAtStart() const { return m_deltaTransferAtStart; }
    bool IsDeltaTransfer() const override { return m_deltaTransfer; }
    // What starts the viewer and the editor (tests record the starts); null: the system's.
    void SetProcessLauncher(platform::IProcessLauncher* launcher) { m_launcher = launcher; }
    // What gives the memory an operation freed back to the system (tests count its runs);
    // malloc_trim by default.
    void SetMemoryTrim(std::function<void()> trim) { m_trimMemory = std::move(trim); }
    platform::IProcessLauncher* ProcessLauncher() const { return m_launcher; }
    std::string CurrentProject() const;

    // ---- Work --------------------------------------------------------------------------
    // Held on the window's thread while the engine's worker waits for a window shown for
    // it (a question, a box, the File Difference dialog), which may run operations of its
    // own.
    class CEngineWaitScope {
    public:
        explicit CEngineWaitScope(CExplorerController& controller) : m_controller(controller) {
            ++m_controller.m_workersWaiting;
        }
        ~CEngineWaitScope() { --m_controller.m_workersWaiting; }
        CEngineWaitScope(const CEngineWaitScope&) = delete;
        CEngineWaitScope& operator=(const CEngineWaitScope&) = delete;

    private:
        CExplorerController& m_controller;
    };

    // ---- History and search: IHistoryWindowHost ------------------------------------------
    // The options last chosen in the History Options dialogs, for this run only.
    FrameHistoryOptions& HistoryOptions() override { return m_history; }

    // ---- Login and connect (ExplorerControllerLogin.cpp) ---------------------------------
    // The login's requests are call records run as every call is (Run).
    ConnectionTexts& Connection() override { return m_connection; }
    const ConnectionTexts& Connection() const { return m_connection; }
    void SetLoggedIn(const ConnectionTexts& texts) override;
    // The window's views emptied, then not connected.
    void SetLoggedOut() override;
    // Writes the cache of the login so far to its file.
    void SyncCacheFile() override;

    // ---- Project difference (ExplorerControllerDiff.cpp): IProjectDiffHost -----------------
    // The settings written to their file; 1, or 0 with the reason.
    [[nodiscard]] int SaveSettings(const CClientSettings& settings, std::string& message) override;
    // A comparison of the two locations over the engine, not run yet; a CompareProjectsCall
    // runs it.
    std::unique_ptr<CProjectCompare> MakeCompare(const ProjectDiffLocations& locations,
                                                 const ProjectDiffOptions& options,
                                                 EndOfLine endOfLine) override;

    // ---- The frame and its commands (FrameCommands.h) ---------------------------------------
    // Sets a project's working folder in the cache and its file (the cache cycle).
    void StoreWorkingFolder(const std::string& project, const std::string& folder);
    // A file's check-out state as the cache holds it, for the logged-in user.
    ItemCheckOutState CheckOutStateOf(const std::string& serverPath) const;
    // The cached facts of files of the current project, by name.
    std::vector<SelectedFileFacts> FileFactsOf(
        const std::vector<std::string>& names) const override;
    // The engine's switches from the settings as they are now (after the options sheet or at
    // a login); the temporary folder setting is checked, and emptied with a box when it
    // cannot be used.
    void ApplySettings() override;
    // The Delta Transfer command: the switch turned over, kept in the settings and given to
    // the engine; the window shows the new check mark.
    void ToggleDeltaTransfer() override;
    FrameCommandMemory& CommandMemory() override { return m_commandMemory; }
    // Drops are taken while connected and idle.
    bool CanTakeDrops() const override;
    // Local paths dropped on a project: the refused ones reported, folders and files added
    // or checked in (FileDrop.h) with the operation-running flag set. False when nothing can
    // be taken now (no connection, an operation running).
    bool HandleDroppedPaths(const std::vector<std::string>& paths, const std::string& project,
                            const std::string& rootRefusal, IFrameForDrops& window) override;

private:
    class CShownForWorker;
    class CRunCalls;

    // Runs work on a worker thread with the operation-running flag set, the window handling
    // events meanwhile; work's result, or kStatusBusy without running it (see Run). The flag
    // is as it was before afterwards, so work run inside a longer operation leaves it set.
    int RunOperation(const std::function<int()>& work);
    // The freed memory given back after the window's event, when a call that needs it ran.
    void TrimMemoryIfDue();
    // Runs show on the window's thread while the engine's worker waits for it.
    void WhileEngineWaits(const std::function<void()>& show);
    void ApplyTempFolderSetting();

    IFrameForExplorer& m_window;
    EventLoopRunner m_runWithEventLoop;
    bool m_connected = false;
    bool m_operationRunning = false;
    // Workers running now, and how many of them wait for a window of the window's thread.
    int m_workers = 0;
    int m_workersWaiting = 0;
    // A call that moves many files ran since the memory was last given back (set on the
    // worker).
    std::atomic<bool> m_trimDue = false;
    std::function<void()> m_trimMemory;
    std::string m_tempFolder;
    bool m_deltaTransferAtStart = false;
    bool m_deltaTransfer = false;
    FrameCommandMemory m_commandMemory;
    platform::IProcessLauncher* m_launcher = nullptr;
    // The questions and windows the engine is given, made before it and gone after it.
    std::unique_ptr<CShownForWorker> m_shownForWorker;
    std::unique_ptr<CQSTOperationEngine> m_engine;
    // History and search.
    FrameHistoryOptions m_history;
    // Login and connect.
    ConnectionTexts m_connection;
};

}  // namespace qst
