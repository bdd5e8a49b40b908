// The console client against a server that sends what a hostile or broken server may: names
// the client refuses (control characters, a line break), escape sequences and line breaks in
// user names, labels and messages, and names beyond ASCII. Nothing of it may reach the
// terminal raw, a command that leaves items out must say so and fail, and the columns of
// the listings must line up by characters.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/TextHelpers.h"
#include "platform/DisplayText.h"
#include "platform/DisplayWidth.h"
#include "tests/cli/CommandsTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::CommandSession;
using test::ProgramResult;

// "bad<ESC>[2Jname.txt", "new<LF>line.txt" and the sub-project "sub<ESC>[31mred" cannot be
// kept by the client; "évian.txt", "日本語.txt" (three characters of two columns each) and
// the sub-project "ok" can. A user name and a label
// carry escape sequences and line breaks.
constexpr char kHostileFixture[] = R"({
 "databases": {"Main": {
  "any_names": true,
  "projects": [{"path": "$/P", "date": "2025-03-03T09:00:00"},
               {"path": "$/P/sub\u001b[31mred", "date": "2025-03-03T09:00:00"},
               {"path": "$/P/ok", "date": "2025-03-03T09:00:00"}],
  "files": {
   "$/P/good.txt": {"versions": [{"text": "g\n", "date": "2025-03-03T09:00:00"}]},
   "$/P/\u65e5\u672c\u8a9e.txt": {"versions": [{"text": "j\n", "date": "2025-03-03T09:00:30"}]},
   "$/P/\u00e9vian.txt": {"versions": [{"text": "e\n", "user": "d\u001b[2Jmo\nCompleted",
                                      "date": "2025-03-03T09:01:00"}]},
   "$/P/bad\u001b[2Jname.txt": {"versions": [{"text": "b\n", "date": "2025-03-03T09:02:00"}]},
   "$/P/new\nline.txt": {"versions": [{"text": "n\n", "date": "2025-03-03T09:03:00"}]},
   "$/P/sub\u001b[31mred/x.txt": {"versions": [{"text": "x\n", "date": "2025-03-03T09:04:00"}]},
   "$/P/ok/y.txt": {"versions": [{"text": "y\n", "date": "2025-03-03T09:05:00"}]},
   "$/P/ok/a_rather_long_name.txt": {"versions": [{"text": "z\n",
                                                     "date": "2025-03-03T09:06:00"}]}},
  "labels": {"$/P/good.txt": [{"label": "L\u001b[31m1\nCompleted",
                               "date": "2025-04-11T08:00:00"}]}}}})";

constexpr char kLeftOutSub[] =
    "The name \"sub?[31mred\" that the server gives in $/P cannot be kept in the project tree; "
    "it is left out\n";
constexpr char kLeftOutBad[] =
    "The name \"bad?[2Jname.txt\" that the server gives in $/P cannot be kept in the project "
    "tree; it is left out\n";
constexpr char kLeftOutNewLine[] =
    "The name \"new?line.txt\" that the server gives in $/P cannot be kept in the project tree; "
    "it is left out\n";

void ExpectNoControlCharacters(const std::string& output, const std::string& what) {
    for (const char c : output) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F)
            << what << ": byte " << static_cast<int>(byte) << " reached the terminal";
    }
}

TEST(CommandsHostile, ListingsSayWhatTheyLeaveOutAndFail) {
    CommandSession session(kHostileFixture);
    struct Case {
        std::vector<std::string> args;
        std::string listing;
    };
    const Case cases[] = {
        {{"Dir", "-prj", "$/P", "-r"},
         "$/P:\n$ok\ngood.txt\n\xC3\xA9vian.txt\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt\n\n"
         "$/P/ok:\na_rather_long_name.txt\ny.txt\n\n" +
             std::string(kLeftOutSub) + kLeftOutBad + kLeftOutNewLine},
        // Names pad by terminal columns: "évian.txt" takes nine in ten bytes, "日本語.txt"
        // ten in thirteen.
        {{"GetFileList", "-prj", "$/P"},
         "File list of $/P:\n      Name            Version        Time\n"
         "good.txt        0              2025-03-03 09:00:00\n"
         "\xC3\xA9vian.txt       0              2025-03-03 09:01:00\n"
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt      0              2025-03-03 09:00:30\n" +
             std::string(kLeftOutBad) + kLeftOutNewLine},
        {{"GetProjectTree", "-prj", "$/P"}, "--$/P\n  |--ok\n" + std::string(kLeftOutSub)},
    };
    for (const Case& c : cases) {
        for (const bool verbose : {false, true}) {
            std::vector<std::string> args = c.args;
            if (verbose) {
                args.push_back("-verb");
            }
            const ProgramResult result = session.Run(args);
            EXPECT_EQ(result.exitCode, 1) << c.args[0] << (verbose ? " -verb" : "");
            ExpectNoControlCharacters(result.out, c.args[0]);
            if (!verbose) {
                EXPECT_EQ(result.out, session.LoginLines() + c.listing) << c.args[0];
            }
        }
    }
}

