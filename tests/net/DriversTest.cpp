// The session's local-file helpers, operation progress, and the get, add, check-out and
// check-in drivers against the test server: per-file outcomes, the status lines, the
// progress ranges, cancel, and the requests each transaction puts on the wire.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"
#include "client/net/ClientSession.h"
#include "client/net/SessionFileHelpers.h"
#include "client/net/StoreFileScope.h"
#include "platform/DiskFile.h"
#include "tests/net/DriverTestHelpers.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/net/TransferTestHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using test::TempDir;
using test::TestServer;
using test::TestServerOptions;
using test::Wire;

// ---- Local-file helpers ---------------------------------------------------------------

// A file that lives only as a memory image of the store.
std::string MakeMemoryOnlyFile(const TempDir& folder, const std::string& name,
                               const std::string& bytes) {
    const std::string path = folder / name;
    CCachedFile file;
    // Opening through the store and closing again leaves the bytes as an image in memory and
    // nothing on disk. The image outlives this function, so the tests discard it when they are
    // done with it.
    StoreOpenFile(path, kOpenCreateWrite, file);
    file.Write(bytes.data(), bytes.size());
    file.Close();
    return path;
}

TEST(SessionFileHelpers, LocalFileQueriesAnswerForDiskMemoryAndMissingFiles) {
    TempDir folder;
    const std::string plain = folder.WriteFile("plain", "12345");
    const std::string readOnly = folder.WriteFile("locked", "ab");
    // Mode 0444 takes the write permission from everyone, which the helpers must report as
    // read-only.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    const std::string memory = MakeMemoryOnlyFile(folder, "memory", "held in memory");
    // Without this check the memory rows below could pass by reading an ordinary file from disk.
    ASSERT_FALSE(std::filesystem::exists(memory)) << "the image is not written yet";
    const std::string sub = folder / "sub";
    std::filesystem::create_directory(sub);

    struct Case {
        std::string name;
        std::string path;
        std::uint64_t size;
        bool exists;
        bool directory;
        bool readOnly;
    };
    const Case cases[] = {
        {"file on disk", plain, 5, true, false, false},
        {"read-only file", readOnly, 2, true, false, true},
        {"file held only in memory", memory, 14, true, false, false},
        {"folder", sub, 0, true, true, false},
        {"missing file", folder / "missing", 0, false, false, false},
        {"below a missing folder", folder / "none/x", 0, false, false, false},
    };
    for (const Case& c : cases) {
        // The size of a folder is not checked, so the 0 in its row has no meaning. The other
        // questions are asked for folders too.
        if (!c.directory) {
            EXPECT_EQ(CQSTClientSession::GetLocalFileSize(c.path), c.size) << c.name;
        }
        EXPECT_EQ(CQSTClientSession::LocalFileExists(c.path), c.exists) << c.name;
        EXPECT_EQ(CQSTClientSession::IsLocalDirectory(c.path), c.directory) << c.name;
        EXPECT_EQ(CQSTClientSession::IsLocalFileReadOnly(c.path), c.readOnly) << c.name;
        // The invalid value must come back for missing paths and only for them. A folder and a
        // memory image both have attributes.
        EXPECT_EQ(CQSTClientSession::GetLocalFileAttributes(c.path) == platform::kInvalidAttributes,
                  !c.exists)
            << c.name;
    }
    TryStoreDiscardFile(memory);
}

TEST(SessionFileHelpers, ReadOnlyChangesTouchOnlyTheirBit) {
    TempDir folder;
    // A memory image keeps whatever bits it is given, so the other bits can be watched.
    const std::string memory = MakeMemoryOnlyFile(folder, "memory", "x");
    CQSTClientSession::SetLocalFileAttributes(
        memory, platform::kAttributeHidden | platform::kAttributeArchive);
    // Setting the bit must add it to the hidden and archive bits, and clearing it below must give
    // back exactly those two. An implementation that wrote a fixed value would lose them.
    ASSERT_TRUE(CQSTClientSession::SetLocalFileReadOnly(memory, true));
    EXPECT_EQ(CQSTClientSession::GetLocalFileAttributes(memory), platform::kAttributeHidden |
                                                                     platform::kAttributeArchive |
                                                                     platform::kAttributeReadOnly);
    ASSERT_TRUE(CQSTClientSession::SetLocalFileReadOnly(memory, false));
    EXPECT_EQ(CQSTClientSession::GetLocalFileAttributes(memory),
              platform::kAttributeHidden | platform::kAttributeArchive);
    TryStoreDiscardFile(memory);

    // Read-only exactly when both flags are 0.
    const std::string disk = folder.WriteFile("disk", "y");
    struct Case {
        int first;
        int second;
        bool readOnly;
    };
    // Starts and ends with 0, 0, so the file goes from read-only to writable and back. This shows
    // that the second change to read-only works on a file that was released before.
    for (const Case& c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}, Case{1, 1, false},
                          Case{0, 0, true}}) {
        EXPECT_TRUE(CQSTClientSession::ApplyReadOnlyState(disk, c.first, c.second));
        EXPECT_EQ(CQSTClientSession::IsLocalFileReadOnly(disk), c.readOnly)
            << c.first << "," << c.second;
    }
    // A missing file gives false and no exception, so a caller has to look at the result.
    EXPECT_FALSE(CQSTClientSession::SetLocalFileReadOnly(folder / "missing", true));
}

