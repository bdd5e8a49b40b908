#include "explorer/shell/rules/ExplorerController.h"

#include <malloc.h>

#include <type_traits>
#include <utility>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/UserAction.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/FileDrop.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

// What the engine shows for its worker: the question dialogs and the window's boxes and File
// Difference dialog, each on the window's thread while the controller counts the worker as
// waiting, so that the window shown may run operations of its own.
class CExplorerController::CShownForWorker final : public IQuestionDialogs,
                                                   public IExplorerEngineWindows {
public:
    CShownForWorker(CExplorerController& controller, IQuestionDialogs* questions)
        : m_controller(controller), m_questions(questions) {}

    CQuestionOutcome Ask(const CQuestion& question) override {
        CQuestionOutcome outcome;
        m_controller.WhileEngineWaits([&] {
            if (m_questions != nullptr) {
                outcome = m_questions->Ask(question);
            }
        });
        return outcome;
    }
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        MessageBoxResult result{};
        m_controller.WhileEngineWaits(
            [&] { result = m_controller.m_window.ShowMessageBox(text, icon, buttons); });
        return result;
    }
    void ShowFileDifferenceDialog(const std::string& serverPath, const std::string& localFile,
                                  int version) override {
        m_controller.WhileEngineWaits([&] {
            m_controller.m_window.ShowFileDifferenceDialog(serverPath, localFile, version);
        });
    }

private:
    CExplorerController& m_controller;
    IQuestionDialogs* m_questions;
};

namespace {

// The calls that may move the bodies of many files between the server and the disk: the
// memory they free is worth giving back.
template <class Kind>
constexpr bool kMovesManyFiles =
    std::is_same_v<Kind, EverydayCall> || std::is_same_v<Kind, GetProjectVersionCall> ||
    std::is_same_v<Kind, DeployWebProjectCall> || std::is_same_v<Kind, AddFilesCall> ||
    std::is_same_v<Kind, AddFolderCall>;

}  // namespace

// The engine's calls as Run hands them to its steps, on the worker: each with the engine
// entry of its kind, noting what the operation leaves to be done after it.
class CExplorerController::CRunCalls final : public IEngineCalls {
public:
    explicit CRunCalls(CExplorerController& controller)
        : m_controller(controller), m_calls(*controller.m_engine) {}

    using IEngineCalls::Call;
#define QST_RUN_ENGINE_CALL(Kind)                               \
    int Call(const Kind& call, CallReply<Kind>& out) override { \
        return Run(call, out);                                  \
    }
    QST_ENGINE_CALLS(QST_RUN_ENGINE_CALL)
#undef QST_RUN_ENGINE_CALL

private:
    template <class Kind>
    int Run(const Kind& call, CallReply<Kind>& out) {
        if constexpr (kMovesManyFiles<Kind>) {
            m_controller.m_trimDue = true;
        }
        if constexpr (std::is_same_v<Kind, EverydayCall>) {
            // The views show the new state while the cache file goes to the disk.
            struct BackgroundSync {
                CProjectTreeCache& cache;
                ~BackgroundSync() { cache.SetSyncSavesInBackground(false); }
            } sync{m_controller.Cache()};
            sync.cache.SetSyncSavesInBackground(true);
            return m_calls.Call(call, out);
        } else {
            return m_calls.Call(call, out);
        }
    }

    CExplorerController& m_controller;
    CEngineCalls m_calls;
};

CExplorerController::CExplorerController(IFrameForExplorer& window,
                                         std::unique_ptr<CQSTOperationEngine> engine,
                                         IQuestionDialogs* questions, IOperationSink* reports,
                                         EventLoopRunner runWithEventLoop)
    : m_window(window),
      m_runWithEventLoop(std::move(runWithEventLoop)),
      m_trimMemory([] {
          // The worker's allocator arena keeps what the operation freed (tens of MiB after a
          // get of thousands of files) until a later thread reuses it.
          malloc_trim(0);
      }),
      m_shownForWorker(std::make_unique<CShownForWorker>(*this, questions)),
      m_engine(std::move(engine)),
      m_history(DefaultHistoryOptions(platform::COleDateTime::GetCurrentTime())) {
    const CClientSettings settings = CClientSettings::Loaded();
    m_deltaTransferAtStart = settings.GetDeltaTransfer() != 0;
    m_deltaTransfer = m_deltaTransferAtStart;
    m_engine->SetProgressWindow(reports);
    m_engine->SetQuestionDialogs(m_shownForWorker.get());
    m_engine->SetEngineWindows(m_shownForWorker.get());
    m_engine->SetConnectionType(settings.GetConnectionType());
}

