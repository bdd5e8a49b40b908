// The QSTVCmd program itself, spawned: exit codes, connect and login against the test
// server in every encryption mode with the Blowfish key messages, the prompt loop over a
// pipe, a pseudo-terminal and a command file that grows while the program runs, and the
// two ways of cancelling a request.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/foundation/Blowfish.h"
#include "client/foundation/UserKeyStore.h"
#include "client/net/CommentLimit.h"
#include "platform/Folders.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/cli/ProgramSupport.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::ProgramResult;
using test::PtyProgram;
using test::QstvCmdPath;
using test::RunProgram;
using test::SpawnedProgram;
using test::TestServer;
using test::TestServerOptions;

// The tests compare output exactly, so these two lines serve as the common start of most expected
// texts. A run with -verb prints neither of them.
constexpr char kConnected[] = "Connect to server...: Connected to server successfully\n";
constexpr char kLoggedIn[] = "Login...: Completed\n";
// The key the test server gives a user for whom none is configured.
constexpr char kServerUserKey[] = "QstTestUserKey16";

// Puts the program's path in front, as argv[0]; what the caller passes becomes the arguments
// proper.
std::vector<std::string> Args(std::vector<std::string> args) {
    args.insert(args.begin(), QstvCmdPath());
    return args;
}

std::vector<std::string> Login(const TestServer& server, std::vector<std::string> args,
                               const std::string& host = "127.0.0.1",
                               const std::string& password = "admin",
                               const std::string& alias = "Main") {
    const std::vector<std::string> login = {
        "-server", host,   "-port", std::to_string(server.Port()), "-alias", alias, "-username",
        "admin",   "-pwd", password};
    args.insert(args.end(), login.begin(), login.end());
    return Args(args);
}

