/*
 * Checks a service that runs callbacks after a delay or at a fixed period on a thread of its own.
 * Callbacks record what happened in atomics or under a mutex, and the test thread polls for it or
 * sleeps to show that nothing more happens. Cancel is the central promise: once it returns to
 * another thread, the callback is neither running nor due again.
 */
#include "platform/TimerService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qst::platform {
namespace {

using namespace std::chrono_literals;

// Waits up to a bound for a condition that a timer makes true.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds bound = 5000ms) {
    // The steady clock is immune to changes of the system time. The condition is tested before the
    // deadline, so one that already holds succeeds whatever the bound.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(TimerService, OneShotFiresOnceOnTheServiceThread) {
    CTimerService service;
    std::atomic<int> fired{0};
    std::promise<bool> onServiceThread;
    const TimerId id = service.StartOneShot(10ms, [&](TimerId) {
        // A second set_value on a promise throws, so only the first firing reports; a wrong extra
        // one shows in the count.
        if (++fired == 1) {
            onServiceThread.set_value(service.IsServiceThread());
        }
    });
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(onServiceThread.get_future().get());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_FALSE(service.Cancel(id)) << "a one-shot that fired has ended";
    EXPECT_FALSE(service.IsServiceThread());
}

TEST(TimerService, PeriodicFiresUntilCancelled) {
    CTimerService service;
    std::atomic<int> fired{0};
    const TimerId id = service.StartPeriodic(5ms, [&](TimerId) { ++fired; });
    ASSERT_TRUE(WaitFor([&] { return fired.load() >= 3; }));
    EXPECT_TRUE(service.Cancel(id));
    // Cancel has returned, so this count is final. The sleep then spans ten periods.
    const int afterCancel = fired.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fired.load(), afterCancel);
}

TEST(TimerService, CancelWaitsForTheRunningCallback) {
    CTimerService service;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    const TimerId id = service.StartOneShot(1ms, [&](TimerId) {
        entered = true;
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    // A one-shot still in its callback counts as cancelled and gives true, while one that has
    // finished gives false.
    EXPECT_TRUE(service.Cancel(id));
    EXPECT_TRUE(finished.load()) << "Cancel returned while the callback still ran";
}

TEST(TimerService, ACallbackMayCancelItsOwnTimer) {
    CTimerService service;
    std::atomic<int> fired{0};
    std::atomic<bool> cancelled{false};
    service.StartPeriodic(2ms, [&](TimerId self) {
        ++fired;
        // Runs on the service thread, so Cancel must not wait for the running callback here, or it
        // would wait for itself.
        cancelled = service.Cancel(self);
    });
    ASSERT_TRUE(WaitFor([&] { return cancelled.load(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(fired.load(), 1);
}

TEST(TimerService, TimersRunInTheOrderTheyFallDue) {
    CTimerService service;
    std::mutex lock;
    std::vector<int> order;
    auto record = [&](int n) {
        // n is copied because it is gone by the time the timer fires; the mutex and the vector
        // outlive the wait below.
        return [&, n](TimerId) {
            std::lock_guard guard(lock);
            order.push_back(n);
        };
    };
    // Far apart, so that a slow test thread cannot change which falls due first.
    service.StartOneShot(400ms, record(3));
    service.StartOneShot(1ms, record(1));
    service.StartOneShot(200ms, record(2));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(lock);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TimerService, UnknownIdsAndDestructionWithPendingTimers) {
    std::atomic<int> fired{0};
    {
        // Leaving this block destroys the service with two timers an hour away: it must neither
        // wait for them nor fire them early.
        CTimerService service;
        EXPECT_FALSE(service.Cancel(0));
        EXPECT_FALSE(service.Cancel(12345));
        service.StartOneShot(1h, [&](TimerId) { ++fired; });
        service.StartPeriodic(1h, [&](TimerId) { ++fired; });
    }
    EXPECT_EQ(fired.load(), 0);
}

}  // namespace
}  // namespace qst::platform
