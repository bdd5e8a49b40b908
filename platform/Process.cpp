#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace qst::platform {
namespace {

bool IsWordBlank(char c) {
    return c == ' ' || c == '\t';
}

// Frees a spawn attribute object whatever way the start ends.
class SpawnAttributes {
public:
    SpawnAttributes() { m_error = posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() {
        if (m_error == 0) {
            posix_spawnattr_destroy(&m_attributes);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // A program started by us must not inherit a blocked signal or an ignored SIGPIPE
    // (clients ignore it for their sockets).
    int Prepare() {
        if (m_error != 0) {
            return m_error;
        }
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        int error = posix_spawnattr_setsigmask(&m_attributes, &empty);
        if (error == 0) {
            error = posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        }
        if (error == 0) {
            error = posix_spawnattr_setflags(&m_attributes,
                                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        }
        return error;
    }
    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    int m_error = 0;
};

}  // namespace

std::vector<std::string> SplitArgumentTemplate(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && IsWordBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> ExpandArgumentTemplate(std::string_view text,
                                                const ArgumentPlaceholders& placeholders) {
    std::vector<std::string> words = SplitArgumentTemplate(text);
    for (std::string& word : words) {
        std::string expanded;
        std::size_t position = 0;
        while (position < word.size()) {
            const std::pair<std::string, std::string>* match = nullptr;
            for (const auto& placeholder : placeholders) {
                if (!placeholder.first.empty() &&
                    word.compare(position, placeholder.first.size(), placeholder.first) == 0) {
                    match = &placeholder;
                    break;
                }
            }
            if (match != nullptr) {
                expanded += match->second;
                position += match->first.size();
            } else {
                expanded.push_back(word[position]);
                ++position;
            }
        }
        word = std::move(expanded);
    }
    return words;
}

int SpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                 pid_t& pid) {
    if (program.empty()) {
        return ENOENT;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    if (const int error = attributes.Prepare(); error != 0) {
        return error;
    }
    // posix_spawnp takes a program holding "/" as a path and searches PATH otherwise.
    return posix_spawnp(&pid, program.c_str(), nullptr, attributes.Get(), argv.data(), environ);
}

int WaitForProcess(pid_t pid, int& exitCode) {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return errno;
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::function<void()> afterExit) {
    pid_t pid = 0;
    if (const int error = SpawnProcess(program, arguments, pid); error != 0) {
        return error;
    }
    std::thread([pid, afterExit = std::move(afterExit)] {
        int exitCode = 0;
        // Nobody waits for a detached program's end but this thread.
        static_cast<void>(WaitForProcess(pid, exitCode));
        if (afterExit) {
            afterExit();
        }
    }).detach();
    return 0;
}

int CProcessLauncher::Launch(const std::string& program,
                             const std::vector<std::string>& arguments) {
    return StartDetachedProcess(program, arguments);
}

}  // namespace qst::platform
