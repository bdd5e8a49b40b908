// The console prompts, the cancel-key watcher on a pseudo-terminal, and the prompt loop
// run in process over scripted input with drivers that record what they are given.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "cli/CancelWatcher.h"
#include "cli/ConsolePrompts.h"
#include "cli/ConsoleShell.h"
#include "cli/TextHelpers.h"
#include "client/engine/EngineInterfaces.h"
#include "platform/DisplayWidth.h"
#include "tests/cli/CliTestSupport.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::RecordingDrivers;
using test::StringConsole;

// Checks the console side of the client by exact comparison of printed text, answers, statuses and
// recorded driver calls. The prompt tests go through AskWith, which turns one prompt call on
// string streams into an Asked value. The watcher tests put a pseudo-terminal or a raised signal
// in front of the watcher and poll with bounded waits, because its effects do not all show at
// once. The prompt loop tests run a shell on a scripted StringConsole, with -1 as the terminal
// descriptor, and then read back the console and the RecordingDrivers. The last tests call the
// text, width and password helpers directly.
constexpr char kWritableMenu[] =
    "\ta --- replace writable file.\n\tb --- skip writable file.\n\tc --- replace all writable "
    "file.\n\td --- skip all writable file.\n \te --- cancel.\nPlease enter your choice: ";
// The letters and their order match the writable-file menu, which is why one table of cases can
// serve both prompts. The spacing is part of the expected bytes.
constexpr char kUnchangedMenu[] =
    "\ta --- check in unchanged file.\n\tb --- not check in unchanged file.\n\tc --- check in "
    "all unchanged file.\n\td --- not check in all unchanged file.\n\te --- cancel check "
    "in.\nPlease enter your choice: ";

// What one prompt call gave back. AskWith fills the members by position, so their order here must
// match its return statement.
struct Asked {
    Answer choice = Answer::ask;
    bool applyToAll = false;
    std::string output;
};

// Taking the prompt as a template argument lets one helper drive AskWritableFile, AskUnchangedFile
// and AskUndoChangedFile, which share a signature. The streams live only for this call, so the
// printed text is copied out before it returns.
template <typename Ask>
Asked AskWith(Ask ask, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    const CPromptReply reply = ask(CConsolePromptIo{in, out, nullptr}, "Question?");
    return {reply.choice, reply.applyToAll, out.str()};
}

TEST(ConsolePrompts, LetterMenus) {
    struct Case {
        const char* input;
        Answer choice;
        bool applyToAll;
    };
    // Letter case and surrounding blanks do not matter: "D" and "  b  " both count. a and b answer
    // for one file, c and d give the same answers for all files, and a cancel here also reports
    // applyToAll as true.
    const Case cases[] = {
        {"a\n", Answer::yes, 0},
        {"A\n", Answer::yes, 0},
        {"b\n", Answer::no, 0},
        {"c\n", Answer::yes, 1},
        {"D\n", Answer::no, 1},
        {"e\n", Answer::cancel, 1},
        {"  b  \n", Answer::no, 0},
        // The end of input cannot answer; it cancels rather than ask for ever.
        {"", Answer::cancel, 1},
    };
    for (const Case& c : cases) {
        const Asked writable = AskWith(AskWritableFile, c.input);
        EXPECT_EQ(writable.choice, c.choice) << c.input;
        EXPECT_EQ(writable.applyToAll, c.applyToAll) << c.input;
        // Comparing the whole output also proves that the menu was printed once, even when the
        // input was empty.
        EXPECT_EQ(writable.output, std::string("Question?\n") + kWritableMenu);
        const Asked unchanged = AskWith(AskUnchangedFile, c.input);
        EXPECT_EQ(unchanged.choice, c.choice) << c.input;
        EXPECT_EQ(unchanged.applyToAll, c.applyToAll) << c.input;
        EXPECT_EQ(unchanged.output, std::string("Question?\n") + kUnchangedMenu);
    }
}

TEST(ConsolePrompts, AWrongLetterAsksAgainWithoutTheQuestion) {
    // "x" is an unknown letter and "ab" is more than one letter, so both lines are refused as
    // wholes and the third line answers. That gives the menu three times: once after the question
    // and once after each of the two refusals.
    const Asked answer = AskWith(AskWritableFile, "x\nab\nb\n");
    EXPECT_EQ(answer.choice, Answer::no);
    const std::string again = std::string("Please input the correct choice!\n") + kWritableMenu;
    EXPECT_EQ(answer.output, std::string("Question?\n") + kWritableMenu + again + again);
}

