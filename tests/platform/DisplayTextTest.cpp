// Text from the server as the clients show it: UTF-8 as it is, any other byte as its
// Windows-1252 character (checked against iconv), controls shown as "?" where asked, and the
// bytes behind a field that still shows them.

#include "platform/DisplayText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

constexpr unsigned char kUndefined1252[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

TEST(DisplayText, ValidUtf8StaysAndOtherBytesAreWindows1252) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"ASCII", "$/Project/a.txt", "$/Project/a.txt"},
        {"two, three and four bytes", "\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80",
         "\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"a Latin-1 name", "Pr\xF8ject", "Pr\xC3\xB8ject"},
        {"8-bit CSI is the printable single quote",
         "a\x9B"
         "2Jb",
         "a\xE2\x80\xBA"
         "2Jb"},
        {"euro sign and dashes", "\x80 \x96 \x97", "\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x94"},
        {"an undefined byte is its C1 control", "\x81", "\xC2\x81"},
        {"a valid C1 control stays one", "\xC2\x9B", "\xC2\x9B"},
        // In a text with both, each valid sequence keeps its form.
        {"UTF-8 beside a lone byte", "Caf\xC3\xA9/Pr\xF8ject", "Caf\xC3\xA9/Pr\xC3\xB8ject"},
        {"a lead byte without its continuation", "\xC3(", "\xC3\x83("},
        {"a lead byte at the end", "ab\xE6\x97", "ab\xC3\xA6\xE2\x80\x94"},
        {"an overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayText(c.bytes), c.shown) << c.what;
        EXPECT_TRUE(IsValidUtf8(DisplayText(c.bytes))) << c.what;
        EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.shown) << c.what;
        // Shown text shows as it is.
        EXPECT_EQ(DisplayText(c.shown), c.shown) << c.what;
    }
}

TEST(DisplayText, EveryDefinedHighByteIsTheCharacterIconvGivesIt) {
    // Ascending, no two of these bytes make a UTF-8 sequence: each is shown on its own.
    std::string bytes;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        if (std::find(std::begin(kUndefined1252), std::end(kUndefined1252), byte) ==
            std::end(kUndefined1252)) {
            bytes.push_back(static_cast<char>(byte));
        }
    }
    const test::TempDir dir;
    test::SpawnedProgram iconv({"iconv", "-f", "WINDOWS-1252", "-t", "UTF-8"}, false, "",
                               dir.WriteFile("bytes", bytes));
    const test::ProgramResult result = iconv.Wait();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(DisplayText(bytes), result.out);
}

TEST(DisplayText, ControlCharactersShowAsTheReplacement) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"C0 and DEL", "a\x1B[2J\tb\x7F\r\n", "a?[2J?b???"},
        {"C1 in UTF-8",
         "a\xC2\x9B"
         "2J\xC2\x85",
         "a?2J?"},
        // As Windows-1252 the byte 9B is "›", no control; the undefined 81 is one.
        {"lone bytes", "a\x9B\x81\xF8", "a\xE2\x80\xBA?\xC3\xB8"},
        {"printable text", "\xC3\xA9t\xC3\xA9 \xC2\xA0", "\xC3\xA9t\xC3\xA9 \xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayTextWithoutControls(c.bytes), c.shown) << c.what;
    }
    EXPECT_EQ(DisplayTextWithoutControls("a\x1B", '_'), "a_");
}

TEST(DisplayText, AFieldStandsForItsBytesWhileItShowsThem) {
    struct Case {
        const char* what;
        std::string shown;
        std::string kept;
        std::string meant;
    };
    const Case cases[] = {
        {"unchanged, not UTF-8", "$/Pr\xC3\xB8ject", "$/Pr\xF8ject", "$/Pr\xF8ject"},
        {"unchanged, UTF-8", "$/Pr\xC3\xB8ject", "$/Pr\xC3\xB8ject", "$/Pr\xC3\xB8ject"},
        {"typed over", "$/Other", "$/Pr\xF8ject", "$/Other"},
        {"cleared", "", "$/Pr\xF8ject", ""},
        {"nothing kept", "typed", "", "typed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBehindShown(c.shown, c.kept), c.meant) << c.what;
    }
}

}  // namespace
}  // namespace qst::platform
