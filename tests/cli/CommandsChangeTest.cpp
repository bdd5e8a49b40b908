// The console client's commands that change the project tree, end to end against the test
// server: what they print, what the tree looks like afterwards, and the name checks and
// refusals that stop a command before anything is sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliTestSupport.h"
#include "tests/cli/CommandsTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::CommandSession;
using test::ProgramResult;
using test::ReadGolden;

// The starting tree of the tests below: $/Proj holds a.txt and b.txt with one version each, and
// $/Target is empty. Paths and dates are fixed because whole outputs are compared with golden
// files; changing them here can change those files too.
constexpr char kEditingFixture[] = R"({
 "databases": {"Main": {
  "projects": [{"path": "$/Proj", "date": "2024-02-01T10:00:00"},
               {"path": "$/Target", "date": "2024-02-01T10:05:00"}],
  "files": {
   "$/Proj/a.txt": {"versions": [{"text": "a", "date": "2024-02-02T08:00:00"}]},
   "$/Proj/b.txt": {"versions": [{"text": "b", "date": "2024-02-02T08:01:00"}]}}}}})";

// Request codes as the test server counts them. The same 5 appears as "code": 5 in the log line
// that the permanent delete test looks for.
constexpr int kRequestCreateProject = 4;
constexpr int kRequestDelete = 5;
constexpr int kRequestShareProject = 9;
constexpr int kRequestLabel = 33;

// The commands build on each other, so their order matters. New is created and deleted again and
// a.txt is deleted, which leaves b.txt as the one file of $/Proj when the project is shared to
// $/Target/Copy. The golden file covers the output of the whole session, so a changed command or
// message shows up there.
TEST(CommandsChange, CreateDeleteShareAndLabel) {
    CommandSession session(kEditingFixture);
    const ProgramResult result = session.RunInteractive({
        "CreateProject -prj $/Proj/New -comment \"made here\"",
        "Delete -prj $/Proj -file a.txt",
        "Delete -prj $/Proj/New",
        "Dir -prj $/Proj",
        "ShareProject -prj $/Proj -shareto $/Target/Copy -r",
        "Dir -prj $/Target -r",
        "AddLabel -prj $/Proj -label \"Beta 1\" -comment \"first beta\"",
        "GetProjectHistory -prj $/Proj -datetime 2025-06-01",
    });
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, ReadGolden("editing.txt"));
}

// Each refusal is checked three ways: exit code 1, the exact output, and a count of zero for the
// request that would have made the change.
TEST(CommandsChange, RefusalsSendNothing) {
    CommandSession session(kEditingFixture);
    struct Case {
        std::vector<std::string> args;
        bool connects;       // the refusal comes after the connect and login lines
        std::string output;  // the refusal
        int request;         // the request that must not have gone out
    };
    const Case cases[] = {
        // The parser refuses a path with a hidden or dotted element before anything else.
        {{"CreateProject", "-prj", "$/Proj/.hidden"},
         false,
         "Invalid project name: $/Proj/.hidden\n",
         kRequestCreateProject},
        {{"CreateProject", "-prj", "$/Proj/bad."},
         false,
         "Invalid project name: $/Proj/bad.\n",
         kRequestCreateProject},
        {{"CreateProject", "-prj", "$/"}, true, "Invalid project name: \n", kRequestCreateProject},
        // Destroying the root would take the whole database.
        {{"Delete", "-prj", "$/", "-permanent"},
         true,
         "The root project $/ cannot be destroyed: it holds the whole database.\n",
         kRequestDelete},
        {{"Delete", "-prj", "$/Proj", "-file", "a.txt/x:y"},
         true,
         "Invalid character:\\ / : ; * ? \" < > |\n",
         kRequestDelete},
        {{"AddLabel", "-prj", "$/Proj"},
         true,
         "The command requires parameter \"-label\"!\n",
         kRequestLabel},
        {{"AddLabel", "-prj", "$/Proj", "-label", "\"\""},
         true,
         "The command requires parameter \"-label\"!\n",
         kRequestLabel},
    };
    for (const Case& c : cases) {
        const ProgramResult result = session.Run(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.output;
        // The whole output is compared, so the table also fixes when the refusal comes. For
        // $/Proj/.hidden the refusal must stand alone, which shows that no login happened; for $/
        // the login lines must come first.
        EXPECT_EQ(result.out, (c.connects ? session.LoginLines() : std::string()) + c.output);
        // Logging in sends requests of its own, so only the code of the change itself is expected
        // to be absent.
        EXPECT_EQ(session.RequestCount(c.request), 0u) << c.output;
    }
    // A name check's message is printed with -verb too, where results are not.
    const ProgramResult verbose = session.Run({"CreateProject", "-prj", "$/", "-verb"});
    EXPECT_EQ(verbose.exitCode, 1);
    // A search instead of an exact comparison: the rest of what -verb prints is left open.
    EXPECT_NE(verbose.out.find("Invalid project name: \n"), std::string::npos) << verbose.out;

    // ShareProject checks its names before it connects: sharing into the root is refused.
    const ProgramResult root = session.Run({"ShareProject", "-prj", "$/Proj", "-shareto", "$/"});
    EXPECT_EQ(root.exitCode, 1);
    EXPECT_EQ(root.out, session.LoginLines() + "Invalid project name: \n");
    EXPECT_EQ(session.RequestCount(kRequestShareProject), 0u);
}

// Again one session whose steps depend on each other: new1.txt is added, renamed to first.txt,
// shared into $/Target under that name and branched there. Renaming tree to Tree changes only the
// case of a letter, so it also covers names that differ in nothing else.
TEST(CommandsChange, AddRenameShareAndBranch) {
    CommandSession session(kEditingFixture);
    test::TempDir local;
    local.WriteFile("new1.txt", "one\n");
    local.WriteFile("new2.txt", "two\n");
    const std::string tree = local / "tree";
    // Creates tree and inner in one call, before the two files are written into them.
    std::filesystem::create_directories(tree + "/inner");
    local.WriteFile("tree/t.txt", "t\n");
    local.WriteFile("tree/inner/i.txt", "i\n");
    // The -file value names two files separated by a slash and needs its quotes because of the
    // blanks around it. The -workdir values are not quoted, so the temporary folder's path must
    // not contain a blank, which would split it into two arguments.
    const ProgramResult result = session.RunInteractive({
        "AddFile -prj $/Proj -file \"new1.txt / new2.txt\" -workdir " + local.Path() +
            " -comment added",
        "AddFolder -prj $/Target -workdir " + tree + " -r",
        "Rename -prj $/Proj -file new1.txt -newname first.txt",
        "Rename -prj $/Target/tree -newname Tree",
        "ShareFile -prj $/Proj -file first.txt -shareto $/Target",
        "BranchFile -prj $/Target -file first.txt -comment own",
        "Dir -prj $/ -r",
        "GetFileHistory -prj $/Target -file first.txt -datetime 2025-01-01",
    });
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, ReadGolden("adding.txt"));
}

