// The plug-in engine without a server: its progress slot, its status helper, its private
// temporary folder, its small cache helpers, and the create and delete workers against a
// scripted request layer (what they send, what they record, and how a cancel ends them).

#include "plugin/common/PluginEngine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/foundation/StatusCodes.h"
#include "tests/engine/EngineFakes.h"
#include "tests/plugin/PluginEngineTestHelpers.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CFakeRequests;
using test::CScriptedAnswer;
using test::CScriptedPluginEngine;

// The percents a caller gives are fractions of the current sub-range, so the list read back holds
// mapped values and not the 50s and 100s passed in.
TEST(PluginEngine, SlotOneMapsIntoTheSubRangeAndTheSessionReportsThroughIt) {
    CScriptedPluginEngine engine;
    // No sub-range is set yet and both ends stand at 0, so 50 and 100 both come out as 0.
    engine.SetSubRangeProgress(50);
    engine.SetSubRangeProgress(100);
    engine.SetSubRange(20, 30);
    // Halfway through 20 to 30 is 20 + (30 - 20) * 50 / 100 = 25.
    engine.SetSubRangeProgress(50);
    // The session's transfer code reports through its own progress slot.
    CQSTClientSession& session = engine;
    // The call goes through a base reference, yet it must land in the same mapping: 100 percent of
    // 20 to 30 is 30, the last entry recorded.
    session.SetProgress(100);
    EXPECT_EQ(engine.Percents(), (std::vector<int>{0, 0, 25, 30}));
    EXPECT_EQ(engine.GetLastProgress(), 30);
    EXPECT_EQ(engine.GetSubRangeLow(), 20);
    EXPECT_EQ(engine.GetSubRangeHigh(), 30);
}

// The helper drops empty texts and sends what is left as one report. In the recorded lines a
// leading 1 marks information and a leading 0 a failure.
TEST(PluginEngine, TheStatusHelperShowsOneReportOfTheNonEmptyTexts) {
    CScriptedPluginEngine engine;
    engine.ReportStatus("", "", kLineInformation);
    EXPECT_EQ(engine.Reports(), 1) << "an empty list still reaches the slot";
    EXPECT_TRUE(engine.Lines().empty());
    // The kind passed in applies to the second text. The first is shown as information even when
    // the second is a failure, hence "1 Doing it..." before "0 it broke".
    engine.ReportStatus("Doing it...", "it broke", kLineFailure);
    EXPECT_EQ(engine.Lines(), (std::vector<std::string>{"1 Doing it...", "0 it broke"}));
}

TEST(PluginEngine, AFreshEngineHasNoIdentityAndOnlyTheRoot) {
    CScriptedPluginEngine engine;
    EXPECT_EQ(engine.GetServerHost(), "");
    EXPECT_EQ(engine.GetServerPort(), 0);
    EXPECT_EQ(engine.GetUserName(), "");
    EXPECT_EQ(engine.GetDatabase(), "");
    EXPECT_EQ(engine.GetTempFolder(), "");
    EXPECT_TRUE(engine.ContinueKinds().empty());
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means the
    // name begins with this prefix.
    EXPECT_EQ(engine.GetInstanceName().rfind("~_~1202DM", 0), 0u);
    // The root counts as cached before anything has been loaded, while a project below it does
    // not.
    EXPECT_TRUE(engine.IsProjectCached("$/"));
    EXPECT_FALSE(engine.IsProjectCached("$/a"));
    // Not logged in, nobody's check-out is the user's; not even an empty users text.
    for (const int code : {0, 3, 4, 5, 6}) {
        CFileItemInfo item;
        item.iconCode = code;
        EXPECT_FALSE(HoldsCheckOut(item, engine.GetUserName())) << code;
    }
}

