// The create, delete, recover and purge units against the handler request layer, under both
// engines' policies, and the rules both engines share: a project the server did not confirm
// is never cached, and a project delete that got no reply records the failure.

#include "client/engine/ProjectUnits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/engine/AddUnit.h"
#include "client/engine/EngineHelpers.h"
#include "client/foundation/ClientUiTools.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;

// Picks the expected column for an engine. A name other than "explorer" counts as the plug-in.
bool IsExplorer(const test::CPolicyCase& engine) {
    return std::string(engine.engine) == "explorer";
}

// A server that creates every project asked for.
void CreateEveryProject(CUnitTestBed& bed) {
    // Two levels of status are filled in: the return value says that the request got through, and
    // each record says whether its project was made. Tests that need a refusal set only the
    // record.
    bed.requests.create = [](COperationResultItemArray& records) {
        for (COperationResultItem& record : records) {
            record.status = 0;
            record.message = kTextCompleted;
        }
        return kStatusSuccess;
    };
}

// A server that deletes every item asked for.
void DeleteEveryItem(CUnitTestBed& bed) {
    // The flag left unnamed here is the permanent-destroy choice; ProjectsAreDeletedWithOneRequest
    // is the test that checks it. The text "Deleted" comes back in the expected lines as "1
    // Deleted".
    bed.requests.remove = [](CItemResultArray& items, bool) {
        for (CItemResult& item : items) {
            item.status = 0;
            item.message = "Deleted";
        }
        return kStatusSuccess;
    };
}

// What one engine's run of a unit shows: its status, the requests sent, the lines, and the
// status of each result record.
struct CExpected {
    int status;
    // Request codes in the order sent: "4" for a create and "5" for a delete. An empty list means
    // that the unit stopped before asking the server.
    std::vector<std::string> codes;
    // Each line is its status, a blank and its text. Failures start with 0 and progress or success
    // with 1, the reverse of the records, where 0 is success.
    std::vector<std::string> lines;
    // The default lets the create and add-folder rows leave this out, which still checks that they
    // return no records.
    std::vector<int> records = {};
};

