#pragma once

// Small helpers of the session tests: a session's way to the test server, logins, waits on
// the server's log, and a bound on a wait that should end by itself.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/net/ClientSession.h"
#include "tests/support/TestServer.h"

namespace qst::test {

// The key the test server gives a user for whom none is configured.
inline UserKey DefaultTestUserKey() {
    UserKey key{};
    std::memcpy(key.data(), "QstTestUserKey16", key.size());
    return key;
}

inline ServerAddress AddressOf(const TestServer& server, const std::string& host = "127.0.0.1") {
    ServerAddress address;
    address.host = host;
    address.port = server.Port();
    return address;
}

struct LoginOutcome {
    int status = -1;
    std::string message;
    bool mustChangePassword = false;
    int passwordDaysLeft = 0;
};

// Connects the session to the server and logs in.
inline LoginOutcome ConnectAndLogin(CQSTClientSession& session, const TestServer& server,
                                    const std::string& user = "admin",
                                    const std::string& password = "admin",
                                    const UserKey& key = DefaultTestUserKey(),
                                    const std::string& database = "Main",
                                    const std::string& host = "127.0.0.1") {
    LoginOutcome outcome;
    int mode = -1;
    ServerValue value{};
    bool cancelled = false;
    outcome.status = session.ConnectRequestingCertificates(AddressOf(server, host), mode, value,
                                                           cancelled, outcome.message);
    if (outcome.status != kStatusSuccess) {
        return outcome;
    }
    outcome.status =
        session.ConnectAndLogin(user, password, database, key, outcome.mustChangePassword,
                                outcome.passwordDaysLeft, cancelled, outcome.message);
    return outcome;
}

// Log lines of requests of one command code that also contain the given texts.
inline std::vector<std::string> RequestLines(const TestServer& server, int code,
                                             std::vector<std::string> texts = {}) {
    texts.push_back("\"event\": \"request\"");
    texts.push_back("\"code\": " + std::to_string(code) + ",");
    return server.FindLogLines(texts);
}

// Waits (boundedly) until the server has logged at least count lines with the texts.
inline bool WaitForLog(const TestServer& server, const std::vector<std::string>& texts,
                       std::size_t count = 1,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (server.FindLogLines(texts).size() < count) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits (boundedly) until the server holds back its reply to a request of the code (the
// fault hold=CODE[:N]); count counts such holds over the server's run.
inline bool WaitForHeldReply(const TestServer& server, int code, std::size_t count = 1) {
    return WaitForLog(server, {"\"event\": \"hold\"", "\"held\": " + std::to_string(code) + ","},
                      count);
}

// Calls stop once the bound has passed, unless the object went first: a wait that the code
// under test should end by itself then fails the test instead of hanging it for the
// kernel's quarter of an hour.
class CStopAfter {
public:
    CStopAfter(std::chrono::seconds bound, std::function<void()> stop)
        : m_thread([this, bound, stop = std::move(stop)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, bound, [this] { return m_finished; })) {
                  stop();
              }
          }) {}
    ~CStopAfter() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    CStopAfter(const CStopAfter&) = delete;
    CStopAfter& operator=(const CStopAfter&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// The keep-alive timing of the sockets made in its scope shortened from about two minutes to
// seconds, so that a server that vanished is found fast; the old timing back at its end.
class CShortKeepAlive {
public:
    explicit CShortKeepAlive(const KeepAliveTiming& timing = {1, 1, 2})
        : m_old(GetKeepAliveTiming()), m_timing(timing) {
        SetKeepAliveTiming(timing);
    }
    ~CShortKeepAlive() { SetKeepAliveTiming(m_old); }
    CShortKeepAlive(const CShortKeepAlive&) = delete;
    CShortKeepAlive& operator=(const CShortKeepAlive&) = delete;

    // The longest a request may wait on a server that vanished under it: the silence limit,
    // and room for a machine loaded many times over.
    std::chrono::seconds LostConnectionBound() const {
        return std::chrono::seconds(m_timing.SilenceLimitSeconds() + 10);
    }

private:
    KeepAliveTiming m_old;
    KeepAliveTiming m_timing;
};

}  // namespace qst::test
