// The get-latest unit against the handler request layer, under both engines' policies.

#include "client/engine/GetLatestUnit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/EngineProgress.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/WrittenCopies.h"
#include "tests/engine/EngineFakes.h"
#include "tests/engine/GetUnitTestHelpers.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/support/TempDir.h"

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

// ---- What a get knows of the copies it wrote ----

// The time the fake transfer gives every copy it puts in place.
const platform::FileTime kWrittenAt = platform::FileTimeFromUnix(1700000000, 123456700);

// Puts a body in place as the transfer does: written beside it, given its final bits and
// time, then renamed over the local path in one step.
void InstallBody(CGetFileItem& item, const std::string& spare) {
    test::WriteFileAt(spare, "server " + item.serverPath);
    StoreInstallFile(spare, item.localPath, kWrittenAt, platform::kAttributeReadOnly,
                     item.writeBits);
    item.writtenFinal = true;
    item.writtenTime = kWrittenAt;
    item.resultCode = kStatusSuccess;
    item.resultMessage = kTextCompleted;
}

// Another program writes the file anew, as an editor saving in place does.
void Rewrite(const std::string& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    test::WriteFileAt(path, "edited elsewhere");
}

// The list's view of each file of the project: status, local time (value and status) and
// local version.
using ListState = std::map<std::string, std::tuple<int, double, int, int>>;
ListState RefillList(CProjectTreeCache& cache, const std::string& user) {
    LoadProjectFileItems(cache, user);
    ListState state;
    cache.VisitProjectItems("$/P", [&](const CFileItemInfo& item) {
        state[item.name] = {item.status, item.localModification.GetValue(),
                            item.localModification.GetStatus(), item.localVersion};
    });
    return state;
}

