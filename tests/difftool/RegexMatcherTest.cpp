// The Find dialog's regular expressions: the dialect as a table of cases, bad patterns,
// matches beside PCRE (grep -P) on generated texts for the part of the dialect both share,
// and a text of 1 MiB on one line.

#include "difftool/engine/RegexMatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/difftool/DiffTestSupport.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

std::u16string U(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string Repeat(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

constexpr unsigned kExact = kRegexMatchCase;
constexpr unsigned kFolded = 0;

struct DialectCase {
    std::u16string pattern;
    std::u16string text;
    int start;
    unsigned flags;
    int from;  // -1: no match
    int to;
    std::vector<std::pair<int, int>> groups = {};  // groups 1, 2, ...
};

TEST(RegexMatcherTest, Dialect) {
    const DialectCase cases[] = {
        // "x|y" joins single atoms or groups.
        {u"ab|cd", u"acd", 0, kExact, 0, 3},
        {u"ab|cd", u"abd", 0, kExact, 0, 3},
        {u"ab|cd", u"ab", 0, kExact, -1, -1},
        {u"{ab}|{cd}", u"ab", 0, kExact, 0, 2},
        {u"{ab}|{cd}", u"xcd", 0, kExact, 1, 3},
        {u"a|b|c", u"xc", 0, kExact, 1, 2},
        // Operators after an alternation belong to its last choice.
        {u"ab*|cd", u"abbd", 0, kExact, 0, 4},
        {u"ab*|cd", u"ad", 0, kExact, 0, 2},
        {u"a|b*", u"bbb", 0, kExact, 0, 3},
        // Greedy and lazy repetitions.
        {u"a+", u"aaa", 0, kExact, 0, 3},
        {u"a#", u"aaa", 0, kExact, 0, 1},
        {u"a*", u"aaa", 0, kExact, 0, 3},
        {u"a@", u"aaa", 0, kExact, 0, 0},
        {u"a@b", u"aab", 0, kExact, 0, 3},
        {u"a?b", u"b", 0, kExact, 0, 1},
        {u"x*", u"abc", 0, kExact, 0, 0},
        {u"x*", u"abc", 3, kExact, 3, 3},
        // Repetitions of something that can match nothing end.
        {u"{a*}*b", u"aaab", 0, kExact, 0, 4},
        {u"(a*)*", u"aa", 0, kExact, 0, 2, {{0, 2}}},
        {u"a?*b", u"aab", 0, kExact, 0, 3},
        // Anchors.
        {u"^a", u"aa", 0, kExact, 0, 1},
        {u"^a", u"aa", 1, kExact, -1, -1},
        {u"a$", u"aa", 0, kExact, 1, 2},
        {u"<b", u"ab b", 0, kExact, 3, 4},
        {u"<b", u"b", 0, kExact, 0, 1},
        {u"<.", u" x", 0, kExact, 0, 1},  // the first position starts a word
        {u"b>", u"ab a", 0, kExact, 1, 2},
        {u"a>", u"ab a", 0, kExact, 3, 4},
        {u"a>", u"a_", 0, kExact, 0, 1},  // "_" is no word character
        // Groups: a group's span is its first pass along the match.
        {u"(a)(b)", u"xab", 0, kExact, 1, 3, {{1, 2}, {2, 3}}},
        {u"(a)+", u"aaa", 0, kExact, 0, 3, {{0, 1}}},
        {u"(a|b)*c", u"abc", 0, kExact, 0, 3, {{0, 1}}},
        {u"(a)|b", u"b", 0, kExact, 0, 1, {{-1, -1}}},
        {u"(ab", u"xab", 0, kExact, 1, 3, {{1, 3}}},    // a group open at the end ends there
        {u"ab)cd", u"xabcd", 0, kExact, 1, 3},          // ")" at the top ends the pattern
        {u"(ab}c", u"abc", 0, kExact, 0, 3, {{0, 2}}},  // "}" ends a "(" group too
        // Letter case.
        {u"abc", u"xABC", 0, kFolded, 1, 4},
        {u"abc", u"xABC", 0, kExact, -1, -1},
        {u"bc", u"ABC", 0, kFolded, 1, 3},
        {u"\\Cabc", u"ABC", 0, kFolded, -1, -1},
        {u"a\\cBC", u"abc", 0, kExact, 0, 3},
        {u"[a]", u"A", 0, kFolded, -1, -1},  // sets compare exactly
        // Classes.
        {u"\\s", u"a\tb", 0, kExact, 1, 2},
        {u"\\S+", u" ab ", 0, kExact, 1, 3},
        {u"\\U\\L", u"aBc", 0, kExact, 1, 3},
        {u"\\w+", u"a1_b", 0, kExact, 0, 2},
        {u"\\W", u"ab-c", 0, kExact, 2, 3},
        {u"\\d+", u"ab12", 0, kExact, 2, 4},
        {u"\\D", u"12x", 0, kExact, 2, 3},
        {u".", u"", 0, kExact, -1, -1},
        {u"", u"abc", 1, kExact, 1, 1},
        // Escapes.
        {u"\\x4a", u"J", 0, kExact, 0, 1},
        {u"\\x4A", u"J", 0, kExact, 0, 1},
        {u"\\N065", u"A", 0, kExact, 0, 1},
        {u"\\o101", u"A", 0, kExact, 0, 1},
        {u"\\N999", u"\u03e7", 0, kExact, 0, 1},
        {u"\\t\\e", u"a\t\x1b", 0, kExact, 1, 3},
        {u"\\b", u"\b", 0, kExact, 0, 1},  // the backspace character, no word boundary
        {u"a\\.b", u"axb a.b", 0, kExact, 4, 7},
        {u"\\\\\\(", u"x\\(", 0, kExact, 1, 3},
        {u"a]", u"a]", 0, kExact, 0, 2},
        // Sets.
        {u"[-a]", u"-", 0, kExact, 0, 1},
        {u"[-a]", u"xa", 0, kExact, 1, 2},
        {u"[\\d]", u"d5", 0, kExact, 1, 2},
        {u"[a-c]+", u"xbcad", 0, kExact, 1, 4},
        {u"[a-z-0]", u"-", 0, kExact, 0, 1},
        {u"[\\x41-\\x43]+", u"ABCD", 0, kExact, 0, 3},
        {u"[\\U]+", u"aBCd", 0, kExact, 1, 3},
        {u"[^a]", u"a\u03a9", 0, kExact, 1, 2},  // above 255: never a member
        {u"[^]", u"x", 0, kExact, 0, 1},
        // Start positions.
        {u"a", u"a", 2, kExact, -1, -1},
        {u"a", u"a", -1, kExact, -1, -1},
        {u"a", u"aba", 1, kExact, 2, 3},
    };
    for (const DialectCase& c : cases) {
        std::string trace;
        for (const char16_t unit : c.pattern) {
            trace += static_cast<char>(unit < 128 ? unit : '?');
        }
        SCOPED_TRACE(trace);
        const std::unique_ptr<CRegexProgram> program = RegexCompile(c.pattern);
        ASSERT_NE(program, nullptr);
        RegexCaptures captures{};
        EXPECT_EQ(RegexSearch(program.get(), c.text, c.start, captures, c.flags), c.from >= 0);
        EXPECT_EQ(captures[0], c.from);
        EXPECT_EQ(captures[kRegexGroupCount], c.to);
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(captures[g + 1], c.groups[g].first) << "group " << g + 1;
            EXPECT_EQ(captures[kRegexGroupCount + g + 1], c.groups[g].second) << "group " << g + 1;
        }
        // Nothing beyond the pattern's groups is set.
        EXPECT_EQ(captures[c.groups.size() + 1], -1);
    }
    RegexCaptures captures{};
    captures.fill(7);
    EXPECT_FALSE(RegexSearch(nullptr, u"a", 0, captures, kExact));
    EXPECT_EQ(captures[0], -1);
}

TEST(RegexMatcherTest, BadPatterns) {
    const std::u16string bad[] = {
        u"*a",
        u"|a",
        u"a|",
        u"a||b",
        u"a(|b)",
        u"a|)",
        u"()",
        u"{}",
        u"^*",
        u"\\C+",
        u"<#",
        u"$@",
        u"{^}*",
        u"a\\",
        u"\\x4",
        u"\\x4g",
        u"\\x:0",
        u"\\x!0",
        u"\\N12",
        u"\\N12a",
        u"\\o8aa",
        u"\\o12",
        u"[abc",
        u"[a-]",
        u"[z-a]",
        u"[a-\\d]",
        u"[\\x4]",
        u"[\u0100]",
        u"[a-\u0100]",
        U(Repeat("(a)", 64)),
        U(Repeat("{", 300) + "a" + Repeat("}", 300)),
        U("a" + Repeat("?", 300)),
    };
    for (const std::u16string& pattern : bad) {
        EXPECT_EQ(RegexCompile(pattern), nullptr) << std::string(pattern.begin(), pattern.end());
    }
    // The most groups there is room for.
    const std::unique_ptr<CRegexProgram> groups = RegexCompile(U(Repeat("(a)", 63)));
    ASSERT_NE(groups, nullptr);
    RegexCaptures captures{};
    ASSERT_TRUE(RegexSearch(groups.get(), U(Repeat("a", 63)), 0, captures, kExact));
    EXPECT_EQ(captures[63], 62);
    EXPECT_EQ(captures[kRegexGroupCount + 63], 63);
    EXPECT_NE(RegexCompile(U(Repeat("{", 50) + "a" + Repeat("}", 50))), nullptr);
}

// ---- Beside PCRE -------------------------------------------------------------------------

// A pattern in both dialects.
struct Pattern {
    std::string ours;
    std::string pcre;
    bool foldable = true;  // no set or class, which ignore case differently in PCRE
    bool nullable = true;  // can match nothing
};

// Patterns of the part both dialects share. Repetitions repeat only what cannot match
// nothing: where a pass matches nothing, PCRE leaves the repetition at once, while ours
// drops that pass and tries the pass's other alternatives first.
class CPatternMaker {
public:
    explicit CPatternMaker(std::mt19937& random) : m_random(random) {}

    Pattern Make() {
        Pattern pattern = Sequence(0);
        // One plain atom at the top: no match is ever empty, which grep -o would skip.
        const Pattern plain = Atom(2);
        pattern = Roll() < 50 ? Join(plain, pattern) : Join(pattern, plain);
        if (Roll() < 15) {
            pattern = Join({"^", "^"}, pattern);
        }
        if (Roll() < 15) {
            pattern = Join(pattern, {"$", "$"});
        }
        return pattern;
    }

private:
    int Roll() { return std::uniform_int_distribution<int>(0, 99)(m_random); }
    static Pattern Join(const Pattern& a, const Pattern& b) {
        return {a.ours + b.ours, a.pcre + b.pcre, a.foldable && b.foldable,
                a.nullable && b.nullable};
    }

    Pattern Atom(int depth) {
        const int kind = Roll();
        if (kind < 40) {
            const std::string c(1, "abc"[Roll() % 3]);
            return {c, c, true, false};
        }
        if (kind < 50) {
            return {".", ".", true, false};
        }
        if (kind < 65) {
            static const char* const kSets[] = {"[ab]", "[^a]", "[a-c1]", "[^ 1]"};
            const std::string set = kSets[Roll() % 4];
            return {set, set, false, false};
        }
        if (kind < 75) {
            const std::string escape = Roll() < 50 ? "\\d" : "\\s";
            return {escape, escape, false, false};
        }
        if (depth >= 2) {
            return {"b", "b", true, false};
        }
        const Pattern inner = Sequence(depth + 1);
        if (Roll() < 50) {
            return {"(" + inner.ours + ")", "(" + inner.pcre + ")", inner.foldable, inner.nullable};
        }
        return {"{" + inner.ours + "}", "(?:" + inner.pcre + ")", inner.foldable, inner.nullable};
    }

    // An operator for the operand: any when it cannot match nothing, else "?" only.
    int PickOperator(const Pattern& operand) { return operand.nullable ? 2 : Roll() % 5; }

    Pattern Term(int depth) {
        static const char* const kOurs[] = {"*", "+", "?", "@", "#"};
        static const char* const kPcre[] = {"*", "+", "?", "*?", "+?"};
        static const bool kNullable[] = {true, false, true, true, false};
        const Pattern atom = Atom(depth);
        const int roll = Roll();
        if (roll < 50) {
            return atom;
        }
        const int op = PickOperator(atom);
        Pattern term = {atom.ours + kOurs[op], atom.pcre + kPcre[op], atom.foldable,
                        atom.nullable || kNullable[op]};
        if (roll < 60) {
            // A second operator applies to the first one's result.
            const int second = PickOperator(term);
            term = {term.ours + kOurs[second], "(?:" + term.pcre + ")" + kPcre[second],
                    term.foldable, term.nullable || kNullable[second]};
        }
        return term;
    }

    Pattern Sequence(int depth) {
        Pattern sequence;
        const int count = 1 + Roll() % 3;
        for (int k = 0; k < count; ++k) {
            if (Roll() < 25) {
                // "x|y" (or "x|y|z"): the choices are single terms.
                Pattern choices = Term(depth);
                std::string pcre = "(?:" + choices.pcre;
                const int more = Roll() < 70 ? 1 : 2;
                for (int c = 0; c < more; ++c) {
                    const Pattern next = Term(depth);
                    choices.ours += "|" + next.ours;
                    pcre += "|" + next.pcre;
                    choices.foldable = choices.foldable && next.foldable;
                    choices.nullable = choices.nullable || next.nullable;
                }
                choices.pcre = pcre + ")";
                sequence = Join(sequence, choices);
            } else {
                sequence = Join(sequence, Term(depth));
            }
        }
        return sequence;
    }

    std::mt19937& m_random;
};

// The first match of each line: "offset:text", by line number (from 1). None when PCRE
// gave up: its backtracking has a step limit that nested repetitions can reach.
std::optional<std::map<int, std::string>> GrepFirstMatches(const std::string& pcre, bool foldCase,
                                                           const std::string& file,
                                                           const std::vector<std::string>& lines) {
    std::vector<std::string> argv = {"grep", "-P", "-o", "-b", "-n"};
    if (foldCase) {
        argv.push_back("-i");
    }
    argv.insert(argv.end(), {"-e", pcre, file});
    const test::ProgramResult run = test::Spawn(argv);
    if (run.exitCode == 2 && run.err.find("backtracking limit") != std::string::npos) {
        return std::nullopt;
    }
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << pcre << ": " << run.err;
    std::vector<int> lineStart = {0};
    for (const std::string& line : lines) {
        lineStart.push_back(lineStart.back() + static_cast<int>(line.size()) + 1);
    }
    std::map<int, std::string> first;
    std::istringstream out(run.out);
    for (std::string entry; std::getline(out, entry);) {
        const std::size_t a = entry.find(':');
        const std::size_t b = entry.find(':', a + 1);
        const int number = std::stoi(entry.substr(0, a));
        const int offset = std::stoi(entry.substr(a + 1, b - a - 1)) -
                           lineStart[static_cast<std::size_t>(number - 1)];
        first.emplace(number, std::to_string(offset) + ":" + entry.substr(b + 1));
    }
    return first;
}

// Literals, ".", sets, \d and \s, groups, the five operators, alternation and anchors mean
// the same in both dialects; the leftmost match, with its alternatives and repetitions
// taken in backtracking order, must then be the same.
TEST(RegexPeerTest, AgreesWithPcreOnTheSharedDialect) {
    if (test::Spawn({"grep", "-P", "-e", "a", "/dev/null"}).exitCode != 1) {
        GTEST_SKIP() << "grep -P is not available";
    }
    std::mt19937 random(107);
    std::uniform_int_distribution<int> length(0, 16);
    std::uniform_int_distribution<int> letter(0, 6);
    CPatternMaker maker(random);
    CRegexMatcher matcher;
    int matched = 0;
    int compared = 0;
    int peerGaveUp = 0;
    for (int round = 0; round < 250 && !HasFailure(); ++round) {
        const Pattern pattern = maker.Make();
        SCOPED_TRACE(pattern.ours + "   PCRE: " + pattern.pcre);
        const std::unique_ptr<CRegexProgram> program = RegexCompile(U(pattern.ours));
        ASSERT_NE(program, nullptr);
        std::vector<std::string> lines;
        for (int k = 0; k < 30; ++k) {
            std::string line;
            for (int n = length(random); n > 0; --n) {
                line += "abc1 AB"[letter(random)];
            }
            lines.push_back(line);
        }
        test::TempDir dir;
        const std::string file = dir.WriteFile("texts", test::JoinLines([&] {
                                                   std::vector<std::string> ended;
                                                   for (const std::string& line : lines) {
                                                       ended.push_back(line + "\n");
                                                   }
                                                   return ended;
                                               }()));
        for (const bool fold : {false, true}) {
            if (fold && !pattern.foldable) {
                continue;
            }
            const std::optional<std::map<int, std::string>> peer =
                GrepFirstMatches(pattern.pcre, fold, file, lines);
            if (!peer) {
                ++peerGaveUp;
                continue;
            }
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const std::u16string text = U(lines[k]);
                std::string ours;
                if (matcher.Search(*program, text, 0, fold ? kFolded : kExact)) {
                    const int from = matcher.Captures()[0];
                    const int to = matcher.Captures()[kRegexGroupCount];
                    ours = std::to_string(from) + ":" +
                           lines[k].substr(static_cast<std::size_t>(from),
                                           static_cast<std::size_t>(to - from));
                    ++matched;
                }
                const auto found = peer->find(static_cast<int>(k) + 1);
                EXPECT_EQ(ours, found == peer->end() ? std::string() : found->second)
                    << "text \"" << lines[k] << "\"" << (fold ? " ignoring case" : "");
                ++compared;
            }
        }
    }
    // The generated cases are worth something only if many texts match and many do not.
    EXPECT_GT(matched, compared / 5);
    EXPECT_LT(matched, compared * 4 / 5);
    EXPECT_LT(peerGaveUp, 25);
}

