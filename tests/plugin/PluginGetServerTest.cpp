// The plug-in engine's gets and differences end to end against the test server and its
// history: get latest of a project and of whole projects, one file at a version or a
// label, a project as of a date, a version and a label with the MSSCCPRJ.SCC files of its
// folders, and differences started in Seamwright (the argument recorder in its place).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/SccFile.h"
#include "client/foundation/StatusCodes.h"
#include "platform/RegistryStore.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/common/ToolSettings.h"
#include "tests/plugin/HeldToolFiles.h"
#include "tests/plugin/PluginEngineTestHelpers.h"
#include "tests/plugin/PluginServerTestHelpers.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::AskingGet;
using test::FileGet;
using test::IsReadOnly;
using test::TempDir;
using test::TestServer;

// The dates carry the expectations of the tests. a.txt has check-ins on 10 January, 10 March and
// 20 April, so 1 February selects a1, and Release 1 of 1 April falls between the second and third
// and selects a2. mine.txt is checked out by admin, $/Proj/Empty holds no file, and top.txt sits
// directly in the root. Moving a date can change which text a get is expected to write.
constexpr char kFixture[] = R"({
  "databases": {"Main": {
    "projects": [{"path": "$/Proj", "date": "2024-01-01T00:00:00"},
                 {"path": "$/Proj/Sub", "date": "2024-01-01T00:00:00"},
                 {"path": "$/Proj/Empty", "date": "2024-01-01T00:00:00"},
                 {"path": "$/Other", "date": "2024-01-01T00:00:00"}],
    "files": {
      "$/top.txt": {"text": "top\n", "date": "2024-01-02T00:00:00"},
      "$/Proj/a.txt": {"versions": [{"text": "a1\n", "date": "2024-01-10T00:00:00"},
                                    {"text": "a2\n", "date": "2024-03-10T00:00:00"},
                                    {"text": "a3\n", "date": "2024-04-20T00:00:00"}]},
      "$/Proj/App.csproj": {"text": "<Project/>\n", "date": "2024-01-05T00:00:00"},
      "$/Proj/mine.txt": {"versions": [{"text": "m1\n", "date": "2024-01-10T00:00:00"},
                                       {"text": "m2\n", "date": "2024-04-20T00:00:00"}],
                          "checkouts": [{"user": "admin", "version": 2}]},
      "$/Proj/Sub/s.txt": {"text": "s\n", "date": "2024-01-06T00:00:00"},
      "$/Proj/Sub/Tool.vbproj": {"text": "<Tool/>\n", "date": "2024-01-06T00:00:00"},
      "$/Other/o.txt": {"text": "o\n", "date": "2024-01-06T00:00:00"}},
    "labels": {"$/Proj": [{"label": "Release 1", "date": "2024-04-01T08:30:00"}]}}}})";

// GoogleTest builds a new fixture object for each test, so every test starts with its own server,
// engine and empty folders, and request counts begin at zero.
class PluginGetServer : public ::testing::Test {
protected:
    // The server has to exist before the login, which dereferences it. The macro leaves SetUp when
    // the login fails, so the temporary folder is not set on an engine that is not connected.
    void SetUp() override {
        server = test::StartFixtureServer(m_data, kFixture);
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
        engine.SetTempFolder(m_temp.Path());
        work = m_work.Path();
    }

