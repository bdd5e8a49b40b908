/*
 * Compiles a small regular expression syntax into instructions and runs them over UTF-16 text
 * without backtracking. Compile reads the pattern with an explicit stack of group levels, building
 * a tree of nodes that Emit then turns into code; sets go into the program while parsing. Search
 * steps through the text with a list of threads in order of priority, and AddThread follows the
 * instructions that consume nothing until each path waits for a character or has matched.
 * RegexCompile and RegexSearch wrap the two halves and report running out of memory as a bad
 * pattern or as no match.
 */
#include "difftool/engine/RegexMatcher.h"

#include <algorithm>
#include <cwctype>
#include <new>
#include <optional>
#include <utility>

namespace qst::difftool {

// ---- Parsing ----------------------------------------------------------------------------------

// The tree of a pattern, compiled into the program afterwards.
class CRegexCompiler {
public:
    std::unique_ptr<CRegexProgram> Compile(std::u16string_view pattern);

private:
    enum class Kind : std::uint8_t {
        character,
        anyChar,
        set,
        negatedSet,
        charClass,
        assertion,
        caseExact,
        caseFolded,
        sequence,
        group,     // value: the group number, 0 for a plain group
        star,      // greedy zero or more
        lazyStar,  // "@"
        plus,      // greedy one or more
        lazyPlus,  // "#"
        optional,  // "?"
        alternation,
    };
    struct Node {
        Kind kind;
        // The meaning depends on the kind: a character code, an index into the program's sets, or
        // the number of a RegexClass or RegexAnchor.
        std::int32_t value = 0;
        // Indexes into m_nodes rather than pointers, because the vector moves its elements when it
        // grows.
        std::vector<int> children;
        bool consumes = false;  // holds something that consumes a character
        // 1 for a leaf, otherwise one more than the deepest child. Emit recurses along the tree,
        // so this is what the nesting limit is checked against.
        int depth = 1;
    };
    // One level of groups being parsed.
    struct Level {
        std::vector<int> items;
        int group = 0;            // number of a capture group, 0 otherwise
        bool pendingBar = false;  // "|" read; its right-hand side not yet
        bool barIsLast = false;   // the last item is an alternation whose last choice
                                  // takes the operators that follow
    };
    // One member of a set, or one character of an escape.
    struct SetItem {
        // Stays false for a class, whose codes ParseSetItem has already put into the set; such a
        // member cannot begin or end a range.
        bool single = false;
        char32_t c = 0;
    };

    int AddNode(Kind kind, std::int32_t value = 0, std::vector<int> children = {});
    // From here to ParseSetItem, false or an empty optional means a bad pattern, and Compile then
    // gives up with a null result.
    bool PushTerm(Level& level, int node);
    bool ApplyOperator(Level& level, char16_t op);
    bool CloseLevel(std::vector<Level>& levels);
    std::optional<int> ParseEscape(std::u16string_view pattern, std::size_t& i);
    std::optional<int> ParseSet(std::u16string_view pattern, std::size_t& i);
    // A set member (a character, or a class added to the set): false for a bad escape.
    bool ParseSetItem(std::u16string_view pattern, std::size_t& i, std::bitset<256>& set,
                      SetItem& item);
    void Emit(int node);
    std::int32_t Add(RegexOp op, std::int32_t value = 0, std::int32_t x = 0, std::int32_t y = 0);

    std::vector<Node> m_nodes;
    std::unique_ptr<CRegexProgram> m_program;
    int m_groupCounter = 0;
};

namespace {

// Group 0 is the whole match, which leaves one number fewer for the groups written in the pattern.
constexpr int kMaxGroupNumber = kRegexGroupCount - 1;

// \N, \o and \x: a fixed number of digits of a base; false when any is missing or not a
// digit of the base. Only true hexadecimal digits are taken, so "\x:0" is a bad pattern
// rather than some code.
bool ReadDigits(std::u16string_view pattern, std::size_t at, int count, int base, char32_t& value) {
    // The callers pass the index just after a letter of the pattern, so it is at most the size and
    // the subtraction cannot wrap.
    if (pattern.size() - at < static_cast<std::size_t>(count)) {
        return false;
    }
    value = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = pattern[at + static_cast<std::size_t>(k)];
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0 || digit >= base) {
            return false;
        }
        // For "\x41" the value goes 0, 4, 4 * 16 + 1 = 65. Three decimal digits can reach 999,
        // which is above the 255 a set accepts but fine as a character of its own.
        value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
    }
    return true;
}

