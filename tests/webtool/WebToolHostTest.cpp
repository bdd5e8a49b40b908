// A host of QSTMXSCC.so: loads the library with dlopen, calls its exports as the
// web-authoring tool would and checks the results against the test server. The library
// reads its seams (answers, record, clock, idle handler) when it is loaded and keeps one
// connection per process, so each test loads it in a process of its own; CTest runs every
// test that way.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/UserKeyStore.h"
#include "plugin/webtool/ScsApi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace {
// What the host does while an operation's "Processing..." dialog is up.
std::function<void()> g_idle;
}  // namespace

// The host's own handler that the scripted dialog runs during each operation.
extern "C" __attribute__((visibility("default"))) void WebToolHostIdle() {
    // The callback is moved out and the slot emptied before the call, so each assignment to g_idle
    // runs once. An operation that the callback itself starts finds the slot empty and cannot
    // recurse. The explicit nullptr matters because a moved-from std::function is left in an
    // unspecified state and may still test true.
    if (g_idle) {
        const auto call = std::move(g_idle);
        g_idle = nullptr;
        call();
    }
}

namespace qst::test {
namespace {

namespace fs = std::filesystem;

// In this raw string "\n" stays a JSON escape, so a.txt holds six bytes, "alpha" and a newline.
// Several tests count on the shape of $/Site: four files and the folder Sub make five entries, and
// bobs.txt is already held by bob, so a check-out of it by admin fails.
constexpr char kFixture[] = R"({
  "databases": {"Main": {
    "projects": ["$/Site/Sub", "$/Other"],
    "files": {
      "$/Site/a.txt": "alpha\n",
      "$/Site/b.txt": "beta\n",
      "$/Site/c.txt": "gamma\n",
      "$/Site/bobs.txt": {"text": "bob", "checkouts": [{"user": "bob"}]},
      "$/Site/Sub/s.txt": "sub\n"}}},
  "users": {"admin": "admin", "bob": "b", "JSmith": "js"}})";

// Set when a test takes this process for the library, or for children that load it, and never
// cleared. A second test in the same process would meet the first one's connection and paths, so
// SetUp skips it.
bool g_loaded = false;

// A list of host path slots.
std::vector<char> Slots(const std::vector<std::string>& paths) {
    // Path i starts at i * QSTMXSCC_PATH_SLOT_SIZE and is cut to leave room for its NUL; the rest
    // of the slot is zero. An empty list still gets one zeroed slot, so that data() points at
    // readable memory even with a count of 0.
    std::vector<char> list(std::max<std::size_t>(paths.size(), 1) * QSTMXSCC_PATH_SLOT_SIZE, '\0');
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::snprintf(list.data() + i * QSTMXSCC_PATH_SLOT_SIZE, QSTMXSCC_PATH_SLOT_SIZE, "%s",
                      paths[i].c_str());
    }
    return list;
}

