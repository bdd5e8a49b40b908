#pragma once

// How a line of UTF-16 text takes display columns in a fixed-pitch view. A tab advances to
// the next multiple of the tab size. A character is one column, or two when it is wide: by
// the Unicode East Asian Width property (Wide or Fullwidth), or because the view's font
// draws it wider than one and a half columns (the window measures each block of 256
// characters once per process and reports the wide ones here). A surrogate pair is one
// character: its high half takes the code point's columns and its low half none, so a caret
// never stands between them. An unpaired surrogate is one column.

#include <bitset>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qst::difftool {


// The process's record of characters the view font draws wide. Without a measurer nothing
// is measured and only the Unicode property counts.
class CCharWidthTable {
public:
    // The measurer answers, for a block of 256 characters (block b: b * 256 .. b * 256 + 255),
    // which of them the font draws wider than one and a half columns.
    using Measurer = std::function<std::bitset<256>(int block)>;
    static void SetMeasurer(Measurer measurer);
    // Forgets what was measured (a new font).
    static void Reset();
    static bool IsMeasuredWide(char16_t c);
};

// Columns the character at index takes when it starts at column (tabs depend on it).
int CharColumns(std::u16string_view text, std::size_t index, int column, int tabSize);
// The display column where the character at index starts.
int DisplayColumn(std::u16string_view text, int index, int tabSize);
// Columns of the whole text.
int DisplayLength(std::u16string_view text, int tabSize);
// The same for ASCII text given as its bytes, without a UTF-16 copy of them.
int DisplayLengthAscii(std::string_view text, int tabSize);
// The last character position whose column is not past column (never inside a surrogate
// pair); the text's length when the text ends before it.
int CharIndexAtColumn(std::u16string_view text, int column, int tabSize);
// The character position a point hits, given as a column with a fraction: a point in the
// right half of a character lands after it.
int CharIndexAtPoint(std::u16string_view text, double column, int tabSize);
// Steps one character (a surrogate pair is one) left or right from index.
int PrevCharIndex(std::u16string_view text, int index);
int NextCharIndex(std::u16string_view text, int index);

// Letters and digits, "_" and everything from U+0080 up.
bool IsWordChar(char16_t c);
bool IsSpaceOrTab(char16_t c);

// Whitespace display switches of a view.
struct WhitespaceDisplay {
    bool viewTabs = false;
    bool viewLineEnds = false;
    bool distinguishLineEnds = false;
};

// Marks drawn for whitespace.
inline constexpr char16_t kTabMark = 0x00BB;
inline constexpr char16_t kSpaceMark = 0x00B7;
inline constexpr char16_t kCrMark = 0x00A7;
inline constexpr char16_t kLfMark = 0x00B6;
inline constexpr char16_t kLineEndMark = 0x00A4;

// Characters of a run as drawn: text, and per unit of it the column where it starts (a low
// surrogate shares its pair's column); endColumn is where the run ends.
struct ExpandedText {
    std::u16string text;
    std::vector<int> columns;
    int endColumn = 0;
};
// The characters from .. to - 1 of a line (text plus its line end) as drawn: tabs become
// spaces up to the next tab stop, whitespace marks as the switches ask, line-end characters
// left out unless shown. textLength is where the line's text ends and its line end begins.
// Only characters that reach into the columns minColumn .. maxColumn are given (a very long
// line is not written out whole for the few columns on screen); endColumn is then at most
// the first column past maxColumn.
ExpandedText ExpandForDrawing(std::u16string_view line, int textLength, int from, int to,
                              int tabSize, const WhitespaceDisplay& display, int minColumn = 0,
                              int maxColumn = std::numeric_limits<int>::max());

}  // namespace qst::difftool