TEST(PluginEngine, ThePrivateTemporaryFolder) {
    test::TempDir base;
    const std::string first = base / "one";
    const std::string second = base / "two";
    fs::create_directories(first);
    fs::create_directories(second);
    // A folder of the predictable name that someone else made is never taken or deleted.
    CScriptedPluginEngine probe;
    const std::string squatted = first + "/" + probe.GetInstanceName();

    // Declared outside the block so that the path outlives the engine and can still be checked
    // after its destructor has run.
    std::string made;
    {
        CScriptedPluginEngine engine;
        // Takes the exact name the engine would try first, before the engine gets to use it. The
        // file put inside shows later whether the folder was touched.
        fs::create_directories(first + "/" + engine.GetInstanceName());
        std::ofstream(first + "/" + engine.GetInstanceName() + "/theirs") << "keep";

        engine.SetTempFolder(first + "/");
        made = engine.GetTempFolder();
        ASSERT_FALSE(made.empty());
        // The folder made starts with the expected name but is not equal to it, so the engine
        // added something to get past the taken name.
        EXPECT_EQ(made.rfind(first + "/" + engine.GetInstanceName(), 0), 0u) << made;
        EXPECT_NE(made, first + "/" + engine.GetInstanceName());
        EXPECT_EQ(made.find("//"), std::string::npos) << "a base ending in / gets no second one";
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask drops the file type bits. What remains must be 0700: the owner has full access,
        // and the group and others have none.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A file and a subfolder make the folder non-empty, so the removal below passes only if it
        // is recursive.
        std::ofstream(made + "/work.tmp") << "temporary";
        fs::create_directories(made + "/sub");

        // A second call removes the first folder with everything in it.
        engine.SetTempFolder(second);
        // The variable still holds the first path here, so this check has to come before the next
        // line overwrites it.
        EXPECT_FALSE(fs::exists(made));
        made = engine.GetTempFolder();
        EXPECT_EQ(made.rfind(second + "/", 0), 0u);
        EXPECT_TRUE(fs::is_directory(made));

        // A base that does not exist makes nothing and leaves no folder named.
        engine.SetTempFolder(base / "missing");
        // The old folder goes even though the new one could not be made: a failed call leaves the
        // engine with no folder, not with the previous one.
        EXPECT_FALSE(fs::exists(made));
        EXPECT_EQ(engine.GetTempFolder(), "");
        EXPECT_FALSE(fs::exists(base / "missing"));

        // Gives the engine a folder again after the failed call, so that its destructor has
        // something to remove.
        engine.SetTempFolder(second);
        made = engine.GetTempFolder();
        EXPECT_TRUE(fs::is_directory(made));
        // The foreign folder and its file have outlasted each folder change made under the same
        // base.
        EXPECT_TRUE(fs::exists(first + "/" + engine.GetInstanceName() + "/theirs"));
    }
    EXPECT_FALSE(fs::exists(made)) << "the engine's end removes its folder";
    // A default-constructed iterator is the end, so the distance is the number of entries. Zero
    // means that both folders made under this base are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(second), fs::directory_iterator()), 0);
    {
        // An engine whose folder was never made deletes nothing at its end.
        CScriptedPluginEngine engine;
    }
    // The one entry left is the folder the test made itself; the engine's own folder beside it was
    // removed by the second call.
    EXPECT_EQ(std::distance(fs::directory_iterator(first), fs::directory_iterator()), 1);
}

// Creation makes missing parents on the way and treats an existing folder as success. An empty
// path, or a file at or above the target, gives the create-folder status.
TEST(ClientSession, CreatingALocalFolderPath) {
    test::TempDir base;
    const std::string deep = base / "a/b/c";
    EXPECT_EQ(CQSTClientSession::CreateLocalFolder(deep), 0);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(CQSTClientSession::CreateLocalFolder(deep), 0) << "an existing folder";
    const std::string file = base.WriteFile("file", "x");
    // The path exists, but as a file. Existence alone must not count as success, or callers would
    // go on to write below something that is no folder.
    EXPECT_EQ(CQSTClientSession::CreateLocalFolder(file), kStatusCreateFolderFailed);
    EXPECT_EQ(CQSTClientSession::CreateLocalFolder(file + "/below"), kStatusCreateFolderFailed);
    EXPECT_EQ(CQSTClientSession::CreateLocalFolder(""), kStatusCreateFolderFailed);
}

