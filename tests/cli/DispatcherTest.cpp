// The dispatcher of the console client: help texts against golden files, the checks that
// run before a driver, the refusals of parameters a command does not take, the exclusion
// groups, and the working folder. The drivers are a recorder, so nothing connects.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "cli/CmdLineParams.h"
#include "cli/CommandTable.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::Parse;
using test::RecordingDrivers;
using test::StringConsole;

// A complete login, so that only the parameters under test decide.
const std::vector<std::string> kLogin = {"-server", "127.0.0.1", "-port", "1",    "-alias",
                                         "Main",    "-username", "admin", "-pwd", "admin"};

// Sends single command lines through parsing and dispatch, then compares the message, the status
// and what the recording drivers saw. RunCommand is the common path: it parses the words into a
// fresh CCmdLineParams, executes them only if the parse succeeded, and returns both results with
// the output. WithLogin appends a full connection, so that a refusal comes from the words under
// test; runs in interactive mode get their connection from RunCommand instead. Many tests are
// tables of words and messages, in which an empty message marks a command that must go through.
std::vector<std::string> WithLogin(std::vector<std::string> args) {
    args.insert(args.end(), kLogin.begin(), kLogin.end());
    return args;
}

// Both results are zero on success. status also stays 0 when the parse fails, because Execute is
// then not called, so a test must look at parse before it trusts status.
struct Outcome {
    int parse = 0;
    int status = 0;
    std::string output;
};

// The two modes take different words: a one-command run gets the program name put in front, while
// a line in interactive mode starts with the command itself. The drivers come from the caller, so
// records add up when one recorder serves several runs.
Outcome RunCommand(RecordingDrivers& drivers, std::vector<std::string> args, int interactive = 0) {
    StringConsole console;
    CCmdLineParams params(console.Io(), &drivers);
    if (interactive != 0) {
        // The connection as Interactive left it.
        Parse(params, WithLogin({"QSTVCmd", "Interactive"}));
        // The mode is switched on only after the setup line, which still carries the program name
        // and the login, has been parsed. The connection outlives the Reset that follows: later
        // tests run Dir in this mode without a login.
        params.SetInteractive(1);
        params.Reset();
    } else {
        args.insert(args.begin(), "QSTVCmd");
    }
    Outcome run;
    run.parse = Parse(params, args);
    // Mirrors the order a caller must keep: a line that failed to parse is not executed.
    if (run.parse == 0) {
        run.status = params.Execute();
    }
    // Taken after both steps, so the text holds messages of the parse as well as those of Execute.
    run.output = console.Take();
    return run;
}

TEST(Dispatcher, HelpTextsMatchTheGoldenFiles) {
    // The help differs between the modes, so each has its own golden file.
    for (const int interactive : {0, 1}) {
        std::string all;
        for (const CmdCommandInfo& info : CommandTable()) {
            // About is left out of the collected texts, so the golden files hold no section for
            // it.
            if (info.id == CmdCommand::about) {
                continue;
            }
            RecordingDrivers drivers;
            // No login is passed in either mode: asking for help must work without a connection.
            const Outcome run = RunCommand(drivers, {std::string(info.name), "-h"}, interactive);
            EXPECT_EQ(run.status, 0) << info.name;
            EXPECT_TRUE(drivers.commands.empty()) << info.name << ": help runs no driver";
            // The texts are joined in the order of CommandTable, so moving a command in the table
            // changes the expected file as well.
            all += "=== " + std::string(info.name) + "\n" + run.output;
        }
        EXPECT_EQ(all, test::ReadGolden(interactive != 0 ? "help-interactive.txt"
                                                         : "help-one-command.txt"));
    }
    EXPECT_EQ(CommandListText(), test::ReadGolden("commands.txt"));
    EXPECT_EQ(InteractiveCommandListText(), test::ReadGolden("commands-interactive.txt"));
}

