/*
 * Turns positions in UTF-16 text into display columns and back, and writes part of a line out as
 * it is drawn. CharColumns prices one character; the measuring and searching functions add its
 * results up from the start of the text, because a tab's width depends on the column it starts at.
 * Wide characters come from the Unicode property or from a static table that the measurer fills
 * block by block on first use. ASCII text has a shortcut table of its own, built from the same
 * widths and dropped with them by Reset.
 */
#include "difftool/app/rules/TextLayout.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <utility>

#include "platform/DisplayWidth.h"

namespace qst::difftool {
namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

struct WidthState {
    CCharWidthTable::Measurer measurer;
    // One flag for each high byte of a character; the bits of a block in wide mean something only
    // once its flag is set.
    std::array<bool, 256> measured{};
    std::bitset<65536> wide;
    // The columns of each ASCII character, once asciiKnown.
    std::array<std::uint8_t, 128> asciiCells{};
    bool asciiKnown = false;
};

// The function-local static is built at the first call, so code that runs during static
// initialisation can use it too.
WidthState& Widths() {
    static WidthState state;
    return state;
}

// Columns of the character (or pair) starting at index, tabs aside.
int CharacterCells(std::u16string_view text, std::size_t index) {
    const char16_t c = text[index];
    if (IsHighSurrogate(c) && index + 1 < text.size() && IsLowSurrogate(text[index + 1])) {
        // For D83D DE00 the halves give 0x3D << 10 = 0xF400 and 0x200, which with 0x10000 make
        // U+1F600.
        const char32_t codePoint =
            0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[index + 1] - 0xDC00);
        return platform::IsWideCodePoint(codePoint) ? 2 : 1;
    }
    // Looking back needs the high half in the same view: text cut between the halves makes the low
    // one count as unpaired, with one column.
    if (IsLowSurrogate(c) && index > 0 && IsHighSurrogate(text[index - 1])) {
        return 0;
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
        return 1;
    }
    // The font's measure is asked for single units only; a pair above goes by the Unicode property
    // alone.
    return platform::IsWideCodePoint(c) || CCharWidthTable::IsMeasuredWide(c) ? 2 : 1;
}

}  // namespace

// The answers of the former measurer must go with it, hence the Reset. An empty function turns
// measuring off.
void CCharWidthTable::SetMeasurer(Measurer measurer) {
    Widths().measurer = std::move(measurer);
    Reset();
}

void CCharWidthTable::Reset() {
    Widths().measured.fill(false);
    Widths().wide.reset();
    // The ASCII widths were computed through IsMeasuredWide, so they are as stale as the rest.
    Widths().asciiKnown = false;
}

bool CCharWidthTable::IsMeasuredWide(char16_t c) {
    WidthState& state = Widths();
    if (!state.measurer) {
        return false;
    }
    const int block = c >> 8;
    if (!state.measured[static_cast<std::size_t>(block)]) {
        // Set before the measurer runs, so a measurer that asks about its own block gets "not
        // wide" instead of calling itself without end.
        state.measured[static_cast<std::size_t>(block)] = true;
        const std::bitset<256> wide = state.measurer(block);
        for (int i = 0; i < 256; ++i) {
            state.wide[static_cast<std::size_t>(block * 256 + i)] =
                wide[static_cast<std::size_t>(i)];
        }
    }
    return state.wide[c];
}

// index must be inside the text and column not negative. With a tab size of 4 a tab at column 5
// takes 4 - 1 = 3 columns to reach 8, and one at column 4 takes all four.
int CharColumns(std::u16string_view text, std::size_t index, int column, int tabSize) {
    if (text[index] == u'\t') {
        const int size = std::max(tabSize, 1);
        return size - column % size;
    }
    return CharacterCells(text, index);
}

int DisplayColumn(std::u16string_view text, int index, int tabSize) {
    // A negative index counts as 0 and one past the end as the end. An index between the halves of
    // a pair gives the column after the pair.
    const auto end = std::min(static_cast<std::size_t>(std::max(index, 0)), text.size());
    int column = 0;
    for (std::size_t i = 0; i < end; ++i) {
        column += CharColumns(text, i, column, tabSize);
    }
    return column;
}

int DisplayLength(std::u16string_view text, int tabSize) {
    return DisplayColumn(text, static_cast<int>(text.size()), tabSize);
}

int DisplayLengthAscii(std::string_view text, int tabSize) {
    WidthState& state = Widths();
    if (!state.asciiKnown) {
        state.asciiKnown = true;
        std::u16string ascii;
        for (char16_t c = 0; c < 0x80; ++c) {
            ascii.push_back(c);
        }
        for (std::size_t i = 0; i < ascii.size(); ++i) {
            state.asciiCells[i] = static_cast<std::uint8_t>(CharacterCells(ascii, i));
        }
    }
    const int size = std::max(tabSize, 1);
    int column = 0;
    for (const char c : text) {
        // Tabs are worked out here, as their table entry knows nothing of the column. The mask
        // keeps the table index below 128 whatever the byte.
        column += c == '\t' ? size - column % size
                            : state.asciiCells[static_cast<std::uint8_t>(c) & 0x7F];
    }
    return column;
}

