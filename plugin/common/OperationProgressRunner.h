#pragma once

// Runs the plug-in engine's operations behind a progress view, for front ends that are
// called on their host's user-interface thread: the IDE provider and the web-tool plug-in.
//
// A Run call copies its inputs, creates the front end's progress view, starts a worker
// thread and lets the view run modally on the caller's thread. The worker waits until the
// view is shown, runs the engine entry with the copies (outputs go straight into the
// caller's variables, which stay valid because the caller waits in the view), stores the
// status and finishes the view. The view closes only then: a Cancel press raises the
// session's cancel flag and the view stays until the operation has returned with its
// cancel status.
//
// While an operation runs the engine's status lines and percents reach the view, and its
// questions reach the front end's IEnginePrompts on the worker thread, where the view is
// GetCurrentView(): the parent of the question windows. Only one
// operation runs at a time: a Run entered while one runs (from a handler of the modal
// view, or from another thread) starts nothing and answers 12006 "The system is busy.
// Please try later." in its status and in every text output it has.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "client/foundation/StatusCodes.h"
#include "client/net/ClientSession.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

// The modal view of one running operation. The runner calls RunModal on the caller's
// thread and the three reports from the worker thread; each report returns once the view's
// thread has handled it, so what the worker reported is shown in order.
class IOperationProgressView {
public:
    virtual ~IOperationProgressView() = default;

    // Shows the view and handles its events until Finish has been handled. Calls shown
    // once, on this thread, as soon as the view is visible: the operation starts then.
    virtual void RunModal(const std::function<void()>& shown) = 0;
    // A percent above 0: shows the bar at it.
    virtual void ShowProgress(int percent) = 0;
    // The newest status text; the view hands it to the owner's OutputText on its thread.
    virtual void ShowStatus(const std::string& text, int kind) = 0;
    // The operation has returned: the view allows closing and closes.
    virtual void Finish() = 0;
};

class COperationProgressRunner : public CQSTPluginEngine {
public:
    COperationProgressRunner();
    ~COperationProgressRunner() override;

    // The window that owns the progress views and questions of the following operations.
    void SetParentWindow(HostWindow window) { m_parentWindow = window; }
    HostWindow GetParentWindow() const { return m_parentWindow; }
    // The text the next view shows first, where the front end's view has such a line.
    void SetOperationText(const std::string& text) { m_operationText = text; }
    const std::string& GetOperationText() const { return m_operationText; }
    // Sets the engine's temporary folder, unless an operation is running.
    void SetTempFolderGuarded(const std::string& folder);

    bool IsRunning() const { return m_busy.load(); }
    // The status that the last operation's worker stored; -1 before the first.
    int GetLastStatus() const { return m_status; }
    // The view of the running operation, or null.
    IOperationProgressView* GetCurrentView() const { return m_view.load(); }

    // ---- Slots filled here (the engine's status and progress slots) -------------------

    // Each line's text to the view, in order, empty texts too; nothing when no operation
    // runs.
    void ShowStatusMessages(const CRequestResultArray& lines) override;
    // A percent above 0 to the view.
    void SetProgressPercent(int percent) override;

    // ---- For the front end: the questions and the status texts ------------------------
    // The front end answers the engine's questions (IEnginePrompts) itself, on the worker
    // thread, with GetCurrentView() as the parent of its question windows; OutputText
    // drops the text.

    // Every status text shown in a view, on the view's thread.
    virtual void OutputText(const std::string& text);

    // ---- Running ------------------------------------------------------------------------

    // Runs entry (a member of the engine or of its session) with args behind a progress
    // view. Inputs (parameters taken by value or const reference) are copied first; outputs
    // (non-const references) are the caller's own variables. Returns the entry's status;
    // 12006 at once, with every text output set to the busy text, while another operation
    // runs; 12008 when the worker thread cannot be started.
    template <typename Owner, typename... Params, typename... Args>
    [[nodiscard]] int Run(int (Owner::*entry)(Params...), Args&&... args) {
        static_assert(std::is_base_of_v<Owner, COperationProgressRunner> ||
                          std::is_base_of_v<COperationProgressRunner, Owner>,
                      "the entry must be a member of the runner, its engine or its session");
        static_assert(sizeof...(Params) == sizeof...(Args), "one argument for each parameter");
        std::tuple<Held<Params>...> block(Held<Params>(std::forward<Args>(args))...);
        Owner& self = OwnerOf<Owner>();
        const char* refusal = nullptr;
        const int status = RunOperation(
            [&] {
                return std::apply(
                    [&](auto&... members) { return (self.*entry)(Unwrap(members)...); }, block);
            },
            refusal);
        if (refusal != nullptr) {
            std::apply([refusal](auto&... members) { (SetTextOutput(members, refusal), ...); },
                       block);
        }
        return status;
    }

