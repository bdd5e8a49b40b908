// Which local copies the gets replace without a question: only a read-only one the client's
// record says it wrote at that very path and that nobody changed since. Any other copy that
// differs from the version wanted, a user's own read-only file among them, is asked about as
// a writable one is, under both engines' policies and in every get.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/GetLatestUnit.h"
#include "client/engine/GetVersionUnit.h"
#include "tests/engine/GetUnitTestHelpers.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/support/UsersFile.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::BothPolicies;
using test::CUnitTestBed;

constexpr char kServerPath[] = "$/P/mine.txt";
constexpr char kServerBody[] = "server $/P/mine.txt";
constexpr char kUsersText[] = "my own notes\n";

// What the cache holds of copies of the file before the get.
enum class Record {
    none,          // no copy was ever recorded
    here,          // the copy at this path, with the time and size the file has
    changedSince,  // the copy at this path, but the file's time is another
    timePutBack,   // the copy at this path with the file's time, but another size
    otherFolder,   // only a copy of the same name in another folder
};

// The three kinds of get, each of the one file into work/mine.txt.
enum class Get { latest, fileVersion, projectAtDate };

const char* NameOf(Get get) {
    switch (get) {
        case Get::latest:
            return "get latest";
        case Get::fileVersion:
            return "one file at a version";
        case Get::projectAtDate:
            return "a project at a date";
    }
    return "";
}

CProjectVersionItem ListedAtDate() {
    CProjectVersionItem item;
    item.name = kServerPath;
    item.version = 1;
    return item;
}

// Runs the get with the server's version 2 of the file, whose body differs from any local
// copy of the tests.
COperationResult RunOneGet(Get get, CUnitTestBed& bed, const CEnginePolicy& policy,
                           const std::string& work, const CGetOptions& common) {
    bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        for (CServerFileInfo& info : infos) {
            info.version = 2;
        }
        return kStatusSuccess;
    };
    bed.requests.get = test::WriteBodies;
    bed.requests.getByDate = test::WriteBodies;
    bed.requests.listAtDate = [](CProjectVersionItemArray& items) {
        items = {ListedAtDate()};
        return kStatusSuccess;
    };
    const std::string local = work + "/mine.txt";
    switch (get) {
        case Get::latest: {
            CGetLatestOptions options;
            static_cast<CGetOptions&>(options) = common;
            options.serverPaths = {kServerPath};
            options.localPaths = {local};
            return RunGetLatest(bed.Core(policy), options);
        }
        case Get::fileVersion: {
            CGetFileOptions options;
            static_cast<CGetOptions&>(options) = common;
            options.serverPath = kServerPath;
            options.version = 2;
            options.localPath = local;
            return RunGetFileVersion(bed.Core(policy), options);
        }
        case Get::projectAtDate:
            return RunGetProjectAtDate(
                bed.Core(policy), {.projectPath = "$/P", .localFolder = work, .recursive = false},
                platform::COleDateTime(2024, 2, 1, 0, 0, 0), common);
    }
    return {};
}

// The record of the copy at path, as an engine leaves it: the version, the file's time and
// its size.
void RecordCopy(CProjectTreeCache& cache, const std::string& path,
                const platform::COleDateTime& time, std::int64_t size) {
    CFileItemInfo* item = cache.FindItem("$/P", "mine.txt");
    ASSERT_NE(item, nullptr);
    item->localCopies[path] = {1, time, size};
}

