// The parameter parser and the name validators of the console client, as tables of
// argument lists and the values or the one message each gives.

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>

#include "cli/CmdLineParams.h"
#include "cli/NameValidators.h"
#include "client/net/CommentLimit.h"
#include "tests/cli/CliTestSupport.h"

namespace qst {
namespace {

using test::Parse;
using test::StringConsole;

// Puts the program name and a command in front, as a command line outside interactive mode has
// them, so the cases list parameters only. The vector is taken by value, which leaves the case's
// own list unchanged.
std::vector<std::string> CommandLine(std::vector<std::string> parameters) {
    parameters.insert(parameters.begin(), {"QSTVCmd", "Dir"});
    return parameters;
}

// The whole console text is compared, so a second message or a stray line fails the case as surely
// as a wrong one.
TEST(Parser, RefusesWithOneMessage) {
    struct Case {
        std::vector<std::string> parameters;
        const char* message;
    };
    // Names match in any case, but the messages differ in the spelling they show: a missing value
    // names the parameter in its own form ("-PWD" is reported as -pwd), a duplicate as it was
    // typed ("-PRJ"). The port message shows the converted number, so "http" appears as 0, whereas
    // the zone message repeats the text, as in "-25x". Quotes, blanks and, for -file, commas are
    // stripped before the check for emptiness, which is why "\" \"" and "\",,\"" are refused.
    const Case cases[] = {
        {{"prj"}, "Invalid parameter:prj.\n"},
        {{""}, "Invalid parameter:.\n"},
        {{"-"}, "No parameter.\n"},
        {{"-bogus"}, "Invalid parameter:-bogus.\n"},
        {{"-prjx", "$/"}, "Invalid parameter:-prjx.\n"},
        {{"-prj"}, "-prj requires a valid value.\n"},
        {{"-PWD"}, "-pwd requires a valid value.\n"},
        // The value's presence is checked before the duplicate.
        {{"-prj", "$/a", "-prj"}, "-prj requires a valid value.\n"},
        {{"-prj", "$/a", "-PRJ", "$/b"}, "The parameter \"-PRJ\" exists already.\n"},
        {{"-r", "-r"}, "The parameter \"-r\" exists already.\n"},
        {{"-del", "-Del"}, "The parameter \"-Del\" exists already.\n"},
        {{"-port", "70000"},
         "The parameter port value 70000 is invalid! Please enter an integer between 1 and "
         "65535.\n"},
        {{"-port", "http"},
         "The parameter port value 0 is invalid! Please enter an integer between 1 and 65535.\n"},
        {{"-port", "-1"},
         "The parameter port value -1 is invalid! Please enter an integer between 1 and "
         "65535.\n"},
        {{"-zoneoff", "30"},
         "The parameter zoneoffset value 30 is invalid! Please enter an integer between -24 and "
         "24.\n"},
        {{"-zoneoff", "-25x"},
         "The parameter zoneoffset value -25x is invalid! Please enter an integer between -24 "
         "and 24.\n"},
        {{"-username", "\" \""}, "Invalid -username value.\n"},
        {{"-file", "\",,\""}, "Invalid -file value.\n"},
        {{"-newname", "\"\""}, "Invalid -newname value.\n"},
        {{"-prj", "Proj"}, "Invalid project name: Proj\n"},
        {{"-prj", "\" $/a//b \""}, "Invalid project name: $/a//b\n"},
        {{"-shareto", "$/.hidden"}, "Invalid project name: $/.hidden\n"},
        {{"-time", "later"}, "Invalid -time value.\n"},
        // Local folders are refused before anything is made along them.
        {{"-workdir", "/tmp/a/../b"},
         "Invalid -workdir value \"/tmp/a/../b\": a step of the path is \"..\".\n"},
        {{"-workdir", "..\""}, "Invalid -workdir value \"..\": a step of the path is \"..\".\n"},
        {{"-workdir", "/tmp/w\x1b[2J\n"},
         "Invalid -workdir value \"/tmp/w?[2J?\": the path holds a control character.\n"},
        {{"-tempdir", "/tmp/../t"},
         "Invalid -tempdir value \"/tmp/../t\": a step of the path is \"..\".\n"},
    };
    // Every case gets a fresh parser, because one that remembers the parameters already given
    // would report the next -prj as a duplicate.
    for (const Case& c : cases) {
        StringConsole console;
        CCmdLineParams params(console.Io());
        EXPECT_EQ(Parse(params, CommandLine(c.parameters)), 1) << c.message;
        EXPECT_EQ(console.Take(), c.message);
    }
}

// Each check looks only at the fields its parameters should set. What the other fields hold is the
// business of DefaultsAndGivenFlags.
TEST(Parser, StoresValues) {
    struct Case {
        std::vector<std::string> parameters;
        std::function<void(const CmdLineValues&)> check;
    };
    // A closing slash is dropped except where it is the whole root: "$/Proj/" becomes "$/Proj" but
    // "$/" stays. The word after a parameter that needs a value is taken as that value even when
    // it starts with a dash, so -comment can store "-x".
    const Case cases[] = {
        {{"-PRJ", "$/Proj/"}, [](auto& v) { EXPECT_EQ(v.project, "$/Proj"); }},
        {{"-prj", "$/"}, [](auto& v) { EXPECT_EQ(v.project, "$/"); }},
        {{"-prj", "\" $/A/B \""}, [](auto& v) { EXPECT_EQ(v.project, "$/A/B"); }},
        {{"-comment", "-x"}, [](auto& v) { EXPECT_EQ(v.comment, "-x"); }},
        {{"-comment", "\"two words\""}, [](auto& v) { EXPECT_EQ(v.comment, "two words"); }},
        // A password is taken exactly as typed, quotes and blanks included.
        {{"-pwd", "\" p w\""}, [](auto& v) { EXPECT_EQ(v.password, "\" p w\""); }},
        {{"-ppwd", "\"x\""}, [](auto& v) { EXPECT_EQ(v.proxyPassword, "\"x\""); }},
        {{"-username", "\" bob \""}, [](auto& v) { EXPECT_EQ(v.userName, "bob"); }},
        {{"-file", "\",a.txt/b.txt,\""}, [](auto& v) { EXPECT_EQ(v.file, "a.txt/b.txt"); }},
        // Commas go before blanks, so a comma inside the blanks stays.
        {{"-file", "\" a.txt, \""}, [](auto& v) { EXPECT_EQ(v.file, "a.txt,"); }},
        {{"-workdir", "\"/tmp/w/\""}, [](auto& v) { EXPECT_EQ(v.workDir, "/tmp/w"); }},
        {{"-workdir", "/"}, [](auto& v) { EXPECT_EQ(v.workDir, "/"); }},
        // "." steps name nothing: they go, and "." alone is the current folder.
        {{"-workdir", "./w/./x/"}, [](auto& v) { EXPECT_EQ(v.workDir, "w/x"); }},
        {{"-workdir", "."},
         [](auto& v) { EXPECT_EQ(v.workDir, std::filesystem::current_path().string()); }},
        {{"-workdir", "//a//b"}, [](auto& v) { EXPECT_EQ(v.workDir, "/a/b"); }},
        {{"-tempdir", "/t/./u/"}, [](auto& v) { EXPECT_EQ(v.tempFolder, "/t/u"); }},
        {{"-port", "080"}, [](auto& v) { EXPECT_EQ(v.port, "080"); }},
        {{"-zoneoff", "000"},
         [](auto& v) {
             // 0 is also the offset when none was given, so the text kept beside it is what tells
             // an explicit zero from no -zoneoff at all.
             EXPECT_EQ(v.zoneOffset, 0);
             EXPECT_EQ(v.zoneOffsetText, "000");
         }},
        {{"-zoneoff", "east"}, [](auto& v) { EXPECT_EQ(v.zoneOffset, 0); }},
        {{"-zoneoff", "-24"}, [](auto& v) { EXPECT_EQ(v.zoneOffset, -24); }},
        {{"-time", "MODI"}, [](auto& v) { EXPECT_EQ(v.localTimeMode, "MODI"); }},
        {{"-del"},
         [](auto& v) {
             // One switch sets two fields, and both must agree: the text naming the handling and
             // the number flag.
             EXPECT_EQ(v.localFileHandling, "deletelocalFile");
             EXPECT_EQ(v.deleteLocal, 1);
         }},
        {{"-ask"},
         [](auto& v) {
             // -ask covers three separate questions at once: writable files, unchanged files at
             // check-in and changed files at undo.
             EXPECT_EQ(v.writableHandling, "AskWritableFile");
             EXPECT_EQ(v.unchangedHandling, "AskCheckinUnchangedFile");
             EXPECT_EQ(v.undoChangedHandling, "UndoCheckOutChangedFile");
         }},
        {{"-replace"},
         [](auto& v) {
             // ReplaceLocalFile is the default as well, so the writable handling, which starts as
             // SkipWritableFile, is the value that shows the switch at work.
             EXPECT_EQ(v.writableHandling, "ReplaceWritableFile");
             EXPECT_EQ(v.localFileHandling, "ReplaceLocalFile");
         }},
        {{"-leave"}, [](auto& v) { EXPECT_EQ(v.localFileHandling, "LeaveLocalFile"); }},
        {{"-checkin"}, [](auto& v) { EXPECT_EQ(v.unchangedHandling, "checkinunchangedfile"); }},
        {{"-unix"}, [](auto& v) { EXPECT_EQ(v.endOfLine, "unix"); }},
        {{"-bin"}, [](auto& v) { EXPECT_EQ(v.fileType, "binary"); }},
        {{"-notreadonly"}, [](auto& v) { EXPECT_EQ(v.readOnly, 0); }},
        {{"-tempdir", "\"/tmp/t\""}, [](auto& v) { EXPECT_EQ(v.tempFolder, "/tmp/t"); }},
        {{"-datetime", "\"2024-01-01|2024-02-01\""},
         [](auto& v) { EXPECT_EQ(v.dateTimeFilter, "2024-01-01|2024-02-01"); }},
        {{"-ptype", "Socks5", "-pport", "1080"},
         [](auto& v) {
             // The proxy type is kept as the word typed and the port as text. Turning the word
             // into its code is left to GetProxyType.
             EXPECT_EQ(v.proxyType, "Socks5");
             EXPECT_EQ(v.proxyPort, "1080");
         }},
    };
    for (const Case& c : cases) {
        StringConsole console;
        CCmdLineParams params(console.Io());
        // An ASSERT, since after a refused parse the values would be partly set and the check
        // would only add misleading failures.
        ASSERT_EQ(Parse(params, CommandLine(c.parameters)), 0) << console.Take();
        EXPECT_EQ(console.Take(), "");
        c.check(params.Values());
    }
}

// A comment goes whole when a request can carry it (4096 bytes, quotes not counted), and is
// refused whole with its reason when it cannot, counted in bytes: 1366 three-byte characters
// are too many. Nothing after the refusal is parsed.
TEST(Parser, TakesACommentWholeOrRefusesIt) {
    // 1366 characters of 3 bytes make 4098 bytes, 2 over the limit. Dropping the first character
    // with substr(3) leaves 4095, which fits. The count of characters is far below 4096 both
    // times, so only a count in bytes tells the two apart.
    std::string euros;
    for (int i = 0; i < 1366; ++i) {
        euros += "\xE2\x82\xAC";
    }
    struct Case {
        std::string value;
        // The comment without its surrounding quotes. A quoted comment of 4096 bytes is 4098 as
        // typed and still fits.
        std::string stored;
        bool accepted;
    };
    const Case cases[] = {
        {std::string(4096, 'c'), std::string(4096, 'c'), true},
        {"\"" + std::string(4096, 'c') + "\"", std::string(4096, 'c'), true},
        {euros.substr(3), euros.substr(3), true},
        {std::string(4097, 'c'), std::string(4097, 'c'), false},
        {"\"" + std::string(4097, 'c') + "\"", std::string(4097, 'c'), false},
        {euros, euros, false},
    };
    for (const Case& c : cases) {
        StringConsole console;
        CCmdLineParams params(console.Io());
        // The -r behind the comment is a marker: it counts as given only if parsing went on past
        // the comment.
        EXPECT_EQ(Parse(params, CommandLine({"-comment", c.value, "-r"})), c.accepted ? 0 : 1)
            << c.stored.size();
        // The value is stored before its length is judged, so a refused comment is found here too.
        // Code that uses the values must go by the parser's result, not by the field being filled.
        EXPECT_EQ(params.Values().comment, c.stored);
        EXPECT_EQ(console.Take(),
                  c.accepted ? "" : "Invalid -comment value. " + CommentRefusal(c.stored) + "\n");
        EXPECT_EQ(params.IsGiven(kParamRecursive), c.accepted ? 1 : 0);
    }
}

TEST(Parser, DefaultsAndGivenFlags) {
    StringConsole console;
    CCmdLineParams params(console.Io());
    const CmdLineValues& v = params.Values();
    // The defaults have to be read before the parse below, whose -del changes localFileHandling.
    EXPECT_EQ(v.localTimeMode, "Current");
    EXPECT_EQ(v.endOfLine, "Windows");
    EXPECT_EQ(v.fileType, "AutoDetect");
    EXPECT_EQ(v.writableHandling, "SkipWritableFile");
    EXPECT_EQ(v.deletedCopyHandling, "PurgeDeletedCopy");
    EXPECT_EQ(v.unchangedHandling, "UndoCheckinUnchangedFile");
    EXPECT_EQ(v.localFileHandling, "ReplaceLocalFile");
    EXPECT_EQ(v.proxyType, "None");
    EXPECT_EQ(v.readOnly, 1);

    // -del stands for both its entries; -h and -? set "help" and may repeat, as may -cmdfile.
    ASSERT_EQ(
        Parse(params, CommandLine({"-del", "-h", "-?", "-H", "-cmdfile", "a", "-CMDFILE", "b"})), 0)
        << console.Take();
    EXPECT_EQ(params.IsGiven(kParamDel), 1);
    EXPECT_EQ(params.IsGiven(kParamDelete), 1);
    EXPECT_EQ(params.IsGiven(kParamHelp), 1);
    // -cmdfile is the exception among the parameters with a value: it may be repeated, and the
    // last one wins.
    EXPECT_EQ(params.GetCommandFile(), "b");
    // Three, not seven: -del marks two entries, the three spellings of help share one, and
    // -cmdfile is not counted among the given parameters.
    EXPECT_EQ(params.GivenParameters().count(), 3u);
}

// After any other command "-bogus" would be refused as unknown and the final "-prj" for its
// missing value. Here parsing ends at the command name, which is stored as typed.
TEST(Parser, AboutReadsNothingAfterItsName) {
    StringConsole console;
    CCmdLineParams params(console.Io());
    EXPECT_EQ(Parse(params, {"QSTVCmd", "about", "-bogus", "-prj"}), 0);
    EXPECT_EQ(params.Values().command, "about");
    EXPECT_EQ(params.GivenParameters().count(), 0u);
    EXPECT_EQ(console.Take(), "");
}

// Parsing stops at the first error and undoes nothing, so a caller that goes on after a failure
// must call Reset first.
TEST(Parser, ValuesBeforeAnErrorStayUntilTheReset) {
    StringConsole console;
    CCmdLineParams params(console.Io());
    EXPECT_EQ(Parse(params, CommandLine({"-comment", "c", "-port", "0", "-r"})), 1);
    EXPECT_EQ(params.Values().comment, "c");
    // The port is marked as given although its value 0 is out of range: the mark is set before the
    // range is checked. The -r after it is never reached.
    EXPECT_EQ(params.IsGiven(kParamPort), 1);
    EXPECT_EQ(params.IsGiven(kParamRecursive), 0);
    // Interactive mode is off here, so the Reset clears everything.
    params.Reset();
    EXPECT_EQ(params.Values().comment, "");
    EXPECT_EQ(params.Values().port, "");
    EXPECT_EQ(params.GivenParameters().count(), 0u);
}

TEST(Parser, ResetKeepsTheConnectionOfInteractiveMode) {
    // Holds every value that outlives a Reset in interactive mode, each different from its
    // default, so that a kept value cannot be mistaken for a cleared one.
    const std::vector<std::string> connection = {
        "QSTVCmd", "Interactive", "-server", "host",     "-port",     "1",        "-ptype",
        "HTTP",    "-pserver",    "proxy",   "-pport",   "8080",      "-puser",   "pu",
        "-ppwd",   "pp",          "-alias",  "Main",     "-username", "bob",      "-pwd",
        "secret",  "-tempdir",    "/tmp/t",  "-zoneoff", "5",         "-cmdfile", "cmds"};
    for (const int interactive : {0, 1}) {
        StringConsole console;
        CCmdLineParams params(console.Io());
        ASSERT_EQ(Parse(params, connection), 0) << console.Take();
        // Set after the parse, because the list above starts with the program name, and before the
        // Reset, because the mode at that moment decides what is kept.
        params.SetInteractive(interactive);
        params.Reset();
        const CmdLineValues& v = params.Values();
        const bool kept = interactive == 1;
        EXPECT_EQ(v.server, kept ? "host" : "");
        EXPECT_EQ(v.port, kept ? "1" : "");
        // Clearing means going back to the default, which for the proxy type is "None" and not an
        // empty text.
        EXPECT_EQ(v.proxyType, kept ? "HTTP" : "None");
        EXPECT_EQ(v.proxyServer, kept ? "proxy" : "");
        EXPECT_EQ(v.proxyPort, kept ? "8080" : "");
        EXPECT_EQ(v.proxyUser, kept ? "pu" : "");
        EXPECT_EQ(v.proxyPassword, kept ? "pp" : "");
        EXPECT_EQ(v.alias, kept ? "Main" : "");
        EXPECT_EQ(v.userName, kept ? "bob" : "");
        EXPECT_EQ(v.password, kept ? "secret" : "");
        EXPECT_EQ(v.tempFolder, kept ? "/tmp/t" : "");
        EXPECT_EQ(v.zoneOffset, kept ? 5 : 0);
        // Every command gives its own -zoneoff again; the text goes either way.
        EXPECT_EQ(v.zoneOffsetText, "");
        // The marks go in both modes. If they stayed, a prompt line repeating a parameter of the
        // connect would be refused as a duplicate.
        EXPECT_EQ(params.GivenParameters().count(), 0u);
        // The command file survives either way, as it is no part of the values that Reset clears.
        EXPECT_EQ(params.GetCommandFile(), "cmds");
    }

    // A prompt line that gives them anyway (the dispatcher refuses it) leaves nothing behind.
    StringConsole console;
    CCmdLineParams params(console.Io());
    ASSERT_EQ(Parse(params, connection), 0);
    params.SetInteractive(1);
    params.Reset();
    ASSERT_EQ(Parse(params, {"Dir", "-server", "other", "-pwd", "x", "-tempdir", "/else",
                             "-zoneoff", "-2"}),
              0);
    // The line's own values are in force until the next Reset.
    EXPECT_EQ(params.Values().server, "other");
    params.Reset();
    // Reset puts back the values of the connect and does not merely leave the fields alone;
    // otherwise "other" would still be here, and every later command would use it.
    EXPECT_EQ(params.Values().server, "host");
    EXPECT_EQ(params.Values().password, "secret");
    EXPECT_EQ(params.Values().tempFolder, "/tmp/t");
    EXPECT_EQ(params.Values().zoneOffset, 5);
}

// In interactive mode the first word is the command. Outside it the first word is the program name
// and the command is the second.
TEST(Parser, AtThePromptTheCommandComesFirst) {
    StringConsole console;
    CCmdLineParams params(console.Io());
    params.SetInteractive(1);
    ASSERT_EQ(Parse(params, {"Dir", "-prj", "$/A"}), 0);
    EXPECT_EQ(params.Values().command, "Dir");
    EXPECT_EQ(params.Values().project, "$/A");

    // A lone help word prints the command list and returns 1, the same result as a refusal, so a
    // caller cannot tell the two by the number alone.
    for (const char* word : {"h", "?", "H"}) {
        params.Reset();
        EXPECT_EQ(Parse(params, {word}), 1);
        // Take also empties the console, so each word's output is compared on its own.
        EXPECT_EQ(console.Take(), test::ReadGolden("commands-interactive.txt")) << word;
    }
    // Only alone: with parameters "h" is a command name like any other.
    params.Reset();
    EXPECT_EQ(Parse(params, {"h", "-r"}), 0);
    EXPECT_EQ(params.Values().command, "h");
}

// The rules work step by step: no step may be empty or begin with a dot, and blanks around the
// whole path are ignored. A closing dot is refused only in the last step, so "$/a../b" is valid
// and "$/a." is not. One slash at the end is allowed, and "$" may stand only at the start.
TEST(Validators, ProjectPath) {
    struct Case {
        const char* path;
        bool valid;
    };
    const Case cases[] = {
        {"$/", true},      {"$/a/b", true},   {"$/a/", true},    {" $/a ", true},
        {"$/a../b", true}, {"$/a b", true},   {"$", false},      {"", false},
        {"a/b", false},    {"$a", false},     {"$//a", false},   {"$/a//b", false},
        {"$/.a", false},   {"$/a/..", false}, {"$/a.", false},   {"$/a/b.", false},
        {"$/a\\b", false}, {"$/a:b", false},  {"$/a;b", false},  {"$/a*", false},
        {"$/a?", false},   {"$/a<b", false},  {"$/a>b", false},  {"$/a|b", false},
        {"$/a%b", false},  {"$/a$b", false},  {"$/a\"b", false},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(ValidateProjectPath(c.path, message), c.valid ? 1 : 0) << c.path;
        if (!c.valid) {
            // The message names the path without its outer blanks, so the expected text is trimmed
            // the same way. The empty path works too: find_last_not_of returns npos, adding 1
            // wraps it to 0, and erase(0) on an empty string does nothing.
            std::string trimmed = c.path;
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            trimmed.erase(trimmed.find_last_not_of(' ') + 1);
            EXPECT_EQ(message, "Invalid project name: " + trimmed);
        }
    }
}

// Runs both validators over the same names to show where they part: ".gitignore" is a valid file
// name but no project name, while a name with a tab or an escape passes as a project and not as a
// file.
TEST(Validators, NewProjectAndFileNames) {
    struct Case {
        const char* name;
        const char* projectMessage;  // empty: valid
        const char* fileMessage;
    };
    // The complete message for a forbidden character in a file name. Unlike the other refusals it
    // does not repeat the name.
    const char* kCharacter = "Invalid character:\\ / : ; * ? \" < > |";
    // Blanks around a name are dropped first, so "  " counts as empty. For files there are three
    // answers: nothing usable or a control character gives the bare message, a bad start or end
    // gives the message with the name, and a forbidden character gives the list.
    const Case cases[] = {
        {"Proj", "", ""},
        {" Proj ", "", ""},
        {"a..", "", ""},
        {"a%b", "", ""},
        {".gitignore", "Invalid project name: .gitignore", ""},
        {"", "Invalid project name: ", "Invalid file name."},
        {"  ", "Invalid project name: ", "Invalid file name."},
        {".", "Invalid project name: .", "Invalid file name."},
        {"..x", "Invalid project name: ..x", "Invalid file name: ..x"},
        {"$x", "Invalid project name: $x", "Invalid file name: $x"},
        {"x.", "Invalid project name: x.", "Invalid file name: x."},
        {"a/b", "Invalid project name: a/b", kCharacter},
        {"a:b", "Invalid project name: a:b", kCharacter},
        {"a\"b", "Invalid project name: a\"b", kCharacter},
        {"a|b", "Invalid project name: a|b", kCharacter},
        // A control character would end up in a local path and on the terminal.
        {"a\tb", "", "Invalid file name."},
        {"a\x1b[2Jb", "", "Invalid file name."},
    };
    for (const Case& c : cases) {
        std::string message;
        const bool projectValid = *c.projectMessage == '\0';
        EXPECT_EQ(ValidateNewProjectName(c.name, message), projectValid ? 1 : 0) << c.name;
        if (!projectValid) {
            EXPECT_EQ(message, c.projectMessage);
        }
        // Emptied so that text left by the project check cannot pass for the file check's message.
        message.clear();
        const bool fileValid = *c.fileMessage == '\0';
        EXPECT_EQ(ValidateFileName(c.name, message), fileValid ? 1 : 0) << c.name;
        if (!fileValid) {
            EXPECT_EQ(message, c.fileMessage);
        }
    }
}

// The words are matched whole and in any case: "CHECKIN" is valid, "check in" is not.
TEST(Validators, TimeOption) {
    for (const char* mode : {"Modi", "modi", "checkin", "CHECKIN", "Current", "current"}) {
        StringConsole console;
        CCmdLineParams params(console.Io());
        EXPECT_EQ(Parse(params, CommandLine({"-time", mode})), 0) << mode;
        EXPECT_EQ(params.ValidateTimeOption(), 1);
    }
    for (const char* mode : {"", "Modified", "check in", "now"}) {
        StringConsole console;
        CCmdLineParams params(console.Io());
        EXPECT_EQ(Parse(params, CommandLine({"-time", mode})), 1) << mode;
        // The refused word has replaced the default "Current", which would have been valid. The
        // validator therefore still reports 0 when it is called after the failed parse.
        EXPECT_EQ(params.ValidateTimeOption(), 0);
    }
}

}  // namespace
}  // namespace qst
