// The console client's get, check-out, check-in and undo commands end to end against the
// test server: the working folder and the server's store afterwards, the -file names that
// are refused before anything is sent, the exclusion checks, and a check-in whose server
// version moved on, merged by the real Seamwright.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CmdCommon.h"
#include "client/foundation/ClientSettings.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/cli/CommandsTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/UsersFile.h"

namespace qst {
namespace {

using test::CommandSession;
using test::ProgramResult;
using test::ReadFile;
using test::ReadGolden;

// Version comments stay empty: a file's comment must not read as where it is checked out.
constexpr char kWorkFixture[] = R"({
 "databases": {"Main": {
  "projects": [{"path": "$/Proj", "date": "2024-02-01T10:00:00"}],
  "files": {
   "$/Proj/a.txt": {"versions": [{"text": "alpha\n", "date": "2024-02-02T08:00:00"}]},
   "$/Proj/b.txt": {"versions": [{"text": "beta\n", "date": "2024-02-02T08:01:00"}]}}}}})";

// Request codes as the server logs them. RequestCount takes them to show whether a command got as
// far as changing the server, and the refuse-item fault further down names the check-out code, 72,
// in its text.
constexpr int kRequestCheckOut = 72;
constexpr int kRequestCheckIn = 80;
constexpr int kRequestUndo = 43;

// Reads the owner's write bit instead of trying to open the file, so the answer is the same for a
// user such as root, whom the mode does not stop. A path that cannot be examined gives false too,
// so a false result does not by itself show that the file exists; the tests that need that also
// read the text.
bool IsWritable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

// The settings of the test's private home, restored when the test ends.
class CompareToolSetting {
public:
    // The tool is saved, not just set in memory, because the client that has to see it is a
    // separate process. The old value is read before the new one is set, so that the destructor
    // can put it back. The checks are EXPECT since gtest's ASSERT macros cannot be used in a
    // constructor or destructor.
    explicit CompareToolSetting(const std::string& tool) {
        std::string message;
        m_settings = CClientSettings::Loaded();
        m_previous = m_settings.GetCompareTool();
        m_settings.SetCompareTool(tool);
        EXPECT_EQ(m_settings.SaveToRegistry(message), 1) << message;
    }
    // Saves the settings as they were loaded, with the old tool put back. Because of this, an
    // object made in a loop body must end with its iteration: the next one then reads the original
    // value as its previous one, not the tool of the case before.
    ~CompareToolSetting() {
        std::string message;
        m_settings.SetCompareTool(m_previous);
        EXPECT_EQ(m_settings.SaveToRegistry(message), 1) << message;
    }

private:
    // Loaded once in the constructor and saved again in the destructor, so a setting that
    // something else saves in between would be overwritten when the object goes.
    CClientSettings m_settings;
    std::string m_previous;
};

// Takes one file through the whole cycle: check-out, an edit to the working copy, check-in, and
// then the server's own account of the new version. b.txt is checked out along with it to show
// that one command handles two names.
TEST(CommandsTransaction, CheckOutChangeAndCheckIn) {
    CommandSession session(kWorkFixture);
    const std::string work = session.Folder() / "work";
    // The names in -file are separated by a slash, and blanks round it do not count: "a.txt /
    // b.txt" here gives the same two files as the "a.txt/b.txt" used in other tests.
    const ProgramResult out =
        session.Run({"CheckOutFile", "-prj", "$/Proj", "-file", "a.txt / b.txt", "-workdir", work});
    // ASSERT rather than EXPECT, because the rest of the test edits and checks in the files this
    // run writes.
    ASSERT_EQ(out.exitCode, 0) << out.out;
    EXPECT_EQ(ReadFile(work + "/a.txt"), "alpha\n");
    EXPECT_EQ(ReadFile(work + "/b.txt"), "beta\n");
    EXPECT_TRUE(IsWritable(work + "/a.txt"));

    // The edit is prepared in a separate folder and copied over the checked-out file. Without
    // overwrite_existing, copy_file would throw, since the check-out has already put a.txt there.
    test::TempDir scratch;
    std::filesystem::copy_file(scratch.WriteFile("a.txt", "alpha\nmore\n"), work + "/a.txt",
                               std::filesystem::copy_options::overwrite_existing);
    // One session runs the check-in and both queries, so a single golden text covers them in
    // order. The start date of 2024-01-01 brings in the first version, of February 2024, which the
    // default range of one year would leave out.
    const ProgramResult result = session.RunInteractive({
        "CheckInFile -prj $/Proj -file a.txt -workdir " + work + " -comment \"one more line\"",
        "GetFileInfo -prj $/Proj -file a.txt",
        "GetFileHistory -prj $/Proj -file a.txt -datetime 2024-01-01",
    });
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, ReadGolden("checkin.txt"));
    // A checked-in copy becomes read-only again.
    EXPECT_FALSE(IsWritable(work + "/a.txt"));
    // The check-in leaves the working copy's text alone; only its write bit changes.
    EXPECT_EQ(ReadFile(work + "/a.txt"), "alpha\nmore\n");
}

