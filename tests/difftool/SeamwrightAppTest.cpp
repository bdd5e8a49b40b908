// Seamwright as the clients start it: the program is spawned with a command line, and its
// exit code, its messages and the files it leaves are checked; the automatic merge is set
// beside GNU diff3 -m. The application object's parsing rules that no run shows yet (they
// feed the windows) are checked on the object itself.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "difftool/app/SeamwrightApp.h"
#include "platform/SystemError.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/difftool/MergeTestSupport.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using test::Lines;
using test::ReadIfExists;
using test::TempDir;

// A run that needs the main window, started without a display (as every test here runs).
const std::string kGuiMessage = std::string("Seamwright: ") + kTextNoDisplay + "\n";
const std::string kNotEnough =
    "Seamwright: Invalid parameters: There are not enough file to operate.\n";
const std::string kIdentical = "Seamwright: The selected files are identical.\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

test::ProgramResult RunSeamwright(const std::vector<std::string>& arguments,
                                  const std::string& folder) {
    std::vector<std::string> argv = {SEAMWRIGHT_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::Spawn(argv, folder);
}

// The files every run of the table may use.
const std::string kBase = Lines({"a", "b", "c", "d", "e"});
const std::string kTheirs = Lines({"a", "B", "c", "d", "e"});
const std::string kYoursClean = Lines({"a", "b", "c", "D", "e"});  // apart from theirs
const std::string kYoursConflict = Lines({"a", "X", "c", "d", "e"});
const std::string kMerged = Lines({"a", "B", "c", "D", "e"});
const std::string kMergedWithMarkers =
    Lines({"a", "<<<<<< Server version", "B", "|||||| Original version", "b", "======", "X",
           ">>>>>> Local version", "c", "d", "e"});

void MakeFixture(const TempDir& dir) {
    dir.WriteFile("base", kBase);
    dir.WriteFile("base2", kBase);
    dir.WriteFile("theirs", kTheirs);
    dir.WriteFile("yours", kYoursClean);
    dir.WriteFile("yours-conflict", kYoursConflict);
    dir.WriteFile("result-old", "old\n");
    dir.WriteFile("blocker", "a file where a folder is wanted\n");
    // A name that begins with a blank, beside the name without it.
    dir.WriteFile(" lead", "L\n");
    dir.WriteFile("lead", "M\n");
    dir.WriteFile("lead2", "L\n");
    ASSERT_EQ(mkdir((dir / "left").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "right").c_str(), 0755), 0);
    dir.WriteFile("left/f.txt", "1\n");
    dir.WriteFile("right/f.txt", "2\n");
    ASSERT_EQ(symlink("left", (dir / "link-to-left").c_str()), 0);
    // Binary content: a NUL byte and line ends a line merge would rewrite.
    dir.WriteFile("bin-base", std::string("\x89PNG\r\n\x1a\n\0\0\rIHDR\n", 16));
    dir.WriteFile("bin-theirs", std::string("\x89PNG\r\n\x1a\n\0\0\rIHDR\nT", 17));
    dir.WriteFile("bin-yours", std::string("Y\x89PNG\r\n\x1a\n\0\0\rIHDR\n", 17));
    // Text for its first megabytes, one NUL after them.
    dir.WriteFile("bin-late", std::string(3 << 20, 'x') + std::string(1, '\0') + "\n");
    // UCS-2 text holds NUL bytes and is text all the same.
    const std::string ucs2{'\xFF', '\xFE', 'a', '\0', '\n', '\0'};
    dir.WriteFile("ucs2", ucs2);
    dir.WriteFile("ucs2-copy", ucs2);
}

constexpr char kIsFolder[] = "<folder>";

struct RunCase {
    const char* name;
    std::vector<std::string> arguments;  // "{d}" stands for the fixture folder
    int exitCode;
    std::string err;  // all of standard error
    // Files (relative to the fixture folder) and their expected bytes; none: no such file.
    std::map<std::string, std::optional<std::string>> files;
};

