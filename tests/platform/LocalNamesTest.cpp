// Names between the server (Windows-1252) and the file system (UTF-8): the table of both
// directions, iconv's view of every assigned byte, the exact round trip of all 256 bytes,
// the refusals, and the adoption of entries an earlier version left under the raw bytes.

#include "platform/LocalNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DisplayText.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

namespace fs = std::filesystem;

// Windows-1252 assigns no character to these five bytes. Their local forms are private-use
// characters, U+F000 plus the byte: 81 becomes U+F081, in UTF-8 EF 82 81.
constexpr unsigned char kUndefined1252[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

// Expects the byte as a number from 0 to 255. A negative value from a signed char would match
// nothing.
bool IsUndefined(int byte) {
    for (const unsigned char undefined : kUndefined1252) {
        if (byte == undefined) {
            return true;
        }
    }
    return false;
}

TEST(LocalNames, ServerNamesTakeTheirWindows1252CharactersAndComeBackExactly) {
    struct Case {
        const char* what;
        std::string server;
        std::string local;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xDF"
    // directly before "e" would be read as one longer escape. The bytes C3 A9 show that server
    // names are not guessed to be UTF-8: they become two characters, C3 83 and C2 A9.
    const Case cases[] = {
        {"ASCII", "a.txt", "a.txt"},
        {"e acute", "caf\xE9.txt", "caf\xC3\xA9.txt"},
        {"i diaeresis", "na\xEFve.txt", "na\xC3\xAFve.txt"},
        {"sharp s",
         "Stra\xDF"
         "e",
         "Stra\xC3\x9F"
         "e"},
        {"euro sign",
         "\x80"
         "5.txt",
         "\xE2\x82\xAC"
         "5.txt"},
        {"pound sign", "\xA3.txt", "\xC2\xA3.txt"},
        {"9B is the quote, no CSI",
         "a\x9B"
         "2J",
         "a\xE2\x80\xBA"
         "2J"},
        {"a path keeps its slashes", "$/Pr\xF8ject/caf\xE9", "$/Pr\xC3\xB8ject/caf\xC3\xA9"},
        {"bytes that happen to be UTF-8", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
        {"undefined 81", "\x81", "\xEF\x82\x81"},
        {"undefined 8D", "\x8D", "\xEF\x82\x8D"},
        {"undefined 8F", "\x8F", "\xEF\x82\x8F"},
        {"undefined 90", "\x90", "\xEF\x82\x90"},
        {"undefined 9D", "x\x9Dy", "x\xEF\x82\x9Dy"},
        {"empty", "", ""},
    };
    // Both directions are checked against the written table, so two errors that cancel out in a
    // round trip are still caught.
    for (const Case& c : cases) {
        EXPECT_EQ(LocalName(c.server), c.local) << c.what;
        std::string back;
        EXPECT_TRUE(ToServerName(c.local, back)) << c.what;
        EXPECT_EQ(back, c.server) << c.what;
        EXPECT_TRUE(IsValidUtf8(LocalName(c.server))) << c.what;
    }
}

TEST(LocalNames, EveryAssignedByteIsTheCharacterIconvGivesIt) {
    std::string bytes;
    for (int byte = 1; byte < 0x100; ++byte) {
        // Of the 255 values from 1 up, the five unassigned ones and the slash drop out, which
        // leaves 249 bytes for iconv.
        if (!IsUndefined(byte) && byte != '/') {
            bytes.push_back(static_cast<char>(byte));
        }
    }
    const test::TempDir dir;
    // The arguments name no input file, so iconv converts its standard input. It is an independent
    // source for the character table.
    test::SpawnedProgram iconv({"iconv", "-f", "WINDOWS-1252", "-t", "UTF-8"}, false, "",
                               dir.WriteFile("bytes", bytes));
    const test::ProgramResult result = iconv.Wait();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(LocalName(bytes), result.out);
}

TEST(LocalNames, AllBytesRoundTripOneByOneAndTogether) {
    std::string all;
    for (int byte = 0; byte < 0x100; ++byte) {
        // Built with a length, so byte 0 stays a one-byte name instead of ending a C string.
        const std::string server(1, static_cast<char>(byte));
        const std::string local = LocalName(server);
        EXPECT_TRUE(IsValidUtf8(local)) << "byte " << byte;
        // No local form is a control character beyond the ASCII ones the byte itself is.
        char32_t codePoint = 0;
        // Decoding has to use up the whole local form, which proves that one byte becomes exactly
        // one character.
        ASSERT_EQ(DecodeUtf8At(local, 0, codePoint), local.size()) << "byte " << byte;
        // Byte 81 shows the point: as U+0081 it would be a control character, as U+F081 it is not.
        EXPECT_EQ(IsControlCodePoint(codePoint), byte < 0x20 || byte == 0x7F) << "byte " << byte;
        std::string back;
        ASSERT_TRUE(ToServerName(local, back)) << "byte " << byte;
        EXPECT_EQ(back, server) << "byte " << byte;
        all += server;
    }
    std::string back;
    // The joined string puts bytes next to each other that could pass for UTF-8 sequences;
    // neighbours must not change how a byte converts.
    ASSERT_TRUE(ToServerName(LocalName(all), back));
    EXPECT_EQ(back, all);
}

TEST(LocalNames, CharactersWindows1252LacksAreRefusedWithTheFileNamed) {
    struct Case {
        const char* what;
        std::string local;
        std::string character;
    };
    // The message must show the first character that cannot be sent, so the CJK name expects its
    // first one. Control characters appear as U+ numbers because they have no visible form. U+F080
    // is refused because byte 80 is assigned, to the euro sign, and so has no private-use form.
    const Case cases[] = {
        {"CJK", "\xE6\xBC\xA2\xE5\xAD\x97.txt", "\"\xE6\xBC\xA2\""},
        {"an emoji", "a\xF0\x9F\x98\x80.txt", "\"\xF0\x9F\x98\x80\""},
        {"Greek after Latin-1", "caf\xC3\xA9-\xCE\xB1", "\"\xCE\xB1\""},
        {"the C1 control 81", "a\xC2\x81", "U+0081"},
        {"the C1 control 80", "a\xC2\x80", "U+0080"},
        {"another private-use character", "a\xEF\x82\x80", "\"\xEF\x82\x80\""},
    };
    for (const Case& c : cases) {
        std::string server = "untouched";
        char32_t refused = 0;
        EXPECT_FALSE(ToServerName(c.local, server, refused)) << c.what;
        // A refusal must leave the output string as it was.
        EXPECT_EQ(server, "untouched") << c.what;
        std::string message;
        EXPECT_FALSE(ToServerName(c.local, server, message, "/w/" + c.local)) << c.what;
        EXPECT_NE(message.find("/w/" + c.local), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("Windows-1252"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.character), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(UnsendableNameText(c.local).find(c.local), std::string::npos) << c.what;
    }
    // Empty text means the name can be sent. The second name is not valid UTF-8, since E9 needs
    // continuation bytes after it, and so counts as server bytes.
    EXPECT_EQ(UnsendableNameText("caf\xC3\xA9.txt"), "");
    EXPECT_EQ(UnsendableNameText("caf\xE9.txt"), "");
}

TEST(LocalNames, ANameThatIsNotUtf8IsTakenAsTheServersBytes) {
    // Left by an earlier version, which wrote the server's bytes as they came.
    for (const std::string raw : {"caf\xE9.txt", "\x81", "a\xC3(", "\xC3\xA9\xE9"}) {
        std::string server;
        ASSERT_TRUE(ToServerName(raw, server)) << raw;
        EXPECT_EQ(server, raw);
    }
}

// ---- Entries an earlier version named with the server's bytes ----------------------------

void Write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next step looks at it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, which differs from the contents these
    // tests expect.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LocalNames, AnEarlierRawEntryTakesItsLocalNameWithItsContentsAndMode) {
    const test::TempDir dir;
    const std::string folder = dir.Path();
    Write(folder + "/caf\xE9.txt", "changed locally\n");
    // Read-only on purpose: a rename needs write permission on the folder, not on the file, and
    // keeps the mode.
    ASSERT_EQ(chmod((folder + "/caf\xE9.txt").c_str(), 0444), 0);
    fs::create_directory(folder + "/Pr\xF8ject");
    Write(folder + "/Pr\xF8ject/in.txt", "in\n");

    AdoptEarlierLocalName(folder, "caf\xE9.txt");
    EXPECT_FALSE(fs::exists(folder + "/caf\xE9.txt"));
    EXPECT_EQ(Read(folder + "/caf\xC3\xA9.txt"), "changed locally\n");
    struct stat info {};
    ASSERT_EQ(stat((folder + "/caf\xC3\xA9.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);

    // A folder, and the steps below a working folder.
    EXPECT_EQ(JoinLocalNames(folder + "/", "Pr\xF8ject/in.txt"), folder + "/Pr\xC3\xB8ject/in.txt");
    // Joining the names has also renamed the folder on disk, so its file is now reached through
    // the local name.
    EXPECT_EQ(Read(folder + "/Pr\xC3\xB8ject/in.txt"), "in\n");
    EXPECT_FALSE(fs::exists(folder + "/Pr\xF8ject"));
}

TEST(LocalNames, AnEntryIsLeftAloneWhenTheLocalNameIsTakenOrTheRawNameIsUtf8) {
    const test::TempDir dir;
    const std::string folder = dir.Path();
    // Both there: neither is touched, and no copy is lost.
    Write(folder + "/caf\xE9.txt", "old\n");
    Write(folder + "/caf\xC3\xA9.txt", "new\n");
    // A plain rename would replace an existing target, and the newer text would be lost.
    AdoptEarlierLocalName(folder, "caf\xE9.txt");
    EXPECT_EQ(Read(folder + "/caf\xE9.txt"), "old\n");
    EXPECT_EQ(Read(folder + "/caf\xC3\xA9.txt"), "new\n");

    // "é" in UTF-8 is the local form of the server's E9, not an earlier copy of C3 A9.
    Write(folder + "/\xC3\xA9", "another item\n");
    AdoptEarlierLocalName(folder, "\xC3\xA9");
    EXPECT_EQ(Read(folder + "/\xC3\xA9"), "another item\n");
    // This is what C3 A9 would become if it were taken for two server bytes.
    EXPECT_FALSE(fs::exists(folder + "/\xC3\x83\xC2\xA9"));

    // Nothing to adopt, or no folder at all.
    AdoptEarlierLocalName(folder, "na\xEFve.txt");
    // The call returns nothing to check; it has to come back without an exception and create no
    // entry.
    AdoptEarlierLocalName(folder + "/missing", "na\xEFve.txt");
    EXPECT_FALSE(fs::exists(folder + "/na\xC3\xAFve.txt"));
}

}  // namespace
}  // namespace qst::platform