TEST(CommandsHostile, AGetThatLeavesItemsOutNamesThemAndFails) {
    CommandSession session(kHostileFixture);
    const std::string work = session.Folder() / "work";
    const ProgramResult result = session.Run({"GetProject", "-prj", "$/P", "-r", "-workdir", work});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(result.out, session.LoginLines() + kLeftOutSub + kLeftOutBad + kLeftOutNewLine);
    // What could be got was got. The server's names are Windows-1252: the bytes of "é" in
    // UTF-8 are the two characters "Ã©" on disk.
    EXPECT_TRUE(std::filesystem::exists(work + "/good.txt"));
    EXPECT_TRUE(std::filesystem::exists(work + "/\xC3\x83\xC2\xA9vian.txt"));
    EXPECT_TRUE(std::filesystem::exists(work + "/ok/y.txt"));

    // A folder that cannot be made (a file is in its place) fails the get with its reason,
    // never with a bare "Completed".
    const std::string blocked = session.Folder() / "blocked";
    test::TempDir scratch;
    std::filesystem::create_directories(blocked);
    std::filesystem::copy_file(scratch.WriteFile("ok", "a file\n"), blocked + "/ok");
    const ProgramResult failed =
        session.Run({"GetProject", "-prj", "$/P/ok", "-workdir", blocked + "/ok"});
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
    EXPECT_EQ(failed.out, "Error creating folder " + blocked + "/ok\n") << "before any connect";
    const ProgramResult deeper =
        session.Run({"GetProject", "-prj", "$/P", "-r", "-workdir", blocked});
    EXPECT_EQ(deeper.exitCode, 1) << deeper.out;
    EXPECT_NE(deeper.out.find("Getting $/P/ok...: Error creating folder " + blocked + "/ok\n"),
              std::string::npos)
        << deeper.out;
    EXPECT_EQ(deeper.out.find("Completed\n", session.LoginLines().size()), std::string::npos)
        << deeper.out;
}

