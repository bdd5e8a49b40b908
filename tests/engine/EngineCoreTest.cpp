// The shared engine work against a scripted request layer: records go in, scripted replies
// come out, and the tests look at the cache, the lists, the progress and the lines. The
// merge's decision table runs under both engines' policies; malformed replies and names
// that cannot be kept must leave the cache as it was or skip only themselves.

#include "client/engine/EngineCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/foundation/StatusCodes.h"
#include "tests/engine/EngineFakes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CFakeRequests;
using test::CRecordingSink;
using test::CScriptedAnswer;
using test::CUnaskedPrompts;
using test::SubItem;
using test::TreeItem;

// The root's path ends in a slash and the others do not: Join("$/", "P") gives $/P and Join("$/P",
// "A") gives $/P/A. The project must not be empty, since its last character is read.
std::string Join(const std::string& project, const std::string& name) {
    return project.back() == '/' ? project + name : project + "/" + name;
}

// Every project of the cache, and every file as path@version.
struct TreeShape {
    std::set<std::string> projects;
    std::set<std::string> files;
    std::set<std::string> fetched;
    bool operator==(const TreeShape&) const = default;
};

// Walks the cache from the root with a stack of paths still to visit. The order of the visits does
// not matter because the sets sort their entries, but they also swallow duplicates, so an item
// stored twice under one spelling and version would not show. Names are taken as the cache spells
// them, so a change of letter case does show.
TreeShape Shape(const CProjectTreeCache& cache) {
    TreeShape shape;
    std::vector<std::string> pending{"$/"};
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        shape.projects.insert(path);
        if (cache.IsProjectTreeLoaded(path) != 0) {
            shape.fetched.insert(path);
        }
        CFileItemInfoArray items;
        cache.GetProjectItems(path, items);
        for (const CFileItemInfo& item : items) {
            shape.files.insert(Join(path, item.name) + "@" + std::to_string(item.remoteVersion));
        }
        CProjectInfoArray subs;
        cache.GetSubProjects(path, subs);
        for (const CProjectInfo& sub : subs) {
            pending.push_back(Join(path, sub.name));
        }
    }
    return shape;
}

std::string Describe(const std::set<std::string>& set) {
    std::string text;
    for (const std::string& entry : set) {
        text += entry + " ";
    }
    return text;
}

// The cores a test makes work on the fixture's one request fake, sink and cache. What a core did
// is therefore read from these members after it is gone, and a second core starts from the state
// the first one left.
class EngineCoreTest : public ::testing::Test {
protected:
    CEngineCore Core(const CEnginePolicy& policy = PluginEnginePolicy()) {
        return CEngineCore(requests, sink, prompts, cache, user, policy);
    }

    // Creates the file's project as needed, adds the file by name and then sets the version by
    // reading the record, changing it and writing it back, so the other fields stay as AddItem
    // left them. A failed ASSERT leaves only this helper; the calling test goes on.
    void AddFile(const std::string& path, int version = 0) {
        std::string project;
        std::string name;
        SplitProjectPath(path, project, name);
        ASSERT_EQ(EnsureProjectInCache(project, cache), 1) << project;
        ASSERT_EQ(cache.AddItem(project, name), 1) << path;
        CFileItemInfo item = cache.GetItemByPath(path);
        item.remoteVersion = version;
        ASSERT_EQ(cache.UpdateItemByPath(path, item), 1);
    }

    // The cache before each refresh of the decision table.
    void FillTableCache() {
        // The parents come along: this one call also makes $/P, $/P/A and $/P/A/A1. Deep lies
        // three levels below $/P and B is absent from the scripted reply, which lets the table
        // show what each mode removes and how far down it reaches.
        ASSERT_EQ(EnsureProjectInCache("$/P/A/A1/Deep", cache), 1);
        ASSERT_EQ(EnsureProjectInCache("$/P/B", cache), 1);
        AddFile("$/P/f1.txt", 2);
        AddFile("$/P/old.txt");
        AddFile("$/P/A/a.txt");
        AddFile("$/P/A/A1/x.txt");
        AddFile("$/P/A/A1/Deep/d.txt");
    }

    // $/P as the server has it: sub-projects A (with A1, which has A1new) and C; A holds
    // a2.txt; P holds F1.TXT (the cached f1.txt in other letters) and new.txt.
    static CServerItemInfoArray TableReply() {
        // The numbers after a name are indexes into this list: first sub-project, first file, next
        // sibling, then the version; -1 means no link. P (0) leads to sub-project 1 (A) and file 6
        // (F1.TXT); A leads to A1 (2), to a2.txt (5) and on to C (4); F1.TXT goes on to new.txt
        // (7) and has version 5.
        return {TreeItem("P", 1, 6),
                TreeItem("A", 2, 5, 4),
                TreeItem("A1", 3),
                TreeItem("A1new"),
                TreeItem("C"),
                TreeItem("a2.txt"),
                TreeItem("F1.TXT", -1, -1, 7, 5),
                TreeItem("new.txt", -1, -1, -1, 1)};
    }

    // Queues one reply, so it is called once for each refresh that is expected to reach the
    // server. The lambda holds a copy because it runs after this function has returned.
    void ScriptTree(CServerItemInfoArray reply) {
        CScriptedAnswer<CServerItemInfoArray> answer;
        answer.reply = [reply](CServerItemInfoArray& items) { items = reply; };
        requests.treeAnswers.push_back(answer);
    }

    CFakeRequests requests;
    CRecordingSink sink;
    CUnaskedPrompts prompts;
    CProjectTreeCache cache;
    std::string user = "alice";
};

// ---- The refresh and its merge ----------------------------------------------------------

