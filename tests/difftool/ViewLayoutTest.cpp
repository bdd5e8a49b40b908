// The drawing rules of the text views without a display: display columns and tab expansion,
// the colours of each line flag in the side, merged and base views, the rows a view paints,
// the location strip's shapes and row mapping, path compaction and the path fields' layout,
// and the splitter's column and scroll rules.

#include <gtest/gtest.h>

#include "difftool/app/rules/PathCaption.h"
#include "difftool/app/rules/TextLayout.h"
#include "tests/difftool/ViewTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using test::CFakeViewHost;
using test::FillBuffer;

// ---- Columns and tab expansion -----------------------------------------------------------

TEST(TextLayoutTest, DisplayColumnsCountTabsWideCharactersAndPairs) {
    // The columns vector holds one more entry than the text has UTF-16 units; the last entry is
    // the column after the text, so it doubles as the expected display length.
    struct Case {
        const char* name;
        std::u16string text;
        int tabSize;
        std::vector<int> columns;  // of each position 0 .. size
    };
    // A tab runs to the next multiple of the tab size, so the tab at column 1 in "a\tb" ends at 4
    // or at 8. The position between the halves of a surrogate pair reports the column after the
    // whole character, hence {0, 2, 2, 3} for a wide pair and {0, 1, 1, 2} for a narrow one.
    const Case cases[] = {
        {"tab then letter", u"\tb", 4, {0, 4, 5}},
        {"tab after two letters", u"ab\tc", 4, {0, 1, 2, 4, 5}},
        {"tab size 8", u"a\tb", 8, {0, 1, 8, 9}},
        {"CJK is two columns", u"\u4E2Da", 4, {0, 2, 3}},
        {"Hangul and full-width forms", u"\uAC00\uFF21x", 4, {0, 2, 4, 5}},
        {"a surrogate pair is one wide character", u"\U0001F600x", 4, {0, 2, 2, 3}},
        {"a pair of a narrow code point", u"\U0001D400x", 4, {0, 1, 1, 2}},
        {"an unpaired surrogate is one column", u"\xDC00x", 4, {0, 1, 2}},
        {"Latin with accents", u"\u00E9t\u00E9", 4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The loop includes index == size, because a caret may stand behind the last character.
        for (std::size_t index = 0; index <= c.text.size(); ++index) {
            EXPECT_EQ(DisplayColumn(c.text, static_cast<int>(index), c.tabSize), c.columns[index])
                << c.name << " at " << index;
        }
        EXPECT_EQ(DisplayLength(c.text, c.tabSize), c.columns.back()) << c.name;
    }
}

TEST(TextLayoutTest, ColumnsMapBackToPositionsNeverInsideAPair) {
    // The positions are a = 0, tab = 1, the pair = 2 and 3, b = 4, and 5 is the end. Position 3
    // lies inside the pair, so no call below may return it.
    const std::u16string text = u"a\t\U0001F600b";  // columns 0, 1-3, 4-5, 6
    EXPECT_EQ(CharIndexAtColumn(text, 0, 4), 0);
    EXPECT_EQ(CharIndexAtColumn(text, 2, 4), 1);  // inside the tab: before it
    EXPECT_EQ(CharIndexAtColumn(text, 4, 4), 2);
    EXPECT_EQ(CharIndexAtColumn(text, 5, 4), 2);  // inside the wide pair: before it
    EXPECT_EQ(CharIndexAtColumn(text, 6, 4), 4);
    // A column far past the text clamps to its end instead of counting on into empty space.
    EXPECT_EQ(CharIndexAtColumn(text, 40, 4), 5);
    // A point in a character's right half lands after it.
    EXPECT_EQ(CharIndexAtPoint(text, 0.4, 4), 0);
    // The halfway point depends on the character's width: 'a' spans columns 0 to 1, so 0.6 already
    // lands after it, while the pair spans 4 to 6 and turns over at 5.
    EXPECT_EQ(CharIndexAtPoint(text, 0.6, 4), 1);
    EXPECT_EQ(CharIndexAtPoint(text, 4.9, 4), 2);
    EXPECT_EQ(CharIndexAtPoint(text, 5.1, 4), 4);
    // Single steps cross both halves of a pair at once, in either direction.
    EXPECT_EQ(NextCharIndex(text, 2), 4);
    EXPECT_EQ(PrevCharIndex(text, 4), 2);
}

TEST(TextLayoutTest, AFontThatDrawsACharacterWideMakesItTwoColumns) {
    // The measurer is asked for a block of 256 code points, the code point's high byte, and
    // returns one bit for each low byte that the font draws wide.
    CCharWidthTable::SetMeasurer([](int block) {
        std::bitset<256> wide;
        if (block == 0x21) {
            wide[0x92] = true;  // U+2192, the right arrow
        }
        return wide;
    });
    EXPECT_EQ(DisplayLength(u"a\u2192b", 4), 4);
    // U+2190 lies in the same measured block but its bit is clear, so it stays one column wide;
    // the answer applies to single characters, not to whole blocks.
    EXPECT_EQ(DisplayLength(u"a\u2190b", 4), 3);
    // The measurer belongs to the class and not to a view, so it must be taken out again or later
    // tests would measure with it. The next line also shows that the width learned from it is
    // forgotten.
    CCharWidthTable::SetMeasurer(nullptr);
    EXPECT_EQ(DisplayLength(u"a\u2192b", 4), 3);
}

TEST(TextLayoutTest, AsciiBytesTakeTheColumnsOfTheirCharacters) {
    // The last line puts a tab far from the start: 300 columns, then a tab to 304 for either tab
    // size, then one more character, which makes 305.
    const std::string lines[] = {"", "plain", "\tindented", "a\tb\t\tc", "ab\x7F\x01\tz",
                                 std::string(300, 'x') + "\t!"};
    // As drawn by a font that shows DEL as a wide box, then without one.
    CCharWidthTable::SetMeasurer([](int block) {
        std::bitset<256> wide;
        wide[0x7F] = block == 0;
        return wide;
    });
    // The measurer is cleared at the end of the first pass, so the same lines are measured once
    // with DEL wide and once with it narrow. The flag itself only labels the failure message.
    for (const bool measured : {true, false}) {
        for (const std::string& line : lines) {
            for (const int tabSize : {4, 8}) {
                // The byte version is held to the UTF-16 version instead of to fixed numbers.
                // Copying byte by byte gives the right UTF-16 text only because each test line is
                // pure ASCII.
                EXPECT_EQ(DisplayLengthAscii(line, tabSize),
                          DisplayLength(std::u16string(line.begin(), line.end()), tabSize))
                    << "\"" << line << "\" tab " << tabSize << (measured ? " measured" : "");
            }
        }
        CCharWidthTable::SetMeasurer(nullptr);
    }
    EXPECT_EQ(DisplayLengthAscii("ab\x7F", 4), 3);
}

TEST(TextLayoutTest, DrawingExpandsTabsAndMarksWhitespaceAsAsked) {
    // textLength counts the units before the line end, and columns holds the display column of
    // each unit in drawn, so the two must have the same length.
    struct Case {
        const char* name;
        std::u16string line;
        int textLength;
        WhitespaceDisplay display;
        std::u16string drawn;
        std::vector<int> columns;
    };
    const WhitespaceDisplay plain;
    // The first switch marks tabs and spaces, the second marks line ends, and the third, used
    // together with the second, gives CR and LF a mark each.
    const WhitespaceDisplay tabs{true, false, false};
    const WhitespaceDisplay ends{false, true, false};
    const WhitespaceDisplay distinct{false, true, true};
    const Case cases[] = {
        {"tab and letter", u"\tb", 2, plain, u"    b", {0, 1, 2, 3, 4}},
        {"tab marked", u"\tb", 2, tabs, u"\u00BB   b", {0, 1, 2, 3, 4}},
        {"space marked", u"a b", 3, tabs, u"a\u00B7b", {0, 1, 2}},
        {"line end left out", u"ab\r\n", 2, plain, u"ab", {0, 1}},
        {"one mark for CR LF", u"ab\r\n", 2, ends, u"ab\u00A4", {0, 1, 2}},
        {"CR and LF told apart", u"ab\r\n", 2, distinct, u"ab\u00A7\u00B6", {0, 1, 2, 3}},
        {"wide character", u"\u4E2Db", 2, plain, u"\u4E2Db", {0, 2}},
    };
    for (const Case& c : cases) {
        // The third and fourth arguments are the range of positions to draw. It covers the line
        // end here, so the cases show that line end units appear only as marks and never as raw
        // characters.
        const ExpandedText out = ExpandForDrawing(c.line, c.textLength, 0,
                                                  static_cast<int>(c.line.size()), 4, c.display);
        EXPECT_EQ(out.text, c.drawn) << c.name;
        EXPECT_EQ(out.columns, c.columns) << c.name;
    }
    // Only the columns asked for are written out; a wide character cut by the left edge is
    // left out, and so is a pair whose first half is.
    const ExpandedText window = ExpandForDrawing(u"abcdef", 6, 0, 6, 4, plain, 2, 3);
    // The two extra arguments are the first and last column wanted, both included: 2 and 3 select
    // "cd", and endColumn is the column after it.
    EXPECT_EQ(window.text, u"cd");
    EXPECT_EQ(window.columns, (std::vector<int>{2, 3}));
    EXPECT_EQ(window.endColumn, 4);
    const ExpandedText cut = ExpandForDrawing(u"\u4E2Dab\U0001F600c", 6, 0, 6, 4, plain, 1, 99);
    EXPECT_EQ(cut.text, u"ab\U0001F600c");
    // The ideograph covers columns 0 and 1 and is dropped, since only its right half would show.
    // Both halves of the pair carry column 4, where the character starts, and 'c' follows at 6.
    EXPECT_EQ(cut.columns, (std::vector<int>{2, 3, 4, 4, 6}));
    const ExpandedText pairCut = ExpandForDrawing(u"\U0001F600c", 3, 0, 3, 4, plain, 1, 99);
    // Column 1 cuts the pair, so both of its units go; keeping the second alone would leave an
    // unpaired surrogate in the drawn text.
    EXPECT_EQ(pairCut.text, u"c");
    const ExpandedText tabCut = ExpandForDrawing(u"\tb", 2, 0, 2, 4, tabs, 2, 99);
    // The tab covers columns 0 to 3 and its mark stands at column 0, outside the window, so the
    // rest of the tab is drawn as two plain blanks.
    EXPECT_EQ(tabCut.text, u"  b");
    // A run that starts after a tab starts at the tab's stop.
    const ExpandedText run = ExpandForDrawing(u"a\tbc", 4, 2, 4, 4, plain);
    // Although drawing starts at position 2, the text before it still counts: 'a' takes column 0
    // and the tab runs to 4.
    EXPECT_EQ(run.text, u"bc");
    EXPECT_EQ(run.columns, (std::vector<int>{4, 5}));
}

// ---- Colours -----------------------------------------------------------------------------

struct ColourCase {
    int flags;
    // An empty optional means that the line sets no colour of its own and leaves the choice to the
    // view's defaults.
    std::optional<ViewColour> background;
    std::optional<ViewColour> text;
    // Expected to be false only for a line without flags; in each case with a flag set, the line's
    // colours carry.
    bool carry;
};

void ExpectColours(const CTextView& view, CTextBuffer& buffer, const ColourCase& c,
                   const char* kind) {
    // Cases run one after another on the same line, so each call has to replace the earlier flags:
    // 0x04 follows 0x14 in the side view's table, and a leftover 0x10 would turn the expected red
    // into grey.
    buffer.SetLineFlags(0, c.flags, 0, true);
    const LineColours colours = view.GetLineColors(0);
    EXPECT_EQ(colours.background, c.background) << kind << " flags 0x" << std::hex << c.flags;
    EXPECT_EQ(colours.text, c.text) << kind << " flags 0x" << std::hex << c.flags;
    EXPECT_EQ(colours.carry, c.carry) << kind << " flags 0x" << std::hex << c.flags;
}

TEST(ViewColoursTest, EachLineFlagHasItsColoursInEveryView) {
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    // Declared before the views, so it is destroyed after them and outlives their use of it.
    CDiffTextBuffer buffer;
    FillBuffer(buffer, {u"line\r\n", u"x"});

    const ViewColour grey = kDiffBackground;
    const ViewColour taken = kDiffTakenBackground;
    const ViewColour white = kDiffPlainBackground;
    const ViewColour green = kDiffAddedText;
    const ViewColour red = kDiffRemovedText;
    const ViewColour blue = kDiffChangedText;
    const ViewColour black = kDiffText;
    const std::optional<ViewColour> none;

    CDiffTextView side;
    side.SetContext(&app, nullptr);
    side.AttachToBufferAndUpdate(&buffer);
    // Combined flags show which one wins: 0x10 beats 0x04, and 0x04 beats 0x80. 0x40 changes the
    // ground but lets 0x01 keep its green text. Under 0x10 the text has the colour of its ground,
    // so it can't be seen.
    const ColourCase sideCases[] = {
        {0x00, none, none, false}, {0x01, grey, green, true},  {0x41, taken, green, true},
        {0x10, grey, grey, true},  {0x14, grey, grey, true},   {0x04, grey, red, true},
        {0x08, grey, blue, true},  {0x80, grey, blue, true},   {0x84, grey, red, true},
        {0x20, grey, black, true}, {0x40, taken, black, true},
    };
    for (const ColourCase& c : sideCases) {
        ExpectColours(side, buffer, c, "side view");
    }

    CMergeTextView merged;
    merged.AttachToBufferAndUpdate(&buffer);
    // The order differs from the side view: here 0x01 beats 0x04, so 0x05 is green. Only 0x08 and
    // 0x80 get a grey ground, and 0x10 keeps readable black text.
    const ColourCase mergedCases[] = {
        {0x00, none, none, false}, {0x01, white, green, true}, {0x05, white, green, true},
        {0x04, white, red, true},  {0x10, white, black, true}, {0x08, grey, blue, true},
        {0x80, grey, blue, true},  {0x02, white, black, true}, {0x40, white, black, true},
    };
    for (const ColourCase& c : mergedCases) {
        ExpectColours(merged, buffer, c, "merged view");
    }

    CTextView base;
    base.AttachToBufferAndUpdate(&buffer);
    ExpectColours(base, buffer, {0x00, none, none, false}, "base view");
    ExpectColours(
        base, buffer,
        {kLineFlagHighlighted, ViewColour::Rgb(0, 128, 0), ViewColour::Rgb(255, 255, 255), true},
        "base view");

    // The side view's ground is the button face in merges and the window's colour otherwise.
    const ViewColour window = ViewColour::System(ViewColour::Kind::window);
    // The view isn't told about the switch. It has to look the mode up in the app on each GetColor
    // call, or the second group of checks would still see the window colour.
    app.SetTwoWayMerge(false);
    EXPECT_EQ(side.GetColor(kColourBackground), window);
    EXPECT_EQ(side.GetColor(kColourWhitespace), window);
    app.SetTwoWayMerge(true);
    EXPECT_EQ(side.GetColor(kColourBackground), grey);
    EXPECT_EQ(side.GetColor(kColourWhitespace), grey);
    EXPECT_EQ(side.GetColor(kColourSelBackground), ViewColour::Rgb(0, 0, 0));
    EXPECT_EQ(side.GetColor(kColourSelText), ViewColour::Rgb(255, 255, 255));
    EXPECT_EQ(side.GetColor(17), ViewColour::Rgb(128, 0, 0));
    EXPECT_EQ(merged.GetColor(kColourBackground), window);
}

TEST(ViewColoursTest, RowsCarryTheirGroundAndPlaceholdersShowNoText) {
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    app.SetTwoWayMerge(false);
    CDiffTextBuffer buffer;
    FillBuffer(buffer, {u"\tcommon\r\n", u"changed\r\n", u"last"});
    // The ghost row goes in before row 2 and pushes "last" down to row 3.
    buffer.InsertGhostLines(2, 1);
    buffer.SetLineFlags(1, kLineFlagChanged, 0, true);
    // The ghost flag is given again beside the deleted one, because setting flags replaces the
    // row's earlier set.
    buffer.SetLineFlags(2, kLineFlagGhost | kLineFlagDeleted, 0, true);
    CFakeViewHost host;
    CDiffTextView view;
    view.SetHost(&host);
    view.SetContext(&app, nullptr);
    view.AttachToBufferAndUpdate(&buffer);
    const ViewColour window = ViewColour::System(ViewColour::Kind::window);

    const RowPaint common = view.DescribeRow(0);
    ASSERT_EQ(common.runs.size(), 1u);
    EXPECT_EQ(common.runs[0].text.text, u"    common");
    EXPECT_EQ(common.runs[0].foreground, ViewColour::System(ViewColour::Kind::windowText));
    // A line without flags falls back to the view's own colours, here the window pair because the
    // app isn't in merge mode.
    EXPECT_EQ(common.runs[0].background, window);
    EXPECT_EQ(common.restBackground, window);

    const RowPaint changed = view.DescribeRow(1);
    ASSERT_EQ(changed.runs.size(), 1u);
    EXPECT_EQ(changed.runs[0].foreground, kDiffChangedText);
    // restBackground paints the row to the right of its text, so a changed line shows as a band
    // across the whole view and not just behind its characters.
    EXPECT_EQ(changed.restBackground, kDiffBackground);

    const RowPaint placeholder = view.DescribeRow(2);
    // A ghost row yields no run at all, so nothing depends on its text colour; only the band is
    // painted.
    EXPECT_TRUE(placeholder.runs.empty());
    EXPECT_EQ(placeholder.restBackground, kDiffBackground);
    EXPECT_EQ(placeholder.selectedLineEndColumn, -1);

    // Below the text, the view's colour 0.
    EXPECT_TRUE(view.DescribeRow(-1).runs.empty());
    EXPECT_EQ(view.DescribeRow(-1).restBackground, window);

    // A selection from the middle of line 0 to the middle of line 1 splits both rows and
    // marks line 0's line end.
    view.SetSelection(TextPosition{2, 0}, TextPosition{3, 1});
    const RowPaint first = view.DescribeRow(0);
    ASSERT_EQ(first.runs.size(), 2u);
    EXPECT_EQ(first.runs[0].text.text, u"    c");
    EXPECT_EQ(first.runs[1].text.text, u"ommon");
    EXPECT_EQ(first.runs[1].background, ViewColour::Rgb(0, 0, 0));
    EXPECT_EQ(first.runs[1].foreground, ViewColour::Rgb(255, 255, 255));
    EXPECT_EQ(first.selectedLineEndColumn, 10);
    const RowPaint second = view.DescribeRow(1);
    ASSERT_EQ(second.runs.size(), 2u);
    EXPECT_EQ(second.runs[0].text.text, u"cha");
    EXPECT_EQ(second.selectedLineEndColumn, -1);
}

// A loaded file keeps its ASCII lines as the file's bytes; measuring, drawing, moving over
// and searching them must not leave a UTF-16 copy in every line, which would double a large
// file's memory.
TEST(ViewColoursTest, ViewsReadALoadedFileWithoutWideningItsLines) {
    test::TempDir dir;
    const std::string text =
        "int a;\n\tint longest_line_here;\n\xC3\xA9t\xC3\xA9\tx\nneedle\tend\nlast";
    CDiffTextBuffer buffer(dir.WriteFile("f.txt", text));
    std::string error;
    ASSERT_TRUE(buffer.LoadFile(error)) << error;
    CFakeViewHost host;
    CTextView view;
    view.SetHost(&host);
    test::SizeView(view, 3, 10);
    view.AttachToBufferAndUpdate(&buffer);

    // The tab takes 4 columns and "int longest_line_here;" takes 22.
    EXPECT_EQ(view.GetMaxLineLength(), 4 + 22);
    // The three letters end at column 3, the tab fills the single column up to 4, and 'x' makes 5.
    // Counting bytes would give a larger number for the accented letters.
    EXPECT_EQ(view.GetLineDisplayLength(2), 5);
    // The run stops after 12 of the line's 26 columns: the view describes about what it can show,
    // not the whole line.
    EXPECT_EQ(view.DescribeRow(1).runs.at(0).text.text, u"    int long");
    EXPECT_EQ(view.DescribeRow(2).runs.at(0).text.text, u"\u00E9t\u00E9 x");
    view.SetCaretPosition(TextPosition{0, 1});
    EXPECT_TRUE(view.OnKeyDown(ViewKey::end, {}));
    // End gives a character position, not a column: the tab counts as one, so 1 + 22 = 23.
    EXPECT_EQ(view.GetCaretPosition(), (TextPosition{23, 1}));
    // Column 6 is the 't' of "int", position 3, because the tab covers columns 0 to 3. CellPoint
    // takes the scroll offset into account, so the point is right even if End has scrolled the
    // view.
    EXPECT_EQ(view.ClientToText(test::CellPoint(view, 6, 1)), (TextPosition{3, 1}));
    TextPosition found;
    ASSERT_TRUE(view.FindText(u"END", TextPosition{}, 0, true, found));
    EXPECT_EQ(found, (TextPosition{7, 3}));
    // The first accented letter is followed by 't', so the match starts at the second one and the
    // expression has to span the tab.
    ASSERT_TRUE(view.FindText(u"\u00E9\\s+x", TextPosition{}, kFindRegExp, true, found));
    EXPECT_EQ(found, (TextPosition{2, 2}));

    for (const int line : {0, 1, 3, 4}) {
        EXPECT_TRUE(buffer.GetLine(line).chars.IsAscii()) << "line " << line;
    }
    EXPECT_EQ(buffer.GetLine(2).Text(), u"\u00E9t\u00E9\tx");
}

// ---- Location strip ----------------------------------------------------------------------

TEST(LocationViewTest, RowsMapToPixelsAndBack) {
    std::string base;
    std::string second;
    for (int line = 0; line < 100; ++line) {
        base += "line " + std::to_string(line) + "\n";
        second += (line == 40 ? std::string("changed") : "line " + std::to_string(line)) + "\n";
    }
    test::CComparison comparison(test::ComparisonKind::diff, {base, second});
    ASSERT_TRUE(comparison.ok);
    test::CViewSet views(comparison.app, false);
    // 101 rows over 200 pixels of scale.
    const int rows = views.left.GetLineCount();
    // The final newline leaves an empty last line, which makes 101 rows out of 100 lines.
    ASSERT_EQ(rows, 101);
    EXPECT_DOUBLE_EQ(views.location.RowsPerPixel(), 101.0 / 200.0);
    // Clicks at or above 5 pixels from the top give row 0; the bottom never passes the last.
    EXPECT_EQ(views.location.RowAtY(0), 0);
    EXPECT_EQ(views.location.RowAtY(5), 0);
    // 100 pixels below the margin come to 50.5 rows, and the row expected is 49, one less than the
    // whole part.
    EXPECT_EQ(views.location.RowAtY(105), 49);
    EXPECT_EQ(views.location.RowAtY(210), 100);
    EXPECT_EQ(views.location.RowAtY(10000), 100);
    views.location.SetMarkerRow(50);
    // 50 / 0.505 is 99.01, cut to 99, plus the 5 pixel margin: 104.
    EXPECT_EQ(views.location.GetMarkerPosition(), static_cast<int>(50 / (101.0 / 200.0)) + 5);

    // A click scrolls both side views so that its row stands near the middle.
    views.location.OnLButtonDown(ViewPoint{20, 150});
    const int row = views.location.RowAtY(150);
    // The marker stays exactly where the click was; it isn't moved to the pixel computed back from
    // the row.
    EXPECT_EQ(views.location.GetMarkerPosition(), 150);
    EXPECT_EQ(views.left.GetCaretPosition(), (TextPosition{0, row}));
    EXPECT_EQ(views.right.GetCaretPosition(), (TextPosition{0, row}));
    // The side views are 10 rows high, so a top line of row - 5 leaves five rows above the clicked
    // one.
    EXPECT_EQ(views.left.GetTopLine(), row - 5);
    EXPECT_EQ(views.right.GetTopLine(), row - 5);
}

TEST(LocationViewTest, BlocksAreBandsAndTheStretchesBetweenAreOutlined) {
    // A two-way merge: a one-sided addition (line 2 of yours) and a two-sided change.
    test::CComparison comparison(test::ComparisonKind::twoWayMerge,
                                 {"a\nb\nc\nd\ne\nf\n", "a\nb\nnew\nc\nd\nE\nf\n"});
    ASSERT_TRUE(comparison.ok);
    test::CViewSet views(comparison.app, false);
    const CDiffBlockArray& blocks = comparison.app.Blocks();
    // This must stop the test on failure, because the next lines index both blocks.
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_FALSE(blocks[0].IsTwoSided());
    ASSERT_TRUE(blocks[1].IsTwoSided());

    // The addition puts a placeholder row on the left, so both sides have a, b, the addition, c,
    // d, the change, f and the empty last line.
    views.location.SetClientSize(160, 90);  // 8 rows over 80 pixels: 10 per row
    const ViewColour window = ViewColour::Rgb(255, 255, 255);
    const std::vector<StripShape> shapes = views.location.Describe(window);
    // Looks for one exact shape anywhere in the list. Neither the order nor extra shapes are
    // checked, and the end coordinates of bands are inclusive.
    const auto has = [&](StripShape::Kind kind, int x0, int y0, int x1, int y1, ViewColour c) {
        return std::find(shapes.begin(), shapes.end(), StripShape{kind, x0, y0, x1, y1, c}) !=
               shapes.end();
    };
    using Kind = StripShape::Kind;
    // Marker squares at W/8 and 13W/16, W/16 wide, H/25 high, at the top edge.
    EXPECT_TRUE(has(Kind::fill, 20, 5, 29, 7, kStripMarkerColour));
    // With a width of 160 the squares start at 20 and 130 and are 10 wide; 90 / 25 gives 3 pixels
    // of height, rows 5 to 7.
    EXPECT_TRUE(has(Kind::fill, 130, 5, 139, 7, kStripMarkerColour));
    // The stretch before the first block: outline edges of both bars and the top edge.
    EXPECT_TRUE(has(Kind::line, 40, 5, 40, 25, kStripOutlineColour));
    EXPECT_TRUE(has(Kind::line, 69, 5, 69, 25, kStripOutlineColour));
    EXPECT_TRUE(has(Kind::line, 40, 5, 69, 5, kStripOutlineColour));
    EXPECT_TRUE(has(Kind::line, 90, 5, 90, 25, kStripOutlineColour));
    // The lower outline edge lies at 5 + 80, just below the last row.
    EXPECT_TRUE(has(Kind::line, 40, 85, 69, 85, kStripOutlineColour));
    // The addition: the right bar in the added colour; the left side's placeholder row has
    // the placeholder's text colour.
    EXPECT_TRUE(has(Kind::fill, 90, 25, 119, 34, kDiffAddedText));
    EXPECT_TRUE(has(Kind::fill, 40, 25, 69, 34, kDiffBackground));
    // The two-sided change: blue on both bars.
    const int changeTop = 5 + 10 * blocks[1].leftFirst;
    // The changed line is row 5, behind the placeholder at row 2, so its band runs from 55 to 64;
    // the -1 makes the end inclusive.
    const int changeBottom = 5 + 10 * (blocks[1].leftLast + 1) - 1;
    EXPECT_TRUE(has(Kind::fill, 40, changeTop, 69, changeBottom, kStripTwoSidedColour));
    EXPECT_TRUE(has(Kind::fill, 90, changeTop, 119, changeBottom, kStripTwoSidedColour));
}

TEST(LocationViewTest, WithoutBothSidesOnlyTheMarkerIsDrawnAndClicksOnlyMoveIt) {
    test::CNullFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    test::CFrameDouble frame;
    CDiffTextView left;
    CDiffTextView right;
    frame.left = &left;
    frame.right = &right;
    CLocationView location;
    location.SetApp(&app);
    location.SetFrame(&frame);
    location.SetClientSize(40, 200);
    // Until the first OnUpdate the strip describes nothing, not even its marker.
    EXPECT_TRUE(location.Describe(ViewColour::Rgb(255, 255, 255)).empty());
    location.OnUpdate();
    // The two shapes are the marker's squares, one on each side; bars and outlines need both
    // buffers, and no buffer is attached here.
    EXPECT_EQ(location.Describe(ViewColour::Rgb(255, 255, 255)).size(), 2u);
    location.OnLButtonDown(ViewPoint{10, 77});
    EXPECT_EQ(location.GetMarkerPosition(), 77);
    EXPECT_EQ(left.GetCaretPosition(), (TextPosition{0, 0}));
    location.ClearMarker();
    EXPECT_EQ(location.GetMarkerPosition(), 0);
}

// ---- Path fields, splitter ----------------------------------------------------------------

// Six pixels a character.
int Measure(const std::string& text) {
    int characters = 0;
    for (const char c : text) {
        // Counts each byte that isn't a UTF-8 continuation byte, so a two-byte letter such as
        // \xC3\xA9 is one character of 6 pixels.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return 6 * characters;
}

TEST(PathCaptionTest, LongPathsKeepTheirNameAndAPrefixStaysWhole) {
    const std::string path = "/home/mara/projects/orders/client/src/main.cpp";
    EXPECT_EQ(PathCaptionText(path, false, 6 * 60, Measure), path);
    const std::string compact = PathCaptionText(path, false, 6 * 24, Measure);
    // The name with its slash takes 9 characters and the dots 3, which leaves 12 of the 24 for the
    // start of the path.
    EXPECT_EQ(compact, "/home/mara/p.../main.cpp");
    EXPECT_LE(Measure(compact), 6 * 24);

    const std::string theirs = std::string(kPrefixTheirs) + path;
    // The prefix takes 10 of the 34 characters, so the path gets 24 and is cut exactly as above.
    const std::string shown = PathCaptionText(theirs, true, 6 * 34, Measure);
    EXPECT_EQ(shown, "Theirs -- /home/mara/p.../main.cpp");
    // Without the mark the prefix is just text and may be cut.
    EXPECT_EQ(PathCaptionText(theirs, false, 6 * 20, Measure), "Theirs -.../main.cpp");
    // A name too long for the field keeps its start.
    EXPECT_EQ(CompactPath("/a/averyveryverylongname.txt", 6 * 10, Measure), "averyve...");
    EXPECT_EQ(CompactPath("nofolders-at-all.txt", 6 * 8, Measure), "nofol...");
    // The dots are the shortest result, returned even though one character of width can't hold
    // them, so callers can't rely on the text always fitting.
    EXPECT_EQ(CompactPath("/x/name.txt", 6, Measure), "...");
    // Characters are never cut in half.
    EXPECT_EQ(CompactPath("/\xC3\xA9t\xC3\xA9/\xC3\xA9t\xC3\xA9/f.c", 6 * 9, Measure),
              "/\xC3\xA9.../f.c");
}

TEST(PathCaptionTest, TooltipsWrapAfterFolderSeparators) {
    const std::string path = "/home/mara/projects/orders/main.cpp";
    EXPECT_EQ(WrapPathForTip(path, 6 * 40, Measure), path);
    const std::string wrapped = WrapPathForTip(path, 6 * 16, Measure);
    // "/home/mara/" has 11 characters and the next folder would make 20, so the line breaks there;
    // "projects/orders/" fills the 16 exactly.
    EXPECT_EQ(wrapped, "/home/mara/\nprojects/orders/\nmain.cpp");
    // Without a separator in reach the line breaks where the width runs out.
    EXPECT_EQ(WrapPathForTip("abcdefghij", 6 * 4, Measure), "abcd\nefgh\nij");
    EXPECT_EQ(TipWrapWidth(1000, 500), 800);
    EXPECT_EQ(TipWrapWidth(1000, 900), 873);
}

TEST(PathCaptionTest, FieldsStandOverTheColumns) {
    const PathFieldLayout layout = LayoutForColumns(0, 300, 500);
    // Each field comes out 4 pixels wider than its column, with 3 pixels between the two.
    EXPECT_EQ(layout.firstRight - layout.firstLeft, 304);
    EXPECT_EQ(layout.secondLeft - layout.firstRight, 3);
    EXPECT_EQ(layout.secondRight - layout.secondLeft, 504);
    // Two fields of 198 with a gap of 4 add up to the full 400.
    EXPECT_EQ(SplitEvenly(400), (PathFieldLayout{0, 198, 202, 400}));
}

TEST(SplitterRulesTest, ColumnsStayEqualAndSidewaysScrollsKeepTheirRelativePlace) {
    // The sum of 801 is shared out and the odd pixel goes to the last column, so no width is lost.
    EXPECT_EQ(EqualColumnWidths({300, 501}), (std::vector<int>{400, 401}));
    EXPECT_EQ(EqualColumnWidths({10, 10, 11}), (std::vector<int>{10, 10, 11}));
    EXPECT_EQ(EqualColumnWidths({7}), (std::vector<int>{7}));
    EXPECT_EQ(MapScrollPosition(50, 100, 200), 100);
    // The exact place would be 3.33; scroll positions are whole numbers, so 3 is expected.
    EXPECT_EQ(MapScrollPosition(1, 3, 10), 3);
    EXPECT_EQ(MapScrollPosition(100, 100, 40), 40);
    // A view that can't scroll has a maximum of 0; the answer is 0 and nothing is divided by it.
    EXPECT_EQ(MapScrollPosition(5, 0, 40), 0);
}

}  // namespace
}  // namespace qst::difftool