TEST(PluginEngine, CachedItemHelpers) {
    CScriptedPluginEngine engine;
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    // The helper is given a file path and caches the projects above it as well, so neither "$/a"
    // nor "$/a/b" needs to be added first.
    EnsureItemInCache("$/a/b/f.txt", cache);
    EXPECT_TRUE(engine.IsProjectCached("$/a/b"));
    EXPECT_EQ(cache.HasItemByPath("$/a/b/f.txt"), 1);

    // A path that is not cached is added first; a not-checked-out code empties the folder.
    ASSERT_EQ(EnsureProjectInCache("$/p", cache), 1);
    // The project is cached but the file is not, so this update has to create the item. The 4
    // reads back below as its remote version and "alice" as its users.
    engine.Core().UpdateCachedItem("$/p/g.txt", 3, platform::COleDateTime(2024, 2, 3, 4, 5, 6), "",
                                   "/w", "alice", 4, false);
    CFileItemInfo item = cache.GetItemByPath("$/p/g.txt");
    EXPECT_EQ(item.remoteVersion, 4);
    EXPECT_EQ(item.checkedOutUsers, "alice");
    // The folder is written straight into the cached item, so the next update has a value to clear
    // whatever the first update stored.
    item.checkOutFolder = "/w";
    ASSERT_EQ(cache.UpdateItemByPath("$/p/g.txt", item), 1);
    // The code changes from 3 to 1. The item must take the new code and lose the "/w" set just
    // above.
    engine.Core().UpdateCachedItem("$/p/g.txt", 1, {}, "", "", "", 5, false);
    EXPECT_EQ(cache.GetItemByPath("$/p/g.txt").checkOutFolder, "");
    EXPECT_EQ(cache.GetItemByPath("$/p/g.txt").iconCode, 1);
}

// ---- Create and delete against a scripted layer -----------------------------------------

class PluginWorkerTest : public ::testing::Test {
protected:
    // Runs before each test, so the workers talk to the scripted layer and need no server. The
    // answers queued there decide what a request returns.
    void SetUp() override { engine.UseRequestLayer(&requests); }

    // A reply of request 4 or 5 that gives each record a status and message.
    template <typename Records>
    static std::function<void(Records&)> PerItem(std::vector<std::pair<int, std::string>> out) {
        // The list is captured by value because the reply runs later, when the argument of this
        // function no longer exists.
        return [out](Records& records) {
            // A wrong record count fails the test and leaves the lambda before the loop can index
            // past the end of either list. The assertion returns from the lambda alone, not from
            // the test.
            ASSERT_EQ(records.size(), out.size());
            for (std::size_t i = 0; i < out.size(); ++i) {
                records[i].status = out[i].first;
                records[i].message = out[i].second;
            }
        };
    }

    // A project delete's record of its project; it gives exactly one.
    static COperationResultItem ProjectRecord(const COperationResult& result) {
        // A fatal assertion cannot be used in a function that returns a value, so the count is
        // checked softly and an empty list gives a default record instead of a call to front() on
        // nothing.
        EXPECT_EQ(result.files.size(), 1u);
        return result.files.empty() ? COperationResultItem{} : result.files.front();
    }

    CScriptedPluginEngine engine;
    CFakeRequests requests;
    // A reference into the engine, bound when the fixture is built, so the engine must stay
    // declared above it.
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
};