TEST_F(EngineCoreTest, EachRefreshModeAsksItsDepthsAndMergesItsPart) {
    const std::set<std::string> initialProjects = {"$/",       "$/P",           "$/P/A",
                                                   "$/P/A/A1", "$/P/A/A1/Deep", "$/P/B"};
    struct Case {
        RefreshMode mode;
        // The request as the fake notes it: after the path come the depth asked for projects and
        // the depth asked for files, where 0 asks for none and -1 for the whole depth.
        std::string request;
        std::set<std::string> projects;
        std::set<std::string> files;
        std::set<std::string> fetched;
    };
    // The reply is the same in all five cases, so each difference comes from the mode.
    // allSubProjects takes A1new and C and drops B and Deep with its d.txt, but leaves the
    // remaining file lists alone. twoLevels stops at A1, so Deep stays and A1new is not taken.
    // fileList changes only the files directly in $/P: f1.txt goes from version 2 to 5, old.txt
    // goes and new.txt comes. full does both over the whole depth and marks each project of the
    // reply as fetched; projectAndFiles joins twoLevels with fileList and marks $/P alone.
    const Case cases[] = {
        {RefreshMode::allSubProjects,
         "59 $/P -1 0",
         {"$/", "$/P", "$/P/A", "$/P/A/A1", "$/P/A/A1/A1new", "$/P/C"},
         {"$/P/f1.txt@2", "$/P/old.txt@0", "$/P/A/a.txt@0", "$/P/A/A1/x.txt@0"},
         {}},
        {RefreshMode::twoLevels,
         "59 $/P 2 0",
         {"$/", "$/P", "$/P/A", "$/P/A/A1", "$/P/A/A1/Deep", "$/P/C"},
         {"$/P/f1.txt@2", "$/P/old.txt@0", "$/P/A/a.txt@0", "$/P/A/A1/x.txt@0",
          "$/P/A/A1/Deep/d.txt@0"},
         {}},
        {RefreshMode::fileList,
         "59 $/P 0 1",
         initialProjects,
         {"$/P/f1.txt@5", "$/P/new.txt@1", "$/P/A/a.txt@0", "$/P/A/A1/x.txt@0",
          "$/P/A/A1/Deep/d.txt@0"},
         {}},
        {RefreshMode::full,
         "59 $/P -1 -1",
         {"$/", "$/P", "$/P/A", "$/P/A/A1", "$/P/A/A1/A1new", "$/P/C"},
         {"$/P/f1.txt@5", "$/P/new.txt@1", "$/P/A/a2.txt@0"},
         {"$/P", "$/P/A", "$/P/A/A1", "$/P/A/A1/A1new", "$/P/C"}},
        {RefreshMode::projectAndFiles,
         "59 $/P 2 1",
         {"$/", "$/P", "$/P/A", "$/P/A/A1", "$/P/A/A1/Deep", "$/P/C"},
         {"$/P/f1.txt@5", "$/P/new.txt@1", "$/P/A/a.txt@0", "$/P/A/A1/x.txt@0",
          "$/P/A/A1/Deep/d.txt@0"},
         {"$/P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)));
        // Each mode starts from the full table again; otherwise it would meet the cache the
        // previous mode had already changed.
        cache.Reset();
        FillTableCache();
        requests.calls.clear();
        ScriptTree(TableReply());
        bool cancelled = false;
        std::string message;
        ASSERT_EQ(Core().RefreshProjectCache("$/P", c.mode, cancelled, message), 0) << message;
        EXPECT_EQ(message, "Completed");
        EXPECT_EQ(requests.calls, std::vector<std::string>{c.request});
        const TreeShape shape = Shape(cache);
        EXPECT_EQ(Describe(shape.projects), Describe(c.projects));
        EXPECT_EQ(Describe(shape.files), Describe(c.files));
        EXPECT_EQ(Describe(shape.fetched), Describe(c.fetched));
    }
    EXPECT_TRUE(sink.lines.empty()) << "the core shows no line of its own on success";
}

// The request is refused as busy, so no merge runs and a mark found afterwards can only have been
// set before the request went out. It has to survive the failure.
TEST_F(EngineCoreTest, TheFetchedMarkBeforeTheRequestFollowsThePolicyAndStaysOnFailure) {
    struct Case {
        const char* policyName;
        CEnginePolicy policy;
        // The numeric modes that set the mark: 3 and 4 under both policies, 1 under the explorer's
        // alone.
        std::set<int> marking;
    };
    const Case cases[] = {{"plug-in", PluginEnginePolicy(), {3, 4}},
                          {"explorer", ExplorerEnginePolicy(), {1, 3, 4}}};
    for (const Case& c : cases) {
        for (int mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE(std::string(c.policyName) + " mode " + std::to_string(mode));
            cache.Reset();
            ASSERT_EQ(EnsureProjectInCache("$/P", cache), 1);
            CScriptedAnswer<CServerItemInfoArray> refused;
            refused.status = kStatusBusy;
            refused.message = "The system is busy. Please try later.";
            requests.treeAnswers.push_back(refused);
            bool cancelled = false;
            std::string message;
            EXPECT_EQ(Core(c.policy).RefreshProjectCache("$/P", static_cast<RefreshMode>(mode),
                                                         cancelled, message),
                      kStatusBusy);
            EXPECT_EQ(message, "The system is busy. Please try later.");
            EXPECT_EQ(cache.IsProjectTreeLoaded("$/P") != 0, c.marking.count(mode) == 1);
        }
    }
}

// The cache starts with f1.txt at version 2, and both halves refresh it from a reply that spells
// it F1.TXT with version 0. The policy decides which spelling and which version remain.
TEST_F(EngineCoreTest, TheExplorersRulesForCaseVersionsAndFoldersApplyOnlyUnderItsPolicy) {
    FillTableCache();
    ScriptTree({TreeItem("P", -1, 1), TreeItem("F1.TXT", -1, -1, 2, 0),
                TreeItem("old.txt", -1, -1, -1, 4)});
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(Core(ExplorerEnginePolicy())
                  .RefreshProjectCache("$/P", RefreshMode::fileList, cancelled, message),
              0);
    // The explorer takes the server's spelling and keeps version 2 for a reply's 0.
    EXPECT_EQ(cache.GetItemByPath("$/P/f1.txt").name, "F1.TXT");
    EXPECT_EQ(cache.GetItemByPath("$/P/f1.txt").remoteVersion, 2);
    // Only a 0 is held back: a reply's real version still replaces the cached one, here 4 for 0.
    EXPECT_EQ(cache.GetItemByPath("$/P/old.txt").remoteVersion, 4);

    cache.Reset();
    FillTableCache();
    ScriptTree({TreeItem("P", -1, 1), TreeItem("F1.TXT", -1, -1, -1, 0)});
    ASSERT_EQ(Core().RefreshProjectCache("$/P", RefreshMode::fileList, cancelled, message), 0);
    EXPECT_EQ(cache.GetItemByPath("$/P/f1.txt").name, "f1.txt");
    EXPECT_EQ(cache.GetItemByPath("$/P/f1.txt").remoteVersion, 0);
}

TEST_F(EngineCoreTest, TheExplorerTakesTheServersSpellingOfAProject) {
    ASSERT_EQ(EnsureProjectInCache("$/P/docs", cache), 1);
    ScriptTree({TreeItem("P", 1), TreeItem("Docs")});
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(Core(ExplorerEnginePolicy())
                  .RefreshProjectCache("$/P", RefreshMode::allSubProjects, cancelled, message),
              0);
    EXPECT_EQ(cache.GetProjectInfo("$/P/docs").name, "Docs");

    // Without a fresh cache the plug-in's run would start from the Docs the explorer has just
    // stored and could not show that it keeps docs.
    cache.Reset();
    ASSERT_EQ(EnsureProjectInCache("$/P/docs", cache), 1);
    ScriptTree({TreeItem("P", 1), TreeItem("Docs")});
    ASSERT_EQ(Core().RefreshProjectCache("$/P", RefreshMode::allSubProjects, cancelled, message),
              0);
    EXPECT_EQ(cache.GetProjectInfo("$/P/docs").name, "docs");
}

TEST_F(EngineCoreTest, AnItemsStateTakesTheCheckOutFolderByEachPolicysRule) {
    struct Case {
        const char* what;
        bool explorer;
        // Whether the request layer offers the extension; it counts only when the update also
        // passes its fields, which useExtended says.
        bool extension;
        bool useExtended;
        int code;
        std::string users;
        std::string expectedFolder;
        std::string expectedComputer;
    };
    // Each case starts with the folder /kept and is offered /srv and PC. With both extension and
    // useExtended set, those two are taken, even for code 0. Otherwise the computer stays empty
    // and the code and the users decide: a state that is not checked out (1 or 7 here) clears the
    // folder, the plug-in keeps it for codes 3 and 5 though bob is among the users, and the
    // explorer keeps it for code 3 only when the user is alice, compared without regard to case.
    const Case cases[] = {
        {"plug-in keeps another user's folder", false, false, false, 3, "bob", "/kept", ""},
        {"explorer drops another user's folder", true, false, false, 3, "bob", "", ""},
        {"explorer keeps the user's own folder", true, false, false, 3, "ALICE", "/kept", ""},
        {"not checked out: plug-in", false, false, false, 1, "", "", ""},
        {"not checked out: explorer", true, false, false, 7, "", "", ""},
        {"several users: plug-in keeps it", false, false, false, 5, "bob,alice", "/kept", ""},
        {"the extension gives folder and computer", true, true, true, 3, "bob", "/srv", "PC"},
        {"the extension gives it even when not checked out", false, true, true, 0, "", "/srv",
         "PC"},
        {"without the extension nothing is taken", false, false, true, 3, "bob", "/kept", ""},
        {"an update without the extension's fields", true, true, false, 3, "alice", "/kept", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache.Reset();
        AddFile("$/P/f.txt", 7);
        CFileItemInfo item = cache.GetItemByPath("$/P/f.txt");
        item.checkOutFolder = "/kept";
        ASSERT_EQ(cache.UpdateItemByPath("$/P/f.txt", item), 1);
        requests.extension = c.extension;
        const CEngineCore core = Core(c.explorer ? ExplorerEnginePolicy() : PluginEnginePolicy());
        EXPECT_TRUE(core.UpdateCachedItem("$/P/f.txt", c.code,
                                          platform::COleDateTime(2024, 1, 2, 3, 4, 5), "PC", "/srv",
                                          c.users, 9, c.useExtended));
        const CFileItemInfo stored = cache.GetItemByPath("$/P/f.txt");
        EXPECT_EQ(stored.checkOutFolder, c.expectedFolder);
        EXPECT_EQ(stored.checkOutComputer, c.expectedComputer);
        EXPECT_EQ(stored.iconCode, c.code);
        EXPECT_EQ(stored.checkedOutUsers, c.users);
        EXPECT_EQ(stored.remoteVersion, 9);
        EXPECT_EQ(stored.date, platform::COleDateTime(2024, 1, 2, 3, 4, 5));
    }
}

TEST_F(EngineCoreTest, AnItemStateAddsAMissingItemButNotAMissingProject) {
    ASSERT_EQ(EnsureProjectInCache("$/P", cache), 1);
    const CEngineCore core = Core();
    EXPECT_TRUE(core.UpdateCachedItemState("$/P/new.txt", 3, {}, "alice", 2));
    EXPECT_EQ(cache.GetItemByPath("$/P/new.txt").remoteVersion, 2);
    // A file in an unknown project is turned down, and the call must not create $/Q on the way.
    EXPECT_FALSE(core.UpdateCachedItemState("$/Q/x.txt", 3, {}, "alice", 2));
    EXPECT_EQ(cache.HasProject("$/Q"), 0);
}

TEST_F(EngineCoreTest, AMalformedTreeLeavesTheCacheAsItWas) {
    struct Case {
        const char* what;
        CServerItemInfoArray reply;
    };
    // Links are indexes, so with two items in the list 9 points past its end, A (1) and B (2)
    // naming each other never end, and P with 1 and 1 reaches A both as sub-project and as file.
    // The value for no link is -1; another negative number such as -5 is refused.
    const Case cases[] = {
        {"no item at all", {}},
        {"a link past the list", {TreeItem("P", 1), TreeItem("A", -1, -1, 9)}},
        {"a negative link", {TreeItem("P", -5)}},
        {"a sibling chain that loops",
         {TreeItem("P", 1), TreeItem("A", -1, -1, 2), TreeItem("B", -1, -1, 1)}},
        {"a project that is its own sub-project", {TreeItem("P", 1), TreeItem("A", 1)}},
        {"an item linked twice", {TreeItem("P", 1, 1), TreeItem("A")}},
        {"the project's own link back to it", {TreeItem("P", 0)}},
    };
    FillTableCache();
    const TreeShape before = Shape(cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Modes that use only part of the reply must refuse it too. A fileList refresh, for
        // example, merges no sub-project, yet a loop among the sub-projects still fails it, so the
        // links have to be checked as a whole before the merge.
        for (int mode = 0; mode <= 4; ++mode) {
            ScriptTree(c.reply);
            bool cancelled = false;
            std::string message;
            EXPECT_EQ(Core().RefreshProjectCache("$/P", static_cast<RefreshMode>(mode), cancelled,
                                                 message),
                      kStatusThreadOrBufferError);
            EXPECT_EQ(message.rfind("Malformed reply", 0), 0u) << message;
            // The fetched marks cannot be compared as well, because modes 3 and 4 set them before
            // the request and they stay after a failure.
            EXPECT_EQ(Shape(cache).projects, before.projects);
            EXPECT_EQ(Shape(cache).files, before.files);
        }
    }
}

TEST_F(EngineCoreTest, ANameTheCacheCannotKeepIsReportedAndSkippedAlone) {
    ASSERT_EQ(EnsureProjectInCache("$/P/a", cache), 1);
    // Sub-projects "..", "a/b" (which joined would look like $/P/a and b) and "ok" with a
    // file of its own; files "x\y" and "good.txt".
    ScriptTree({TreeItem("P", 1, 5), TreeItem("..", -1, -1, 2), TreeItem("a/b", -1, -1, 3),
                TreeItem("ok", -1, 4), TreeItem("in-ok.txt"), TreeItem("x\\y", -1, -1, 6),
                TreeItem("good.txt")});
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(Core().RefreshProjectCache("$/P", RefreshMode::full, cancelled, message), 0);
    const TreeShape shape = Shape(cache);
    // Project a is gone because a full refresh drops what the reply does not name. Had a/b been
    // joined unchecked, $/P/a/b would appear here. The refused names sit ahead of ok and good.txt
    // in their sibling chains, so both chains must be followed past them.
    EXPECT_EQ(Describe(shape.projects), Describe({"$/", "$/P", "$/P/ok"}));
    EXPECT_EQ(Describe(shape.files), Describe({"$/P/good.txt@0", "$/P/ok/in-ok.txt@0"}));
    std::vector<std::string> refused;
    for (const RequestResult& line : sink.lines) {
        EXPECT_EQ(line.status, kLineFailure);
        refused.push_back(line.message);
    }
    // The count is asserted first because the next lines index into the list. Sub-projects are
    // reported before files, hence x\y comes last.
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_NE(refused[0].find("\"..\""), std::string::npos) << refused[0];
    EXPECT_NE(refused[1].find("\"a/b\""), std::string::npos) << refused[1];
    EXPECT_NE(refused[2].find("\"x\\y\""), std::string::npos) << refused[2];
}

TEST_F(EngineCoreTest, ACancelledRefreshEndsCancelledAndThrowsTheReplyAway) {
    FillTableCache();
    const TreeShape before = Shape(cache);
    // The user's cancel can arrive beside a request that still succeeded or one that ended as
    // cancelled; the outcome has to be the same for both.
    for (const int status : {kStatusSuccess, kStatusSocketCanceled}) {
        CScriptedAnswer<CServerItemInfoArray> answer;
        answer.status = status;
        answer.cancel = true;
        answer.reply = [](CServerItemInfoArray& items) { items = TableReply(); };
        requests.treeAnswers.push_back(answer);
        bool cancelled = false;
        std::string message;
        EXPECT_EQ(Core().RefreshProjectCache("$/P", RefreshMode::full, cancelled, message),
                  kStatusCanceledByUser);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(message, "Canceled");
        EXPECT_EQ(Shape(cache).projects, before.projects);
        EXPECT_EQ(Shape(cache).files, before.files);
    }
}

// The request succeeds with the whole reply and the cancel comes with it. Both engines report the
// cancel, but the explorer still merges the reply, so a cancelled status does not tell its caller
// that the cache is unchanged.
TEST_F(EngineCoreTest, AWholeReplyTheUserCancelledIsMergedOnlyUnderTheExplorersPolicy) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        bool merged;
    };
    const Case cases[] = {{"plug-in", PluginEnginePolicy(), false},
                          {"explorer", ExplorerEnginePolicy(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        cache.Reset();
        FillTableCache();
        const TreeShape before = Shape(cache);
        CScriptedAnswer<CServerItemInfoArray> answer;
        answer.cancel = true;
        answer.reply = [](CServerItemInfoArray& items) { items = TableReply(); };
        requests.treeAnswers.push_back(answer);
        bool cancelled = false;
        std::string message;
        EXPECT_EQ(
            Core(c.policy).RefreshProjectCache("$/P", RefreshMode::fileList, cancelled, message),
            kStatusCanceledByUser);
        EXPECT_EQ(message, "Canceled");
        EXPECT_EQ(Shape(cache).files != before.files, c.merged);
    }
}

TEST_F(EngineCoreTest, AProjectTheCacheDoesNotHoldIsNotAskedFor) {
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(Core().RefreshProjectCache("$/Nowhere", RefreshMode::full, cancelled, message),
              kStatusProjectNotFound);
    EXPECT_EQ(message, "Project not found");
    // The cache is looked at before the server is asked, so a project has to be in it before it
    // can be refreshed.
    EXPECT_TRUE(requests.calls.empty());
}

TEST_F(EngineCoreTest, TheRootsChildrenGetNoDoubledSlash) {
    // The root needs no preparation in the empty cache. Its path already ends in a slash, so
    // adding another before a child's name would give $//Sub.
    ScriptTree({TreeItem("$/", 1, 2), TreeItem("Sub"), TreeItem("top.txt", -1, -1, -1, 3)});
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(Core().RefreshProjectCache("$/", RefreshMode::full, cancelled, message), 0);
    EXPECT_EQ(Describe(Shape(cache).projects), Describe({"$/", "$/Sub"}));
    EXPECT_EQ(Describe(Shape(cache).files), Describe({"$/top.txt@3"}));
}

// ---- The cache file cycle ---------------------------------------------------------------

class EngineCacheFileTest : public EngineCoreTest {
protected:
    // Opening the cache has to come before loading it, and LoadOther uses the same three names to
    // reach the same file. $/P is added after the load and is not saved here.
    void SetUp() override {
        cache.OpenLocalCache("srv", "Main", "alice");
        std::string message;
        ASSERT_EQ(LoadProjectTreeCacheFile(cache, message), 1) << message;
        ASSERT_EQ(EnsureProjectInCache("$/P", cache), 1);
    }

    // Another process's view of the same file.
    static void LoadOther(CProjectTreeCache& other) {
        other.OpenLocalCache("srv", "Main", "alice");
        std::string message;
        ASSERT_EQ(LoadProjectTreeCacheFile(other, message), 1) << message;
    }
};

TEST_F(EngineCacheFileTest, ARefreshWritesTheFileAndReadsAnotherProcesssChangeFirst) {
    {
        // Another process adds $/Q and writes the file.
        CProjectTreeCache other;
        LoadOther(other);
        std::string message;
        // The order matters: lock first, then read the file again, then change and save. Reading
        // before the lock would let another process write in between, and the save would wipe out
        // its change.
        ASSERT_EQ(other.LockCacheFile(message), 1) << message;
        ASSERT_EQ(other.Reload(1, message), 1) << message;
        ASSERT_EQ(other.AddProject("$/", "Q"), 1);
        ASSERT_EQ(other.SaveCacheFile(message), 1) << message;
        other.CloseCacheFile();
    }
    // $/P lives only in this process's memory, the file knows $/Q: the reload before the
    // merge takes the file's tree and the refresh puts $/P back.
    ScriptTree({TreeItem("P", -1, 1), TreeItem("new.txt", -1, -1, -1, 1)});
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(Core().RefreshProjectCache("$/P", RefreshMode::fileList, cancelled, message), 0);
    EXPECT_EQ(cache.HasProject("$/Q"), 1);
    EXPECT_EQ(cache.HasItemByPath("$/P/new.txt"), 1);
    EXPECT_EQ(cache.GetOpenCacheFile(), nullptr) << "the file is closed after the cycle";

    // A second view read from the disk shows that the file, and not just this process's memory,
    // holds both changes.
    CProjectTreeCache other;
    LoadOther(other);
    EXPECT_EQ(other.HasProject("$/Q"), 1);
    EXPECT_EQ(other.HasItemByPath("$/P/new.txt"), 1);
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(EngineCacheFileTest, AFileThatCannotBeReadIsReportedKeptAndNotOverwritten) {
    const std::string path = cache.GetLocalCache()->GetCacheFilePath();
    const std::string damaged = "this is no cache file\r\n";
    {
        // SetUp's load is over by now, so the damage is first met by the reload inside the
        // refresh. Binary mode keeps the text byte for byte, which the later comparison needs.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << damaged;
    }
    ScriptTree({TreeItem("P", -1, 1), TreeItem("new.txt")});
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(Core().RefreshProjectCache("$/P", RefreshMode::fileList, cancelled, message), 0);
    EXPECT_EQ(cache.HasItemByPath("$/P/new.txt"), 1) << "the merge goes on in memory";
    EXPECT_EQ(test::ReadFile(path), damaged);
    EXPECT_EQ(sink.LineTexts(),
              std::vector<std::string>{"0 Failed to update cache file. Please try again later"});
}

TEST_F(EngineCacheFileTest, AFailedWriteGoesOnForThePlugInAndStopsTheExplorer) {
    // A current project that cannot be a line of the file makes every write fail.
    cache.SetCurrentProject("$/bad\nname");
    for (const bool explorer : {false, true}) {
        SCOPED_TRACE(explorer ? "explorer" : "plug-in");
        sink.lines.clear();
        ScriptTree({TreeItem("P", -1, 1), TreeItem("new.txt")});
        bool cancelled = false;
        std::string message;
        const int status =
            Core(explorer ? ExplorerEnginePolicy() : PluginEnginePolicy())
                .RefreshProjectCache("$/P", RefreshMode::fileList, cancelled, message);
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0].status, kLineFailure);
        EXPECT_NE(sink.lines[0].message.find("cannot be stored"), std::string::npos)
            << sink.lines[0].message;
        if (explorer) {
            EXPECT_EQ(status, kStatusCacheWriteFailed);
            EXPECT_EQ(message, sink.lines[0].message);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(message, "Completed");
        }
        // A failed write must not leave the file open, whichever way the refresh ends.
        EXPECT_EQ(cache.GetOpenCacheFile(), nullptr);
    }
}

// ---- A selected project's files ---------------------------------------------------------

TEST_F(EngineCoreTest, SubItemsReachTheScratchCacheWithTheUsersCloaksAndFolders) {
    // The cloak and the folder are set in the user's cache, not in the target, so what the target
    // has of them later must have been carried over.
    ASSERT_EQ(EnsureProjectInCache("$/P/A", cache), 1);
    ASSERT_EQ(cache.CloakProject("$/P/A"), 1);
    ASSERT_EQ(cache.SetWorkingFolder("$/P", "/work/p"), 1);
    // The links read as in the tree replies, without versions: P (0) leads to A (1) and p.txt (5);
    // A leads to AA (2), a.txt (3) and its sibling B (4); p.txt goes on to q.txt (6).
    const CSubItemInfoArray reply = {
        SubItem("P", 1, 5), SubItem("A", 2, 3, 4),       SubItem("AA"),   SubItem("a.txt"),
        SubItem("B"),       SubItem("p.txt", -1, -1, 6), SubItem("q.txt")};
    for (const bool carry : {true, false}) {
        SCOPED_TRACE(carry ? "carried over" : "not carried over");
        sink.lines.clear();
        CScriptedAnswer<CSubItemInfoArray> answer;
        answer.reply = [reply](CSubItemInfoArray& items) { items = reply; };
        requests.subItemAnswers.push_back(answer);
        CProjectTreeCache target;
        ASSERT_EQ(EnsureProjectInCache("$/P", target), 1);
        bool cancelled = false;
        std::string message;
        ASSERT_EQ(Core().LoadSubItemsInfo("$/P", true, carry, target, cancelled, message), 0);
        EXPECT_EQ(requests.calls.back(), "3 $/P 1");
        EXPECT_EQ(sink.LineTexts(),
                  (std::vector<std::string>{"1 Getting sub items info...", "1 Completed"}));
        const TreeShape shape = Shape(target);
        EXPECT_EQ(Describe(shape.projects), Describe({"$/", "$/P", "$/P/A", "$/P/A/AA", "$/P/B"}));
        EXPECT_EQ(Describe(shape.files), Describe({"$/P/p.txt@0", "$/P/q.txt@0", "$/P/A/a.txt@0"}));
        EXPECT_EQ(target.GetProjectInfo("$/P/A").cloaked, carry);
        // Only $/P has a folder of its own; A's comes from it with the name appended, /work/p/A.
        EXPECT_EQ(target.GetWorkingFolder("$/P/A"), carry ? "/work/p/A" : "");
    }
}

TEST_F(EngineCoreTest, ASelectionPutsSubProjectsBelowItsFolderOrInTheirWorkingFolders) {
    ASSERT_EQ(EnsureProjectInCache("$/P/A", cache), 1);
    ASSERT_EQ(cache.SetWorkingFolder("$/P/A", "/mapped/a"), 1);
    const CSubItemInfoArray reply = {SubItem("P", 1, 2), SubItem("A", -1, 3), SubItem("p.txt"),
                                     SubItem("a.txt")};
    for (const bool below : {true, false}) {
        SCOPED_TRACE(below ? "below the folder" : "in the working folders");
        CScriptedAnswer<CSubItemInfoArray> answer;
        answer.reply = [reply](CSubItemInfoArray& items) { items = reply; };
        requests.subItemAnswers.push_back(answer);
        CProjectSelection selection{.projectPath = "$/P",
                                    .localFolder = "/work/p",
                                    .recursive = true,
                                    .localFoldersBelow = below};
        std::vector<std::string> servers;
        std::vector<std::string> locals;
        bool cancelled = false;
        std::string message;
        // A file of the selected project goes to localFolder in both rounds; only the
        // sub-project's path changes, from /work/p/A to the /mapped/a set for it. The false asks
        // for no folders, so none of these paths has to exist.
        ASSERT_EQ(Core().ResolveSelection(selection, kOperationGetting, false, servers, locals,
                                          cancelled, message),
                  0);
        EXPECT_EQ(servers, (std::vector<std::string>{"$/P/p.txt", "$/P/A/a.txt"}));
        EXPECT_EQ(locals, (std::vector<std::string>{
                              "/work/p/p.txt", below ? "/work/p/A/a.txt" : "/mapped/a/a.txt"}));
    }
}

TEST_F(EngineCoreTest, AFolderASelectionCannotMakeFailsItWithTheReason) {
    test::TempDir folder;
    // A folder cannot be made below a regular file, so the failure does not depend on the user's
    // rights.
    const std::string blocked = folder.WriteFile("blocked", "a file where a folder must go");
    CScriptedAnswer<CSubItemInfoArray> answer;
    answer.reply = [](CSubItemInfoArray& items) {
        items = {SubItem("P", -1, 1), SubItem("p.txt")};
    };
    requests.subItemAnswers.push_back(answer);
    std::vector<std::string> servers;
    std::vector<std::string> locals;
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(Core().ResolveSelection(
                  {.projectPath = "$/P", .localFolder = blocked + "/sub", .recursive = false},
                  kOperationGetting, true, servers, locals, cancelled, message),
              kStatusCreateFolderFailed);
    EXPECT_EQ(message, "Error creating folder " + blocked + "/sub");
    EXPECT_TRUE(servers.empty());
}

TEST_F(EngineCoreTest, AMalformedOrCancelledSubItemsReplyLeavesTheScratchCacheAlone) {
    struct Case {
        const char* what;
        bool cancel;
        CSubItemInfoArray reply;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"a loop", false, {SubItem("P", 1), SubItem("A", 1)}, kStatusThreadOrBufferError, ""},
        {"no item", false, {}, kStatusThreadOrBufferError, ""},
        {"cancelled", true, {SubItem("P", 1), SubItem("A")}, kStatusCanceledByUser, "Canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.lines.clear();
        CScriptedAnswer<CSubItemInfoArray> answer;
        answer.cancel = c.cancel;
        answer.reply = [reply = c.reply](CSubItemInfoArray& items) { items = reply; };
        requests.subItemAnswers.push_back(answer);
        CProjectTreeCache target;
        ASSERT_EQ(EnsureProjectInCache("$/P", target), 1);
        bool cancelled = false;
        std::string message;
        EXPECT_EQ(Core().LoadSubItemsInfo("$/P", true, true, target, cancelled, message), c.status);
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message);
        }
        // One line for the start and one for the failure, and the second has the very text handed
        // back in message.
        ASSERT_EQ(sink.lines.size(), 2u);
        EXPECT_EQ(sink.lines[1].status, kLineFailure);
        EXPECT_EQ(sink.lines[1].message, message);
        EXPECT_EQ(Describe(Shape(target).projects), Describe({"$/", "$/P"}));
    }
}

