#pragma once

// A host of QSTVSCC.so for the tests: loads the library with dlopen, calls its exports as an
// IDE would and checks the results against the test server. The library reads its seams
// (answers, record, clock) when it is loaded and keeps one connection per process, so each
// test loads it in a process of its own; CTest runs every test that way.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/scc/SccApi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst::test {

// What the IDE's text-output function received: "TYPE TEXT" per call.
extern std::vector<std::string> g_output;
// A call the IDE makes from inside its text-output function, as some IDEs do.
extern std::function<void()> g_insideOutput;

long TextOut(const char* text, unsigned long messageType);
bool OutputHas(const std::string& line);

struct Exports {
    decltype(&SccInitialize) initialize = nullptr;
    decltype(&SccUninitialize) uninitialize = nullptr;
    decltype(&SccGetVersion) getVersion = nullptr;
    decltype(&SccGetEvents) getEvents = nullptr;
    decltype(&SccSetOption) setOption = nullptr;
    decltype(&SccIsMultiCheckoutEnabled) isMultiCheckoutEnabled = nullptr;
    decltype(&SccGetExtendedCapabilities) getExtendedCapabilities = nullptr;
    decltype(&SccOpenProject) openProject = nullptr;
    decltype(&SccCloseProject) closeProject = nullptr;
    decltype(&SccGetProjPath) getProjPath = nullptr;
    decltype(&SccCreateSubProject) createSubProject = nullptr;
    decltype(&SccGetParentProjectPath) getParentProjectPath = nullptr;
    decltype(&SccPopulateDirList) populateDirList = nullptr;
    decltype(&SccRunScc) runScc = nullptr;
    decltype(&SccWillCreateSccFile) willCreateSccFile = nullptr;
    decltype(&SccGetCommandOptions) getCommandOptions = nullptr;
    decltype(&SccAddFromScc) addFromScc = nullptr;
    decltype(&SccGet) get = nullptr;
    decltype(&SccCheckout) checkout = nullptr;
    decltype(&SccUncheckout) uncheckout = nullptr;
    decltype(&SccCheckin) checkin = nullptr;
    decltype(&SccAdd) add = nullptr;
    decltype(&SccRemove) remove = nullptr;
    decltype(&SccRename) rename = nullptr;
    decltype(&SccDiff) diff = nullptr;
    decltype(&SccEnumChangedFiles) enumChangedFiles = nullptr;
    decltype(&SccHistory) history = nullptr;
    decltype(&SccProperties) properties = nullptr;
    decltype(&SccQueryInfo) queryInfo = nullptr;
    decltype(&SccPopulateList) populateList = nullptr;
};

class SccHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test server with a JSON fixture, its only user admin/secret.
    std::unique_ptr<TestServer> StartServer(const std::string& fixture,
                                            std::vector<std::string> faults = {},
                                            const std::string& now = {});

    // Loads the library (its seams are read now) and starts one IDE context.
    void Load(const char* callerName = "TestHost");
    // Another context of the same library, for another IDE.
    void* InitializeContext(const char* callerName);

    // A new answer file (a new inode): the library starts again at its first line.
    void Answers(const std::string& lines);
    std::vector<std::string> Record() const;
    bool RecordHas(const std::string& line) const;
    // The record's lines that begin with the prefix ("box: ", "row: ", ...).
    std::vector<std::string> RecordLines(const std::string& prefix) const;
    // The library's clock: seconds since 1970-01-01 UTC.
    void SetClock(long long seconds);

    // The login a user made with "Remember Password" on that server.
    static void RememberLogin(const TestServer& server, const std::string& password);
    static std::string AuxOf(const TestServer& server, const std::string& database = "Main");
    // Requests of the code the server received so far, and their log lines.
    static std::size_t Requests(const TestServer& server, int code);
    static std::vector<std::string> RequestLines(const TestServer& server, int code);

    // SccOpenProject with IDE-sized buffers.
    SCCRTN Open(const std::string& project, const std::string& aux, long flags,
                const std::string& local = "/work/ide");

    TempDir seams;
    std::string answersPath = seams / "answers.txt";
    std::string recordPath = seams / "record.txt";
    void* library = nullptr;
    Exports exports;
    void* context = nullptr;
    char user[QSTVSCC_USER_SIZE] = {};
    char projectName[QSTVSCC_PROJECT_PATH_SIZE] = {};
    char auxPath[QSTVSCC_PROJECT_PATH_SIZE] = {};
};

}  // namespace qst::test