// One section of a golden file of help texts.
std::string GoldenHelp(const std::string& file, const std::string& command) {
    // Sections are headed "=== name" on a line of their own. For "GetFile" the text returned
    // begins after "=== GetFile\n" and runs to the next "=== ", or to the end of the file when it
    // is the last section. The header itself is left out.
    const std::string all = test::ReadGolden(file);
    const std::string header = "=== " + command + "\n";
    const std::size_t start = all.find(header) + header.size();
    const std::size_t end = all.find("=== ", start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Imports a key file for the user on the server, as the explorer's import would.
void ImportKey(const std::string& user, const std::string& serverName, const std::string& expires,
               const std::string& keyBytes = kServerUserKey) {
    // A key file holds the user key encrypted under the default key database key, written as hex.
    // Encrypt reads as many bytes as the stored array holds, so keyBytes must be at least
    // kUserKeyLength long. The "- 1" below leaves the string's closing zero byte out of the cipher
    // key.
    std::array<std::uint8_t, kUserKeyLength> stored{};
    CBlowfish cipher;
    cipher.SetKey(reinterpret_cast<const std::uint8_t*>(kDefaultKeyDatabaseKey),
                  sizeof kDefaultKeyDatabaseKey - 1);
    cipher.Encrypt(reinterpret_cast<const std::uint8_t*>(keyBytes.data()), stored.data(),
                   stored.size());
    const std::string keyText = CUserKeyStore::BytesToHex(stored);
    // The hash is made from the same user, server name, type "2", expiry and key text that the
    // file below spells out. Change a value in one place and it has to change in the other, or the
    // two no longer agree.
    const std::string hash =
        CUserKeyStore::MakeKeyHash(user, kUserKeyKindServer, serverName, "2", expires, keyText);
    test::TempDir folder;
    const std::string path = folder.WriteFile(
        "user.sek", "***UserName\n" + user + "\n***IsCacheServer\nServer\n***ServerName\n" +
                        serverName + "\n***KeyFileTypeID\n2\n***Expires\n" + expires +
                        "\n***Key\n" + keyText + "\n***Hash\n" + hash + "\n");
    std::string message;
    // A failed ASSERT returns from this helper alone, not from the test that called it; the test
    // goes on and is reported as failed.
    ASSERT_EQ(CUserKeyStore().ReadKeyFile(path, message), 1) << message;
}

TEST(Program, InputForAProgramThatHasEndedIsDropped) {
    SpawnedProgram program({"true"}, true);
    // Reaped: the pipe has no reader any more.
    EXPECT_EQ(program.Wait(10s).exitCode, 0);
    program.WriteInput("About\nquit\n");
    // A write to a pipe without a reader raises SIGPIPE. Had it been delivered, this process would
    // already have ended; a signal that was blocked during the write would still be pending, so
    // that is looked at as well.
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left to end the test process";
}

TEST(Program, ExitCodesWithoutAServer) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;
    };
    // Nothing is expected to listen on port 1, so a case that gets past its parameter checks ends
    // in "Connection refused". The cases that expect a parameter message therefore also show that
    // the check comes before the connect.
    const std::vector<std::string> login = {"-server", "127.0.0.1", "-port", "1",    "-alias",
                                            "Main",    "-username", "admin", "-pwd", "pw"};
    auto withLogin = [&](std::vector<std::string> args) {
        args.insert(args.end(), login.begin(), login.end());
        return args;
    };
    const Case cases[] = {
        {{"-?"}, 0, test::ReadGolden("commands.txt")},
        {{"-h", "Dir"}, 0, test::ReadGolden("commands.txt")},
        {{}, 1, "No Orvanta Quillstone for VSS command was entered.\n"},
        {{"Foo"}, 1, "Unrecognized command \"Foo\".\n"},
        {{"GetFile", "-h"}, 0, GoldenHelp("help-one-command.txt", "GetFile")},
        {{"Dir", "-bogus"}, 1, "Invalid parameter:-bogus.\n"},
        {{"About", "-x"}, 0, "Orvanta Quillstone for VSS Command Line Client 6.2\n"},
        {withLogin({"Dir"}), 1, "The command requires parameter \"-prj\"!\n"},
        {withLogin({"Dir", "-prj", "$/"}), 1,
         "Connect to server...: Error connecting to: 127.0.0.1:1 (Connection refused)\n"},
        // Refuses its parameters before it connects.
        {withLogin({"UndoCheckOutFile", "-prj", "$/", "-file", "a", "-leave", "-del"}), 1,
         "You can only input one parameter in -leave, -replace, -delete!\n"},
        {withLogin({"GetDatabases", "-ptype", "socks5"}), 1, "Proxy server name can't be empty.\n"},
        {{"GetDatabases", "-server", "127.0.0.1", "-port", "1", "-ptype", "bogus", "-pserver", "p",
          "-pport", "2"},
         1,
         "Invalid -ptype value \"bogus\": use None, Socks4, Socks5 or HTTP.\n"},
        {withLogin({"Interactive", "-ptype", "gopher", "-pserver", "p", "-pport", "2"}), 1,
         "Invalid -ptype value \"gopher\": use None, Socks4, Socks5 or HTTP.\n"},
        // A comment longer than a request carries is refused whole before anything connects.
        {withLogin({"CheckInFile", "-prj", "$/", "-file", "a", "-comment", std::string(4097, 'c')}),
         1, "Invalid -comment value. " + CommentRefusal(std::string(4097, 'c')) + "\n"},
    };
    // Messages are expected on standard output even when the command fails, so standard error has
    // to stay empty in every case.
    for (const Case& c : cases) {
        const ProgramResult result = RunProgram(Args(c.args));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.output;
        EXPECT_EQ(result.out, c.output);
        EXPECT_EQ(result.err, "");
    }
}

