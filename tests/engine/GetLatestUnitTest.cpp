// The get-latest unit against the handler request layer, under both engines' policies.

#include "client/engine/GetLatestUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/engine/EngineFakes.h"
#include "tests/engine/GetUnitTestHelpers.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::BothPolicies;
using test::CUnitTestBed;

// The sink's events from the first one equal to the line on.
std::vector<std::string> EventsFrom(const test::CRecordingSink& sink, const std::string& line) {
    const auto found = std::find(sink.events.begin(), sink.events.end(), line);
    return {found, sink.events.end()};
}

// A failed check-out state request ends the run; only the explorer ends the progress too.
TEST(GetLatestUnit, AFailedStateRequestEndsTheProgressOnlyWhereThePolicySaysSo) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> afterLine;
    };
    const std::string line = "0 Getting files... : Canceled";
    const Case cases[] = {
        {"plug-in", PluginEnginePolicy(), {line}},
        {"explorer", ExplorerEnginePolicy(), {line, "pos 100", "range 0 100", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        CGetLatestOptions options;
        options.serverPaths = {"$/P/a.txt"};
        options.localPaths = {bed.folder / "work/a.txt"};
        test::WriteFileAt(options.localPaths[0], "mine");
        bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
            infos[0].version = 2;
            infos[0].checkedOutByUser = true;
            return kStatusSuccess;
        };
        bed.requests.filesStatus = [](CServerFileStatusArray&) { return kStatusSuccess; };
        bed.requests.cancelOn = "68";
        const COperationResult result = RunGetLatest(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusCanceledByUser);
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"67", "68"}));
        ASSERT_EQ(result.files.size(), 1U);
        EXPECT_EQ(result.files[0].status, kStatusCanceledByUser);
        EXPECT_EQ(EventsFrom(bed.sink, line), c.afterLine);
    }
}

// Only the explorer enters the IDE project files it fetched into their folder's
// MSSCCPRJ.SCC; ordinary files never get an entry.
TEST(GetLatestUnit, FetchedProjectFilesAreBoundWhereThePolicySaysSo) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"plug-in", PluginEnginePolicy(), {}},
        {"explorer", ExplorerEnginePolicy(), {test::kBoundApp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        const std::string work = bed.folder / "work";
        fs::create_directories(work);
        CGetLatestOptions options;
        options.serverPaths = {"$/P/App.csproj", "$/P/a.txt"};
        options.localPaths = {work + "/App.csproj", work + "/a.txt"};
        bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
            for (CServerFileInfo& info : infos) {
                info.version = 1;
            }
            return kStatusSuccess;
        };
        bed.requests.get = test::WriteBodies;
        const COperationResult result = RunGetLatest(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(test::ReadFile(work + "/App.csproj"), "server $/P/App.csproj");
        EXPECT_EQ(test::SccEntriesIn(work), c.entries);
    }
}

// A copy whose folder cannot be made is not fetched, and its record says so rather than
// reading as got.
TEST(GetLatestUnit, AFileWhoseFolderCannotBeMadeIsNotReportedAsGot) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        const std::string folder = bed.folder / "work/sub";
        CGetLatestOptions options;
        options.serverPaths = {"$/P/sub/a.txt"};
        options.localPaths = {folder + "/a.txt"};
        options.writableFile = Answer::yes;
        test::WriteFileAt(options.localPaths[0], "old");
        // While the server is asked, a file takes the folder's place.
        bed.requests.filesInfo = [&](CServerFileInfoArray& infos, bool) {
            fs::remove_all(folder);
            test::WriteFileAt(folder, "in the way");
            infos[0].version = 2;
            return kStatusSuccess;
        };
        const COperationResult result = RunGetLatest(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess);
        EXPECT_EQ(bed.requests.Codes(), std::vector<std::string>{"67"});
        ASSERT_EQ(result.files.size(), 1U);
        EXPECT_EQ(result.files[0].status, kStatusCreateFolderFailed);
        EXPECT_EQ(result.files[0].message, "Failed to create Folder " + folder);
        const std::vector<std::string> lines = bed.sink.LineTexts();
        const std::vector<std::string> expected = {"1 Getting $/P/sub/a.txt file...",
                                                   "0 Failed to create Folder " + folder};
        EXPECT_TRUE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) !=
                    lines.end());
    }
}

