// How the prompt loop reads its lines: the split of a command-file line, the echo that
// hides passwords, the word reading of a console line, and the follower of a command file
// that another thread keeps appending to.

#include "cli/CommandLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "cli/CmdLineParams.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

TEST(SplitCommandLine, Cases) {
    struct Case {
        std::string line;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"Dir -prj $/", {"Dir", "-prj", "$/"}},
        {"  Dir   -r  ", {"Dir", "-r"}},
        // A quoted part is one argument without its quotes.
        {"GetFile -file \"a b.txt\" -r", {"GetFile", "-file", "a b.txt", "-r"}},
        {"x \"\" y", {"x", "", "y"}},
        // Text between the blank and the opening quote is dropped.
        {"GetFile -file=\"a b\" -r", {"GetFile", "a b", "-r"}},
        // An unclosed quote makes the rest of the line the last argument.
        {"Dir -comment \"one two -r", {"Dir", "-comment", "one two -r"}},
        // The last argument, with no blank after it, keeps its quotes.
        {"Dir -comment \"one\"", {"Dir", "-comment", "\"one\""}},
        // Only blanks separate: a tab is part of a word.
        {"a\tb c", {"a\tb", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    }
}

TEST(SplitCommandLine, KeepsSeventyArgumentsOfLimitedLength) {
    std::string line;
    for (int i = 0; i < 80; ++i) {
        line += "w" + std::to_string(i) + " ";
    }
    const Words words = SplitCommandLine(line);
    ASSERT_EQ(words.size(), kMaxCommandArguments);
    EXPECT_EQ(words.back(), "w69");

    const Words longWord = SplitCommandLine("Dir -label " + std::string(5000, 'x') + " -r");
    ASSERT_EQ(longWord.size(), 4u);
    EXPECT_EQ(longWord[2].size(), kMaxArgumentLength);
}

// The value of -comment keeps every byte, quoted or not, whatever the case of the parameter:
// the parser refuses a comment too long to send, and a cut one would go out as if the user
// had written only its start. The word after it is cut again.
TEST(SplitCommandLine, KeepsACommentWhole) {
    const std::string comment(5000, 'c');
    struct Case {
        std::string line;
        Words words;
    };
    const Case cases[] = {
        {"Dir -comment " + comment + " -r", {"Dir", "-comment", comment, "-r"}},
        {"Dir -COMMENT \"" + comment + " two\" -r", {"Dir", "-COMMENT", comment + " two", "-r"}},
        {"Dir -comment " + comment + " " + comment,
         {"Dir", "-comment", comment, comment.substr(0, kMaxArgumentLength)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line.substr(0, 20);
    }
}

TEST(MaskCommandLineEcho, HidesPasswordValuesOnly) {
    struct Case {
        const char* line;
        const char* echo;
    };
    const Case cases[] = {
        {"Dir -prj $/", "Dir -prj $/"},
        {"Dir -pwd secret -prj $/", "Dir -pwd ******** -prj $/"},
        {"Dir -PPWD \"two words\" -r", "Dir -PPWD \"********\" -r"},
        {"Dir  -pwd   s3cr3t", "Dir  -pwd   ********"},
        {"Dir -pwd", "Dir -pwd"},
        {"Dir -comment -pwd", "Dir -comment -pwd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskCommandLineEcho(c.line), c.echo) << c.line;
    }
}

TEST(MaskCommandLineEcho, HidesAPasswordPastTheWordLimit) {
    // The parser keeps only the first words of a line; the echo prints the whole line.
    std::string line = "Dir";
    for (std::size_t i = 1; i + 1 < kMaxCommandArguments; ++i) {
        line += " -r";
    }
    line += " -pwd secret";
    ASSERT_EQ(SplitCommandLine(line).size(), kMaxCommandArguments);
    const std::string echo = MaskCommandLineEcho(line);
    EXPECT_EQ(echo.find("secret"), std::string::npos) << echo;
    EXPECT_EQ(echo.substr(echo.size() - 13), "-pwd ********");
}

TEST(ReadConsoleCommandLine, WordsOfOneLine) {
    struct Case {
        std::string input;
        std::vector<Words> lines;
    };
    const Case cases[] = {
        {"Dir -prj $/\nAbout\n", {{"Dir", "-prj", "$/"}, {"About"}}},
        // Empty lines and leading blanks before a word are skipped.
        {"\n\n  \t About  \n", {{"About"}}},
        // A quoted word keeps its quotes and its blanks.
        {"GetFile -file \"a b  c.txt\" -r\n", {{"GetFile", "-file", "\"a b  c.txt\"", "-r"}}},
        {"x \"a\" y\n", {{"x", "\"a\"", "y"}}},
        {"x \" spaced\" y\n", {{"x", "\" spaced\"", "y"}}},
        // A line end before the closing quote ends the line; the word is as first read.
        {"Dir -comment \"open words\nAbout\n", {{"Dir", "-comment", "\"open"}, {"About"}}},
        // The input may end without a line end.
        {"About", {{"About"}}},
        {"CRLF -r\r\nAbout\r\n", {{"CRLF", "-r"}, {"About"}}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::vector<Words> lines;
        Words words;
        while (ReadConsoleCommandLine(in, words)) {
            lines.push_back(words);
        }
        EXPECT_EQ(lines, c.lines) << c.input;
    }
}

TEST(ReadConsoleCommandLine, LimitsWordsAndTheirLength) {
    std::string line;
    for (int i = 0; i < 75; ++i) {
        line += "w" + std::to_string(i) + " ";
    }
    std::istringstream in(line + "\n" + std::string(5000, 'x') + "\nAbout\n");
    Words words;
    ASSERT_TRUE(ReadConsoleCommandLine(in, words));
    EXPECT_EQ(words.size(), kMaxCommandArguments);
    ASSERT_TRUE(ReadConsoleCommandLine(in, words));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].size(), kMaxArgumentLength);
    ASSERT_TRUE(ReadConsoleCommandLine(in, words)) << "the next line is a line of its own";
    EXPECT_EQ(words, Words({"About"}));
    EXPECT_FALSE(ReadConsoleCommandLine(in, words));
}

TEST(ReadConsoleCommandLine, KeepsACommentWhole) {
    const std::string comment(5000, 'c');
    std::istringstream in("CheckInFile -Comment \"" + comment + " two\" -file " + comment +
                          "\nDir -comment " + comment + "\n");
    Words words;
    ASSERT_TRUE(ReadConsoleCommandLine(in, words));
    EXPECT_EQ(words, Words({"CheckInFile", "-Comment", "\"" + comment + " two\"", "-file",
                            comment.substr(0, kMaxArgumentLength)}));
    ASSERT_TRUE(ReadConsoleCommandLine(in, words));
    EXPECT_EQ(words, Words({"Dir", "-comment", comment}));
}

void Append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << text;
}

TEST(CommandFileFollower, WaitsForTheFileAndForWholeLines) {
    test::TempDir folder;
    const std::string path = folder / "commands.txt";
    CCommandFileFollower follower(10ms);
    auto reader = std::async(std::launch::async, [&] {
        std::vector<std::string> lines;
        for (int i = 0; i < 4; ++i) {
            lines.push_back(follower.ReadLine(path));
        }
        return lines;
    });

    // The file does not exist yet; then a line comes in two writes, and a CRLF line.
    std::this_thread::sleep_for(50ms);
    Append(path, "About\nDir -p");
    std::this_thread::sleep_for(50ms);
    Append(path, "rj $/\n\nQUIT\r\n");
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reader.get(), std::vector<std::string>({"About", "Dir -prj $/", "", "QUIT"}));
}

TEST(CommandFileFollower, APartLineIsNotTakenBeforeItsEnd) {
    test::TempDir folder;
    const std::string path = folder.WriteFile("commands.txt", "Delete -prj $/A");
    CCommandFileFollower follower(10ms);
    auto reader = std::async(std::launch::async, [&] { return follower.ReadLine(path); });
    EXPECT_EQ(reader.wait_for(200ms), std::future_status::timeout)
        << "half a line could name another project than the writer meant";
    Append(path, "/B\n");
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "Delete -prj $/A/B");
}

TEST(CommandFileFollower, AnOverLongLineIsCut) {
    test::TempDir folder;
    const std::string path =
        folder.WriteFile("commands.txt", "Dir " + std::string(1 << 20, 'x') + "\nAbout\n");
    CCommandFileFollower follower(10ms);
    const std::string first = follower.ReadLine(path);
    EXPECT_LT(first.size(), std::size_t{1} << 20);
    EXPECT_EQ(first.substr(0, 5), "Dir x");
    EXPECT_EQ(follower.ReadLine(path), "About");
}

}  // namespace
}  // namespace qst
