/*
 * Checks that RunThreadWithMessagePump waits for a function run on a worker thread, pumps the
 * installed wait hook meanwhile unless told not to, and turns an escaped exception into a result.
 * The hook is set through a global call, so a test that installs one must also take it out again.
 */
#include "client/net/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/WaitHook.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

class CountingHook : public platform::IWaitHook {
public:
    void PumpPendingEvents() override { ++pumped; }
    std::atomic<int> pumped{0};
};

// Installs a hook for one test.
class WithHook : public testing::Test {
protected:
    void SetUp() override { platform::SetWaitHook(&m_hook); }
    void TearDown() override { platform::SetWaitHook(nullptr); }
    CountingHook m_hook;
};

TEST_F(WithHook, WaitKeepsTheFrontEndAliveUntilTheWorkerEnds) {
    RequestResult result;
    std::atomic<bool> ran{false};
    const int outcome = RunThreadWithMessagePump(
        [&] {
            std::this_thread::sleep_for(100ms);
            ran = true;
        },
        result);
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(ran);
    // The bound is loose because 100 ms of work leaves room for several wakeups but not for an
    // exact number.
    EXPECT_GT(m_hook.pumped.load(), 2) << "the hook ran while the worker did";
    EXPECT_EQ(result.status, 0);
}

TEST_F(WithHook, WithoutWakingNothingIsPumped) {
    CMessagePumpWait wait;
    wait.SetWakeOnMessages(false);
    RequestResult result;
    EXPECT_EQ(RunThreadWithMessagePump([] { std::this_thread::sleep_for(50ms); }, result, &wait),
              0);
    EXPECT_EQ(m_hook.pumped.load(), 0);
}

TEST(WorkerThread, AnEscapedExceptionIsReportedNotFatal) {
    RequestResult result;
    // An exception that leaves a std::thread's function ends the process through std::terminate,
    // so it has to be caught on the worker and carried back.
    EXPECT_EQ(RunThreadWithMessagePump([] { throw std::runtime_error("lost"); }, result), -1);
    EXPECT_EQ(result.status, 12008);
    EXPECT_EQ(result.message, "System error. A thread terminated abnormally.");
}

TEST(WorkerThread, WakeupCallbackRunsWithTheHook) {
    struct CountingWait : CMessagePumpWait {
        void OnWaitWakeup() override { ++woken; }
        int woken = 0;
    } wait;
    CountingHook hook;
    platform::SetWaitHook(&hook);
    RequestResult result;
    EXPECT_EQ(RunThreadWithMessagePump([] { std::this_thread::sleep_for(60ms); }, result, &wait),
              0);
    // The hook is a local, so it is taken out before it is destroyed.
    platform::SetWaitHook(nullptr);
    EXPECT_GT(wait.woken, 0);
    EXPECT_EQ(wait.woken, hook.pumped.load());
}

}  // namespace
}  // namespace qst
