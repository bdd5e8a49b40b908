// Reconcile's rules without a display: the remembered answers and their combo texts (an
// unknown answer never turns into deleting), the sort into work lists for either side being
// the project, the Add step's groups, the five steps in order with their combined result,
// and deleting from the folder with what could not be deleted.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "explorer/shell/rules/ReconcileRules.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

constexpr auto kSame = CompareStatus::CompareSame;
constexpr auto kOnlyLeft = CompareStatus::CompareOnlyInCompareLocation;
constexpr auto kOnlyRight = CompareStatus::CompareOnlyInToLocation;
constexpr auto kDifferent = CompareStatus::CompareDifferent;

TEST(ReconcileAnswers, StoredCodesPresetTheCombosAndUnknownOnesNeverDelete) {
    struct Case {
        ReconcileAnswers stored;
        ReconcileTexts texts;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {"Ignore", "Ignore", "Ignore", "Ignore"}},
        {{3, 1, 4, 3}, {"Get", "Add to project", "Check In", "Get"}},
        {{9, 2, 5, 7}, {"Get", "Delete from folder", "Undo Check Out", "Get"}},
        {{1, 0, 3, 0}, {"Get", "Ignore", "Get", "Ignore"}},
        // Codes this version does not know.
        {{-1, 9, 8, 0}, {"Get", "Ignore", "Check In", "Ignore"}},
        {{0, -3, 1, 0}, {"Ignore", "Ignore", "Check In", "Ignore"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReconcileTextsFor(c.stored), c.texts) << c.stored.notInProject;
    }
    EXPECT_EQ(ReconcileAnswersFor({"Get", "Add to project", "Check In", "Get"}),
              (ReconcileAnswers{3, 1, 4, 3}));
    EXPECT_EQ(ReconcileAnswersFor({"Ignore", "Delete from folder", "Undo Check Out", "Ignore"}),
              (ReconcileAnswers{0, 2, 5, 0}));
    // A text nobody offered is stored as Ignore, not as Delete from folder.
    EXPECT_EQ(ReconcileAnswersFor({"", "", "", ""}), (ReconcileAnswers{0, 0, 0, 0}));
    EXPECT_TRUE(AllIgnored(ReconcileAnswersFor({"Ignore", "Ignore", "Ignore", "Ignore"})));
    EXPECT_FALSE(AllIgnored(ReconcileAnswers{0, 0, 0, 3}));
}

CCompareResultItem Entry(CompareStatus status, bool folder = false, const std::string& users = "",
                         const std::string& parent = "$/P") {
    CCompareResultItem item;
    item.status = status;
    item.kind = folder ? kCompareKindFolder : kCompareKindFile;
    item.checkedOutUsers = users;
    item.parentPath = parent;
    return item;
}

TEST(ReconcileSort, EveryKindOfDifferenceToItsWorkList) {
    // The project is the compare location: 1 only in the project, 2 only in the folder.
    const CCompareResultItemArray project = {
        Entry(kOnlyLeft),                       // 0 not in the working folder
        Entry(kOnlyLeft, true),                 // 1 a folder not in the working folder
        Entry(kOnlyRight),                      // 2 a file not in the project
        Entry(kOnlyRight, true),                // 3 a folder not in the project
        Entry(kDifferent, false, "Bob,ALICE"),  // 4 checked out by me
        Entry(kSame, false, "bob"),             // 5 checked out by another only
        Entry(kDifferent),                      // 6 not checked out
        Entry(kSame, true),                     // 7 a folder on both sides: never
        Entry(kDifferent, false, " alice"),     // 8 untrimmed: not mine
    };
    const CCompareResultItemArray folder(project.size());
    ReconcileWork expected;
    expected.getMissing = {0, 1};
    expected.addFiles = {2};
    expected.addFolders = {3};
    expected.checkIn = {4};
    expected.getBoth = {5, 6, 8};
    EXPECT_EQ(SortReconcileItems(project, folder, true, {3, 1, 4, 3}, "alice"), expected);

    ReconcileWork deleting;
    deleting.deleteFromFolder = {2, 3};
    deleting.undoCheckOut = {4};
    EXPECT_EQ(SortReconcileItems(project, folder, true, {0, 2, 5, 0}, "alice"), deleting);

    ReconcileWork getting;
    getting.getBoth = {4};
    EXPECT_EQ(SortReconcileItems(project, folder, true, {0, 0, 3, 0}, "alice"), getting);
    EXPECT_EQ(SortReconcileItems(project, folder, true, {0, 0, 0, 0}, "alice"), ReconcileWork{});

    // The project as the to location: the statuses swap their meaning.
    ReconcileWork swapped;
    swapped.getMissing = {2, 3};
    swapped.addFiles = {0};
    swapped.addFolders = {1};
    EXPECT_EQ(SortReconcileItems(project, folder, false, {3, 1, 0, 0}, "alice"), swapped);
}