// The refill after a get takes the copies the get put in place from what the get knew of
// them, and looks at the disk for every other file: one changed by another program after
// the get's rename (during the get or after it), one the get skipped as equal, and the
// files whose body never came when the get failed half-way. Either way the list equals a
// refill from the disk alone.
TEST(GetLatestUnit, TheRefillAfterAGetEqualsALookAtTheDisk) {
    enum class Other { none, madeBefore, rewrite, renameOver, remove, rewriteAfter, retimeAfter };
    struct FileCase {
        const char* name;
        const char* localCopy;  // read-only before the get; null for none
        bool sameOnServer;      // the get keeps the copy as it is
        bool arrives;
        Other other;
        bool answeredByGet;
        int status;  // what the list shows
    };
    const FileCase files[] = {
        {"new.txt", nullptr, false, true, Other::none, true, kFileStatusNormal},
        {"replaced.txt", "old", false, true, Other::none, true, kFileStatusNormal},
        {"rewritten.txt", nullptr, false, true, Other::rewrite, false, kFileStatusRenegade},
        {"renamed-over.txt", nullptr, false, true, Other::renameOver, false, kFileStatusRenegade},
        {"removed.txt", nullptr, false, true, Other::remove, false, kFileStatusMissing},
        {"rewritten-after.txt", nullptr, false, true, Other::rewriteAfter, false,
         kFileStatusRenegade},
        {"retimed-after.txt", nullptr, false, true, Other::retimeAfter, false, kFileStatusRenegade},
        // Written by another program just before the get's rename replaces it.
        {"made-before.txt", nullptr, false, true, Other::madeBefore, false, kFileStatusNormal},
        // Names with a leading dot, as the get's temporary files have.
        {".dotted.txt", nullptr, false, true, Other::none, true, kFileStatusNormal},
        {".dotted-after.txt", nullptr, false, true, Other::rewriteAfter, false,
         kFileStatusRenegade},
        {"kept.txt", "same", true, false, Other::none, false, kFileStatusNormal},
        {"lost.txt", "old", false, false, Other::none, false, kFileStatusUnknown},
        {"never.txt", nullptr, false, false, Other::none, false, kFileStatusMissing},
    };
    CUnitTestBed bed;
    const std::string work = bed.folder / "work";
    std::filesystem::create_directories(work);
    ASSERT_EQ(bed.cache.AddProject("$/", "P"), 1);
    ASSERT_EQ(bed.cache.SetWorkingFolder("$/P", work), 1);
    bed.cache.SetCurrentProject("$/P");
    CGetLatestOptions options;
    for (const FileCase& file : files) {
        ASSERT_EQ(bed.cache.AddItem("$/P", file.name), 1);
        options.serverPaths.push_back(std::string("$/P/") + file.name);
        options.localPaths.push_back(work + "/" + file.name);
        if (file.localCopy != nullptr) {
            test::WriteFileAt(options.localPaths.back(), file.localCopy);
            test::MakeReadOnly(options.localPaths.back());
        }
    }
    const auto caseOf = [&](const std::string& path) -> const FileCase& {
        const std::string name = std::filesystem::path(path).filename();
        return *std::find_if(std::begin(files), std::end(files),
                             [&](const FileCase& file) { return file.name == name; });
    };
    bed.requests.filesInfo = [&](CServerFileInfoArray& infos, bool) {
        for (std::size_t i = 0; i < infos.size(); ++i) {
            infos[i].version = 1;
            if (caseOf(options.localPaths[i]).sameOnServer) {
                infos[i].digest = test::Md5Of("same");
            }
        }
        return kStatusSuccess;
    };
    bed.requests.get = [&](CGetFileItemArray& items) {
        int status = kStatusSuccess;
        for (CGetFileItem& item : items) {
            if (!caseOf(item.localPath).arrives) {
                item.resultCode = kStatusFileNotArrived;
                item.resultMessage = "lost on the way";
                status = kStatusSocketClosed;
                continue;
            }
            if (caseOf(item.localPath).other == Other::madeBefore) {
                test::WriteFileAt(item.localPath, "made elsewhere");
            }
            InstallBody(item, bed.tempFolder + "/spare");
        }
        // Other programs, after the get's renames.
        for (const CGetFileItem& item : items) {
            switch (caseOf(item.localPath).other) {
                case Other::rewrite:
                    Rewrite(item.localPath);
                    break;
                case Other::renameOver:
                    test::WriteFileAt(item.localPath + ".tmp", "saved elsewhere");
                    std::filesystem::rename(item.localPath + ".tmp", item.localPath);
                    break;
                case Other::remove:
                    std::filesystem::remove(item.localPath);
                    break;
                default:
                    break;
            }
        }
        return status;
    };
    // The read-only copies there before were not got there: replacing them is the user's word.
    bed.prompts.Reply(Answer::yes, true);
    const COperationResult result = RunGetLatest(bed.Core(ExplorerEnginePolicy()), options);
    EXPECT_EQ(result.status, kStatusSocketClosed);
    for (const FileCase& file : files) {
        const std::string path = work + "/" + file.name;
        if (file.other == Other::rewriteAfter) {
            Rewrite(path);
        } else if (file.other == Other::retimeAfter) {
            const timespec times[2] = {{0, UTIME_OMIT}, {1700000500, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    }

    std::unique_ptr<CWrittenCopies> written = bed.cache.TakeWrittenCopies();
    ASSERT_NE(written, nullptr);
    written->TakeEvents();
    for (const FileCase& file : files) {
        EXPECT_EQ(written->StateOf(work + "/", file.name).has_value(), file.answeredByGet)
            << file.name;
    }
    bed.cache.KeepWrittenCopies(std::move(written));
    const ListState afterGet = RefillList(bed.cache, bed.user);
    EXPECT_EQ(bed.cache.TakeWrittenCopies(), nullptr) << "the refill takes it";
    const ListState fromDisk = RefillList(bed.cache, bed.user);
    EXPECT_EQ(afterGet, fromDisk);
    for (const FileCase& file : files) {
        EXPECT_EQ(std::get<0>(afterGet.at(file.name)), file.status) << file.name;
    }
}

// The copies are answered for by name whatever order the list asks in, a path expected
// twice by either number, and a name never put in place by rename not at all.
TEST(WrittenCopies, AnswersInAnyOrderTheListAsks) {
    test::TempDir work;
    CWrittenCopies copies;
    ASSERT_TRUE(copies.WatchFolder(work.Path()));
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "a.txt", "d.txt"};
    for (const std::string& name : names) {
        copies.Expect(work / name);
    }
    for (std::size_t number = 0; number < 4; ++number) {
        if (number == 3) {
            copies.Record(number, platform::FileTimeFromUnix(1700000000));
            continue;
        }
        work.WriteFile(names[number] + ".part", "body");
        std::filesystem::rename(work / (names[number] + ".part"), work / names[number]);
        copies.Record(number, platform::FileTimeFromUnix(1700000000 + number));
    }
    // d.txt is written in place, never renamed onto its name.
    work.WriteFile("d.txt", "body");
    copies.Record(4, platform::FileTimeFromUnix(1700000000));
    copies.TakeEvents();
    const std::vector<std::vector<std::string>> orders = {
        {"a.txt", "b.txt", "c.txt"}, {"c.txt", "a.txt", "b.txt"}, {"b.txt", "b.txt", "a.txt"}};
    for (const std::vector<std::string>& order : orders) {
        for (const std::string& name : order) {
            EXPECT_TRUE(copies.StateOf(work.Path(), name).has_value()) << name;
        }
    }
    EXPECT_FALSE(copies.StateOf(work.Path(), "d.txt").has_value());
    EXPECT_FALSE(copies.StateOf(work.Path(), "e.txt").has_value());
}

// A get of $/P/a.txt at version 1 into work/a.txt under the policy; finalTime tells whether
// the transfer put the copy in place with its final bits and time. The run's status.
int GetOneFile(CUnitTestBed& bed, const std::string& work, const CEnginePolicy& policy,
               bool finalTime) {
    std::filesystem::create_directories(work);
    CGetLatestOptions options;
    options.serverPaths = {"$/P/a.txt"};
    options.localPaths = {work + "/a.txt"};
    bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        infos[0].version = 1;
        return kStatusSuccess;
    };
    bed.requests.get = [&bed, finalTime](CGetFileItemArray& items) {
        InstallBody(items[0], bed.tempFolder + "/spare");
        items[0].writtenFinal = finalTime;
        return kStatusSuccess;
    };
    return RunGetLatest(bed.Core(policy), options).status;
}

// A folder whose path leads elsewhere after the get holds none of the copies the get put
// there, whatever happened to their names: here a folder above it was moved away, which the
// folder's own watch does not show, and another took its place.
TEST(GetLatestUnit, ACopyInAFolderReplacedAfterTheGetIsLookedAtAgain) {
    CUnitTestBed bed;
    const std::string outer = bed.folder / "outer";
    const std::string work = outer + "/work";
    ASSERT_EQ(GetOneFile(bed, work, ExplorerEnginePolicy(), true), kStatusSuccess);
    std::filesystem::rename(outer, outer + ".old");
    std::filesystem::create_directories(work);
    test::WriteFileAt(work + "/a.txt", "another folder's file");
    std::unique_ptr<CWrittenCopies> written = bed.cache.TakeWrittenCopies();
    ASSERT_NE(written, nullptr);
    written->TakeEvents();
    EXPECT_FALSE(written->StateOf(work, "a.txt").has_value());
}

// Only the explorer's engine keeps what its get knew, and only for copies whose time the
// get gave them.
TEST(GetLatestUnit, OnlyTheExplorerKeepsWhatItsGetWrote) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        bool finalTime;
        bool answered;
    };
    const Case cases[] = {
        {"plug-in", PluginEnginePolicy(), true, false},
        {"explorer", ExplorerEnginePolicy(), true, true},
        {"explorer, time set after the transfer", ExplorerEnginePolicy(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        const std::string work = bed.folder / "work";
        ASSERT_EQ(GetOneFile(bed, work, c.policy, c.finalTime), kStatusSuccess);
        std::unique_ptr<CWrittenCopies> written = bed.cache.TakeWrittenCopies();
        bool answered = false;
        if (written != nullptr) {
            written->TakeEvents();
            answered = written->StateOf(work, "a.txt").has_value();
        }
        EXPECT_EQ(answered, c.answered);
    }
}

// The copies are recorded in the cache batch by batch while the get goes on. When another
// process saves the cache file meanwhile, the end's reload takes its tree, and every copy
// of the get is recorded again in it: none of the first batch's records is lost, nor the
// other process's change.
TEST(GetLatestUnit, ACacheFileSavedElsewhereDuringTheGetKeepsEveryCopysRecord) {
    CUnitTestBed bed;
    bed.cache.OpenLocalCache("srv", "Main", "alice");
    std::string message;
    ASSERT_EQ(LoadProjectTreeCacheFile(bed.cache, message), 1) << message;
    const std::string work = bed.folder / "work";
    std::filesystem::create_directories(work);
    ASSERT_EQ(bed.cache.AddProject("$/", "P"), 1);
    ASSERT_EQ(bed.cache.SetWorkingFolder("$/P", work), 1);
    CGetLatestOptions options;
    const std::size_t count = kFileBatchSize + 20;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        ASSERT_EQ(bed.cache.AddItem("$/P", name), 1);
        options.serverPaths.push_back("$/P/" + name);
        options.localPaths.push_back(work + "/" + name);
    }
    // The other process's view of the file, as this one saved it.
    ASSERT_EQ(bed.cache.LockCacheFile(message), 1) << message;
    ASSERT_EQ(bed.cache.SaveCacheFile(message), 1) << message;
    bed.cache.CloseCacheFile();

    bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        for (CServerFileInfo& info : infos) {
            info.version = 3;
        }
        return kStatusSuccess;
    };
    int batches = 0;
    bed.requests.get = [&](CGetFileItemArray& items) {
        if (++batches == 2) {
            CProjectTreeCache other;
            other.OpenLocalCache("srv", "Main", "alice");
            std::string otherMessage;
            EXPECT_EQ(LoadProjectTreeCacheFile(other, otherMessage), 1) << otherMessage;
            EXPECT_EQ(other.LockCacheFile(otherMessage), 1) << otherMessage;
            EXPECT_EQ(other.AddProject("$/", "Q"), 1);
            EXPECT_EQ(other.SaveCacheFile(otherMessage), 1) << otherMessage;
            other.CloseCacheFile();
        }
        for (CGetFileItem& item : items) {
            InstallBody(item, bed.tempFolder + "/spare");
        }
        return kStatusSuccess;
    };
    const COperationResult result = RunGetLatest(bed.Core(ExplorerEnginePolicy()), options);
    ASSERT_EQ(result.status, kStatusSuccess) << result.message;
    ASSERT_EQ(batches, 2);

    CProjectTreeCache saved;
    saved.OpenLocalCache("srv", "Main", "alice");
    ASSERT_EQ(LoadProjectTreeCacheFile(saved, message), 1) << message;
    for (CProjectTreeCache* cache : {&bed.cache, &saved}) {
        SCOPED_TRACE(cache == &saved ? "the file" : "memory");
        EXPECT_EQ(cache->HasProject("$/Q"), 1);
        for (const std::string& path : options.serverPaths) {
            const CFileItemInfo item = cache->GetItemByPath(path);
            EXPECT_EQ(item.localVersion, 3) << path;
            EXPECT_EQ(item.remoteVersion, 3) << path;
        }
    }
}

}  // namespace
}  // namespace qst
