// File names between a server that keeps them in Windows-1252 and this desktop's UTF-8,
// through the console client against the test server: the names on disk after a get and a
// check-out (read with the file system, byte for byte), the names on the wire of an add,
// a rename and a check-in (read in the server's log, where a byte that is no UTF-8 shows as
// \udcXX and a UTF-8 character as \u00XX), the refusal of a name the server cannot hold,
// and a working folder an earlier version filled under the server's raw bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CommandsTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::CommandSession;
using test::ProgramResult;
using test::ReadFile;

// "café", "naïve", "Straße", "€uro" and "£" with one Windows-1252 byte each, and the
// project "Prøject".
constexpr char kNamesFixture[] = R"({
 "databases": {"Main": {
  "projects": [{"path": "$/P", "date": "2025-03-03T09:00:00"}],
  "files": {
   "$/P/caf\udce9.txt": {"versions": [{"text": "cafe\n", "date": "2025-03-03T09:01:00"}]},
   "$/P/na\udcefve.txt": {"versions": [{"text": "naive\n", "date": "2025-03-03T09:02:00"}]},
   "$/P/Stra\udcdfe.txt": {"versions": [{"text": "strasse\n", "date": "2025-03-03T09:03:00"}]},
   "$/P/\udc80uro.txt": {"versions": [{"text": "euro\n", "date": "2025-03-03T09:04:00"}]},
   "$/P/\udca3.txt": {"versions": [{"text": "pound\n", "date": "2025-03-03T09:05:00"}]},
   "$/P/Pr\udcf8ject/in.txt": {"versions": [{"text": "in\n", "date": "2025-03-03T09:06:00"}]}}}}})";

// Local (UTF-8) names of the fixture's items, and their raw server bytes.
struct NamePair {
    const char* local;
    const char* server;
};
constexpr NamePair kFileNames[] = {
    {"caf\xC3\xA9.txt", "caf\xE9.txt"},
    {"na\xC3\xAFve.txt", "na\xEFve.txt"},
    {"Stra\xC3\x9F"
     "e.txt",
     "Stra\xDF"
     "e.txt"},
    {"\xE2\x82\xAC"
     "uro.txt",
     "\x80"
     "uro.txt"},
    {"\xC2\xA3.txt", "\xA3.txt"},
};

// Every entry below the folder, as paths relative to it, byte for byte.
std::set<std::string> EntriesBelow(const std::string& folder) {
    std::set<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        entries.insert(fs::relative(entry.path(), folder).string());
    }
    return entries;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The server's log lines of a request code that hold the text.
