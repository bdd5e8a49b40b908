// The three-way merge: the conflict markers, the whole-file shortcuts, the walk over both
// range lists, the blocks and side buffers it builds, writing the result, and GNU diff3 as
// a peer on generated cases.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "difftool/engine/ThreeWayMerge.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/difftool/MergeTestSupport.h"

namespace qst::difftool {
namespace {

using test::CMergedFiles;
using test::Lines;
using test::ReadFile;
using test::Rows;
using test::TempDir;
using Strings = std::vector<std::string>;

// ---- Markers and merge types ------------------------------------------------------------

TEST(ThreeWayMergeTest, ConflictMarkersAreWrittenExactly) {
    const std::string base = Lines({"a", "X", "c"});
    const std::string theirs = Lines({"a", "T", "c"});
    const std::string yours = Lines({"a", "Y", "c"});
    CMergedFiles manual(base, theirs, yours, kMergeManual);
    ASSERT_TRUE(manual.ok) << manual.message;
    EXPECT_TRUE(manual.conflicts);
    EXPECT_EQ(manual.result.Counts().conflict, 1);
    EXPECT_EQ(manual.Written(),
              "a\n<<<<<< Server version\nT\n|||||| Original version\nX\n======\nY\n"
              ">>>>>> Local version\nc\n");

    // The marker lines end as the result's lines do.
    CMergedFiles crlf("a\r\nX\r\nc\r\n", "a\r\nT\r\nc\r\n", "a\r\nY\r\nc\r\n", kMergeManual);
    ASSERT_TRUE(crlf.ok) << crlf.message;
    EXPECT_EQ(crlf.Written(),
              "a\r\n<<<<<< Server version\r\nT\r\n|||||| Original version\r\nX\r\n======\r\n"
              "Y\r\n>>>>>> Local version\r\nc\r\n");

    // An empty yours has no line end to go by: theirs' line ends are taken.
    CMergedFiles empty(Lines({"b"}), Lines({"t"}), "", kMergeManual);
    ASSERT_TRUE(empty.ok) << empty.message;
    EXPECT_EQ(empty.Written(), Lines({"<<<<<< Server version", "t", "|||||| Original version", "b",
                                      "======", ">>>>>> Local version"}));

    // Automatic: a conflict leaves the result to the user, nothing is written.
    CMergedFiles automatic(base, theirs, yours, kMergeAutomatic);
    ASSERT_TRUE(automatic.ok) << automatic.message;
    EXPECT_TRUE(automatic.conflicts);
    EXPECT_EQ(automatic.Written(), std::nullopt);
    EXPECT_EQ(Rows(automatic.result), (Strings{"a", "X/8", "c", ""}));
}

TEST(ThreeWayMergeTest, WithoutConflictTheAutomaticAndManualMergesWriteNoMarker) {
    const std::string base = Lines({"1", "2", "3", "4", "5", "6"});
    const std::string theirs = Lines({"1", "two", "3", "4", "5", "6"});
    const std::string yours = Lines({"1", "2", "3", "4", "five", "6"});
    for (const int type : {kMergeAutomatic, kMergeManual}) {
        CMergedFiles merged(base, theirs, yours, type);
        ASSERT_TRUE(merged.ok) << merged.message;
        EXPECT_FALSE(merged.conflicts);
        EXPECT_EQ(merged.Written(), Lines({"1", "two", "3", "4", "five", "6"}));
        // Both one-sided replacements were taken over: two merges, and a block for each to
        // step to, theirs' left-only and yours' right-only.
        ASSERT_EQ(merged.blocks.size(), 2u);
        EXPECT_EQ(merged.blocks[0].leftOnly, 1);
        EXPECT_EQ(merged.blocks[1].rightOnly, 1);
        EXPECT_EQ(merged.result.Counts().merged, 2);
        EXPECT_EQ(merged.result.Counts().conflict, 0);
    }
    CMergedFiles visual(base, theirs, yours, kMergeVisual);
    ASSERT_TRUE(visual.ok);
    EXPECT_EQ(visual.Written(), std::nullopt);
    EXPECT_EQ(test::RealTexts(visual.result), (Strings{"1", "two", "3", "4", "five", "6", ""}));
}

// ---- Shortcuts ----------------------------------------------------------------------------

TEST(ThreeWayMergeTest, ShortcutsCopyAWholeFileWithoutLoadingAny) {
    const std::string base = Lines({"a", "b"});
    const std::string other = Lines({"a", "B"});
    const std::string another = Lines({"a", "b", "c"});
    struct Case {
        const char* name;
        std::string theirs;
        std::string yours;
        std::string expected;
    };
    const Case cases[] = {
        {"only yours changed", base, other, other},
        {"only theirs changed", other, base, other},
        {"both made the same change", another, another, another},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMergedFiles merged(base, c.theirs, c.yours, kMergeAutomatic, "old result\n");
        ASSERT_TRUE(merged.ok) << merged.message;
        EXPECT_FALSE(merged.conflicts);
        EXPECT_EQ(merged.Written(), c.expected);
        for (const CDiffTextBuffer* buffer :
             {&merged.base, &merged.theirs, &merged.yours, &merged.result}) {
            EXPECT_FALSE(buffer->IsReady());
        }
    }
}

TEST(ThreeWayMergeTest, VisualMergeTakesNoShortcut) {
    // Theirs equals base; yours inserts one line.
    const std::string base = Lines({"a", "b"});
    CMergedFiles merged(base, base, Lines({"a", "new", "b"}), kMergeVisual);
    ASSERT_TRUE(merged.ok) << merged.message;
    EXPECT_FALSE(merged.conflicts);
    EXPECT_EQ(merged.Written(), std::nullopt);
    EXPECT_EQ(test::RealTexts(merged.result), (Strings{"a", "new", "b", ""}));
    EXPECT_EQ(Rows(merged.theirs), (Strings{"a", "~", "b", ""}));
    EXPECT_EQ(Rows(merged.yours), (Strings{"a", "new/1", "b", ""}));
    ASSERT_EQ(merged.blocks.size(), 1u);
    const DiffBlock expected{.leftFirst = 1,
                             .leftLast = 1,
                             .leftCount = 0,
                             .rightFirst = 1,
                             .rightLast = 1,
                             .rightCount = 1,
                             .rightOnly = 1,
                             .mergedFirstId = 1,
                             .mergedLastId = 1,
                             .mergedCount = 1,
                             .leftPad = 1};
    EXPECT_EQ(merged.blocks[0], expected);
    EXPECT_EQ(merged.result.Counts().merged, 1);
    EXPECT_EQ(merged.yours.Counts().added, 1);
}

// A result replaced by a merge is replaced by renaming a new file over it: a second name of
// the old file keeps the old text, and a read-only result stays read-only.
// The result is written to a new file renamed over it: another name of the old file keeps
// the old text, and the result keeps its permissions. A result that is a symbolic link (here
// a chain of two, the last relative) is written through to the file it names, in that file's
// folder, as an editor writes through a link: the links stay.
TEST(ThreeWayMergeTest, ResultIsReplacedByRenameAndKeepsItsPermissions) {
    const std::string base = Lines({"a", "b", "c"});
    const std::string theirs = Lines({"A", "b", "c"});
    const std::string yours = Lines({"a", "b", "C"});
    struct Case {
        const char* name;
        std::string theirs;
        std::string expected;
    };
    const Case cases[] = {
        {"shortcut", base, yours},
        {"full merge", theirs, Lines({"A", "b", "C"})},
    };
    for (const Case& c : cases) {
        for (const bool throughLinks : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughLinks ? ", through links" : ""));
            TempDir dir;
            ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
            const std::string filePath = dir.WriteFile("real/result", "old\n");
            ASSERT_EQ(link(filePath.c_str(), (dir / "old-name").c_str()), 0);
            ASSERT_EQ(chmod(filePath.c_str(), 0444), 0);
            std::string resultPath = filePath;
            if (throughLinks) {
                ASSERT_EQ(symlink("real/result", (dir / "link").c_str()), 0);
                ASSERT_EQ(symlink((dir / "link").c_str(), (dir / "result").c_str()), 0);
                resultPath = dir / "result";
            }
            CDiffTextBuffer bBase(dir.WriteFile("base", base));
            CDiffTextBuffer bTheirs(dir.WriteFile("theirs", c.theirs));
            CDiffTextBuffer bYours(dir.WriteFile("yours", yours));
            CDiffTextBuffer bResult(resultPath);
            CDiffBlockArray blocks;
            bool conflicts = true;
            std::string message;
            ASSERT_TRUE(blocks.MergeThreeBuffers(bBase, bTheirs, bYours, bResult, kMergeManual,
                                                 conflicts, message))
                << message;
            EXPECT_EQ(ReadFile(filePath), c.expected);
            EXPECT_EQ(ReadFile(dir / "old-name"), "old\n");
            struct stat info {};
            ASSERT_EQ(lstat(filePath.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0444u);
            if (throughLinks) {
                for (const char* name : {"link", "result"}) {
                    ASSERT_EQ(lstat((dir / name).c_str(), &info), 0);
                    EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
                }
            }
            // Nothing left over beside the file or the links.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"),
                                    std::filesystem::directory_iterator()),
                      1);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                    std::filesystem::directory_iterator()),
                      throughLinks ? 7 : 5);
        }
    }
}

