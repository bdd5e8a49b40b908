// The encoding routines against iconv as a black-box peer, and the cases iconv cannot
// speak for (the five bytes Windows-1252 leaves undefined, lone surrogates).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "difftool/engine/CodePage1252.h"
#include "difftool/engine/TextEncoding.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::TempDir;

// Kept out of the bytes that iconv is asked to judge; a test of their own pins down what they map
// to.
constexpr std::uint8_t kUndefined1252[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

// A view, not a copy: the string must live as long as the span is used. A temporary made in a
// call's argument lasts until that call is done. The size comes from the string, so NUL bytes are
// included.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string AsString(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// The count of replaced characters is not looked at, since the texts passed in here are well
// formed.
std::string Utf8Of(std::u16string_view text) {
    std::string out;
    AppendUtf16AsUtf8(text, out);
    return out;
}

// iconv's conversion of bytes, or nullopt when iconv refuses them.
std::optional<std::string> Iconv(const TempDir& dir, const std::string& from, const std::string& to,
                                 const std::string& bytes) {
    // RunTool feeds standard input from a file, so the bytes go through one in the test's own
    // directory.
    const std::string input = dir.WriteFile("iconv-input", bytes);
    const test::ToolResult result = test::RunTool({"iconv", "-f", from, "-t", to}, input);
    // A program that could not start also ends up here, with -1, and would look like refused
    // bytes. That is why the fixture checks for iconv before any test runs.
    if (result.exitCode != 0) {
        return std::nullopt;
    }
    return result.output;
}

// Base of the tests that need iconv. A skip in SetUp keeps the test body from running, and every
// test gets a fresh fixture and so a directory of its own.
class EncodingPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveTool("iconv")) {
            GTEST_SKIP() << "iconv is not installed";
        }
    }
    TempDir m_dir;
};

// Random text with ASCII, Latin, other BMP characters and characters above U+FFFF.
std::u16string RandomUnicode(std::mt19937& random, int length, bool bmpOnly) {
    // Kind 3, the characters above U+FFFF, can be drawn only when bmpOnly is false.
    std::uniform_int_distribution<int> kind(0, bmpOnly ? 2 : 3);
    std::uniform_int_distribution<char32_t> ascii(0x20, 0x7E);
    std::uniform_int_distribution<char32_t> latin(0xA0, 0x17F);
    // Stops just before the surrogates at U+D800, so each character is valid alone and iconv has
    // no reason to refuse the text.
    std::uniform_int_distribution<char32_t> bmp(0x370, 0xD7FF);
    std::uniform_int_distribution<char32_t> astral(0x10000, 0x10FFFF);
    std::u16string text;
    for (int i = 0; i < length; ++i) {
        char32_t c = 0;
        switch (kind(random)) {
            case 0:
                c = ascii(random);
                break;
            case 1:
                c = latin(random);
                break;
            case 2:
                c = bmp(random);
                break;
            default:
                c = astral(random);
        }
        // Required by the call but not checked: none of the four ranges holds a value that UTF-16
        // cannot express. A character above U+FFFF adds two units, so the text may be longer than
        // length.
        bool unrepresentable = false;
        text += CodePointToString(c, unrepresentable);
    }
    return text;
}

TEST_F(EncodingPeerTest, Windows1252AgreesWithIconvOnEveryDefinedByte) {
    std::string bytes;
    // Starts at 1 to leave NUL out; without the five undefined bytes, 255 - 5 = 250 bytes are
    // compared.
    for (int byte = 1; byte < 0x100; ++byte) {
        if (std::find(std::begin(kUndefined1252), std::end(kUndefined1252), byte) ==
            std::end(kUndefined1252)) {
            bytes.push_back(static_cast<char>(byte));
        }
    }
    std::u16string text;
    AppendWindows1252AsUtf16(AsBytes(bytes), text);
    const auto theirs = Iconv(m_dir, "CP1252", "UTF-8", bytes);
    ASSERT_TRUE(theirs.has_value());
    // Both results are compared as UTF-8, so the byte order of UTF-16 plays no part.
    EXPECT_EQ(Utf8Of(text), *theirs);

    std::string back;
    // The result counts characters that had no byte and were replaced, so 0 means nothing was
    // lost.
    EXPECT_EQ(AppendUtf16AsWindows1252(text, back), 0u);
    EXPECT_EQ(back, bytes);
    // iconv must also lead back to the same bytes. A refusal yields no value, which never equals a
    // string and so fails the check.
    EXPECT_EQ(Iconv(m_dir, "UTF-8", "CP1252", *theirs), bytes);
}