TEST(ProjectUnits, AProjectPathIsCheckedNameByName) {
    struct Case {
        std::string path;
        bool valid;
        std::string message;
    };
    // Blanks around the path are accepted, as are blanks within a name. A path without "$/" or
    // with an empty name in the middle is reported whole, while "$/" and a trailing slash report
    // the empty last name, so their message ends after the colon. For a dots-only name the message
    // holds just that name.
    const std::vector<Case> cases{
        {"$/A", true, ""},
        {"  $/A/B c  ", true, ""},
        {"$/", false, "Invalid project name: "},
        {"A/B", false, "Invalid project name: A/B"},
        {"$/A//B", false, "Invalid project name: $/A//B"},
        {"$/A/", false, "Invalid project name: "},
        {"$/A/.../B", false, "Invalid project name: ..."},
        // A dots-only name would name the folder itself or its parent in a working folder.
        {"$/A/./B", false, "Invalid project name: ."},
        {"$/A/../B", false, "Invalid project name: .."},
        {"$/A/B%", false, kTextInvalidCharacter},
        {"$/A/B:C/D", false, kTextInvalidCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string message;
        EXPECT_EQ(IsValidProjectPath(c.path, message), c.valid);
        // The message is compared for refused paths only; what a valid path leaves in it is not
        // checked.
        if (!c.valid) {
            EXPECT_EQ(message, c.message);
        }
    }
}

// requiresCachedItems: the explorer refuses, before any request, an operation on an item
// its cache does not hold; the plug-in asks the server.
TEST(ProjectUnits, AnItemTheCacheLacksIsRefusedBeforeAnyRequestByTheExplorer) {
    struct Case {
        const char* name;
        // The bed is passed along with the core because the add-folder case needs a real folder on
        // disk; the other cases ignore it.
        std::function<COperationResult(CUnitTestBed&, const CEngineCore&)> run;
        CExpected plugin;
        CExpected explorer;
    };
    const std::vector<Case> cases{
        {"create below an uncached parent",
         [](CUnitTestBed&, const CEngineCore& core) {
             // The explorer reports kStatusCreateProjectFailed here, although its line says that
             // the project was not found. The add-folder case below has the same cause but returns
             // kStatusProjectNotFound, so a caller cannot test for one status in both units.
             return RunCreateProject(core, {.parentProject = "$/Missing", .name = "New"}, {});
         },
         {kStatusSuccess, {"4"}, {"1 Creating project $/Missing/New...", "1 Completed"}},
         {kStatusCreateProjectFailed, {}, {"0 Project not found"}}},
        {"add a folder into an uncached parent",
         [](CUnitTestBed& bed, const CEngineCore& core) {
             CAddFolderOptions options;
             options.parentProject = "$/Missing";
             // The last name of the local folder becomes the project name, so src below $/Missing
             // is created as $/Missing/src. The folder is empty, and the create is the one request
             // expected.
             options.localFolder = bed.folder / "src";
             return RunAddFolder(core, options);
         },
         {kStatusSuccess, {"4"}, {"1 Creating project $/Missing/src...", "1 Completed"}},
         {kStatusProjectNotFound, {}, {"0 Adding Folder ... : File or project not found"}}},
        {"delete a cached and an uncached file",
         [](CUnitTestBed&, const CEngineCore& core) {
             // The explorer reports the uncached file before it sends the request, so the lines
             // for gone.txt come first although it was named second. The records still start with
             // the deleted a.txt. One refused file does not stop the other, and the overall status
             // stays kStatusSuccess.
             return RunDeleteItems(
                 core, {.serverPaths = {"$/P/a.txt", "$/P/gone.txt"}, .destroyPermanently = false});
         },
         {kStatusSuccess,
          {"5"},
          {"1 Deleting $/P/a.txt ...", "1 Deleted", "1 Deleting $/P/gone.txt ...", "1 Deleted"},
          {0, 0}},
         {kStatusSuccess,
          {"5"},
          {"1 Deleting $/P/gone.txt...", "0 $/P/gone.txt not found", "1 Deleting $/P/a.txt ...",
           "1 Deleted"},
          {0, kStatusProjectNotFound}}},
        {"delete only uncached files",
         [](CUnitTestBed&, const CEngineCore& core) {
             // With its only file refused, the explorer has nothing left to ask for and sends no
             // request. The overall status is still success, so the refusal can be seen only in
             // the record and the lines.
             return RunDeleteItems(core,
                                   {.serverPaths = {"$/P/gone.txt"}, .destroyPermanently = false});
         },
         {kStatusSuccess, {"5"}, {"1 Deleting $/P/gone.txt ...", "1 Deleted"}, {0}},
         {kStatusSuccess,
          {},
          {"1 Deleting $/P/gone.txt...", "0 $/P/gone.txt not found"},
          {kStatusProjectNotFound}}},
        {"delete an uncached project",
         [](CUnitTestBed&, const CEngineCore& core) {
             // Unlike the file delete above, deleting a single project returns the refusal as the
             // overall status too.
             return RunDeleteProject(core, {.projectPath = "$/Gone", .destroyPermanently = false});
         },
         {kStatusSuccess,
          {"5"},
          {"1 Deleting $/Gone...", "1 Deleted", "1 Deleting $/Gone...", "1 Deleted"},
          {0}},
         {kStatusProjectNotFound,
          {},
          {"1 Deleting $/Gone...", "0 $/Gone project not found"},
          {kStatusProjectNotFound}}},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.name) + ", " + engine.engine);
            const CExpected& expected = IsExplorer(engine) ? c.explorer : c.plugin;
            // Each engine gets a new bed, so the cache changes and recorded requests of one run
            // cannot reach the next.
            CUnitTestBed bed;
            std::filesystem::create_directories(bed.folder / "src");
            // The cache holds just $/P and a.txt. The other paths named in the cases are the ones
            // it lacks.
            ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
            ASSERT_EQ(bed.cache.AddItem("$/P", "a.txt"), 1);
            // Both handlers are set for every case, so a request that should not have been sent
            // would be answered with success and show up as an extra code.
            CreateEveryProject(bed);
            DeleteEveryItem(bed);
            const COperationResult result = c.run(bed, bed.Core(engine.policy));
            EXPECT_EQ(result.status, expected.status) << result.message;
            EXPECT_EQ(bed.requests.Codes(), expected.codes);
            EXPECT_EQ(bed.sink.LineTexts(), expected.lines);
            std::vector<int> records;
            for (const COperationResultItem& record : result.files) {
                records.push_back(record.status);
            }
            EXPECT_EQ(records, expected.records);
        }
    }
}

