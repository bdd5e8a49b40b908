#pragma once

// The frame of every entry of an engine but the connect: the idle timer stays stopped
// while the entry runs (the session must not close the connection under an operation), a
// cancel left over from an earlier operation is cleared, the pre-operation notice goes out
// when the session asks for it (a cancel raised while it waits stays raised, so the
// entry's first request ends as cancelled), and the entry's action line and result line
// are shown. The entry is an action of the user's (client/net/UserAction.h), or runs inside
// the one its front end opened: a connection lost under one of its requests, the notice's
// included, ends its later requests with that loss instead of a reconnect.

#include <string>

#include "client/engine/EngineCore.h"
#include "client/net/ClientSession.h"
#include "client/net/IdleTimer.h"
#include "client/net/UserAction.h"

namespace qst {

class CEntryFrame {
public:
    // Starts the entry; an empty action line shows nothing.
    CEntryFrame(CQSTClientSession& session, const CEngineCore& core,
                const std::string& actionLine = {});
    CEntryFrame(const CEntryFrame&) = delete;
    CEntryFrame& operator=(const CEntryFrame&) = delete;

    // Shows the result line (the message, information on status 0, failure otherwise) and
    // returns the status it was given, for a caller's return statement.
    int Finish(int status, const std::string& message) const;
    // The end of a single request the user may have cancelled while it ran: 30016
    // "Canceled" when the cancel was raised, then Finish.
    [[nodiscard]] int FinishRequest(int status, bool cancelled, std::string& message) const;

private:
    // First: the notice sent in the constructor belongs to the action.
    CUserAction m_action;
    CIdleTimerPause m_pause;
    const CEngineCore& m_core;
};

}  // namespace qst
