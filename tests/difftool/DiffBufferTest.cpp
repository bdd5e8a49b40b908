// The buffers of comparison panes: text without placeholder lines, difference marks, real
// line numbers after edits, and the view layer that copies and numbers lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "difftool/engine/DiffTextBuffer.h"
#include "difftool/engine/GhostAwareEditView.h"

namespace qst::difftool {
namespace {

// Lines with their own line ends; "~" stands for a placeholder line.
void Fill(CDiffTextBuffer& buffer, const std::vector<std::u16string>& lines) {
    // The reset and Init come first so that the lines below land in an empty buffer; kLineEndKeep
    // leaves the line ends as the caller wrote them.
    buffer.ResetBuffer();
    buffer.Init(kLineEndKeep);
    for (const std::u16string& line : lines) {
        if (line == u"~") {
            // Row -1 means "after the last row", so rows come out in the order of the list and a
            // test can count its row numbers, placeholders included, straight from it.
            buffer.InsertGhostLines(-1, 1);
        } else {
            buffer.InsertLine(line);
        }
    }
    // A line's real number depends on how many placeholders stand before it, so the map is built
    // once, when all rows are in place.
    buffer.RebuildRealLineMap();
    // The tests go on to edit the buffer through InsertText and DeleteText, so it must be
    // writable.
    buffer.SetReadOnly(false);
}

// Takes a snapshot of every row, placeholders included, so that comparing two snapshots shows any
// row that was added, dropped or altered.
std::vector<std::u16string> Content(const CDynamicTextBuffer& buffer) {
    std::vector<std::u16string> lines;
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        lines.emplace_back(buffer.GetLine(row).chars.view());
    }
    return lines;
}

TEST(GhostTextBufferTest, TextLeavesPlaceholdersOut) {
    CDiffTextBuffer buffer;
    // The middle line "mid" has no line end of its own; the last real line is "end".
    Fill(buffer, {u"one\r\n", u"~", u"two\n", u"mid", u"~", u"end", u"~"});
    // Mode -1 keeps each line's own line end, while a named mode puts its own in place of all of
    // them. The end character is exclusive: characters 1 to 3 of "one" give "ne".
    struct Case {
        const char* name;
        int startLine;
        int startChar;
        int endLine;
        int endChar;
        int mode;
        std::u16string text;
    };
    // In the third case row 2 gives "wo\n" from character 1 on, row 3 gives "mid" plus the CR LF
    // it lacks, row 4 is a placeholder and adds nothing, and row 5 gives its first two characters,
    // "en". A range that runs past "end" into the last placeholder gets no line break, because no
    // real line follows.
    const Case cases[] = {
        {"two lines around a placeholder, own line ends", 0, 0, 2, 3, -1, u"one\r\ntwo"},
        {"the same in a mode", 0, 0, 2, 3, kLineEndUnix, u"one\ntwo"},
        {"a line without a line end gets CR LF", 2, 1, 5, 2, -1, u"wo\nmid\r\nen"},
        {"mode MAC", 2, 0, 5, 3, kLineEndMac, u"two\rmid\rend"},
        {"part of one line", 0, 1, 0, 3, kLineEndDos, u"ne"},
        // A range that ends partway through a line gets no line break after that part.
        {"ends inside a line", 0, 1, 2, 2, kLineEndDos, u"ne\r\ntw"},
        {"whole lines up to the next row", 0, 0, 1, 0, kLineEndDos, u"one\r\n"},
        {"past the last real line", 5, 0, 6, 0, -1, u"end"},
        {"only placeholders", 1, 0, 1, 0, -1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        buffer.GetText(c.startLine, c.startChar, c.endLine, c.endChar, text, c.mode);
        EXPECT_EQ(text, c.text);
    }
}

// Copying text out never changes the buffer: not a line, not the modified flag.
TEST(GhostTextBufferTest, CopyingTextChangesNothing) {
    CDiffTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b", u"~", u"c"});
    // Filling may have set the flag, so it is cleared here; the last check then speaks of the
    // copying alone.
    buffer.SetModified(false);
    const auto before = Content(buffer);
    std::u16string first;
    std::u16string second;
    // "b" has no line end and gets CR LF in the copied text. Were that CR LF stored in the row,
    // the snapshot taken before would no longer match.
    buffer.GetText(0, 0, 3, 1, first, -1);
    buffer.GetText(0, 0, 3, 1, second, -1);
    EXPECT_EQ(first, u"a\nb\r\nc");
    EXPECT_EQ(second, first);
    EXPECT_EQ(Content(buffer), before);
    EXPECT_FALSE(buffer.IsModified());
}

TEST(DiffTextBufferTest, ClearDiffFlagsClearsOnlyTheDifferenceMarks) {
    CDiffTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b"});
    // Sets the whole low byte and the highlight first, so the flags missing from the expected
    // value were really there to be cleared.
    buffer.SetLineFlags(0, 0xFF | kLineFlagHighlighted, 0, true);
    buffer.ClearDiffFlags(0);
    EXPECT_EQ(buffer.GetLineFlags(0), kLineFlagGhost | kLineFlagRemovedFromResult |
                                          kLineFlagTakenIntoResult | kLineFlagTwoSided |
                                          kLineFlagHighlighted);
}

// Every edit, Undo and Redo renumbers the real lines.
TEST(DiffTextBufferTest, RealLineNumbersFollowEveryEdit) {
    CDiffTextBuffer buffer;
    Fill(buffer, {u"a\n", u"~", u"~", u"b\n", u"c"});
    EXPECT_EQ(buffer.GetRealLineNumber(3), 1);
    TextPosition end;
    buffer.InsertText(nullptr, 0, 1, u"\n", end, 0, true);
    EXPECT_EQ(buffer.GetRealLineNumber(4), 2);
    buffer.InsertText(nullptr, 0, 0, u"x\ny\n", end, 0, true);  // a second edit
    EXPECT_EQ(buffer.GetRealLineNumber(6), 4);
    TextPosition position;
    // Each insert is an undo step of its own, so "b" goes back by one edit at a time: first to row
    // 4, then to row 3.
    buffer.Undo(nullptr, position);
    EXPECT_EQ(buffer.GetRealLineNumber(4), 2);
    buffer.Undo(nullptr, position);
    EXPECT_EQ(buffer.GetRealLineNumber(3), 1);
    buffer.Redo(nullptr, position);
    EXPECT_EQ(buffer.GetRealLineNumber(4), 2);
}

TEST(DiffTextBufferTest, RecordsReturnTheirIndex) {
    CDiffTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b"});
    // The result is the position of the new record in the undo entries, counted from 0. The last
    // argument is kept as the record's action, which is how the second record is recognised below.
    EXPECT_EQ(buffer.AddUndoRecordAndGetIndex(false, {0, 0}, {0, -1}, u"", 1), 0);
    EXPECT_EQ(buffer.AddUndoRecordAndGetIndex(false, {0, 1}, {0, -1}, u"", 2), 1);
    EXPECT_EQ(buffer.GetUndoEntries()[1].action, 2);
}

TEST(DiffTextBufferTest, InitNewStartsAFreshHistory) {
    CDiffTextBuffer buffer;
    Fill(buffer, {u"a"});
    TextPosition end;
    // Leaves an undo step, a modified flag and an edit position behind, so the checks after
    // InitNew have something that must be gone.
    buffer.InsertText(nullptr, 0, 0, u"x", end, 0, true);
    buffer.ResetBuffer();
    EXPECT_TRUE(buffer.InitNew(kLineEndUnix));
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_EQ(buffer.GetLineEndMode(), kLineEndUnix);
    // A position of -1, -1 stands for "no edit yet".
    EXPECT_EQ(buffer.GetLastEditPos(), (TextPosition{-1, -1}));
}

// ---- The view layer ---------------------------------------------------------------------

class CPaneView : public CGhostAwareEditView {
public:
    explicit CPaneView(CGhostTextBuffer* pane) : m_pane(pane) {}
    CGhostTextBuffer* FindTextBuffer() override { return m_pane; }
    // Stands in for repainting: each notice from a buffer is only recorded, and the test counts
    // the entries to learn which buffer still reaches the view.
    void OnBufferChanged(CBufferView*, CUpdateContext*, unsigned flags, int) override {
        told.push_back(flags);
    }
    std::vector<unsigned> told;

private:
    // Not owned. The buffer has to outlive the view, so the test declares its buffers first.
    CGhostTextBuffer* m_pane;
};

TEST(GhostAwareEditViewTest, AttachesToItsPaneAndCopiesWithoutPlaceholders) {
    CDiffTextBuffer pane;
    Fill(pane, {u"a\r\n", u"~", u"b\n", u"c"});
    CDiffTextBuffer other;
    Fill(other, {u"z"});
    CPaneView view(&pane);
    EXPECT_EQ(view.GetBuffer(), nullptr);
    std::u16string text;
    // A view without a buffer yields empty text instead of failing.
    view.GetBufferText(0, 0, 0, 1, text, -1);
    EXPECT_EQ(text, u"");

    // With a null argument the view attaches to the buffer that FindTextBuffer names, here the
    // pane.
    view.AttachToBuffer(nullptr);
    EXPECT_EQ(view.GetBuffer(), &pane);
    EXPECT_EQ(view.GetRealLineNumber(2), 1);
    // Positions are written column first and row second, unlike the arguments of GetText: {1, 3}
    // below is column 1 of row 3, just after "c". Equal ends select nothing and give no text at
    // all, not an empty one.
    EXPECT_EQ(view.CreateSelectionTextHandle({1, 0}, {1, 0}), std::nullopt);
    // Either order of the ends; each line keeps its own line end.
    EXPECT_EQ(view.CreateSelectionTextHandle({0, 0}, {1, 3}), u"a\r\nb\nc");
    EXPECT_EQ(view.CreateSelectionTextHandle({1, 3}, {0, 0}), u"a\r\nb\nc");

    TextPosition end;
    pane.InsertText(&view, 0, 0, u"x", end, 0, true);
    EXPECT_EQ(view.told.size(), 1u);

    // Attaching to another buffer also ends the tie to the first one. The next edit of the pane
    // names the view as its source and still must not reach it.
    view.AttachToBuffer(&other);
    pane.InsertText(&view, 0, 0, u"x", end, 0, true);
    EXPECT_EQ(view.told.size(), 1u);
    other.InsertText(&view, 0, 0, u"x", end, 0, true);
    EXPECT_EQ(view.told.size(), 2u);

    view.DetachFromBuffer();
    EXPECT_EQ(view.GetBuffer(), nullptr);
    other.InsertText(nullptr, 0, 0, u"x", end, 0, true);
    other.DeleteText(nullptr, 0, 0, 0, 1, 0, true);
    EXPECT_EQ(view.told.size(), 2u);
}

}  // namespace
}  // namespace qst::difftool