TEST(Dispatcher, ChecksBeforeTheDriver) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // empty: the driver runs
    };
    const std::vector<std::string> server = {"-server", "s", "-port", "1"};
    // Takes the first list by value and appends the second, so the shared server words stay
    // unchanged from case to case.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The rows follow the order of the checks: server, port, proxy, alias, user, then what the
    // command itself needs. "Dir -server s" therefore stops at the port and says nothing about the
    // alias. The proxy type ignores letter case; socks5 and http ask for a user name, socks4 does
    // not. GetDatabases runs without an alias or a user. An unknown command is refused even when
    // help is asked for.
    const Case cases[] = {
        {{"Dir"}, "Server name can't be empty.\n"},
        {{"Dir", "-server", "s"}, "Server port can't be empty.\n"},
        {with({"GetDatabases", "-ptype", "socks5"}, server), "Proxy server name can't be empty.\n"},
        {with({"GetDatabases", "-ptype", "socks5", "-pserver", "p"}, server),
         "Proxy server port can't be empty.\n"},
        {with({"GetDatabases", "-ptype", "SOCKS5", "-pserver", "p", "-pport", "2"}, server),
         "Proxy user name can't be empty.\n"},
        {with({"GetDatabases", "-ptype", "http", "-pserver", "p", "-pport", "2"}, server),
         "Proxy user name can't be empty.\n"},
        {with({"GetDatabases", "-ptype", "socks4", "-pserver", "p", "-pport", "2"}, server), ""},
        {with({"GetDatabases", "-ptype", "none"}, server), ""},
        {with({"Dir"}, server), "QST database alias can't be empty.\n"},
        {with({"Dir", "-alias", "Main"}, server), "User name can't be empty.\n"},
        {WithLogin({"Dir"}), "The command requires parameter \"-prj\"!\n"},
        {WithLogin({"GetFile", "-prj", "$/"}), "The command requires parameter \"-file\"!\n"},
        {WithLogin({"AddFolder", "-prj", "$/"}), "The command requires parameter \"-workdir\".\n"},
        {WithLogin({"ShareFile", "-prj", "$/", "-file", "a"}),
         "The command requires parameter \"-shareto\"!\n"},
        {WithLogin({"ShareProject", "-prj", "$/"}),
         "The command requires parameter \"-shareto\"!\n"},
        {WithLogin({"Rename", "-prj", "$/a"}), "The command requires parameter \"-newname\".\n"},
        {WithLogin({"Interactive"}), ""},
        {WithLogin({"dir", "-prj", "$/"}), ""},
        {{"Foo"}, "Unrecognized command \"Foo\".\n"},
        {{"Foo", "-h"}, "Unrecognized command \"Foo\".\n"},
        {{}, "No Orvanta Quillstone for VSS command was entered.\n"},
    };
    for (const Case& c : cases) {
        RecordingDrivers drivers;
        const Outcome run = RunCommand(drivers, c.args);
        // All of these lines parse, even the empty one, so the refusals come from Execute.
        ASSERT_EQ(run.parse, 0) << c.message;
        EXPECT_EQ(run.output, c.message);
        // The empty message decides three things at once: no output, exactly one driver call and
        // status 0. A refusal must have status 1 and no driver call.
        const bool runs = *c.message == '\0';
        EXPECT_EQ(drivers.commands.size(), runs ? 1u : 0u) << c.message;
        EXPECT_EQ(run.status, runs ? 0 : 1) << c.message;
    }
}

TEST(Dispatcher, ALowerCaseNameReachesItsCommand) {
    RecordingDrivers drivers;
    EXPECT_EQ(RunCommand(drivers, WithLogin({"getfile", "-prj", "$/", "-file", "a"})).status, 0);
    ASSERT_EQ(drivers.commands.size(), 1u);
    EXPECT_EQ(drivers.commands[0], CmdCommand::getFile);
    // The recorder notes the flag at the time of the call. Looking at it after Execute would not
    // do, since it is cleared by then.
    EXPECT_EQ(drivers.operationRunning[0], 1) << "the cancel key counts while the driver runs";
    EXPECT_EQ(drivers.values[0].interactiveRequested, 0);
}