// As in the other refusal test, connects tells whether the login lines come before the message.
// The wrong names and conflicting switches are found after the login, while a parameter the
// command does not take is refused without one.
TEST(CommandsChange, AddAndRenameRefusals) {
    CommandSession session(kEditingFixture);
    test::TempDir local;
    // The file exists in the working folder, so the AddFile refusals come from the names and
    // switches and not from a missing file.
    local.WriteFile("n.txt", "n\n");
    struct Case {
        std::vector<std::string> args;
        bool connects;
        std::string output;
    };
    const Case cases[] = {
        {{"AddFile", "-prj", "$/Proj", "-file", "n.txt"},
         true,
         "The command requires parameter \"-workdir\"!\n"},
        {{"AddFile", "-prj", "$/Proj", "-file", "n.txt/c:d.txt", "-workdir", local.Path()},
         true,
         "Invalid character:\\ / : ; * ? \" < > |\n"},
        {{"AddFile", "-prj", "$/Proj", "-file", "n.txt//", "-workdir", local.Path()},
         true,
         "Invalid file name.\n"},
        {{"AddFile", "-prj", "$/Proj", "-file", "../n.txt", "-workdir", local.Path()},
         true,
         "Invalid file name: ..\n"},
        {{"AddFile", "-prj", "$/Proj", "-file", "n.txt", "-workdir", local.Path(), "-auto", "-bin"},
         true,
         "You can only input one parameter in -auto, -text, -bin!\n"},
        {{"AddFolder", "-prj", "$/Proj", "-workdir", local.Path(), "-text", "-bin"},
         true,
         "You can only input one parameter in -auto, -text, -bin!\n"},
        {{"Rename", "-prj", "$/Proj", "-newname", "bad."}, true, "Invalid project name: bad.\n"},
        {{"Rename", "-prj", "$/", "-newname", "Root"}, true, "Invalid project name: \n"},
        {{"Rename", "-prj", "$/Proj", "-file", "a.txt", "-newname", "x/y"},
         true,
         "Invalid character:\\ / : ; * ? \" < > |\n"},
        // Rename and ShareFile refuse parameters before they connect.
        {{"Rename", "-prj", "$/Proj", "-newname", "P", "-comment", "c"},
         false,
         "Invalid parameter \"-comment\".\n"},
        {{"ShareFile", "-prj", "$/Proj", "-file", "a.txt", "-shareto", "$/Target", "-r"},
         false,
         "Invalid parameter \"-r\".\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = session.Run(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.output;
        EXPECT_EQ(result.out, (c.connects ? session.LoginLines() : std::string()) + c.output);
    }
    // Checked once after the loop, so the two counts cover the cases together. As the messages
    // say, 40 is the request that adds and 6 the one that renames.
    EXPECT_EQ(session.RequestCount(40), 0u) << "nothing was added";
    EXPECT_EQ(session.RequestCount(6), 0u) << "nothing was renamed";
}

TEST(CommandsChange, PermanentDeleteDestroys) {
    CommandSession session(kEditingFixture);
    const ProgramResult result =
        session.Run({"Delete", "-prj", "$/Proj", "-file", "b.txt", "-permanent"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, session.LoginLines() + "Completed\n");
    // Exactly one log line may match. It ties the delete request to its destroy flag: an ordinary
    // delete would print "Completed" as well but leave the flag unset.
    EXPECT_EQ(session.Server().FindLogLines({"\"code\": 5,", "\"destroy\": true"}).size(), 1u);

    // A refused item is a failure with the item's message, even though the request went
    // through.
    const ProgramResult again = session.Run({"Delete", "-prj", "$/Proj", "-file", "b.txt/a.txt"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.out.find("b.txt"), std::string::npos) << again.out;
}

}  // namespace
}  // namespace qst
