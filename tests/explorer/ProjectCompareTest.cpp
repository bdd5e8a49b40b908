// The project comparison: the classification of two fixture trees under the options, and a
// server project against a local folder through the explorer engine and the test server.

#include "explorer/engine/ExplorerProjectCompare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/ServerFixture.h"
#include "tests/engine/UnitTestBed.h"
#include "tests/explorer/ExplorerTestEngine.h"

namespace qst {
namespace {

// Every pair, below the roots too.
const CProjectCompareResults::COptions kShowEverything{.recursive = true,
                                                       .showOnlyInCompare = true,
                                                       .showOnlyInTo = true,
                                                       .showSame = true,
                                                       .showDifferent = true};

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileAt;
using Rows = std::vector<std::string>;

// Each listed pair as "left text|right text|state", the texts relative to the roots.
Rows RowsOf(const CCompareResultList& first, const CCompareResultList& second) {
    // Replaces a leading root path with "~", so the expected rows don't depend on the temporary
    // folder's name. A text that doesn't begin with the root, such as a bare "diff.txt", is
    // returned unchanged.
    const auto relative = [](std::string text, const std::string& root) {
        if (text.rfind(root, 0) == 0) {
            text = "~" + text.substr(root.size());
        }
        return text;
    };
    Rows rows;
    // A difference in length is reported but doesn't end the function, so the loop below is
    // bounded by both sizes.
    EXPECT_EQ(first.items.size(), second.items.size());
    for (std::size_t k = 0; k < first.items.size() && k < second.items.size(); ++k) {
        // The two lists run in parallel: entry k of each describes the same pair and must have the
        // same state.
        EXPECT_EQ(first.items[k].status, second.items[k].status);
        // The side that lacks the entry has an empty text, as in "doc||1". In the expected rows 0
        // means the same, 1 only in the compare location, 2 only in the to location and 3
        // different.
        rows.push_back(relative(first.items[k].keyText, first.locationPath) + "|" +
                       relative(second.items[k].keyText, second.locationPath) + "|" +
                       std::to_string(static_cast<int>(first.items[k].status)));
    }
    return rows;
}

// GoogleTest builds a new fixture object for each test, so every test gets its own trees and
// engine and may change them freely.
class ProjectCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        left = trees / "left";
        right = trees / "right";
        // Nothing else creates the left and right folders, so this relies on WriteFileAt making
        // the missing parents of each path.
        for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
                 {left + "/same.txt", "x\n"},
                 {right + "/same.txt", "x\n"},
                 {left + "/diff.txt", "a\n"},
                 {right + "/diff.txt", "b\n"},
                 {left + "/onlyL.txt", "l\n"},
                 {right + "/onlyR.txt", "r\n"},
                 // A file on one side, a folder of the same name on the other.
                 {left + "/doc", "file\n"},
                 {right + "/doc/y.txt", "y\n"},
                 // Names that differ only in case are one pair.
                 {left + "/A.TXT", "case\n"},
                 {right + "/a.txt", "case\n"},
                 // Never compared: the IDE bindings and hidden entries.
                 {left + "/mssccprj.scc", "bindings\n"},
                 {right + "/MSSCCPRJ.SCC", "other bindings\n"},
                 {left + "/.hidden", "h\n"},
                 {left + "/Both/inner.txt", "i\n"},
                 {right + "/Both/inner.txt", "i\n"},
                 {left + "/Both/innerL.txt", "il\n"},
                 {left + "/OnlyLDir/x.txt", "x\n"},
                 {right + "/OnlyRDir/z.txt", "z\n"},
             }) {
            WriteFileAt(path, text);
        }
        // A link to a folder outside is never walked.
        fs::create_directory_symlink(outside.Path(), right + "/outside");
        // This file lies behind the link only, so a row for it would show that the link had been
        // followed.
        WriteFileAt(outside / "secret.txt", "s\n");
    }

    TempDir trees;
    TempDir outside;
    std::string left;
    std::string right;
    test::CTestExplorerEngine engine;
};

