// Difference blocks of a two-file diff and a two-way merge: the blocks, padded rows and
// flags for small files, the line ranges made from hunks, and the structure over random
// pairs.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "difftool/engine/DiffBlocks.h"
#include "difftool/engine/PaddedRows.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/difftool/MergeTestSupport.h"

namespace qst::difftool {
namespace {

using test::Lines;
using test::Rows;
using test::TempDir;
using Strings = std::vector<std::string>;

// ---- Two-file diff ------------------------------------------------------------------------

struct DiffCase {
    const char* name;
    std::string left;
    std::string right;
    // Expected rows as Rows() writes them: the text, then a slash and the flags when there are
    // any, with ~ for a placeholder row. A text that ends in a line end has one more, empty row
    // after it, hence the closing "" in most cases.
    Strings leftRows;
    Strings rightRows;
    std::vector<DiffBlock> blocks;
    // These count blocks, not lines: the case with y1 and y2 only on the right expects added = 1.
    // Each side has its own counts, so a one-sided block is counted only in the buffer that has
    // the lines.
    BufferCounts leftCounts;
    BufferCounts rightCounts;
};

// Both sides of a block span as many rows as its longer side has lines. With A against B and C,
// the block starts at row 1 and ends at 1 + 2 - 1 = 2, and the left gets one placeholder. In the
// last case "b" and "b" plus a line end count as different lines, and the right's empty last row
// joins the same block, giving counts of 1 and 2.
TEST(DiffTwoBuffersTest, BlocksRowsFlagsAndCounts) {
    const DiffCase cases[] = {
        {"line only on the left",
         Lines({"x", "y", "z"}),
         Lines({"x", "z"}),
         {"x", "y/4", "z", ""},
         {"x", "~", "z", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 1,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 1,
                    .leftOnly = 1}},
         {.deleted = 1},
         {}},
        {"lines only on the right",
         Lines({"x", "z"}),
         Lines({"x", "y1", "y2", "z"}),
         {"x", "~", "~", "z", ""},
         {"x", "y1/1", "y2/1", "z", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 2,
                    .rightFirst = 1,
                    .rightLast = 2,
                    .rightCount = 2,
                    .rightOnly = 1}},
         {},
         {.added = 1}},
        // The shorter side is padded after its own lines; rows after the block stay in step.
        {"changed on both sides, then only on the left",
         Lines({"x", "A", "z", "q", "w"}),
         Lines({"x", "B", "C", "z", "w"}),
         {"x", "A/80", "~", "z", "q/4", "w", ""},
         {"x", "B/80", "C/80", "z", "~", "w", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 2,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 2,
                    .rightCount = 2,
                    .diffChange = 1},
          DiffBlock{.leftFirst = 4,
                    .leftLast = 4,
                    .leftCount = 1,
                    .rightFirst = 4,
                    .rightLast = 4,
                    .leftOnly = 1}},
         {.deleted = 1, .changed = 1},
         {.changed = 1}},
        {"a last line without line end against one with",
         "a\nb",
         Lines({"a", "b"}),
         {"a", "b/80", "~"},
         {"a", "b/80", "/80"},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 2,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 2,
                    .rightCount = 2,
                    .diffChange = 1}},
         {.changed = 1},
         {.changed = 1}},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case lets all of them use the names left and right without
        // meeting files of an earlier case.
        TempDir dir;
        CDiffTextBuffer left(dir.WriteFile("left", c.left));
        CDiffTextBuffer right(dir.WriteFile("right", c.right));
        CDiffBlockArray blocks;
        // Starts with the value the test does not expect, so the check below passes only if the
        // call itself writes the result.
        bool identical = true;
        std::string message;
        ASSERT_TRUE(blocks.DiffTwoBuffers(left, right, CompareOptions(), identical, message))
            << message;
        EXPECT_FALSE(identical);
        EXPECT_EQ(Rows(left), c.leftRows);
        EXPECT_EQ(Rows(right), c.rightRows);
        EXPECT_EQ(blocks.Blocks(), c.blocks);
        // The pairs hold the address of the buffer, so the buffer is not copied, and a copy of the
        // expected counts. Members left out of a case's initializer are checked too, at their
        // default values.
        for (const auto& [buffer, counts] :
             {std::pair{&left, c.leftCounts}, std::pair{&right, c.rightCounts}}) {
            EXPECT_EQ(buffer->Counts().added, counts.added);
            EXPECT_EQ(buffer->Counts().deleted, counts.deleted);
            EXPECT_EQ(buffer->Counts().changed, counts.changed);
        }
    }
}

