// Item management and history requests: their bytes on the wire, the shapes of their
// replies (per-item elements without a count, the branch date as a little-endian double),
// the zone shift of the session's wrappers, and replies that do not hold together.
//
// Expected request bytes are built here by hand, apart from the message buffer, so that
// an encoding fault there does not hide itself.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/net/ClientSession.h"
#include "client/net/ItemRecords.h"
#include "client/net/ServerRequest.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/net/TransferTestHelpers.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using platform::COleDateTime;
using test::Bytes;
using test::ChannelPair;

// The protocol's field encodings, written out byte by byte.
class Wire {
public:
    // Requests start with one such byte, the command's code; the fields after it are built from
    // the wider forms below.
    Wire& Byte(std::uint8_t value) {
        m_bytes.push_back(value);
        return *this;
    }
    // Most significant byte first: 45292 is 0xB0EC and goes out as 00 00 B0 EC. The unsigned copy
    // keeps the bit pattern of negative values, so -7 becomes FF FF FF F9.
    Wire& Int(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
        return *this;
    }
    // A flag takes four bytes, not one: true is 00 00 00 01.
    Wire& Bool(bool value) { return Int(value ? 1 : 0); }
    Wire& Date(std::int32_t days, std::int32_t milliseconds) { return Int(days).Int(milliseconds); }
    // The length counts bytes and no terminator follows: "br" is 00 00 00 02 62 72, and an empty
    // text is just four zero bytes.
    Wire& Text(const std::string& text) {
        Int(static_cast<std::int32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A double as eight little-endian bytes.
    Wire& LittleEndianDouble(double value) {
        // The loop runs upwards, the reverse of Int, so the lowest byte comes first: -1.25 has the
        // bits 0xBFF4000000000000 and goes out as six zero bytes, then F4 BF.
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
        return *this;
    }
    // The head of every reply.
    Wire& Reply(std::int32_t status, const std::string& message) {
        return Int(status).Text(message);
    }
    // Refers to this object's own vector. In a chain such as Wire().Int(1).Get() the object dies
    // at the end of the full expression, so callers must copy the bytes or use them within that
    // expression, never keep the reference.
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

COleDateTime Date(int year, int month, int day, int hour = 0, int minute = 0) {
    return COleDateTime(year, month, day, hour, minute, 0);
}

// With the defaults this is an element as a caller passes it in, holding only its path; with a
// message and a status it is the outcome expected back.
CItemResult Item(const std::string& path, const std::string& message = "",
                 std::int32_t status = 0) {
    CItemResult item;
    item.path = path;
    item.message = message;
    item.status = status;
    return item;
}

// Unlike Item, the default message is already that of a success, so the short form serves as an
// expected outcome as well as an input.
COperationResultItem Operation(const std::string& name, std::int32_t status = 0,
                               const std::string& message = "Completed") {
    COperationResultItem item;
    item.itemName = name;
    item.status = status;
    item.message = message;
    return item;
}

// 2024-01-01 12:00 as days and milliseconds, and as one OLE value.
constexpr std::int32_t kNoonDays = 45292;
// 43200000, or 0x02932E00.
constexpr std::int32_t kNoonMs = 12 * 3600 * 1000;
// Half a day has an exact binary form, so tests may compare this value with plain equality.
constexpr double kNoonValue = 45292.5;

// Reads one request on the peer's end, answers it with the given body (sent as it
// stands, never compressed) and returns the request's bytes.
Bytes ServeOnce(ChannelPair& pair, const Bytes& reply) {
    // A failed receive gives back no bytes, which then differ from the request the caller expects,
    // so the failure shows there.
    if (pair.peerReceive.Receive(pair.peer) != kStatusSuccess) {
        return {};
    }
    Bytes request = pair.peerReceive.Body();
    pair.peerSend.Reset();
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning
    // Bytes does not allow.
    EXPECT_EQ(pair.peerSend.PutBytes(reply.data(), reply.size()), 0);
    EXPECT_EQ(pair.peerSend.Send(pair.peer, true), 0);
    return request;
}

// Runs the record as the session's worker would (dispatcher and thread entry) against a
// peer that answers with the given reply; returns the bytes the peer got.
Bytes RunAgainstPeer(SessionRequest& record, const Bytes& reply) {
    // The channels and buffers live only as long as this call, and the record keeps pointers to
    // them afterwards. A record can run again, since each run sets the three pointers anew, but it
    // must not touch its channel in between. The peer is started before the request, and its
    // result is collected before the pair is destroyed, because the peer's lambda refers to it.
    ChannelPair pair;
    record.channel = &pair.client;
    record.receiveBuffer = &pair.clientReceive;
    record.sendBuffer = &pair.clientSend;
    auto peer = test::RunPeer([&] { return ServeOnce(pair, reply); });
    RequestThreadProc(record);
    return test::PeerResult(peer, pair);
}

TEST(ItemRequests, BranchReadsItsDateAsALittleEndianDouble) {
    struct Case {
        const char* name;
        Bytes dateBytes;
        bool valid;
        // The value the date must hold; NaN where it only must not be noon.
        double value;
    };
    // NaN is only a marker here. It equals nothing, itself included, so the check below has to
    // find it with isnan and cannot compare against it.
    const double anythingButNoon = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"noon of 2024-01-01", Wire().LittleEndianDouble(kNoonValue).Get(), true, kNoonValue},
        {"a date before 1899-12-30", Wire().LittleEndianDouble(-1.25).Get(), true, -1.25},
        // The days-and-milliseconds form of noon, as every other reply carries a date.
        {"the two-int32 form yields another date", Wire().Date(kNoonDays, kNoonMs).Get(), true,
         anythingButNoon},
        // Not a date at all: marked invalid, so that nothing shows or shifts it.
        {"not a number", Wire().LittleEndianDouble(std::numeric_limits<double>::quiet_NaN()).Get(),
         false, 0},
        {"past the calendar", Wire().LittleEndianDouble(1e12).Get(), false, 0},
    };
    for (const Case& c : cases) {
        BranchRequest record;
        record.itemPath = "$/Proj/a.txt";
        record.comment = "split";
        Bytes body = Wire().Reply(0, "Completed").Get();
        body.insert(body.end(), c.dateBytes.begin(), c.dateBytes.end());
        // A number behind the date shows how many bytes the date took: if the reader used more or
        // fewer than eight, the value would not come out as -7. This matters for the invalid dates
        // too, which must still be consumed in full.
        const Bytes tail = Wire().Int(-7).Get();
        body.insert(body.end(), tail.begin(), tail.end());

        const Bytes sent = RunAgainstPeer(record, body);
        EXPECT_EQ(sent, Wire().Byte(18).Text("$/Proj/a.txt").Text("split").Get()) << c.name;
        EXPECT_EQ(record.result.status, 0) << c.name << ": " << record.result.message;
        EXPECT_EQ(record.value, -7) << c.name;
        EXPECT_EQ(record.date.IsValid(), c.valid) << c.name;
        if (!c.valid) {
            continue;
        }
        // Two int32 fill eight bytes as well, so this reply has the right length and only its date
        // is off. The bytes 00 00 B0 EC 02 93 2E 00 read from the low end make a double with 00 2E
        // on top, a number very close to zero instead of 45292.5.
        if (std::isnan(c.value)) {
            EXPECT_NE(record.date.GetValue(), kNoonValue) << c.name;
        } else {
            EXPECT_EQ(record.date.GetValue(), c.value) << c.name;
        }
    }
}

// Replies that break off or claim more than they hold end the request with 12008, and
// every result slot keeps what the caller had put there.
TEST(ItemRequests, AMalformedReplyFailsCleanlyAndChangesNothing) {
    // The old values differ from those of a fresh entry, so a slot that was merely reset to its
    // defaults is noticed as well as one filled from the reply.
    CFileHistoryEntry oldEntry;
    oldEntry.version = 9;
    oldEntry.user = "kept";
    CProjectHistoryEntry oldProjectEntry;
    oldProjectEntry.itemPath = "$/kept";
    oldProjectEntry.version = 9;
    const CItemResult oldItem = Item("$/Proj/a.txt", "before", 42);
    CRecoverItem oldRecover;
    oldRecover.path = "$/Proj/gone.txt";
    oldRecover.callerValue = 5;
    oldRecover.text = "before";

    // make puts the caller's values into a record and hands it out, and unchanged checks that they
    // are still there after the run. Both refer to the records declared below, which therefore
    // have to outlive the list of cases.
    struct Case {
        const char* name;
        std::function<SessionRequest*()> make;
        Bytes reply;
        std::function<void()> unchanged;
    };
    FileHistoryRequest fileHistory;
    ProjectHistoryRequest projectHistory;
    DeleteRequest deletion;
    PurgeRequest purge;
    RecoverRequest recover;
    CreateProjectRequest create;
    BranchRequest branch;
    PinRequest pin;

    // The same record serves several cases, so its result and contents are set afresh each time.
    // The flag starts as false because two of the replies carry true before the bad count: a flag
    // stored before the whole reply was read would show.
    const auto fileHistoryRecord = [&] {
        fileHistory.result = {};
        fileHistory.entries = {oldEntry};
        fileHistory.flag = false;
        return static_cast<SessionRequest*>(&fileHistory);
    };
    const auto fileHistoryKept = [&] {
        EXPECT_EQ(fileHistory.entries, CFileHistoryEntryArray{oldEntry});
        EXPECT_FALSE(fileHistory.flag);
    };
    // No flag here: in this reply the count follows the head directly.
    const auto projectHistoryRecord = [&] {
        projectHistory.result = {};
        projectHistory.entries = {oldProjectEntry};
        return static_cast<SessionRequest*>(&projectHistory);
    };
    const auto projectHistoryKept = [&] {
        EXPECT_EQ(projectHistory.entries, CProjectHistoryEntryArray{oldProjectEntry});
    };
    // One project-history entry of empty texts: the smallest an entry can be.
    const auto emptyProjectEntry = [](Wire& wire) {
        // That is 40 bytes: seven int32 for the empty texts, the flag and the number would be 28
        // without the last text, which makes 32, and the date adds 8. The counts in the two cases
        // below are chosen against this size.
        wire.Text("")
            .Bool(false)
            .Int(1)
            .Text("")
            .Date(kNoonDays, 0)
            .Text("")
            .Text("")
            .Text("")
            .Text("");
    };

    std::vector<Case> cases;
    // The largest int32, in a reply that ends right after it. The count has to be checked against
    // the bytes left before it is used to size anything.
    cases.push_back({"file history count far past the frame", fileHistoryRecord,
                     Wire().Reply(0, "Completed").Bool(true).Int(0x7FFFFFFF).Get(),
                     fileHistoryKept});
    // Below zero, so a check for counts that are too large does not catch it while the number is
    // signed, and as an unsigned size it would be huge.
    cases.push_back({"file history negative count", fileHistoryRecord,
                     Wire().Reply(0, "Completed").Bool(true).Int(-1).Get(), fileHistoryKept});
    cases.push_back({"file history without its flag", fileHistoryRecord,
                     Wire().Reply(0, "Completed").Get(), fileHistoryKept});
    {
        Wire reply;
        // Two entries need at least 80 bytes, but only 40 follow, so the count alone already shows
        // that the reply cannot hold them.
        reply.Reply(0, "Completed").Int(2);
        emptyProjectEntry(reply);
        cases.push_back({"project history count one past the frame", projectHistoryRecord,
                         reply.Get(), projectHistoryKept});
    }
    {
        // The count fits the smallest entries, but the first entry's texts use the room.
        Wire reply;
        // After the count come 74 bytes of path, 4 of flag, 4 of version and 5 of user, 87 in all.
        // That is more than the 80 two smallest entries need, so a check of the count passes and
        // the reply only runs out at the first entry's date.
        reply.Reply(0, "Completed").Int(2).Text(std::string(70, 'x')).Bool(false).Int(1).Text("u");
        cases.push_back({"project history entries that run out", projectHistoryRecord, reply.Get(),
                         projectHistoryKept});
    }
    // This reply carries no count of its own: the number of elements follows from the request. Two
    // were sent and one is answered, and the first item must not change either, although its
    // element is complete.
    cases.push_back({"delete answers one item of two",
                     [&] {
                         deletion.result = {};
                         deletion.items = {oldItem, oldItem};
                         return static_cast<SessionRequest*>(&deletion);
                     },
                     Wire().Reply(0, "Completed").Int(0).Text("Completed").Get(),
                     [&] {
                         EXPECT_EQ(deletion.items, (CItemResultArray{oldItem, oldItem}));
                     }});
    // The element's status is there, and its message announces 50 bytes of which none follow.
    cases.push_back({"purge message cut short",
                     [&] {
                         purge.result = {};
                         purge.items = {oldItem};
                         return static_cast<SessionRequest*>(&purge);
                     },
                     Wire().Reply(0, "Completed").Int(0).Int(50).Get(),
                     [&] { EXPECT_EQ(purge.items, CItemResultArray{oldItem}); }});
    // Only the days arrive; the milliseconds that complete the date are missing.
    cases.push_back({"recover date cut in half",
                     [&] {
                         recover.result = {};
                         recover.items = {oldRecover};
                         return static_cast<SessionRequest*>(&recover);
                     },
                     Wire().Reply(0, "Completed").Int(kNoonDays).Get(),
                     [&] { EXPECT_EQ(recover.items, CRecoverItemArray{oldRecover}); }});
    // The head reports success, yet the one element owed for the one project sent is absent, so
    // status 0 must not be passed on.
    cases.push_back(
        {"create project without its elements",
         [&] {
             create.result = {};
             create.items = {Operation("$/New")};
             return static_cast<SessionRequest*>(&create);
         },
         Wire().Reply(0, "Completed").Get(),
         [&] { EXPECT_EQ(create.items, COperationResultItemArray{Operation("$/New")}); }});
    // Four bytes are enough for an int32 but not for the eight of a branch date, and the number
    // behind the date is missing too. Both outputs hold values of their own beforehand.
    cases.push_back({"branch date of four bytes",
                     [&] {
                         branch.result = {};
                         branch.date = Date(2020, 1, 1);
                         branch.value = 3;
                         return static_cast<SessionRequest*>(&branch);
                     },
                     Wire().Reply(0, "Completed").Int(1).Get(),
                     [&] {
                         EXPECT_EQ(branch.date, Date(2020, 1, 1));
                         EXPECT_EQ(branch.value, 3);
                     }});
    cases.push_back({"pin reply without its date",
                     [&] {
                         pin.result = {};
                         pin.date = Date(2020, 1, 1);
                         return static_cast<SessionRequest*>(&pin);
                     },
                     Wire().Reply(0, "Completed").Get(),
                     [&] { EXPECT_EQ(pin.date, Date(2020, 1, 1)); }});

    // make runs directly before each request, so what one case leaves in a shared record does not
    // reach the next.
    for (const Case& c : cases) {
        SessionRequest* record = c.make();
        RunAgainstPeer(*record, c.reply);
        // The head of these replies says status 0 and "Completed"; the error has to replace that,
        // with a text of its own.
        EXPECT_EQ(record->result.status, kStatusThreadOrBufferError) << c.name;
        EXPECT_FALSE(record->result.message.empty()) << c.name;
        c.unchanged();
    }
}

// Empty lists go out as a count of 0, and the reply holds nothing after its head.
TEST(ItemRequests, EmptyListsSendACountOfZero) {
    // One reply serves all four commands, since their elements come without a count and an empty
    // request is owed none.
    const Bytes reply = Wire().Reply(0, "Completed").Get();
    DeleteRequest deletion;
    // Set to true so that the flag can be told from the count of 0 after it: the request is 05,
    // then 00 00 00 01, then 00 00 00 00.
    deletion.destroyPermanently = true;
    EXPECT_EQ(RunAgainstPeer(deletion, reply), Wire().Byte(5).Bool(true).Int(0).Get());
    EXPECT_EQ(deletion.result.status, 0) << deletion.result.message;

    PurgeRequest purge;
    EXPECT_EQ(RunAgainstPeer(purge, reply), Wire().Byte(32).Int(0).Get());
    EXPECT_EQ(purge.result.status, 0) << purge.result.message;

    RecoverRequest recover;
    EXPECT_EQ(RunAgainstPeer(recover, reply), Wire().Byte(7).Int(0).Get());
    EXPECT_EQ(recover.result.status, 0) << recover.result.message;

    CreateProjectRequest create;
    // The comment goes out ahead of the count, here as 00 00 00 01 63.
    create.comment = "c";
    EXPECT_EQ(RunAgainstPeer(create, reply), Wire().Byte(4).Text("c").Int(0).Get());
    EXPECT_EQ(create.result.status, 0) << create.result.message;
}

// The store behind the per-command table: one file or project per row, so the rows do not
// disturb each other. Every date is fixed, the server's clock too.
constexpr char kFixture[] = R"({
  "users": {"alice": "pw"},
  "databases": {"Main": {
    "projects": [{"path": "$/Proj/Sub", "date": "2024-01-01T00:00:00"},
                 {"path": "$/Other", "date": "2024-01-01T00:00:00"},
                 {"path": "$/Web", "date": "2024-01-01T00:00:00"},
                 {"path": "$/Hist", "date": "2024-01-05T00:00:00", "user": "alice",
                  "comment": "made"}],
    "files": {
      "$/Proj/a.txt": {"versions": [{"text": "a1", "date": "2024-01-01T00:00:00"},
                                    {"text": "a2", "date": "2024-03-01T00:00:00"}]},
      "$/Proj/b.txt": {"text": "b", "date": "2024-01-02T00:00:00"},
      "$/Proj/c.txt": {"text": "c", "date": "2024-01-02T00:00:00"},
      "$/Proj/d.txt": {"text": "d", "date": "2024-01-02T00:00:00"},
      "$/Proj/e.txt": {"versions": [{"text": "e1", "date": "2024-01-10T00:00:00"},
                                    {"text": "e2", "date": "2024-04-01T06:00:00"}]},
      "$/Proj/f.txt": {"text": "f", "date": "2024-01-02T00:00:00"},
      "$/Proj/s.txt": {"text": "s", "date": "2024-01-02T00:00:00"},
      "$/Proj/old.txt": {"text": "old", "date": "2024-01-02T00:00:00"},
      "$/Proj/gone.txt": {"text": "gone", "date": "2024-01-02T00:00:00"},
      "$/Proj/h.txt": {"versions": [
          {"text": "h1", "user": "alice", "comment": "one", "date": "2024-01-01T00:00:00"},
          {"text": "h2", "user": "admin", "comment": "two", "date": "2024-03-01T12:00:00"}]},
      "$/Hist/k.txt": {"text": "k", "user": "alice", "comment": "kay",
                       "date": "2024-01-06T00:00:00"}},
    "shares": {"$/Other/e.txt": {"source": "$/Proj/e.txt", "pinned": 1,
                                 "date": "2024-01-11T00:00:00"},
               "$/Other/s.txt": {"source": "$/Proj/s.txt", "date": "2024-01-03T00:00:00"}},
    "labels": {"$/Proj/h.txt": [{"label": "L1", "comment": "first label", "user": "alice",
                                 "date": "2024-02-01T00:00:00"}]},
    "web_projects": {"$/Web": "/srv/web"},
    "deleted": [{"path": "$/Proj/old.txt", "date": "2024-01-03T00:00:00"},
                {"path": "$/Proj/gone.txt", "date": "2024-01-03T00:00:00"}]}}})";

