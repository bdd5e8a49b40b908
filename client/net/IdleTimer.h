#pragma once

// The idle timer of a client session. A session left alone for the "ClientTimeOut" time
// closes its server connection; its next request reconnects and logs in again with the
// kept settings. Every operation of an engine stops the timer first and starts it anew
// last (a CIdleTimerPause on its stack), so the timer only measures the time between
// operations.
//
// The timer runs on the timer service's thread, not on the thread that makes requests.
// Its callback therefore takes the session's lock and acts only when no request runs:
// the session marks itself busy under the same lock before any worker starts, so the
// callback can never close a socket that a worker is using.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/TimerService.h"

namespace qst {

class CQSTClientSession;

inline constexpr std::uint32_t kDefaultClientTimeOutMs = 180000;

class CIdleTimerWnd {
public:
    CIdleTimerWnd(
        CQSTClientSession* session, std::uint32_t intervalMs,
        std::shared_ptr<platform::CTimerService> service = platform::CTimerService::Shared());
    // Stops the timer; a callback that runs is waited for.
    ~CIdleTimerWnd();
    CIdleTimerWnd(const CIdleTimerWnd&) = delete;
    CIdleTimerWnd& operator=(const CIdleTimerWnd&) = delete;

    // Starts the timer, replacing a running one, so the full interval counts from now.
    void Start();
    // Stops the timer. Called on another thread than the timer service's, it returns
    // only when a running callback has ended.
    void Stop();
    bool IsRunning() const;

    CQSTClientSession* GetSession() const { return m_session; }
    std::uint32_t GetInterval() const { return m_intervalMs; }

private:
    friend void IdleTimerProc(CIdleTimerWnd* window, platform::TimerId timerId);
    // Stops the timer from its own callback when the firing timer is still the current
    // one; false for a firing of a timer that Start has replaced meanwhile.
    bool StopFiring(platform::TimerId timerId);

    CQSTClientSession* m_session;
    std::uint32_t m_intervalMs;
    std::shared_ptr<platform::CTimerService> m_service;
    mutable std::mutex m_lock;
    platform::TimerId m_timer = 0;
};

// Stops the session's idle timer for the life of an operation and starts it anew at the
// end, on every way out of the scope. A null session changes nothing.
class CIdleTimerPause {
public:
    explicit CIdleTimerPause(CQSTClientSession* session);
    ~CIdleTimerPause();
    CIdleTimerPause(const CIdleTimerPause&) = delete;
    CIdleTimerPause& operator=(const CIdleTimerPause&) = delete;

private:
    CQSTClientSession* m_session;
};

// The timer's callback, on the timer service's thread: under the session's lock, when no
// request runs and the timer is still the current one, stops the timer and closes the
// session's connection and its transfer connections. A busy session is left alone and
// the timer fires again after the next interval. Nothing is sent to the server.
void IdleTimerProc(CIdleTimerWnd* window, platform::TimerId timerId);

}  // namespace qst