// The three calls share the left buffer: the first leaves it unloaded, the second loads it, and
// the third compares it again with another file. Their order matters, because the check that
// nothing was loaded holds only before the second call.
TEST(DiffTwoBuffersTest, IdenticalFiles) {
    TempDir dir;
    const std::string text = Lines({"a", "b"});
    CDiffTextBuffer left(dir.WriteFile("left", text));
    CDiffTextBuffer right(dir.WriteFile("right", text));
    CDiffBlockArray blocks;
    bool identical = false;
    std::string message;
    // The digests decide before anything is loaded.
    ASSERT_TRUE(blocks.DiffTwoBuffers(left, right, CompareOptions(), identical, message));
    EXPECT_TRUE(identical);
    EXPECT_FALSE(left.IsReady());
    // Shown anyway: loaded, no block.
    CompareOptions show;
    show.showIdenticalFiles = true;
    // Cleared again, since the first call left it true and the next check would otherwise prove
    // nothing.
    identical = false;
    ASSERT_TRUE(blocks.DiffTwoBuffers(left, right, show, identical, message));
    EXPECT_TRUE(identical);
    EXPECT_TRUE(blocks.empty());
    // Two lines that both end in a line end give three rows, and none has a flag or is a
    // placeholder.
    EXPECT_EQ(Rows(left), (Strings{"a", "b", ""}));

    // Differences that the options hide.
    CDiffTextBuffer spaced(dir.WriteFile("spaced", Lines({"a  ", "b"})));
    CompareOptions ignoreSpaces;
    // The two files differ in bytes, by the spaces after a, so the result must come from comparing
    // lines under the option and not from equal contents.
    ignoreSpaces.ignoreWhiteSpace = true;
    identical = false;
    ASSERT_TRUE(blocks.DiffTwoBuffers(left, spaced, ignoreSpaces, identical, message));
    EXPECT_TRUE(identical);
    EXPECT_TRUE(blocks.empty());
}

// A first call that succeeds gives the array one block, which makes it visible whether a later
// failed call clears or replaces it. An empty array could not show that.
TEST(DiffTwoBuffersTest, FailureLeavesTheBlocksAsTheyWere) {
    TempDir dir;
    CDiffTextBuffer left(dir.WriteFile("left", Lines({"a"})));
    CDiffTextBuffer right(dir.WriteFile("right", Lines({"b"})));
    CDiffBlockArray blocks;
    bool identical = false;
    std::string message;
    ASSERT_TRUE(blocks.DiffTwoBuffers(left, right, CompareOptions(), identical, message));
    ASSERT_EQ(blocks.size(), 1u);
    CDiffTextBuffer missing(dir / "none");
    EXPECT_FALSE(blocks.DiffTwoBuffers(left, missing, CompareOptions(), identical, message));
    // The message must contain the full path of the file that could not be read, so that a user
    // can tell which side failed.
    EXPECT_NE(message.find(dir / "none"), std::string::npos) << message;
    EXPECT_EQ(blocks.size(), 1u);
    // The same file on both sides.
    CDiffTextBuffer again(dir / "left");
    CompareOptions show;
    // Two buffers on one path have equal contents, which could be answered from the digests alone.
    // Asking for identical files to be shown makes the call go on to open them, where the shared
    // path is refused.
    show.showIdenticalFiles = true;
    EXPECT_FALSE(blocks.DiffTwoBuffers(left, again, show, identical, message));
    EXPECT_EQ(message, "The same file is opened!");
}

