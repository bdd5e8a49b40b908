#pragma once

// Reading the test server's log in the explorer's tests against it.

#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestServer.h"

namespace qst::test {

// The codes of the requests in log lines from index on.
inline std::vector<int> RequestCodes(const TestServer& server, std::size_t from) {
    const std::vector<std::string> lines = server.LogLines();
    const std::regex code("\"code\": (\\d+),");
    std::vector<int> codes;
    for (std::size_t k = from; k < lines.size(); ++k) {
        std::smatch match;
        if (lines[k].find("\"event\": \"request\"") != std::string::npos &&
            std::regex_search(lines[k], match, code)) {
            codes.push_back(std::stoi(match[1]));
        }
    }
    return codes;
}

// How often the text is in the line.
inline std::size_t Occurrences(const std::string& line, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace qst::test
