// The text buffer with undo: inserting and deleting, undo entries and groups, the history
// limit, the modified flag, the views' update contexts, and undo and redo against a model
// over random edits.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "difftool/engine/TextBuffer.h"

namespace qst::difftool {
namespace {

using Lines16 = std::vector<std::u16string>;

// A writable buffer of lines, each given with its own line end.
void Fill(CTextBuffer& buffer, const Lines16& lines) {
    // Resetting first lets a test fill the same buffer a second time, as the history and line
    // range tests do.
    buffer.ResetBuffer();
    buffer.Init(kLineEndKeep);
    for (const std::u16string& line : lines) {
        buffer.InsertLine(line);
    }
    // A read-only buffer refuses edits, so filling ends by making it writable.
    buffer.SetReadOnly(false);
}

// Every line with its line end.
Lines16 Content(const CDynamicTextBuffer& buffer) {
    Lines16 lines;
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        lines.emplace_back(buffer.GetLine(row).chars.view());
    }
    return lines;
}

// The line ids in row order. Comparing them around Undo and Redo tells whether the very same lines
// came back, which equal text alone would not show.
std::vector<int> Ids(const CDynamicTextBuffer& buffer) {
    std::vector<int> ids;
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        ids.push_back(buffer.GetLineId(row));
    }
    return ids;
}

// A view that writes down what it was told.
class CRecordingView : public CBufferView {
public:
    // One notification. Of the context it keeps just whether there was one, so no pointer to it
    // remains after the call.
    struct Call {
        CBufferView* source;
        bool withContext;
        unsigned flags;
        int line;
    };
    // Records the call, then lets the context move the caret. Without a context the caret stays
    // where it is. Tests set the caret before an edit and read it afterwards.
    void OnBufferChanged(CBufferView* source, CUpdateContext* context, unsigned flags,
                         int line) override {
        calls.push_back({source, context != nullptr, flags, line});
        if (context != nullptr) {
            context->RecalcPoint(caret);
        }
    }
    std::vector<Call> calls;
    TextPosition caret;
};

// ---- Editing and undoing one edit ------------------------------------------------------

struct EditCase {
    const char* name;
    Lines16 before;
    // Chooses the call under test: InsertText with text at start, or DeleteText from start to end.
    bool insert;
    TextPosition start;
    TextPosition end;  // deletions: the end of the range; insertions: where the text ends
    std::u16string text;
    Lines16 after;
    // In the table, 0x0101 goes with the edits that keep the number of lines and 0x0003 with those
    // that change it.
    unsigned flags;       // told to the views
    TextPosition undone;  // position Undo reports
};

