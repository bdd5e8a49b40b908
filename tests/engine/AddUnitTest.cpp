// The add unit against the handler request layer, under both engines' policies: what the
// cache and the IDE bindings learn of an added or recovered file, and the deleted-copy
// question of an added folder.

#include "client/engine/AddUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/foundation/SccFile.h"
#include "client/net/ClientSession.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;
using LocalFiles = CQSTClientSession;

const platform::COleDateTime kCheckInDate(2024, 5, 6, 7, 8, 9);
const platform::COleDateTime kLocalWriteTime(2021, 1, 2, 3, 4, 5);

bool IsExplorer(const test::CPolicyCase& engine) {
    return std::string(engine.engine) == "explorer";
}

// A server that knows none of the names and adds every file, checked in at kCheckInDate.
void AddEveryFile(CUnitTestBed& bed) {
    bed.requests.exists = [](CItemExistsEntryArray&) { return kStatusSuccess; };
    bed.requests.add = [](std::vector<CAddFileItem>& items) {
        for (CAddFileItem& item : items) {
            item.status = kStatusSuccess;
            item.message = kTextCompleted;
            item.date = kCheckInDate;
        }
        return kStatusSuccess;
    };
}

// One file of the bed's folder, last written at kLocalWriteTime, as the options' only file.
CAddFilesOptions OneFile(const std::string& local, const std::string& server) {
    test::WriteFileAt(local, "body");
    LocalFiles::SetLocalFileTime(local, kLocalWriteTime);
    CAddFilesOptions options;
    options.localPaths = {local};
    options.serverPaths = {server};
    options.fileTypes = {AddedFileType::autoDetect};
    return options;
}

// addCacheDateSource: the plug-in caches the server's check-in date, the explorer the local
// file's last-write time.
TEST(AddUnit, TheCachedDateOfAnAddedFile) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        CUnitTestBed bed;
        ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
        AddEveryFile(bed);
        const std::string local = bed.folder / "work/a.txt";
        const COperationResult result =
            RunAddFiles(bed.Core(engine.policy), OneFile(local, "$/P/a.txt"));
        ASSERT_EQ(result.status, kStatusSuccess) << result.message;
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"66", "40"}));
        const CFileItemInfo cached = bed.cache.GetItemByPath("$/P/a.txt");
        EXPECT_EQ(cached.remoteVersion, 1);
        const bool localTime = IsExplorer(engine);
        EXPECT_EQ(cached.date, localTime ? LocalFiles::GetLocalFileTime(local) : kCheckInDate);
        EXPECT_FALSE(cached.date ==
                     (localTime ? kCheckInDate : LocalFiles::GetLocalFileTime(local)));
    }
}

// addRemembersTimeOutsideWorkingFolder: a copy in the project's working folder gets local
// version 1 and its time remembered under both engines; a copy elsewhere keeps local version
// 0, and only the explorer remembers its time.
TEST(AddUnit, TheRememberedTimeOfACopyOutsideTheWorkingFolder) {
    struct Case {
        const char* name;
        const char* folder;
        std::int32_t localVersion;
        bool pluginRemembers;
        bool explorerRemembers;
    };
    const std::vector<Case> cases{
        {"in the working folder", "work", 1, true, true},
        {"elsewhere", "other", 0, false, true},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.name) + ", " + engine.engine);
            CUnitTestBed bed;
            ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
            ASSERT_EQ(bed.cache.SetWorkingFolder("$/P", bed.folder / "work"), 1);
            AddEveryFile(bed);
            const std::string local = bed.folder / (std::string(c.folder) + "/a.txt");
            const COperationResult result =
                RunAddFiles(bed.Core(engine.policy), OneFile(local, "$/P/a.txt"));
            ASSERT_EQ(result.status, kStatusSuccess) << result.message;
            const CFileItemInfo cached = bed.cache.GetItemByPath("$/P/a.txt");
            EXPECT_EQ(cached.localVersion, c.localVersion);
            const bool remembers = IsExplorer(engine) ? c.explorerRemembers : c.pluginRemembers;
            EXPECT_EQ(cached.localCopyTime,
                      remembers ? LocalFiles::GetLocalFileTime(local) : platform::COleDateTime());
            // Wherever it lies, the added file is version 1 by its own record: a list of that
            // folder shows it unchanged, and a get there knows the client has it.
            ASSERT_EQ(cached.localCopies.count(local), 1U);
            const CLocalStamp stamp = LocalFiles::GetLocalFileStamp(local);
            EXPECT_EQ(cached.localCopies.at(local), (CLocalCopy{1, stamp.time, stamp.size}));
            CFileItemInfo listed = cached;
            EXPECT_EQ(UpdateFileStatus(listed, local, bed.user), kFileStatusNormal);
        }
    }
}

