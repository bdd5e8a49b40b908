// The provider's file operations through the host program against the test server: get,
// check out, undo, check in, add, remove, rename, the comparisons, the status query and
// the populated lists.

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "platform/DisplayText.h"
#include "tests/plugin/HeldToolFiles.h"
#include "tests/scc/SccHost.h"

namespace qst::test {
namespace {

namespace fs = std::filesystem;

// $/App holds files nobody has checked out, and files checked out by the user, by another
// user, by the user and another, and by two others.
constexpr char kOpsFixture[] = R"({
  "databases": {"Main": {
    "multiple_checkouts": true,
    "projects": ["$/App/Sub/Deep", "$/Other"],
    "files": {
      "$/App/a.txt": {"versions": [{"text": "one\n", "date": "2024-01-01T10:00:00"},
                                   {"text": "alpha\n", "date": "2024-03-01T10:00:00"}]},
      "$/App/b.txt": "beta\n",
      "$/App/Tool.csproj": "<Project/>\n",
      "$/App/Form1.frm": "form one\n",
      "$/App/Form1.frx": "form one data\n",
      "$/App/Form2.frm": "form two\n",
      "$/App/mine.txt": {"text": "mine\n", "checkouts": [{"user": "admin"}]},
      "$/App/theirs.txt": {"text": "theirs\n", "checkouts": [{"user": "bob"}]},
      "$/App/shared.txt": {"text": "shared\n",
                           "checkouts": [{"user": "admin"}, {"user": "bob"}]},
      "$/App/others.txt": {"text": "others\n",
                           "checkouts": [{"user": "bob"}, {"user": "carol"}]},
      "$/App/Sub/s.txt": "sub\n",
      "$/App/Sub/Deep/d.txt": "deep\n"}}}})";

// The check-out option record of SccGetCommandOptions.
struct CheckOutRecord {
    std::int32_t writableFileAnswer;
    std::int32_t fileTimeMode;
    std::int32_t dontGetLocalCopy;
};

// What SccPopulateList reported: "STATUS PATH" per call; the callback answers 0 (stop) at
// the given count.
struct Listed {
    std::vector<std::string> lines;
    std::size_t stopAt = 0;
};

int List(void* callerData, int addKeep, std::int32_t status, const char* path) {
    auto& listed = *static_cast<Listed*>(callerData);
    listed.lines.push_back(std::to_string(addKeep) + " " + std::to_string(status) + " " + path);
    return listed.lines.size() == listed.stopAt ? 0 : 1;
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// The lines of the argument recorder's record (the program, its arguments, "--"), once it
// is there (the comparison does not wait for its program).
std::vector<std::string> RecordedArguments(const std::string& path) {
    for (int i = 0; i < 400 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::string> words;
    std::ifstream record(path);
    for (std::string line; std::getline(record, line);) {
        words.push_back(line);
    }
    return words;
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    if (fs::exists(path)) {
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool IsWritable(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

void SaveSettings(const std::function<void(CClientSettings&)>& change) {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    change(settings);
    ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
}

// 2024-07-02 00:00:00 UTC, a day after the server's time.
constexpr long long kClock = 1719878400;
constexpr char kServerNow[] = "2024-07-01T00:00:00";

class SccFileOpsTest : public SccHostTest {
protected:
    // The test server with the fixture (kOpsFixture unless given), the login remembered, the
    // library loaded for the caller and $/App bound to the work folder.
    void Bind(const char* caller = "TestHost", std::vector<std::string> faults = {},
              const char* fixture = kOpsFixture) {
        SetClock(kClock);
        server = StartServer(fixture, std::move(faults), kServerNow);
        ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
        ASSERT_NO_FATAL_FAILURE(Load(caller));
        ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);
    }

    std::string Local(const std::string& name) const { return work / name; }

    // The files' status words from SccQueryInfo.
    std::vector<std::int32_t> Query(const std::vector<std::string>& names,
                                    SCCRTN expected = SCC_OK) {
        std::vector<const char*> files;
        for (const std::string& name : names) {
            files.push_back(name.c_str());
        }
        std::vector<std::int32_t> statuses(names.size(), -1);
        EXPECT_EQ(exports.queryInfo(context, static_cast<std::int32_t>(names.size()), files.data(),
                                    statuses.data()),
                  expected);
        return statuses;
    }

    // One call of an export that takes a list of files.
    template <typename Call>
    SCCRTN OnFiles(const std::vector<std::string>& names, Call&& call) {
        std::vector<const char*> files;
        for (const std::string& name : names) {
            files.push_back(name.c_str());
        }
        return call(static_cast<std::int32_t>(files.size()), files.data());
    }

    SCCRTN Get(const std::vector<std::string>& names, std::int32_t options = 0) {
        return OnFiles(names, [&](std::int32_t count, const char** files) {
            return exports.get(context, nullptr, count, files, options, nullptr);
        });
    }
    SCCRTN CheckOut(const std::vector<std::string>& names, const CheckOutRecord* record) {
        return OnFiles(names, [&](std::int32_t count, const char** files) {
            return exports.checkout(context, nullptr, count, files, "taking it", 0,
                                    const_cast<CheckOutRecord*>(record));
        });
    }
    SCCRTN CheckIn(const std::vector<std::string>& names, std::int32_t options) {
        return OnFiles(names, [&](std::int32_t count, const char** files) {
            return exports.checkin(context, nullptr, count, files, "changed", options, nullptr);
        });
    }
    SCCRTN Undo(const std::vector<std::string>& names) {
        return OnFiles(names, [&](std::int32_t count, const char** files) {
            return exports.uncheckout(context, nullptr, count, files, 0, nullptr);
        });
    }

    std::size_t Boxes() const { return RecordLines("box: ").size(); }
    // The server's log lines of requests of the code that hold the text.
    std::vector<std::string> Holding(int code, const std::string& text) const {
        return server->FindLogLines(
            {"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ",", text});
    }

    // Gives the library's connections (through its seam, before it is loaded) a keep-alive
    // timing of seconds; the longest a request may then wait on a server that vanished under
    // it: that timing's silence limit, and room for a machine loaded many times over.
    static std::chrono::seconds ShortKeepAlive() {
        setenv("QSTVSCC_KEEPALIVE", "1 1 2", 1);
        return std::chrono::seconds(1 + 1 * 2 + 10);
    }

    TempDir work;
    std::unique_ptr<TestServer> server;
};

TEST_F(SccFileOpsTest, GetsFilesAndFoldersAndRecordsIdeProjectFilesForVisualStudio) {
    ASSERT_NO_FATAL_FAILURE(Bind("VsScc"));
    const std::string outside = "/elsewhere/x.txt";
    EXPECT_EQ(Get({Local("a.txt"), outside, Local("Tool.csproj")}), SCC_OK);
    EXPECT_EQ(Contents(Local("a.txt")).substr(0, 5), "alpha");
    EXPECT_TRUE(fs::is_regular_file(Local("Tool.csproj")));
    EXPECT_TRUE(OutputHas("1 Preparing for getting files..."));
    EXPECT_TRUE(
        RecordHas("box: Unable to map local file /elsewhere/x.txt to source control "
                  "server project path."));
    // Only the IDE's project file is entered in the folder's project file.
    const std::string projectFile = Contents(Local("MSSCCPRJ.SCC"));
    EXPECT_NE(projectFile.find("Tool.csproj"), std::string::npos) << projectFile;
    EXPECT_EQ(projectFile.find("a.txt"), std::string::npos) << projectFile;

    // Folders: the project's own files, then its sub-projects' too. A folder outside the
    // project is left out without a box.
    const std::size_t boxes = Boxes();
    EXPECT_EQ(Get({Local("Sub"), "/elsewhere"}, SCC_GET_ALL), SCC_OK);
    EXPECT_TRUE(fs::is_regular_file(Local("Sub/s.txt")));
    EXPECT_FALSE(fs::exists(Local("Sub/Deep/d.txt")));
    EXPECT_EQ(Get({Local("Sub/")}, SCC_GET_ALL | SCC_GET_RECURSIVE), SCC_OK);
    EXPECT_TRUE(fs::is_regular_file(Local("Sub/Deep/d.txt")));
    EXPECT_EQ(Boxes(), boxes);

    // Nothing that maps: nothing is asked of the server.
    const std::size_t gets = Requests(*server, 38);
    EXPECT_EQ(Get({outside}), SCC_OK);
    EXPECT_EQ(Requests(*server, 38), gets);

    // Another IDE's files get no project-file entries.
    const TempDir other;
    void* second = InitializeContext("TestHost");
    std::swap(context, second);
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, other.Path()), SCC_OK);
    EXPECT_EQ(Get({other / "Tool.csproj"}), SCC_OK);
    EXPECT_TRUE(fs::is_regular_file(other / "Tool.csproj"));
    EXPECT_FALSE(fs::exists(other / "MSSCCPRJ.SCC"));
    std::swap(context, second);
    exports.uninitialize(second);
}

// The server vanishes (its packets dropped from then on) as SccGet sends the notice before
// its request: the call fails once the keep-alive probes give up (shortened through the
// library's seam from about two minutes), the IDE is told of the lost connection, and no
// connection is made again for the call, which a server that is gone would leave waiting
// out the connect's limit. The IDE's next call connects again.
TEST_F(SccFileOpsTest, AGetWhoseServerVanishedEndsWithTheLostConnection) {
    const auto bound = ShortKeepAlive();
    // Opening the project sends the first four notices: before the database list, the
    // login, the tree and the project's check.
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"vanish=82:5"}));
    ASSERT_EQ(Requests(*server, 82), 4u) << "the server is set to vanish at the fifth notice";
    const std::size_t connections = server->Connections();
    const std::size_t gets = Requests(*server, 38);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Get({Local("a.txt")}), SCC_E_NONSPECIFICERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - started, bound);
    EXPECT_TRUE(OutputHas("1 Getting files ... : Error at recv(): Connection timed out"))
        << testing::PrintToString(g_output);
    EXPECT_EQ(server->Connections(), connections);
    EXPECT_EQ(Requests(*server, 38), gets);
    EXPECT_FALSE(fs::exists(Local("a.txt")));

    // The main connection again, then one for the file's body.
    EXPECT_EQ(Get({Local("a.txt")}), SCC_OK);
    EXPECT_EQ(server->Connections(), connections + 2);
    EXPECT_EQ(Contents(Local("a.txt")), "alpha\n");
}

