/*
 * Tests an ini file held as text: Parse and Serialize give back the same bytes, lookups ignore
 * case, and changes touch as few lines as possible. Load and Save move the whole text from and to
 * disk, and Update joins reading, a caller's change and writing into one step that may run from
 * several threads. Most tests start from one hand-edited sample that holds the odd cases.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace qst::platform {
namespace {

using namespace std::string_literals;

// Comments, blank lines, odd spacing, a duplicate section and a last line without its end:
// everything a hand-edited file may hold.
const std::string kHandEdited =
    "; keys of the build servers\r\n"
    "\r\n"
    "[Server_build_alice]\r\n"
    "  User Name = alice  \r\n"
    "Server=Server\r\n"
    "\r\n"
    "[Other]\r\n"
    "a=1\r\n"
    "[server_BUILD_alice]\r\n"
    "User Name=shadowed\r\n"
    "tail=x";

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(IniFile, ParseAndSerializeKeepEveryByte) {
    CIniFile ini;
    ini.Parse(kHandEdited);
    EXPECT_EQ(ini.Serialize(), kHandEdited);

    std::string value;
    EXPECT_TRUE(ini.GetValue("SERVER_build_Alice", "user name", value));
    EXPECT_EQ(value, "alice") << "blanks around names and values are not part of them";
    EXPECT_TRUE(ini.GetValue(" Other ", "A", value));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(ini.GetValue("Other", "User Name", value));
    EXPECT_FALSE(ini.GetValue("missing", "a", value));
    // A repeated section is listed once, under its first spelling. Only the first copy is read, so
    // "tail" from the second is missing from the key names below.
    EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string>{"Server_build_alice", "Other"}));
    EXPECT_EQ(ini.GetKeyNames("server_build_alice"),
              (std::vector<std::string>{"User Name", "Server"}));
}

TEST(IniFile, SetValueChangesOnlyTheLinesItMust) {
    CIniFile ini;
    ini.Parse(kHandEdited);
    ASSERT_TRUE(ini.SetValue("server_build_alice", "USER NAME", "alice2"));
    ASSERT_TRUE(ini.SetValue("Server_build_alice", "Hash", "0x01"));
    ASSERT_TRUE(ini.SetValue("New", "k", "v"));
    // The changed key takes the caller's spelling and loses the old line's blanks. "Hash" goes
    // after the section's last key, before the blank line that parts it from the next section.
    // "tail=x" had no line end and gets one first, since the new header would otherwise join it.
    EXPECT_EQ(ini.Serialize(),
              "; keys of the build servers\r\n"
              "\r\n"
              "[Server_build_alice]\r\n"
              "USER NAME=alice2\r\n"
              "Server=Server\r\n"
              "Hash=0x01\r\n"
              "\r\n"
              "[Other]\r\n"
              "a=1\r\n"
              "[server_BUILD_alice]\r\n"
              "User Name=shadowed\r\n"
              "tail=x\r\n"
              "\r\n"
              "[New]\r\n"
              "k=v\r\n");
}

TEST(IniFile, NewLinesFollowTheFilesLineEnds) {
    CIniFile lf;
    lf.Parse("[s]\na=1\n");
    ASSERT_TRUE(lf.SetValue("s", "b", "2"));
    EXPECT_EQ(lf.Serialize(), "[s]\na=1\nb=2\n");

    CIniFile fresh;
    ASSERT_TRUE(fresh.SetValue("s", "a", ""));
    // With no line to copy from, the line end is CRLF. An empty value is allowed and still writes
    // its key.
    EXPECT_EQ(fresh.Serialize(), "[s]\r\na=\r\n");
}

TEST(IniFile, RefusesTextsThatWouldBreakTheFormat) {
    struct Case {
        std::string section;
        std::string key;
        std::string value;
    };
    // Each text would be read back as something else: "]" ends a header early, "=" splits the key,
    // a leading "[" or ";" makes the line a header or a comment, and outer blanks are trimmed on
    // reading. The NUL case needs the s suffix, as a plain literal would end at the NUL and be a
    // valid value.
    const Case cases[] = {
        {"", "k", "v"},        {"a]b", "k", "v"},  {"a\nb", "k", "v"},        {" s", "k", "v"},
        {"s", "", "v"},        {"s", "a=b", "v"},  {"s", "[k", "v"},          {"s", ";k", "v"},
        {"s", "k ", "v"},      {"s", "k\r", "v"},  {"s", "k", "line\nbreak"}, {"s", "k", "nul\0"s},
        {"s", "k", " padded"}, {"s", "k", "cr\r"},
    };
    for (const Case& c : cases) {
        CIniFile ini;
        ini.Parse(kHandEdited);
        EXPECT_FALSE(ini.SetValue(c.section, c.key, c.value))
            << "[" << c.section << "] " << c.key << "=" << c.value;
        EXPECT_EQ(ini.Serialize(), kHandEdited);
    }
}

TEST(IniFile, RemoveSectionTakesEveryCopyWithItsLines) {
    CIniFile ini;
    ini.Parse(kHandEdited);
    EXPECT_TRUE(ini.RemoveSection("SERVER_build_alice"));
    EXPECT_FALSE(ini.RemoveSection("SERVER_build_alice"));
    // A section owns the lines from its header to the next one, blank lines included, so both
    // copies go with "tail=x". The comment above the first header belongs to no section and stays.
    EXPECT_EQ(ini.Serialize(), "; keys of the build servers\r\n\r\n[Other]\r\na=1\r\n");
}

TEST(IniFile, SaveIsPrivateAndLoadReadsItBack) {
    test::TempDir dir;
    const std::string path = dir / "db.ini";
    CIniFile missing;
    EXPECT_EQ(missing.Load(path), 0) << "a missing file is an empty ini";
    EXPECT_TRUE(missing.GetSectionNames().empty());

    CIniFile ini;
    ini.Parse(kHandEdited);
    ASSERT_EQ(ini.Save(path), 0);
    EXPECT_EQ(test::ReadFile(path), kHandEdited);
    EXPECT_EQ(ModeOf(path), 0600u);

    // A looser file is tightened before new content goes in.
    chmod(path.c_str(), 0644);
    ASSERT_EQ(ini.Save(path), 0);
    EXPECT_EQ(ModeOf(path), 0600u);

    CIniFile back;
    ASSERT_EQ(back.Load(path), 0);
    EXPECT_EQ(back.Serialize(), kHandEdited);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "no temporary file is left beside it";
}

TEST(IniFile, LoadRefusesOversizedFilesAndFolders) {
    test::TempDir dir;
    // One byte over the limit is the smallest size that must be refused.
    const std::string big = dir.WriteFile("big.ini", std::string(CIniFile::kMaxFileSize + 1, ';'));
    CIniFile ini;
    EXPECT_EQ(ini.Load(big), EFBIG);
    EXPECT_EQ(ini.Load(dir.Path()), EISDIR);
    EXPECT_TRUE(ini.GetSectionNames().empty());
}

// Each update rewrites the whole file, so two that overlapped without excluding each other would
// drop one another's keys. Eight threads add 25 keys each, to sections of their own, and a lost
// update shows as a count below 25. The file does not exist at first, so the earliest update also
// has to create it.
TEST(IniFile, ConcurrentUpdatesLoseNothing) {
    test::TempDir dir;
    const std::string path = dir / "shared.ini";
    constexpr int kThreads = 8;
    constexpr int kUpdates = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int u = 0; u < kUpdates; ++u) {
                const int error = CIniFile::Update(path, [&](CIniFile& ini) {
                    return ini.SetValue("t" + std::to_string(t), "k" + std::to_string(u), "v");
                });
                EXPECT_EQ(error, 0);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    CIniFile ini;
    ASSERT_EQ(ini.Load(path), 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(ini.GetKeyNames("t" + std::to_string(t)).size(), std::size_t{kUpdates});
    }
}

TEST(IniFile, CancelledUpdateWritesNothing) {
    test::TempDir dir;
    const std::string path = dir.WriteFile("db.ini", "[s]\na=1\n");
    EXPECT_EQ(CIniFile::Update(path,
                               [](CIniFile& ini) {
                                   // The first change succeeds in memory; the second is refused
                                   // for its line break, so the callback returns false. Update
                                   // must then report ECANCELED and drop both, leaving the file
                                   // without "b".
                                   return ini.SetValue("s", "b", "2") &&
                                          ini.SetValue("s", "bad\nkey", "3");
                               }),
              ECANCELED);
    EXPECT_EQ(test::ReadFile(path), "[s]\na=1\n");
}

}  // namespace
}  // namespace qst::platform
