// The file transfer requests on the wire. One table sends every command through the real
// client to the test server, which logs the exact request bytes; each row compares them
// with bytes built here field by field, and compares the decoded result with what the
// server's store holds. A scripted peer covers the replies the server never sends: an
// index outside the list, a reply that never comes after the request went out.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/net/ClientSession.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"
#include "tests/net/DriverTestHelpers.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/net/TransferTestHelpers.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using test::ChannelPair;
using test::TempDir;
using test::TestServer;
using test::TestServerOptions;
using test::Wire;

// ---- A scripted peer --------------------------------------------------------------------

// Runs the record's routine against a peer thread that takes one message and answers it
// (or not, when reply is empty and close is set).
struct PeerExchange {
    // Body the peer received, so it holds whatever followed the framing. It is also empty when the
    // peer's receive failed, so a test that expects an empty body must check the result as well.
    test::Bytes request;
    RequestResult result;
};

// Starts the peer first, then runs the record on the calling thread, then collects what the peer
// saw. The record is only borrowed: its decoded items and flags stay readable afterwards, but its
// channel and buffer pointers refer to locals of this function and must be set again before
// another run.
PeerExchange RunAgainstPeer(SessionRequest& record, const std::optional<Wire>& reply,
                            bool closeInsteadOfReply = false) {
    ChannelPair pair;
    record.channel = &pair.client;
    record.receiveBuffer = &pair.clientReceive;
    record.sendBuffer = &pair.clientSend;
    auto peer = test::RunPeer([&]() -> test::Bytes {
        if (pair.peerReceive.Receive(pair.peer) != kStatusSuccess) {
            return {};
        }
        // The request is kept before anything is answered, so it reaches the test however the
        // exchange ends for the client.
        test::Bytes body = pair.peerReceive.Body();
        if (reply) {
            pair.peerSend.Reset();
            // The reply goes out exactly as the test built it, head included, which is how a test
            // can send counts and indexes that do not fit the request.
            EXPECT_EQ(pair.peerSend.PutBytes(reply->Bytes().data(), reply->Bytes().size()), 0);
            EXPECT_EQ(pair.peerSend.Send(pair.peer, true), 0);
        } else if (closeInsteadOfReply) {
            pair.peer.Close();
        }
        return body;
    });
    // Runs the whole exchange before returning, so the peer has to be running already: a record
    // that waits for a reply would otherwise have nobody to answer it.
    RequestThreadProc(record);
    PeerExchange exchange;
    exchange.request = test::PeerResult(peer, pair);
    exchange.result = record.result;
    return exchange;
}

// The part that opens each scripted reply: a status, then its text. Tests append the elements
// themselves, and with a status other than 0 they append nothing.
Wire ReplyHead(std::int32_t status = 0, const std::string& message = "Completed") {
    Wire wire;
    wire.Int32(status).String(message);
    return wire;
}

// The local path is the server path without its "$": "$/p/a" becomes "/local/p/a". The path must
// not be empty, since substr(1) would throw. No such file is created, because these items go
// straight into a record and no body is delivered.
CCheckInFileItem CheckInItem(const std::string& path, std::int32_t status = 0) {
    CCheckInFileItem item;
    item.serverPath = path;
    item.localPath = "/local" + path.substr(1);
    item.status = status;
    return item;
}

TEST(FileRequestsPeer, CompleteCheckInChecksEveryIndexTheReplyNames) {
    CompleteCheckInRequest record;
    // The middle item already carries a failure, 19000, so it must be left out of the request
    // while still holding its place in the list.
    record.items = {CheckInItem("$/p/a"), CheckInItem("$/p/b", 19000), CheckInItem("$/p/c")};
    record.comment = "c";
    Wire reply = ReplyHead();
    // The leading 2 is a position in the record's full list, so this element belongs to "$/p/c"
    // although it comes first in the reply. Its 4 and "first" are looked for in items[2] below.
    reply.Int32(2).Int32(4).Date(45000, 0).String("first").Int32(5).Int32(0).String("ok");
    // The second element names an item that is not in the list.
    reply.Int32(3).Int32(4).Date(45000, 0).String("x").Int32(5).Int32(0).String("ok");
    // Index 3 is the smallest one outside a list of three items, so this run tests the exact edge
    // of the range check.
    const PeerExchange exchange = RunAgainstPeer(record, reply);

    Wire expected;
    expected.Byte(81).Bool(false).String("c").Int32(2);
    expected.String("$/p/a").Bool(false).Int32(0);
    // The path is followed by 2, not 1: the skipped item leaves a gap in the indexes. Numbering
    // only the sent items would make the reply's results land on the wrong entries.
    expected.String("$/p/c").Bool(false).Int32(2);
    EXPECT_EQ(test::ToHex(exchange.request), expected.Hex()) << "only the items still in the run";
    // The head said 0 and "Completed", yet the bad index turns the whole request into a failure on
    // the client's side.
    EXPECT_EQ(exchange.result.status, kStatusThreadOrBufferError);
    EXPECT_NE(exchange.result.message.find("index"), std::string::npos) << exchange.result.message;
    // The flag tells that the request went out, not that it succeeded, so a caller can know that
    // the server may have acted even though the reply was unusable.
    EXPECT_TRUE(record.requestDone);
    EXPECT_EQ(record.items[2].text1, "first") << "the element read before keeps its values";
    EXPECT_EQ(record.items[2].number1, 4);
    EXPECT_EQ(record.items[0].text1, "") << "nothing was written through the bad index";
}