TEST(Dispatcher, InteractiveModeKeepsItsConnection) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // A connection parameter is refused even though the line is otherwise complete, and it is
    // named in its table spelling: "-PWD" is reported as "-pwd". The two messages for unknown
    // commands have no line end of their own.
    const Case cases[] = {
        {{"Dir", "-prj", "$/", "-server", "other"}, "Invalid parameter \"-server\".\n"},
        {{"Dir", "-prj", "$/", "-PWD", "x"}, "Invalid parameter \"-pwd\".\n"},
        {{"GetDatabases", "-alias", "x"}, "Invalid parameter \"-alias\".\n"},
        // The refusal comes before the help text.
        {{"GetFile", "-h", "-ptype", "none"}, "Invalid parameter \"-ptype\".\n"},
        // The prompt's own line end follows these.
        {{"Interactive"}, "Unrecognized command \"Interactive\"."},
        {{"Foo"}, "Unrecognized command \"Foo\"."},
        {{"interactive", "-h"}, ""},
    };
    for (const Case& c : cases) {
        RecordingDrivers drivers;
        const Outcome run = RunCommand(drivers, c.args, 1);
        ASSERT_EQ(run.parse, 0) << c.message;
        // Help for Interactive still succeeds in this mode although the command itself is refused.
        // Its text is compared with the golden file elsewhere, so only the status counts here.
        if (*c.message == '\0') {
            EXPECT_EQ(run.status, 0);
            continue;
        }
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(drivers.commands.empty());
    }
}

TEST(Dispatcher, InteractiveModeAppliesTempFolderAndZoneOffsetPerCommand) {
    RecordingDrivers drivers;
    // "-3" has to be read as the value of -zoneoff and not as another switch, although it starts
    // with a dash.
    EXPECT_EQ(
        RunCommand(drivers, {"Dir", "-prj", "$/", "-zoneoff", "-3", "-tempdir", "/t"}, 1).status,
        0);
    // The dispatcher and the driver's own frame both apply them; the values are what count.
    ASSERT_FALSE(drivers.tempFolders.empty());
    // The set folds repeated calls into one entry, so the test fails on a different folder but not
    // on the number of calls.
    EXPECT_EQ(std::set<std::string>(drivers.tempFolders.begin(), drivers.tempFolders.end()),
              std::set<std::string>({"/t"}));
    ASSERT_FALSE(drivers.zoneOffsets.empty());
    // Comparing floats exactly is fine here, since -3 has an exact representation.
    EXPECT_EQ(std::set<float>(drivers.zoneOffsets.begin(), drivers.zoneOffsets.end()),
              std::set<float>({-3.0F}));

    // Without -zoneoff the offset of the connection stays; one command per run sets both
    // only when it connects.
    RecordingDrivers quiet;
    RunCommand(quiet, {"Dir", "-prj", "$/"}, 1);
    EXPECT_TRUE(quiet.zoneOffsets.empty());
    // Both parameters are given, yet neither reaches the recorder: outside interactive mode they
    // are applied on connecting, and the recorder does not connect. The recorder is the one from
    // the run before, so the checks below cover both runs.
    RunCommand(quiet, WithLogin({"Dir", "-prj", "$/", "-zoneoff", "2", "-tempdir", "/t"}));
    EXPECT_TRUE(quiet.zoneOffsets.empty());
    EXPECT_TRUE(quiet.tempFolders.empty());
}