// Takes each case through edit, Undo and Redo in a buffer of its own. After each stage it checks
// text and modified flag, so a case fails at the stage that broke it. The edit must also reach the
// view once and leave a single undo entry.
TEST(TextBufferTest, EditsAndTheirUndo) {
    const EditCase cases[] = {
        {"one character into a line",
         {u"abcd\n", u"e"},
         true,
         {3, 0},
         {4, 0},
         u"X",
         {u"abcXd\n", u"e"},
         0x0101,
         {4, 0}},
        {"two line ends in the middle of a line",
         {u"abcd\n", u"e"},
         true,
         {2, 0},
         {1, 2},
         u"1\n2\r\n3",
         {u"ab1\n", u"2\r\n", u"3cd\n", u"e"},
         0x0003,
         {4, 0}},
        {"a lone CR is a line end",
         {u"ab"},
         true,
         {1, 0},
         {0, 1},
         u"x\r",
         {u"ax\r", u"b"},
         0x0003,
         {2, 0}},
        {"a line end at the end of the buffer opens a new last line",
         {u"ab"},
         true,
         {2, 0},
         {0, 1},
         u"\n",
         {u"ab\n", u""},
         0x0003,
         {2, 0}},
        {"within one line, keeping its line end",
         {u"abcdef\r\n", u"g"},
         false,
         {1, 0},
         {4, 0},
         u"",
         {u"aef\r\n", u"g"},
         0x0101,
         {6, 0}},
        {"across three lines",
         {u"one\n", u"two\n", u"three\n", u"four"},
         false,
         {1, 0},
         {2, 2},
         u"",
         {u"oree\n", u"four"},
         0x0003,
         {5, 2}},
        {"a line break",
         {u"one\n", u"two"},
         false,
         {3, 0},
         {0, 1},
         u"",
         {u"onetwo"},
         0x0003,
         {3, 1}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTextBuffer buffer;
        Fill(buffer, c.before);
        CRecordingView view;
        buffer.AddView(&view);
        // Taken before the edit, because the undo entry is checked against the ids the lines had
        // then.
        const std::vector<int> idsBefore = Ids(buffer);
        if (c.insert) {
            TextPosition end;
            ASSERT_TRUE(
                buffer.InsertText(&view, c.start.line, c.start.character, c.text, end, 7, true));
            EXPECT_EQ(end, c.end);
        } else {
            ASSERT_TRUE(buffer.DeleteText(&view, c.start.line, c.start.character, c.end.line,
                                          c.end.character, 7, true));
        }
        EXPECT_EQ(Content(buffer), c.after);
        // One edit gives one notification, however many lines it touches.
        ASSERT_EQ(view.calls.size(), 1u);
        EXPECT_EQ(view.calls[0].flags, c.flags);
        EXPECT_EQ(view.calls[0].line, c.start.line);
        EXPECT_TRUE(buffer.IsModified());

        // One entry: the touched lines before, and after, by id.
        ASSERT_EQ(buffer.GetUndoEntries().size(), 1u);
        const UndoEntry& entry = buffer.GetUndoEntries()[0];
        // An edit made outside BeginUndoGroup and FlushUndoGroup is a group of its own, so its
        // entry carries the start flag. A deletion is recognised by the missing kUndoInsert.
        EXPECT_EQ(entry.flags, kUndoGroupStart | (c.insert ? kUndoInsert : 0));
        // The 7 handed to the edit above is stored with the entry unchanged.
        EXPECT_EQ(entry.action, 7);
        // The line in which the edit starts keeps its id through the edit, so the first line of
        // both lists has the same id.
        EXPECT_EQ(entry.linesBefore.front().lineId, idsBefore[c.start.line]);
        EXPECT_EQ(entry.linesAfter.front().lineId, idsBefore[c.start.line]);
        // Kept before Undo so that Redo can be held to the same ids: lines it brings back must not
        // be numbered anew.
        const std::vector<int> idsAfter = Ids(buffer);

        TextPosition position;
        ASSERT_TRUE(buffer.Undo(&view, position));
        EXPECT_EQ(Content(buffer), c.before);
        EXPECT_EQ(Ids(buffer), idsBefore);
        EXPECT_EQ(position, c.undone);
        // Undoing the one entry returns to the position of the freshly filled buffer, which counts
        // as clean.
        EXPECT_FALSE(buffer.IsModified());
        EXPECT_FALSE(buffer.CanUndo());

        ASSERT_TRUE(buffer.Redo(&view, position));
        EXPECT_EQ(Content(buffer), c.after);
        EXPECT_EQ(Ids(buffer), idsAfter);
        EXPECT_TRUE(buffer.IsModified());
        EXPECT_FALSE(buffer.CanRedo());
    }
}

TEST(TextBufferTest, ReadOnlyBufferRefusesEveryEdit) {
    CTextBuffer buffer;
    Fill(buffer, {u"abc\n", u"d"});
    buffer.SetReadOnly(true);
    TextPosition end;
    // The positions in these three calls exist in the text, so read-only is the reason for the
    // refusal. It is reported by returning false, not by throwing.
    EXPECT_FALSE(buffer.InsertText(nullptr, 0, 1, u"x", end, 0, true));
    EXPECT_FALSE(buffer.DeleteText(nullptr, 0, 0, 1, 1, 0, true));
    EXPECT_FALSE(buffer.RemoveLineRange(nullptr, 0, 0, 0, 0, 0, true));
    EXPECT_EQ(Content(buffer), (Lines16{u"abc\n", u"d"}));
    EXPECT_TRUE(buffer.GetUndoEntries().empty());
    EXPECT_FALSE(buffer.IsModified());
}

TEST(TextBufferTest, BadPositionsAreRefusedClearly) {
    CTextBuffer buffer;
    Fill(buffer, {u"abc\n", u"d"});
    TextPosition end;
    EXPECT_THROW(buffer.InsertText(nullptr, 2, 0, u"x", end, 0, true), std::out_of_range);
    EXPECT_THROW(buffer.DeleteText(nullptr, 1, 0, 0, 0, 0, true), std::invalid_argument);
    // A character past the line's end stands for its end.
    ASSERT_TRUE(buffer.InsertText(nullptr, 0, 99, u"!", end, 0, true));
    EXPECT_EQ(Content(buffer), (Lines16{u"abc!\n", u"d"}));
    // The one entry belongs to the "!" insertion: the two refused edits recorded nothing.
    EXPECT_TRUE(buffer.GetUndoEntries().size() == 1u);
}

// Whole lines removed: undoing puts them back where they were.
TEST(TextBufferTest, RemovedLineRangeComesBack) {
    CTextBuffer buffer;
    Fill(buffer, {u"a\n", u"b\n", u"c\n", u"d"});
    ASSERT_TRUE(buffer.RemoveLineRange(nullptr, 1, 0, 2, 0, 0, true));
    EXPECT_EQ(Content(buffer), (Lines16{u"a\n", u"d"}));
    TextPosition position;
    buffer.Undo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"a\n", u"b\n", u"c\n", u"d"}));
    buffer.Redo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"a\n", u"d"}));

    // All lines: one empty line stays to put the caret on, and goes again on Undo.
    Fill(buffer, {u"a\n", u"b"});
    ASSERT_TRUE(buffer.RemoveLineRange(nullptr, 0, 0, 1, 0, 0, true));
    EXPECT_EQ(Content(buffer), (Lines16{u""}));
    buffer.Undo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"a\n", u"b"}));
}