TEST(ThreeWayMergeTest, FailuresSayWhyAndLeaveTheResultAlone) {
    TempDir dir;
    const std::string base = dir.WriteFile("base", Lines({"a", "b", "c"}));
    const std::string theirs = dir.WriteFile("theirs", Lines({"A", "b", "c"}));
    const std::string yours = dir.WriteFile("yours", Lines({"a", "b", "C"}));
    const std::string result = dir.WriteFile("result", "old\n");
    const std::string missing = dir / "none";
    struct Case {
        const char* name;
        int type;
        std::string base;
        std::string theirs;
        std::string result;
        std::string message;  // the start of it
    };
    const Case cases[] = {
        // The shortcuts read the files first.
        {"missing base", kMergeManual, missing, theirs, result,
         "The system cannot find the file specified File: " + missing},
        {"missing theirs", kMergeVisual, base, missing, result, "Failed to load file. " + missing},
        // The shortcut applies (base equals theirs) but the copy cannot be made.
        {"copy into a missing folder", kMergeManual, base, base, dir / "no/result",
         "Failed to save merge result."},
        {"save into a missing folder", kMergeManual, base, theirs, dir / "no/result",
         "Failed to open file. " + dir / "no/result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDiffTextBuffer bBase(c.base);
        CDiffTextBuffer bTheirs(c.theirs);
        CDiffTextBuffer bYours(yours);
        CDiffTextBuffer bResult(c.result);
        CDiffBlockArray blocks;
        bool conflicts = true;
        std::string message;
        EXPECT_FALSE(
            blocks.MergeThreeBuffers(bBase, bTheirs, bYours, bResult, c.type, conflicts, message));
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_FALSE(conflicts);
        EXPECT_EQ(ReadFile(result), "old\n");
    }
}

TEST(ThreeWayMergeTest, ResultKeepsTheEncodingAndCodePageOfYours) {
    // Windows-1252 bytes that are not UTF-8: saved as they came, not as UTF-8.
    const std::string base = "caf\xE9\nb\nc\nd\n";
    const std::string theirs = "caf\xE9\nB\nc\nd\n";
    const std::string yours = "caf\xE9\nb\nc\nD\xE8\n";
    CMergedFiles merged(base, theirs, yours, kMergeAutomatic);
    ASSERT_TRUE(merged.ok) << merged.message;
    EXPECT_EQ(merged.Written(), "caf\xE9\nB\nc\nD\xE8\n");
    // UTF-16 with a byte-order mark stays so.
    const std::string mark = "\xFF\xFE";
    const auto ucs2 = [&](std::string_view text) {
        std::string bytes = mark;
        for (const char c : text) {
            bytes.push_back(c);
            bytes.push_back('\0');
        }
        return bytes;
    };
    CMergedFiles wide(ucs2("a\nb\nc\n"), ucs2("A\nb\nc\n"), ucs2("a\nb\nC\n"), kMergeAutomatic);
    ASSERT_TRUE(wide.ok) << wide.message;
    EXPECT_EQ(wide.Written(), ucs2("A\nb\nC\n"));
}

// The shortcut's copy: a new file renamed over the target, or, when source and target are
// one file, only a fresh last-write time.
TEST(CopyResultFileTest, Cases) {
    constexpr std::time_t kLongAgo = 1000000000;  // 2001
    const auto lastWrite = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        return info.st_mtime;
    };
    const auto age = [&](const std::string& path) {
        const platform::FileTime then = platform::FileTimeFromUnix(kLongAgo);
        ASSERT_TRUE(SetFileTimesKeepAttributes(path, nullptr, nullptr, &then));
        ASSERT_EQ(lastWrite(path), kLongAgo);
    };
    TempDir dir;
    const std::string source = dir.WriteFile("source", "new\n");

    const std::string fresh = dir / "fresh";
    EXPECT_TRUE(CopyResultFile(source, fresh, true));
    EXPECT_EQ(ReadFile(fresh), "new\n");

    const std::string existing = dir.WriteFile("existing", "old\n");
    EXPECT_FALSE(CopyResultFile(source, existing, true));
    EXPECT_EQ(ReadFile(existing), "old\n");
    age(existing);
    EXPECT_TRUE(CopyResultFile(source, existing, false));
    EXPECT_EQ(ReadFile(existing), "new\n");
    EXPECT_GT(lastWrite(existing), kLongAgo);

    // The same file: its text stays, its time is now; a read-only file stays read-only.
    age(source);
    ASSERT_EQ(chmod(source.c_str(), 0444), 0);
    EXPECT_TRUE(CopyResultFile(source, source, false));
    EXPECT_EQ(ReadFile(source), "new\n");
    EXPECT_GT(lastWrite(source), kLongAgo);
    struct stat info {};
    ASSERT_EQ(stat(source.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);

    EXPECT_FALSE(CopyResultFile(dir / "none", existing, false));
    EXPECT_EQ(ReadFile(existing), "new\n");
    const platform::FileTime now = platform::GetCurrentFileTime();
    EXPECT_FALSE(SetFileTimesKeepAttributes(dir / "none", nullptr, nullptr, &now));
}

// ---- The walk over both range lists -------------------------------------------------------

// Hunks of two texts given as one character per line.
CDiffHunkArray HunksOf(std::string_view a, std::string_view b) {
    const std::vector<std::uint32_t> keysA(a.begin(), a.end());
    const std::vector<std::uint32_t> keysB(b.begin(), b.end());
    CDiffHunkArray hunks;
    std::string message;
    EXPECT_TRUE(DiffLineHashes(keysA, keysB, hunks, message, false));
    return hunks;
}

// An entry as "first+count" and "=" for unchanged or "*" for a change.
std::string Describe(const MergeEntry& entry) {
    return std::to_string(entry.firstBaseLine) + "+" + std::to_string(entry.baseLineCount) +
           (entry.unchanged != 0 ? "=" : "*");
}

// Each piece of the merge rule decides a case of its own: a base line is an anchor only
// when every shortest reading of both sides pairs it, and with the same line; between
// anchors a stretch one side left as it was takes the other's, one both changed alike is
// taken once, and any other is a conflict.
TEST(ThreeWayMergeTest, TheRuleTakesEachStretchFromOneSideOrBothOrAsks) {
    struct Case {
        const char* name;
        Strings base;
        Strings theirs;
        Strings yours;
        std::optional<Strings> merged;  // none: a conflict
    };
    const Case cases[] = {
        {"a line one reading of theirs leaves unpaired is no anchor", {"x", "y"}, {"y", "x"},
         {"x", "y", "z"}, std::nullopt},
        {"a line readings of theirs pair with two lines is no anchor", {"x"}, {"x", "x"},
         {"x", "y"}, std::nullopt},
        {"a line readings of yours pair with two lines is no anchor", {"x"}, {"x", "y"},
         {"x", "x"}, std::nullopt},
        {"a stretch only theirs changed takes theirs, one only yours changed yours",
         {"a", "b", "c", "d"}, {"a", "B", "c", "d"}, {"a", "b", "c", "D"},
         Strings{"a", "B", "c", "D"}},
        {"a stretch both changed alike is taken once", {"p", "q", "r"}, {"P", "q", "r"},
         {"P", "q", "R"}, Strings{"P", "q", "R"}},
        {"a change both made alike among equal lines is taken once", {"a", "x", "b", "c"},
         {"a", "x", "x", "b", "c"}, {"a", "x", "x", "b", "C"}, Strings{"a", "x", "x", "b", "C"}},
        {"a stretch both changed apart is a conflict", {"a", "x", "c"}, {"a", "T", "c"},
         {"a", "Y", "c"}, std::nullopt},
        {"identical sides give their text", {"a", "b"}, {"x", "a", "y"}, {"x", "a", "y"},
         Strings{"x", "a", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::LineMergeOutcome outcome = test::MergeLinesInProcess(c.base, c.theirs, c.yours);
        EXPECT_EQ(outcome.conflict, !c.merged);
        if (c.merged) {
            EXPECT_EQ(outcome.merged, *c.merged);
        }
        const test::LineMergeOutcome swapped = test::MergeLinesInProcess(c.base, c.yours, c.theirs);
        EXPECT_EQ(swapped, outcome);
    }
}

TEST(MergeDiffListsTest, SpansOfEntries) {
    struct Case {
        const char* name;
        const char* base;
        const char* theirs;
        const char* yours;
        Strings entries;
    };
    const Case cases[] = {
        {"nothing changed", "abcd", "abcd", "abcd", {"0+4="}},
        {"one change each, apart",
         "abcdef",
         "aBcdef",
         "abcdEf",
         {"0+1=", "1+1*", "2+2=", "4+1*", "5+1="}},
        // Overlapping changes grow the span on both sides until nothing sticks out.
        {"overlapping changes", "abcdefg", "aBCdefg", "abCDefg", {"0+1=", "1+3*", "4+3="}},
        {"chain of overlaps", "abcdefgh", "aBCdEFgh", "abCDEfgh", {"0+1=", "1+5*", "6+2="}},
        // Adjacent changes stay two entries; the merge joins them into one group.
        {"adjacent changes", "abcdef", "aBcdef", "abCdef", {"0+1=", "1+1*", "2+1*", "3+3="}},
        {"insertion before the first line", "abc", "xabc", "abc", {"0+0*", "0+3="}},
        {"insertions on both sides at the start", "abc", "xabc", "yabc", {"0+0*", "0+3="}},
        {"insertion in the middle", "abcd", "abxcd", "abcd", {"0+2=", "2+0*", "2+2="}},
        {"deletion", "abcd", "acd", "abcd", {"0+1=", "1+1*", "2+2="}},
        {"insertion right before a change", "abcd", "abxcd", "abCd", {"0+2=", "2+1*", "3+1="}},
        {"insertion right after a change",
         "abcd",
         "abcxd",
         "abCd",
         {"0+2=", "2+1*", "3+0*", "3+1="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeEntryArray entries;
        MergeDiffLists(HunksOf(c.base, c.theirs), HunksOf(c.base, c.yours), entries);
        Strings described;
        for (const MergeEntry& entry : entries) {
            described.push_back(Describe(entry));
        }
        EXPECT_EQ(described, c.entries);
        // Every base line is in exactly one entry, in order.
        int next = 0;
        for (const MergeEntry& entry : entries) {
            EXPECT_EQ(entry.firstBaseLine, next);
            next += entry.baseLineCount;
        }
        EXPECT_EQ(next, static_cast<int>(std::string_view(c.base).size()));
    }
}

TEST(MergeDiffListsTest, OverlappingChangesKeepEachSidesRangesWithCommonPartsClipped) {
    MergeEntryArray entries;
    // Theirs replaces b c by one line, yours c d by three.
    MergeDiffLists(HunksOf("abcdefg", "aXefg"), HunksOf("abcdefg", "abYYYefg"), entries);
    ASSERT_EQ(entries.size(), 3u);
    const MergeEntry& change = entries[1];
    // Theirs: b c d replaced by X (the replacement reaches d); yours: b unchanged (cut to
    // the span), then c d replaced.
    const LineRangeArray theirs = {{1, 3, 3, 1, 1, 1, 0}};
    const LineRangeArray yours = {{1, 1, 1, 1, 1, 1, 1}, {2, 3, 2, 2, 4, 3, 0}};
    EXPECT_EQ(change.theirs, theirs);
    EXPECT_EQ(change.yours, yours);
}

// Lines one side appends after the last line of the base: the other side's list has ended
// when the insertion comes, and the lines are merged as any one-sided insertion.
TEST(MergeDiffListsTest, LinesAppendedAfterTheLastBaseLine) {
    MergeEntryArray entries;
    MergeDiffLists(HunksOf("ab", "abcd"), HunksOf("ab", "ab"), entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Describe(entries[0]), "0+2=");
    EXPECT_EQ(Describe(entries[1]), "2+0*");
    EXPECT_EQ(entries[1].theirs, (LineRangeArray{{2, 1, 0, 2, 3, 2, 0}}));
    // An empty unchanged range after yours' last line.
    EXPECT_EQ(entries[1].yours, (LineRangeArray{{2, 1, 0, 2, 1, 0, 1}}));

    // Buffers whose last line ends with a line end, as a caller may build them.
    const auto fill = [](CDiffTextBuffer& buffer, std::initializer_list<const char16_t*> lines) {
        buffer.Init(kLineEndUnix);
        for (const char16_t* line : lines) {
            buffer.InsertLine(line);
        }
    };
    CDiffTextBuffer base;
    CDiffTextBuffer theirs;
    CDiffTextBuffer yours;
    CDiffTextBuffer result;
    fill(base, {u"a\n", u"b\n"});
    fill(theirs, {u"a\n", u"b\n", u"c\n", u"d\n"});
    fill(yours, {u"a\n", u"b\n"});
    CDiffBlockArray blocks;
    BuildThreeWayMerge(base, theirs, yours, result, entries, blocks);
    EXPECT_EQ(Rows(result), (Strings{"a", "b", "c/1", "d/1"}));
    EXPECT_EQ(Rows(theirs), (Strings{"a", "b", "c/1", "d/1"}));
    EXPECT_EQ(Rows(yours), (Strings{"a", "b", "~", "~"}));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].leftOnly, 1);
    EXPECT_EQ(blocks[0].rightPad, 2);
    EXPECT_EQ(result.Counts().merged, 1);
    EXPECT_EQ(result.Counts().conflict, 0);
}

// ---- What the merge builds --------------------------------------------------------------

struct BuildCase {
    const char* name;
    std::string base;
    std::string theirs;
    std::string yours;
    Strings result;
    Strings theirRows;
    Strings yourRows;
    std::vector<DiffBlock> blocks;
    BufferCounts resultCounts;
};

void CheckBuild(const BuildCase& c) {
    SCOPED_TRACE(c.name);
    CMergedFiles merged(c.base, c.theirs, c.yours, kMergeVisual);
    ASSERT_TRUE(merged.ok) << merged.message;
    EXPECT_EQ(Rows(merged.result), c.result);
    EXPECT_EQ(Rows(merged.theirs), c.theirRows);
    EXPECT_EQ(Rows(merged.yours), c.yourRows);
    EXPECT_EQ(merged.blocks.Blocks(), c.blocks);
    EXPECT_EQ(merged.result.Counts().merged, c.resultCounts.merged);
    EXPECT_EQ(merged.result.Counts().conflict, c.resultCounts.conflict);
    EXPECT_EQ(merged.conflicts, c.resultCounts.conflict != 0);
}

TEST(BuildThreeWayMergeTest, BlocksRowsAndCounts) {
    const std::string base = Lines({"a", "b", "c", "d"});
    const BuildCase cases[] = {
        {"one conflict",
         base,
         Lines({"a", "T", "c", "d"}),
         Lines({"a", "Y", "c", "d"}),
         {"a", "b/8", "c", "d", ""},
         {"a", "T/8", "c", "d", ""},
         {"a", "Y/8", "c", "d", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 1,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 1,
                    .rightCount = 1,
                    .mergedFirstId = 1,
                    .mergedLastId = 2,
                    .mergedCount = 1,
                    .mergeChange = 1}},
         {.merged = 0, .conflict = 1}},
        // Three base lines against one line on each side: the block's ids cover the three
        // base lines the result holds, not only the two lines the sides could give.
        {"conflict with more base lines than side lines",
         Lines({"a", "x", "y", "z", "e"}),
         Lines({"a", "T", "e"}),
         Lines({"a", "Y", "e"}),
         {"a", "x/8", "y/8", "z/8", "e", ""},
         {"a", "T/8", "e", ""},
         {"a", "Y/8", "e", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 1,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 1,
                    .rightCount = 1,
                    .mergedFirstId = 1,
                    .mergedLastId = 3,
                    .mergedCount = 3,
                    .mergeChange = 1}},
         {.merged = 0, .conflict = 1}},
        // Adjacent changes form one group: one block, one conflict.
        {"adjacent changes",
         base,
         Lines({"a", "B", "c", "d"}),
         Lines({"a", "b", "C", "d"}),
         {"a", "b/8", "c/8", "d", ""},
         {"a", "B/8", "c", "d", ""},
         {"a", "b", "C/8", "d", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 2,
                    .leftCount = 2,
                    .rightFirst = 1,
                    .rightLast = 2,
                    .rightCount = 2,
                    .mergedFirstId = 1,
                    .mergedLastId = 4,
                    .mergedCount = 2,
                    .mergeChange = 1}},
         {.merged = 0, .conflict = 1}},
        // Theirs deletes b while yours replaces it: theirs gets b back (deleted in a
        // conflict) and a placeholder opposite yours' second line.
        {"deletion against a replacement",
         base,
         Lines({"a", "c", "d"}),
         Lines({"a", "Y1", "Y2", "c", "d"}),
         {"a", "b/8", "c", "d", ""},
         {"a", "b/84", "~", "c", "d", ""},
         {"a", "Y1/8", "Y2/8", "c", "d", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 2,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 2,
                    .rightCount = 2,
                    .mergedFirstId = 1,
                    .mergedLastId = 3,
                    .mergedCount = 1,
                    .mergeChange = 1}},
         {.merged = 0, .conflict = 1}},
        // One-sided changes are taken over, each with a block of the side that made it: an
        // insertion opposite placeholders, a deletion and a replacement opposite the base
        // lines (the shorter side padded). The sides stay row for row.
        {"one-sided changes",
         Lines({"a", "b", "c", "d", "e", "f", "g"}),
         Lines({"a", "new", "b", "c", "d", "E1", "E2", "f", "g"}),
         Lines({"a", "b", "d", "e", "f", "g"}),
         {"a", "new/1", "b", "d", "E1/8", "E2/8", "f", "g", ""},
         {"a", "new/1", "b", "c", "d", "E1/8", "E2/8", "f", "g", ""},
         {"a", "~", "b", "c/4", "d", "e", "~", "f", "g", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 1,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 1,
                    .rightCount = 0,
                    .leftOnly = 1,
                    .mergedFirstId = 1,
                    .mergedLastId = 1,
                    .mergedCount = 1,
                    .rightPad = 1},
          DiffBlock{.leftFirst = 3,
                    .leftLast = 3,
                    .leftCount = 1,
                    .rightFirst = 3,
                    .rightLast = 3,
                    .rightCount = 1,
                    .rightOnly = 1,
                    .mergedFirstId = 3,
                    .mergedLastId = 4,
                    .mergedCount = 0,
                    .leftPad = 0},
          DiffBlock{.leftFirst = 5,
                    .leftLast = 6,
                    .leftCount = 2,
                    .rightFirst = 5,
                    .rightLast = 6,
                    .rightCount = 1,
                    .leftOnly = 1,
                    .mergedFirstId = 6,
                    .mergedLastId = 8,
                    .mergedCount = 2}},
         {.merged = 3, .conflict = 0}},
        // Both sides delete the same line: it leaves the result, each side shows it back,
        // and the group's block is a merged change, with no count.
        {"both delete the same line",
         base,
         Lines({"a", "c", "D"}),
         Lines({"a", "c", "d"}),
         {"a", "c", "D/8", ""},
         {"a", "b/84", "c", "D/8", ""},
         {"a", "b/84", "c", "d", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 1,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 1,
                    .rightCount = 1,
                    .mergedFirstId = 1,
                    .mergedLastId = 2,
                    .mergedCount = 0},
          DiffBlock{.leftFirst = 3,
                    .leftLast = 3,
                    .leftCount = 1,
                    .rightFirst = 3,
                    .rightLast = 3,
                    .rightCount = 1,
                    .leftOnly = 1,
                    .mergedFirstId = 4,
                    .mergedLastId = 5,
                    .mergedCount = 1}},
         {.merged = 1, .conflict = 0}},
        {"both insert at the start",
         Lines({"a", "b"}),
         Lines({"t", "a", "b"}),
         Lines({"y1", "y2", "a", "b"}),
         {"a", "b", ""},
         {"t/80", "~", "a", "b", ""},
         {"y1/80", "y2/80", "a", "b", ""},
         {DiffBlock{.leftFirst = 0,
                    .leftLast = 1,
                    .leftCount = 1,
                    .rightFirst = 0,
                    .rightLast = 1,
                    .rightCount = 2,
                    .mergedFirstId = 0,
                    .mergedLastId = 2,
                    .mergedCount = 0,
                    .mergeChange = 1}},
         {.merged = 0, .conflict = 1}},
    };
    for (const BuildCase& c : cases) {
        CheckBuild(c);
    }
}