TEST(Windows1252Test, UndefinedBytesMapToControlCharactersAndBack) {
    for (const std::uint8_t byte : kUndefined1252) {
        // The character has the same number as the byte: 0x81 becomes U+0081.
        EXPECT_EQ(Windows1252ToUnicode(byte), static_cast<char16_t>(byte));
        std::uint8_t back = 0;
        ASSERT_TRUE(UnicodeToWindows1252(byte, back));
        EXPECT_EQ(back, byte);
    }
    // The other controls of 80-9F belong to the published characters instead.
    std::uint8_t byte = 0;
    // Byte 0x80 is taken by the euro sign, U+20AC, so U+0080 has no byte left to map to.
    EXPECT_FALSE(UnicodeToWindows1252(0x0080, byte));
    EXPECT_TRUE(UnicodeToWindows1252(0x20AC, byte));
    EXPECT_EQ(byte, 0x80);
}

TEST(Windows1252Test, AnyBytesSurviveTextAndBack) {
    const Bytes bytes = test::RandomBytes(4096, 7);
    std::u16string text;
    AppendWindows1252AsUtf16(bytes, text);
    std::string back;
    // Holds for arbitrary bytes because each one, the five undefined ones included, has a
    // character to itself; if two shared one, the way back could not tell them apart.
    EXPECT_EQ(AppendUtf16AsWindows1252(text, back), 0u);
    EXPECT_EQ(back, std::string(bytes.begin(), bytes.end()));
}

TEST(Windows1252Test, CharactersOutsideBecomeOneQuestionMarkEach) {
    std::string out;
    // A Cyrillic letter, then U+1F600 as a surrogate pair: two characters, two marks.
    EXPECT_EQ(AppendUtf16AsWindows1252(u"a\u0416\U0001F600b", out), 2u);
    EXPECT_EQ(out, "a??b");
}