// ---- Groups and the history -------------------------------------------------------------

TEST(TextBufferTest, GroupsAreUndoneAndRedoneWhole) {
    CTextBuffer buffer;
    Fill(buffer, {u"abc"});
    TextPosition end;
    buffer.InsertText(nullptr, 0, 3, u"1", end, 0, true);  // a group of its own
    // The edits up to FlushUndoGroup share one group, which one Undo takes back.
    buffer.BeginUndoGroup(false);
    buffer.InsertText(nullptr, 0, 4, u"2", end, 0, true);
    buffer.InsertText(nullptr, 0, 5, u"3", end, 0, true);
    buffer.FlushUndoGroup(nullptr);
    // Merged into the group before it.
    buffer.BeginUndoGroup(true);
    buffer.DeleteText(nullptr, 0, 0, 0, 1, 0, true);
    buffer.FlushUndoGroup(nullptr);
    EXPECT_EQ(Content(buffer), (Lines16{u"bc123"}));
    // Entries are counted per edit, not per group: "1", "2", "3" and the deletion make four
    // entries in two groups.
    ASSERT_EQ(buffer.GetUndoEntries().size(), 4u);

    TextPosition position;
    // Takes back three entries in one call, the deletion, "3" and "2". The undo position counts
    // entries, so it falls from 4 to 1.
    buffer.Undo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"abc1"}));
    EXPECT_EQ(buffer.GetUndoPosition(), 1);
    buffer.Undo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"abc"}));
    buffer.Redo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"abc1"}));
    buffer.Redo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"bc123"}));
}

