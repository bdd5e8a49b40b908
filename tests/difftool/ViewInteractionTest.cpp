// The text views driven without a display: the caret keys over real and placeholder lines,
// the mouse, scrolling, typing, deleting, indenting, the clipboard and undo in the editing
// view, finding text, and the side and merged views of real comparisons run by the
// application (their colours' blocks, status texts, merge requests and scrolling together).

#include <gtest/gtest.h>

#include "tests/difftool/ViewTestSupport.h"

namespace qst::difftool {
namespace {

using test::BufferLines;
using test::CellPoint;
using test::CFakeViewHost;
using test::FillBuffer;
using test::SizeView;
using Lines = std::vector<std::u16string>;

constexpr KeyModifiers kNone{};
// The first flag is Shift and the second Ctrl. The aggregates are written by position, so swapping
// the two members of KeyModifiers would silently turn word moves into selection moves throughout
// these tests.
constexpr KeyModifiers kShift{true, false};
constexpr KeyModifiers kCtrl{false, true};
constexpr KeyModifiers kCtrlShift{true, true};

// A view over a buffer of its own, 10 rows by 40 columns.
template <typename View>
struct ViewFixture {
    // The host is connected before the view is sized and attached, because attaching already
    // reports scroll bar values: the paging test reads host.vertical straight after construction.
    // The buffer is filled first, so that the view attaches to finished text.
    explicit ViewFixture(const Lines& lines, int mode = kLineEndDos) {
        FillBuffer(buffer, lines, mode);
        view.SetHost(&host);
        SizeView(view, 10, 40);
        view.AttachToBufferAndUpdate(&buffer);
    }
    // Anchor, selection and caret are separate pieces of view state. All three are set to the same
    // place, so that no earlier selection or anchor affects the next key or Shift click.
    void Caret(TextPosition position) {
        view.SetAnchor(position);
        view.SetSelection(position, position);
        view.SetCaretPosition(position);
    }
    // The anchor goes to start and the caret to end, as after dragging forwards. Callers pass
    // start no later than end; a backward selection arises only from what the view itself does
    // with a key or the mouse.
    void Select(TextPosition start, TextPosition end) {
        view.SetAnchor(start);
        view.SetSelection(start, end);
        view.SetCaretPosition(end);
    }
    // Sends one OnChar call per UTF-16 unit. A character outside the basic plane would arrive as
    // two halves, so the texts typed through this helper contain none; u"\r" stands for the Enter
    // key.
    void Type(const std::u16string& text) {
        for (const char16_t c : text) {
            view.OnChar(c);
        }
    }
    // Returns the two ends as GetSelection gives them, in text order, whichever end the caret
    // stands at. Tests that care about the caret's end check GetCaretPosition as well.
    std::pair<TextPosition, TextPosition> Selection() const {
        TextPosition start;
        TextPosition end;
        view.GetSelection(start, end);
        return {start, end};
    }
    // The view holds pointers to the buffer and the host beside it. Members are destroyed in
    // reverse order, so with the view declared last it goes before the objects it points to. For
    // the same reason a fixture must stay where it was built and not be copied.
    CDiffTextBuffer buffer;
    CFakeViewHost host;
    View view;
};

// ---- Caret keys --------------------------------------------------------------------------

TEST(TextViewCaretTest, CursorKeysMoveAndExtendAsTheTableSays) {
    // Positions are written {character, line}, both from zero. The lines hold 10, 7, 12 and 3
    // characters without their line ends, so {10, 0} is the end of the first line and {3, 3} the
    // end of the text.
    const Lines lines = {u"alpha beta\r\n", u"  gamma\r\n", u"delta_x = y;\r\n", u"end"};
    struct Case {
        const char* name;
        TextPosition selStart;
        TextPosition caret;  // the selection runs from selStart to the caret
        ViewKey key;
        KeyModifiers modifiers;
        // After a Shift move expectedSelStart is the end that stayed put, and it may lie behind
        // the caret. After a plain move it equals the caret, which means an empty selection.
        TextPosition expectedCaret;
        TextPosition expectedSelStart;
    };
    // Word moves stop at the start of the next run. On "delta_x = y;" the underscore belongs to
    // the word, so Ctrl+Right from 0 passes seven characters and the space and lands on "=" at 8;
    // from there it passes "=" and a space to "y" at 10. A line end is a stop of its own: from
    // {10, 0} the move goes to {0, 1}, not on to "gamma".
    const Case cases[] = {
        {"right", {0, 0}, {0, 0}, ViewKey::right, kNone, {1, 0}, {1, 0}},
        {"shift right at a line end", {10, 0}, {10, 0}, ViewKey::right, kShift, {0, 1}, {10, 0}},
        {"left at a line start", {0, 1}, {0, 1}, ViewKey::left, kNone, {10, 0}, {10, 0}},
        {"right at the very end", {3, 3}, {3, 3}, ViewKey::right, kNone, {3, 3}, {3, 3}},
        {"left collapses a selection", {2, 0}, {5, 0}, ViewKey::left, kNone, {2, 0}, {2, 0}},
        {"right collapses a selection", {2, 0}, {5, 0}, ViewKey::right, kNone, {5, 0}, {5, 0}},
        {"word right", {0, 0}, {0, 0}, ViewKey::right, kCtrl, {6, 0}, {6, 0}},
        {"word right at a line end", {10, 0}, {10, 0}, ViewKey::right, kCtrl, {0, 1}, {0, 1}},
        {"word right over an identifier", {0, 2}, {0, 2}, ViewKey::right, kCtrl, {8, 2}, {8, 2}},
        {"word right over punctuation", {8, 2}, {8, 2}, ViewKey::right, kCtrl, {10, 2}, {10, 2}},
        {"word right on the last line end", {3, 3}, {3, 3}, ViewKey::right, kCtrl, {3, 3}, {3, 3}},
        {"word left", {6, 0}, {6, 0}, ViewKey::left, kCtrl, {0, 0}, {0, 0}},
        {"word left from the middle", {9, 0}, {9, 0}, ViewKey::left, kCtrl, {6, 0}, {6, 0}},
        {"word left at a line start", {0, 1}, {0, 1}, ViewKey::left, kCtrl, {10, 0}, {10, 0}},
        {"word left at the start", {0, 0}, {0, 0}, ViewKey::left, kCtrl, {0, 0}, {0, 0}},
        {"shift word left", {9, 2}, {9, 2}, ViewKey::left, kCtrlShift, {8, 2}, {9, 2}},
        {"home to the first non-space", {5, 1}, {5, 1}, ViewKey::home, kNone, {2, 1}, {2, 1}},
        {"home again to column 0", {2, 1}, {2, 1}, ViewKey::home, kNone, {0, 1}, {0, 1}},
        {"end", {0, 1}, {0, 1}, ViewKey::end, kNone, {7, 1}, {7, 1}},
        {"shift end", {1, 1}, {1, 1}, ViewKey::end, kShift, {7, 1}, {1, 1}},
        {"ctrl home", {4, 2}, {4, 2}, ViewKey::home, kCtrl, {0, 0}, {0, 0}},
        {"ctrl end", {4, 1}, {4, 1}, ViewKey::end, kCtrl, {3, 3}, {3, 3}},
        {"ctrl shift end", {4, 1}, {4, 1}, ViewKey::end, kCtrlShift, {3, 3}, {4, 1}},
        {"up", {7, 1}, {7, 1}, ViewKey::up, kNone, {7, 0}, {7, 0}},
        // The column is the caret's, kept from before.
        {"up from a selection starts at its start",
         {3, 1},
         {4, 2},
         ViewKey::up,
         kNone,
         {4, 0},
         {4, 0}},
        {"down from a selection starts at its end",
         {3, 1},
         {4, 2},
         ViewKey::down,
         kNone,
         {3, 3},
         {3, 3}},
        {"up on the first line", {4, 0}, {4, 0}, ViewKey::up, kNone, {4, 0}, {4, 0}},
        {"shift down", {1, 0}, {1, 0}, ViewKey::down, kShift, {1, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        // A fresh view for each row of the table keeps the selection and the remembered column of
        // one case from changing the result of the next.
        ViewFixture<CTextView> f(lines);
        f.Select(c.selStart, c.caret);
        // The key counts as handled even where nothing can move, as with Right at the very end or
        // Up on the first line.
        EXPECT_TRUE(f.view.OnKeyDown(c.key, c.modifiers)) << c.name;
        EXPECT_EQ(f.view.GetCaretPosition(), c.expectedCaret) << c.name;
        const auto [start, end] = f.Selection();
        // The table names the fixed end and the caret, but GetSelection answers in text order, so
        // the expected pair is sorted first. For "shift word left" the fixed end is {9, 2} and the
        // caret {8, 2}, which gives {8, 2} to {9, 2}. Equal positions come out the same either
        // way.
        const TextPosition first = PositionBefore(c.expectedSelStart, c.expectedCaret)
                                       ? c.expectedSelStart
                                       : c.expectedCaret;
        const TextPosition last = PositionBefore(c.expectedSelStart, c.expectedCaret)
                                      ? c.expectedCaret
                                      : c.expectedSelStart;
        EXPECT_EQ(start, first) << c.name;
        EXPECT_EQ(end, last) << c.name;
    }
}

TEST(TextViewCaretTest, UpAndDownKeepTheColumnOverShortAndPlaceholderLines) {
    ViewFixture<CTextView> f({u"0123456789\r\n", u"ab\r\n", u"\t0123456789\r\n", u"x"});
    // The line with the tab moves from row 2 to row 4 and "x" to row 5. Rows 2 and 3 have no
    // characters, so the caret can stand there only at character 0.
    f.buffer.InsertGhostLines(2, 2);  // rows 2 and 3 are placeholders
    f.Caret(TextPosition{9, 0});
    f.view.OnKeyDown(ViewKey::down, kNone);
    // Line "ab" ends at character 2, so the caret is held there, but column 9 stays remembered. If
    // the clamped position replaced it, the long line further down would be entered at the wrong
    // place.
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{2, 1}));
    f.view.OnKeyDown(ViewKey::down, kNone);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 2}));
    f.view.OnKeyDown(ViewKey::down, kNone);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 3}));
    // Column 9 after a tab of four columns is character 6.
    f.view.OnKeyDown(ViewKey::down, kNone);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{6, 4}));
    EXPECT_EQ(f.view.GetRememberedColumn(), 9);
    // Both numbers count from one. The line number is the row with placeholders included, 4 + 1,
    // and the column is the screen column with the tab expanded, 9 + 1, not the character index 6.
    EXPECT_EQ(f.view.PositionIndicator(), "Ln 5, Col 10");
    // A move sideways takes the new column.
    f.view.OnKeyDown(ViewKey::left, kNone);
    f.view.OnKeyDown(ViewKey::up, kNone);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 3}));
    f.view.OnKeyDown(ViewKey::up, kNone);
    f.view.OnKeyDown(ViewKey::up, kNone);
    f.view.OnKeyDown(ViewKey::up, kNone);
    // Left went from character 6 to 5 on the tabbed line, which is column 4 + 4 = 8. That column
    // survives the two placeholder rows and the short line on the way up and becomes character 8
    // on the first line.
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{8, 0}));
}