// The character an escape letter names: the control letters and \N, \o, \x; 0xFFFFFFFF
// for a malformed numeric escape, the letter itself for any other. used is the number of
// digits taken after the letter.
char32_t EscapedCharacter(std::u16string_view pattern, std::size_t letterAt, std::size_t& used) {
    used = 0;
    const char16_t letter = pattern[letterAt];
    switch (letter) {
        case u'a':
            return 7;
        case u'b':
            return 8;
        case u'e':
            return 27;
        case u'f':
            return 12;
        case u'n':
            return 10;
        case u'r':
            return 13;
        case u't':
            return 9;
        case u'v':
            return 11;
        case u'N':
        case u'o':
        case u'x': {
            const int count = letter == u'x' ? 2 : 3;
            const int base = letter == u'N' ? 10 : letter == u'o' ? 8 : 16;
            char32_t value = 0;
            if (!ReadDigits(pattern, letterAt + 1, count, base, value)) {
                return 0xFFFFFFFF;
            }
            used = static_cast<std::size_t>(count);
            return value;
        }
        default:
            // This is how an operator is taken literally: "\*" gives the star itself. The class
            // letters never get here, because both callers ask ClassOfLetter first.
            return letter;
    }
}

std::optional<RegexClass> ClassOfLetter(char16_t letter) {
    switch (letter) {
        case u's':
            return RegexClass::space;
        case u'S':
            return RegexClass::notSpace;
        case u'U':
            return RegexClass::upper;
        case u'L':
            return RegexClass::lower;
        case u'd':
            return RegexClass::digit;
        case u'D':
            return RegexClass::notDigit;
        case u'w':
            return RegexClass::word;
        case u'W':
            return RegexClass::notWord;
        default:
            return std::nullopt;
    }
}

// Four characters only: form feed, vertical tab and the no-break space do not count as space, and
// so belong to the opposite class.
bool IsSpace(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// The isw functions follow the C locale of the process, so which letters beyond ASCII count can
// differ between settings. Each UTF-16 unit is judged alone, and an underscore is not a word
// character here.
bool ClassHolds(RegexClass kind, char16_t c) {
    const auto wide = static_cast<wint_t>(c);
    switch (kind) {
        case RegexClass::space:
            return IsSpace(c);
        case RegexClass::notSpace:
            return !IsSpace(c);
        case RegexClass::upper:
            return std::iswupper(wide) != 0;
        case RegexClass::lower:
            return std::iswlower(wide) != 0;
        case RegexClass::digit:
            return std::iswdigit(wide) != 0;
        case RegexClass::notDigit:
            return std::iswdigit(wide) == 0;
        case RegexClass::word:
            return std::iswalnum(wide) != 0;
        case RegexClass::notWord:
            return std::iswalnum(wide) == 0;
    }
    return false;
}

// The codes 0-255 a class adds to a set. Upper and lower case are the ASCII letters here.
void AddClassToSet(RegexClass kind, std::bitset<256>& set) {
    for (char16_t c = 0; c < 256; ++c) {
        bool member = false;
        if (kind == RegexClass::upper) {
            member = c >= u'A' && c <= u'Z';
        } else if (kind == RegexClass::lower) {
            member = c >= u'a' && c <= u'z';
        } else {
            // A class inside a set covers only these 256 codes. A letter above 255 may therefore
            // match "\w" but never "[\w]", while "[^\w]" always takes it.
            member = ClassHolds(kind, c);
        }
        if (member) {
            set.set(c);
        }
    }
}

// Used for the word anchors only, and narrower than the class "\w": an accented letter counts as a
// word boundary here even where the locale calls it a letter.
bool IsWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

char16_t Fold(char16_t c) {
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}

}  // namespace

int CRegexCompiler::AddNode(Kind kind, std::int32_t value, std::vector<int> children) {
    Node node{kind, value, std::move(children)};
    // True when something inside can take a character, not when it must: "a?" has it set although
    // it may match nothing. ApplyOperator therefore accepts "(a?)*", and the visited marks in
    // AddThread end its empty loop.
    node.consumes = kind == Kind::character || kind == Kind::anyChar || kind == Kind::set ||
                    kind == Kind::negatedSet || kind == Kind::charClass;
    for (const int child : node.children) {
        node.consumes = node.consumes || m_nodes[static_cast<std::size_t>(child)].consumes;
        node.depth = std::max(node.depth, m_nodes[static_cast<std::size_t>(child)].depth + 1);
    }
    m_nodes.push_back(std::move(node));
    return static_cast<int>(m_nodes.size()) - 1;
}

