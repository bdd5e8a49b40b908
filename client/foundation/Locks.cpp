/*
 * Forwards all four lock calls to one recursive mutex, so two readers also exclude each other.
 */
#include "client/foundation/Locks.h"

namespace qst {

void CCriticalSectionLock::LockRead() {
    m_mutex.lock();
}

void CCriticalSectionLock::UnlockRead() {
    m_mutex.unlock();
}

void CCriticalSectionLock::LockWrite() {
    LockRead();
}

void CCriticalSectionLock::UnlockWrite() {
    UnlockRead();
}

}  // namespace qst
