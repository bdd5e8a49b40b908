// The external diff and merge tool: which program is chosen, its argument templates, the
// shell-less argument vector, and the merge run that replaces the working file only after
// a clean exit with a written result. The tool is the argument recorder or the real
// Seamwright.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/StatusCodes.h"
#include "platform/RegistryStore.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/common/ToolSettings.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

// An empty folder is stored as empty text, which the tests use for "not set". The value outlives
// the test that wrote it, so tests that depend on it set it themselves. A failed ASSERT here
// leaves just this helper, and the calling test goes on.
void SetExplorerInstallPath(const std::string& folder) {
    const platform::CRegistryStore machine =
        platform::CRegistryStore::ForHive(platform::RegistryHive::localMachine);
    std::string error;
    ASSERT_EQ(machine.SetValue(kInstallPathKey, kExplorerInstallPathValue,
                               platform::RegistryValue::Text(folder), error),
              0)
        << error;
}

// Starts from the loaded settings, so values not set here are written back as they were. The two
// templates stored here differ from Seamwright's own, which lets a test see from the result which
// source was used.
void SaveSettings(const std::string& compareTool, int ignoreEol = 0, int ignoreCase = 0,
                  int showIdentical = 0) {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    settings.SetCompareTool(compareTool);
    settings.SetIgnoreEOL(ignoreEol);
    settings.SetIgnoreCase(ignoreCase);
    settings.SetShowIdenticalFiles(showIdentical);
    settings.SetDiffFileArguments("--diff %FIRST_FILE% %SECOND_FILE%");
    settings.SetMergeThreeFileArguments("--merge %BASE_FILE% %RESULT_FILE%");
    ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
}