// The server's clock, and the session's zone: local time runs eight hours (a third of a
// day) ahead of the server's.
constexpr char kServerNow[] = "2024-05-01T00:00:00";
// As a fraction of a day this is 8/24, which has no exact binary form, so shifted dates are
// compared with a tolerance and not for equality.
constexpr float kZoneHours = 8.0F;

// Writes the store into the given folder and starts the server's clock at kServerNow, so the dates
// that commands hand out are known beforehand. Faults are optional and make the server misbehave
// for chosen commands.
test::TestServerOptions FixtureServer(const test::TempDir& folder,
                                      std::vector<std::string> faults = {}) {
    test::TestServerOptions options;
    options.dataPath = folder.WriteFile("fixture.json", kFixture);
    options.extraArgs = {"--now", kServerNow};
    options.faults = std::move(faults);
    return options;
}

// Equal to the millisecond, and valid.
void ExpectMoment(const COleDateTime& actual, const COleDateTime& expected,
                  const std::string& what) {
    // Checked on its own, because the difference below says nothing useful about an invalid date.
    EXPECT_TRUE(actual.IsValid()) << what;
    // Dates count in days, and a day has 86400000 ms, so the limit is half a millisecond.
    EXPECT_LT(std::abs(actual - expected), 0.5 / 86400000.0)
        << what << ": " << actual.Format() << " is not " << expected.Format();
}