// The usual order in a test is StartServer, Load, ConnectSite, then calls through QST_EXPORT.
// Dialogs take their replies from the file Answers writes, and what the plug-in showed is read
// back with Record, while the server's own log tells what was really sent. Helpers that use ASSERT
// end only themselves on failure, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop the test
// as well.
class WebToolHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before any variable is set, and GoogleTest then does not run
        // the test body.
        if (g_loaded) {
            GTEST_SKIP() << "QSTMXSCC.so keeps its state per process; run each test alone";
        }
        // These variables have to be in place before Load. The answer and record files need not
        // exist yet: tests write the answers later, and Record treats a missing file as empty.
        setenv("QSTMXSCC_UI_ANSWERS", answersPath.c_str(), 1);
        setenv("QSTMXSCC_UI_RECORD", recordPath.c_str(), 1);
        setenv("QSTMXSCC_CLOCK", (seams / "clock").c_str(), 1);
        // The value is the name of the function defined at the top. Its extern "C" linkage keeps
        // that name unmangled and its default visibility keeps it exportable; without either, a
        // lookup by this name would find nothing.
        setenv("QSTMXSCC_UI_IDLE", "WebToolHostIdle", 1);
        // 1714521600 is 2024-05-01 00:00:00 UTC, the same moment StartServer gives the server as
        // its own time. Tests of expiry then move only the library's clock.
        SetClock(1714521600);
    }
    // What the plug-in showed, to read a failure by.
    void TearDown() override {
        // The record lives in a temporary directory of the fixture, so it is printed here, while
        // the directory still exists, and only when something failed.
        if (HasFailure()) {
            for (const std::string& line : Record()) {
                std::printf("record: %s\n", line.c_str());
            }
        }
    }

    // Each entry of faults is a misbehaviour in the server's own notation; without any the server
    // answers normally. The fixture file is written into seams rather than work, so that work
    // holds nothing but local copies. The fixed time makes the dates in listings predictable.
    std::unique_ptr<TestServer> StartServer(std::vector<std::string> faults = {}) {
        TestServerOptions options;
        options.faults = std::move(faults);
        options.dataPath = seams.WriteFile("fixture.json", kFixture);
        options.now = "2024-05-01T00:00:00";
        return std::make_unique<TestServer>(options);
    }

    // Loads the library; its seams are read now.
    void Load() {
        // Set before dlopen, so a failed load uses the process up too. RTLD_NOW makes an
        // unresolved symbol fail here instead of in the middle of a later call, and RTLD_LOCAL
        // keeps the library's symbols out of the global scope, so the tests reach them by dlsym
        // alone. No test closes the handle: the library's state lasts as long as the process.
        g_loaded = true;
        library = dlopen(QSTMXSCC_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    // Looks the name up on every use and keeps no pointer. EXPECT is used because GoogleTest's
    // ASSERT macros return without a value and so cannot stand in a function that returns one.
    template <typename Function>
    Function* Export(const char* name) {
        void* symbol = dlsym(library, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function*>(symbol);
    }
// Takes the signature from the declaration in ScsApi.h and the symbol from the same word, so the
// two cannot drift apart: QST_EXPORT(SCS_Get) becomes Export<decltype(SCS_Get)>("SCS_Get"). The
// declaration is used only inside decltype, so the test program needs no definition of it to link
// against.
#define QST_EXPORT(name) Export<decltype(name)>(#name)

    // The extra features and their enablers, as the host takes them from the plug-in.
    struct FeatureTable {
        // Tests address both arrays by position, in the order of the menu texts: 0 explorer, 1
        // output window, 2 history, 3 differences, 4 properties, 5 options. The enabler at an
        // index belongs to the feature at the same index.
        SCS_FeatureFunction features[6] = {};
        SCS_FeatureFunction enablers[6] = {};
    };
    // The menu texts are needed only to satisfy the call and are dropped. The function pointers
    // lead into the library and stay good because it is never unloaded.
    FeatureTable Features() {
        char menus[6][QSTMXSCC_MENU_TEXT_SIZE];
        FeatureTable table;
        QST_EXPORT(SCS_GetNewFeatures)(menus, table.features, table.enablers, 6);
        return table;
    }

    // Opening the stream truncates the file, and the temporary is destroyed at the end of the
    // statement, so the new time is on disk when this returns. A test may call it again after Load
    // to let time pass.
    void SetClock(long long seconds) {
        std::ofstream(seams / "clock") << seconds;
    }
    // A new answer file (a new inode): the library starts again at its first line.
    void Answers(const std::string& lines) {
        // The text is written beside the real file and then renamed over it. Both are in one
        // directory, so the rename replaces the file in one step and a reader sees either the old
        // answers or the new ones, never half of them. The stream is closed at the end of its
        // statement, before the rename.
        const std::string next = seams / "next-answers.txt";
        std::ofstream(next) << lines;
        fs::rename(next, answersPath);
    }
    // Reads the file afresh on each call and returns a copy, so a count taken before an operation
    // and one taken after it can be compared. A file that is not there yet gives an empty list.
    std::vector<std::string> Record() const {
        std::vector<std::string> lines;
        std::ifstream file(recordPath);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Compares whole lines. Checks for a text whose tail varies, such as a box with a longer
    // explanation, search Record by prefix instead.
    std::size_t RecordCount(const std::string& line) const {
        const auto lines = Record();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // The comma is part of the search text so that the number ends there: without it, code 6 would
    // also match a request with code 66.
    std::size_t Requests(const TestServer& server, int code) const {
        return server
            .FindLogLines({"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","})
            .size();
    }
    std::string ConnectAnswers(const TestServer& server, const std::string& user = "admin",
                               const std::string& password = "admin") const {
        return "connect 127.0.0.1 " + std::to_string(server.Port()) + "\nok Main $/Site " + user +
               " " + password + "\n";
    }
    // Connects the site through the two dialogs.
    void ConnectSite(const TestServer& server, const char* site = "Site1") {
        Answers(ConnectAnswers(server));
        void* data = nullptr;
        ASSERT_EQ(QST_EXPORT(SCS_Connect)(&data, site), 1);
        ASSERT_NE(data, nullptr);
        connection = data;
    }
    // Needs XDG_CONFIG_HOME to be set in the test's environment, since a std::string cannot be
    // built from a null pointer.
    std::string SettingsFile() const {
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/QSTMXSCC/QSTMXSCC.ini";
    }

    // seams must stay declared before answersPath and recordPath: members are initialised in the
    // order of their declaration, and both paths are built from it.
    TempDir seams;
    TempDir work;
    std::string answersPath = seams / "answers.txt";
    std::string recordPath = seams / "record.txt";
    void* library = nullptr;
    void* connection = nullptr;
};

// There is nothing to compare here: the test passes when the process survives every call, as a
// read that goes too far hits the protected page and kills it.
TEST_F(WebToolHostTest, InitWrapperCopiesOnlyWholeWordsOfTheBlockAndAtMost27) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto* init = QST_EXPORT(MM_InitWrapper);
    // Blocks that end right before a page the process may not read: a read past the size
    // the host gave would end the process.
    const long page = sysconf(_SC_PAGESIZE);
    // Both pages come from one mapping, so the second is certain to follow the first directly.
    // Removing all access to it turns the end of the first page into a hard limit.
    auto* memory = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(mprotect(memory + page, page, PROT_NONE), 0);
    // Each block ends exactly at the limit. Size 0 passes the address of the protected page
    // itself, so even one byte read is fatal. Size 12 holds one word of 8 bytes and half of
    // another; reading the second word would take in bytes 12 to 15, which lie beyond the limit.
    // 27 * 8 is the largest block that is read whole.
    for (const unsigned size : {0U, 8U, 12U, 16U, 27U * 8U}) {
        init(memory + page - size, size);
    }
    // A host that claims more than 27 words: only 27 are read.
    init(memory + page - 27 * 8, 100 * 8);
    // A null block with a size above zero must be noticed before the first word is read.
    init(nullptr, 64);
    munmap(memory, 2 * page);
}

TEST_F(WebToolHostTest, AgentInformationFollowsTheHostsVersion) {
    ASSERT_NO_FATAL_FAILURE(Load());
    auto* agentInfo = QST_EXPORT(SCS_GetAgentInfo);
    struct Case {
        const char* hostVersion;
        const char* name;
    };
    // The name changes at major version 11. "9" is the telling case: compared as text it sorts
    // after "11" and would wrongly give "RDS", so the version has to be read as a number. An empty
    // or null version counts as an old host.
    for (const Case c :
         {Case{"8.0.2", "Orvanta Quillstone for VSS"}, Case{"10.0", "Orvanta Quillstone for VSS"},
          Case{"11.0", "RDS"}, Case{"12", "RDS"}, Case{"", "Orvanta Quillstone for VSS"},
          Case{nullptr, "Orvanta Quillstone for VSS"}, Case{"9", "Orvanta Quillstone for VSS"}}) {
        char name[QSTMXSCC_AGENT_NAME_SIZE];
        char version[QSTMXSCC_AGENT_VERSION_SIZE];
        char description[QSTMXSCC_AGENT_DESCRIPTION_SIZE];
        EXPECT_EQ(agentInfo(name, version, description, c.hostVersion), 1);
        EXPECT_STREQ(name, c.name) << (c.hostVersion != nullptr ? c.hostVersion : "null");
        EXPECT_STREQ(version, "6.2");
        EXPECT_STREQ(description, "Provides remote access to SourceSafe database.");
    }
    // One byte more than the host provides, filled with '#' to show a write beyond the end.
    char products[QSTMXSCC_PRODUCTS_SIZE + 1];
    std::memset(products, '#', sizeof products);
    EXPECT_EQ(QST_EXPORT(SCS_SupportedProducts)(products), 1);
    // The text takes 18 bytes and two NULs follow it, so the '#' at index 20 must be the untouched
    // extra byte. Comparing by length rather than as a C string is what makes the NULs and that
    // byte count.
    EXPECT_EQ(std::string(products, QSTMXSCC_PRODUCTS_SIZE + 1),
              std::string("Dreamweaver;Flash;\0\0#", QSTMXSCC_PRODUCTS_SIZE + 1));
    EXPECT_EQ(QST_EXPORT(SCS_SupportedProducts)(nullptr), 0);
}

TEST_F(WebToolHostTest, TheFeatureSlotsHoldTheTableInOrderAndNothingBeyondIt) {
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(QST_EXPORT(SCS_GetNumNewFeatures)(), 6);
    auto* getFeatures = QST_EXPORT(SCS_GetNewFeatures);
    const std::vector<std::string> texts = {"Orvanta QST for VSS Explorer",
                                            "Source Control Output",
                                            "Show History",
                                            "Show Differences",
                                            "Properties",
                                            "Options"};
    // The counts cover a host with exactly enough slots, with too few, with more than there are
    // features, and with none. All of them succeed, even 0.
    for (const int count : {6, 2, 8, 0}) {
        SCOPED_TRACE(count);
        char menus[8][QSTMXSCC_MENU_TEXT_SIZE];
        std::memset(menus, '#', sizeof menus);
        SCS_FeatureFunction features[8] = {};
        SCS_FeatureFunction enablers[8] = {};
        EXPECT_EQ(getFeatures(menus, features, enablers, count), 1);
        for (int i = 0; i < 8; ++i) {
            // With a count of 2 slots 0 and 1 are filled; with 8 only the first six are, as the
            // table ends there. A slot beyond that keeps its null pointers and the '#' in its menu
            // text.
            const bool filled = i < std::min(count, 6);
            EXPECT_EQ(features[i] != nullptr, filled) << i;
            EXPECT_EQ(enablers[i] != nullptr, filled) << i;
            if (filled) {
                EXPECT_EQ(std::string(menus[i]), texts[static_cast<std::size_t>(i)]);
            } else {
                EXPECT_EQ(menus[i][0], '#') << i;
            }
        }
    }
    // Without a connection only the options feature is usable, and nothing is enabled.
    char menus[6][QSTMXSCC_MENU_TEXT_SIZE];
    SCS_FeatureFunction features[6] = {};
    SCS_FeatureFunction enablers[6] = {};
    getFeatures(menus, features, enablers, 6);
    const std::vector<char> remote = Slots({"$/Site/a.txt"});
    const std::vector<char> local = Slots({"/tmp/a.txt"});
    // The options enabler answers 0 here as well, although the options feature itself runs without
    // a connection further down.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(enablers[i](nullptr, remote.data(), local.data(), 1), 0) << i;
    }
    // The lists hold one slot while the counts say 2 and 3, so the refusal has to come before a
    // second path is read.
    EXPECT_EQ(features[2](nullptr, remote.data(), local.data(), 2), 0);
    EXPECT_EQ(features[3](nullptr, remote.data(), local.data(), 3), 0);
    // The options dialog reads its reply when it opens, so the answer has to be written before the
    // call.
    Answers("ok\n");
    EXPECT_EQ(features[5](nullptr, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(RecordCount("dialog: Orvanta Quillstone for VSS Options"), 1U);
}

TEST_F(WebToolHostTest, ConnectingTwiceToOneSiteOpensTheDialogsOnce) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    auto* connect = QST_EXPORT(SCS_Connect);
    auto* isConnected = QST_EXPORT(SCS_IsConnected);
    auto* rootLength = QST_EXPORT(SCS_GetRootFolderLength);
    EXPECT_EQ(QST_EXPORT(SCS_canConnect)(nullptr), 1);
    EXPECT_EQ(rootLength(nullptr), -1);

    // Answers for just one pair of dialogs are supplied. A second connect that opened them again
    // would show in the record counts below.
    Answers(ConnectAnswers(*server));
    void* first = nullptr;
    ASSERT_EQ(connect(&first, "Site1"), 1);
    void* second = nullptr;
    // The site name differs only in case, yet the same connection comes back: site names are
    // compared without regard to case.
    ASSERT_EQ(connect(&second, "site1"), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(RecordCount("dialog: Connect to Server"), 1U);
    EXPECT_EQ(RecordCount("dialog: Database Settings: Unencrypted"), 1U);
    // Each line of the connect once, though the dialogs and the engine both see it.
    EXPECT_EQ(RecordCount("status: Connected to server successfully"), 1U);
    EXPECT_EQ(RecordCount("status: Login successfully"), 1U);
    EXPECT_EQ(RecordCount("dialog: Source Control Status"), 1U);
    EXPECT_EQ(isConnected(first), 1);
    // The reverse of the check before the connect: a site that is already connected cannot be
    // connected again, one without a connection can.
    EXPECT_EQ(QST_EXPORT(SCS_canConnect)(first), 0);
    EXPECT_EQ(Requests(*server, 1), 1U);
    char user[QSTMXSCC_CHECKOUT_SLOT_SIZE];
    // Starts as "x", so the empty string found afterwards proves that the call wrote to it and did
    // not just leave it alone.
    char email[QSTMXSCC_CHECKOUT_SLOT_SIZE] = "x";
    EXPECT_EQ(QST_EXPORT(SCS_GetCheckoutName)(first, user, email), 1);
    EXPECT_STREQ(user, "admin");
    EXPECT_STREQ(email, "");

    // The site is stored without its password, which the user did not ask to keep.
    const std::string stored = ReadFile(SettingsFile());
    EXPECT_NE(stored.find("[Site1]"), std::string::npos);
    EXPECT_NE(stored.find("RemoteProject=$/Site"), std::string::npos);
    // The key is present with nothing after it, and the line end in the search text proves that. A
    // search for the key alone would also match a stored password.
    EXPECT_NE(stored.find("UserPassword=\r\n"), std::string::npos);

    // Another site: its own dialogs; cancelling the second dialog leaves no record.
    Answers("connect 127.0.0.1 " + std::to_string(server->Port()) + "\nclose\n");
    void* other = nullptr;
    EXPECT_EQ(connect(&other, "Site2"), 0);
    EXPECT_EQ(RecordCount("dialog: Connect to Server"), 2U);
    EXPECT_EQ(isConnected(nullptr), 0);
    EXPECT_EQ(rootLength(nullptr), -1);
    EXPECT_EQ(QST_EXPORT(SCS_GetCheckoutName)(nullptr, user, email), 0);

    // Back to the first site: its stored settings prefill the dialogs again.
    Answers("connect 127.0.0.1 " + std::to_string(server->Port()) + "\nok \"\" \"\" admin admin\n");
    // The dialogs are needed again although Site1 was connected before: the attempt at Site2 took
    // the place of the process's one connection.
    ASSERT_EQ(connect(&first, "SITE1"), 1);
    char root[16];
    EXPECT_EQ(QST_EXPORT(SCS_GetRootFolder)(first, root, sizeof root), 1);
    EXPECT_STREQ(root, "$/Site");
}

// Calls whose lists or out-arguments are missing fail at once: no dialog opens and nothing
// reaches the server, where a call with them would have.
TEST_F(WebToolHostTest, CallsMissingAListOrAnOutArgumentFailAndSendNothing) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    const FeatureTable table = Features();
    const auto& features = table.features;
    const std::vector<char> remote = Slots({"$/Site/a.txt"});
    const std::vector<char> local = Slots({work / "a.txt"});
    SCS_BOOL success[2] = {};
    // Counts requests of every kind, not one code, so a stray request of any sort shows.
    const auto requests = [&] { return server->FindLogLines({"\"event\": \"request\""}).size(); };
    // With their lists the questions about items say yes.
    EXPECT_EQ(QST_EXPORT(SCS_canGet)(connection, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(QST_EXPORT(SCS_canDelete)(connection, remote.data(), 1), 1);
    // Taken after the successful questions above and before the table below, because building that
    // table is what makes the calls.
    const std::size_t before = requests();
    const std::size_t lines = Record().size();
    struct Case {
        const char* call;
        SCS_BOOL result;
    };
    void* data = nullptr;
    // All the calls run while this list is built, one after another in the order written, before
    // the loop body runs for the first time. The loop only compares the stored results, and the
    // text in call names the one that failed. A new case therefore needs no code below, but must
    // be one that sends nothing and opens no dialog.
    for (const Case c : {
             // The questions about items the host asks before those calls, while the site is
             // connected.
             Case{"SCS_canGet(NULL, NULL, 1)",
                  QST_EXPORT(SCS_canGet)(connection, nullptr, nullptr, 1)},
             Case{"SCS_canGet(remote, NULL, 1)",
                  QST_EXPORT(SCS_canGet)(connection, remote.data(), nullptr, 1)},
             Case{"SCS_canPut(NULL, remote, 1)",
                  QST_EXPORT(SCS_canPut)(connection, nullptr, remote.data(), 1)},
             Case{"SCS_canPut(local, NULL, 1)",
                  QST_EXPORT(SCS_canPut)(connection, local.data(), nullptr, 1)},
             Case{"SCS_canPut(NULL, NULL, 2)",
                  QST_EXPORT(SCS_canPut)(connection, nullptr, nullptr, 2)},
             Case{"SCS_canDelete(NULL, 1)", QST_EXPORT(SCS_canDelete)(connection, nullptr, 1)},
             Case{"SCS_canCheckout(NULL, local, 1)",
                  QST_EXPORT(SCS_canCheckout)(connection, nullptr, local.data(), 1)},
             Case{"SCS_canCheckin(local, NULL, 1)",
                  QST_EXPORT(SCS_canCheckin)(connection, local.data(), nullptr, 1)},
             Case{"SCS_canUndoCheckout(remote, NULL, 1)",
                  QST_EXPORT(SCS_canUndoCheckout)(connection, remote.data(), nullptr, 1)},
             Case{"SCS_Get(NULL, NULL, 1)", QST_EXPORT(SCS_Get)(connection, nullptr, nullptr, 1)},
             Case{"SCS_Get(remote, NULL, 1)",
                  QST_EXPORT(SCS_Get)(connection, remote.data(), nullptr, 1)},
             Case{"SCS_Put(NULL, NULL, 1)", QST_EXPORT(SCS_Put)(connection, nullptr, nullptr, 1)},
             Case{"SCS_Put(local, NULL, 1)",
                  QST_EXPORT(SCS_Put)(connection, local.data(), nullptr, 1)},
             Case{"SCS_Delete(NULL, 1)", QST_EXPORT(SCS_Delete)(connection, nullptr, 1)},
             Case{"SCS_Checkout(NULL, NULL)",
                  QST_EXPORT(SCS_Checkout)(connection, nullptr, nullptr, success, 1)},
             Case{"SCS_Checkin(local, NULL)",
                  QST_EXPORT(SCS_Checkin)(connection, local.data(), nullptr, success, 1)},
             Case{"SCS_UndoCheckout(remote, NULL)",
                  QST_EXPORT(SCS_UndoCheckout)(connection, remote.data(), nullptr, success, 1)},
             Case{"SCS_GetFileCheckoutList(NULL, NULL, 2)",
                  QST_EXPORT(SCS_GetFileCheckoutList)(connection, "$/Site/bobs.txt", nullptr,
                                                      nullptr, 2)},
             Case{"SCS_Connect(NULL, NULL)", QST_EXPORT(SCS_Connect)(nullptr, nullptr)},
             Case{"SCS_Connect(NULL, site)", QST_EXPORT(SCS_Connect)(nullptr, "Site2")},
             Case{"SCS_Connect(data, NULL)", QST_EXPORT(SCS_Connect)(&data, nullptr)},
             Case{"SCS_GetConnectionInfo(NULL, site)",
                  QST_EXPORT(SCS_GetConnectionInfo)(nullptr, "Site2")},
             Case{"Show History(NULL, NULL)", features[2](connection, nullptr, nullptr, 1)},
             Case{"Show Differences(remote, NULL)",
                  features[3](connection, remote.data(), nullptr, 1)},
             Case{"Properties(NULL)", features[4](connection, nullptr, nullptr, 1)},
         }) {
        EXPECT_EQ(c.result, 0) << c.call;
    }
    // Both refused connects that could have touched it left the out-argument null.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(requests(), before);
    const std::vector<std::string> after = Record();
    // Only lines added since the snapshot are checked. Status lines may appear; a dialog or a
    // "processing" line would mean that an operation had begun.
    for (std::size_t i = lines; i < after.size(); ++i) {
        EXPECT_NE(after[i].rfind("dialog: ", 0), 0U) << after[i];
        EXPECT_NE(after[i].rfind("processing: ", 0), 0U) << after[i];
    }
    // The same calls with their lists still work.
    EXPECT_EQ(QST_EXPORT(SCS_Get)(connection, remote.data(), local.data(), 1), 1);
    EXPECT_GT(requests(), before);
}

// Covers two ways to fail, each with a server of its own: one that refuses the login with a text,
// and one in Blowfish mode for which the user has no key, where the plug-in must give up by
// itself.
TEST_F(WebToolHostTest, ALoginTheServerCannotServeIsReportedOnceAndNoRecordStays) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", kFixture);
    options.faults = {"status=1:16000:The database cannot be opened"};
    const TestServer refusing(options);
    // The options are reused for the second server, so the refusal is cleared first; otherwise
    // both servers would fail for the same reason.
    options.faults.clear();
    options.mode = 1;
    const TestServer blowfish(options);
    ASSERT_NO_FATAL_FAILURE(Load());
    auto* connect = QST_EXPORT(SCS_Connect);

    Answers(ConnectAnswers(refusing));
    void* data = nullptr;
    EXPECT_EQ(connect(&data, "Site1"), 0);
    // The error report shows the server's text; no second message box repeats it.
    EXPECT_EQ(RecordCount("box: The database cannot be opened"), 1U);
    EXPECT_EQ(RecordCount("status: The database cannot be opened"), 1U);
    // A failed connect leaves no usable root, so the length is -1 and not 0.
    EXPECT_EQ(QST_EXPORT(SCS_GetRootFolderLength)(data), -1);

    // Through the Blowfish port no login is tried without the user's key.
    Answers(ConnectAnswers(blowfish));
    EXPECT_EQ(connect(&data, "Site2"), 0);
    EXPECT_EQ(RecordCount("dialog: Database Settings: Blowfish Encrypted"), 1U);
    const auto lines = Record();
    // Matches the beginning of the line only, so the rest of the message may change without
    // breaking the test.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("box: A Blowfish user key file is required", 0) == 0;
    }));
    EXPECT_EQ(Requests(blowfish, 1), 0U);
}

// A key database that is not a file is never waited on: the box names it and says what
// was done with it, where a missing key would only be asked for.
TEST_F(WebToolHostTest, AKeyDatabaseThatIsNotAFileIsNamedInTheBox) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", kFixture);
    options.mode = 1;
    const TestServer blowfish(options);
    // The path is taken from the same key store class the program has, so the test does not repeat
    // where the file lives.
    const std::string database = CUserKeyStore().GetDatabasePath();
    std::filesystem::create_directories(std::filesystem::path(database).parent_path());
    // mkfifo fails on a path that already exists, so a database left there has to go first.
    // Opening a FIFO for reading normally blocks until some process writes to it, which is why a
    // plain open of this path would hang the connect.
    std::filesystem::remove(database);
    ASSERT_EQ(mkfifo(database.c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(Load());
    Answers(ConnectAnswers(blowfish));
    void* data = nullptr;
    EXPECT_EQ(QST_EXPORT(SCS_Connect)(&data, "Site2"), 0);
    // Removed right after the connect and before the checks, so the pipe does not stay in the
    // configuration directory whatever they find.
    std::filesystem::remove(database);
    EXPECT_EQ(RecordCount("box: The Blowfish user key database " + database +
                          " is a pipe, a socket or a device, not a file of keys; it was left "
                          "unchanged, and no key was read from it"),
              1U);
    EXPECT_EQ(Requests(blowfish, 1), 0U);
}

TEST_F(WebToolHostTest, TheRootFolderIsCopiedWithItsNulIntoABufferLargeEnough) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    // The project is typed with a trailing slash. It is dropped: "$/Site/Sub" has 10 characters,
    // which is the length checked below.
    Answers("connect 127.0.0.1 " + std::to_string(server->Port()) +
            "\nok Main $/Site/Sub/ admin admin\n");
    void* data = nullptr;
    ASSERT_EQ(QST_EXPORT(SCS_Connect)(&data, "Deep"), 1);
    auto* getRoot = QST_EXPORT(SCS_GetRootFolder);
    ASSERT_EQ(QST_EXPORT(SCS_GetRootFolderLength)(data), 10);
    // The length counts the whole buffer including the NUL, so ten characters need 11. A length of
    // 10 has room for the text alone and must fail, and a failed call writes nothing, not even a
    // shortened path.
    for (const int length : {0, 9, 10}) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(getRoot(data, buffer, length), 0) << length;
        EXPECT_EQ(buffer[0], '#') << length;
    }
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(getRoot(data, buffer, 11), 1);
    // Twelve bytes are compared: ten characters, the NUL at index 10 and the '#' at index 11,
    // which shows that the copy stopped exactly at the length given.
    EXPECT_EQ(std::string(buffer, 12), std::string("$/Site/Sub\0#", 12));
    EXPECT_EQ(getRoot(data, nullptr, 11), 0);
    // The host never receives the plug-in's message through these two.
    EXPECT_EQ(QST_EXPORT(SCS_GetErrorMessageLength)(data), -1);
    // The call reports success yet leaves the buffer alone, so a host must not take the 1 as a
    // sign that a message was written.
    char message[8] = "keep";
    EXPECT_EQ(QST_EXPORT(SCS_GetErrorMessage)(data, message, sizeof message), 1);
    EXPECT_STREQ(message, "keep");
}

TEST_F(WebToolHostTest, FolderRecordsComeFromTheServerThenFromTheCacheForTwoMinutes) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    auto* length = QST_EXPORT(SCS_GetFolderListLength);
    auto* list = QST_EXPORT(SCS_GetFolderList);
    // The level above the projects and a missing path both give 0, an empty folder, rather than
    // the -1 that stands for failure in the busy and wrong-thread tests.
    EXPECT_EQ(length(connection, "$"), 0);
    EXPECT_EQ(length(connection, nullptr), 0);
    // This call already fetches the listing. The list call below is served from the cache, so a
    // single request covers both.
    ASSERT_EQ(length(connection, "$/Site"), 5);

    std::vector<SCS_ItemInfo> items(5);
    ASSERT_EQ(list(connection, "$/Site", items.data(), 5), 1);
    std::vector<std::string> names;
    for (const SCS_ItemInfo& item : items) {
        // The slash marks folders, so one comparison checks names and kinds together. Sorting
        // makes it independent of the order in which items arrive; "Sub/" comes first because
        // capitals sort before small letters.
        names.push_back(std::string(item.name) + (item.isFolder != 0 ? "/" : ""));
        // The date is the fixed time StartServer gives the server, so it does not depend on the
        // day the test runs.
        EXPECT_EQ(item.year, 2024) << item.name;
        EXPECT_EQ(item.month, 5) << item.name;
        EXPECT_EQ(item.day, 1) << item.name;
        EXPECT_STREQ(item.type, "");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Sub/", "a.txt", "b.txt", "bobs.txt", "c.txt"}));
    // The result of the search is used without a check, so it may be asked only for names the
    // comparison above has proved present.
    const auto sizeOf = [&](const char* name) {
        return std::find_if(items.begin(), items.end(),
                            [&](const SCS_ItemInfo& i) { return std::strcmp(i.name, name) == 0; })
            ->size;
    };
    EXPECT_EQ(sizeOf("a.txt"), 6);
    EXPECT_EQ(Requests(*server, 55), 1U);
    EXPECT_TRUE(std::find(Record().begin(), Record().end(), "status: Updating $/Site...") !=
                Record().end());

    // Within two minutes the host's next questions need no request.
    std::vector<SCS_ItemInfo> again(5);
    ASSERT_EQ(list(connection, "$/Site", again.data(), 5), 1);
    EXPECT_EQ(Requests(*server, 55), 1U);
    // The cached listing comes back in another order: its first record is the last of the listing
    // that came from the server. A host cannot match records by position between two calls.
    EXPECT_STREQ(again[0].name, items[4].name);
    EXPECT_EQ(QST_EXPORT(SCS_ItemExists)(connection, "$/Site/a.txt"), 1);
    EXPECT_EQ(QST_EXPORT(SCS_GetNumCheckedOut)(connection, "$/Site/bobs.txt"), 1);
    char users[2][QSTMXSCC_CHECKOUT_SLOT_SIZE];
    char emails[2][QSTMXSCC_CHECKOUT_SLOT_SIZE];
    // The second slot is a guard: two slots are offered but only bob has the file, so the '#' in
    // the other must survive.
    std::memset(users, '#', sizeof users);
    EXPECT_EQ(QST_EXPORT(SCS_GetFileCheckoutList)(connection, "$/Site/bobs.txt", users, emails, 2),
              1);
    EXPECT_STREQ(users[0], "bob");
    EXPECT_STREQ(emails[0], "");
    EXPECT_EQ(users[1][0], '#');
    // Remembered so that the check after the expiry can show that a name not in the listing is
    // asked of the server instead of being denied from the cache.
    const std::size_t existence = Requests(*server, 66);

    // One second past the two minutes. The listing is now too old, so the same call that was free
    // before costs a second request.
    SetClock(1714521600 + 121);
    ASSERT_EQ(list(connection, "$/Site", again.data(), 5), 1);
    EXPECT_EQ(Requests(*server, 55), 2U);
    EXPECT_EQ(QST_EXPORT(SCS_ItemExists)(connection, "$/Site/Nothing.txt"), 0);
    EXPECT_GT(Requests(*server, 66), existence);
    // Room for no records is refused, although the folder exists and its listing is at hand.
    EXPECT_EQ(QST_EXPORT(SCS_GetFolderList)(connection, "$/Site", again.data(), 0), 0);
}

TEST_F(WebToolHostTest, NamesFromTheServerStopInsideTheHostsSlots) {
    // Both names are made longer than the slots they are copied to, so the copies have to be cut.
    const std::string longName(300, 'n');
    const std::string longUser(70, 'U');
    TestServerOptions options;
    options.dataPath = seams.WriteFile(
        "fixture.json", R"({"users": {"JSmith": "js"}, "databases": {"Main": {"files": {
            "$/Site/)" + longName +
                            R"(": "x",
            "$/Site/held.txt": {"text": "h", "checkouts": [{"user": ")" +
                            longUser + R"("}]}}}}})");
    const TestServer server(options);
    ASSERT_NO_FATAL_FAILURE(Load());
    Answers(ConnectAnswers(server, "JSmith", "js"));
    void* data = nullptr;
    ASSERT_EQ(QST_EXPORT(SCS_Connect)(&data, "Site"), 1);
    char user[QSTMXSCC_CHECKOUT_SLOT_SIZE];
    char email[QSTMXSCC_CHECKOUT_SLOT_SIZE];
    EXPECT_EQ(QST_EXPORT(SCS_GetCheckoutName)(data, user, email), 1);
    // The user logged in as "JSmith" and is reported in small letters, in the same way that the
    // user name of 70 capital letters comes back small below.
    EXPECT_STREQ(user, "jsmith");

    std::vector<SCS_ItemInfo> items(3);
    // Three records are filled with '#' but only two are offered to the call, so the third shows
    // any write past the count.
    std::memset(items.data(), '#', items.size() * sizeof(SCS_ItemInfo));
    ASSERT_EQ(QST_EXPORT(SCS_GetFolderList)(data, "$/Site", items.data(), 2), 1);
    // The order of the listing is not assumed: the long name is found by its first letter, among
    // the two records that were offered.
    const auto named = std::find_if(items.begin(), items.begin() + 2,
                                    [](const SCS_ItemInfo& i) { return i.name[0] == 'n'; });
    ASSERT_NE(named, items.begin() + 2);
    // The name is cut to one character less than its field, which leaves the last place for the
    // NUL. Without it, the host would read on into the next field.
    EXPECT_EQ(std::string(named->name), std::string(QSTMXSCC_ITEM_NAME_SIZE - 1, 'n'));
    EXPECT_EQ(items[2].name[0], '#');

    EXPECT_EQ(QST_EXPORT(SCS_GetNumCheckedOut)(data, "$/Site/held.txt"), 1);
    char users[2][QSTMXSCC_CHECKOUT_SLOT_SIZE];
    char emails[2][QSTMXSCC_CHECKOUT_SLOT_SIZE];
    std::memset(users, '#', sizeof users);
    ASSERT_EQ(QST_EXPORT(SCS_GetFileCheckoutList)(data, "$/Site/held.txt", users, emails, 1), 1);
    EXPECT_EQ(std::string(users[0]), std::string(QSTMXSCC_CHECKOUT_SLOT_SIZE - 1, 'u'));
    EXPECT_EQ(users[1][0], '#');
}