// Puts the argument recorder into the folder under the name.
std::string InstallRecorder(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    // An existing file of that name is replaced, and the permissions set next include the execute
    // right the launcher needs.
    fs::copy_file(QST_ARGV_RECORDER, path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

std::vector<std::string> RecordedRuns(const std::string& record) {
    std::vector<std::string> lines;
    std::string text = test::ReadFile(record);
    std::size_t start = 0;
    // Takes the text up to each newline and drops whatever follows the last one: "a\nb\n" gives
    // two lines, "a\nb" gives just "a". Two newlines in a row give an empty string, so the
    // positions of later lines still hold.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(ToolLaunch, ChoosesTheConfiguredToolOrSeamwright) {
    test::TempDir folder;
    const std::string seamwright = InstallRecorder(folder.Path(), "Seamwright");
    const std::string capitals = InstallRecorder(folder.Path(), "SEAMWRIGHT.EXE");
    const std::string other = InstallRecorder(folder.Path(), "meld");
    struct Case {
        const char* what;
        std::string installPath;  // empty: not set
        std::string compareTool;
        std::string path;
        int isOwnTool;
    };
    // The flag is 1 for Seamwright even when no path was found, so an empty path with 1 means "own
    // tool, not installed". A configured path that does not exist is handed back unchanged with 0,
    // although its last part is Seamwright. The capitals row shows that the program's name is
    // matched without regard to case, and that blanks and a final slash around the configured path
    // are dropped.
    const Case cases[] = {
        {"nothing configured, nothing installed", "", "", "", 1},
        {"Seamwright in the install folder", folder.Path(), "", seamwright, 1},
        {"install folder with a trailing slash", folder.Path() + "//", "", seamwright, 1},
        {"install folder without Seamwright", folder.Path() + "/none", "", "", 1},
        {"configured Seamwright.exe in capitals", "", "  " + capitals + "/ ", capitals, 1},
        {"configured path that does not exist", "", "/no/such/Seamwright", "/no/such/Seamwright",
         0},
        {"configured other tool", folder.Path(), other, other, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetExplorerInstallPath(c.installPath);
        SaveSettings(c.compareTool);
        // Neither starting value is expected by a row, so the call must write both outputs, the
        // path even when its result is empty.
        std::string path = "left over";
        int isOwnTool = -1;
        EXPECT_EQ(GetExternalDiffToolPath(path, &isOwnTool), c.path);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(isOwnTool, c.isOwnTool);
        EXPECT_EQ(GetExternalDiffToolPath(path), c.path) << "isOwnTool may be left out";
    }
}

// An install puts the libraries in <prefix>/lib and the programs in <prefix>/bin, and
// writes no "ExplorerInstallPath": the plug-ins still find Seamwright and the explorer.
TEST(ToolLaunch, FindsTheInstalledProgramsFromTheLibrarysFolder) {
    // Three separate layouts: prefix has lib and bin side by side, configured stands for the
    // folder the machine's value names, and flat holds the program next to the library. As their
    // paths differ, the returned path tells which rule found the program.
    test::TempDir prefix;
    test::TempDir configured;
    test::TempDir flat;
    fs::create_directories(prefix.Path() + "/lib");
    fs::create_directories(prefix.Path() + "/bin");
    const std::string installed = InstallRecorder(prefix.Path() + "/bin", "Seamwright");
    InstallRecorder(prefix.Path() + "/bin", "QuillstoneExplorer");
    const std::string chosen = InstallRecorder(configured.Path(), "Seamwright");
    const std::string besideLibrary = InstallRecorder(flat.Path(), "Seamwright");
    struct Case {
        const char* what;
        std::string libraryPath;
        std::string installPath;
        std::string seamwright;
    };
    // The order of the search: the machine's value wins if its folder holds the program; otherwise
    // the library's path leads from <prefix>/lib to <prefix>/bin, or to the library's own folder.
    // A value naming a folder without the program does not end the search, and with neither source
    // the result is empty.
    const Case cases[] = {
        {"installed prefix", prefix.Path() + "/lib/QSTVSCC.so", "", installed},
        {"the machine's value comes first", prefix.Path() + "/lib/QSTVSCC.so", configured.Path(),
         chosen},
        {"a value naming an empty folder", prefix.Path() + "/lib/QSTVSCC.so", "/no/such",
         installed},
        {"programs beside the library", flat.Path() + "/QSTMXSCC.so", "", besideLibrary},
        {"no library path, no value", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPluginLibraryPath(c.libraryPath);
        SetExplorerInstallPath(c.installPath);
        EXPECT_EQ(FindMergeTool(), c.seamwright);
    }
    // The loop's last row cleared the library path, so it is set again; with the machine's value
    // empty, it is the one source left for the two lookups.
    SetPluginLibraryPath(prefix.Path() + "/lib/QSTVSCC.so");
    SetExplorerInstallPath("");
    EXPECT_EQ(FindExplorerInstallFile("QuillstoneExplorer"),
              prefix.Path() + "/bin/QuillstoneExplorer");
    // A file that is in none of the searched folders gives an empty string, not the path where it
    // would have been.
    EXPECT_EQ(FindExplorerInstallFile("QSTVHelp.chm"), "");
    // The library path is shared by the whole process. It is cleared so that later tests do not
    // search this test's temporary folders.
    SetPluginLibraryPath("");
}

TEST(ToolLaunch, TemplatesAreSeamwrightsOrTheSettings) {
    SetExplorerInstallPath("");
    // An empty compare tool stands for Seamwright, so the built-in templates are expected and the
    // ones SaveSettings stores are passed over.
    SaveSettings("");
    EXPECT_EQ(BuildDiffToolArguments(),
              "-Diff \"%FIRST_FILE%\" \"%SECOND_FILE%\" -LeftLabel \"%FIRST_LABEL%\" "
              "-RightLabel \"%SECOND_LABEL%\"");
    EXPECT_EQ(BuildMergeToolArguments(),
              "-Merge \"%BASE_FILE%\" \"%THEIRS_FILE%\" \"%YOURS_FILE%\" \"%RESULT_FILE%\" "
              "-LeftLabel \"%FIRST_LABEL%\" -RightLabel \"%SECOND_LABEL%\"");

    // The switches follow the labels in a fixed order. The merge template then ends in a blank and
    // the diff template does not; the comparison is exact, so that blank counts.
    SaveSettings("", 1, 1, 1);
    EXPECT_EQ(BuildDiffToolArguments(),
              "-Diff \"%FIRST_FILE%\" \"%SECOND_FILE%\" -LeftLabel \"%FIRST_LABEL%\" "
              "-RightLabel \"%SECOND_LABEL%\" -IgnoreEOL -IgnoreCase -ShowIdenticalFiles");
    EXPECT_EQ(BuildMergeToolArguments(),
              "-Merge \"%BASE_FILE%\" \"%THEIRS_FILE%\" \"%YOURS_FILE%\" \"%RESULT_FILE%\" "
              "-LeftLabel \"%FIRST_LABEL%\" -RightLabel \"%SECOND_LABEL%\" -IgnoreEOL "
              "-IgnoreCase -ShowIdenticalFiles ");

    // A tool of the user's own takes the user's templates, switches or not.
    SaveSettings("/usr/bin/meld", 1, 1, 1);
    EXPECT_EQ(BuildDiffToolArguments(), "--diff %FIRST_FILE% %SECOND_FILE%");
    EXPECT_EQ(BuildMergeToolArguments(), "--merge %BASE_FILE% %RESULT_FILE%");
}

TEST(ToolLaunch, PlaceholdersAreReplacedInsideTheirOwnWords) {
    // Quotes, a semicolon, blanks and a command substitution in one name. The template is cut into
    // words first and the placeholders are filled in afterwards, so the name arrives as a single
    // argument with its characters unchanged. "/w/b c" stays whole for the same reason, though its
    // placeholder has no quotes.
    const std::string hostile = "/w/my \"file\"; rm -rf ~ $(x).txt";
    EXPECT_EQ(ExpandDiffToolPlaceholders("-Diff \"%FIRST_FILE%\" %SECOND_FILE% -L %FIRST_LABEL%",
                                         hostile, "/w/b c", "File : a b", "unused"),
              (std::vector<std::string>{"-Diff", hostile, "/w/b c", "-L", "File : a b"}));
    // Exact case only; a replacement that holds a placeholder is not expanded again; a
    // placeholder inside a longer word is replaced there.
    EXPECT_EQ(ExpandToolPlaceholders("%base_file% %BASE_FILE% --out=%RESULT_FILE% %YOURS_FILE%",
                                     "%YOURS_FILE%", "t", "y", "/r", "", ""),
              (std::vector<std::string>{"%base_file%", "%YOURS_FILE%", "--out=/r", "y"}));
    // Two blanks in a row make no empty argument, and the quotes that hold "b c" together are
    // removed from the word.
    EXPECT_EQ(ExpandToolPlaceholders("-a  \"b c\"", "x", "x", "x", "x", "x", "x"),
              (std::vector<std::string>{"-a", "b c"}));
}

// A merge run with the recorder as the tool.
class MergeRun : public testing::Test {
protected:
    void SetUp() override {
        m_tool = InstallRecorder(m_folder.Path(), "mergetool");
        m_base = m_folder.WriteFile("base.txt", "base\n");
        m_theirs = m_folder.WriteFile("theirs.txt", "theirs\n");
        // The working file gets a folder to itself, so a test can list that folder and see at once
        // whether a run left something behind.
        m_work = m_folder.Path() + "/work";
        fs::create_directory(m_work);
        m_yours = m_work + "/my file.txt";
        // The unnamed stream is destroyed at the end of this statement, which writes the text out
        // before the permissions are changed.
        std::ofstream(m_yours) << "yours\n";
        // Set outright so that the mode does not depend on the umask; 0640 is the value the
        // replacement must keep.
        chmod(m_yours.c_str(), 0640);
        // The recorder takes its instructions from the environment it inherits. These variables
        // outlast a test, so those that ask for a result or an exit code are cleared before the
        // next one starts.
        setenv("QST_ARGV_RECORD", (m_folder.Path() + "/record").c_str(), 1);
        unsetenv("QST_ARGV_RESULT_ARG");
        unsetenv("QST_ARGV_RESULT_TEXT");
        unsetenv("QST_ARGV_RESULT_FROM");
        unsetenv("QST_ARGV_EXIT");
    }

    // m_yours is passed twice, as the user's side of the merge and as the file to be replaced. The
    // first label is left empty on purpose, while the second is given, so one run covers both
    // kinds of label.
    int Run(const std::string& program, std::string& message) {
        return RunMergeToolProcess(program,
                                   "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE% "
                                   "%FIRST_LABEL% %SECOND_LABEL%",
                                   m_base, m_theirs, m_yours, m_yours, message, "", "Mine");
    }
    std::vector<std::string> WorkFolder() const {
        std::vector<std::string> names;
        // Lists one level only, which is enough: a temporary folder left behind would show up
        // under its own name.
        for (const auto& entry : fs::directory_iterator(m_work)) {
            names.push_back(entry.path().filename());
        }
        return names;
    }

    test::TempDir m_folder;
    std::string m_tool;
    std::string m_base;
    std::string m_theirs;
    std::string m_work;
    std::string m_yours;
};

TEST_F(MergeRun, ReplacesTheWorkingFileOnlyAfterACleanExitWithAResult) {
    // The result file is the fourth word of the template in Run, so the recorder writes its text
    // to the argument numbered 4.
    setenv("QST_ARGV_RESULT_ARG", "4", 1);
    setenv("QST_ARGV_RESULT_TEXT", "merged\n", 1);
    std::string message = "before";
    ASSERT_EQ(Run(m_tool, message), kStatusSuccess) << message;
    EXPECT_EQ(test::ReadFile(m_yours), "merged\n");
    struct stat info {};
    ASSERT_EQ(stat(m_yours.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the working file keeps its permissions";
    EXPECT_EQ(WorkFolder(), std::vector<std::string>{"my file.txt"}) << "no temporary left";

    // The tool wrote a separate result, not the working file; empty labels became paths.
    const std::vector<std::string> run = RecordedRuns(m_folder.Path() + "/record");
    // The six words of the template are found at indexes 1 to 6, in template order. An argument
    // split at the blank in "my file.txt" would shift them and change the count.
    ASSERT_EQ(run.size(), 8u);
    EXPECT_EQ(run[1], m_base);
    EXPECT_EQ(run[2], m_theirs);
    EXPECT_EQ(run[3], m_yours);
    EXPECT_NE(run[4], m_yours);
    EXPECT_EQ(fs::path(run[4]).filename(), "my file.txt");
    // The result lies in a folder of its own directly inside the working folder, as
    // work/<folder>/my file.txt, so two steps up lead back to m_work.
    EXPECT_EQ(fs::path(run[4]).parent_path().parent_path(), m_work) << "same file system";
    EXPECT_EQ(run[5], m_theirs);
    EXPECT_EQ(run[6], "Mine");
}

TEST_F(MergeRun, FailuresLeaveTheWorkingFileAlone) {
    struct Case {
        const char* what;
        const char* exitCode;
        bool writesResult;
        int status;
        std::string message;
    };
    // A result counts only together with exit code 0: the first row writes one and exits with 1,
    // and it is thrown away. Exit code 0 without a result is an error of its own, with a different
    // status and a message that names the working file.
    const Case cases[] = {
        {"aborted after writing a result", "1", true, kStatusMergeFailed, kTextMergeFailed},
        {"conflicts reported by the exit code", "2", false, kStatusMergeFailed, kTextMergeFailed},
        {"clean exit without a result", "0", false, kStatusLocalFileMissing,
         "Can not save merged file at " + m_yours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("QST_ARGV_EXIT", c.exitCode, 1);
        if (c.writesResult) {
            setenv("QST_ARGV_RESULT_ARG", "4", 1);
            setenv("QST_ARGV_RESULT_TEXT", "half merged\n", 1);
        } else {
            // The first row's setting is still in the environment, and without this the later rows
            // would write a result as well.
            unsetenv("QST_ARGV_RESULT_ARG");
        }
        std::string message;
        EXPECT_EQ(Run(m_tool, message), c.status);
        EXPECT_EQ(message, c.message);
        // The rows share one working file, so this also confirms the starting text for the next
        // row.
        EXPECT_EQ(test::ReadFile(m_yours), "yours\n");
        EXPECT_EQ(WorkFolder(), std::vector<std::string>{"my file.txt"});
    }
}

TEST_F(MergeRun, RefusesAMissingOrOverlongProgram) {
    std::string message;
    const std::string missing = m_folder.Path() + "/none";
    EXPECT_EQ(Run(missing, message), kStatusLocalFileMissing);
    EXPECT_EQ(message, "Merge tool " + missing + " not found");
    // A slash and 259 letters make 260 characters. No such file exists either, yet the message is
    // about the length, so the length is judged before the file is looked for.
    const std::string overlong = "/" + std::string(259, 'x');
    EXPECT_EQ(Run(overlong, message), kStatusLocalPathTooLong);
    EXPECT_EQ(message, "The length of the local file name \"" + overlong + "\" is too long");
    EXPECT_FALSE(fs::exists(m_folder.Path() + "/record")) << "nothing was started";
    EXPECT_EQ(test::ReadFile(m_yours), "yours\n");
}

// A tool is checked as a file before it starts, so a bare name means the file in the
// current folder and is never looked up on PATH, where another program could answer.
TEST(ToolLaunch, ABareToolNameIsNeverLookedUpOnPath) {
    // Both conditions are needed for the test to mean something: a program called true is
    // installed, and the current folder has no file of that name that could rightly be started.
    ASSERT_TRUE(fs::exists("/bin/true") || fs::exists("/usr/bin/true"));
    ASSERT_FALSE(fs::exists("true"));
    int exitCode = -1;
    EXPECT_NE(RunToolAndWait("true", {}, exitCode), 0);
    EXPECT_NE(StartToolDetached("true", {}), 0);
    // The same program by its full path does start, so the refusals above come from the bare name.
    // exitCode began as -1, so the 0 must have been written by the call.
    EXPECT_EQ(RunToolAndWait("/bin/true", {}, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(MergeRun, RealSeamwrightMergesCleanChangesAndRefusesConflicts) {
    // Their side changes the first line and the user's side the last, with three untouched lines
    // between, so both changes fit into one result.
    const std::string base = m_folder.WriteFile("b.txt", "one\ntwo\nthree\nfour\nfive\n");
    const std::string theirs = m_folder.WriteFile("t.txt", "ONE\ntwo\nthree\nfour\nfive\n");
    std::ofstream(m_yours, std::ios::trunc) << "one\ntwo\nthree\nfour\nFIVE\n";
    std::string message;
    ASSERT_EQ(RunMergeToolProcess(QST_SEAMWRIGHT, BuildMergeToolArguments(), base, theirs, m_yours,
                                  m_yours, message, "", ""),
              kStatusSuccess)
        << message;
    EXPECT_EQ(test::ReadFile(m_yours), "ONE\ntwo\nthree\nfour\nFIVE\n");

    // Both sides changed the same line: the working file keeps the user's text, without
    // conflict markers.
    const std::string clash = m_folder.WriteFile("c.txt", "ONE\ntwo\nthree\nfour\nfive?\n");
    // The user's file now holds the first merge's result. Line one reads the same on both sides,
    // but line five is "FIVE" here and "five?" there, against "five" in the base.
    EXPECT_EQ(RunMergeToolProcess(QST_SEAMWRIGHT, BuildMergeToolArguments(), base, clash, m_yours,
                                  m_yours, message, "", ""),
              kStatusMergeFailed);
    EXPECT_EQ(test::ReadFile(m_yours), "ONE\ntwo\nthree\nfour\nFIVE\n");
    // A refused merge clears away its temporary result just as a successful one does.
    EXPECT_EQ(WorkFolder(), std::vector<std::string>{"my file.txt"});
}

}  // namespace
}  // namespace qst