    // Runs an operation entry of the engine (one that returns its outcome record) behind a
    // progress view: entry() is called on the worker. Returns the entry's outcome; while
    // another operation runs, or when none can start, an outcome with that status and the
    // refusal's text.
    template <typename Entry>
    [[nodiscard]] auto RunForResult(Entry&& entry) {
        using Result = std::remove_cvref_t<std::invoke_result_t<Entry&>>;
        Result result{};
        const char* refusal = nullptr;
        const int status = RunOperation(
            [&] {
                result = entry();
                return result.status;
            },
            refusal);
        if (refusal != nullptr) {
            result = Result{};
            result.status = status;
            result.message = refusal;
        }
        return result;
    }

    // The named operations. Each takes the parameters of the entry it runs, in its order;
    // the operations' inputs are copied before the worker starts.
#define QST_RUNNER_OPERATION(name, entry)                \
    template <typename... Args>                          \
    int name(Args&&... args) {                           \
        return Run(&entry, std::forward<Args>(args)...); \
    }
#define QST_RUNNER_RESULT(name, entry)                                           \
    template <typename... Args>                                                  \
    [[nodiscard]] auto name(const Args&... args) {                               \
        return RunForResult([this, ... held = args] { return entry(held...); }); \
    }
    QST_RUNNER_RESULT(RunAddFiles, CQSTEngine::AddFiles)
    QST_RUNNER_RESULT(RunAddFolder, CQSTEngine::AddFolder)
    QST_RUNNER_RESULT(RunBranch, CQSTEngine::Branch)
    QST_RUNNER_OPERATION(RunChangePassword, CQSTEngine::ChangePassword)
    QST_RUNNER_RESULT(RunCheckIn, CQSTEngine::CheckIn)
    QST_RUNNER_OPERATION(RunCheckItemsExist, CQSTClientSession::CheckItemsExist)
    QST_RUNNER_RESULT(RunCheckOut, CQSTEngine::CheckOut)
    QST_RUNNER_OPERATION(RunCheckProjectExists, CQSTEngine::CheckProjectExists)
    QST_RUNNER_OPERATION(RunConnectToServer, CQSTEngine::ConnectToServer)
    QST_RUNNER_RESULT(RunCreateProject, CQSTEngine::CreateProject)
    QST_RUNNER_OPERATION(RunDelete, CQSTClientSession::Delete)
    QST_RUNNER_RESULT(RunDeleteItems, CQSTEngine::DeleteItems)
    QST_RUNNER_RESULT(RunDeleteProject, CQSTEngine::DeleteProject)
    QST_RUNNER_OPERATION(RunGetCheckOutStatus, CQSTClientSession::GetCheckOutStatus)
    QST_RUNNER_OPERATION(RunGetDatabaseAlias, CQSTEngine::GetDatabaseAlias)
    QST_RUNNER_RESULT(RunGetFileByLabel, CQSTEngine::GetFileByLabel)
    QST_RUNNER_OPERATION(RunGetFileGeneralInfos, CQSTEngine::GetFileGeneralInfos)
    QST_RUNNER_OPERATION(RunGetFileHistory, CQSTEngine::GetFileHistory)
    QST_RUNNER_OPERATION(RunGetFileList, CQSTEngine::GetFileList)
    QST_RUNNER_OPERATION(RunGetFileShareLinks, CQSTEngine::GetFileShareLinks)
    QST_RUNNER_RESULT(RunGetFileVersion, CQSTEngine::GetFileVersion)
    QST_RUNNER_RESULT(RunGetFilesCommonInfo, CQSTEngine::GetFilesCommonInfo)
    QST_RUNNER_RESULT(RunGetLatest, CQSTEngine::GetLatest)
    QST_RUNNER_RESULT(RunGetLatestOfProjects, CQSTEngine::GetLatestOfProjects)
    QST_RUNNER_RESULT(RunGetProjectAtDate, CQSTEngine::GetProjectAtDate)
    QST_RUNNER_RESULT(RunGetProjectAtLabel, CQSTEngine::GetProjectAtLabel)
    QST_RUNNER_RESULT(RunGetProjectAtVersion, CQSTEngine::GetProjectAtVersion)
    QST_RUNNER_OPERATION(RunGetProjectDeletedItems, CQSTEngine::GetProjectDeletedItems)
    QST_RUNNER_OPERATION(RunGetProjectGeneralInfos, CQSTEngine::GetProjectGeneralInfos)
    QST_RUNNER_OPERATION(RunGetProjectHistory, CQSTEngine::GetProjectHistory)
    QST_RUNNER_OPERATION(RunGetProjectTree, CQSTClientSession::GetProjectTree)
    QST_RUNNER_OPERATION(RunGetSubProjectPaths, CQSTEngine::GetSubProjectPaths)
    QST_RUNNER_OPERATION(RunGetSubProjects, CQSTEngine::GetSubProjects)
    QST_RUNNER_RESULT(RunIsFileChanged, CQSTEngine::IsFileChanged)
    QST_RUNNER_RESULT(RunLabel, CQSTEngine::Label)
    QST_RUNNER_OPERATION(RunLoginDatabase, CQSTEngine::LoginDatabase)
    QST_RUNNER_OPERATION(RunMove, CQSTClientSession::Move)
    QST_RUNNER_RESULT(RunMoveFile, CQSTEngine::MoveFile)
    QST_RUNNER_RESULT(RunMoveProject, CQSTEngine::MoveProject)
    QST_RUNNER_RESULT(RunPin, CQSTEngine::Pin)
    QST_RUNNER_RESULT(RunPurgeItems, CQSTEngine::PurgeItems)
    QST_RUNNER_OPERATION(RunQueryItemInfo, CQSTEngine::QueryItemInfo)
    QST_RUNNER_RESULT(RunRecoverItems, CQSTEngine::RecoverItems)
    QST_RUNNER_OPERATION(RunRefreshFileList, CQSTEngine::RefreshFileList)
    QST_RUNNER_OPERATION(RunRefreshProject, CQSTEngine::RefreshProject)
    QST_RUNNER_OPERATION(RunRefreshProjectScope, CQSTEngine::RefreshProjectScope)
    QST_RUNNER_OPERATION(RunRefreshProjectTree, CQSTEngine::RefreshProjectTree)
    QST_RUNNER_OPERATION(RunRename, CQSTClientSession::Rename)
    QST_RUNNER_RESULT(RunRenameFile, CQSTEngine::RenameFile)
    QST_RUNNER_RESULT(RunRenameProject, CQSTEngine::RenameProject)
    QST_RUNNER_OPERATION(RunRequest55, CQSTListingSession::RunCommand55)
    QST_RUNNER_RESULT(RunShareFiles, CQSTEngine::ShareFiles)
    QST_RUNNER_RESULT(RunShareProject, CQSTEngine::ShareProject)
    QST_RUNNER_RESULT(RunShowFileDifference, CQSTEngine::ShowFileDifference)
    QST_RUNNER_RESULT(RunShowLocalDifference, CQSTEngine::ShowLocalDifference)
    QST_RUNNER_RESULT(RunShowVersionDifference, CQSTEngine::ShowVersionDifference)
    QST_RUNNER_RESULT(RunUndoCheckOut, CQSTEngine::UndoCheckOut)
    QST_RUNNER_RESULT(RunUnpin, CQSTEngine::Unpin)
#undef QST_RUNNER_RESULT
#undef QST_RUNNER_OPERATION

protected:
    // The front end's view for the next operation, owned by the window given (null: none).
    // The view reports Cancel to RequestCancel and status texts to OutputText of owner.
    virtual std::unique_ptr<IOperationProgressView> CreateProgressView(HostWindow parent) = 0;

private:
    // A parameter as the parameter block holds it: a copy of an input, a reference to an
    // output.
    template <typename Param>
    using Held = std::conditional_t<
        std::is_lvalue_reference_v<Param> && !std::is_const_v<std::remove_reference_t<Param>>,
        std::reference_wrapper<std::remove_reference_t<Param>>, std::remove_cvref_t<Param>>;

