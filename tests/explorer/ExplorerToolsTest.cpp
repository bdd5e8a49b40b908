// The explorer's diff and merge tool: the argument vectors it starts the tool with for given
// settings (golden command lines), the program it chooses, and the merge copies' names.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "explorer/engine/ExplorerTools.h"
#include "tests/engine/ServerFixture.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Both paths hold a space and the second holds double quotes as well, so a builder that filled in
// the placeholders first and split into words afterwards would break them apart or lose the
// quotes.
constexpr char kFirst[] = "/tmp/w/first file.txt";
constexpr char kSecond[] = "/tmp/w/second \"quoted\".txt";

TEST(ExplorerTools, GoldenDiffCommandLines) {
    // The rows fill these fields by position, and the three flags in the middle share one type.
    // Swapping two of them still compiles and only shows up as a wrong expected vector.
    struct Case {
        const char* what;
        std::string tool;
        std::string argumentTemplate;
        bool ignoreEol;
        bool ignoreCase;
        bool showIdentical;
        Args expected;
    };
    // An empty tool means Seamwright, and its rows drop the given template: "ignored" never
    // reaches the expected vector. Seamwright is recognised by the whole file name, ignoring case,
    // an .EXE ending and blanks around the path. Any other tool gets the template alone, even with
    // all three flags true. Quotes in a template group words, so "--right %SECOND_LABEL%" becomes
    // the single argument "--right R label".
    const Case cases[] = {
        {"Seamwright, every switch",
         "",
         "ignored %FIRST_FILE%",
         true,
         true,
         true,
         {"-RightLabel", "R label", "-LeftLabel", "L", "-ShowIdenticalFiles", "-IgnoreCase",
          "-IgnoreEOL", "-diff", kFirst, kSecond}},
        {"Seamwright named in another case, no switch",
         "/opt/tools/seamwright.EXE",
         "",
         false,
         false,
         false,
         {"-RightLabel", "R label", "-LeftLabel", "L", "-diff", kFirst, kSecond}},
        {"Seamwright without extension, one switch",
         "  /opt/tools/Seamwright ",
         "",
         false,
         true,
         false,
         {"-RightLabel", "R label", "-LeftLabel", "L", "-IgnoreCase", "-diff", kFirst, kSecond}},
        {"another tool: its template, placeholders in their words, no switches",
         "/opt/tools/other",
         "%SECOND_FILE% %FIRST_FILE% --left=%FIRST_LABEL% \"--right %SECOND_LABEL%\"",
         true,
         true,
         true,
         {kSecond, kFirst, "--left=L", "--right R label"}},
        {"a placeholder in another case stays as written",
         "/opt/tools/other",
         "%first_file% %SECOND_FILE%",
         false,
         false,
         false,
         {"%first_file%", kSecond}},
        {"a template without placeholders is passed on", "/opt/tools/other", "-x", false, false,
         false, Args{"-x"}},
        {"a tool whose name only ends like Seamwright's",
         "/opt/tools/MySeamwright",
         "%FIRST_FILE%",
         false,
         false,
         false,
         {kFirst}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "L" is the first label and "R label" the second; Seamwright receives them as -LeftLabel
        // and -RightLabel, with the right one leading the vector.
        EXPECT_EQ(BuildDiffCommandLine(c.tool, c.argumentTemplate, c.ignoreEol, c.ignoreCase,
                                       c.showIdentical, kFirst, kSecond, "L", "R label"),
                  c.expected);
    }
}

TEST(ExplorerTools, GoldenMergeCommandLines) {
    // The tool takes these four by position after -Merge: base, theirs, yours, result. They close
    // the vector, behind the switches.
    const Args files = {"-Merge", "/t/base", "/t/theirs", "/w/a b.txt", "/w/result"};
    // The left label describes the server's version and the right one the local file, matching the
    // first and second label passed in the call below.
    const Args labels = {"-RightLabel", "File : /w/a b.txt", "-LeftLabel",
                         "File : $/P/a b.txt Version : 7"};
    // Strings the parts together in the order given. The comparison is element by element, so the
    // order of the parts is part of what each row checks.
    const auto join = [](std::vector<Args> parts) {
        Args all;
        for (const Args& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // There is no field for ignoring case; the call below passes a fixed false for it.
    struct Case {
        const char* what;
        std::string tool;
        bool ignoreEol;
        bool showIdentical;
        MergeMode mergeMode;
        Args expected;
    };
    // The mode decides the leading switch: -VisualMerge, -ManualMerge, or none for
    // visualOnConflict. The last row shows that another tool gets neither mode nor switches, and
    // that an unquoted %FIRST_LABEL% stays one argument although its value contains spaces.
    const Case cases[] = {
        {"visual merge", "", false, false, MergeMode::visual,
         join({{"-VisualMerge"}, labels, files})},
        {"manual merge with switches", "/x/SEAMWRIGHT", true, true, MergeMode::manual,
         join({{"-ManualMerge"}, labels, {"-ShowIdenticalFiles", "-IgnoreEOL"}, files})},
        {"Seamwright decides when to show itself", "", false, false, MergeMode::visualOnConflict,
         join({labels, files})},
        {"another tool takes the template",
         "/x/merger",
         true,
         true,
         MergeMode::visual,
         {"/t/base", "/t/theirs", "/w/a b.txt", "--out=/w/result", "File : $/P/a b.txt Version : 7",
          "File : /w/a b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row is handed this template, but only the row with another tool uses it.
        EXPECT_EQ(BuildMergeCommandLine(c.tool,
                                        "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% "
                                        "--out=%RESULT_FILE% %FIRST_LABEL% %SECOND_LABEL%",
                                        c.ignoreEol, false, c.showIdentical, "/t/base", "/t/theirs",
                                        "/w/a b.txt", "/w/result", "File : $/P/a b.txt Version : 7",
                                        "File : /w/a b.txt", c.mergeMode),
                  c.expected);
    }
}

// The program and templates follow the settings as they are at each call; without a
// configured tool it is Seamwright beside this program.
TEST(ExplorerTools, TheToolFollowsTheSettingsOfTheMoment) {
    test::CPrivateDataFolders folders;
    // On Linux /proc/self/exe links to the running binary, so the expected path lies in the test
    // program's own folder.
    const std::string beside = fs::read_symlink("/proc/self/exe").parent_path() / "Seamwright";
    EXPECT_EQ(GetMergeToolPath(), beside);

    CExplorerTool tool = LoadExplorerTool();
    EXPECT_EQ(tool.program, beside);
    // No mode switch leads here, the same shape as the visualOnConflict row above. The
    // placeholders are quoted because this is still a template to be split into words.
    EXPECT_EQ(tool.mergeArguments,
              "-RightLabel \"%SECOND_LABEL%\" -LeftLabel \"%FIRST_LABEL%\" -Merge \"%BASE_FILE%\" "
              "\"%THEIRS_FILE%\" \"%YOURS_FILE%\" \"%RESULT_FILE%\"");

    CClientSettings settings;
    std::string message;
    // Starting from the loaded settings means that saving changes only the values set below.
    settings = CClientSettings::Loaded();
    // The blanks and the tab around the path are trimmed, while the space inside "merge tool"
    // stays.
    settings.SetCompareTool("  /opt/merge tool/bin/merger\t");
    settings.SetDiffFileArguments("%FIRST_FILE% %SECOND_FILE%");
    settings.SetMergeThreeFileArguments("-o %RESULT_FILE%");
    // This has no effect while another tool is configured, but it is saved and decides the merge
    // switch once Seamwright is back, at the end of the test.
    settings.SetMergeMode(0);
    // A save returns 1 on success. The test stops otherwise, because the next load would read the
    // old settings.
    ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
    tool = LoadExplorerTool();
    EXPECT_EQ(tool.program, "/opt/merge tool/bin/merger");
    EXPECT_EQ(tool.diffArguments, "%FIRST_FILE% %SECOND_FILE%");
    EXPECT_EQ(tool.mergeArguments, "-o %RESULT_FILE%");

    // Naming Seamwright by its full path brings the built-in templates back, although the custom
    // ones saved above are still in the settings.
    settings.SetCompareTool(beside);
    settings.SetIgnoreCase(1);
    ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
    tool = LoadExplorerTool();
    EXPECT_EQ(tool.program, beside);
    EXPECT_EQ(tool.diffArguments,
              "-RightLabel \"%SECOND_LABEL%\" -LeftLabel \"%FIRST_LABEL%\" -IgnoreCase -diff "
              "\"%FIRST_FILE%\" \"%SECOND_FILE%\"");
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    // The trailing space makes sure the switch is a whole word.
    EXPECT_EQ(tool.mergeArguments.rfind("-VisualMerge ", 0), 0U) << tool.mergeArguments;
}

// Merge copies are new private files with unguessable names, never an existing one.
TEST(ExplorerTools, MergeCopiesAreNewFilesOfTheirOwn) {
    test::TempDir folder;
    const std::string first = MakeMergeTempName(folder.Path(), "CheckinMergeFile1");
    // The same folder with a trailing slash and the same prefix must still give a different name
    // in that folder.
    const std::string second = MakeMergeTempName(folder.Path() + "/", "CheckinMergeFile1");
    // An empty name reports failure, so the paths are checked before they are used.
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder.Path()));
        EXPECT_EQ(fs::path(path).filename().string().rfind("~_~CheckinMergeFile1", 0), 0U);
        struct stat info {};
        // The file already exists, empty, when its name is returned; the caller does not have to
        // create it.
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 0);
        // The mask keeps the permission bits of group and others: 0600 leaves 0 and passes, 0644
        // leaves 044 and fails.
        EXPECT_EQ(info.st_mode & 0077, 0U) << path;
    }
    // A folder that does not exist gives an empty name, and so does an empty folder name.
    EXPECT_EQ(MakeMergeTempName(folder / "missing", "CheckinMergeFile2"), "");
    EXPECT_EQ(MakeMergeTempName("", "CheckinMergeFile2"), "");
}

}  // namespace
}  // namespace qst
