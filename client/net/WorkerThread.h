#pragma once

// Runs a request on a worker thread of its own while the calling thread waits. The wait
// keeps a graphical front end alive through the process's wait hook, so its windows repaint
// and a Cancel button can raise the session's cancel flag; without a hook it simply joins.

#include <functional>

#include "client/net/RequestRecords.h"

namespace qst {

// How a wait treats the caller's events.
class CMessagePumpWait {
public:
    virtual ~CMessagePumpWait() = default;

    // Called each time the wait wakes to handle events.
    virtual void OnWaitWakeup() {}

    // Whether the wait handles events at all while it waits.
    void SetWakeOnMessages(bool wake) { m_wakeOnMessages = wake; }
    bool WakesOnMessages() const { return m_wakeOnMessages; }

private:
    bool m_wakeOnMessages = true;
};

// How often a waiting thread looks at the events of its front end.
inline constexpr int kPumpSliceMs = 10;

// 0 when the procedure ran to its end; -1 with 12008 and the reason in result when the
// thread could not be started or the procedure ended by an exception.
[[nodiscard]] int RunThreadWithMessagePump(const std::function<void()>& procedure,
                                           RequestResult& result, CMessagePumpWait* wait = nullptr);

// Lets the front end handle its waiting events, when a hook is installed.
void PumpPendingMessages();

}  // namespace qst
