#include "client/net/ClientSession.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/RegistryKey.h"
#include "client/net/UserAction.h"
#include "platform/WaitHook.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::TestServer;
using test::TestServerOptions;

// A front end's event loop, scripted: runs the action on every pump of a waiting request.
class ScriptedHook : public platform::IWaitHook {
public:
    explicit ScriptedHook(std::function<void(int)> action) : m_action(std::move(action)) {
        platform::SetWaitHook(this);
    }
    ~ScriptedHook() override { platform::SetWaitHook(nullptr); }
    void PumpPendingEvents() override { m_action(++m_pumps); }

private:
    std::function<void(int)> m_action;
    int m_pumps = 0;
};

// Counts how often the session drops its transfer connections.
class CountingPool : public ITransferPool {
public:
    explicit CountingPool(std::atomic<int>& closed) : m_closed(closed) {}
    void CloseAll() override { ++m_closed; }

private:
    std::atomic<int>& m_closed;
};

// A request that needs a login, whose reply the tests can read.
int ProbeExists(CQSTClientSession& session, std::string& message) {
    Command2Request request;
    request.text = "$/";
    bool cancelled = false;
    return session.ExecuteRequest(request, cancelled, message);
}

// Whether the request frame (not the reply) of the log line carries the compressed flag.
bool RequestFrameCompressed(const std::string& line) {
    const std::size_t frame = line.find("\"frame\": {");
    const std::size_t end = line.find('}', frame);
    return line.substr(frame, end - frame).find("\"compressed\": 1") != std::string::npos;
}

std::size_t Logins(const TestServer& server) {
    return server.FindLogLines({"\"event\": \"request\"", "\"password_ok\": true"}).size();
}

TEST(ClientSession, OnlyAServerValueOfZeroIsACacheServer) {
    struct Case {
        ServerValue value;
        bool cacheServer;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, true},
        {{1, 0, 0, 0}, false},
        {{0, 0, 0, 1}, false},
        {{0, 0x80, 0, 0}, false},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCacheServer(c.value), c.cacheServer) << test::ToHex(c.value);
    }
}

TEST(ClientSession, LogsInInEveryModeAndTheNextBodyUsesTheUsersKey) {
    struct Case {
        int mode;
        const char* host;
        int loginCode;
    };
    const Case cases[] = {{0, "127.0.0.1", 1}, {1, "127.0.0.1", 49}, {2, "localhost", 1}};
    for (const Case& c : cases) {
        TestServerOptions options;
        options.mode = c.mode;
        TestServer server(options);
        CQSTClientSession session;
        const test::LoginOutcome login = test::ConnectAndLogin(
            session, server, "admin", "admin", test::DefaultTestUserKey(), "Main", c.host);
        ASSERT_EQ(login.status, 0) << "mode " << c.mode << ": " << login.message;
        EXPECT_EQ(login.message, "Completed");
        EXPECT_FALSE(login.mustChangePassword);
        EXPECT_EQ(login.passwordDaysLeft, -1);
        EXPECT_EQ(session.GetEncryptionMode(), c.mode);
        EXPECT_NE(session.GetLoginId(), 0);
        EXPECT_EQ(session.GetLoginUser(), "admin");
        ASSERT_EQ(test::RequestLines(server, c.loginCode).size(), 1u) << "mode " << c.mode;

        std::string message;
        EXPECT_EQ(ProbeExists(session, message), 0) << message;
        if (c.mode == 1) {
            EXPECT_EQ(test::RequestLines(server, 49, {"\"key\": \"connection\""}).size(), 1u);
            EXPECT_EQ(test::RequestLines(server, 2, {"\"key\": \"user\""}).size(), 1u)
                << "the body after the login travels under the user's key";
        }
    }
}