TEST(SessionFileHelpers, ForceDeleteAndDiscardNeverThrow) {
    TempDir folder;
    const std::string locked = folder.WriteFile("locked", "z");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    // The file is read-only and must go all the same. The call for a missing file below must pass
    // silently, since an exception would end the test.
    CQSTClientSession::ForceDeleteLocalFile(locked);
    EXPECT_FALSE(std::filesystem::exists(locked));
    CQSTClientSession::ForceDeleteLocalFile(folder / "missing");

    const std::string memory = MakeMemoryOnlyFile(folder, "memory", "unsaved");
    // One path has an image and the other was not created at all; the second must not disturb the
    // first.
    CQSTClientSession::DiscardCachedFiles({memory, folder / "never-there"});
    EXPECT_FALSE(StoreHasImage(memory));
    // The bytes existed only in the image, so discarding it removes the file altogether and the
    // unsaved text is lost.
    EXPECT_FALSE(CQSTClientSession::LocalFileExists(memory));
}

TEST(SessionFileHelpers, CreateLocalFolderMakesParentsAndReports30007) {
    TempDir folder;
    const std::string file = folder.WriteFile("file", "in the way");
    struct Case {
        std::string name;
        std::string path;
        int status;
        bool folderAfter;
    };
    // The rows depend on their order: the existing folder a/b in the third row was made by the
    // second.
    const Case cases[] = {
        {"the root is left alone", "/", 0, true},
        {"missing parents are made", folder / "a/b/c", 0, true},
        {"an existing folder", folder / "a/b", 0, true},
        {"a trailing slash", folder / "d/", 0, true},
        {"a file in the way", file, kStatusCreateFolderFailed, false},
        {"a file as a parent", file + "/sub", kStatusCreateFolderFailed, false},
        {"no path at all", "", kStatusCreateFolderFailed, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CQSTClientSession::CreateLocalFolder(c.path), c.status) << c.name;
        // The empty path names nothing to look at afterwards, so only its status is checked.
        if (!c.path.empty()) {
            EXPECT_EQ(std::filesystem::is_directory(c.path), c.folderAfter) << c.name;
        }
    }
}

TEST(SessionFileHelpers, FileTimeOptionSetsAndReturnsTheChosenTime) {
    TempDir folder;
    const std::string path = folder.WriteFile("fetched", "body");
    platform::FileTime first = 0;
    platform::FileTime second = 0;
    ASSERT_TRUE(
        platform::OleDateTimeToFileTime(platform::COleDateTime(2024, 1, 2, 3, 4, 5), first));
    ASSERT_TRUE(
        platform::OleDateTimeToFileTime(platform::COleDateTime(2023, 6, 7, 8, 9, 10), second));
    platform::FileTime untouched = 0;
    ASSERT_TRUE(
        platform::OleDateTimeToFileTime(platform::COleDateTime(2020, 1, 1, 0, 0, 0), untouched));

    struct Case {
        int option;
        // 0: now.
        platform::FileTime expected;
        platform::FileTime fileAfter;
    };
    // Option 1 sets and returns the first time, option 2 the second. Option 7 stands for an
    // unknown value: it returns the first time but leaves the file's own time alone. The zeros in
    // the last row mark the current time, which cannot be written down beforehand.
    for (const Case& c : {Case{1, first, first}, Case{2, second, second}, Case{7, first, untouched},
                          Case{0, 0, 0}}) {
        // Resets the stamp before each case. Otherwise the row in which the file must stay
        // untouched could not be told from one that kept the stamp of the row before.
        StoreSetFileTime(path, untouched);
        const auto before = platform::COleDateTime::GetCurrentTime();
        const platform::COleDateTime returned =
            CQSTClientSession::ApplyFileTimeOption(path, first, second, c.option);
        const platform::FileTime fileTime = StoreGetFileTime(path);
        if (c.expected == 0) {
            // These dates count in days, so 5.0 / 86400 allows five seconds between taking the
            // time and the call.
            EXPECT_LE(std::abs(returned - before), 5.0 / 86400) << "option 0 returns now";
            EXPECT_LE(std::abs(platform::FileTimeToOleDateTime(fileTime) - before), 5.0 / 86400);
            // The exact comparisons below need a known time and do not apply to the current one.
            continue;
        }
        EXPECT_EQ(returned, platform::FileTimeToOleDateTime(c.expected)) << c.option;
        EXPECT_EQ(fileTime, c.fileAfter) << c.option;
    }
    // A file that cannot take the time still gets the answer.
    EXPECT_EQ(CQSTClientSession::ApplyFileTimeOption(folder / "missing", first, second, 2),
              platform::FileTimeToOleDateTime(second));
}