// Every run the command line can ask for, as the clients see it: exit code, messages and
// the files left behind. Runs run in the fixture folder, so relative paths name its files.
TEST(SeamwrightProgramTest, ExitCodesMessagesAndFiles) {
    const std::string missing = platform::SystemErrorText(ENOENT);
    const std::string exists = platform::SystemErrorText(EEXIST);
    const RunCase cases[] = {
        {"no arguments: the empty main window", {}, 1, kGuiMessage, {}},
        {"one character is no command line", {"x"}, 1, kGuiMessage, {}},
        {"-? ends at once, silently", {"-?"}, 1, "", {}},
        {"-? ends before later paths are read", {"-?", "{d}/missing"}, 1, "", {}},
        {"-? after a path", {"{d}/base", "-?"}, 1, "", {}},
        {"/? is a path on Linux", {"/?"}, 1, kNotEnough, {}},
        {"one path", {"{d}/base"}, 1, kNotEnough, {}},
        {"three-way merge without result path",
         {"-Merge", "base", "theirs", "yours"},
         1,
         kNotEnough,
         {}},
        {"automatic merge writes the result and makes its folders",
         {"-Merge", "{d}/base", "{d}/theirs", "{d}/yours", "{d}/new/deeper/r.txt"},
         0,
         "",
         {{"new/deeper/r.txt", kMerged}}},
        {"relative result path: written in the working folder",
         {"-Merge", "base", "theirs", "yours", "r.txt"},
         0,
         "",
         {{"r.txt", kMerged}}},
        {"switches are found anywhere and ignore case",
         {"base", "theirs", "-mERGE", "yours", "r.txt"},
         0,
         "",
         {{"r.txt", kMerged}}},
        {"automatic merge with a conflict needs the window: nothing written",
         {"-Merge", "base", "theirs", "yours-conflict", "r.txt"},
         1,
         kGuiMessage,
         {{"r.txt", std::nullopt}}},
        {"manual merge writes the conflict with markers",
         {"-Merge", "base", "theirs", "yours-conflict", "r.txt", "-ManualMerge"},
         0,
         "",
         {{"r.txt", kMergedWithMarkers}}},
        {"visual merge needs the window even without conflicts",
         {"-Merge", "-VisualMerge", "base", "theirs", "yours", "r.txt"},
         1,
         kGuiMessage,
         {{"r.txt", std::nullopt}}},
        {"the last of -ManualMerge and -VisualMerge wins (visual)",
         {"-Merge", "-ManualMerge", "-VisualMerge", "base", "theirs", "yours-conflict", "r.txt"},
         1,
         kGuiMessage,
         {{"r.txt", std::nullopt}}},
        {"the last of -VisualMerge and -ManualMerge wins (manual)",
         {"-Merge", "-VisualMerge", "-manualmerge", "base", "theirs", "yours-conflict", "r.txt"},
         0,
         "",
         {{"r.txt", kMergedWithMarkers}}},
        {"the result may be yours itself, as a check-in merge passes it",
         {"-Merge", "base", "theirs", "yours", "yours"},
         0,
         "",
         {{"yours", kMerged}}},
        {"base equal to theirs: yours is the result",
         {"-Merge", "base", "base2", "yours-conflict", "r.txt"},
         0,
         "",
         {{"r.txt", kYoursConflict}}},
        {"missing input: the old result stays",
         {"-Merge", "{d}/base", "{d}/missing", "{d}/yours", "{d}/result-old"},
         1,
         "Seamwright: \"{d}/missing\" " + missing + "\n",
         {{"result-old", "old\n"}}},
        {"result folder blocked by a file",
         {"-Merge", "base", "theirs", "yours", "{d}/blocker/r.txt"},
         1,
         "Seamwright: Failed to create '{d}/blocker'. " + exists + "\n",
         {}},
        {"a folder given as an input is said to be one, the old result stays",
         {"-Merge", "base", "left", "yours", "result-old"},
         1,
         "Seamwright: \"left\" is a folder, not a file.\n",
         {{"result-old", "old\n"}}},
        {"a folder given as the result is said to be one",
         {"-Merge", "base", "theirs", "yours", "left"},
         1,
         "Seamwright: \"left\" is a folder, not a file.\n",
         {{"left", kIsFolder}}},
        {"a folder given as the result of a shortcut is said to be one",
         {"-Merge", "base", "base2", "yours", "left"},
         1,
         "Seamwright: \"left\" is a folder, not a file.\n",
         {{"left", kIsFolder}}},
        {"a folder beside a file in a diff is said to be one",
         {"-Diff", "base", "{d}/left"},
         1,
         "Seamwright: \"{d}/left\" is a folder, not a file.\n",
         {}},
        {"binary files are refused, the result untouched",
         {"-Merge", "bin-base", "bin-theirs", "bin-yours", "result-old"},
         1,
         "Seamwright: \"bin-base\" " + std::string(kTextNotText) + "\n",
         {{"result-old", "old\n"}}},
        {"one binary input is enough to refuse",
         {"-Merge", "base", "theirs", "bin-yours", "r.txt"},
         1,
         "Seamwright: \"bin-yours\" " + std::string(kTextNotText) + "\n",
         {{"r.txt", std::nullopt}}},
        {"a binary file in a diff",
         {"-Diff", "base", "bin-base"},
         1,
         "Seamwright: \"bin-base\" " + std::string(kTextNotText) + "\n",
         {}},
        {"a NUL far into a file makes it binary",
         {"-Diff", "base", "bin-late"},
         1,
         "Seamwright: \"bin-late\" " + std::string(kTextNotText) + "\n",
         {}},
        {"UCS-2 text with its NUL bytes is text",
         {"-Diff", "ucs2", "ucs2-copy"},
         1,
         kIdentical,
         {}},
        {"diff of identical files", {"-Diff", "base", "base2"}, 1, kIdentical, {}},
        {"-DIFF is -Diff", {"-DIFF", "base", "base2"}, 1, kIdentical, {}},
        {"-Diffx is no switch: a two-way merge", {"-Diffx", "base", "base2"}, 1, kGuiMessage, {}},
        {"identical files shown on request",
         {"-Diff", "base", "base2", "-ShowIdenticalFiles"},
         1,
         kIdentical + kGuiMessage,
         {}},
        {"diff of different files needs the window",
         {"-Diff", "base", "theirs"},
         1,
         kGuiMessage,
         {}},
        {"-DiffBinary changes nothing", {"-DiffBinary", "base", "theirs"}, 1, kGuiMessage, {}},
        {"missing file in a diff",
         {"-Diff", "{d}/missing", "base"},
         1,
         "Seamwright: \"{d}/missing\" " + missing + "\n",
         {}},
        {"two-way merge output: its folder is made, nothing written",
         {"base", "theirs", "out/m.txt"},
         1,
         kGuiMessage,
         {{"out", kIsFolder}, {"out/m.txt", std::nullopt}}},
        {"-LeftLabel takes the next argument, even a switch",
         {"-LeftLabel", "-Diff", "base", "base2"},
         1,
         kGuiMessage,
         {}},
        {"-LeftLabel as the last argument is ignored",
         {"-Diff", "base", "base2", "-LeftLabel"},
         1,
         kIdentical,
         {}},
        {"a name that begins with a blank is taken as it is",
         {"-Diff", " lead", "lead2"},
         1,
         kIdentical,
         {}},
        {"blanks around a path that names nothing are dropped",
         {"-Diff", " base ", "base2"},
         1,
         kIdentical,
         {}},
        {"folder comparison needs the window", {"{d}/left", "{d}/right", "-R"}, 1, kGuiMessage, {}},
        {"a folder pair overrides -Merge", {"-Merge", "left", "right"}, 1, kGuiMessage, {}},
        {"one folder under two names",
         {"{d}/left", "{d}/link-to-left"},
         1,
         "Seamwright: The same folder is opened!\n",
         {}},
        {"a folder comparison takes two folders",
         {"left", "right", "base"},
         1,
         "Seamwright: Invalid parameters: A folder comparison takes two folders.\n",
         {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MakeFixture(dir);
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments) {
            arguments.push_back(Replace(argument, "{d}", dir.Path()));
        }
        const test::ProgramResult run = RunSeamwright(arguments, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, Replace(c.err, "{d}", dir.Path()));
        EXPECT_EQ(run.out, "");
        for (const auto& [file, expected] : c.files) {
            SCOPED_TRACE(file);
            if (expected == kIsFolder) {
                struct stat info {};
                EXPECT_TRUE(stat((dir / file).c_str(), &info) == 0 && S_ISDIR(info.st_mode));
            } else {
                EXPECT_EQ(ReadIfExists(dir / file), expected);
            }
        }
    }
}

// A 2 GB file with nothing in it (sparse: it costs no disk) holds NUL bytes from its first
// block on: it is refused from that block, before any digest or load of the whole, so the
// run needs no room for it (the address space is limited far below its size) and says why.
// Two such files of one size would otherwise be digested whole first.
TEST(SeamwrightProgramTest, ABinaryFileIsRefusedFromItsFirstBlock) {
    if (!test::HaveTool("prlimit")) {
        GTEST_SKIP() << "prlimit is not installed";
    }
    TempDir dir;
    MakeFixture(dir);
    constexpr off_t kSparseSize = off_t{2} << 30;
    for (const char* name : {"sparse", "sparse-copy"}) {
        const std::string path = dir / name;
        ASSERT_EQ(truncate(dir.WriteFile(name, "").c_str(), kSparseSize), 0) << path;
    }
    const std::string refused = "Seamwright: \"sparse\" " + std::string(kTextNotText) + "\n";
    const std::vector<std::string> runs[] = {
        {"-Diff", "sparse", "base"},
        {"-Diff", "sparse", "sparse-copy"},
        {"base", "sparse", "out.txt"},
        {"-Merge", "base", "sparse", "yours", "r.txt"},
        {"-Merge", "sparse", "sparse-copy", "yours", "r.txt"},
        {"-Merge", "base", "sparse", "yours", "r.txt", "-VisualMerge"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        std::vector<std::string> argv = {"prlimit", "--as=536870912", SEAMWRIGHT_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + arguments[2]);
        const test::ProgramResult run = test::Spawn(argv, dir.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, refused);
        EXPECT_FALSE(ReadIfExists(dir / "r.txt").has_value());
    }
}

// ---- Automatic merges beside GNU diff3 -m --------------------------------------------------

struct MergeCase {
    std::string base;
    std::string theirs;
    std::string yours;
};

// Regions of base lines changed by theirs, yours or both, with at least one unchanged base
// line between any two regions. A region both sides change gets different new lines on
// each side (or a deletion on one side), so both tools see a conflict there.
MergeCase GenerateSeparated(std::mt19937& random) {
    std::uniform_int_distribution<int> roll(0, 99);
    const int count = 4 + roll(random) % 20;
    std::vector<std::string> base;
    for (int i = 0; i < count; ++i) {
        base.push_back("line " + std::to_string(i) + "\n");
    }
    std::vector<std::string> theirs;
    std::vector<std::string> yours;
    int fresh = 0;
    const auto newLines = [&](const char* side, int n) {
        std::vector<std::string> lines;
        for (int k = 0; k < n; ++k) {
            lines.push_back(std::string(side) + " " + std::to_string(fresh++) + "\n");
        }
        return lines;
    };
    int at = 0;
    // Each step: maybe a region, then one unchanged line, which separates it from the next.
    for (;;) {
        if (roll(random) < 35) {
            const int length = std::min(roll(random) % 3, count - at);  // 0: an insertion
            std::vector<std::string> t(base.begin() + at, base.begin() + at + length);
            std::vector<std::string> y = t;
            const int who = roll(random) % 3;  // 0 theirs, 1 yours, 2 both
            const auto change = [&](std::vector<std::string>& side, const char* name,
                                    bool mayDelete) {
                if (mayDelete && length > 0 && roll(random) < 30) {
                    side.clear();
                } else {
                    side = newLines(name, 1 + roll(random) % 3);
                }
            };
            if (who != 1) {
                change(t, "theirs", true);
            }
            if (who != 0) {
                // Both deleting the same lines would agree; then yours writes lines.
                change(y, "yours", who == 1 || !t.empty());
            }
            theirs.insert(theirs.end(), t.begin(), t.end());
            yours.insert(yours.end(), y.begin(), y.end());
            at += length;
        }
        if (at == count) {
            break;
        }
        theirs.push_back(base[static_cast<std::size_t>(at)]);
        yours.push_back(base[static_cast<std::size_t>(at)]);
        ++at;
    }
    return {test::JoinLines(base), test::JoinLines(theirs), test::JoinLines(yours)};
}

// Marker lines reduced to their kind: ours carry fixed labels, diff3's the file names.
std::string NormalizeMarkers(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        for (const char* marker : {"<<<<<<", "||||||", "======", ">>>>>>"}) {
            if (line.rfind(marker, 0) == 0) {
                line = marker;
                break;
            }
        }
        out += line + "\n";
    }
    return out;
}

// A merge with conflicts run as a client runs it: "-Merge" leaves the result alone for the
// window (exit 1), then "-ManualMerge" writes the conflicts with their markers (exit 0).
// What the manual merge wrote; none when it wrote nothing.
std::optional<std::string> MergeLeftToTheUser(const std::string& base, const std::string& theirs,
                                              const std::string& yours, const std::string& result,
                                              const std::string& folder) {
    const test::ProgramResult automatic =
        RunSeamwright({"-Merge", base, theirs, yours, result}, folder);
    EXPECT_EQ(automatic.exitCode, 1);
    EXPECT_EQ(automatic.err, kGuiMessage);
    EXPECT_EQ(ReadIfExists(result), std::nullopt);
    const test::ProgramResult manual =
        RunSeamwright({"-Merge", "-ManualMerge", base, theirs, yours, result}, folder);
    EXPECT_EQ(manual.exitCode, 0) << manual.err;
    return ReadIfExists(result);
}

// Where diff3 merges cleanly, "-Merge" writes the same text and exits 0; where diff3 finds
// conflicts, "-Merge" leaves the result alone for the window (exit 1) and "-ManualMerge"
// writes the same markers around the same lines (exit 0).
TEST(SeamwrightProgramTest, AutomaticMergeAgreesWithDiff3) {
    if (!test::HaveTool("diff3")) {
        GTEST_SKIP() << "GNU diff3 is not installed";
    }
    std::mt19937 random(1407);
    int clean = 0;
    int conflicting = 0;
    for (int round = 0; round < 80 && !HasFailure(); ++round) {
        const MergeCase c = GenerateSeparated(random);
        SCOPED_TRACE("base:\n" + c.base + "theirs:\n" + c.theirs + "yours:\n" + c.yours);
        TempDir dir;
        const std::string base = dir.WriteFile("base", c.base);
        const std::string theirs = dir.WriteFile("theirs", c.theirs);
        const std::string yours = dir.WriteFile("yours", c.yours);
        const test::ProgramResult peer = test::Spawn({"diff3", "-m", theirs, base, yours});
        ASSERT_TRUE(peer.exitCode == 0 || peer.exitCode == 1) << peer.err;
        const std::string result = dir / "result";
        if (peer.exitCode == 0) {
            ++clean;
            const test::ProgramResult automatic =
                RunSeamwright({"-Merge", base, theirs, yours, result}, dir.Path());
            EXPECT_EQ(automatic.exitCode, 0) << automatic.err;
            EXPECT_EQ(ReadIfExists(result), peer.out);
            continue;
        }
        ++conflicting;
        const std::optional<std::string> written =
            MergeLeftToTheUser(base, theirs, yours, result, dir.Path());
        ASSERT_TRUE(written);
        EXPECT_EQ(NormalizeMarkers(*written), NormalizeMarkers(peer.out));
    }
    EXPECT_GT(clean, 15);
    EXPECT_GT(conflicting, 15);
}

// Real triples whose two sides share changes among repeated lines: the manual merge writes
// the expected bytes, each shared change taken once, and so does the automatic merge where
// they hold no conflict; where they do, it writes nothing and exits 1.
TEST(SeamwrightProgramTest, RealTriplesWithSharedChangesMergeToTheExpectedBytes) {
    const std::filesystem::path data =
        std::filesystem::path(QST_SOURCE_DIR) / "tests/data/difftool/merges";
    int folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if (!entry.is_directory()) {
            continue;
        }
        ++folders;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string expected = test::ReadFile((entry.path() / "merged").string());
        for (const char* type : {"-Merge", "-ManualMerge"}) {
            SCOPED_TRACE(type);
            TempDir dir;
            const std::string result = dir / "result";
            std::vector<std::string> arguments = {"-Merge"};
            if (std::string(type) == "-ManualMerge") {
                arguments.push_back(type);
            }
            for (const char* name : {"base", "theirs", "yours"}) {
                arguments.push_back((entry.path() / name).string());
            }
            arguments.push_back(result);
            const test::ProgramResult run = RunSeamwright(arguments, dir.Path());
            const bool asks = expected.find("\n>>>>>> Local version\n") != std::string::npos;
            if (asks && std::string(type) == "-Merge") {
                EXPECT_EQ(run.exitCode, 1) << run.err;
                EXPECT_EQ(ReadIfExists(result), std::nullopt);
                continue;
            }
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(ReadIfExists(result), expected);
        }
    }
    EXPECT_EQ(folders, 6);
}

