/*
 * Runs a procedure on a new thread and holds the caller until it ends, giving the wait hook a turn
 * between short timed waits. The worker reports through two flags under one mutex, and the
 * condition variable cuts the current slice short once it finishes. An exception stops inside the
 * worker and comes back as a result code.
 */
#include "client/net/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/WaitHook.h"

namespace qst {

void PumpPendingMessages() {
    if (platform::IWaitHook* hook = platform::GetWaitHook()) {
        hook->PumpPendingEvents();
    }
}

int RunThreadWithMessagePump(const std::function<void()>& procedure, RequestResult& result,
                             CMessagePumpWait* wait) {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool escaped = false;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                procedure();
            } catch (...) {
                // The record's own catcher should have taken it; still never let it end
                // the process.
                std::lock_guard guard(lock);
                escaped = true;
            }
            std::lock_guard guard(lock);
            done = true;
            finished.notify_all();
        });
    } catch (const std::system_error&) {
        result = {kStatusThreadOrBufferError, "System error. Can not create a thread."};
        return -1;
    }

    // Without a hook the wait simply blocks until done, and OnWaitWakeup is not called.
    const bool pump =
        (wait == nullptr || wait->WakesOnMessages()) && platform::GetWaitHook() != nullptr;
    {
        std::unique_lock guard(lock);
        while (!done) {
            if (!pump) {
                finished.wait(guard, [&] { return done; });
                break;
            }
            if (finished.wait_for(guard, std::chrono::milliseconds(kPumpSliceMs),
                                  [&] { return done; })) {
                break;
            }
            // Handlers run unlocked, since the worker needs this lock to set done.
            guard.unlock();
            if (wait != nullptr) {
                wait->OnWaitWakeup();
            }
            PumpPendingMessages();
            guard.lock();
        }
    }
    // The worker holds these locals by reference, so it must end before they go; joining also
    // orders its write of escaped before the unlocked read below.
    worker.join();
    if (escaped) {
        result = {kStatusThreadOrBufferError, "System error. A thread terminated abnormally."};
        return -1;
    }
    return 0;
}

}  // namespace qst
