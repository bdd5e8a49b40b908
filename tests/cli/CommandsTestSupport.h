#pragma once

// A test server with a JSON fixture and fixed server time, and QSTVCmd runs logged in to
// it: one command per run, or an interactive session fed from standard input.

#include <memory>
#include <string>
#include <vector>

#include "tests/cli/ProgramSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst::test {

// The server's time for everything it dates itself (check-ins, labels, check-outs).
inline constexpr char kCommandsServerNow[] = "2025-06-02T10:00:00";

class CommandSession {
public:
    // fixture: the JSON text of the server's store.
    explicit CommandSession(const std::string& fixture,
                            const std::vector<std::string>& faults = {});

    TestServer& Server() { return *m_server; }
    // A private folder of the test (working folders go here).
    const TempDir& Folder() const { return m_folder; }

    // The program with the arguments and the login parameters of admin.
    std::vector<std::string> Arguments(const std::vector<std::string>& args) const;
    ProgramResult Run(const std::vector<std::string>& args, const std::string& input = "");
    // Interactive, then each line at the prompt, then quit.
    ProgramResult RunInteractive(const std::vector<std::string>& lines);
    // What a successful connect and login print.
    static std::string LoginLines();
    // Requests of the code in the server's log.
    std::size_t RequestCount(int code) const;

private:
    TempDir m_folder;
    std::unique_ptr<TestServer> m_server;
};

}  // namespace qst::test