// The hexadecimal request bytes of the server's last log line of a code.
std::string LoggedRequestHex(const test::TestServer& server, int code) {
    // When there is nothing to return, the result is a text in parentheses. It can never equal a
    // string of hexadecimal digits, so the caller's comparison fails and prints the reason.
    const std::vector<std::string> lines = test::RequestLines(server, code);
    if (lines.empty()) {
        return "(no request " + std::to_string(code) + " logged)";
    }
    const std::string& line = lines.back();
    const std::string key = "\"raw\": \"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos) {
        return "(no raw bytes logged)";
    }
    const std::size_t from = start + key.size();
    // Takes everything up to the closing quote. Without one, find gives npos, the length becomes
    // huge, and substr stops at the end of the line.
    return line.substr(from, line.find('"', from) - from);
}

// Each test gets a server with a fresh store and a session logged in as alice. Derived classes
// change only Faults, and so run the same store against a server that refuses or spoils chosen
// commands.
class ItemSession : public ::testing::Test {
protected:
    void SetUp() override {
        // Built here and not in a constructor, because Faults is virtual: during the base class's
        // construction the call would not reach a derived class's version.
        m_server = std::make_unique<test::TestServer>(FixtureServer(m_folder, Faults()));
        // A fatal failure in SetUp skips the test body, so no test runs on a session that is not
        // logged in.
        ASSERT_EQ(test::ConnectAndLogin(m_session, *m_server, "alice", "pw").status, 0);
        m_session.SetTimeZoneOffset(kZoneHours);
    }
    virtual std::vector<std::string> Faults() const { return {}; }