TEST_F(EngineCoreTest, TheExplorerAsksForSubItemsOnlyOfAProjectItKnows) {
    CProjectTreeCache target;
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(Core(ExplorerEnginePolicy())
                  .LoadSubItemsInfo("$/Unknown", true, true, target, cancelled, message),
              kStatusProjectNotFound);
    EXPECT_EQ(message, "Project not found");
    EXPECT_TRUE(requests.calls.empty());
}

// Runs GetSubItems on a scratch cache filled by hand, so no answer has to be scripted. servers and
// locals run in parallel: the entries at one index are a file's server path and its local path.
// Walk does not clear them, so each test walks once.
class SelectionWalkTest : public EngineCoreTest {
protected:
    void SetUp() override {
        // $/P: b.txt, a.txt; Z (z.txt); M (m.txt) with N (cloaked, n.txt) and O (o.txt).
        for (const char* file : {"$/P/b.txt", "$/P/a.txt", "$/P/Z/z.txt", "$/P/M/m.txt",
                                 "$/P/M/N/n.txt", "$/P/M/O/o.txt"}) {
            std::string project;
            std::string name;
            SplitProjectPath(file, project, name);
            ASSERT_EQ(EnsureProjectInCache(project, scratch), 1);
            ASSERT_EQ(scratch.AddItem(project, name), 1);
        }
        ASSERT_EQ(scratch.CloakProject("$/P/M/N"), 1);
    }

