/*
 * Writes the fixture to a temporary folder, starts a server on it, and spawns the console client
 * against that server. Run and RunInteractive both build their command line in Arguments, which
 * puts the program first, the command next and admin's login last, with the port asked of the
 * running server. RequestCount then reads that server's log.
 */
#include "tests/cli/CommandsTestSupport.h"

namespace qst::test {

CommandSession::CommandSession(const std::string& fixture, const std::vector<std::string>& faults) {
    TestServerOptions options;
    options.dataPath = m_folder.WriteFile("fixture.json", fixture);
    options.now = kCommandsServerNow;
    options.faults = faults;
    m_server = std::make_unique<TestServer>(options);
}

std::vector<std::string> CommandSession::Arguments(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {QstvCmdPath()};
    all.insert(all.end(), args.begin(), args.end());
    const std::vector<std::string> login = {
        "-server", "127.0.0.1", "-port",     std::to_string(m_server->Port()),
        "-alias",  "Main",      "-username", "admin",
        "-pwd",    "admin"};
    all.insert(all.end(), login.begin(), login.end());
    return all;
}

ProgramResult CommandSession::Run(const std::vector<std::string>& args, const std::string& input) {
    return RunProgram(Arguments(args), input);
}

ProgramResult CommandSession::RunInteractive(const std::vector<std::string>& lines) {
    std::string input;
    for (const std::string& line : lines) {
        input += line + "\n";
    }
    input += "quit\n";
    return RunProgram(Arguments({"Interactive"}), input);
}

std::string CommandSession::LoginLines() {
    return "Connect to server...: Connected to server successfully\nLogin...: Completed\n";
}

// The comma ends the number in the searched text, so code 7 does not also count the requests of
// code 72.
std::size_t CommandSession::RequestCount(int code) const {
    return m_server
        ->FindLogLines({"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","})
        .size();
}

}  // namespace qst::test
