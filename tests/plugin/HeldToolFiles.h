#pragma once

// What the argument recorder (ArgvRecorder.cpp) read, while it still ran, of the files its
// arguments named: a test gives it QST_ARGV_HOLD naming a file that exists already, so the
// recorder reads at once and only then ends (a comparison's copies go when its program
// ends).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace qst::test {

// Each argument that named a file, with the bytes it held; waits (bounded) for the
// recorder's report.
inline std::map<std::string, std::string> ReadHeldFiles(const std::string& go) {
    const std::string report = go + ".read";
    for (int i = 0; i < 400 && !std::filesystem::exists(report); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(report, std::ios::binary);
    std::map<std::string, std::string> files;
    std::string argument;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("== ", 0) == 0) {
            argument = line.substr(3);
            files[argument];
        } else if (!argument.empty() && line != "(unreadable)") {
            files[argument] += line + "\n";
        }
    }
    for (auto it = files.begin(); it != files.end();) {
        it = it->second.empty() ? files.erase(it) : std::next(it);
    }
    return files;
}

}  // namespace qst::test
