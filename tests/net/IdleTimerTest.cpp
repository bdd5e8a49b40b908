/*
 * Runs a client session against a test server and watches when the idle timer closes the
 * connection. CIdleTimerPause stands for one operation: the timer is stopped while the object
 * lives and starts again with the full interval when it goes out of scope, so a block holding
 * nothing but a pause is enough to arm it. Logging in does not start it. The tests then read the
 * session's state and the server's log, where connects, closes and logins are counted, to tell a
 * connection that was kept from one that was replaced unnoticed.
 */
#include "client/net/IdleTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client/net/ClientSession.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::TestServer;
using test::TestServerOptions;

SessionOptions WithTimeOut(std::uint32_t milliseconds) {
    SessionOptions options;
    options.clientTimeOutMs = milliseconds;
    return options;
}

// Goes through ExecuteRequest like a real command, so on a session without a connection it makes
// the session connect and log in again first.
int Probe(CQSTClientSession& session, std::string& message) {
    Command51Request request;
    request.text = "$/";
    bool cancelled = false;
    return session.ExecuteRequest(request, cancelled, message);
}

std::size_t Logins(const TestServer& server) {
    return server.FindLogLines({"\"event\": \"request\"", "\"password_ok\": true"}).size();
}

std::size_t Connections(const TestServer& server) {
    return server.FindLogLines({"\"event\": \"connect\""}).size();
}

// Waits for the log line instead of looking once, because the close happens whenever the timer
// fires.
bool ConnectionClosed(const TestServer& server, int connection) {
    return test::WaitForLog(server,
                            {"\"event\": \"close\"", "\"conn\": " + std::to_string(connection)});
}

TEST(IdleTimer, AnIdleSessionClosesAndTheNextRequestLogsInWithTheNewPassword) {
    TestServer server;
    CQSTClientSession session(WithTimeOut(300));
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    EXPECT_FALSE(session.GetIdleTimer().IsRunning()) << "stopped until an operation ends";
    {
        // The password changes inside the pause, so the timer starts only once the session holds
        // the new one.
        CIdleTimerPause operation(&session);
        bool cancelled = false;
        std::string message;
        ASSERT_EQ(session.ChangePassword("fresher", cancelled, message), 0) << message;
    }
    EXPECT_TRUE(session.GetIdleTimer().IsRunning());

    ASSERT_TRUE(ConnectionClosed(server, 1)) << "the idle connection was not closed";
    EXPECT_FALSE(session.IsConnected());
    EXPECT_FALSE(session.GetIdleTimer().IsRunning()) << "not restarted before the next operation";

    std::string message;
    EXPECT_EQ(Probe(session, message), 0) << message;
    EXPECT_EQ(Logins(server), 2u);
    // "fresher" has seven letters, and conn 2 is the connection made after the idle close.
    EXPECT_EQ(test::RequestLines(server, 1, {"\"conn\": 2", "\"password\": \"<7 bytes>\""}).size(),
              1u)
        << "logged in again with the changed password";
}

TEST(IdleTimer, FiringWhileARequestRunsLeavesTheConnection) {
    TestServerOptions options;
    options.faults = {"delay=44:1.5"};
    TestServer server(options);
    CQSTClientSession session(WithTimeOut(100));
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    { CIdleTimerPause operation(&session); }

    // The aliases request does not stop the timer; it fires many times while it runs.
    std::vector<std::string> aliases;
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
    EXPECT_EQ(aliases, std::vector<std::string>{"Main"});
    // A close followed by a silent reconnect would have made this 2.
    EXPECT_EQ(Connections(server), 1u);

    // Idle again: now it acts.
    EXPECT_TRUE(ConnectionClosed(server, 1));
}

TEST(IdleTimer, FiringWhileTheSessionReconnectsLeavesTheNewConnection) {
    TestServerOptions options;
    // Command 1 is the login, so the first login is slow as well; the timer is not running yet at
    // that point.
    options.faults = {"delay=1:1.5"};
    TestServer server(options);
    CQSTClientSession session(WithTimeOut(300));
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    session.CloseConnections();

    // The timer runs out during the reconnect's slow login, which must not lose its socket.
    { CIdleTimerPause operation(&session); }
    std::string message;
    EXPECT_EQ(Probe(session, message), 0) << message;
    EXPECT_EQ(Connections(server), 2u);
    EXPECT_EQ(Logins(server), 2u);
    EXPECT_TRUE(session.GetIdleTimer().IsRunning()) << "it fired only while the session was busy";
}

TEST(IdleTimer, TheEndOfAnOperationRestartsTheFullInterval) {
    TestServer server;
    // The check below comes about 2000 ms after the first start, past 1500, but only about 1000 ms
    // after the second, so the session is still connected only if the second start replaced the
    // first.
    CQSTClientSession session(WithTimeOut(1500));
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    { CIdleTimerPause operation(&session); }
    std::this_thread::sleep_for(1000ms);
    {
        CIdleTimerPause operation(&session);
        EXPECT_FALSE(session.GetIdleTimer().IsRunning()) << "stopped during the operation";
    }
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(session.IsConnected()) << "the first interval was not replaced";
    EXPECT_TRUE(ConnectionClosed(server, 1));
}

TEST(IdleTimer, AStaleOrNullCallbackChangesNothing) {
    TestServer server;
    // One hour, so no real firing can mix with the direct calls of the callback.
    CQSTClientSession session(WithTimeOut(3600000));
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    { CIdleTimerPause nothing(nullptr); }
    IdleTimerProc(nullptr, 1);
    // A firing of a timer that is no longer the current one.
    IdleTimerProc(&session.GetIdleTimer(), 0);
    { CIdleTimerPause operation(&session); }
    IdleTimerProc(&session.GetIdleTimer(), 0);
    EXPECT_TRUE(session.IsConnected());
    EXPECT_TRUE(session.GetIdleTimer().IsRunning());
}

TEST(IdleTimer, ADestroyedSessionGetsNoTimerEvents) {
    TestServer server;
    // Declared outside the session's block, as the pool refers to it and it is read after the
    // session is gone.
    std::atomic<int> closed{0};
    struct Pool : ITransferPool {
        explicit Pool(std::atomic<int>& count) : closedCount(count) {}
        void CloseAll() override { ++closedCount; }
        std::atomic<int>& closedCount;
    };
    {
        CQSTClientSession session(WithTimeOut(20));
        session.SetTransferPool(std::make_unique<Pool>(closed));
        ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
        { CIdleTimerPause operation(&session); }
    }
    // Taken after the destructor, which may close the pool itself; only a count that grows during
    // the next 200 ms, ten intervals, would show a late timer event.
    const int atDestruction = closed.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(closed.load(), atDestruction);
}

}  // namespace
}  // namespace qst