// Triples where repeated lines leave it unclear what a side did: the automatic merge writes
// nothing and exits 1 (the user decides); the manual merge writes the conflict with its
// markers and exits 0.
TEST(SeamwrightProgramTest, UnclearChangesAmongRepeatedLinesAreLeftToTheUser) {
    for (const test::MergeTriple& c : test::UnclearMergeTriples()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string base = dir.WriteFile("base", c.base);
        const std::string theirs = dir.WriteFile("theirs", c.theirs);
        const std::string yours = dir.WriteFile("yours", c.yours);
        const std::optional<std::string> written =
            MergeLeftToTheUser(base, theirs, yours, dir / "result", dir.Path());
        ASSERT_TRUE(written);
        EXPECT_NE(written->find("<<<<<< Server version\n"), std::string::npos) << *written;
        EXPECT_NE(written->find(">>>>>> Local version\n"), std::string::npos) << *written;
    }
}

// Triples where the texts cannot tell what a side did, each merged cleanly to a wrong text
// by a merge that picks one reading: -Merge writes nothing and exits 1, -ManualMerge writes
// the conflict with both sides' lines, from the last line every reading keeps, and exits 0.
TEST(SeamwrightProgramTest, StretchesThatReadingsLeaveUnclearAreAsked) {
    struct Case {
        const char* name;
        std::vector<std::string> base;
        std::vector<std::string> theirs;
        std::vector<std::string> yours;
        std::vector<std::string> before;  // lines every reading keeps, before the conflict
    };
    const Case cases[] = {
        {"theirs' deletion of one of two equal lines", {"b", "b"}, {"b"}, {"b", "return;"}, {}},
        {"a line inserted before or after an equal one", {"x"}, {"a", "x", "x"}, {"x", "x"}, {}},
        {"yours' insertion read into theirs'", {"x", "x"}, {"x", "x", "b", "x"}, {"x", "x", "x"},
         {}},
        {"a line replaced or one appended", {"}", "b"}, {"}", "b", "b"}, {"b", "b"}, {"x"}},
        {"a brace added among braces beside a new line", {"}", "}"}, {"}", "}", "}"},
         {"}", "new", "}", "}"}, {}},
        {"a brace added beside a deletion", {"a", "}"}, {"a", "}", "}"}, {"}"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string base = dir.WriteFile("base", Lines(c.before) + Lines(c.base));
        const std::string theirs = dir.WriteFile("theirs", Lines(c.before) + Lines(c.theirs));
        const std::string yours = dir.WriteFile("yours", Lines(c.before) + Lines(c.yours));
        const std::string result = dir / "result";
        const test::ProgramResult automatic =
            RunSeamwright({"-Merge", base, theirs, yours, result}, dir.Path());
        EXPECT_EQ(automatic.exitCode, 1);
        EXPECT_EQ(ReadIfExists(result), std::nullopt);
        const test::ProgramResult manual =
            RunSeamwright({"-Merge", "-ManualMerge", base, theirs, yours, result}, dir.Path());
        EXPECT_EQ(manual.exitCode, 0) << manual.err;
        const std::optional<std::string> written = ReadIfExists(result);
        EXPECT_EQ(written, Lines(c.before) + "<<<<<< Server version\n" + Lines(c.theirs) +
                               "|||||| Original version\n" + Lines(c.base) + "======\n" +
                               Lines(c.yours) + ">>>>>> Local version\n");
    }
}

// Changes that unchanged lines keep apart, however long the files and however much work
// another place takes, merge cleanly to the bytes diff3 -m writes: 500 lines rewritten near
// the start of 10,000 and one changed near the end; ten source-like lines changed at each
// end of 200,000; thirty places where both sides edit short repeated lines a dozen distinct
// lines apart, then 200 one-line changes far from each other.
TEST(SeamwrightProgramTest, ChangesKeptApartMergeAsDiff3MergesThem) {
    if (!test::HaveTool("diff3")) {
        GTEST_SKIP() << "GNU diff3 is not installed";
    }
    const auto numbered = [](const std::string& prefix, int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            lines.push_back(prefix + std::to_string(i));
        }
        return lines;
    };
    struct Case {
        const char* name;
        std::vector<std::string> base;
        std::vector<std::string> theirs;
        std::vector<std::string> yours;
    };
    std::vector<Case> cases;
    {
        Case c{"500 lines rewritten", numbered("line ", 10000), {}, {}};
        c.theirs = c.base;
        c.yours = c.base;
        for (int i = 100; i < 600; ++i) {
            c.theirs[static_cast<std::size_t>(i)] = "rewritten " + std::to_string(i);
        }
        c.yours[9900] = "changed near the end";
        cases.push_back(std::move(c));
    }
    {
        std::mt19937 random(5);
        Case c{"ten lines at each end", test::RandomCodeLines(random, 200000), {}, {}};
        c.theirs = c.base;
        c.yours = c.base;
        for (int i = 0; i < 10; ++i) {
            c.theirs[static_cast<std::size_t>(50 + 7 * i)] = "theirs " + std::to_string(i);
            c.yours[static_cast<std::size_t>(199900 - 7 * i)] = "yours " + std::to_string(i);
        }
        cases.push_back(std::move(c));
    }
    {
        static const char* const kShort[] = {"}", "", "{", "x", "y"};
        Case c{"heavy places, then light ones", {}, {}, {}};
        std::mt19937 random(9);
        for (int place = 0; place < 30; ++place) {
            std::vector<std::string> before;
            std::vector<std::string> after;
            for (int k = 0; k < 120; ++k) {
                before.push_back(kShort[random() % 5]);
                after.push_back(kShort[random() % 5]);
            }
            const std::vector<std::string> apart = numbered("place " + std::to_string(place) + " line ", 12);
            std::vector<std::string> theirBefore = before;
            std::vector<std::string> yourAfter = after;
            theirBefore[60] = "theirs " + std::to_string(place);
            yourAfter[60] = "yours " + std::to_string(place);
            c.base.insert(c.base.end(), before.begin(), before.end());
            c.base.insert(c.base.end(), apart.begin(), apart.end());
            c.base.insert(c.base.end(), after.begin(), after.end());
            c.theirs.insert(c.theirs.end(), theirBefore.begin(), theirBefore.end());
            c.theirs.insert(c.theirs.end(), apart.begin(), apart.end());
            c.theirs.insert(c.theirs.end(), after.begin(), after.end());
            c.yours.insert(c.yours.end(), before.begin(), before.end());
            c.yours.insert(c.yours.end(), apart.begin(), apart.end());
            c.yours.insert(c.yours.end(), yourAfter.begin(), yourAfter.end());
        }
        for (int pair = 0; pair < 200; ++pair) {
            const std::vector<std::string> lines = numbered("light " + std::to_string(pair) + " ", 100);
            std::vector<std::string> theirs = lines;
            std::vector<std::string> yours = lines;
            (pair % 2 == 0 ? theirs : yours)[50] = "changed " + std::to_string(pair);
            c.base.insert(c.base.end(), lines.begin(), lines.end());
            c.theirs.insert(c.theirs.end(), theirs.begin(), theirs.end());
            c.yours.insert(c.yours.end(), yours.begin(), yours.end());
        }
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string base = dir.WriteFile("base", Lines(c.base));
        const std::string theirs = dir.WriteFile("theirs", Lines(c.theirs));
        const std::string yours = dir.WriteFile("yours", Lines(c.yours));
        const test::ToolResult peer = test::RunTool({"diff3", "-m", theirs, base, yours});
        ASSERT_EQ(peer.exitCode, 0) << "the case is made wrong: diff3 finds a conflict";
        // The program leaves the lines all three share at the ends aside; the merge in
        // process reads the whole files.
        const std::string result = dir / "result";
        const test::ProgramResult run =
            RunSeamwright({"-Merge", base, theirs, yours, result}, dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadIfExists(result), peer.output);
        test::CMergedFiles inProcess(Lines(c.base), Lines(c.theirs), Lines(c.yours), kMergeAutomatic);
        ASSERT_TRUE(inProcess.ok) << inProcess.message;
        EXPECT_FALSE(inProcess.conflicts);
        EXPECT_EQ(inProcess.Written(), peer.output);
    }
}

// On a desktop, a run that needs the user becomes SeamwrightWindows beside the program (the
// same process, the same command line); a run that needs nobody never does, and without
// that program the run stays on standard error.
TEST(SeamwrightProgramTest, ARunThatNeedsTheUserOnADesktopBecomesTheWindowsProgram) {
    TempDir dir;
    MakeFixture(dir);
    const std::string program = dir / "bin/Seamwright";
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(SEAMWRIGHT_PATH, program);
    const std::string handed = dir / "handed";
    const auto run = [&](const std::vector<std::string>& arguments) {
        std::remove(handed.c_str());
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        setenv("DISPLAY", ":4711", 1);
        test::SpawnedProgram spawned(argv, false, dir.Path());
        const test::ProgramResult result = spawned.Wait();
        unsetenv("DISPLAY");
        return std::make_pair(result, spawned.Pid());
    };

    const auto [alone, alonePid] = run({"-Diff", "base", "theirs"});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.err, std::string("Seamwright: ") + kTextNoGraphicalInterface + "\n");

    dir.WriteFile("bin/SeamwrightWindows",
                  "#!/bin/sh\necho \"$$ $0 $*\" > \"" + handed + "\"\nexit 3\n");
    ASSERT_EQ(chmod((dir / "bin/SeamwrightWindows").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> arguments;
        bool handsOver;
    };
    const Case cases[] = {
        {{"-Diff", "base", "theirs"}, true},                          // the main window
        {{"-Diff", "base", "base2"}, true},                           // a message
        {{"-Merge", "base", "theirs", "yours-conflict", "r"}, true},  // conflicts left
        {{"-Merge", "base", "theirs", "yours", "r"}, false},          // merged unattended
    };
    for (const Case& c : cases) {
        const auto [result, pid] = run(c.arguments);
        std::string line = program;
        for (const std::string& argument : c.arguments) {
            line += " " + argument;
        }
        SCOPED_TRACE(line);
        if (c.handsOver) {
            EXPECT_EQ(result.exitCode, 3) << result.err;
            EXPECT_EQ(ReadIfExists(handed), std::to_string(pid) + " " +
                                                dir / "bin/SeamwrightWindows" +
                                                line.substr(program.size()) + "\n");
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(ReadIfExists(handed), std::nullopt);
            EXPECT_EQ(ReadIfExists(dir / "r"), kMerged);
        }
    }
}

// ---- The application object ----------------------------------------------------------------

class CRecordingFrontEnd : public ISeamwrightFrontEnd {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool CreateMainWindow(CSeamwrightApp& app) override {
        windowTitle = app.Title();
        windowShowsResult = app.ShowResult();
        return windowCreated;
    }
    int RunMessageLoop() override { return 0; }

    std::vector<std::string> messages;
    bool windowCreated = true;
    std::optional<std::string> windowTitle;
    bool windowShowsResult = false;
};

// What the command line sets for the windows: title, labels, options and modes.
TEST(SeamwrightAppTest, ParseSetsTitleLabelsOptionsAndModes) {
    struct Case {
        std::vector<std::string> arguments;
        std::string title;
        std::string leftLabel;
        bool ignoreCase;
        bool twoWayMerge;
        int mergeType;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {{"a", "b"}, "Seamwright", "", false, true, kMergeAutomatic, {"a", "b"}},
        {{"-Diff", "a", "b", "-IgnoreCase"},
         "Seamwright -- Files Diff Only",
         "",
         true,
         false,
         kMergeAutomatic,
         {"a", "b"}},
        {{"a", "b", "-IgnoreCase"},
         "Seamwright -- Files Diff and Merge",
         "",
         true,
         true,
         kMergeAutomatic,
         {"a", "b"}},
        {{"-IgnoreCase", "-Diff", "a", "b"},
         "Seamwright -- Files Diff Only",
         "",
         true,
         false,
         kMergeAutomatic,
         {"a", "b"}},
        {{"-LeftLabel", "-IgnoreCase", "a", "b"},
         "Seamwright -- Files Diff and Merge",
         "-IgnoreCase",
         false,
         true,
         kMergeAutomatic,
         {"a", "b"}},
        {{"a", "-Unknown", "/abs/b"},
         "Seamwright -- Files Diff and Merge",
         "",
         false,
         true,
         kMergeAutomatic,
         {"a", "/abs/b"}},
        {{"-VisualMerge", "-ManualMerge", "a", "b"},
         "Seamwright -- Files Diff and Merge",
         "",
         false,
         true,
         kMergeManual,
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        CRecordingFrontEnd frontEnd;
        CSeamwrightApp app(frontEnd);
        ASSERT_EQ(app.ParseCommandLine(c.arguments), kParseValid);
        EXPECT_EQ(app.Title(), c.title);
        EXPECT_EQ(app.LeftLabel(), c.leftLabel);
        EXPECT_EQ(app.Options().ignoreCase, c.ignoreCase);
        EXPECT_EQ(app.IsTwoWayMerge(), c.twoWayMerge);
        EXPECT_EQ(app.MergeType(), c.mergeType);
        EXPECT_EQ(app.Paths(), c.paths);
        // The filters of the folder window start on and no switch turns them off.
        EXPECT_TRUE(app.Options().showLeftOnlyFiles && app.Options().showRightOnlyFiles &&
                    app.Options().showDifferentFiles);
    }
}

// A folder pair from the command line: the results are there for the window, which opens
// them with the folder title, identical files listed; -Diff and -Merge are overridden.
TEST(SeamwrightAppTest, FolderPairOpensTheFolderWindow) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "l").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "r").c_str(), 0755), 0);
    dir.WriteFile("l/same", "x\n");
    dir.WriteFile("r/same", "x\n");
    CRecordingFrontEnd frontEnd;
    frontEnd.windowCreated = false;
    CSeamwrightApp app(frontEnd);
    EXPECT_EQ(app.Run({"-Diff", "-Merge", dir / "l", dir / "r"}), 1);
    EXPECT_EQ(frontEnd.windowTitle, "Seamwright -- Directory Compare");
    EXPECT_TRUE(frontEnd.windowShowsResult);
    EXPECT_TRUE(frontEnd.messages.empty());
    EXPECT_TRUE(app.IsFolderMode());
    EXPECT_TRUE(app.Options().showIdenticalFiles);
    ASSERT_EQ(app.FolderResults().size(), 1u);
    EXPECT_EQ(app.FolderResults()[0].status, FC_FILE | FC_LEFT | FC_RIGHT | FC_SAME);
}

