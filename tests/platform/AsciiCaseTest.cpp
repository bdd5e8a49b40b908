#include "platform/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

namespace qst::platform {
namespace {

TEST(AsciiCase, OnlyTheTwentySixCapitalsFold) {
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        const char expected = value >= 'A' && value <= 'Z' ? static_cast<char>(value + 32) : c;
        EXPECT_EQ(AsciiToLower(c), expected) << "byte " << value;
    }
}

TEST(AsciiCase, EqualityAndOrder) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
        int order;  // sign of CompareNoCaseAscii(a, b)
    };
    const Case cases[] = {
        {"", "", true, 0},
        {"$/Project/File.TXT", "$/project/file.txt", true, 0},
        {"AZ", "az", true, 0},
        // The neighbours of the letters differ from them by the same 0x20 and must not fold.
        {"@", "`", false, -1},
        {"[", "{", false, -1},
        {"^", "~", false, -1},
        // Bytes beyond ASCII, UTF-8 or Latin-1, compare exactly whatever the locale.
        {"\xC3\x84", "\xC3\xA4", false, -1},
        {"\xC4", "\xE4", false, -1},
        // Order is of the folded text: "_" sorts before letters of either case.
        {"_", "A", false, -1},
        {"a", "B", false, -1},
        {"b", "A", false, 1},
        // Bytes count as unsigned, so non-ASCII sorts after every ASCII letter.
        {"\xC3", "z", false, 1},
        // A prefix comes first.
        {"ab", "ABC", false, -1},
        {"abc", "AB", false, 1},
        {"", "a", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.a + "' / '" + c.b + "'");
        EXPECT_EQ(EqualsNoCaseAscii(c.a, c.b), c.equal);
        EXPECT_EQ(EqualsNoCaseAscii(c.b, c.a), c.equal);
        const int order = CompareNoCaseAscii(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        const int reverse = CompareNoCaseAscii(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
    }
}

}  // namespace
}  // namespace qst::platform
