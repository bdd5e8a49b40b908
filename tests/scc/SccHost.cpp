/*
 * Drives a source-control plug-in library from inside the test process, through function pointers
 * looked up by name. SetUp publishes the seam paths in the environment, Load then opens the
 * library, fills exports and creates context, and Open passes that context with the fixture's own
 * buffers. Text the library reports comes back through TextOut into g_output, while answers,
 * record and clock travel through files under seams. TearDown ends the context that Load made.
 */
#include "tests/scc/SccHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/foundation/ExplorerState.h"

namespace qst::test {

// The callback type has no caller-data argument, so what it receives must go to globals.
std::vector<std::string> g_output;
std::function<void()> g_insideOutput;

namespace {

// The library keeps its state per process: one load per test process.
bool g_loaded = false;

}  // namespace

ide::Long TextOut(const char* text, ide::Dword messageType) {
    g_output.push_back(std::to_string(messageType) + " " + text);
    if (g_insideOutput) {
        // The hook runs once. It is emptied before the call, so a nested TextOut only records its
        // text instead of running the hook again, and the call may install a new one.
        const auto call = std::move(g_insideOutput);
        g_insideOutput = nullptr;
        call();
    }
    return 0;
}

// Matches a whole entry, type included: text "done" of type 2 is found as "2 done", not as "done".
bool OutputHas(const std::string& line) {
    return std::find(g_output.begin(), g_output.end(), line) != g_output.end();
}

void SccHostTest::SetUp() {
    // The skip leaves SetUp at once and the test body does not run. TearDown still does, and finds
    // context null.
    if (g_loaded) {
        GTEST_SKIP() << "QSTVSCC.so keeps its state per process; run each test alone";
    }
    // These must be set before Load, since the library reads them as it is loaded. The 1 replaces
    // a value inherited from the shell.
    setenv("QSTVSCC_UI_ANSWERS", answersPath.c_str(), 1);
    setenv("QSTVSCC_UI_RECORD", recordPath.c_str(), 1);
    setenv("QSTVSCC_CLOCK", (seams / "clock").c_str(), 1);
    g_output.clear();
}

void SccHostTest::TearDown() {
    if (context != nullptr) {
        exports.uninitialize(context);
    }
}

std::unique_ptr<TestServer> SccHostTest::StartServer(const std::string& fixture,
                                                     std::vector<std::string> faults,
                                                     const std::string& now) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", fixture);
    options.users = {"admin:secret"};
    options.faults = std::move(faults);
    options.now = now;
    return std::make_unique<TestServer>(options);
}