// Covers the state between sent and answered: the server may have carried out the change, so the
// record must report the failure and the sending separately.
TEST(FileRequestsPeer, RequestsThatReportBeingSentDoSoWhenTheReplyIsLost) {
    AddFileRequest add;
    add.entries.resize(1);
    UndoCheckOutRequest undo;
    undo.items.resize(1);
    CompleteCheckInRequest complete;
    complete.items.resize(1);
    // The list holds base class pointers, so each lambda reads the flag through the concrete
    // record it captured. The records are captured by reference and must outlive this list.
    const std::vector<std::pair<SessionRequest*, std::function<bool()>>> cases = {
        {&add, [&] { return add.requestDone; }},
        {&undo, [&] { return undo.requestDone; }},
        {&complete, [&] { return complete.requestDone; }},
    };
    for (const auto& [record, sent] : cases) {
        // The peer takes the full request and then closes, so the failure falls after sending and
        // before any byte of a reply.
        const PeerExchange exchange = RunAgainstPeer(*record, std::nullopt, true);
        // A body that arrived proves that the request really went out, which gives the flag
        // checked below its meaning.
        EXPECT_FALSE(exchange.request.empty());
        EXPECT_EQ(exchange.result.status, kStatusSocketClosed) << int(record->commandCode);
        EXPECT_TRUE(sent()) << int(record->commandCode);
    }
    // A request that never went out is not reported as sent.
    AddFileRequest unsent;
    unsent.entries.resize(1);
    // A channel that was never connected, so sending itself fails. Which error comes back is left
    // open; the test asks only that it is not success and that the flag stays false.
    CSocketChannel closed;
    CReceiveBuffer receive;
    CSendBuffer send;
    unsent.channel = &closed;
    unsent.receiveBuffer = &receive;
    unsent.sendBuffer = &send;
    RequestThreadProc(unsent);
    EXPECT_NE(unsent.result.status, kStatusSuccess);
    EXPECT_FALSE(unsent.requestDone);
}

// The second step follows a check-out on the same connection, and its body has neither a command
// byte nor a count. Both sides rely on the item list of the first step to know how many codes
// there are.
TEST(FileRequestsPeer, TheSecondCheckOutStepIsTheStatusesAlone) {
    // One success, one positive and one negative code: all three must travel unchanged and in list
    // order, with failed items keeping their place.
    std::vector<CCheckOutFileItem> items(3);
    items[0].status = 0;
    items[1].status = 19000;
    items[2].status = -7;
    Wire codes;
    codes.Int32(0).Int32(19000).Int32(-7);

    // 73 waits for one reply and does not read it: even a refusal is "Completed".
    CheckOutItemCodesRequest wait(true);
    wait.items = items;
    // Status 5 would fail an ordinary request. Here the reply only marks that the server is done,
    // so the result must be 0 with the client's own text rather than "whatever".
    PeerExchange exchange = RunAgainstPeer(wait, ReplyHead(5, "whatever"));
    EXPECT_EQ(test::ToHex(exchange.request), codes.Hex());
    EXPECT_EQ(exchange.result.status, kStatusSuccess);
    EXPECT_EQ(exchange.result.message, kTextCompleted);

    // 69 reads nothing: it is done once sent, while the peer answers nothing.
    CheckOutItemCodesRequest noWait(false);
    noWait.items = items;
    // The channel stays open with nothing to read, so a client that tried to read a reply here
    // could not finish with success.
    exchange = RunAgainstPeer(noWait, std::nullopt);
    EXPECT_EQ(test::ToHex(exchange.request), codes.Hex());
    EXPECT_EQ(exchange.result.status, kStatusSuccess);

    // An empty list is an empty body.
    CheckOutItemCodesRequest empty(true);
    exchange = RunAgainstPeer(empty, ReplyHead());
    // No items means no bytes at all, not a zero count. The message is still sent and its one
    // reply still awaited, as the success below shows.
    EXPECT_TRUE(exchange.request.empty());
    EXPECT_EQ(exchange.result.status, kStatusSuccess);
}