TEST(TextViewCaretTest, SurrogatePairsAndWideCharactersMoveAsOneCharacter) {
    // In UTF-16 units "a" is at 0, the pair at 1 and 2, "b" at 3, the wide character at 4 and "c"
    // at 5. In screen cells the pair and the wide character take two each, so "b" is at cell 3 and
    // "c" at cell 6.
    ViewFixture<CTextView> f({u"a\U0001F600b\u4E2Dc"});
    f.Caret(TextPosition{1, 0});
    f.view.OnKeyDown(ViewKey::right, kNone);
    // One step passes both halves of the pair, from 1 to 3. Stopping at 2 would leave the caret
    // inside a character, where an insertion or deletion would break the pair.
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{3, 0}));
    EXPECT_EQ(f.view.CalculateActualOffset(f.view.GetCaretPosition()), 3);
    f.view.OnKeyDown(ViewKey::right, kNone);
    f.view.OnKeyDown(ViewKey::right, kNone);
    // Two more steps pass "b" and the wide character to unit 5, whose cell is 6. Units and cells
    // differ from here on, which is why position and offset are compared separately.
    EXPECT_EQ(f.view.CalculateActualOffset(f.view.GetCaretPosition()), 6);
    f.view.OnKeyDown(ViewKey::left, kNone);
    f.view.OnKeyDown(ViewKey::left, kNone);
    f.view.OnKeyDown(ViewKey::left, kNone);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{1, 0}));
    // The caret stands after the wide character's two cells.
    f.Caret(TextPosition{5, 0});
    // Text begins 20 units from the left edge, after the margin, so the caret's x is the margin
    // plus six cells. Using the unit index 5 would draw it inside the wide character.
    EXPECT_EQ(f.host.caretX, 20 + 6 * test::kTestCharWidth);
}

TEST(TextViewCaretTest, PagesAndScrollBarsMoveByAPageLessOne) {
    Lines lines;
    for (int line = 0; line < 30; ++line) {
        lines.push_back(u"line\r\n");
    }
    ViewFixture<CTextView> f(lines);
    EXPECT_EQ(f.host.vertical.page, 10);
    // The maximum is the index of the last row, 30 - 1, not the number of rows.
    EXPECT_EQ(f.host.vertical.maximum, 29);
    f.view.OnKeyDown(ViewKey::pageDown, kNone);
    // Ten rows fit, and a page moves by nine, so the last row seen before is the first one after.
    // The caret moves by the same nine rows.
    EXPECT_EQ(f.view.GetTopLine(), 9);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 9}));
    f.view.OnKeyDown(ViewKey::pageUp, kShift);
    EXPECT_EQ(f.view.GetTopLine(), 0);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 0}));
    // Scroll bar and wheel move the view and leave the caret on row 0, even when that row is out
    // of sight.
    f.view.OnVScroll(ScrollCode::pageDown, 0);
    EXPECT_EQ(f.view.GetTopLine(), 9);
    EXPECT_EQ(f.host.vertical.position, 9);
    f.view.OnVScroll(ScrollCode::lineDown, 0);
    EXPECT_EQ(f.view.GetTopLine(), 10);
    f.view.OnVScroll(ScrollCode::thumbTrack, 15);
    EXPECT_EQ(f.view.GetTopLine(), 15);
    f.view.OnMouseWheel(120);
    // One wheel step of 120 scrolls three rows, and a positive value goes towards the top: 15 - 3
    // = 12. The next call asks for 30 rows down and is held at 30 rows of text - 10 visible = 20.
    EXPECT_EQ(f.view.GetTopLine(), 12);
    f.view.OnMouseWheel(-1200);
    EXPECT_EQ(f.view.GetTopLine(), 20);  // not past the last page
    // Ctrl with an arrow scrolls by a row without touching the caret, so the caret is still on row
    // 0 while the view begins at row 19.
    f.view.OnKeyDown(ViewKey::up, kCtrl);
    EXPECT_EQ(f.view.GetTopLine(), 19);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 0}));
    // Down first goes to the selection's end (row 9), then one row: back into view.
    f.view.OnKeyDown(ViewKey::down, kNone);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 10}));
    // Row 10 lies above the view, which began at row 19, so the view scrolls up just far enough to
    // make it the first row.
    EXPECT_EQ(f.view.GetTopLine(), 10);
}

TEST(TextViewCaretTest, LongLinesScrollSidewaysToKeepTheCaretAndMatchesInView) {
    ViewFixture<CTextView> f({std::u16string(100, u'x') + u"\r\n", u"short"});
    EXPECT_EQ(f.host.horizontal.page, 40);
    // The range is the longest line plus one page, 100 + 40, which leaves room to scroll beyond
    // the line's end.
    EXPECT_EQ(f.host.horizontal.maximum, 140);
    f.view.OnKeyDown(ViewKey::end, kNone);
    // The caret at column 100 is brought into view with ten columns to spare on its right: the
    // view begins at column 70 and is 40 wide.
    EXPECT_EQ(f.view.GetOffsetChar(), 100 - 40 + 10);
    // A row gives only the characters on screen.
    const RowPaint row = f.view.DescribeRow(0);
    ASSERT_EQ(row.runs.size(), 1u);
    EXPECT_EQ(row.runs[0].text.columns.front(), 70);
    EXPECT_EQ(row.runs[0].text.text.size(), 30u);
    f.view.OnKeyDown(ViewKey::home, kNone);
    EXPECT_EQ(f.view.GetOffsetChar(), 0);
    // A range right of the view is placed with five columns before it.
    f.view.EnsureRangeVisible(TextPosition{60, 0}, TextPosition{64, 0});
    // From offset 29 the view shows columns 29 to 68. The range's end, 64, stands at view column
    // 35, so five columns remain to the right of it.
    EXPECT_EQ(f.view.GetOffsetChar(), 64 - 40 + 5);
    f.view.EnsureRangeVisible(TextPosition{2, 0}, TextPosition{4, 0});
    EXPECT_EQ(f.view.GetOffsetChar(), 0);
}