TEST(ClientSession, LoginResultsAndRefusals) {
    test::TempDir folder;
    TestServerOptions options;
    options.mode = 1;
    options.dataPath =
        folder.WriteFile("users.json",
                         R"({"users": {"expiring": {"password": "pw", "must_change_password": true,
                                   "days_until_expiry": 3},
                      "keyed": {"password": "pw", "key": "00112233445566778899aabbccddeeff"}}})");
    TestServer server(options);

    CQSTClientSession expiring;
    const test::LoginOutcome first = test::ConnectAndLogin(expiring, server, "expiring", "pw");
    ASSERT_EQ(first.status, 0) << first.message;
    EXPECT_TRUE(first.mustChangePassword);
    EXPECT_EQ(first.passwordDaysLeft, 3);

    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* database;
        const char* message;
    };
    const Case refusals[] = {
        {"wrong password", "expiring", "nope", "Main", "Invalid user name or password"},
        {"another user's key", "keyed", "pw", "Main",
         "The Blowfish user key does not match the server's key for this user"},
        {"unknown database", "expiring", "pw", "Other", "Database Other does not exist"},
    };
    for (const Case& c : refusals) {
        CQSTClientSession session;
        const test::LoginOutcome login = test::ConnectAndLogin(
            session, server, c.user, c.password, test::DefaultTestUserKey(), c.database);
        EXPECT_EQ(login.status, 1) << c.name;
        EXPECT_EQ(login.message, c.message) << c.name;
        EXPECT_TRUE(session.GetLoginUser().empty()) << c.name << ": nothing kept";
    }
}

TEST(ClientSession, ARequestFromTheWaitHookIsRefusedAsBusy) {
    TestServerOptions options;
    options.faults = {"delay=44:0.5"};
    TestServer server(options);
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    session.SetPreOperation(1);

    struct Outcome {
        const char* call;
        int status;
        std::string message;
    };
    std::vector<Outcome> outcomes;
    ScriptedHook hook([&](int pump) {
        if (pump != 1) {
            return;
        }
        bool cancelled = false;
        std::string message;
        std::vector<std::string> aliases;
        int status = session.GetDatabaseAliases(aliases, cancelled, message);
        outcomes.push_back({"aliases", status, message});
        status = session.ChangePassword("other", cancelled, message);
        outcomes.push_back({"change password", status, message});
        bool mustChange = false;
        int days = 0;
        status = session.ConnectAndLogin("admin", "admin", "Main", test::DefaultTestUserKey(),
                                         mustChange, days, cancelled, message);
        outcomes.push_back({"login", status, message});
        int mode = 0;
        ServerValue value{};
        status = session.Connect(test::AddressOf(server), true, mode, value, cancelled, message);
        outcomes.push_back({"connect", status, message});
        status = session.EnsureConnected(cancelled, message);
        outcomes.push_back({"reconnect", status, message});
        session.SendPreOperation();
    });

    std::vector<std::string> aliases;
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
    EXPECT_EQ(aliases, std::vector<std::string>{"Main"});
    ASSERT_EQ(outcomes.size(), 5u);
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.status, kStatusBusy) << outcome.call;
        EXPECT_EQ(outcome.message, "The system is busy. Please try later.") << outcome.call;
    }
    // Nothing of the refused calls reached the server, and the connection is the first.
    EXPECT_EQ(test::RequestLines(server, 44).size(), 1u);
    EXPECT_TRUE(test::RequestLines(server, 20).empty());
    EXPECT_TRUE(test::RequestLines(server, 82).empty());
    EXPECT_EQ(server.FindLogLines({"\"event\": \"connect\""}).size(), 1u);
    EXPECT_FALSE(session.IsBusy());
}

TEST(ClientSession, ARequestFromAnotherThreadIsRefusedAtOnce) {
    TestServerOptions options;
    options.faults = {"delay=44:2"};
    TestServer server(options);
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);

    std::atomic<bool> firstDone{false};
    auto second = std::async(std::launch::async, [&] {
        while (!session.IsBusy()) {
            std::this_thread::sleep_for(1ms);
        }
        std::string message;
        const int status = ProbeExists(session, message);
        return std::make_tuple(status, message, firstDone.load());
    });
    std::vector<std::string> aliases;
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
    firstDone = true;
    const auto [status, text, afterFirst] = second.get();
    EXPECT_EQ(status, kStatusBusy);
    EXPECT_EQ(text, kTextBusy);
    EXPECT_FALSE(afterFirst) << "the refusal waited for the running request";
    EXPECT_TRUE(test::RequestLines(server, 2).empty());
}

