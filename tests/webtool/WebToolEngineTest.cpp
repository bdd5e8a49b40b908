// The web-tool engine against the test server: the file operations with their per-item
// results and cache updates, the item cache's answers within and after two minutes of a
// clock the test sets, the check-out tests, and the stored answers of its questions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "plugin/webtool/ProcessingDialog.h"
#include "plugin/webtool/ScriptedWebToolUi.h"
#include "plugin/webtool/WebToolEngine.h"
#include "tests/engine/ServerFixture.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

// What runs while an operation's dialog is up.
std::function<void()> g_duringOperation;
// Runs the stored hook at most once. It is moved out and cleared before the call, so an operation
// that the hook itself starts finds no hook and cannot run it again.
void DuringOperation() {
    if (g_duringOperation) {
        const auto call = std::move(g_duringOperation);
        // Needed besides the move: a moved-from std::function is left in an unspecified state, so
        // only this makes the test above reliably false next time.
        g_duringOperation = nullptr;
        call();
    }
}
using test::ReadFile;
using test::TempDir;
using test::TestServer;

// The tests depend on these counts. A listing of $/Site has six items: the folders Sub and Dest,
// and a.txt, b.txt, c.txt and bobs.txt; gone.txt is deleted and does not count. The tests work as
// admin, so bobs.txt is the file held by somebody else.
constexpr char kFixture[] = R"({
  "users": {"admin": "admin", "bob": "b"},
  "databases": {"Main": {
    "projects": ["$/Site/Sub", "$/Site/Dest", "$/Other"],
    "files": {
      "$/Site/a.txt": "alpha\n",
      "$/Site/b.txt": "beta\n",
      "$/Site/c.txt": "gamma\n",
      "$/Site/bobs.txt": {"text": "bob", "checkouts": [{"user": "bob"}]},
      "$/Site/Sub/s.txt": "sub\n",
      "$/Site/gone.txt": "gone"},
    "deleted": ["$/Site/gone.txt"]}}})";

// Time stands still unless a test changes `now`, so cached answers grow old only when a test says
// so.
class CSetTickClock : public ITickClock {
public:
    std::uint32_t Ticks() const override { return now; }
    std::uint32_t now = 1000;
};

class WebToolEngineTest : public ::testing::Test {
protected:
    // The server must be up before the log-in, and a fatal failure there ends the set-up at once.
    // The user name set here is the one HoldsOwnCheckOut looks for in the cached records.
    void SetUp() override {
        server = test::StartFixtureServer(data, kFixture);
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
        engine.SetCurrentUser("admin");
        SetWebToolUi(&ui);
    }
    // The global pointer is cleared here because gtest destroys the fixture, and `ui` with it,
    // only after TearDown.
    void TearDown() override { SetWebToolUi(nullptr); }

