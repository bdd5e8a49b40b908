// Names on disk in the shared units: a project's get writes the local (UTF-8) forms of the
// server's names, folders and files, records the copies under those paths and the list
// finds them there; copies an earlier version left under the server's raw bytes are found
// and kept, not fetched again; a folder added holds its names in the server's form and
// leaves out, by name, what the server cannot hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/engine/AddUnit.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/GetLatestUnit.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "tests/engine/GetUnitTestHelpers.h"
#include "tests/engine/LocalCopyChecks.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CUnitTestBed;

std::set<std::string> EntriesBelow(const std::string& folder) {
    std::set<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        entries.insert(fs::relative(entry.path(), folder).string());
    }
    return entries;
}

// $/P holds "café.txt" and the sub-project "Prøject" with "naïve.txt", in Windows-1252.
void ServeLatin1Project(CUnitTestBed& bed) {
    int tree = 0;
    bed.requests.tree = [tree](CServerItemInfoArray& items) mutable {
        switch (tree++) {
            case 0:  // the sub-projects of $/P
                items = {test::TreeItem("P", 1), test::TreeItem("Pr\xF8ject")};
                break;
            case 1:  // the files of $/P/Prøject
                items = {test::TreeItem("Pr\xF8ject", -1, 1), test::TreeItem("na\xEFve.txt")};
                break;
            default:  // the files of $/P
                items = {test::TreeItem("P", -1, 1), test::TreeItem("caf\xE9.txt")};
                break;
        }
        return kStatusSuccess;
    };
    bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        for (CServerFileInfo& info : infos) {
            info.version = 1;
            info.digest = test::Md5Of("server " + info.path);
        }
        return kStatusSuccess;
    };
}

CProjectFolders ProjectP(const std::string& work) {
    CProjectFolders projects;
    projects.projectPaths = {"$/P"};
    projects.localFolders = {work};
    projects.recursive = true;
    return projects;
}

TEST(NamesOnDisk, AProjectGetWritesLocalNamesRecordsThemAndTheListFindsThem) {
    CUnitTestBed bed;
    const std::string work = bed.folder / "work";
    ServeLatin1Project(bed);
    bed.requests.get = test::WriteBodies;
    ASSERT_EQ(bed.cache.AddProject("$/", "P"), 1);
    ASSERT_EQ(bed.cache.SetWorkingFolder("$/P", work), 1);
    const COperationResult result =
        RunGetLatestOfProjects(bed.Core(ExplorerEnginePolicy()), ProjectP(work), CGetOptions{});
    ASSERT_EQ(result.status, kStatusSuccess) << result.message;

    EXPECT_EQ(EntriesBelow(work), (std::set<std::string>{"caf\xC3\xA9.txt", "Pr\xC3\xB8ject",
                                                         "Pr\xC3\xB8ject/na\xC3\xAFve.txt"}));
    EXPECT_EQ(test::ReadFile(work + "/caf\xC3\xA9.txt"), "server $/P/caf\xE9.txt");
    // The record of each copy names it where it lies, in the sub-project's folder too.
    const CLocalCopyMap copies = bed.cache.GetItem("$/P", "caf\xE9.txt").localCopies;
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.begin()->first, work + "/caf\xC3\xA9.txt");
    EXPECT_EQ(bed.cache.GetWorkingFolder("$/P/Pr\xF8ject"), work + "/Pr\xC3\xB8ject");
    const CLocalCopyMap inner = bed.cache.GetItem("$/P/Pr\xF8ject", "na\xEFve.txt").localCopies;
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner.begin()->first, work + "/Pr\xC3\xB8ject/na\xC3\xAFve.txt");

    // The file list looks for the copy under its local name and finds it as got.
    for (const std::string project : {"$/P", "$/P/Pr\xF8ject"}) {
        bed.cache.SetCurrentProject(project);
        LoadProjectFileItems(bed.cache, bed.user);
        bed.cache.VisitProjectItems(project, [&](const CFileItemInfo& item) {
            EXPECT_EQ(item.status, kFileStatusNormal) << project << "/" << item.name;
        });
    }
}