// ---- Two-way merge ----------------------------------------------------------------------

struct MergeCase {
    const char* name;
    std::string left;
    std::string right;
    // Expected rows of the merged buffer. It gets no placeholders: a line that is not taken has no
    // row here, only an id kept in its block. An empty list means a buffer without a single row,
    // not one with an empty row.
    Strings merged;
    Strings leftRows;
    Strings rightRows;
    // The merged ids are line ids, not rows, and the range is inclusive. Its length is the left
    // count plus the right count, whether or not the lines were taken: 1 + 2 lines give ids 1 to
    // 3. mergedCount tells how many lines are in the merged buffer now, so an applied deletion has
    // one id and a count of 0.
    std::vector<DiffBlock> blocks;
    // Only merged, changed and conflict are compared. A block changed on both sides counts as
    // changed and as conflict, while an applied deletion adds to none of the three.
    BufferCounts mergedCounts;
};

// A change on one side is settled by taking the right file's state: its new line goes in and a
// line it lacks stays out. In such a block the side without the line has its pad member set to 1.
// A block changed on both sides leaves both pads at their default, even where the left has a
// placeholder.
TEST(MergeTwoBuffersTest, BlocksRowsAndMergedLines) {
    const MergeCase cases[] = {
        // The left's deletion is already applied; its id is reserved for taking it back.
        {"line only on the left",
         Lines({"x", "y", "z"}),
         Lines({"x", "z"}),
         {"x", "z", ""},
         {"x", "y/4", "z", ""},
         {"x", "~", "z", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 1,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 1,
                    .leftOnly = 1,
                    .mergedFirstId = 1,
                    .mergedLastId = 1,
                    .mergedCount = 0,
                    .rightPad = 1}},
         {}},
        {"line only on the right",
         Lines({"x", "z"}),
         Lines({"x", "y", "z"}),
         {"x", "y/1", "z", ""},
         {"x", "~", "z", ""},
         {"x", "y/1", "z", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 1,
                    .rightFirst = 1,
                    .rightLast = 1,
                    .rightCount = 1,
                    .rightOnly = 1,
                    .mergedFirstId = 1,
                    .mergedLastId = 1,
                    .mergedCount = 1,
                    .leftPad = 1}},
         {.merged = 1}},
        // Neither side is taken; the block owns an id for each of the three lines.
        {"changed on both sides",
         Lines({"x", "A", "z"}),
         Lines({"x", "B", "C", "z"}),
         {"x", "z", ""},
         {"x", "A/80", "~", "z", ""},
         {"x", "B/80", "C/80", "z", ""},
         {DiffBlock{.leftFirst = 1,
                    .leftLast = 2,
                    .leftCount = 1,
                    .rightFirst = 1,
                    .rightLast = 2,
                    .rightCount = 2,
                    .mergedFirstId = 1,
                    .mergedLastId = 3,
                    .mergeChange = 1}},
         {.changed = 1, .conflict = 1}},
        // Identical files: the merged buffer holds the file.
        {"identical files",
         Lines({"a", "b"}),
         Lines({"a", "b"}),
         {"a", "b", ""},
         {"a", "b", ""},
         {"a", "b", ""},
         {},
         {}},
        // Every line differs: nothing is merged yet, and the merged buffer is empty.
        {"nothing in common",
         "a",
         "b",
         {},
         {"a/80"},
         {"b/80"},
         {DiffBlock{.leftFirst = 0,
                    .leftLast = 0,
                    .leftCount = 1,
                    .rightFirst = 0,
                    .rightLast = 0,
                    .rightCount = 1,
                    .mergedFirstId = 0,
                    .mergedLastId = 1,
                    .mergeChange = 1}},
         {.changed = 1, .conflict = 1}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CDiffTextBuffer left(dir.WriteFile("left", c.left));
        CDiffTextBuffer right(dir.WriteFile("right", c.right));
        // No file of this name has been written. The merge fills the buffer from the two sides, so
        // the path only matters when the result is saved.
        CDiffTextBuffer merged(dir / "merged");
        CDiffBlockArray blocks;
        std::string message;
        ASSERT_TRUE(blocks.MergeTwoBuffers(left, right, merged, message)) << message;
        EXPECT_EQ(Rows(merged), c.merged);
        EXPECT_EQ(Rows(left), c.leftRows);
        EXPECT_EQ(Rows(right), c.rightRows);
        EXPECT_EQ(blocks.Blocks(), c.blocks);
        EXPECT_EQ(merged.Counts().merged, c.mergedCounts.merged);
        EXPECT_EQ(merged.Counts().changed, c.mergedCounts.changed);
        EXPECT_EQ(merged.Counts().conflict, c.mergedCounts.conflict);
        // Holds for every case, even with identical files or an empty result: the merged buffer
        // can be edited at once and counts as modified, since its contents are not on disk yet.
        EXPECT_TRUE(merged.IsReady());
        EXPECT_FALSE(merged.GetReadOnly());
        EXPECT_TRUE(merged.IsModified());
    }
}

