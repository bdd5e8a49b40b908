// The item units against the handler request layer: the rules in which the engines differ,
// each run under both policies, and the shared copy's state and the joined project paths,
// which are the same for both.

#include "client/engine/ItemUnits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;
using Codes = std::vector<std::string>;
using Lines = std::vector<std::string>;
using Unit = std::function<COperationResult(const CEngineCore&)>;

// Checks the item units (rename, move, share, branch, pin, unpin, label) by running them on a bed
// with a project cache, request handlers and a line sink. A typical test walks a table of cases
// under both policies: it builds a new bed, lets AnswerEverything make the requests succeed, fills
// the cache, overrides single handlers where a failure or cancel is wanted, and only then runs the
// unit. Afterwards it compares status, requests sent, lines shown and cache records. The server's
// date, version 4 and state code differ from what the tests cache, so a record shows whether an
// answer was stored.
const platform::COleDateTime kServerDate(2024, 5, 6, 7, 8, 9);

// Every request of the units succeeds; 67 gives version 4, 16 to 18 the server date, 17 and
// 18 the state code 0.
void AnswerEverything(CUnitTestBed& bed) {
    test::CHandlerRequests& requests = bed.requests;
    requests.rename = [](const std::string&, const std::string&) { return kStatusSuccess; };
    requests.move = [](const std::string&, const std::string&) { return kStatusSuccess; };
    requests.share = [](const std::string&, const std::string&, bool) { return kStatusSuccess; };
    requests.shareProject = [](const std::string&, const std::string&) { return kStatusSuccess; };
    // The date is left untouched here; the test that checks label dates sets its own handler.
    requests.label = [](const std::string&, const std::string&, platform::COleDateTime&) {
        return kStatusSuccess;
    };
    requests.pin = [](const std::string&, int, platform::COleDateTime& date) {
        date = kServerDate;
        return kStatusSuccess;
    };
    requests.unpin = [](const std::string&, platform::COleDateTime& date, int& code) {
        date = kServerDate;
        code = kIconNotCheckedOut;
        return kStatusSuccess;
    };
    // Branch and unpin handlers take the same arguments. This is a copy, so a test that replaces
    // unpin later does not change the branch answer.
    requests.branch = requests.unpin;
    // Version 4 goes into every record asked for. CacheFile stores 1 by default, so a cached 4 can
    // only have come from this answer.
    requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        for (CServerFileInfo& info : infos) {
            info.version = 4;
        }
        return kStatusSuccess;
    };
    // Succeeds without adding an item, so a unit that asks for a tree learns of no children.
    requests.tree = [](CServerItemInfoArray&) { return kStatusSuccess; };
}

// Puts a file with a chosen state and version into the cache. The item has to exist before its
// record can be read, and the record is a local copy, so the change takes effect only through the
// final update. The date is not set, which lets a test tell by kServerDate whether a unit has
// stored a server answer.
void CacheFile(CProjectTreeCache& cache, const std::string& path, std::int32_t code = 0,
               std::int32_t version = 1) {
    EnsureItemInCache(path, cache);
    CFileItemInfo record = cache.GetItemByPath(path);
    record.iconCode = code;
    record.remoteVersion = version;
    cache.UpdateItemByPath(path, record);
}

// A unit with its options, ready to run on a core.
template <typename Options>
Unit Bind(COperationResult (*run)(const CEngineCore&, const Options&), Options options) {
    // Function and options are captured by value, so a case can be kept in a table and run once
    // per policy after the arguments of Bind are gone. Options is deduced from the function alone,
    // which is why the tables can pass a plain braced list.
    return [run, options](const CEngineCore& core) { return run(core, options); };
}