// ---- Mouse -------------------------------------------------------------------------------

TEST(TextViewMouseTest, ClicksSelectCharactersWordsAndLines) {
    ViewFixture<CTextView> f({u"one two three\r\n", u"four five\r\n", u"six"});
    // The right half of a character lands after it.
    f.view.OnLButtonDown(ViewPoint{20 + 2 * 5 + 3, 5}, kNone);
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{3, 0}));
    // The press captures the mouse and starts the timer, so a drag that leaves the pane still
    // reaches the view and keeps scrolling. The release must end both.
    EXPECT_TRUE(f.host.captured);
    EXPECT_TRUE(f.host.timer);
    f.view.OnMouseMove(CellPoint(f.view, 2, 1));
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{3, 0}, TextPosition{2, 1}));
    f.view.OnLButtonUp(CellPoint(f.view, 2, 1));
    EXPECT_FALSE(f.host.captured);
    EXPECT_FALSE(f.host.timer);

    // Shift extends from the anchor.
    f.view.OnLButtonDown(CellPoint(f.view, 1, 2), kShift);
    f.view.OnLButtonUp(CellPoint(f.view, 1, 2));
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{3, 0}, TextPosition{1, 2}));

    // A click in the margin selects the line; dragging in the margin adds whole lines.
    f.view.OnLButtonDown(ViewPoint{5, 15}, kNone);
    // A whole line runs to the start of the next one and so includes its line end. The last line
    // has no successor, so dragging onto it ends at {3, 2}, after "six".
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 1}, TextPosition{0, 2}));
    f.view.OnMouseMove(ViewPoint{5, 25});
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 1}, TextPosition{3, 2}));
    f.view.OnMouseMove(ViewPoint{5, 5});
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 0}, TextPosition{0, 2}));
    f.view.OnLButtonUp(ViewPoint{5, 5});

    // Ctrl selects by words; so does a double click.
    f.Caret(TextPosition{0, 2});
    f.view.OnLButtonDown(CellPoint(f.view, 5, 0), kCtrl);
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{4, 0}, TextPosition{7, 0}));
    f.view.OnMouseMove(CellPoint(f.view, 9, 0));
    // The word first hit, 4 to 7, stays whole while the other end snaps to the word under the
    // pointer, "three", which ends at 13.
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{4, 0}, TextPosition{13, 0}));
    f.view.OnLButtonUp(CellPoint(f.view, 9, 0));
    f.view.OnLButtonDblClk(CellPoint(f.view, 6, 1));
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{5, 1}, TextPosition{9, 1}));
    f.view.OnLButtonUp(CellPoint(f.view, 6, 1));

    // Ctrl in the margin selects everything.
    f.view.OnLButtonDown(ViewPoint{2, 2}, kCtrl);
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 0}, TextPosition{3, 2}));
    f.view.OnLButtonUp(ViewPoint{2, 2});

    // A right click outside the selection moves the caret there and clears it; inside it
    // keeps it.
    f.Select(TextPosition{0, 0}, TextPosition{3, 0});
    f.view.OnRButtonDown(CellPoint(f.view, 1, 1));
    f.view.OnRButtonUp();
    EXPECT_FALSE(f.view.IsSelection());
    f.Select(TextPosition{0, 0}, TextPosition{3, 0});
    f.view.OnRButtonDown(CellPoint(f.view, 1, 0));
    f.view.OnRButtonUp();
    EXPECT_TRUE(f.view.IsSelection());
    // The arrow shows that a press on selected text can drag it. Over unselected text the I-beam
    // shows, and in the margin the view leaves the cursor as it is.
    EXPECT_EQ(f.view.CursorAt(CellPoint(f.view, 1, 0)), CursorShape::arrow);
    EXPECT_EQ(f.view.CursorAt(CellPoint(f.view, 1, 2)), CursorShape::iBeam);
    EXPECT_EQ(f.view.CursorAt(ViewPoint{3, 3}), CursorShape::keep);
}

TEST(TextViewMouseTest, TheSelectionTimerScrollsTowardsThePointer) {
    Lines lines;
    for (int line = 0; line < 50; ++line) {
        lines.push_back(u"row\r\n");
    }
    ViewFixture<CTextView> f(lines);
    f.view.OnLButtonDown(CellPoint(f.view, 0, 5), kNone);
    // The pane is ten rows of 10, so it ends at y = 100. The speed grows with the distance: 5
    // below the edge scrolls one row, 25 below scrolls three, from 1 to 4, and 3 above the top
    // scrolls one row back.
    f.view.OnSelectionTimer(ViewPoint{30, 105});
    EXPECT_EQ(f.view.GetTopLine(), 1);
    f.view.OnSelectionTimer(ViewPoint{30, 125});
    EXPECT_EQ(f.view.GetTopLine(), 4);
    // The caret follows the pointer, below the visible rows.
    EXPECT_EQ(f.view.GetCaretPosition().line, 16);
    f.view.OnSelectionTimer(ViewPoint{30, -3});
    EXPECT_EQ(f.view.GetTopLine(), 3);
    f.view.OnLButtonUp(ViewPoint{30, -3});
    // After the release a late timer tick must do nothing, however far outside the pointer is.
    f.view.OnSelectionTimer(ViewPoint{30, 500});
    EXPECT_EQ(f.view.GetTopLine(), 3);
}

TEST(TextViewMouseTest, DraggingTheSelectionOutCopiesOrMovesIt) {
    ViewFixture<CEditTextView> f({u"keep move keep"});
    f.Select(TextPosition{5, 0}, TextPosition{10, 0});
    // The fake host returns this value as the outcome of the drag, so it has to be set before the
    // mouse move that starts one. A move makes the view delete the dragged text itself.
    f.host.dragResult = kDropEffectMove;
    // A press inside the selection must leave it alone, because the view cannot yet tell a drag
    // from a click. The next mouse move decides for a drag; a release without a move decides for a
    // click.
    f.view.OnLButtonDown(CellPoint(f.view, 6, 0), kNone);
    f.view.OnMouseMove(CellPoint(f.view, 8, 0));
    EXPECT_EQ(f.host.dragged, u"move ");
    EXPECT_EQ(BufferLines(f.buffer), Lines{u"keep keep"});
    f.view.OnLButtonUp(CellPoint(f.view, 8, 0));

    // A drag that only copied leaves the text; one that never started puts the caret down.
    f.Select(TextPosition{0, 0}, TextPosition{4, 0});
    f.host.dragResult = kDropEffectCopy;
    f.view.OnLButtonDown(CellPoint(f.view, 1, 0), kNone);
    f.view.OnMouseMove(CellPoint(f.view, 2, 0));
    EXPECT_EQ(BufferLines(f.buffer), Lines{u"keep keep"});
    f.view.OnLButtonUp(CellPoint(f.view, 2, 0));
    f.Select(TextPosition{0, 0}, TextPosition{4, 0});
    f.view.OnLButtonDown(CellPoint(f.view, 1, 0), kNone);
    f.view.OnLButtonUp(CellPoint(f.view, 1, 0));
    EXPECT_FALSE(f.view.IsSelection());
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{1, 0}));
}

// ---- Editing -----------------------------------------------------------------------------

TEST(EditTextViewTest, TypingRunsAreUndoneTogetherAndOtherCommandsEndThem) {
    ViewFixture<CEditTextView> f({u"x"});
    f.Type(u"abc");
    EXPECT_EQ(BufferLines(f.buffer), Lines{u"abcx"});
    // Three typed characters form one undo group, so a single undo removes "abc" and a single redo
    // brings all of it back.
    f.view.OnKeyDown(ViewKey::letterZ, kCtrl);
    EXPECT_EQ(BufferLines(f.buffer), Lines{u"x"});
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{1, 0}));
    f.view.OnKeyDown(ViewKey::letterY, kCtrl);
    EXPECT_EQ(BufferLines(f.buffer), Lines{u"abcx"});

    ViewFixture<CEditTextView> g({u""});
    g.Type(u"ab");
    // The caret move between the two runs closes the first group. One undo then takes out "c"
    // alone, although all three characters were typed without another edit between them.
    g.view.OnKeyDown(ViewKey::left, kNone);
    g.Type(u"c");
    EXPECT_EQ(BufferLines(g.buffer), Lines{u"acb"});
    g.view.OnKeyDown(ViewKey::letterZ, kCtrl);
    EXPECT_EQ(BufferLines(g.buffer), Lines{u"ab"});

    // After an undo, typing starts a group of its own and never joins an older one.
    ViewFixture<CEditTextView> h({u""});
    h.Type(u"x");
    // The caret is already at the end of the text, so this key moves nothing, yet it still ends
    // the typing run: "x" and "yz" become separate groups.
    h.view.OnKeyDown(ViewKey::right, kNone);
    h.Type(u"yz");
    h.view.OnKeyDown(ViewKey::letterZ, kCtrl);
    h.Type(u"w");
    h.view.OnKeyDown(ViewKey::letterZ, kCtrl);
    EXPECT_EQ(BufferLines(h.buffer), Lines{u"x"});
    // With "yz" and "w" undone, "x" is still a change against the starting text, so the flag stays
    // set. Undoing that as well brings the buffer back to its starting state and clears it.
    EXPECT_TRUE(h.buffer.IsModified());
    h.view.OnKeyDown(ViewKey::letterZ, kCtrl);
    EXPECT_EQ(BufferLines(h.buffer), Lines{u""});
    EXPECT_FALSE(h.buffer.IsModified());
}

