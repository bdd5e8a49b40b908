// The reader/writer lock under threads: readers share, writers exclude, a writer that waits
// keeps later readers out, and the re-entry rules (none: a holder that asks again waits for
// itself until someone releases for it). Every wait is bounded; a thread that stays stuck
// fails its test and is left behind with the lock it uses, so the process never hangs.

#include "client/foundation/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace qst {
namespace {

using namespace std::chrono_literals;

// Long enough that a thread able to go on has done so; short enough to keep tests quick.
constexpr auto kBlockedFor = 150ms;
// Generous bound for something that must happen.
constexpr auto kMustHappenWithin = 10s;

enum class Take { read, write };

// A thread whose end is waited for with a bound. What the work uses must be owned by the
// work (shared pointers), since a thread that does not end in time is left running.
class BoundedThread {
public:
    explicit BoundedThread(std::function<void()> work) {
        auto done = std::make_shared<std::promise<void>>();
        m_done = done->get_future();
        m_thread = std::thread([work = std::move(work), done] {
            work();
            done->set_value();
        });
    }
    ~BoundedThread() {
        if (m_thread.joinable()) {
            m_thread.detach();
        }
    }
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;

    // True when the work ended within the bound.
    bool Join(std::chrono::milliseconds within) {
        if (!m_thread.joinable()) {
            return true;
        }
        if (m_done.wait_for(within) != std::future_status::ready) {
            return false;
        }
        m_thread.join();
        return true;
    }

private:
    std::future<void> m_done;
    std::thread m_thread;
};

// A thread that takes the lock, reports it, holds it until released, then unlocks.
class Holder {
public:
    Holder(std::shared_ptr<CLockBase> lock, Take take)
        : m_acquired(std::make_shared<std::promise<void>>()),
          m_release(std::make_shared<std::promise<void>>()),
          m_acquiredFuture(m_acquired->get_future()),
          m_thread([lock = std::move(lock), take, acquired = m_acquired,
                    release = m_release->get_future().share()] {
              take == Take::read ? lock->LockRead() : lock->LockWrite();
              acquired->set_value();
              release.wait();
              take == Take::read ? lock->UnlockRead() : lock->UnlockWrite();
          }) {}
    ~Holder() { Release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Whether the thread holds the lock now, waiting at most the given time for it.
    bool Acquired(std::chrono::milliseconds within) {
        return m_acquiredFuture.wait_for(within) == std::future_status::ready;
    }

    // Lets the thread unlock and waits for it.
    void Release() {
        if (!m_released) {
            m_released = true;
            m_release->set_value();
            EXPECT_TRUE(m_thread.Join(kMustHappenWithin)) << "a lock holder is stuck";
        }
    }

private:
    std::shared_ptr<std::promise<void>> m_acquired;
    std::shared_ptr<std::promise<void>> m_release;
    std::future<void> m_acquiredFuture;
    bool m_released = false;
    BoundedThread m_thread;
};

std::shared_ptr<CLockBase> NewLock() {
    return std::make_shared<CReadWriteLock>();
}

// A reader that arrives now and is kept out, which shows that a writer has claimed the
// lock. A reader that still gets in (the writer's thread has not come to claim it yet) is
// let go and another one tried, so a slow machine cannot fail the test. Null when every
// reader got in.
std::unique_ptr<Holder> KeptOutReader(const std::shared_ptr<CLockBase>& lock) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto reader = std::make_unique<Holder>(lock, Take::read);
        if (!reader->Acquired(kBlockedFor)) {
            return reader;
        }
    }
    return nullptr;
}

TEST(ReadWriteLock, ReadersShareAndAWriterWaitsForEveryOne) {
    auto lock = NewLock();
    Holder first(lock, Take::read);
    Holder second(lock, Take::read);
    ASSERT_TRUE(first.Acquired(kMustHappenWithin));
    ASSERT_TRUE(second.Acquired(kMustHappenWithin)) << "two readers hold the lock at once";

    Holder writer(lock, Take::write);
    EXPECT_FALSE(writer.Acquired(kBlockedFor));
    first.Release();
    EXPECT_FALSE(writer.Acquired(kBlockedFor)) << "one reader is still inside";
    second.Release();
    EXPECT_TRUE(writer.Acquired(kMustHappenWithin));

    Holder reader(lock, Take::read);
    EXPECT_FALSE(reader.Acquired(kBlockedFor)) << "no reader beside a writer";
    writer.Release();
    EXPECT_TRUE(reader.Acquired(kMustHappenWithin));
}

TEST(ReadWriteLock, AWaitingWriterKeepsLaterReadersOut) {
    auto lock = NewLock();
    Holder early(lock, Take::read);
    ASSERT_TRUE(early.Acquired(kMustHappenWithin));
    Holder writer(lock, Take::write);
    ASSERT_FALSE(writer.Acquired(kBlockedFor));

    // Only a reader holds the lock, yet a later reader waits: the writer comes first.
    std::unique_ptr<Holder> late = KeptOutReader(lock);
    ASSERT_NE(late, nullptr) << "readers keep overtaking a waiting writer";
    early.Release();
    EXPECT_TRUE(writer.Acquired(kMustHappenWithin));
    EXPECT_FALSE(late->Acquired(kBlockedFor));
    writer.Release();
    EXPECT_TRUE(late->Acquired(kMustHappenWithin));
}