// A new edit after Undo drops the undone entries: they can never be redone onto a text
// they were not recorded on, and Undo no longer meets them.
TEST(TextBufferTest, NewEditAfterUndoDropsTheRedoTail) {
    CTextBuffer buffer;
    Fill(buffer, {u"abc"});
    TextPosition end;
    TextPosition position;
    buffer.InsertText(nullptr, 0, 3, u"1", end, 0, true);
    buffer.InsertText(nullptr, 0, 4, u"2", end, 0, true);
    buffer.Undo(nullptr, position);
    ASSERT_TRUE(buffer.CanRedo());
    buffer.InsertText(nullptr, 0, 0, u"X", end, 0, true);
    EXPECT_FALSE(buffer.CanRedo());
    // Undoing "2" left the position at 1. "X" drops that entry and takes its place, so the history
    // holds "1" and "X".
    EXPECT_EQ(buffer.GetUndoEntries().size(), 2u);
    EXPECT_EQ(Content(buffer), (Lines16{u"Xabc1"}));
    buffer.Undo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"abc1"}));
    buffer.Undo(nullptr, position);
    EXPECT_EQ(Content(buffer), (Lines16{u"abc"}));
    EXPECT_FALSE(buffer.CanUndo());
}

// Fills the history to its limit with a first group of three entries and then single edits. One
// edit more drops those three together and adds itself, which leaves the limit minus two. The
// clean position moves with the entries, from 3 to 0.
TEST(TextBufferTest, FullHistoryDropsTheWholeOldestGroup) {
    CTextBuffer buffer;
    Fill(buffer, {u""});
    TextPosition end;
    buffer.BeginUndoGroup(false);
    for (int i = 0; i < 3; ++i) {
        buffer.InsertText(nullptr, 0, 0, u"g", end, 0, true);
    }
    buffer.FlushUndoGroup(nullptr);
    buffer.SetModified(false);  // clean after the first group
    for (int i = 3; i < kDefaultUndoLimit; ++i) {
        buffer.InsertText(nullptr, 0, 0, u"x", end, 0, true);
    }
    ASSERT_EQ(buffer.GetUndoEntries().size(), static_cast<std::size_t>(kDefaultUndoLimit));
    EXPECT_EQ(buffer.GetCleanPosition(), 3);

    buffer.InsertText(nullptr, 0, 0, u"y", end, 0, true);
    EXPECT_EQ(buffer.GetUndoEntries().size(), static_cast<std::size_t>(kDefaultUndoLimit - 2));
    // The history must begin with a group start. Dropping just one entry of the oldest group would
    // leave its other entries at the front without one.
    EXPECT_EQ(buffer.GetUndoEntries().front().flags & kUndoGroupStart, kUndoGroupStart);
    EXPECT_EQ(buffer.GetCleanPosition(), 0);
    // Undoing everything that is left reaches the clean text after the first group.
    TextPosition position;
    // Stops at "ggg" and not at the empty text, because the entries that inserted the three
    // characters are gone. That text was marked clean, so the buffer is unmodified there.
    while (buffer.CanUndo()) {
        buffer.Undo(nullptr, position);
    }
    EXPECT_EQ(Content(buffer), (Lines16{u"ggg"}));
    EXPECT_FALSE(buffer.IsModified());

    // A history of one group only: the whole of it goes.
    Fill(buffer, {u""});
    // Starts from an empty history, so the loop fills it exactly to the limit with a single group.
    buffer.ClearUndo();
    buffer.BeginUndoGroup(false);
    for (int i = 0; i < kDefaultUndoLimit; ++i) {
        buffer.InsertText(nullptr, 0, 0, u"z", end, 0, true);
    }
    buffer.FlushUndoGroup(nullptr);
    buffer.InsertText(nullptr, 0, 0, u"w", end, 0, true);
    // The full group made room as a whole, and "w" is the one entry left.
    ASSERT_EQ(buffer.GetUndoEntries().size(), 1u);
    EXPECT_EQ(buffer.GetUndoEntries().front().flags & kUndoGroupStart, kUndoGroupStart);
}

