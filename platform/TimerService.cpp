/*
 * Keeps timers in a map under one mutex and runs their callbacks on a single thread, which the
 * first timer starts. Run sleeps until the earliest due time, then calls that callback with the
 * mutex released, so a callback may itself start or cancel timers. One condition variable carries
 * both signals: a changed map or a stop wakes Run, and the end of a callback wakes a waiting
 * Cancel.
 */
#include "platform/TimerService.h"

#include <algorithm>
#include <utility>

namespace qst::platform {

CTimerService::~CTimerService() {
    {
        std::lock_guard guard(m_lock);
        // Set under the lock, so Run cannot miss it between testing the flag and starting to wait.
        m_stopping = true;
        m_timers.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

TimerId CTimerService::StartOneShot(std::chrono::milliseconds delay, Callback callback) {
    return Start(std::max(delay, std::chrono::milliseconds(0)), Clock::duration::zero(),
                 std::move(callback));
}

TimerId CTimerService::StartPeriodic(std::chrono::milliseconds period, Callback callback) {
    // A period of nothing would make the thread spin.
    const auto safePeriod = std::max(period, std::chrono::milliseconds(1));
    return Start(safePeriod, safePeriod, std::move(callback));
}

TimerId CTimerService::Start(Clock::duration delay, Clock::duration period, Callback callback) {
    std::lock_guard guard(m_lock);
    const TimerId id = m_nextId++;
    // Shared ownership lets Run keep the callback alive while it runs, even after Cancel has
    // erased the entry.
    m_timers[id] =
        Timer{Clock::now() + delay, period, std::make_shared<Callback>(std::move(callback))};
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
    return id;
}

bool CTimerService::Cancel(TimerId id) {
    std::unique_lock guard(m_lock);
    const bool found = m_timers.erase(id) > 0;
    const bool running = id != 0 && m_running == id;
    // On the service's own thread this wait could not end: the callback waited for is the caller
    // itself.
    if (running && std::this_thread::get_id() != m_thread.get_id()) {
        m_changed.wait(guard, [&] { return m_running != id; });
    }
    if (found) {
        m_changed.notify_all();
    }
    return found || running;
}

bool CTimerService::IsServiceThread() const {
    std::lock_guard guard(m_lock);
    return std::this_thread::get_id() == m_thread.get_id();
}

void CTimerService::Run() {
    std::unique_lock guard(m_lock);
    while (!m_stopping) {
        if (m_timers.empty()) {
            m_changed.wait(guard);
            continue;
        }
        auto next = std::min_element(
            m_timers.begin(), m_timers.end(),
            [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        const Clock::time_point now = Clock::now();
        if (next->second.due > now) {
            // A copy: the wait reads its time again after waking, when the timer may be gone.
            const Clock::time_point due = next->second.due;
            m_changed.wait_until(guard, due);
            continue;
        }
        const TimerId id = next->first;
        const std::shared_ptr<Callback> callback = next->second.callback;
        if (next->second.period == Clock::duration::zero()) {
            m_timers.erase(next);
        } else {
            // With a period of 100 ms, due at 1000 and reached at 1350, the next time 1100 is
            // already past, so it becomes 1450 and the missed calls are dropped.
            next->second.due += next->second.period;
            if (next->second.due <= now) {
                next->second.due = now + next->second.period;
            }
        }
        // Set before the unlock, so a Cancel from another thread sees the callback as running.
        m_running = id;
        guard.unlock();
        try {
            (*callback)(id);
        } catch (...) {
            // A callback's failure must not end the timers of everyone else.
        }
        guard.lock();
        m_running = 0;
        m_changed.notify_all();
    }
}

std::shared_ptr<CTimerService> CTimerService::Shared() {
    static std::mutex lock;
    // Weak, so the service ends with its last holder and a later call makes a new one.
    static std::weak_ptr<CTimerService> shared;
    std::lock_guard guard(lock);
    std::shared_ptr<CTimerService> service = shared.lock();
    if (!service) {
        service = std::make_shared<CTimerService>();
        shared = service;
    }
    return service;
}

}  // namespace qst::platform
