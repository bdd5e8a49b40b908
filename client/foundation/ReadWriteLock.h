#pragma once

// A lock that many readers may hold at once and one writer alone, behind the same lock
// interface as CCriticalSectionLock, so code written against CLockBase runs on either; and
// the striped table of such locks. The diff tool builds its in-memory file store on these
// (see StoreSetLockKind in MemoryStore.h).
//
// Writers are preferred: once a writer has claimed the lock, readers that arrive after it
// wait until it has unlocked, so a steady stream of readers cannot starve it. Writers take
// turns one at a time.
//
// The lock is not re-entrant and does not know its holders. A thread that holds a read lock
// and asks for the write lock waits for itself, and so does a writer that asks again; the
// callers never nest them so. Any thread may release a lock, once per successful take.

#include <condition_variable>
#include <mutex>

#include "client/foundation/Locks.h"
#include "client/foundation/PathLockTable.h"

namespace qst {

class CReadWriteLock final : public CLockBase {
public:
    void LockRead() override;
    void UnlockRead() override;
    void LockWrite() override;
    void UnlockWrite() override;

private:
    std::mutex m_mutex;                 // guards the two fields below
    std::condition_variable m_changed;  // signalled whenever either field changes
    int m_readers = 0;                  // readers inside
    bool m_writerClaimed = false;       // a writer holds the lock or waits for readers to leave
    std::mutex m_writerGate;            // lets one writer at a time claim the lock
};

using CPathRWLockTable = CStripedLockTable<CReadWriteLock>;

// The process-wide table of kPathLockCount reader/writer locks, built on first use.
CPathRWLockTable& GetPathRWLockTable();

}  // namespace qst