TEST(SessionFileHelpers, LocalDatesOfFileTimes) {
    TempDir folder;
    const std::string memory = MakeMemoryOnlyFile(folder, "memory", "m");
    // The 789 milliseconds show that setting and reading the time loses nothing down to the
    // millisecond.
    const platform::COleDateTime when(2022, 2, 3, 4, 5, 6, 789);
    CQSTClientSession::SetLocalFileTime(memory, when);
    EXPECT_EQ(CQSTClientSession::GetLocalFileTime(memory), when) << "the image takes the time";
    TryStoreDiscardFile(memory);

    const auto now = platform::COleDateTime::GetCurrentTime();
    EXPECT_LE(std::abs(CQSTClientSession::GetLocalFileTime(folder / "missing") - now), 5.0 / 86400)
        << "a missing file answers now";
    // Every bit of the time is set, a value that no calendar date can express; the conversion must
    // fall back to the current time and not fail.
    EXPECT_LE(std::abs(MakeLocalDate(~platform::FileTime{0}) - now), 5.0 / 86400)
        << "a time past the calendar answers now";
    platform::FileTime known = 0;
    ASSERT_TRUE(platform::OleDateTimeToFileTime(when, known));
    // Converting to a file time and back must give an equal date, milliseconds included.
    EXPECT_EQ(MakeLocalDate(known), when);
}

TEST(SessionFileHelpers, LocalTargetPathsMustEndInAFileNameAndNotStepOut) {
    struct Case {
        std::string path;
        bool accepted;
    };
    // Dots are refused only as a whole path component, so .hidden and a..b pass while /./ and /../
    // do not. A doubled slash is accepted. The row with the zero byte gives its length, 11,
    // because a plain C string would end at that byte and look like the valid path /work/p/a.
    const Case cases[] = {
        {"/work/p/a.txt", true},
        {"/work/p/.hidden", true},
        {"/work//p/a.txt", true},
        {"relative/a..b", true},
        {"", false},
        {"/work/p/", false},
        {"/work/p/.", false},
        {"/work/p/..", false},
        {"/work/p/../../etc/passwd", false},
        {"/work/./p/a.txt", false},
        {"/work/p/a\\b", false},
        {std::string("/work/p/a\0b", 11), false},
        {"/work/p/line\nbreak", false},
        {"/work/p\x7f/a", false},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CheckLocalTargetPath(c.path, message), c.accepted) << c.path;
        if (!c.accepted) {
            EXPECT_NE(message.find("The file cannot be written to"), std::string::npos);
            // One of the refused paths contains a line break itself, so the message cannot simply
            // repeat the path as it came.
            EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
        }
    }
}

// ---- The drivers against the test server ---------------------------------------------------

// Files to get, to check out and to check in; one of them another user holds.
std::string DriverFixture() {
    // 3 MiB, large enough that a slowed transfer is still under way when a test cancels it. The
    // letter needs no escaping inside the JSON text.
    const std::string big(3 << 20, 'w');
    return R"({
  "users": {"admin": "admin", "bob": "b"},
  "databases": {"Main": {
    "projects": ["$/P"],
    "files": {
      "$/P/a.txt": {"versions": [{"text": "alpha", "date": "2024-01-10T00:00:00",
                                  "modified": "2023-12-24T10:00:00"}]},
      "$/P/b.txt": "bravo",
      "$/P/c.txt": "charlie",
      "$/P/big.bin": ")" +
           big + R"(",
      "$/P/co1.txt": "one",
      "$/P/co2.txt": "two",
      "$/P/held.txt": {"text": "held", "checkouts": [{"user": "bob"}]},
      "$/P/ci1.txt": {"text": "ci one", "checkouts": [{"user": "admin"}]},
      "$/P/ci2.txt": {"text": "ci two", "checkouts": [{"user": "admin"}]},
      "$/P/ci3.txt": {"text": "ci three", "checkouts": [{"user": "admin"}]},
      "$/P/taken.txt": "taken"}}}})";
}

class DriverTest : public ::testing::Test {
protected:
    // Each test starts its own server with the faults it needs and logs in at once. The login is
    // therefore already in the request log, and a test that counts logins must take the number
    // after this call.
    void Start(std::vector<std::string> faults = {}) {
        TestServerOptions options;
        options.dataPath = m_data.WriteFile("fixture.json", DriverFixture());
        // The server gets a fixed current time, so its dates do not depend on the day the tests
        // run.
        options.extraArgs = {"--now", "2024-05-01T00:00:00"};
        options.faults = std::move(faults);
        m_server = std::make_unique<TestServer>(std::move(options));
        const auto login = test::ConnectAndLogin(m_session, *m_server);
        ASSERT_EQ(login.status, 0) << login.message;
    }