TEST(TextBufferTest, ModifiedFollowsTheCleanPosition) {
    CTextBuffer buffer;
    Fill(buffer, {u"abc"});
    TextPosition end;
    TextPosition position;
    buffer.InsertText(nullptr, 0, 0, u"1", end, 0, true);
    // The clean position is now 1, after the first insertion. IsModified compares the present
    // position with it, so moving away in either direction makes the buffer modified.
    buffer.SetModified(false);  // as saving does
    buffer.InsertText(nullptr, 0, 0, u"2", end, 0, true);
    EXPECT_TRUE(buffer.IsModified());
    buffer.Undo(nullptr, position);
    EXPECT_FALSE(buffer.IsModified());
    buffer.Undo(nullptr, position);
    EXPECT_TRUE(buffer.IsModified());
    buffer.Redo(nullptr, position);
    EXPECT_FALSE(buffer.IsModified());
    // The saved text is in the tail a new edit drops: no position is clean any more.
    buffer.Undo(nullptr, position);
    // From position 0, this edit drops both older entries and ends at position 1 itself. Were the
    // clean position still 1, the text "3abc" would pass for the saved "1abc".
    buffer.InsertText(nullptr, 0, 0, u"3", end, 0, true);
    EXPECT_EQ(buffer.GetCleanPosition(), -1);
    buffer.Undo(nullptr, position);
    EXPECT_TRUE(buffer.IsModified());
}

TEST(TextBufferTest, AForgottenCleanPositionKeepsTheBufferModifiedUntilItIsSaved) {
    CTextBuffer buffer;
    Fill(buffer, {u"abc"});
    TextPosition end;
    TextPosition position;
    // Position 0 of a freshly filled buffer counts as clean until this call. Afterwards, returning
    // to position 0 must not make the buffer unmodified.
    buffer.ForgetCleanPosition();  // a text never saved, at undo position 0
    EXPECT_TRUE(buffer.IsModified());
    buffer.InsertText(nullptr, 0, 0, u"1", end, 0, true);
    buffer.Undo(nullptr, position);
    EXPECT_EQ(buffer.GetUndoPosition(), 0);
    EXPECT_TRUE(buffer.IsModified());
    buffer.Redo(nullptr, position);
    buffer.Undo(nullptr, position);
    EXPECT_TRUE(buffer.IsModified());
    // Saved: the present position is clean again.
    buffer.SetModified(false);
    // This drops the undone "1" from the history. The clean position is 0, ahead of the dropped
    // entry, so it survives and Undo reaches it again.
    buffer.InsertText(nullptr, 0, 0, u"2", end, 0, true);
    buffer.Undo(nullptr, position);
    EXPECT_FALSE(buffer.IsModified());
}

TEST(TextBufferTest, ApplyLineEndModeRewritesStoredLineEnds) {
    CTextBuffer buffer;
    Fill(buffer, {u"a\r\n", u"b\r", u"c"});
    buffer.SetLineEndMode(kLineEndUnix);
    // Returns whether any line end was rewritten, hence true here and false on the second call
    // below. The last line has no line end and gets none.
    EXPECT_TRUE(buffer.ApplyLineEndMode());
    EXPECT_EQ(Content(buffer), (Lines16{u"a\n", u"b\n", u"c"}));
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_FALSE(buffer.ApplyLineEndMode());
}

// ---- Views ------------------------------------------------------------------------------

