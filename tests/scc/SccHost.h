#pragma once

// A host of QSTVSCC.so for the tests: loads the library with dlopen, calls its exports as an
// IDE would and checks the results against the test server. The library reads its seams
// (answers, record, clock) when it is loaded and keeps one connection per process, so each
// test loads it in a process of its own; CTest runs every test that way.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/scc/SccApi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst::test {

// The exports as a host built from the interface's own description declares them: LONG and
// DWORD are 32-bit words, BOOL an int. They are written out here, not taken from the
// library's header, so that a library whose words drift from those widths shows up as a
// wrong answer or a word written past the host's arrays.
namespace ide {
using Long = std::int32_t;
using Dword = std::uint32_t;
using Bool = int;
using Hwnd = void*;
using TextOutProc = Long (*)(const char* text, Dword messageType);
using PopListFunc = Bool (*)(void* callerData, Bool addKeep, Long status, const char* file);
using PopDirListFunc = Bool (*)(void* callerData, Bool folder, const char* name);
}  // namespace ide

// What the IDE's text-output function received: "TYPE TEXT" per call.
extern std::vector<std::string> g_output;
// A call the IDE makes from inside its text-output function, as some IDEs do.
extern std::function<void()> g_insideOutput;

ide::Long TextOut(const char* text, ide::Dword messageType);
bool OutputHas(const std::string& line);

struct Exports {
    ide::Long (*initialize)(void** context, ide::Hwnd window, const char* callerName,
                            char* providerName, ide::Long* capabilities, char* auxPathLabel,
                            ide::Long* checkoutCommentLength, ide::Long* commentLength) = nullptr;
    ide::Long (*uninitialize)(void* context) = nullptr;
    ide::Long (*getVersion)() = nullptr;
    ide::Long (*getEvents)(void* context, char* file, ide::Long* status,
                           ide::Long* eventsRemaining) = nullptr;
    ide::Long (*setOption)(void* context, ide::Long option, ide::Long value) = nullptr;
    ide::Long (*isMultiCheckoutEnabled)(void* context, ide::Bool* multiCheckout) = nullptr;
    ide::Long (*getExtendedCapabilities)(void* context, ide::Long capability,
                                         ide::Bool* supported) = nullptr;
    ide::Long (*openProject)(void* context, ide::Hwnd window, char* user, char* projectName,
                             const char* localPath, char* auxPath, const char* comment,
                             ide::TextOutProc textOut, ide::Long flags) = nullptr;
    ide::Long (*closeProject)(void* context) = nullptr;
    ide::Long (*getProjPath)(void* context, ide::Hwnd window, char* user, char* projectName,
                             char* localPath, char* auxPath, ide::Bool allowChangePath,
                             ide::Bool* isNew) = nullptr;
    ide::Long (*createSubProject)(void* context, ide::Hwnd window, char* user,
                                  const char* parentPath, const char* subName, char* auxPath,
                                  char* subPath) = nullptr;
    ide::Long (*getParentProjectPath)(void* context, ide::Hwnd window, char* user,
                                      const char* projectPath, char* auxPath,
                                      char* parentPath) = nullptr;
    ide::Long (*populateDirList)(void* context, ide::Long count, const char** folders,
                                 ide::PopDirListFunc populate, void* callerData,
                                 ide::Long flags) = nullptr;
    ide::Long (*runScc)(void* context, ide::Hwnd window, ide::Long count,
                        const char** files) = nullptr;
    ide::Long (*willCreateSccFile)(void* context, ide::Long count, const char** files,
                                   ide::Bool* answers) = nullptr;
    ide::Long (*getCommandOptions)(void* context, ide::Hwnd window, ide::Long command,
                                   void** options) = nullptr;
    ide::Long (*addFromScc)(void* context, ide::Hwnd window, ide::Long* count,
                            const char*** files) = nullptr;
    ide::Long (*get)(void* context, ide::Hwnd window, ide::Long count, const char** files,
                     ide::Long options, void* optionRecord) = nullptr;
    ide::Long (*checkout)(void* context, ide::Hwnd window, ide::Long count, const char** files,
                          const char* comment, ide::Long options, void* optionRecord) = nullptr;
    ide::Long (*uncheckout)(void* context, ide::Hwnd window, ide::Long count, const char** files,
                            ide::Long options, void* optionRecord) = nullptr;
    ide::Long (*checkin)(void* context, ide::Hwnd window, ide::Long count, const char** files,
                         const char* comment, ide::Long options, void* optionRecord) = nullptr;
    ide::Long (*add)(void* context, ide::Hwnd window, ide::Long count, const char** files,
                     const char* comment, ide::Long* options, void* optionRecord) = nullptr;
    ide::Long (*remove)(void* context, ide::Hwnd window, ide::Long count, const char** files,
                        const char* comment, ide::Long options, void* optionRecord) = nullptr;
    ide::Long (*rename)(void* context, ide::Hwnd window, const char* file,
                        const char* newName) = nullptr;
    ide::Long (*diff)(void* context, ide::Hwnd window, const char* file, ide::Long options,
                      void* optionRecord) = nullptr;
    ide::Long (*enumChangedFiles)(void* context, ide::Hwnd window, ide::Long count,
                                  const char** files, ide::Long* statuses) = nullptr;
    ide::Long (*history)(void* context, ide::Hwnd window, ide::Long count, const char** files,
                         ide::Long options, void* optionRecord) = nullptr;
    ide::Long (*properties)(void* context, ide::Hwnd window, const char* file) = nullptr;
    ide::Long (*queryInfo)(void* context, ide::Long count, const char** files,
                           ide::Long* statuses) = nullptr;
    ide::Long (*populateList)(void* context, ide::Long command, ide::Long count, const char** files,
                              ide::PopListFunc populate, void* callerData, ide::Long* statuses,
                              ide::Long options) = nullptr;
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
    SCCRTN Open(const std::string& project, const std::string& aux, std::int32_t flags,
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