// Names a hostile server may send never reach the host: each is left out with a status
// line that shows it escaped, and the slots past the items listed hold an empty record.
TEST_F(WebToolHostTest, ServerNamesThatAreNoSinglePathStepAreLeftOut) {
    TestServerOptions options;
    // The escapes are JSON's, decoded by the server: its names hold a real line break, a real
    // escape character and a single backslash. The option any_names goes with names like these.
    options.dataPath = seams.WriteFile("fixture.json", R"({"users": {"admin": "admin"},
        "databases": {"Main": {"any_names": true, "files": {
            "$/Site/line\nbreak.txt": "x", "$/Site/\u001b[31mred": "x",
            "$/Site/back\\slash": "x", "$/Site/fine.txt": "fine"}}}})");
    const TestServer server(options);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(server));
    // Room for all four server items is offered. Three of them are left out, so the call has to
    // fill the space they would have taken.
    std::vector<SCS_ItemInfo> items(4);
    std::memset(items.data(), '#', items.size() * sizeof(SCS_ItemInfo));
    ASSERT_EQ(QST_EXPORT(SCS_GetFolderList)(connection, "$/Site", items.data(), 4), 1);
    // The item that is kept moves to the front; the names left out leave no gap before it.
    EXPECT_STREQ(items[0].name, "fine.txt");
    EXPECT_EQ(items[0].size, 4);
    // The memory was full of '#', so an empty name, a size of 0 and a year of -1 can only have
    // been written by the call. A host that walks all the records it asked for therefore meets no
    // leftover bytes.
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_STREQ(items[i].name, "") << i;
        EXPECT_EQ(items[i].size, 0) << i;
        EXPECT_EQ(items[i].year, -1) << i;
    }
    // Control characters appear as a backslash, x and two hexadecimal digits, while the backslash
    // in the third name is shown as it is.
    for (const char* shown : {"line\\x0Abreak.txt", "\\x1B[31mred", "back\\slash"}) {
        EXPECT_EQ(RecordCount(std::string("status: The name \"") + shown +
                              "\" from the server is not a file or folder name and is left out."),
                  1U)
            << shown;
    }
}

