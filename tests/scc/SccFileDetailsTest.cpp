// The history and the property sheet of a file through the host program against the test
// server: what is asked of the server and what the dialogs are given to show.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scc/SccHost.h"

namespace qst::test {
namespace {

namespace fs = std::filesystem;

constexpr char kFixture[] = R"({
  "databases": {"Main": {
    "files": {
      "$/App/a.txt": {"versions": [{"text": "one\n", "date": "2024-01-01T10:00:00"},
                                   {"text": "alpha\n", "date": "2024-03-01T10:00:00",
                                    "comment": "second"}]},
      "$/App/b.txt": "beta\n",
      "$/App/theirs.txt": {"text": "theirs\n", "date": "2024-02-01T08:00:00",
                           "checkouts": [{"user": "bob", "comment": "busy"}]}}}}})";

// 2024-07-02 00:00:00 UTC.
constexpr long long kClock = 1719878400;

class SccFileDetailsTest : public SccHostTest {
protected:
    void Bind(const char* caller) {
        SetClock(kClock);
        server = StartServer(kFixture, {}, "2024-07-01T00:00:00");
        ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
        ASSERT_NO_FATAL_FAILURE(Load(caller));
        ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);
    }

    SCCRTN History(const std::vector<std::string>& names) {
        std::vector<const char*> files;
        for (const std::string& name : names) {
            files.push_back(name.c_str());
        }
        return exports.history(context, nullptr, static_cast<std::int32_t>(files.size()),
                               files.data(), 0, nullptr);
    }

    std::int32_t QueryOne(const std::string& name) {
        const char* files[] = {name.c_str()};
        std::int32_t status = -1;
        EXPECT_EQ(exports.queryInfo(context, 1, files, &status), SCC_OK);
        return status;
    }

    std::string Local(const std::string& name) const { return work / name; }

    TempDir work;
    std::unique_ptr<TestServer> server;
};

