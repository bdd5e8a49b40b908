/*
 * Lets environment variables and scripted files stand in for the user and the clock, and passes
 * host calls through a replaceable keeper. ReadLibrarySeams collects the settings for one prefix.
 * A scripted dialog takes its next line from CAnswerFile, which splits it into words; the word
 * helpers then turn those into a message box result or a connect form, and CEventRecord logs what
 * was shown and answered. CFileClock reads its time from a file on each call and falls back to the
 * system clocks.
 */
#include "plugin/common/HostSeams.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "client/net/SocketChannel.h"
#include "client/net/UserAction.h"
#include "platform/DisplayText.h"

namespace qst {
namespace {

class CSystemTickClock : public ITickClock {
public:
    std::uint32_t Ticks() const override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; callers
        // compare ticks by unsigned difference.
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
};

constexpr std::uint32_t kMillisecondsPerSecond = 1000;

}  // namespace

const ITickClock& SystemTickClock() {
    static const CSystemTickClock clock;
    return clock;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

LibrarySeams ReadLibrarySeams(const std::string& prefix) {
    const auto value = [&](const char* name) { return EnvironmentValue((prefix + name).c_str()); };
    LibrarySeams seams;
    // Asked of getenv directly, because EnvironmentValue gives the same empty text for a variable
    // that is unset and one that is set but empty.
    seams.answerFileSet = std::getenv((prefix + "_UI_ANSWERS").c_str()) != nullptr;
    seams.answers = value("_UI_ANSWERS");
    seams.record = value("_UI_RECORD");
    seams.clock = value("_CLOCK");
    seams.idle = value("_UI_IDLE");
    seams.keepAlive = value("_KEEPALIVE");
    return seams;
}

void ApplyKeepAliveSeam(const std::string& text) {
    std::istringstream in(text);
    KeepAliveTiming timing;
    std::string rest;
    // Takes exactly three positive numbers: "60 10 5" is applied, while "60 10", "60 10 0" and "60
    // 10 5 x" leave the timing as it was. Reading rest is what catches the trailing text.
    if (!(in >> timing.idleSeconds >> timing.intervalSeconds >> timing.probes) || in >> rest ||
        timing.idleSeconds <= 0 || timing.intervalSeconds <= 0 || timing.probes <= 0) {
        return;
    }
    SetKeepAliveTiming(timing);
}

namespace {
std::atomic<HostCallKeeper> g_hostCallKeeper{nullptr};
}  // namespace

void SetHostCallKeeper(HostCallKeeper keeper) {
    g_hostCallKeeper.store(keeper);
}

void RunThroughHostCallKeeper(const std::function<void()>& call) {
    // Lives until the function returns, so it spans the call whether or not a keeper runs it.
    const CUserAction action;
    // Loaded once, so the pointer tested is the one called even if SetHostCallKeeper changes it
    // meanwhile.
    if (const HostCallKeeper keeper = g_hostCallKeeper.load()) {
        keeper(call);
        return;
    }
    call();
}

// Splits at spaces, tabs and carriage returns; the last lets files with CRLF line ends work.
// Quotes count only at the start of a word: pick "a b" gives pick and a b, but x"a b" gives x"a
// and b". Inside quotes a backslash takes the next character as it is, and a missing end quote
// runs to the end of the line.
std::vector<std::string> SplitAnswerWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string word;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                }
                word += line[i];
            }
            // Steps over the closing quote; after an unclosed one i passes the end, which the loop
            // tests allow for.
            ++i;
        } else {
            for (; i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r'; ++i) {
                word += line[i];
            }
        }
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> CAnswerFile::Take(const char* onlyWord) {
    std::lock_guard guard(m_lock);
    if (m_path.empty()) {
        return {};
    }
    struct stat info {};
    if (stat(m_path.c_str(), &info) != 0) {
        return {};
    }
    // The change time is compared as well as the inode and device, so a file rewritten in place
    // also counts as new.
    if (info.st_ino != m_inode || info.st_dev != m_device ||
        info.st_ctim.tv_sec != m_changed.tv_sec || info.st_ctim.tv_nsec != m_changed.tv_nsec) {
        // A new file starts again at its first line.
        m_inode = info.st_ino;
        m_device = info.st_dev;
        m_changed = info.st_ctim;
        m_used = 0;
    }
    std::ifstream file(m_path);
    std::string line;
    std::size_t index = 0;
    while (std::getline(file, line)) {
        const std::vector<std::string> words = SplitAnswerWords(line);
        if (words.empty() || words.front().front() == '#') {
            continue;
        }
        // m_used is the number of answers already taken: after two, the line with index 2 is
        // returned. Blank and comment lines do not move the index.
        if (index++ == m_used) {
            // A line meant for another question is not used up; it stays next for a later call.
            if (onlyWord != nullptr && words.front() != onlyWord) {
                return {};
            }
            ++m_used;
            return words;
        }
    }
    return {};
}