CExplorerController::~CExplorerController() = default;

std::unique_ptr<CExplorerController> CExplorerController::Make(IFrameForExplorer& window,
                                                               IQuestionDialogs* questions,
                                                               IOperationSink* reports,
                                                               EventLoopRunner runWithEventLoop) {
    return std::make_unique<CExplorerController>(window, std::make_unique<CQSTOperationEngine>(),
                                                 questions, reports, std::move(runWithEventLoop));
}

void CExplorerController::WhileEngineWaits(const std::function<void()>& show) {
    m_window.OnWindowThread([&] {
        const CEngineWaitScope wait(*this);
        show();
    });
}

// ---- State and work ------------------------------------------------------------------------

void CExplorerController::SetConnected(bool connected) {
    m_connected = connected;
    m_window.StateChanged();
}

void CExplorerController::SetOperationRunning(bool running) {
    m_operationRunning = running;
    m_window.StateChanged();
}

std::string CExplorerController::LoggedInUser() const {
    return m_engine->GetUserName();
}

CProjectTreeCache& CExplorerController::Cache() {
    return m_engine->GetProjectTreeCache();
}

const CProjectTreeCache& CExplorerController::Cache() const {
    return m_engine->GetProjectTreeCache();
}

std::string CExplorerController::CurrentProject() const {
    return Cache().GetCurrentProject();
}

int CExplorerController::RunOperation(const std::function<int()>& work) {
    // A second worker beside a running one would share the engine, its session and its
    // cache with it.
    if (m_workers > m_workersWaiting) {
        return kStatusBusy;
    }
    // The user's action: a connection it loses under a request is not made again for it.
    const CUserAction action;
    const bool wasRunning = m_operationRunning;
    SetOperationRunning(true);
    int result = 0;
    ++m_workers;
    try {
        result = m_runWithEventLoop(work);
    } catch (...) {
        --m_workers;
        SetOperationRunning(wasRunning);
        throw;
    }
    --m_workers;
    // What the worker reported last is shown before the operation counts as ended.
    m_window.DrainReports();
    SetOperationRunning(wasRunning);
    if (!wasRunning) {
        TrimMemoryIfDue();
    }
    return result;
}

void CExplorerController::TrimMemoryIfDue() {
    if (m_trimDue.exchange(false)) {
        // After the event that ran the operation, the views' refresh included; a frame
        // closed by then drops it.
        m_window.AfterCurrentEvent(m_trimMemory);
    }
}

void CExplorerController::CancelOperation() {
    m_engine->RequestCancel();
}

int CExplorerController::Run(const std::function<int(IEngineCalls&)>& steps) {
    return RunOperation([&] {
        CRunCalls calls(*this);
        return steps(calls);
    });
}

CClientSettings CExplorerController::Settings() {
    return CClientSettings::Loaded();
}

std::string CExplorerController::LocalCheckOutFolder(const std::string& serverPath) {
    return m_engine->GetLocalCheckOutFolder(serverPath);
}

bool CExplorerController::CreateFolder(const std::string& folder) {
    return EnsureFolderPath(folder) != 0;
}

// ---- The login and the cache -----------------------------------------------------------------

void CExplorerController::StoreWorkingFolder(const std::string& project,
                                             const std::string& folder) {
    // A failure shows its line; the folder holds in memory for this run either way.
    static_cast<void>(SetWorkingFolderInCache(
        Cache(), project, folder, [this](const std::string& text) { m_window.FailureLine(text); }));
}

ItemCheckOutState CExplorerController::CheckOutStateOf(const std::string& serverPath) const {
    return qst::CheckOutStateOf(Cache().GetItemByPath(serverPath), LoggedInUser());
}