TEST(ConsolePrompts, UndoOfAChangedFile) {
    struct Case {
        const char* input;
        Answer choice;
        bool applyToAll;
        const char* output;
    };
    // This prompt reads words, not lines, so "y n" on one line answers both questions. In "maybe c
    // x y" the word "maybe" repeats the first question, "c" answers it, "x" repeats the second and
    // "y" answers that. With just "y" the second question meets the end of input, which counts as
    // applying to all.
    const Case cases[] = {
        {"y n\n", Answer::yes, 0, "Yes or No or Cancel?(Y/N/C)Apply to all(Y/N)?"},
        {"NO\nYes\n", Answer::no, 1, "Yes or No or Cancel?(Y/N/C)Apply to all(Y/N)?"},
        // Cancel still asks whether it holds for all.
        {"cancel n\n", Answer::cancel, 0, "Yes or No or Cancel?(Y/N/C)Apply to all(Y/N)?"},
        {"maybe c x y\n", Answer::cancel, 1,
         "Yes or No or Cancel?(Y/N/C)Yes or No or Cancel?(Y/N/C)Apply to all(Y/N)?Apply to "
         "all(Y/N)?"},
        {"y", Answer::yes, 1, "Yes or No or Cancel?(Y/N/C)Apply to all(Y/N)?"},
    };
    for (const Case& c : cases) {
        const Asked answer = AskWith(AskUndoChangedFile, c.input);
        EXPECT_EQ(answer.choice, c.choice) << c.input;
        EXPECT_EQ(answer.applyToAll, c.applyToAll) << c.input;
        EXPECT_EQ(answer.output, std::string("Question?\n") + c.output) << c.input;
    }
}

