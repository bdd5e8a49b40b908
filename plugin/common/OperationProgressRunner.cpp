/*
 * Runs an engine operation on a worker thread while the calling thread stays inside a modal view.
 * RunOperation claims m_busy, publishes the view through m_view and holds the worker on a future
 * until the view is visible. The worker then stores its status and finishes the view, and the
 * caller joins it before clearing both marks. Status lines and percents that arrive in between go
 * to the view m_view points to, and are dropped when it is null.
 */
#include "plugin/common/OperationProgressRunner.h"

#include <future>
#include <new>
#include <system_error>
#include <thread>

namespace qst {
namespace {

constexpr char kTextThreadNotStarted[] = "System error. Can not create a thread.";
constexpr char kTextNoView[] = "System error. Can not show the progress window.";

}  // namespace

COperationProgressRunner::COperationProgressRunner() = default;

COperationProgressRunner::~COperationProgressRunner() = default;

// Takes the same busy mark as RunOperation, so no operation can start while the folder is being
// changed; if one is running, the folder stays as it was.
void COperationProgressRunner::SetTempFolderGuarded(const std::string& folder) {
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true)) {
        return;
    }
    SetTempFolder(folder);
    m_busy.store(false);
}

int COperationProgressRunner::RunOperation(const std::function<int()>& operation,
                                           const char*& refusal) {
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true)) {
        refusal = kTextBusy;
        return kStatusBusy;
    }
    std::unique_ptr<IOperationProgressView> view;
    try {
        view = CreateProgressView(m_parentWindow);
    } catch (...) {
        view.reset();
    }
    if (view == nullptr) {
        m_busy.store(false);
        refusal = kTextNoView;
        return kStatusThreadOrBufferError;
    }
    m_view.store(view.get());

    std::promise<void> shown;
    std::future<void> visible = shown.get_future();
    bool shownSet = false;
    // A promise accepts one value and throws on a second, and this is called both by the view and
    // again after RunModal, so the flag lets only the first call through.
    const auto markShown = [&] {
        if (!shownSet) {
            shownSet = true;
            shown.set_value();
        }
    };

    int status = -1;
    std::thread worker;
    try {
        worker = std::thread([&] {
            visible.wait();
            // An exception that left the thread's function would end the process, so each one
            // becomes a status here.
            try {
                status = operation();
            } catch (const std::bad_alloc&) {
                status = kStatusOutOfMemory;
            } catch (...) {
                // A worker that throws still ends its view; the caller sees a failure.
                status = kStatusThreadOrBufferError;
            }
            view->Finish();
        });
    } catch (const std::system_error&) {
        m_view.store(nullptr);
        m_busy.store(false);
        refusal = kTextThreadNotStarted;
        return kStatusThreadOrBufferError;
    }

    try {
        view->RunModal(markShown);
    } catch (...) {
        // The worker must not wait for a view that is gone: it runs and ends.
        RequestCancel();
        markShown();
        worker.join();
        m_view.store(nullptr);
        m_busy.store(false);
        throw;
    }
    // A view that returned without being shown still lets its worker end.
    markShown();
    // The join makes the worker's write to status visible to this thread and ends its use of the
    // locals it captured by reference.
    worker.join();
    m_view.store(nullptr);
    m_status = status;
    m_busy.store(false);
    return status;
}

void COperationProgressRunner::ShowStatusMessages(const CRequestResultArray& lines) {
    IOperationProgressView* view = m_view.load();
    if (view == nullptr) {
        return;
    }
    for (const RequestResult& line : lines) {
        view->ShowStatus(line.message, line.status);
    }
}

void COperationProgressRunner::SetProgressPercent(int percent) {
    IOperationProgressView* view = m_view.load();
    if (view != nullptr && percent > 0) {
        view->ShowProgress(percent);
    }
}

void COperationProgressRunner::OutputText(const std::string& /*text*/) {}

}  // namespace qst