TEST_F(ProjectCompareTest, TwoFoldersClassifiedUnderTheOptions) {
    struct Case {
        const char* what;
        // The order here is different before same, the reverse of COptions, and the cases below
        // are filled by position.
        bool recursive, onlyInCompare, onlyInTo, different, same;
        Rows rows;
        int count;
    };
    // The count takes in only rows whose state isn't 0. "Recursive alone" lists two folder pairs
    // yet counts 0, and the last case lists 13 rows, five of them with state 0, and counts 8. A
    // folder found on one side gets a single row: OnlyLDir is listed, but x.txt inside it is not,
    // even when recursive. The name doc gives two rows, since a file and a folder never pair.
    const Case cases[] = {
        {"only the differing files of the roots",
         false,
         false,
         false,
         true,
         false,
         {"diff.txt|diff.txt|3"},
         1},
        {"recursive alone: the root and the folders on both sides",
         true,
         false,
         false,
         false,
         false,
         {"~|~|0", "~/Both|~/Both|0"},
         0},
        {"only in the compare location: files, then folders",
         false,
         true,
         false,
         false,
         false,
         {"doc||1", "onlyL.txt||1", "~/OnlyLDir||1"},
         3},
        {"only in the to location",
         false,
         false,
         true,
         false,
         false,
         {"|onlyR.txt|2", "|~/doc|2", "|~/OnlyRDir|2"},
         3},
        {"everything, depth first",
         true,
         true,
         true,
         true,
         true,
         {"~|~|0", "A.TXT|a.txt|0", "diff.txt|diff.txt|3", "doc||1", "onlyL.txt||1", "|onlyR.txt|2",
          "same.txt|same.txt|0", "~/OnlyLDir||1", "|~/doc|2", "|~/OnlyRDir|2", "~/Both|~/Both|0",
          "inner.txt|inner.txt|0", "innerL.txt||1"},
         8},
    };
    // One comparison serves all the cases. The options begin at their defaults, and each case sets
    // all five before collecting, so they act on the collected lists and don't need a new Compare.
    CExplorerProjectCompare compare(engine, {left, kLocationFolder}, {right, kLocationFolder},
                                    CProjectCompareResults::COptions{}, EndOfLine::windows);
    std::string message;
    ASSERT_EQ(compare.Compare(message), 0) << message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        compare.SetRecursive(c.recursive);
        compare.SetShowOnlyInCompare(c.onlyInCompare);
        compare.SetShowOnlyInTo(c.onlyInTo);
        compare.SetShowDifferent(c.different);
        compare.SetShowSame(c.same);
        // New lists for each case keep the rows of the previous one out of the check.
        CCompareResultList first;
        CCompareResultList second;
        ASSERT_EQ(compare.CollectDifferences(first, second), 0);
        EXPECT_EQ(first.locationPath, left);
        EXPECT_EQ(second.locationKind, kLocationFolder);
        EXPECT_EQ(RowsOf(first, second), c.rows);
        EXPECT_EQ(compare.GetResultCount(), c.count);
    }
}

TEST_F(ProjectCompareTest, NothingToCollectBeforeAComparison) {
    CExplorerProjectCompare compare(engine, {left, kLocationFolder}, {right, kLocationFolder},
                                    kShowEverything, EndOfLine::windows);
    CCompareResultList first;
    CCompareResultList second;
    // Without a Compare call first, collecting returns 1 and adds nothing to either list.
    EXPECT_EQ(compare.CollectDifferences(first, second), 1);
    EXPECT_TRUE(first.items.empty());
    EXPECT_TRUE(second.items.empty());

    // Only the first location has a kind that isn't known. Compare itself must refuse it with 1
    // and a message, even though the second location is valid.
    CExplorerProjectCompare wrongKind(engine, {left, 7}, {right, kLocationFolder}, kShowEverything,
                                      EndOfLine::windows);
    std::string message;
    EXPECT_EQ(wrongKind.Compare(message), 1);
    EXPECT_EQ(message, "PathType Error!");
}