// Adds an atom or group to the level; after "|" it becomes the alternation's next choice.
bool CRegexCompiler::PushTerm(Level& level, int node) {
    if (!level.pendingBar) {
        level.items.push_back(node);
        level.barIsLast = false;
        return true;
    }
    level.pendingBar = false;
    level.barIsLast = true;
    // There is an item to the left, since ApplyOperator refuses a bar at the start of a level.
    // Only that one item becomes a choice: "ab|cd" means a, then b or c, then d. Longer choices
    // need a group around them.
    const int left = level.items.back();
    // A group containing a bar has the kind group, so an alternation found here was made at this
    // same level and can take one more choice.
    if (m_nodes[static_cast<std::size_t>(left)].kind == Kind::alternation) {
        // "a|b|c": one alternation with its choices in order.
        Node& alternation = m_nodes[static_cast<std::size_t>(left)];
        alternation.children.push_back(node);
        alternation.consumes =
            alternation.consumes || m_nodes[static_cast<std::size_t>(node)].consumes;
        alternation.depth =
            std::max(alternation.depth, m_nodes[static_cast<std::size_t>(node)].depth + 1);
    } else {
        level.items.back() = AddNode(Kind::alternation, 0, {left, node});
    }
    return m_nodes[static_cast<std::size_t>(level.items.back())].depth <= kRegexMaxNesting;
}

bool CRegexCompiler::ApplyOperator(Level& level, char16_t op) {
    // Refuses "*a" and "a|*". A second operator after the first is accepted, because the wrapped
    // node is then the last item: "a+?" is an optional plus.
    if (level.items.empty() || level.pendingBar) {
        return false;  // nothing before the operator
    }
    if (op == u'|') {
        level.pendingBar = true;
        level.barIsLast = false;
        return true;
    }
    // After "x|y" an operator belongs to y alone.
    const int operand = level.barIsLast
                            ? m_nodes[static_cast<std::size_t>(level.items.back())].children.back()
                            : level.items.back();
    Kind kind = Kind::optional;
    switch (op) {
        case u'*':
            kind = Kind::star;
            break;
        case u'@':
            kind = Kind::lazyStar;
            break;
        case u'+':
            kind = Kind::plus;
            break;
        case u'#':
            kind = Kind::lazyPlus;
            break;
        default:
            break;
    }
    // An optional item runs at most once, so "^?" may pass while "^*" is refused.
    if (kind != Kind::optional && !m_nodes[static_cast<std::size_t>(operand)].consumes) {
        return false;  // a repetition of something that consumes nothing
    }
    const int wrapped = AddNode(kind, 0, {operand});  // may move m_nodes
    if (level.barIsLast) {
        Node& parent = m_nodes[static_cast<std::size_t>(level.items.back())];
        parent.children.back() = wrapped;
        parent.depth = std::max(parent.depth, m_nodes[static_cast<std::size_t>(wrapped)].depth + 1);
        return parent.depth <= kRegexMaxNesting;
    }
    level.items.back() = wrapped;
    return m_nodes[static_cast<std::size_t>(wrapped)].depth <= kRegexMaxNesting;
}

// Ends the innermost group and adds it to the level around it.
bool CRegexCompiler::CloseLevel(std::vector<Level>& levels) {
    // The level is taken off the stack first, so that the finished group is pushed to the level
    // around it. The callers make sure there is one.
    Level level = std::move(levels.back());
    levels.pop_back();
    if (level.pendingBar || level.items.empty()) {
        return false;  // "x|" without y, or an empty group
    }
    // Each pair of brackets adds two to the depth: in "(a)" the character has depth 1, the
    // sequence 2 and the group 3. The nesting limit is thus reached with about half as many nested
    // groups.
    const int body = AddNode(Kind::sequence, 0, std::move(level.items));
    const int group = AddNode(Kind::group, level.group, {body});
    if (m_nodes[static_cast<std::size_t>(group)].depth > kRegexMaxNesting) {
        return false;
    }
    return PushTerm(levels.back(), group);
}