// Whole projects run in one frame: each refresh shows the lines its entry showed, every
// working folder is made, and one get fetches every file.
TEST(GetLatestUnit, WholeProjectsRefreshThroughTheCoreAndGetInOneRun) {
    CUnitTestBed bed;
    const std::string work = bed.folder / "work";
    int tree = 0;
    bed.requests.tree = [&tree](CServerItemInfoArray& items) {
        switch (tree++) {
            case 0:  // the sub-projects of $/P
                items = {test::TreeItem("P", 1), test::TreeItem("Sub")};
                break;
            case 1:  // the files of $/P/Sub
                items = {test::TreeItem("Sub", -1, 1), test::TreeItem("s.txt")};
                break;
            default:  // the files of $/P
                items = {test::TreeItem("P", -1, 1), test::TreeItem("a.txt")};
                break;
        }
        return kStatusSuccess;
    };
    bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        for (CServerFileInfo& info : infos) {
            info.version = 1;
        }
        return kStatusSuccess;
    };
    bed.requests.get = test::WriteBodies;
    CProjectFolders projects;
    projects.projectPaths = {"$/P"};
    projects.localFolders = {work};
    projects.recursive = true;
    const COperationResult result =
        RunGetLatestOfProjects(bed.Core(PluginEnginePolicy()), projects, CGetOptions{});
    EXPECT_EQ(result.status, kStatusSuccess) << result.message;
    EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"59", "59", "59", "67", "38"}));
    const std::vector<std::string> lines = bed.sink.LineTexts();
    ASSERT_GE(lines.size(), 6U);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"1 Updating project tree of $/P...", "1 Completed",
                                        "1 Updating file list of $/P/Sub...", "1 Completed",
                                        "1 Updating file list of $/P...", "1 Completed"}));
    ASSERT_EQ(result.files.size(), 2U);
    EXPECT_EQ(result.files[0].itemName, "$/P/Sub/s.txt");
    EXPECT_EQ(test::ReadFile(work + "/Sub/s.txt"), "server $/P/Sub/s.txt");
    EXPECT_EQ(test::ReadFile(work + "/a.txt"), "server $/P/a.txt");
}

// A Cancel at the writable-copy question ends the run with 30016; only the explorer shows the
// summary with it on a failure line (the plug-in's front ends report the status).
TEST(GetLatestUnit, ACancelAtTheWritableCopyQuestionShowsItsLineWhereThePolicySaysSo) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        const char* lastLine;
    };
    const Case cases[] = {
        {"plug-in", PluginEnginePolicy(), "1 Completed"},
        {"explorer", ExplorerEnginePolicy(), "0 Getting latest files... : Canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        CGetLatestOptions options;
        options.serverPaths = {"$/P/a.txt", "$/P/b.txt"};
        options.localPaths = {bed.folder / "work/a.txt", bed.folder / "work/b.txt"};
        test::WriteFileAt(options.localPaths[0], "mine");
        bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
            for (CServerFileInfo& info : infos) {
                info.version = 2;
            }
            return kStatusSuccess;
        };
        bed.prompts.Reply(Answer::cancel);
        const COperationResult result = RunGetLatest(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusCanceledByUser);
        EXPECT_EQ(result.message, "Canceled");
        EXPECT_EQ(bed.requests.Codes(), std::vector<std::string>{"67"});
        ASSERT_EQ(result.files.size(), 2U);
        EXPECT_EQ(result.files[0].status, kStatusCanceledByUser);
        EXPECT_EQ(result.files[1].status, kStatusCanceledByUser);
        EXPECT_EQ(bed.sink.LineTexts().back(), c.lastLine);
    }
}

// The lines whose wording is the engine's own: the empty list, a folder in a file's place and
// a file the server refuses.
TEST(GetLatestUnit, EachEngineShowsItsOwnLines) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        std::vector<std::string> empty;
        std::vector<std::string> refused;
    };
    CUnitTestBed bed;
    const std::string folder = bed.folder / "work/f.txt";
    const Case cases[] = {
        {"plug-in",
         PluginEnginePolicy(),
         {"1 Getting files...: ", "1 Completed"},
         {"0 Getting $/P/f.txt...: A directory with the name " + folder + " already exists",
          "1 Getting files common info...", "1 Completed", "0 Getting $/P/x.txt ...: gone"}},
        {"explorer",
         ExplorerEnginePolicy(),
         {"1 Getting latest files... : Completed"},
         {"0 Getting $/P/f.txt ... : A folder with the name " + folder + " already exists",
          "1 Getting files common info...", "1 Completed", "0 Getting $/P/x.txt ... : gone"}},
    };
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        bed.sink.lines.clear();
        EXPECT_EQ(RunGetLatest(bed.Core(c.policy), CGetLatestOptions{}).status, kStatusSuccess);
        EXPECT_EQ(bed.sink.LineTexts(), c.empty);

        bed.sink.lines.clear();
        bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
            infos[0].itemStatus = 1;
            infos[0].itemMessage = "gone";
            return kStatusSuccess;
        };
        CGetLatestOptions options;
        options.serverPaths = {"$/P/f.txt", "$/P/x.txt"};
        options.localPaths = {folder, bed.folder / "work/x.txt"};
        const COperationResult result = RunGetLatest(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess);
        EXPECT_EQ(result.files[0].status, kStatusFolderInTheWay);
        EXPECT_EQ(bed.sink.LineTexts(), c.refused);
    }
}

}  // namespace
}  // namespace qst