TEST_F(PluginWorkerTest, CreatingAProjectJoinsParentAndNameWithOneSlash) {
    struct Case {
        std::string parent;
        std::string expected;
    };
    // The root already ends in a slash, "$/x" needs one added, and "$/x/" must not get a second.
    // The last two therefore lead to the same path.
    const Case cases[] = {{"$/", "$/a"}, {"$/x", "$/x/a"}, {"$/x/", "$/x/a"}};
    for (const Case& c : cases) {
        CScriptedAnswer<COperationResultItemArray> answer;
        answer.reply = PerItem<COperationResultItemArray>({{0, "Completed"}});
        // Each round queues one answer for its one request. The sent lists grow from round to
        // round, which is why the checks below read their last entry.
        requests.createAnswers.push_back(answer);
        const COperationResult result =
            engine.CreateProject({.parentProject = c.parent, .name = "a"}, "why");
        ASSERT_EQ(result.status, 0) << result.message;
        ASSERT_EQ(requests.createSent.back().size(), 1u);
        EXPECT_EQ(requests.createSent.back()[0].itemName, c.expected);
        EXPECT_EQ(requests.createComments.back(), "why");
        EXPECT_TRUE(engine.IsProjectCached(c.expected)) << c.expected;
    }
}

TEST_F(PluginWorkerTest, ANameThatIsNoSingleStepIsRefusedBeforeAnyRequest) {
    // Empty, the two dot names, either kind of slash and a line break: each would make the joined
    // path something other than one new level below the parent.
    for (const char* name : {"", "..", ".", "a/b", "a\\b", "a\nb"}) {
        const COperationResult result =
            engine.CreateProject({.parentProject = "$/x", .name = name}, "");
        EXPECT_EQ(result.status, kStatusInvalidProjectName) << name;
        EXPECT_EQ(result.message, std::string("Invalid project name: ") + name);
    }
    // No answer was queued either, so the refusal comes from the name check and not from the
    // request layer.
    EXPECT_TRUE(requests.calls.empty());
}

TEST_F(PluginWorkerTest, CreatedProjectsAreShownInOrderAndCached) {
    CScriptedAnswer<COperationResultItemArray> answer;
    answer.message = "Created";
    // Status 2 counts as success: the project is shown as information and cached like a newly
    // created one.
    answer.reply = PerItem<COperationResultItemArray>({{0, "ok"}, {2, "Project existed"}});
    requests.createAnswers.push_back(answer);
    const COperationResult result =
        engine.CreateProjects({.projectPaths = {"$/a", "$/a/b"}, .comment = "c"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.message, "Created") << "the request's text";
    // For status 0 the line says "Completed" and not the record's own "ok". For status 2 the
    // server's text is shown.
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Creating project $/a...", "1 Completed",
                                        "1 Creating project $/a/b...", "1 Project existed"}));
    EXPECT_TRUE(engine.IsProjectCached("$/a/b"));
    // Both paths travel in a single request, not in one request for each project.
    ASSERT_EQ(requests.createSent.size(), 1u);
    EXPECT_EQ(requests.createSent[0][0].message, "") << "records go out with empty messages";
}

TEST_F(PluginWorkerTest, TheFirstRefusalEndsTheRunAndOnlyEarlierProjectsAreCached) {
    // Two different codes must end the run the same way; status 2, by contrast, is accepted in the
    // test above.
    for (const int refusal : {3, 1}) {
        SCOPED_TRACE("refused with " + std::to_string(refusal));
        // Without the reset, "$/a" cached in the first round would satisfy the check in the second
        // even if nothing had been added.
        cache.Reset();
        engine.ClearLines();
        CScriptedAnswer<COperationResultItemArray> answer;
        // The third record reports success on purpose. It comes after the refusal, so it is
        // neither shown nor cached.
        answer.reply = PerItem<COperationResultItemArray>(
            {{0, "Completed"}, {refusal, "no parent"}, {0, "Completed"}});
        requests.createAnswers.push_back(answer);
        const COperationResult result =
            engine.CreateProjects({.projectPaths = {"$/a", "$/b/c", "$/d"}, .comment = ""});
        // The result carries the general create failure, not the record's 3 or 1. The server's
        // reason survives in the message.
        EXPECT_EQ(result.status, kStatusCreateProjectFailed);
        EXPECT_EQ(result.message, "no parent");
        EXPECT_TRUE(engine.IsProjectCached("$/a"));
        EXPECT_FALSE(engine.IsProjectCached("$/b/c"));
        // Caching "$/b/c" would have brought in its parent too, so the parent is checked as well.
        EXPECT_FALSE(engine.IsProjectCached("$/b"));
        EXPECT_FALSE(engine.IsProjectCached("$/d"));
        EXPECT_EQ(engine.Lines(),
                  (std::vector<std::string>{"1 Creating project $/a...", "1 Completed",
                                            "1 Creating project $/b/c...", "0 no parent"}));
    }
}