// No recursion or stack grows with the text: a line of 1 MiB neither crashes nor loops,
// whatever the repetitions.
TEST(RegexMatcherTest, OneMebibyteLine) {
    const int size = 1 << 20;
    const std::u16string text(static_cast<std::size_t>(size), u'a');
    struct Case {
        const char16_t* pattern;
        int start;
        int from;
        int to;
    };
    const Case cases[] = {
        {u"(a|b)*c", 0, -1, -1},
        {u"{a*}*b", 0, -1, -1},
        {u"{a?}*b", 0, -1, -1},
        {u"a*a*a*b", 0, -1, -1},
        {u"b", 0, -1, -1},
        {u"(a)+$", 0, 0, size},
        {u".*$", 0, 0, size},
        {u"<a+>", 0, 0, size},
        {u"a@$", 5, 5, size},
        {u"x*", size, size, size},
        {u"a+", size - 1, size - 1, size},
    };
    CRegexMatcher matcher;
    for (const Case& c : cases) {
        const std::u16string_view pattern = c.pattern;
        SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
        const std::unique_ptr<CRegexProgram> program = RegexCompile(pattern);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(matcher.Search(*program, text, c.start, kExact), c.from >= 0);
        EXPECT_EQ(matcher.Captures()[0], c.from);
        EXPECT_EQ(matcher.Captures()[kRegexGroupCount], c.to);
    }
}

}  // namespace
}  // namespace qst::difftool