// A reply that takes longer than a connect may (shortened here from 54 seconds) is waited
// for: only a connect has a limit.
TEST(ClientSession, AServerSlowerThanTheConnectLimitIsWaitedFor) {
    TestServerOptions options;
    options.faults = {"delay=44:2.5"};
    TestServer server(options);
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    session.SetConnectWaitLimit(4);
    std::vector<std::string> aliases;
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
    EXPECT_EQ(aliases, std::vector<std::string>{"Main"});
}

// A server gone without closing (its machine off the network) ends the request once the
// keep-alive probes go unanswered, shortened here from about two minutes; Stop ends the
// same wait at once.
TEST(ClientSession, AServerThatVanishedEndsTheRequestThroughKeepAliveOrStop) {
    const KeepAliveTiming before = GetKeepAliveTiming();
    SetKeepAliveTiming({1, 1, 2});
    struct Case {
        int mode;
        bool stop;
        const char* message;
    };
    const Case cases[] = {
        {0, false, "Error at recv(): Connection timed out\r\n"},
        {2, false, "Error at recv(): Failed to receive data. (Connection timed out)\r\n"},
        {0, true, "Canceled"},
        {2, true, "Canceled"},
    };
    for (const Case& c : cases) {
        const bool stop = c.stop;
        SCOPED_TRACE(std::string(stop ? "stopped" : "probed") + ", mode " + std::to_string(c.mode));
        TestServerOptions options;
        options.mode = c.mode;
        options.faults = {"vanish=44"};
        TestServer server(options);
        CQSTClientSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
        std::thread stopper([&] {
            if (stop) {
                EXPECT_TRUE(test::WaitForHeldReply(server, 44));
                session.RequestCancel();
            }
        });
        std::vector<std::string> aliases;
        bool cancelled = false;
        std::string message;
        const auto start = std::chrono::steady_clock::now();
        const int status = session.GetDatabaseAliases(aliases, cancelled, message);
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
        EXPECT_EQ(status, stop ? kStatusSocketCanceled : kStatusSocketError);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(cancelled, stop);
        EXPECT_FALSE(session.IsConnected());
    }
    SetKeepAliveTiming(before);
}

// A server gone while a check-in's body is on its way (the kernel gets no acknowledgement
// and sends no keep-alive probe, and would retransmit for about fifteen minutes) ends the
// check-in with the lost connection's error once it has been silent for the keep-alive's
// limit, shortened here from about two minutes.
TEST(ClientSession, AServerThatVanishesDuringAnUploadEndsTheCheckIn) {
    const KeepAliveTiming before = GetKeepAliveTiming();
    SetKeepAliveTiming({1, 1, 2});
    test::TempDir data;
    TestServerOptions options;
    options.dataPath = data.WriteFile(
        "fixture.json",
        R"({"databases": {"Main": {"projects": ["$/P"], "files": {"$/P/big.bin": {"text": "x\n",
            "date": "2024-01-10T00:00:00"}}}}})");
    options.faults = {"vanish=64"};
    TestServer server(options);
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    bool cancelled = false;
    std::string message;
    std::vector<CCheckOutFileItem> checkOut(1);
    checkOut[0].serverPath = "$/P/big.bin";
    checkOut[0].localPath = data / "big.bin";
    ASSERT_EQ(session.CheckOutFiles(checkOut, "", 0, 0, cancelled, message), 0) << message;
    ASSERT_EQ(checkOut[0].status, 0) << checkOut[0].message;

    // More than the buffers on both ends hold, so the body is still going out.
    const test::Bytes body = test::RandomBytes(8 << 20, 3);
    std::ofstream(checkOut[0].localPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()),
               static_cast<std::streamsize>(body.size()));
    std::vector<CCheckInFileItem> checkIn(1);
    checkIn[0].serverPath = checkOut[0].serverPath;
    checkIn[0].localPath = checkOut[0].localPath;
    checkIn[0].size = CQSTClientSession::GetLocalFileSize(checkIn[0].localPath);
    bool done = false;
    // The request itself was answered as far as it went; the file's body did not arrive.
    {
        const test::CStopAfter bound(60s, [&] { session.RequestCancel(); });
        EXPECT_EQ(session.CheckInFiles(checkIn, 0, 0, "", done, cancelled, message), 0) << message;
    }
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(checkIn[0].status, kStatusFileNotArrived);
    EXPECT_EQ(checkIn[0].message, "Error at send(): Connection timed out\r\n");
    SetKeepAliveTiming(before);
}