// The merged buffer is saved as the right file is written: its encoding, code page and
// line ends.
TEST(MergeTwoBuffersTest, MergedBufferSavesLikeTheRightFile) {
    TempDir dir;
    CDiffTextBuffer left(dir.WriteFile("left", "caf\xE9\r\nx\r\n"));
    // The line "new" exists only on the right, so the merge takes it, and the saved bytes must
    // equal this whole file. The byte E9 followed by a line end is not valid UTF-8, so writing the
    // buffer as UTF-8 would change the bytes and fail the test.
    CDiffTextBuffer right(dir.WriteFile("right", "caf\xE9\r\nnew\r\nx\r\n"));
    CDiffTextBuffer merged(dir / "merged");
    CDiffBlockArray blocks;
    std::string message;
    ASSERT_TRUE(blocks.MergeTwoBuffers(left, right, merged, message)) << message;
    ASSERT_TRUE(merged.Save(message)) << message;
    EXPECT_EQ(test::ReadFile(dir / "merged"), "caf\xE9\r\nnew\r\nx\r\n");

    // A left file in UTF-8 beside a right file that is not: the lines common to both and
    // the left file's own keep their bytes, and nothing differs that has the same bytes.
    CDiffTextBuffer utf8(dir.WriteFile("utf8",
                                       "\xC3\xBC"
                                       "ber\nsame\n\xC3\xBC\n"));
    // The literal is split after BC because a hex escape takes in every hex digit that follows,
    // and b and e are hex digits. The last line has a lone E9, which makes the file as a whole
    // invalid as UTF-8 although its first three lines have the same bytes as the other file.
    CDiffTextBuffer latin(dir.WriteFile("latin",
                                        "\xC3\xBC"
                                        "ber\nsame\n\xC3\xBC\ncaf\xE9\n"));
    // The block array and the merged buffer are used a second time without being reset.
    ASSERT_TRUE(blocks.MergeTwoBuffers(utf8, latin, merged, message)) << message;
    // The one block is the added last line. The first merge also made a block, so a size of 1
    // shows too that the second merge replaced the old contents.
    EXPECT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(merged.Save(message)) << message;
    EXPECT_EQ(test::ReadFile(dir / "merged"),
              "\xC3\xBC"
              "ber\nsame\n\xC3\xBC\ncaf\xE9\n");
}

