/*
 * Finds a plain text or a regular expression in a block of lines and keeps the search histories of
 * the process. The entry point picks a direction, and for each line the search joins as many
 * neighbouring lines as the pattern can span, looks for a hit in that joined text and turns its
 * offset back into a line and character. Downwards the first hit counts, upwards the last one. If
 * nothing is found and wrapping is on, the same search runs again from the far end of the block.
 * The finder keeps its last compiled expression, so repeating a pattern costs no new compilation.
 */
#include "difftool/app/rules/TextFind.h"

#include <algorithm>
#include <cwctype>
#include <map>

#include "difftool/app/rules/TextLayout.h"

namespace qst::difftool {
namespace {

bool Before(TextPosition a, TextPosition b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

std::u16string UpperCased(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        // Folding replaces one code unit by one, so the length is unchanged and offsets found in
        // the folded text hold for the original.
        c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
    }
    return out;
}

// Lines first .. last joined by "\n"; the last one cut to lastLength characters when that
// is not -1.
std::u16string JoinLines(const FindSource& source, int first, int last, int lastLength) {
    std::u16string text;
    for (int line = first; line <= last; ++line) {
        std::u16string_view part = source.lineText(line);
        if (line == last && lastLength >= 0) {
            part = part.substr(0, std::min(part.size(), static_cast<std::size_t>(lastLength)));
        }
        if (line > first) {
            text.push_back(u'\n');
        }
        text.append(part);
    }
    return text;
}

// The position of offset in a text of lines joined by "\n" that begins at firstLine.
TextPosition PositionInJoined(std::u16string_view text, int firstLine, int offset) {
    TextPosition position{offset, firstLine};
    for (int i = 0; i < offset; ++i) {
        if (text[static_cast<std::size_t>(i)] == u'\n') {
            ++position.line;
            position.character = offset - i - 1;
        }
    }
    return position;
}

}  // namespace

int PatternLineBreaks(std::u16string_view pattern) {
    int count = 0;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'\\') {
            continue;
        }
        if (pattern[i + 1] == u'n') {
            ++count;
        }
        // Taking characters in pairs tells an escaped backslash from an escape: \\n counts 0,
        // while \\\n counts 1.
        ++i;  // the escaped character is taken
    }
    return count;
}

CTextFinder::Hit CTextFinder::SearchText(std::u16string_view text, int from,
                                         std::u16string_view what, int flags) {
    Hit hit;
    // from may equal the size, since an expression can match the empty text at the very end.
    if (from > static_cast<int>(text.size())) {
        return hit;
    }
    if ((flags & kFindRegExp) != 0) {
        // Recompiles only when the pattern changes. A pattern that failed to compile leaves the
        // program null, so it is tried again on the next call and gives no hit.
        if (m_program == nullptr || m_compiledPattern != what) {
            m_compiledPattern = what;
            m_program = RegexCompile(what);
        }
        if (m_program == nullptr) {
            return hit;
        }
        const unsigned matchFlags = (flags & kFindMatchCase) != 0 ? kRegexMatchCase : 0;
        if (m_matcher.Search(*m_program, text, from, matchFlags)) {
            // Starts and ends lie in one array, the ends kRegexGroupCount places after the starts;
            // index 0 is the whole match. The whole-word flag has no effect on this branch.
            hit.offset = m_matcher.Captures()[0];
            hit.length = m_matcher.Captures()[kRegexGroupCount] - hit.offset;
        }
        return hit;
    }
    if (what.empty()) {
        return hit;
    }
    std::u16string foldedText;
    std::u16string foldedWhat;
    std::u16string_view haystack = text;
    std::u16string_view needle = what;
    if ((flags & kFindMatchCase) == 0) {
        foldedText = UpperCased(text);
        foldedWhat = UpperCased(what);
        haystack = foldedText;
        needle = foldedWhat;
    }
    std::size_t position = static_cast<std::size_t>(from);
    while ((position = haystack.find(needle, position)) != std::u16string_view::npos) {
        const std::size_t end = position + needle.size();
        // Word limits are tested on the unfolded text at the same offsets. The start and the end
        // of the text count as limits.
        const bool wordBefore = position > 0 && IsWordChar(text[position - 1]);
        const bool wordAfter = end < text.size() && IsWordChar(text[end]);
        if ((flags & kFindWholeWord) == 0 || (!wordBefore && !wordAfter)) {
            hit.offset = static_cast<int>(position);
            hit.length = static_cast<int>(needle.size());
            return hit;
        }
        // A refused candidate moves the search on by one character: whole word "cat" in "concat
        // cat" is refused at 3 because of the "n" before it and accepted at 7.
        ++position;
    }
    return hit;
}

CTextFinder::Hit CTextFinder::LastMatch(std::u16string_view text, std::u16string_view what,
                                        int flags) {
    Hit last;
    int from = 0;
    for (;;) {
        const Hit hit = SearchText(text, from, what, flags);
        if (hit.offset < 0 || hit.offset + hit.length > static_cast<int>(text.size())) {
            return last;
        }
        last = hit;
        // Steps one character past the start of the hit, not past its end, so overlapping matches
        // count: "aa" in "aaa" gives 0, then 1, and 1 is returned. The step also gets past empty
        // matches, so the loop ends.
        from = hit.offset + 1;
    }
}