// writesSccBindings: the explorer enters an added IDE project file into its folder's
// MSSCCPRJ.SCC, bound to the login and the file's project; the plug-in writes none.
TEST(AddUnit, AnAddedProjectFileIsBoundInItsFolderByTheExplorer) {
    for (const test::CPolicyCase& engine : BothPolicies()) {
        SCOPED_TRACE(engine.engine);
        CUnitTestBed bed;
        ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
        AddEveryFile(bed);
        const std::string solution = bed.folder / "work/app.sln";
        const std::string text = bed.folder / "work/notes.txt";
        CAddFilesOptions options = OneFile(solution, "$/P/app.sln");
        test::WriteFileAt(text, "notes");
        options.localPaths.push_back(text);
        options.serverPaths.push_back("$/P/notes.txt");
        options.fileTypes.push_back(AddedFileType::autoDetect);
        const COperationResult result = RunAddFiles(bed.Core(engine.policy), options);
        ASSERT_EQ(result.status, kStatusSuccess) << result.message;
        const std::string scc = bed.folder / (std::string("work/") + kSccFileName);
        ASSERT_EQ(std::filesystem::exists(scc), IsExplorer(engine));
        if (IsExplorer(engine)) {
            const std::string bytes = test::ReadFile(scc);
            EXPECT_NE(bytes.find("[app.sln]"), std::string::npos) << bytes;
            EXPECT_NE(bytes.find("srv:2100:main"), std::string::npos) << bytes;
            EXPECT_NE(bytes.find("$/P"), std::string::npos) << bytes;
            EXPECT_EQ(bytes.find("notes.txt"), std::string::npos) << bytes;
        }
    }
}

// recoverEnsuresProject: a deleted copy recovered by an add enters the plug-in's cache with
// its project; the explorer enters it only into a project its cache holds.
TEST(AddUnit, ARecoveredCopyWhoseProjectIsNotCached) {
    for (const bool projectCached : {true, false}) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(engine.engine) +
                         (projectCached ? ", project cached" : ", project not cached"));
            CUnitTestBed bed;
            if (projectCached) {
                ASSERT_EQ(EnsureProjectInCache("$/Q", bed.cache), 1);
            }
            bed.requests.exists = [](CItemExistsEntryArray& checks) {
                checks[0].exists = true;
                checks[0].deletedCopy = true;
                return kStatusSuccess;
            };
            bed.requests.recover = [](CRecoverItemArray& items) {
                items[0].number = 0;
                items[0].text = kTextCompleted;
                items[0].date = kCheckInDate;
                return kStatusSuccess;
            };
            bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
                infos[0].version = 6;
                return kStatusSuccess;
            };
            CAddFilesOptions options = OneFile(bed.folder / "work/x.txt", "$/Q/x.txt");
            options.deletedCopy = Answer::yes;
            const COperationResult result = RunAddFiles(bed.Core(engine.policy), options);
            ASSERT_EQ(result.status, kStatusSuccess) << result.message;
            EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"66", "7", "67"}));
            const bool entered = projectCached || !IsExplorer(engine);
            EXPECT_EQ(bed.cache.HasItemByPath("$/Q/x.txt"), entered ? 1 : 0);
            EXPECT_EQ(bed.cache.HasProject("$/Q"), entered ? 1 : 0);
            if (entered) {
                EXPECT_EQ(bed.cache.GetItemByPath("$/Q/x.txt").remoteVersion, 6);
                EXPECT_EQ(bed.cache.GetItemByPath("$/Q/x.txt").date, kCheckInDate);
            }
        }
    }
}

// Adding a folder never purges a deleted copy silently: under either engine the user is
// asked, and only a purge answer sends the purge.
TEST(AddUnit, AnAddedFolderAsksAboutADeletedCopy) {
    struct Case {
        const char* name;
        Answer reply;
        int status;
        std::vector<std::string> codes;
    };
    const std::vector<Case> cases{
        {"purge", Answer::no, kStatusSuccess, {"4", "66", "32", "40"}},
        {"recover", Answer::yes, kStatusSuccess, {"4", "66", "7", "67"}},
        {"cancel", Answer::cancel, kStatusCanceledByUser, {"4", "66"}},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.name) + ", " + engine.engine);
            CUnitTestBed bed;
            ASSERT_EQ(EnsureProjectInCache("$/P", bed.cache), 1);
            test::WriteFileAt(bed.folder / "src/a.txt", "a");
            AddEveryFile(bed);
            bed.requests.create = [](COperationResultItemArray&) { return kStatusSuccess; };
            bed.requests.exists = [](CItemExistsEntryArray& checks) {
                checks[0].exists = true;
                checks[0].deletedCopy = true;
                return kStatusSuccess;
            };
            bed.requests.purge = [](CItemResultArray& items) {
                items[0].status = kStatusSuccess;
                return kStatusSuccess;
            };
            bed.requests.recover = [](CRecoverItemArray&) { return kStatusSuccess; };
            bed.requests.filesInfo = [](CServerFileInfoArray&, bool) { return kStatusSuccess; };
            bed.prompts.Reply(c.reply);
            CAddFolderOptions options;
            options.parentProject = "$/P";
            options.localFolder = bed.folder / "src";
            const COperationResult result = RunAddFolder(bed.Core(engine.policy), options);
            EXPECT_EQ(result.status, c.status) << result.message;
            EXPECT_EQ(bed.prompts.questions.size(), 1U);
            EXPECT_EQ(bed.requests.Codes(), c.codes);
            EXPECT_EQ(bed.cache.HasProject("$/P/src"), 1);
        }
    }
}

}  // namespace
}  // namespace qst