TEST(ItemUnits, ExplorerRefusesItemsTheCacheDoesNotHoldBeforeAnyRequest) {
    // The plug-in side needs only the request codes, since it must succeed in each case.
    // textInRecord defaults to false, so only the case that goes on past a refused file has to
    // name it.
    struct Case {
        const char* name;
        Unit run;
        Codes pluginCodes;
        // Under the explorer: the refusal's status and text, the text in the first file's
        // record when the unit goes on past a refused file.
        int explorerStatus;
        std::string explorerText;
        bool textInRecord = false;
    };
    // Nothing is cached for these cases. The wording differs by unit: renaming a project reports
    // the joined path "$/P", renaming a file only "a.txt". Of the two file shares, the one into
    // $/T fails as a whole because its target is unknown. The one into $/ gets past the target and
    // ends with success, and the refusal of a.txt is found only in that file's record.
    const Case cases[] = {
        {"rename project",
         Bind(RunRenameProject, {.project = "$/", .oldName = "P", .newName = "Q"}),
         {"6"},
         kStatusProjectNotFound,
         "Project $/P not found"},
        {"rename file",
         Bind(RunRenameFile, {.project = "$/P", .oldName = "a.txt", .newName = "b.txt"}),
         {"6"},
         kStatusProjectNotFound,
         "a.txt not found"},
        {"move project",
         Bind(RunMoveProject, {.itemPath = "$/P", .newParent = "$/T"}),
         {"19", "59"},
         kStatusProjectNotFound,
         "$/P not found"},
        {"move item",
         Bind(RunMoveItem, {.itemPath = "$/P/a.txt", .newParent = "$/T"}),
         {"19"},
         kStatusProjectNotFound,
         "$/P/a.txt not found"},
        {"branch",
         Bind(RunBranch, {.itemPath = "$/P/a.txt", .comment = "c"}),
         {"18"},
         kStatusProjectNotFound,
         "Item $/P/a.txt not found"},
        {"pin",
         Bind(RunPin, {.filePath = "$/P/a.txt", .version = 2}),
         {"16"},
         kStatusProjectNotFound,
         "File $/P/a.txt not found"},
        {"unpin",
         Bind(RunUnpin, {.filePath = "$/P/a.txt"}),
         {"17", "67"},
         kStatusProjectNotFound,
         "File $/P/a.txt not found"},
        {"share files into an uncached target",
         Bind(RunShareFiles,
              {.targetProject = "$/T", .filePaths = {"$/P/a.txt"}, .branch = false, .comment = ""}),
         {"8"},
         kStatusProjectNotFound,
         "Project $/T not found"},
        {"share an uncached file into $/",
         Bind(RunShareFiles,
              {.targetProject = "$/", .filePaths = {"$/P/a.txt"}, .branch = false, .comment = ""}),
         {"8"},
         kStatusSuccess,
         "File $/P/a.txt not found",
         true},
        {"share project",
         Bind(RunShareProject, {.projectToShare = "$/P",
                                .targetProject = "$/T",
                                .branchAfterShare = false,
                                .recursive = false,
                                .comment = ""}),
         {"9"},
         kStatusProjectNotFound,
         "Project $/P not found"},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.name) + " / " + engine.engine);
            CUnitTestBed bed;
            AnswerEverything(bed);
            const COperationResult result = c.run(bed.Core(engine.policy));
            // The expectation follows the policy's flag and not the engine's name. Without the
            // flag the unit must go to the server even though the cache is empty, and succeed.
            if (!engine.policy.items.requiresCachedItems) {
                EXPECT_EQ(result.status, kStatusSuccess) << result.message;
                EXPECT_EQ(bed.requests.Codes(), c.pluginCodes);
                continue;
            }
            EXPECT_EQ(result.status, c.explorerStatus);
            // The refusal must come from the cache check alone: a request sent first could have
            // changed the server before the unit reported failure.
            EXPECT_TRUE(bed.requests.calls.empty());
            if (c.textInRecord) {
                // Stops the test here when there is no record, as the next lines read element 0.
                ASSERT_EQ(result.files.size(), 1U);
                EXPECT_EQ(result.files[0].status, kStatusProjectNotFound);
                EXPECT_EQ(result.files[0].message, c.explorerText);
            } else {
                EXPECT_EQ(result.message, c.explorerText);
            }
            // A failure line ending in the refusal (the pin's line holds its action too).
            ASSERT_FALSE(bed.sink.lines.empty());
            const RequestResult& line = bed.sink.lines.back();
            EXPECT_EQ(line.status, kLineFailure);
            EXPECT_TRUE(line.message.ends_with(c.explorerText)) << line.message;
        }
    }
}