// A server that vanishes under the notice before an operation (its packets dropped from
// then on) ends the operation's own request with the notice's lost connection, as soon as
// the keep-alive probes give up (shortened here from about two minutes), and every later
// request of the same action the same way, at once: no connection is made again, where a
// server that is gone would leave a reconnect waiting out the connect's limit and put its
// error in place of the lost connection. The user's next action connects again.
TEST(ClientSession, AConnectionLostUnderARequestIsNotMadeAgainInTheSameAction) {
    const test::CShortKeepAlive keepAlive;
    constexpr char kLost[] = "Error at recv(): Connection timed out\r\n";
    TestServerOptions options;
    options.faults = {"vanish=82:1"};
    TestServer server(options);
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    session.SetPreOperation(1);
    bool exists = false;
    bool cancelled = false;
    std::string message;
    {
        const CUserAction action;
        const test::CStopAfter stop(60s, [&] { session.RequestCancel(); });
        const auto start = std::chrono::steady_clock::now();
        session.SendPreOperation();
        EXPECT_EQ(session.ProjectExists("$/", exists, cancelled, message), kStatusSocketError);
        EXPECT_LT(std::chrono::steady_clock::now() - start, keepAlive.LostConnectionBound());
        EXPECT_EQ(message, kLost);
        EXPECT_FALSE(cancelled);
        // The next request of the action: the same loss, without a wait or a connection.
        const auto again = std::chrono::steady_clock::now();
        std::vector<std::string> aliases;
        EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), kStatusSocketError);
        EXPECT_EQ(message, kLost);
        EXPECT_LT(std::chrono::steady_clock::now() - again, 1s);
        EXPECT_TRUE(aliases.empty());
        EXPECT_EQ(server.Connections(), 1u);
        EXPECT_EQ(server.Requests(52), 0u);
        EXPECT_EQ(server.Requests(44), 0u);
    }
    {
        const CUserAction action;
        EXPECT_EQ(session.ProjectExists("$/", exists, cancelled, message), 0) << message;
        EXPECT_TRUE(exists);
        EXPECT_EQ(server.Connections(), 2u);
    }
    // Broken off by Stop instead: the connection is only out of step, and the next request
    // of the action reconnects at once.
    {
        const CUserAction action;
        session.RequestCancel();
        session.SendPreOperation();
        EXPECT_EQ(session.ProjectExists("$/", exists, cancelled, message), kStatusSocketCanceled);
        session.ClearCancel();
        EXPECT_EQ(session.ProjectExists("$/", exists, cancelled, message), 0) << message;
    }
}

TEST(ClientSession, CancelEndsASlowRequestAndTheNextOneReconnects) {
    TestServerOptions options;
    options.faults = {"delay=44:30"};
    TestServer server(options);
    CQSTClientSession session;
    std::atomic<int> poolClosed{0};
    session.SetTransferPool(std::make_unique<CountingPool>(poolClosed));
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    const int closedBefore = poolClosed.load();

    // The front end's Cancel button, pressed once the request is on its way.
    ScriptedHook hook([&](int pump) {
        if (pump == 20) {
            session.RequestCancel();
        }
    });
    std::vector<std::string> aliases;
    bool cancelled = false;
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), kStatusSocketCanceled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "not ended by the cancel";
    EXPECT_EQ(message, "Canceled");
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(session.IsCancelRequested()) << "the flag is cleared for the next request";
    EXPECT_GT(poolClosed.load(), closedBefore) << "transfer connections dropped too";
    EXPECT_FALSE(session.IsConnected());

    EXPECT_EQ(ProbeExists(session, message), 0) << message;
    EXPECT_EQ(Logins(server), 2u) << "reconnected and logged in again";
}