std::vector<SelectedFileFacts> CExplorerController::FileFactsOf(
    const std::vector<std::string>& names) const {
    std::vector<SelectedFileFacts> facts;
    const std::string project = CurrentProject();
    for (const std::string& name : names) {
        const std::string path = ServerPathOfFile(project, name);
        const ItemCheckOutState state = CheckOutStateOf(path);
        SelectedFileFacts fact;
        fact.checkedOut = state.checkedOut;
        fact.checkedOutByMe = state.checkedOutByMe;
        fact.shared = IsSharedFileStateCode(Cache().GetItemByPath(path).iconCode);
        facts.push_back(fact);
    }
    return facts;
}

void CExplorerController::ApplySettings() {
    const CClientSettings settings = CClientSettings::Loaded();
    m_deltaTransfer = settings.GetDeltaTransfer() != 0;
    m_engine->SetTransferOptions(settings.GetCompression(), settings.GetDeltaTransfer());
    m_engine->SetConnectionType(settings.GetConnectionType());
    m_engine->SetTimeZoneOffset(settings.GetServerTimeZoneOffset());
    m_engine->SetPreOperation(settings.GetSendPackageBeforeOperation());
    ApplyTempFolderSetting();
}

void CExplorerController::ApplyTempFolderSetting() {
    CClientSettings settings = CClientSettings::Loaded();
    std::string folder = settings.GetTempDirectory();
    if (ValidateTempFolder(folder, nullptr) != 0) {
        if (folder != m_tempFolder || m_engine->GetTempFolder().empty()) {
            m_tempFolder = folder;
            m_engine->SetTempFolder(folder);
        }
        return;
    }
    ShowErrorBox(m_window, TempFolderNotAvailableText(settings.GetTempDirectory()));
    settings.SetTempDirectory("");
    std::string message;
    if (settings.SaveToRegistry(message) == 0) {
        ShowErrorBox(m_window, message);
    }
}

void CExplorerController::ToggleDeltaTransfer() {
    CClientSettings settings = CClientSettings::Loaded();
    m_deltaTransfer = !m_deltaTransfer;
    settings.SetDeltaTransfer(m_deltaTransfer ? 1 : 0);
    m_engine->SetTransferOptions(settings.GetCompression(), m_deltaTransfer ? 1 : 0);
    // The choice holds for this run either way; the user learns it will not outlast it.
    std::string message;
    if (settings.SaveToRegistry(message) == 0) {
        ShowErrorBox(m_window, message);
    }
    m_window.StateChanged();
}

// ---- Reads for the windows -------------------------------------------------------------------

std::string CExplorerController::AskWorkingFolder(const std::string& project, GivenFolder given) {
    std::string folder = Cache().GetWorkingFolder(project);
    if (!folder.empty()) {
        return folder;
    }
    if (!m_window.AskToSetWorkingFolder(project)) {
        return {};
    }
    folder = Cache().GetWorkingFolder(project);
    if (!folder.empty() && given == GivenFolder::shown) {
        m_window.ShowWorkingFolder(folder);
    }
    return folder;
}

bool CExplorerController::OpenInViewer(const std::string& file, const std::string& program,
                                       const std::string& arguments) {
    platform::CProcessLauncher systemLauncher;
    std::string launchMessage;
    if (CClientUiTools::LaunchViewer(file, program, arguments,
                                     m_launcher != nullptr ? *m_launcher : systemLauncher,
                                     launchMessage) != 0) {
        return true;
    }
    m_window.FailureLine(kTextErrorOpeningFile + file);
    if (!launchMessage.empty()) {
        m_window.FailureLine(launchMessage);
    }
    return false;
}

// ---- Drops ---------------------------------------------------------------------------------

bool CExplorerController::CanTakeDrops() const {
    return m_connected && !m_operationRunning;
}

bool CExplorerController::HandleDroppedPaths(const std::vector<std::string>& paths,
                                             const std::string& project,
                                             const std::string& rootRefusal,
                                             IFrameForDrops& window) {
    if (!CanTakeDrops()) {
        return false;
    }
    SetOperationRunning(true);
    const DroppedPaths sorted = SortDroppedPaths(paths, rootRefusal);
    for (const std::string& refusal : sorted.refusals) {
        m_window.FailureLine(refusal);
    }
    CFileDropHandler(*this, window).HandleFileDrop(sorted.folders, sorted.files, project);
    SetOperationRunning(false);
    TrimMemoryIfDue();
    return true;
}

}  // namespace qst