TEST(EditTextViewTest, EditsChangeTheBufferAsTheTableSays) {
    struct Case {
        const char* name;
        Lines before;
        // Equal selStart and caret mean that nothing is selected.
        TextPosition selStart;
        TextPosition caret;
        std::function<void(ViewFixture<CEditTextView>&)> act;
        Lines after;
        TextPosition caretAfter;
    };
    // The helpers return functions that run later, once a view exists for the case. They capture
    // by value, because the arguments are gone by the time the function is called.
    const auto key = [](ViewKey k, KeyModifiers m = kNone) {
        return [k, m](ViewFixture<CEditTextView>& f) { f.view.OnKeyDown(k, m); };
    };
    const auto type = [](std::u16string text, bool overwrite = false) {
        return [text, overwrite](ViewFixture<CEditTextView>& f) {
            f.view.SetOverwriteMode(overwrite);
            f.Type(text);
        };
    };
    // Word deletion is not symmetric. In "alpha beta gamma", Ctrl+Delete at 6 removes "beta " up
    // to the next word and leaves one space; Ctrl+Backspace at 10 removes "beta" back to its start
    // and leaves both. Indenting skips a last line selected only up to column 0. Otherwise it
    // leaves the caret at the end of the last selected line, such as {2, 1} after "\tb" and {4, 3}
    // after "none".
    const Case cases[] = {
        {"typing replaces the selection",
         {u"abcdef"},
         {1, 0},
         {4, 0},
         type(u"X"),
         {u"aXef"},
         {2, 0}},
        {"overwrite replaces the character under the caret",
         {u"abc"},
         {1, 0},
         {1, 0},
         type(u"X", true),
         {u"aXc"},
         {2, 0}},
        {"overwrite at a line end appends",
         {u"ab\r\n", u"c"},
         {2, 0},
         {2, 0},
         type(u"X", true),
         {u"abX\r\n", u"c"},
         {3, 0}},
        {"enter splits the line",
         {u"abcd"},
         {2, 0},
         {2, 0},
         type(u"\r"),
         {u"ab\r\n", u"cd"},
         {0, 1}},
        {"enter in overwrite mode only moves",
         {u"ab\r\n", u"cd"},
         {1, 0},
         {1, 0},
         type(u"\r", true),
         {u"ab\r\n", u"cd"},
         {0, 1}},
        {"enter in overwrite mode on the last line splits it",
         {u"ab\r\n", u"cd"},
         {1, 1},
         {1, 1},
         type(u"\r", true),
         {u"ab\r\n", u"c\r\n", u"d"},
         {0, 2}},
        {"control characters are not typed",
         {u"ab"},
         {1, 0},
         {1, 0},
         type(u"\x07\x1b"),
         {u"ab"},
         {1, 0}},
        {"backspace joins a line to the one before",
         {u"a\r\n", u"b\r\n", u"c"},
         {0, 2},
         {0, 2},
         key(ViewKey::back),
         {u"a\r\n", u"bc"},
         {1, 1}},
        {"backspace at the start does nothing",
         {u"ab"},
         {0, 0},
         {0, 0},
         key(ViewKey::back),
         {u"ab"},
         {0, 0}},
        {"backspace removes a whole pair",
         {u"a\U0001F600"},
         {3, 0},
         {3, 0},
         key(ViewKey::back),
         {u"a"},
         {1, 0}},
        {"delete at the end of the last line does nothing",
         {u"a\r\n", u"bc"},
         {2, 1},
         {2, 1},
         key(ViewKey::del),
         {u"a\r\n", u"bc"},
         {2, 1}},
        {"delete at a line end joins the next line",
         {u"a\r\n", u"bc"},
         {1, 0},
         {1, 0},
         key(ViewKey::del),
         {u"abc"},
         {1, 0}},
        {"delete removes the selection",
         {u"abcdef"},
         {1, 0},
         {3, 0},
         key(ViewKey::del),
         {u"adef"},
         {1, 0}},
        {"word delete",
         {u"alpha beta gamma"},
         {6, 0},
         {6, 0},
         key(ViewKey::del, kCtrl),
         {u"alpha gamma"},
         {6, 0}},
        {"word backspace",
         {u"alpha beta gamma"},
         {10, 0},
         {10, 0},
         key(ViewKey::back, kCtrl),
         {u"alpha  gamma"},
         {6, 0}},
        {"tab inserts a tab", {u"ab"}, {1, 0}, {1, 0}, key(ViewKey::tab), {u"a\tb"}, {2, 0}},
        {"tab in overwrite mode moves to the next stop",
         {u"abcdefgh"},
         {1, 0},
         {1, 0},
         [](ViewFixture<CEditTextView>& f) {
             // In overwrite mode Tab is a caret move: from column 1 it goes to the next multiple
             // of four and leaves the text as it was.
             f.view.SetOverwriteMode(true);
             f.view.OnKeyDown(ViewKey::tab, kNone);
         },
         {u"abcdefgh"},
         {4, 0}},
        {"tab indents lines 2 to 4 of a selection ending at column 0 of line 5",
         {u"0\r\n", u"1\r\n", u"22\r\n", u"3\r\n", u"4\r\n", u"5"},
         {1, 2},
         {0, 5},
         key(ViewKey::tab),
         {u"0\r\n", u"1\r\n", u"\t22\r\n", u"\t3\r\n", u"\t4\r\n", u"5"},
         {0, 5}},
        {"tab indents through the last line",
         {u"a\r\n", u"b"},
         {0, 0},
         {1, 1},
         key(ViewKey::tab),
         {u"\ta\r\n", u"\tb"},
         {2, 1}},
        {"shift tab takes four of six spaces, and two spaces with their tab",
         {u"      six\r\n", u"  \ttab\r\n", u"\tone\r\n", u"none"},
         {0, 0},
         {2, 3},
         key(ViewKey::tab, kShift),
         {u"  six\r\n", u"tab\r\n", u"one\r\n", u"none"},
         {4, 3}},
        {"shift tab without a selection moves to the stop before",
         {u"abcdefghij"},
         {6, 0},
         {6, 0},
         key(ViewKey::tab, kShift),
         {u"abcdefghij"},
         {4, 0}},
        {"shift tab on a stop moves a whole tab back",
         {u"abcdefghij"},
         {8, 0},
         {8, 0},
         key(ViewKey::tab, kShift),
         {u"abcdefghij"},
         {4, 0}},
    };
    for (const Case& c : cases) {
        ViewFixture<CEditTextView> f(c.before);
        f.Select(c.selStart, c.caret);
        c.act(f);
        EXPECT_EQ(BufferLines(f.buffer), c.after) << c.name;
        EXPECT_EQ(f.view.GetCaretPosition(), c.caretAfter) << c.name;
        // Every edit is undone at once.
        if (BufferLines(f.buffer) != c.before) {
            // One undo must bring back the whole text, including an indent that touched three
            // lines or typing that first deleted a selection. Cases that changed nothing are left
            // out, as there is nothing to undo.
            f.view.OnKeyDown(ViewKey::letterZ, kCtrl);
            EXPECT_EQ(BufferLines(f.buffer), c.before) << c.name << " undone";
        }
    }
}

TEST(EditTextViewTest, EnterTypesTheBuffersOwnLineBreak) {
    // The buffer's mode decides what Enter inserts. Typing "\r" into a Unix buffer therefore gives
    // "\n", and the carriage return itself never reaches the text.
    ViewFixture<CEditTextView> unix({u"ab\n", u"c"}, kLineEndUnix);
    unix.Caret(TextPosition{1, 0});
    unix.Type(u"\r");
    EXPECT_EQ(BufferLines(unix.buffer), (Lines{u"a\n", u"b\n", u"c"}));
}

