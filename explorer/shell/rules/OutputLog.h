#pragma once

// The rules of the output window: one line per message, in its kind's colour (black for
// an information, progress or success line, red for a failure), at most the "Lines In
// Status Window" setting's number of lines, the oldest going first, and a selection the
// user made kept on the same characters while lines come and go. The window's text
// control does what this model says; positions are counted in characters (code points),
// as the control counts them.
//
// The log keeps the text of the lines it shows, so a window can draw only the lines in
// view.
//
// A message's carriage returns are dropped and its line feeds become line separators
// (U+2028): the text breaks there but stays one line of the window, in one colour, and
// counts once against the limit.
//
// A line wraps at the window's width into rows (WrapOutputLine): its first row starts at
// the margin, every later row (after a separator too) a hanging indent further in, so a
// message reads as one block. Wrapping adds no characters: positions stay as above.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qst {

inline constexpr int kOutputKindFailure = 0;
inline constexpr int kOutputKindInformation = 1;

struct OutputColour {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    bool operator==(const OutputColour&) const = default;
};

// Kind 0 is red; every other kind black.
OutputColour OutputColourOfKind(int kind);

// The message as the window shows it (see above), in UTF-8.
std::string OutputLineText(const std::string& message);

// Characters of a UTF-8 text as the control counts them (each code point once; a byte
// that does not start a valid sequence counts as one).
std::size_t CharacterCount(const std::string& text);

// The characters of a UTF-8 text, counted as CharacterCount counts them: a byte that does
// not start a valid sequence becomes U+FFFD.
std::u32string DecodeCharacters(const std::string& text);

// The word around a position of a line, as a double click selects it: the run of letters,
// digits and underscores, or else the run of other non-blank characters, that holds the
// character at the position (or ends just before it); the position alone when neither.
struct OutputRange {
    std::size_t from = 0;
    std::size_t to = 0;
    bool operator==(const OutputRange&) const = default;
};
OutputRange OutputWordAt(const std::u32string& line, std::size_t position);

// The hanging indent of a message's later rows, 1100/1440 inch, in pixels at a screen
// resolution.
int OutputIndentPixels(int dotsPerInch);

// The indent the rows after a line's first take in a window `width` pixels wide: at most
// half the width, so that a narrow window still shows a word on each row.
int OutputRowIndent(int width, int indent);

// A line broken into rows for a window `width` pixels wide (0 or less: rows break only at
// separators), `advance` giving each character's width. A separator ends its row (it
// belongs to that row). A row too long for its room breaks after its last blank (the
// blanks stay on the row and may reach past the edge), else inside the word; every row
// holds at least one character, even one wider than the room.
struct OutputWrap {
    // Where the rows after the first start, in characters of the line.
    std::vector<std::size_t> rowStarts;
    // The widest row from the margin, its indent counted and its trailing blanks not: more
    // than the width only when a character alone does not fit.
    int widest = 0;
    bool operator==(const OutputWrap&) const = default;
};
OutputWrap WrapOutputLine(const std::u32string& line, int width, int indent,
                          const std::function<int(char32_t)>& advance);

struct OutputSelection {
    long from = 0;
    long to = 0;
    bool operator==(const OutputSelection&) const = default;
};

// One message for the window: its text and kind.
struct OutputMessage {
    std::string text;
    int kind = kOutputKindInformation;
    bool operator==(const OutputMessage&) const = default;
};

// A line the window shows: its characters (a line separator where the message broke) and
// its colour.
struct OutputLine {
    std::u32string text;
    OutputColour colour;
};

// Lines that follow each other in one colour, with the line break before each (before the
// first too unless it starts the window's first line).
struct OutputRun {
    std::string text;
    OutputColour colour;
    bool operator==(const OutputRun&) const = default;
};

// What the window does for a batch of messages, in this order: append the runs at the end,
// each in its colour, then delete `removeFromStart` characters at the start (the oldest
// lines and their line breaks; 0 for none).
struct OutputBatch {
    bool show = false;
    std::vector<OutputRun> runs;
    std::size_t removeFromStart = 0;
};

class COutputLog {
public:
    // The next message starts the first line.
    void Clear();

    // Messages under a limit read once for them (0 shows nothing). The window ends as it
    // would with the messages appended one by one: at most one old line goes per message,
    // and a message that would itself go again within the batch is never written.
    OutputBatch Append(const std::vector<OutputMessage>& messages, int lineLimit);
    // How many of the first messages of a batch of `count` under the limit go again within
    // it: Append never reads their texts.
    std::size_t DroppedWithin(std::size_t count, int lineLimit) const;

    // A new limit: how many characters go from the start so that no more lines than the
    // limit stay.
    std::size_t SetLineLimit(int lineLimit);

    std::size_t LineCount() const { return m_lines.size(); }
    // The lines shown, oldest first.
    const std::deque<OutputLine>& Lines() const { return m_lines; }

    // A selection after `removed` characters went from the start: moved back by that
    // many; when either end would fall before the start, the caret goes to the start.
    static OutputSelection AdjustSelection(OutputSelection selection, std::size_t removed);

private:
    // Removes the oldest line; the characters it took (with its line break when another
    // line follows).
    std::size_t RemoveFirstLine();

    std::deque<OutputLine> m_lines;
};

}  // namespace qst
