/*
 * Tests the client's requests, first by handing records straight to the dispatcher, then through a
 * logged-in session with a test server. In the server tests, options and faults fix how the server
 * behaves, ConnectAndLogin opens the session, and a request goes out through the session. The
 * status is the return value, the text lands in message, and the results are in the request record
 * or the caller's list. Where it matters what was really sent, RequestLines looks the command up
 * in the server's log.
 */
#include "client/net/ServerRequest.h"

#include <gtest/gtest.h>

#include <set>

#include "client/net/ClientSession.h"
#include "client/net/MessageBuffer.h"
#include "client/net/SocketChannel.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using test::TestServer;
using test::TestServerOptions;

// A project with a sub-project, a file with two versions, a checked-out file and a label
// between the versions; the server's clock is fixed so every date is known.
constexpr char kFixture[] = R"({
  "users": {"alice": "pw"},
  "databases": {"Main": {
    "projects": ["$/Proj/Sub"],
    "files": {
      "$/Proj/a.txt": {"versions": [{"text": "v1", "date": "2024-01-01T00:00:00"},
                                    {"text": "v2", "date": "2024-03-01T00:00:00"}]},
      "$/Proj/b.bin": {"base64": "AAEC", "binary": true, "date": "2024-02-01T00:00:00",
                       "checkouts": [{"user": "alice"}]}},
    "labels": {"$/Proj": [{"label": "Release 1", "date": "2024-02-15T12:00:00"}]}}}})";

// Writes the fixture into the folder, so the tests declare the folder before the server and it is
// destroyed after it. Each fault is a string that names a command and what goes wrong with it,
// such as "status=44:7:Aliases are down".
TestServerOptions FixtureServer(const test::TempDir& folder, std::vector<std::string> faults = {}) {
    TestServerOptions options;
    options.dataPath = folder.WriteFile("fixture.json", kFixture);
    options.extraArgs = {"--now", "2024-05-01T00:00:00"};
    options.faults = std::move(faults);
    return options;
}

platform::COleDateTime Date(int year, int month, int day, int hour = 0) {
    return platform::COleDateTime(year, month, day, hour, 0, 0);
}

// Asks for the routine name of each value a command byte can take and compares the whole set, so a
// command added by mistake fails the test just as a lost one does.
TEST(Dispatcher, KnowsTheWholeCommandTable) {
    std::set<int> known;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        if (GetCommandRoutineName(static_cast<std::uint8_t>(code)) != nullptr) {
            known.insert(code);
        }
    }
    const std::set<int> table = {1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 17, 18, 19,  20, 21,
                                 22, 23, 24, 25, 32, 33, 34, 35, 37, 38, 40, 42, 43,  44, 48,
                                 49, 50, 51, 52, 53, 54, 55, 56, 59, 60, 61, 62, 64,  65, 66,
                                 67, 68, 69, 70, 71, 72, 73, 80, 81, 82, 96, 99, 101, 112};
    EXPECT_EQ(known, table) << "100 goes out through the routine of 67, never dispatched";
}

// Each record starts with status 77 and "as set". A case that expects this pair back shows that
// the dispatcher left the result alone; in the others it wrote one. The return value is 0 in all
// cases, so the outcome has to be read from the record.
TEST(Dispatcher, RequestsThatNeverReachTheServer) {
    struct Case {
        const char* name;
        std::uint8_t code;
        bool withConnection;
        RequestResult expected;
    };
    const Case cases[] = {
        {"code outside the table is left alone", 10, true, {77, "as set"}},
        {"extended 67 is never dispatched", 100, true, {77, "as set"}},
        {"42 answers 1 without traffic", 42, false, {1, ""}},
        {"a listing request given the bare head",
         3,
         true,
         {1, "The request record does not fit command 3."}},
        {"a file transfer request given the bare head",
         38,
         true,
         {1, "The request record does not fit command 38."}},
        {"82 without a connection keeps its status", 82, false, {77, "as set"}},
        {"a record of another command",
         44,
         true,
         {1, "The request record does not fit command 44."}},
        {"a record without a connection", 112, false, {11001, "Socket is closed by server"}},
        {"a closed connection", 112, true, {11001, "Socket is closed by server"}},
    };
    // Never connected, so it serves as the closed connection.
    CSocketChannel closed;
    CReceiveBuffer receive;
    CSendBuffer send;
    for (const Case& c : cases) {
        SessionRequest plain(c.code);
        Command112Request dated;
        // 112 gets its own record type, which lets it pass the check that the record fits and fail
        // on the connection instead. The other codes get the bare base record, which is why 3, 38
        // and 44 are turned down before the channel matters.
        SessionRequest& record = c.code == 112 ? dated : plain;
        if (c.withConnection) {
            record.channel = &closed;
            record.receiveBuffer = &receive;
            record.sendBuffer = &send;
        }
        record.result = {77, "as set"};
        EXPECT_EQ(DispatchRequest(&record), 0) << c.name;
        EXPECT_EQ(record.result.status, c.expected.status) << c.name;
        EXPECT_EQ(record.result.message, c.expected.message) << c.name;
    }
}

