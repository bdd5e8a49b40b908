#pragma once

// What the engines' tests against the test server share: the server started on a fixture,
// an engine connected and logged in to it, and cache files of the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst::test {

// The test server on the fixture (written into data), its clock at 2024-05-01.
inline std::unique_ptr<TestServer> StartFixtureServer(const TempDir& data, const char* fixture,
                                                      std::vector<std::string> faults = {}) {
    TestServerOptions options;
    options.dataPath = data.WriteFile("fixture.json", fixture);
    options.now = "2024-05-01T00:00:00";
    options.faults = std::move(faults);
    return std::make_unique<TestServer>(options);
}

// Connects the engine (either engine: both have the same two entries) and logs in as
// admin to Main; either failing fails the test.
template <typename Engine>
void ConnectAndLogIn(Engine& engine, const TestServer& server) {
    int mode = -1;
    ServerValue value{};
    bool cancelled = false;
    std::string message;
    ASSERT_EQ(engine.ConnectToServer(AddressOf(server), mode, value, cancelled, message), 0)
        << message;
    bool mustChange = false;
    int daysLeft = 0;
    ASSERT_EQ(engine.LoginDatabase({.user = "admin", .password = "admin", .database = "Main"},
                                   DefaultTestUserKey(), mustChange, daysLeft, cancelled, message),
              0)
        << message;
}

// XDG_DATA_HOME and XDG_CONFIG_HOME below a folder of the test while it lives, so tests run
// in one process never see each other's cache files.
class CPrivateDataFolders {
public:
    CPrivateDataFolders() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? value : "");
            const std::string folder = m_folders / name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~CPrivateDataFolders() {
        for (const auto& [name, value] : m_saved) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    CPrivateDataFolders(const CPrivateDataFolders&) = delete;
    CPrivateDataFolders& operator=(const CPrivateDataFolders&) = delete;

private:
    TempDir m_folders;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

}  // namespace qst::test
