#pragma once

// Starting a program without a shell, in a working folder of the test's choosing, with
// both its standard output and its standard error captured.

#include <string>
#include <vector>

namespace qst::test {

struct SpawnResult {
    int exitCode = -1;  // -1 when the program could not be started or did not exit
    std::string out;
    std::string err;
};

// argv[0] is looked up on PATH unless it holds a "/". Standard input is /dev/null. An empty
// folder keeps the test's working folder.
SpawnResult Spawn(const std::vector<std::string>& argv, const std::string& folder = "");

}  // namespace qst::test