// A merge's result keeps each line's own line end; the lines made in it end as its new lines
// do: those Enter types, and pasted ones, whatever the clipboard's text ended them with. The
// status bar shows that line end.
TEST(EditTextViewTest, LinesTypedOrPastedIntoAMergeResultEndAsItsNewLines) {
    const struct {
        int mode;
        std::u16string lineEnd;
        const char* shown;
    } cases[] = {
        {kLineEndUnix, u"\n", "UNIX"}, {kLineEndDos, u"\r\n", "DOS"}, {kLineEndMac, u"\r", "MAC"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ViewFixture<CEditTextView> f({u"ab\r\n", u"c\n", u""}, kLineEndKeep);
        // In the keep mode the buffer has no single line end of its own, so the ending for new
        // lines is set separately. The indicator reports that setting, not the mixed ends already
        // in the text.
        f.buffer.SetNewLineEndMode(c.mode);
        EXPECT_EQ(f.view.LineEndModeIndicator(), c.shown);
        f.Caret(TextPosition{1, 0});
        f.Type(u"\r");
        // The clipboard text uses all three kinds of line end at once, so copying any of them
        // through unchanged would show in at least two of the three cases.
        f.host.clipboard = u"x\r\ny\rz\n";
        f.Caret(TextPosition{0, 2});
        f.view.OnKeyDown(ViewKey::letterV, kCtrl);
        // Splitting "ab\r\n" gives the new ending to "a", while "b" keeps the "\r\n" that was
        // already there. "c\n" keeps its own end too, although text was pasted in front of it.
        EXPECT_EQ(BufferLines(f.buffer), (Lines{u"a" + c.lineEnd, u"b\r\n", u"x" + c.lineEnd,
                                                u"y" + c.lineEnd, u"z" + c.lineEnd, u"c\n", u""}));
    }
}

TEST(EditTextViewTest, CutPasteAndTheReadOnlyBufferThatRefusesThem) {
    ViewFixture<CEditTextView> f({u"one\r\n", u"two\r\n", u"three"});
    f.Select(TextPosition{1, 0}, TextPosition{2, 1});
    f.view.OnKeyDown(ViewKey::letterX, kCtrl);
    EXPECT_EQ(f.host.clipboard, u"ne\r\ntw");
    EXPECT_EQ(BufferLines(f.buffer), (Lines{u"oo\r\n", u"three"}));
    f.Caret(TextPosition{2, 1});
    f.view.OnKeyDown(ViewKey::letterV, kCtrl);
    // The paste splits "three" at 2: "th" takes "ne\r\n" and "tw" goes in front of "ree". The
    // caret ends after the pasted text, at {2, 2}, and one undo removes both lines' changes.
    EXPECT_EQ(BufferLines(f.buffer), (Lines{u"oo\r\n", u"thne\r\n", u"twree"}));
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{2, 2}));
    f.view.OnKeyDown(ViewKey::letterZ, kCtrl);
    EXPECT_EQ(BufferLines(f.buffer), (Lines{u"oo\r\n", u"three"}));

    f.buffer.SetReadOnly(true);
    f.Select(TextPosition{0, 0}, TextPosition{2, 0});
    // A known text on the clipboard shows whether the refused cut still wrote to it. A cut that
    // copied but could not delete would replace "zz" with "oo".
    f.host.clipboard = u"zz";
    f.view.OnKeyDown(ViewKey::letterX, kCtrl);
    f.view.OnKeyDown(ViewKey::letterV, kCtrl);
    f.Type(u"q");
    f.view.OnKeyDown(ViewKey::del, kNone);
    EXPECT_EQ(BufferLines(f.buffer), (Lines{u"oo\r\n", u"three"}));
    EXPECT_EQ(f.host.clipboard, u"zz");
}

TEST(EditTextViewTest, CopyingNeverChangesTheBufferOrItsModifiedFlag) {
    // A middle line without a line end (as a merge can leave one) and a placeholder line.
    CDiffTextBuffer buffer;
    // The buffer is built line by line so that "middle" can be stored with no line end although
    // another line follows it.
    buffer.Init(kLineEndDos);
    buffer.InsertLine(u"first\r\n");
    buffer.InsertLine(u"middle");
    buffer.InsertLine(u"last");
    buffer.InsertGhostLines(2, 1);
    buffer.RebuildRealLineMap();
    const Lines before = BufferLines(buffer);
    CFakeViewHost host;
    CEditTextView view;
    view.SetHost(&host);
    SizeView(view, 10, 40);
    view.AttachToBufferAndUpdate(&buffer);
    view.OnKeyDown(ViewKey::letterA, kCtrl);
    view.OnKeyDown(ViewKey::letterC, kCtrl);
    // The missing break after "middle" is added in the copied text, in the buffer's DOS form, and
    // the placeholder row adds nothing.
    EXPECT_EQ(host.clipboard, u"first\r\nmiddle\r\nlast");
    // Copying twice shows that the first copy did not write the added break into the buffer. The
    // missing modified flag and the empty undo list confirm it.
    view.OnKeyDown(ViewKey::letterC, kCtrl);
    EXPECT_EQ(host.clipboard, u"first\r\nmiddle\r\nlast");
    EXPECT_EQ(BufferLines(buffer), before);
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_FALSE(buffer.CanUndo());
}

TEST(EditTextViewTest, AnotherViewsEditsMoveThisViewsCaretAndUndoKeepsItInTheText) {
    CDiffTextBuffer buffer;
    FillBuffer(buffer, {u"aaa\r\n", u"bbb\r\n", u"ccc"});
    CFakeViewHost hostA;
    CFakeViewHost hostB;
    CEditTextView a;
    CEditTextView b;
    a.SetHost(&hostA);
    b.SetHost(&hostB);
    for (CEditTextView* view : {&a, &b}) {
        SizeView(*view, 10, 40);
        view->AttachToBufferAndUpdate(&buffer);
    }
    // The second view's caret is put below the place of the edit, because only text inserted or
    // removed above it shifts its row.
    b.SetAnchor(TextPosition{1, 2});
    b.SetCaretPosition(TextPosition{1, 2});
    a.SetCaretPosition(TextPosition{0, 0});
    a.OnChar(U'\r');
    a.OnChar(U'\r');
    EXPECT_EQ(b.GetCaretPosition(), (TextPosition{1, 4}));
    a.OnKeyDown(ViewKey::letterZ, kCtrl);
    a.OnKeyDown(ViewKey::letterZ, kCtrl);
    EXPECT_EQ(buffer.GetLineCount(), 3);
    // Undo shrinks the text to rows 0 to 2 again. The caret must not be left on row 4, which no
    // longer exists; its exact row is left open.
    EXPECT_LE(b.GetCaretPosition().line, 2);
}

// ---- Finding -----------------------------------------------------------------------------

struct FindCase {
    // The fields at and length are compared only when found is true, so failing cases leave them
    // empty.
    const char* name;
    std::u16string what;
    int flags;
    TextPosition start;
    bool wrap;
    bool found;
    TextPosition at;
    int length;
};