TEST(HunksToLineRangesTest, RangesAlternateAndCoverBothTexts) {
    struct Case {
        const char* a;
        const char* b;
        // Each range reads first, last and count in a, the same three in b, then 1 for a common
        // stretch and 0 for a difference. Last is first + count - 1, so an empty range ends one
        // before it starts, as in 1, 0, 0 or 0, -1, 0.
        LineRangeArray ranges;
    };
    // For "xyz" against "xz", x is common, then y stands at 1 in a while b has an empty range at
    // 1, then z is common at 2 in a and 1 in b. Equal texts have no hunks and still give one range
    // over everything; texts with nothing in common give one difference range.
    const Case cases[] = {
        {"abc", "abc", {{0, 2, 3, 0, 2, 3, 1}}},
        {"xyz", "xz", {{0, 0, 1, 0, 0, 1, 1}, {1, 1, 1, 1, 0, 0, 0}, {2, 2, 1, 1, 1, 1, 1}}},
        {"ab", "xab", {{0, -1, 0, 0, 0, 1, 0}, {0, 1, 2, 1, 2, 2, 1}}},
        {"ab", "aXYb", {{0, 0, 1, 0, 0, 1, 1}, {1, 0, 0, 1, 2, 2, 0}, {1, 1, 1, 3, 3, 1, 1}}},
        {"abc", "aX", {{0, 0, 1, 0, 0, 1, 1}, {1, 2, 2, 1, 1, 1, 0}}},
        {"ab", "cd", {{0, 1, 2, 0, 1, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const std::string_view a = c.a;
        const std::string_view b = c.b;
        // Each character stands for one line, and its code is the key that is compared, so short
        // strings can describe whole files.
        const std::vector<std::uint32_t> keysA(a.begin(), a.end());
        const std::vector<std::uint32_t> keysB(b.begin(), b.end());
        CDiffHunkArray hunks;
        std::string message;
        ASSERT_TRUE(DiffLineHashes(keysA, keysB, hunks, message, true));
        LineRangeArray ranges;
        HunksToLineRanges(hunks, ranges);
        EXPECT_EQ(ranges, c.ranges);
    }
}

// Rows rebuilt front to back end as inserting each line into the buffer would leave them:
// the same lines, flags, ids and id sequence (reserved ids kept in place).
TEST(PaddedRowsTest, EndAsInsertingEachLineWould) {
    // Both buffers must start from the same lines and the same reserved ids, otherwise comparing
    // their id sequences at the end would mean nothing.
    const auto fill = [](CDiffTextBuffer& buffer) {
        buffer.Init(kLineEndUnix);
        for (const char16_t* line : {u"a\n", u"b\n", u"c\n", u"d"}) {
            buffer.InsertLine(line);
        }
        buffer.AddRemovedLineIds(2, 2);  // reserved before c
    };
    TextLine restored;
    restored.chars.assign(u"r\n");
    // The line end is part of chars, and this length says how many characters at the end belong to
    // it, so the two must be kept in step.
    restored.lineEndLength = 1;
    restored.flags = kLineFlagDeleted;

    CDiffTextBuffer direct;
    fill(direct);
    // Row numbers refer to the buffer as it stands after the earlier steps. Two placeholders at
    // row 1 move b from row 1 to row 3, where it gets its flag, and the next insertion at row 4
    // falls between b and c.
    direct.InsertGhostLines(1, 2);
    direct.SetLineFlags(3, kLineFlagAdded, 0, true);
    direct.InsertGhostLines(4, 1);
    direct.ReplaceLine(4, restored, false);
    // Here -1 puts the placeholder after the last row. The rebuilt buffer reaches the same end
    // with a row number past its last row.
    direct.InsertGhostLines(-1, 1);

    CDiffTextBuffer rebuilt;
    fill(rebuilt);
    {
        CPaddedRows rows(rebuilt);
        rows.InsertGhostLines(1, 2);
        rows.SetLineFlags(3, kLineFlagAdded, 0, true);
        // One call that stands for the two steps above, inserting a placeholder and replacing it
        // with the line.
        rows.InsertLineCopy(4, restored);
        // Four lines, two placeholders and one copied line make 7, so the count includes
        // insertions before Finish is called.
        EXPECT_EQ(rows.GetLineCount(), 7);
        rows.InsertGhostLines(99, 1);
        // The insertion at 99 was taken as one at the end, so there are now eight rows, 0 to 7.
        // Reading, unlike inserting, does not accept a row past the end.
        EXPECT_THROW(rows.GetLine(8), std::out_of_range);
        rows.Finish();
    }
    // Compared with written-out rows as well as with the direct buffer, so an error that both ways
    // share would still show.
    EXPECT_EQ(Rows(rebuilt), (Strings{"a", "~", "~", "b/1", "r/4", "c", "d", "~"}));
    EXPECT_EQ(Rows(rebuilt), Rows(direct));
    // Rows() does not show ids, so they need their own check. The sequence and the next id are
    // compared as well, because they decide how lines inserted later are numbered.
    for (int row = 0; row < direct.GetLineCount(); ++row) {
        EXPECT_EQ(rebuilt.GetLineId(row), direct.GetLineId(row)) << row;
    }
    EXPECT_EQ(rebuilt.GetLineIdSequence(), direct.GetLineIdSequence());
    EXPECT_EQ(rebuilt.GetNextLineId(), direct.GetNextLineId());

    // An insertion before a row already passed still lands in its place.
    CDiffTextBuffer late;
    fill(late);
    {
        CPaddedRows rows(late);
        // Touches the last row first, so the insertion at row 0 that follows goes back behind it.
        // The flag must move with d from row 3 to row 4.
        rows.SetLineFlags(3, kLineFlagChanged, 0, true);
        rows.InsertGhostLines(0, 1);
        rows.Finish();
    }
    EXPECT_EQ(Rows(late), (Strings{"~", "a", "b", "c", "d/8"}));
    for (int row = 0; row < late.GetLineCount(); ++row) {
        // Looking up a row's id must lead back to that row, which also shows that no two rows
        // share an id.
        EXPECT_EQ(late.FindLineOfId(late.GetLineId(row)), row);
    }
}

// ---- Random pairs -----------------------------------------------------------------------

// The text of a row of a side, or none for a placeholder.
std::string RowText(const CDynamicTextBuffer& buffer, int row) {
    std::string text;
    for (const char16_t ch : buffer.GetLine(row).chars.view()) {
        // Keeps only the low byte of each character, which is enough for plain ASCII text. The
        // row's line end is included, so joining rows gives back the file's text.
        text.push_back(static_cast<char>(ch));
    }
    return text;
}

// Over random source-like pairs: both sides have as many rows; outside the blocks each row
// holds the same line on both sides; inside a block each side's lines come first, then its
// placeholders; each side still holds its own file. The two-way merge holds the common
// lines and the right side's additions, in order, and each block owns a run of ids after
// the previous one.
TEST(DiffBlocksPropertyTest, SidesLineUpOnRandomPairs) {
    // A fixed seed gives the same pairs on every run, so the round number in a failure is enough
    // to find it again.
    std::mt19937 random(42);
    for (int round = 0; round < 60; ++round) {
        const std::vector<std::string> first = test::RandomCodeLines(random, 80);
        const std::vector<std::string> second = test::MutateLines(random, first, 6);
        TempDir dir;
        const std::string leftPath = dir.WriteFile("left", test::JoinLines(first));
        const std::string rightPath = dir.WriteFile("right", test::JoinLines(second));
        SCOPED_TRACE("round " + std::to_string(round));

        // Both calls get the same two files but new buffers, as each call pads and flags the
        // buffers it is given. The pairs have to differ: with default options identical files are
        // not loaded, and the text checks of the diff pass would then fail.
        for (const bool merge : {false, true}) {
            CDiffTextBuffer left(leftPath);
            CDiffTextBuffer right(rightPath);
            CDiffTextBuffer merged(dir / "merged");
            CDiffBlockArray blocks;
            std::string message;
            bool identical = false;
            ASSERT_TRUE(
                merge ? blocks.MergeTwoBuffers(left, right, merged, message)
                      : blocks.DiffTwoBuffers(left, right, CompareOptions(), identical, message))
                << message;
            ASSERT_EQ(left.GetLineCount(), right.GetLineCount());
            // Maps each row to the index of its block, with -1 for rows outside every block.
            std::vector<int> blockOfRow(static_cast<std::size_t>(left.GetLineCount()), -1);
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                const DiffBlock& block = blocks[i];
                // Stops the test on a mismatch, because the loop below uses the left's row numbers
                // for both sides.
                ASSERT_EQ(block.leftFirst, block.rightFirst);
                ASSERT_EQ(block.leftLast, block.rightLast);
                for (int row = block.leftFirst; row <= block.leftLast; ++row) {
                    blockOfRow[static_cast<std::size_t>(row)] = static_cast<int>(i);
                    // With first row 1, last row 2 and one left line, row 1 must be a line and row
                    // 2 a placeholder. A side with no lines in the block has placeholders from its
                    // first row on.
                    EXPECT_EQ((left.GetLineFlags(row) & kLineFlagGhost) != 0,
                              row >= block.leftFirst + block.leftCount);
                    EXPECT_EQ((right.GetLineFlags(row) & kLineFlagGhost) != 0,
                              row >= block.rightFirst + block.rightCount);
                }
            }
            std::string expectedMerged;
            std::string leftText;
            std::string rightText;
            for (int row = 0; row < left.GetLineCount(); ++row) {
                const bool leftGhost = (left.GetLineFlags(row) & kLineFlagGhost) != 0;
                const bool rightGhost = (right.GetLineFlags(row) & kLineFlagGhost) != 0;
                leftText += leftGhost ? "" : RowText(left, row);
                rightText += rightGhost ? "" : RowText(right, row);
                const int block = blockOfRow[static_cast<std::size_t>(row)];
                if (block < 0) {
                    EXPECT_EQ(RowText(left, row), RowText(right, row)) << row;
                    expectedMerged += RowText(left, row);
                } else if (blocks[static_cast<std::size_t>(block)].rightOnly != 0 && !rightGhost) {
                    // The only lines from inside blocks that the merge takes. A deletion adds
                    // nothing, and a block changed on both sides adds nothing from either side
                    // until it is decided.
                    expectedMerged += RowText(right, row);
                }
            }
            // Leaving out the placeholders must give back the file unchanged, so padding may
            // neither lose, repeat nor reorder a line.
            EXPECT_EQ(leftText, test::JoinLines(first));
            EXPECT_EQ(rightText, test::JoinLines(second));
            if (!merge) {
                continue;
            }
            std::string mergedText;
            for (int row = 0; row < merged.GetLineCount(); ++row) {
                mergedText += RowText(merged, row);
            }
            EXPECT_EQ(mergedText, expectedMerged);
            // Starts below zero because the first block may own id 0, as it does when the files
            // differ from their first line.
            int previousLast = -1;
            for (const DiffBlock& block : blocks) {
                // Gaps between the ranges are allowed, since the common lines between two blocks
                // have ids of their own.
                EXPECT_GT(block.mergedFirstId, previousLast);
                EXPECT_EQ(block.mergedLastId - block.mergedFirstId + 1,
                          block.leftCount + block.rightCount);
                previousLast = block.mergedLastId;
            }
        }
    }
}

}  // namespace
}  // namespace qst::difftool