TEST(ItemUnits, ExplorerRefusesNamesTheCacheAlreadyHoldsBeforeAnyRequest) {
    // codes is what goes out when nothing is refused: under the plug-in in every case, under the
    // explorer only where the refusal text is empty.
    struct Case {
        const char* name;
        Unit run;
        Codes codes;
        // Empty: the request goes out under the explorer too.
        std::string explorerRefusal;
    };
    // Names are compared without regard to letter case: "other" meets the cached $/P/Other, and
    // "B.txt" meets b.txt, while the message keeps the spelling that was asked for. A new name
    // equal to the old one is refused as well, but "Sub" to "SUB" goes out, because the name found
    // is the item's own and the spelling does change. Moving b.txt into $/P finds b.txt itself and
    // is refused.
    const Case cases[] = {
        {"rename a project to a sibling's name",
         Bind(RunRenameProject, {.project = "$/P", .oldName = "Sub", .newName = "other"}),
         {"6"},
         "Project $/P/other already exists"},
        {"rename a project to its own name",
         Bind(RunRenameProject, {.project = "$/P", .oldName = "Sub", .newName = "Sub"}),
         {"6"},
         "Project $/P/Sub already exists"},
        {"rename a project in letter case only",
         Bind(RunRenameProject, {.project = "$/P", .oldName = "Sub", .newName = "SUB"}),
         {"6"},
         ""},
        {"rename a file to a sibling's name",
         Bind(RunRenameFile, {.project = "$/P", .oldName = "a.txt", .newName = "B.txt"}),
         {"6"},
         "B.txt already exists"},
        {"rename a file to its own name",
         Bind(RunRenameFile, {.project = "$/P", .oldName = "a.txt", .newName = "a.txt"}),
         {"6"},
         "a.txt already exists"},
        {"rename a file in letter case only",
         Bind(RunRenameFile, {.project = "$/P", .oldName = "a.txt", .newName = "A.TXT"}),
         {"6"},
         ""},
        {"move a project onto a namesake",
         Bind(RunMoveProject, {.itemPath = "$/P/Sub", .newParent = "$/T"}),
         {"19", "59"},
         "Project $/T/Sub already exists"},
        {"move a project to a free name",
         Bind(RunMoveProject, {.itemPath = "$/P/Other", .newParent = "$/T"}),
         {"19", "59"},
         ""},
        {"move a file onto a namesake",
         Bind(RunMoveItem, {.itemPath = "$/P/a.txt", .newParent = "$/T"}),
         {"19"},
         "File $/T/a.txt already exists"},
        {"move a file into its own project",
         Bind(RunMoveItem, {.itemPath = "$/P/b.txt", .newParent = "$/P"}),
         {"19"},
         "File $/P/b.txt already exists"},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.name) + " / " + engine.engine);
            CUnitTestBed bed;
            AnswerEverything(bed);
            // The sources have to be cached, or the explorer would stop at "not found" before it
            // looks at the new name. $/T/Sub and $/T/a.txt are the namesakes for the moves; there
            // is no $/T/Other, so that move is free to go.
            EnsureProjectInCache("$/P/Sub", bed.cache);
            EnsureProjectInCache("$/P/Other", bed.cache);
            EnsureProjectInCache("$/T/Sub", bed.cache);
            CacheFile(bed.cache, "$/P/a.txt");
            CacheFile(bed.cache, "$/P/b.txt");
            CacheFile(bed.cache, "$/T/a.txt");
            const COperationResult result = c.run(bed.Core(engine.policy));
            // Success is expected for two reasons: the policy does not check names, or the case
            // has no clash that counts.
            if (!engine.policy.items.refusesCachedNames || c.explorerRefusal.empty()) {
                EXPECT_EQ(result.status, kStatusSuccess) << result.message;
                EXPECT_EQ(bed.requests.Codes(), c.codes);
                continue;
            }
            // A status of its own tells a taken name from an item that was not found, which would
            // also end without a request.
            EXPECT_EQ(result.status, kStatusNameTaken);
            EXPECT_EQ(result.message, c.explorerRefusal);
            EXPECT_TRUE(bed.requests.calls.empty());
            EXPECT_EQ(bed.sink.LineTexts().back(), "0 " + c.explorerRefusal);
        }
    }
}