// What each command takes beyond the parameters every command takes.
TEST(Dispatcher, ParametersEachCommandTakes) {
    // Keys must be spelled exactly as in the command table, including the small "o" in
    // "UndoCheckoutProject" beside the capital in "UndoCheckOutFile". "del" and "delete" are
    // separate names in the parameter table, so a command that takes one lists both.
    const std::map<std::string, std::set<std::string>> own = {
        {"GetDatabases", {}},
        {"GetProjectTree", {"prj"}},
        {"GetFileList", {"prj"}},
        {"GetFileInfo", {"prj", "file"}},
        {"Dir", {"prj", "r"}},
        {"CreateProject", {"prj", "comment"}},
        {"AddFolder",
         {"prj", "comment", "workdir", "r", "notreadonly", "windows", "unix", "mac", "auto", "text",
          "bin"}},
        {"AddFile",
         {"prj", "file", "comment", "workdir", "notreadonly", "windows", "unix", "mac", "auto",
          "text", "bin"}},
        {"GetFile",
         {"prj", "file", "rev", "label", "workdir", "time", "writable", "windows", "unix", "mac",
          "ask", "skip", "replace"}},
        {"GetProject",
         {"prj", "rev", "label", "datetime", "workdir", "r", "time", "writable", "windows", "unix",
          "mac", "ask", "skip", "replace"}},
        {"CheckOutProject",
         {"prj", "comment", "workdir", "r", "time", "windows", "unix", "mac", "ask", "skip",
          "replace"}},
        {"CheckOutFile",
         {"prj", "file", "comment", "workdir", "time", "windows", "unix", "mac", "ask", "skip",
          "replace"}},
        {"CheckInProject",
         {"prj", "comment", "workdir", "r", "keep", "notreadonly", "windows", "unix", "mac", "ask",
          "checkin", "undo", "del", "delete"}},
        {"CheckInFile",
         {"prj", "file", "comment", "workdir", "keep", "notreadonly", "windows", "unix", "mac",
          "ask", "checkin", "undo", "del", "delete"}},
        {"UndoCheckoutProject",
         {"prj", "workdir", "r", "time", "notreadonly", "windows", "unix", "mac", "replace",
          "leave", "del", "delete"}},
        {"UndoCheckOutFile",
         {"prj", "file", "workdir", "time", "notreadonly", "windows", "unix", "mac", "replace",
          "leave", "del", "delete"}},
        {"GetProjectHistory", {"prj", "r", "datetime", "user", "includefilehistory"}},
        {"GetFileHistory", {"prj", "file", "datetime", "user"}},
        {"ShareFile", {"prj", "file", "comment", "shareto", "branch"}},
        {"ShareProject", {"prj", "comment", "r", "shareto", "branch"}},
        {"BranchFile", {"prj", "file", "comment"}},
        {"AddLabel", {"prj", "file", "comment", "label"}},
        {"Delete", {"prj", "file", "permanent"}},
        {"Rename", {"prj", "file", "newname"}},
        {"Interactive", {}},
    };
    // "alias" is missing here on purpose, because GetDatabases does not take it; the loop adds it
    // for the other commands.
    const std::set<std::string> common = {"nozip",   "nodelta", "ptype",   "server",  "port",
                                          "pserver", "pport",   "puser",   "ppwd",    "username",
                                          "pwd",     "verb",    "tempdir", "zoneoff", "help"};
    // The loop follows the command table, so a new command fails here until it has an entry in the
    // map above.
    for (const CmdCommandInfo& info : CommandTable()) {
        // About accepts nothing at all, not even the common parameters.
        if (info.id == CmdCommand::about) {
            EXPECT_TRUE(AcceptedParameters(info.id).none());
            continue;
        }
        const auto found = own.find(std::string(info.name));
        // This must be an ASSERT, since the iterator is dereferenced right after it.
        ASSERT_NE(found, own.end()) << info.name;
        std::set<std::string> expected = common;
        expected.insert(found->second.begin(), found->second.end());
        if (info.id != CmdCommand::getDatabases) {
            expected.insert("alias");
        }
        std::set<std::string> accepted;
        const CmdParamSet set = AcceptedParameters(info.id);
        // Each bit of the set stands for the parameter with the same index. Turning bits into
        // names makes a failure print readable words.
        for (int index = 0; index < kParamCount; ++index) {
            if (set.test(static_cast<std::size_t>(index))) {
                accepted.insert(std::string(ParamTableName(index)));
            }
        }
        // Comparing whole sets catches a parameter that is wrongly accepted as well as one that is
        // missing.
        EXPECT_EQ(accepted, expected) << info.name;
    }
}