TEST_F(PluginWorkerTest, AFailedOrCancelledCreateRequest) {
    CScriptedAnswer<COperationResultItemArray> busy;
    // The request itself fails and no reply is scripted, so its text is the one line shown and no
    // "Creating project" line appears.
    busy.status = kStatusBusy;
    busy.message = "The system is busy. Please try later.";
    requests.createAnswers.push_back(busy);
    EXPECT_EQ(engine.CreateProjects({.projectPaths = {"$/a"}, .comment = ""}).status, kStatusBusy);
    EXPECT_EQ(engine.Lines(), std::vector<std::string>{"0 The system is busy. Please try later."});
    EXPECT_FALSE(engine.IsProjectCached("$/a"));

    // The reply came whole before the cancel: the projects exist on the server, so they
    // are cached, and the run still ends as cancelled.
    engine.ClearLines();
    CScriptedAnswer<COperationResultItemArray> late;
    // The cancel flag goes with a complete reply and no error status, so the worker has to notice
    // the cancel itself after handling the records.
    late.cancel = true;
    late.reply = PerItem<COperationResultItemArray>({{0, "Completed"}});
    requests.createAnswers.push_back(late);
    const COperationResult result = engine.CreateProjects({.projectPaths = {"$/a"}, .comment = ""});
    EXPECT_EQ(result.status, kStatusCanceledByUser);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.message, "Canceled");
    EXPECT_TRUE(engine.IsProjectCached("$/a"));
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Creating project $/a...", "1 Completed", "0 Canceled"}));
}

// Results keep the order of the paths sent. A refusal stays in its own record and does not stop
// the files after it, unlike a refused create.
TEST_F(PluginWorkerTest, DeletingFilesRecordsEachOutcomeAndDropsOnlyDeletedCachedItems) {
    ASSERT_EQ(EnsureProjectInCache("$/p", cache), 1);
    ASSERT_EQ(cache.AddItem("$/p", "a.txt"), 1);
    ASSERT_EQ(cache.AddItem("$/p", "b.txt"), 1);
    CScriptedAnswer<CItemResultArray> answer;
    answer.reply =
        PerItem<CItemResultArray>({{0, "Completed"}, {1, "checked out"}, {0, "Completed"}});
    requests.deleteAnswers.push_back(answer);
    const COperationResult result =
        engine.DeleteItems({.serverPaths = {"$/p/a.txt", "$/p/b.txt", "$/p/uncached.txt"},
                            .destroyPermanently = true});
    // The whole run reports success although "b.txt" was refused; callers must look at the records
    // to learn the outcome of each file.
    ASSERT_EQ(result.status, 0);
    const COperationResultItemArray& results = result.files;
    // One request carries the three paths together with the destroy flag.
    EXPECT_EQ(requests.calls, std::vector<std::string>{"5 n=3 destroy=1"});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (COperationResultItem{"$/p/a.txt", 0, "Completed"}));
    EXPECT_EQ(results[1], (COperationResultItem{"$/p/b.txt", 1, "checked out"}));
    // The file was deleted but had no cached item to drop. That is no error, and its record looks
    // like the others.
    EXPECT_EQ(results[2], (COperationResultItem{"$/p/uncached.txt", 0, "Completed"}));
    EXPECT_EQ(cache.HasItemByPath("$/p/a.txt"), 0);
    EXPECT_EQ(cache.HasItemByPath("$/p/b.txt"), 1);
    EXPECT_EQ(engine.Lines(),
              (std::vector<std::string>{"1 Deleting $/p/a.txt ...", "1 Completed",
                                        "1 Deleting $/p/b.txt ...", "0 checked out",
                                        "1 Deleting $/p/uncached.txt ...", "1 Completed"}));
}