std::optional<int> CRegexCompiler::ParseEscape(std::u16string_view pattern, std::size_t& i) {
    // i is at the backslash.
    if (i + 1 >= pattern.size()) {
        // A backslash at the very end has no letter to go with it.
        return std::nullopt;
    }
    const char16_t letter = pattern[i + 1];
    if (letter == u'C' || letter == u'c') {
        i += 2;
        return AddNode(letter == u'C' ? Kind::caseExact : Kind::caseFolded);
    }
    if (const auto kind = ClassOfLetter(letter)) {
        i += 2;
        return AddNode(Kind::charClass, static_cast<std::int32_t>(*kind));
    }
    std::size_t used = 0;
    const char32_t c = EscapedCharacter(pattern, i + 1, used);
    if (c == 0xFFFFFFFF) {
        return std::nullopt;
    }
    // Past the backslash, the letter and its digits: "\x41" moves on by 2 + 2 = 4, "\t" by 2.
    i += 2 + used;
    return AddNode(Kind::character, static_cast<std::int32_t>(c));
}

bool CRegexCompiler::ParseSetItem(std::u16string_view pattern, std::size_t& i,
                                  std::bitset<256>& set, SetItem& item) {
    item = SetItem{};
    if (pattern[i] != u'\\') {
        item.single = true;
        // Operators, brackets and dots have no special meaning in a set, so each stands for
        // itself.
        item.c = pattern[i++];
        return true;
    }
    if (i + 1 >= pattern.size()) {
        return false;
    }
    const char16_t letter = pattern[i + 1];
    if (const auto kind = ClassOfLetter(letter)) {
        AddClassToSet(*kind, set);
        i += 2;
        return true;
    }
    // The case switches are not looked for here, so "\C" in a set is just the letter C.
    std::size_t used = 0;
    const char32_t c = EscapedCharacter(pattern, i + 1, used);
    if (c == 0xFFFFFFFF) {
        return false;
    }
    item.single = true;
    item.c = c;
    i += 2 + used;
    return true;
}

std::optional<int> CRegexCompiler::ParseSet(std::u16string_view pattern, std::size_t& i) {
    // i is past the "[".
    bool negated = false;
    if (i < pattern.size() && pattern[i] == u'^') {
        negated = true;
        ++i;
    }
    std::bitset<256> set;
    for (;;) {
        if (i >= pattern.size()) {
            return std::nullopt;  // the pattern ends inside the set
        }
        // This also holds for the first place, so "[]" is an empty set that matches nothing and
        // "[^]" matches any character. A literal "]" has to be written "\]".
        if (pattern[i] == u']') {
            ++i;
            break;
        }
        SetItem first;
        if (!ParseSetItem(pattern, i, set, first)) {
            return std::nullopt;
        }
        if (!first.single) {
            continue;  // a class; a "-" after it is a member
        }
        // A single character is treated as a range from itself to itself.
        char32_t last = first.c;
        // Only a "-" after a character opens a range. As the first member it is an ordinary one,
        // so "[-a]" holds both "-" and "a".
        if (i < pattern.size() && pattern[i] == u'-') {
            ++i;
            if (i >= pattern.size() || pattern[i] == u']') {
                return std::nullopt;  // a range still open
            }
            SetItem second;
            // The end must be a single character not below the start: "[a-\d]" and "[z-a]" are bad
            // patterns. Class codes already added do no harm, as the whole program is dropped.
            if (!ParseSetItem(pattern, i, set, second) || !second.single || second.c < first.c) {
                return std::nullopt;
            }
            last = second.c;
        }
        // A member above 255 could never match; the pattern is refused rather than
        // silently finding nothing.
        if (last > 255) {
            return std::nullopt;
        }
        for (char32_t c = first.c; c <= last; ++c) {
            set.set(c);
        }
    }
    // The node stores only the index of the set, so the program has to exist before parsing
    // begins.
    m_program->m_sets.push_back(set);
    return AddNode(negated ? Kind::negatedSet : Kind::set,
                   static_cast<std::int32_t>(m_program->m_sets.size() - 1));
}

std::int32_t CRegexCompiler::Add(RegexOp op, std::int32_t value, std::int32_t x, std::int32_t y) {
    m_program->m_code.push_back({op, value, x, y});
    return static_cast<std::int32_t>(m_program->m_code.size()) - 1;
}

