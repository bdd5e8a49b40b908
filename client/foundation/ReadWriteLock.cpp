#include "client/foundation/ReadWriteLock.h"

namespace qst {

void CReadWriteLock::LockRead() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_writerClaimed; });
    ++m_readers;
}

void CReadWriteLock::UnlockRead() {
    {
        std::lock_guard lock(m_mutex);
        // An unlock without a matching lock must not let a writer in beside a reader later.
        if (m_readers > 0) {
            --m_readers;
        }
        if (m_readers != 0) {
            return;
        }
    }
    m_changed.notify_all();
}

void CReadWriteLock::LockWrite() {
    std::lock_guard gate(m_writerGate);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_writerClaimed; });
    // From here on new readers wait; the ones inside finish first.
    m_writerClaimed = true;
    m_changed.wait(lock, [this] { return m_readers == 0; });
}

void CReadWriteLock::UnlockWrite() {
    {
        std::lock_guard lock(m_mutex);
        m_writerClaimed = false;
    }
    m_changed.notify_all();
}

CPathRWLockTable& GetPathRWLockTable() {
    static CPathRWLockTable table(kPathLockCount);
    return table;
}

}  // namespace qst