// The aliases (44) read after a failed request of another kind: a reply left on the
// connection would be read in their place.
void ExpectOwnRepliesAfterwards(CQSTClientSession& session, const TestServer& server) {
    std::vector<std::string> aliases;
    bool cancelled = false;
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
    EXPECT_EQ(aliases, std::vector<std::string>{"Main"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const std::vector<std::string> asked = test::RequestLines(server, 44);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].find("\"conn\": 1,"), std::string::npos)
        << "the next request came on a new connection";
}

// A request that ends before its reply was read whole (cancelled while the server holds the
// reply, or given up at a frame header past every cap) leaves no connection out of step:
// once the server answers, the next request still reads its own reply.
TEST(ClientSession, ARequestEndedBeforeItsWholeReplyLeavesNoStaleBytesForTheNext) {
    struct Case {
        const char* fault;
        bool cancel;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"hold=2", true, kStatusSocketCanceled, "Canceled"},
        {"huge-frame=2", false, kStatusThreadOrBufferError,
         "Malformed message: body length out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TestServerOptions options;
        options.faults = {c.fault};
        TestServer server(options);
        CQSTClientSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
        std::thread stopper([&] {
            if (c.cancel) {
                EXPECT_TRUE(test::WaitForHeldReply(server, 2));
                session.RequestCancel();
            }
        });
        std::string message;
        EXPECT_EQ(ProbeExists(session, message), c.status);
        stopper.join();
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(session.IsConnected());
        server.ReleaseHeldReplies();
        ExpectOwnRepliesAfterwards(session, server);
    }
}

// Stop pressed while the pre-operation notice waits for its reply: the notice's connection
// is closed, and the cancel stays raised, so that the operation it began ends as
// cancelled at its first request instead of going on as if nothing was pressed.
TEST(ClientSession, ACancelWhileThePreOperationNoticeWaitsEndsTheOperationsFirstRequest) {
    TestServerOptions options;
    options.faults = {"hold=82"};
    TestServer server(options);
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    session.SetPreOperation(1);
    std::thread stopper([&] {
        EXPECT_TRUE(test::WaitForHeldReply(server, 82));
        session.RequestCancel();
    });
    const auto start = std::chrono::steady_clock::now();
    session.SendPreOperation();
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(session.IsCancelRequested());
    EXPECT_FALSE(session.IsConnected());
    EXPECT_FALSE(session.IsBusy());

    Command2Request request;
    request.text = "$/";
    bool cancelled = false;
    std::string message;
    // The reconnect is what the cancel stops.
    EXPECT_EQ(session.ExecuteRequest(request, cancelled, message), kStatusSocketCanceled);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(session.IsCancelRequested());
    EXPECT_TRUE(test::RequestLines(server, 2).empty());

    server.ReleaseHeldReplies();
    ExpectOwnRepliesAfterwards(session, server);
}

TEST(ClientSession, TheServerClosingMidRequestGivesTheSocketStatus) {
    TestServerOptions options;
    options.faults = {"close-on=20"};
    TestServer server(options);
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(session.ChangePassword("new", cancelled, message), kStatusSocketClosed);
    EXPECT_EQ(message, "Socket is closed by server");
    EXPECT_FALSE(cancelled);

    // The password did not change, so the reconnect logs in with the old one.
    EXPECT_EQ(ProbeExists(session, message), 0) << message;
    EXPECT_EQ(Logins(server), 2u);
    EXPECT_EQ(server.FindLogLines({"\"event\": \"connect\""}).size(), 2u);
}

TEST(ClientSession, AFailedReconnectReturnsItsStatusAndSendsNothing) {
    auto server = std::make_unique<TestServer>();
    const int port = server->Port();
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, *server).status, 0);
    server.reset();

    std::string message;
    EXPECT_EQ(ProbeExists(session, message), kStatusSocketError);
    EXPECT_EQ(message,
              "Error connecting to: 127.0.0.1:" + std::to_string(port) + " (Connection refused)");
    EXPECT_FALSE(session.IsBusy());
}