TEST(ItemUnits, RenamingTheRootIsRefusedByEachEngineInItsOwnWay) {
    // action is the line shown before the refusal; status and message are those of the result, and
    // message is also the text of the failure line.
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        int status;
        std::string message;
        std::string action;
    };
    // The plug-in names the project by its name, the explorer by its path.
    const Case cases[] = {
        {"plug-in", PluginEnginePolicy(), kStatusInvalidProjectName, "Invalid project name: $/",
         "Renaming $/ to Top..."},
        {"explorer", ExplorerEnginePolicy(), kStatusRenameRootProject,
         "You can not rename the root project", "Renaming project /$/ to Top..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        AnswerEverything(bed);
        // The root is given as an old name with an empty parent. The explorer puts a slash between
        // the two, which is how its expected line comes to read "/$/", while the plug-in shows the
        // old name alone.
        const COperationResult result = RunRenameProject(
            bed.Core(c.policy), {.project = "", .oldName = "$/", .newName = "Top"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(bed.requests.calls.empty());
        // The whole list is compared: the action line comes first even though nothing is sent,
        // then the failure, and nothing after it.
        EXPECT_EQ(bed.sink.LineTexts(), (Lines{"1 " + c.action, "0 " + c.message}));
    }
}

TEST(ItemUnits, ExplorerBranchStoresTheServerStateInTheCache) {
    // versionStatus is what request 67 answers and status is what the unit must return. code and
    // version are what the cache must hold afterwards.
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        int versionStatus;
        int status;
        Codes codes;
        std::int32_t code;
        std::int32_t version;
        Lines lines;
    };
    // The handler layer leaves "Completed" as the text of a request it fails.
    const Case cases[] = {
        {"plug-in",
         PluginEnginePolicy(),
         kStatusSuccess,
         kStatusSuccess,
         {"18"},
         kIconShared,
         1,
         {"1 Branching item $/P/a.txt...", "1 Completed"}},
        {"explorer",
         ExplorerEnginePolicy(),
         kStatusSuccess,
         kStatusSuccess,
         {"18", "67"},
         kIconNotCheckedOut,
         4,
         {"1 Branching item $/P/a.txt...", "1 Completed"}},
        {"explorer, version request failing",
         ExplorerEnginePolicy(),
         kStatusBusy,
         kStatusBusy,
         {"18", "67"},
         kIconShared,
         1,
         {"1 Getting item $/P/a.txt remote version...", "0 Completed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        AnswerEverything(bed);
        // The default handler is copied before it is replaced. Calling it through bed.requests
        // from inside the new handler would make the handler call itself without end.
        const auto answerVersion = bed.requests.filesInfo;
        bed.requests.filesInfo = [&](CServerFileInfoArray& infos, bool extended) {
            return c.versionStatus == kStatusSuccess ? answerVersion(infos, extended)
                                                     : c.versionStatus;
        };
        // The start values differ from both server answers, so a record that was left alone cannot
        // pass for an updated one.
        CacheFile(bed.cache, "$/P/a.txt", kIconShared, 1);
        const COperationResult result =
            RunBranch(bed.Core(c.policy), {.itemPath = "$/P/a.txt", .comment = "own copy"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(bed.requests.Codes(), c.codes);
        EXPECT_EQ(bed.sink.LineTexts(), c.lines);
        const CFileItemInfo item = bed.cache.GetItemByPath("$/P/a.txt");
        EXPECT_EQ(item.iconCode, c.code);
        EXPECT_EQ(item.remoteVersion, c.version);
        // The date has to change exactly when the version does. Version 4 marks the one case in
        // which the cache was updated; in the others the server date must not appear, not even
        // after a successful request 18.
        EXPECT_EQ(item.date == kServerDate, c.version == 4);
    }
}

TEST(ItemUnits, UnpinCancelledAfterTheServerActedEndsCancelledUnderBothPolicies) {
    // status is the same in both cases; what differs is how far the unit goes after the cancel,
    // seen in codes, lines and the cached code and version.
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        int status;
        Codes codes;
        std::int32_t code;
        std::int32_t version;
        Lines lines;
    };
    // The plug-in ends at once: one request, and a cache that still says pinned, version 3. The
    // explorer still sends 67, which takes the record to not checked out, version 4, and shows
    // "Completed" before "Canceled".
    const Case cases[] = {
        {"plug-in",
         PluginEnginePolicy(),
         kStatusCanceledByUser,
         {"17"},
         kIconPinned,
         3,
         {"1 Unpinning the file $/P/a.txt...", "0 Canceled"}},
        // The explorer lets the cache follow the server, then ends as cancelled all the same.
        {"explorer",
         ExplorerEnginePolicy(),
         kStatusCanceledByUser,
         {"17", "67"},
         kIconNotCheckedOut,
         4,
         {"1 Unpining $/P/a.txt...", "1 Completed", "0 Canceled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        AnswerEverything(bed);
        // The cancel is reported at request 17, whose handler has already answered with success,
        // so the file is unpinned on the server by the time the unit learns of it.
        bed.requests.cancelOn = "17";
        CacheFile(bed.cache, "$/P/a.txt", kIconPinned, 3);
        const COperationResult result = RunUnpin(bed.Core(c.policy), {.filePath = "$/P/a.txt"});
        EXPECT_EQ(result.status, c.status);
        // The cancel must show in the flag as well as in the status, also for the explorer, which
        // has finished its work by then.
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(bed.requests.Codes(), c.codes);
        EXPECT_EQ(bed.sink.LineTexts(), c.lines);
        const CFileItemInfo item = bed.cache.GetItemByPath("$/P/a.txt");
        EXPECT_EQ(item.iconCode, c.code);
        EXPECT_EQ(item.remoteVersion, c.version);
    }
}

TEST(ItemUnits, OnlyThePlugInRefusesToShareAProjectUnderItself) {
    // pluginRefuses holds for the rule itself; whether it is applied is up to the policy, see
    // below.
    struct Case {
        std::string project;
        std::string target;
        bool recursive;
        bool pluginRefuses;
    };
    // The target counts as under the project when it is the project itself or lies below it,
    // without regard to letter case: $/a/x is under $/A, and everything is under $/. The match
    // must end at a slash, so $/AB is not under $/A although it starts with the same characters.
    // Without recursion the same pair is allowed.
    const Case cases[] = {
        {"$/A", "$/a/x", true, true},   {"$/A", "$/A", true, true},   {"$/", "$/T", true, true},
        {"$/A", "$/a/x", false, false}, {"$/A", "$/AB", true, false}, {"$/A", "$/T", true, false},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(c.project + " into " + c.target + " / " + engine.engine);
            CUnitTestBed bed;
            AnswerEverything(bed);
            // The explorer looks up the project to share, so $/A has to be known through its
            // child. The targets $/T and $/AB are not cached and must still be accepted.
            EnsureProjectInCache("$/A/x", bed.cache);
            // A refusal needs both a pair that breaks the rule and a policy that applies it; a
            // pair refused under one policy must go out under the other.
            const bool refused =
                c.pluginRefuses && engine.policy.items.shareProjectRefusesDescendant;
            const COperationResult result =
                RunShareProject(bed.Core(engine.policy), {.projectToShare = c.project,
                                                          .targetProject = c.target,
                                                          .branchAfterShare = false,
                                                          .recursive = c.recursive,
                                                          .comment = ""});
            if (refused) {
                EXPECT_EQ(result.status, kStatusShareUnderDescendant);
                EXPECT_EQ(result.message, "A project cannot be shared under a descendant");
                EXPECT_TRUE(bed.requests.calls.empty());
            } else {
                EXPECT_EQ(result.status, kStatusSuccess) << result.message;
                // One request is expected, with or without recursion, and it names the project as
                // it was given.
                EXPECT_EQ(bed.requests.calls, Codes{"9 " + c.project});
            }
        }
    }
}

TEST(ItemUnits, ASharedCopyAlwaysShowsAsShared) {
    // source is the state of the cached original, copy the state the new record in the target must
    // get.
    struct Case {
        std::int32_t source;
        std::int32_t copy;
    };
    // A state without sharing turns into its shared counterpart, for example pinned into shared
    // and pinned, so the copy keeps what else was known of the file. States that are already
    // shared stay as they are.
    const Case cases[] = {
        {kIconNotCheckedOut, kIconShared},
        {kIconPinned, kIconSharedPinned},
        {kIconShared, kIconShared},
        {kIconCheckedOut, kIconSharedCheckedOut},
        {kIconSharedCheckedOut, kIconSharedCheckedOut},
        {kIconCheckedOutBySeveral, kIconSharedCheckedOutBySeveral},
        {kIconSharedCheckedOutBySeveral, kIconSharedCheckedOutBySeveral},
        {kIconSharedPinned, kIconSharedPinned},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::to_string(c.source) + " / " + engine.engine);
            CUnitTestBed bed;
            AnswerEverything(bed);
            // The explorer refuses a target the cache does not hold, so the project has to be
            // there first.
            EnsureProjectInCache("$/T", bed.cache);
            // Version 2 is neither the default of CacheFile nor the 4 of request 67, so finding it
            // in the copy shows that it was taken from the original's record.
            CacheFile(bed.cache, "$/P/f.txt", c.source, 2);
            const COperationResult result =
                RunShareFiles(bed.Core(engine.policy), {.targetProject = "$/T",
                                                        .filePaths = {"$/P/f.txt"},
                                                        .branch = false,
                                                        .comment = ""});
            EXPECT_EQ(result.status, kStatusSuccess) << result.message;
            // Asserted before the copy is read, so that a missing record is reported as such and
            // not as a wrong state.
            ASSERT_EQ(bed.cache.HasItemByPath("$/T/f.txt"), 1);
            const CFileItemInfo copy = bed.cache.GetItemByPath("$/T/f.txt");
            EXPECT_EQ(copy.iconCode, c.copy);
            EXPECT_EQ(copy.remoteVersion, 2);
            // Only the copy changes its state here; the record of the original must keep the code
            // it had.
            EXPECT_EQ(bed.cache.GetItemByPath("$/P/f.txt").iconCode, c.source);
        }
    }
}

TEST(ItemUnits, ProjectPathsAreJoinedWithOneSlash) {
    // calls holds the full text of each request, not just its code, because the path sent is part
    // of what is checked.
    struct Case {
        const char* name;
        Unit run;
        Codes calls;
        // A path the cache holds afterwards.
        std::string cached;
    };
    // The project ends in a slash in each case, so plain joining would give "$/x//f.txt". The
    // calls show the path sent to the server and cached shows the one built for the new name or
    // copy, so both joins are covered. With branch set, sharing asks for the version as well,
    // which adds the 67.
    const Case cases[] = {
        {"rename a file",
         Bind(RunRenameFile, {.project = "$/x/", .oldName = "f.txt", .newName = "g.txt"}),
         {"6 $/x/f.txt"},
         "$/x/g.txt"},
        {"rename a project",
         Bind(RunRenameProject, {.project = "$/x/", .oldName = "a", .newName = "b"}),
         {"6 $/x/a"},
         "$/x/b"},
        {"share a file",
         Bind(
             RunShareFiles,
             {.targetProject = "$/x/", .filePaths = {"$/P/h.txt"}, .branch = false, .comment = ""}),
         {"8 $/P/h.txt"},
         "$/x/h.txt"},
        {"share and branch a file",
         Bind(RunShareFiles,
              {.targetProject = "$/x/", .filePaths = {"$/P/h.txt"}, .branch = true, .comment = ""}),
         {"8 $/P/h.txt", "67 n=1"},
         "$/x/h.txt"},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.name) + " / " + engine.engine);
            CUnitTestBed bed;
            AnswerEverything(bed);
            // These are the sources of the cases. The explorer would refuse them if they were not
            // cached, and caching them also makes $/x known as a target.
            EnsureProjectInCache("$/x/a", bed.cache);
            CacheFile(bed.cache, "$/x/f.txt");
            CacheFile(bed.cache, "$/P/h.txt");
            const COperationResult result = c.run(bed.Core(engine.policy));
            EXPECT_EQ(result.status, kStatusSuccess) << result.message;
            EXPECT_EQ(bed.requests.calls, c.calls);
            // The new path is a project in one case and a file in the others, so finding it in
            // either way is enough.
            EXPECT_TRUE(bed.cache.HasItemByPath(c.cached) != 0 ||
                        bed.cache.HasProject(c.cached) != 0);
        }
    }
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

// The lines in which the engines' wording differs, each unit run under both policies.
TEST(ItemUnits, EachEngineShowsItsOwnLines) {
    // plugin and explorer are complete lists: a missing line, an extra one or a changed order
    // fails the test.
    struct Case {
        const char* what;
        Unit unit;
        Lines plugin;
        Lines explorer;
    };
    // The texts are compared letter by letter, so the explorer's spellings "Pining" and "Unpining"
    // are part of what is expected. For a pin the plug-in joins action and outcome in one line,
    // where the explorer shows two. For a project rename the plug-in gives the bare name "Sub" and
    // the explorer the path "$/P/Sub".
    const Case cases[] = {
        {"pin",
         Bind(RunPin, CPinOptions{.filePath = "$/P/a.txt", .version = 2}),
         {"1 Pinning the file $/P/a.txt ... : Completed"},
         {"1 Pining $/P/a.txt...", "1 Completed"}},
        {"unpin",
         Bind(RunUnpin, CUnpinOptions{.filePath = "$/P/a.txt"}),
         {"1 Unpinning the file $/P/a.txt...", "1 Completed"},
         {"1 Unpining $/P/a.txt...", "1 Completed"}},
        {"share a file",
         Bind(RunShareFiles, CShareFilesOptions{.targetProject = "$/T",
                                                .filePaths = {"$/P/a.txt"},
                                                .branch = false,
                                                .comment = ""}),
         {"1 Sharing file $/P/a.txt...", "1 Completed"},
         {"1 Sharing $/P/a.txt...", "1 Completed"}},
        {"rename a project",
         Bind(RunRenameProject,
              CRenameOptions{.project = "$/P", .oldName = "Sub", .newName = "Lib"}),
         {"1 Renaming Sub to Lib...", "1 Completed"},
         {"1 Renaming project $/P/Sub to Lib...", "1 Completed"}},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.what) + " / " + engine.engine);
            CUnitTestBed bed;
            AnswerEverything(bed);
            // Everything the cases refer to is cached, so the explorer's checks pass and its
            // normal lines are the ones compared. "Lib" is not cached, so the rename meets no
            // namesake.
            EnsureProjectInCache("$/T", bed.cache);
            EnsureProjectInCache("$/P/Sub", bed.cache);
            CacheFile(bed.cache, "$/P/a.txt");
            const COperationResult result = c.unit(bed.Core(engine.policy));
            EXPECT_EQ(result.status, kStatusSuccess) << result.message;
            EXPECT_EQ(bed.sink.LineTexts(),
                      std::string(engine.engine) == "explorer" ? c.explorer : c.plugin);
        }
    }
}