// refusesCachedNames: the explorer refuses to create a project its cache already holds.
TEST(ProjectUnits, AProjectTheCacheHoldsIsNotCreatedAgainByTheExplorer) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        const bool explorer = IsExplorer(engine);
        CUnitTestBed bed;
        ASSERT_EQ(EnsureProjectInCache("$/P/Sub", bed.cache), 1);
        // Only the plug-in gets this far. Status 2 counts as created with a note from the server,
        // so its line starts with 1 and the overall status is success.
        bed.requests.create = [](COperationResultItemArray& records) {
            records[0].status = 2;
            records[0].message = "Project existed";
            return kStatusSuccess;
        };
        const COperationResult result =
            RunCreateProject(bed.Core(engine.policy), {.parentProject = "$/P", .name = "Sub"}, {});
        EXPECT_EQ(result.status, explorer ? kStatusNameTaken : kStatusSuccess);
        EXPECT_EQ(bed.requests.Codes(),
                  explorer ? std::vector<std::string>{} : std::vector<std::string>{"4"});
        const std::vector<std::string> lines =
            explorer
                ? std::vector<std::string>{"0 Project already exists"}
                : std::vector<std::string>{"1 Creating project $/P/Sub...", "1 Project existed"};
        EXPECT_EQ(bed.sink.LineTexts(), lines);
    }
}

// validateProjectNames: the explorer checks every path to create before the request.
TEST(ProjectUnits, EveryPathToCreateIsCheckedByTheExplorerBeforeTheRequest) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        const bool explorer = IsExplorer(engine);
        CUnitTestBed bed;
        CreateEveryProject(bed);
        // The bad path stands between two good ones. The explorer refuses the whole batch because
        // of it, so not even $/A is created, while the plug-in sends all three in one request and
        // leaves the judgement to the server.
        const COperationResult result = RunCreateProjects(
            bed.Core(engine.policy), {.projectPaths = {"$/A", "$/A/B%", "$/A/C"}, .comment = ""});
        EXPECT_EQ(result.status, explorer ? kStatusInvalidProjectName : kStatusSuccess);
        EXPECT_EQ(bed.requests.Codes(),
                  explorer ? std::vector<std::string>{} : std::vector<std::string>{"4"});
        EXPECT_EQ(bed.cache.HasProject("$/A"), explorer ? 0 : 1);
        if (explorer) {
            EXPECT_EQ(result.message, kTextInvalidCharacter);
            // The explorer's lines name the path that failed the check, not the first path of the
            // batch.
            EXPECT_EQ(bed.sink.LineTexts(),
                      (std::vector<std::string>{"1 Creating project $/A/B%...",
                                                std::string("0 ") + kTextInvalidCharacter}));
        }
    }
}

// createAddsMissingParents: the plug-in caches a created project with its missing parents;
// the explorer stops at a parent its cache lacks.
TEST(ProjectUnits, ACreatedProjectWhoseParentIsNotCached) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        const bool addsParents = !IsExplorer(engine);
        CUnitTestBed bed;
        CreateEveryProject(bed);
        // Neither $/x nor $/z is cached. The request goes out before the cache is touched, so both
        // engines send it and the server confirms both projects; the engines differ only in what
        // they do with the reply.
        const COperationResult result = RunCreateProjects(
            bed.Core(engine.policy), {.projectPaths = {"$/x/y", "$/z"}, .comment = ""});
        // For the explorer this status means that the project could not be entered in the cache.
        // The server has already created it.
        EXPECT_EQ(result.status, addsParents ? kStatusSuccess : kStatusProjectNotFound);
        EXPECT_EQ(bed.requests.Codes(), std::vector<std::string>{"4"});
        EXPECT_EQ(bed.cache.HasProject("$/x"), addsParents ? 1 : 0);
        EXPECT_EQ(bed.cache.HasProject("$/x/y"), addsParents ? 1 : 0);
        // The run stops at the first project it cannot cache.
        EXPECT_EQ(bed.cache.HasProject("$/z"), addsParents ? 1 : 0);
        // Each project handled gives two lines, its progress and its outcome: 2 x 2 = 4 for the
        // plug-in, and 2 for the explorer, which ends at $/x/y.
        EXPECT_EQ(bed.sink.LineTexts().size(), addsParents ? 4U : 2U);
    }
}