// A call that asks the server more than once without an operation of the engine around it:
// SccPopulateList reads the project of each folder. The server vanishes under the first
// read; the second ends at once with the same loss instead of a connection made again, so
// the call lasts one keep-alive limit, not one for each folder and a connect's own wait.
TEST_F(SccFileOpsTest, APopulateListWhoseServerVanishedAsksForNoFurtherFolder) {
    const auto bound = ShortKeepAlive();
    // Opening the project reads the tree once.
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"vanish=59:2"}));
    ASSERT_EQ(Requests(*server, 59), 1u) << "the server is set to vanish at the second read";
    const std::size_t connections = server->Connections();

    const std::string sub = Local("Sub");
    const std::string deep = Local("Sub/Deep");
    const char* folders[] = {sub.c_str(), deep.c_str()};
    Listed listed;
    const auto started = std::chrono::steady_clock::now();
    // A folder whose project could not be read is left out, as before; what matters here
    // is what the call asked of the server.
    static_cast<void>(
        exports.populateList(context, 0, 2, folders, &List, &listed, nullptr, SCC_PL_DIR));
    EXPECT_LT(std::chrono::steady_clock::now() - started, bound);
    EXPECT_TRUE(listed.lines.empty());
    EXPECT_EQ(server->Connections(), connections);
    EXPECT_EQ(Requests(*server, 59), 2u);
}

// A server that keeps its names in Latin-1 ("Prøject", "café.txt") and one that holds the raw
// byte 9B, an 8-bit terminal's CSI: the IDE names the files by the UTF-8 forms of those names
// ("›" for 9B), which is where they land, and what it and the windows are given to show is
// UTF-8.
constexpr char kLatin1Fixture[] = R"({"databases": {"Main": {"files": {
    "$/App/Pr\udcf8ject/caf\udce9.txt": "latin\n", "$/App/a\udc9b2J.txt": "csi\n"}}}})";

TEST_F(SccFileOpsTest, NamesThatAreNotUtf8AreGotUnderTheirUtf8NamesAndShownReadably) {
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {}, kLatin1Fixture));
    const std::string csi = Local(
        "a\xE2\x80\xBA"
        "2J.txt");
    EXPECT_EQ(Get({Local("Pr\xC3\xB8ject")}, SCC_GET_ALL | SCC_GET_RECURSIVE), SCC_OK);
    EXPECT_EQ(Contents(Local("Pr\xC3\xB8ject/caf\xC3\xA9.txt")), "latin\n");
    EXPECT_EQ(Get({csi}), SCC_OK);
    EXPECT_EQ(Contents(csi), "csi\n");
    // A path still in the server's bytes, as an IDE kept it from before, names the same item.
    EXPECT_EQ(
        Query({csi, Local("Pr\xC3\xB8ject/caf\xC3\xA9.txt"), Local("Pr\xF8ject/caf\xE9.txt")}),
        (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED, SCC_STATUS_CONTROLLED,
                                   SCC_STATUS_CONTROLLED}));
    EXPECT_EQ(std::distance(fs::directory_iterator(work.Path()), fs::directory_iterator()), 2);

    EXPECT_TRUE(OutputHas(
        "1 Getting $/App/Pr\xC3\xB8ject/caf\xC3\xA9.txt from server to client : Completed"));
    EXPECT_TRUE(
        OutputHas("1 Getting $/App/a\xE2\x80\xBA"
                  "2J.txt from server to client : Completed"));
    std::vector<std::string> shown = g_output;
    const std::vector<std::string> record = RecordLines("");
    shown.insert(shown.end(), record.begin(), record.end());
    for (const std::string& line : shown) {
        EXPECT_TRUE(platform::IsValidUtf8(line)) << line;
    }
}