// The project commands name no files: the check-out brings in the project's files, and the
// check-in afterwards finds a.txt edited and b.txt as it was got. Either way the output is one
// "Completed", not a line for each file.
TEST(CommandsTransaction, ProjectCheckOutAndCheckIn) {
    CommandSession session(kWorkFixture);
    const std::string work = session.Folder() / "proj";
    const ProgramResult out =
        session.Run({"CheckOutProject", "-prj", "$/Proj", "-workdir", work, "-comment", "all"});
    EXPECT_EQ(out.exitCode, 0) << out.out;
    EXPECT_EQ(out.out, session.LoginLines() + "Completed\n");
    EXPECT_EQ(ReadFile(work + "/b.txt"), "beta\n");
    EXPECT_TRUE(IsWritable(work + "/b.txt"));

    test::TempDir scratch;
    std::filesystem::copy_file(scratch.WriteFile("a.txt", "changed\n"), work + "/a.txt",
                               std::filesystem::copy_options::overwrite_existing);
    const ProgramResult in = session.Run(
        {"CheckInProject", "-prj", "$/Proj", "-workdir", work, "-comment", "project change"});
    EXPECT_EQ(in.exitCode, 0) << in.out;
    EXPECT_EQ(in.out, session.LoginLines() + "Completed\n");
    // Asks the server in a new run, since "Completed" alone does not show that the text was
    // stored. The row has version 2 with the server's fixed time, 2025-06-02 10:00:00, so the
    // expected text does not depend on the day the test runs.
    const ProgramResult info = session.Run({"GetFileInfo", "-prj", "$/Proj", "-file", "a.txt"});
    EXPECT_NE(info.out.find("$/Proj/a.txt   Text       2           2025-06-02 10:00:00   No\n"),
              std::string::npos)
        << info.out;
}

// Undoes a.txt by name first, then the whole project, where only b.txt is still checked out. The
// order matters: the first undo shows a copy kept and made read-only, the second a copy deleted.
TEST(CommandsTransaction, UndoCheckOut) {
    CommandSession session(kWorkFixture);
    const std::string work = session.Folder() / "proj";
    ASSERT_EQ(session.Run({"CheckOutProject", "-prj", "$/Proj", "-workdir", work}).exitCode, 0);
    const ProgramResult file =
        session.Run({"UndoCheckOutFile", "-prj", "$/Proj", "-file", "a.txt", "-workdir", work});
    EXPECT_EQ(file.exitCode, 0) << file.out;
    EXPECT_FALSE(IsWritable(work + "/a.txt"));
    const ProgramResult project =
        session.Run({"UndoCheckoutProject", "-prj", "$/Proj", "-workdir", work, "-del"});
    EXPECT_EQ(project.exitCode, 0) << project.out;
    // -del deletes the local copies of the files whose check-out was undone.
    EXPECT_FALSE(std::filesystem::exists(work + "/b.txt"));
    // One request for each of the two undo commands.
    EXPECT_EQ(session.RequestCount(kRequestUndo), 2u);
}

