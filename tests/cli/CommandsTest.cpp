// The console client's database commands end to end: QSTVCmd spawned against the test
// server with a small fixture, its output compared with golden texts (the fixture's dates
// are fixed, and the server's own dates come from --now), and the server's log read to
// see what was, or was not, sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliTestSupport.h"
#include "tests/cli/CommandsTestSupport.h"
#include "tests/cli/ProgramSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using test::CommandSession;
using test::ProgramResult;
using test::ReadGolden;
using test::TestServer;

// Projects several levels deep, an empty project, a file with two versions by two users,
// a name longer than the file list's first column, and a file another user has checked out.
constexpr char kListingFixture[] = R"({
 "users": {"admin": "admin", "bob": "b"},
 "databases": {"Main": {
  "projects": [{"path": "$/Proj", "date": "2024-02-01T10:00:00"},
               {"path": "$/Proj/Sub", "date": "2024-02-01T10:01:00"},
               {"path": "$/Proj/Sub/Deep", "date": "2024-02-01T10:02:00"},
               {"path": "$/Empty", "date": "2024-02-01T10:03:00"}],
  "files": {
   "$/Proj/a.txt": {"versions": [
      {"text": "one\n", "date": "2024-02-02T08:00:00", "comment": "first"},
      {"text": "two\n", "user": "bob", "date": "2024-03-05T09:30:15", "comment": "second"}]},
   "$/Proj/a_rather_long_file_name.txt": {"versions": [
      {"text": "x", "date": "2024-02-03T11:00:00"}]},
   "$/Proj/held.bin": {"base64": "AAEC", "binary": true, "date": "2024-02-04T12:00:00",
      "checkouts": [{"user": "bob", "date": "2024-02-05T00:00:00"}]},
   "$/Proj/Sub/s.txt": {"versions": [{"text": "s", "date": "2024-02-06T13:00:00"}]}}}}})";

TEST(Commands, ListingAndHistoryCommands) {
    CommandSession session(kListingFixture);
    const ProgramResult result = session.RunInteractive({
        "GetProjectTree -prj $/",
        "GetProjectTree -prj $/Empty",
        "GetFileList -prj $/Proj",
        "GetFileList -prj $/Empty",
        "Dir -prj $/ -r",
        "Dir -prj $/Empty",
        "GetFileInfo -prj $/Proj -file a.txt",
        "GetFileInfo -prj $/Proj/ -file held.bin",
        "GetFileHistory -prj $/Proj -file a.txt -datetime 2024-01-01",
        "GetFileHistory -prj $/Proj -file a.txt -datetime \"2024-03-01|2024/03/31 23:59\"",
        "GetFileHistory -prj $/Proj -file a.txt -user bob -datetime 2024-01-01",
        // The default range is the last year: the fixture's 2024 lies before it.
        "GetFileHistory -prj $/Proj -file a.txt",
        "GetProjectHistory -prj $/Proj -r -includefilehistory -datetime 2024-01-01",
        "GetProjectHistory -prj $/Empty -datetime 2030-01-01",
    });
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, ReadGolden("listing.txt"));
}

TEST(Commands, ListingFailuresPrintOnlyTheMessage) {
    CommandSession session(kListingFixture);
    struct Case {
        std::vector<std::string> args;
        std::string output;  // after the connect and login lines
    };
    const Case cases[] = {
        {{"GetFileInfo", "-prj", "$/Proj", "-file", "missing.txt"},
         "$/Proj/missing.txt does not exist\n"},
        {{"GetFileList", "-prj", "$/Nowhere"}, "$/Nowhere does not exist\n"},
        {{"Dir", "-prj", "$/Nowhere", "-r"}, "$/Nowhere does not exist\n"},
        {{"GetFileHistory", "-prj", "$/Proj", "-file", "a.txt", "-datetime", "2024-01-01|soon"},
         "The datetime parameter \"2024-01-01|soon\" is invalid!\n"},
        {{"GetProjectHistory", "-prj", "$/Proj", "-datetime", "31.12.2024"},
         "The datetime parameter \"31.12.2024\" is invalid!\n"},
        // The driver connects before it refuses what the command does not take.
        {{"GetFileList", "-prj", "$/Proj", "-file", "a.txt"}, "Invalid parameter \"-file\".\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = session.Run(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.output;
        EXPECT_EQ(result.out, session.LoginLines() + c.output);
    }
}

TEST(Commands, VerboseListingShowsStatusLinesInsteadOfResults) {
    CommandSession session(kListingFixture);
    const ProgramResult result = session.Run({"Dir", "-prj", "$/Proj/Sub", "-verb"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.find("Connect to server...: "), std::string::npos);
    EXPECT_NE(result.out.find("$/Proj/Sub:\n$Deep\ns.txt\n\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Updating $/Proj/Sub..."), std::string::npos) << result.out;
}

}  // namespace
}  // namespace qst