TEST(Dispatcher, RefusesParametersTheCommandDoesNotTake) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // One message is printed even when two parameters are refused. In the GetProjectTree line
    // -writable stands first, yet -comment is the one named, so the order of the words does not
    // decide. Parameters that the command does take, such as -verb and -nozip, pass without
    // comment.
    const Case cases[] = {
        {{"Dir", "-prj", "$/", "-file", "a"}, "Invalid parameter \"-file\".\n"},
        {{"GetFile", "-prj", "$/", "-file", "a", "-del"}, "Invalid parameter \"-del\".\n"},
        {{"Delete", "-prj", "$/a", "-r"}, "Invalid parameter \"-r\".\n"},
        {{"GetFileList", "-prj", "$/", "-verb", "-nozip", "-label", "L"},
         "Invalid parameter \"-label\".\n"},
        {{"GetProjectTree", "-prj", "$/", "-writable", "-comment", "c"},
         "Invalid parameter \"-comment\".\n"},
        {{"CheckInFile", "-prj", "$/", "-file", "a", "-keep", "-notreadonly", "-checkin", "-time",
          "Modi"},
         "Invalid parameter \"-time\".\n"},
    };
    for (const Case& c : cases) {
        RecordingDrivers drivers;
        const Outcome run = RunCommand(drivers, WithLogin(c.args));
        // The parse accepts these parameters; whether they suit the command is decided later, in
        // Execute.
        ASSERT_EQ(run.parse, 0) << c.message;
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(run.status, 1);
    }
    // The drivers of these two refuse by the same table.
    StringConsole console;
    // No drivers are passed, because the check is called directly and Execute is not used.
    CCmdLineParams params(console.Io());
    ASSERT_EQ(Parse(params, WithLogin({"QSTVCmd", "Interactive", "-prj", "$/"})), 0);
    EXPECT_EQ(params.RejectParametersOutside(CmdCommand::interactive), 1);
    // Same words, other command: GetDatabases takes neither -prj nor -alias, but a call names a
    // single parameter, here -alias. Interactive does take an alias, so its call names -prj.
    EXPECT_EQ(params.RejectParametersOutside(CmdCommand::getDatabases), 1);
    EXPECT_EQ(console.Take(), "Invalid parameter \"-prj\".\nInvalid parameter \"-alias\".\n");
}

TEST(Dispatcher, ParametersThatExcludeEachOther) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // empty: accepted
    };
    // The groups depend on the command: GetFile sets -rev against -label, while GetProject adds
    // -datetime to that group. The wording differs too: given -del, the check-in message says
    // "-del" and the undo message says "-delete". Two members of a group are enough for a refusal,
    // and their order does not matter.
    const Case cases[] = {
        {{"GetFile", "-file", "a", "-windows", "-unix"},
         "You can only input one parameter in -windows, -unix, -mac!\n"},
        {{"AddFolder", "-workdir", "/tmp", "-mac", "-unix"},
         "You can only input one parameter in -windows, -unix, -mac!\n"},
        {{"GetProject", "-ask", "-replace"},
         "You can only input one parameter in -ask, -replace, -skip!\n"},
        {{"CheckOutFile", "-file", "a", "-skip", "-ask"},
         "You can only input one parameter in -ask, -replace, -skip!\n"},
        {{"GetFile", "-file", "a", "-rev", "2", "-label", "L"},
         "You can only input one parameter in -rev, -label!\n"},
        {{"GetProject", "-datetime", "2024-01-01", "-label", "L"},
         "You can only input one parameter in -datetime, -rev, -label!\n"},
        {{"CheckInProject", "-ask", "-checkin"},
         "You can only input one parameter in -ask, -undo, -checkin!\n"},
        {{"CheckInFile", "-file", "a", "-keep", "-del"},
         "You can only input one parameter in -keep, -del!\n"},
        {{"UndoCheckOutFile", "-file", "a", "-leave", "-del"},
         "You can only input one parameter in -leave, -replace, -delete!\n"},
        {{"UndoCheckoutProject", "-replace", "-leave"},
         "You can only input one parameter in -leave, -replace, -delete!\n"},
        {{"AddFile", "-file", "a", "-workdir", "/tmp", "-auto", "-bin"},
         "You can only input one parameter in -auto, -text, -bin!\n"},
        // The first group that fails is named.
        {{"CheckInFile", "-file", "a", "-keep", "-del", "-unix", "-mac"},
         "You can only input one parameter in -windows, -unix, -mac!\n"},
        // One of each group is fine, and -ask of a check-in does not clash with -del.
        {{"CheckInFile", "-file", "a", "-ask", "-del", "-unix"}, ""},
        {{"GetFile", "-file", "a", "-rev", "2", "-skip", "-mac"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The project goes directly behind the command name, so that the required -prj is present
        // and the exclusion check alone decides. The table can then leave it out.
        args.insert(args.begin() + 1, {"-prj", "$/"});
        RecordingDrivers drivers;
        const Outcome run = RunCommand(drivers, WithLogin(args));
        ASSERT_EQ(run.parse, 0) << c.message;
        // For an accepted line this also proves that nothing was printed.
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(run.status, *c.message == '\0' ? 0 : 1) << c.message;
    }
}

TEST(Dispatcher, WorkingFolderIsMadeFirst) {
    test::TempDir folder;
    // None of the three levels exists yet, so the whole chain has to be made.
    const std::string nested = folder / "a/b/c";
    RecordingDrivers drivers;
    // The path is given in quotes and with a slash at the end. The driver must see it without
    // either, as the comparisons with the plain path show.
    const Outcome run = RunCommand(drivers, WithLogin({"GetFile", "-prj", "$/", "-file", "x",
                                                       "-workdir", "\"" + nested + "/\""}));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // The size must be asserted before the first record is read.
    ASSERT_EQ(drivers.values.size(), 1u);
    EXPECT_EQ(drivers.values[0].workDir, nested);
    EXPECT_EQ(drivers.values[0].userWorkDir, nested);

    // Without -workdir the current folder is the working folder, and none was given.
    RecordingDrivers here;
    // workDir and userWorkDir part here: the first falls back to the current folder, the second
    // stays empty, so a driver can tell a default from a folder the user named.
    RunCommand(here, WithLogin({"Dir", "-prj", "$/"}));
    ASSERT_EQ(here.values.size(), 1u);
    EXPECT_EQ(here.values[0].workDir, std::filesystem::current_path().string());
    EXPECT_EQ(here.values[0].userWorkDir, "");

    // A folder that cannot be made fails even a help request.
    const std::string blocked = folder.WriteFile("file", "x") + "/sub";
    // The blocked path lies below a plain file, so creating it must fail. The folder step comes
    // before the help text, which is why the error message is the whole output.
    RecordingDrivers none;
    const Outcome help = RunCommand(none, {"GetFile", "-h", "-workdir", blocked});
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.output, "Error creating folder " + blocked + "\n");
}