TEST(NamesOnDisk, CopiesAnEarlierVersionLeftRawAreFoundAndNotFetchedAgain) {
    CUnitTestBed bed;
    const std::string work = bed.folder / "work";
    ServeLatin1Project(bed);
    // Read-only copies equal to the server's, and one the user changed since.
    test::WriteFileAt(work + "/caf\xE9.txt", "server $/P/caf\xE9.txt");
    test::MakeReadOnly(work + "/caf\xE9.txt");
    test::WriteFileAt(work + "/Pr\xF8ject/na\xEFve.txt", "changed here");
    // No get request has a handler: a body asked for fails the test.
    bed.prompts.Reply(Answer::no);
    const COperationResult result =
        RunGetLatestOfProjects(bed.Core(PluginEnginePolicy()), ProjectP(work), CGetOptions{});
    EXPECT_EQ(result.status, kStatusSuccess) << result.message;
    EXPECT_EQ(EntriesBelow(work), (std::set<std::string>{"caf\xC3\xA9.txt", "Pr\xC3\xB8ject",
                                                         "Pr\xC3\xB8ject/na\xC3\xAFve.txt"}));
    EXPECT_FALSE(test::IsWritable(work + "/caf\xC3\xA9.txt"));
    EXPECT_EQ(test::ReadFile(work + "/Pr\xC3\xB8ject/na\xC3\xAFve.txt"), "changed here");
    // The changed copy was asked about, by its new name, and left.
    ASSERT_EQ(bed.prompts.questions.size(), 1u);
    EXPECT_NE(bed.prompts.questions[0].find(work + "/Pr\xC3\xB8ject/na\xC3\xAFve.txt"),
              std::string::npos)
        << bed.prompts.questions[0];
}

TEST(NamesOnDisk, AFolderAddedNamesItsItemsInTheServersFormAndLeavesOutTheOthers) {
    CUnitTestBed bed;
    const std::string tree = bed.folder / "\xC3\xA9t\xC3\xA9";
    test::WriteFileAt(tree + "/ma\xC3\xAFs.txt", "mais");
    test::WriteFileAt(tree + "/old\xE9.txt", "written by an earlier version");
    test::WriteFileAt(tree + "/\xE6\xBC\xA2\xE5\xAD\x97.txt", "kanji");
    test::WriteFileAt(tree + "/\xF0\x9F\x98\x80/inside.txt", "never scanned");
    std::vector<std::string> projects;
    bed.requests.create = [&](COperationResultItemArray& items) {
        for (COperationResultItem& item : items) {
            projects.push_back(item.itemName);
            item.status = kStatusSuccess;
        }
        return kStatusSuccess;
    };
    bed.requests.exists = [](CItemExistsEntryArray&) { return kStatusSuccess; };
    std::vector<std::string> added;
    bed.requests.add = [&](std::vector<CAddFileItem>& items) {
        for (CAddFileItem& item : items) {
            added.push_back(item.serverPath);
            item.status = kStatusSuccess;
        }
        return kStatusSuccess;
    };
    ASSERT_EQ(bed.cache.AddProject("$/", "P"), 1);
    CAddFolderOptions options;
    options.parentProject = "$/P";
    options.localFolder = tree;
    options.recursive = true;
    const COperationResult result = RunAddFolder(bed.Core(PluginEnginePolicy()), options);
    EXPECT_EQ(projects, (std::vector<std::string>{"$/P/\xE9t\xE9"}));
    EXPECT_EQ(added,
              (std::vector<std::string>{"$/P/\xE9t\xE9/ma\xEFs.txt", "$/P/\xE9t\xE9/old\xE9.txt"}));
    // Each name the server cannot hold is one failed record that names it.
    std::vector<std::string> refused;
    for (const COperationResultItem& item : result.files) {
        if (item.status == kStatusNameNotForServer) {
            EXPECT_NE(item.message.find(item.itemName), std::string::npos) << item.message;
            refused.push_back(item.itemName);
        }
    }
    EXPECT_EQ(refused, (std::vector<std::string>{tree + "/\xE6\xBC\xA2\xE5\xAD\x97.txt",
                                                 tree + "/\xF0\x9F\x98\x80"}));

    // A folder whose own name the server cannot hold sends nothing at all.
    projects.clear();
    added.clear();
    options.localFolder = tree + "/\xF0\x9F\x98\x80";
    const COperationResult refusedFolder = RunAddFolder(bed.Core(PluginEnginePolicy()), options);
    EXPECT_EQ(refusedFolder.status, kStatusNameNotForServer);
    EXPECT_NE(refusedFolder.message.find(options.localFolder), std::string::npos);
    EXPECT_TRUE(projects.empty());
    EXPECT_TRUE(added.empty());
}

}  // namespace
}  // namespace qst