    // Counts over the whole log of this test's server, so tests compare totals or differences. The
    // comma after the number keeps codes apart: "6," matches code 6 but not 61 or 66.
    std::size_t Requests(int code) const {
        return server
            ->FindLogLines({"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","})
            .size();
    }
    void Answers(const std::string& lines) {
        const std::string next = seams / "next.txt";
        std::ofstream(next) << lines;
        fs::rename(next, seams / "answers.txt");
    }
    // Lists the folder, which caches its items.
    void List(const std::string& folder) {
        // The capacity of 100 is well above the fixture's six items, so the listing is complete;
        // with a smaller one only the items that fit would be cached as children.
        std::vector<CFolderListItem> items;
        ASSERT_TRUE(engine.GetFolderList(folder, items, 100, message)) << message;
    }
    // A path that is not cached fails the test but does not stop it; the caller then gets a
    // default entry.
    CItemCacheEntry Cached(const std::string& path) {
        CItemCacheEntry entry;
        EXPECT_TRUE(engine.GetItemCache().Lookup(path, entry)) << path;
        return entry;
    }
    // Judges by the cache, not by the server. As it goes through Cached, even an EXPECT_FALSE on
    // it requires that the path has an entry.
    bool HoldsOwnCheckOut(const std::string& path) {
        const CItemCacheEntry entry = Cached(path);
        return std::any_of(entry.checkOuts.begin(), entry.checkOuts.end(),
                           [](const CCheckOutStatusEntry& r) { return r.user == "admin"; });
    }

    test::CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    TempDir seams;
    std::unique_ptr<TestServer> server;
    // Declared before the engine, which is given its address, so the clock is built first and
    // destroyed last.
    CSetTickClock clock;
    CQSTIDEShowLevel engine{&clock};
    // Declared after `seams`, whose path its initialisers use. DuringOperation is handed over
    // here, which lets a test run code in the middle of an operation through g_duringOperation.
    CScriptedWebToolUi ui{seams / "answers.txt", seams / "record.txt", &DuringOperation};
    std::string message;
};

// One refused item neither stops the batch nor fails the call: Checkout returns true, and only the
// success list, in the order of the paths, tells that bobs.txt was refused.
TEST_F(WebToolEngineTest, CheckOutOfThreeFilesWhereTheSecondFailsRecordsTheOthers) {
    // Gives all three files a cache entry, so that the later look at bobs.txt finds one without a
    // check-out by admin.
    List("$/Site");
    std::vector<std::uint8_t> success;
    // Not empty on purpose: the check for "" below then shows that Checkout clears the text it is
    // given.
    std::string comment = "left over";
    ASSERT_TRUE(engine.Checkout({"$/Site/a.txt", "$/Site/bobs.txt", "$/Site/c.txt"},
                                {work / "a.txt", work / "bobs.txt", work / "c.txt"}, success,
                                comment, message))
        << message;
    EXPECT_EQ(success, (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(comment, "");
    EXPECT_TRUE(HoldsOwnCheckOut("$/Site/a.txt"));
    EXPECT_FALSE(HoldsOwnCheckOut("$/Site/bobs.txt"));
    EXPECT_TRUE(HoldsOwnCheckOut("$/Site/c.txt"));
    EXPECT_EQ(ReadFile(work / "a.txt"), "alpha\n");

    // Undo gives the check-outs back and replaces the local copies.
    std::ofstream(work / "a.txt") << "changed\n";
    ASSERT_TRUE(engine.UndoCheckout({"$/Site/a.txt", "$/Site/c.txt"},
                                    {work / "a.txt", work / "c.txt"}, success, message))
        << message;
    // The list still held three values from the check-out; two now show that the call starts it
    // afresh instead of appending.
    EXPECT_EQ(success, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_FALSE(HoldsOwnCheckOut("$/Site/a.txt"));
    EXPECT_EQ(ReadFile(work / "a.txt"), "alpha\n");
}

// Put reports one result for the whole batch, Checkin one per item. Both go on after a missing
// local file and return false at the end, unlike Checkout, which returned true with a refused
// item.
TEST_F(WebToolEngineTest, PutChecksInKnownFilesAddsNewOnesAndFailsForAMissingLocalFile) {
    std::vector<std::uint8_t> success;
    std::string comment;
    ASSERT_TRUE(engine.Checkout({"$/Site/a.txt"}, {work / "a.txt"}, success, comment, message));
    std::ofstream(work / "a.txt") << "alpha 2\n";
    std::ofstream(work / "new.txt") << "new\n";

    // The known file is checked in, the unknown one added; the missing one fails the call
    // after the others are done.
    EXPECT_FALSE(engine.Put({work / "a.txt", work / "new.txt", work / "missing.txt"},
                            {"$/Site/a.txt", "$/Site/new.txt", "$/Site/missing.txt"},
                            "batch comment", false, message));
    // The slash binds tighter than the plus, so the full path is built first and then put between
    // the quotes.
    EXPECT_EQ(message, "\"" + work / "missing.txt" + "\" No such file or directory");
    // One check-in (80) for a.txt and one add (40) for new.txt: the missing file causes neither.
    EXPECT_EQ(Requests(80), 1U);
    EXPECT_EQ(Requests(40), 1U);
    EXPECT_FALSE(HoldsOwnCheckOut("$/Site/a.txt"));
    EXPECT_EQ(server->FindLogLines({"\"code\": 40,", "batch comment"}).size(), 1U);
    CItemCacheEntry added = Cached("$/Site/new.txt");
    EXPECT_EQ(added.exists, 1);
    EXPECT_EQ(added.isFolder, 0);

    // Check-in writes the success list: the missing file fails its own item only.
    ASSERT_TRUE(engine.Checkout({"$/Site/b.txt"}, {work / "b.txt"}, success, comment, message));
    std::ofstream(work / "b.txt") << "beta 2\n";
    // The missing file comes first, so the 1 for b.txt proves that the loop went on after a
    // failure.
    EXPECT_FALSE(engine.Checkin({work / "gone-too.txt", work / "b.txt"},
                                {"$/Site/gone-too.txt", "$/Site/b.txt"}, success, "", false,
                                message));
    EXPECT_EQ(success, (std::vector<std::uint8_t>{0, 1}));
    // Only b.txt adds to the count, from 1 to 2; gone-too.txt sends no check-in.
    EXPECT_EQ(Requests(80), 2U);
}

// The flag after the comment text asks to keep the file checked out. The three calls go through an
// add with the flag, a check-in with it and a check-in without it; only the last ends admin's
// record.
TEST_F(WebToolEngineTest, KeepCheckedOutAddsAndChecksOutAgainAndChecksInKeepingTheRecord) {
    std::ofstream(work / "kept.txt") << "kept\n";
    std::vector<std::uint8_t> success;
    ASSERT_TRUE(
        engine.Checkin({work / "kept.txt"}, {"$/Site/kept.txt"}, success, "c", true, message))
        << message;
    EXPECT_EQ(success, (std::vector<std::uint8_t>{1}));
    EXPECT_TRUE(HoldsOwnCheckOut("$/Site/kept.txt"));
    // Ties a single request 72 to the add that keeps the file checked out.
    EXPECT_EQ(Requests(72), 1U);

    std::ofstream(work / "kept.txt") << "kept 2\n";
    ASSERT_TRUE(
        engine.Checkin({work / "kept.txt"}, {"$/Site/kept.txt"}, success, "c", true, message))
        << message;
    EXPECT_TRUE(HoldsOwnCheckOut("$/Site/kept.txt"));
    ASSERT_TRUE(
        engine.Checkin({work / "kept.txt"}, {"$/Site/kept.txt"}, success, "c", false, message))
        << message;
    EXPECT_FALSE(HoldsOwnCheckOut("$/Site/kept.txt"));
}

// A new parent folder takes a move (19), a new name takes a rename (6), and a change of both takes
// one of each.
TEST_F(WebToolEngineTest, RenameSendsAMoveARenameOrBoth) {
    struct Case {
        const char* from;
        const char* to;
        std::size_t moves;
        std::size_t renames;
    };
    // The order matters: each case starts from the path where the one before left the file. The
    // last target ends in a slash, which must not become part of the name.
    const Case cases[] = {
        {"$/Site/a.txt", "$/Site/Dest/a.txt", 1, 0},
        {"$/Site/Dest/a.txt", "$/Site/a2.txt", 1, 1},
        {"$/Site/a2.txt", "$/Site/a3.txt/", 0, 1},
    };
    List("$/Site");
    // Running totals, because Requests counts from the start of the test. After the three cases
    // moves are 1, 2, 2 and renames 0, 1, 2.
    std::size_t moves = 0;
    std::size_t renames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_TRUE(engine.Rename(c.from, c.to, message)) << message;
        moves += c.moves;
        renames += c.renames;
        EXPECT_EQ(Requests(19), moves);
        EXPECT_EQ(Requests(6), renames);
        // The entry moved with the item, or the new path was asked about.
        EXPECT_FALSE(engine.GetItemCache().Contains(c.from));
        // For the last case this also shows that the cache finds an entry when the path is given
        // with a trailing slash.
        EXPECT_EQ(Cached(c.to).exists, 1);
    }
    std::vector<CFolderListItem> items;
    ASSERT_TRUE(engine.GetFolderList("$/Site", items, 100, message));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const CFolderListItem& i) { return i.name == "a3.txt"; }));
    // A refused rename changes nothing.
    EXPECT_FALSE(engine.Rename("$/Site/nothing.txt", "$/Site/other.txt", message));
    EXPECT_FALSE(message.empty());
}

TEST_F(WebToolEngineTest, NewFolderAndDeleteKeepTheCacheInStep) {
    List("$/Site");
    // The folder exists already: the call succeeds and sends no request 4.
    ASSERT_TRUE(engine.NewFolder("$/Site/Sub", message));
    EXPECT_EQ(Requests(4), 0U);
    ASSERT_TRUE(engine.NewFolder("$/Site/Fresh/", message)) << message;
    EXPECT_EQ(Requests(4), 1U);
    EXPECT_FALSE(engine.IsNotExistingFolder("$/Site/Fresh"));
    // Created as "$/Site/Fresh/" but found without the slash, so both spellings lead to the same
    // entry.
    EXPECT_EQ(Cached("$/Site/Fresh").isFolder, 1);

    // A file checked out by another user cannot go: its entry stays.
    ASSERT_TRUE(engine.Delete({"$/Site/b.txt", "$/Site/bobs.txt"}, message)) << message;
    EXPECT_FALSE(engine.GetItemCache().Contains("$/Site/b.txt"));
    EXPECT_TRUE(engine.GetItemCache().Contains("$/Site/bobs.txt"));
}

TEST_F(WebToolEngineTest, AnswersComeFromTheCacheForTwoMinutes) {
    std::vector<CFolderListItem> items;
    // A capacity of 2 cuts the six items short, and only those two are cached as children.
    ASSERT_TRUE(engine.GetFolderList("$/Site", items, 2, message)) << message;
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(Cached("$/Site").children.size(), 2U);
    // A listing cut short by the host's capacity answers no larger one.
    ASSERT_TRUE(engine.GetFolderList("$/Site", items, 100, message));
    const std::size_t listed = items.size();
    EXPECT_EQ(listed, 6U);
    // One request for the short listing and one for the full one; the short one could not serve a
    // capacity of 100.
    EXPECT_EQ(Requests(55), 2U);
    // The second answer within two minutes comes from the cache, last added first.
    std::vector<CFolderListItem> again;
    ASSERT_TRUE(engine.GetFolderList("$/Site", again, 100, message));
    EXPECT_EQ(Requests(55), 2U);
    ASSERT_EQ(again.size(), listed);
    for (std::size_t i = 0; i < listed; ++i) {
        // The cached answer runs backwards: with six items, again[0] is items[5] and again[5] is
        // items[0].
        EXPECT_EQ(again[i].name, items[listed - 1 - i].name);
    }
    // Exactly the limit, not one tick more: an entry of that age already counts as old and the
    // folder is fetched again.
    clock.now += kItemCacheFreshTicks;
    ASSERT_TRUE(engine.GetFolderList("$/Site", again, 100, message));
    EXPECT_EQ(Requests(55), 3U);

    // Existence: an existing item is asked about once; a missing one every time.
    const std::size_t checks = Requests(66);
    EXPECT_TRUE(engine.ItemExists("$/Other", message));
    EXPECT_TRUE(engine.ItemExists("$/Other", message));
    EXPECT_EQ(Requests(66), checks + 1);
    EXPECT_FALSE(engine.ItemExists("$/Nowhere", message));
    EXPECT_FALSE(engine.ItemExists("$/Nowhere", message));
    // One request for the two questions about $/Other plus two for $/Nowhere makes three.
    EXPECT_EQ(Requests(66), checks + 3);
    EXPECT_EQ(Cached("$/Other").isFolder, 1);

    // Folder lengths and check-out counts.
    EXPECT_EQ(engine.GetFolderListLength("$/Site/Sub", message), 1);
    EXPECT_EQ(engine.GetNumCheckedOut("$/Site/bobs.txt", message), 1);
    // An uncached path is no error: the count is 0, and the user list below comes back empty with
    // a true result, dropping the "bob" of the call before.
    EXPECT_EQ(engine.GetNumCheckedOut("$/Uncached.txt", message), 0);
    std::vector<std::string> users;
    EXPECT_TRUE(engine.GetFileCheckoutList("$/Site/bobs.txt", users, 5, message));
    EXPECT_EQ(users, (std::vector<std::string>{"bob"}));
    EXPECT_TRUE(engine.GetFileCheckoutList("$/Uncached.txt", users, 5, message));
    EXPECT_TRUE(users.empty());
    int version = 0;
    EXPECT_TRUE(engine.GetCachedVersion("$/Site/a.txt", version));
    EXPECT_EQ(version, 1);
}

TEST_F(WebToolEngineTest, TheRootOfTheSiteCannotBeDeletedOrRenamed) {
    // The root is given with blanks around it and a slash at the end; the refusals below show that
    // neither matters, nor does the case of "$/site".
    EXPECT_EQ(engine.InitRoot(" $/Site/ "), 1);
    EXPECT_FALSE(engine.CanDelete({"$/Site/"}));
    EXPECT_FALSE(engine.CanDelete({"$/site"}));
    EXPECT_TRUE(engine.CanDelete({"$/Site/a.txt"}));
    // An empty selection contains no root, so nothing forbids it.
    EXPECT_TRUE(engine.CanDelete({}));
    EXPECT_FALSE(engine.CanRename("$/Site"));
    List("$/Site");
    // A file's cached check-outs decide, once they are known.
    EXPECT_TRUE(engine.CanRename("$/Site/bobs.txt"));
    EXPECT_EQ(engine.GetNumCheckedOut("$/Site/bobs.txt", message), 1);
    EXPECT_FALSE(engine.CanRename("$/Site/bobs.txt"));
    EXPECT_TRUE(engine.CanRename("$/Site/a.txt"));
}

TEST_F(WebToolEngineTest, AProjectTreeCountsAsLoadedOnlyAfterARefreshThatRan) {
    CProjectTreeCache& tree = engine.GetProjectTreeCache();
    ASSERT_EQ(engine.RefreshProjectTreeOnce("$/Site", false, nullptr, message), 0) << message;
    EXPECT_NE(tree.IsProjectTreeLoaded("$/Site"), 0);
    const std::size_t trees = Requests(59);
    // With the second argument false a loaded tree is left alone and the call returns 0 without a
    // request 59; with true, below, it is fetched again.
    EXPECT_EQ(engine.RefreshProjectTreeOnce("$/Site", false, nullptr, message), 0);
    EXPECT_EQ(Requests(59), trees);
    EXPECT_EQ(engine.RefreshProjectTreeOnce("$/Site", true, nullptr, message), 0);
    EXPECT_EQ(Requests(59), trees + 1);

    // Asked while another operation runs: busy, never success, and still to be fetched.
    int busy = -1;
    std::string busyMessage;
    // Runs from DuringOperation while the dialog of the List call below is up, so the second
    // refresh is asked for from inside the first operation.
    g_duringOperation = [&] {
        busy = engine.RefreshProjectTreeOnce("$/Other", false, nullptr, busyMessage);
    };
    engine.SetStatusText(nullptr, "Listing ...");
    List("$/Site");
    EXPECT_EQ(busy, kStatusBusy);
    EXPECT_EQ(busyMessage, kTextBusy);
    EXPECT_EQ(tree.IsProjectTreeLoaded("$/Other"), 0);
    // The refresh's own dialog stays hidden.
    EXPECT_EQ(ReadFile(seams / "record.txt").find("processing: Updating project tree"),
              std::string::npos);
}

// The host only collects the lines it is given, first from a call outside an operation, then from
// a listing.
TEST_F(WebToolEngineTest, StatusTextsReachTheStatusWindowWithOrWithoutAnOperation) {
    struct CHost : IWebToolHost {
        HostWindow GetDialogParent() override { return nullptr; }
        void ShowStatusText(const std::string& text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    } host;
    engine.SetHost(&host);
    RequestResult ready;
    ready.status = 1;
    ready.message = "Ready";
    engine.ShowStatusMessages({ready});
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Ready"}));
    List("$/Site");
    // Searched for rather than compared with the whole list, so other status lines of the listing
    // do not matter.
    EXPECT_NE(std::find(host.lines.begin(), host.lines.end(), "Updating $/Site..."),
              host.lines.end());
    // The host is a local of this test, so the engine must let go of it before the scope ends.
    engine.SetHost(nullptr);
}

TEST(ProcessingDialog, ClosesOnlyAfterTheOperationAndCancelOnlyAsksToCancel) {
    CProcessingDialogRules rules("Getting ...");
    EXPECT_EQ(rules.Text(), "Getting ...");
    rules.OnPercent(40);
    // A report of 0 does not pull the position back: it stays at 40.
    rules.OnPercent(0);
    EXPECT_EQ(rules.Position(), 40);
    EXPECT_FALSE(rules.IsBarVisible());
    rules.OnStatusText("Get $/a.txt...");
    EXPECT_EQ(rules.Text(), "Get $/a.txt...");
    CCancelFlag connection;
    rules.OnCancel(connection);
    EXPECT_TRUE(connection.IsCancelRequested());
    // The cancel only sets the flag on the connection; the dialog must stay until OnFinished,
    // since the operation may still be running.
    EXPECT_FALSE(rules.MayClose());
    rules.OnFinished();
    EXPECT_TRUE(rules.MayClose());
}

// A recorder stands in for the compare tool and writes the arguments it gets, one per line, to the
// file named in QST_ARGV_RECORD. The test reads them back to see which folders the tool was
// started with.
TEST_F(WebToolEngineTest, AProjectComparisonGetsTheServerSideIntoATemporaryFolderAndStartsTheTool) {
    const std::string record = work / "argv.txt";
    // Set before the tool starts, because a child process takes over the environment as it is at
    // that moment.
    setenv("QST_ARGV_RECORD", record.c_str(), 1);
    {
        CClientSettings settings;
        std::string text;
        // Starts from the stored settings, so that saving changes just the values set below.
        settings = CClientSettings::Loaded();
        settings.SetCompareTool(QST_ARGV_RECORDER);
        settings.SetDiffDirArguments("--left \"%FIRST_DIR%\" %SECOND_DIR% %FIRST_LABEL%");
        settings.SetRecursive(0);
        EXPECT_EQ(settings.SaveToRegistry(text), 1) << text;
    }
    const TempDir temp;
    engine.SetTempFolder(temp.Path());
    const TempDir local;
    ASSERT_TRUE(engine.ShowProjectDifference("$/Site", local.Path(), nullptr, message)) << message;
    unsetenv("QST_ARGV_RECORD");
    std::vector<std::string> arguments;
    std::ifstream file(record);
    for (std::string line; std::getline(file, line);) {
        arguments.push_back(line);
    }
    ASSERT_EQ(arguments.size(), 6U);
    EXPECT_EQ(arguments[1], "--left");
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(arguments[2].rfind(engine.GetTempFolder() + "/", 0), 0U) << arguments[2];
    EXPECT_EQ(arguments[3], local.Path());
    EXPECT_EQ(arguments[4], "$/Site");
    // The server side's folder went with the comparison.
    EXPECT_FALSE(fs::exists(arguments[2]));
    // Either request may fetch the files, so only their sum is checked.
    EXPECT_GE(Requests(38) + Requests(61), 1U);

    // Without a tool there is nothing to compare with.
    CClientSettings settings;
    std::string text;
    settings = CClientSettings::Loaded();
    settings.SetCompareTool("");
    EXPECT_EQ(settings.SaveToRegistry(text), 1) << text;
    // The same engine is used on purpose: it goes by the newly saved settings without being told
    // of the change.
    EXPECT_FALSE(engine.ShowProjectDifference("$/Site", local.Path(), nullptr, message));
    EXPECT_EQ(message, kTextNoDiffTool);
}

// Needs no server: the entries are put into the cache by hand, and the tests answer from them and
// from the local file.
TEST(WebToolCanTests, CheckOutTestsFollowTheUsersOwnCheckOuts) {
    CSetTickClock clock;
    CQSTIDEShowLevel engine(&clock);
    const TempDir work;
    const std::string local = work.WriteFile("f.txt", "x");
    const auto file = [&](const std::vector<std::string>& users) {
        CItemCacheEntry entry;
        entry.exists = 1;
        // Stamped with the present tick so that the records count as just fetched, also when the
        // list of users is empty.
        entry.checkOutStamp = clock.now;
        for (const std::string& user : users) {
            CCheckOutStatusEntry record;
            record.user = user;
            entry.checkOuts.push_back(record);
        }
        return entry;
    };
    engine.GetItemCache().SetAt("$/mine.txt", file({"admin"}));
    engine.GetItemCache().SetAt("$/theirs.txt", file({"bob"}));
    engine.GetItemCache().SetAt("$/free.txt", file({}));
    CItemCacheEntry folder = file({});
    folder.isFolder = 1;
    engine.GetItemCache().SetAt("$/folder", folder);

    struct Case {
        const char* user;
        std::vector<std::string> paths;
        bool checkOut;
        bool checkIn;
        bool undo;
    };
    // Admin may undo bob's check-out where jsmith may not. The user "Admin" is matched with the
    // record of "admin", so the case of the name does not count. A folder allows all three
    // actions; an uncached or malformed path allows none.
    const std::vector<Case> cases = {
        {"jsmith", {"$/mine.txt"}, true, false, false},
        {"admin", {"$/mine.txt"}, false, true, true},
        {"admin", {"$/theirs.txt"}, true, false, true},
        {"jsmith", {"$/theirs.txt"}, true, false, false},
        {"admin", {"$/free.txt"}, true, false, false},
        // The first item checked out by the user: skipped for an ordinary user, the answer
        // for Admin.
        {"ordinary", {"$/mine.txt", "$/free.txt"}, true, true, true},
        {"Admin", {"$/mine.txt", "$/free.txt"}, false, true, true},
        {"jsmith", {"$/folder"}, true, true, true},
        {"jsmith", {"$/uncached.txt"}, false, false, false},
        {"jsmith", {"x"}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.paths.front());
        engine.SetCurrentUser(c.user);
        // The ordinary user has mine.txt as its own in the two-item case.
        if (std::string(c.user) == "ordinary") {
            engine.GetItemCache().SetAt("$/mine.txt", file({"ordinary"}));
        } else {
            // The entry is written anew for each case, because the cache is shared and the
            // "ordinary" case changes it.
            engine.GetItemCache().SetAt("$/mine.txt", file({"admin"}));
        }
        // Every path gets the same existing file, so that a missing local file cannot be what
        // makes CanCheckin say no.
        const std::vector<std::string> locals(c.paths.size(), local);
        EXPECT_EQ(engine.CanCheckout(c.paths, locals), c.checkOut);
        EXPECT_EQ(engine.CanCheckin(c.paths, locals), c.checkIn);
        EXPECT_EQ(engine.CanUndoCheckout(c.paths, locals), c.undo);
    }
    // Check-in needs the local file.
    engine.SetCurrentUser("admin");
    EXPECT_FALSE(engine.CanCheckin({"$/mine.txt"}, {work / "missing.txt"}));
}

TEST(WebToolAnswers, AnAnswerForAllHoldsUntilTheNextBatchOfPuts) {
    const TempDir seams;
    // Each question that is put takes the next line, so the order of the Ask calls below must
    // match. The word "all" stands for the ticked box.
    std::ofstream(seams / "answers.txt") << "leave all\ncancel all\nrecover\nyes-all\n";
    CScriptedWebToolUi ui(seams / "answers.txt", seams / "record.txt", nullptr);
    SetWebToolUi(&ui);
    {
        CClientSettings settings;
        std::string text;
        settings = CClientSettings::Loaded();
        settings.SetWritableFileAnswer(kAnswerYes);
        settings.SetCheckInUnchangedFiles(kAnswerNo);
        EXPECT_EQ(settings.SaveToRegistry(text), 1) << text;
    }
    CQSTIDEShowLevel engine;
    engine.LoadPromptDefaults();
    EXPECT_EQ(engine.GetWritableFileAnswer(), Answer::yes);
    EXPECT_EQ(engine.GetUnchangedFileAnswer(), Answer::no);
    // No setting was saved for deleted copies, so this answer remains a question.
    EXPECT_EQ(engine.GetDeletedCopyAnswer(), Answer::ask);

    // "leave" comes back as no, and with the box ticked it is stored over the yes from the
    // settings.
    CPromptReply reply = engine.AskLeaveOrReplaceWritableFile(false, "q");
    EXPECT_EQ(reply.choice, Answer::no);
    EXPECT_TRUE(reply.applyToAll);
    // While answers are kept, loading the defaults must not overwrite them; otherwise the next
    // file of the batch would go back to the yes of the settings.
    engine.LoadPromptDefaults();
    EXPECT_EQ(engine.GetWritableFileAnswer(), Answer::no);

    // Cancelled with the box ticked: the cancel is stored and kept.
    reply = engine.AskLeaveOrReplaceWritableFile(true, "q");
    EXPECT_EQ(reply.choice, Answer::cancel);
    // The reply does not pass the tick on for a cancel; that it was stored shows only in the
    // engine's own state below.
    EXPECT_FALSE(reply.applyToAll);
    EXPECT_TRUE(engine.GetAnswersKept());
    engine.LoadPromptDefaults();
    EXPECT_EQ(engine.GetWritableFileAnswer(), Answer::cancel);

    // Recovering without the box: nothing kept any more.
    reply = engine.AskRecoverOrPurgeDeletedCopy("q");
    EXPECT_EQ(reply.choice, Answer::yes);
    // The kept state is a single one for all questions: an answer without the box, even to another
    // question, ends it.
    EXPECT_FALSE(engine.GetAnswersKept());
    reply = engine.AskCheckInOrUndoUnchangedFile("q");
    EXPECT_EQ(reply.choice, Answer::yes);
    EXPECT_TRUE(engine.GetAnswersKept());
    EXPECT_EQ(engine.GetUnchangedFileAnswer(), Answer::yes);

    // A new batch of puts starts from the settings again.
    engine.ClearAnswersKept();
    engine.LoadPromptDefaults();
    EXPECT_EQ(engine.GetWritableFileAnswer(), Answer::yes);
    // The continue question is not asked: it stays to ask, for this file only.
    for (const ContinueQuestion kind :
         {ContinueQuestion::checkIn, ContinueQuestion::checkOut, ContinueQuestion::undoCheckOut}) {
        reply = engine.AskContinueCheckedOutFile(kind, "q");
        EXPECT_EQ(reply.choice, Answer::ask);
        EXPECT_FALSE(reply.applyToAll);
    }
    // The scripted UI is a local of this test, so the global pointer must not outlive it.
    SetWebToolUi(nullptr);
}

}  // namespace
}  // namespace qst