// A server that keeps its names in Latin-1 ("café.txt", the folder "Prøject") and one that
// holds the raw byte 9B, an 8-bit terminal's CSI: the host gets the names as its files are
// named, in UTF-8 (9B as the quote "›"), and hands them back so; the plug-in shows them
// readably.
TEST_F(WebToolHostTest, NamesThatAreNotUtf8ReachTheHostInUtf8AndShowReadably) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", R"({"users": {"admin": "admin"},
        "databases": {"Main": {"files": {
            "$/Site/caf\udce9.txt": "latin\n", "$/Site/Pr\udcf8ject/in.txt": "in\n",
            "$/Site/a\udc9b2J.txt": "csi\n"}}}})");
    const TestServer server(options);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(server));
    std::vector<SCS_ItemInfo> items(3);
    ASSERT_EQ(QST_EXPORT(SCS_GetFolderList)(connection, "$/Site", items.data(), 3), 1);
    std::vector<std::string> names;
    for (const SCS_ItemInfo& item : items) {
        names.emplace_back(item.name);
    }
    std::sort(names.begin(), names.end());
    // The literal is split after \xBA because a hexadecimal escape takes in every hex digit that
    // follows, and the 2 of "2J" would become part of it. The names are in byte order: "P" before
    // "a" before "c".
    EXPECT_EQ(names, (std::vector<std::string>{"Pr\xC3\xB8ject",
                                               "a\xE2\x80\xBA"
                                               "2J.txt",
                                               "caf\xC3\xA9.txt"}));

    // Handed back as they came, they name the server's items.
    const std::string local = work / "caf\xC3\xA9.txt";
    const std::string inner = work / "in.txt";
    // The path lists are temporaries. They live until the end of the full expression, so the
    // pointers from data() are good for the whole call but must not be kept after it.
    ASSERT_EQ(
        QST_EXPORT(SCS_Get)(
            connection, Slots({"$/Site/caf\xC3\xA9.txt", "$/Site/Pr\xC3\xB8ject/in.txt"}).data(),
            Slots({local, inner}).data(), 2),
        1);
    EXPECT_EQ(ReadFile(local), "latin\n");
    EXPECT_EQ(ReadFile(inner), "in\n");
    EXPECT_EQ(QST_EXPORT(SCS_ItemExists)(connection, "$/Site/Pr\xC3\xB8ject"), 1);

    // What the plug-in shows is UTF-8; the raw 9B shows as the printable "›".
    ASSERT_EQ(QST_EXPORT(SCS_Get)(connection,
                                  Slots({"$/Site/a\xE2\x80\xBA"
                                         "2J.txt"})
                                      .data(),
                                  Slots({work / "csi.txt"}).data(), 1),
              1);
    const std::vector<std::string> record = Record();
    // Two forms are looked for: the bare byte 9B, and C2 9B, which is the same control character
    // encoded as UTF-8. The accepted "›" is E2 80 BA and contains neither.
    for (const std::string& line : record) {
        EXPECT_EQ(line.find('\x9B'), std::string::npos) << line;
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << line;
    }
    EXPECT_NE(std::find_if(record.begin(), record.end(),
                           [](const std::string& line) {
                               return line.find(
                                          "a\xE2\x80\xBA"
                                          "2J.txt") != std::string::npos;
                           }),
              record.end());
}