    // Without a local path the file goes into the test's own folder under its server name. A test
    // passes a path when it needs a second copy or a path that must be refused.
    CGetFileItem GetItem(const std::string& name, const std::string& local = {}) const {
        CGetFileItem item;
        item.serverPath = "$/P/" + name;
        item.localPath = local.empty() ? m_files / name : local;
        return item;
    }
    std::vector<std::string> Requests(int code) const {
        return test::RequestLines(*m_server, code);
    }
    // The raw bytes of the last request of a code.
    std::string LastRaw(int code) const {
        const auto lines = Requests(code);
        // Gives an empty string when no such request was logged. The comparison in the test then
        // fails normally, where back() on an empty list would be undefined.
        return lines.empty() ? std::string() : test::LogField(lines.back(), "raw");
    }
    // Waits for a message that gets no reply to be logged (the closing 0).
    bool WaitForRequest(int code, std::size_t count = 1) const {
        // The comma after the code makes the match exact: without it, a search for code 6 would
        // also find 64 and 65.
        return test::WaitForLog(
            *m_server, {"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","},
            count);
    }

    // Members are destroyed in reverse order, so the server stops first, then the session goes,
    // and the folders both of them use are removed last.
    TempDir m_data;
    TempDir m_files;
    test::RecordingSession m_session;
    std::unique_ptr<TestServer> m_server;
    bool m_cancelled = false;
    std::string m_message;
};

// Progress as the driver must report it: the first value, then values inside the body
// range in order, then the end of that range (when given), then 100.
void ExpectProgress(const std::vector<int>& progress, int first, int bodiesEnd) {
    // The check of the last value but one below needs at least two reports, so this one has to end
    // the function when it fails.
    ASSERT_GE(progress.size(), 2U);
    EXPECT_EQ(progress.front(), first);
    EXPECT_EQ(progress.back(), 100);
    // Sorted allows repeated values but no step back, which covers every report between the first
    // and the last.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // With an end of 100 the bodies run up to the final report and there is no separate value
    // before it. For a check-out the end is 95, so the last two reports must be 95 and 100.
    if (bodiesEnd != 100) {
        EXPECT_EQ(progress[progress.size() - 2], bodiesEnd);
    }
}

TEST_F(DriverTest, AGetFailsFilesOneByOneAndFetchesTheRest) {
    Start({"refuse-item=38:$/P/b.txt:7:Not for you", "close-mid-body=65@2"});
    m_files.WriteFile("c.txt", "my own copy");
    // Each item meets a different fate: a.txt arrives, b.txt is refused when the get is opened,
    // c.txt at list position 2 loses its body midway, and the last has a local path that may not
    // be written to.
    CGetFileItemArray items = {GetItem("a.txt"), GetItem("b.txt"), GetItem("c.txt"),
                               GetItem("a.txt", m_files / "sub/..")};
    // The call as a whole returns 0 although three of four files failed. A caller has to read each
    // item's result code.
    ASSERT_EQ(m_session.GetFileWithProgress(items, 0, 1, m_cancelled, m_message), 0) << m_message;
    EXPECT_FALSE(m_cancelled);

    EXPECT_EQ(items[0].resultCode, 0) << items[0].resultMessage;
    EXPECT_EQ(test::ReadFile(items[0].localPath), "alpha");
    EXPECT_EQ(items[1].resultCode, 7);
    EXPECT_EQ(items[1].resultMessage, "Not for you");
    EXPECT_EQ(items[2].resultCode, kStatusFileNotArrived);
    EXPECT_FALSE(items[2].resultMessage.empty());
    EXPECT_EQ(test::ReadFile(items[2].localPath), "my own copy") << "a failed body changes nothing";
    // The path is refused on the client's side, before any body is asked for, and the message
    // names the path so that the user can find it.
    EXPECT_EQ(items[3].resultCode, kStatusPathNotFound);
    EXPECT_NE(items[3].resultMessage.find("sub/.."), std::string::npos);

    const CRequestResultArray refused = m_session.LinesStarting("Getting $/P/");
    ASSERT_GE(refused.size(), 2U);
    EXPECT_EQ(refused[0].status, 0);
    // The two refusals read differently: this one names the server because it came from there,
    // while the one for the local path does not.
    EXPECT_EQ(refused[0].message, "Getting $/P/b.txt from VSS server : Not for you");
    EXPECT_EQ(refused[1].message, "Getting $/P/a.txt : " + items[3].resultMessage);
    // The pool asked for the two bodies the server prepared and the path allowed.
    EXPECT_EQ(Requests(65).size(), 2U);
    EXPECT_TRUE(WaitForRequest(0)) << "the closing message";
    // The get gives its bodies the whole range from 20 to 100, so no separate end of the bodies is
    // checked.
    ExpectProgress(m_session.Progress(), 20, 100);
}

TEST_F(DriverTest, OnlyTheCurrentTimeModeMakesTheDriverStampTheFile) {
    Start();
    platform::FileTime modified = 0;
    platform::FileTime checkedIn = 0;
    ASSERT_TRUE(
        platform::OleDateTimeToFileTime(platform::COleDateTime(2023, 12, 24, 10, 0, 0), modified));
    ASSERT_TRUE(
        platform::OleDateTimeToFileTime(platform::COleDateTime(2024, 1, 10, 0, 0, 0), checkedIn));
    struct Case {
        int mode;
        // 0: the time of the get.
        platform::FileTime expected;
    };
    // Mode 0 stamps the file with the time of the get, mode 1 with the modified time and mode 2
    // with the date of the version. Both dates come from the entry of a.txt in the fixture.
    for (const Case& c : {Case{0, 0}, Case{1, modified}, Case{2, checkedIn}}) {
        // Every mode writes to a new file, a0 to a2, so a stamp left by an earlier mode cannot
        // pass for the right one.
        CGetFileItemArray items = {GetItem("a.txt", m_files / ("a" + std::to_string(c.mode)))};
        // Taken before the get so that the stamp can be enclosed between two readings of the
        // clock. The slack of 10000 below covers what the date drops beneath a millisecond.
        const platform::FileTime before = platform::GetCurrentFileTime();
        ASSERT_EQ(m_session.GetFileWithProgress(items, 0, c.mode, m_cancelled, m_message), 0);
        ASSERT_EQ(items[0].resultCode, 0) << items[0].resultMessage;
        const platform::FileTime stamped = StoreGetFileTime(items[0].localPath);
        if (c.expected == 0) {
            // Milliseconds: the stamp goes through a date.
            EXPECT_GE(stamped + 10000, before) << "mode 0";
            EXPECT_LE(stamped, platform::GetCurrentFileTime()) << "mode 0";
        } else {
            EXPECT_EQ(stamped, c.expected) << "mode " << c.mode;
        }
    }
}

TEST_F(DriverTest, ACancelWhileBodiesMoveEndsTheGetAndTheNextRequestReconnects) {
    Start({"slow-body=65:1"});
    // An older local copy shows what a cancelled transfer does to the target: it must still read
    // "before" at the end.
    m_files.WriteFile("big.bin", "before");
    CGetFileItemArray items = {GetItem("big.bin")};
    // The first report comes after the opening request, the second from the pool.
    m_session.OnProgressCall(2, [&] { m_session.RequestCancel(); });
    // Counted before the cancel, since Start has already logged in. The count must grow by exactly
    // one when the next get reconnects.
    const std::size_t logins = Requests(1).size();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_session.GetFileWithProgress(items, 0, 0, m_cancelled, m_message),
              kStatusTransferCanceled);
    // The limit shows that the cancel interrupts the slow body and does not wait for all 3 MiB to
    // trickle in.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(m_cancelled);
    EXPECT_EQ(m_message, "Canceled");
    // The request to cancel is used up by the get that it ended. If it stayed set, the next get
    // would be cancelled as well.
    EXPECT_FALSE(m_session.IsCancelRequested());
    EXPECT_EQ(items[0].resultCode, kStatusFileNotArrived);
    EXPECT_EQ(test::ReadFile(items[0].localPath), "before");
    EXPECT_FALSE(m_session.IsConnected()) << "every connection is closed";