TEST(ClientSession, ChangedPasswordIsUsedForTheNextLogin) {
    TestServer server;
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(session.ChangePassword("s3cret", cancelled, message), 0) << message;
    EXPECT_EQ(test::RequestLines(server, 20, {"\"password\": \"<6 bytes>\""}).size(), 1u);

    session.CloseConnections();
    EXPECT_EQ(ProbeExists(session, message), 0) << message;
    EXPECT_EQ(Logins(server), 2u);
    EXPECT_TRUE(server.FindLogLines({"s3cret"}).empty()) << "no password in the clear";
}

TEST(ClientSession, AConnectToAnotherServerNeverLogsInThereWithTheKeptLogin) {
    TestServer first;
    TestServer second;
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, first).status, 0);
    int mode = -1;
    ServerValue value{};
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(session.ConnectRequestingCertificates(test::AddressOf(second), mode, value, cancelled,
                                                    message),
              0)
        << message;
    // A request on the new connection goes out without a login of the first server's user.
    ProbeExists(session, message);
    EXPECT_EQ(Logins(second), 0u);

    // The same server again keeps the login for its reconnects.
    ASSERT_EQ(test::ConnectAndLogin(session, second).status, 0);
    session.CloseConnections();
    EXPECT_EQ(ProbeExists(session, message), 0) << message;
    EXPECT_EQ(Logins(second), 2u);
}

TEST(ClientSession, AliasesConnectWithoutLoginAndALaterRequestLogsIn) {
    TestServerOptions options;
    options.extraArgs = {"--database", "Second"};
    TestServer server(options);
    CQSTClientSession session;
    int mode = -1;
    ServerValue value{};
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(session.ConnectRequestingCertificates(test::AddressOf(server), mode, value, cancelled,
                                                    message),
              0)
        << message;
    EXPECT_EQ(message, "Connected to server successfully");
    EXPECT_FALSE(IsCacheServer(value)) << "the test server answers as a server";
    std::vector<std::string> aliases;
    ASSERT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
    EXPECT_EQ(aliases, (std::vector<std::string>{"Main", "Second"}));

    bool mustChange = false;
    int days = 0;
    ASSERT_EQ(session.ConnectAndLogin("admin", "admin", "Second", test::DefaultTestUserKey(),
                                      mustChange, days, cancelled, message),
              0)
        << message;

    // The connection drops; the aliases come back over a connection without a login, and
    // the next request logs in on it before it goes out.
    session.CloseConnections();
    ASSERT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
    EXPECT_EQ(Logins(server), 1u);
    EXPECT_EQ(ProbeExists(session, message), 0) << message;
    EXPECT_EQ(Logins(server), 2u);
    EXPECT_EQ(test::RequestLines(server, 1, {"\"conn\": 2", "\"database\": \"Second\""}).size(),
              1u);
}

TEST(ClientSession, TlsReconnectUsesTheKeptCertificates) {
    TestServerOptions options;
    options.mode = 2;
    TestServer server(options);
    std::string caFile;
    {
        CQSTClientSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server, "admin", "admin",
                                        test::DefaultTestUserKey(), "Main", "localhost")
                      .status,
                  0);
        caFile = session.GetCaFilePath();
        ASSERT_FALSE(caFile.empty());
        session.CloseConnections();
        std::string message;
        EXPECT_EQ(ProbeExists(session, message), 0) << message;
        EXPECT_EQ(server.FindLogLines({"\"event\": \"handshake\"", "\"cert_request\": 1"}).size(),
                  1u);
        EXPECT_EQ(server.FindLogLines({"\"event\": \"handshake\"", "\"cert_request\": 0"}).size(),
                  1u);
    }
    EXPECT_FALSE(std::ifstream(caFile).good()) << "the session deletes its CA file";
}

TEST(ClientSession, PreOperationOnlyWhenAskedFor) {
    TestServer server;
    CQSTClientSession session;
    session.SendPreOperation();
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    session.SendPreOperation();
    EXPECT_TRUE(test::RequestLines(server, 82).empty());
    session.SetPreOperation(1);
    EXPECT_EQ(GetProcessPreOperation(), 1);
    session.SendPreOperation();
    EXPECT_EQ(test::RequestLines(server, 82).size(), 1u);
    // Not connected: nothing, and no reconnect either.
    session.CloseConnections();
    session.SendPreOperation();
    EXPECT_EQ(server.FindLogLines({"\"event\": \"connect\""}).size(), 1u);
    session.SetPreOperation(0);
    EXPECT_EQ(GetProcessPreOperation(), 0);
}