TEST_F(SccFileDetailsTest, HistoryOfTheFirstFileWithAVersionGotForAnIdeThatReloads) {
    ASSERT_NO_FATAL_FAILURE(Bind("Microsoft Access"));
    EXPECT_EQ(QueryOne(Local("a.txt")), SCC_STATUS_CONTROLLED);
    Answers("ok \"\" 2024-01-01 2024-06-30\nget 1\nclose\n");
    EXPECT_EQ(History({Local("a.txt"), Local("b.txt"), Local("theirs.txt")}), SCC_I_RELOADFILE);
    EXPECT_TRUE(OutputHas("1 Preparing for getting file history items..."));
    // The options open on the last year.
    EXPECT_TRUE(RecordHas("dialog: History Options: 2023-07-02 2024-07-02"));
    EXPECT_TRUE(RecordHas("dialog: History of $/App/a.txt: 2 items"));
    const auto rows = RecordLines("row: ");
    ASSERT_EQ(rows.size(), 2U);
    // Newest first.
    EXPECT_NE(rows[0].find(" admin \"2024-03-01 10:00\""), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find(" admin \"2024-01-01 10:00\""), std::string::npos) << rows[1];
    // One history request, for the first file, over whole days.
    const auto requests = RequestLines(*server, 34);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_NE(requests[0].find("$/App/a.txt"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("2024-01-01T00:00:00"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("2024-06-30T23:59:59"), std::string::npos) << requests[0];
    // The older version is the local file now, and its status is asked for again.
    EXPECT_EQ(std::ifstream(Local("a.txt")).get(), 'o');
    EXPECT_EQ(QueryOne(Local("a.txt")), SCC_STATUS_CONTROLLED);
    EXPECT_EQ(Requests(*server, 53), 2U);

    // Closing the options cancels; no file at all is an error, not a read past the list, and
    // a missing list with a count is refused as a missing name is.
    Answers("close\n");
    EXPECT_EQ(History({Local("a.txt")}), SCC_I_OPERATIONCANCELED);
    EXPECT_EQ(Requests(*server, 34), 1U);
    EXPECT_EQ(History({}), SCC_E_FILENOTCONTROLLED);
    EXPECT_EQ(exports.history(context, nullptr, 3, nullptr, 0, nullptr), SCC_E_NONSPECIFICERROR);
    EXPECT_TRUE(OutputHas("1 The file name can not be empty"));
    Answers("ok\n");
    EXPECT_EQ(History({"/elsewhere/a.txt"}), SCC_E_FILENOTCONTROLLED);
    EXPECT_EQ(Requests(*server, 34), 1U);

    // Another IDE: the same get, and no reload asked for.
    void* second = InitializeContext("TestHost");
    std::swap(context, second);
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);
    fs::permissions(Local("a.txt"), fs::perms::owner_write, fs::perm_options::add);
    // The writable copy is in the way of the get; it is replaced on request.
    std::ofstream(Local("a.txt"), std::ios::trunc) << "edited\n";
    Answers("ok\nget 0\nreplace\n");
    EXPECT_EQ(History({Local("a.txt")}), SCC_OK);
    EXPECT_EQ(std::ifstream(Local("a.txt")).get(), 'a');
    std::swap(context, second);
    exports.uninitialize(second);
}

TEST_F(SccFileDetailsTest, PropertiesShowTheGeneralPageTheCheckOutsAndTheLinks) {
    ASSERT_NO_FATAL_FAILURE(Bind("TestHost"));
    EXPECT_EQ(exports.properties(context, nullptr, Local("theirs.txt").c_str()), SCC_OK);
    EXPECT_TRUE(OutputHas("1 Preparing for getting file properties..."));
    const auto record = Record();
    const auto at =
        std::find(record.begin(), record.end(), "dialog: Properties of $/App/theirs.txt");
    ASSERT_NE(at, record.end());
    const std::vector<std::string> shown(at, record.end());
    const std::vector<std::string> expected = {"dialog: Properties of $/App/theirs.txt",
                                               "page: General",
                                               "field: Name: $/App/theirs.txt",
                                               "field: Type: Text",
                                               "field: Local Size: ",
                                               "field: Local Date: ",
                                               "field: Version: 1",
                                               "field: Size: 7",
                                               "field: Date: 2024-02-01",
                                               "field: Comment: ",
                                               "page: Check Out Status",
                                               "field: Checked out: bob $/App",
                                               "page: Links",
                                               "field: Projects sharing theirs.txt: $/App"};
    EXPECT_EQ(shown, expected);

    // A local copy, nobody's check-out.
    std::ofstream(Local("b.txt")) << "beta, local\n";
    EXPECT_EQ(exports.properties(context, nullptr, Local("b.txt").c_str()), SCC_OK);
    EXPECT_TRUE(RecordHas("page: Not checked out."));
    EXPECT_TRUE(RecordHas("field: Local Size: 12"));

    // No name, or one that does not map: nothing is asked.
    const std::size_t asked = Requests(*server, 21);
    EXPECT_EQ(exports.properties(context, nullptr, ""), SCC_E_FILENOTCONTROLLED);
    EXPECT_EQ(exports.properties(context, nullptr, nullptr), SCC_E_FILENOTCONTROLLED);
    EXPECT_TRUE(OutputHas("1 The file name can not be empty"));
    EXPECT_EQ(exports.properties(context, nullptr, "/elsewhere/b.txt"), SCC_E_FILENOTCONTROLLED);
    EXPECT_EQ(Requests(*server, 21), asked);
}

TEST_F(SccFileDetailsTest, APropertiesRequestTheServerRefusesShowsNoSheet) {
    SetClock(kClock);
    server = StartServer(kFixture, {"status=22:1:No links today"}, "2024-07-01T00:00:00");
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load("TestHost"));
    ASSERT_EQ(Open("$/App", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);
    EXPECT_EQ(exports.properties(context, nullptr, Local("b.txt").c_str()), SCC_E_NONSPECIFICERROR);
    EXPECT_TRUE(OutputHas("1 No links today"));
    EXPECT_TRUE(RecordLines("dialog: Properties").empty());
}

}  // namespace
}  // namespace qst::test
