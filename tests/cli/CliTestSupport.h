#pragma once

// Helpers of the console client's tests: a console of string streams, drivers that record
// what the dispatcher hands them, and the golden files.

#include <sstream>
#include <string>
#include <vector>

#include "cli/CmdLineParams.h"

namespace qst::test {

// Console streams a test fills and reads back.
struct StringConsole {
    explicit StringConsole(const std::string& input = "") : in(input) {}
    CConsoleIo Io() { return {in, out, err}; }
    // Everything printed so far, and empties the stream.
    std::string Take();

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
};

// Records the dispatcher's calls. A run of Interactive enters interactive mode as a
// successful login would; the other commands succeed after the parameter checks every
// driver runs.
class RecordingDrivers : public ICommandDrivers {
public:
    void RunCommand(CmdCommand command, CCmdLineParams& params) override;
    void SetTempFolder(const std::string& folder) override { tempFolders.push_back(folder); }
    void SetServerTimeZoneOffset(float hours) override { zoneOffsets.push_back(hours); }
    void RequestCancel() override { ++cancels; }

    std::vector<CmdCommand> commands;
    std::vector<CmdLineValues> values;  // as each command saw them
    std::vector<int> operationRunning;  // the flag while each command ran
    std::vector<std::string> tempFolders;
    std::vector<float> zoneOffsets;
    int cancels = 0;
};

// Parses an argument list (args[0] the program outside interactive mode) and returns the
// parser's result.
int Parse(CCmdLineParams& params, const std::vector<std::string>& args);

// The text of a golden file of tests/cli/golden.
std::string ReadGolden(const std::string& name);

}  // namespace qst::test