// A per-project status other than 0 (created) and 2 (created, with the server's note) means
// the server did not create the project: it is reported, never cached, and the run ends.
TEST(ProjectUnits, AProjectTheServerDidNotConfirmIsNeverCached) {
    // The values lie on both sides of 0 and 2, and -1 is among them, so a check that only looked
    // for large or positive numbers would fail.
    for (const int refusal : {1, 3, 5, -1}) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(engine.engine) + ", status " + std::to_string(refusal));
            CUnitTestBed bed;
            bed.requests.create = [refusal](COperationResultItemArray& records) {
                records[0].status = 0;
                records[0].message = kTextCompleted;
                // The refused project is the middle one. $/a shows that work done before the
                // refusal is kept, and $/c that a project after it stays out of the cache even
                // though the server confirmed it.
                records[1].status = refusal;
                records[1].message = "not made";
                records[2].status = 0;
                records[2].message = kTextCompleted;
                return kStatusSuccess;
            };
            const COperationResult result = RunCreateProjects(
                bed.Core(engine.policy), {.projectPaths = {"$/a", "$/b", "$/c"}, .comment = ""});
            // The overall status is the same for each refusal; the server's own number is not
            // passed on, but its message is.
            EXPECT_EQ(result.status, kStatusCreateProjectFailed);
            EXPECT_EQ(result.message, "not made");
            EXPECT_EQ(bed.cache.HasProject("$/a"), 1);
            EXPECT_EQ(bed.cache.HasProject("$/b"), 0);
            EXPECT_EQ(bed.cache.HasProject("$/c"), 0);
            EXPECT_EQ(bed.sink.LineTexts(),
                      (std::vector<std::string>{"1 Creating project $/a...", "1 Completed",
                                                "1 Creating project $/b...", "0 not made"}));
        }
    }
}

// A project delete whose request failed before any reply records the failure as the
// project's outcome and shows it, under either engine.
TEST(ProjectUnits, AProjectDeleteWithoutReplyRecordsTheFailure) {
    struct Case {
        const char* name;
        int status;
        // The cancelled case names the delete request's code here, to have the bed cancel on that
        // request.
        const char* cancelOn;
        // A busy status comes back unchanged, while a cancelled socket is turned into
        // kStatusCanceledByUser.
        int expected;
    };
    const std::vector<Case> cases{
        {"busy", kStatusBusy, "", kStatusBusy},
        {"cancelled", kStatusSocketCanceled, "5", kStatusCanceledByUser},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(engine.engine) + ", " + c.name);
            CUnitTestBed bed;
            ASSERT_EQ(EnsureProjectInCache("$/p", bed.cache), 1);
            bed.requests.cancelOn = c.cancelOn;
            // The handler leaves the items untouched, as when no reply arrived, and keeps its own
            // copy of the status.
            bed.requests.remove = [status = c.status](CItemResultArray&, bool) { return status; };
            const COperationResult result = RunDeleteProject(
                bed.Core(engine.policy), {.projectPath = "$/p", .destroyPermanently = false});
            EXPECT_EQ(result.status, c.expected);
            ASSERT_EQ(result.files.size(), 1U);
            // The record must repeat the overall status and message, so a caller that reads only
            // the records still learns of the failure.
            EXPECT_EQ(result.files[0], (COperationResultItem{"$/p", c.expected, result.message}));
            EXPECT_EQ(bed.sink.LineTexts(),
                      (std::vector<std::string>{"1 Deleting $/p...", "0 " + result.message}));
            // Without a confirmed delete the project has to stay in the cache.
            EXPECT_EQ(bed.cache.HasProject("$/p"), 1);
        }
    }
}