// The console asks nothing about a file checked out by another user, or by the user in
// another project: the command ends as cancelled and changes nothing on the server.
TEST(CommandsTransaction, AFileCheckedOutElsewhereEndsTheCommandAsCancelled) {
    // In this fixture a.txt is free, theirs.txt is held by bob, and far.txt is held by admin but
    // from the project $/Other. The last one shows that being the same user is not enough: the
    // project of the check-out counts too.
    CommandSession session(R"({"users": {"admin": "admin", "bob": "b"},
     "databases": {"Main": {"projects": ["$/Proj", "$/Other"],
      "files": {"$/Proj/a.txt": "alpha\n",
                "$/Proj/theirs.txt": {"text": "bob\n", "checkouts": [{"user": "bob"}]},
                "$/Proj/far.txt": {"text": "far\n",
                                   "checkouts": [{"user": "admin", "project": "$/Other"}]}}}}})");
    const std::string work = session.Folder() / "work";
    // Makes a.txt a file that could be undone without any question, and creates the working folder
    // that the next copy goes into.
    ASSERT_EQ(session.Run({"CheckOutFile", "-prj", "$/Proj", "-file", "a.txt", "-workdir", work})
                  .exitCode,
              0);
    test::TempDir scratch;
    // A changed copy of far.txt gives the check-in case something to send and gives the end of the
    // test a text to compare. No overwrite option is needed, as only a.txt has been checked out
    // here.
    std::filesystem::copy_file(scratch.WriteFile("far.txt", "far, changed\n"), work + "/far.txt");
    struct Case {
        std::vector<std::string> args;
        int request;  // the request that would change the server
        const char* summary;
    };
    // Both undo cases put a.txt, which could be undone, before the file that could not. The whole
    // command has to be cancelled, so a request sent for a.txt alone would fail the test.
    const Case cases[] = {
        {{"UndoCheckOutFile", "-prj", "$/Proj", "-file", "a.txt / theirs.txt"},
         kRequestUndo,
         "Undoing check out files ... : "},
        {{"UndoCheckOutFile", "-prj", "$/Proj", "-file", "a.txt / far.txt"},
         kRequestUndo,
         "Undoing check out files ... : "},
        {{"CheckOutFile", "-prj", "$/Proj", "-file", "far.txt"},
         kRequestCheckOut,
         "Checking out files ...: "},
        {{"CheckInFile", "-prj", "$/Proj", "-file", "far.txt"},
         kRequestCheckIn,
         "Checking in files ... : "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-workdir", work});
        // args[4] is the value of -file, which holds only while the cases keep the order command,
        // -prj, project, -file, names.
        SCOPED_TRACE(args[0] + " " + args[4]);
        // Compared with the count just before the run, not with zero, because the check-out of
        // a.txt above has already put a check-out request in the log.
        const std::size_t before = session.RequestCount(c.request);
        const ProgramResult result = session.Run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, session.LoginLines() + c.summary + "Canceled\n");
        EXPECT_EQ(session.RequestCount(c.request), before);
    }
    // No undo was sent in the whole session, not even for a.txt, and the changed copy of far.txt
    // still has the user's text.
    EXPECT_EQ(session.RequestCount(kRequestUndo), 0u);
    EXPECT_EQ(ReadFile(work + "/far.txt"), "far, changed\n");
}

// Two versions of a.txt, the first labelled.
constexpr char kGetFixture[] = R"({
 "databases": {"Main": {
  "projects": [{"path": "$/Proj", "date": "2024-02-01T10:00:00"},
               {"path": "$/Proj/Sub", "date": "2024-02-01T10:00:30"}],
  "files": {
   "$/Proj/a.txt": {"versions": [{"text": "first\n", "date": "2024-02-02T08:00:00"},
                                 {"text": "second\n", "date": "2024-03-02T08:00:00"}]},
   "$/Proj/b.txt": {"versions": [{"text": "beta\n", "date": "2024-02-02T08:01:00"}]},
   "$/Proj/Sub/s.txt": {"versions": [{"text": "sub\n", "date": "2024-02-02T08:02:00"}]}},
  "labels": {"$/Proj": [{"label": "Early", "date": "2024-02-10T00:00:00"}]}}}})";

