/*
 * Keeps the lines an output window shows and works out the edits that bring its text control in
 * step with them. COutputLog::Append turns a batch of messages into one-line texts, stores them
 * decoded to code points in m_lines, and returns coloured runs to append and a number of
 * characters to delete from the start. That number fits the control only while both count
 * characters alike, so counting and decoding both step through NextCharacter. OutputWordAt and
 * WrapOutputLine work on a decoded line and touch no stored state.
 */
#include "explorer/shell/rules/OutputLog.h"

#include <algorithm>
#include <utility>

namespace qst {
namespace {

// U+2028 LINE SEPARATOR in UTF-8.
constexpr char kLineSeparator[] = "\xE2\x80\xA8";

}  // namespace

OutputColour OutputColourOfKind(int kind) {
    return kind == kOutputKindFailure ? OutputColour{255, 0, 0} : OutputColour{0, 0, 0};
}

// A carriage return and line feed pair gives one separator: "a\r\nb" becomes five bytes that
// decode to three characters. The separator takes three bytes, so a text with line feeds can
// outgrow the reserved size.
std::string OutputLineText(const std::string& message) {
    std::string text;
    text.reserve(message.size());
    for (const char c : message) {
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            text += kLineSeparator;
            continue;
        }
        text += c;
    }
    return text;
}

namespace {

// The code point of the sequence at `at` and its length in bytes; U+FFFD and 1 for a byte
// that does not start a valid sequence.
std::pair<char32_t, std::size_t> NextCharacter(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t code = lead;
    // Leads 0xC0 and 0xC1 are left out because they could only begin overlong forms. They and
    // stray continuation bytes fall to the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else if (lead >= 0x80) {
        return {U'\uFFFD', 1};
    }
    // A sequence cut off by the end of the text uses up one byte, and its remaining bytes are then
    // looked at on their own.
    if (at + length > text.size()) {
        return {U'\uFFFD', 1};
    }
    for (std::size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        if ((byte & 0xC0) != 0x80) {
            return {U'\uFFFD', 1};
        }
        // A continuation byte adds six bits: E2 80 A8 gives 0x02, then 0x80, then 0x2028.
        code = (code << 6) | (byte & 0x3F);
    }
    return {code, length};
}

bool IsWordCharacter(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           c == U'_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != 0x2028 && c != 0xFFFD);
}

bool IsBlank(char32_t c) {
    // The separator counts as a blank here, so a word selection stops at a break inside a message.
    return c == U' ' || c == U'\t' || c == 0x2028 || c == 0xA0;
}

}  // namespace

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        // The length is at least 1, so the loop ends. DecodeCharacters takes the same steps, so
        // its result has exactly this many characters.
        at += NextCharacter(text, at).second;
    }
    return count;
}

std::u32string DecodeCharacters(const std::string& text) {
    std::u32string characters;
    characters.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = NextCharacter(text, at);
        characters += code;
        at += length;
    }
    return characters;
}

OutputRange OutputWordAt(const std::u32string& line, std::size_t position) {
    position = std::min(position, line.size());
    // The character under the position, or the one before it at a word's end.
    std::size_t at = position;
    // In "ab, cd", position 2 is on the comma and gives 2 to 3. Position 3 is on the blank and
    // steps back to the same comma. Position 6, the end, steps back to the d and gives 4 to 6.
    if (at == line.size() || IsBlank(line[at])) {
        if (at == 0 || IsBlank(line[at - 1])) {
            return {position, position};
        }
        --at;
    }
    const bool word = IsWordCharacter(line[at]);
    const auto same = [&](char32_t c) { return !IsBlank(c) && IsWordCharacter(c) == word; };
    std::size_t from = at;
    while (from > 0 && same(line[from - 1])) {
        --from;
    }
    std::size_t to = at + 1;
    while (to < line.size() && same(line[to])) {
        ++to;
    }
    return {from, to};
}

int OutputIndentPixels(int dotsPerInch) {
    // Adding half the divisor rounds to the nearest pixel: 96 dots per inch give 106320 / 1440 =
    // 73, and 120 give 132720 / 1440 = 92.
    return (1100 * dotsPerInch + 720) / 1440;
}

int OutputRowIndent(int width, int indent) {
    // std::clamp needs its lower bound no higher than its upper one, which a positive width
    // ensures. An indent of 73 in 100 pixels becomes 50.
    return width <= 0 ? indent : std::clamp(indent, 0, width / 2);
}