TEST(FileRequestsPeer, AShortReplyFailsCleanlyAndARefusalReadsNothing) {
    // Three items asked for, the reply holds one element: 12008, never a read past it.
    GetFileRequest shortReply;
    // The reply has no element count of its own that the client could go by; it decodes as many
    // elements as it asked for, so the second one runs into the end of the buffer.
    shortReply.items.resize(3);
    Wire reply = ReplyHead();
    reply.String("body").Int32(1).Int32(10).Bool(false).Date(1).Date(2).Int32(0).String("ok");
    PeerExchange exchange = RunAgainstPeer(shortReply, reply);
    EXPECT_EQ(exchange.result.status, kStatusThreadOrBufferError);

    // A refusal carries nothing else; the items stay as they were sent.
    GetFileRequest refused;
    refused.items.resize(2);
    refused.items[0].serverPath = "$/a";
    refused.items[0].resultMessage = "as sent";
    // The server's status and text are passed on unchanged, and decoding stops after the head.
    // Reading on would fail, as no elements follow, and would hide the 100 behind a buffer error.
    exchange = RunAgainstPeer(refused, ReplyHead(100, "No such project"));
    EXPECT_EQ(exchange.result.status, 100);
    EXPECT_EQ(exchange.result.message, "No such project");
    EXPECT_EQ(refused.items[0].resultMessage, "as sent");
}

// ---- Every command against the test server ------------------------------------------------

// The store behind the table: a file with two versions, a file to check out, files the
// user has checked out already (to check in, to undo, one large enough for a delta).
constexpr char kFixture[] = R"({
  "databases": {"Main": {
    "projects": ["$/Proj/Sub"],
    "files": {
      "$/Proj/a.txt": {"versions": [
          {"text": "v1", "date": "2024-01-10T00:00:00", "comment": "first"},
          {"text": "v2two", "date": "2024-03-01T00:00:00", "comment": "second"}]},
      "$/Proj/d.txt": {"text": "dee", "date": "2024-01-20T00:00:00"},
      "$/Proj/e.txt": {"text": "old e", "date": "2024-01-20T00:00:00",
                       "checkouts": [{"user": "admin"}]},
      "$/Proj/f.txt": {"text": "old f", "date": "2024-01-20T00:00:00",
                       "checkouts": [{"user": "admin"}]},
      "$/Proj/u.bin": {"base64": "AAEC", "binary": true, "date": "2024-01-20T00:00:00",
                       "checkouts": [{"user": "admin"}]},
      "$/Proj/big.bin": {"text": "small for now", "date": "2024-01-20T00:00:00",
                         "checkouts": [{"user": "admin"}]}}}}})";

// Day numbers as COleDateTime counts them, from 30 December 1899. 1 January 2024 is 45292, so 10
// January is 45292 + 9 = 45301; 1 March is 1 February plus 29, as 2024 is a leap year. They must
// agree with the dates in the fixture.
constexpr std::int32_t kJan10 = 45301;
constexpr std::int32_t kJan20 = 45311;
constexpr std::int32_t kFeb01 = 45323;
constexpr std::int32_t kMar01 = 45352;
// Must match the --now argument given to the servers; check-outs, adds and check-ins are stamped
// with it.
constexpr std::int32_t kMay01 = 45413;  // the server's clock

// Hours are added as a fraction of a day and may be negative: Day(kJan20, -5) is 19 January 19:00,
// which is how a server's midnight looks to a client five hours west.
platform::COleDateTime Day(std::int32_t days, double hours = 0) {
    return platform::COleDateTime(days + hours / 24);
}

// Picks one of the three servers started by the test. They differ in their start arguments, and
// with them in the form or the order of the messages a row expects.
enum class ServerKind { plain, extension, secondStep69 };