    CGetFileItemArray again = {GetItem("a.txt")};
    // The test makes no call to reconnect. The get finds the session closed and has to restore the
    // connection and the login by itself.
    EXPECT_EQ(m_session.GetFileWithProgress(again, 0, 1, m_cancelled, m_message), 0) << m_message;
    EXPECT_EQ(again[0].resultCode, 0);
    EXPECT_EQ(Requests(1).size(), logins + 1) << "the next request logged in again";
    // One closing message: the second get's; the cancelled one sent none.
    EXPECT_TRUE(WaitForRequest(0));
    // Gives a second closing message time to reach the log. Without the pause the count of one
    // could be right merely because it was taken too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Requests(0).size(), 1U);
}

TEST_F(DriverTest, AGetWhoseRequestFailsLeavesTheListAsItWas) {
    Start({"short-list=38", "status=61:5:Database locked"});
    // The untouched copy lets whole items be compared after each failure, so a change to any
    // compared field shows.
    const CGetFileItemArray asGiven = {GetItem("a.txt"), GetItem("b.txt")};
    CGetFileItemArray items = asGiven;
    // The reply lacks its last element: no read past it, nothing changes.
    EXPECT_EQ(m_session.GetFileWithProgress(items, 0, 1, m_cancelled, m_message),
              kStatusThreadOrBufferError);
    EXPECT_EQ(items, asGiven);
    // The server's own status, 5, and its text are handed to the caller unchanged, whereas the
    // short reply above gets a status of the client.
    EXPECT_EQ(m_session.GetFileVersion("$/P", 1, false, items, 0, 1, m_cancelled, m_message), 5);
    EXPECT_EQ(m_message, "Database locked");
    EXPECT_EQ(items, asGiven);
    EXPECT_TRUE(Requests(65).empty()) << "no body was asked for";
    // A failed opening must also end the transaction, or every later request would be turned away
    // as busy.
    EXPECT_FALSE(m_session.IsBusy());

    // Empty lists: nothing happens, not even to the cancelled flag.
    CGetFileItemArray none;
    // Set to true beforehand, so that the check at the end can tell a flag left alone from one
    // reset to false.
    m_cancelled = true;
    const std::size_t before = m_server->LogLines().size();
    EXPECT_EQ(m_session.GetFileWithProgress(none, 0, 0, m_cancelled, m_message), 0);
    // For an empty list this call and the one by date return 1, while the plain get returns 0.
    // Callers see this difference, so it must be kept.
    EXPECT_EQ(m_session.GetFileVersion("$/P", 1, false, none, 0, 0, m_cancelled, m_message), 1);
    EXPECT_EQ(m_session.GetFileByDate("$/P", platform::COleDateTime(2024, 1, 1, 0, 0, 0), false,
                                      none, 0, 0, m_cancelled, m_message),
              1);
    EXPECT_TRUE(m_cancelled);
    // No new line in the server's log means that the empty calls sent nothing at all, not even a
    // closing message.
    EXPECT_EQ(m_server->LogLines().size(), before);
}