// A failed unpin request is named "Unpinning" by the explorer, unlike its other lines.
TEST(ItemUnits, AFailedUnpinRequestLine) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        CUnitTestBed bed;
        AnswerEverything(bed);
        // The handler fails without writing a date or a state code, so nothing from the server is
        // there to store.
        bed.requests.unpin = [](const std::string&, platform::COleDateTime&, int&) { return 1; };
        CacheFile(bed.cache, "$/P/a.txt", kIconPinned);
        const COperationResult result =
            RunUnpin(bed.Core(engine.policy), {.filePath = "$/P/a.txt"});
        EXPECT_EQ(result.status, 1);
        const std::string action = std::string(engine.engine) == "explorer"
                                       ? "1 Unpinning $/P/a.txt..."
                                       : "1 Unpinning the file $/P/a.txt...";
        // The leading 0 marks the failure; the text after it is still "Completed", so the text
        // alone does not tell how the request ended.
        EXPECT_EQ(bed.sink.LineTexts(), (Lines{action, "0 Completed"}));
        // The server did not unpin the file, so the cached record must go on saying pinned.
        EXPECT_EQ(bed.cache.GetItemByPath("$/P/a.txt").iconCode, kIconPinned);
    }
}

TEST(ItemUnits, LabellingAListStopsAtTheFirstFailure) {
    // cacheUpdated applies to the whole list: either the records take the new version and date, or
    // they all stay as they were.
    struct Case {
        const char* what;
        // The file whose label fails ("" none), and the request that reports a cancel.
        std::string failing;
        std::string cancelOn;
        int status;
        Codes codes;
        bool cacheUpdated;
    };
    // Labels go out one by one, followed by a single version request for the list. If b.txt fails,
    // the codes end at two, c.txt is not sent, and a.txt keeps its old record although its label
    // succeeded. A cancel at the first label ends the list there. A cancel at 67 comes when all
    // three labels are set on the server, yet the cache is still left alone.
    const Case cases[] = {
        {"all labelled", "", "", kStatusSuccess, {"33", "33", "33", "67"}, true},
        {"the second fails", "$/P/b.txt", "", 1, {"33", "33"}, false},
        {"a cancel", "", "33", kStatusCanceledByUser, {"33"}, false},
        {"the versions cannot be had",
         "",
         "67",
         kStatusCanceledByUser,
         {"33", "33", "33", "67"},
         false},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.what) + " / " + engine.engine);
            CUnitTestBed bed;
            AnswerEverything(bed);
            // Replaces the default answer so that each label also gives a date. It is set even for
            // the failing file, so a unit that stored dates despite the failure would be found
            // out.
            bed.requests.label = [&](const std::string& path, const std::string&,
                                     platform::COleDateTime& date) {
                date = kServerDate;
                return path == c.failing ? 1 : kStatusSuccess;
            };
            bed.requests.cancelOn = c.cancelOn;
            for (const char* path : {"$/P/a.txt", "$/P/b.txt", "$/P/c.txt"}) {
                CacheFile(bed.cache, path, kIconNotCheckedOut, 1);
            }
            const COperationResult result = RunLabelItems(
                bed.Core(engine.policy), {.itemPaths = {"$/P/a.txt", "$/P/b.txt", "$/P/c.txt"},
                                          .label = "R1",
                                          .comment = "c"});
            EXPECT_EQ(result.status, c.status) << result.message;
            EXPECT_EQ(bed.requests.Codes(), c.codes);
            // The two files stand for both sides of a failure at b.txt: a.txt was labelled before
            // it, c.txt was not reached, and neither record may change.
            for (const char* path : {"$/P/a.txt", "$/P/c.txt"}) {
                const CFileItemInfo item = bed.cache.GetItemByPath(path);
                // The version comes from request 67 and the date from the label request, so an
                // updated record needs the answers of both.
                EXPECT_EQ(item.remoteVersion, c.cacheUpdated ? 4 : 1) << path;
                EXPECT_EQ(item.date == kServerDate, c.cacheUpdated) << path;
            }
        }
    }
}

}  // namespace
}  // namespace qst
