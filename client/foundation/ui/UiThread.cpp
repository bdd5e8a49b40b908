#include "client/foundation/ui/UiThread.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

#include <atomic>
#include <thread>

namespace qst {

void CWxWaitHook::PumpPendingEvents() {
    if (!IsUiThread() || wxTheApp == nullptr) {
        return;
    }
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    // Before the application's loop runs (start-up) a loop of its own does the same.
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    loop.YieldFor(wxEVT_CATEGORY_ALL);
}

CWaitHookScope::CWaitHookScope() : m_previous(platform::GetWaitHook()) {
    platform::SetWaitHook(&m_hook);
}

CWaitHookScope::~CWaitHookScope() {
    platform::SetWaitHook(m_previous);
}

bool IsUiThread() {
    return wxThread::IsMain();
}

void PostToUiThread(std::function<void()> function) {
    wxTheApp->CallAfter(std::move(function));
}

int RunWithEventLoop(const std::function<int()>& work) {
    std::atomic<bool> done{false};
    int result = 0;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
        wxWakeUpIdle();
    });
    {
        // A loop of its own, so this works before the application's loop runs and inside
        // any other loop; the slice bounds how late the end is noticed.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        while (!done.load()) {
            loop.DispatchTimeout(20);
            if (wxTheApp != nullptr) {
                wxTheApp->ProcessPendingEvents();
            }
        }
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

}  // namespace qst
