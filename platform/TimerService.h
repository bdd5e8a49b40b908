#pragma once

// Timers without windows: one thread per service runs the callbacks of one-shot and
// periodic timers when they fall due. The client session's idle timer is one of them.
//
// A callback runs on the service's thread, never on the thread that started the timer, so
// whatever it touches must be shared under a lock: it takes the lock of the object it may
// race with (for the idle timer, the session's lock). Cancelling a timer from another
// thread waits for a callback of that timer that is running, so after Cancel returns the
// callback no longer touches its object; a callback may cancel its own timer (that call
// does not wait).
//
// The thread starts with the first timer. A service must not be destroyed from one of its
// own callbacks.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qst::platform {

// 0 names no timer.
using TimerId = std::uint64_t;

class CTimerService {
public:
    using Callback = std::function<void(TimerId)>;

    CTimerService() = default;
    // Cancels every timer and ends the thread; a running callback is waited for.
    ~CTimerService();
    CTimerService(const CTimerService&) = delete;
    CTimerService& operator=(const CTimerService&) = delete;

    // Fires once after the delay.
    TimerId StartOneShot(std::chrono::milliseconds delay, Callback callback);
    // Fires every period until cancelled; a callback that runs late does not make the
    // next ones come in a burst.
    TimerId StartPeriodic(std::chrono::milliseconds period, Callback callback);

    // Stops the timer: it does not fire again. Called on another thread than the
    // service's, it also waits until a running callback of that timer has ended. False
    // when the timer had already ended (a one-shot that fired) or was never started.
    bool Cancel(TimerId id);

    // Whether the calling thread is the service's.
    bool IsServiceThread() const;

    // The service the process shares; it lives as long as its last holder.
    static std::shared_ptr<CTimerService> Shared();

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::time_point due;
        Clock::duration period;  // zero for a one-shot
        std::shared_ptr<Callback> callback;
    };

    TimerId Start(Clock::duration delay, Clock::duration period, Callback callback);
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<TimerId, Timer> m_timers;
    TimerId m_nextId = 1;
    // The timer whose callback runs now, or 0.
    TimerId m_running = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace qst::platform