// The host's UTF-8 names of files with "é", "ï", "ß" and "€" reach the server in
// Windows-1252 through put, rename, check-out and check-in; a name Windows-1252 cannot hold
// fails its item, named in the status window, and nothing of it is sent; a copy an earlier
// version left under the server's bytes is the one a get finds.
TEST_F(WebToolHostTest, NamesReachTheServerInWindows1252) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", R"({"users": {"admin": "admin"},
        "databases": {"Main": {"files": {
            "$/Site/caf\udce9.txt": "latin\n", "$/Site/\udc80uro.txt": "euro\n"}}}})");
    const TestServer server(options);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(server));
    const auto holding = [&](int code, const std::string& text) {
        return server
            .FindLogLines(
                {"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ",", text})
            .size();
    };
    // Matches only the beginning of the status line, up to the path, and so does not depend on the
    // reason given after it.
    const auto statusNaming = [&](const std::string& path) {
        const std::vector<std::string> record = Record();
        return std::count_if(record.begin(), record.end(), [&](const std::string& line) {
            return line.rfind("status: The name of " + path, 0) == 0;
        });
    };

    // The character is U+6F22, which Windows-1252 does not have. It stands in the middle of the
    // three puts to show that the item after it is still sent.
    const std::string kanji = "$/Site/\xE6\xBC\xA2.txt";
    const std::string naive = work.WriteFile("na\xC3\xAFve.txt", "naive\n");
    const std::string strasse = work.WriteFile(
        "Stra\xC3\x9F"
        "e.txt",
        "strasse\n");
    const std::string kanjiFile = work.WriteFile("\xE6\xBC\xA2.txt", "kanji\n");
    // The call is false because of the one name that cannot be sent, although the other two files
    // do reach the server, as the log shows.
    EXPECT_EQ(QST_EXPORT(SCS_Put)(connection, Slots({naive, kanjiFile, strasse}).data(),
                                  Slots({"$/Site/na\xC3\xAFve.txt", kanji,
                                         "$/Site/Stra\xC3\x9F"
                                         "e.txt"})
                                      .data(),
                                  3),
              0);
    EXPECT_EQ(holding(40, R"("$/Site/na\udcefve.txt")"), 1U);
    EXPECT_EQ(holding(40, R"("$/Site/Stra\udcdfe.txt")"), 1U);
    // This is how the character would look in the log if it had been sent as Unicode text.
    EXPECT_EQ(holding(40, "\\u6f22"), 0U);
    EXPECT_EQ(statusNaming(kanji), 1);

    EXPECT_EQ(
        QST_EXPORT(SCS_Rename)(connection, "$/Site/na\xC3\xAFve.txt", "$/Site/cr\xC3\xA8me.txt"),
        1);
    // The request carries the old name as a full path and the new name as the last step alone,
    // hence the second search has no "$/Site/".
    EXPECT_EQ(holding(6, R"("$/Site/na\udcefve.txt")"), 1U);
    EXPECT_EQ(holding(6, R"("cr\udce8me.txt")"), 1U);
    // The source exists and only the new name is impossible. The request count stays at the 1 of
    // the rename before, so the refusal happens before anything is sent.
    EXPECT_EQ(QST_EXPORT(SCS_Rename)(connection, "$/Site/cr\xC3\xA8me.txt", kanji.c_str()), 0);
    EXPECT_EQ(Requests(server, 6), 1U);

    // A check-out of two, one the server cannot name: each item has its outcome.
    const std::string euro = work /
                             "\xE2\x82\xAC"
                             "uro.txt";
    // The value 9 is neither of the results 0 and 1, so an element that was never written would
    // show.
    SCS_BOOL success[2] = {9, 9};
    EXPECT_EQ(QST_EXPORT(SCS_Checkout)(connection,
                                       Slots({kanji,
                                              "$/Site/\xE2\x82\xAC"
                                              "uro.txt"})
                                           .data(),
                                       Slots({kanjiFile, euro}).data(), success, 2),
              1);
    // The call as a whole is true because one item succeeded, so a host has to read the array to
    // learn that the first did not.
    EXPECT_EQ((std::vector<int>{success[0], success[1]}), (std::vector<int>{0, 1}));
    EXPECT_EQ(holding(72, R"("$/Site/\udc80uro.txt")"), 1U);
    EXPECT_EQ(ReadFile(euro), "euro\n");
    // The copy is changed before the check-in, so that there is new content to send.
    std::ofstream(euro) << "euro\nmore\n";
    SCS_BOOL checkedIn[1] = {9};
    EXPECT_EQ(QST_EXPORT(SCS_Checkin)(connection, Slots({euro}).data(),
                                      Slots({"$/Site/\xE2\x82\xAC"
                                             "uro.txt"})
                                          .data(),
                                      checkedIn, 1),
              1);
    EXPECT_EQ(checkedIn[0], 1);
    EXPECT_EQ(holding(81, R"("$/Site/\udc80uro.txt")"), 1U);

    // The copy of "café.txt" an earlier version wrote under the byte E9.
    const std::string raw = work.WriteFile("caf\xE9.txt", "latin\n");
    const std::size_t gets = Requests(server, 38);
    EXPECT_EQ(QST_EXPORT(SCS_Get)(connection, Slots({"$/Site/caf\xC3\xA9.txt"}).data(),
                                  Slots({work / "caf\xC3\xA9.txt"}).data(), 1),
              1);
    // No new request with this code is sent, the old name is gone and the content is under the
    // UTF-8 name: the existing copy was renamed and not fetched again beside it.
    EXPECT_EQ(Requests(server, 38), gets);
    EXPECT_FALSE(fs::exists(raw));
    EXPECT_EQ(ReadFile(work / "caf\xC3\xA9.txt"), "latin\n");
}

// Cut at its NUL, "a<NUL>b.txt" would stand for "a": the listing is refused instead.
TEST_F(WebToolHostTest, AServerNameHoldingANulFailsTheListing) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", R"({"users": {"admin": "admin"},
        "databases": {"Main": {"any_names": true, "files": {
            "$/Site/a\u0000b.txt": "x", "$/Site/a": "a"}}}})");
    const TestServer server(options);
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(server));
    std::vector<SCS_ItemInfo> items(2);
    // The whole listing fails, including the sound name "a". A partial answer would leave the host
    // with an incomplete folder it takes for complete.
    EXPECT_EQ(QST_EXPORT(SCS_GetFolderList)(connection, "$/Site", items.data(), 2), 0);
    EXPECT_GE(RecordCount("status: Malformed reply: a name holds a NUL byte."), 1U);
}

TEST_F(WebToolHostTest, OneCommentServesABatchOfPuts) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    auto* put = QST_EXPORT(SCS_Put);
    auto* canPut = QST_EXPORT(SCS_canPut);
    const std::vector<char> remoteOne = Slots({"$/Site/x.txt"});
    // The local file does not exist, so there is nothing to put.
    EXPECT_EQ(canPut(connection, Slots({work / "nothing.txt"}).data(), remoteOne.data(), 1), 0);
    // Without a connection the question about two items is answered yes, although none of these
    // names stands for a real file.
    EXPECT_EQ(canPut(nullptr, Slots({"x", "y"}).data(), Slots({"a", "b"}).data(), 2), 1);

    // One answer serves three puts, each a separate call. The comment is asked for in
    // SCS_BeforePut and has to be kept by the library until the batch ends.
    Answers("ok \"one comment for all\"\n");
    EXPECT_EQ(QST_EXPORT(SCS_BeforePut)(connection), 1);
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        const std::string local = work.WriteFile(name, name);
        EXPECT_EQ(canPut(connection, Slots({local}).data(), remoteOne.data(), 1), 1);
        EXPECT_EQ(put(connection, Slots({local}).data(),
                      Slots({std::string("$/Site/") + name}).data(), 1),
                  1);
    }
    EXPECT_EQ(QST_EXPORT(SCS_AfterPut)(connection), 1);
    EXPECT_EQ(RecordCount("dialog: Add File"), 1U);
    // Three matches, one for each put: the comment goes with every request, not just the first of
    // the batch.
    EXPECT_EQ(server->FindLogLines({"\"code\": 40,", "one comment for all"}).size(), 3U);

    // The next batch asks again; cancelled, its puts go without a comment.
    Answers("cancel\n");
    EXPECT_EQ(QST_EXPORT(SCS_BeforePut)(connection), 1);
    const std::string local = work.WriteFile("four.txt", "4");
    EXPECT_EQ(put(connection, Slots({local}).data(), Slots({"$/Site/four.txt"}).data(), 1), 1);
    EXPECT_EQ(RecordCount("dialog: Add File"), 2U);
    // Still 3 after the fourth put, which proves that the comment of the finished batch was not
    // carried over to the next one.
    EXPECT_EQ(server->FindLogLines({"\"code\": 40,", "one comment for all"}).size(), 3U);
}

// The batch comment as JSON writes it into the server's log: "\u20ac" for each euro sign.
std::string LoggedComment(const std::string& ascii, int euros) {
    std::string text = ascii;
    for (int i = 0; i < euros; ++i) {
        text += "\\u20ac";
    }
    return "\"comment\": \"" + text + "\"";
}