// What a row works with: a fresh session logged in to the row's server, and a folder.
struct RowContext {
    // References to objects of one turn of the row loop, so a row must not keep the context or
    // anything taken from it by reference.
    test::RecordingSession& session;
    TestServer& server;
    TempDir& folder;
    // Part of many requests and known only after login, which is one reason why the expected bytes
    // are built by a function.
    std::int32_t Login() const { return session.GetLoginId(); }
};

// The two functions get the same context, and expected is called after run, so it can use the real
// login id, folder and computer name. An empty byte string in expected means that only the command
// code and its place are compared.
struct Row {
    std::string name;
    ServerKind server;
    // Runs the command through the client and checks the decoded result.
    std::function<void(RowContext&)> run;
    // The request messages the server must have logged for this row, in order: the
    // command code and the exact bytes (hex, code byte included).
    std::function<std::vector<std::pair<int, std::string>>(RowContext&)> expected;
};

// Request lines logged after the first `skip` lines of the log.
std::vector<std::string> RequestsAfter(const TestServer& server, std::size_t skip) {
    // Reads the whole log again on each call and keeps its order. The match is on the exact text,
    // the space after the colon included. A skip beyond the end gives an empty list.
    std::vector<std::string> requests;
    const std::vector<std::string> lines = server.LogLines();
    for (std::size_t i = skip; i < lines.size(); ++i) {
        if (lines[i].find("\"event\": \"request\"") != std::string::npos) {
            requests.push_back(lines[i]);
        }
    }
    return requests;
}