// The merged lines of every two-sided block are kept, so that a block whose lines the user
// took out of the result gets exactly those lines, with their ids, back.
TEST(SeamwrightAppTest, OriginalMergedLinesComeBack) {
    TempDir dir;
    const std::string first = dir.WriteFile("first", Lines({"a", "b", "c", "d", "e", "f"}));
    const std::string second = dir.WriteFile("second", Lines({"a", "B", "B2", "c", "d", "F"}));
    CRecordingFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    app.Paths() = {first, second};
    ASSERT_TRUE(app.RunFileCompare(nullptr)) << app.ErrorText();
    CDiffTextBuffer& merged = app.Buffer(kPaneMerged);
    EXPECT_FALSE(merged.GetReadOnly());
    const std::vector<std::string> before = test::Rows(merged);
    std::vector<int> idsBefore;
    for (int row = 0; row < merged.GetLineCount(); ++row) {
        idsBefore.push_back(merged.GetLineId(row));
    }

    int twoSided = 0;
    for (std::size_t index = 0; index < app.Blocks().size(); ++index) {
        const DiffBlock& block = app.Blocks()[index];
        const std::pair<int, int>* slots = app.SavedLinesOfBlock(static_cast<int>(index));
        if (!block.IsTwoSided()) {
            EXPECT_EQ(slots, nullptr);
            continue;
        }
        ++twoSided;
        ASSERT_NE(slots, nullptr);
        ASSERT_EQ(slots->second - slots->first + 1, block.mergedCount);
        // Take the block's lines out, then put them back where they stood.
        const int position = merged.FindLineOfId(block.mergedFirstId);
        merged.RemoveLinesById(block.mergedFirstId, block.mergedCount);
        app.RestoreOriginalLines(position, static_cast<int>(index));
    }
    EXPECT_EQ(twoSided, 2);
    EXPECT_EQ(test::Rows(merged), before);
    for (int row = 0; row < merged.GetLineCount(); ++row) {
        EXPECT_EQ(merged.GetLineId(row), idsBefore[static_cast<std::size_t>(row)]) << row;
    }
    // A block without saved lines changes nothing.
    app.RestoreOriginalLines(0, 99);
    EXPECT_EQ(test::Rows(merged), before);
}