// The IDE's UTF-8 names of files with "é", "ï", "ß" and "€" reach the server in Windows-1252
// through add, rename and check-in; a name Windows-1252 cannot hold is refused, named, and
// never sent; a copy an earlier version left under the server's bytes is the one a get finds.
TEST_F(SccFileOpsTest, NamesReachTheServerInWindows1252) {
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {}, kLatin1Fixture));
    const std::string cafe = Local("caf\xC3\xA9.txt");
    const std::string naive = Local("\xC3\xA9t\xC3\xA9/na\xC3\xAFve.txt");
    const std::string kanji = Local("\xE6\xBC\xA2\xE5\xAD\x97.txt");
    for (const std::string& path : {cafe, naive, kanji}) {
        WriteText(path, "new\n");
    }
    const std::vector<std::string> names = {cafe, naive, kanji};
    std::vector<const char*> files;
    for (const std::string& name : names) {
        files.push_back(name.c_str());
    }
    EXPECT_EQ(exports.add(context, nullptr, 3, files.data(), "added", nullptr, nullptr), SCC_OK);
    EXPECT_EQ(Holding(4, R"("$/App/\udce9t\udce9")").size(), 1U);
    const auto adds = RequestLines(*server, 40);
    ASSERT_EQ(adds.size(), 1U);
    EXPECT_NE(adds[0].find(R"("$/App/caf\udce9.txt")"), std::string::npos) << adds[0];
    EXPECT_NE(adds[0].find(R"("$/App/\udce9t\udce9/na\udcefve.txt")"), std::string::npos)
        << adds[0];
    // The refused file is named in a box, and nothing of it went out.
    EXPECT_EQ(RecordLines("box: The name of " + kanji).size(), 1U);
    EXPECT_EQ(adds[0].find("\\u6f22"), std::string::npos) << adds[0];

    // A rename in its folder, to "Straße".
    const std::string strasse = Local(
        "Stra\xC3\x9F"
        "e.txt");
    EXPECT_EQ(exports.rename(context, nullptr, cafe.c_str(), strasse.c_str()), SCC_OK);
    EXPECT_EQ(Holding(6, R"("$/App/caf\udce9.txt")").size(), 1U);
    EXPECT_EQ(Holding(6, R"("Stra\udcdfe.txt")").size(), 1U);
    EXPECT_EQ(exports.rename(context, nullptr, strasse.c_str(), kanji.c_str()),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(RecordLines("box: The name of " + kanji).size(), 2U);
    EXPECT_EQ(RequestLines(*server, 6).size(), 1U);
    fs::rename(cafe, strasse);

    // Check out, change and check in, under "€".
    const std::string euro = Local(
        "\xE2\x82\xAC"
        "uro.txt");
    WriteText(euro, "euro\n");
    EXPECT_EQ(OnFiles({euro},
                      [&](std::int32_t count, const char** list) {
                          return exports.add(context, nullptr, count, list, "euro", nullptr,
                                             nullptr);
                      }),
              SCC_OK);
    EXPECT_EQ(CheckOut({euro}, nullptr), SCC_OK);
    EXPECT_EQ(Holding(72, R"("$/App/\udc80uro.txt")").size(), 1U);
    WriteText(euro, "euro\nmore\n");
    EXPECT_EQ(CheckIn({euro}, 0), SCC_OK);
    EXPECT_EQ(Holding(81, R"("$/App/\udc80uro.txt")").size(), 1U);

    // The copy of "a›2J.txt" an earlier version wrote under the raw 9B is found, not fetched.
    const std::string raw = Local(
        "a\x9B"
        "2J.txt");
    WriteText(raw, "csi\n");
    fs::permissions(raw, fs::perms::owner_write, fs::perm_options::remove);
    const std::size_t gets = Requests(*server, 38);
    const std::string csi = Local(
        "a\xE2\x80\xBA"
        "2J.txt");
    EXPECT_EQ(Get({csi}), SCC_OK);
    EXPECT_EQ(Requests(*server, 38), gets);
    EXPECT_FALSE(fs::exists(raw));
    EXPECT_EQ(Contents(csi), "csi\n");
}

TEST_F(SccFileOpsTest, ACancelledGetIsReportedAsCancelledAndLeavesTheLocalFile) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    WriteText(Local("a.txt"), "my own\n");
    Answers("cancel\n");
    EXPECT_EQ(Get({Local("a.txt")}), SCC_I_OPERATIONCANCELED);
    EXPECT_EQ(Contents(Local("a.txt")), "my own\n");
    EXPECT_EQ(RecordLines("dialog: writable file").size(), 1U);
    Answers("replace\n");
    EXPECT_EQ(Get({Local("a.txt")}), SCC_OK);
    EXPECT_EQ(Contents(Local("a.txt")).substr(0, 5), "alpha");
}

TEST_F(SccFileOpsTest, RefusedRequestsAreErrorsAndTheStatusesStayAsTheIdeHadThem) {
    ASSERT_NO_FATAL_FAILURE(
        Bind("TestHost", {"status=38:1:Refused by the test", "status=53:1:No states today"}));
    EXPECT_EQ(Get({Local("a.txt")}), SCC_E_NONSPECIFICERROR);
    EXPECT_FALSE(fs::exists(Local("a.txt")));
    // The query fails as a whole: no status is made up, and nothing is cached.
    EXPECT_EQ(Query({Local("a.txt"), Local("b.txt")}, SCC_E_NONSPECIFICERROR),
              (std::vector<std::int32_t>{-1, -1}));
    EXPECT_TRUE(OutputHas("1 No states today"));
    Query({Local("a.txt")}, SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(Requests(*server, 53), 2U);
}

TEST_F(SccFileOpsTest, AStateReplyThatDoesNotHoldOneStatePerFileIsAnError) {
    // The server counts one state for two files.
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"bad-count=53:1"}));
    EXPECT_EQ(Query({Local("a.txt"), Local("theirs.txt")}, SCC_E_NONSPECIFICERROR),
              (std::vector<std::int32_t>{-1, -1}));
    std::int32_t statuses[] = {-1, -1};
    const std::string a = Local("a.txt");
    const std::string b = Local("b.txt");
    const char* files[] = {a.c_str(), b.c_str()};
    Listed listed;
    EXPECT_EQ(exports.populateList(context, 0, 2, files, &List, &listed, statuses, 0),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ((std::vector<std::int32_t>(statuses, statuses + 2)),
              (std::vector<std::int32_t>{-1, -1}));
}

