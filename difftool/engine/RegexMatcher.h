#pragma once

// The regular expressions of the text views' Find: a small dialect over UTF-16 text.
//
// Dialect. A pattern is a sequence of atoms: a character; "." (any character); "[...]" or
// "[^...]" (a set of codes 0-255; a character above 255 is never a member); the escapes
// \s \S (tab, LF, CR, space, or any other), \d \D, \w \W (letter or digit), \U \L (upper-
// or lower-case letter), with the C library's wide-character tests; the anchors "^" and "$"
// (start and end of the text), "<" and ">" (start and end of a word, word characters being
// the ASCII letters and digits; "<" also holds at the first position); the switches \C and
// \c, which match nothing and make the rest of the match compare characters exactly or
// ignoring case; a capture group "(...)" (numbered from 1 in the order the groups open, at
// most 63) or a plain group "{...}". A group ends at ")" or "}", whichever comes, or at the
// end of the pattern; at the outermost level either ends the pattern. After an atom or
// group: "*" zero or more and "+" one or more, as many as possible first; "@" zero or more
// and "#" one or more, as few as possible first; "?" zero or one. "x|y" is x or else y,
// where x is the atom or group before the bar with its operators and y the single atom or
// group after it with its own, so "ab|cd" is a, then b or c, then d. The escapes \a \b \e
// \f \n \r \t \v name the characters 7, 8, 27, 12, 10, 13, 9 and 11, \Nddd a decimal code,
// \oddd an octal code and \xhh a hexadecimal one (exactly three, three and two digits); a
// backslash before any other character stands for that character. Inside a set, "x-y" is
// an inclusive range, a "-" that does not follow a single character is a member, \U and \L
// are A-Z and a-z, and members compare exactly even when the search ignores case.
//
// Matching. The first match at or after the start position wins, and at a position the
// alternatives are taken in the order a backtracking matcher would try them (greedy
// operators try one more repetition first, lazy ones one fewer). A group's capture is the
// span of its first pass along the match: in "(a)+" over "aaa" group 1 is the first "a".
//
// Approach. The pattern is parsed into a tree and compiled into a program for a Pike VM
// (R. Cox, "Regular Expression Matching: the Virtual Machine Approach", 2009): threads
// advance over the text in lock-step, one list per position, in priority order, so the
// result equals the backtracking order while the work is bounded by text length x program
// size and no recursion or stack grows with the text. Two threads at the same instruction
// with the same case mode have the same future, so only the one with higher priority is
// kept. This also ends a repetition of something that can match nothing: a pass that
// matched nothing is dropped, so the pass's other alternatives are tried before the
// repetition is left (Perl-style matchers leave it at once).

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qst::difftool {

// Group 0 (the whole match) and the numbered groups 1 to 63.
inline constexpr int kRegexGroupCount = 64;
// Starts of groups 0-63, then their ends, as offsets from the start of the text; -1 for a
// group that took no part in the match.
using RegexCaptures = std::array<int, 2 * kRegexGroupCount>;

// Search flag: compare characters exactly (otherwise after upper-casing both).
inline constexpr unsigned kRegexMatchCase = 0x1;

enum class RegexOp : std::uint8_t {
    character,   // value: the character
    anyChar,     //
    set,         // value: index of the set
    negatedSet,  // value: index of the set
    charClass,   // value: RegexClass
    assertion,   // value: RegexAnchor
    caseExact,   // the rest of the match compares exactly
    caseFolded,  // the rest of the match ignores case
    save,        // value: capture slot (2 n for the start of group n, 2 n + 1 for its end)
    split,       // continue at x first, then at y
    jump,        // continue at x
    match,
};

enum class RegexClass : std::uint8_t {
    space,
    notSpace,
    upper,
    lower,
    digit,
    notDigit,
    word,
    notWord
};
enum class RegexAnchor : std::uint8_t { textStart, textEnd, wordStart, wordEnd };

struct RegexInstruction {
    RegexOp op = RegexOp::match;
    std::int32_t value = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A compiled pattern.
class CRegexProgram {
public:
    const std::vector<RegexInstruction>& Code() const { return m_code; }
    const std::bitset<256>& Set(int index) const { return m_sets[static_cast<std::size_t>(index)]; }
    int GroupCount() const { return m_groupCount; }  // numbered groups, 0-63

private:
    friend class CRegexCompiler;

    std::vector<RegexInstruction> m_code;
    std::vector<std::bitset<256>> m_sets;
    int m_groupCount = 0;
};

// Null for a bad pattern: an operator with nothing before it, a repetition of something
// that consumes no character, an empty group, more than 63 capture groups, a set or escape
// that is cut short or malformed, a range that runs backwards, a set member above 255, or
// groups and operators nested more than kRegexMaxNesting deep.
std::unique_ptr<CRegexProgram> RegexCompile(std::u16string_view pattern);
inline constexpr int kRegexMaxNesting = 256;

// Runs programs over texts. One object may serve many searches; it keeps its working
// memory between them.
class CRegexMatcher {
public:
    // Finds the first match at or after start (0 to the text's length). flags:
    // kRegexMatchCase. On success the captures hold the match; otherwise all are -1.
    bool Search(const CRegexProgram& program, std::u16string_view text, int start, unsigned flags);
    const RegexCaptures& Captures() const { return m_captures; }

private:
    struct Thread {
        std::int32_t pc;
        bool caseExact;
        std::size_t slots;  // offset of the thread's capture slots in its list
    };
    struct ThreadList {
        std::vector<Thread> threads;
        std::vector<std::int32_t> slots;
        void clear() {
            threads.clear();
            slots.clear();
        }
    };
    struct Pending {
        std::int32_t pc;  // -1: put slot back to value
        bool caseExact;
        std::int32_t slot;
        std::int32_t value;
    };

    // Follows every instruction that consumes nothing from pc at position and adds the
    // threads that wait for a character (or have matched) to list, in priority order.
    void AddThread(ThreadList& list, std::int32_t pc, bool caseExact, int position);
    bool Consumes(const RegexInstruction& instruction, char16_t c, bool caseExact) const;
    bool AnchorHolds(RegexAnchor anchor, int position) const;

    const CRegexProgram* m_program = nullptr;
    std::u16string_view m_text;
    RegexCaptures m_captures{};
    std::size_t m_slotCount = 0;
    std::vector<std::int32_t> m_workSlots;
    std::vector<std::uint32_t> m_visited;  // per (instruction, case mode): last generation
    std::uint32_t m_generation = 0;
    std::vector<Pending> m_stack;
    ThreadList m_current;
    ThreadList m_next;
};

// A search with a matcher of its own; false for a null program.
bool RegexSearch(const CRegexProgram* program, std::u16string_view text, int start,
                 RegexCaptures& captures, unsigned flags);

}  // namespace qst::difftool
