#pragma once

// One action of the user's, from the command to its result, however many engine entries and
// requests it runs: a Refresh in the explorer, one console command, one call of a plug-in's
// host. Each front end opens one around every action it runs, and every engine entry opens
// one of its own (client/engine/EntryFrame.h); actions nest, and the outermost one open is
// the action.
//
// A session whose connection is lost under a request of an action (the request went out,
// or was going out, and the connection failed before its reply came: a peer that vanished
// found by the keep-alive probes or the silence limit, a reset) connects again no more in
// that action: its later requests end at once with the status and text of the loss
// (CQSTClientSession::EnsureConnected). A server gone without a word answers no new
// connection either, and a reconnect would only wait out the connect's own limit and show
// its error instead of the lost connection. The user's next action reconnects as before.
//
// The actions are counted for the process: one number per outermost action, so that a
// session only has to remember the number of the action in which it lost its connection.

#include <cstdint>

namespace qst {

class CUserAction {
public:
    CUserAction();
    ~CUserAction();
    CUserAction(const CUserAction&) = delete;
    CUserAction& operator=(const CUserAction&) = delete;

    // The number of the action open now, a new one for each outermost action; 0 while none
    // is open.
    static std::uint64_t Current();
};

}  // namespace qst