TEST_F(DriverTest, ARequestFromAProgressCallbackWhileATransactionIsOpenIsBusy) {
    Start();
    CGetFileItemArray items = {GetItem("a.txt")};
    // Keeps its -1 if the callback does not run, and the comparison with the busy status then
    // fails.
    int nested = -1;
    std::string nestedMessage;
    // The action runs inside the status report of the outer get, while its transaction is open.
    // The recording session calls it after releasing its own lock, so a nested request can report
    // without blocking.
    m_session.OnStatusLines([&] {
        CGetFileItemArray other = {GetItem("b.txt")};
        // The nested get has its own list, flag and message. Sharing those of the outer get would
        // blur which of the two wrote them.
        bool cancelled = false;
        nested = m_session.GetFileWithProgress(other, 0, 0, cancelled, nestedMessage);
    });
    ASSERT_EQ(m_session.GetFileWithProgress(items, 0, 0, m_cancelled, m_message), 0);
    EXPECT_EQ(nested, kStatusBusy);
    EXPECT_EQ(nestedMessage, "The system is busy. Please try later.");
    EXPECT_EQ(items[0].resultCode, 0);
    // The nested request was turned away before anything was sent, so the log holds only the outer
    // get's opening.
    EXPECT_EQ(Requests(38).size(), 1U);
}

CAddFileItem AddItem(const std::string& serverName, const std::string& localPath,
                     std::uint64_t size) {
    // The size is what the caller claims; nothing here compares it with the file, which lets tests
    // name files that do not exist.
    CAddFileItem item;
    item.serverPath = "$/P/" + serverName;
    item.localPath = localPath;
    item.size = size;
    return item;
}

TEST_F(DriverTest, AnAddRegistersTheFilesThatArrivedAndReportsEachFile) {
    // The faults hit two different stages: the upload at list position 1 is refused while the
    // bodies move, and n3.txt arrives but is refused when the files are registered.
    Start({"refuse-member=1:Disk quota", "refuse-item=40:$/P/n3.txt:9:Name not allowed"});
    std::vector<CAddFileItem> items = {
        AddItem("n1.txt", m_files.WriteFile("n1.txt", "first"), 5),
        AddItem("n2.txt", m_files.WriteFile("n2.txt", "second"), 6),
        AddItem("n3.txt", m_files.WriteFile("n3.txt", "third"), 5),
    };
    bool done = false;
    // The add returns 0 and sets done as soon as some files went through. Failures of single files
    // show only in the items.
    ASSERT_EQ(m_session.AddFiles(items, "$/P", 0, done, m_cancelled, m_message), 0) << m_message;
    EXPECT_TRUE(done);
    EXPECT_EQ(items[0].status, 0) << items[0].message;
    EXPECT_EQ(items[1].status, kStatusFileNotArrived);
    EXPECT_EQ(items[1].message, "Disk quota");
    EXPECT_EQ(items[2].status, 9);
    EXPECT_EQ(items[2].message, "Name not allowed");

    // Only the two files that arrived were registered, by their positions in the list.
    Wire add;
    // The body is the code byte, the folder, a zero, the login id and the number of files,
    // followed by one group for each file. The groups carry the positions 0 and 2, so the server
    // can match each file to its upload although position 1 is left out.
    add.Byte(40).String("$/P").Int32(0).Int32(m_session.GetLoginId()).Int32(2);
    add.Int32(0).String("$/P/n1.txt").Int32(0).Bool(false);
    add.Int32(2).String("$/P/n3.txt").Int32(0).Bool(false);
    EXPECT_EQ(LastRaw(40), add.Hex());
    const CRequestResultArray lines = m_session.LinesStarting("Adding ");
    // The file whose upload failed gets no line of this kind; its outcome is found in its item
    // alone.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].status, 1);
    EXPECT_EQ(lines[0].message, "Adding " + items[0].localPath + " : Completed");
    EXPECT_EQ(lines[1].status, 0);
    EXPECT_EQ(lines[1].message, "Adding " + items[2].localPath + " : Name not allowed");
    // The first report has no fixed value here and is compared with itself. What this call checks
    // is the rising order and the ending with 90 and 100.
    ExpectProgress(m_session.Progress(), m_session.Progress().front(), 90);
    EXPECT_LE(m_session.Progress().front(), 90);
}

TEST_F(DriverTest, AnAddInWhichNoUploadSucceededIsNotASuccess) {
    Start();
    std::vector<CAddFileItem> items = {AddItem("m1.txt", m_files / "missing1", 3),
                                       AddItem("m2.txt", m_files / "missing2", 3)};
    // Starts as true so that the test sees the driver set it to false on failure.
    bool done = true;
    // When no file arrives at all, the call itself fails, unlike an add in which at least one did.
    EXPECT_EQ(m_session.AddFiles(items, "$/P", 0, done, m_cancelled, m_message),
              kStatusFileNotArrived);
    EXPECT_NE(m_message.find("nothing was added"), std::string::npos) << m_message;
    EXPECT_FALSE(done);
    for (const CAddFileItem& item : items) {
        EXPECT_EQ(item.status, kStatusFileNotArrived);
        EXPECT_FALSE(item.message.empty());
    }
    // With nothing to register, the second step is left out entirely and no empty list is sent.
    EXPECT_TRUE(Requests(40).empty());
    EXPECT_TRUE(m_session.LinesStarting("Adding ").empty());
    EXPECT_FALSE(m_session.IsBusy());
}