// Sends the requests one after another over a single session, so each one also relies on the
// previous reply having been read to its end. The expected values all follow from kFixture.
TEST(ServerRequests, PluginRequestsReadTheStore) {
    test::TempDir folder;
    TestServer server(FixtureServer(folder));
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server, "alice", "pw").status, 0);
    bool cancelled = false;
    std::string message;

    Command2Request names;
    names.text = "$/Proj";
    ASSERT_EQ(session.ExecuteRequest(names, cancelled, message), 0) << message;
    // The direct children only, with the sub-project ahead of the files.
    EXPECT_EQ(names.texts, (std::vector<std::string>{"Sub", "a.txt", "b.bin"}));

    for (const auto& [path, exists] :
         {std::pair<const char*, bool>{"$/Proj/a.txt", true}, {"$/Proj/none", false}}) {
        Command51Request probe;
        probe.text = path;
        // Preset to the opposite of the expected answer, so a request that never writes the flag
        // fails the check.
        probe.flag = !exists;
        ASSERT_EQ(session.ExecuteRequest(probe, cancelled, message), 0) << message;
        EXPECT_EQ(probe.flag, exists) << path;
    }

    Command53Request states;
    // One byte comes back for each path, in the order asked. A missing path gets its own value and
    // does not make the request fail.
    states.texts = {"$/Proj/a.txt", "$/Proj/b.bin", "$/Proj/Sub", "$/Nope"};
    ASSERT_EQ(session.ExecuteRequest(states, cancelled, message), 0) << message;
    // A file nobody has checked out; one the user has checked out; a project; missing.
    EXPECT_EQ(states.bytes, (std::vector<std::uint8_t>{0x01, 0x03, 0x09, 0x00}));

    // An empty list is not short-circuited in the client: the server's log must show one request
    // 53 with no paths.
    Command53Request none;
    ASSERT_EQ(session.ExecuteRequest(none, cancelled, message), 0) << message;
    EXPECT_TRUE(none.bytes.empty());
    EXPECT_EQ(test::RequestLines(server, 53, {"\"paths\": []"}).size(), 1u);

    Command54Request latest;
    latest.path = "$/Proj/a.txt";
    ASSERT_EQ(session.ExecuteRequest(latest, cancelled, message), 0) << message;
    EXPECT_EQ(latest.value, 2);

    Command55Request items;
    items.path = "$/Proj";
    // Seven leftover entries go in and three must come out, so the reply replaces the list instead
    // of being added to it.
    items.items.resize(7);
    ASSERT_EQ(session.ExecuteRequest(items, cancelled, message), 0) << message;
    ASSERT_EQ(items.items.size(), 3u);
    EXPECT_EQ(items.items[0].name, "Sub");
    EXPECT_TRUE(items.items[0].flag);
    EXPECT_EQ(items.items[1].name, "a.txt");
    EXPECT_FALSE(items.items[1].flag);
    // The date of the second version, not of the first one from January.
    EXPECT_EQ(items.items[1].date, Date(2024, 3, 1));
    // The size ("v2", 2 bytes) comes before the further word (the latest version, 2).
    EXPECT_EQ(items.items[1].size, 2);
    EXPECT_EQ(items.items[1].further, 2);
    EXPECT_EQ(items.items[2].date, Date(2024, 2, 1));
    // The fixture's base64 text has four characters and no padding, which makes three bytes.
    EXPECT_EQ(items.items[2].size, 3);
    EXPECT_EQ(items.items[2].further, 1);

    // With 15 February as the bound, a.txt is listed for its version of 1 March and b.bin of 1
    // February drops out. The sub-project is listed all the same.
    Command56Request changed;
    changed.text = "$/Proj";
    changed.flag = true;
    changed.date = Date(2024, 2, 15);
    ASSERT_EQ(session.ExecuteRequest(changed, cancelled, message), 0) << message;
    ASSERT_EQ(changed.items.size(), 2u);
    EXPECT_EQ(changed.items[0].name, "Sub");
    EXPECT_TRUE(changed.items[0].flag);
    EXPECT_EQ(changed.items[1].name, "a.txt");
    EXPECT_EQ(changed.items[1].value, 2);
    // The logged bound is midnight of the same day, so the date reached the server without a
    // shift.
    EXPECT_EQ(test::RequestLines(server, 56, {"\"since\": \"2024-02-15T00:00:00.000\""}).size(),
              1u);

    // The label is dated 15 February at noon, after version 1 (1 January) and before version 2 (1
    // March), so it stands for version 1.
    Command60Request atLabel;
    atLabel.path = "$/Proj/a.txt";
    atLabel.label = "Release 1";
    ASSERT_EQ(session.ExecuteRequest(atLabel, cancelled, message), 0) << message;
    EXPECT_EQ(atLabel.version, 1);

    // The label was set on $/Proj as "Release 1". Asking for it on the sub-project and in lower
    // case must still find it, so labels apply from the parent project down and their case does
    // not matter.
    Command112Request labelDate;
    labelDate.path = "$/Proj/Sub";
    labelDate.label = "release 1";
    ASSERT_EQ(session.ExecuteRequest(labelDate, cancelled, message), 0) << message;
    EXPECT_EQ(labelDate.date, Date(2024, 2, 15, 12));
    EXPECT_TRUE(labelDate.date.IsValid());
}