// Every get, under both policies: the question, what becomes of the local file, and the
// file's record in the run's results.
TEST(LocalCopyRecord, OnlyAReadOnlyCopyTheClientWroteThereIsReplacedWithoutAQuestion) {
    const std::string writableQuestion =
        "writable: Your working folder contains a writable copy of ";
    const std::string readOnlyQuestion =
        "writable: Your working folder contains a read-only copy of ";
    struct Case {
        const char* what;
        bool readOnly;
        Record record;
        Answer preset;
        std::optional<Answer> reply;
        // Expected: the question's start (the path and its end follow), or empty for none;
        // whether the server's body replaced the file; whether the file's record says it was
        // left.
        std::string question;
        bool replaced;
        bool leftAsFailure;
    };
    const Case cases[] = {
        {"read-only, written by the client and unchanged", true, Record::here, Answer::ask,
         std::nullopt, "", true, false},
        {"read-only, never recorded: the user's own", true, Record::none, Answer::ask, Answer::no,
         readOnlyQuestion, false, true},
        {"read-only, changed since the client wrote it", true, Record::changedSince, Answer::ask,
         Answer::no, readOnlyQuestion, false, true},
        {"read-only, changed and its time put back (cp -p, touch -r)", true, Record::timePutBack,
         Answer::ask, Answer::no, readOnlyQuestion, false, true},
        {"read-only, only a copy in another folder recorded", true, Record::otherFolder,
         Answer::ask, Answer::no, readOnlyQuestion, false, true},
        {"read-only, the user answers Replace", true, Record::none, Answer::ask, Answer::yes,
         readOnlyQuestion, true, false},
        {"read-only, a merge answered for a file not checked out leaves it", true, Record::none,
         Answer::ask, Answer::merge, readOnlyQuestion, false, true},
        {"read-only, the options say replace", true, Record::none, Answer::yes, std::nullopt, "",
         true, false},
        {"read-only, the options say leave", true, Record::none, Answer::no, std::nullopt, "",
         false, true},
        {"writable, even written by the client", false, Record::here, Answer::ask, Answer::no,
         writableQuestion, false, false},
    };
    for (const Get get : {Get::latest, Get::fileVersion, Get::projectAtDate}) {
        for (const Case& c : cases) {
            for (const test::CPolicyCase& engine : BothPolicies()) {
                SCOPED_TRACE(std::string(NameOf(get)) + ", " + c.what + ", " + engine.engine);
                CUnitTestBed bed;
                const std::string work = bed.folder / "work";
                const std::string local = work + "/mine.txt";
                fs::create_directories(work);
                ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
                ASSERT_EQ(bed.cache.SetWorkingFolder("$/P", work), 1);
                ASSERT_EQ(bed.cache.AddItem("$/P", "mine.txt"), 1);
                const test::UsersFileFacts before =
                    test::WriteUsersFile(local, kUsersText, c.readOnly ? 0440 : 0640);
                const LocalFileState state = ReadLocalFileState(local);
                const platform::COleDateTime time = state.lastWriteTime;
                switch (c.record) {
                    case Record::none:
                        break;
                    case Record::here:
                        RecordCopy(bed.cache, local, time, state.size);
                        break;
                    case Record::changedSince:
                        RecordCopy(bed.cache, local, time - 1.0 / 86400, state.size);
                        break;
                    case Record::timePutBack:
                        RecordCopy(bed.cache, local, time, state.size + 1);
                        break;
                    case Record::otherFolder:
                        RecordCopy(bed.cache, bed.folder / "other/mine.txt", time, state.size);
                        break;
                }
                if (c.reply) {
                    bed.prompts.Reply(*c.reply);
                }
                CGetOptions options;
                options.writableFile = c.preset;

                const COperationResult result = RunOneGet(get, bed, engine.policy, work, options);

                if (c.question.empty()) {
                    EXPECT_EQ(bed.prompts.questions, std::vector<std::string>{});
                } else {
                    ASSERT_EQ(bed.prompts.questions.size(), 1U);
                    EXPECT_EQ(bed.prompts.questions[0].rfind(c.question + local, 0), 0U)
                        << bed.prompts.questions[0];
                }
                if (c.replaced) {
                    EXPECT_EQ(test::ReadFile(local), kServerBody);
                } else {
                    EXPECT_EQ(test::FactsOf(local), before) << "the user's file, byte for byte";
                }
                ASSERT_EQ(result.files.size(), 1U);
                const COperationResultItem& record = result.files[0];
                const std::string left = local +
                                         " was left as it is: it differs from the server's "
                                         "version and was not got from the server";
                if (c.leftAsFailure) {
                    EXPECT_EQ(record.status, kStatusFileExists);
                    EXPECT_EQ(record.message, left);
                    // A get of one file is that file's outcome; the others go on past it.
                    EXPECT_EQ(result.status,
                              get == Get::fileVersion ? kStatusFileExists : kStatusSuccess);
                    const std::vector<std::string> lines = bed.sink.LineTexts();
                    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                        return l.starts_with("0 Getting $/P/mine.txt") && l.ends_with(left);
                    })) << "no failure line names the file";
                } else {
                    EXPECT_EQ(record.status, kStatusSuccess) << record.message;
                    EXPECT_EQ(result.status, kStatusSuccess) << result.message;
                }
            }
        }
    }
}