void CEventRecord::Write(const std::string& kind, const std::string& text) {
    if (m_path.empty()) {
        return;
    }
    std::string escaped;
    // Line breaks are written as \n and \r, so each event stays on one line of the record.
    for (const char c : platform::DisplayText(text)) {
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else {
            escaped += c;
        }
    }
    std::lock_guard guard(m_lock);
    // Opened in append mode and closed for each event, so earlier events stay and each one reaches
    // the file before Write returns.
    std::ofstream file(m_path, std::ios::app);
    file << kind << ": " << escaped << "\n";
}

bool CFileClock::ReadSeconds(long long& seconds) const {
    std::ifstream file(m_path);
    // False when the file is missing or does not begin with a number; Now and Ticks then use the
    // system clocks.
    return static_cast<bool>(file >> seconds);
}

platform::COleDateTime CFileClock::Now() const {
    long long seconds = 0;
    if (ReadSeconds(seconds)) {
        return platform::COleDateTime::FromTimeT(static_cast<std::time_t>(seconds));
    }
    return SystemLocalClock().Now();
}

std::uint32_t CFileClock::Ticks() const {
    long long seconds = 0;
    if (ReadSeconds(seconds)) {
        // Multiplied as unsigned and cut to 32 bits, so it wraps like the system ticks: 5,000,000
        // seconds give 5,000,000,000 - 4,294,967,296 = 705,032,704.
        return static_cast<std::uint32_t>(static_cast<unsigned long long>(seconds) *
                                          kMillisecondsPerSecond);
    }
    return SystemTickClock().Ticks();
}

std::string AnswerWordAt(const std::vector<std::string>& words, std::size_t index) {
    return index < words.size() ? words[index] : std::string();
}

bool AnswerHasWord(const std::vector<std::string>& words, std::size_t from, const char* word) {
    for (std::size_t i = from; i < words.size(); ++i) {
        if (words[i] == word) {
            return true;
        }
    }
    return false;
}

std::string JoinedAnswerWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        // An empty word is written as "" so that it keeps its place in the line; a word with a
        // space gets quotes to stay one word.
        text += word.find(' ') == std::string::npos && !word.empty() ? word : "\"" + word + "\"";
    }
    return text;
}

MessageBoxResult MessageBoxAnswerOf(const std::string& word, MessageBoxButtons buttons) {
    const bool hasCancel = !IsYesNo(buttons);
    const bool yesNo = IsYesNo(buttons) || buttons == MessageBoxButtons::yesNoCancel;
    if (yesNo && word == "yes") {
        return MessageBoxResult::yes;
    }
    if (yesNo && word == "no") {
        return MessageBoxResult::no;
    }
    if (!yesNo && word == "ok") {
        return MessageBoxResult::ok;
    }
    // A missing word, or one that does not fit the buttons, gives the declining answer: "yes" to
    // an OK/Cancel box gives cancel, and "ok" to a Yes/No box gives no.
    return hasCancel ? MessageBoxResult::cancel : MessageBoxResult::no;
}

MessageBoxResult ScriptedMessageBox(CAnswerFile& answers, CEventRecord& record,
                                    const std::string& text, MessageBoxButtons buttons) {
    record.Write("box", text);
    // A box with only OK leaves no choice, so it takes no line from the answer file and records no
    // answer.
    if (buttons == MessageBoxButtons::ok) {
        return MessageBoxResult::ok;
    }
    const std::string word = AnswerWordAt(answers.Next(), 0);
    record.Write("answer", word.empty() ? "(none)" : word);
    return MessageBoxAnswerOf(word, buttons);
}

// Word 0 is not read here; the fields start at word 1. With three words or fewer the proxy fields
// keep what the form already held, but a missing server or port becomes empty.
void ReadScriptedConnectAnswer(const std::vector<std::string>& answer, ConnectForm& form) {
    form.server = AnswerWordAt(answer, 1);
    form.port = AnswerWordAt(answer, 2);
    if (answer.size() > 3) {
        form.proxyType = std::atoi(answer[3].c_str());
        form.proxyHost = AnswerWordAt(answer, 4);
        form.proxyPort = AnswerWordAt(answer, 5);
        form.proxyUser = AnswerWordAt(answer, 6);
        form.proxyPassword = AnswerWordAt(answer, 7);
    }
}

std::string RecordedConnectAnswer(const std::vector<std::string>& answer) {
    std::vector<std::string> shown = answer;
    // Index 7 is where ReadScriptedConnectAnswer reads the proxy password, so both must change
    // together. The mask goes on a copy, and the caller's words stay as they were.
    if (shown.size() > 7) {
        shown[7] = kMaskedSecret;
    }
    return JoinedAnswerWords(shown);
}

}  // namespace qst
