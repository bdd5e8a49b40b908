// Command lines of the console client: typed at the prompt, read from a command file, or
// given to the program, then parsed and dispatched (without drivers, so nothing runs).
//
// Input: a mode byte (bit 0: command-file lines, else console input), then the text.
//
// Beyond not crashing: the word limits hold, and the echo of a command-file line shows
// the mask where the value of -pwd or -ppwd stood.

#include <sstream>
#include <string>
#include <vector>

#include "cli/CmdLineParams.h"
#include "cli/CommandLines.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst;

using qst::fuzz::Require;

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

void CheckWords(const std::vector<std::string>& words) {
    Require(words.size() <= kMaxCommandArguments);
    for (const std::string& word : words) {
        Require(word.size() <= kMaxArgumentLength);
    }
}

// A password given on a command-file line is masked in its echo: the echo is the same as
// that of the line with other bytes where the value stood (blanks kept, so the words split
// alike), which holds only when the mask covers that place. (Whether the value's bytes
// show anywhere in the echo proves nothing: the mask and the text around it can spell them
// by chance.) Only a value that stands once on the line can be placed.
void CheckEcho(const std::string& line, const std::vector<std::string>& words) {
    const std::string echo = MaskCommandLineEcho(line);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string name = Lower(words[i]);
        const std::string& value = words[i + 1];
        const std::string valueName = Lower(value);
        // A value named like the parameter would change what the next word is.
        if ((name != "-pwd" && name != "-ppwd") || value.empty() ||
            value.find('"') != std::string::npos || valueName == "-pwd" || valueName == "-ppwd") {
            continue;
        }
        const std::size_t at = line.find(value);
        if (at == std::string::npos || line.find(value, at + 1) != std::string::npos) {
            continue;
        }
        std::string other = line;
        for (std::size_t k = at; k < at + value.size(); ++k) {
            if (other[k] != ' ') {
                other[k] = other[k] == 'Z' ? 'Y' : 'Z';
            }
        }
        Require(MaskCommandLineEcho(other) == echo);
    }
}

void ParseAndRun(std::vector<std::string> words) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    CCmdLineParams params(CConsoleIo{in, out, err});
    words.insert(words.begin(), "QSTVCmd");
    if (params.ParseParameters(words) == 0) {
        // Any status is an answer to a hostile command line; the run must only end.
        static_cast<void>(params.Execute());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::PrivateFolder();
    qst::fuzz::CFuzzInput input(data, size);
    const bool commandFile = input.TakeBool();
    const std::string text = input.TakeRest();
    int lines = 0;
    if (commandFile) {
        std::istringstream stream(text);
        std::string line;
        while (std::getline(stream, line) && ++lines <= 4) {
            const std::vector<std::string> words = SplitCommandLine(line);
            CheckWords(words);
            CheckEcho(line, words);
            ParseAndRun(words);
        }
    } else {
        std::istringstream stream(text);
        std::vector<std::string> words;
        while (ReadConsoleCommandLine(stream, words) && ++lines <= 4) {
            CheckWords(words);
            ParseAndRun(words);
        }
    }
    return 0;
}