TEST_F(PluginWorkerTest, DeletingNothingSendsNothing) {
    // The empty list ends as an ordinary success, with a "Completed" line and no request.
    const COperationResult result = engine.DeleteItems({.serverPaths = {}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.message, "Completed");
    EXPECT_TRUE(result.files.empty());
    EXPECT_TRUE(requests.calls.empty());
    EXPECT_EQ(engine.Lines(), std::vector<std::string>{"1 Completed"});
}

TEST_F(PluginWorkerTest, ACancelAfterTheDeleteRecordsWhatTheServerDidAndEndsCancelled) {
    ASSERT_EQ(EnsureProjectInCache("$/p", cache), 1);
    ASSERT_EQ(cache.AddItem("$/p", "a.txt"), 1);
    CScriptedAnswer<CItemResultArray> answer;
    answer.cancel = true;
    answer.reply = PerItem<CItemResultArray>({{0, "Completed"}});
    requests.deleteAnswers.push_back(answer);
    const COperationResult deleted = engine.DeleteItems({.serverPaths = {"$/p/a.txt"}});
    EXPECT_EQ(deleted.status, kStatusCanceledByUser);
    EXPECT_EQ(deleted.message, "Canceled");
    ASSERT_EQ(deleted.files.size(), 1u);
    EXPECT_EQ(deleted.files[0].status, 0);
    // The server did delete the file, so its cached item goes even though the run ends as
    // cancelled. Keeping it would leave the cache showing a file that is gone.
    EXPECT_EQ(cache.HasItemByPath("$/p/a.txt"), 0);
    // The file's own lines come first; the heading and "Canceled" follow once the records have
    // been handled.
    EXPECT_EQ(engine.Lines(), (std::vector<std::string>{"1 Deleting $/p/a.txt ...", "1 Completed",
                                                        "1 Deleting files ...:", "0 Canceled"}));

    // Cancelled before any reply: nothing recorded, and never success.
    engine.ClearLines();
    CScriptedAnswer<CItemResultArray> broken;
    // The transport's own cancel code must not reach the caller: the result below holds the same
    // user-cancel status as in the case above.
    broken.status = kStatusSocketCanceled;
    broken.cancel = true;
    requests.deleteAnswers.push_back(broken);
    const COperationResult unanswered = engine.DeleteItems({.serverPaths = {"$/p/b.txt"}});
    EXPECT_EQ(unanswered.status, kStatusCanceledByUser);
    ASSERT_EQ(unanswered.files.size(), 1u);
    EXPECT_EQ(unanswered.files[0], (COperationResultItem{"$/p/b.txt", 0, "Completed"}));
    EXPECT_EQ(engine.Lines(), (std::vector<std::string>{"1 Deleting files ...:", "0 Canceled"}));
}

TEST_F(PluginWorkerTest, DeletingAProjectShowsItTwiceAndDropsItsSubtree) {
    // Caches "$/p", "$/p/q" and "$/p/q/r" in one call, so the test can tell the removed subtree
    // from the parent that must stay.
    ASSERT_EQ(EnsureProjectInCache("$/p/q/r", cache), 1);
    ASSERT_EQ(cache.AddItem("$/p/q", "f.txt"), 1);
    CScriptedAnswer<CItemResultArray> answer;
    answer.reply = PerItem<CItemResultArray>({{0, "Deleted"}});
    requests.deleteAnswers.push_back(answer);
    const COperationResult deleted = engine.DeleteProject({.projectPath = "$/p/q"});
    ASSERT_EQ(deleted.status, 0);
    EXPECT_EQ(ProjectRecord(deleted), (COperationResultItem{"$/p/q", 0, "Deleted"}));
    // The same pair of lines is expected twice for a single delete. The repeat is part of the
    // output this test fixes, so removing it would fail here.
    EXPECT_EQ(engine.Lines(), (std::vector<std::string>{"1 Deleting $/p/q...", "1 Deleted",
                                                        "1 Deleting $/p/q...", "1 Deleted"}));
    EXPECT_FALSE(engine.IsProjectCached("$/p/q"));
    EXPECT_FALSE(engine.IsProjectCached("$/p/q/r"));
    EXPECT_TRUE(engine.IsProjectCached("$/p"));

    // A project the cache does not hold: deleted on the server, the cache unchanged.
    requests.deleteAnswers.push_back(answer);
    ASSERT_EQ(engine.DeleteProject({.projectPath = "$/elsewhere"}).status, 0);
    EXPECT_TRUE(engine.IsProjectCached("$/p"));
}

TEST_F(PluginWorkerTest, ARefusedProjectDeleteShowsTheServersTextAndKeepsTheCache) {
    ASSERT_EQ(EnsureProjectInCache("$/p", cache), 1);
    CScriptedAnswer<CItemResultArray> answer;
    answer.reply = PerItem<CItemResultArray>({{1, "holds a checked-out file"}});
    requests.deleteAnswers.push_back(answer);
    const COperationResult deleted = engine.DeleteProject({.projectPath = "$/p"});
    // The request was answered, so the run's status is 0. The refusal is found in the project's
    // record, with status 1.
    ASSERT_EQ(deleted.status, 0);
    EXPECT_EQ(ProjectRecord(deleted), (COperationResultItem{"$/p", 1, "holds a checked-out file"}));
    EXPECT_TRUE(engine.IsProjectCached("$/p"));
    EXPECT_EQ(engine.Lines().back(), "0 holds a checked-out file");
}

TEST_F(PluginWorkerTest, AProjectDeleteThatGotNoReplyRecordsTheFailure) {
    // Cached once for all the rounds: no round may drop the project, or the check at the end of
    // the loop fails from then on.
    ASSERT_EQ(EnsureProjectInCache("$/p", cache), 1);
    struct Case {
        int status;
        bool cancel;
        int expected;
        std::string message;
    };
    // The first two statuses pass through unchanged. The third is a socket cancel with the cancel
    // flag set, and must come out as the user-cancel status.
    const Case cases[] = {
        {kStatusBusy, false, kStatusBusy, "The system is busy. Please try later."},
        {kStatusSocketError, false, kStatusSocketError, "connect: refused"},
        {kStatusSocketCanceled, true, kStatusCanceledByUser, "Canceled"},
    };
    for (const Case& c : cases) {
        engine.ClearLines();
        CScriptedAnswer<CItemResultArray> answer;
        answer.status = c.status;
        answer.cancel = c.cancel;
        answer.message = c.message;
        requests.deleteAnswers.push_back(answer);
        const COperationResult deleted = engine.DeleteProject({.projectPath = "$/p"});
        EXPECT_EQ(deleted.status, c.expected);
        // With no record from the server, the project's record is filled from the request: it
        // repeats the run's final status and text.
        EXPECT_EQ(ProjectRecord(deleted), (COperationResultItem{"$/p", c.expected, c.message}));
        EXPECT_EQ(engine.Lines(),
                  (std::vector<std::string>{"1 Deleting $/p...", "0 " + c.message}));
        EXPECT_TRUE(engine.IsProjectCached("$/p"));
    }
}

TEST_F(PluginWorkerTest, TheQuickChangedTestComparesTheLocalDigestWithTheServers) {
    test::TempDir folder;
    const std::string local = folder.WriteFile("a.txt", "abc");
    Digest abc{};
    std::string text;
    // The digest is taken from the very file compared later, so a server that sends it back holds
    // the same content.
    ASSERT_EQ(GetLocalChecksum(local, abc, text), 0);
    struct Case {
        const char* what;
        Digest serverDigest;
        int status;
        bool cancel;
        std::string localPath;
        int expectedStatus;
        // Only a comparison that succeeded answers.
        std::optional<bool> expectedSame;
    };
    const Case cases[] = {
        {"same content", abc, 0, false, local, 0, true},
        {"other content", Digest{}, 0, false, local, 0, false},
        {"a failed request", abc, kStatusBusy, false, local, kStatusBusy, std::nullopt},
        {"a cancel", abc, 0, true, local, kStatusCanceledByUser, std::nullopt},
        {"no local file to compare", abc, 0, false, folder / "missing.txt", kStatusFileNotFound,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.ClearLines();
        CScriptedAnswer<CServerFileInfoArray> answer;
        answer.status = c.status;
        answer.cancel = c.cancel;
        // The reply fills in the digest alone and leaves the other fields as the worker sent them,
        // so the checks on the sent record see the worker's values.
        answer.reply = [digest = c.serverDigest](CServerFileInfoArray& items) {
            items[0].digest = digest;
        };
        requests.filesInfoAnswers.push_back(answer);
        const CFileChangeAnswer changed = engine.IsFileChanged({.localPath = c.localPath,
                                                                .serverPath = "$/p/a.txt",
                                                                .version = 3,
                                                                .endOfLine = EndOfLine::windows});
        const std::string& message = changed.message;
        EXPECT_EQ(changed.status, c.expectedStatus) << message;
        // In the failing cases the flag is left unchecked, since no comparison stands behind it.
        // Callers have to test the status first.
        if (c.expectedSame.has_value()) {
            EXPECT_EQ(changed.sameAsServer, *c.expectedSame);
        }
        const CServerFileInfo& sent = requests.filesInfoSent.back()[0];
        EXPECT_EQ(sent.path, "$/p/a.txt");
        EXPECT_FALSE(sent.firstRequestFlag);
        EXPECT_TRUE(sent.secondRequestFlag);
        EXPECT_EQ(sent.version, 3);
        // The log text shows one record, and the Windows line ending passed above arrives as 2.
        EXPECT_EQ(requests.calls.back(), "67 n=1 eol=2");
        // An answered comparison is silent, whether the content is the same or not. A failure
        // shows one line and brings the progress to its end at 100.
        if (c.expectedStatus == 0) {
            EXPECT_TRUE(engine.Lines().empty());
        } else {
            EXPECT_EQ(engine.Lines(),
                      std::vector<std::string>{"0 Checking in files ... : " + message});
            EXPECT_EQ(engine.Percents().back(), 100);
            EXPECT_EQ(engine.GetSubRangeHigh(), 100);
        }
    }
}

TEST(PluginEngine, SharingAProjectUnderItselfIsRefusedBeforeAnyRequest) {
    struct Case {
        std::string target;
        std::string project;
        bool secondOption;
        bool refused;
    };
    // Refusal needs the recursive option and a target that is the project itself or lies below it,
    // with letter case ignored: "$/a/x" is under "$/A". "$/AB" merely starts with the same letters
    // and is let through, as the match must end at a slash.
    const Case cases[] = {
        {"$/Any", "$/", true, true},  {"$/Any", "$/", false, false}, {"$/A", "$/a", true, true},
        {"$/a/x", "$/A", true, true}, {"$/AB", "$/A", true, false},  {"$/a/x", "$/A", false, false},
        {"$/B", "$/A", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project + " into " + c.target);
        // A new engine for each case keeps the recorded lines apart. It is given no scripted
        // layer, so an accepted share goes on to a real connection attempt.
        CScriptedPluginEngine engine;
        // With no server, a request that goes out fails to connect: anything but 30023.
        const COperationResult shared = engine.ShareProject({.projectToShare = c.project,
                                                             .targetProject = c.target,
                                                             .branchAfterShare = false,
                                                             .recursive = c.secondOption});
        const int status = shared.status;
        const std::string& message = shared.message;
        if (c.refused) {
            EXPECT_EQ(status, kStatusShareUnderDescendant);
            EXPECT_EQ(message, "A project cannot be shared under a descendant");
            EXPECT_EQ(engine.Lines(),
                      (std::vector<std::string>{"1 Sharing project " + c.project + "...",
                                                "0 " + message}));
        } else {
            EXPECT_NE(status, kStatusShareUnderDescendant);
            // The accepted cases still have to fail, because there is no server to connect to.
            // Only the reason differs from the refusal.
            EXPECT_NE(status, 0);
        }
    }
}

}  // namespace
}  // namespace qst