// Compiles a node; the depth of this recursion is bounded by kRegexMaxNesting.
void CRegexCompiler::Emit(int index) {
    const Node& node = m_nodes[static_cast<std::size_t>(index)];
    // Jump targets are filled in by index once they are known, because Add may move the
    // instructions and a reference to one would not survive it.
    auto& code = m_program->m_code;
    const auto here = [&] { return static_cast<std::int32_t>(code.size()); };
    switch (node.kind) {
        case Kind::character:
            Add(RegexOp::character, node.value);
            break;
        case Kind::anyChar:
            Add(RegexOp::anyChar);
            break;
        case Kind::set:
            Add(RegexOp::set, node.value);
            break;
        case Kind::negatedSet:
            Add(RegexOp::negatedSet, node.value);
            break;
        case Kind::charClass:
            Add(RegexOp::charClass, node.value);
            break;
        case Kind::assertion:
            Add(RegexOp::assertion, node.value);
            break;
        case Kind::caseExact:
            Add(RegexOp::caseExact);
            break;
        case Kind::caseFolded:
            Add(RegexOp::caseFolded);
            break;
        case Kind::sequence:
            for (const int child : node.children) {
                Emit(child);
            }
            break;
        case Kind::group:
            if (node.value != 0) {
                // Group n owns slots 2n and 2n + 1, so group 3 uses 6 and 7. Slots 0 and 1 belong
                // to the whole match and are set by Search itself.
                Add(RegexOp::save, 2 * node.value);
            }
            Emit(node.children[0]);
            if (node.value != 0) {
                Add(RegexOp::save, 2 * node.value + 1);
            }
            break;
        case Kind::star:
        case Kind::lazyStar: {
            // "a*" at 0 becomes: 0 split to 1 or 3, 1 character, 2 jump to 0, 3 whatever follows.
            // The matcher prefers x, so the lazy form differs only in having the two targets
            // swapped.
            const std::int32_t loop = Add(RegexOp::split);
            Emit(node.children[0]);
            Add(RegexOp::jump, 0, loop);
            const std::int32_t out = here();
            code[static_cast<std::size_t>(loop)].x = node.kind == Kind::star ? loop + 1 : out;
            code[static_cast<std::size_t>(loop)].y = node.kind == Kind::star ? out : loop + 1;
            break;
        }
        case Kind::plus:
        case Kind::lazyPlus: {
            const std::int32_t body = here();
            Emit(node.children[0]);
            // The split is not added yet and will stand at here(), so the way out is one further.
            // "a+" becomes 0 character, 1 split to 0 or 2, which always runs the body once before
            // asking.
            const std::int32_t out = here() + 1;
            if (node.kind == Kind::plus) {
                Add(RegexOp::split, 0, body, out);
            } else {
                Add(RegexOp::split, 0, out, body);
            }
            break;
        }
        case Kind::optional: {
            const std::int32_t split = Add(RegexOp::split);
            Emit(node.children[0]);
            code[static_cast<std::size_t>(split)].x = split + 1;
            code[static_cast<std::size_t>(split)].y = here();
            break;
        }
        case Kind::alternation: {
            // "a|b|c" at 0 becomes: 0 split to 1 or 3, 1 a, 2 jump to 7, 3 split to 4 or 6, 4 b, 5
            // jump to 7, 6 c. The jumps are collected because their target is known only after the
            // last choice. Earlier choices have priority, even over longer later ones.
            std::vector<std::int32_t> exits;
            for (std::size_t k = 0; k < node.children.size(); ++k) {
                if (k + 1 == node.children.size()) {
                    Emit(node.children[k]);
                    break;
                }
                const std::int32_t split = Add(RegexOp::split);
                Emit(node.children[k]);
                exits.push_back(Add(RegexOp::jump));
                code[static_cast<std::size_t>(split)].x = split + 1;
                code[static_cast<std::size_t>(split)].y = here();
            }
            for (const std::int32_t exit : exits) {
                code[static_cast<std::size_t>(exit)].x = here();
            }
            break;
        }
    }
}