// recoverUpdatesCache: the explorer enters recovered files and projects at once; the plug-in
// leaves them to the next refresh. Lines and records are the same.
TEST(ProjectUnits, RecoveredItemsEnterTheExplorersCacheAtOnce) {
    // A fixed date, so that the last check can tell a date taken from the server's reply from one
    // made up on entry. The handler refers to it, so it must outlive the runs below.
    const platform::COleDateTime recovered(2024, 3, 4, 5, 6, 7);
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        const bool updates = IsExplorer(engine);
        CUnitTestBed bed;
        ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
        bed.requests.recover = [&recovered](CRecoverItemArray& items) {
            for (CRecoverItem& item : items) {
                // In the reply 0 means recovered and 1 refused. The lines turn this round: 0 gives
                // "1 Completed" and 1 gives "0 Not deleted".
                item.number = item.path == "$/P/refused.txt" ? 1 : 0;
                item.text = item.number == 0 ? kTextCompleted : "Not deleted";
                item.date = recovered;
            }
            return kStatusSuccess;
        };
        CRecoverOptions options;
        options.serverPaths = {"$/P/f.txt", "$/P/Sub", "$/P/refused.txt"};
        // The flags go with the paths by position: f.txt is a file and Sub is a project. The third
        // path has no flag of its own.
        options.projects = {false, true};
        const COperationResult result = RunRecoverItems(bed.Core(engine.policy), options);
        // One refused item does not fail the run; the refusal is in the third record.
        EXPECT_EQ(result.status, kStatusSuccess);
        ASSERT_EQ(result.files.size(), 3U);
        EXPECT_EQ(result.files[2].status, 1);
        EXPECT_EQ(bed.sink.LineTexts(),
                  (std::vector<std::string>{
                      "1 Recoving $/P/f.txt item...", "1 Completed", "1 Recoving $/P/Sub item...",
                      "1 Completed", "1 Recoving $/P/refused.txt item...", "0 Not deleted"}));
        EXPECT_EQ(bed.cache.HasItemByPath("$/P/f.txt"), updates ? 1 : 0);
        EXPECT_EQ(bed.cache.HasProject("$/P/Sub"), updates ? 1 : 0);
        // A recovered project is entered as a project and must not also appear as a file of its
        // parent.
        EXPECT_EQ(bed.cache.HasItemByPath("$/P/Sub"), 0);
        EXPECT_EQ(bed.cache.HasItemByPath("$/P/refused.txt"), 0);
        if (updates) {
            EXPECT_EQ(bed.cache.GetItemByPath("$/P/f.txt").date, recovered);
        }
    }
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

TEST(ProjectUnits, ProjectsAreDeletedWithOneRequest) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        CUnitTestBed bed;
        bed.requests.remove = [](CItemResultArray& items, bool destroy) {
            // The options ask for a permanent delete, and this checks that the choice reaches the
            // request.
            EXPECT_TRUE(destroy);
            for (CItemResult& item : items) {
                const bool refused = item.path == "$/B";
                item.status = refused ? 1 : 0;
                item.message = refused ? "in use" : kTextCompleted;
            }
            return kStatusSuccess;
        };
        // The nested project is there to show that deleting $/A takes everything below it out of
        // the cache as well.
        EnsureProjectInCache("$/A/Deep", bed.cache);
        EnsureProjectInCache("$/B", bed.cache);
        const COperationResult result = RunDeleteProjects(
            bed.Core(engine.policy),
            {.projectPaths = {"$/A", "$/Ghost", "$/B"}, .destroyPermanently = true});
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        // Three paths give three records in the order asked, even when the explorer never sent the
        // second one. A caller can match records to paths by position.
        ASSERT_EQ(result.files.size(), 3U);
        EXPECT_EQ(result.files[0].status, 0);
        EXPECT_EQ(result.files[2].status, 1);
        EXPECT_EQ(bed.cache.HasProject("$/A"), 0);
        EXPECT_EQ(bed.cache.HasProject("$/A/Deep"), 0);
        EXPECT_EQ(bed.cache.HasProject("$/B"), 1);
        // Only the explorer refuses a project its cache lacks before the request.
        if (IsExplorer(engine)) {
            EXPECT_EQ(result.files[1].status, kStatusProjectNotFound);
            // The recorded call also holds the number of items, which the code alone would not
            // show. The explorer drops $/Ghost and sends two; the plug-in sends all three.
            EXPECT_EQ(bed.requests.calls, (std::vector<std::string>{"5 n=2"}));
        } else {
            EXPECT_EQ(result.files[1].status, 0);
            EXPECT_EQ(bed.requests.calls, (std::vector<std::string>{"5 n=3"}));
        }
    }
}

TEST(ProjectUnits, AFailedProjectDeleteLeavesNoProjectReadingAsDeleted) {
    CUnitTestBed bed;
    // The request fails as a whole and the items are never filled in. The record must therefore
    // take the request's status, since an untouched item could read as 0, which means deleted.
    bed.requests.remove = [](CItemResultArray&, bool) { return 12006; };
    EnsureProjectInCache("$/A", bed.cache);
    const COperationResult result = RunDeleteProjects(
        bed.Core(ExplorerEnginePolicy()), {.projectPaths = {"$/A"}, .destroyPermanently = false});
    EXPECT_EQ(result.status, 12006);
    ASSERT_EQ(result.files.size(), 1U);
    EXPECT_EQ(result.files[0].status, 12006);
    EXPECT_EQ(bed.cache.HasProject("$/A"), 1);
    EXPECT_EQ(bed.sink.LineTexts(),
              (std::vector<std::string>{"0 Deleting project... : Completed"}));
}

}  // namespace
}  // namespace qst