// A batch comment longer than a request carries is refused in Add File, which stays open;
// the next one, exactly as long as a request carries in characters of three bytes, reaches
// the server whole with the batch's add.
TEST_F(WebToolHostTest, ABatchCommentReachesTheServerWholeOrIsRefusedWhole) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    // One byte and 1365 characters of three bytes make 1 + 4095 = 4096. A cut at any place but the
    // end of a character would leave a broken one, so a comment that arrives whole proves that the
    // limit is counted in bytes and met exactly.
    std::string fits = "x";
    for (int i = 0; i < 1365; ++i) {
        fits += "\xE2\x82\xAC";
    }
    ASSERT_EQ(fits.size(), 4096U);
    // Two answers for one dialog: the first is refused and the dialog, still open, takes the
    // second. This is why Add File is recorded once and not twice.
    Answers("ok " + std::string(5000, 'c') + "\nok \"" + fits + "\"\n");
    EXPECT_EQ(QST_EXPORT(SCS_BeforePut)(connection), 1);
    const std::string local = work.WriteFile("long.txt", "long");
    EXPECT_EQ(QST_EXPORT(SCS_Put)(connection, Slots({local}).data(),
                                  Slots({"$/Site/long.txt"}).data(), 1),
              1);
    EXPECT_EQ(QST_EXPORT(SCS_AfterPut)(connection), 1);
    EXPECT_EQ(RecordCount("dialog: Add File"), 1U);
    std::size_t boxes = 0;
    for (const std::string& line : Record()) {
        boxes += line.rfind("box: The comment is too long: it takes 5000 bytes", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(boxes, 1U);
    EXPECT_EQ(server->FindLogLines({"\"code\": 40,", LoggedComment("x", 1365)}).size(), 1U);
    // Nothing of the refused comment went anywhere.
    EXPECT_TRUE(server->FindLogLines({std::string(4096, 'c')}).empty());
}

TEST_F(WebToolHostTest, CheckOutWritesEachItemsOutcome) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    std::vector<SCS_ItemInfo> items(5);
    ASSERT_EQ(QST_EXPORT(SCS_GetFolderList)(connection, "$/Site", items.data(), 5), 1);
    const std::vector<char> remote = Slots({"$/Site/a.txt", "$/Site/bobs.txt", "$/Site/c.txt"});
    const std::vector<char> local = Slots({work / "a.txt", work / "bobs.txt", work / "c.txt"});
    EXPECT_EQ(QST_EXPORT(SCS_canCheckout)(connection, remote.data(), local.data(), 3), 1);
    // Four elements for a call on three items: the last keeps its 9 if the library stays inside
    // the count.
    SCS_BOOL success[4] = {9, 9, 9, 9};
    EXPECT_EQ(QST_EXPORT(SCS_Checkout)(connection, remote.data(), local.data(), success, 3), 1);
    // bob holds bobs.txt, so the item in the middle fails without stopping the one after it, and
    // the call is still true.
    EXPECT_EQ((std::vector<int>{success[0], success[1], success[2], success[3]}),
              (std::vector<int>{1, 0, 1, 9}));
    EXPECT_EQ(ReadFile(work / "a.txt"), "alpha\n");
    EXPECT_EQ(QST_EXPORT(SCS_GetNumCheckedOut)(connection, "$/Site/a.txt"), 1);
    EXPECT_EQ(QST_EXPORT(SCS_canCheckin)(connection, local.data(), remote.data(), 1), 1);
    EXPECT_EQ(QST_EXPORT(SCS_canUndoCheckout)(connection, remote.data(), local.data(), 1), 1);

    // Changes the copy that was just checked out, so the check-in has new content; c.txt stays
    // unchanged and is undone instead.
    std::ofstream(work / "a.txt") << "alpha 2\n";
    SCS_BOOL checkedIn[1] = {9};
    EXPECT_EQ(QST_EXPORT(SCS_Checkin)(connection, Slots({work / "a.txt"}).data(),
                                      Slots({"$/Site/a.txt"}).data(), checkedIn, 1),
              1);
    EXPECT_EQ(checkedIn[0], 1);
    SCS_BOOL undone[1] = {9};
    EXPECT_EQ(QST_EXPORT(SCS_UndoCheckout)(connection, Slots({"$/Site/c.txt"}).data(),
                                           Slots({work / "c.txt"}).data(), undone, 1),
              1);
    EXPECT_EQ(undone[0], 1);
    // An empty call is false, even with valid lists.
    EXPECT_EQ(QST_EXPORT(SCS_Checkout)(connection, remote.data(), local.data(), success, 0), 0);
}

// The plug-in puts no question about a file checked out by others: the engine's answer
// stands unanswered, and the undo ends as cancelled without releasing any check-out.
TEST_F(WebToolHostTest, AnUndoThatMeetsAFileCheckedOutByOthersReleasesNothing) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    SCS_BOOL done[2] = {9, 9};
    // a.txt is checked out first so that the undo has something it could release. It also leaves a
    // 1 in done[0], which the undo has to overwrite with 0.
    ASSERT_EQ(QST_EXPORT(SCS_Checkout)(connection, Slots({"$/Site/a.txt"}).data(),
                                       Slots({work / "a.txt"}).data(), done, 1),
              1);
    const std::vector<char> remote = Slots({"$/Site/a.txt", "$/Site/bobs.txt"});
    const std::vector<char> local = Slots({work / "a.txt", work / "bobs.txt"});
    EXPECT_EQ(QST_EXPORT(SCS_UndoCheckout)(connection, remote.data(), local.data(), done, 2), 0);
    EXPECT_EQ((std::vector<int>{done[0], done[1]}), (std::vector<int>{0, 0}));
    // No undo request at all is sent, not even for a.txt, which this user holds. One item held by
    // others stops the whole call before the server is asked.
    EXPECT_EQ(Requests(*server, 43), 0U);
    EXPECT_EQ(RecordCount("status: Undoing check out files ... : Canceled"), 1U);
    for (const std::string& line : Record()) {
        EXPECT_EQ(line.find("checked out by others"), std::string::npos) << line;
    }
}

// The server refuses b.txt and the new m.txt in every request that answers per item, and
// c.txt in the check-in and the undo. A call on those alone has not one item done and is
// false; with items that are done it stays true.
TEST_F(WebToolHostTest, ACallInWhichNoItemSucceededIsFalseAndOneWithSomeDoneIsTrue) {
    const auto server = StartServer(
        {"refuse-item=$/Site/b.txt:7:Not for you", "refuse-item=$/Site/m.txt:7:Not for you",
         "refuse-item=81:$/Site/c.txt:7:Not for you", "refuse-item=43:$/Site/c.txt:7:Not for you"});
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    // n.txt and m.txt exist only locally and are used by the put; the delete then removes the
    // n.txt that the put has added to the server.
    const std::string newFile = work.WriteFile("n.txt", "new\n");
    work.WriteFile("m.txt", "refused\n");
    const auto slots = [](const std::string& prefix, const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(prefix + name);
        }
        return Slots(paths);
    };
    const std::string site = "$/Site/";
    const std::string here = work.Path() + "/";
    // Sized for the largest call below, the check-out of b.txt, a.txt and c.txt together.
    SCS_BOOL success[3] = {};
    // Each call is made twice: with the refused names alone, which must be false, and with the
    // refused and the taken names together, which must be true.
    struct Case {
        const char* what;
        std::function<SCS_BOOL(const std::vector<std::string>&)> call;
        std::vector<std::string> refused;
        std::vector<std::string> taken;
    };
    const auto count = [](const std::vector<std::string>& n) { return static_cast<int>(n.size()); };
    // The order of the entries matters. The check-in and the undo need the check-outs made before
    // them, and the delete needs the n.txt that the put creates.
    const Case cases[] = {
        {"get",
         [&](const auto& n) {
             return QST_EXPORT(SCS_Get)(connection, slots(site, n).data(), slots(here, n).data(),
                                        count(n));
         },
         {"b.txt"},
         {"a.txt"}},
        {"check out",
         [&](const auto& n) {
             return QST_EXPORT(SCS_Checkout)(connection, slots(site, n).data(),
                                             slots(here, n).data(), success, count(n));
         },
         {"b.txt"},
         {"a.txt", "c.txt"}},
        {"check in",
         [&](const auto& n) {
             // Both files are written again on each run, so that each is a changed copy at the
             // time of the check-in, whichever names are passed.
             std::ofstream(work / "a.txt") << "alpha 2\n";
             std::ofstream(work / "c.txt") << "gamma 2\n";
             return QST_EXPORT(SCS_Checkin)(connection, slots(here, n).data(),
                                            slots(site, n).data(), success, count(n));
         },
         {"c.txt"},
         {"a.txt"}},
        {"undo check out",
         [&](const auto& n) {
             return QST_EXPORT(SCS_UndoCheckout)(connection, slots(site, n).data(),
                                                 slots(here, n).data(), success, count(n));
         },
         {"c.txt"},
         {"a.txt"}},
        {"put",
         [&](const auto& n) {
             return QST_EXPORT(SCS_Put)(connection, slots(here, n).data(), slots(site, n).data(),
                                        count(n));
         },
         {"m.txt"},
         {"n.txt"}},
        {"delete",
         [&](const auto& n) {
             return QST_EXPORT(SCS_Delete)(connection, slots(site, n).data(), count(n));
         },
         {"b.txt"},
         {"n.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refused call comes first. It must change nothing, as the second call uses the same
        // names again.
        EXPECT_EQ(c.call(c.refused), 0);
        std::vector<std::string> names = c.refused;
        names.insert(names.end(), c.taken.begin(), c.taken.end());
        EXPECT_EQ(c.call(names), 1);
        // The undo of a.txt needs it checked out again.
        if (std::string(c.what) == "check in") {
            ASSERT_EQ(QST_EXPORT(SCS_Checkout)(connection, slots(site, {"a.txt"}).data(),
                                               slots(here, {"a.txt"}).data(), success, 1),
                      1);
        }
    }
    EXPECT_FALSE(fs::exists(work / "b.txt"));
    // The refused undo left the edited copy of c.txt as it was; an undo that went ahead regardless
    // would have put the server's text back.
    EXPECT_EQ(ReadFile(work / "c.txt"), "gamma 2\n");
    // Deleting n.txt on the server does not touch the local file.
    EXPECT_EQ(ReadFile(newFile), "new\n");
}

// The server goes away in the middle of the file's body: the host must not believe it has
// the file.
TEST_F(WebToolHostTest, AGetWhoseServerDiesDuringTheBodyIsFalse) {
    const auto server = StartServer({"close-mid-body=65"});
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    EXPECT_EQ(QST_EXPORT(SCS_Get)(connection, Slots({"$/Site/a.txt"}).data(),
                                  Slots({work / "a.txt"}).data(), 1),
              0);
    // Bytes had begun to arrive, so this also shows that no partial file is left under the final
    // name.
    EXPECT_FALSE(fs::exists(work / "a.txt"));
}

// Bodies larger than their files: an archive that says it expands to a gibibyte, one that
// lies and inflates to a gibibyte, and one a megabyte longer than the file, each on its own
// connection at once. No file arrives, the call is false, and memory stays small.
TEST_F(WebToolHostTest, BodiesLargerThanTheirFilesFailTheGetInBoundedMemory) {
    // The number after @ ties each fault to one connection, so the three files fetched at the same
    // time each meet a different one.
    const auto server = StartServer({"zip-bomb@0", "lying-zip-bomb@1", "long-package=1048576@2"});
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    std::vector<std::string> remote;
    std::vector<std::string> local;
    for (const std::string& name : names) {
        remote.push_back("$/Site/" + name);
        local.push_back(work / name);
    }
    EXPECT_EQ(QST_EXPORT(SCS_Get)(connection, Slots(remote).data(), Slots(local).data(), 3), 0);
    for (const std::string& path : local) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    // Waits for the server's log instead of reading it once, since the server writes it in its own
    // time. Each fault must be logged exactly once; otherwise the get could have failed for some
    // other reason and proved nothing about large bodies.
    EXPECT_EQ(server->WaitForLogLines({"\"fault\": \"zip-bomb=1073741824\""}, 1).size() +
                  server->WaitForLogLines({"\"fault\": \"lying-zip-bomb=1073741824\""}, 1).size(),
              2U)
        << "both archives went out";
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    // On Linux ru_maxrss is the peak for the whole life of the process, in KiB, so the limit is 64
    // MiB. An archive unpacked in memory would need sixteen times as much.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024);
    std::printf("peak memory of the host with QSTMXSCC.so: %ld KiB\n", usage.ru_maxrss);
}

TEST_F(WebToolHostTest, CallsMadeWhileAnOperationRunsAnswerBusy) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    const std::vector<char> remote = Slots({"$/Site/a.txt"});
    const std::vector<char> local = Slots({work / "a.txt"});
    // Starting at -2 separates a call that was never made from the real answers, which are -1, 0
    // or 1.
    struct Answered {
        int get = -2, put = -2, length = -2, folderLength = -2, checkedOut = -2, canGet = -2,
            connect = -2, exists = -2, history = -2, root = -2;
    } busy;
    bool ran = false;
    // Runs in the middle of the get further down, while its dialog is up. It refers to local
    // variables, so it must have run before the test returns; WebToolHostIdle empties the slot
    // when it does, and ran proves it.
    g_idle = [&] {
        ran = true;
        void* data = nullptr;
        busy.get = QST_EXPORT(SCS_Get)(connection, remote.data(), local.data(), 1);
        busy.put = QST_EXPORT(SCS_Put)(connection, local.data(), remote.data(), 1);
        busy.length = QST_EXPORT(SCS_GetRootFolderLength)(connection);
        busy.folderLength = QST_EXPORT(SCS_GetFolderListLength)(connection, "$/Site");
        busy.checkedOut = QST_EXPORT(SCS_GetNumCheckedOut)(connection, "$/Site/a.txt");
        busy.canGet = QST_EXPORT(SCS_canGet)(connection, remote.data(), local.data(), 1);
        busy.connect = QST_EXPORT(SCS_Connect)(&data, "Other");
        busy.exists = QST_EXPORT(SCS_ItemExists)(connection, "$/Site/a.txt");
        char root[32];
        busy.root = QST_EXPORT(SCS_GetRootFolder)(connection, root, sizeof root);
    };
    const std::size_t gets = Requests(*server, 38);
    EXPECT_EQ(QST_EXPORT(SCS_Get)(connection, remote.data(), local.data(), 1), 1);
    ASSERT_TRUE(ran);
    // Calls that return a length or a count say busy with -1, the rest with 0. A host that asks at
    // such a moment must not read a count of -1 as an empty folder.
    EXPECT_EQ(busy.get, 0);
    EXPECT_EQ(busy.put, 0);
    EXPECT_EQ(busy.length, -1);
    EXPECT_EQ(busy.folderLength, -1);
    EXPECT_EQ(busy.checkedOut, -1);
    EXPECT_EQ(busy.canGet, 0);
    EXPECT_EQ(busy.connect, 0);
    EXPECT_EQ(busy.exists, 0);
    EXPECT_EQ(busy.root, 0);
    // Only the host's own get reached the server, and the connection still stands.
    EXPECT_EQ(Requests(*server, 38), gets + 1);
    EXPECT_EQ(ReadFile(work / "a.txt"), "alpha\n");
    EXPECT_EQ(QST_EXPORT(SCS_IsConnected)(connection), 1);
    // The same question that was answered 0 during the operation is yes again, so the busy state
    // ends with the operation.
    EXPECT_EQ(QST_EXPORT(SCS_canGet)(connection, remote.data(), local.data(), 1), 1);
}