std::unique_ptr<CRegexProgram> CRegexCompiler::Compile(std::u16string_view pattern) {
    m_program = std::make_unique<CRegexProgram>();
    m_nodes.clear();
    m_groupCounter = 0;
    std::vector<Level> levels(1);
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Fetched anew for every character, since opening a group may move the levels in memory.
        Level& level = levels.back();
        const char16_t c = pattern[i];
        std::optional<int> atom;
        switch (c) {
            case u'*':
            case u'@':
            case u'+':
            case u'#':
            case u'?':
            case u'|':
                if (!ApplyOperator(level, c)) {
                    return nullptr;
                }
                ++i;
                continue;
            case u'(':
            case u'{': {
                Level inner;
                if (c == u'(') {
                    if (m_groupCounter == kMaxGroupNumber) {
                        return nullptr;  // the captures hold 63 numbered groups
                    }
                    // Groups are numbered by their opening parenthesis, so in "(a(b))" the outer
                    // one is 1 and the inner one 2. Braces group without taking a number.
                    inner.group = ++m_groupCounter;
                }
                if (static_cast<int>(levels.size()) > kRegexMaxNesting) {
                    return nullptr;
                }
                levels.push_back(std::move(inner));
                ++i;
                continue;
            }
            case u')':
            case u'}':
                ++i;
                if (levels.size() == 1) {
                    // This ends the loop but is no error: "a)b" compiles like "a".
                    i = pattern.size();  // the rest of the pattern is ignored
                    continue;
                }
                if (!CloseLevel(levels)) {
                    return nullptr;
                }
                continue;
            case u'.':
                atom = AddNode(Kind::anyChar);
                ++i;
                break;
            case u'^':
            case u'$':
            case u'<':
            case u'>': {
                const RegexAnchor anchor = c == u'^'   ? RegexAnchor::textStart
                                           : c == u'$' ? RegexAnchor::textEnd
                                           : c == u'<' ? RegexAnchor::wordStart
                                                       : RegexAnchor::wordEnd;
                atom = AddNode(Kind::assertion, static_cast<std::int32_t>(anchor));
                ++i;
                break;
            }
            case u'[':
                ++i;
                atom = ParseSet(pattern, i);
                break;
            case u'\\':
                atom = ParseEscape(pattern, i);
                break;
            default:
                atom = AddNode(Kind::character, c);
                ++i;
                break;
        }
        // Operators and brackets have continued the loop by now; what arrives here is an atom, or
        // nothing when its set or escape was malformed.
        if (!atom || !PushTerm(levels.back(), *atom)) {
            return nullptr;
        }
    }
    // Groups still open at the end of the pattern end there.
    while (levels.size() > 1) {
        if (!CloseLevel(levels)) {
            return nullptr;
        }
    }
    // A pattern that ends in "|" lacks its last choice.
    if (levels.back().pendingBar) {
        return nullptr;
    }
    const int top = AddNode(Kind::sequence, 0, std::move(levels.back().items));
    // The items were each held to the limit when they were made, so the sequence around them may
    // be one deeper. An empty pattern passes too: its program is the match instruction alone,
    // which finds an empty match at the starting position.
    if (m_nodes[static_cast<std::size_t>(top)].depth > kRegexMaxNesting + 1) {
        return nullptr;
    }
    Emit(top);
    // As the last instruction is always this one, going on to pc + 1 after any other stays inside
    // the code.
    Add(RegexOp::match);
    m_program->m_groupCount = m_groupCounter;
    // A member is not moved on return by itself, and a unique_ptr cannot be copied.
    return std::move(m_program);
}