TEST(Program, AClosedPortFailsTheConnect) {
    // A port nobody listens on: found by binding and closing a server's port.
    int port = 0;
    {
        // The server lives only in this inner block: its destructor has run before the program is
        // started, and the port number is what remains.
        TestServer server;
        port = server.Port();
    }
    const ProgramResult result =
        RunProgram(Args({"GetDatabases", "-server", "127.0.0.1", "-port", std::to_string(port)}));
    EXPECT_EQ(result.exitCode, 1);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the output begins with the connect line. The reason that follows it is left open.
    EXPECT_EQ(result.out.rfind("Connect to server...: ", 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("All Databases Alias"), std::string::npos);
}

TEST(Program, ConnectsAndLogsInInEveryMode) {
    struct Case {
        int mode;
        const char* host;
        int loginCode;
    };
    // The login code is the request code the server logs for a login: 49 in mode 1 and 1 in the
    // other two. The host goes both to -server and, in mode 1, into the imported key, because a
    // key counts only for the server name it was issued for.
    const Case cases[] = {{0, "127.0.0.1", 1}, {1, "127.0.0.1", 49}, {2, "localhost", 1}};
    for (const Case& c : cases) {
        TestServerOptions options;
        options.mode = c.mode;
        TestServer server(options);
        if (c.mode == 1) {
            ImportKey("admin", c.host, "Never");
        }
        // This run gives no user name, so it adds no login to the server's log. The count at the
        // end of the loop body relies on that.
        const ProgramResult databases = RunProgram(
            Args({"GetDatabases", "-server", c.host, "-port", std::to_string(server.Port())}));
        EXPECT_EQ(databases.exitCode, 0) << databases.out;
        EXPECT_EQ(databases.out,
                  std::string(kConnected) + "All Databases Alias:\n\tMain\nCompleted\n");

        // Commands read from a pipe are not echoed, so each answer follows "QSTV>" directly and a
        // blank line closes it. After quit only the prompt and a line end are left.
        const ProgramResult session =
            RunProgram(Login(server, {"Interactive"}, c.host), "GetDatabases\nAbout\nquit\n");
        EXPECT_EQ(session.exitCode, 0) << "mode " << c.mode << ": " << session.out;
        EXPECT_EQ(session.out, std::string(kConnected) + kLoggedIn +
                                   "QSTV>All Databases Alias:\n\tMain\nCompleted\n\n"
                                   "QSTV>Orvanta Quillstone for VSS Command Line Client 6.2\n\n"
                                   "QSTV>\n")
            << "mode " << c.mode;
        // The comma is part of the search text: without it, code 1 would also match codes such as
        // 16 or 10.
        const std::string code = "\"code\": " + std::to_string(c.loginCode) + ",";
        EXPECT_EQ(server.FindLogLines({"\"event\": \"request\"", code}).size(), 1u)
            << "mode " << c.mode << ": one login, and the loop used its connection";
    }
}

TEST(Program, LoginRefusals) {
    TestServer server;
    // The connection itself succeeds, so the connect line comes first and the refusal takes the
    // place of "Completed". No prompt follows: a failed login ends the program with exit code 1.
    const ProgramResult wrong = RunProgram(Login(server, {"Interactive"}, "127.0.0.1", "wrong"));
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.out, std::string(kConnected) + "Login...: Invalid user name or password\n");

    const ProgramResult other =
        RunProgram(Login(server, {"Interactive"}, "127.0.0.1", "admin", "Other"));
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.out, std::string(kConnected) + "Login...: Database Other does not exist\n");
}

TEST(Program, ADatabaseThatCannotOpenPointsToTheHelp) {
    TestServerOptions options;
    // The fault makes the server answer a login with this status and message; in the default mode
    // the login is request code 1. The message text is what the program is expected to print after
    // "Login...: ".
    options.faults = {"status=1:16000:The database could not be opened"};
    TestServer server(options);
    const std::string failed =
        std::string(kConnected) + "Login...: The database could not be opened\n";
    const ProgramResult plain = RunProgram(Login(server, {"Interactive"}));
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.out.substr(0, failed.size()), failed);
    // The search begins behind the failure line, so the pointer to the help has to come after it
    // and cannot be matched inside it.
    EXPECT_NE(plain.out.find("online help", failed.size()), std::string::npos) << plain.out;

    // The pointer to the help is printed with -verb too.
    const ProgramResult verbose = RunProgram(Login(server, {"Interactive", "-verb"}));
    EXPECT_EQ(verbose.exitCode, 1);
    EXPECT_EQ(verbose.out.find("Login...: "), std::string::npos);
    EXPECT_NE(verbose.out.find("online help"), std::string::npos) << verbose.out;
}