TEST(Dispatcher, ARefusedWorkingFolderMakesNothing) {
    test::TempDir folder;
    // The paths have ".." in the middle, control characters in a name, and ".." at the end.
    for (const std::string& refused :
         {folder / "made/../other", folder / "ctl\x1b]0;x\x07/sub", folder / "a/b/.."}) {
        RecordingDrivers drivers;
        const Outcome run = RunCommand(
            drivers, WithLogin({"GetFile", "-prj", "$/", "-file", "x", "-workdir", refused}));
        // The refusal comes from the parse, so Execute, which makes the folder, is not reached.
        EXPECT_EQ(run.parse, 1) << refused;
        EXPECT_TRUE(drivers.commands.empty()) << refused;
    }
    // Making the folders level by level before judging the whole path would have left "made" or
    // "a" behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "no folder along the paths was made";
}

TEST(Dispatcher, EnsureFolderExists) {
    test::TempDir folder;
    // A slash at the end is accepted, and missing parents are made along the way.
    EXPECT_EQ(EnsureFolderExists(folder / "x/y/z/"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y/z"));
    // A folder that is already there counts as success, and so does the root, where there is
    // nothing to make.
    EXPECT_EQ(EnsureFolderExists(folder.Path()), 1);
    EXPECT_EQ(EnsureFolderExists("/"), 1);
    // An empty path gives 0, the failure value; it does not stand for the current folder.
    EXPECT_EQ(EnsureFolderExists(""), 0);
    EXPECT_EQ(EnsureFolderExists(folder.WriteFile("plain", "x")), 0) << "a file is no folder";
}

TEST(Dispatcher, FlagsOfTheRunAreClearedAfterIt) {
    StringConsole console;
    RecordingDrivers drivers;
    CCmdLineParams params(console.Io(), &drivers);
    ASSERT_EQ(Parse(params, WithLogin({"QSTVCmd", "Dir", "-prj", "$/"})), 0);
    // Set between parse and Execute, as if a cancel had been left over. The run still returns 0,
    // and the flag must be down afterwards so that it cannot affect the next command.
    params.Cancelled() = 1;
    EXPECT_EQ(params.Execute(), 0);
    EXPECT_EQ(params.Cancelled().load(), 0);
    // The dispatcher test for getfile sees this flag as 1 during the driver call; here it must be
    // 0 again once Execute has returned.
    EXPECT_EQ(params.OperationRunning().load(), 0);
}

}  // namespace
}  // namespace qst