// Strict UTF-8 validation decides whether a file without a mark is UTF-8. iconv's UTF-8
// decoder is the judge on short random byte strings made mostly of UTF-8 fragments.
TEST_F(EncodingPeerTest, Utf8ValidityAgreesWithIconv) {
    // Whole sequences mixed with broken ones. The pieces are joined without a separator, so a
    // piece that is invalid alone may be completed by the one drawn after it.
    static const char* const kFragments[] = {
        "a",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xC3",
        "\x80",
        "\xC0\x80",
        "\xE0\x80\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF5\x80",
        "\xFE",
        "\xE2\x82",
        "\xF4\x8F\xBF\xBF",
        "\xEF\xBF\xBF",
        "\xDF\xBF",
        "\xE0\xA0\x80",
        "\xF8\x88\x80\x80\x80",
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::uniform_int_distribution<int> count(1, 3);
    for (int round = 0; round < 150; ++round) {
        std::string bytes;
        // The count is drawn once, when the loop starts, and gives one to three pieces.
        for (int i = count(random); i > 0; --i) {
            bytes += kFragments[pick(random)];
        }
        const bool ours = IsValidUtf8(AsBytes(bytes));
        // Only success or refusal matters here. UTF-16 can hold every valid character, so a
        // refusal speaks of the input and not of the target.
        const bool theirs = Iconv(m_dir, "UTF-8", "UTF-16LE", bytes).has_value();
        EXPECT_EQ(ours, theirs) << test::ToHex(AsBytes(bytes));
        std::u16string text;
        // The converter must report failure for exactly the input that the validator rejects, or
        // the two could disagree about the same file.
        EXPECT_EQ(AppendUtf8AsUtf16(AsBytes(bytes), text), ours);
    }
}

// Conversions through UTF-16 in both byte orders agree with iconv's UTF-16 (which is what
// the UCS-2 kinds hold, surrogate pairs included) and, for text without characters above
// U+FFFF, with iconv's UCS-2.
TEST_F(EncodingPeerTest, ConversionsAgreeWithIconv) {
    std::mt19937 random(3);
    for (const bool bmpOnly : {true, false}) {
        const std::string utf8 = Utf8Of(RandomUnicode(random, 300, bmpOnly));
        for (const TextEncoding encoding : {TextEncoding::Ucs2Le, TextEncoding::Ucs2Be}) {
            const bool bigEndian = encoding == TextEncoding::Ucs2Be;
            // The names state the byte order, so iconv writes no byte order mark, which would
            // otherwise stand in front of its output and spoil the comparison.
            const std::string utf16Name = bigEndian ? "UTF-16BE" : "UTF-16LE";
            const std::string ucs2Name = bigEndian ? "UCS-2BE" : "UCS-2LE";
            SCOPED_TRACE(utf16Name + (bmpOnly ? " BMP" : " astral"));

            ConversionBuffer units;
            // The code page is 0 wherever the encoding already names the form; TextEncoding::None
            // is the one that comes with a code page number.
            ASSERT_TRUE(ConvertCodePage(TextEncoding::Utf8, 0, AsBytes(utf8), encoding, 0, units));
            EXPECT_EQ(AsString(units.Bytes()), Iconv(m_dir, "UTF-8", utf16Name, utf8));
            // UCS-2 has no surrogate pairs, so it can be a peer only for text without characters
            // above U+FFFF.
            if (bmpOnly) {
                EXPECT_EQ(AsString(units.Bytes()), Iconv(m_dir, "UTF-8", ucs2Name, utf8));
            }

            ConversionBuffer back;
            // The way back names UTF-8 by its code page instead of its encoding, so both ways of
            // asking for it are covered.
            ASSERT_TRUE(ConvertCodePage(encoding, 0, units.Bytes(), TextEncoding::None,
                                        kCodePageUtf8, back));
            EXPECT_EQ(AsString(back.Bytes()), utf8);

            // Between the byte orders only the bytes of each unit swap.
            const TextEncoding other = bigEndian ? TextEncoding::Ucs2Le : TextEncoding::Ucs2Be;
            ConversionBuffer swapped;
            ASSERT_TRUE(ConvertCodePage(encoding, 0, units.Bytes(), other, 0, swapped));
            EXPECT_EQ(AsString(swapped.Bytes()),
                      Iconv(m_dir, "UTF-8", bigEndian ? "UTF-16LE" : "UTF-16BE", utf8));
        }
    }
}

TEST_F(EncodingPeerTest, CodePageToUtf8AgreesWithIconv) {
    const Bytes raw = test::RandomBytes(2000, 5);
    std::string bytes;
    for (const std::uint8_t byte : raw) {
        // These bytes have no agreed character, so iconv's answer could not serve as the expected
        // value.
        if (std::find(std::begin(kUndefined1252), std::end(kUndefined1252), byte) ==
            std::end(kUndefined1252)) {
            bytes.push_back(static_cast<char>(byte));
        }
    }
    ConversionBuffer out;
    ASSERT_TRUE(ConvertCodePage(TextEncoding::None, kCodePageWindows1252, AsBytes(bytes),
                                TextEncoding::Utf8, 0, out));
    EXPECT_EQ(AsString(out.Bytes()), Iconv(m_dir, "CP1252", "UTF-8", bytes));
    // The system code pages stand for Windows-1252.
    ConversionBuffer viaSystem;
    // The target is named by code page here and by encoding above, and the same bytes must come
    // out.
    ASSERT_TRUE(ConvertCodePage(TextEncoding::None, kCodePageSystemAnsi, AsBytes(bytes),
                                TextEncoding::None, kCodePageUtf8, viaSystem));
    EXPECT_EQ(AsString(viaSystem.Bytes()), AsString(out.Bytes()));
}

TEST(ConvertCodePageTest, RefusesWhatItCannotConvertLosslessly) {
    ConversionBuffer out;
    // The s suffix keeps the NUL inside the string. That makes three bytes, which cannot be split
    // into two-byte units.
    const std::string oddUnits = "a\0b"s;
    EXPECT_FALSE(
        ConvertCodePage(TextEncoding::Ucs2Le, 0, AsBytes(oddUnits), TextEncoding::Utf8, 0, out));
    // The sequence breaks off after its first byte.
    EXPECT_FALSE(
        ConvertCodePage(TextEncoding::Utf8, 0, AsBytes("\xC3"), TextEncoding::Ucs2Le, 0, out));
    // Refused although the text is plain ASCII: the code page decides, not the bytes.
    EXPECT_FALSE(
        ConvertCodePage(TextEncoding::None, 1251, AsBytes("abc"), TextEncoding::Utf8, 0, out));
    // The same code page on both sides is a copy, known or not.
    ASSERT_TRUE(ConvertCodePage(TextEncoding::None, 1251, AsBytes("ab\xFF"), TextEncoding::None,
                                1251, out));
    EXPECT_EQ(AsString(out.Bytes()), "ab\xFF");
}

TEST(Utf16ToUtf8Test, LoneSurrogatesBecomeQuestionMarks) {
    std::string out;
    // Written unit by unit, because a string literal may not name a lone surrogate. The first is
    // followed by a letter instead of its second half, and the last has no first half before it.
    const std::u16string text = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(AppendUtf16AsUtf8(text, out), 2u);
    EXPECT_EQ(out, "a?b?");
}

TEST(Utf8RoutinesTest, SequenceLengthOfLeadBytes) {
    // The length follows from the lead byte alone: 0xC0 gives 2 and 0xF8 gives 5, although valid
    // UTF-8 never starts with either. Rejecting those is left to validation.
    const std::pair<std::uint8_t, int> cases[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, -1}, {0xBF, -1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},  {0xEF, 3},
        {0xF0, 4}, {0xF7, 4}, {0xF8, 5},  {0xFB, 5},  {0xFC, 6}, {0xFD, 6}, {0xFE, -1}, {0xFF, -1},
    };
    for (const auto& [lead, length] : cases) {
        // The cast makes a failure print a number, since a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(Utf8SequenceLength(lead), length) << int(lead);
    }
}