TEST(TextBufferTest, UpdateContextsMovePoints) {
    // A point carried through one edit. For an insertion, start and end enclose the new text; for
    // a deletion, they enclose the removed range.
    struct Case {
        const char* name;
        bool insert;
        TextPosition start;
        TextPosition end;
        TextPosition point;
        TextPosition moved;
    };
    const Case cases[] = {
        {"insert: line before", true, {2, 3}, {1, 5}, {9, 2}, {9, 2}},
        {"insert: later line", true, {2, 3}, {1, 5}, {4, 4}, {4, 6}},
        {"insert: at the start", true, {2, 3}, {1, 5}, {2, 3}, {2, 3}},
        {"insert: after the start", true, {2, 3}, {1, 5}, {6, 3}, {5, 5}},
        {"insert: same line", true, {2, 3}, {4, 3}, {6, 3}, {8, 3}},
        {"delete: line before", false, {2, 3}, {1, 5}, {7, 2}, {7, 2}},
        {"delete: line after", false, {2, 3}, {1, 5}, {7, 6}, {7, 4}},
        {"delete: end line after the end", false, {2, 3}, {1, 5}, {4, 5}, {5, 3}},
        {"delete: end line at the end", false, {2, 3}, {1, 5}, {1, 5}, {2, 3}},
        {"delete: inside on the start line", false, {2, 3}, {1, 5}, {6, 3}, {2, 3}},
        {"delete: before the start", false, {2, 3}, {1, 5}, {1, 3}, {1, 3}},
        {"delete: inside", false, {2, 3}, {1, 5}, {9, 4}, {2, 3}},
        {"delete: end line before the end", false, {2, 3}, {3, 5}, {1, 5}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextPosition point = c.point;
        if (c.insert) {
            CInsertContext(c.start, c.end).RecalcPoint(point);
        } else {
            CDeleteContext(c.start, c.end).RecalcPoint(point);
        }
        EXPECT_EQ(point, c.moved);
    }
}

TEST(TextBufferTest, ViewsAreToldInOrderWithTheSourceView) {
    CTextBuffer buffer;
    Fill(buffer, {u"abc\n", u"def"});
    CRecordingView first;
    CRecordingView second;
    buffer.AddView(&first);
    buffer.AddView(&second);
    second.caret = {2, 1};
    TextPosition end;
    buffer.InsertText(&first, 0, 1, u"x\ny", end, 0, true);
    ASSERT_EQ(second.calls.size(), 1u);
    // A view that did not make the edit is told as well, and learns which view did.
    EXPECT_EQ(second.calls[0].source, &first);
    EXPECT_TRUE(second.calls[0].withContext);
    EXPECT_EQ(second.caret, (TextPosition{2, 2}));  // moved down with its line
    buffer.RemoveView(&second);
    buffer.DeleteText(&first, 0, 0, 0, 1, 0, true);
    EXPECT_EQ(first.calls.size(), 2u);
    // A removed view hears nothing more: the deletion reached the first view alone.
    EXPECT_EQ(second.calls.size(), 1u);
    // Without a view, an insertion tells nobody.
    buffer.InsertText(nullptr, 0, 0, u"q", end, 0, true);
    EXPECT_EQ(first.calls.size(), 2u);
}

// ---- Undo and redo against a model --------------------------------------------------------

// Random insertions and deletions (some grouped), undone and redone at random, sometimes
// with new edits after Undo. A model keeps the text after every group; the buffer must show
// the text of the model's position at every step, and each line keeps its id across Undo
// and Redo.
TEST(TextBufferTest, UndoAndRedoFollowAModelOverRandomEdits) {
    // The fixed seed repeats the same choices on each run with the same standard library, so the
    // run and step in a failure message lead back to the failing edit.
    std::mt19937 random(1234);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Texts with no line end, with each of the three kinds, and with several kinds mixed.
    const std::u16string pieces[] = {u"a", u"bc", u"\n", u"x\ny", u"\r\n", u"1\r2\n3", u"zz\n"};
    for (int run = 0; run < 40; ++run) {
        CTextBuffer buffer;
        Fill(buffer, {u"first\n", u"second\r\n", u"third"});
        // states[k] is the text after k undo groups, and ids[k] the line ids there; entry 0 is the
        // filled buffer before any edit.
        std::vector<Lines16> states = {Content(buffer)};
        std::vector<std::vector<int>> ids = {Ids(buffer)};
        std::size_t at = 0;  // the model's position
        for (int step = 0; step < 60; ++step) {
            const int action = pick(0, 9);
            TextPosition position;
            // Where Undo is impossible, the action falls through to Redo, and where that is
            // impossible too, to a new edit. With at == 0 and a group left to redo, action 1
            // therefore redoes.
            if (action < 2 && at > 0) {
                buffer.Undo(nullptr, position);
                --at;
            } else if (action < 4 && at + 1 < states.size()) {
                buffer.Redo(nullptr, position);
                ++at;
            } else {
                const int positionBefore = buffer.GetUndoPosition();
                const bool grouped = pick(0, 3) == 0;
                if (grouped) {
                    buffer.BeginUndoGroup(false);
                }
                for (int edit = grouped ? pick(2, 3) : 1; edit > 0; --edit) {
                    const int line = pick(0, buffer.GetLineCount() - 1);
                    const int character = pick(0, buffer.GetLineLength(line));
                    if (pick(0, 1) == 0) {
                        TextPosition end;
                        buffer.InsertText(nullptr, line, character,
                                          pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)],
                                          end, 0, true);
                    } else {
                        const int endLine = std::min(buffer.GetLineCount() - 1, line + pick(0, 2));
                        const int endChar = pick(0, buffer.GetLineLength(endLine));
                        // DeleteText throws on a backward range, so such a pick is skipped. The
                        // loop still counts it, which is how a group can end up with fewer edits
                        // than picked, or none.
                        if (endLine == line && endChar < character) {
                            continue;
                        }
                        buffer.DeleteText(nullptr, line, character, endLine, endChar, 0, true);
                    }
                }
                if (grouped) {
                    buffer.FlushUndoGroup(nullptr);
                }
                if (buffer.GetUndoPosition() == positionBefore) {
                    continue;  // every edit was empty: nothing was recorded
                }
                // Forgets the states after the present position, as the buffer drops its redo
                // tail. It has to come before the push, so that the new state lands at index at +
                // 1.
                states.resize(at + 1);
                ids.resize(at + 1);
                states.push_back(Content(buffer));
                ids.push_back(Ids(buffer));
                ++at;
            }
            ASSERT_EQ(Content(buffer), states[at]) << "run " << run << " step " << step;
            ASSERT_EQ(Ids(buffer), ids[at]) << "run " << run << " step " << step;
            ASSERT_EQ(buffer.CanUndo(), at > 0);
            ASSERT_EQ(buffer.CanRedo(), at + 1 < states.size());
        }
    }
}