TEST(FileRequests, EveryCommandOnTheWireAndItsDecodedResult) {
    // Declared before the servers so that it is destroyed after them: the fixture file stays in
    // place while they run.
    TempDir data;
    const std::string fixture = data.WriteFile("fixture.json", kFixture);
    // The fixed clock is given to every server, and the extra arguments follow it. Without it the
    // dates stamped by the server could not be compared with kMay01.
    auto options = [&](std::vector<std::string> extra) {
        TestServerOptions o;
        o.dataPath = fixture;
        o.extraArgs = {"--now", "2024-05-01T00:00:00"};
        o.extraArgs.insert(o.extraArgs.end(), extra.begin(), extra.end());
        return o;
    };
    // Each server lives through all rows, so changes made by one row are there for the next row on
    // the same server. The rows avoid clashes by changing different files: on the plain one
    // Sub/new.txt, d.txt, e.txt with f.txt, big.bin and u.bin. Keep to that when adding a row.
    TestServer plain(options({}));
    TestServer extended(options({"--server-extension", "1"}));
    TestServer step69(options({"--check-out-second-step", "69"}));

    const Row rows[] = {
        {"38 gets two files, one refused", ServerKind::plain,
         [](RowContext& c) {
             CGetFileItemArray items(2);
             items[0].serverPath = "$/Proj/a.txt";
             items[0].localPath = c.folder / "a.txt";
             items[1].serverPath = "$/Proj/none.txt";
             items[1].localPath = c.folder / "none.txt";
             bool cancelled = false;
             std::string message;
             // The call as a whole succeeds although one file is refused; refusals are reported
             // item by item. The 2 and 1 are passed through and appear right after the command
             // byte below.
             ASSERT_EQ(c.session.GetFileWithProgress(items, 2, 1, cancelled, message), 0)
                 << message;
             // The name under which the body is fetched is the file name, a semicolon and the
             // version: version 2 is the latest in the fixture.
             EXPECT_EQ(items[0].transferName, "a.txt;2");
             EXPECT_EQ(items[0].version, 2);
             // The length of the body: "v2two" has 5 bytes, and the version 1 text "v1" gives 2 in
             // the next row.
             EXPECT_EQ(items[0].replyNumber, 5);
             EXPECT_FALSE(items[0].replyFlag);
             EXPECT_EQ(items[0].firstDate, Day(kMar01));
             EXPECT_EQ(items[0].secondDate, Day(kMar01));
             EXPECT_EQ(items[0].resultCode, 0) << items[0].resultMessage;
             EXPECT_EQ(test::ReadFile(items[0].localPath), "v2two");
             EXPECT_EQ(items[1].resultCode, 1);
             EXPECT_FALSE(items[1].resultMessage.empty());
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire get;
             get.Byte(38).Int32(2).Int32(1).Int32(c.Login()).Int32(2);
             get.String("$/Proj/a.txt").Int32(0).String("$/Proj/none.txt").Int32(0);
             // A get ends with one more message, the single byte 0. It has no reply, so it may
             // reach the log late.
             return {{38, get.Hex()}, {0, "00"}};
         }},
        {"61 gets a file at a version", ServerKind::plain,
         [](RowContext& c) {
             CGetFileItemArray items(1);
             items[0].serverPath = "$/Proj/a.txt";
             items[0].localPath = c.folder / "a1.txt";
             items[0].version = 77;  // never sent by 61
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(
                 c.session.GetFileVersion("$/Proj/a.txt", 1, true, items, 0, 2, cancelled, message),
                 0)
                 << message;
             // The version asked for in the call decides, not the 77 in the item.
             EXPECT_EQ(items[0].transferName, "a.txt;1");
             EXPECT_EQ(items[0].replyNumber, 2);
             EXPECT_EQ(items[0].firstDate, Day(kJan10));
             EXPECT_EQ(items[0].secondDate, Day(kJan10));
             EXPECT_EQ(items[0].resultCode, 0) << items[0].resultMessage;
             EXPECT_EQ(test::ReadFile(items[0].localPath), "v1");
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire get;
             // The version stands once, near the front, and the path in the list at the end has no
             // number after it, unlike in command 38.
             get.Byte(61).String("$/Proj/a.txt").Int32(1).Bool(true).Int32(0).Int32(2);
             get.Int32(c.Login()).Int32(1).String("$/Proj/a.txt");
             return {{61, get.Hex()}, {0, "00"}};
         }},
        {"62 gets a project's file as of a date, 8 hours east of the server", ServerKind::plain,
         [](RowContext& c) {
             // Set after login and before the request: from here on, dates are shifted in both
             // directions, 8 hours back when sent and 8 hours forward when read.
             c.session.SetTimeZoneOffset(8.0F);
             CGetFileItemArray items(1);
             items[0].serverPath = "$/Proj/a.txt";
             items[0].localPath = c.folder / "a-feb.txt";
             bool cancelled = false;
             std::string message;
             // 1 February 08:00 here is midnight on the server.
             ASSERT_EQ(c.session.GetFileByDate("$/Proj", Day(kFeb01, 8), false, items, 0, 0,
                                               cancelled, message),
                       0)
                 << message;
             // On 1 February only the version of 10 January existed; the second one is dated 1
             // March.
             EXPECT_EQ(items[0].transferName, "a.txt;1");
             EXPECT_EQ(items[0].firstDate, Day(kJan10, 8)) << "server dates come back shifted";
             EXPECT_EQ(items[0].secondDate, Day(kJan10, 8));
             EXPECT_EQ(test::ReadFile(items[0].localPath), "v1");
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire get;
             // The client's 08:00 less 8 hours is exactly kFeb01 with no time part. Sending the
             // local time unshifted would give different bytes.
             get.Byte(62).String("$/Proj").Date(kFeb01, 0).Bool(false).Int32(0).Int32(0);
             get.Int32(c.Login()).Int32(1).String("$/Proj/a.txt");
             return {{62, get.Hex()}, {0, "00"}};
         }},
        {"40 adds a file after its body", ServerKind::plain,
         [](RowContext& c) {
             std::vector<CAddFileItem> items(1);
             items[0].serverPath = "$/Proj/Sub/new.txt";
             items[0].localPath = c.folder.WriteFile("new.txt", "fresh");
             // The caller supplies the size, and it must be that of the file: "fresh" has 5 bytes.
             items[0].size = 5;
             items[0].option1 = 2;
             items[0].option2 = 1;
             bool done = false;
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(c.session.AddFiles(items, "$/Proj/Sub", 0, done, cancelled, message), 0)
                 << message;
             EXPECT_TRUE(done);
             EXPECT_EQ(items[0].status, 0) << items[0].message;
             EXPECT_EQ(items[0].message, "Completed");
             EXPECT_EQ(items[0].date, Day(kMay01));
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire add;
             add.Byte(40).String("$/Proj/Sub").Int32(0).Int32(c.Login()).Int32(1);
             // The item's index, 0, comes before its path. Option 1 travels as a number and option
             // 2 as a flag, so its 1 becomes true.
             add.Int32(0).String("$/Proj/Sub/new.txt").Int32(2).Bool(true);
             // The body must be on the server before the command that adds it. Naming 64 makes the
             // loop below keep those log lines, so the order is checked; the bytes are not.
             return {{64, ""}, {40, add.Hex()}};
         }},
        {"72 checks out and fetches, 73 reports the outcome", ServerKind::plain,
         [](RowContext& c) {
             std::vector<CCheckOutFileItem> items(1);
             items[0].serverPath = "$/Proj/d.txt";
             items[0].localPath = c.folder / "d.txt";
             // Asks for the body along with the check-out. It is the last number of the item in
             // the request, and without it no transfer name comes back, as the next row shows.
             items[0].getLocalCopy = 1;
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(c.session.CheckOutFiles(items, "co", 0, 1, cancelled, message), 0)
                 << message;
             EXPECT_EQ(items[0].transferName, "d.txt;1");
             // The first date is when the check-out was made, by the server's clock, while the
             // other two are the file's own date from the fixture.
             EXPECT_EQ(items[0].date1, Day(kMay01));
             EXPECT_EQ(items[0].text1, "admin");
             EXPECT_EQ(items[0].number2, 3);
             EXPECT_EQ(items[0].date2, Day(kJan20));
             EXPECT_EQ(items[0].date3, Day(kJan20));
             EXPECT_EQ(items[0].number1, 1);
             EXPECT_EQ(items[0].size, 3);
             EXPECT_EQ(items[0].status, 0) << items[0].message;
             EXPECT_EQ(test::ReadFile(items[0].localPath), "dee");
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire checkOut;
             checkOut.Byte(72).String("co").Int32(0).Int32(1).Int32(c.Login()).Int32(1);
             checkOut.String("$/Proj/d.txt").Int32(1);
             // The second step is logged as 73, but its bytes are just the item's status, with no
             // command byte in front.
             return {{72, checkOut.Hex()}, {73, Wire().Int32(0).Hex()}};
         }},
        {"72 to a server with the extension carries local paths and the computer",
         ServerKind::extension,
         [](RowContext& c) {
             // A precondition of the row: the client adds the extra fields only for a server known
             // to have the extension, so without this the bytes below could not match.
             ASSERT_TRUE(c.session.GetServerExtension());
             std::vector<CCheckOutFileItem> items(2);
             items[0].serverPath = "$/Proj/d.txt";
             items[0].localPath = c.folder / "d.txt";
             items[1].serverPath = "$/Proj/a.txt";
             items[1].localPath = c.folder / "a.txt";
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(c.session.CheckOutFiles(items, "", 1, 2, cancelled, message), 0) << message;
             EXPECT_EQ(items[0].status, 0) << items[0].message;
             EXPECT_EQ(items[0].transferName, "") << "no body asked for";
             EXPECT_EQ(items[1].status, 0) << items[1].message;
             EXPECT_FALSE(std::filesystem::exists(items[0].localPath));
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire checkOut;
             checkOut.Byte(72).String("").Int32(1).Int32(2).Int32(c.Login()).Int32(2);
             // With the extension each item is followed by its local path, and the computer name
             // comes once after the whole list. A server without it gets neither, as the row
             // before shows.
             checkOut.String("$/Proj/d.txt").Int32(0).String(c.folder / "d.txt");
             checkOut.String("$/Proj/a.txt").Int32(0).String(c.folder / "a.txt");
             checkOut.String(c.session.GetComputerName());
             return {{72, checkOut.Hex()}, {73, Wire().Int32(0).Int32(0).Hex()}};
         }},
        {"80 opens a check-in and 81 completes it", ServerKind::plain,
         [](RowContext& c) {
             std::vector<CCheckInFileItem> items(2);
             items[0].serverPath = "$/Proj/e.txt";
             items[0].localPath = c.folder.WriteFile("e.txt", "new e");
             items[0].size = 5;
             items[1].serverPath = "$/Proj/f.txt";
             // No body means that neither a local path nor a size is needed; the file is just
             // released.
             items[1].noBody = 1;
             bool done = false;
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(c.session.CheckInFiles(items, 3, 0, "ci", done, cancelled, message), 0)
                 << message;
             EXPECT_TRUE(done);
             EXPECT_EQ(items[0].status, 0) << items[0].message;
             EXPECT_EQ(items[0].number1, 2) << "a new version";
             EXPECT_EQ(items[0].date, Day(kMay01));
             EXPECT_EQ(items[0].text1, "") << "released";
             EXPECT_EQ(items[1].status, 0) << items[1].message;
             EXPECT_EQ(items[1].number1, 1) << "no body, no new version";
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire open;
             // The final 0 counts the files named as possible deltas. A file of 5 bytes is not
             // among them.
             open.Byte(80).Int32(3).Int32(c.Login()).Int32(0);
             Wire complete;
             complete.Byte(81).Bool(false).String("ci").Int32(2);
             complete.String("$/Proj/e.txt").Bool(false).Int32(0);
             // The flag is the item's noBody and the number its index. One delivery is expected
             // between 80 and 81 for the two items, because f.txt sends nothing.
             complete.String("$/Proj/f.txt").Bool(true).Int32(1);
             return {{80, open.Hex()}, {64, ""}, {81, complete.Hex()}};
         }},
        {"80 names the large files that may travel as deltas", ServerKind::plain,
         [](RowContext& c) {
             // The connection type and the transfer options are set before the check-in so that a
             // file of this size is named in the opening request.
             c.session.SetConnectionType(kConnectionBroadband);
             c.session.SetTransferOptions(0, 1);
             std::vector<CCheckInFileItem> items(1);
             items[0].serverPath = "$/Proj/big.bin";
             const std::string big(600000, 'b');
             items[0].localPath = c.folder.WriteFile("big.bin", big);
             items[0].size = big.size();
             bool done = false;
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(c.session.CheckInFiles(items, 0, 0, "", done, cancelled, message), 0)
                 << message;
             EXPECT_EQ(items[0].status, 0) << items[0].message;
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire open;
             // Now the count is 1, followed by the path and the item's index. Completing the
             // check-in looks the same as for a small file.
             open.Byte(80).Int32(0).Int32(c.Login()).Int32(1).String("$/Proj/big.bin").Int32(0);
             Wire complete;
             complete.Byte(81).Bool(false).String("").Int32(1);
             complete.String("$/Proj/big.bin").Bool(false).Int32(0);
             return {{80, open.Hex()}, {64, ""}, {81, complete.Hex()}};
         }},
        {"81 to a server with the extension, keeping the check-out", ServerKind::extension,
         [](RowContext& c) {
             // This is the extension server's own e.txt, still checked out there, since the
             // earlier check-in of that path went to the plain server.
             std::vector<CCheckInFileItem> items(1);
             items[0].serverPath = "$/Proj/e.txt";
             items[0].localPath = c.folder.WriteFile("e.txt", "kept e");
             items[0].size = 6;
             bool done = false;
             bool cancelled = false;
             std::string message;
             // The 1 asks to keep the check-out and becomes the true right after the command byte
             // 81.
             ASSERT_EQ(c.session.CheckInFiles(items, 0, 1, "keep", done, cancelled, message), 0)
                 << message;
             EXPECT_EQ(items[0].status, 0) << items[0].message;
             EXPECT_EQ(items[0].text1, "admin") << "still checked out";
             EXPECT_EQ(items[0].number2, 3);
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire open;
             open.Byte(80).Int32(0).Int32(c.Login()).Int32(0);
             Wire complete;
             complete.Byte(81).Bool(true).String("keep").Int32(1);
             complete.String("$/Proj/e.txt").Bool(false).Int32(0).String(c.folder / "e.txt");
             complete.String(c.session.GetComputerName());
             return {{80, open.Hex()}, {64, ""}, {81, complete.Hex()}};
         }},
        {"43 undoes a check-out, one file refused", ServerKind::plain,
         [](RowContext& c) {
             // West of the server this time: midnight on 20 January reads as 19:00 on the 19th.
             c.session.SetTimeZoneOffset(-5.0F);
             std::vector<CUndoCheckOutItem> items(2);
             items[0].serverPath = "$/Proj/u.bin";
             // The field is used both ways: 9 goes out, and the reply puts the file's version, 1,
             // in its place. For a refused item the number sent comes back, so it must not be read
             // as a version there.
             items[0].code = 9;
             items[1].serverPath = "$/Proj/none.txt";  // no such file
             items[1].code = 4;
             bool done = false;
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(c.session.UndoCheckOut(items, done, cancelled, message), 0) << message;
             EXPECT_TRUE(done);
             EXPECT_EQ(items[0].code, 1) << "the latest version";
             EXPECT_EQ(items[0].date, Day(kJan20, -5));
             EXPECT_EQ(items[0].number1, 0) << "no longer checked out";
             EXPECT_EQ(items[0].number2, 0);
             EXPECT_EQ(items[0].text2, "Completed");
             EXPECT_EQ(items[1].code, 4) << "a refused item gets its word back";
             EXPECT_EQ(items[1].number2, 1);
             EXPECT_FALSE(items[1].text2.empty());
         },
         [](RowContext&) -> std::vector<std::pair<int, std::string>> {
             // The context is unused because this request carries no login id; it is a count
             // followed by path and number pairs.
             Wire undo;
             undo.Byte(43).Int32(2).String("$/Proj/u.bin").Int32(9).String("$/Proj/none.txt");
             undo.Int32(4);
             return {{43, undo.Hex()}};
         }},
        {"69 sends the outcomes and reads no reply", ServerKind::secondStep69,
         [](RowContext& c) {
             // The records are run directly, without CheckOutFiles, so that the row can choose the
             // second step and its code itself. The login id therefore has to be filled in by
             // hand.
             CheckOutFileRequest checkOut;
             checkOut.items.resize(1);
             checkOut.items[0].serverPath = "$/Proj/a.txt";
             checkOut.loginId = c.Login();
             bool cancelled = false;
             std::string message;
             ASSERT_EQ(c.session.ExecuteRequest(checkOut, cancelled, message), 0) << message;
             ASSERT_EQ(checkOut.items[0].status, 0) << checkOut.items[0].message;
             // Must follow the check-out at once on the same session, as this server waits for the
             // codes as its next message.
             CheckOutItemCodesRequest codes(false);
             codes.items = checkOut.items;
             codes.items[0].status = 19000;
             EXPECT_EQ(c.session.ExecuteRequest(codes, cancelled, message), 0) << message;
             // The stream is still in step: the next request gets its own reply.
             std::vector<CUndoCheckOutItem> undo(1);
             undo[0].serverPath = "$/Proj/a.txt";
             bool done = false;
             EXPECT_EQ(c.session.UndoCheckOut(undo, done, cancelled, message), 0) << message;
             EXPECT_EQ(undo[0].number2, 0) << undo[0].text2;
         },
         [](RowContext& c) -> std::vector<std::pair<int, std::string>> {
             Wire checkOut;
             checkOut.Byte(72).String("").Int32(0).Int32(0).Int32(c.Login()).Int32(1);
             checkOut.String("$/Proj/a.txt").Int32(0);
             Wire undo;
             undo.Byte(43).Int32(1).String("$/Proj/a.txt").Int32(0);
             // The bytes of 69 are the single code 19000. Had the client waited for a reply to it,
             // or left one unread, the undo after it would not get its own result.
             return {{72, checkOut.Hex()}, {69, Wire().Int32(19000).Hex()}, {43, undo.Hex()}};
         }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestServer& server = row.server == ServerKind::plain       ? plain
                             : row.server == ServerKind::extension ? extended
                                                                   : step69;
        TempDir folder;
        // A new session for each row, so time zone offsets, connection types and transfer options
        // set by one row do not reach the next.
        test::RecordingSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
        // Counted after login, so the login's own requests are not compared.
        const std::size_t before = server.LogLines().size();
        RowContext context{session, server, folder};
        row.run(context);
        // Built after the run, from the same session and folder. A failed ASSERT within run leaves
        // only that function, so the messages are still compared.
        const auto expected = row.expected(context);
        // The transfer connections log their package requests too; the rows name them
        // (64, 65) only where their place in the order matters, without their bytes.
        const bool namesDeliveries = std::any_of(expected.begin(), expected.end(),
                                                 [](const auto& e) { return e.first == 64; });
        std::vector<std::string> logged;
        // A message without a reply (the closing 0, 69) may be logged after the client is
        // done with it: wait for it, boundedly.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            // The whole log is read again each round, so what was collected before must go first
            // or lines would count twice.
            logged.clear();
            for (const std::string& line : RequestsAfter(server, before)) {
                const std::string code = test::LogField(line, "code");
                // 65 is dropped in every row, 64 only in rows that do not name it. A get thus
                // lists two messages although its bodies came over other connections.
                if (code == "65" || (code == "64" && !namesDeliveries)) {
                    continue;
                }
                logged.push_back(line);
            }
            // More lines than expected also end the wait; the size check below then reports them.
            if (logged.size() >= expected.size()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        // Stops the test here on a difference, since the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(logged.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(test::LogField(logged[i], "code"), std::to_string(expected[i].first))
                << logged[i];
            // Empty expected bytes stand for a delivery whose place alone matters.
            if (!expected[i].second.empty()) {
                EXPECT_EQ(test::LogField(logged[i], "raw"), expected[i].second) << logged[i];
            }
        }
    }
}

}  // namespace
}  // namespace qst