// A server project against a local copy of it: compared from the cache after one refresh
// with the server's digests, with the server's scratch project and cloaked projects left
// out of the lists.
TEST_F(ProjectCompareTest, AServerProjectAgainstALocalFolder) {
    // Locals are destroyed in reverse order, so this object outlives the data folder and the
    // server declared after it.
    test::CPrivateDataFolders folders;
    TempDir data;
    const std::unique_ptr<test::TestServer> server = test::StartFixtureServer(data, R"({
      "databases": {"Main": {
        "projects": ["$/P/Sub", "$/P/Cloaked", "$/P/^_^orvan_temp_project^_^"],
        "files": {"$/P/same.txt": "same\n", "$/P/diff.txt": "server\n",
                  "$/P/Sub/s.txt": "s\n", "$/P/Cloaked/c.txt": "c\n",
                  "$/P/^_^orvan_temp_project^_^/t.txt": "t\n"}}}})");
    // A fatal failure inside a helper returns only from the helper. This wrapper also ends the
    // test, which would otherwise go on without a login.
    ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
    bool cancelled = false;
    std::string message;
    // The refresh must come before the comparison, which takes the server side from the project
    // tree cache filled here.
    ASSERT_EQ(engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0)
        << message;
    ASSERT_EQ(engine.GetProjectTreeCache().CloakProject("$/P/Cloaked"), 1);
    TempDir local;
    WriteFileAt(local / "same.txt", "same\n");
    WriteFileAt(local / "diff.txt", "local\n");
    WriteFileAt(local / "Sub/s.txt", "s\n");
    // The cloaked project has a local copy too. As no row for it is expected, cloaking must also
    // hide the local folder, not turn it into one that is only in the to location.
    WriteFileAt(local / "Cloaked/c.txt", "c\n");

    CExplorerProjectCompare compare(engine, {"$/P", kLocationProject},
                                    {local.Path(), kLocationFolder}, kShowEverything,
                                    EndOfLine::unixLf);
    ASSERT_EQ(compare.Compare(message), 0) << message;
    CCompareResultList first;
    CCompareResultList second;
    ASSERT_EQ(compare.CollectDifferences(first, second), 0);
    EXPECT_EQ(RowsOf(first, second), (Rows{"~|~|0", "diff.txt|diff.txt|3", "same.txt|same.txt|0",
                                           "~/Sub|~/Sub|0", "s.txt|s.txt|0"}));
    // Five rows are listed, but only diff.txt has a state other than 0.
    EXPECT_EQ(compare.GetResultCount(), 1);

    CExplorerProjectCompare missing(engine, {"$/Nowhere", kLocationProject},
                                    {local.Path(), kLocationFolder}, kShowEverything,
                                    EndOfLine::unixLf);
    // A project the cache doesn't know is reported by Compare, before anything is collected.
    EXPECT_EQ(missing.Compare(message), 1);
    EXPECT_EQ(message, "Project does not exsit!");
}

// The server keeps its names in Windows-1252, the folder in UTF-8: a file pairs with the
// local form of its name, and with a copy an earlier version left under the raw bytes; a
// local name the server cannot hold is only in the folder.
TEST_F(ProjectCompareTest, ServerNamesPairWithTheirLocalForms) {
    test::CPrivateDataFolders folders;
    TempDir data;
    // The raw string passes the escapes on to the JSON reader untouched. Each stands for one raw
    // byte in its low part: udce9 is byte E9, udcef is EF and udcf8 is F8, the bytes that appear
    // in the expected rows.
    const std::unique_ptr<test::TestServer> server = test::StartFixtureServer(data, R"({
      "databases": {"Main": {
        "files": {"$/P/caf\udce9.txt": "cafe\n", "$/P/na\udcefve.txt": "naive\n",
                  "$/P/Pr\udcf8ject/in.txt": "in\n"}}}})");
    ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(engine.RefreshProjectTree("$/", RefreshMode::allSubProjects, cancelled, message), 0)
        << message;
    TempDir local;
    // C3 A9 is the UTF-8 form of the character that Windows-1252 holds as E9, so this name has to
    // be converted to pair.
    WriteFileAt(local / "caf\xC3\xA9.txt", "cafe\n");
    // This name has the bare byte EF, which isn't valid UTF-8 here. It must pair by its raw bytes,
    // without conversion.
    WriteFileAt(local / "na\xEFve.txt", "naive\n");
    WriteFileAt(local / "Pr\xC3\xB8ject/in.txt", "in\n");
    // Windows-1252 has no code for this character, so the name can't match anything on the server
    // and gets state 2.
    WriteFileAt(local / "\xE6\xBC\xA2.txt", "kanji\n");

    CExplorerProjectCompare compare(engine, {"$/P", kLocationProject},
                                    {local.Path(), kLocationFolder}, kShowEverything,
                                    EndOfLine::unixLf);
    ASSERT_EQ(compare.Compare(message), 0) << message;
    CCompareResultList first;
    CCompareResultList second;
    ASSERT_EQ(compare.CollectDifferences(first, second), 0);
    // A paired file shows the server's bytes on both sides, even where the disk has the UTF-8
    // name. A paired folder keeps each side's own form, F8 on the left and C3 B8 on the right, and
    // the unpaired file keeps its UTF-8 name.
    EXPECT_EQ(RowsOf(first, second),
              (Rows{"~|~|0", "caf\xE9.txt|caf\xE9.txt|0", "na\xEFve.txt|na\xEFve.txt|0",
                    "|\xE6\xBC\xA2.txt|2", "~/Pr\xF8ject|~/Pr\xC3\xB8ject|0", "in.txt|in.txt|0"}));
    // The folder's rows keep the paths on disk.
    for (const CCompareResultItem& item : second.items) {
        // Because a row's text may differ from the name on disk, code that opens the file needs
        // fullPath. Where it is filled in, it must lead to an existing entry, and an empty one is
        // accepted.
        EXPECT_TRUE(item.fullPath.empty() || fs::exists(item.fullPath)) << item.fullPath;
    }
}

}  // namespace
}  // namespace qst