    std::string Local(const std::string& name) const { return work + "/" + name; }
    // How often the client sent the request code.
    std::size_t Sent(int code) const {
        // The comma after the number closes it, so a search for code 7 cannot match a line with
        // code 70 or 71.
        return server
            ->FindLogLines({"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","})
            .size();
    }

    // Members are destroyed in reverse order of declaration: the engine goes first, then the
    // server, and the folders both of them used go last. Keep the folders above the other two.
    TempDir m_data;
    TempDir m_temp;
    TempDir m_work;
    std::string work;
    std::unique_ptr<TestServer> server;
    // Keeps an outcome's text and records where the checks read them; gives its status.
    int Keep(COperationResult outcome) {
        // Message and records are replaced by those of the latest outcome. Because the status is
        // returned, a call can stand inside ASSERT_EQ and the text streamed after it already
        // belongs to that call.
        return test::KeepIn(std::move(outcome), message, results);
    }
    // The same for a one-file get: its record, when it has one, goes to item.
    int KeepOne(COperationResult outcome, COperationResultItem& item) {
        // An outcome without records leaves item as it was, which the label test uses to show that
        // a failed get reports no file.
        return test::KeepOneIn(std::move(outcome), item, message, results);
    }

    test::CScriptedPluginEngine engine;
    COperationResultItemArray results;
    std::string message;
    bool cancelled = false;
};

// The engine has no scripted answers here, so any question about a writable copy would fail the
// test through Reply.
TEST_F(PluginGetServer, GetLatestOfAProjectFetchesItsFilesAndKeepsTheUsersOwnWritable) {
    ASSERT_EQ(
        Keep(engine.GetLatest(
            CProjectSelection{.projectPath = "$/Proj", .localFolder = work, .recursive = true},
            AskingGet())),
        kStatusSuccess)
        << message;
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a3\n");
    EXPECT_EQ(test::ReadFile(Local("Sub/s.txt")), "s\n");
    EXPECT_TRUE(IsReadOnly(Local("a.txt")));
    EXPECT_EQ(test::ReadFile(Local("mine.txt")), "m2\n");
    EXPECT_FALSE(IsReadOnly(Local("mine.txt"))) << "checked out by the user";
    for (const COperationResultItem& result : results) {
        EXPECT_EQ(result.status, 0) << result.itemName << ": " << result.message;
    }
    // A second run finds everything unchanged and fetches nothing.
    const std::size_t gets = Sent(38);
    results.clear();
    ASSERT_EQ(
        Keep(engine.GetLatest(
            CProjectSelection{.projectPath = "$/Proj", .localFolder = work, .recursive = true},
            AskingGet())),
        kStatusSuccess);
    // The count is compared with the one taken before the second run. mine.txt is still writable
    // on disk, but its content equals the server's, so it raises neither a question nor a fetch.
    EXPECT_EQ(Sent(38), gets);
}

TEST_F(PluginGetServer, GetProjectRecursiveMakesEveryFolderAndGetsInOneRun) {
    // The folder lies inside the work folder, beside the files of $/Proj. No project or file there
    // is called other, so the two trees do not collide.
    const std::string other = m_work / "other";
    ASSERT_EQ(Keep(engine.GetLatestOfProjects(CProjectFolders{.projectPaths = {"$/Proj", "$/Other"},
                                                              .localFolders = {work, other},
                                                              .recursive = true},
                                              AskingGet())),
              kStatusSuccess)
        << message;
    EXPECT_TRUE(fs::is_directory(Local("Empty"))) << "an empty sub-project gets its folder";
    EXPECT_EQ(test::ReadFile(Local("Sub/Tool.vbproj")), "<Tool/>\n");
    EXPECT_EQ(test::ReadFile(other + "/o.txt"), "o\n");
    // Five files come from $/Proj and its Sub, one from $/Other. The Empty project adds a folder
    // but no record, and $/top.txt belongs to neither project.
    EXPECT_EQ(results.size(), 6u);
    EXPECT_EQ(results.front().itemName, "$/Proj/Sub/s.txt") << "sub-projects' files first";
    // The files of both projects travel in a single request 38, not in one request per project or
    // per folder.
    EXPECT_EQ(Sent(38), 1u);

    // A folder that cannot be made ends the call before anything is fetched.
    std::ofstream(m_work / "blocked") << "a file";
    results.clear();
    EXPECT_EQ(Keep(engine.GetLatestOfProjects(CProjectFolders{.projectPaths = {"$/Other"},
                                                              .localFolders = {m_work / "blocked"},
                                                              .recursive = false},
                                              AskingGet())),
              kStatusCreateFolderFailed);
    // The folder name is taken by a plain file, so no directory can be made there, and the message
    // names the path that failed.
    EXPECT_EQ(message, "Error creating folder " + (m_work / "blocked"));
    EXPECT_EQ(Sent(38), 1u);
    // Keep has replaced the records with those of the failed call, so this shows that the call
    // ended before it made a record for o.txt.
    EXPECT_TRUE(results.empty());
}

TEST_F(PluginGetServer, OneFileAtAVersionOrALabel) {
    COperationResultItem result;
    ASSERT_EQ(KeepOne(engine.GetFileVersion(FileGet(
                          {.serverPath = "$/Proj/a.txt", .version = 1, .localPath = Local("a.txt")},
                          AskingGet())),
                      result),
              kStatusSuccess)
        << message;
    // Version 1 is asked for although the file has three, so the text shows that the number
    // reached the server.
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a1\n");
    EXPECT_EQ(result.itemName, "$/Proj/a.txt");
    EXPECT_TRUE(IsReadOnly(Local("a.txt")));

    // No version is given, so FileAt leaves it at 0 and the label alone has to select the second
    // version.
    ASSERT_EQ(KeepOne(engine.GetFileByLabel("Release 1", FileGet({.serverPath = "$/Proj/a.txt",
                                                                  .localPath = Local("a.txt")},
                                                                 AskingGet())),
                      result),
              kStatusSuccess)
        << message;
    // The copy from the step before is read-only and came from a get, so it is replaced without a
    // question. None is scripted, and one would fail the test.
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a2\n");

    // The root project joins without a second "/".
    ASSERT_EQ(KeepOne(engine.GetFileVersion(FileGet(
                          {.serverPath = "$/top.txt", .version = 0, .localPath = Local("top.txt")},
                          CGetOptions{.makeWritable = true,
                                      .writableFile = Answer::ask,
                                      .endOfLine = EndOfLine::mac,
                                      .fileTime = FileTimeMode::current,
                                      .mergeTool = {},
                                      .mergeArguments = {}})),
                      result),
              kStatusSuccess);
    EXPECT_EQ(result.itemName, "$/top.txt");
    EXPECT_EQ(test::ReadFile(Local("top.txt")), "top\n");

    // A label the file does not carry, and an overlong path, change nothing.
    result = {"as the caller set it", 5, "x"};
    EXPECT_NE(KeepOne(engine.GetFileByLabel("No such label", FileGet({.serverPath = "$/Proj/a.txt",
                                                                      .localPath = Local("a.txt")},
                                                                     AskingGet())),
                      result),
              kStatusSuccess);
    // All three fields still hold the values set before the call: the failed get returned no
    // record, so KeepOneIn did not assign one.
    EXPECT_EQ(result, (COperationResultItem{"as the caller set it", 5, "x"}));
    const std::size_t before = Sent(67);
    // The folder, one slash and the filler add up to exactly 260 characters: a folder of 20 gives
    // 20 + 1 + 239. The folder must stay shorter than 260, as the subtraction is unsigned and
    // would wrap to a huge length.
    const std::string overlong = work + "/" + std::string(260 - work.size() - 1, 'x');
    ASSERT_EQ(overlong.size(), 260u);
    EXPECT_EQ(KeepOne(engine.GetFileVersion(FileGet(
                          {.serverPath = "$/Proj/a.txt", .version = 0, .localPath = overlong},
                          AskingGet())),
                      result),
              kStatusLocalPathTooLong);
    // The length is checked before the file information is requested, so not even request 67 goes
    // out for the overlong path.
    EXPECT_EQ(Sent(67), before);
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a2\n");
}

// The gets run one after another in the same folder, and the request counts add up over the whole
// test. A step inserted in between shifts the numbers expected after it.
TEST_F(PluginGetServer, AProjectAsOfADateALabelAndAVersion) {
    const CProjectSelection wholeProject{
        .projectPath = "$/Proj", .localFolder = work, .recursive = true};
    // Later gets replace what the earlier ones wrote.
    CGetOptions replacing = AskingGet();
    // With yes, a writable copy that differs is replaced without asking. mine.txt stays writable
    // through the later gets, and an unscripted question would fail the test.
    replacing.writableFile = Answer::yes;
    // As of February: the first versions.
    ASSERT_EQ(Keep(engine.GetProjectAtDate(
                  wholeProject, platform::COleDateTime(2024, 2, 1, 0, 0, 0), AskingGet())),
              kStatusSuccess)
        << message;
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a1\n");
    // The date decides the content even for a file the user has checked out: the check-out is of
    // version 2, but February gives m1.
    EXPECT_EQ(test::ReadFile(Local("mine.txt")), "m1\n");
    EXPECT_TRUE(IsReadOnly(Local("a.txt")));
    EXPECT_FALSE(IsReadOnly(Local("mine.txt"))) << "the user's own check-out stays writable";
    EXPECT_EQ(test::ReadFile(Local("Sub/s.txt")), "s\n");
    EXPECT_TRUE(fs::is_directory(Local("Empty")));
    // Requests 71 and 62 each go out once for the whole project, sub-projects included, and not
    // once per file.
    EXPECT_EQ(Sent(71), 1u);
    EXPECT_EQ(Sent(62), 1u);

    // At the label: the second version of a.txt.
    results.clear();
    ASSERT_EQ(Keep(engine.GetProjectAtLabel(wholeProject, "Release 1", replacing)), kStatusSuccess)
        << message;
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a2\n");
    EXPECT_EQ(Sent(112), 1u);
    // A label get sends 112 and then lists the project with the same request 71 as the date get,
    // which raises that count from one to two.
    EXPECT_EQ(Sent(71), 2u);

    // An unknown label lists nothing.
    EXPECT_NE(Keep(engine.GetProjectAtLabel(wholeProject, "Nope", replacing)), kStatusSuccess);
    // The count stays at two: the unknown label ends the call before the project is listed.
    EXPECT_EQ(Sent(71), 2u);

    // By version (the project's latest): requests 70 and 61; a second run finds everything
    // equal and fetches nothing.
    int latest = 0;
    // The project's own version number is asked from the server, so the test does not depend on
    // how the fixture counts project versions.
    ASSERT_EQ(engine.QueryItemWord("$/Proj", latest, cancelled, message), 0) << message;
    results.clear();
    engine.ClearLines();
    ASSERT_EQ(Keep(engine.GetProjectAtVersion(wholeProject, latest, replacing)), kStatusSuccess)
        << message;
    EXPECT_EQ(Sent(70), 1u);
    // The project's last change (mine.txt added, dated January) predates a.txt's check-ins.
    EXPECT_EQ(test::ReadFile(Local("a.txt")), "a1\n");
    results.clear();
    engine.ClearLines();
    ASSERT_EQ(Keep(engine.GetProjectAtVersion(wholeProject, latest, replacing)), kStatusSuccess);
    // The count includes the first version get, so one means that the second run sent no 61 of its
    // own.
    EXPECT_EQ(Sent(61), 1u) << "nothing differed the second time";
    EXPECT_EQ(engine.Lines().back(), "1 Getting $/Proj... : Completed");
    EXPECT_FALSE(IsReadOnly(Local("mine.txt")));
}

TEST_F(PluginGetServer, EachFolderGetsAnSccFileWithOnlyItsOwnEntries) {
    // Sub already lists a project file of its own; that entry stays.
    fs::create_directories(Local("Sub"));
    // Binary mode keeps the carriage returns exactly as written here. The entry names Old.csproj,
    // which the server does not have, so it can survive only by being carried over from this file.
    std::ofstream(Local("Sub/MSSCCPRJ.SCC"), std::ios::binary)
        << "SCC = This is a Source Code Control file.\r\n\r\n[Old.csproj]\r\n"
           "SCC_Aux_Path = \"x:1:Main\"\r\nSCC_Project_Name = $/Proj/Sub\r\n";
    ASSERT_EQ(
        Keep(engine.GetProjectAtDate(
            CProjectSelection{.projectPath = "$/Proj", .localFolder = work, .recursive = true},
            platform::COleDateTime(2024, 2, 1, 0, 0, 0), AskingGet())),
        kStatusSuccess)
        << message;
    CSccFile top;
    top.SetPath(Local("MSSCCPRJ.SCC"));
    std::string text;
    ASSERT_EQ(top.Read(text), 1) << text;
    // Only App.csproj counts for this folder. a.txt and mine.txt are not project files, and
    // Tool.vbproj belongs in the file of Sub.
    ASSERT_EQ(top.GetEntries().size(), 1u);
    EXPECT_EQ(top.GetEntries()[0].section, "[App.csproj]");
    // A substring is enough here, so the test leaves open what else the project name holds around
    // the path.
    EXPECT_NE(top.GetEntries()[0].projectName.find("$/Proj"), std::string::npos);

    CSccFile sub;
    sub.SetPath(Local("Sub/MSSCCPRJ.SCC"));
    ASSERT_EQ(sub.Read(text), 1) << text;
    std::vector<std::string> sections;
    for (const CSccEntry& entry : sub.GetEntries()) {
        sections.push_back(entry.section);
    }
    // Sorting first keeps the test independent of the order in which old and new entries stand in
    // the file.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::string>{"[Old.csproj]", "[Tool.vbproj]"}));
    // A folder without a project file gets no MSSCCPRJ.SCC at all, not an empty one.
    EXPECT_FALSE(fs::exists(Local("Empty/MSSCCPRJ.SCC")));
}

// The recorder stands in for Seamwright in the install folder; a comparison is not waited
// for, so the test waits (bounded) for the record to appear.
class PluginDiffServer : public PluginGetServer {
protected:
    void SetUp() override {
        PluginGetServer::SetUp();
        const std::string program = m_install / "Seamwright";
        // The recorder is copied under the name of the tool, and the registry value below points
        // to this folder, so the lookup in GetExternalDiffToolPath finds the copy.
        fs::copy_file(QST_ARGV_RECORDER, program);
        std::string error;
        ASSERT_EQ(platform::CRegistryStore::ForHive(platform::RegistryHive::localMachine)
                      .SetValue(kInstallPathKey, kExplorerInstallPathValue,
                                platform::RegistryValue::Text(m_install.Path()), error),
                  0)
            << error;
        m_record = m_install / "record";
        setenv("QST_ARGV_RECORD", m_record.c_str(), 1);
        // The copies go when the tool ends: it reads them first.
        m_go = m_install.WriteFile("go", "");
        setenv("QST_ARGV_HOLD", m_go.c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the test process, not to the fixture. Left set, the variable
        // would reach tools started by later tests and name a file in a folder that is gone by
        // then.
        unsetenv("QST_ARGV_HOLD");
        PluginGetServer::TearDown();
    }

    // The arguments of the started tool, without the program itself.
    std::vector<std::string> WaitForRecord() {
        // At most 200 waits of 50 ms, about ten seconds. If no record appears, the list stays
        // empty and the caller's check of its size fails.
        for (int i = 0; i < 200 && !fs::exists(m_record); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::vector<std::string> words;
        std::ifstream in(m_record);
        // A line holding just two dashes ends the arguments, so whatever follows it in the record
        // is not taken for one.
        for (std::string line; std::getline(in, line) && line != "--";) {
            words.push_back(line);
        }
        if (!words.empty()) {
            words.erase(words.begin());
        }
        return words;
    }

    TempDir m_install;
    std::string m_record;
    std::string m_go;
};

TEST_F(PluginDiffServer, VersionsAreComparedLowerOnTheLeft) {
    std::string program;
    int isOwnTool = 0;
    GetExternalDiffToolPath(program, &isOwnTool);
    // This confirms that the registry entry of SetUp was used, before the test relies on the
    // argument form for that tool.
    ASSERT_EQ(isOwnTool, 1);
    ASSERT_EQ(Keep(engine.ShowVersionDifference(
                  {.firstPath = "$/Proj/a.txt",
                   .firstVersion = 3,
                   .secondPath = "$/Proj/a.txt",
                   .secondVersion = 1,
                   .endOfLine = EndOfLine::mac,
                   .tool = {.program = program, .argumentTemplate = BuildDiffToolArguments()}})),
              kStatusSuccess)
        << message;
    const std::vector<std::string> words = WaitForRecord();
    // One switch, two files, and two label switches each followed by its text make seven.
    ASSERT_EQ(words.size(), 7u);
    EXPECT_EQ(words[0], "-Diff");
    // The number in front is the version, the digit at the end tells which side of the request the
    // copy came from. Version 1 was given second, so its name ends in 2, yet it goes to the left.
    EXPECT_EQ(fs::path(words[1]).filename(), "Version_1_a.txt2");
    EXPECT_EQ(fs::path(words[2]).filename(), "Version_3_a.txt1");
    // The contents come through the hold file because the copies go when the tool ends. A path
    // that was not held reads as an empty string and fails the comparison.
    std::map<std::string, std::string> held = test::ReadHeldFiles(m_go);
    EXPECT_EQ(held[words[1]], "a1\n");
    EXPECT_EQ(held[words[2]], "a3\n");
    EXPECT_EQ(words[3], "-LeftLabel");
    EXPECT_EQ(words[4], "File : $/Proj/a.txt Version 1");
    EXPECT_EQ(words[5], "-RightLabel");
    EXPECT_EQ(words[6], "File : $/Proj/a.txt Version 3");
}

TEST_F(PluginDiffServer, ALocalFileAgainstTheLatestVersion) {
    const std::string local = Local("my a.txt");
    std::ofstream(local) << "changed\n";
    std::string program;
    GetExternalDiffToolPath(program);
    const CDifferenceTool diffTool{.program = program,
                                   .argumentTemplate = BuildDiffToolArguments()};
    ASSERT_EQ(Keep(engine.ShowFileDifference({.localFile = local,
                                              .serverPath = "$/Proj/a.txt",
                                              .endOfLine = EndOfLine::mac,
                                              .tool = diffTool})),
              kStatusSuccess)
        << message;
    const std::vector<std::string> words = WaitForRecord();
    ASSERT_EQ(words.size(), 7u);
    // The server's copy goes to the left and the local file to the right, so the first file
    // argument holds the latest text.
    EXPECT_EQ(test::ReadHeldFiles(m_go)[words[1]], "a3\n");
    EXPECT_EQ(words[2], local) << "a blank in the path stays inside its argument";
    // The latest version was asked for without a number, so the label carries none.
    EXPECT_EQ(words[4], "File : $/Proj/a.txt");
    EXPECT_EQ(words[6], "File : " + local);

    // Missing pieces are reported before anything is fetched or started.
    const std::size_t gets = Sent(38);
    EXPECT_EQ(Keep(engine.ShowFileDifference({.localFile = Local("none.txt"),
                                              .serverPath = "$/Proj/a.txt",
                                              .endOfLine = EndOfLine::mac,
                                              .tool = diffTool})),
              kStatusLocalFileMissing);
    EXPECT_EQ(message, "Local file \"" + Local("none.txt") + "\" not found");
    EXPECT_EQ(Keep(engine.ShowLocalDifference(
                  {.firstFile = local, .secondFile = Local("none.txt"), .tool = diffTool})),
              kStatusLocalFileMissing);
    EXPECT_EQ(message, "Local file \"" + Local("none.txt") + "\" not found");
    EXPECT_EQ(
        Keep(engine.ShowFileDifference({.localFile = local,
                                        .serverPath = "$/Proj/a.txt",
                                        .endOfLine = EndOfLine::mac,
                                        .tool = {.program = m_install / "nothing",
                                                 .argumentTemplate = BuildDiffToolArguments()}})),
        kStatusLocalFileMissing);
    // A missing tool has the same status as a missing local file, so the text is what tells the
    // two apart.
    EXPECT_EQ(message, "Diff tool " + (m_install / "nothing") + " not found");
    // The count was taken after the successful comparison, so it shows that none of the three
    // failing calls fetched a copy.
    EXPECT_EQ(Sent(38), gets);
}

}  // namespace
}  // namespace qst