TEST_F(WebToolHostTest, ACallFromAnotherThreadIsRefused) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    // Neither 0 nor 9 is the refusal value of its call, so both variables prove that the thread's
    // calls returned.
    int length = 0;
    SCS_BOOL connected = 9;
    std::thread other([&] {
        length = QST_EXPORT(SCS_GetRootFolderLength)(connection);
        connected = QST_EXPORT(SCS_IsConnected)(connection);
    });
    // The main thread waits here, so the two never call the library at the same time. The refusal
    // therefore depends on which thread calls and not on an overlap, and the results can be read
    // without a race.
    other.join();
    EXPECT_EQ(length, -1);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(QST_EXPORT(SCS_GetRootFolderLength)(connection), 6);
}

TEST_F(WebToolHostTest, SiteChangesTouchOnlyTheNamedStoredSite) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    // "Kept" is connected first only to get it stored. The connect to "Current" then makes it the
    // other site, whose record may be changed without touching the connection.
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server, "Kept"));
    Answers(ConnectAnswers(*server));
    void* data = nullptr;
    ASSERT_EQ(QST_EXPORT(SCS_Connect)(&data, "Current"), 1);

    // Renaming and deleting another site leave the current record and the kept site alone.
    EXPECT_EQ(QST_EXPORT(SCS_SiteRenamed)("kept", "Moved"), 1);
    std::string stored = ReadFile(SettingsFile());
    EXPECT_NE(stored.find("[Moved]"), std::string::npos);
    EXPECT_EQ(stored.find("[Kept]"), std::string::npos);
    EXPECT_NE(stored.find("[Current]"), std::string::npos);
    EXPECT_EQ(QST_EXPORT(SCS_SiteDeleted)("Moved"), 1);
    stored = ReadFile(SettingsFile());
    EXPECT_EQ(stored.find("[Moved]"), std::string::npos);
    EXPECT_NE(stored.find("[Current]"), std::string::npos);
    void* again = nullptr;
    // No new dialog opens: the count of 2 stems from the first connects to the two sites. Changes
    // to another site must not drop the current connection.
    EXPECT_EQ(QST_EXPORT(SCS_Connect)(&again, "current"), 1);
    EXPECT_EQ(RecordCount("dialog: Connect to Server"), 2U);

    // Deleting the current site: a later connect for that name opens the dialogs.
    EXPECT_EQ(QST_EXPORT(SCS_SiteDeleted)("CURRENT"), 1);
    EXPECT_EQ(ReadFile(SettingsFile()).find("[Current]"), std::string::npos);
    // The dialog is closed at once. The connect then fails, and the third dialog in the record is
    // the proof that the deleted site was no longer known.
    Answers("close\n");
    EXPECT_EQ(QST_EXPORT(SCS_Connect)(&again, "Current"), 0);
    EXPECT_EQ(RecordCount("dialog: Connect to Server"), 3U);
}

// Blanks typed around the database, project and user are dropped before they are stored; a
// site name from the host that the list cannot hold connects all the same and is told.
TEST_F(WebToolHostTest, TheSiteListGetsTrimmedValuesAndRefusesWhatItCannotHold) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    // Inside quotes the blanks belong to the value. The project also ends in a slash, which is
    // dropped together with its blanks, so "$/Site" is stored.
    Answers("connect 127.0.0.1 " + std::to_string(server->Port()) +
            "\nok \" Main \" \" $/Site/ \" \" admin \" admin\n");
    void* data = nullptr;
    ASSERT_EQ(QST_EXPORT(SCS_Connect)(&data, "Site1"), 1);
    const std::string stored = ReadFile(SettingsFile());
    // Each search text starts and ends with a line break, so it matches a full line. A value with
    // a blank left at its end would not be found.
    for (const char* line :
         {"\r\nDatabaseAlias=Main\r\n", "\r\nRemoteProject=$/Site\r\n", "\r\nUserName=admin\r\n"}) {
        EXPECT_NE(stored.find(line), std::string::npos) << line << "\n" << stored;
    }

    Answers(ConnectAnswers(*server));
    // In an INI file a section name ends at "]", so this name could not be read back. Being unable
    // to store the site does not undo the connection, hence the result 1.
    ASSERT_EQ(QST_EXPORT(SCS_Connect)(&data, "Odd]Site"), 1);
    EXPECT_EQ(RecordCount("status: The site settings cannot be saved: the site name \"Odd]Site\" "
                          "is empty, begins or ends with a blank, or holds a line break or "
                          "\"]\"."),
              1U);
    // The file is compared as a whole: the refusal must not leave a partly written site behind.
    EXPECT_EQ(ReadFile(SettingsFile()), stored);
}

// After a connect that failed, the next call says that no site is connected instead of
// trying a server of no name; the socket's error ends its status line without a line break.
TEST_F(WebToolHostTest, AfterAFailedConnectTheNextCallSaysNoSiteIsConnected) {
    const auto server = StartServer();
    // The port is read while the server still runs. After Stop nothing listens there, so the
    // connect meets an error from the socket itself and not a reply.
    const int port = server->Port();
    server->Stop();
    ASSERT_NO_FATAL_FAILURE(Load());
    // The second line is needed because the dialog remains after the failed attempt and has to be
    // closed.
    Answers("connect 127.0.0.1 " + std::to_string(port) + "\nclose\n");
    void* data = nullptr;
    ASSERT_EQ(QST_EXPORT(SCS_Connect)(&data, "Site1"), 0);
    const auto failed = Record();
    // The reason shows once in the status window.
    ASSERT_EQ(std::count_if(failed.begin(), failed.end(),
                            [&](const std::string& line) {
                                return line.rfind("status: Error connecting to: 127.0.0.1:" +
                                                      std::to_string(port),
                                                  0) == 0;
                            }),
              1);
    // The search is for the four visible characters \r\n, the escaped form of a line break, and
    // not for the two control characters, which would split the record's line instead.
    for (const std::string& line : failed) {
        EXPECT_FALSE(line.size() >= 4 && line.compare(line.size() - 4, 4, "\\r\\n") == 0) << line;
    }

    const std::vector<char> remote = Slots({"$/Site/a.txt"});
    const std::vector<char> local = Slots({(work / "a.txt")});
    EXPECT_EQ(QST_EXPORT(SCS_Get)(nullptr, remote.data(), local.data(), 1), 0);
    std::vector<SCS_ItemInfo> items(1);
    EXPECT_EQ(QST_EXPORT(SCS_GetFolderList)(nullptr, "$/Site", items.data(), 1), 0);
    // Two lines, one for each of the two calls above, as each call reports the missing connection
    // for itself.
    EXPECT_EQ(RecordCount("status: No site is connected to a source control server. Connect "
                          "the site first."),
              2U);
    // An address without a server shows as port 0 before the reason in brackets, so this text
    // would betray an attempt to connect with empty settings.
    for (const std::string& line : Record()) {
        EXPECT_EQ(line.find(":0 ("), std::string::npos) << line;
    }
}

TEST_F(WebToolHostTest, TheSiteListIsWrittenAgainWhenTheProcessEnds) {
    const std::string file = SettingsFile();
    fs::create_directories(fs::path(file).parent_path());
    // The list names one site, S. [Stale] is a section that no entry refers to, so its
    // disappearance shows that the file was written anew from the list and not merely left alone.
    std::ofstream(file) << "[Version]\r\nVersion=1.0\r\n[Stale]\r\nKey=1\r\n[SiteInfo]\r\n"
                           "SiteCount=1\r\nSiteName0=S\r\n[S]\r\nServerName=h\r\nServerPort=1\r\n"
                           "RemoteProject=$/\r\nUserName=u\r\n";
    g_loaded = true;
    // The write happens when a process ends, so a child has to end while the parent stays to look
    // at the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The library starts at the host's first call, and ends with the process.
        void* loaded = dlopen(QSTMXSCC_PATH, RTLD_NOW | RTLD_LOCAL);
        // The child reports through its exit status instead of test macros, whose failures would
        // stay in its own copy of the test state: 3 means the library or the symbol was not found.
        void* canConnect = loaded != nullptr ? dlsym(loaded, "SCS_canConnect") : nullptr;
        if (canConnect == nullptr) {
            std::exit(3);
        }
        reinterpret_cast<decltype(&SCS_canConnect)>(canConnect)(nullptr);
        // It has to be exit and not _exit, since only the former runs the exit handlers and static
        // destructors with which a library can still write its file.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string stored = ReadFile(file);
    EXPECT_EQ(stored.find("[Stale]"), std::string::npos);
    EXPECT_NE(stored.find("SiteName0=S\r\n"), std::string::npos);
    EXPECT_NE(stored.find("[S]\r\nServerName=h\r\n"), std::string::npos);
}

