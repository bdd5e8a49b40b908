#pragma once

// Starting external programs: viewers, editors, diff and merge tools.
//
// A program is started with execve and an argument vector, never through a shell, so
// no text from the user, a setting or the server is ever interpreted by one. Tools are
// configured with argument templates such as `-o "%OUT%" %FILE%`: a template is split into
// words with shell-like quoting only (double quotes group a word and are removed; nothing
// is expanded, no backslash escapes), and each placeholder is then replaced inside its
// word. A replacement text is inserted as it is, so a path holding blanks or quotes stays
// one argument.
//
// Front ends and engines start programs through IProcessLauncher, so tests can record
// what would have been started instead.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qst::platform {

// Placeholders (such as "%FILE%") and their replacement texts.
using ArgumentPlaceholders = std::vector<std::pair<std::string, std::string>>;

// The words of an argument template. Blanks and tabs outside double quotes separate
// words; a pair of double quotes groups its content into the current word (an empty pair
// makes an empty word); an unclosed quote runs to the end of the text.
std::vector<std::string> SplitArgumentTemplate(std::string_view text);

// Splits the template, then replaces every placeholder inside every word in one scan from
// the left, so a replacement that happens to contain a placeholder is not replaced again.
std::vector<std::string> ExpandArgumentTemplate(std::string_view text,
                                                const ArgumentPlaceholders& placeholders);

class CChildProcess;

// Starts the program with the arguments (the program itself is argv[0]; a program without
// "/" is looked up on PATH). The program starts with an empty signal mask and the default
// actions for SIGPIPE and SIGCHLD. 0 with the child, or an errno value (ENOENT for a
// missing program).
[[nodiscard]] int SpawnProcess(const std::string& program,
                               const std::vector<std::string>& arguments, CChildProcess& child);

// Waits for a child started by SpawnProcess to end. exitCode is its exit status, or 128
// plus the number of the signal that ended it. 0 or an errno value.
[[nodiscard]] int WaitForProcess(CChildProcess& child, int& exitCode);

// A program started by SpawnProcess, until WaitForProcess has learnt how it ended. The
// program is not this process's child but a watcher's: a child of ours that sends no
// SIGCHLD at its end, waits for the program with SIGCHLD at its default and writes how it
// ended into a pipe. So the program's end is ours to learn whatever the process (a host
// that loaded a library of ours) does with SIGCHLD: ignoring it lets the kernel discard
// its children's ends, and a handler reaping with waitpid(-1) takes them; neither sees the
// watcher. One dropped before its end was learnt is waited for on a thread of its own.
class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(CChildProcess&& other) noexcept;
    CChildProcess& operator=(CChildProcess&& other) noexcept;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // The program's process id; -1 when none was started.
    pid_t Pid() const { return m_pid; }

private:
    friend int SpawnProcess(const std::string&, const std::vector<std::string>&, CChildProcess&);
    friend int WaitForProcess(CChildProcess&, int&);

    pid_t m_pid = -1;
    pid_t m_watcher = -1;
    // The read end of the watcher's reports.
    int m_reports = -1;
};

// Starts the program and lets it run on its own; a background thread collects its exit so
// that no zombie stays behind, then runs afterExit (when given) on that thread. 0 or an
// errno value (afterExit is then not run).
[[nodiscard]] int StartDetachedProcess(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       std::function<void()> afterExit = {});

// How the client library starts a program it does not wait for.
class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;

    // Starts the program with the arguments (not counting the program itself); 0 or an
    // errno value.
    [[nodiscard]] virtual int Launch(const std::string& program,
                                     const std::vector<std::string>& arguments) = 0;
};

// Starts programs with StartDetachedProcess.
class CProcessLauncher : public IProcessLauncher {
public:
    [[nodiscard]] int Launch(const std::string& program,
                             const std::vector<std::string>& arguments) override;
};

}  // namespace qst::platform