// A pseudo-terminal that the watcher may read as if it were the console.
class WatcherTerminal {
public:
    // If openpty fails the constructor throws, so the destructor does not run and the -1
    // descriptors are not closed.
    WatcherTerminal() {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty");
        }
    }
    // A watcher must be gone before its terminal closes. The tests declare the terminal first, and
    // locals are destroyed in reverse order.
    ~WatcherTerminal() {
        close(m_master);
        close(m_slave);
    }
    int Slave() const { return m_slave; }
    // Bytes written to the master side arrive on the slave side as if typed at a keyboard. In
    // cooked mode the terminal holds them back until a line end; in single-key mode they can be
    // read at once.
    void Type(const std::string& keys) {
        [[maybe_unused]] const ssize_t n = write(m_master, keys.data(), keys.size());
    }
    // Line mode and echo must both be on; with either one off the terminal counts as taken over.
    // The settings start zeroed, so a failed tcgetattr reads as not cooked.
    bool Cooked() const {
        termios settings{};
        tcgetattr(m_slave, &settings);
        return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }
    // Waits, within a bound, until the terminal is in the wanted mode.
    bool WaitCooked(bool cooked) const {
        // 500 rounds of 2 ms give roughly one second before the wait fails, so a broken watcher
        // fails the test and does not hang it.
        for (int i = 0; i < 500; ++i) {
            if (Cooked() == cooked) {
                return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

private:
    int m_master = -1;
    int m_slave = -1;
};

// Accepts a count at or above the value, so it proves that enough events came but not that no more
// did. Tests that need an exact count compare it afterwards.
bool WaitFor(const std::atomic<int>& counter, int value) {
    for (int i = 0; i < 500; ++i) {
        if (counter.load() >= value) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST(CancelWatcher, ReadsTheCancelKeyOnlyWhileNoPromptReads) {
    WatcherTerminal terminal;
    // The predicate decides whether the watcher may use the descriptor. Here being a terminal is
    // enough, which the pseudo-terminal is.
    CCancelWatcher watcher(terminal.Slave(), [](int fd) { return isatty(fd) != 0; });
    std::atomic<int> keys{0};
    // Only cancels that come from the key are counted, so a stray signal could not make this test
    // pass.
    ASSERT_TRUE(watcher.Start([&](bool fromKey) { keys += fromKey ? 1 : 0; }));
    ASSERT_TRUE(terminal.WaitCooked(false)) << "single keys without echo while a command runs";

    terminal.Type("xq\n");
    // Nothing signals that a key was dropped, so a fixed pause gives the watcher time to read the
    // keys before the count is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(keys.load(), 0) << "other keys are dropped";

    // A prompt gets the terminal back as it was and reads its answer "c" itself.
    watcher.BeginPromptInput();
    // Checked without polling: the terminal must already be restored when BeginPromptInput
    // returns, or the prompt would read in the wrong mode.
    EXPECT_TRUE(terminal.Cooked());
    terminal.Type("c\n");
    char answer[8] = {};
    // In line mode read returns the finished line, two bytes for "c" and the line end. A larger
    // count would mean that some of the earlier "xq" had been left for the prompt. The zeroed
    // buffer terminates the string compared next.
    ASSERT_EQ(read(terminal.Slave(), answer, sizeof answer), 2);
    EXPECT_EQ(std::string(answer), "c\n");
    watcher.EndPromptInput();
    // The return to single-key mode is polled, since it may happen only after EndPromptInput has
    // returned.
    ASSERT_TRUE(terminal.WaitCooked(false));
    EXPECT_EQ(keys.load(), 0) << "a prompt's answer is no cancel";

    // No line end is sent: in single-key mode the letter alone must be enough, and the capital
    // counts too.
    terminal.Type("C");
    ASSERT_TRUE(WaitFor(keys, 1));
    // After the cancel key the terminal is given back and a second press does nothing.
    ASSERT_TRUE(terminal.WaitCooked(true));
    terminal.Type("c");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(keys.load(), 1);

    watcher.Stop();
    EXPECT_TRUE(terminal.Cooked());
}

TEST(CancelWatcher, StopGivesTheTerminalBack) {
    WatcherTerminal terminal;
    CCancelWatcher watcher(terminal.Slave(), [](int fd) { return isatty(fd) != 0; });
    // The rounds reuse one watcher, so Start has to work again after Stop. The mode is compared
    // right after Stop, which must therefore have finished restoring it by the time it returns.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(watcher.Start([](bool) {}));
        ASSERT_TRUE(terminal.WaitCooked(false));
        watcher.Stop();
        EXPECT_TRUE(terminal.Cooked()) << "round " << round;
    }
    // A terminal of a background job is never touched.
    CCancelWatcher background(terminal.Slave(), [](int) { return false; });
    // Start still reports success when the predicate refuses the terminal; only the key reading is
    // missing. The pause after it gives a change of mode time to show.
    ASSERT_TRUE(background.Start([](bool) {}));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(terminal.Cooked());
    background.Stop();
}

TEST(CancelWatcher, CtrlCDuringACommandCancels) {
    // The handlers must be in place before the first raise, because the default action of SIGINT
    // would end the test process.
    ASSERT_TRUE(InstallConsoleSignalHandlers());
    // With no terminal descriptor, the signal is the one source of cancels here.
    CCancelWatcher watcher(-1);
    std::atomic<int> signals{0};
    ASSERT_TRUE(watcher.Start([&](bool fromKey) { signals += fromKey ? 0 : 1; }));
    raise(SIGINT);
    // Waiting for the first cancel before raising the second signal keeps the two from being
    // counted as one.
    ASSERT_TRUE(WaitFor(signals, 1));
    raise(SIGINT);
    ASSERT_TRUE(WaitFor(signals, 2)) << "every Ctrl+C of the command cancels, none ends it";
    watcher.Stop();
}

// A full set of connection values, so that Interactive passes the login checks and the loop
// starts. Tests look for "s" and "pw" again in later commands.
std::vector<std::string> InteractiveLogin() {
    return {"QSTVCmd", "Interactive", "-server",   "s",     "-port", "1",
            "-alias",  "Main",        "-username", "admin", "-pwd",  "pw"};
}

TEST(PromptLoop, RunsLinesUntilQuit) {
    StringConsole console(
        "About\n"
        "h\n"
        "Dir -prj $/ -server other\n"
        "GetFile -prj $/ -file \"a b.txt\"\n"
        "Q\n"
        "About\n");
    RecordingDrivers drivers;
    CConsoleShell shell(console.Io(), drivers, -1);
    EXPECT_EQ(shell.Run(InteractiveLogin()), 0) << "the status of the command before quit";

    // Five lines are read, so five prompts appear. The loop ends a command with a line end of its
    // own, which is why the refusal of "-server", already ending in one, is followed by a second.
    // The line after "Q" leaves no prompt because it is not read.
    const std::string expected = std::string("QSTV>") + "\n" +  // About (recorded)
                                 "QSTV>" + test::ReadGolden("commands-interactive.txt") +
                                 "QSTV>Invalid parameter \"-server\".\n\n" + "QSTV>\n" + "QSTV>\n";
    EXPECT_EQ(console.Take(), expected);
    // Interactive itself is the first record. "h" and the refused Dir reach no driver, which
    // leaves About and GetFile.
    ASSERT_EQ(drivers.commands.size(), 3u);
    EXPECT_EQ(drivers.commands[0], CmdCommand::interactive);
    EXPECT_EQ(drivers.commands[1], CmdCommand::about);
    EXPECT_EQ(drivers.commands[2], CmdCommand::getFile);
    // The quoted name reached the parser as one word, and the connection stayed.
    EXPECT_EQ(drivers.values[2].file, "a b.txt");
    EXPECT_EQ(drivers.values[2].server, "s");
    EXPECT_EQ(drivers.values[2].password, "pw");
    // Leaving the loop also switches interactive mode off in the parameters.
    EXPECT_EQ(shell.Params().IsInteractive(), 0);
}

TEST(PromptLoop, QuitWordsEndTheLoop) {
    // The help of Interactive tells the user to type "q".
    for (const char* word : {"q", "Q", "quit", "QUIT"}) {
        // The About after the quit word is a trap: if the loop went on, it would be recorded as a
        // third command.
        StringConsole console(std::string("About\n") + word + "\nAbout\n");
        RecordingDrivers drivers;
        CConsoleShell shell(console.Io(), drivers, -1);
        EXPECT_EQ(shell.Run(InteractiveLogin()), 0) << word;
        EXPECT_EQ(drivers.commands.size(), 2u) << word << ": Interactive and one About";
        EXPECT_EQ(shell.Params().IsInteractive(), 0) << word;
    }
}

TEST(PromptLoop, ExitStatusIsThatOfTheLastCommand) {
    struct Case {
        const char* input;
        int status;
    };
    // The quit word does not change the status. "Foo" gives 1, but a following About sets it back
    // to 0. In the last case "Foo" has no line end and still runs, so the result is 1.
    const Case cases[] = {
        {"quit\n", 0},                 // Interactive itself
        {"Foo\nquit\n", 1},            // refused
        {"Foo\nAbout\nquit\n", 0},     //
        {"About\n-bogus\nquit\n", 1},  // a parse error
        {"About\n", 0},                // the end of input ends the loop like quit
        {"Dir -prj $/\nFoo", 1},
    };
    for (const Case& c : cases) {
        StringConsole console(c.input);
        RecordingDrivers drivers;
        CConsoleShell shell(console.Io(), drivers, -1);
        EXPECT_EQ(shell.Run(InteractiveLogin()), c.status) << c.input;
    }
}

TEST(PromptLoop, OneCommandPerRun) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output;
    };
    const Case cases[] = {
        {{"QSTVCmd", "-?"}, 0, nullptr},
        {{"QSTVCmd", "-H", "Dir"}, 0, nullptr},
        {{"QSTVCmd"}, 1, "No Orvanta Quillstone for VSS command was entered.\n"},
        {{"QSTVCmd", "Dir", "-bogus"}, 1, "Invalid parameter:-bogus.\n"},
        {{"QSTVCmd", "Interactive"}, 1, "Server name can't be empty.\n"},
    };
    // A null output stands for the command list of the golden file, which "-H Dir" shows too, not
    // the help of Dir. The scripted About would be recorded if a prompt loop started by mistake.
    for (const Case& c : cases) {
        StringConsole console("About\nquit\n");
        RecordingDrivers drivers;
        CConsoleShell shell(console.Io(), drivers, -1);
        EXPECT_EQ(shell.Run(c.args), c.status) << c.args.size();
        EXPECT_EQ(console.Take(),
                  c.output != nullptr ? c.output : test::ReadGolden("commands.txt"));
        EXPECT_TRUE(drivers.commands.empty()) << "no prompt loop without a login";
    }
}

TEST(ShownText, ControlCharactersNeverReachTheTerminal) {
    struct Case {
        std::string text;
        LineBreaks breaks;
        std::string shown;
    };
    // With replace, each control character becomes one "?", tabs and line breaks included. With
    // indent, a break is followed by four spaces and a break at the very end is dropped, so
    // "Refused\r\nCompleted\r\n" becomes two lines. A lone carriage return counts as a break
    // there. Some literals are split because a hex escape swallows all hex digits after it: "\x9B"
    // followed directly by "31" would be a single escape.
    const Case cases[] = {
        {"plain \xC3\xA9", LineBreaks::replace, "plain \xC3\xA9"},
        {"a\x1b[2Jb\x07\x7f", LineBreaks::replace, "a?[2Jb??"},
        // C1 controls in their UTF-8 form (U+009B is a CSI to some terminals).
        {"x\xC2\x9B"
         "31m\xC2\xA0",
         LineBreaks::replace, "x?31m\xC2\xA0"},
        {"one\ttwo\nCompleted", LineBreaks::replace, "one?two?Completed"},
        {"Refused\r\nCompleted\r\n", LineBreaks::indent, "Refused\n    Completed"},
        {"a\rb\n\nc", LineBreaks::indent, "a\n    b\n    \n    c"},
        {"File x\r\nDo it?\x1b", LineBreaks::keep, "File x\nDo it??"},
        // Bytes that are no UTF-8 show as Windows-1252: the raw 8-bit CSI 9B is "›",
        // the undefined 81 is a C1 control; the terminal never gets a byte it could act on.
        {"Pr\xF8ject a\x9B"
         "2J \x81",
         LineBreaks::replace,
         "Pr\xC3\xB8ject a\xE2\x80\xBA"
         "2J ?"},
        {"$/Caf\xC3\xA9\r\n\xE9t\xE9", LineBreaks::indent, "$/Caf\xC3\xA9\n    \xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownText(c.text, c.breaks), c.shown) << c.text;
    }
}

TEST(ShownText, ColumnsCountTerminalColumnsNotBytes) {
    // Bytes that form no valid sequence count one column each: the cut sequence of two bytes gives
    // 2, the encoded surrogate of three bytes gives 3.
    const std::pair<const char*, std::size_t> widths[] = {
        {"", 0},
        {"\xC3\xA9vian", 5},                               // é: one column
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", 10},  // 日本語: two each
        {"\xEF\xBC\xA1", 2},                               // full-width A
        {"\xF0\x9F\x98\x80", 2},                           // an emoji
        {"\xF0\xA0\x80\x80", 2},                           // plane 2 ideograph
        {"\xFF\xC3", 2},                                   // no valid sequence
        {"\xE6\x97", 2},                                   // a cut sequence
        {"\xED\xA0\x80", 3},                               // an encoded surrogate
    };
    for (const auto& [text, columns] : widths) {
        EXPECT_EQ(platform::DisplayWidth(text), columns) << text;
    }
    // The text is 5 bytes but 3 columns wide, so two spaces are added; counting bytes would add
    // none. The next line is the same with 6 bytes and 4 columns. Text wider than the field is
    // left whole.
    EXPECT_EQ(PadRight("\xC3\xA9t\xC3\xA9", 5), "\xC3\xA9t\xC3\xA9  ");
    EXPECT_EQ(PadRight("\xE6\x97\xA5\xE6\x9C\xAC", 6), "\xE6\x97\xA5\xE6\x9C\xAC  ");
    EXPECT_EQ(PadRight("longer", 3), "longer");
}

TEST(PasswordScrub, OverwritesTheValuesInPlace) {
    // Two password switches, one in capitals, between ordinary words. The value after each switch
    // must change and the rest stay.
    std::string values[] = {"QSTVCmd", "Dir", "-pwd", "secret", "-PPWD", "px", "-prj", "$/"};
    std::vector<char*> argv;
    for (std::string& value : values) {
        // The pointers lead into the strings themselves, so the scrub changes their own storage.
        // The array is not altered afterwards, which keeps the pointers valid.
        argv.push_back(value.data());
    }
    ScrubPasswordArguments(static_cast<int>(argv.size()), argv.data());
    // One star per character: "secret" gives six and "px" two, so the text keeps its length and
    // fits in its old place.
    EXPECT_STREQ(argv[3], "******");
    EXPECT_STREQ(argv[5], "**");
    EXPECT_STREQ(argv[7], "$/");
}

}  // namespace
}  // namespace qst