void SccHostTest::Load(const char* callerName) {
    // Set before dlopen, so a failed load also counts as this process's one load.
    g_loaded = true;
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test.
    library = dlopen(QSTVSCC_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym returns an untyped address, so the cast takes its type from the field. Nothing checks
    // that signature against the library, so name and field must be paired correctly below.
    const auto bind = [this](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        ASSERT_NE(function, nullptr) << name;
    };
    bind(exports.initialize, "SccInitialize");
    bind(exports.uninitialize, "SccUninitialize");
    bind(exports.getVersion, "SccGetVersion");
    bind(exports.getEvents, "SccGetEvents");
    bind(exports.setOption, "SccSetOption");
    bind(exports.isMultiCheckoutEnabled, "SccIsMultiCheckoutEnabled");
    bind(exports.getExtendedCapabilities, "SccGetExtendedCapabilities");
    bind(exports.openProject, "SccOpenProject");
    bind(exports.closeProject, "SccCloseProject");
    bind(exports.getProjPath, "SccGetProjPath");
    bind(exports.createSubProject, "SccCreateSubProject");
    bind(exports.getParentProjectPath, "SccGetParentProjectPath");
    bind(exports.populateDirList, "SccPopulateDirList");
    bind(exports.runScc, "SccRunScc");
    bind(exports.willCreateSccFile, "SccWillCreateSccFile");
    bind(exports.getCommandOptions, "SccGetCommandOptions");
    bind(exports.addFromScc, "SccAddFromScc");
    bind(exports.get, "SccGet");
    bind(exports.checkout, "SccCheckout");
    bind(exports.uncheckout, "SccUncheckout");
    bind(exports.checkin, "SccCheckin");
    bind(exports.add, "SccAdd");
    bind(exports.remove, "SccRemove");
    bind(exports.rename, "SccRename");
    bind(exports.diff, "SccDiff");
    bind(exports.enumChangedFiles, "SccEnumChangedFiles");
    bind(exports.history, "SccHistory");
    bind(exports.properties, "SccProperties");
    bind(exports.queryInfo, "SccQueryInfo");
    bind(exports.populateList, "SccPopulateList");
    context = InitializeContext(callerName);
    ASSERT_NE(context, nullptr);
}

// Uses EXPECT because ASSERT cannot return from a non-void function; Load checks the result for
// null. A test that calls this directly must uninitialize that context itself, as TearDown knows
// only the member.
void* SccHostTest::InitializeContext(const char* callerName) {
    void* created = nullptr;
    char name[QSTVSCC_NAME_SIZE] = {};
    std::int32_t caps = 0;
    std::int32_t checkoutComment = 0;
    std::int32_t comment = 0;
    EXPECT_EQ(exports.initialize(&created, nullptr, callerName, name, &caps, nullptr,
                                 &checkoutComment, &comment),
              SCC_OK);
    return created;
}

void SccHostTest::Answers(const std::string& lines) {
    const std::string next = seams / "next-answers.txt";
    std::ofstream(next) << lines;
    // The temporary stream is closed by now, so the text is complete. Renaming within one
    // directory swaps the file in one step, and a reader never sees half of it.
    std::filesystem::rename(next, answersPath);
}

// Reads the file afresh on each call; a file that does not exist yet gives an empty list.
std::vector<std::string> SccHostTest::Record() const {
    std::vector<std::string> lines;
    std::ifstream file(recordPath);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool SccHostTest::RecordHas(const std::string& line) const {
    const auto lines = Record();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> SccHostTest::RecordLines(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Record()) {
        // Searching backwards from position 0 can match only at the start of the line. An empty
        // prefix matches every line.
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// Replaces the file by rename, as Answers does.
void SccHostTest::SetClock(long long seconds) {
    const std::string next = seams / "next-clock";
    std::ofstream(next) << seconds;
    std::filesystem::rename(next, seams / "clock");
}

// The server must already be running, for its port. StartServer accepts only "secret", so any
// other password stores a login that does not match.
void SccHostTest::RememberLogin(const TestServer& server, const std::string& password) {
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    state.m_lastUserName = "admin";
    state.m_lastPassword = password;
    state.m_rememberPassword = 1;
    state.m_lastDatabaseAlias = "Main";
    state.m_lastLoginServer = "127.0.0.1:" + std::to_string(server.Port());
    ASSERT_EQ(state.Save(message), 1) << message;
}

std::string SccHostTest::AuxOf(const TestServer& server, const std::string& database) {
    return "127.0.0.1:" + std::to_string(server.Port()) + ":" + database;
}

std::size_t SccHostTest::Requests(const TestServer& server, int code) {
    return RequestLines(server, code).size();
}

std::vector<std::string> SccHostTest::RequestLines(const TestServer& server, int code) {
    // The comma ends the number, so the pattern for code 1 does not also fit code 12.
    return server.FindLogLines(
        {"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","});
}

// Needs the context from Load. The library takes user, project and aux path as writable buffers,
// so they are members a test can inspect afterwards. Longer input is cut to fit, and user is
// emptied before each call.
SCCRTN SccHostTest::Open(const std::string& project, const std::string& aux, std::int32_t flags,
                         const std::string& local) {
    std::snprintf(projectName, sizeof projectName, "%s", project.c_str());
    std::snprintf(auxPath, sizeof auxPath, "%s", aux.c_str());
    user[0] = '\0';
    return exports.openProject(context, nullptr, user, projectName, local.c_str(), auxPath,
                               "comment", &TextOut, flags);
}

}  // namespace qst::test