TEST(ReconcileSort, FilesAreAddedInRunsByTargetProject) {
    const CCompareResultItemArray project = {
        Entry(kOnlyRight, false, "", "$/A"), Entry(kOnlyRight, false, "", "$/a"),
        Entry(kOnlyRight, false, "", "$/B"), Entry(kOnlyRight, false, "", "$/A")};
    EXPECT_EQ(AddFileGroups(project, {0, 1, 2, 3}),
              (std::vector<std::vector<std::size_t>>{{0, 1}, {2}, {3}}));
    EXPECT_TRUE(AddFileGroups(project, {}).empty());
}

TEST(ReconcilePaths, BothSidesPairedAndAddedFilesNamedUnderTheirProject) {
    const auto item = [](const std::string& parent, const std::string& full,
                         const std::string& key) {
        CCompareResultItem entry;
        entry.parentPath = parent;
        entry.fullPath = full;
        entry.keyText = key;
        return entry;
    };
    const CCompareResultItemArray project = {item("$/", "$/a.txt", "a.txt"),
                                             item("$/p", "$/p/b.txt", "b.txt"),
                                             item("$/p/", "", ""), item("$/q", "", "")};
    const CCompareResultItemArray folder = {
        item("/w", "/w/a.txt", "a.txt"), item("/w/p", "/w/p/b.txt", "b.txt"),
        item("/w/p", "/w/p/c.txt", "c.txt"), item("/w/q", "/w/q/D.txt", "D.txt")};
    EXPECT_EQ(PairedReconcilePaths(project, folder, {1, 0}),
              (ReconcilePaths{{"$/p/b.txt", "$/a.txt"}, {"/w/p/b.txt", "/w/a.txt"}, {}}));
    // The root and a project written with a trailing "/" take no second "/".
    EXPECT_EQ(
        AddReconcilePaths(project, folder, {0, 2, 3}),
        (ReconcilePaths{
            {"$/a.txt", "$/p/c.txt", "$/q/D.txt"}, {"/w/a.txt", "/w/p/c.txt", "/w/q/D.txt"}, {}}));
    EXPECT_EQ(PairedReconcilePaths(project, folder, {}), ReconcilePaths{});

    // An added file takes its name in Windows-1252; one Windows-1252 cannot hold stays behind.
    const CCompareResultItemArray latin = {item("/w", "/w/caf\xC3\xA9.txt", "caf\xE9.txt"),
                                           item("/w", "/w/\xE6\xBC\xA2.txt", "\xE6\xBC\xA2.txt")};
    const CCompareResultItemArray targets = {item("$/", "", ""), item("$/", "", "")};
    const ReconcilePaths added = AddReconcilePaths(targets, latin, {0, 1});
    EXPECT_EQ(added.serverPaths, std::vector<std::string>{"$/caf\xE9.txt"});
    EXPECT_EQ(added.localPaths, std::vector<std::string>{"/w/caf\xC3\xA9.txt"});
    ASSERT_EQ(added.refused.size(), 1u);
    EXPECT_NE(added.refused[0].find("/w/\xE6\xBC\xA2.txt"), std::string::npos);
}