CCheckOutFileItem CheckOutItem(const std::string& name, const std::string& local, int fetch) {
    CCheckOutFileItem item;
    item.serverPath = "$/P/" + name;
    item.localPath = local;
    // 1 asks for the file's contents along with the check-out; 0 only checks it out and writes
    // nothing to the local path.
    item.getLocalCopy = fetch;
    return item;
}

TEST_F(DriverTest, ACheckOutFetchesWhatWasAskedAndReportsEveryOutcome) {
    Start({"close-mid-body=65@3"});
    // The four outcomes in order: checked out and fetched, checked out without a copy, refused
    // because bob holds the file, and checked out with its body lost at position 3.
    std::vector<CCheckOutFileItem> items = {
        CheckOutItem("co1.txt", m_files / "co1.txt", 1),
        CheckOutItem("co2.txt", m_files / "co2.txt", 0),
        CheckOutItem("held.txt", m_files / "held.txt", 1),
        CheckOutItem("b.txt", m_files / "b.txt", 1),
    };
    const platform::FileTime before = platform::GetCurrentFileTime();
    ASSERT_EQ(m_session.CheckOutFiles(items, "work", 0, 0, m_cancelled, m_message), 0) << m_message;
    EXPECT_EQ(items[0].status, 0) << items[0].message;
    EXPECT_EQ(test::ReadFile(items[0].localPath), "one");
    EXPECT_GE(StoreGetFileTime(items[0].localPath) + 10000, before) << "mode 0 stamps now";
    EXPECT_EQ(items[1].status, 0) << "checked out without a body";
    // The item succeeded, so a missing file here shows that no copy was made, not that the
    // check-out failed.
    EXPECT_FALSE(std::filesystem::exists(items[1].localPath));
    EXPECT_NE(items[2].status, 0) << "another user holds it";
    EXPECT_EQ(items[3].status, kStatusFileNotArrived);

    // The second step carries every item's outcome, the refusal and the lost body too.
    Wire codes;
    // One status for each item in list order, with no count in front and no leading code byte such
    // as the bodies of 40, 80 and 81 have. The order is all that ties a status to its file.
    codes.Int32(0).Int32(0).Int32(items[2].status).Int32(kStatusFileNotArrived);
    EXPECT_EQ(LastRaw(73), codes.Hex());
    const CRequestResultArray lines = m_session.LinesStarting("Checking out ");
    // Every item gets a line, including the one without a copy and the refused one.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].message, "Checking out $/P/co1.txt : " + std::string("Completed"));
    EXPECT_EQ(lines[2].status, 0);
    ExpectProgress(m_session.Progress(), 15, 95);
}

TEST_F(DriverTest, ACancelDuringTheCheckOutBodiesSendsNoSecondStep) {
    Start({"slow-body=65:1"});
    std::vector<CCheckOutFileItem> items = {CheckOutItem("big.bin", m_files / "big.bin", 1)};
    // The second progress report comes once the bodies are moving, so the cancel falls between the
    // opening request 72 and the second step 73.
    m_session.OnProgressCall(2, [&] { m_session.RequestCancel(); });
    EXPECT_EQ(m_session.CheckOutFiles(items, "", 0, 1, m_cancelled, m_message),
              kStatusTransferCanceled);
    EXPECT_TRUE(m_cancelled);
    EXPECT_EQ(items[0].status, kStatusFileNotArrived);
    EXPECT_EQ(Requests(72).size(), 1U);
    // A second step sent late would still reach the log within this pause, so the empty list below
    // means more than a lucky moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Requests(73).empty());
}

CCheckInFileItem CheckInItem(const std::string& name, const std::string& local, std::uint64_t size,
                             int noBody = 0) {
    CCheckInFileItem item;
    item.serverPath = "$/P/" + name;
    item.localPath = local;
    item.size = size;
    // An item with this flag set is checked in without an upload. Its local path may be empty and
    // its size 0.
    item.noBody = noBody;
    item.status = 55;  // the driver starts every item afresh
    return item;
}