TEST(Utf8RoutinesTest, DecodeTakesTheLowBitsOfEachByte) {
    // For the euro sign, 0xE2 gives its low four bits, 2, and 0x82 and 0xAC their low six, 0x02
    // and 0x2C: 0x2000 + 0x80 + 0x2C = 0x20AC.
    const std::pair<std::string, char32_t> cases[] = {
        {"A", 0x41},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const auto& [bytes, codePoint] : cases) {
        // Only a pointer is passed, so the function cannot see where the bytes end; each case is
        // therefore a whole sequence.
        EXPECT_EQ(Utf8Decode(AsBytes(bytes).data()), codePoint);
    }
}

TEST(CodePointToStringTest, Cases) {
    struct Case {
        char32_t codePoint;
        std::u16string text;
        bool unrepresentable;
    };
    // The values lie on both sides of each limit: 0xFFFF is the last to fit one unit, 0x10000 the
    // first to need a pair, 0x10FFFF the last code point of all. What has no UTF-16 form becomes a
    // question mark and raises the flag.
    const Case cases[] = {
        {0x41, u"A", false},
        {0, std::u16string(1, u'\0'), false},  // a NUL stays a character
        {0xFFFF, u"\uFFFF", false},
        {0x10000, u"\U00010000", false},
        {0x10FFFF, u"\U0010FFFF", false},
        {0x110000, u"?", true},
        {0xD800, u"?", true},
    };
    for (const Case& c : cases) {
        bool unrepresentable = false;
        // Streams do not print char32_t in C++20, so failures show the code point as a plain
        // number.
        const auto value = static_cast<unsigned>(c.codePoint);
        EXPECT_EQ(CodePointToString(c.codePoint, unrepresentable), c.text) << value;
        EXPECT_EQ(unrepresentable, c.unrepresentable) << value;
    }
}

TEST(EncodingMarkTest, DetectsEachMarkOnlyWhenWhole) {
    const std::pair<std::string, std::pair<TextEncoding, std::size_t>> cases[] = {
        {"\xFF\xFE", {TextEncoding::Ucs2Le, 2}},   {"\xFE\xFF\x00\x41", {TextEncoding::Ucs2Be, 2}},
        {"\xEF\xBB\xBF", {TextEncoding::Utf8, 3}}, {"\xEF\xBB", {TextEncoding::None, 0}},
        {"\xFF", {TextEncoding::None, 0}},         {"", {TextEncoding::None, 0}},
        {"abc", {TextEncoding::None, 0}},
    };
    for (const auto& [bytes, expected] : cases) {
        // Starts at a value no case expects, so the check also proves that a length of 0 is
        // written when no mark is found.
        std::size_t length = 99;
        EXPECT_EQ(DetectEncodingMark(AsBytes(bytes), length), expected.first)
            << test::ToHex(AsBytes(bytes));
        EXPECT_EQ(length, expected.second);
    }
}

TEST(ReadEncodedCharTest, EachEncoding) {
    const std::uint8_t units[] = {0x41, 0x00};
    // The same two bytes read in both orders: 0x41 + 0x00 * 256 = 0x41, and 0x41 * 256 + 0x00 =
    // 0x4100.
    EXPECT_EQ(ReadEncodedChar(units, TextEncoding::Ucs2Le, 0), 0x41u);
    EXPECT_EQ(ReadEncodedChar(units, TextEncoding::Ucs2Be, 0), 0x4100u);
    // One byte with two outcomes: a character of its own in Windows-1252, but only a continuation
    // byte in UTF-8.
    const std::uint8_t euro[] = {0x80};
    EXPECT_EQ(ReadEncodedChar(euro, TextEncoding::None, kCodePageWindows1252), 0x20ACu);
    // A lone byte of a multi-byte sequence is no character.
    EXPECT_EQ(ReadEncodedChar(euro, TextEncoding::Utf8, 0), static_cast<char32_t>('?'));
}

}  // namespace
}  // namespace qst::difftool