// A block as the views step to it: its kind and its first row.
std::string StepStop(const DiffBlock& block) {
    const char* kind = block.IsTwoSided()     ? "conflict"
                       : block.leftOnly != 0  ? "theirs"
                       : block.rightOnly != 0 ? "yours"
                                              : "both";
    return std::string(kind) + "@" + std::to_string(block.leftFirst);
}

// Every change of the merge has a block to step to, in order: the change both sides made
// alike, a change one side made alone (replacing, deleting or inserting lines, taken into
// the result) and the conflict. Only the conflict is to be resolved: the counts, the saved
// result and the markers of the manual merge are the same as when the taken changes had no
// block.
TEST(BuildThreeWayMergeTest, EveryChangeOfTheMergeIsABlockToStepTo) {
    const std::string base =
        Lines({"one", "two", "three", "four", "five", "six", "seven", "eight"});
    struct Case {
        const char* name;
        std::string theirs;
        std::string yours;
        Strings stops;        // rows 1, 3 and 5 are lines 2, 4 and 6
        std::string written;  // by the manual merge
    };
    const Case cases[] = {
        {"yours replaces line 4",
         Lines({"one", "X", "three", "four", "five", "T6", "seven", "eight"}),
         Lines({"one", "X", "three", "Y4", "five", "Y6", "seven", "eight"}),
         {"both@1", "yours@3", "conflict@5"},
         Lines({"one", "X", "three", "Y4", "five", "<<<<<< Server version", "T6",
                "|||||| Original version", "six", "======", "Y6", ">>>>>> Local version", "seven",
                "eight"})},
        {"yours deletes line 4",
         Lines({"one", "X", "three", "four", "five", "T6", "seven", "eight"}),
         Lines({"one", "X", "three", "five", "Y6", "seven", "eight"}),
         {"both@1", "yours@3", "conflict@5"},
         Lines({"one", "X", "three", "five", "<<<<<< Server version", "T6",
                "|||||| Original version", "six", "======", "Y6", ">>>>>> Local version", "seven",
                "eight"})},
        {"yours inserts after line 4",
         Lines({"one", "X", "three", "four", "five", "T6", "seven", "eight"}),
         Lines({"one", "X", "three", "four", "new", "five", "Y6", "seven", "eight"}),
         {"both@1", "yours@4", "conflict@6"},
         Lines({"one", "X", "three", "four", "new", "five", "<<<<<< Server version", "T6",
                "|||||| Original version", "six", "======", "Y6", ">>>>>> Local version", "seven",
                "eight"})},
        {"theirs replaces line 4 by two lines",
         Lines({"one", "X", "three", "T4a", "T4b", "five", "T6", "seven", "eight"}),
         Lines({"one", "X", "three", "four", "five", "Y6", "seven", "eight"}),
         {"both@1", "theirs@3", "conflict@6"},
         Lines({"one", "X", "three", "T4a", "T4b", "five", "<<<<<< Server version", "T6",
                "|||||| Original version", "six", "======", "Y6", ">>>>>> Local version", "seven",
                "eight"})},
        {"theirs deletes line 4",
         Lines({"one", "X", "three", "five", "T6", "seven", "eight"}),
         Lines({"one", "X", "three", "four", "five", "Y6", "seven", "eight"}),
         {"both@1", "theirs@3", "conflict@5"},
         Lines({"one", "X", "three", "five", "<<<<<< Server version", "T6",
                "|||||| Original version", "six", "======", "Y6", ">>>>>> Local version", "seven",
                "eight"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMergedFiles visual(base, c.theirs, c.yours, kMergeVisual);
        ASSERT_TRUE(visual.ok) << visual.message;
        Strings stops;
        for (const DiffBlock& block : visual.blocks) {
            stops.push_back(StepStop(block));
        }
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(visual.result.Counts().conflict, 1);
        EXPECT_EQ(visual.result.Counts().merged, 2);
        EXPECT_EQ(visual.theirs.GetLineCount(), visual.yours.GetLineCount());
        // A taken change's rows are the side's own: its lines, or the base lines it deleted
        // flagged deleted, beside the other side's unchanged lines.
        for (const DiffBlock& block : visual.blocks) {
            if (block.leftOnly == 0 && block.rightOnly == 0) {
                continue;
            }
            const CDiffTextBuffer& changed = block.leftOnly != 0 ? visual.theirs : visual.yours;
            const CDiffTextBuffer& kept = block.leftOnly != 0 ? visual.yours : visual.theirs;
            const int first = block.leftOnly != 0 ? block.leftFirst : block.rightFirst;
            const int count = block.leftOnly != 0 ? block.leftCount : block.rightCount;
            for (int row = first; row < first + count; ++row) {
                EXPECT_NE(changed.GetLineFlags(row) &
                              (kLineFlagAdded | kLineFlagChanged | kLineFlagDeleted),
                          0)
                    << row;
                EXPECT_EQ(kept.GetLineFlags(row) & ~kLineFlagGhost, 0) << row;
            }
        }

        // Written with markers, only the conflict is bracketed; automatically, nothing is
        // written while it stands.
        CMergedFiles manual(base, c.theirs, c.yours, kMergeManual);
        ASSERT_TRUE(manual.ok) << manual.message;
        EXPECT_TRUE(manual.conflicts);
        EXPECT_EQ(manual.Written(), c.written);
        CMergedFiles automatic(base, c.theirs, c.yours, kMergeAutomatic);
        ASSERT_TRUE(automatic.ok) << automatic.message;
        EXPECT_TRUE(automatic.conflicts);
        EXPECT_EQ(automatic.Written(), std::nullopt);
    }
}

// ---- Generated merges --------------------------------------------------------------------

struct GeneratedCase {
    std::string base;
    std::string theirs;
    std::string yours;
};

// Base lines "b0", "b1", ... and regions of edits, every two regions separated by at least
// one base line that neither side changes. A region is changed by theirs only, by yours
// only, or by both over overlapping lines (theirs always adding a line there, so the two
// never make the same change); a region of no base line is an insertion, which also comes
// up before the first and after the last line. With equalChanges a region may also get the
// same change on both sides. Every line is unique, so the differences are unambiguous.
GeneratedCase Generate(std::mt19937& random, bool equalChanges) {
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int count = pick(1, 30);
    Strings base;
    for (int i = 0; i < count; ++i) {
        base.push_back("b" + std::to_string(i));
    }
    Strings theirs;
    Strings yours;
    int copied = 0;
    const auto copyUpTo = [&](int end) {
        for (; copied < end; ++copied) {
            theirs.push_back(base[static_cast<std::size_t>(copied)]);
            yours.push_back(base[static_cast<std::size_t>(copied)]);
        }
    };
    int region = 0;
    const auto newLines = [&](Strings& out, const char* prefix, int howMany) {
        for (int i = 0; i < howMany; ++i) {
            out.push_back(prefix + std::to_string(region) + "." + std::to_string(i));
        }
    };
    for (int next = 0;;) {
        const int start = next + pick(0, 3);
        if (start > count) {
            break;
        }
        const int length = pick(0, std::min(3, count - start));
        const int fewest = length == 0 ? 1 : 0;  // an insertion inserts something
        copyUpTo(start);
        const auto baseLines = [&](Strings& out, int from, int to) {
            out.insert(out.end(), base.begin() + from, base.begin() + to);
        };
        switch (pick(0, equalChanges ? 3 : 2)) {
            case 0:
                newLines(theirs, "t", pick(fewest, 3));
                baseLines(yours, start, start + length);
                break;
            case 1:
                baseLines(theirs, start, start + length);
                newLines(yours, "y", pick(fewest, 3));
                break;
            case 2: {
                newLines(theirs, "t", pick(1, 3));
                // Yours may leave a line at either end of the region alone.
                const int front = length >= 2 ? pick(0, 1) : 0;
                const int back = length - front >= 2 ? pick(0, 1) : 0;
                baseLines(yours, start, start + front);
                newLines(yours, "y", pick(fewest, 3));
                baseLines(yours, start + length - back, start + length);
                break;
            }
            default: {
                Strings same;
                newLines(same, "s", pick(fewest, 3));
                theirs.insert(theirs.end(), same.begin(), same.end());
                yours.insert(yours.end(), same.begin(), same.end());
            }
        }
        copied = start + length;
        next = start + length + 1;
        ++region;
    }
    copyUpTo(count);
    return {test::Lines(base), test::Lines(theirs), test::Lines(yours)};
}

// Marker lines reduced to their kind: ours are six characters with fixed labels, diff3's
// seven with the file names.
std::string NormalizeMarkers(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        for (const char* marker : {"<<<<<<", "||||||", "======", ">>>>>>"}) {
            if (line.rfind(marker, 0) == 0) {
                line = std::string(marker, 3);
                break;
            }
        }
        out += line + "\n";
    }
    return out;
}

// Our markers with the base part (the "||||||" marker and the base lines after it) left
// out, as diff3 -m -E writes its conflicts.
std::string WithoutBaseParts(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    bool inBase = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("||||||", 0) == 0) {
            inBase = true;
        } else if (line.rfind("======", 0) == 0) {
            inBase = false;
        }
        if (!inBase) {
            out += line + "\n";
        }
    }
    return out;
}