// With a width of 4, an indent of 1 and characters 1 wide, "aa bbb" overflows at its second b. The
// row breaks after the blank, so rowStarts is {3}; the later row has room for 3, and widest is 1 +
// 3 = 4.
OutputWrap WrapOutputLine(const std::u32string& line, int width, int indent,
                          const std::function<int(char32_t)>& advance) {
    constexpr std::size_t kNone = std::u32string::npos;
    indent = OutputRowIndent(width, indent);
    OutputWrap wrap;
    std::size_t rowStart = 0;
    int left = 0;                    // the row's indent
    int room = width;                // what the row may fill
    int extent = 0;                  // the row so far
    int ink = 0;                     // the row so far without its trailing blanks
    std::size_t afterBlank = kNone;  // where the row may break: after its last blank
    int extentAtBreak = 0;
    int inkAtBreak = 0;
    // Closes the current row and opens the next one at the given character. widest has to be
    // updated before left changes, because the first row has no indent. The callers set extent,
    // since what is carried over differs.
    const auto startRow = [&](std::size_t at, int rowInk) {
        wrap.widest = std::max(wrap.widest, left + rowInk);
        wrap.rowStarts.push_back(at);
        rowStart = at;
        left = indent;
        room = width - indent;
        afterBlank = kNone;
    };
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char32_t c = line[at];
        if (c == 0x2028) {
            startRow(at + 1, ink);
            extent = 0;
            ink = 0;
            continue;
        }
        const int w = advance(c);
        if (c == U' ' || c == U'\t') {
            // Blanks are not tested against the room and leave ink alone, so they may hang over
            // the edge without widening the row.
            extent += w;
            afterBlank = at + 1;
            extentAtBreak = extent;
            inkAtBreak = ink;
            continue;
        }
        // This can run twice for one character: once to move the word down, and again to split it
        // if it still does not fit. The test against rowStart leaves at least one character on a
        // row and ends the loop.
        while (width > 0 && extent + w > room && at > rowStart) {
            if (afterBlank != kNone) {
                // The word begun since the blank moves down, and may still not fit there.
                startRow(afterBlank, inkAtBreak);
                extent -= extentAtBreak;
            } else {
                // No blank on the row: its ink is all of it.
                startRow(at, extent);
                extent = 0;
            }
        }
        extent += w;
        ink = extent;
    }
    wrap.widest = std::max(wrap.widest, left + ink);
    return wrap;
}

void COutputLog::Clear() {
    m_lines.clear();
}

// Walks the same counters as Append without touching the lines. With 2 lines stored, a limit of 3
// and 5 messages, the first message fits, the next two push out the old lines, and the last two
// push out the first two messages, so the result is 2.
std::size_t COutputLog::DroppedWithin(std::size_t count, int lineLimit) const {
    if (lineLimit <= 0) {
        return 0;
    }
    const std::size_t limit = static_cast<std::size_t>(lineLimit);
    std::size_t lines = m_lines.size();
    std::size_t oldLinesLeft = lines;
    std::size_t dropped = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (++lines <= limit) {
            continue;
        }
        --lines;
        if (oldLinesLeft > 0) {
            --oldLinesLeft;
        } else {
            ++dropped;
        }
    }
    return dropped;
}

OutputBatch COutputLog::Append(const std::vector<OutputMessage>& messages, int lineLimit) {
    OutputBatch batch;
    if (lineLimit <= 0 || messages.empty()) {
        return batch;
    }
    batch.show = true;
    // The messages that would go again within the batch are never looked at.
    const std::size_t skipped = DroppedWithin(messages.size(), lineLimit);
    // Taken before the lines change: the control still holds the old lines when the runs are
    // appended, even if they are all deleted afterwards.
    const bool breakBeforeFirst = !m_lines.empty();
    std::size_t oldLinesLeft = m_lines.size();
    const std::size_t limit = static_cast<std::size_t>(lineLimit);
    std::size_t lines = m_lines.size();
    std::vector<std::string> texts;
    texts.reserve(messages.size() - skipped);
    for (std::size_t index = 0; index < messages.size(); ++index) {
        if (index >= skipped) {
            texts.push_back(OutputLineText(messages[index].text));
            m_lines.push_back(
                {DecodeCharacters(texts.back()), OutputColourOfKind(messages[index].kind)});
        }
        if (++lines <= limit) {
            continue;
        }
        --lines;
        // One line goes for each message past the limit: an old one while any is left (with
        // the break after it, since the batch writes a line after it), else one of the batch's
        // first messages, which was never stored.
        if (oldLinesLeft > 0) {
            --oldLinesLeft;
            // With "abc" shown and a limit of 1, the message "de" gives the run "\nde" and a
            // removal of 3 + 1 characters, which leaves "de".
            batch.removeFromStart += m_lines.front().text.size() + 1;
            m_lines.pop_front();
        }
    }
    for (std::size_t index = skipped; index < messages.size(); ++index) {
        const OutputColour colour = OutputColourOfKind(messages[index].kind);
        // Neighbouring messages of one colour share a run. A line break goes into the run of the
        // message it precedes.
        if (batch.runs.empty() || batch.runs.back().colour != colour) {
            batch.runs.push_back({{}, colour});
        }
        std::string& text = batch.runs.back().text;
        if (index > skipped || breakBeforeFirst) {
            text += '\n';
        }
        text += texts[index - skipped];
    }
    return batch;
}

std::size_t COutputLog::SetLineLimit(int lineLimit) {
    // A negative limit works as 0 and empties the log. For "ab" and "cde" that removes 3 + 3
    // characters, the whole of "ab\ncde".
    const std::size_t keep = lineLimit < 0 ? 0 : static_cast<std::size_t>(lineLimit);
    std::size_t removed = 0;
    while (m_lines.size() > keep) {
        removed += RemoveFirstLine();
    }
    return removed;
}

std::size_t COutputLog::RemoveFirstLine() {
    // The log must not be empty here, which the loop in SetLineLimit checks first.
    const std::size_t length = m_lines.front().text.size();
    m_lines.pop_front();
    return m_lines.empty() ? length : length + 1;
}

OutputSelection COutputLog::AdjustSelection(OutputSelection selection, std::size_t removed) {
    const long shift = static_cast<long>(removed);
    OutputSelection moved{selection.from - shift, selection.to - shift};
    if (moved.from < 0 || moved.to < 0) {
        return {0, 0};
    }
    return moved;
}

}  // namespace qst