    // The runner as the class that declares the entry: a base, or the front end's own
    // engine (which must be what this runner is).
    template <typename Owner>
    Owner& OwnerOf() {
        if constexpr (std::is_base_of_v<Owner, COperationProgressRunner>) {
            return *this;
        } else {
            return dynamic_cast<Owner&>(*this);
        }
    }

    template <typename T>
    struct IsOutput : std::false_type {};
    template <typename T>
    struct IsOutput<std::reference_wrapper<T>> : std::true_type {};
    // The reference a block member hands to the entry.
    template <typename T>
    static decltype(auto) Unwrap(T& member) {
        if constexpr (IsOutput<T>::value) {
            return member.get();
        } else {
            return (member);
        }
    }

    template <typename T>
    static void SetTextOutput(T& /*member*/, const char* /*text*/) {}
    static void SetTextOutput(std::reference_wrapper<std::string>& output, const char* text) {
        output.get() = text;
    }

    // The steps every Run shares: busy mark, view, worker, status. When the operation
    // cannot start (busy, no view, no thread) refusal receives the text for the caller's
    // text outputs.
    [[nodiscard]] int RunOperation(const std::function<int()>& operation, const char*& refusal);

    std::atomic<bool> m_busy{false};
    std::atomic<IOperationProgressView*> m_view{nullptr};
    HostWindow m_parentWindow = nullptr;
    std::string m_operationText;
    int m_status = -1;
};

}  // namespace qst