class Diff3PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveTool("diff3")) {
            GTEST_SKIP() << "GNU diff3 is not installed";
        }
    }

    // diff3 -m theirs base yours: the merged text, and whether it found conflicts. With
    // showOverlap (-E) a change both sides made alike is merged, not bracketed, and a
    // conflict is written without its base part.
    static test::ToolResult RunDiff3(const GeneratedCase& c, bool showOverlap = false) {
        TempDir dir;
        std::vector<std::string> arguments = {"diff3", "-m"};
        if (showOverlap) {
            arguments.push_back("-E");
        }
        for (const auto& [name, text] : {std::pair{"theirs", &c.theirs}, std::pair{"base", &c.base},
                                         std::pair{"yours", &c.yours}}) {
            arguments.push_back(dir.WriteFile(name, *text));
        }
        return test::RunTool(arguments);
    }
};

// Where diff3 merges without conflict, the automatic merge writes the same text; where it
// reports conflicts, ours reports them too and, written with markers, in the same places
// with the same lines in each part. With changes that both sides made alike among them, the
// peer is diff3 -E, which merges those as we do.
TEST_F(Diff3PeerTest, AgreesOnSeparatedChanges) {
    for (const bool equalChanges : {false, true}) {
        SCOPED_TRACE(equalChanges ? "with equal changes, against diff3 -m -E" : "against diff3 -m");
        std::mt19937 random(20240611);
        int clean = 0;
        int conflicting = 0;
        for (int round = 0; round < 150; ++round) {
            const GeneratedCase c = Generate(random, equalChanges);
            SCOPED_TRACE("base:\n" + c.base + "theirs:\n" + c.theirs + "yours:\n" + c.yours);
            const test::ToolResult peer = RunDiff3(c, equalChanges);
            ASSERT_TRUE(peer.exitCode == 0 || peer.exitCode == 1);
            CMergedFiles automatic(c.base, c.theirs, c.yours, kMergeAutomatic);
            ASSERT_TRUE(automatic.ok) << automatic.message;
            if (peer.exitCode == 0) {
                ++clean;
                EXPECT_FALSE(automatic.conflicts);
                EXPECT_EQ(automatic.Written(), peer.output);
                continue;
            }
            ++conflicting;
            EXPECT_TRUE(automatic.conflicts);
            EXPECT_EQ(automatic.Written(), std::nullopt);
            CMergedFiles manual(c.base, c.theirs, c.yours, kMergeManual);
            ASSERT_TRUE(manual.ok) << manual.message;
            ASSERT_TRUE(manual.Written());
            const std::string written =
                equalChanges ? WithoutBaseParts(*manual.Written()) : *manual.Written();
            EXPECT_EQ(NormalizeMarkers(written), NormalizeMarkers(peer.output));
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_GT(clean, 30);
        EXPECT_GT(conflicting, 30);
    }
}

// Both sides changing a span to the same lines is one merged change: taken once, counted as
// merged, with nothing to resolve, as diff3 -m -E merges it; its block, neither one-sided
// nor two-sided, is there to step to. Only lines equal with their line ends are the same
// change, and a span where the sides differ anywhere stays one conflict.
TEST_F(Diff3PeerTest, TheSameChangeOnBothSidesIsMergedOnce) {
    const std::string base = Lines({"a", "b", "c", "d", "e"});
    struct Case {
        const char* name;
        std::string theirs;
        std::string yours;
        bool conflicts;
        int merged;  // the result's merged count in the window
    };
    const Case cases[] = {
        {"same replacement, theirs also changes e", Lines({"a", "B", "c", "d", "E"}),
         Lines({"a", "B", "c", "d", "e"}), false, 2},
        {"same insertion", Lines({"a", "b", "I", "c", "d", "E"}),
         Lines({"a", "b", "I", "c", "d", "e"}), false, 2},
        {"two lines made one alike", Lines({"a", "BC", "d", "e"}), Lines({"a", "BC", "d", "e"}),
         false, 1},
        {"same replacement, yours also inserts", Lines({"a", "B", "c", "d", "e"}),
         Lines({"a", "B", "c", "d", "e", "f"}), false, 2},
        {"same line, different line ends", "a\nB\r\nc\nd\ne\n", "a\nB\nc\nd\nE\n", true, 1},
        {"same first line, different second", Lines({"a", "B", "C", "d", "e"}),
         Lines({"a", "B", "X", "d", "e"}), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ToolResult peer = RunDiff3({base, c.theirs, c.yours}, true);
        EXPECT_EQ(peer.exitCode, c.conflicts ? 1 : 0);
        CMergedFiles manual(base, c.theirs, c.yours, kMergeManual);
        ASSERT_TRUE(manual.ok) << manual.message;
        EXPECT_EQ(manual.conflicts, c.conflicts);
        ASSERT_TRUE(manual.Written());
        // Each line keeps its own line end, as diff3 keeps it.
        EXPECT_EQ(NormalizeMarkers(WithoutBaseParts(*manual.Written())),
                  NormalizeMarkers(peer.output));
        if (c.conflicts) {
            continue;
        }
        EXPECT_EQ(manual.Written(), peer.output);
        // In the window: nothing to resolve, the change counted once as merged.
        CMergedFiles visual(base, c.theirs, c.yours, kMergeVisual);
        ASSERT_TRUE(visual.ok) << visual.message;
        EXPECT_EQ(visual.result.Counts().conflict, 0);
        EXPECT_EQ(visual.result.Counts().merged, c.merged);
        int shared = 0;
        for (const DiffBlock& block : visual.blocks) {
            EXPECT_FALSE(block.IsTwoSided());
            if (block.leftOnly == 0 && block.rightOnly == 0) {
                ++shared;
                // Both sides' rows of the change, the same lines on each.
                EXPECT_GT(block.leftCount, 0);
                EXPECT_EQ(test::Rows(visual.theirs)[static_cast<std::size_t>(block.leftFirst)],
                          test::Rows(visual.yours)[static_cast<std::size_t>(block.rightFirst)]);
            }
        }
        EXPECT_EQ(shared, 1);
        EXPECT_EQ(visual.theirs.GetLineCount(), visual.yours.GetLineCount());
    }
}

// A change both sides made is taken once even where the lines around it repeat, so that
// either comparison with the base could put it a line earlier or later (an inserted "}"
// before or after an equal "}", a deleted "}" among equal ones): both comparisons place it
// alike. Each side's own edit beside it is merged as well, as diff3 -m -E merges it where it
// takes the shared change once.
TEST_F(Diff3PeerTest, AChangeBothMadeAmongRepeatedLinesIsTakenOnce) {
    struct Case {
        const char* name;
        std::string base;
        std::string theirs;
        std::string yours;
        std::string merged;
    };
    const Case cases[] = {
        {"an inserted brace beside an equal one", Lines({"b", "{", "a", "}", "a", "{", "b"}),
         Lines({"b", "{", "a", "}", "}", "a", "{", "bT"}),
         Lines({"bY", "{", "a", "}", "}", "a", "{", "b"}),
         Lines({"bY", "{", "a", "}", "}", "a", "{", "bT"})},
        {"a deleted brace among equal ones",
         Lines({"a", "a", "return;", "return;", "}", "}", "}", "a"}),
         Lines({"a", "a", "return;", "return;", "}", "}", "a"}),
         Lines({"a", "A", "return;", "return;", "}", "}", "a"}),
         Lines({"a", "A", "return;", "return;", "}", "}", "a"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ToolResult peer = RunDiff3({c.base, c.theirs, c.yours}, true);
        EXPECT_EQ(peer.exitCode, 0);
        EXPECT_EQ(peer.output, c.merged);
        CMergedFiles automatic(c.base, c.theirs, c.yours, kMergeAutomatic);
        ASSERT_TRUE(automatic.ok) << automatic.message;
        EXPECT_FALSE(automatic.conflicts);
        EXPECT_EQ(automatic.Written(), c.merged);
        CMergedFiles visual(c.base, c.theirs, c.yours, kMergeVisual);
        ASSERT_TRUE(visual.ok) << visual.message;
        EXPECT_EQ(visual.result.Counts().conflict, 0);
        EXPECT_EQ(visual.theirs.GetLineCount(), visual.yours.GetLineCount());
    }
}

// Insertions that could be read in more than one place but differ are conflicts however
// they are read: a reading is never chosen to set two different changes apart so that both
// are taken.
TEST_F(Diff3PeerTest, DifferentInsertionsAmongRepeatedLinesStayConflicts) {
    struct Case {
        std::string base;
        std::string theirs;
        std::string yours;
    };
    const Case cases[] = {
        {Lines({"a"}), Lines({"a", "X", "a"}), Lines({"a", "Y", "a"})},
        {Lines({"}"}), Lines({"}", "", "}"}), Lines({"}", "return;", "}"})},
        {Lines({"{", "}"}), Lines({"{", "}", "{", "}"}), Lines({"{", "}", "}"})},
        {Lines({"", "a", ""}), Lines({"", "a", "", "a", ""}), Lines({"", "a", "", "b", ""})},
        {Lines({"x", "}", "y"}), Lines({"x", "}", "X", "}", "y"}), Lines({"x", "}", "Y", "y"})},
        // Yours holds theirs' insertion and one of its own beside it.
        {Lines({"}", "a"}), Lines({"}", "X", "a"}), Lines({"}", "X", "Y", "a"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("base:\n" + c.base + "theirs:\n" + c.theirs + "yours:\n" + c.yours);
        const test::ToolResult peer = RunDiff3({c.base, c.theirs, c.yours}, true);
        EXPECT_EQ(peer.exitCode, 1) << peer.output;
        CMergedFiles automatic(c.base, c.theirs, c.yours, kMergeAutomatic);
        ASSERT_TRUE(automatic.ok) << automatic.message;
        EXPECT_TRUE(automatic.conflicts);
        EXPECT_EQ(automatic.Written(), std::nullopt);
    }
}

// Where both sides changed a stretch and their lines there differ, the merge asks, however
// the repeated lines around the changes could be read: it never decides that one side's
// change lies within the other's, never splits one side's replacement into a deletion both
// seem to make and an insertion of its own, and never takes a change both made twice. The
// written result holds both sides' lines in the conflict. diff3 -m -E takes some of these
// cleanly (one of its readings); none of them has one answer the texts show.
TEST_F(Diff3PeerTest, ChangesThatRepeatedLinesLeaveUnclearAreAsked) {
    for (const test::MergeTriple& c : test::UnclearMergeTriples()) {
        SCOPED_TRACE(c.name);
        CMergedFiles automatic(c.base, c.theirs, c.yours, kMergeAutomatic);
        ASSERT_TRUE(automatic.ok) << automatic.message;
        EXPECT_TRUE(automatic.conflicts);
        EXPECT_EQ(automatic.Written(), std::nullopt);
        CMergedFiles manual(c.base, c.theirs, c.yours, kMergeManual);
        ASSERT_TRUE(manual.ok) << manual.message;
        const std::optional<std::string> written = manual.Written();
        ASSERT_TRUE(written);
        // The written conflict holds each side's own lines there, and they differ.
        std::vector<std::string> parts(4);
        int part = -1;
        std::istringstream in(*written);
        for (std::string line; std::getline(in, line);) {
            if (line == "<<<<<< Server version") {
                part = 0;
            } else if (line == "|||||| Original version") {
                part = 1;
            } else if (line == "======") {
                part = 2;
            } else if (line == ">>>>>> Local version") {
                part = 3;
            } else if (part == 0 || part == 2) {
                parts[static_cast<std::size_t>(part)] += line + "\n";
            }
        }
        EXPECT_EQ(part, 3) << *written;
        EXPECT_NE(parts[0], parts[2]);
    }
}

// Inputs without a byte-order mark where one holds a byte that is not UTF-8 (Windows-1252
// "\xE9") and the others UTF-8: every line reaches the result as the bytes its side holds,
// and lines whose bytes are the same read alike (no spurious change or conflict), as diff3
// merges the bytes. Yours' bytes decide nothing: the result takes each line as it came.
TEST_F(Diff3PeerTest, InputsInUtf8AndWindows1252MergeToTheBytesEachSideHolds) {
    const std::string base =
        "Gr\xC3\xBC\xC3\x9F"
        "e\nline two\nline three\nna\xC3\xAFve text\nend\n";
    const std::string latinLineTwo =
        "Gr\xC3\xBC\xC3\x9F"
        "e\nline two caf\xE9\nline three\nna\xC3\xAFve text\nend\n";
    struct Case {
        const char* name;
        std::string base;
        std::string theirs;
        std::string yours;
    };
    const Case cases[] = {
        {"theirs adds a UTF-8 line, yours holds one Windows-1252 byte", base,
         base + "\xC3\xBC"
                "ber\n",
         latinLineTwo},
        {"theirs changes a line that holds UTF-8 text, yours one Windows-1252 byte elsewhere", base,
         "Gr\xC3\xBC\xC3\x9F"
         "e\nline two\nline three\nna\xC3\xAFve text, changed\nend\n",
         latinLineTwo},
        {"yours ASCII, theirs adds a Windows-1252 line", "a\nb\nc\nd\n", "a\nb\nc\nd\ncaf\xE9\n",
         "A\nb\nc\nd\n"},
        {"yours UTF-8, theirs Windows-1252", "a\nb\nc\nd\n", "a\nb\nc\nd\ncaf\xE9\n",
         "\xC3\xBC"
         "ber\nb\nc\nd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ToolResult peer = RunDiff3({c.base, c.theirs, c.yours});
        ASSERT_EQ(peer.exitCode, 0) << peer.output;
        CMergedFiles automatic(c.base, c.theirs, c.yours, kMergeAutomatic);
        ASSERT_TRUE(automatic.ok) << automatic.message;
        EXPECT_FALSE(automatic.conflicts);
        EXPECT_EQ(automatic.Written(), peer.output);
    }
}

// Where the rules differ. Lines both sides deleted are simply gone; changes with no
// unchanged base line between them form one conflict, which is where diff3 puts its
// conflict as well.
TEST_F(Diff3PeerTest, CasesWhereTheRulesDiffer) {
    const std::string base = Lines({"a", "b", "c", "d", "e"});
    struct Case {
        const char* name;
        std::string theirs;
        std::string yours;
        std::string written;  // by the manual merge
        bool conflicts;
        bool diff3Agrees;
    };
    const Case cases[] = {
        {"same line deleted on both sides", Lines({"a", "c", "d", "E"}),
         Lines({"a", "c", "d", "e"}), Lines({"a", "c", "d", "E"}), false, false},
        {"adjacent changes", Lines({"a", "B", "c", "d", "e"}), Lines({"a", "b", "C", "d", "e"}),
         Lines({"a", "<<<<<< Server version", "B", "c", "|||||| Original version", "b", "c",
                "======", "b", "C", ">>>>>> Local version", "d", "e"}),
         true, true},
        {"insertion right before a change", Lines({"a", "b", "I", "c", "d", "e"}),
         Lines({"a", "b", "C", "d", "e"}),
         Lines({"a", "b", "<<<<<< Server version", "I", "c", "|||||| Original version", "c",
                "======", "C", ">>>>>> Local version", "d", "e"}),
         true, true},
        {"deletion right before an insertion", Lines({"a", "c", "d", "e"}),
         Lines({"a", "b", "J", "c", "d", "e"}),
         Lines({"a", "<<<<<< Server version", "|||||| Original version", "b", "======", "b", "J",
                ">>>>>> Local version", "c", "d", "e"}),
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMergedFiles manual(base, c.theirs, c.yours, kMergeManual);
        ASSERT_TRUE(manual.ok) << manual.message;
        EXPECT_EQ(manual.conflicts, c.conflicts);
        EXPECT_EQ(manual.Written(), c.written);
        const test::ToolResult peer = RunDiff3({base, c.theirs, c.yours});
        EXPECT_EQ(peer.exitCode, 1);
        EXPECT_EQ(NormalizeMarkers(peer.output) == NormalizeMarkers(c.written), c.diff3Agrees)
            << peer.output;
    }
}

// Whatever the edits: theirs and yours stay row for row, each still holds its own file's
// lines (base lines it deleted come back flagged deleted, placeholders aside), each block
// spans as many rows on both sides with the side's lines first, the blocks own increasing,
// disjoint runs of result ids that cover their initial result lines, and every row either
// side marks as changed lies in a block, so that stepping through the blocks passes no
// change.
TEST(ThreeWayMergeTest, SidesStayAlignedAndBlocksOwnTheirIds) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const GeneratedCase c = Generate(random, true);
        SCOPED_TRACE("base:\n" + c.base + "theirs:\n" + c.theirs + "yours:\n" + c.yours);
        CMergedFiles merged(c.base, c.theirs, c.yours, kMergeVisual);
        ASSERT_TRUE(merged.ok) << merged.message;
        ASSERT_EQ(merged.theirs.GetLineCount(), merged.yours.GetLineCount());
        const auto ownLines = [](const CDiffTextBuffer& side) {
            std::string text;
            for (int row = 0; row < side.GetLineCount(); ++row) {
                if ((side.GetLineFlags(row) & (kLineFlagGhost | kLineFlagDeleted)) == 0) {
                    for (const char16_t ch : side.GetLine(row).chars.view()) {
                        text.push_back(static_cast<char>(ch));
                    }
                }
            }
            return text;
        };
        EXPECT_EQ(ownLines(merged.theirs), c.theirs);
        EXPECT_EQ(ownLines(merged.yours), c.yours);
        int previousLastId = -1;
        for (const DiffBlock& block : merged.blocks) {
            EXPECT_EQ(block.leftLast - block.leftFirst, block.rightLast - block.rightFirst);
            for (int row = block.leftFirst; row <= block.leftLast; ++row) {
                const bool ghost = (merged.theirs.GetLineFlags(row) & kLineFlagGhost) != 0;
                EXPECT_EQ(ghost, row >= block.leftFirst + block.leftCount) << row;
            }
            for (int row = block.rightFirst; row <= block.rightLast; ++row) {
                const bool ghost = (merged.yours.GetLineFlags(row) & kLineFlagGhost) != 0;
                EXPECT_EQ(ghost, row >= block.rightFirst + block.rightCount) << row;
            }
            EXPECT_GT(block.mergedFirstId, previousLastId);
            EXPECT_GE(block.mergedLastId - block.mergedFirstId + 1,
                      std::max(block.mergedCount, block.leftCount + block.rightCount));
            const int first = merged.result.FindLineOfId(block.mergedFirstId);
            for (int k = 0; k < block.mergedCount; ++k) {
                EXPECT_EQ(merged.result.GetLineId(first + k), block.mergedFirstId + k);
            }
            previousLastId = block.mergedLastId;
        }
        std::vector<bool> inBlock(static_cast<std::size_t>(merged.theirs.GetLineCount()));
        for (const DiffBlock& block : merged.blocks) {
            for (int row = block.leftFirst; row <= block.leftLast; ++row) {
                inBlock[static_cast<std::size_t>(row)] = true;
            }
        }
        constexpr int kChangeMarks =
            kLineFlagAdded | kLineFlagDeleted | kLineFlagChanged | kLineFlagTwoSided;
        for (int row = 0; row < merged.theirs.GetLineCount(); ++row) {
            const bool marked =
                ((merged.theirs.GetLineFlags(row) | merged.yours.GetLineFlags(row)) &
                 kChangeMarks) != 0;
            EXPECT_TRUE(!marked || inBlock[static_cast<std::size_t>(row)])
                << "row " << row << " is a change outside every block";
        }
    }
}

}  // namespace
}  // namespace qst::difftool