std::unique_ptr<CRegexProgram> RegexCompile(std::u16string_view pattern) {
    try {
        return CRegexCompiler().Compile(pattern);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- Matching ---------------------------------------------------------------------------------

bool CRegexMatcher::AnchorHolds(RegexAnchor anchor, int position) const {
    const int end = static_cast<int>(m_text.size());
    switch (anchor) {
        case RegexAnchor::textStart:
            // Position 0 of the whole text, not the place where the search began: a search started
            // at 3 never satisfies "^".
            return position == 0;
        case RegexAnchor::textEnd:
            return position == end;
        case RegexAnchor::wordStart:
            // The start of the text counts as a word start whatever stands there, just as the end
            // of a non-empty text counts as a word end below. In "ab cd" words start at 0 and 3
            // and end at 2 and 5.
            return position == 0 || (position < end && IsWordChar(m_text[position]) &&
                                     !IsWordChar(m_text[position - 1]));
        case RegexAnchor::wordEnd:
            return (position == end && end > 0) ||
                   (position > 0 && position < end && IsWordChar(m_text[position - 1]) &&
                    !IsWordChar(m_text[position]));
    }
    return false;
}

bool CRegexMatcher::Consumes(const RegexInstruction& instruction, char16_t c,
                             bool caseExact) const {
    switch (instruction.op) {
        case RegexOp::character:
            // Folding both sides makes the case of the pattern irrelevant as well.
            return caseExact ? c == instruction.value
                             : Fold(c) == Fold(static_cast<char16_t>(instruction.value));
        case RegexOp::anyChar:
            // This includes line breaks, should the text contain them.
            return true;
        case RegexOp::set:
            // The case setting has no effect on sets and classes: "[a-z]" does not take "A" even
            // when characters are compared without case.
            return c < 256 && m_program->Set(instruction.value).test(c);
        case RegexOp::negatedSet:
            // Codes of 256 and above are outside the bit set, so a negated set always takes them.
            return !(c < 256 && m_program->Set(instruction.value).test(c));
        case RegexOp::charClass:
            return ClassHolds(static_cast<RegexClass>(instruction.value), c);
        default:
            return false;
    }
}

void CRegexMatcher::AddThread(ThreadList& list, std::int32_t pc, bool caseExact, int position) {
    const auto& code = m_program->Code();
    m_stack.clear();
    // The stack replaces recursion, so a long chain of instructions cannot use up the call stack.
    // Paths are followed depth first, preferred choice first, and the order in which threads reach
    // the list is their priority.
    m_stack.push_back({pc, caseExact, 0, 0});
    while (!m_stack.empty()) {
        const Pending item = m_stack.back();
        m_stack.pop_back();
        // A negative pc is an order to restore a slot. It lies beneath everything its path pushed,
        // so it is carried out when that path is finished and before a less preferred alternative
        // reads m_workSlots.
        if (item.pc < 0) {
            m_workSlots[static_cast<std::size_t>(item.slot)] = item.value;
            continue;
        }
        // The same instruction under the other case setting is a different state, as it may accept
        // other characters. Instruction 5 has mark 10 when case is ignored and 11 when it counts.
        const std::size_t mark = static_cast<std::size_t>(item.pc) * 2 + (item.caseExact ? 1 : 0);
        if (m_visited[mark] == m_generation) {
            continue;  // a thread of higher priority is here already
        }
        m_visited[mark] = m_generation;
        const RegexInstruction& instruction = code[static_cast<std::size_t>(item.pc)];
        switch (instruction.op) {
            case RegexOp::jump:
                m_stack.push_back({instruction.x, item.caseExact, 0, 0});
                break;
            case RegexOp::split:
                // The stack is last in, first out: the first choice goes on top.
                m_stack.push_back({instruction.y, item.caseExact, 0, 0});
                m_stack.push_back({instruction.x, item.caseExact, 0, 0});
                break;
            case RegexOp::save: {
                // A group keeps its first pass along the match.
                std::int32_t& slot = m_workSlots[static_cast<std::size_t>(instruction.value)];
                // With "(a)+" on "aaa" the first pass stores 0 and 1; later passes find the slots
                // taken and leave them, so the group is reported as 0 to 1.
                if (slot == -1) {
                    m_stack.push_back({-1, false, instruction.value, -1});
                    slot = position;
                }
                m_stack.push_back({item.pc + 1, item.caseExact, 0, 0});
                break;
            }
            case RegexOp::assertion:
                // When the anchor does not hold nothing is pushed, and the path ends here.
                if (AnchorHolds(static_cast<RegexAnchor>(instruction.value), position)) {
                    m_stack.push_back({item.pc + 1, item.caseExact, 0, 0});
                }
                break;
            case RegexOp::caseExact:
            case RegexOp::caseFolded:
                // The setting travels with the thread, so a switch inside one choice affects only
                // the paths that went through it.
                m_stack.push_back({item.pc + 1, instruction.op == RegexOp::caseExact, 0, 0});
                break;
            default: {
                // Waits for a character, or has matched.
                const std::size_t offset = list.slots.size();
                list.slots.insert(list.slots.end(), m_workSlots.begin(), m_workSlots.end());
                list.threads.push_back({item.pc, item.caseExact, offset});
                break;
            }
        }
    }
}

bool CRegexMatcher::Search(const CRegexProgram& program, std::u16string_view text, int start,
                           unsigned flags) {
    m_captures.fill(-1);
    const int end = static_cast<int>(text.size());
    // A start equal to the end is allowed, because "$" or an empty match can still be found there.
    if (start < 0 || start > end || program.Code().empty()) {
        return false;
    }
    m_program = &program;
    m_text = text;
    const auto& code = program.Code();
    m_slotCount = 2 * static_cast<std::size_t>(program.GroupCount() + 1);
    m_workSlots.assign(m_slotCount, -1);
    // Two marks per instruction, one for each case setting. Generations start at 1, so a zero
    // means not visited, and raising the generation clears all marks at once.
    m_visited.assign(code.size() * 2, 0);
    m_generation = 1;
    m_current.clear();
    m_next.clear();

    const bool initialCaseExact = (flags & kRegexMatchCase) != 0;
    const RegexInstruction& first = code.front();
    // A program that starts at the start of the text can match at that one place only.
    const bool anchored = first.op == RegexOp::assertion &&
                          static_cast<RegexAnchor>(first.value) == RegexAnchor::textStart;
    // If the first instruction is a character, every match begins with it. Optional beginnings
    // such as "a*" or "a|b" start with a split and do not qualify, while "a+" does.
    const bool literalFirst = first.op == RegexOp::character;

    bool matched = false;
    std::vector<std::int32_t> best;
    for (int position = start;; ++position) {
        // A new attempt joins behind the threads already running, so an earlier start has priority
        // over a later one. Once something has matched, no further starts are tried. The marks of
        // running threads are kept, so the new attempt adds no state that one of them already
        // holds.
        if (!matched && (!anchored || position == start)) {
            if (m_current.threads.empty()) {
                // No thread stands at this position: its marks start afresh.
                ++m_generation;
                if (literalFirst) {
                    // Nothing is under way: go straight to where the first character is.
                    while (position < end && !Consumes(first, text[position], initialCaseExact)) {
                        ++position;
                    }
                    // The first character does not occur in the rest of the text, and nothing is
                    // under way that could still match.
                    if (position == end) {
                        break;
                    }
                }
            }
            // The slots still hold what the last copied thread left there, which must not leak
            // into a new attempt.
            m_workSlots.assign(m_slotCount, -1);
            m_workSlots[0] = position;
            AddThread(m_current, 0, initialCaseExact, position);
        }
        if (m_current.threads.empty()) {
            if (matched || anchored || position >= end) {
                break;
            }
            continue;
        }
        // The threads added below stand at the next position and need marks of their own.
        ++m_generation;
        m_next.clear();
        for (const Thread& thread : m_current.threads) {
            const RegexInstruction& instruction = code[static_cast<std::size_t>(thread.pc)];
            const auto slots = m_current.slots.begin() + static_cast<std::ptrdiff_t>(thread.slots);
            if (instruction.op == RegexOp::match) {
                // Threads after this one have lower priority: they are dropped. Threads
                // before it are still running in the next list and may match later.
                matched = true;
                best.assign(slots, slots + static_cast<std::ptrdiff_t>(m_slotCount));
                best[1] = position;
                break;
            }
            if (position < end && Consumes(instruction, text[position], thread.caseExact)) {
                // AddThread starts from m_workSlots, so the thread's own captures are loaded
                // before it moves on.
                std::copy(slots, slots + static_cast<std::ptrdiff_t>(m_slotCount),
                          m_workSlots.begin());
                AddThread(m_next, thread.pc + 1, thread.caseExact, position + 1);
            }
        }
        std::swap(m_current, m_next);
        // At the end of the text no character is left to consume, so this pass served only to find
        // threads that had matched.
        if (position >= end) {
            break;
        }
    }
    m_current.clear();
    m_next.clear();
    if (!matched) {
        return false;
    }
    for (int group = 0; group <= program.GroupCount(); ++group) {
        const std::int32_t groupStart = best[2 * static_cast<std::size_t>(group)];
        const std::int32_t groupEnd = best[2 * static_cast<std::size_t>(group) + 1];
        // A group whose end was never passed took no part in the match.
        if (groupStart >= 0 && groupEnd >= 0) {
            // Starts fill the first half of the array and ends the second, the end being one past
            // the last character. With 64 groups, group 2 is found at 2 and 66.
            m_captures[static_cast<std::size_t>(group)] = groupStart;
            m_captures[static_cast<std::size_t>(kRegexGroupCount + group)] = groupEnd;
        }
    }
    return true;
}

bool RegexSearch(const CRegexProgram* program, std::u16string_view text, int start,
                 RegexCaptures& captures, unsigned flags) {
    captures.fill(-1);
    // A null program finds nothing, so the result of RegexCompile can be passed on without a
    // check.
    if (program == nullptr) {
        return false;
    }
    // Each call has its own matcher and shares no state with others, at the price of allocating
    // its lists anew.
    CRegexMatcher matcher;
    bool found = false;
    try {
        found = matcher.Search(*program, text, start, flags);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Search resets its captures before anything else, so after a failed search this copies only
    // -1.
    captures = matcher.Captures();
    return found;
}

}  // namespace qst::difftool