// The record a get leaves is what lets the next get replace the copy: a console's get (the
// plug-in's engine, no working folder in the cache) and the explorer's into its working
// folder both replace their own read-only copy when the server moves on, and ask once
// somebody changed it.
TEST(LocalCopyRecord, TheNextGetReplacesTheCopyAGetWroteUntilSomebodyChangesIt) {
    struct Case {
        const char* engine;
        CEnginePolicy policy;
        bool workingFolder;
    };
    const Case cases[] = {
        {"plug-in, no working folder", PluginEnginePolicy(), false},
        {"plug-in, into the working folder", PluginEnginePolicy(), true},
        {"explorer, into the working folder", ExplorerEnginePolicy(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        const std::string work = bed.folder / "work";
        const std::string local = work + "/mine.txt";
        fs::create_directories(work);
        if (c.workingFolder) {
            ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
            ASSERT_EQ(bed.cache.SetWorkingFolder("$/P", work), 1);
        }
        int version = 1;
        bed.requests.filesInfo = [&version](CServerFileInfoArray& infos, bool) {
            infos[0].version = version;
            infos[0].digest = test::Md5Of("version " + std::to_string(version));
            return kStatusSuccess;
        };
        bed.requests.get = [&version](CGetFileItemArray& items) {
            test::WriteFileAt(items[0].localPath, "version " + std::to_string(version));
            items[0].resultCode = kStatusSuccess;
            return kStatusSuccess;
        };
        CGetLatestOptions options;
        options.serverPaths = {kServerPath};
        options.localPaths = {local};

        // Into an empty folder, then over its own copy.
        for (; version <= 2; ++version) {
            const COperationResult result = RunGetLatest(bed.Core(c.policy), options);
            ASSERT_EQ(result.status, kStatusSuccess) << result.message;
            EXPECT_EQ(result.files[0].status, kStatusSuccess) << result.files[0].message;
            EXPECT_EQ(test::ReadFile(local), "version " + std::to_string(version));
            EXPECT_FALSE(test::IsWritable(local));
        }
        EXPECT_EQ(bed.prompts.questions, std::vector<std::string>{});

        // Somebody writes the file and puts its time back as a copy with -p does (the
        // record then holds that very time): the size still tells, and the next get asks.
        const fs::file_time_type gotAt = fs::last_write_time(local);
        fs::permissions(local, fs::perms::owner_write, fs::perm_options::add);
        test::WriteUsersFile(local, kUsersText, 0440);
        fs::last_write_time(local, gotAt);
        const test::UsersFileFacts putBack = test::FactsOf(local);
        bed.prompts.Reply(Answer::no);
        COperationResult result = RunGetLatest(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        ASSERT_EQ(bed.prompts.questions.size(), 1U);
        EXPECT_EQ(test::FactsOf(local), putBack);
        EXPECT_EQ(result.files[0].status, kStatusFileExists);

        // Somebody writes the file and makes it read-only again: the next get asks.
        fs::permissions(local, fs::perms::owner_write, fs::perm_options::add);
        const test::UsersFileFacts before = test::WriteUsersFile(local, kUsersText, 0440);
        bed.prompts.Reply(Answer::no);
        result = RunGetLatest(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        ASSERT_EQ(bed.prompts.questions.size(), 2U);
        EXPECT_EQ(test::FactsOf(local), before);
        EXPECT_EQ(result.files[0].status, kStatusFileExists);
    }
}

// A get's merge over a changed checked-out copy starts from the version the copy was made
// from, as its record says, not from the version the server says the user checked out: a
// check-in from another folder that kept the file checked out moved that one on, and the
// copy still lacks that version's change.
TEST(LocalCopyRecord, AGetsMergeStartsFromTheVersionTheCopyWasMadeFrom) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        CUnitTestBed bed;
        const std::string work = bed.folder / "work";
        const std::string local = work + "/mine.txt";
        fs::create_directories(work);
        ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
        ASSERT_EQ(bed.cache.AddItem("$/P", "mine.txt"), 1);
        test::WriteUsersFile(local, kUsersText, 0640);
        const LocalFileState state = ReadLocalFileState(local);
        RecordCopy(bed.cache, local, state.lastWriteTime - 1.0 / 86400, state.size);
        bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
            infos[0].version = 3;
            infos[0].checkedOutByUser = true;
            return kStatusSuccess;
        };
        bed.requests.filesStatus = [](CServerFileStatusArray& states) {
            for (CServerFileStatus& status : states) {
                status.checkedOutByMe = true;
                status.value1 = 3;
                status.value2 = 3;
            }
            return kStatusSuccess;
        };
        bed.requests.get = [](CGetFileItemArray& items) {
            for (CGetFileItem& item : items) {
                test::WriteFileAt(item.localPath, "v" + std::to_string(item.version));
            }
            return kStatusSuccess;
        };
        const std::string tool =
            bed.folder.WriteFile("merge.sh",
                                 "#!/bin/sh\nprintf 'base %s, theirs %s' \"$(cat \"$1\")\" \"$(cat "
                                 "\"$2\")\" > \"$4\"\n");
        fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
        bed.prompts.Reply(Answer::merge);
        CGetLatestOptions options;
        options.serverPaths = {kServerPath};
        options.localPaths = {local};
        options.mergeTool = tool;
        options.mergeArguments = "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%";
        const COperationResult result = RunGetLatest(bed.Core(engine.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(test::ReadFile(local), "base v1, theirs v3");
        EXPECT_EQ(bed.cache.FindItem("$/P", "mine.txt")->localCopies.at(local).version, 3);
    }
}

// A get at a version records the copy it wrote, also of a file the cache did not hold yet,
// so the next get knows it; a copy fetched only for a comparison is no local copy and leaves
// no record.
TEST(LocalCopyRecord, AGetAtAVersionRecordsItsCopyAComparisonsCopyNone) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        CUnitTestBed bed;
        const std::string work = bed.folder / "work";
        const std::string local = work + "/mine.txt";
        const std::string compared = bed.tempFolder + "/compared.txt";
        fs::create_directories(work);
        ASSERT_EQ(RunOneGet(Get::fileVersion, bed, engine.policy, work, CGetOptions{}).status,
                  kStatusSuccess);
        const COperationResult fetched =
            FetchFileVersion(bed.Core(engine.policy), kServerPath, 2, compared, EndOfLine::windows,
                             FileTimeMode::current);
        ASSERT_EQ(fetched.status, kStatusSuccess) << fetched.message;
        EXPECT_EQ(test::ReadFile(compared), kServerBody);

        const CFileItemInfo* item = bed.cache.FindItem("$/P", "mine.txt");
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->localCopies.size(), 1U);
        ASSERT_EQ(item->localCopies.count(local), 1U);
        EXPECT_EQ(item->localCopies.at(local).version, 2);
    }
}

}  // namespace
}  // namespace qst
