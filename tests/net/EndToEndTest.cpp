// The client library's main road against the test server, as an engine drives it: get the
// latest version of a project into an empty folder, add a file, check a file out, change
// it, check it in, and find the new version and its history on the server.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/net/ClientSession.h"
#include "client/net/ServerTreeWalk.h"
#include "tests/net/DriverTestHelpers.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using test::TempDir;
using test::TestServer;
using test::TestServerOptions;

constexpr char kFixture[] = R"({
  "databases": {"Main": {
    "projects": ["$/Proj/Sub"],
    "files": {
      "$/Proj/a.txt": {"versions": [
          {"text": "line 1\n", "date": "2024-01-10T00:00:00", "comment": "first"},
          {"text": "line 1\nline 2\n", "date": "2024-03-01T00:00:00", "comment": "second"}]},
      "$/Proj/Sub/b.txt": {"text": "bee\n", "date": "2024-02-01T00:00:00"}}}}})";

bool WriteText(const std::string& path, const std::string& text,
               std::ios::openmode mode = std::ios::trunc) {
    std::ofstream file(path, std::ios::binary | std::ios::out | mode);
    file << text;
    return static_cast<bool>(file);
}

// Gets the latest version of every file below the project into the folder, the way an
// engine does: the tree, the folders, then one get for all files.
void GetLatest(CQSTClientSession& session, const std::string& project, const std::string& root,
               std::vector<std::string>& localFiles) {
    bool cancelled = false;
    std::string message;
    CServerItemInfoArray tree;
    ASSERT_EQ(session.GetProjectTree(project, 100, 100, tree, cancelled, message), 0) << message;
    std::vector<CTreeLocalItem> below;
    ASSERT_EQ(CollectTreeLocalItems(tree, 0, project, root, below, message), 0) << message;
    CGetFileItemArray items;
    for (const CTreeLocalItem& item : below) {
        ASSERT_EQ(item.status, 0) << item.message;
        if (item.project) {
            ASSERT_EQ(CQSTClientSession::CreateLocalFolder(item.localPath), 0);
            continue;
        }
        CGetFileItem get;
        get.serverPath = item.serverPath;
        get.localPath = item.localPath;
        items.push_back(get);
    }
    ASSERT_EQ(CQSTClientSession::CreateLocalFolder(root), 0);
    ASSERT_EQ(session.GetFileWithProgress(items, 0, 0, cancelled, message), 0) << message;
    localFiles.clear();
    for (const CGetFileItem& item : items) {
        EXPECT_EQ(item.resultCode, 0) << item.serverPath << ": " << item.resultMessage;
        localFiles.push_back(item.localPath);
    }
}

TEST(EndToEnd, GetAddCheckOutChangeCheckInAndSeeTheNewVersion) {
    TempDir data;
    TestServerOptions options;
    options.dataPath = data.WriteFile("fixture.json", kFixture);
    options.extraArgs = {"--now", "2024-05-01T00:00:00"};
    TestServer server(options);
    test::RecordingSession session;
    ASSERT_EQ(test::ConnectAndLogin(session, server).status, 0);
    TempDir work;
    const std::string root = work / "proj";
    bool cancelled = false;
    std::string message;

    // Get latest into an empty folder.
    std::vector<std::string> files;
    GetLatest(session, "$/Proj", root, files);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(test::ReadFile(root + "/a.txt"), "line 1\nline 2\n");
    EXPECT_EQ(test::ReadFile(root + "/Sub/b.txt"), "bee\n");
    EXPECT_EQ(files.size(), 2U);

    // Add a new file.
    std::vector<CAddFileItem> added(1);
    added[0].serverPath = "$/Proj/Sub/c.txt";
    added[0].localPath = root + "/Sub/c.txt";
    ASSERT_TRUE(WriteText(added[0].localPath, "sea\n"));
    added[0].size = 4;
    bool done = false;
    ASSERT_EQ(session.AddFiles(added, "$/Proj/Sub", 0, done, cancelled, message), 0) << message;
    EXPECT_EQ(added[0].status, 0) << added[0].message;

    // Check out a.txt with its body, make it writable as an engine does, change it.
    const std::string aPath = root + "/a.txt";
    std::vector<CCheckOutFileItem> checkOut(1);
    checkOut[0].serverPath = "$/Proj/a.txt";
    checkOut[0].localPath = aPath;
    checkOut[0].getLocalCopy = 1;
    ASSERT_EQ(session.CheckOutFiles(checkOut, "editing", 0, 0, cancelled, message), 0) << message;
    ASSERT_EQ(checkOut[0].status, 0) << checkOut[0].message;
    EXPECT_EQ(checkOut[0].text1, "admin");
    ASSERT_TRUE(CQSTClientSession::SetLocalFileReadOnly(aPath, false));
    ASSERT_TRUE(WriteText(aPath, "line 3\n", std::ios::app));

    // Check it in.
    std::vector<CCheckInFileItem> checkIn(1);
    checkIn[0].serverPath = "$/Proj/a.txt";
    checkIn[0].localPath = aPath;
    checkIn[0].size = CQSTClientSession::GetLocalFileSize(aPath);
    ASSERT_EQ(session.CheckInFiles(checkIn, 0, 0, "third line", done, cancelled, message), 0)
        << message;
    ASSERT_EQ(checkIn[0].status, 0) << checkIn[0].message;
    EXPECT_EQ(checkIn[0].number1, 3) << "the new version";
    EXPECT_EQ(checkIn[0].text1, "") << "no longer checked out";

    // The history shows the new version on top.
    CFileHistoryEntryArray history;
    bool filtered = false;
    ASSERT_EQ(session.GetFileHistory("$/Proj/a.txt", filtered, history, cancelled, message, "",
                                     platform::COleDateTime(), platform::COleDateTime()),
              0)
        << message;
    ASSERT_GE(history.size(), 3U);
    EXPECT_EQ(history[0].version, 3);
    EXPECT_EQ(history[0].user, "admin");
    EXPECT_EQ(history[0].comment, "third line");
    EXPECT_EQ(history[1].version, 2);

    // A fresh folder gets the new version and the added file.
    const std::string again = work / "again";
    GetLatest(session, "$/Proj", again, files);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(test::ReadFile(again + "/a.txt"), "line 1\nline 2\nline 3\n");
    EXPECT_EQ(test::ReadFile(again + "/Sub/c.txt"), "sea\n");
    EXPECT_EQ(test::ReadFile(again + "/Sub/b.txt"), "bee\n");
    EXPECT_EQ(files.size(), 3U);
}

}  // namespace
}  // namespace qst