std::size_t RequestsHolding(CommandSession& session, int code, const std::string& text) {
    return session.Server()
        .FindLogLines({"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ",", text})
        .size();
}

constexpr int kRequestCreateProject = 4;
constexpr int kRequestRename = 6;
constexpr int kRequestGetFile = 38;
constexpr int kRequestAdd = 40;
constexpr int kRequestCheckOut = 72;
constexpr int kRequestCheckIn = 81;

TEST(CommandsNames, AGetWritesEveryNameInUtf8) {
    CommandSession session(kNamesFixture);
    const std::string work = session.Folder() / "work";
    const ProgramResult get = session.Run({"GetProject", "-prj", "$/P", "-r", "-workdir", work});
    ASSERT_EQ(get.exitCode, 0) << get.out;
    std::set<std::string> expected = {"Pr\xC3\xB8ject", "Pr\xC3\xB8ject/in.txt"};
    for (const NamePair& name : kFileNames) {
        expected.insert(name.local);
    }
    // Nothing lies under the server's raw bytes, and nothing beside what the server holds.
    EXPECT_EQ(EntriesBelow(work), expected);
    EXPECT_EQ(ReadFile(work + "/caf\xC3\xA9.txt"), "cafe\n");
    EXPECT_EQ(ReadFile(work + "/\xE2\x82\xAC"
                              "uro.txt"),
              "euro\n");
    EXPECT_EQ(ReadFile(work + "/Pr\xC3\xB8ject/in.txt"), "in\n");

    // One file by its name on disk, into another folder; the request names the server's bytes.
    const std::string one = session.Folder() / "one";
    const ProgramResult file = session.Run({"GetFile", "-prj", "$/P", "-file",
                                            "Stra\xC3\x9F"
                                            "e.txt",
                                            "-workdir", one});
    ASSERT_EQ(file.exitCode, 0) << file.out;
    EXPECT_EQ(EntriesBelow(one), (std::set<std::string>{"Stra\xC3\x9F"
                                                        "e.txt"}));
    EXPECT_EQ(RequestsHolding(session, kRequestGetFile, R"("$/P/Stra\udcdfe.txt")"), 2u);
}

TEST(CommandsNames, AddRenameAndCheckInSendTheServersBytes) {
    CommandSession session(kNamesFixture);
    test::TempDir local;
    Write(local / "cr\xC3\xA8me.txt", "creme\n");
    Write(local /
              "\xC2\xA3"
              "2.txt",
          "pound two\n");
    const ProgramResult add = session.Run({"AddFile", "-prj", "$/P", "-file",
                                           "cr\xC3\xA8me.txt / \xC2\xA3"
                                           "2.txt",
                                           "-workdir", local.Path()});
    ASSERT_EQ(add.exitCode, 0) << add.out;
    EXPECT_EQ(RequestsHolding(session, kRequestAdd, R"("$/P/cr\udce8me.txt")"), 1u);
    EXPECT_EQ(RequestsHolding(session, kRequestAdd, R"("$/P/\udca32.txt")"), 1u);
    // No UTF-8 of these names reached the server.
    EXPECT_EQ(RequestsHolding(session, kRequestAdd, R"(\u00e8)"), 0u);

    // A folder becomes a project of its name's bytes, its files too.
    const std::string tree = local / "\xC3\xA9t\xC3\xA9";
    fs::create_directory(tree);
    Write(tree +
              "/ma\xC3\xAF"
              "s.txt",
          "mais\n");
    const ProgramResult folder = session.Run({"AddFolder", "-prj", "$/P", "-workdir", tree, "-r"});
    ASSERT_EQ(folder.exitCode, 0) << folder.out;
    EXPECT_EQ(RequestsHolding(session, kRequestCreateProject, R"("$/P/\udce9t\udce9")"), 1u);
    EXPECT_EQ(RequestsHolding(session, kRequestAdd, R"("$/P/\udce9t\udce9/ma\udcefs.txt")"), 1u);

    // A rename names both files as they stand on disk.
    const ProgramResult rename = session.Run({"Rename", "-prj", "$/P", "-file", "na\xC3\xAFve.txt",
                                              "-newname", "na\xC3\xAFvet\xC3\xA9.txt"});
    ASSERT_EQ(rename.exitCode, 0) << rename.out;
    const std::vector<std::string> renames = session.Server().FindLogLines(
        {"\"code\": 6,", R"("$/P/na\udcefve.txt")", R"("na\udcefvet\udce9.txt")"});
    EXPECT_EQ(renames.size(), 1u);

    // Check out, change and check in the euro file.
    const std::string work = session.Folder() / "work";
    const std::string euro =
        "\xE2\x82\xAC"
        "uro.txt";
    const ProgramResult out =
        session.Run({"CheckOutFile", "-prj", "$/P", "-file", euro, "-workdir", work});
    ASSERT_EQ(out.exitCode, 0) << out.out;
    EXPECT_EQ(EntriesBelow(work), (std::set<std::string>{euro}));
    EXPECT_EQ(RequestsHolding(session, kRequestCheckOut, R"("$/P/\udc80uro.txt")"), 1u);
    fs::permissions(work + "/" + euro, fs::perms::owner_write, fs::perm_options::add);
    Write(work + "/" + euro, "euro\nmore\n");
    const ProgramResult in = session.Run(
        {"CheckInFile", "-prj", "$/P", "-file", euro, "-workdir", work, "-comment", "more"});
    ASSERT_EQ(in.exitCode, 0) << in.out;
    EXPECT_EQ(RequestsHolding(session, kRequestCheckIn, R"("$/P/\udc80uro.txt")"), 1u);

    // Every name the server now holds reads back into the same UTF-8 names.
    const std::string again = session.Folder() / "again";
    ASSERT_EQ(session.Run({"GetProject", "-prj", "$/P", "-r", "-workdir", again}).exitCode, 0);
    const std::set<std::string> entries = EntriesBelow(again);
    for (const std::string name : {"cr\xC3\xA8me.txt",
                                   "\xC2\xA3"
                                   "2.txt",
                                   "\xC3\xA9t\xC3\xA9/ma\xC3\xAF"
                                   "s.txt",
                                   "na\xC3\xAFvet\xC3\xA9.txt"}) {
        EXPECT_EQ(entries.count(name), 1u) << name;
    }
    EXPECT_EQ(ReadFile(again + "/" + euro), "euro\nmore\n");
}

TEST(CommandsNames, ANameTheServerCannotHoldIsRefusedAndNothingIsSent) {
    CommandSession session(kNamesFixture);
    test::TempDir local;
    const std::string cjk = "\xE6\xBC\xA2\xE5\xAD\x97.txt";
    Write(local / cjk, "kanji\n");
    Write(local / "ok.txt", "ok\n");

    const ProgramResult add =
        session.Run({"AddFile", "-prj", "$/P", "-file", cjk, "-workdir", local.Path()});
    EXPECT_EQ(add.exitCode, 1) << add.out;
    EXPECT_NE(add.out.find(cjk), std::string::npos) << add.out;
    EXPECT_NE(add.out.find("Windows-1252"), std::string::npos) << add.out;
    EXPECT_EQ(session.RequestCount(kRequestAdd), 0u);

    const ProgramResult rename =
        session.Run({"Rename", "-prj", "$/P", "-file", "caf\xC3\xA9.txt", "-newname", cjk});
    EXPECT_EQ(rename.exitCode, 1) << rename.out;
    EXPECT_NE(rename.out.find(cjk), std::string::npos) << rename.out;
    EXPECT_EQ(session.RequestCount(kRequestRename), 0u);

    // In a folder, the other file goes on; the refused one is named and never sent.
    const ProgramResult folder =
        session.Run({"AddFolder", "-prj", "$/P", "-workdir", local.Path()});
    EXPECT_EQ(folder.exitCode, 1) << folder.out;
    EXPECT_NE(folder.out.find(local / cjk), std::string::npos) << folder.out;
    EXPECT_EQ(session.Server().FindLogLines({"\"code\": 40,", "ok.txt"}).size(), 1u);
    EXPECT_EQ(session.Server().FindLogLines({"\"code\": 40,", "kanji"}).size(), 0u);
    EXPECT_EQ(session.Server().FindLogLines({"\"code\": 40,", "\\u6f22"}).size(), 0u);
}

TEST(CommandsNames, AProjectPathTypedHereIsSentInTheServersBytes) {
    CommandSession session(kNamesFixture);
    const std::string work = session.Folder() / "work";
    const ProgramResult get = session.Run(
        {"GetProject", "-prj", "$/P/Pr\xC3\xB8ject", "-workdir", work});
    ASSERT_EQ(get.exitCode, 0) << get.out;
    EXPECT_EQ(ReadFile(work + "/in.txt"), "in\n");

    // The path on the wire is the server's own bytes, never the UTF-8 typed.
    EXPECT_GT(session.Server().FindLogLines({"\"event\": \"request\"", "Pr\\udcf8ject"}).size(),
              0u);
    EXPECT_EQ(session.Server().FindLogLines({"\"event\": \"request\"", "Pr\\u00c3"}).size(), 0u);

    // A project the server's names cannot hold is refused before anything is sent.
    const std::size_t before = session.Server().FindLogLines({"\"event\": \"request\""}).size();
    const ProgramResult cjk =
        session.Run({"GetProject", "-prj", "$/\xE6\xBC\xA2", "-workdir", work});
    EXPECT_EQ(cjk.exitCode, 1) << cjk.out;
    EXPECT_NE(cjk.out.find("\xE6\xBC\xA2"), std::string::npos) << cjk.out;
    EXPECT_EQ(session.Server().FindLogLines({"\"event\": \"request\"", "\\u6f22"}).size(), 0u);
    EXPECT_EQ(session.Server().FindLogLines({"\"event\": \"request\""}).size(), before);
}

TEST(CommandsNames, AFolderAnEarlierVersionFilledRawIsReadBackWithoutASecondCopy) {
    CommandSession session(kNamesFixture);
    const std::string work = session.Folder() / "work";
    fs::create_directories(work + "/Pr\xF8ject");
    // What an earlier version wrote: the server's bytes as names, copies read-only, and one
    // copy the user changed since.
    Write(work + "/caf\xE9.txt", "cafe\n");
    Write(work + "/na\xEFve.txt", "naive\n");
    Write(work +
              "/Stra\xDF"
              "e.txt",
          "strasse\n");
    Write(work +
              "/\x80"
              "uro.txt",
          "euro\n");
    Write(work + "/\xA3.txt", "my own pounds\n");
    Write(work + "/Pr\xF8ject/in.txt", "in\n");
    for (const char* name : {"caf\xE9.txt", "na\xEFve.txt",
                             "Stra\xDF"
                             "e.txt",
                             "\x80"
                             "uro.txt",
                             "Pr\xF8ject/in.txt"}) {
        fs::permissions(work + "/" + name, fs::perms::owner_write, fs::perm_options::remove);
    }

    // Writable copies that differ are left, as always.
    const ProgramResult get = session.Run({"GetProject", "-prj", "$/P", "-r", "-workdir", work});
    EXPECT_EQ(get.exitCode, 0) << get.out;
    std::set<std::string> expected = {"Pr\xC3\xB8ject", "Pr\xC3\xB8ject/in.txt"};
    for (const NamePair& name : kFileNames) {
        expected.insert(name.local);
    }
    EXPECT_EQ(EntriesBelow(work), expected);
    // Nothing was fetched: every copy was found, and the changed one kept its change.
    EXPECT_EQ(session.RequestCount(kRequestGetFile), 0u);
    EXPECT_EQ(ReadFile(work + "/\xC2\xA3.txt"), "my own pounds\n");
    EXPECT_EQ(ReadFile(work + "/Pr\xC3\xB8ject/in.txt"), "in\n");
    struct stat info {};
    ASSERT_EQ(stat((work + "/caf\xC3\xA9.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IWUSR, 0u);
}

}  // namespace
}  // namespace qst