// On a refusal the server's status is returned and its text becomes the message. What happens to
// values already in the record differs by command, so each record is filled beforehand to make
// this visible.
TEST(ServerRequests, AServerRefusalLeavesTheResults) {
    test::TempDir folder;
    // The fault touches command 44 alone; the other two refusals come from a label and a project
    // that the fixture lacks.
    TestServer server(FixtureServer(folder, {"status=44:7:Aliases are down"}));
    CQSTClientSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server, "alice", "pw").status, 0);
    bool cancelled = false;
    std::string message;

    Command60Request missing;
    missing.path = "$/Proj/a.txt";
    missing.label = "No such";
    // The file has just two versions, so 99 cannot come from the server; finding it afterwards
    // shows the field was not written.
    missing.version = 99;
    EXPECT_EQ(session.ExecuteRequest(missing, cancelled, message), 1);
    EXPECT_EQ(message, "Label No such not found for $/Proj/a.txt");
    EXPECT_EQ(missing.version, 99);

    // 2 keeps its list on a refusal; 44 empties it first.
    Command2Request names;
    names.text = "$/Nope";
    names.texts = {"kept"};
    EXPECT_EQ(session.ExecuteRequest(names, cancelled, message), 1);
    EXPECT_EQ(names.texts, std::vector<std::string>{"kept"});

    DatabaseAliasesRequest aliases;
    aliases.aliases = {"stale"};
    EXPECT_EQ(session.ExecuteRequest(aliases, cancelled, message), 7);
    EXPECT_EQ(message, "Aliases are down");
    EXPECT_TRUE(aliases.aliases.empty());
}