    int Walk(const std::string& folder, bool recursive, bool localBelow, bool create,
             int type = kOperationGetting) {
        return Core().GetSubItems("$/P", folder, recursive, localBelow, type, create, servers,
                                  locals, scratch);
    }

    CProjectTreeCache scratch;
    test::TempDir work;
    std::vector<std::string> servers;
    std::vector<std::string> locals;
};

TEST_F(SelectionWalkTest, FilesComeBeforeSubProjectsAndACloakedOneIsSkippedAlone) {
    const std::string base = work / "get";
    ASSERT_EQ(Walk(base, true, true, true), 0);
    // Names come out sorted although SetUp added b.txt before a.txt and Z before M, and a
    // project's files precede those of its sub-projects.
    EXPECT_EQ(servers, (std::vector<std::string>{"$/P/a.txt", "$/P/b.txt", "$/P/M/m.txt",
                                                 "$/P/M/O/o.txt", "$/P/Z/z.txt"}));
    EXPECT_EQ(locals, (std::vector<std::string>{base + "/a.txt", base + "/b.txt", base + "/M/m.txt",
                                                base + "/M/O/o.txt", base + "/Z/z.txt"}));
    EXPECT_EQ(sink.LineTexts(),
              std::vector<std::string>{"0 Getting $/P/M/N...: The project is cloaked"});
    for (const char* folder : {"", "/M", "/M/O", "/Z"}) {
        EXPECT_TRUE(fs::is_directory(base + folder)) << folder;
    }
    EXPECT_FALSE(fs::exists(base + "/M/N"));
}

