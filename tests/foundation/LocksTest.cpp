/*
 * Checks that a lock shuts out other threads until its holder has released it as often as it took
 * it. One test watches a second thread that tries to get in; the other lets three threads raise a
 * plain counter under nested guards. The threads are joined before the lock they use goes away.
 */
#include "client/foundation/Locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qst {
namespace {

using namespace std::chrono_literals;

// Starts a thread that takes the lock (for reading or writing) and reports when it has it.
class Contender {
public:
    // The thread starts in the body, when the lock reference and the flag are already initialised;
    // the destructor joins it, so it cannot outlive them.
    Contender(CLockBase& lock, bool write) : m_lock(lock) {
        m_thread = std::thread([this, write] {
            write ? m_lock.LockWrite() : m_lock.LockRead();
            m_acquired = true;
            write ? m_lock.UnlockWrite() : m_lock.UnlockRead();
        });
    }
    ~Contender() { Join(); }
    void Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool Acquired() const { return m_acquired; }

private:
    CLockBase& m_lock;
    std::atomic<bool> m_acquired{false};
    std::thread m_thread;
};

TEST(CriticalSectionLock, HolderTakesItAgainAndOthersWaitForEveryRelease) {
    for (const bool contenderWrites : {false, true}) {
        CCriticalSectionLock lock;
        CLockBase& base = lock;
        base.LockRead();
        base.LockWrite();  // re-entrant: does not block the holder

        Contender other(base, contenderWrites);
        // Getting the lock during this pause is what fails the test; a contender that is merely
        // slow does not.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(other.Acquired());

        base.UnlockWrite();
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(other.Acquired()) << "one take is still held";

        base.UnlockRead();
        other.Join();
        EXPECT_TRUE(other.Acquired());
    }
}

TEST(CriticalSectionLock, GuardsSerialiseWriters) {
    CCriticalSectionLock lock;
    long counter = 0;  // deliberately not atomic: the lock must protect it
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            CWriteLockGuard guard(lock);
            CReadLockGuard nested(lock);
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 300000);
}

}  // namespace
}  // namespace qst