TEST_F(SccFileOpsTest, CheckOutTakesTheOptionRecordOrTheSettingsAndSkipsOneGetAfterGetProjPath) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    // The statuses cached before a check-out are asked for again after it.
    EXPECT_EQ(Query({Local("a.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    EXPECT_EQ(Query({Local("a.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    EXPECT_EQ(Requests(*server, 53), 1U);

    // No record: the settings' answers, and the file is fetched.
    EXPECT_EQ(CheckOut({Local("a.txt")}, nullptr), SCC_OK);
    EXPECT_TRUE(OutputHas("1 Preparing for check out files..."));
    EXPECT_EQ(Contents(Local("a.txt")).substr(0, 5), "alpha");
    EXPECT_TRUE(IsWritable(Local("a.txt")));
    EXPECT_EQ(Query({Local("a.txt")}), (std::vector<std::int32_t>{0x1003}));
    EXPECT_EQ(Requests(*server, 53), 2U);
    const auto fetched = RequestLines(*server, 72);
    ASSERT_EQ(fetched.size(), 1U);
    EXPECT_NE(fetched[0].find("\"fetch\": true"), std::string::npos) << fetched[0];
    EXPECT_NE(fetched[0].find("taking it"), std::string::npos) << fetched[0];

    // A record that says don't get: reserved only.
    const CheckOutRecord reserveOnly{1, 0, 1};
    EXPECT_EQ(CheckOut({Local("b.txt")}, &reserveOnly), SCC_OK);
    EXPECT_FALSE(fs::exists(Local("b.txt")));
    EXPECT_EQ(Query({Local("b.txt")}), (std::vector<std::int32_t>{0x1003}));

    // SccGetProjPath that only names a folder: the next check-out that maps a file
    // reserves only, whatever its record says, and the one after fetches again.
    const std::string port = std::to_string(server->Port());
    Answers("connect 127.0.0.1 " + port + "\nlogin admin secret Main\nok $/App \"" + work.Path() +
            "\"\n");
    char name[QSTVSCC_PROJECT_PATH_SIZE] = "";
    char local[QSTVSCC_LOCAL_PATH_SIZE] = "";
    std::snprintf(local, sizeof local, "%s", work.Path().c_str());
    char aux[QSTVSCC_PROJECT_PATH_SIZE] = "";
    int isNew = 0;
    ASSERT_EQ(exports.getProjPath(context, nullptr, user, name, local, aux, 1, &isNew), SCC_OK);
    const CheckOutRecord fetch{1, 0, 0};
    EXPECT_EQ(CheckOut({"/elsewhere/x.txt"}, &fetch), SCC_OK);
    EXPECT_EQ(CheckOut({Local("Form2.frm")}, &fetch), SCC_OK);
    EXPECT_FALSE(fs::exists(Local("Form2.frm")));
    EXPECT_EQ(CheckOut({Local("Sub/s.txt")}, &fetch), SCC_OK);
    EXPECT_TRUE(fs::is_regular_file(Local("Sub/s.txt")));
}

// Words of the IDE's record that are no answer the engine knows (a cancel among them) ask
// about the writable copy, as the settings' default does; a time word out of range takes the
// current time.
TEST_F(SccFileOpsTest, ACheckOutRecordOutOfRangeAsksAboutTheWritableCopy) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    for (const auto& [name, word] :
         {std::pair<const char*, std::int32_t>{"a.txt", 0}, {"b.txt", 5}}) {
        SCOPED_TRACE(word);
        WriteText(Local(name), "my own\n");
        Answers("leave\n");
        const CheckOutRecord record{word, 9, 0};
        EXPECT_EQ(CheckOut({Local(name)}, &record), SCC_OK);
        EXPECT_EQ(RecordLines(std::string("dialog: writable file: Your working folder contains "
                                          "a writable copy of ") +
                              Local(name))
                      .size(),
                  1U);
        EXPECT_EQ(Contents(Local(name)), "my own\n");
        EXPECT_EQ(Query({Local(name)}), (std::vector<std::int32_t>{0x1003}));
    }
}

TEST_F(SccFileOpsTest, CheckInKeepsTheFilesCheckedOutOnlyForExactlyTheKeepOption) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    ASSERT_EQ(CheckOut({Local("a.txt")}, nullptr), SCC_OK);
    WriteText(Local("a.txt"), "alpha, changed\n");
    EXPECT_EQ(CheckIn({Local("a.txt")}, SCC_KEEP_CHECKEDOUT), SCC_OK);
    EXPECT_TRUE(OutputHas("1 Preparing for check in files..."));
    EXPECT_EQ(Query({Local("a.txt")}), (std::vector<std::int32_t>{0x1003}));
    WriteText(Local("a.txt"), "alpha, changed twice\n");
    EXPECT_EQ(CheckIn({Local("a.txt")}, SCC_KEEP_CHECKEDOUT | 1), SCC_OK);
    EXPECT_EQ(Query({Local("a.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    EXPECT_FALSE(IsWritable(Local("a.txt")));
    const auto completions = RequestLines(*server, 81);
    ASSERT_EQ(completions.size(), 2U);
    EXPECT_NE(completions[0].find("\"keep\": true"), std::string::npos) << completions[0];
    EXPECT_NE(completions[1].find("\"keep\": false"), std::string::npos) << completions[1];
    // The server has both versions.
    EXPECT_EQ(Get({Local("a.txt")}), SCC_OK);
    EXPECT_EQ(Contents(Local("a.txt")).substr(0, 20), "alpha, changed twice");
}

// The IDE checks the file in from a second folder and keeps it checked out, which moves the
// server's checked-out version on; the first folder's copy, made from the version before,
// is then checked in with the newer version's change merged in, never sent over it.
TEST_F(SccFileOpsTest, ACheckInMergesAVersionCheckedInFromAnotherFolder) {
    constexpr char kFixture[] = R"({"databases": {"Main": {
        "projects": ["$/App"],
        "files": {"$/App/w5.txt": "one\ntwo\nthree\nfour\nfive\n"}}}})";
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {}, kFixture));
    SaveSettings([](CClientSettings& s) { s.SetCompareTool(QST_SEAMWRIGHT); });
    ASSERT_EQ(CheckOut({Local("w5.txt")}, nullptr), SCC_OK);
    WriteText(Local("w5.txt"), "one\ntwo\nthree\nfour\nFIVE in the first folder\n");

    TempDir second;
    const std::string other = second / "w5.txt";
    ASSERT_EQ(exports.closeProject(context), SCC_OK);
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, second.Path()), SCC_OK);
    ASSERT_EQ(Get({other}), SCC_OK);
    WriteText(other, "ONE in the second folder\ntwo\nthree\nfour\nfive\n");
    ASSERT_EQ(CheckIn({other}, SCC_KEEP_CHECKEDOUT), SCC_OK);

    ASSERT_EQ(exports.closeProject(context), SCC_OK);
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);
    EXPECT_EQ(CheckIn({Local("w5.txt")}, 0), SCC_OK);
    const std::string merged =
        "ONE in the second folder\ntwo\nthree\nfour\nFIVE in the first folder\n";
    EXPECT_EQ(Contents(Local("w5.txt")), merged);
    ASSERT_EQ(exports.closeProject(context), SCC_OK);
    TempDir check;
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, check.Path()), SCC_OK);
    ASSERT_EQ(Get({check / "w5.txt"}), SCC_OK);
    EXPECT_EQ(Contents(check / "w5.txt"), merged) << "the server's latest version";
}