TEST_F(SelectionWalkTest, WithoutRecursionOnlyTheProjectsOwnFilesAreListed) {
    ASSERT_EQ(Walk(work.Path() + "/", false, true, false), 0);
    EXPECT_EQ(servers, (std::vector<std::string>{"$/P/a.txt", "$/P/b.txt"}));
    EXPECT_EQ(locals, (std::vector<std::string>{work / "a.txt", work / "b.txt"}))
        << "a folder ending in / gets no second one";
    // M is not entered, so the cloaked N below it is not reported either.
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(SelectionWalkTest, SubProjectsGoToTheirWorkingFoldersUnlessBelowTheFolder) {
    // M inherits the folder of $/P; Z has one of its own.
    ASSERT_EQ(scratch.SetWorkingFolder("$/P", work / "mapped"), 1);
    ASSERT_EQ(scratch.SetWorkingFolder("$/P/Z", work / "elsewhere"), 1);
    // The selected project itself still goes to get, although $/P has a working folder. M and O
    // have their names appended to the inherited folder, which gives mapped/M/O for O, while Z's
    // own folder is used as it is, with no Z added. The operation type gives the lines their verb.
    ASSERT_EQ(Walk(work / "get", true, false, true, kOperationCheckingOut), 0);
    EXPECT_EQ(locals, (std::vector<std::string>{work / "get/a.txt", work / "get/b.txt",
                                                work / "mapped/M/m.txt", work / "mapped/M/O/o.txt",
                                                work / "elsewhere/z.txt"}));
    EXPECT_TRUE(fs::is_directory(work / "elsewhere"));
    EXPECT_EQ(sink.LineTexts(),
              std::vector<std::string>{"0 Checking out $/P/M/N...: The project is cloaked"});
}

TEST_F(SelectionWalkTest, AFolderThatCannotBeMadeEndsTheWalkWith30007) {
    const std::string base = work / "get";
    fs::create_directories(base);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the walk. Z comes last in the walk, so the other files are listed by then.
    std::ofstream(base + "/Z") << "a file where a folder belongs";
    EXPECT_EQ(Walk(base, true, true, true, kOperationGetting), kStatusCreateFolderFailed);
    EXPECT_EQ(sink.LineTexts().back(), "0 Getting $/P/Z...: Error creating folder " + base + "/Z");
    // What came before stays in the lists; the caller does nothing with them.
    EXPECT_EQ(servers.back(), "$/P/M/O/o.txt");
    EXPECT_EQ(servers.size(), locals.size());
}

TEST_F(SelectionWalkTest, ANameTooLongForTheLocalDiskIsReportedAndLeftOut) {
    // Common file systems take at most 255 bytes in one name, so 300 is too many. The walk is told
    // to make no folders, so the name has to be turned down without a failed creation.
    const std::string longName(300, 'x');
    ASSERT_EQ(scratch.AddItem("$/P", longName), 1);
    ASSERT_EQ(Walk(work.Path(), false, true, false), 0);
    EXPECT_EQ(servers, (std::vector<std::string>{"$/P/a.txt", "$/P/b.txt"}));
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].status, kLineFailure);
    EXPECT_EQ(sink.lines[0].message.rfind("Getting $/P/" + longName + "...: ", 0), 0u);
}