TEST_F(DriverTest, ACheckInCompletesOnlyTheFilesThatArrived) {
    Start({"refuse-member=1:Not taken"});
    // The first file arrives, the second is refused by the server at position 1, and the third
    // sends no body. The first and third must both be completed.
    std::vector<CCheckInFileItem> items = {
        CheckInItem("ci1.txt", m_files.WriteFile("ci1.txt", "changed one"), 11),
        CheckInItem("ci2.txt", m_files.WriteFile("ci2.txt", "changed two"), 11),
        CheckInItem("ci3.txt", "", 0, 1),
    };
    bool done = false;
    ASSERT_EQ(m_session.CheckInFiles(items, 0, 0, "edit", done, m_cancelled, m_message), 0)
        << m_message;
    EXPECT_TRUE(done);
    EXPECT_EQ(items[0].status, 0) << items[0].message;
    EXPECT_EQ(items[0].number1, 2);
    EXPECT_EQ(items[1].status, kStatusFileNotArrived);
    EXPECT_EQ(items[1].message, "Not taken");
    EXPECT_EQ(items[2].status, 0) << items[2].message;

    Wire complete;
    // The completion carries the code, a flag, the comment and a count, then path, no-body flag
    // and list position for each file. ci2.txt is missing because its body did not arrive, yet
    // ci3.txt keeps its position 2 and is not renumbered to 1.
    complete.Byte(81).Bool(false).String("edit").Int32(2);
    complete.String("$/P/ci1.txt").Bool(false).Int32(0);
    complete.String("$/P/ci3.txt").Bool(true).Int32(2);
    EXPECT_EQ(LastRaw(81), complete.Hex());
    const CRequestResultArray lines = m_session.LinesStarting("Checking in ");
    // Unlike an add, a check-in reports a failed upload with a line of its own, so all three files
    // appear.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[1].status, 0);
    EXPECT_EQ(lines[1].message, "Checking in $/P/ci2.txt : Not taken");
    ExpectProgress(m_session.Progress(), 5, 85);
}

TEST_F(DriverTest, ACheckInWithoutBodiesMovesNone) {
    Start();
    std::vector<CCheckInFileItem> items = {CheckInItem("ci1.txt", "", 0, 1),
                                           CheckInItem("ci2.txt", "", 0, 1)};
    bool done = false;
    ASSERT_EQ(m_session.CheckInFiles(items, 0, 0, "", done, m_cancelled, m_message), 0);
    EXPECT_EQ(items[0].status, 0) << items[0].message;
    EXPECT_EQ(Requests(80).size(), 1U);
    // The opening and completing requests are sent even though there is nothing to upload between
    // them.
    EXPECT_EQ(Requests(81).size(), 1U);
    EXPECT_TRUE(Requests(64).empty());
}

TEST_F(DriverTest, TheDeltaListFollowsConnectionTypeOptionAndThreshold) {
    Start();
    struct Case {
        int connectionType;
        int delta;
        // Item indices expected in the list.
        std::vector<std::int32_t> listed;
    };
    // Sizes as the caller gives them: around both thresholds, and a file without a body.
    const std::uint64_t sizes[] = {524288, 524289, 131073, 900000};
    // The list stays empty on a local connection and when the option is off. Broadband takes the
    // item of 524289 bytes but not the one of 524288, so the size must exceed 512 KiB. Narrowband
    // already lists 131073 bytes. The item of 900000 bytes is in no list because it has no body.
    const Case cases[] = {
        {kConnectionLocal, 1, {}},
        {kConnectionBroadband, 0, {}},
        {kConnectionBroadband, 1, {1}},
        {kConnectionNarrowband, 1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // Both settings belong to the session and stay until changed, so each case sets them again
        // before its check-in.
        m_session.SetConnectionType(c.connectionType);
        m_session.SetTransferOptions(0, c.delta);
        std::vector<CCheckInFileItem> items;
        // The sizes are the caller's word; the bodies themselves stay small.
        for (std::size_t i = 0; i < 3; ++i) {
            // The three items share one server file and one small local file and differ only in
            // the size they claim. The choice for the list must therefore rest on that size.
            items.push_back(CheckInItem("ci1.txt", m_files.WriteFile("small", "s"), sizes[i]));
        }
        items.push_back(CheckInItem("ci3.txt", "", sizes[3], 1));
        bool done = false;
        ASSERT_EQ(m_session.CheckInFiles(items, 0, 1, "", done, m_cancelled, m_message), 0);
        Wire open;
        open.Byte(80).Int32(0).Int32(m_session.GetLoginId());
        // The count is written even when it is 0, so a check-in without delta candidates still
        // sends this field.
        open.Int32(static_cast<std::int32_t>(c.listed.size()));
        for (const std::int32_t index : c.listed) {
            open.String(items[static_cast<std::size_t>(index)].serverPath).Int32(index);
        }
        // All cases run against one server, so the log grows with each check-in and only the
        // newest opening belongs to the current case.
        EXPECT_EQ(LastRaw(80), open.Hex()) << c.connectionType << "/" << c.delta;
    }
}

TEST_F(DriverTest, ACancelDuringTheCheckInBodiesSendsNoCompletion) {
    Start({"delay=64:3"});
    std::vector<CCheckInFileItem> items = {
        CheckInItem("ci1.txt", m_files.WriteFile("ci1.txt", "changed"), 7)};
    // The server's delay on upload requests keeps the body pending, so the cancel at the second
    // report comes before the check-in can be completed.
    m_session.OnProgressCall(2, [&] { m_session.RequestCancel(); });
    // Starts as true, so that the check below proves the cancelled check-in cleared it.
    bool done = true;
    EXPECT_EQ(m_session.CheckInFiles(items, 0, 0, "", done, m_cancelled, m_message),
              kStatusTransferCanceled);
    EXPECT_TRUE(m_cancelled);
    EXPECT_FALSE(done);
    EXPECT_EQ(items[0].status, kStatusFileNotArrived);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Requests(81).empty());
}

}  // namespace
}  // namespace qst