TEST(ReadWriteLock, WritersTakeTurns) {
    auto lock = NewLock();
    Holder first(lock, Take::write);
    ASSERT_TRUE(first.Acquired(kMustHappenWithin));
    Holder second(lock, Take::write);
    Holder third(lock, Take::write);
    EXPECT_FALSE(second.Acquired(kBlockedFor));
    EXPECT_FALSE(third.Acquired(0ms));
    first.Release();

    // Exactly one of the two waiting writers gets in next.
    Holder* next = nullptr;
    Holder* last = nullptr;
    if (second.Acquired(kMustHappenWithin)) {
        next = &second;
        last = &third;
    } else {
        next = &third;
        last = &second;
        ASSERT_TRUE(third.Acquired(kMustHappenWithin));
    }
    EXPECT_FALSE(last->Acquired(kBlockedFor));
    next->Release();
    EXPECT_TRUE(last->Acquired(kMustHappenWithin));
}

// The lock is not re-entrant and does not know its holders: a thread that holds it and asks
// again waits for itself, until another thread releases the first take on its behalf.
TEST(ReadWriteLock, AHolderThatAsksAgainWaitsUntilReleasedForIt) {
    struct Case {
        Take held;
        const char* what;
    };
    const Case cases[] = {
        {Take::read, "a reader asking for the write lock"},
        {Take::write, "a writer asking again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lock = NewLock();
        auto first = std::make_shared<std::promise<void>>();
        auto second = std::make_shared<std::promise<void>>();
        std::future<void> firstTaken = first->get_future();
        std::future<void> secondTaken = second->get_future();
        BoundedThread thread([lock, held = c.held, first, second] {
            held == Take::read ? lock->LockRead() : lock->LockWrite();
            first->set_value();
            lock->LockWrite();
            second->set_value();
            lock->UnlockWrite();
        });
        ASSERT_EQ(firstTaken.wait_for(kMustHappenWithin), std::future_status::ready);
        EXPECT_EQ(secondTaken.wait_for(kBlockedFor), std::future_status::timeout);

        // Meanwhile the lock is claimed for writing: nobody else reads.
        std::unique_ptr<Holder> other = KeptOutReader(lock);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(secondTaken.wait_for(0ms), std::future_status::timeout);

        // Released for it, the thread's second take goes through; the reader may come
        // before or after it.
        c.held == Take::read ? lock->UnlockRead() : lock->UnlockWrite();
        EXPECT_TRUE(other->Acquired(kMustHappenWithin));
        other->Release();
        EXPECT_EQ(secondTaken.wait_for(kMustHappenWithin), std::future_status::ready);
        EXPECT_TRUE(thread.Join(kMustHappenWithin));
    }
}

// An unlock without a lock must not leave a count that later lets a writer in beside a
// reader.
TEST(ReadWriteLock, AStrayReadUnlockDoesNotOpenTheLock) {
    auto lock = NewLock();
    lock->UnlockRead();
    Holder reader(lock, Take::read);
    ASSERT_TRUE(reader.Acquired(kMustHappenWithin));
    Holder writer(lock, Take::write);
    EXPECT_FALSE(writer.Acquired(kBlockedFor));
    reader.Release();
    EXPECT_TRUE(writer.Acquired(kMustHappenWithin));
}

// Writers change two values together; readers must never see them differ, and no
// increment may be lost.
TEST(ReadWriteLock, GuardsKeepSharedStateConsistentUnderLoad) {
    struct Shared {
        CReadWriteLock lock;
        long first = 0;  // deliberately not atomic: the lock must protect them
        long second = 0;
        std::atomic<long> torn{0};
    };
    auto shared = std::make_shared<Shared>();
    constexpr int kWriters = 3;
    constexpr int kReaders = 5;
    constexpr int kRounds = 20000;

    std::vector<std::unique_ptr<BoundedThread>> workers;
    for (int i = 0; i < kWriters; ++i) {
        workers.push_back(std::make_unique<BoundedThread>([shared] {
            for (int round = 0; round < kRounds; ++round) {
                CWriteLockGuard guard(shared->lock);
                ++shared->first;
                ++shared->second;
            }
        }));
    }
    for (int i = 0; i < kReaders; ++i) {
        workers.push_back(std::make_unique<BoundedThread>([shared] {
            for (int round = 0; round < kRounds; ++round) {
                CReadLockGuard guard(shared->lock);
                if (shared->first != shared->second) {
                    ++shared->torn;
                }
            }
        }));
    }
    for (auto& worker : workers) {
        ASSERT_TRUE(worker->Join(60s)) << "lock load is stuck";
    }
    EXPECT_EQ(shared->torn.load(), 0);
    EXPECT_EQ(shared->first, long{kWriters} * kRounds);
    EXPECT_EQ(shared->second, shared->first);
}

TEST(PathRWLockTable, PicksByRemainder) {
    CPathRWLockTable table(kPathLockCount);
    EXPECT_EQ(table.GetCount(), 209u);
    EXPECT_EQ(&table.LockFor(209), &table.LockFor(0));
    EXPECT_EQ(table.IndexFor(208), 208u);
    EXPECT_EQ(&table.LockFor(208), &table.LockFor(417));
    EXPECT_NE(&table.LockFor(207), &table.LockFor(208));

    // The process-wide table stripes paths exactly like the critical-section table.
    CPathRWLockTable& shared = GetPathRWLockTable();
    EXPECT_EQ(&GetPathRWLockTable(), &shared);
    EXPECT_EQ(shared.GetCount(), GetPathLockTable().GetCount());
    const std::uint32_t hash = HashStorePath("/Work/Project/File.txt");
    EXPECT_EQ(shared.IndexFor(hash), GetPathLockTable().IndexFor(hash));
}

}  // namespace
}  // namespace qst