namespace qst::difftool {
namespace {

// Padding a loaded buffer at random places, front to back, ends as inserting each line
// into the buffer would: the same rows, flags, ids and id sequence. Insertions before rows
// already passed land in their places too.
TEST(PaddedRowsTest, RandomPaddingEndsAsInsertingEachLineWould) {
    std::mt19937 random(41);
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        // Every third line ends in CRLF and the others in LF, so the comparison of whole lines
        // below also notices a line end that was lost or changed.
        bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    }
    const std::string path = dir.WriteFile("f", bytes);
    TextLine restored;
    restored.chars.assign(u"restored\n");
    restored.lineEndLength = 1;
    restored.flags = kLineFlagDeleted;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CDiffTextBuffer direct(path);
        CDiffTextBuffer padded(path);
        test::LoadBuffer(direct, path);
        test::LoadBuffer(padded, path);
        {
            CPaddedRows rows(padded);
            int at = 0;
            while (true) {
                // A step of 0 is possible, so several edits can meet at one place. An insertion
                // moves both this position and the row count by the same number, so only these
                // steps shorten the distance to the end, and the loop finishes however many rows
                // are added.
                at += static_cast<int>(random() % 25);
                // A position equal to the row count is kept, as it means an insertion after the
                // last row. The branch that sets flags needs an existing row and does nothing
                // there.
                if (at > rows.GetLineCount()) {
                    break;
                }
                const int kind = static_cast<int>(random() % 3);
                // Each insertion goes after the lines put in before it.
                if (kind == 0) {
                    const int count = 1 + static_cast<int>(random() % 3);
                    rows.InsertGhostLines(at, count);
                    direct.InsertGhostLines(at, count);
                    at += count;
                } else if (kind == 1) {
                    rows.InsertLineCopy(at, restored);
                    direct.InsertGhostLines(at, 1);
                    direct.ReplaceLine(at, restored, false);
                    at += 1;
                } else if (at < rows.GetLineCount()) {
                    rows.SetLineFlags(at, kLineFlagChanged, 0, true);
                    direct.SetLineFlags(at, kLineFlagChanged, 0, true);
                }
                ASSERT_EQ(rows.GetLineCount(), direct.GetLineCount());
                // Reads a random row, before or after the current position, while the rows are
                // still being built. Readers must see the edits so far without waiting for Finish.
                const int probe =
                    static_cast<int>(random() % static_cast<unsigned>(rows.GetLineCount()));
                EXPECT_EQ(rows.GetLine(probe).chars.view(), direct.GetLine(probe).chars.view());
                EXPECT_EQ(rows.GetLineFlags(probe), direct.GetLineFlags(probe));
            }
            rows.Finish();
        }
        // Stops here on a difference, because the loop below uses the row numbers of one buffer
        // for both.
        ASSERT_EQ(Rows(padded), Rows(direct));
        for (int row = 0; row < direct.GetLineCount(); ++row) {
            EXPECT_EQ(padded.GetLineId(row), direct.GetLineId(row)) << row;
        }
        EXPECT_EQ(padded.GetLineIdSequence(), direct.GetLineIdSequence());
        EXPECT_EQ(padded.GetNextLineId(), direct.GetNextLineId());