TEST_F(SccFileOpsTest, UndoCheckOutAsksAboutChangedFilesOnlyWhenTheSettingSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    ASSERT_NO_FATAL_FAILURE(
        SaveSettings([](CClientSettings& s) { s.SetUndoCheckOutChangedFile(0); }));
    ASSERT_EQ(CheckOut({Local("b.txt")}, nullptr), SCC_OK);
    WriteText(Local("b.txt"), "lost change\n");
    EXPECT_EQ(Undo({Local("b.txt")}), SCC_OK);
    EXPECT_TRUE(OutputHas("1 Preparing for undo check out files..."));
    EXPECT_EQ(Contents(Local("b.txt")).substr(0, 4), "beta");
    EXPECT_TRUE(RecordLines("dialog: changed file").empty());
    EXPECT_EQ(Query({Local("b.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));

    ASSERT_NO_FATAL_FAILURE(
        SaveSettings([](CClientSettings& s) { s.SetUndoCheckOutChangedFile(1); }));
    ASSERT_EQ(CheckOut({Local("b.txt")}, nullptr), SCC_OK);
    WriteText(Local("b.txt"), "kept change\n");
    Answers("cancel\n");
    EXPECT_EQ(Undo({Local("b.txt")}), SCC_I_OPERATIONCANCELED);
    EXPECT_EQ(Contents(Local("b.txt")), "kept change\n");
    EXPECT_EQ(Query({Local("b.txt")}), (std::vector<std::int32_t>{0x1003}));
    Answers("yes\n");
    EXPECT_EQ(Undo({Local("b.txt")}), SCC_OK);
    EXPECT_EQ(RecordLines("dialog: changed file").size(), 2U);
    EXPECT_EQ(Contents(Local("b.txt")).substr(0, 4), "beta");
}

// Cancel at the question about a file checked out by others: no later file is looked at,
// the file accepted before it is undone, and the call succeeds, as the user chose what to
// undo.
TEST_F(SccFileOpsTest, CancelAtAFileCheckedOutByOthersUndoesTheFilesAcceptedBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    ASSERT_EQ(CheckOut({Local("b.txt")}, nullptr), SCC_OK);
    const std::vector<std::string> files = {Local("mine.txt"), Local("theirs.txt"), Local("b.txt")};
    const std::vector<std::int32_t> before = Query(files);
    Answers("cancel\n");
    EXPECT_EQ(Undo(files), SCC_OK);
    EXPECT_EQ(RecordLines("dialog: checked-out file: File $/App/theirs.txt is checked out by "
                          "others. continue?")
                  .size(),
              1U);
    EXPECT_EQ(RecordLines("dialog: ").size(), 1U) << "b.txt was not looked at";
    const std::vector<std::string> undos = server->FindLogLines({"\"code\": 43,"});
    ASSERT_EQ(undos.size(), 1U);
    EXPECT_NE(undos[0].find("$/App/mine.txt"), std::string::npos);
    EXPECT_EQ(undos[0].find("theirs.txt"), std::string::npos);
    EXPECT_EQ(undos[0].find("b.txt"), std::string::npos);
    const std::vector<std::int32_t> after = Query(files);
    EXPECT_EQ(after[0], SCC_STATUS_CONTROLLED);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
}

TEST_F(SccFileOpsTest, AddTakesEachFilesFlagsAndChecksOutThoseToKeep) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    for (const char* name : {"n1.txt", "n2.bin", "n3.txt", "New/n4.txt"}) {
        WriteText(Local(name), std::string(name) + " body\n");
    }
    const std::vector<std::string> names = {Local("n1.txt"), Local("n2.bin"), "/elsewhere/n.txt",
                                            Local("n3.txt"), Local("New/n4.txt")};
    std::vector<const char*> files;
    for (const std::string& name : names) {
        files.push_back(name.c_str());
    }
    std::int32_t options[] = {SCC_FILETYPE_TEXT | SCC_FILETYPE_BINARY | SCC_ADD_STORELATEST,
                              SCC_FILETYPE_BINARY, 0, SCC_FILETYPE_AUTO, SCC_KEEP_CHECKEDOUT};
    EXPECT_EQ(exports.add(context, nullptr, 5, files.data(), "new files", options, nullptr),
              SCC_OK);
    EXPECT_TRUE(OutputHas("1 Preparing for adding files..."));
    EXPECT_TRUE(
        RecordHas("box: Unable to map local file /elsewhere/n.txt to source control "
                  "server project path."));
    // The sub-project of the new folder was made first.
    const auto creates = RequestLines(*server, 4);
    ASSERT_EQ(creates.size(), 1U);
    EXPECT_NE(creates[0].find("$/App/New"), std::string::npos) << creates[0];
    const auto adds = RequestLines(*server, 40);
    ASSERT_EQ(adds.size(), 1U);
    struct Expected {
        const char* path;
        int type;
        bool latestOnly;
    };
    for (const Expected e :
         {Expected{"$/App/n1.txt", 2, true}, Expected{"$/App/n2.bin", 1, false},
          Expected{"$/App/n3.txt", 0, false}, Expected{"$/App/New/n4.txt", 0, false}}) {
        const std::string item = std::string("\"path\": \"") + e.path +
                                 "\", \"type\": " + std::to_string(e.type) +
                                 ", \"latest_only\": " + (e.latestOnly ? "true" : "false");
        EXPECT_NE(adds[0].find(item), std::string::npos) << item << "\n" << adds[0];
    }
    // The added copies become read-only, except the one checked out at once, which stays
    // as it was.
    EXPECT_FALSE(IsWritable(Local("n1.txt")));
    const auto checkOuts = RequestLines(*server, 72);
    ASSERT_EQ(checkOuts.size(), 1U);
    EXPECT_NE(checkOuts[0].find("$/App/New/n4.txt"), std::string::npos) << checkOuts[0];
    EXPECT_EQ(checkOuts[0].find("n1.txt"), std::string::npos) << checkOuts[0];
    EXPECT_EQ(Contents(Local("New/n4.txt")), "New/n4.txt body\n");
    EXPECT_EQ(Query({Local("New/n4.txt"), Local("n2.bin")}),
              (std::vector<std::int32_t>{0x1003, SCC_STATUS_CONTROLLED}));

    // Nothing the server takes: a failure, and nothing is checked out.
    WriteText(Local("b.txt"), "a second b\n");
    const char* taken[] = {names[0].c_str(), nullptr};
    const std::string b = Local("b.txt");
    taken[1] = b.c_str();
    std::int32_t keep[] = {SCC_KEEP_CHECKEDOUT, SCC_KEEP_CHECKEDOUT};
    EXPECT_EQ(exports.add(context, nullptr, 2, taken, "again", keep, nullptr),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(Requests(*server, 72), 1U);
}

TEST_F(SccFileOpsTest, RemoveDeletesOnTheServerAndKeepsTheLocalFile) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    ASSERT_EQ(Get({Local("b.txt")}), SCC_OK);
    EXPECT_EQ(Query({Local("b.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    const std::vector<std::string> names = {Local("b.txt"), "/elsewhere/b.txt"};
    std::vector<const char*> files = {names[0].c_str(), names[1].c_str()};
    EXPECT_EQ(exports.remove(context, nullptr, 2, files.data(), "unused comment", 0, nullptr),
              SCC_OK);
    EXPECT_TRUE(OutputHas("1 Preparing for removing files..."));
    EXPECT_EQ(Boxes(), 1U);
    const auto deletes = RequestLines(*server, 5);
    ASSERT_EQ(deletes.size(), 1U);
    EXPECT_NE(deletes[0].find("$/App/b.txt"), std::string::npos) << deletes[0];
    EXPECT_EQ(deletes[0].find("unused comment"), std::string::npos) << deletes[0];
    EXPECT_TRUE(fs::is_regular_file(Local("b.txt")));
    // Its status is asked for again, and it is no longer controlled.
    EXPECT_EQ(Query({Local("b.txt")}), (std::vector<std::int32_t>{SCC_STATUS_NOTCONTROLLED}));
    EXPECT_EQ(Requests(*server, 53), 2U);
}

// The server refuses mine.txt (checked out by the user) in every request that answers per
// file. A call on it alone has not one file done and fails, with the line that tells why;
// with a file that is done it keeps its success.
TEST_F(SccFileOpsTest, ACallInWhichNoFileSucceededFailsAndOneWithSomeDoneSucceeds) {
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"refuse-item=$/App/mine.txt:7:Not for you"}));
    ASSERT_NO_FATAL_FAILURE(
        SaveSettings([](CClientSettings& s) { s.SetUndoCheckOutChangedFile(0); }));
    struct Case {
        const char* what;
        std::function<SCCRTN(const std::vector<std::string>&)> call;
        const char* taken;
    };
    const Case cases[] = {
        {"get", [&](const auto& names) { return Get(names); }, "a.txt"},
        {"check out", [&](const auto& names) { return CheckOut(names, nullptr); }, "Form2.frm"},
        {"check in",
         [&](const auto& names) {
             WriteText(Local("mine.txt"), "mine, changed\n");
             WriteText(Local("shared.txt"), "shared, changed\n");
             return CheckIn(names, 0);
         },
         "shared.txt"},
        {"undo", [&](const auto& names) { return Undo(names); }, "Form2.frm"},
        {"remove",
         [&](const auto& names) {
             return OnFiles(names, [&](std::int32_t count, const char** files) {
                 return exports.remove(context, nullptr, count, files, "", 0, nullptr);
             });
         },
         "Form1.frx"},
    };
    // The lines that tell why mine.txt was not done: the server's refusal, or for the
    // check-out that the user has it already.
    const auto refusals = [] {
        return std::count_if(g_output.begin(), g_output.end(), [](const std::string& line) {
            return line.find("Not for you") != std::string::npos ||
                   line.find("You currently have file $/App/mine.txt") != std::string::npos;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = refusals();
        EXPECT_EQ(c.call({Local("mine.txt")}), SCC_E_NONSPECIFICERROR);
        EXPECT_GT(refusals(), before);
        EXPECT_EQ(c.call({Local("mine.txt"), Local(c.taken)}), SCC_OK);
    }
    EXPECT_EQ(Contents(Local("mine.txt")), "mine, changed\n");
    EXPECT_EQ(Contents(Local("a.txt")).substr(0, 5), "alpha");
}

// The server goes away in the middle of the file's body: the IDE must not believe it has
// the file.
TEST_F(SccFileOpsTest, AGetWhoseServerDiesDuringTheBodyFails) {
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"close-mid-body=65"}));
    EXPECT_EQ(Get({Local("a.txt")}), SCC_E_NONSPECIFICERROR);
    EXPECT_FALSE(fs::exists(Local("a.txt")));
}

// A plain body a megabyte longer than its file (the provider asks for bodies without
// compression): the get fails, nothing of it is written, and memory stays small.
TEST_F(SccFileOpsTest, ABodyLongerThanItsFileFailsTheGetInBoundedMemory) {
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"long-package=1048576"}));
    EXPECT_EQ(Get({Local("a.txt")}), SCC_E_NONSPECIFICERROR);
    EXPECT_FALSE(fs::exists(Local("a.txt")));
    EXPECT_EQ(server->FindLogLines({"\"fault\": \"long-package=1048576\""}).size(), 1U);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 64 * 1024);
    std::printf("peak memory of the host with QSTVSCC.so: %ld KiB\n", usage.ru_maxrss);
}