// ---- Batched file information -----------------------------------------------------------

class BatchTest : public EngineCoreTest {
protected:
    static CServerFileInfoArray Records(std::size_t count) {
        CServerFileInfoArray records(count);
        for (std::size_t i = 0; i < count; ++i) {
            records[i].path = "$/P/f" + std::to_string(i);
        }
        return records;
    }
    // A reply that gives each record the number in its name as its version.
    void ScriptBatch(int status = kStatusSuccess, bool cancel = false,
                     const std::string& message = "Completed") {
        CScriptedAnswer<CServerFileInfoArray> answer;
        answer.status = status;
        answer.cancel = cancel;
        answer.message = message;
        answer.reply = [](CServerFileInfoArray& items) {
            for (CServerFileInfo& item : items) {
                // One is added so that f0 gets 1 and differs from a record no reply has reached,
                // which keeps version 0: $/P/f499 gets 500.
                item.version = std::stoi(item.path.substr(std::string("$/P/f").size())) + 1;
            }
        };
        requests.filesInfoAnswers.push_back(answer);
    }
};

TEST_F(BatchTest, TwelveHundredRecordsGoOutInThreeBatchesOverTheSubRange) {
    CServerFileInfoArray records = Records(1200);
    for (int i = 0; i < 3; ++i) {
        ScriptBatch();
    }
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(
        Core().GetFilesInfoInBatches(records, EndOfLine::windows, cancelled, message, 10, 20, true),
        0);
    // The last argument chooses the request, 100 for true and 67 for false as the next test shows.
    // At most 500 records go into one, so 1200 are split into 500, 500 and 200.
    EXPECT_EQ(requests.calls,
              (std::vector<std::string>{"100 n=500 eol=2", "100 n=500 eol=2", "100 n=200 eol=2"}));
    EXPECT_EQ(requests.filesInfoSent[1].front().path, "$/P/f500");
    EXPECT_EQ(requests.filesInfoSent[2].back().path, "$/P/f1199");
    // Each batch gets its share of the range 10 to 20 by the records done so far, rounded down: 10
    // + 10 * 500 / 1200 is 14, 10 + 10 * 1000 / 1200 is 18, and the last ends at 20. There is no
    // "end" event, so the caller can go on with its own progress.
    EXPECT_EQ(sink.events, (std::vector<std::string>{
                               "1 Getting files common info...", "range 10 14", "pos 14",
                               "range 14 18", "pos 18", "range 18 20", "pos 20", "1 Completed"}));
    // The versions must come back to the caller's own records at the right offsets: the second
    // batch's first answer belongs to records[500].
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].version, static_cast<int>(i) + 1) << i;
    }
}