bool CTextFinder::SearchDown(const FindSource& source, std::u16string_view what, TextPosition start,
                             TextPosition blockEnd, int flags, int extraLines, FindMatch& match) {
    const int lastLine = std::min(blockEnd.line, source.lineCount - 1);
    for (int line = start.line; line <= lastLine; ++line) {
        // Limited by the last line of the source, not by the block, so a match that starts inside
        // the block may run on below it.
        const int joinedLast = std::min(line + extraLines, source.lineCount - 1);
        const std::u16string text = JoinLines(source, line, joinedLast, -1);
        const int firstLength = static_cast<int>(source.lineText(line).size());
        // Only the start line is entered part way; a character of -1 or beyond the line is clamped
        // into it.
        const int from = line == start.line ? std::clamp(start.character, 0, firstLength) : 0;
        const Hit hit = SearchText(text, from, what, flags);
        // A match that starts on a later line is found from its own line.
        if (hit.offset < 0 || hit.offset > firstLength) {
            continue;
        }
        const TextPosition position = PositionInJoined(text, line, hit.offset);
        // Hits come in ascending order, so once one starts behind the block's end no later line
        // can help. A start exactly at the end is still accepted.
        if (Before(blockEnd, position)) {
            return false;
        }
        match = FindMatch{position, hit.length};
        return true;
    }
    return false;
}

bool CTextFinder::SearchUp(const FindSource& source, std::u16string_view what, TextPosition start,
                           TextPosition blockStart, int flags, int extraLines, FindMatch& match) {
    const int firstLine = std::max(blockStart.line, 0);
    for (int line = std::min(start.line, source.lineCount - 1); line >= firstLine; --line) {
        const int joinedFirst = std::max(line - extraLines, 0);
        // On the start line the text is cut at the start character, so a match must end at or
        // before it. With -1, or a character at or past the line's end, the whole line is
        // searched.
        int cut = -1;
        if (line == start.line && start.character >= 0 &&
            start.character < static_cast<int>(source.lineText(line).size())) {
            cut = start.character;
        }
        const std::u16string text = JoinLines(source, joinedFirst, line, cut);
        const Hit hit = LastMatch(text, what, flags);
        if (hit.offset < 0) {
            continue;
        }
        const TextPosition position = PositionInJoined(text, joinedFirst, hit.offset);
        // The last match of this text is already before the block, and the texts of the lines
        // above end even earlier, so the search stops.
        if (Before(position, blockStart)) {
            return false;
        }
        match = FindMatch{position, hit.length};
        return true;
    }
    return false;
}

bool CTextFinder::FindInBlock(const FindSource& source, std::u16string_view what,
                              TextPosition start, TextPosition blockStart, TextPosition blockEnd,
                              int flags, bool wrap, FindMatch& match) {
    // A block that is empty or reversed, a source without lines and an empty pattern find nothing
    // and leave match untouched.
    if (!Before(blockStart, blockEnd) || source.lineCount <= 0 || what.empty()) {
        return false;
    }
    if (Before(start, blockStart)) {
        start = blockStart;
    }
    // Plain text is searched line by line; only an expression with \n escapes needs neighbouring
    // lines joined.
    const int extraLines = (flags & kFindRegExp) != 0 ? PatternLineBreaks(what) : 0;
    const bool up = (flags & kFindDirectionUp) != 0;
    const auto search = [&](TextPosition from) {
        return up ? SearchUp(source, what, from, blockStart, flags, extraLines, match)
                  : SearchDown(source, what, from, blockEnd, flags, extraLines, match);
    };
    if (search(start)) {
        return true;
    }
    // The second run covers the block from its far end and does not stop at the original start, so
    // it can find the same match again when that is the only one.
    return wrap && search(up ? blockEnd : blockStart);
}

namespace {

std::map<std::string, std::u16string>& Histories() {
    // Created on first use and handed out by reference, so all callers read and write the same
    // map. Access to it is not locked.
    static std::map<std::string, std::u16string> histories;
    return histories;
}

}  // namespace

std::u16string CFindHistory::Text(const std::string& key) {
    // Looks the key up with find because operator[] would add an empty entry for an unknown key.
    const auto found = Histories().find(key);
    return found == Histories().end() ? std::u16string() : found->second;
}

void CFindHistory::SetText(const std::string& key, const std::u16string& text) {
    Histories()[key] = text;
}

std::u16string CFindHistory::FirstEntry(const std::string& key) {
    const std::u16string text = Text(key);
    const std::size_t end = text.find(u'\n');
    // Only an entry closed by its line break counts: "b\na\n" gives "b", and a text without a
    // break gives an empty result.
    return end == std::u16string::npos ? std::u16string() : text.substr(0, end);
}

}  // namespace qst::difftool