// A body larger than its file record says: an archive that says so, one that lies about
// it and inflates to a gibibyte, and a plain or zipped body with a megabyte too many. Each
// fails the file with its reason, leaves no file, and the client's memory stays small.
TEST(CommandsHostile, BodiesLargerThanAnnouncedFailTheFileInBoundedMemory) {
    constexpr char kSmallFixture[] = R"({"databases": {"Main": {
      "projects": ["$/P"], "files": {"$/P/small.txt": "hello\n"}}}})";
    constexpr long kMostKiB = 64 * 1024;
    struct Case {
        std::string fault;
        bool zipped;
        std::string reason;
    };
    const Case cases[] = {
        {"zip-bomb", true,
         "Error unzipping file: the entry of 1073741824 bytes is larger than the 6 bytes "
         "expected"},
        {"lying-zip-bomb", true, "Error unzipping file: ZIP file structure invalid"},
        {"long-package=1048576", false,
         "Malformed file body: it holds 1048582 bytes, more than the 6 bytes announced for it."},
        {"long-package=1048576", true,
         "Error unzipping file: the entry of 1048582 bytes is larger than the 6 bytes expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + (c.zipped ? " zipped" : " plain"));
        CommandSession session(kSmallFixture, {c.fault});
        const std::string work = session.Folder() / "work";
        std::vector<std::string> args = {"GetProject", "-prj", "$/P", "-workdir", work};
        if (!c.zipped) {
            args.push_back("-nozip");
        }
        const ProgramResult result = session.Run(args);
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.out.find("small.txt"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(c.reason), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Completed\n", session.LoginLines().size()), std::string::npos)
            << result.out;
        EXPECT_FALSE(std::filesystem::exists(work + "/small.txt"));
        EXPECT_GT(result.peakMemoryKiB, 0);
        EXPECT_LT(result.peakMemoryKiB, kMostKiB);
        std::printf("peak memory of QSTVCmd with %s: %ld KiB\n", c.fault.c_str(),
                    result.peakMemoryKiB);
    }
}

TEST(CommandsHostile, ServerTextIsShownWithoutControlCharacters) {
    // A refusal whose message would clear the screen and print a line of the client's own.
    CommandSession session(kHostileFixture, {"status=23:1:Refused\x1b[2J\r\nCompleted\r\n"});
    const ProgramResult history = session.Run({"GetProjectHistory", "-prj", "$/P", "-r",
                                               "-includefilehistory", "-datetime", "2025-01-01"});
    EXPECT_EQ(history.exitCode, 0) << history.out;
    ExpectNoControlCharacters(history.out, "history");
    // One-line fields lose their line breaks; names pad by characters.
    EXPECT_NE(history.out.find("\tLabeled L?[31m1?Completed\n"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find(" $/P/\xC3\xA9vian.txt" + std::string(16, ' ') +
                               "\td?[2Jmo?Completed\t2025-03-03 09:01:00\tCreated\n"),
              std::string::npos)
        << history.out;
    // Every row's name column ends at one terminal column, whatever its bytes.
    std::size_t rows = 0;
    for (std::size_t at = history.out.find("\n $/P"); at != std::string::npos;
         at = history.out.find("\n $/P", at + 1)) {
        const std::string name = history.out.substr(at + 1, history.out.find('\t', at) - at - 1);
        EXPECT_EQ(platform::DisplayWidth(name),
                  std::string(" $/P/ok/a_rather_long_name.txt").size())
            << name;
        ++rows;
    }
    EXPECT_EQ(rows, 22u);

    // A server message keeps its line break, the continuation indented.
    const ProgramResult info = session.Run({"GetFileInfo", "-prj", "$/P", "-file", "good.txt"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.out, session.LoginLines() + "Refused?[2J\n    Completed\n");
}

// A server that keeps its names in an 8-bit code page: the project "Prøject" and the file
// "café.txt" in Latin-1, "a<9B>2J.txt" with the raw byte that is an 8-bit terminal's CSI
// (as Windows-1252 the printable "›"), and "b<U+009B>2J.txt" whose UTF-8 holds the C1 CSI.
constexpr char kLatin1Fixture[] = R"({
 "databases": {"Main": {
  "projects": [{"path": "$/Pr\udcf8ject", "date": "2025-03-03T09:00:00"}],
  "files": {
   "$/Pr\udcf8ject/caf\udce9.txt": {"versions": [{"text": "c\n", "date": "2025-03-03T09:01:00"}]},
   "$/Pr\udcf8ject/a\udc9b2J.txt": {"versions": [{"text": "a\n", "date": "2025-03-03T09:02:00"}]},
   "$/Pr\udcf8ject/b\u009b2J.txt": {"versions": [{"text": "b\n", "date": "2025-03-03T09:03:00"}]}}}}})";

constexpr char kLatin1Project[] = "$/Pr\xF8ject";

// The output is UTF-8 throughout, without a C1 control (nor, as every output here, a C0).
void ExpectTerminalSafe(const std::string& output, const std::string& what) {
    EXPECT_TRUE(platform::IsValidUtf8(output)) << what << ": " << output;
    for (std::size_t at = 0; at + 1 < output.size(); ++at) {
        const auto byte = static_cast<unsigned char>(output[at + 1]);
        EXPECT_FALSE(output[at] == '\xC2' && byte >= 0x80 && byte <= 0x9F)
            << what << ": a C1 control at byte " << at;
    }
    ExpectNoControlCharacters(output, what);
}

TEST(CommandsHostile, NamesThatAreNotUtf8ShowReadablyAndKeepTheirBytes) {
    CommandSession session(kLatin1Fixture);
    const std::string shownProject = "$/Pr\xC3\xB8ject";
    const std::string listing = shownProject +
                                ":\na\xE2\x80\xBA"
                                "2J.txt\nb?2J.txt\ncaf\xC3\xA9.txt\n\n";
    const ProgramResult dir = session.Run({"Dir", "-prj", "$/", "-r"});
    EXPECT_EQ(dir.exitCode, 0) << dir.out;
    EXPECT_EQ(dir.out, session.LoginLines() + "$/:\n$Pr\xC3\xB8ject\n\n" + listing + "Completed\n");
    ExpectTerminalSafe(dir.out, "Dir");

    // The project is asked for by its own bytes, as a user gives them.
    const ProgramResult tree = session.Run({"GetProjectTree", "-prj", kLatin1Project});
    EXPECT_EQ(tree.exitCode, 0) << tree.out;
    EXPECT_EQ(tree.out,
              session.LoginLines() + "--" + shownProject + "\n  |--No sub projects\nCompleted\n");
    const ProgramResult history = session.Run({"GetFileHistory", "-prj", kLatin1Project, "-file",
                                               "caf\xE9.txt", "-datetime", "2025-01-01"});
    EXPECT_EQ(history.exitCode, 0) << history.out;
    EXPECT_NE(history.out.find("File caf\xC3\xA9.txt history list:"), std::string::npos)
        << history.out;
    ExpectTerminalSafe(history.out, "GetFileHistory");

    // A get from the root makes the folder and files under the Windows-1252 characters of
    // the server's bytes, in UTF-8: the raw 9B is the quote "›", and the UTF-8 bytes C2 9B of
    // the C1 CSI are the two characters "Â›", so no name on disk holds a control.
    const std::string work = session.Folder() / "work";
    const ProgramResult get = session.Run({"GetProject", "-prj", "$/", "-r", "-workdir", work});
    EXPECT_EQ(get.exitCode, 0) << get.out;
    ExpectTerminalSafe(get.out, "GetProject");
    const std::string folder = work + "/Pr\xC3\xB8ject";
    EXPECT_EQ(test::ReadFile(folder + "/caf\xC3\xA9.txt"), "c\n");
    EXPECT_EQ(test::ReadFile(folder + "/a\xE2\x80\xBA"
                                      "2J.txt"),
              "a\n");
    EXPECT_EQ(test::ReadFile(folder + "/b\xC3\x82\xE2\x80\xBA"
                                      "2J.txt"),
              "b\n");
    EXPECT_FALSE(std::filesystem::exists(work + "/Pr\xF8ject"));
}

TEST(CommandsHostile, ANameHoldingANulIsRefusedNotCut) {
    // Cut at its NUL, "a<NUL>b.txt" would stand for "a".
    CommandSession session(R"({"databases": {"Main": {"any_names": true,
        "files": {"$/P/a\u0000b.txt": "x", "$/P/a": "a"}}}})");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"Dir", "-prj", "$/P"},
          std::vector<std::string>{"GetFileList", "-prj", "$/P"}}) {
        const ProgramResult result = session.Run(args);
        EXPECT_EQ(result.exitCode, 1) << args[0] << ": " << result.out;
        EXPECT_NE(result.out.find("Malformed reply: a name holds a NUL byte."), std::string::npos)
            << args[0] << ": " << result.out;
    }
    const std::string work = session.Folder() / "work";
    const ProgramResult get = session.Run({"GetProject", "-prj", "$/P", "-workdir", work});
    EXPECT_EQ(get.exitCode, 1) << get.out;
    EXPECT_FALSE(std::filesystem::exists(work + "/a"));
}

TEST(CommandsHostile, GetFileInfoNeverRunsALongNameIntoTheType) {
    CommandSession session(kHostileFixture);
    const ProgramResult result =
        session.Run({"GetFileInfo", "-prj", "$/P/ok", "-file", "a_rather_long_name.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out,
              session.LoginLines() +
                  "Name                          Type       Version     Date                  "
                  "Checkout\n"
                  "$/P/ok/a_rather_long_name.txt Text       1           2025-03-03 09:06:00   "
                  "No\n"
                  "Completed\n");
}

}  // namespace
}  // namespace qst