        // Out of order: the rows are right; the new lines' ids follow their rows.
        CDiffTextBuffer late(path);
        test::LoadBuffer(late, path);
        // A plain list of strings serves as the model for this part. Each insertion is repeated in
        // it at the same index, so the expected rows do not depend on the buffer's own insertion
        // code.
        std::vector<std::string> expected = Rows(late);
        {
            CPaddedRows rows(late);
            for (int n = 0; n < 30; ++n) {
                // The + 1 allows the position after the last row, so insertions at the end are
                // tried as well.
                const int where =
                    static_cast<int>(random() % static_cast<unsigned>(rows.GetLineCount() + 1));
                if (random() % 2 == 0) {
                    rows.InsertGhostLines(where, 1);
                    expected.insert(expected.begin() + where, "~");
                } else {
                    rows.InsertLineCopy(where, restored);
                    expected.insert(expected.begin() + where, "restored/4");
                }
            }
            rows.Finish();
        }
        EXPECT_EQ(Rows(late), expected);
        for (int row = 0; row < late.GetLineCount(); ++row) {
            // The ids are not compared with a directly edited buffer here, since out of order they
            // may be given out differently. What must hold is that each id leads back to its own
            // row.
            EXPECT_EQ(late.FindLineOfId(late.GetLineId(row)), row);
        }
    }
}

}  // namespace
}  // namespace qst::difftool