// Side state as a counter: its keeper notes a new value on the typed edits it is told to,
// and takes back whatever value Undo and Redo hand it.
class CCounterState final : public CUndoSideState {
public:
    explicit CCounterState(int count) : value(count) {}
    // Constant, because undo entries share these objects. A new count is a new object, and the
    // states already recorded keep their value.
    const int value;
};

class CCounterKeeper final : public IUndoSideStateKeeper {
public:
    // The old object goes into the entry before current is replaced, and the new one is shared by
    // the entry and current. With noteEdits off, the entry is left untouched.
    void OnEditRecorded(UndoEntry& entry) override {
        if (noteEdits) {
            entry.stateBefore = current;
            current = std::make_shared<CCounterState>(current->value + 1);
            entry.stateAfter = current;
        }
    }
    void RestoreSideState(const std::shared_ptr<const CUndoSideState>& state) override {
        // The cast gives null for an empty pointer or another kind of state, and the assertion
        // then fails the test.
        current = std::dynamic_pointer_cast<const CCounterState>(state);
        ASSERT_NE(current, nullptr);
    }
    std::shared_ptr<const CCounterState> current = std::make_shared<CCounterState>(0);
    bool noteEdits = false;
};

// Typed edits mixed with groups of lines replaced at their rows beside side state (as a
// merge's block edits are recorded): at every undo position the text, the line ids and the
// side state are what they were there, and typing never joins such a group.
TEST(TextBufferTest, RowEditsWithSideStateFollowAModelOverRandomEdits) {
    std::mt19937 random(4321);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int run = 0; run < 40; ++run) {
        CTextBuffer buffer;
        Fill(buffer, {u"first\n", u"second\r\n", u"third"});
        CCounterKeeper keeper;
        buffer.SetSideStateKeeper(&keeper);
        std::vector<Lines16> states = {Content(buffer)};
        std::vector<std::vector<int>> ids = {Ids(buffer)};
        std::vector<int> values = {0};
        std::size_t at = 0;
        int nextId = 100000;  // ids a caller gives its lines, apart from the buffer's own
        bool lastWasRowEdit = false;
        for (int step = 0; step < 60; ++step) {
            const int action = pick(0, 9);
            TextPosition position;
            if (action < 2 && at > 0) {
                buffer.Undo(nullptr, position);
                --at;
            } else if (action < 4 && at + 1 < states.size()) {
                buffer.Redo(nullptr, position);
                ++at;
            } else {
                // Actions 4 to 6 are row edits and 7 to 9 typing. An Undo or Redo that was
                // impossible falls through to here with an action below 4, so it becomes a row
                // edit.
                const bool rowEdit = action < 7;
                // Where this step's first entry goes.
                const auto first = static_cast<std::size_t>(buffer.GetUndoPosition());
                if (rowEdit) {
                    buffer.BeginSideStateEdit();
                    // No row need be replaced at all. The model still adds a position for the
                    // step, so the buffer has to record a group even if the counter also keeps its
                    // value.
                    for (int edit = pick(0, 2); edit > 0; --edit) {
                        // A row equal to the line count lies after the last line. There count can
                        // only be 0, and the lines are appended.
                        const int row = pick(0, buffer.GetLineCount());
                        const int count = pick(0, std::min(2, buffer.GetLineCount() - row));
                        std::vector<TextLine> lines(static_cast<std::size_t>(pick(0, 2)));
                        if (count == buffer.GetLineCount() && lines.empty()) {
                            continue;  // a buffer keeps a line
                        }
                        for (TextLine& line : lines) {
                            // The digit comes from the id the line is about to get: id 100003
                            // gives "r3\n". The line end length set next counts that "\n".
                            line.chars.assign(u"r" + std::u16string(1, u'0' + nextId % 10) + u"\n");
                            line.lineEndLength = 1;
                            line.lineId = nextId++;
                        }
                        buffer.ReplaceRowsRecorded(row, count, lines, 0);
                    }
                    const auto before = keeper.current;
                    // The test changes the state itself and passes both values to
                    // EndSideStateEdit, so that rows and state are undone together. Half the time
                    // the new object holds the old value.
                    keeper.current = std::make_shared<CCounterState>(before->value + pick(0, 1));
                    buffer.EndSideStateEdit(before, keeper.current, 0);
                } else {
                    keeper.noteEdits = pick(0, 1) == 0;
                    // A typing run, which joins the typing group before it.
                    buffer.BeginUndoGroup(true);
                    const int line = pick(0, buffer.GetLineCount() - 1);
                    TextPosition end;
                    // The typed text is not empty, so an entry exists at index first for the check
                    // below.
                    buffer.InsertText(nullptr, line, pick(0, buffer.GetLineLength(line)), u"t\n",
                                      end, 0, true);
                    buffer.FlushUndoGroup(nullptr);
                }
                // An entry without the start flag was added to the group before it.
                const bool joined = (buffer.GetUndoEntries()[first].flags & kUndoGroupStart) == 0;
                if (lastWasRowEdit || rowEdit) {
                    ASSERT_FALSE(joined) << "run " << run << " step " << step;
                }
                // Undo and Redo leave this alone: it tells of the last edit recorded, not of the
                // group before the present position.
                lastWasRowEdit = rowEdit;
                states.resize(at + 1);
                ids.resize(at + 1);
                values.resize(at + 1);
                // A new group is a new position in the model. A joined edit instead overwrites the
                // state at the present position, since one Undo now takes back the whole longer
                // group and lands on the state before it.
                if (!joined) {
                    states.emplace_back();
                    ids.emplace_back();
                    values.emplace_back();
                    ++at;
                }
                states[at] = Content(buffer);
                ids[at] = Ids(buffer);
                values[at] = keeper.current->value;
            }
            ASSERT_EQ(Content(buffer), states[at]) << "run " << run << " step " << step;
            ASSERT_EQ(Ids(buffer), ids[at]) << "run " << run << " step " << step;
            // Values are compared, not objects, so this holds after a restored state as well as
            // after a newly made one.
            ASSERT_EQ(keeper.current->value, values[at]) << "run " << run << " step " << step;
            ASSERT_EQ(buffer.CanUndo(), at > 0);
            ASSERT_EQ(buffer.CanRedo(), at + 1 < states.size());
        }
    }
}

}  // namespace
}  // namespace qst::difftool