    // Declared before the server and therefore destroyed after it, so the folder with the store is
    // still there while the server exists.
    test::TempDir m_folder;
    std::unique_ptr<test::TestServer> m_server;
    CQSTClientSession m_session;
    // Starts as true so that a call which never writes it is noticed: the tests expect false.
    bool m_cancelled = true;
    std::string m_message;
};

// One row per command: the client's request must be the exact bytes the server logged,
// and the reply must come back decoded, dates in local time.
TEST_F(ItemSession, EveryCommandSendsItsBytesAndDecodesItsReply) {
    // code finds the command's line in the server's log, request holds the bytes that line must
    // show, and run makes the call and checks what it returned.
    struct Row {
        const char* name;
        int code;
        Bytes request;
        std::function<void()> run;
    };
    const auto ok = [&](int status, const char* name) {
        EXPECT_EQ(status, 0) << name << ": " << m_message;
        EXPECT_FALSE(m_cancelled) << name;
    };
    // Takes a moment on the server's clock and adds a third of a day: local(2024, 2, 1) is
    // 2024-02-01 08:00. Expected dates can so be written as they stand in the store.
    const auto local = [](int year, int month, int day, int hour = 0) {
        return Date(year, month, day, hour) + static_cast<double>(kZoneHours) / 24.0;
    };

    // The rows run in order against one store, and many of them change it, so a new row needs
    // items that no other row depends on.
    const std::vector<Row> rows = {
        {"history of a file, filtered by date", 34,
         // From 2024-01-01 08:00 local is midnight on the server; "to" is 2024-02-10.
         Wire().Byte(34).Text("$/Proj/h.txt").Text("").Date(45292, 0).Date(45332, 0).Get(),
         [&] {
             // Set against the expected answer: the flag must turn to false, and the three entries
             // already in the array must give way to two.
             bool pinned = true;
             CFileHistoryEntryArray entries(3);
             const int status =
                 m_session.GetFileHistory("$/Proj/h.txt", pinned, entries, m_cancelled, m_message,
                                          "", Date(2024, 1, 1, 8), Date(2024, 2, 10, 8));
             ok(status, "34");
             EXPECT_FALSE(pinned) << "the file is not pinned";
             // Version 2 lies outside the range.
             ASSERT_EQ(entries.size(), 2u);
             // Newest first: the label, then version 1.
             EXPECT_EQ(entries[0].version, 1);
             // The label was set by alice as well; entries without a label leave that field empty,
             // as the next one shows.
             EXPECT_EQ(entries[0].user, "alice");
             ExpectMoment(entries[0].date, local(2024, 2, 1), "label date");
             EXPECT_EQ(entries[0].label, "L1");
             EXPECT_EQ(entries[0].labelComment, "first label");
             EXPECT_EQ(entries[0].comment, "");
             EXPECT_FALSE(entries[0].pinned);
             EXPECT_TRUE(entries[0].noVersion) << "a label has no version of its own";
             EXPECT_EQ(entries[1].version, 1);
             EXPECT_EQ(entries[1].user, "alice");
             EXPECT_EQ(entries[1].comment, "one");
             EXPECT_EQ(entries[1].label, "");
             EXPECT_FALSE(entries[1].pinned);
             EXPECT_FALSE(entries[1].noVersion);
             ExpectMoment(entries[1].date, local(2024, 1, 1), "version 1 date");
         }},
        {"history of a project with its files, by user, open range", 35,
         Wire()
             .Byte(35)
             .Text("$/Hist")
             .Bool(true)
             .Bool(false)
             .Text("alice")
             .Date(0, 0)
             .Date(0, 0)
             .Get(),
         [&] {
             // The entry already there must be replaced, not added to: three are expected, not
             // four.
             CProjectHistoryEntryArray entries(1);
             // The zero date (1899-12-30 local) leaves the range open; it is shifted too.
             const COleDateTime open;
             // A third of a day is eight hours, so the shift to the server's time takes both ends
             // from 08:00 back to 0 days and 0 ms, the zeros in the request above.
             const int status =
                 m_session.GetProjectHistory("$/Hist", true, false, entries, m_cancelled, m_message,
                                             "alice", open + 1.0 / 3, open + 1.0 / 3);
             ok(status, "35");
             ASSERT_EQ(entries.size(), 3u);
             struct Expected {
                 const char* item;
                 bool isProject;
                 int version;
                 const char* action;
                 const char* comment;
                 COleDateTime date;
             };
             // Newest first; the project's entry for the added file comes after the
             // file's own. None is a label entry, so none carries a label.
             const Expected expected[] = {
                 {"$/Hist", true, 2, "k.txt added", "kay", local(2024, 1, 6)},
                 {"$/Hist/k.txt", false, 1, "Created", "kay", local(2024, 1, 6)},
                 {"$/Hist", true, 1, "Created", "made", local(2024, 1, 5)},
             };
             for (std::size_t i = 0; i < 3; ++i) {
                 SCOPED_TRACE(i);
                 EXPECT_EQ(entries[i].itemPath, expected[i].item);
                 EXPECT_EQ(entries[i].isProject, expected[i].isProject);
                 EXPECT_EQ(entries[i].version, expected[i].version);
                 EXPECT_EQ(entries[i].user, "alice");
                 ExpectMoment(entries[i].date, expected[i].date, "entry date");
                 EXPECT_EQ(entries[i].action, expected[i].action);
                 EXPECT_EQ(entries[i].label, "");
                 EXPECT_EQ(entries[i].comment, expected[i].comment);
                 EXPECT_EQ(entries[i].labelComment, "");
             }
         }},
        {"create two projects, one under a missing parent", 4,
         Wire().Byte(4).Text("new").Int(2).Text("$/Proj/New").Text("$/Nope/X").Get(),
         [&] {
             // The first item comes in with status 5 and "old", so its success has to be written
             // over them. The old outcome is not part of the request.
             COperationResultItemArray items = {Operation("$/Proj/New", 5, "old"),
                                                Operation("$/Nope/X")};
             // The call as a whole succeeds although one project could not be made; that failure
             // shows only in its own element.
             ok(m_session.CreateProject(items, "new", m_cancelled, m_message), "4");
             ASSERT_EQ(items.size(), 2u);
             EXPECT_EQ(items[0], Operation("$/Proj/New", 0, "Completed"));
             EXPECT_EQ(items[1].itemName, "$/Nope/X");
             EXPECT_EQ(items[1].status, 1);
             EXPECT_NE(items[1].message, "Completed");
         }},
        {"delete one file, and a missing one", 5,
         Wire().Byte(5).Bool(false).Int(2).Text("$/Proj/c.txt").Text("$/Proj/none").Get(),
         [&] {
             // Status 9 and "x" are leftovers that the success must overwrite.
             CItemResultArray items = {Item("$/Proj/c.txt", "x", 9), Item("$/Proj/none")};
             ok(m_session.Delete(items, false, m_cancelled, m_message), "5");
             ASSERT_EQ(items.size(), 2u);
             EXPECT_EQ(items[0], Item("$/Proj/c.txt", "Completed", 0));
             EXPECT_EQ(items[1].status, 1);
             EXPECT_FALSE(items[1].message.empty());
         }},
        {"rename", 6, Wire().Byte(6).Text("$/Proj/b.txt").Text("b2.txt").Get(),
         [&] { ok(m_session.Rename("$/Proj/b.txt", "b2.txt", m_cancelled, m_message), "6"); }},
        {"recover", 7, Wire().Byte(7).Int(1).Text("$/Proj/old.txt").Get(),
         [&] {
             // callerValue does not travel: the request holds only the count and the path. The 77
             // has to survive while the fields around it are filled from the reply.
             CRecoverItem item;
             item.path = "$/Proj/old.txt";
             item.callerValue = 77;
             CRecoverItemArray items = {item};
             ok(m_session.Recover(items, m_cancelled, m_message), "7");
             ASSERT_EQ(items.size(), 1u);
             EXPECT_EQ(items[0].path, "$/Proj/old.txt");
             EXPECT_EQ(items[0].callerValue, 77);
             // The server stamps the recovery with its fixed clock, midnight on 2024-05-01, which
             // is 08:00 local.
             ExpectMoment(items[0].date, local(2024, 5, 1), "recovery date");
             EXPECT_EQ(items[0].number, 0);
             EXPECT_EQ(items[0].text, "Completed");
         }},
        {"share a file", 8,
         Wire().Byte(8).Text("$/Proj/d.txt").Text("$/Other").Bool(true).Text("sh").Get(),
         [&] {
             ok(m_session.Share("$/Proj/d.txt", "$/Other", true, "sh", m_cancelled, m_message),
                "8");
         }},
        {"share a project", 9,
         Wire().Byte(9).Text("$/Proj/Sub").Text("$/Other").Bool(false).Bool(true).Text("sp").Get(),
         [&] {
             ok(m_session.ShareProject("$/Proj/Sub", "$/Other", false, true, "sp", m_cancelled,
                                       m_message),
                "9");
         }},
        {"share a project as of a date, the date unshifted", 99,
         // 2024-02-15 12:00 goes out as it is: days 45337, half a day.
         Wire()
             .Byte(99)
             .Text("$/Proj")
             .Text("$/Copy")
             .Bool(false)
             .Int(3)
             .Date(45337, kNoonMs)
             .Bool(false)
             .Bool(true)
             .Text("v")
             .Get(),
         [&] {
             // The session shifts the dates of the history range but passes this one through:
             // shifted, noon would have gone out as 04:00.
             ok(m_session.ShareProjectByVersion("$/Proj", "$/Copy", false, 3, Date(2024, 2, 15, 12),
                                                false, true, "v", m_cancelled, m_message),
                "99");
         }},
        {"pin", 16, Wire().Byte(16).Text("$/Proj/a.txt").Int(1).Get(),
         [&] {
             COleDateTime date;
             // The date that comes back belongs to the pinned version, the first of two, and not
             // to the moment of pinning.
             ok(m_session.Pin("$/Proj/a.txt", 1, date, m_cancelled, m_message), "16");
             ExpectMoment(date, local(2024, 1, 1), "pinned version's date");
         }},
        {"unpin a shared file", 17, Wire().Byte(17).Text("$/Other/e.txt").Get(),
         [&] {
             COleDateTime date;
             // -1 is not an expected answer, so a state that was never stored is noticed.
             int state = -1;
             ok(m_session.Unpin("$/Other/e.txt", date, state, m_cancelled, m_message), "17");
             // The store pins this share to version 1. Once unpinned it follows the latest
             // version, dated 06:00 on the server and so 14:00 local.
             ExpectMoment(date, local(2024, 4, 1, 6), "latest version's date");
             EXPECT_EQ(state, 2) << "shared, no longer pinned";
         }},
        {"branch", 18, Wire().Byte(18).Text("$/Other/s.txt").Text("br").Get(),
         [&] {
             COleDateTime date;
             int state = -1;
             ok(m_session.Branch("$/Other/s.txt", "br", date, state, m_cancelled, m_message), "18");
             // The server's clock, not the date of the file, which the store puts at 2024-01-02.
             ExpectMoment(date, local(2024, 5, 1), "branch date");
             EXPECT_EQ(state, 0) << "a file of its own";
         }},
        {"move", 19, Wire().Byte(19).Text("$/Proj/f.txt").Text("$/Proj/Sub").Get(),
         [&] { ok(m_session.Move("$/Proj/f.txt", "$/Proj/Sub", m_cancelled, m_message), "19"); }},
        {"purge a deleted file, and one that is not deleted", 32,
         Wire().Byte(32).Int(2).Text("$/Proj/gone.txt").Text("$/Proj/a.txt").Get(),
         [&] {
             // Only the first path is in the store's list of deleted items. The other one exists
             // undeleted, so it is refused with status 1 while the call still returns 0.
             CItemResultArray items = {Item("$/Proj/gone.txt"), Item("$/Proj/a.txt")};
             ok(m_session.Purge(items, m_cancelled, m_message), "32");
             ASSERT_EQ(items.size(), 2u);
             EXPECT_EQ(items[0], Item("$/Proj/gone.txt", "Completed", 0));
             EXPECT_EQ(items[1].status, 1);
         }},
        {"label", 33, Wire().Byte(33).Text("$/Proj").Text("Rel").Text("lc").Get(),
         [&] {
             COleDateTime date;
             ok(m_session.Label("$/Proj", "Rel", "lc", date, m_cancelled, m_message), "33");
             // Like the branch date, the label's date is the server's clock moved to local time.
             ExpectMoment(date, local(2024, 5, 1), "label date");
         }},
        {"deploy", 48, Wire().Byte(48).Text("$/Web").Bool(true).Get(),
         [&] { ok(m_session.DeployWebProject("$/Web", true, m_cancelled, m_message), "48"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set back for each row, since the row before left it false and a call that does not write
        // it would otherwise pass.
        m_cancelled = true;
        row.run();
        // Compared after the call, when the request is in the log. Hexadecimal text on both sides
        // makes a mismatch readable.
        EXPECT_EQ(LoggedRequestHex(*m_server, row.code), test::ToHex(row.request));
        const std::vector<std::string> lines = test::RequestLines(*m_server, row.code);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        // Equal bytes say what was sent, not how the server took them, so its log line must also
        // be free of these two keys.
        EXPECT_EQ(lines.back().find("\"trailing\""), std::string::npos) << lines.back();
        EXPECT_EQ(lines.back().find("\"error\""), std::string::npos) << lines.back();
    }
}

// Each of these commands is answered with status 7 and "Denied".
class RefusingSession : public ItemSession {
protected:
    std::vector<std::string> Faults() const override {
        std::vector<std::string> faults;
        // These are the commands whose calls hand back a list, a date or a number. Rename, move,
        // deploy and the shares have no such output to protect. Each entry reads like
        // "status=16:7:Denied".
        for (const int code : {4, 5, 7, 16, 17, 18, 32, 33, 34, 35}) {
            faults.push_back("status=" + std::to_string(code) + ":7:Denied");
        }
        return faults;
    }
};

// A refusal is passed on with the server's text, and no output, list element or date
// changes: the dates in particular are not shifted.
TEST_F(RefusingSession, ARefusalLeavesEveryOutputAsTheCallerHadIt) {
    // Noon, so a shift by eight hours in either direction, to 20:00 or 04:00, would be noticed.
    const COleDateTime before = Date(2020, 6, 1, 12);
    const auto refused = [&](int status, const char* name) {
        EXPECT_EQ(status, 7) << name;
        EXPECT_EQ(m_message, "Denied") << name;
        EXPECT_FALSE(m_cancelled) << name;
    };

    // Status 3 and "mine" differ both from a success and from the refusal itself, so copying the
    // refusal into the elements would show.
    COperationResultItemArray operations = {Operation("$/Proj/X", 3, "mine")};
    refused(m_session.CreateProject(operations, "", m_cancelled, m_message), "4");
    EXPECT_EQ(operations, COperationResultItemArray{Operation("$/Proj/X", 3, "mine")});

    // Stays untouched as the reference; delete and purge each work on a copy of their own.
    const CItemResultArray items = {Item("$/Proj/c.txt", "mine", 3)};
    CItemResultArray deleted = items;
    refused(m_session.Delete(deleted, true, m_cancelled, m_message), "5");
    EXPECT_EQ(deleted, items);
    CItemResultArray purged = items;
    refused(m_session.Purge(purged, m_cancelled, m_message), "32");
    EXPECT_EQ(purged, items);

    CRecoverItem recoverItem;
    recoverItem.path = "$/Proj/old.txt";
    // Recover shifts the dates of its items after a success; after a refusal this one is still the
    // caller's and must keep its value.
    recoverItem.date = before;
    recoverItem.text = "mine";
    CRecoverItemArray recovered = {recoverItem};
    refused(m_session.Recover(recovered, m_cancelled, m_message), "7");
    EXPECT_EQ(recovered, CRecoverItemArray{recoverItem});

    // The same two variables pass through all four calls and are checked once at the end. A change
    // by any of them shows there, though not which call made it.
    COleDateTime date = before;
    int value = 5;
    refused(m_session.Pin("$/Proj/a.txt", 1, date, m_cancelled, m_message), "16");
    refused(m_session.Unpin("$/Other/e.txt", date, value, m_cancelled, m_message), "17");
    refused(m_session.Branch("$/Other/s.txt", "", date, value, m_cancelled, m_message), "18");
    refused(m_session.Label("$/Proj", "L", "", date, m_cancelled, m_message), "33");
    EXPECT_EQ(date, before);
    EXPECT_EQ(value, 5);

    CFileHistoryEntry fileEntry;
    // The array still holds the caller's entry after a refusal, so shifting the entries regardless
    // of the status would move this date.
    fileEntry.date = before;
    CFileHistoryEntryArray fileEntries = {fileEntry};
    // True, so that a reset to false on the way would be seen.
    bool flag = true;
    refused(m_session.GetFileHistory("$/Proj/h.txt", flag, fileEntries, m_cancelled, m_message, "",
                                     before, before),
            "34");
    EXPECT_EQ(fileEntries, CFileHistoryEntryArray{fileEntry});
    EXPECT_TRUE(flag);

    CProjectHistoryEntry projectEntry;
    // Given a date for the same reason as the file entry: it would give away a shift applied after
    // a refusal.
    projectEntry.date = before;
    CProjectHistoryEntryArray projectEntries = {projectEntry};
    refused(m_session.GetProjectHistory("$/Hist", true, true, projectEntries, m_cancelled,
                                        m_message, "", before, before),
            "35");
    EXPECT_EQ(projectEntries, CProjectHistoryEntryArray{projectEntry});
}

// Replies whose list claims more elements than the frame holds, or lacks its last
// per-item element.
class SpoilingSession : public ItemSession {
protected:
    std::vector<std::string> Faults() const override {
        // The histories, 34 and 35, carry a count that can be falsified. Delete and recover, 5 and
        // 7, carry none, so there the list itself is cut short.
        return {"bad-count=34", "bad-count=35:100", "short-list=5", "short-list=7"};
    }
};

TEST_F(SpoilingSession, AListThatDoesNotFitItsFrameFailsCleanly) {
    // The session must report the same error as the bare record does for a malformed reply, along
    // with some text.
    const auto malformed = [&](int status, const char* name) {
        EXPECT_EQ(status, kStatusThreadOrBufferError) << name;
        EXPECT_FALSE(m_message.empty()) << name;
    };
    CFileHistoryEntry fileEntry;
    // Marks the entry as the caller's, so an array replaced by one fresh entry is told apart from
    // the untouched one.
    fileEntry.comment = "mine";
    CFileHistoryEntryArray fileEntries = {fileEntry};
    bool flag = false;
    malformed(m_session.GetFileHistory("$/Proj/h.txt", flag, fileEntries, m_cancelled, m_message,
                                       "", COleDateTime(), COleDateTime()),
              "34");
    EXPECT_EQ(fileEntries, CFileHistoryEntryArray{fileEntry});
    EXPECT_FALSE(flag);

    // Two default entries: here a change in the number of entries, or any decoded text, gives a
    // change away.
    CProjectHistoryEntryArray projectEntries(2);
    malformed(m_session.GetProjectHistory("$/Hist", true, true, projectEntries, m_cancelled,
                                          m_message, "", COleDateTime(), COleDateTime()),
              "35");
    EXPECT_EQ(projectEntries, CProjectHistoryEntryArray(2));

    // With two items the first still gets a complete answer when the last is missing, and even
    // that one must not be stored.
    const CItemResultArray items = {Item("$/Proj/c.txt"), Item("$/Proj/d.txt")};
    CItemResultArray deleted = items;
    malformed(m_session.Delete(deleted, false, m_cancelled, m_message), "5");
    EXPECT_EQ(deleted, items);

    CRecoverItem recoverItem;
    recoverItem.path = "$/Proj/old.txt";
    CRecoverItemArray recovered = {recoverItem};
    malformed(m_session.Recover(recovered, m_cancelled, m_message), "7");
    EXPECT_EQ(recovered, CRecoverItemArray{recoverItem});

    // Each bad reply was read whole: the connection is still in step.
    COleDateTime date;
    EXPECT_EQ(m_session.Label("$/Proj", "After", "", date, m_cancelled, m_message), 0) << m_message;
    // One line for command 33 also shows that the label was sent once and not repeated.
    EXPECT_EQ(test::RequestLines(*m_server, 33).size(), 1u);
}

// One item refused among several: the request succeeds, and each item carries its own
// outcome.
class ItemRefusingSession : public ItemSession {
protected:
    std::vector<std::string> Faults() const override {
        // Each fault names the command, the item's path, the status and the text, as the expected
        // outcomes below show.
        return {"refuse-item=5:$/Proj/c.txt:9:Locked", "refuse-item=4:$/Proj/N2:10:No room"};
    }
};

TEST_F(ItemRefusingSession, ARefusedItemAmongSeveralCarriesItsOwnOutcome) {
    // The refused file stands in the middle. "Locked" is shorter than "Completed", so the last
    // item only comes out right if each text is read by its own length.
    CItemResultArray items = {Item("$/Proj/d.txt"), Item("$/Proj/c.txt"), Item("$/Proj/f.txt")};
    ASSERT_EQ(m_session.Delete(items, false, m_cancelled, m_message), 0) << m_message;
    EXPECT_EQ(items, (CItemResultArray{Item("$/Proj/d.txt", "Completed", 0),
                                       Item("$/Proj/c.txt", "Locked", 9),
                                       Item("$/Proj/f.txt", "Completed", 0)}));

    // The same for the other kind of list element; here the refused project is the last one.
    COperationResultItemArray projects = {Operation("$/Proj/N1"), Operation("$/Proj/N2")};
    ASSERT_EQ(m_session.CreateProject(projects, "", m_cancelled, m_message), 0) << m_message;
    EXPECT_EQ(projects, (COperationResultItemArray{Operation("$/Proj/N1"),
                                                   Operation("$/Proj/N2", 10, "No room")}));
}

}  // namespace
}  // namespace qst
