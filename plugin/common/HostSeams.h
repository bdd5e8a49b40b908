#pragma once

// The seams through which a test host drives a plug-in library without a display: a file
// of scripted answers read one line per question, a record file of what the library
// showed, a clock read from a file, and a shorter keep-alive timing of its connections.
// Each library reads them from environment variables of its own when it is loaded
// (SccApi.h, ScsApi.h describe them); the formats are the same for both.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/foundation/MessageBoxPrompt.h"
#include "plugin/common/Clocks.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/SccStatusCache.h"

namespace qst {

// The value of an environment variable; empty when unset.
std::string EnvironmentValue(const char* name);

// What the environment holds for a library's seams: <prefix>_UI_ANSWERS, <prefix>_UI_RECORD,
// <prefix>_CLOCK, <prefix>_UI_IDLE and <prefix>_KEEPALIVE. An answer file set, even to an
// empty name, means a host without windows.
struct LibrarySeams {
    bool answerFileSet = false;
    std::string answers;
    std::string record;
    std::string clock;
    std::string idle;
    std::string keepAlive;
};
LibrarySeams ReadLibrarySeams(const std::string& prefix);

// Makes the keep-alive timing of the library's connections (client/net/SocketChannel.h) the
// one the seam gives: "IDLE INTERVAL PROBES", three whole numbers above 0 (seconds, seconds,
// probes). Anything else, an empty seam too, leaves the timing as it is: a host has nobody
// to tell of a seam it got wrong, and the test that set it fails on its own timing.
void ApplyKeepAliveSeam(const std::string& text);

// Every call of the host's runs through this function, as one action of the user's
// (client/net/UserAction.h): a connection lost under one of its requests is not made again
// for the same call. Once the library shows windows a keeper runs the call: it keeps a GTK
// main loop the host runs going (CHostToolkit::KeepHostLoop). Set once, when the library
// starts; without it a call runs plainly.
using HostCallKeeper = void (*)(const std::function<void()>& call);
void SetHostCallKeeper(HostCallKeeper keeper);
void RunThroughHostCallKeeper(const std::function<void()>& call);
// Runs one call of the host's through the keeper; failure when it throws.
template <typename Result, typename Call>
Result RunHostCall(Result failure, Call&& call) {
    Result result = failure;
    RunThroughHostCallKeeper([&] {
        try {
            result = call();
        } catch (...) {
            result = failure;
        }
    });
    return result;
}

// Splits an answer line into words: blanks separate, double quotes group (with \" and \\).
std::vector<std::string> SplitAnswerWords(const std::string& line);
// The word at the index of an answer line; empty past its end.
std::string AnswerWordAt(const std::vector<std::string>& words, std::size_t index);
// Whether the word stands in the answer line at or after the index.
bool AnswerHasWord(const std::vector<std::string>& words, std::size_t from, const char* word);
// The words joined for the record: a word with a blank, or an empty one, quoted.
std::string JoinedAnswerWords(const std::vector<std::string>& words);
// A message box's answer from the answer file's word ("yes", "no", "ok"): any other word
// is the box's Cancel, or No where the box has no Cancel.
MessageBoxResult MessageBoxAnswerOf(const std::string& word, MessageBoxButtons buttons);

// The answers of a test host, one line per question. Blank lines and lines beginning with
// "#" are skipped. The file is read afresh for every answer, from the line after the last
// one used; a file replaced by a new one starts again at its first line. A new file may get
// the inode of one deleted a moment ago, so its change time tells it apart as well.
class CAnswerFile {
public:
    // An empty path gives no answers.
    explicit CAnswerFile(std::string path) : m_path(std::move(path)) {}

    // The next answer's words; empty when the answers ran out.
    std::vector<std::string> Next() { return Take(nullptr); }
    // The next answer when its first word is onlyWord (any answer for null); otherwise
    // empty, and the answer stays for the next question.
    std::vector<std::string> Take(const char* onlyWord);

private:
    std::string m_path;
    std::mutex m_lock;
    std::size_t m_used = 0;
    ino_t m_inode = 0;
    dev_t m_device = 0;
    timespec m_changed{};
};

// Appends "kind: text" lines to a record file, each text as a window shows it
// (platform/DisplayText.h), line breaks inside it written as \n and \r. An empty path
// records nothing.
class CEventRecord {
public:
    explicit CEventRecord(std::string path) : m_path(std::move(path)) {}

    void Write(const std::string& kind, const std::string& text);

private:
    std::string m_path;
    std::mutex m_lock;
};

// What the record shows for a secret that an answer typed.
inline constexpr char kMaskedSecret[] = "***";

// A message box of a test host: its text recorded; an OK box counts as seen, any other
// takes the next answer's first word ("(none)" recorded when the answers ran out).
MessageBoxResult ScriptedMessageBox(CAnswerFile& answers, CEventRecord& record,
                                    const std::string& text, MessageBoxButtons buttons);

// Connect To Server of a test host (the caption is the plug-in's): "connect server port
// [proxyType proxyHost proxyPort proxyUser proxyPassword]" presses Connect with those
// values over the rules' initial form, again after each refusal; any other answer, or
// none, closes the dialog. The proxy password is recorded masked.
void ReadScriptedConnectAnswer(const std::vector<std::string>& answer, ConnectForm& form);
std::string RecordedConnectAnswer(const std::vector<std::string>& answer);
template <typename Rules>
[[nodiscard]] bool RunScriptedConnect(CAnswerFile& answers, CEventRecord& record,
                                      const char* caption, Rules& rules) {
    record.Write("dialog", caption);
    for (;;) {
        const std::vector<std::string> answer = answers.Next();
        if (AnswerWordAt(answer, 0) != "connect") {
            record.Write("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
            return false;
        }
        ConnectForm form = rules.InitialForm();
        ReadScriptedConnectAnswer(answer, form);
        record.Write("answer", RecordedConnectAnswer(answer));
        if (rules.OnConnect(form)) {
            return true;
        }
    }
}

// Seconds since the epoch (UTC) read from a file at every call; the system clock while
// the file is missing or unreadable. As a tick clock it counts the file's seconds in
// milliseconds.
class CFileClock : public ILocalClock, public ITickClock {
public:
    explicit CFileClock(std::string path) : m_path(std::move(path)) {}
    platform::COleDateTime Now() const override;
    std::uint32_t Ticks() const override;

private:
    // False when the file gives no number.
    bool ReadSeconds(long long& seconds) const;

    std::string m_path;
};

}  // namespace qst