TEST(ReconcileAnswers, RememberedInTheSettingsAsGiven) {
    CClientSettings settings;
    const ReconcileAnswers answers{kReconcileIgnore, kReconcileDelete, kReconcileUndo,
                                   kReconcileIgnore};
    StoreReconcileAnswers(answers, settings);
    EXPECT_EQ(StoredReconcileAnswers(settings), answers);
    EXPECT_EQ(settings.GetReconcileNotInProject(), kReconcileDelete);
    EXPECT_EQ(settings.GetReconcileCheckedOut(), kReconcileUndo);
}

TEST(ReconcileSteps, FiveStepsInOrderTheResultReflectsThem) {
    ReconcileWork work;
    work.checkIn = {0};
    work.addFiles = {1};
    work.getBoth = {2};
    work.undoCheckOut = {3};
    work.deleteFromFolder = {4};
    std::vector<std::string> order;
    bool cancelled = false;
    std::map<std::string, int> statuses;
    ReconcileSteps steps;
    auto step = [&](const char* name) {
        return [&, name] {
            order.push_back(name);
            if (std::string(name) == "checkIn" && statuses.count("cancelAfterCheckIn")) {
                cancelled = true;
            }
            return statuses.count(name) ? statuses[name] : 0;
        };
    };
    steps.checkIn = step("checkIn");
    steps.add = step("add");
    steps.get = step("get");
    steps.undoCheckOut = step("undo");
    steps.deleteFromFolder = step("delete");
    steps.cancelled = [&] { return cancelled; };

    EXPECT_EQ(RunReconcileSteps(work, steps), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"checkIn", "add", "get", "undo", "delete"}));

    // A failed step does not stop the next; the first failure is the result.
    order.clear();
    statuses = {{"add", 30002}, {"undo", 5}};
    EXPECT_EQ(RunReconcileSteps(work, steps), 30002);
    EXPECT_EQ(order.size(), 5u);

    // Steps without work are not run.
    order.clear();
    statuses.clear();
    ReconcileWork some;
    some.getMissing = {0};
    some.deleteFromFolder = {1};
    EXPECT_EQ(RunReconcileSteps(some, steps), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"get", "delete"}));

    // Cancelled during Check In: nothing after it runs.
    order.clear();
    statuses = {{"cancelAfterCheckIn", 0}};
    // The steps that ran show in order.
    static_cast<void>(RunReconcileSteps(work, steps));
    EXPECT_EQ(order, std::vector<std::string>{"checkIn"});
}

TEST(ReconcileDelete, ListsWhatGoesAndReportsWhatCouldNotBeDeleted) {
    test::TempDir dir;
    const std::string file = dir.Path() + "/old.txt";
    const std::string folder = dir.Path() + "/Old";
    std::ofstream(file) << "x";
    std::filesystem::create_directories(folder + "/deep");
    std::ofstream(folder + "/deep/y.txt") << "y";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::string question = DeleteFromFolderQuestion({file, folder});
    EXPECT_NE(question.find(file), std::string::npos);
    EXPECT_NE(question.find(folder), std::string::npos);
    EXPECT_NE(question.find("Delete them?"), std::string::npos);
    std::vector<std::string> many(25, "x");
    EXPECT_NE(DeleteFromFolderQuestion(many).find("... and 5 more"), std::string::npos);

    const std::vector<std::string> failures =
        DeleteFromFolder({file, folder, dir.Path() + "/missing.txt"});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(dir.Path() + "/missing.txt: ", 0), 0u) << failures[0];
    EXPECT_EQ(DeleteFailureLine(failures[0]), "Could not delete " + failures[0]);
    EXPECT_EQ(DeleteFailuresText({"/w/a: busy", "/w/b: denied"}),
              "These could not be deleted:\n\n/w/a: busy\n/w/b: denied");
}

}  // namespace
}  // namespace qst