TEST_F(SccFileOpsTest, RenameInOneFolderAndMoveAndRenameAcrossFolders) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    EXPECT_EQ(Query({Local("a.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    EXPECT_EQ(exports.rename(context, nullptr, Local("a.txt").c_str(), Local("a2.txt").c_str()),
              SCC_OK);
    EXPECT_TRUE(OutputHas("1 Preparing for renaming file..."));
    const auto renames = RequestLines(*server, 6);
    ASSERT_EQ(renames.size(), 1U);
    EXPECT_NE(renames[0].find("$/App/a.txt"), std::string::npos) << renames[0];
    EXPECT_NE(renames[0].find("a2.txt"), std::string::npos) << renames[0];
    // The cached status followed the file: no request for it.
    EXPECT_EQ(Query({Local("a2.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    EXPECT_EQ(Requests(*server, 53), 1U);

    // To a new folder under a new name: the folder's project is made, the file moved there
    // and renamed.
    EXPECT_EQ(
        exports.rename(context, nullptr, Local("b.txt").c_str(), Local("Moved/b2.txt").c_str()),
        SCC_OK);
    EXPECT_EQ(Requests(*server, 4), 1U);
    EXPECT_EQ(Requests(*server, 19), 1U);
    EXPECT_EQ(Requests(*server, 6), 2U);
    EXPECT_EQ(Query({Local("Moved/b2.txt"), Local("b.txt")}),
              (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED, SCC_STATUS_NOTCONTROLLED}));
    // Into an existing folder under the same name: moved only.
    EXPECT_EQ(exports.rename(context, nullptr, Local("Form2.frm").c_str(),
                             Local("Sub/Form2.frm").c_str()),
              SCC_OK);
    EXPECT_EQ(Requests(*server, 4), 1U);
    EXPECT_EQ(Requests(*server, 19), 2U);
    EXPECT_EQ(Requests(*server, 6), 2U);

    // A file outside the project, and a rename the server refuses.
    EXPECT_EQ(exports.rename(context, nullptr, "/elsewhere/x.txt", Local("x.txt").c_str()),
              SCC_E_NONSPECIFICERROR);
    EXPECT_TRUE(RecordHas("box: Unable to rename file /elsewhere/x.txt"));
    EXPECT_EQ(Query({Local("Moved/b2.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    const std::size_t queries = Requests(*server, 53);
    EXPECT_EQ(exports.rename(context, nullptr, Local("Moved/b2.txt").c_str(),
                             Local("Moved/a2.txt").c_str()),
              SCC_OK);
    EXPECT_EQ(exports.rename(context, nullptr, Local("Moved/nothing.txt").c_str(),
                             Local("Moved/none.txt").c_str()),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(Query({Local("Moved/a2.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    EXPECT_EQ(Requests(*server, 53), queries);
}

TEST_F(SccFileOpsTest, ACancelledMoveIsReportedAsCancelledAndTheCacheKeepsTheOldPath) {
    // Every move waits a second before the server answers.
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"delay=19:1"}));
    // The first move makes the folder's project known.
    ASSERT_EQ(exports.rename(context, nullptr, Local("Form2.frm").c_str(),
                             Local("Sub/Form2.frm").c_str()),
              SCC_OK);
    EXPECT_EQ(Query({Local("b.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    Answers("cancel-progress 200\n");
    EXPECT_EQ(exports.rename(context, nullptr, Local("b.txt").c_str(), Local("Sub/b2.txt").c_str()),
              SCC_I_OPERATIONCANCELED);
    EXPECT_TRUE(RecordHas("answer: cancel-progress 200"));
    // No rename followed, and the old path still answers from the cache.
    EXPECT_EQ(Requests(*server, 6), 0U);
    const std::size_t queries = Requests(*server, 53);
    EXPECT_EQ(Query({Local("b.txt")}), (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED}));
    EXPECT_EQ(Requests(*server, 53), queries);
}

TEST_F(SccFileOpsTest, QuickAndVisualDifferencesAndTheChangedFiles) {
    const std::string argv = seams / "argv.txt";
    setenv("QST_ARGV_RECORD", argv.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(SaveSettings([](CClientSettings& s) {
        s.SetCompareTool(QST_ARGV_RECORDER);
        s.SetDiffFileArguments("--diff %FIRST_FILE% %SECOND_FILE%");
    }));
    ASSERT_NO_FATAL_FAILURE(Bind());
    ASSERT_EQ(Get({Local("a.txt"), Local("b.txt")}), SCC_OK);
    const std::string a = Local("a.txt");
    // Every quick form compares the contents.
    for (const std::int32_t quick :
         {SCC_DIFF_QD_CONTENTS, SCC_DIFF_QD_CHECKSUM, SCC_DIFF_QD_TIME}) {
        EXPECT_EQ(exports.diff(context, nullptr, a.c_str(), quick, nullptr), SCC_OK) << quick;
    }
    WriteText(a, Contents(a) + "!");
    for (const std::int32_t quick : {SCC_DIFF_QD_CONTENTS, SCC_DIFF_QD_TIME}) {
        EXPECT_EQ(exports.diff(context, nullptr, a.c_str(), quick, nullptr), SCC_I_FILEDIFFERS)
            << quick;
    }
    EXPECT_EQ(exports.diff(context, nullptr, "/elsewhere/a.txt", 0, nullptr),
              SCC_E_NONSPECIFICERROR);
    EXPECT_FALSE(fs::exists(argv));

    // The comparison program gets the server's version and the local file.
    EXPECT_EQ(exports.diff(context, nullptr, a.c_str(), 0, nullptr), SCC_OK);
    const std::vector<std::string> words = RecordedArguments(argv);
    ASSERT_EQ(words.size(), 5U);
    EXPECT_EQ(words[1], "--diff");
    // A copy of the server's version under its own name (what it holds, the next test reads
    // while the program runs: it goes when the program ends).
    EXPECT_EQ(fs::path(words[2]).filename(), "a.txt");
    EXPECT_EQ(words[3], a);

    // Changed files: the changed one and the one outside are 1, an empty name keeps its
    // word.
    const std::vector<std::string> names = {a, "/elsewhere/b.txt", "", Local("b.txt")};
    std::vector<const char*> files = {names[0].c_str(), names[1].c_str(), names[2].c_str(),
                                      names[3].c_str()};
    std::int32_t statuses[] = {7, 7, 7, 7};
    EXPECT_EQ(exports.enumChangedFiles(context, nullptr, 4, files.data(), statuses), SCC_OK);
    EXPECT_EQ((std::vector<std::int32_t>(statuses, statuses + 4)),
              (std::vector<std::int32_t>{1, 1, 7, 0}));
}

// The comparison program reads its files when it pleases: the copy of the server's version
// stays while the program runs, whatever the IDE calls next (it refreshes the statuses at
// once, asks quick questions, gets, starts another context), and goes when the program ends.
TEST_F(SccFileOpsTest, TheComparedCopyStaysWhileTheProgramRunsAndGoesAfter) {
    const std::string argv = seams / "argv.txt";
    const std::string go = seams / "go";
    setenv("QST_ARGV_RECORD", argv.c_str(), 1);
    setenv("QST_ARGV_HOLD", go.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(SaveSettings([](CClientSettings& s) {
        s.SetCompareTool(QST_ARGV_RECORDER);
        s.SetDiffFileArguments("%FIRST_FILE% %SECOND_FILE%");
    }));
    ASSERT_NO_FATAL_FAILURE(Bind());
    ASSERT_EQ(Get({Local("a.txt"), Local("b.txt")}), SCC_OK);
    const std::string a = Local("a.txt");
    WriteText(a, "mine\n");
    ASSERT_EQ(exports.diff(context, nullptr, a.c_str(), 0, nullptr), SCC_OK);
    const std::vector<std::string> words = RecordedArguments(argv);
    ASSERT_EQ(words.size(), 4U);
    const std::string copy = words[1];

    EXPECT_EQ(Query({a, Local("b.txt")}).size(), 2U);
    EXPECT_EQ(exports.diff(context, nullptr, a.c_str(), SCC_DIFF_QD_CONTENTS, nullptr),
              SCC_I_FILEDIFFERS);
    EXPECT_EQ(Get({Local("b.txt")}), SCC_OK);
    void* other = InitializeContext("Other IDE");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(exports.uninitialize(other), SCC_OK);

    std::ofstream(go).put('\n');
    const std::map<std::string, std::string> held = ReadHeldFiles(go);
    EXPECT_EQ(held, (std::map<std::string, std::string>{{copy, "alpha\n"}, {a, "mine\n"}}));
    // Once the program ended, its copy goes.
    for (int i = 0; i < 400 && fs::exists(copy); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(fs::exists(copy)) << copy;
}

// With no file under the project the server is still asked, so a request it refuses shows
// as a failure; the words of the files outside are written all the same.
TEST_F(SccFileOpsTest, EnumChangedFilesAsksTheServerEvenWhenNoFileMaps) {
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost", {"status=67:20:Refused by the test server"}));
    const char* files[] = {"/elsewhere/a.txt", "", "/elsewhere/b.txt"};
    std::int32_t statuses[] = {7, 7, 7};
    EXPECT_EQ(exports.enumChangedFiles(context, nullptr, 3, files, statuses),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ((std::vector<std::int32_t>(statuses, statuses + 3)),
              (std::vector<std::int32_t>{1, 7, 1}));
    EXPECT_EQ(Requests(*server, 67), 1U);
}

TEST_F(SccFileOpsTest, QueryInfoTurnsStatesIntoStatusWordsAndAnswersFromItsCache) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    const std::vector<std::string> names = {
        Local("a.txt"),      Local("theirs.txt"),  Local("mine.txt"), Local("shared.txt"),
        Local("others.txt"), Local("missing.txt"), "/elsewhere/x.txt"};
    EXPECT_EQ(Query(names),
              (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED, 0x5, 0x1003, 0x1013, 0x15,
                                         SCC_STATUS_NOTCONTROLLED, SCC_STATUS_NOTCONTROLLED}));
    EXPECT_TRUE(OutputHas("1 Querying file information from server..."));
    const auto first = RequestLines(*server, 53);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].find("elsewhere"), std::string::npos) << first[0];

    // Within the time-out the stored words answer, with nothing sent or shown.
    const std::size_t outputs = g_output.size();
    const std::vector<std::string> stored = {Local("theirs.txt"), Local("mine.txt")};
    EXPECT_EQ(Query(stored), (std::vector<std::int32_t>{0x5, 0x1003}));
    EXPECT_EQ(Requests(*server, 53), 1U);
    EXPECT_EQ(g_output.size(), outputs);
    // A file that does not map is never stored, so a call naming it always asks; one file
    // without a fresh word has every file asked again.
    Query({Local("theirs.txt"), "/elsewhere/x.txt"});
    EXPECT_EQ(Requests(*server, 53), 2U);
    Query({Local("theirs.txt"), Local("mine.txt"), Local("b.txt")});
    const auto third = RequestLines(*server, 53);
    ASSERT_EQ(third.size(), 3U);
    EXPECT_NE(third[2].find("$/App/mine.txt"), std::string::npos) << third[2];
    // After the time-out (2 minutes) the server is asked again.
    SetClock(kClock + 3 * 60);
    EXPECT_EQ(Query(stored), (std::vector<std::int32_t>{0x5, 0x1003}));
    EXPECT_EQ(Requests(*server, 53), 4U);
    // Closing the project forgets the words.
    EXPECT_EQ(exports.closeProject(context), SCC_OK);
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);
    Query(stored);
    EXPECT_EQ(Requests(*server, 53), 5U);
}

TEST_F(SccFileOpsTest, TheAddInsCommandEventsDecideWhenStatusesAreAskedAgain) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    const auto event =
        reinterpret_cast<SCCRTN (*)(int, int)>(dlsym(library, "QSTVSCC_IdeCommandEvent"));
    ASSERT_NE(event, nullptr);
    const std::vector<std::string> files = {Local("theirs.txt"), Local("mine.txt")};
    const std::vector<std::int32_t> words = {0x5, 0x1003};
    const auto asked = [this] { return Requests(*server, 53); };

    // Connected, the add-in keeps statuses past their age.
    EXPECT_EQ(event(1, 3), SCC_OK);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 1U);
    SetClock(kClock + 10 * 60);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 1U);
    // A watched command begins: the first query asks again, the next ones during the
    // command use what it got.
    EXPECT_EQ(event(3, 0), SCC_OK);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 2U);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 2U);
    // A second begin during the same command asks for nothing more.
    EXPECT_EQ(event(3, 0), SCC_OK);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 2U);
    // After the command, the next one empties the cache again.
    EXPECT_EQ(event(4, 0), SCC_OK);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 2U);
    EXPECT_EQ(event(3, 0), SCC_OK);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 3U);
    EXPECT_EQ(event(4, 0), SCC_OK);
    // Disconnected, statuses expire by age again.
    EXPECT_EQ(event(2, 0), SCC_OK);
    SetClock(kClock + 20 * 60);
    EXPECT_EQ(Query(files), words);
    EXPECT_EQ(asked(), 4U);
    EXPECT_EQ(event(9, 0), SCC_E_OPNOTSUPPORTED);
}

TEST_F(SccFileOpsTest, PowerBuilderSeesEditedCopiesOutOfDate) {
    ASSERT_NO_FATAL_FAILURE(Bind("PowerBuilder"));
    ASSERT_EQ(Get({Local("mine.txt"), Local("a.txt")}), SCC_OK);
    WriteText(Local("mine.txt"), "edited\n");
    EXPECT_EQ(Query({Local("mine.txt"), Local("a.txt"), Local("theirs.txt")}),
              (std::vector<std::int32_t>{0x1023, SCC_STATUS_CONTROLLED, 0x5}));
    // Only the copies there are compared.
    const auto infos = RequestLines(*server, 67);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back().find("theirs.txt"), std::string::npos) << infos.back();
}

TEST_F(SccFileOpsTest, PowerBuilderWithoutTheLatestDigestsSeesNothingOutOfDate) {
    ASSERT_NO_FATAL_FAILURE(Bind("PowerBuilder", {"status=67:1:No digests today"}));
    WriteText(Local("mine.txt"), "edited\n");
    EXPECT_EQ(Query({Local("mine.txt")}), (std::vector<std::int32_t>{0x1003}));
    EXPECT_GE(Requests(*server, 67), 1U);
}

TEST_F(SccFileOpsTest, AccessGetsNothingForTheSecondOfTwoEqualNames) {
    ASSERT_NO_FATAL_FAILURE(Bind("Microsoft Access"));
    EXPECT_EQ(Query({Local("theirs.txt"), Local("theirs.txt")}),
              (std::vector<std::int32_t>{0x5, SCC_STATUS_NOTCONTROLLED}));
    EXPECT_EQ(Query({Local("theirs.txt"), Local("mine.txt")}),
              (std::vector<std::int32_t>{0x5, 0x1003}));
}

TEST_F(SccFileOpsTest, PopulateListInItsThreeFormsAndTheCallbacksStop) {
    ASSERT_NO_FATAL_FAILURE(Bind("Microsoft Visual Basic"));
    // The whole project: each of its own files, controlled, below the project folder.
    Listed project;
    EXPECT_EQ(exports.populateList(context, 0, 0, nullptr, &List, &project, nullptr, 0), SCC_OK);
    EXPECT_TRUE(OutputHas("1 Getting file list from server..."));
    EXPECT_EQ(project.lines.size(), 10U);
    EXPECT_NE(std::find(project.lines.begin(), project.lines.end(), "1 1 " + Local("a.txt")),
              project.lines.end());
    for (const std::string& line : project.lines) {
        EXPECT_EQ(line.find("/Sub"), std::string::npos) << line;
    }
    Listed stopped;
    stopped.stopAt = 2;
    EXPECT_EQ(exports.populateList(context, 0, 0, nullptr, &List, &stopped, nullptr, 0),
              SCC_E_NONSPECIFICERROR);
    EXPECT_EQ(stopped.lines.size(), 2U);

    // Statuses: the IDE's files in the array, and for Visual Basic the companions the
    // server has through the callback.
    const std::vector<std::string> names = {Local("Form1.frm"), Local("Form2.frm"),
                                            Local("mine.txt")};
    std::vector<const char*> files = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    std::int32_t statuses[] = {-1, -1, -1};
    Listed companions;
    EXPECT_EQ(exports.populateList(context, 0, 3, files.data(), &List, &companions, statuses, 0),
              SCC_OK);
    EXPECT_TRUE(OutputHas("1 Populating list for IDE..."));
    EXPECT_EQ((std::vector<std::int32_t>(statuses, statuses + 3)),
              (std::vector<std::int32_t>{SCC_STATUS_CONTROLLED, SCC_STATUS_CONTROLLED, 0x1003}));
    EXPECT_EQ(companions.lines, (std::vector<std::string>{"1 1 " + Local("Form1.frx")}));
    Listed stopAtCompanion;
    stopAtCompanion.stopAt = 1;
    EXPECT_EQ(
        exports.populateList(context, 0, 3, files.data(), &List, &stopAtCompanion, statuses, 0),
        SCC_E_NONSPECIFICERROR);

    // Folders: the files of each folder's project with their statuses.
    const std::string sub = Local("Sub//");
    const char* folders[] = {sub.c_str(), "/elsewhere"};
    Listed inFolders;
    EXPECT_EQ(exports.populateList(context, 0, 2, folders, &List, &inFolders, nullptr, SCC_PL_DIR),
              SCC_OK);
    EXPECT_EQ(inFolders.lines, (std::vector<std::string>{"1 1 " + Local("Sub/s.txt")}));
    EXPECT_TRUE(OutputHas("1 Polulating list for IDE..."));
    EXPECT_TRUE(OutputHas("1 Completed"));
    Listed stopInFolder;
    stopInFolder.stopAt = 1;
    EXPECT_EQ(
        exports.populateList(context, 0, 1, folders, &List, &stopInFolder, nullptr, SCC_PL_DIR),
        SCC_E_NONSPECIFICERROR);
    EXPECT_TRUE(OutputHas("1 Error adding file to list"));

    // Another IDE gets the statuses only.
    void* second = InitializeContext("TestHost");
    std::swap(context, second);
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);
    Listed none;
    EXPECT_EQ(exports.populateList(context, 0, 3, files.data(), &List, &none, statuses, 0), SCC_OK);
    EXPECT_TRUE(none.lines.empty());
    std::swap(context, second);
    exports.uninitialize(second);
}

// A host's array of 32-bit words with two guard words after it that no export may touch.
template <typename Word, std::size_t N>
struct Guarded {
    static constexpr Word kGuard = static_cast<Word>(0x5EC0DE5E);
    explicit Guarded(Word fill) {
        words.fill(fill);
        words[N] = kGuard;
        words[N + 1] = kGuard;
    }
    Word* data() { return words.data(); }
    std::vector<Word> Values() const { return {words.begin(), words.begin() + N}; }
    bool GuardsKept() const { return words[N] == kGuard && words[N + 1] == kGuard; }
    std::array<Word, N + 2> words{};
};

TEST_F(SccFileOpsTest, EveryExportWritesOnlyTheHostsThirtyTwoBitWords) {
    ASSERT_NO_FATAL_FAILURE(Bind());
    static_assert(sizeof(SCCRTN) == 4 && sizeof(SCCLONG) == 4 && sizeof(SCCDWORD) == 4);

    void* second = nullptr;
    char name[QSTVSCC_NAME_SIZE] = {};
    Guarded<ide::Long, 1> caps(0);
    Guarded<ide::Long, 1> checkoutComment(0);
    Guarded<ide::Long, 1> comment(0);
    ASSERT_EQ(exports.initialize(&second, nullptr, "Other IDE", name, caps.data(), nullptr,
                                 checkoutComment.data(), comment.data()),
              SCC_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(caps.words[0]), 0xDFA0FEFFU);
    EXPECT_EQ(checkoutComment.words[0], 2048);
    EXPECT_EQ(comment.words[0], 2048);
    EXPECT_TRUE(caps.GuardsKept() && checkoutComment.GuardsKept() && comment.GuardsKept());
    EXPECT_EQ(exports.uninitialize(second), SCC_OK);

    Guarded<ide::Long, 1> event(-1);
    Guarded<ide::Long, 1> remaining(-1);
    EXPECT_EQ(exports.getEvents(context, name, event.data(), remaining.data()),
              SCC_E_OPNOTSUPPORTED);
    EXPECT_EQ(event.words[0], -1);
    EXPECT_TRUE(event.GuardsKept() && remaining.GuardsKept());
    Guarded<ide::Bool, 1> multi(0);
    EXPECT_EQ(exports.isMultiCheckoutEnabled(context, multi.data()), SCC_OK);
    EXPECT_EQ(multi.words[0], 1);
    EXPECT_TRUE(multi.GuardsKept());
    Guarded<ide::Bool, 1> supported(0);
    EXPECT_EQ(
        exports.getExtendedCapabilities(context, SCC_EXCAP_ENUM_CHANGED_FILES, supported.data()),
        SCC_OK);
    EXPECT_EQ(supported.words[0], 1);
    EXPECT_TRUE(supported.GuardsKept());

    const std::vector<std::string> names = {Local("mine.txt"), "/elsewhere/x.txt",
                                            Local("theirs.txt")};
    std::vector<const char*> files = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    Guarded<ide::Long, 3> statuses(-1);
    EXPECT_EQ(exports.queryInfo(context, 3, files.data(), statuses.data()), SCC_OK);
    EXPECT_EQ(statuses.Values(), (std::vector<ide::Long>{0x1003, SCC_STATUS_NOTCONTROLLED, 0x5}));
    EXPECT_TRUE(statuses.GuardsKept());

    Guarded<ide::Long, 3> listed(-1);
    Listed companions;
    EXPECT_EQ(
        exports.populateList(context, 0, 3, files.data(), &List, &companions, listed.data(), 0),
        SCC_OK);
    EXPECT_EQ(listed.Values(), (std::vector<ide::Long>{0x1003, SCC_STATUS_NOTCONTROLLED, 0x5}));
    EXPECT_TRUE(listed.GuardsKept());

    ASSERT_EQ(Get({Local("mine.txt"), Local("theirs.txt")}), SCC_OK);
    Guarded<ide::Long, 3> changed(7);
    EXPECT_EQ(exports.enumChangedFiles(context, nullptr, 3, files.data(), changed.data()), SCC_OK);
    EXPECT_EQ(changed.Values(), (std::vector<ide::Long>{0, 1, 0}));
    EXPECT_TRUE(changed.GuardsKept());

    const std::string project1 = Local("App.vbp");
    const std::string project2 = Local("Tool.csproj");
    const char* projectFiles[] = {project1.c_str(), project2.c_str()};
    Guarded<ide::Bool, 2> willCreate(0);
    EXPECT_EQ(exports.willCreateSccFile(context, 2, projectFiles, willCreate.data()), SCC_OK);
    EXPECT_EQ(willCreate.Values(), (std::vector<ide::Bool>{1, 1}));
    EXPECT_TRUE(willCreate.GuardsKept());

    Answers("ok file $/App/b.txt\n");
    Guarded<ide::Long, 1> added(0);
    const char** addedNames = nullptr;
    EXPECT_EQ(exports.addFromScc(context, nullptr, added.data(), &addedNames), SCC_OK);
    EXPECT_EQ(added.words[0], 1);
    EXPECT_TRUE(added.GuardsKept());
    EXPECT_EQ(exports.addFromScc(context, nullptr, nullptr, &addedNames), SCC_OK);

    Answers("");
    char user2[QSTVSCC_USER_SIZE] = "admin";
    char projectName2[QSTVSCC_PROJECT_PATH_SIZE] = "";
    char local[QSTVSCC_LOCAL_PATH_SIZE] = "";
    char aux[QSTVSCC_PROJECT_PATH_SIZE] = "";
    Guarded<ide::Bool, 1> isNew(-1);
    exports.getProjPath(context, nullptr, user2, projectName2, local, aux, 0, isNew.data());
    EXPECT_TRUE(isNew.GuardsKept());
}

}  // namespace
}  // namespace qst::test