TEST_F(BatchTest, FiveHundredRecordsAreOneRequestAndNoneAreNothing) {
    CServerFileInfoArray records = Records(500);
    ScriptBatch();
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(
        Core().GetFilesInfoInBatches(records, EndOfLine::mac, cancelled, message, 5, 15, false), 0);
    // Exactly 500 still fit into one request, with no empty one after it, and that batch takes the
    // whole range.
    EXPECT_EQ(requests.calls, std::vector<std::string>{"67 n=500 eol=0"});
    EXPECT_EQ(sink.events, (std::vector<std::string>{"1 Getting files common info...", "range 5 15",
                                                     "pos 15", "1 Completed"}));

    // The same logs are used again for the empty list, which must succeed without a request, a
    // line or a progress step.
    sink.events.clear();
    requests.calls.clear();
    CServerFileInfoArray none;
    EXPECT_EQ(Core().GetFilesInfoInBatches(none, EndOfLine::mac, cancelled, message, 5, 15, false),
              0);
    EXPECT_TRUE(requests.calls.empty());
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(BatchTest, AFailedSecondBatchKeepsTheFirstAndEndsTheProgress) {
    CServerFileInfoArray records = Records(1200);
    ScriptBatch();
    ScriptBatch(kStatusBusy, false, "The system is busy. Please try later.");
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(
        Core().GetFilesInfoInBatches(records, EndOfLine::mac, cancelled, message, 10, 20, false),
        kStatusBusy);
    EXPECT_EQ(message, "The system is busy. Please try later.");
    EXPECT_EQ(requests.calls.size(), 2u);
    EXPECT_EQ(records[499].version, 500);
    EXPECT_EQ(records[500].version, 0);
    // Failure, unlike success, closes the progress: after the second range is announced it jumps
    // to 100 and ends. No line tells of the failure here; the caller gets it through the status
    // and the message.
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"1 Getting files common info...", "range 10 14", "pos 14",
                                        "range 14 18", "pos 100", "end"}));
}