TEST(TextViewFindTest, FindsTextWordsAndPatternsInBothDirections) {
    const Lines lines = {u"concatenate cat Cat\r\n", u"x1 x2 x3 x4\r\n", u"the end\r\n",
                         u"start 123 abc\r\n", u"last line"};
    // A line end counts as one character in a match, whatever is stored: "end\nstart" has length 3
    // + 1 + 5 = 9, and the pattern over two line ends 3 + 1 + 13 + 1 + 4 = 22. An upward search
    // takes matches that begin before the start position, so from {6, 1} the "x" at 6 is passed
    // over for the one at 3.
    const FindCase cases[] = {
        {"plain text", u"cat", 0, {0, 0}, false, true, {3, 0}, 3},
        {"whole word skips the part of a longer word",
         u"cat",
         kFindWholeWord | kFindMatchCase,
         {0, 0},
         false,
         true,
         {12, 0},
         3},
        {"ignoring case", u"CAT", kFindWholeWord, {13, 0}, false, true, {16, 0}, 3},
        {"matching case", u"CAT", kFindMatchCase, {0, 0}, false, false, {}, 0},
        {"from the caret on", u"x", 0, {4, 1}, false, true, {6, 1}, 1},
        {"upwards, left of the caret first",
         u"x",
         kFindDirectionUp,
         {7, 1},
         false,
         true,
         {6, 1},
         1},
        {"upwards, before the start", u"x", kFindDirectionUp, {6, 1}, false, true, {3, 1}, 1},
        {"upwards to earlier lines",
         u"cat",
         kFindDirectionUp | kFindMatchCase,
         {0, 2},
         false,
         true,
         {12, 0},
         3},
        {"down to the end without wrapping", u"concat", 0, {1, 0}, false, false, {}, 0},
        {"wrapping around", u"concat", 0, {1, 0}, true, true, {0, 0}, 6},
        {"upwards wrapping from the top", u"line", kFindDirectionUp, {0, 0}, true, true, {5, 4}, 4},
        {"a pattern", u"x[2-3]", kFindRegExp, {0, 0}, false, true, {3, 1}, 2},
        {"digits ignoring case", u"\\d+", kFindRegExp, {0, 3}, false, true, {6, 3}, 3},
        {"words ignoring case", u"\\w+", kFindRegExp, {5, 3}, false, true, {6, 3}, 3},
        {"spaces ignoring case", u"\\s", kFindRegExp, {0, 2}, false, true, {3, 2}, 1},
        {"letters ignoring case match either case",
         u"c[a]t",
         kFindRegExp,
         {13, 0},
         false,
         true,
         {16, 0},
         3},
        {"a pattern over a line end", u"end\\nstart", kFindRegExp, {0, 0}, false, true, {4, 2}, 9},
        {"a pattern over two line ends",
         u"end\\n.*\\nlast",
         kFindRegExp,
         {0, 0},
         false,
         true,
         {4, 2},
         22},
        {"upwards over a line end",
         u"end\\nstart",
         kFindRegExp | kFindDirectionUp,
         {3, 4},
         false,
         true,
         {4, 2},
         9},
        {"an escaped backslash before n is no line end",
         u"a\\\\n",
         kFindRegExp,
         {0, 0},
         false,
         false,
         {},
         0},
        {"a bad pattern finds nothing", u"x[", kFindRegExp, {0, 0}, false, false, {}, 0},
    };
    for (const FindCase& c : cases) {
        ViewFixture<CTextView> f(lines);
        TextPosition at;
        EXPECT_EQ(f.view.FindText(c.what, c.start, c.flags, c.wrap, at), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(at, c.at) << c.name;
            EXPECT_EQ(f.view.GetLastMatchLength(), c.length) << c.name;
        }
    }
    // A block ends the search.
    ViewFixture<CTextView> f(lines);
    TextPosition at;
    // "start" stands on row 3, beyond the block's end at {5, 2}. In the second call the block is
    // empty, and even with wrapping allowed the search must not leave it.
    EXPECT_FALSE(f.view.FindTextInBlock(u"start", TextPosition{}, TextPosition{},
                                        TextPosition{5, 2}, 0, false, at));
    EXPECT_FALSE(f.view.FindTextInBlock(u"x", TextPosition{}, TextPosition{2, 1},
                                        TextPosition{2, 1}, 0, true, at));
}

TEST(TextViewFindTest, FindNextSelectsEachMatchAndSaysWhenThereIsNone) {
    // The find history is shared and lives outside the view. It is emptied first, because a text
    // left there would enable the command, and emptied again at the end for the tests that follow.
    CFindHistory::SetText(kFindHistoryKey, u"");
    ViewFixture<CTextView> f({u"a b a\r\n", u"end\r\n", u"stop a"});
    EXPECT_FALSE(f.view.QueryCommand(kCmdFindNext).enabled);
    f.view.AcceptFind(u"a", kFindMatchCase);
    EXPECT_TRUE(f.view.QueryCommand(kCmdFindNext).enabled);
    EXPECT_TRUE(f.view.OnKeyDown(ViewKey::f3, kNone));
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 0}, TextPosition{1, 0}));
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{1, 0}));
    f.view.OnKeyDown(ViewKey::f3, kNone);
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{4, 0}, TextPosition{5, 0}));
    f.view.OnKeyDown(ViewKey::f3, kNone);
    // The third press reaches the "a" on the last line, at {5, 2}, and the fourth wraps round to
    // the first match.
    f.view.OnKeyDown(ViewKey::f3, kNone);
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 0}, TextPosition{1, 0}));

    // Upwards from a selection starts at its start, and the caret goes to the match's start.
    f.view.AcceptFind(u"a", kFindDirectionUp);
    // With this match selected, the upward search has to begin at 4. Beginning at the caret, 5,
    // would find the selected match again and never get on.
    f.Select(TextPosition{4, 0}, TextPosition{5, 0});
    f.view.FindNext();
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 0}, TextPosition{1, 0}));
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{0, 0}));

    // A match over a line end is selected with the line end.
    f.view.AcceptFind(u"end\\nst", kFindRegExp);
    f.Caret(TextPosition{});
    f.view.FindNext();
    // The selection starts at "end" on row 1 and stops after "st" on row 2. Its end is worked out
    // across the line break, not by adding the match length to the start character.
    EXPECT_EQ(f.Selection(), std::make_pair(TextPosition{0, 1}, TextPosition{2, 2}));

    f.view.AcceptFind(u"zzz", 0);
    EXPECT_FALSE(f.view.FindNext());
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "Cannot find string \"zzz\"!");

    // A view that forgot its search (a new text) uses the dialog's last text.
    f.view.ResetView();
    EXPECT_FALSE(f.view.QueryCommand(kCmdFindNext).enabled);
    // The history holds one text per line with the latest first, so "stop" is taken and "older"
    // ignored.
    CFindHistory::SetText(kFindHistoryKey, u"stop\nolder\n");
    EXPECT_TRUE(f.view.QueryCommand(kCmdFindNext).enabled);
    EXPECT_TRUE(f.view.FindNext());
    EXPECT_EQ(f.view.GetCaretPosition(), (TextPosition{4, 2}));
    CFindHistory::SetText(kFindHistoryKey, u"");
}

TEST(TextViewFindTest, TheFindDialogStartsWithTheSelectionOrTheWordAtTheCaret) {
    ViewFixture<CTextView> f({u"alpha beta\r\n", u"gamma"});
    f.Caret(TextPosition{7, 0});
    FindSetup setup = f.view.PrepareFind();
    EXPECT_EQ(setup.text, u"beta");
    // The word is taken whole although the caret stands inside it, while the start of the search
    // stays at the caret.
    EXPECT_EQ(setup.start, (TextPosition{7, 0}));
    f.Select(TextPosition{1, 0}, TextPosition{4, 0});
    EXPECT_EQ(f.view.PrepareFind().text, u"lph");
    f.view.AcceptFind(u"gam", kFindWholeWord | kFindDirectionUp);
    // A selection over more than one line is no use as a search text, so the setup falls back to
    // the last accepted text and its flags.
    f.Select(TextPosition{1, 0}, TextPosition{2, 1});
    setup = f.view.PrepareFind();
    EXPECT_EQ(setup.text, u"gam");
    EXPECT_EQ(setup.flags, kFindWholeWord | kFindDirectionUp);
    bool opened = false;
    // A runner takes the place of the dialog, which lets the test see what Ctrl+F would hand over
    // without any window.
    f.view.SetFindDialogRunner([&](CTextView&, const FindSetup& given) {
        opened = true;
        EXPECT_EQ(given.text, u"gam");
    });
    f.view.OnKeyDown(ViewKey::letterF, kCtrl);
    EXPECT_TRUE(opened);
}

// ---- Side and merged views over real comparisons -----------------------------------------

TEST(DiffTextViewTest, StatusTextsCountRealLines) {
    // Yours has a line that the first file lacks: the left side shows a placeholder for it.
    test::CComparison comparison(test::ComparisonKind::diff,
                                 {"1\n2\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\nnew\n6\n7\n"});
    ASSERT_TRUE(comparison.ok);
    test::CViewSet views(comparison.app, false);
    ASSERT_NE(views.left.GetLineFlags(5) & kLineFlagGhost, 0);
    views.left.SetCaretPosition(TextPosition{0, 5});
    EXPECT_EQ(views.frameStatus.panes[0], "Line: 5-6/9    Deleted: 0   Inserted: 0");
    views.left.SetCaretPosition(TextPosition{0, 6});
    EXPECT_EQ(views.frameStatus.panes[0], "Line: 6/9    Deleted: 0   Inserted: 0");
    views.right.SetCaretPosition(TextPosition{0, 5});
    // On the right side the same row holds the inserted line "new", its sixth real line, so a
    // single number and one insertion are shown.
    EXPECT_EQ(views.frameStatus.panes[1], "Line: 6/9    Deleted: 0   Inserted: 1");

    // The pane is written only when something in it changed, and then with the new values.
    test::CStatusRecorder bar;
    PaneStatus status(&bar, 1);
    status.Update("4", 10, 2, 3, false);
    status.Update("4", 10, 2, 3, false);
    EXPECT_EQ(bar.writes, 1);
    status.Update("4", 10, 2, 0, false);
    EXPECT_EQ(bar.panes[1], "Line: 4/10    Deleted: 2   Inserted: 0");
    status.Update("4", 10, 2, 0, true);
    EXPECT_EQ(bar.writes, 2);
    status.Update("5", 10, 2, 0, true);
    EXPECT_EQ(bar.panes[1], "Line: 5/10 ");
}

