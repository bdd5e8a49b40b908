#include "client/net/IdleTimer.h"

#include <chrono>
#include <utility>

#include "client/net/ClientSession.h"

namespace qst {

CIdleTimerWnd::CIdleTimerWnd(CQSTClientSession* session, std::uint32_t intervalMs,
                             std::shared_ptr<platform::CTimerService> service)
    : m_session(session), m_intervalMs(intervalMs), m_service(std::move(service)) {}

CIdleTimerWnd::~CIdleTimerWnd() {
    Stop();
}

void CIdleTimerWnd::Start() {
    platform::TimerId replaced = 0;
    {
        std::lock_guard guard(m_lock);
        replaced = m_timer;
        m_timer =
            m_service->StartPeriodic(std::chrono::milliseconds(m_intervalMs),
                                     [this](platform::TimerId id) { IdleTimerProc(this, id); });
    }
    // Outside the lock: the cancel waits for a running callback, which takes the lock.
    if (replaced != 0) {
        m_service->Cancel(replaced);
    }
}

void CIdleTimerWnd::Stop() {
    platform::TimerId stopped = 0;
    {
        std::lock_guard guard(m_lock);
        stopped = std::exchange(m_timer, 0);
    }
    if (stopped != 0) {
        m_service->Cancel(stopped);
    }
}

bool CIdleTimerWnd::IsRunning() const {
    std::lock_guard guard(m_lock);
    return m_timer != 0;
}

bool CIdleTimerWnd::StopFiring(platform::TimerId timerId) {
    {
        std::lock_guard guard(m_lock);
        if (timerId == 0 || m_timer != timerId) {
            return false;
        }
        m_timer = 0;
    }
    // On the service's own thread: does not wait for itself.
    m_service->Cancel(timerId);
    return true;
}

CIdleTimerPause::CIdleTimerPause(CQSTClientSession* session) : m_session(session) {
    if (m_session != nullptr) {
        m_session->GetIdleTimer().Stop();
    }
}

CIdleTimerPause::~CIdleTimerPause() {
    if (m_session != nullptr) {
        m_session->GetIdleTimer().Start();
    }
}

void IdleTimerProc(CIdleTimerWnd* window, platform::TimerId timerId) {
    if (window == nullptr) {
        return;
    }
    CQSTClientSession* session = window->GetSession();
    if (session == nullptr) {
        return;
    }
    std::lock_guard guard(session->m_lock);
    if (session->m_busy.load()) {
        // A request runs: the timer stays and fires again after the next interval.
        return;
    }
    if (!window->StopFiring(timerId)) {
        // A firing of a timer that an operation's end has already replaced.
        return;
    }
    session->CloseConnectionsLocked();
}

}  // namespace qst
