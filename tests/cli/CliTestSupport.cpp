/*
 * Gives console-client tests a driver that logs each command before reacting to it, and output
 * that is drained as it is read.
 */
#include "tests/cli/CliTestSupport.h"

#include "tests/support/TempDir.h"

namespace qst::test {

std::string StringConsole::Take() {
    std::string text = out.str();
    out.str("");
    return text;
}

void RecordingDrivers::RunCommand(CmdCommand command, CCmdLineParams& params) {
    commands.push_back(command);
    values.push_back(params.Values());
    operationRunning.push_back(params.OperationRunning().load());
    if (command == CmdCommand::interactive) {
        params.SetInteractive(1);
        params.SetStatus(0);
        return;
    }
    // A failed check skips SetStatus(0), so this driver itself reports no success for the command.
    if (params.CheckCommandParameters(command) != 0) {
        params.SetStatus(0);
    }
}

int Parse(CCmdLineParams& params, const std::vector<std::string>& args) {
    return params.ParseParameters(args);
}

std::string ReadGolden(const std::string& name) {
    return ReadFile(std::string(QST_CLI_GOLDEN_DIR) + "/" + name);
}

}  // namespace qst::test