TEST_F(BatchTest, ACancelEndsWith30016EvenWhenTheRequestSucceeded) {
    CServerFileInfoArray records = Records(1200);
    // Only one answer is scripted although 1200 records would need three, as the cancel must stop
    // the work after the first batch.
    ScriptBatch(kStatusSuccess, true);
    bool cancelled = false;
    std::string message;
    EXPECT_EQ(
        Core().GetFilesInfoInBatches(records, EndOfLine::mac, cancelled, message, 10, 20, false),
        kStatusCanceledByUser);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(message, "Canceled");
    EXPECT_EQ(requests.calls.size(), 1u) << "no batch after the cancel";
    EXPECT_EQ(sink.events.back(), "end");
}

// ---- Status lines -----------------------------------------------------------------------

TEST_F(EngineCoreTest, StatusLinesDropEmptyTextsAndKeepTheirOrder) {
    const CEngineCore core = Core();
    // The first text goes out as information, even when the kind given is a failure; the kind
    // belongs to the second text. Each call makes one report with as many lines as it has texts
    // that are not empty: 0, 1, 1 and 2 here, and 1 for each ReportResult.
    core.ReportStatus("", "", kLineFailure);
    core.ReportStatus("Doing...", "", kLineFailure);
    core.ReportStatus("", "broke", kLineFailure);
    core.ReportStatus("Doing...", "done", kLineInformation);
    // ReportResult picks the kind from the status: busy gives a 0 line, success a 1 line.
    core.ReportResult(kStatusBusy, "busy");
    core.ReportResult(kStatusSuccess, "Completed");
    EXPECT_EQ(sink.reports, 6) << "two empty texts still make one (empty) report";
    EXPECT_EQ(sink.LineTexts(), (std::vector<std::string>{"1 Doing...", "0 broke", "1 Doing...",
                                                          "1 done", "0 busy", "1 Completed"}));
}

}  // namespace
}  // namespace qst
