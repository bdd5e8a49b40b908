#include "cli/CommandLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <istream>
#include <limits>
#include <thread>

#include "cli/CmdLineParams.h"
#include "cli/TextHelpers.h"

namespace qst {
namespace {

// Where an argument's text lies in its line.
struct ArgumentSpan {
    std::size_t start;
    std::size_t length;
};

std::vector<ArgumentSpan> SplitCommandLineSpans(const std::string& line, std::size_t maxArguments) {
    std::vector<ArgumentSpan> spans;
    std::size_t position = 0;
    while (spans.size() < maxArguments && position < line.size()) {
        const std::size_t blank = line.find(' ', position);
        if (blank == std::string::npos) {
            spans.push_back({position, line.size() - position});
            break;
        }
        if (blank == position) {
            ++position;
            continue;
        }
        const std::size_t quote = line.find('"', position);
        if (quote == std::string::npos || quote > blank) {
            spans.push_back({position, blank - position});
            position = blank + 1;
            continue;
        }
        const std::size_t closing = line.find('"', quote + 1);
        if (closing == std::string::npos) {
            spans.push_back({quote + 1, line.size() - quote - 1});
            break;
        }
        spans.push_back({quote + 1, closing - quote - 1});
        position = closing + 1;
    }
    return spans;
}

bool IsPasswordParameter(const std::string& word) {
    return EqualsNoCase(word, "-pwd") || EqualsNoCase(word, "-ppwd");
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Whether the word after this one keeps all its bytes: the value of -comment, which the
// parser refuses whole when a request cannot carry it; cut, it would go out as if the user
// had written only its start.
bool IsUncutValueParameter(const std::string& word) {
    return EqualsNoCase(word, "-comment");
}

// The longest the next word may be after the words before it.
std::size_t LongestWordAfter(const std::vector<std::string>& words) {
    return !words.empty() && IsUncutValueParameter(words.back())
               ? std::numeric_limits<std::size_t>::max()
               : kMaxArgumentLength;
}

void StoreWord(std::vector<std::string>& words, std::string word) {
    if (words.size() >= kMaxCommandArguments) {
        return;
    }
    if (const std::size_t longest = LongestWordAfter(words); word.size() > longest) {
        word.resize(longest);
    }
    words.push_back(std::move(word));
}

// A command-file line longer than every word it can hold together; the rest is dropped.
constexpr std::size_t kMaxFileLineLength = kMaxCommandArguments * (kMaxArgumentLength + 3);
constexpr std::size_t kReadChunk = 4096;

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> arguments;
    for (const ArgumentSpan& span : SplitCommandLineSpans(line, kMaxCommandArguments)) {
        arguments.push_back(
            line.substr(span.start, std::min(span.length, LongestWordAfter(arguments))));
    }
    return arguments;
}

std::string MaskCommandLineEcho(const std::string& line) {
    // Every word of the line, also those past the parser's limit: the echo shows them all.
    const std::vector<ArgumentSpan> spans =
        SplitCommandLineSpans(line, std::numeric_limits<std::size_t>::max());
    std::string echo = line;
    // From the right, so the spans to the left keep their places.
    for (std::size_t i = spans.size(); i-- > 1;) {
        const std::string previous = line.substr(spans[i - 1].start, spans[i - 1].length);
        if (IsPasswordParameter(previous)) {
            echo.replace(spans[i].start, spans[i].length, "********");
        }
    }
    return echo;
}

bool ReadConsoleCommandLine(std::istream& in, std::vector<std::string>& words) {
    words.clear();
    for (;;) {
        std::string word;
        if (!(in >> word)) {
            return !words.empty();
        }
        bool lineEnded = false;
        if (word.front() == '"' && (word.size() == 1 || word.back() != '"')) {
            // A quoted word runs on to its closing quote, blanks included; a line end
            // before it ends the command line with the word as first read.
            std::string quoted = word;
            bool closed = false;
            char c = 0;
            while (in.get(c)) {
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\n') {
                    lineEnded = true;
                    break;
                }
                quoted += c;
            }
            if (closed) {
                word = quoted + "\"";
            } else if (!lineEnded) {
                // The input ended inside the quotes: the word stands as first read.
                StoreWord(words, word);
                return true;
            }
        }
        StoreWord(words, std::move(word));
        if (lineEnded) {
            return true;
        }
        char c = 0;
        for (;;) {
            if (!in.get(c)) {
                return true;
            }
            if (c == '\n') {
                return true;
            }
            if (!IsBlank(c)) {
                in.unget();
                break;
            }
        }
    }
}

CCommandFileFollower::CCommandFileFollower(std::chrono::milliseconds pollInterval)
    : m_pollInterval(pollInterval) {}

CCommandFileFollower::~CCommandFileFollower() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CCommandFileFollower::TakeLine(std::string& line) {
    const std::size_t end = m_buffer.find('\n');
    if (end == std::string::npos) {
        return false;
    }
    line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

std::string CCommandFileFollower::ReadLine(const std::string& path) {
    std::string line;
    for (;;) {
        if (TakeLine(line)) {
            return line;
        }
        if (m_fd < 0) {
            m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0) {
                std::this_thread::sleep_for(m_pollInterval);
                continue;
            }
        }
        char chunk[kReadChunk];
        const ssize_t got = read(m_fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // The end for now: the other process may append more.
            std::this_thread::sleep_for(m_pollInterval);
            continue;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (m_skippingToLineEnd) {
                if (c == '\n') {
                    m_skippingToLineEnd = false;
                    m_lineLength = 0;
                    m_buffer += c;
                }
                continue;
            }
            m_buffer += c;
            m_lineLength = c == '\n' ? 0 : m_lineLength + 1;
            if (m_lineLength >= kMaxFileLineLength) {
                m_skippingToLineEnd = true;
            }
        }
    }
}

}  // namespace qst