// Gets the same small tree by latest version, revision, label and date, by file and by project,
// and checks the text and the write bit of the copies.
TEST(CommandsTransaction, GetFilesAndProjects) {
    CommandSession session(kGetFixture);
    const std::string work = session.Folder() / "get";
    struct Case {
        std::vector<std::string> args;
        std::string folder;
        std::vector<std::pair<std::string, std::string>> files;  // name, text
    };
    // The label's date, 2024-02-10, and the date asked for, 2024-02-20, both fall between the two
    // versions of a.txt, 2024-02-02 and 2024-03-02. Each of them must therefore give "first",
    // while a get without a version gives "second". A get of $/ puts Proj as a folder below the
    // working folder; a get of $/Proj puts its files directly in it.
    const Case cases[] = {
        {{"GetFile", "-prj", "$/Proj", "-file", "a.txt/b.txt"},
         "latest",
         {{"a.txt", "second\n"}, {"b.txt", "beta\n"}}},
        {{"GetFile", "-prj", "$/Proj/", "-file", "a.txt", "-rev", "1"},
         "rev",
         {{"a.txt", "first\n"}}},
        {{"GetFile", "-prj", "$/Proj", "-file", "a.txt", "-label", "Early"},
         "label",
         {{"a.txt", "first\n"}}},
        {{"GetProject", "-prj", "$/", "-r"},
         "tree",
         {{"Proj/a.txt", "second\n"}, {"Proj/Sub/s.txt", "sub\n"}}},
        {{"GetProject", "-prj", "$/Proj", "-r", "-label", "Early"},
         "plabel",
         {{"a.txt", "first\n"}, {"Sub/s.txt", "sub\n"}}},
        {{"GetProject", "-prj", "$/Proj", "-datetime", "2024-02-20"},
         "date",
         {{"a.txt", "first\n"}, {"b.txt", "beta\n"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Each case writes to a folder of its own, so a file left by an earlier case cannot make a
        // later one pass, and no get meets an existing copy.
        args.insert(args.end(), {"-workdir", work + "/" + c.folder});
        const ProgramResult result = session.Run(args);
        EXPECT_EQ(result.exitCode, 0) << c.folder << ": " << result.out;
        EXPECT_EQ(result.out, session.LoginLines() + "Completed\n") << c.folder;
        // Only the listed files are looked at; a file that was got but is not in the list does not
        // fail the case.
        for (const auto& [name, text] : c.files) {
            const std::string path = work + "/" + c.folder + "/" + name;
            EXPECT_EQ(ReadFile(path), text) << path;
            // Copies of files nobody has checked out are read-only unless -writable.
            EXPECT_FALSE(IsWritable(path)) << path;
        }
    }
    // The same kind of get with -writable, into a fresh folder, so the write bit comes from the
    // option and not from an earlier copy.
    const ProgramResult writable = session.Run(
        {"GetFile", "-prj", "$/Proj", "-file", "b.txt", "-writable", "-workdir", work + "/w"});
    EXPECT_EQ(writable.exitCode, 0) << writable.out;
    EXPECT_TRUE(IsWritable(work + "/w/b.txt"));
}

// Gets refused for their parameters: two ways of choosing a version at once, values that cannot be
// read, names with a path in them, and two line-end options together. The login lines come before
// the message in each case, so the client has connected by the time it refuses.
TEST(CommandsTransaction, GetRefusals) {
    CommandSession session(kGetFixture);
    const std::string work = session.Folder() / "get";
    struct Case {
        std::vector<std::string> args;
        std::string output;  // after the connect and login lines
    };
    // The two names with a path get different messages. "../a.txt" begins with a dot and is called
    // an invalid file name, while "Sub/s.txt" is refused for the slash, which without -rev or
    // -label would separate two names.
    const Case cases[] = {
        {{"GetFile", "-prj", "$/Proj", "-file", "a.txt", "-rev", "1", "-label", "Early"},
         "You can only input one parameter in -rev, -label!\n"},
        {{"GetProject", "-prj", "$/Proj", "-rev", "1", "-datetime", "2024-01-01"},
         "You can only input one parameter in -datetime, -rev, -label!\n"},
        {{"GetProject", "-prj", "$/Proj", "-datetime", "someday"},
         "the datetime parameter someday is invalid!\n"},
        {{"GetFile", "-prj", "$/Proj", "-file", "a.txt", "-rev", "one"},
         "The revision \"one\" is invalid!\n"},
        // With a revision the value is one name: a path in it is refused.
        {{"GetFile", "-prj", "$/Proj", "-file", "../a.txt", "-rev", "1"},
         "Invalid file name: ../a.txt\n"},
        {{"GetFile", "-prj", "$/Proj", "-file", "Sub/s.txt", "-label", "Early"},
         "Invalid character:\\ / : ; * ? \" < > |\n"},
        {{"GetFile", "-prj", "$/Proj", "-file", "a.txt", "-windows", "-unix"},
         "You can only input one parameter in -windows, -unix, -mac!\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-workdir", work});
        const ProgramResult result = session.Run(args);
        EXPECT_EQ(result.exitCode, 1) << c.output;
        EXPECT_EQ(result.out, session.LoginLines() + c.output);
    }
    // Nothing was written by any of the cases. is_empty throws for a path that does not exist, so
    // this line also relies on the refused commands having created the working folder.
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

// A read-only file of the user's own where a get would write is kept, and said so by name
// with exit status 1, unless -replace says otherwise (-ask asks, as for a writable file in
// the way). A copy the console got there itself is replaced without a word when the server
// moves on.
TEST(CommandsTransaction, AUsersOwnReadOnlyFileIsKeptUnlessToldToReplace) {
    CommandSession session(kWorkFixture);
    const std::string work = session.Folder() / "mine";
    std::filesystem::create_directories(work);
    const std::string local = work + "/a.txt";
    // Mode 0440 has no write bit, so by its mode the file looks like a copy the client got; only
    // its origin sets it apart. The facts taken here are compared again after each run.
    const test::UsersFileFacts before = test::WriteUsersFile(local, "my own a\n", 0440);
    const std::string left = "Getting $/Proj/a.txt ...: " + local +
                             " was left as it is: it differs from the server's version and was "
                             "not got from the server\n";
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string input;
        int exitCode;
        std::string output;  // after the login lines
    };
    // No option and -skip end the same way, with the file named and exit status 1. With -ask, the
    // answer "b" is fed through standard input; piped input is not echoed, so the "Getting" line
    // follows the prompt directly on the same line of output.
    const Case kept[] = {
        {"without an option", {}, "", 1, left},
        {"-skip", {"-skip"}, "", 1, left},
        {"-ask answered with skip",
         {"-ask"},
         "b\n",
         1,
         "Your working folder contains a read-only copy of " + local +
             " that was not got from the server.\n\ta --- replace writable file.\n\tb --- skip "
             "writable file.\n\tc --- replace all writable file.\n\td --- skip all writable "
             "file.\n \te --- cancel.\nPlease enter your choice: " +
             left},
    };
    // The cases share one session and one working folder, so each has to leave the user's file as
    // it found it for the next to mean anything. b.txt is read each time to show that keeping
    // a.txt does not stop the rest of the project.
    for (const Case& c : kept) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"GetProject", "-prj", "$/Proj", "-workdir", work};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult result = session.Run(args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        EXPECT_EQ(result.out, session.LoginLines() + c.output);
        EXPECT_EQ(test::FactsOf(local), before) << "the user's file, byte for byte";
        EXPECT_EQ(ReadFile(work + "/b.txt"), "beta\n");
    }

    // The only run here allowed to overwrite the user's file. From now on the copy in this folder
    // is one the client wrote itself, which the last part of the test depends on.
    const ProgramResult replaced =
        session.Run({"GetProject", "-prj", "$/Proj", "-workdir", work, "-replace"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.out;
    EXPECT_EQ(replaced.out, session.LoginLines() + "Completed\n");
    EXPECT_EQ(ReadFile(local), "alpha\n");
    EXPECT_FALSE(IsWritable(local));

    // A new version from another working folder; the copy the console got is its own.
    const std::string other = session.Folder() / "other";
    // The new version has to come from a second folder: a check-in from the first would update the
    // very copy whose replacement is being tested.
    ASSERT_EQ(session.Run({"CheckOutFile", "-prj", "$/Proj", "-file", "a.txt", "-workdir", other})
                  .exitCode,
              0);
    test::TempDir scratch;
    std::filesystem::copy_file(scratch.WriteFile("a.txt", "alpha\nmore\n"), other + "/a.txt",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(session
                  .Run({"CheckInFile", "-prj", "$/Proj", "-file", "a.txt", "-workdir", other,
                        "-comment", "more"})
                  .exitCode,
              0);
    // The same command as the first case above, without an option, but now with exit status 0 and
    // no word about the file. The difference is that the copy in the way came from the -replace
    // run and not from the user.
    const ProgramResult next = session.Run({"GetProject", "-prj", "$/Proj", "-workdir", work});
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_EQ(next.out, session.LoginLines() + "Completed\n");
    EXPECT_EQ(ReadFile(local), "alpha\nmore\n");
}

// Checks that bad names and options that exclude each other stop a command before it sends a
// check-out, check-in or undo. The request counts after the loop cover all the cases together.
TEST(CommandsTransaction, FileNamesAndExclusionsAreRefusedBeforeAnyRequest) {
    CommandSession session(kWorkFixture);
    const std::string work = session.Folder() / "work";
    struct Case {
        std::vector<std::string> args;
        bool connects;
        std::string output;
    };
    // The valid name in "a.txt/sub\x" does not save the command: one name with a forbidden
    // character refuses the whole list. In the check-in case the name holds a control character,
    // code 1; the dot after \x01 ends the escape, as it is not a hexadecimal digit.
    const Case cases[] = {
        // A name that begins with a dot ends the list: here nothing is left.
        {{"CheckOutFile", "-prj", "$/Proj", "-file", "../../etc/passwd"},
         true,
         "Invalid file name.\n"},
        {{"CheckOutFile", "-prj", "$/Proj", "-file", "a.txt/sub\\x"},
         true,
         "Invalid character:\\ / : ; * ? \" < > |\n"},
        {{"CheckInFile", "-prj", "$/Proj", "-file", std::string("a\x01.txt")},
         true,
         "Invalid file name.\n"},
        {{"CheckInFile", "-prj", "$/Proj", "-file", "a.txt", "-keep", "-del"},
         true,
         "You can only input one parameter in -keep, -del!\n"},
        {{"CheckInFile", "-prj", "$/Proj", "-file", "a.txt", "-ask", "-undo"},
         true,
         "You can only input one parameter in -ask, -undo, -checkin!\n"},
        {{"CheckOutFile", "-prj", "$/Proj", "-file", "a.txt", "-ask", "-replace"},
         true,
         "You can only input one parameter in -ask, -replace, -skip!\n"},
        {{"CheckOutProject", "-prj", "$/Proj", "-unix", "-mac"},
         true,
         "You can only input one parameter in -windows, -unix, -mac!\n"},
        // Undo of files refuses its parameters before it connects.
        {{"UndoCheckOutFile", "-prj", "$/Proj", "-file", "a.txt", "-leave", "-del"},
         false,
         "You can only input one parameter in -leave, -replace, -delete!\n"},
        {{"UndoCheckOutFile", "-prj", "$/Proj", "-file", "a.txt", "-comment", "x"},
         false,
         "Invalid parameter \"-comment\".\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-workdir", work});
        const ProgramResult result = session.Run(args);
        EXPECT_EQ(result.exitCode, 1) << c.output;
        // The login lines are expected only where the client connects first; an undo of files that
        // is refused prints its message alone.
        EXPECT_EQ(result.out, (c.connects ? session.LoginLines() : std::string()) + c.output);
    }
    // These counts have to be read before the last run of the test, which does send a check-out.
    EXPECT_EQ(session.RequestCount(kRequestCheckOut), 0u);
    EXPECT_EQ(session.RequestCount(kRequestCheckIn), 0u);
    EXPECT_EQ(session.RequestCount(kRequestUndo), 0u);
    EXPECT_FALSE(std::filesystem::exists(session.Folder() / "etc"));

    // The names before a dotted one are taken, the rest dropped.
    const ProgramResult some = session.Run(
        {"CheckOutFile", "-prj", "$/Proj", "-file", "a.txt/.b.txt/b.txt", "-workdir", work});
    EXPECT_EQ(some.exitCode, 0) << some.out;
    EXPECT_TRUE(std::filesystem::exists(work + "/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(work + "/b.txt"));
}

TEST(CommandsTransaction, AFailedFileAmongSeveralFailsTheCommand) {
    // The fault makes the server refuse one item of a check-out request, code 72: b.txt, with the
    // given reason. That reason has to come back word for word in the client's output, while a.txt
    // in the same command goes through.
    CommandSession session(kWorkFixture, {"refuse-item=72:$/Proj/b.txt:1:Locked for the test"});
    const std::string work = session.Folder() / "work";
    const ProgramResult result =
        session.Run({"CheckOutFile", "-prj", "$/Proj", "-file", "a.txt/b.txt", "-workdir", work});
    EXPECT_EQ(result.exitCode, 1);
    // The failed file is named with its reason.
    EXPECT_EQ(result.out,
              session.LoginLines() + "Checking out $/Proj/b.txt : Locked for the test\n");
    // The file that succeeded is still written, although the command as a whole ends with status
    // 1.
    EXPECT_EQ(ReadFile(work + "/a.txt"), "alpha\n");
}

// The file was checked out at version 1; meanwhile bob checked in version 2. The check-in
// merges bob's change and ours with Seamwright and sends the merged text.
constexpr char kMergeFixture[] = R"({
 "users": {"admin": "admin", "bob": "b"},
 "databases": {"Main": {
  "multiple_checkouts": true,
  "projects": [{"path": "$/Proj", "date": "2024-02-01T10:00:00"}],
  "files": {
   "$/Proj/m.txt": {"versions": [
      {"text": "one\ntwo\nthree\nfour\nfive\n", "date": "2024-02-02T08:00:00"},
      {"text": "one\nTWO by bob\nthree\nfour\nfive\n", "user": "bob",
       "date": "2024-02-03T08:00:00"}],
    "checkouts": [{"user": "admin", "version": 1, "date": "2024-02-02T09:00:00"}]}}}}})";

TEST(CommandsTransaction, CheckInMergesWithSeamwright) {
    // Configured, and found beside the program as in an installation: the build puts every
    // program in one folder.
    for (const std::string& configured : {std::string(SEAMWRIGHT_PATH), std::string()}) {
        // Declared before the session, so the tool is set before any client starts and is put back
        // only after the server has gone.
        CompareToolSetting tool(configured);
        CommandSession session(kMergeFixture);
        test::TempDir work;
        // No check-out command is run: the fixture already has admin holding version 1, so the
        // working copy is simply written by hand as an edit of that version.
        work.WriteFile("m.txt", "one\ntwo\nthree\nfour\nFIVE by me\n");
        const ProgramResult result = session.Run(
            {"CheckInFile", "-prj", "$/Proj", "-file", "m.txt", "-workdir", work.Path(), "-verb"});
        EXPECT_EQ(result.exitCode, 0) << configured << "\n" << result.out;
        const std::string merged = "one\nTWO by bob\nthree\nfour\nFIVE by me\n";
        EXPECT_EQ(ReadFile(work / "m.txt"), merged) << configured;
        // The server's copy is looked for by its text among the files it received, so the test
        // does not depend on how they are named. The local file alone would only show that the
        // merge ran, not that its result was sent.
        bool sent = false;
        for (const auto& entry :
             std::filesystem::directory_iterator(session.Server().ReceivedFolder())) {
            sent = sent || ReadFile(entry.path().string()) == merged;
        }
        EXPECT_TRUE(sent) << configured << ": the merged text went to the server";
    }
}

// The same user checks the file in from a second folder and keeps it checked out: the
// server's checked-out version moves on while the first folder's copy still holds the
// version it was made from. Checking that copy in merges the newer version in, or, where the
// two conflict and no one can resolve them, leaves the file and says so; it never sends the
// copy over the newer version.
TEST(CommandsTransaction, ACheckInKeepsAVersionCheckedInFromAnotherFolder) {
    // One file with one version. Each case builds a new session from it, since the check-ins of
    // one case would otherwise be the starting point of the next.
    constexpr char kFixture[] = R"({
 "databases": {"Main": {
  "projects": [{"path": "$/Proj", "date": "2024-02-01T10:00:00"}],
  "files": {
   "$/Proj/w5.txt": {"versions": [
      {"text": "one\ntwo\nthree\nfour\nfive\n", "date": "2024-02-02T08:00:00"}]}}}}})";
    struct Case {
        const char* what;
        std::string second;  // what the second folder checks in
        int exitCode;
        std::string latest;  // the server's latest version afterwards
    };
    const std::string mine = "one\ntwo\nthree\nfour\nFIVE in the first folder\n";
    const std::string second = "ONE in the second folder\ntwo\nthree\nfour\nfive\n";
    const std::string conflicting = "one\ntwo\nthree\nfour\nFIVE in the second folder\n";
    const Case cases[] = {
        {"changes apart merge", second, 0,
         "ONE in the second folder\ntwo\nthree\nfour\nFIVE in the first folder\n"},
        {"a conflict stops the file", conflicting, 1, conflicting},
    };
    CompareToolSetting tool(SEAMWRIGHT_PATH);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandSession session(kFixture);
        const std::string first = session.Folder() / "first";
        const std::string other = session.Folder() / "second";
        // For the steps that must succeed in both cases. The check-in under test calls session.Run
        // directly, as its exit status differs from case to case.
        const auto run = [&](std::vector<std::string> args) {
            const ProgramResult result = session.Run(args);
            EXPECT_EQ(result.exitCode, 0) << result.out;
        };
        run({"CheckOutFile", "-prj", "$/Proj", "-file", "w5.txt", "-workdir", first});
        test::TempDir scratch;
        std::filesystem::copy_file(scratch.WriteFile("mine", mine), first + "/w5.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        // A plain get, so the second folder has version 1 without a check-out of its own. The
        // write bit is added because the text is about to be copied over a file that a get may
        // leave read-only.
        run({"GetFile", "-prj", "$/Proj", "-file", "w5.txt", "-workdir", other});
        std::filesystem::permissions(other + "/w5.txt", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::copy_file(scratch.WriteFile("second", c.second), other + "/w5.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        // With -keep the file stays checked out after this check-in. Without it, the first
        // folder's check-in would find no check-out left and the test would not reach the merge.
        run({"CheckInFile", "-prj", "$/Proj", "-file", "w5.txt", "-workdir", other, "-keep",
             "-comment", "from the second folder"});

        const ProgramResult result =
            session.Run({"CheckInFile", "-prj", "$/Proj", "-file", "w5.txt", "-workdir", first});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        // A get into an empty folder shows what the server holds, whatever the check-in did to the
        // copies in the other two folders.
        const std::string check = session.Folder() / "check";
        run({"GetFile", "-prj", "$/Proj", "-file", "w5.txt", "-workdir", check});
        EXPECT_EQ(ReadFile(check + "/w5.txt"), c.latest);
        // After a merge the first folder has the merged text too, the same as the server's. After
        // a conflict it keeps the user's edit, so the two differ and the output has to name the
        // file.
        if (c.exitCode == 0) {
            EXPECT_EQ(ReadFile(first + "/w5.txt"), c.latest);
        } else {
            EXPECT_EQ(ReadFile(first + "/w5.txt"), mine) << "the user's copy, as it was";
            EXPECT_NE(result.out.find("Checking in $/Proj/w5.txt"), std::string::npos)
                << result.out;
        }
    }
}

// Calls the client's own functions in this process instead of spawning it. The tool files are
// empty and are never run: only their existence and their names matter here.
TEST(CommandsTransaction, MergeToolAndItsArguments) {
    test::TempDir folder;
    const std::string own = folder.WriteFile("SEAMWRIGHT.EXE", "");
    const std::string other = folder.WriteFile("mymerge", "");
    // The expected lines hold the placeholders themselves, not paths. Each one stands in quotation
    // marks, so a path or label with blanks in it stays one argument.
    const std::string seamwrightLine =
        "-Merge \"%BASE_FILE%\" \"%THEIRS_FILE%\" \"%YOURS_FILE%\" \"%RESULT_FILE%\" -LeftLabel "
        "\"%FIRST_LABEL%\" -RightLabel \"%SECOND_LABEL%\"";
    struct Case {
        std::string configured;
        std::string path;
        int isSeamwright;
        bool ownLine;
    };
    // The second case has blanks round the path and a slash after it, and must give the same clean
    // path as the first. A configured file that does not exist gives an empty path and 0, not the
    // text as configured.
    const Case cases[] = {
        {own, own, 1, true},
        {"  " + own + "/ ", own, 1, true},
        {other, other, 0, false},
        {folder / "missing", "", 0, false},
    };
    for (const Case& c : cases) {
        CompareToolSetting tool(c.configured);
        // Starts at a value that is neither answer, so a call that left it unset would fail the
        // check, also when no tool is found.
        int isSeamwright = -1;
        EXPECT_EQ(GetCmdMergeToolPath(isSeamwright), c.path) << c.configured;
        EXPECT_EQ(isSeamwright, c.isSeamwright) << c.configured;
        // Both functions take no argument and go by the saved setting, so they must be called
        // while the tool object of this case is alive. For a tool that is not Seamwright the
        // two-way line is empty.
        if (c.ownLine) {
            EXPECT_EQ(BuildCmdMergeArguments(), seamwrightLine);
            EXPECT_EQ(BuildCmdTwoWayMergeArguments(),
                      "\"%FIRST_FILE%\" \"%SECOND_FILE%\" \"%RESULT_FILE%\" -LeftLabel "
                      "\"%FIRST_LABEL%\" -RightLabel \"%SECOND_LABEL%\"");
        } else {
            EXPECT_EQ(BuildCmdTwoWayMergeArguments(), "");
        }
    }
}

// The current time is passed in, so the default range can be checked for a chosen day, here a leap
// day, instead of today.
TEST(CommandsTransaction, HistoryRangeDefaults) {
    platform::COleDateTime now;
    ASSERT_TRUE(now.SetDateTime(2028, 2, 29, 15, 30, 0));
    platform::COleDateTime from;
    platform::COleDateTime to;
    // An empty value gives the last year. The start is set to midnight although the current time
    // is 15:30, so the whole first day is included; the end is the current time itself.
    ASSERT_TRUE(GetHistoryDateRange("", now, from, to));
    // 29 February has no day a year earlier: the range starts on the 28th.
    EXPECT_EQ(from.Format(), "2027-02-28 00:00:00");
    EXPECT_EQ(to, now);
    // One date without a bar is the start of the range, and the end is again the current time. The
    // hour may have one digit: 7:05 is read as 07:05:00.
    ASSERT_TRUE(GetHistoryDateRange("2028-01-05 7:05", now, from, to));
    EXPECT_EQ(from.Format(), "2028-01-05 07:05:00");
    EXPECT_EQ(to, now);
    // 30 February does not exist even in the leap year 2028, and it is refused rather than carried
    // over into March. A bar with nothing after it is refused as well; it does not mean an open
    // end.
    EXPECT_FALSE(GetHistoryDateRange("2028-02-30", now, from, to));
    EXPECT_FALSE(GetHistoryDateRange("2028-01-05|", now, from, to));
}

}  // namespace
}  // namespace qst