// Only a window puts saved lines back, so they are made only when one may follow: not in a
// process without windows, nor for a manual merge, which ends once its result is written.
// Where they are made, each block's copies are its rows of the result, found at once for
// every block however many lines the conflicts hold.
TEST(SeamwrightAppTest, OriginalMergedLinesAreKeptOnlyForAWindow) {
    TempDir dir;
    std::vector<std::string> base;
    std::vector<std::string> theirs;
    std::vector<std::string> yours;
    for (int i = 0; i < 200; ++i) {
        base.push_back("line " + std::to_string(i));
        // Every tenth line a conflict of one or two lines.
        const bool conflict = i % 10 == 0 || (i % 20 == 1);
        theirs.push_back(conflict ? "theirs " + std::to_string(i) : base.back());
        yours.push_back(conflict ? "yours " + std::to_string(i) : base.back());
    }
    const std::string paths[] = {dir.WriteFile("base", Lines(base)),
                                 dir.WriteFile("theirs", Lines(theirs)),
                                 dir.WriteFile("yours", Lines(yours))};
    struct Case {
        const char* name;
        bool windows;
        int mergeType;
        bool kept;
    };
    const Case cases[] = {
        {"automatic, with windows", true, kMergeAutomatic, true},
        {"visual, with windows", true, kMergeVisual, true},
        {"manual, with windows", true, kMergeManual, false},
        {"automatic, without windows", false, kMergeAutomatic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingFrontEnd recording;
        CConsoleFrontEnd console;
        CSeamwrightApp app(c.windows ? static_cast<ISeamwrightFrontEnd&>(recording) : console);
        app.Paths() = {paths[0], paths[1], paths[2], dir / "result"};
        app.SetModeBits(kModeThreeWayMerge);
        app.SetMergeType(c.mergeType);
        bool conflicts = false;
        ASSERT_TRUE(app.RunFileCompare(&conflicts)) << app.ErrorText();
        ASSERT_TRUE(conflicts);
        const CDiffTextBuffer& merged = app.Buffer(kPaneMerged);
        int twoSided = 0;
        for (std::size_t index = 0; index < app.Blocks().size(); ++index) {
            const DiffBlock& block = app.Blocks()[index];
            if (!block.IsTwoSided()) {
                continue;
            }
            ++twoSided;
            const std::pair<int, int>* slots = app.SavedLinesOfBlock(static_cast<int>(index));
            if (!c.kept) {
                EXPECT_EQ(slots, nullptr);
                continue;
            }
            ASSERT_NE(slots, nullptr);
            ASSERT_EQ(slots->second - slots->first + 1, block.mergedCount);
            for (int n = 0; n < block.mergedCount; ++n) {
                const TextLine& saved =
                    app.SavedLines()[static_cast<std::size_t>(slots->first + n)];
                const int row = merged.FindLineOfId(block.mergedFirstId + n);
                EXPECT_EQ(saved.lineId, block.mergedFirstId + n);
                EXPECT_EQ(saved.chars.view(), merged.GetLine(row).chars.view()) << n;
            }
        }
        EXPECT_EQ(twoSided, 20);
        EXPECT_EQ(app.SavedLines().empty(), !c.kept);
    }
}

// A merge that no window shows leaves aside the lines all three files share at their start
// and end, and must write what the merge of the whole files writes, byte for byte: where
// changes sit among repeated lines that a run of changed lines could slide over, near the
// shared parts, where a conflict reaches into them, or where nothing may be left aside (line
// ends, a last line without one). aside says whether the merge left lines aside; the random
// rounds change only a middle stretch of source-like lines.
TEST(SeamwrightAppTest, AWindowlessMergeWritesWhatTheWholeMergeWrites) {
    const auto numbered = [](const char* prefix, int from, int to) {
        std::vector<std::string> lines;
        for (int i = from; i < to; ++i) {
            lines.push_back(prefix + std::to_string(i));
        }
        return lines;
    };
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> lines;
        for (const std::vector<std::string>& part : parts) {
            lines.insert(lines.end(), part.begin(), part.end());
        }
        return Lines(lines);
    };
    const std::vector<std::string> before = numbered("line ", 0, 400);
    const std::vector<std::string> after = numbered("line ", 401, 800);
    std::vector<std::string> cycle;
    for (int i = 0; i < 800; ++i) {
        cycle.push_back(i % 3 == 0 ? "}" : i % 3 == 1 ? "" : "x");
    }
    const std::vector<std::string> cycleHead(cycle.begin(), cycle.begin() + 400);
    const std::vector<std::string> cycleTail(cycle.begin() + 401, cycle.end());
    std::vector<std::string> braces;  // "}" and "" alternating amid unique lines
    for (int i = 0; i < 40; ++i) {
        braces.push_back(i % 2 == 0 ? "}" : "");
    }
    struct Case {
        const char* name;
        std::string base;
        std::string theirs;
        std::string yours;
        bool aside;
        // A conflict reaches the ends of the middle: the manual merge, which writes it, takes
        // the whole files (the automatic one writes nothing then).
        bool wholeWhenWritten = false;
    };
    std::vector<Case> cases = {
        {"one conflict amid distinct lines", join({before, {"line 400"}, after}),
         join({before, {"theirs"}, after}), join({before, {"yours"}, after}), true},
        {"one conflict amid repeated lines", join({cycleHead, {"x"}, cycleTail}),
         join({cycleHead, {"theirs"}, cycleTail}), join({cycleHead, {"yours"}, cycleTail}), true},
        {"a period replacing a line among repeated lines", join({cycle}),
         join({cycleHead, {"}", "", "x"}, cycleTail}), join({cycleHead, {"yours"}, cycleTail}),
         true},
        // Where it stands is unclear all along the shared lines, so yours' change is in one
        // conflict with it that reaches both ends: the manual merge is done on the whole files.
        {"a whole period inserted, which may stand anywhere", join({cycle}),
         join({std::vector<std::string>(cycle.begin(), cycle.begin() + 399), {"}", "", "x"},
               std::vector<std::string>(cycle.begin() + 399, cycle.end())}),
         join({cycleHead, {"yours"}, cycleTail}), true, true},
        {"the same period inserted by both", join({cycle}),
         join({cycleHead, {"}", "", "x"}, cycleTail}), join({cycleHead, {"}", "", "x"}, cycleTail}),
         false},
        {"runs among braces next to a change", join({before, braces, after}),
         join({before, {"}", ""}, braces, after}),
         join({before, braces, {"}", "", "line 401 changed"}, after}), true},
        {"changes near both ends too", join({before, {"line 400"}, after}),
         join({numbered("line ", 0, 3), {"theirs 3"}, numbered("line ", 4, 400), {"T"}, after}),
         join({before,
               {"Y"},
               numbered("line ", 401, 797),
               {"yours 797"},
               numbered("line ", 798, 800)}),
         false},
        {"no line end at the end", join({before, {"line 400"}, after}) + "last",
         join({before, {"theirs"}, after}) + "last", join({before, {"yours"}, after}) + "last",
         false},
        {"carriage returns", join({before, {"line 400\r"}, after}),
         join({before, {"theirs\r"}, after}), join({before, {"yours\r"}, after}), false},
        {"one side alike to the base", join({before, {"line 400"}, after}),
         join({before, {"line 400"}, after}), join({before, {"yours"}, after}), false},
    };
    // Changes a merge asks about because repeated lines leave them unclear: the lines it
    // reads to see that must not be left aside.
    for (const test::MergeTriple& t : test::UnclearMergeTriples()) {
        const std::string head = join({before});
        const std::string tail = join({after});
        cases.push_back({t.name, head + t.base + tail, head + t.theirs + tail,
                         head + t.yours + tail, true});
    }
    std::mt19937 random(11);
    for (int round = 0; round < 24; ++round) {
        const std::vector<std::string> code = test::RandomCodeLines(random, 1200);
        const std::vector<std::string> head(code.begin(), code.begin() + 500);
        const std::vector<std::string> middle(code.begin() + 500, code.begin() + 700);
        const std::vector<std::string> tail(code.begin() + 700, code.end());
        cases.push_back({"random", test::JoinLines(code),
                         test::JoinLines(head) +
                             test::JoinLines(test::MutateLines(random, middle, 1 + round % 6)) +
                             test::JoinLines(tail),
                         test::JoinLines(head) +
                             test::JoinLines(test::MutateLines(random, middle, 1 + round % 4)) +
                             test::JoinLines(tail),
                         true});
    }
    int randomAside = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int type : {kMergeManual, kMergeAutomatic}) {
            test::CMergedFiles whole(c.base, c.theirs, c.yours, type);
            ASSERT_TRUE(whole.ok) << whole.message;
            const std::string folder = whole.Folder();
            CConsoleFrontEnd console;
            CSeamwrightApp app(console);
            app.Paths() = {folder + "/base", folder + "/theirs", folder + "/yours",
                           folder + "/windowless"};
            app.SetModeBits(kModeThreeWayMerge);
            app.SetMergeType(type);
            bool conflicts = false;
            ASSERT_TRUE(app.RunFileCompare(&conflicts)) << app.ErrorText();
            EXPECT_EQ(conflicts, whole.conflicts);
            EXPECT_EQ(ReadIfExists(folder + "/windowless"), whole.Written()) << type;
            const bool aside = app.Buffer(kPaneBase).GetLineCount() < whole.base.GetLineCount();
            if (std::string(c.name) == "random") {
                randomAside += aside ? 1 : 0;
            } else {
                EXPECT_EQ(aside, c.aside && !(c.wholeWhenWritten && type == kMergeManual))
                    << type;
            }
        }
    }
    // Most random rounds left their shared lines aside.
    EXPECT_GT(randomAside, 24);
}

}  // namespace
}  // namespace qst::difftool