TEST(DiffTextViewTest, AClickInADiffSelectsTheBlockAndInAMergeTogglesTheSide) {
    const std::string base = "a\nb\nc\nd\n";
    const std::string yours = "a\nB\nc\nd\n";
    {
        test::CComparison diff(test::ComparisonKind::diff, {base, yours});
        ASSERT_TRUE(diff.ok);
        test::CViewSet views(diff.app, false);
        views.left.OnLButtonDown(CellPoint(views.left, 0, 1), kNone);
        views.left.OnLButtonUp(CellPoint(views.left, 0, 1));
        EXPECT_EQ(views.left.GetCaretPosition(), (TextPosition{0, 1}));
        // In a plain comparison a click on a block asks the frame only to select it; there is no
        // side to take, so no hand cursor and no block frame either.
        ASSERT_EQ(views.frame.requests.size(), 1u);
        EXPECT_EQ(views.frame.requests[0].kind, "select-inside");
        EXPECT_EQ(views.frame.requests[0].block, 0);
        EXPECT_EQ(views.left.CursorAt(CellPoint(views.left, 0, 1)), CursorShape::iBeam);
        EXPECT_FALSE(views.left.DescribeBlockFrame(1).draw);
        // A row after the block selects it, not inside.
        views.left.OnLButtonDown(CellPoint(views.left, 0, 3), kNone);
        EXPECT_EQ(views.frame.requests.back().kind, "select");
        EXPECT_EQ(views.frame.requests.back().block, 0);
    }
    test::CComparison merge(test::ComparisonKind::twoWayMerge, {base, yours});
    ASSERT_TRUE(merge.ok);
    test::CViewSet views(merge.app, false);
    DiffBlock& block = merge.app.Blocks()[0];
    ASSERT_TRUE(block.IsTwoSided());
    EXPECT_EQ(views.left.CursorAt(CellPoint(views.left, 0, 1)), CursorShape::hand);
    EXPECT_EQ(views.left.CursorAt(CellPoint(views.left, 0, 0)), CursorShape::iBeam);
    EXPECT_EQ(views.left.DescribeBlockFrame(1), (BlockFrame{true, true, true, true}));
    views.left.OnLButtonDown(CellPoint(views.left, 0, 1), kNone);
    ASSERT_EQ(views.frame.requests.size(), 2u);
    // In a merge the click sends two requests, first the change to the block and then its
    // selection. That is why later clicks are found at indexes 2 and 4.
    EXPECT_EQ(views.frame.requests[0].kind, "apply");
    EXPECT_EQ(views.frame.requests[0].pane, kPaneBase);
    EXPECT_EQ(views.frame.requests[1].kind, "select-inside");
    // The caret does not move after a toggle.
    EXPECT_EQ(views.left.GetCaretPosition(), (TextPosition{0, 0}));
    // Once the frame took the left side in, the frame looks sunken and a click takes it out.
    block.rightPad = 1;
    EXPECT_EQ(views.left.DescribeBlockFrame(1), (BlockFrame{true, false, true, true}));
    views.left.OnLButtonDown(CellPoint(views.left, 0, 1), kNone);
    EXPECT_EQ(views.frame.requests[2].kind, "remove");
    // The right side's word is its own.
    views.right.OnLButtonDown(CellPoint(views.right, 0, 1), kNone);
    // The left side is marked as taken, yet the right side's click still asks to apply: each view
    // looks at its own side's state.
    EXPECT_EQ(views.frame.requests[4].kind, "apply");
    EXPECT_EQ(views.frame.requests[4].pane, kPaneYours);
    // A double click on the change does nothing more.
    views.right.OnLButtonDblClk(CellPoint(views.right, 0, 1));
    EXPECT_FALSE(views.right.IsSelection());
}

TEST(DiffTextViewTest, TheMenuCommandsFollowTheBlockAtTheCaret) {
    test::CComparison merge(test::ComparisonKind::twoWayMerge,
                            {"a\nb\nc\nd\n", "a\nB\nc\nd\nadded\n"});
    ASSERT_TRUE(merge.ok);
    test::CViewSet views(merge.app, false);
    views.left.SetCaretPosition(TextPosition{0, 0});
    EXPECT_FALSE(views.left.QueryCommand(kCmdApplyChange).enabled);
    EXPECT_FALSE(views.left.QueryCommand(kCmdApplyBoth).enabled);
    // Resolving concerns the whole merge, so it is enabled even with the caret outside any block,
    // whereas applying needs a block under the caret.
    EXPECT_TRUE(views.left.QueryCommand(kCmdResolveLeft).enabled);
    EXPECT_FALSE(views.left.QueryCommand(kCmdUndo).enabled);
    views.left.SetCaretPosition(TextPosition{0, 1});
    EXPECT_TRUE(views.left.QueryCommand(kCmdApplyChange).enabled);
    EXPECT_FALSE(views.left.QueryCommand(kCmdRemoveChange).enabled);
    EXPECT_TRUE(views.left.QueryCommand(kCmdApplyBoth).enabled);
    views.left.OnCommand(kCmdApplyBoth);
    views.left.OnCommand(kCmdResolveRight);
    ASSERT_EQ(views.frame.requests.size(), 2u);
    EXPECT_EQ(views.frame.requests[0].kind, "both");
    EXPECT_EQ(views.frame.requests[1].kind, "resolve");
    // For a resolve request the block field carries the chosen way of resolving, not a block
    // index.
    EXPECT_EQ(views.frame.requests[1].block, kResolveWithRight);
    // The one-sided addition cannot be applied.
    views.right.SetCaretPosition(TextPosition{0, 4});
    EXPECT_FALSE(views.right.QueryCommand(kCmdApplyChange).enabled);

    // The context menu: at the point of a click; from the keyboard below the caret's row, at
    // the caret, within the pane.
    views.left.OnContextMenu(ViewPoint{30, 12});
    EXPECT_EQ(views.leftHost.menuAt, (ViewPoint{30, 12}));
    views.left.SetCaretPosition(TextPosition{1, 1});
    views.left.OnContextMenu(std::nullopt);
    const ViewPoint caret = views.left.TextToClient(TextPosition{1, 1});
    EXPECT_EQ(views.leftHost.menuAt, (ViewPoint{caret.x, caret.y + test::kTestLineHeight}));
    merge.app.SetTwoWayMerge(false);
    // The recorded point is cleared so that the one left by the previous menu cannot pass for a
    // new menu. Outside a merge none may open.
    views.leftHost.menuAt.reset();
    views.left.OnContextMenu(std::nullopt);
    EXPECT_FALSE(views.leftHost.menuAt.has_value());
}

TEST(DiffTextViewTest, SideViewsTakeNoTextAndCopyWithoutPlaceholders) {
    test::CComparison diff(test::ComparisonKind::diff, {"a\nb\nc\n", "a\nnew\nb\nc\n"});
    ASSERT_TRUE(diff.ok);
    test::CViewSet views(diff.app, false);
    const Lines before = BufferLines(diff.app.Buffer(kPaneBase));
    // Everything is selected first, which gives the typed characters, Delete, Tab and cut a
    // selection they would change if the side view accepted edits.
    views.left.OnKeyDown(ViewKey::letterA, kCtrl);
    views.left.OnChar(U'x');
    views.left.OnChar(U'\r');
    views.left.OnKeyDown(ViewKey::del, kNone);
    views.left.OnKeyDown(ViewKey::tab, kNone);
    views.left.OnKeyDown(ViewKey::letterX, kCtrl);
    views.left.OnKeyDown(ViewKey::letterC, kCtrl);
    // The left side shows a placeholder opposite "new"; the copied text has no trace of it and
    // keeps the file's "\n" ends.
    EXPECT_EQ(views.leftHost.clipboard, u"a\nb\nc\n");
    EXPECT_EQ(BufferLines(diff.app.Buffer(kPaneBase)), before);
    EXPECT_FALSE(diff.app.Buffer(kPaneBase).IsModified());
}