int CharIndexAtColumn(std::u16string_view text, int column, int tabSize) {
    int current = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const int next = current + CharColumns(text, i, current, tabSize);
        // A tab or wide character that covers the column is the answer itself: in "a", tab, "b"
        // with tab size 4, column 2 gives index 1.
        if (next > column) {
            break;
        }
        current = next;
        i = static_cast<std::size_t>(NextCharIndex(text, static_cast<int>(i)));
    }
    return static_cast<int>(i);
}

int CharIndexAtPoint(std::u16string_view text, double column, int tabSize) {
    int current = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t next = static_cast<std::size_t>(NextCharIndex(text, static_cast<int>(i)));
        int cells = 0;
        for (std::size_t k = i; k < next; ++k) {
            cells += CharColumns(text, k, current + cells, tabSize);
        }
        // The middle of a character decides: a wide one starting at column 4 is hit below 5.0, and
        // from 5.0 on the position after it.
        if (column < current + cells / 2.0) {
            break;
        }
        current += cells;
        i = next;
    }
    return static_cast<int>(i);
}

// An index past the end is first brought back to the end; at the start the answer stays 0.
int PrevCharIndex(std::u16string_view text, int index) {
    if (index <= 0) {
        return 0;
    }
    index = std::min(index, static_cast<int>(text.size()));
    int previous = index - 1;
    if (previous > 0 && IsLowSurrogate(text[static_cast<std::size_t>(previous)]) &&
        IsHighSurrogate(text[static_cast<std::size_t>(previous - 1)])) {
        --previous;
    }
    return previous;
}

// index must not be negative. At or past the end the answer is the text's length.
int NextCharIndex(std::u16string_view text, int index) {
    const int size = static_cast<int>(text.size());
    if (index >= size) {
        return size;
    }
    int next = index + 1;
    if (next < size && IsHighSurrogate(text[static_cast<std::size_t>(index)]) &&
        IsLowSurrogate(text[static_cast<std::size_t>(next)])) {
        ++next;
    }
    return next;
}

bool IsWordChar(char16_t c) {
    // Surrogate halves fall in here too, so word loops that step by single units do not stop
    // inside a pair.
    if (c >= 0x80) {
        return true;
    }
    return c == u'_' || std::iswalnum(static_cast<wint_t>(c)) != 0;
}

bool IsSpaceOrTab(char16_t c) {
    return c == u' ' || c == u'\t';
}

ExpandedText ExpandForDrawing(std::u16string_view line, int textLength, int from, int to,
                              int tabSize, const WhitespaceDisplay& display, int minColumn,
                              int maxColumn) {
    ExpandedText out;
    const int size = static_cast<int>(line.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    textLength = std::clamp(textLength, 0, size);
    // Counted on the text alone: a run that starts in the line end begins at the column where the
    // text stops.
    int column = DisplayColumn(line.substr(0, static_cast<std::size_t>(textLength)),
                               std::min(from, textLength), tabSize);
    const auto put = [&out, minColumn](char16_t c, int at) {
        if (at >= minColumn) {
            out.text.push_back(c);
            out.columns.push_back(at);
        }
    };
    for (int i = from; i < to; ++i) {
        if (column > maxColumn) {
            break;
        }
        const char16_t c = line[static_cast<std::size_t>(i)];
        if (i >= textLength) {
            if (!display.viewLineEnds) {
                break;
            }
            // CR LF gives two marks in two columns here, while the plain mark below stands for the
            // whole line end and so ends the loop.
            if (display.distinguishLineEnds) {
                put(c == u'\r' ? kCrMark : kLfMark, column);
                ++column;
                continue;
            }
            put(kLineEndMark, column);
            ++column;
            break;
        }
        const int cells = CharColumns(line, static_cast<std::size_t>(i), column, tabSize);
        if (c == u'\t') {
            // The cells go out one by one, so a tab cut by the left edge still fills its visible
            // part.
            for (int k = 0; k < cells; ++k) {
                put(k == 0 && display.viewTabs ? kTabMark : u' ', column + k);
            }
        } else if (c == u' ' && display.viewTabs) {
            put(kSpaceMark, column);
        } else if (IsLowSurrogate(c) && cells == 0) {
            // The pair's second half stands with its first (and is left out with it).
            if (!out.columns.empty() && i > from &&
                out.text.back() == line[static_cast<std::size_t>(i - 1)]) {
                put(c, out.columns.back());
            }
        } else if (column + cells > minColumn && column < minColumn) {
            // A wide character cut by the left edge: its cells stay empty.
        } else {
            put(c, column);
        }
        column += cells;
    }
    out.endColumn = column;
    return out;
}

}  // namespace qst::difftool
