#pragma once

// The thread rules between an engine and the windows. There is one window thread. While it
// waits for a worker (a request of the client session, or a whole operation), it keeps its
// event loop running, so windows repaint and Stop works; a worker never touches a window,
// and what it must show or ask is handed to the window thread.
//
// - CWxWaitHook is the process's wait hook (platform/WaitHook.h): the session's waits call
//   it between slices; on the window thread it handles the waiting events, on any other
//   thread it does nothing (that thread's caller keeps the loop running itself).
// - CallOnUiThread runs a function on the window thread and returns its result: at once
//   when called there, else handed over with CallAfter while the calling worker blocks on
//   the answer, with no time limit that could answer for the user. The window thread must
//   be running an event loop meanwhile (RunWithEventLoop does).
// - RunWithEventLoop runs work on a worker thread and keeps an event loop of the window
//   thread going until it ends; a plain join would deadlock the first question.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "platform/WaitHook.h"

namespace qst {

class CWxWaitHook final : public platform::IWaitHook {
public:
    void PumpPendingEvents() override;
};

// Installs the hook for its lifetime (the one installed before comes back afterwards).
class CWaitHookScope {
public:
    CWaitHookScope();
    ~CWaitHookScope();
    CWaitHookScope(const CWaitHookScope&) = delete;
    CWaitHookScope& operator=(const CWaitHookScope&) = delete;

private:
    CWxWaitHook m_hook;
    platform::IWaitHook* m_previous;
};

bool IsUiThread();
// Queues the function to run on the window thread.
void PostToUiThread(std::function<void()> function);

template <typename Function>
auto CallOnUiThread(Function function) -> std::invoke_result_t<Function> {
    using Result = std::invoke_result_t<Function>;
    if (IsUiThread()) {
        return function();
    }
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> future = answer->get_future();
    PostToUiThread([answer, &function] {
        try {
            if constexpr (std::is_void_v<Result>) {
                function();
                answer->set_value();
            } else {
                answer->set_value(function());
            }
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    });
    return future.get();
}

// Runs work on a worker thread while the window thread keeps handling events; returns
// work's result once it has ended.
[[nodiscard]] int RunWithEventLoop(const std::function<int()>& work);

}  // namespace qst
