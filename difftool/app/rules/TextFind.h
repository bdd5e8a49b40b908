#pragma once

// Finding text in the lines of a view: plain text (optionally whole words only) or a regular
// expression of the diff tool's dialect, downwards or upwards, within a block of lines, with
// wrapping around it. A pattern that holds the escape \n spans lines: the searched text is
// then as many following (upwards: preceding) lines as the pattern has \n, joined by "\n".
// Without match case, plain text compares upper-cased and a regular expression runs with the
// matcher's own case folding (upper-casing the pattern itself would turn \d \w \s into their
// opposites). Also the process's histories of the find dialog's combo box.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "difftool/engine/RegexMatcher.h"
#include "difftool/engine/TextBuffer.h"

namespace qst::difftool {

// Find flags.
inline constexpr int kFindMatchCase = 0x01;
inline constexpr int kFindWholeWord = 0x02;
inline constexpr int kFindRegExp = 0x04;
inline constexpr int kFindDirectionUp = 0x10;

// The lines searched: their count and each line's text (without line end).
struct FindSource {
    int lineCount = 0;
    std::function<std::u16string_view(int line)> lineText;
};

struct FindMatch {
    TextPosition position;
    int length = 0;  // line ends inside a multi-line match count one character each
};

// Searches one pattern; keeps the compiled regular expression between searches.
class CTextFinder {
public:
    // Searches from start within blockStart .. blockEnd (blockEnd's character is where the
    // block ends on its line). Upwards, only text before start is searched on its line (the
    // whole line when start.character is -1), so a repeated search moves on past its last
    // match. With wrap, a search that found nothing runs once more from the block's start
    // (upwards: from its last line).
    bool FindInBlock(const FindSource& source, std::u16string_view what, TextPosition start,
                     TextPosition blockStart, TextPosition blockEnd, int flags, bool wrap,
                     FindMatch& match);

private:
    struct Hit {
        int offset = -1;
        int length = 0;
    };
    // The first match in text at or after from; offset -1 when none.
    Hit SearchText(std::u16string_view text, int from, std::u16string_view what, int flags);
    Hit LastMatch(std::u16string_view text, std::u16string_view what, int flags);
    bool SearchDown(const FindSource& source, std::u16string_view what, TextPosition start,
                    TextPosition blockEnd, int flags, int extraLines, FindMatch& match);
    bool SearchUp(const FindSource& source, std::u16string_view what, TextPosition start,
                  TextPosition blockStart, int flags, int extraLines, FindMatch& match);

    std::u16string m_compiledPattern;
    std::unique_ptr<CRegexProgram> m_program;
    CRegexMatcher m_matcher;
};

// The number of line breaks a pattern's \n escapes ask to match (\\n is a backslash and n).
int PatternLineBreaks(std::u16string_view pattern);

// The histories of the find dialog's combo boxes, for the process's life: by key, the
// entries in list order each followed by "\n".
class CFindHistory {
public:
    static std::u16string Text(const std::string& key);
    static void SetText(const std::string& key, const std::u16string& text);
    // The first entry (up to its "\n"); empty when there is none.
    static std::u16string FirstEntry(const std::string& key);
};
inline constexpr char kFindHistoryKey[] = "FindText";

}  // namespace qst::difftool