TEST(ClientSession, MessageCompressionFollowsTheProfile) {
    struct Case {
        std::uint32_t zipMessage;
        std::uint32_t minimumSize;
        bool compressed;
    };
    // The last case leaves the defaults behind.
    const Case cases[] = {{0, 0, false}, {1, 100000, false}, {1, 0, true}};
    for (const Case& c : cases) {
        CRegistryKey registry;
        ASSERT_TRUE(registry.WriteDword(RegistryHive::currentUser, kZipMessageKeyPath,
                                        kZipMessageValueName, c.zipMessage));
        ASSERT_TRUE(registry.WriteDword(RegistryHive::currentUser, kZipMessageKeyPath,
                                        kMinPackageSizeValueName, c.minimumSize));
        TestServer server;
        CQSTClientSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
        // A body of some 5000 bytes.
        Command53Request request;
        request.texts.assign(100, std::string(46, 'x'));
        bool cancelled = false;
        std::string message;
        ASSERT_EQ(session.ExecuteRequest(request, cancelled, message), 0) << message;
        const std::vector<std::string> lines = test::RequestLines(server, 53);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(RequestFrameCompressed(lines[0]), c.compressed)
            << c.zipMessage << "/" << c.minimumSize << ": " << lines[0];
    }
}

TEST(ClientSession, OptionsComeFromTheUserRegistry) {
    const SessionOptions defaults = ReadSessionOptions();
    EXPECT_TRUE(defaults.compressMessages);
    EXPECT_EQ(defaults.minimumCompressedSize, 0);
    EXPECT_EQ(defaults.clientTimeOutMs, 180000u);
    EXPECT_EQ(defaults.connectionKey, kDefaultConnectionKey);

    CRegistryKey registry;
    const auto hive = RegistryHive::currentUser;
    ASSERT_TRUE(registry.WriteDword(hive, kZipMessageKeyPath, kClientTimeOutValueName, 5000));
    ASSERT_TRUE(
        registry.WriteString(hive, kSettingsKeyPath, kConnectionKeyValueName, "0123456789abcdef"));
    SessionOptions read = ReadSessionOptions();
    EXPECT_EQ(read.clientTimeOutMs, 5000u);
    EXPECT_EQ(read.connectionKey, "0123456789abcdef");
    EXPECT_EQ(CQSTClientSession().GetIdleTimer().GetInterval(), 5000u);

    // An empty key is the built-in one, and the server expects that one.
    ASSERT_TRUE(registry.WriteString(hive, kSettingsKeyPath, kConnectionKeyValueName, ""));
    EXPECT_EQ(ReadSessionOptions().connectionKey, kDefaultConnectionKey);
}

TEST(ClientSession, AnotherConnectionKeyIsNotUnderstoodByTheServer) {
    TestServerOptions options;
    options.mode = 1;
    TestServer server(options);
    SessionOptions settings;
    settings.connectionKey = "0123456789abcdef";
    CQSTClientSession session(settings);
    EXPECT_NE(test::ConnectAndLogin(session, server).status, 0);
}

// Leaves the process too little address space for another thread's stack.
void LimitAddressSpace() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2u << 20);
    const rlimit value{limit, limit};
    setrlimit(RLIMIT_AS, &value);
}

TEST(ClientSessionDeathTest, AThreadThatCannotStartIsAFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs the address space that this test takes away";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CQSTClientSession session(SessionOptions{});
            ServerAddress address;
            address.host = "127.0.0.1";
            address.port = 9;
            int mode = 0;
            ServerValue value{};
            bool cancelled = false;
            std::string message;
            LimitAddressSpace();
            const int status = session.Connect(address, true, mode, value, cancelled, message);
            std::_Exit(status == kStatusThreadOrBufferError &&
                               message == "System error. Can not create a thread."
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qst