// Whether the server accepts command 82 or refuses it with status 5, the caller gets back the 33
// and the text it put in the record. A change that copied the server's status into the result
// would fail here.
TEST(ServerRequests, PreOperationKeepsTheStatusItWasGiven) {
    for (const bool failing : {false, true}) {
        TestServerOptions options;
        if (failing) {
            options.faults = {"status=82:5:Refused"};
        }
        TestServer server(options);
        CQSTClientSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
        PreOperationRequest request;
        request.result = {33, "set by the caller"};
        bool cancelled = false;
        std::string message;
        EXPECT_EQ(session.ExecuteRequest(request, cancelled, message), 33);
        EXPECT_EQ(message, "set by the caller");
        // Shows that the request did go out, so the kept status is not the mark of a call that was
        // skipped.
        EXPECT_EQ(test::RequestLines(server, 82).size(), 1u);
        // The reply was read: the next request is in step.
        std::vector<std::string> aliases;
        EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 0) << message;
        EXPECT_EQ(aliases, std::vector<std::string>{"Main"});
    }
}

// Each fault damages the reply to command 44 in another way, and each must end in status 12008.
// The cut at 19 bytes comes two bytes before the one at 21, so the count itself is not whole and
// the general buffer error appears instead of the one about the list.
TEST(ServerRequests, MalformedRepliesBecomeSocketBufferErrors) {
    struct Case {
        const char* fault;
        std::string message;
    };
    // The aliases reply is status, "Completed", then the count: cut after the count, the
    // list cannot fit.
    const Case cases[] = {
        {"truncate=44:21", "Malformed reply: a list count does not fit in the message."},
        {"truncate=44:19", "Socket buffer error."},
        {"string-overrun=44", "Socket buffer error."},
    };
    // The fault is part of the server's options, so each case needs a server and a session of its
    // own.
    for (const Case& c : cases) {
        TestServerOptions options;
        options.faults = {c.fault};
        TestServer server(options);
        CQSTClientSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
        // Unlike the record in the refusal test above, whose list is emptied, the caller's list
        // given to GetDatabaseAliases must survive a failure.
        std::vector<std::string> aliases{"kept"};
        bool cancelled = false;
        std::string message;
        EXPECT_EQ(session.GetDatabaseAliases(aliases, cancelled, message), 12008) << c.fault;
        EXPECT_EQ(message, c.message) << c.fault;
        EXPECT_EQ(aliases, std::vector<std::string>{"kept"}) << c.fault;
    }
}

TEST(ServerRequests, EncryptedLoginSendsThePasswordPaddedAndEnciphered) {
    struct Case {
        const char* user;
        const char* password;
        // The password's length rounded up to a multiple of 8. An exact multiple gets no extra
        // block: 0 stays 0, 8 stays 8, and 9 becomes 16.
        int paddedLength;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"eight", "8charsOK", 8},
        {"nine", "ninechars", 16},
    };
    TestServerOptions options;
    options.mode = 1;
    // The users must be complete before the server is made from the options; all three then log in
    // to the same server.
    for (const Case& c : cases) {
        options.users.push_back(std::string(c.user) + ":" + c.password);
    }
    TestServer server(options);
    for (const Case& c : cases) {
        CQSTClientSession session;
        const test::LoginOutcome login = test::ConnectAndLogin(session, server, c.user, c.password);
        EXPECT_EQ(login.status, 0) << c.user << ": " << login.message;
        // The length before padding, checked beside the padded one: for "nine" the log line must
        // hold both 9 and "<16 bytes>".
        const std::string length = std::to_string(std::string(c.password).size());
        // The user name is among the texts so that each login is counted on its own and must be
        // found exactly once.
        EXPECT_EQ(
            test::RequestLines(
                server, 49,
                {"\"user\": \"" + std::string(c.user) + "\"", "\"password_length\": " + length,
                 "\"password\": \"<" + std::to_string(c.paddedLength) + " bytes>\"",
                 "\"check_block\": \"<16 bytes>\"", "\"check_ok\": true", "\"password_ok\": true"})
                .size(),
            1u)
            << c.user;
    }
    EXPECT_TRUE(server.FindLogLines({"ninechars"}).empty()) << "no password in the clear";
}

}  // namespace
}  // namespace qst