// The steps below build on each other: the key database starts out empty and every import adds to
// what the earlier ones left. Moving a step changes which message the next login gets.
TEST(Program, BlowfishKeyMessages) {
    TestServerOptions options;
    options.mode = 1;
    TestServer server(options);
    // Keys imported by another test of this process are none of this one's.
    std::filesystem::remove(CUserKeyStore().GetDatabasePath());
    const std::string missing =
        std::string(kConnected) +
        "A Blowfish user key file is required to login into the server through the Blowfish "
        "port.\nThe Blowfish user key can be issued on the server side with Server Manager and "
        "imported into the client side in \"Tools|Import Blowfish User Key\" menu.\n";
    const std::string expired = std::string(kConnected) +
                                "The Blowfish user key has expired. Please let your system "
                                "administrator issue another Blowfish user key file for you, and "
                                "you can import the Blowfish user key file in \"Tools|Import "
                                "Blowfish User Key\" menu.\n";
    // Counts afresh from the server's log on each call, so it covers every login request sent to
    // this server so far.
    auto logins = [&] {
        return server.FindLogLines({"\"event\": \"request\"", "\"code\": 49,"}).size();
    };

    ProgramResult result = RunProgram(Login(server, {"Interactive"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, missing);
    // A key for another server name is no key for this one.
    ImportKey("admin", "localhost", "Never");
    result = RunProgram(Login(server, {"Interactive"}));
    EXPECT_EQ(result.out, missing);
    // Printed with -verb too, where the other results are not.
    result = RunProgram(Login(server, {"Interactive", "-verb"}));
    EXPECT_EQ(result.exitCode, 1);
    // The expected text starts with the connect line, which -verb does not print, so that part is
    // cut off before searching.
    EXPECT_NE(result.out.find(missing.substr(std::string(kConnected).size())), std::string::npos);

    // This key has the right server name and the right bytes, so the expiry date in the past is
    // the one thing left to refuse it for.
    ImportKey("admin", "127.0.0.1", "2001/01/01");
    result = RunProgram(Login(server, {"Interactive"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, expired);
    // Checked after four refused runs: the missing key, the key for another server name, the -verb
    // run and the expired key. None of them may have sent a login request.
    EXPECT_EQ(logins(), 0u) << "no password goes out without a usable key";

    // Sixteen other bytes with a date far ahead: the client finds a usable key, and the refusal
    // now appears as the result of the login step, behind "Login...: ".
    ImportKey("admin", "127.0.0.1", "2999/12/31", "0123456789abcdef");
    result = RunProgram(Login(server, {"Interactive"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, std::string(kConnected) +
                              "Login...: The Blowfish user key does not match the server's key "
                              "for this user\n");

    // The same user and server name again, now with the default key bytes. The login can succeed
    // only if this import takes the place of the wrong key before it.
    ImportKey("admin", "127.0.0.1", "2999/12/31");
    result = RunProgram(Login(server, {"Interactive"}), "quit\n");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, std::string(kConnected) + kLoggedIn + "QSTV>\n");
}

// A pipe where a file the program reads at start should be would hold it for ever in its
// open. Each is refused at once, naming the file: the settings fall back to their defaults
// and the command runs; without its key file or its pins the login or the secure connect
// fails with a message instead.
TEST(Program, APipeInPlaceOfADataFileIsRefusedAndNeverWaitedOn) {
    // The folder has to be the one the spawned program uses for its own data, since the pipes are
    // put where it will look for its files.
    const std::string folder = platform::AppDataFolder() + "/Orvanta/Quillstone for VSS";
    struct Case {
        std::string file;
        int mode;
        const char* host;
        int exitCode;
        std::string where;  // what names the file: standard output or error
        bool onError;
    };
    const Case cases[] = {
        {folder + "/registry.txt", 0, "127.0.0.1", 0,
         "The registry file " + folder +
             "/registry.txt is a pipe, a socket or a device, not a file of settings",
         true},
        // The key database is read at the login.
        {CUserKeyStore().GetDatabasePath(), 1, "127.0.0.1", 1,
         "The Blowfish user key database " + CUserKeyStore().GetDatabasePath() +
             " is a pipe, a socket or a device, not a file of keys; it was left unchanged, and "
             "no key was read from it",
         false},
        {folder + "/ssl-ca-pins", 2, "localhost", 1,
         "The CA pin file " + folder + "/ssl-ca-pins is not a file", false},
    };
    // Each round replaces one data file with a named pipe that nobody writes to. Opening such a
    // pipe for reading normally blocks until a writer comes, so a program that simply opened it
    // would run into the 20 s limit below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestServerOptions options;
        options.mode = c.mode;
        TestServer server(options);
        std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
        // mkfifo fails when the path already exists, and an earlier test may have left a real file
        // here, such as imported keys.
        std::filesystem::remove(c.file);
        ASSERT_EQ(mkfifo(c.file.c_str(), 0600), 0);
        // Only mode 1 needs a login to reach the file in question; for the other two a plain
        // GetDatabases is enough.
        const std::vector<std::string> args =
            c.mode == 1
                ? Login(server, {"Interactive"}, c.host)
                : Args({"GetDatabases", "-server", c.host, "-port", std::to_string(server.Port())});
        const ProgramResult result = RunProgram(args, "quit\n", 20s);
        // Removed as soon as the program has ended: the later rounds and tests use the same folder
        // and would otherwise meet the pipe too.
        std::filesystem::remove(c.file);
        EXPECT_FALSE(result.timedOut) << "the program waited on the pipe";
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE((c.onError ? result.err : result.out).find(c.where), std::string::npos)
            << result.out << result.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(result.out,
                      std::string(kConnected) + "All Databases Alias:\n\tMain\nCompleted\n");
        }
    }
}

TEST(Program, VerboseShowsStatusLinesAndNoPassword) {
    TestServerOptions options;
    // A password that occurs nowhere else in the run. With "admin" the searches below could not
    // tell the password from the user name.
    options.users = {"carol:Sup3rSecret"};
    TestServer server(options);
    std::vector<std::string> args = Args({"Interactive", "-verb", "-server", "127.0.0.1", "-port",
                                          std::to_string(server.Port()), "-alias", "Main",
                                          "-username", "carol", "-pwd", "Sup3rSecret"});
    // The switch is given twice, for the program's own connect and login and again on the command
    // typed at the prompt.
    const ProgramResult result = RunProgram(args, "GetDatabases -verb\nquit\n");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out.find("Connect to server...: "), std::string::npos);
    EXPECT_EQ(result.out.find("Login...: "), std::string::npos);
    EXPECT_NE(result.out.find("Connecting to server...\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("All Databases Alias:\n\tMain\n"), std::string::npos);
    EXPECT_EQ(result.out.find("Sup3rSecret"), std::string::npos);
    EXPECT_EQ(result.err.find("Sup3rSecret"), std::string::npos);
}

// At the prompt a comment longer than a request carries is refused whole and the loop goes
// on; one exactly as long as a request carries, in characters of three bytes, reaches the
// server whole.
TEST(Program, APromptCommentReachesTheServerWholeOrIsRefused) {
    TestServer server;
    std::string fits = "x";
    // One byte for the "x" and 1365 characters of three bytes give 1 + 4095 = 4096 bytes, exactly
    // the limit. Counting characters instead would give 1366, so the test also tells bytes from
    // characters.
    for (int i = 0; i < 1365; ++i) {
        fits += "\xE2\x82\xAC";
    }
    ASSERT_EQ(fits.size(), 4096u);
    std::string logged = "\"comment\": \"x";
    for (int i = 0; i < 1365; ++i) {
        logged += "\\u20ac";
    }
    logged += "\"";
    const std::string tooLong(5000, 'c');
    const ProgramResult result =
        RunProgram(Login(server, {"Interactive"}),
                   "CreateProject -prj $/Long -comment \"" + tooLong + "\"\n" +
                       "CreateProject -prj $/Fits -comment \"" + fits + "\"\nquit\n");
    EXPECT_EQ(result.exitCode, 0);
    // The refusal stands right behind the prompt, which shows that it came from the loop and not
    // from the start of the program.
    EXPECT_NE(result.out.find("QSTV>Invalid -comment value. " + CommentRefusal(tooLong) + "\n"),
              std::string::npos)
        << result.out.substr(0, 400);
    const auto creates = server.FindLogLines({"\"event\": \"request\"", "\"code\": 4,"});
    // Two CreateProject commands were typed but one request arrived: the refused comment stopped
    // its command before anything was sent.
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_NE(creates[0].find(logged), std::string::npos);
    EXPECT_NE(creates[0].find("$/Fits"), std::string::npos);
    // Guards against a comment cut to the limit: 4096 of the 5000 letters in the log would mean
    // that part of it had been sent.
    EXPECT_TRUE(server.FindLogLines({std::string(4096, 'c')}).empty());
}

// The stream is closed when the function returns, so the text is in the file before the caller
// goes on. Binary mode writes it unchanged, and append mode creates the file on the first call.
void Append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << text;
}

TEST(Program, FollowsACommandFileUntilQuit) {
    TestServerOptions options;
    options.users = {"admin:admin", "dave:Hunter2Pass"};
    TestServer server(options);
    test::TempDir folder;
    const std::string commands = folder / "commands.txt";
    // The command file does not exist yet. The prompt must appear all the same, and the program
    // has to keep looking for the file.
    SpawnedProgram program(Login(server, {"Interactive", "-cmdfile", commands}));
    ASSERT_TRUE(program.WaitForOutput("QSTV>", 15s)) << program.Output();

    // The file appears only now, with half a line at first.
    std::this_thread::sleep_for(400ms);
    Append(commands, "Abo");
    // Gives the program time to notice the three letters. If it took them for a command, something
    // would have happened by the check below.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(program.Output().find("6.2"), std::string::npos) << "half a line is not run";
    Append(commands, "ut\n");
    ASSERT_TRUE(program.WaitForOutput("6.2", 15s)) << program.Output();

    Append(commands, "Dir -prj $/ -username dave -pwd Hunter2Pass\n");
    Append(commands, "GetFile -prj \"$/a b\" -file x -h\n");
    ASSERT_TRUE(program.WaitForOutput("Required Params: -prj, -file.", 15s)) << program.Output();
    // Four lines in one write: the loop must take them one by one. QUIT in capitals ends it, and
    // the exit code comes from GetDatabases, not from the two unrecognized commands before it.
    Append(commands, "Interactive\nFoo\nGetDatabases\nQUIT\n");
    const ProgramResult result = program.Wait(15s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << "GetDatabases ran last";
    // Unlike piped input, lines from a command file are echoed behind the prompt. The password is
    // masked with eight asterisks although it has eleven letters, so the echo does not give its
    // length away. The two unrecognized commands are followed by the next prompt without a blank
    // line.
    const std::string expected =
        std::string(kConnected) + kLoggedIn + "QSTV>About\n" +
        "Orvanta Quillstone for VSS Command Line Client 6.2\n\n" +
        "QSTV>Dir -prj $/ -username dave -pwd ********\n" + "Invalid parameter \"-username\".\n\n" +
        "QSTV>GetFile -prj \"$/a b\" -file x -h\n" + GoldenHelp("help-interactive.txt", "GetFile") +
        "\n" + "QSTV>Interactive\n" + "Unrecognized command \"Interactive\".\n" + "QSTV>Foo\n" +
        "Unrecognized command \"Foo\".\n" + "QSTV>GetDatabases\n" +
        "All Databases Alias:\n\tMain\nCompleted\n\n" + "QSTV>QUIT\n\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.out.find("Hunter2Pass"), std::string::npos);
}

// Ctrl+C while the server holds back its answer to the notice that opens a command at the
// prompt, and the server going on right after, as a stalled server does that comes back:
// the command ends "Canceled", and the next one reads its own replies and gets the files.
TEST(Program, ACommandStoppedWhileTheServerHoldsAReplyLeavesTheConnectionUsable) {
    test::TempDir folder;
    TestServerOptions options;
    options.dataPath =
        folder.WriteFile("fixture.json", R"({"databases": {"Main": {"projects": ["$/P"],
            "files": {"$/P/a.txt": "alpha\n", "$/P/b.txt": "beta\n"}}}})");
    // The first notice goes before the login, the second opens the first command.
    options.faults = {"hold=82:2"};
    TestServer server(options);
    const std::string commands = folder / "commands.txt";
    const std::string work = folder / "work";
    const std::string get = "GetProject -prj $/P -workdir " + work + "\n";
    SpawnedProgram program(Login(server, {"Interactive", "-cmdfile", commands}));
    ASSERT_TRUE(program.WaitForOutput("QSTV>", 15s)) << program.Output();
    Append(commands, get);
    // Waits until the server is really holding the reply; a signal sent earlier could reach the
    // program before the command has begun.
    ASSERT_TRUE(test::WaitForHeldReply(server, 82)) << program.Output();
    const auto stopped = std::chrono::steady_clock::now();
    // The signal goes first. Were the reply released before it, the command could finish normally
    // and there would be nothing left to cancel.
    program.Signal(SIGINT);
    server.ReleaseHeldReplies();
    // The first prompt follows the login line after a single line end, so the two line ends here
    // can match only the prompt after the stopped command.
    ASSERT_TRUE(program.WaitForOutput("\n\nQSTV>", 10s)) << program.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);

    Append(commands, get + "quit\n");
    const ProgramResult result = program.Wait(15s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << "the second get succeeded";
    // The stop and the held reply reach the program together: it may or may not have begun
    // the files when it sees the stop, so their progress line may stand before "Canceled".
    // If it had begun a file, that file's line says it was cancelled too.
    std::string out = result.out;
    // Takes out the line of a file that was cancelled midway, if there is one. When neither line
    // is present the output stays as it is.
    for (const char* file : {"a.txt", "b.txt"}) {
        const std::string line =
            std::string("Getting $/P/") + file + " from server to client : Canceled\n";
        if (const auto at = out.find(line); at != std::string::npos)
            out.erase(at, line.size());
    }
    const std::string begun = "Getting files ... : ";
    // The echoed command is part of the search, so the progress text counts only directly behind
    // it, and just that text is erased: "Getting files ... : Canceled" becomes "Canceled". After
    // this both possible courses compare equal to one expected text.
    if (const auto at = out.find(get + begun); at != std::string::npos)
        out.erase(at + get.size(), begun.size());
    EXPECT_EQ(out, std::string(kConnected) + kLoggedIn + "QSTV>" + get + "Canceled\n\n" + "QSTV>" +
                       get + "Completed\n\nQSTV>quit\n\n");
    // The contents show that the second get received the files themselves and did not take a late
    // reply to the first command for its own.
    EXPECT_EQ(test::ReadFile(work + "/a.txt"), "alpha\n");
    EXPECT_EQ(test::ReadFile(work + "/b.txt"), "beta\n");
}

TEST(Program, InteractiveOverAPseudoTerminal) {
    TestServer server;
    PtyProgram program(Login(server, {"Interactive"}));
    ASSERT_TRUE(program.ReadUntil("QSTV>")) << program.Transcript();
    // Without the mark the next search would start at the beginning of the transcript and could be
    // satisfied by output that was already there.
    program.Mark();
    program.Type("About\n");
    // The terminal turns each line end the program writes into "\r\n", hence the difference from
    // the piped tests.
    ASSERT_TRUE(program.ReadUntil("Command Line Client 6.2\r\n\r\nQSTV>")) << program.Transcript();
    program.Mark();
    program.Type("h\n");
    ASSERT_TRUE(program.ReadUntil("UndoCheckOutProject\r\n\r\nQSTV>")) << program.Transcript();
    program.Mark();
    program.Type("getfile -h\n");
    ASSERT_TRUE(program.ReadUntil("Optional Params: -workdir")) << program.Transcript();
    // No new mark is needed: the earlier prompt lies before the last one, so this finds the prompt
    // that follows the help text. Waiting for it makes sure that quit is typed at a prompt.
    ASSERT_TRUE(program.ReadUntil("QSTV>")) << program.Transcript();
    program.Type("quit\n");
    const ProgramResult result = program.Wait(15s);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(program.TerminalIsCooked());
}

TEST(Program, CtrlCCancelsTheRunningRequest) {
    TestServerOptions options;
    options.faults = {"delay=44:20"};
    TestServer server(options);
    SpawnedProgram program(
        Args({"GetDatabases", "-server", "127.0.0.1", "-port", std::to_string(server.Port())}));
    ASSERT_TRUE(program.WaitForOutput(kConnected, 15s)) << program.Output();
    // The connect line is printed before the request goes out. The pause lets the program get from
    // there into waiting for the delayed answer, which is the state the signal should meet.
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    program.Signal(SIGINT);
    const ProgramResult result = program.Wait(10s);
    EXPECT_FALSE(result.timedOut);
    // A signal of 0 means the process ended by exiting: it caught SIGINT, dropped the request,
    // printed "Canceled" and returned 1.
    EXPECT_EQ(result.signal, 0) << "the request ends, not the process";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, std::string(kConnected) + "Canceled\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Program, CtrlCAtThePromptEndsTheProgram) {
    TestServer server;
    // The input pipe is left open and empty, so the program stays waiting at the prompt instead of
    // coming to the end of its input.
    SpawnedProgram program(Login(server, {"Interactive"}), true);
    ASSERT_TRUE(program.WaitForOutput("QSTV>", 15s)) << program.Output();
    program.Signal(SIGINT);
    const ProgramResult result = program.Wait(10s);
    EXPECT_FALSE(result.timedOut);
    // Here no request is running, so the opposite of the test before holds: the process is ended
    // by SIGINT itself and prints no "Canceled" that the test would look for.
    EXPECT_EQ(result.signal, SIGINT);
}

TEST(Program, ASignalThatEndsACommandGivesTheTerminalBack) {
    TestServerOptions options;
    options.faults = {"delay=44:20"};
    TestServer server(options);
    // SIGPIPE: the reader of the output has gone, as when it is piped into a pager.
    for (const int signalNumber : {SIGPIPE, SIGTERM}) {
        PtyProgram program(
            Args({"GetDatabases", "-server", "127.0.0.1", "-port", std::to_string(server.Port())}));
        ASSERT_TRUE(program.ReadUntil("Connected to server successfully")) << program.Transcript();
        std::this_thread::sleep_for(300ms);
        // Without this check the last expectation would prove nothing, since a terminal that was
        // never switched would count as given back.
        ASSERT_FALSE(program.TerminalIsCooked()) << "single keys while the request runs";
        program.Signal(signalNumber);
        const ProgramResult result = program.Wait(10s);
        EXPECT_FALSE(result.timedOut);
        // The program must restore the terminal and still end by the signal, so that whoever
        // started it sees the true cause and not an ordinary exit code.
        EXPECT_EQ(result.signal, signalNumber);
        EXPECT_TRUE(program.TerminalIsCooked()) << "signal " << signalNumber;
    }
}

TEST(Program, CancelKeyOverAPseudoTerminal) {
    TestServerOptions options;
    options.faults = {"delay=44:20"};
    TestServer server(options);
    PtyProgram program(
        Args({"GetDatabases", "-server", "127.0.0.1", "-port", std::to_string(server.Port())}));
    ASSERT_TRUE(program.ReadUntil("Connected to server successfully")) << program.Transcript();
    std::this_thread::sleep_for(300ms);
    // No line end is typed, so the keys arrive only if the terminal passes on single keys. The "x"
    // in front shows that another key before the "c" does not get in the way. Typed before the
    // pause above, the keys might still be echoed by the terminal.
    program.Type("xc");
    const ProgramResult result = program.Wait(10s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Canceled"), std::string::npos) << result.out;
    // The result's output is the whole terminal transcript, so an echo by the terminal itself
    // would show up here as well.
    EXPECT_EQ(result.out.find("xc"), std::string::npos) << "keys are read without echo";
    EXPECT_TRUE(program.TerminalIsCooked());
}

}  // namespace
}  // namespace qst