// Two hosts rename a site of their own again and again, at the same time: each rename is
// made on what the file holds then, so none of the other host's is lost.
TEST_F(WebToolHostTest, TwoHostsRenamingSitesAtOnceLoseNoRename) {
    // Many rounds, so that the two processes are likely to meet between one's reading and the
    // other's writing of the file.
    constexpr int kRenames = 300;
    const std::string file = SettingsFile();
    fs::create_directories(fs::path(file).parent_path());
    // name('A', 0) is "SiteA-0". Each round renames to the next number, so after all of them the
    // site must be called "SiteA-300".
    const auto name = [](char host, int round) {
        return std::string("Site") + host + "-" + std::to_string(round);
    };
    {
        // The stream lives in a block of its own and is closed before the forks. Otherwise the
        // children could find the file incomplete and would inherit a copy of the text not yet
        // written.
        std::ofstream out(file);
        out << "[SiteInfo]\r\nSiteCount=2\r\nSiteName0=" << name('A', 0)
            << "\r\nSiteName1=" << name('B', 0) << "\r\n";
        for (const char host : {'A', 'B'}) {
            out << "[" << name(host, 0) << "]\r\nServerName=h\r\nServerPort=1\r\n"
                << "RemoteProject=$/" << host << "\r\nUserName=u\r\n";
        }
    }
    g_loaded = true;
    // The pipe serves as a starting signal. Nothing is ever written to it; the children wait for
    // its end.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> hosts;
    for (const char host : {'A', 'B'}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each child has to close its own copy of the writing end. A pipe ends only when all
            // copies are closed, so a child that kept one would wait for itself forever.
            close(go[1]);
            void* loaded = dlopen(QSTMXSCC_PATH, RTLD_NOW | RTLD_LOCAL);
            void* renamed = loaded != nullptr ? dlsym(loaded, "SCS_SiteRenamed") : nullptr;
            char start = 0;
            // The library is loaded before this wait, so that loading time does not put one host
            // ahead. A return of 0 is the end of the pipe; any other result is a failure.
            if (renamed == nullptr || read(go[0], &start, 1) != 0) {
                _exit(3);
            }
            for (int round = 0; round < kRenames; ++round) {
                // Every rename needs the name that the round before left in the file. If the other
                // host wrote back an older state, the name would be missing and the call should
                // fail here, which the exit code 4 reports.
                if (reinterpret_cast<decltype(&SCS_SiteRenamed)>(renamed)(
                        name(host, round).c_str(), name(host, round + 1).c_str()) != 1) {
                    _exit(4);
                }
            }
            // _exit skips whatever the library does at the end of a process, so the file checked
            // below is the work of the renames alone and not of a final write.
            _exit(0);
        }
        hosts.push_back(child);
    }
    // Both start together when the pipe closes.
    close(go[0]);
    close(go[1]);
    for (const pid_t host : hosts) {
        int status = 0;
        ASSERT_EQ(waitpid(host, &status, 0), host);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The count, both final names and the project of each site are checked: a lost update could
    // drop a site or bring back an older name, and a mixed one could swap their settings.
    const std::string stored = ReadFile(file);
    EXPECT_NE(stored.find("SiteCount=2\r\n"), std::string::npos) << stored;
    for (const char host : {'A', 'B'}) {
        EXPECT_NE(stored.find("[" + name(host, kRenames) + "]\r\nServerName=h\r\n"),
                  std::string::npos)
            << stored;
        EXPECT_NE(stored.find("RemoteProject=$/" + std::string(1, host) + "\r\n"),
                  std::string::npos);
    }
}

TEST_F(WebToolHostTest, HistoryPropertiesAndDifferencesThroughTheExtraFeatures) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    const FeatureTable table = Features();
    const auto& features = table.features;
    const auto& enablers = table.enablers;
    std::vector<SCS_ItemInfo> items(5);
    ASSERT_EQ(QST_EXPORT(SCS_GetFolderList)(connection, "$/Site", items.data(), 5), 1);
    const std::vector<char> remote = Slots({"$/Site/bobs.txt"});
    const std::vector<char> local = Slots({work / "bobs.txt"});

    // The history and the differences are offered for one item but not for two or three. The lists
    // hold one slot only, so these answers have to come from the count.
    EXPECT_EQ(enablers[2](connection, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(enablers[2](connection, remote.data(), local.data(), 2), 0);
    EXPECT_EQ(enablers[3](connection, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(enablers[3](connection, remote.data(), local.data(), 3), 0);
    EXPECT_EQ(enablers[1](connection, remote.data(), local.data(), 1), 1);

    EXPECT_EQ(QST_EXPORT(SCS_GetNumCheckedOut)(connection, "$/Site/bobs.txt"), 1);
    // Feeds the History Options dialog, whose range includes the fixed date of the server, so the
    // one version is listed.
    Answers("ok from=2024-01-01 to=2024-05-01\n");
    EXPECT_EQ(features[2](connection, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(RecordCount("dialog: History Options"), 1U);
    EXPECT_EQ(RecordCount("dialog: History of file $/Site/bobs.txt: 1 items, checked out"), 1U);
    EXPECT_EQ(RecordCount("processing: Getting file history ..."), 1U);

    EXPECT_EQ(features[4](connection, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(RecordCount("dialog: Properties of $/Site/bobs.txt"), 1U);
    EXPECT_EQ(RecordCount("properties: type=Text version=1 size=3bytes checkouts=bob "
                          "links=$/Site"),
              1U);

    // Properties works on a folder as well and then shows counts instead of a file's type and
    // size. The local list stays that of the file; only the remote path differs.
    const std::vector<char> folder = Slots({"$/Site/Sub"});
    EXPECT_EQ(features[4](connection, folder.data(), local.data(), 1), 1);
    EXPECT_EQ(RecordCount("properties: files=1 subprojects=0 version=2 deleted=0"), 1U);

    // A comparison the user cancels in its options dialog does nothing more.
    Answers("cancel\n");
    // Cancelling is the user's choice and not a failure, so the result is 1, unlike the 0 for the
    // missing comparison program below.
    EXPECT_EQ(features[3](connection, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(
        RecordCount("dialog: Difference Options: $/Site/bobs.txt 0 " + work / "bobs.txt" + " 0"),
        1U);
    EXPECT_EQ(features[1](connection, remote.data(), local.data(), 1), 1);
    EXPECT_EQ(RecordCount("dialog: Source Control Status shown"), 1U);
    // No comparison program is installed in the build tree: the comparison fails and brings
    // the status window forward with the reason.
    std::ofstream(work / "bobs.txt") << "mine\n";
    Answers("ok\n");
    EXPECT_EQ(features[3](connection, remote.data(), local.data(), 1), 0);
    EXPECT_EQ(RecordCount("status: Diff tool not found"), 1U);
    // The second line comes from the failed comparison; the first was the user's own call of the
    // output feature above.
    EXPECT_EQ(RecordCount("dialog: Source Control Status shown"), 2U);
    // No explorer is installed in the build tree.
    EXPECT_EQ(enablers[0](connection, remote.data(), local.data(), 1), 0);
    EXPECT_EQ(features[0](connection, remote.data(), local.data(), 1), 0);
}

}  // namespace
}  // namespace qst::test

namespace qst::test {
namespace {

TEST_F(WebToolHostTest, TheWindowsButtonsAndOptionsThroughTheAnswerFile) {
    const auto server = StartServer();
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_NO_FATAL_FAILURE(ConnectSite(*server));
    const FeatureTable table = Features();
    const auto& features = table.features;
    std::vector<SCS_ItemInfo> items(5);
    ASSERT_EQ(QST_EXPORT(SCS_GetFolderList)(connection, "$/Site", items.data(), 5), 1);

    // A checked-out file's history never pins; a Get of a version goes where the Get
    // options say.
    const std::vector<char> bobs = Slots({"$/Site/bobs.txt"});
    const std::vector<char> bobsLocal = Slots({work / "bobs.txt"});
    const std::string copy = work / "copy-of-bobs.txt";
    EXPECT_EQ(QST_EXPORT(SCS_GetNumCheckedOut)(connection, "$/Site/bobs.txt"), 1);
    // Four answers for one call, in the order of use: the options of the history, the refused pin,
    // the get of the first listed version and the Get options, which send the file to another
    // path. shift-only also changes a setting that the next part relies on.
    Answers("ok from=2000-01-01\nhistory pin 0\nhistory get 0\nok to=" + copy + " shift-only\n");
    EXPECT_EQ(features[2](connection, bobs.data(), bobsLocal.data(), 1), 1);
    EXPECT_EQ(RecordCount("history: refused: pin"), 1U);
    EXPECT_EQ(RecordCount("dialog: Getting $/Site/bobs.txt"), 1U);
    EXPECT_EQ(ReadFile(copy), "bob");
    // The box asked for the Get options only with Shift: the next Get goes without them.
    const std::string local = work / "bobs.txt";
    Answers("ok from=2000-01-01\nhistory get 0\n");
    EXPECT_EQ(features[2](connection, bobs.data(), bobsLocal.data(), 1), 1);
    // The count has not moved although another version was fetched, so the Get options did not
    // open, and the file went to the path from the host's list.
    EXPECT_EQ(RecordCount("dialog: Getting $/Site/bobs.txt"), 1U);
    EXPECT_EQ(ReadFile(local), "bob");

    // Difference Options asked only with Shift from now on: the next comparison starts at once.
    Answers("ok shift-only\n");
    // The result is not checked, as no comparison program is available. What matters is that the
    // dialog opened and stored its shift-only choice.
    features[3](connection, bobs.data(), bobsLocal.data(), 1);
    // An empty answer file: the second comparison has to do without any reply, and the dialog
    // count of 1 confirms that it asked for none.
    Answers("");
    features[3](connection, bobs.data(), bobsLocal.data(), 1);
    EXPECT_EQ(RecordCount("dialog: Difference Options: $/Site/bobs.txt 0 " + local + " 0"), 1U);

    // The options sheet: "Delete all temporary files" asks first.
    Answers("ok delete-temp tool=/opt/compare\nno\n");
    EXPECT_EQ(features[5](connection, bobs.data(), bobsLocal.data(), 1), 1);
    EXPECT_EQ(RecordCount("box: Are you sure to delete all the temporary files?"), 1U);
    CClientSettings settings;
    std::string message;
    // Read back through the program's own settings class and not through the plug-in, which shows
    // that the choice was stored and not just held in the library's memory.
    settings = CClientSettings::Loaded();
    EXPECT_EQ(settings.GetCompareTool(), "/opt/compare");
}

}  // namespace
}  // namespace qst::test