TEST(DiffTextViewTest, ScrollingOneSideCarriesTheOtherTheMergedViewAndTheStrip) {
    std::string base;
    std::string yours;
    for (int line = 0; line < 60; ++line) {
        base += "line " + std::to_string(line) + "\n";
        yours += (line % 20 == 10 ? "changed " : "line ") + std::to_string(line) + "\n";
    }
    test::CComparison merge(test::ComparisonKind::twoWayMerge, {base, yours});
    ASSERT_TRUE(merge.ok);
    test::CViewSet views(merge.app, false);
    // Three wheel steps of three rows each give row 9.
    views.left.OnMouseWheel(-360);
    EXPECT_EQ(views.left.GetTopLine(), 9);
    EXPECT_EQ(views.right.GetTopLine(), 9);
    EXPECT_EQ(views.merged.GetTopLine(), 9);
    EXPECT_EQ(views.location.GetMarkerPosition(),
              static_cast<int>(9 / views.location.RowsPerPixel()) + 5);
    views.right.OnVScroll(ScrollCode::thumbTrack, 30);
    EXPECT_EQ(views.merged.GetTopLine(), 30);
    // The merged view follows without passing it on.
    views.merged.OnMouseWheel(-120);
    EXPECT_EQ(views.merged.GetTopLine(), 33);
    EXPECT_EQ(views.left.GetTopLine(), 9);
    // Sideways too.
    views.left.ScrollToChar(3);
    // Moving to a column does not reach the other side by itself; this call passes it on, with
    // true standing for the horizontal direction.
    views.left.UpdateSiblingScrollPos(true);
    EXPECT_EQ(views.right.GetOffsetChar(), 3);
    // GoToRow puts the row in the middle of both sides with the carets on it.
    views.left.GoToRow(40);
    // Row 40 stands five rows below the top, and the other side and the merged view take the same
    // top row.
    EXPECT_EQ(views.left.GetTopLine(), 35);
    EXPECT_EQ(views.right.GetTopLine(), 35);
    EXPECT_EQ(views.right.GetCaretPosition(), (TextPosition{0, 40}));
    EXPECT_EQ(views.merged.GetTopLine(), 35);
}

TEST(MergeTextViewTest, StatusPanesTellTheMergeState) {
    test::CComparison threeWay(test::ComparisonKind::threeWayMerge,
                               {"a\nb\nc\nd\ne\n", "a\nB\nc\nd\ne\n", "a\nb\nc\nd\nE\n"});
    ASSERT_TRUE(threeWay.ok);
    test::CViewSet views(threeWay.app, true);
    views.merged.SetCaretPosition(TextPosition{0, 1});
    EXPECT_EQ(views.mainStatus.panes[kStatusPaneState], "No Conflict");
    EXPECT_EQ(views.mainStatus.panes[kStatusPaneLine], "Line: 2/6");
    EXPECT_EQ(views.mainStatus.panes[kStatusPaneMerged], "Merged: 2");
    // With no path given for the result, the text speaks of "Untitled"; a path appended to the
    // list takes that place.
    EXPECT_EQ(views.merged.ReplacedFileText(),
              "Merged -- (Will replace Untitled if you Accept Merged!)");
    views.merged.OnLButtonDown(CellPoint(views.merged, 0, 0), kNone);
    EXPECT_EQ(views.mainStatus.panes[kStatusPaneMessage],
              "Merged -- (Will replace Untitled if you Accept Merged!)");
    threeWay.app.Paths().push_back("/work/result.txt");
    EXPECT_EQ(views.merged.ReplacedFileText(),
              "Merged -- (Will replace /work/result.txt if you Accept Merged!)");
    // The count is changed behind the view's back, so the status text has to be refreshed
    // explicitly.
    threeWay.app.Buffer(kPaneMerged).Counts().conflict = 2;
    views.merged.UpdateStatusText();
    EXPECT_EQ(views.mainStatus.panes[kStatusPaneState], "Conflicts: 2");

    test::CComparison twoWay(test::ComparisonKind::twoWayMerge, {"a\nb\n", "a\nB\n"});
    ASSERT_TRUE(twoWay.ok);
    test::CViewSet two(twoWay.app, false);
    two.merged.UpdateStatusText();
    // A two-way merge shows the number of changes in the pane where a three-way merge reports
    // conflicts.
    EXPECT_EQ(two.mainStatus.panes[kStatusPaneState],
              "Changed: " + std::to_string(twoWay.app.Buffer(kPaneMerged).Counts().changed));
    twoWay.app.Paths().push_back("/work/out.txt");
    EXPECT_EQ(two.merged.ReplacedFileText(),
              "Merged -- (Will replace /work/out.txt if you Accept Merged!)");

    // A placeholder row after 7 real lines of a 40-row result.
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    Lines lines;
    for (int line = 0; line < 39; ++line) {
        lines.push_back(u"r\r\n");
    }
    FillBuffer(app.Buffer(kPaneMerged), lines);
    app.Buffer(kPaneMerged).InsertGhostLines(7, 1);
    app.Buffer(kPaneMerged).RebuildRealLineMap();
    test::CStatusRecorder status;
    CMergeTextView merged;
    // The application and the status bar are connected before OnInitialUpdate, since the view
    // takes its buffer from the one and writes its texts to the other.
    merged.SetApp(&app);
    merged.SetStatusBar(&status);
    merged.OnInitialUpdate();
    merged.SetCaretPosition(TextPosition{0, 7});
    // The 39 lines and one placeholder make 40 rows. The caret's row 7 is the placeholder, so the
    // real lines on both sides of it are named.
    EXPECT_EQ(status.panes[kStatusPaneLine], "Line: 7-8/40");
    app.Buffer(kPaneMerged).ResetBuffer();
    merged.UpdateStatusText();
    // After the buffer is reset there is no line to name, and the pane is emptied instead of
    // keeping its old text.
    EXPECT_EQ(status.panes[kStatusPaneLine], "");
}

TEST(MergeTextViewTest, TheResultIsEditedUndoneAndRefreshedAfterMergeEdits) {
    test::CComparison merge(test::ComparisonKind::twoWayMerge,
                            {"one\ntwo\nthree\n", "one\nTWO\nthree\n"});
    ASSERT_TRUE(merge.ok);
    test::CViewSet views(merge.app, false);
    CDiffTextBuffer& result = merge.app.Buffer(kPaneMerged);
    ASSERT_FALSE(result.GetReadOnly());
    const Lines before = BufferLines(result);
    views.merged.SetCaretPosition(TextPosition{3, 0});
    // Setting the caret alone leaves the anchor where it was, so the anchor is moved as well
    // before typing.
    views.merged.SetAnchor(TextPosition{3, 0});
    views.merged.OnChar(U'!');
    views.merged.OnChar(U'\r');
    EXPECT_EQ(result.GetLine(0).Text(), u"one!");
    EXPECT_TRUE(result.IsModified());
    EXPECT_TRUE(views.merged.QueryCommand(kCmdUndo).enabled);
    views.merged.OnKeyDown(ViewKey::letterZ, kCtrl);
    views.merged.OnKeyDown(ViewKey::letterZ, kCtrl);
    EXPECT_EQ(BufferLines(result), before);
    // Cut puts each line with its own line end on the clipboard.
    views.merged.SetAnchor(TextPosition{});
    views.merged.SetSelection(TextPosition{}, TextPosition{});
    views.merged.SetCaretPosition(TextPosition{});
    // Shift+Down from the start selects the first line up to {0, 1}, which includes its line end.
    views.merged.OnKeyDown(ViewKey::down, kShift);
    views.merged.OnKeyDown(ViewKey::letterX, kCtrl);
    EXPECT_EQ(views.mergedHost.clipboard, u"one\n");
    EXPECT_TRUE(result.IsModified());
    views.merged.OnKeyDown(ViewKey::letterV, kCtrl);
    EXPECT_EQ(BufferLines(result), before);
    views.merged.RefreshAfterEdit();
    // The text equals the original again, but cut and paste were new edits and not an undo, so the
    // result still counts as modified. The refresh must not clear that; it puts the caret back at
    // the start.
    EXPECT_TRUE(result.IsModified());
    EXPECT_EQ(views.merged.GetCaretPosition(), (TextPosition{}));

    // A read-only result takes nothing.
    result.SetReadOnly(true);
    views.merged.OnChar(U'z');
    views.merged.OnKeyDown(ViewKey::letterV, kCtrl);
    // The clipboard still holds "one\n", so paste is disabled because of the read-only buffer and
    // not for lack of text.
    EXPECT_FALSE(views.merged.QueryCommand(kCmdPaste).enabled);
    EXPECT_EQ(BufferLines(result), before);

    // Scrolling to a row happens only in merges and only when the lines do not all fit.
    views.merged.ScrollToRow(2);
    EXPECT_EQ(views.merged.GetTopLine(), 0);
}

}  // namespace
}  // namespace qst::difftool
