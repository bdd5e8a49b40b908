// The rules of the web-tool plug-in's windows: what the history windows and the property
// sheet enable, the connect dialog's port check, the options pages that reload before they
// save, the always-show flags of the option dialogs, the temporary files and the site's
// own login in Database Settings; and the windows' presses through the scripted answers
// against the test server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/net/CommentLimit.h"
#include "plugin/webtool/ConnectDialogs.h"
#include "plugin/webtool/ScriptedWebToolUi.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "plugin/webtool/WebToolWindowRules.h"
#include "tests/engine/ServerFixture.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

// The box a comment of this many bytes gets.
std::string CommentRefusalText(std::size_t bytes) {
    // The expected text is made from filler of the same length, so a match shows that the box
    // depends on the byte count and not on what the comment says.
    return CommentRefusal(std::string(bytes, 'c'));
}

// The server tests rely on these details: a.txt has two versions with different texts, so a get
// shows which version came back; gone.txt and old.txt exist but are deleted, ready to be
// recovered; Sub is a project without files.
constexpr char kFixture[] = R"({
  "users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": ["$/Site/Sub"],
    "files": {
      "$/Site/a.txt": {"versions": [{"text": "one\n", "date": "2024-02-02T08:00:00"},
                                    {"text": "two\n", "date": "2024-02-03T08:00:00"}]},
      "$/Site/gone.txt": "gone",
      "$/Site/old.txt": "old"},
    "deleted": ["$/Site/gone.txt", "$/Site/old.txt"]}}})";

// The action text follows from the label: an empty label gives a plain check-in row, while "Beta"
// gives "Labeled Beta".
CFileHistoryEntry Entry(int version, bool pinned = false, const std::string& label = "") {
    CFileHistoryEntry entry;
    entry.version = version;
    entry.user = "admin";
    entry.action = label.empty() ? "Checked in" : "Labeled " + label;
    entry.label = label;
    entry.pinned = pinned;
    return entry;
}

// A plug-in's windows answered from a file, with what they showed recorded.
class ScriptedWindows : public testing::Test {
protected:
    // The global hook gets a pointer to a member of this fixture, so TearDown must clear it before
    // the fixture is destroyed, or later windows would go through a dangling pointer.
    void SetUp() override { SetWebToolUi(&ui); }
    void TearDown() override { SetWebToolUi(nullptr); }
    // Replaces the whole script. The lines go to a side file first and the rename puts it in place
    // in one step, so a reader never meets half a script. The temporary stream closes at the end
    // of its statement, which flushes the text before the rename.
    void Answers(const std::string& lines) {
        const std::string next = seams / "next.txt";
        std::ofstream(next) << lines;
        fs::rename(next, seams / "answers.txt");
    }
    std::string Record() const { return ReadFile(seams / "record.txt"); }

    // Declared first, so it is built before the other members and outlives them. The tests save
    // settings and explorer state while it stands.
    test::CPrivateDataFolders privateFolders;
    TempDir seams;
    // Must stay below seams, because both paths are built from that folder when the members are
    // initialised.
    CScriptedWebToolUi ui{seams / "answers.txt", seams / "record.txt", nullptr};
};

// ---- Without a server ------------------------------------------------------------------------

// The yes/no dialogs by their numbers: the changed file's undo is the one whose Yes loses the
// user's work, so Enter there answers No; the unchanged file's Yes loses nothing.
TEST(QuestionDialogs, EachYesNoDialogKnowsItsQuestion) {
    EXPECT_EQ(QuestionOfYesNoDialog(kChangedFileDialogId), EngineQuestion::changedFile);
    EXPECT_EQ(QuestionOfYesNoDialog(kUnchangedFileDialogId), EngineQuestion::unchangedFile);
    EXPECT_EQ(DefaultChoiceOf(QuestionOfYesNoDialog(1062)), kAnswerNo);
    EXPECT_EQ(DefaultChoiceOf(QuestionOfYesNoDialog(1051)), kAnswerYes);
}

// Buttons depend on how many rows are selected and on the check-out state. The third flag, the
// difference, is the one that survives with two rows; the fourth, pinning, needs exactly one row
// of a file that is not checked out.
TEST(HistoryButtons, FileWindowTableAndACheckedOutFileNeverPins) {
    struct Row {
        std::size_t selected;
        bool checkedOut;
        HistoryButtons expected;
    };
    const Row rows[] = {
        {0, false, {false, false, false, false}}, {1, false, {true, true, true, true}},
        {1, true, {true, true, true, false}},     {2, false, {false, false, true, false}},
        {2, true, {false, false, true, false}},   {3, false, {false, false, false, false}},
    };
    for (const Row& row : rows) {
        // The == compares all the flags at once, so the streamed text names the table row that
        // failed.
        EXPECT_EQ(CFileHistoryRules::ButtonsFor(row.selected, row.checkedOut), row.expected)
            << row.selected << " selected, checked out " << row.checkedOut;
    }
}

// The second flag is Get. It needs an item path to fetch: the row with a path and version 2 has
// it, the row with version 3 but no path keeps just the first flag, and none or two rows enable
// nothing.
TEST(HistoryButtons, ProjectGetNeedsOneRowWithAnItemAtAVersion) {
    CQSTIDEShowLevel engine;
    CProjectHistoryWindowData data;
    data.serverPath = "$/Site";
    CProjectHistoryEntry file;
    file.itemPath = "$/Site/a.txt";
    file.version = 2;
    CProjectHistoryEntry unnamed;
    unnamed.version = 3;
    data.entries = {file, unnamed};
    const CProjectHistoryRules rules(engine, data);
    EXPECT_EQ(rules.Buttons({0}), (HistoryButtons{true, true, false, false}));
    EXPECT_EQ(rules.Buttons({1}), (HistoryButtons{true, false, false, false}));
    EXPECT_EQ(rules.Buttons({0, 1}), HistoryButtons{});
    EXPECT_EQ(rules.Buttons({}), HistoryButtons{});
}

TEST(HistoryRows, VersionCellIconsPinTextAndDetailsNavigation) {
    CQSTIDEShowLevel engine;
    CFileHistoryWindowData data;
    data.serverPath = "$/Site/a.txt";
    CFileHistoryEntry label = Entry(0, false, "Beta");
    // Marks a row that stands for a label and not for a version, which is why its version cell
    // comes out empty below instead of showing 0.
    label.noVersion = true;
    data.entries = {label, Entry(2, true), Entry(1)};
    const CFileHistoryRules rules(engine, data);
    EXPECT_EQ(rules.Caption(), "History of file $/Site/a.txt");
    EXPECT_EQ(rules.Heading(), "History: 3 items");
    EXPECT_EQ(rules.RowTexts(0)[0], "");
    EXPECT_EQ(rules.RowTexts(1)[0], "2");
    // Three cases in row order: the label row gets the label icon, the pinned version gets the
    // pin, and a plain version gets -1, which means no icon.
    EXPECT_EQ(rules.RowImage(0), kHistoryRowLabelled);
    EXPECT_EQ(rules.RowImage(1), kHistoryRowPinned);
    EXPECT_EQ(rules.RowImage(2), -1);
    // A file pinned at one of its versions offers UnPin.
    EXPECT_EQ(rules.PinButtonText(), "&UnPin");

    // The arguments are the row's index and the number of rows; the flags are previous and next. A
    // lone row has neither neighbour, index 0 of 3 has just a next one, and index 2 of 3 just a
    // previous one.
    EXPECT_EQ(DetailsButtonsFor(0, 1), DetailsButtons{});
    EXPECT_EQ(DetailsButtonsFor(0, 3), (DetailsButtons{false, true}));
    EXPECT_EQ(DetailsButtonsFor(1, 3), (DetailsButtons{true, true}));
    EXPECT_EQ(DetailsButtonsFor(2, 3), (DetailsButtons{true, false}));
}

TEST(HistoryOptions, FromIsAYearBeforeTo) {
    // The time is passed in, so the result does not depend on the day the test runs. The time of
    // day is kept at both ends: 10:20:30 on 1 March 2026 gives 10:20:30 on 1 March 2025.
    const platform::COleDateTime now(2026, 3, 1, 10, 20, 30);
    const CHistoryOptions options = InitialHistoryOptions(now, false);
    EXPECT_EQ(options.to, now);
    EXPECT_EQ(options.from, platform::COleDateTime(2025, 3, 1, 10, 20, 30));
}

// Add File takes a batch comment as long as a request carries (4096 bytes) whole; a longer
// one, counted in bytes, is refused whole with a box that says why, and the dialog stays open
// for the next try.
TEST_F(ScriptedWindows, AddFileTakesAWholeCommentOrRefusesItAndStaysOpen) {
    std::string euros;
    // Each euro sign is 3 bytes in UTF-8, so 1366 of them make 4098 bytes. That is over the limit
    // of 4096 although the character count is far below it, so a check that counted characters
    // would let it through.
    for (int i = 0; i < 1366; ++i) {
        euros += "\xE2\x82\xAC";
    }
    const std::string full(4096, 'c');
    // One run of the dialog reads three answers: 5000 bytes are refused, 4098 bytes are refused,
    // and exactly 4096 bytes are accepted. The word after the last comment ticks the keep box.
    Answers("ok " + std::string(5000, 'c') + "\nok " + euros + "\nok " + full + " keep\n");
    std::string comment = "before";
    int keep = 0;
    ASSERT_TRUE(ui.RunAddFileDialog(comment, keep, nullptr));
    EXPECT_EQ(comment, full);
    EXPECT_EQ(keep, 1);
    const std::string record = Record();
    EXPECT_NE(record.find("box: " + CommentRefusalText(5000)), std::string::npos) << record;
    EXPECT_NE(record.find("box: " + CommentRefusalText(4098)), std::string::npos) << record;

    // Refused and then cancelled: nothing is taken.
    Answers("ok " + std::string(4097, 'c') + "\ncancel\n");
    // Set to a known value first, so the check below shows that a refused comment of 4097 bytes,
    // one over the limit, never reaches the caller's string.
    comment = "kept";
    EXPECT_FALSE(ui.RunAddFileDialog(comment, keep, nullptr));
    EXPECT_EQ(comment, "kept");
}

TEST_F(ScriptedWindows, GetOptionsKeepTheNameUnderABrowsedFolderAndTheFlagFollowsTheBox) {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    settings.SetWritableFileAnswer(0);
    settings.SetEndOfLine(1);
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;

    // The last argument is the proposed target. Its file name, a.txt, is what browsing to another
    // folder keeps.
    CGetOptionsRules rules(true, "Getting $/Site/a.txt", "/work/site/a.txt");
    // A stored Cancel leaves the list without a selection; an unselected list asks.
    EXPECT_EQ(rules.Initial().writableIndex, -1);
    EXPECT_EQ(rules.Initial().endOfLineIndex, 1);
    // Blanks and the closing slash are cut before the name is added, so " /elsewhere/ " gives
    // "/elsewhere/a.txt". The root must still give "/a.txt" and not a doubled slash or a bare
    // name.
    EXPECT_EQ(rules.OnBrowse(" /elsewhere/ "), "/elsewhere/a.txt");
    EXPECT_EQ(rules.OnBrowse("/"), "/a.txt");

    // A precondition: the flag is shared by the whole process, so the rest of the test means
    // nothing unless it starts out set.
    ASSERT_TRUE(CGetOptionsRules::AlwaysShow());
    EXPECT_TRUE(CFileHistoryRules::GetNeedsOptions(false));
    CGetOptionsForm form = rules.Initial();
    form.to = "  /work/copy.txt/ ";
    // Ticking this box clears the always-show flag when OnOk runs. From then on the options are
    // needed just when the caller passes true, as the checks below show.
    form.shiftOnly = 1;
    rules.OnOk(form);
    EXPECT_EQ(rules.Result().to, "/work/copy.txt");
    // The list was left at index -1, and that missing choice is turned into asking the user, not
    // into the Cancel that was stored.
    EXPECT_EQ(rules.WritableAnswer(), Answer::ask);
    EXPECT_FALSE(CFileHistoryRules::GetNeedsOptions(false));
    EXPECT_TRUE(CFileHistoryRules::GetNeedsOptions(true));
    // The next dialog opens with its box checked; unchecking it brings the dialog back.
    CGetOptionsRules next(true, "Getting $/Site/a.txt", "/work/site/a.txt");
    EXPECT_EQ(next.Initial().shiftOnly, 1);
    form.shiftOnly = 0;
    // Pressing OK with the box unticked sets the shared flag again, which also leaves it as the
    // test found it.
    next.OnOk(form);
    EXPECT_TRUE(CFileHistoryRules::GetNeedsOptions(false));
}

TEST_F(ScriptedWindows, DifferenceDialogsShowOnlyWithTheirFlagOrShiftAndSaveTheirOptions) {
    // The order matters: the files pass clears the files' flag and leaves it cleared, and the last
    // check of the folders pass counts on that.
    for (const bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folders" : "files");
        CDifferenceRequest request;
        request.firstPath = "$/Site/a.txt";
        request.firstVersion = 2;
        request.secondPath = "/work/a.txt";
        // The rules work on the caller's request and not on a copy, so the checks read the results
        // of browsing and OK straight from it.
        CDifferenceDialogRules rules(nullptr, folders, request);
        EXPECT_TRUE(CDifferenceDialogRules::ShouldShow(folders, false));
        EXPECT_EQ(rules.InitialShiftOnly(), 0);
        // A side browsed drops the version chosen before.
        rules.OnBrowsed(true, "$/Site/b.txt/");
        EXPECT_EQ(request.firstVersion, 0);
        rules.SetOptions(1, 1, 0);
        // The stray blanks around the typed path are cut before it is put into the request.
        rules.OnOk("  $/Site/b.txt ", " /work/b.txt", 1, 1);
        EXPECT_EQ(request.firstPath, "$/Site/b.txt");
        EXPECT_EQ(request.secondPath, "/work/b.txt");
        EXPECT_FALSE(CDifferenceDialogRules::ShouldShow(folders, false));
        // Passing true shows the dialog even with its flag cleared, which leaves the user a way
        // back to it.
        EXPECT_TRUE(CDifferenceDialogRules::ShouldShow(folders, true));
        // The other kind's flag is its own: still set while only the files' one was cleared.
        EXPECT_EQ(CDifferenceDialogRules::ShouldShow(!folders, false), !folders);
    }
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    EXPECT_EQ(settings.GetIgnoreCase(), 1);
    EXPECT_EQ(settings.GetIgnoreEOL(), 1);
    EXPECT_EQ(settings.GetRecursive(), 1);
    // The root is the one project whose path keeps its slash, so a bare "$" is completed to "$/"
    // before browsing.
    EXPECT_EQ(CDifferenceDialogRules::ProjectForBrowse(" $ "), "$/");
    // Both flags were cleared above and belong to the process, not to this fixture, so they are
    // set again for the tests that run after this one.
    CQSTIDEShowLevel::SetAlwaysShowDifferenceDialogs(true, true);
}

TEST_F(ScriptedWindows, OptionsPagesReloadBeforeTheySaveAndTheProxyPageShowsStoredValues) {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    settings.SetProxyType(3);
    settings.SetProxyServer("stored-proxy");
    settings.SetProxyPort(3128);
    settings.SetProxyUser("pu");
    // The stored value and the list index are counted differently: 0 is Cancel in the store, while
    // index 0 in the list is Ask. Saving the untouched page below therefore writes 1.
    settings.SetCheckInUnchangedFiles(0);
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;

    COptionsPagesRules rules(nullptr);
    COptionsGeneralForm general = rules.LoadGeneral();
    // A stored Cancel shows as Ask.
    EXPECT_EQ(general.unchangedIndex, 0);
    EXPECT_EQ(rules.LoadProxy(), 3);
    // The type decides which stored values appear: type 0 shows nothing, type 1 shows server and
    // port but holds back the stored user "pu", and type 3 shows the user as well.
    EXPECT_EQ(rules.ShownProxyFields(0), ProxyTypeFields{});
    EXPECT_EQ(rules.ShownProxyFields(1), (ProxyTypeFields{"stored-proxy", "3128", "", ""}));
    EXPECT_EQ(rules.ShownProxyFields(3).user, "pu");
    // The external tools page is loaded before the other client saves, so the rules have now seen
    // a compare tool setting that is about to go out of date.
    rules.LoadExternal();

    // Another client changes options meanwhile.
    CClientSettings other;
    other = CClientSettings::Loaded();
    other.SetCompareTool("/opt/other-tool");
    other.SetIgnoreCase(1);
    EXPECT_EQ(other.SaveToRegistry(message), 1) << message;

    general.tempFolder = " /tmp/qst-temp ";
    // Saving has to read the store again first and then put in this page's own values. Writing
    // back what was loaded earlier would wipe out the other client's compare tool.
    rules.SaveGeneral(general);
    rules.SaveProxy(1, {"socks-host", "1080", "", ""});

    CClientSettings saved;
    saved = CClientSettings::Loaded();
    EXPECT_EQ(saved.GetCompareTool(), "/opt/other-tool");
    EXPECT_EQ(saved.GetTempDirectory(), "/tmp/qst-temp");
    // Ask, shown as index 0 and left alone, is stored as 1, so the earlier Cancel is gone after a
    // save.
    EXPECT_EQ(saved.GetCheckInUnchangedFiles(), 1);
    EXPECT_EQ(saved.GetProxyType(), 1);
    EXPECT_EQ(saved.GetProxyServer(), "socks-host");
    EXPECT_EQ(saved.GetProxyPort(), 1080U);
    EXPECT_EQ(saved.GetIgnoreCase(), 1);
    EXPECT_EQ(COptionsPagesRules::TempFolderOfBrowsed(" /data/temp/ "), "/data/temp");
}

TEST_F(ScriptedWindows, DeleteAllTemporaryFilesAsksAndEmptiesOnlyThePluginsOwnFolder) {
    TempDir shared;
    std::ofstream(shared / "someone-elses.txt") << "keep";
    CQSTIDEShowLevel engine;
    engine.SetTempFolder(shared.Path());
    ASSERT_FALSE(engine.GetTempFolder().empty());
    // The plug-in's folder is asked for and not assumed to be the one passed in: the file put in
    // the shared folder must survive the clean-up, while the one put here must go.
    const std::string own = engine.GetTempFolder();
    std::ofstream(own + "/ours.tmp") << "x";
    COptionsPagesRules rules(&engine);

    // The first press is answered No and must delete nothing; the second uses the same rules
    // object and is answered Yes.
    Answers("no\n");
    rules.OnDeleteTemporaryFiles();
    EXPECT_TRUE(fs::exists(own + "/ours.tmp"));
    Answers("yes\n");
    rules.OnDeleteTemporaryFiles();
    EXPECT_FALSE(fs::exists(own + "/ours.tmp"));
    // The folder itself stays and just its contents go, so later temporary files still have a
    // place.
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_TRUE(fs::exists(shared / "someone-elses.txt"));
    EXPECT_NE(Record().find("box: " + std::string(kTextDeleteTemporaryFilesAsk)),
              std::string::npos);
}

TEST_F(ScriptedWindows, ATemporaryFolderThatIsAFileIsGivenUpForThePluginsOwn) {
    TempDir parent;
    const std::string file = parent / "not-a-folder";
    std::ofstream(file) << "x";
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    // The path exists but is no directory, so a check for mere existence would wrongly accept it.
    settings.SetTempDirectory(file);
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    std::string folder;
    // The result is 1 although the configured folder failed, because another usable folder was
    // found and put into the argument. The user is told through a box, which the record shows.
    ASSERT_EQ(ValidateTempFolderByLevels(folder), 1);
    EXPECT_NE(folder, file);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_NE(Record().find("for temp files specified in options is not available"),
              std::string::npos);
}

TEST_F(ScriptedWindows, ATemporaryFolderThatCannotBeWrittenIsGivenUpForThePluginsOwn) {
    TempDir parent;
    const fs::path locked = parent / "locked";
    fs::create_directory(locked);
    // Read and execute rights without write: the folder exists and can be listed, so just a test
    // of writing can tell that it is unusable.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // A process with root rights can write in spite of the mode bits, and the case could not arise
    // there, so the test is skipped.
    if (access(locked.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that write anywhere";
    }
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    settings.SetTempDirectory(locked.string());
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    std::string folder;
    ASSERT_EQ(ValidateTempFolderByLevels(folder), 1);
    EXPECT_NE(folder, locked.string());
    EXPECT_NE(Record().find("for temp files specified in options is not available"),
              std::string::npos);
    fs::permissions(locked, fs::perms::owner_all);
}

// ---- Against the test server ---------------------------------------------------------------

class WindowsOnServer : public ScriptedWindows {
protected:
    void SetUp() override {
        // The scripted windows go in first, so that they are already in place while the connection
        // is made.
        ScriptedWindows::SetUp();
        server = test::StartFixtureServer(store, kFixture);
        // A failure here ends SetUp, and GoogleTest then leaves out the test body, so no test runs
        // on an engine that is not logged in.
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
        engine.SetCurrentUser("admin");
    }
    // Counts the requests of one code in the server's log. The comma after the number is needed:
    // without it, looking for code 1 would also match code 16.
    std::size_t Requests(int code) const {
        return server
            ->FindLogLines({"\"event\": \"request\"", "\"code\": " + std::to_string(code) + ","})
            .size();
    }

    // The order of the members matters, as they are destroyed from the bottom up: the engine goes
    // before the server it is connected to, and the server before the folder it stores its data
    // in.
    TempDir store;
    TempDir work;
    std::unique_ptr<test::TestServer> server;
    CQSTIDEShowLevel engine;
    std::string message;
};

TEST_F(WindowsOnServer, FileHistoryGetPinAndExportThroughTheScriptedWindow) {
    CFileHistoryWindowData data;
    data.serverPath = "$/Site/a.txt";
    data.localPath = work / "a.txt";
    bool filtered = false;
    bool cancelled = false;
    ASSERT_EQ(engine.RunGetFileHistory(
                  CFileHistoryQuery{.filePath = "$/Site/a.txt",
                                    .to = platform::COleDateTime::GetCurrentTime() + 1.0},
                  filtered, data.entries, cancelled, message),
              0)
        << message;
    ASSERT_EQ(data.entries.size(), 2U);
    CFileHistoryRules rules(engine, data);
    // Get opens its options dialog while this flag is set, and the second line of the script is
    // the answer to that dialog. Without it the answers would be out of step with the windows.
    CGetOptionsRules::SetAlwaysShow(true);
    const std::string copy = work / "copy.txt";
    // The script in order: get row 1 and name the target, pin row 1, press the same button again
    // to unpin it, try a difference with three rows, export to a good path, export into a folder
    // that was never made, and close.
    Answers("history get 1\nok to=" + copy +
            "\nhistory pin 1\nhistory pin 1\nhistory diff 0 1 2\n"
            "history export " +
            (work / "report.txt") + "\nhistory export " + (work / "gone/report.txt") + "\nclose\n");
    ui.ShowFileHistory(rules, nullptr);
    // Row 1 is the second row and holds the first version's text, so the rows run from newest to
    // oldest.
    EXPECT_EQ(ReadFile(copy), "one\n");
    EXPECT_EQ(Requests(16), 1U);
    EXPECT_EQ(Requests(17), 1U);
    // The second press undid the first, so the window ends unpinned, while the record holds both
    // captions the button had in between.
    EXPECT_FALSE(rules.Pinned());
    const std::string record = Record();
    EXPECT_NE(record.find("pin button: &UnPin"), std::string::npos);
    EXPECT_NE(record.find("pin button: &Pin"), std::string::npos);
    // Three rows enable nothing.
    EXPECT_NE(record.find("history: refused: diff"), std::string::npos);
    const std::string report = ReadFile(work / "report.txt");
    // The report has one line per row with tabs between the fields, and its lines end in CR LF
    // whatever the platform.
    EXPECT_NE(report.find("2\tadmin\t"), std::string::npos);
    EXPECT_NE(report.find("\r\n"), std::string::npos);
    // A report that cannot be written says so, naming the file.
    EXPECT_NE(record.find(" File: " + (work / "gone/report.txt")), std::string::npos) << record;
}

TEST_F(WindowsOnServer, DeletedItemsRecoveredThroughTheSheetLeaveThePage) {
    CItemPropertySheetData data;
    data.caption = "Properties of $/Site";
    data.isFolder = true;
    data.projectPath = "$/Site";
    // Filled in by hand to match the files the fixture marks as deleted, because recovering goes
    // to the real server.
    data.deletedItems = {{"gone.txt", 0}, {"old.txt", 0}};
    CItemPropertySheetRules rules(&engine, data);
    EXPECT_EQ(rules.PageIds(), (std::vector<unsigned>{6019, 6020}));
    EXPECT_FALSE(CItemPropertySheetRules::RecoverPurgeEnabled(0));
    // Names are matched without regard to case, so GONE.TXT recovers gone.txt. A name that is not
    // on the page leaves the list as it was.
    Answers("sheet recover GONE.TXT\nsheet purge nothere.txt\n");
    ui.ShowPropertySheet(rules, nullptr);
    ASSERT_EQ(rules.Data().deletedItems.size(), 1U);
    EXPECT_EQ(rules.Data().deletedItems[0].name, "old.txt");
    EXPECT_EQ(Requests(7), 1U);
}

TEST_F(WindowsOnServer, SelectSourceSafeProjectChecksNamesCreatesAndTellsANewName) {
    // The starting project is given with a closing slash, which is dropped so that it compares
    // equal to the paths in the tree.
    CSelectSourceSafeProjectRules rules(engine, "", "$/Site/Sub/", nullptr);
    EXPECT_EQ(rules.StartProject(), "$/Site/Sub");
    EXPECT_FALSE(CSelectSourceSafeProjectRules::CanCreate("  "));
    ASSERT_TRUE(rules.Refresh("$/Site", false));
    // The count is taken after the first load, so the next check shows that a second refresh of
    // the same project returns false and asks the server for nothing.
    const std::size_t trees = Requests(59);
    EXPECT_FALSE(rules.Refresh("$/Site", false));
    EXPECT_EQ(Requests(59), trees);
    // The selected project is the parent for the names that follow, so it is selected again before
    // a later step that needs $/Site.
    rules.OnSelect("$/Site");
    EXPECT_FALSE(rules.OnCreate("x.y"));
    // The two buttons check names differently: creating refuses "x.y" but takes "a;b", with its
    // blanks cut, while OK refuses "c;d".
    ASSERT_TRUE(rules.OnCreate(" a;b "));
    EXPECT_EQ(rules.m_currentPath, "$/Site/a;b");
    EXPECT_FALSE(rules.OnOk("c;d"));
    rules.OnSelect("$/Site");
    // OK with a name that is not in the tree creates nothing here: it sets the new-project mark
    // and leaves the path at the parent, $/Site.
    ASSERT_TRUE(rules.OnOk("Fresh"));
    EXPECT_EQ(rules.m_newProject, 1);
    EXPECT_EQ(rules.m_currentPath, "$/Site");
    rules.OnSelect("$/");
    // With no name typed the selected project itself is the choice, and the mark left by the
    // previous OK must go back to 0.
    ASSERT_TRUE(rules.OnOk(""));
    EXPECT_EQ(rules.m_newProject, 0);
    const std::string record = Record();
    EXPECT_NE(record.find(std::string("box: ") + kTextInvalidProjectCharacters), std::string::npos);
}

TEST_F(WindowsOnServer, FileSelectionSplitsAPathAndListsTheProjectsFiles) {
    std::string project;
    std::string name;
    // A file directly under the root keeps the slash in its project, "$/", while deeper projects
    // lose theirs, as in "$/Site/Sub".
    CSelectTreeRules::SplitFilePath("$/a.txt", project, name);
    EXPECT_EQ(project, "$/");
    EXPECT_EQ(name, "a.txt");
    CSelectTreeRules::SplitFilePath("$/Site/Sub/s.txt", project, name);
    EXPECT_EQ(project, "$/Site/Sub");
    // The reverse step adds no second slash after a project that already ends in one, and cuts the
    // blank before the name.
    EXPECT_EQ(CSelectTreeRules::FilePathOf("$/Site/", " a.txt"), "$/Site/a.txt");
    EXPECT_TRUE(CSelectTreeRules::FileOkEnabled(1));
    EXPECT_FALSE(CSelectTreeRules::FileOkEnabled(2));
    CSelectTreeRules rules(engine, nullptr);
    const std::vector<std::string> files = rules.FilesOf("$/Site");
    EXPECT_NE(std::find(files.begin(), files.end(), "a.txt"), files.end());
}

// ---- Connecting --------------------------------------------------------------------------

class ConnectRules : public ScriptedWindows {
protected:
    void SetUp() override {
        ScriptedWindows::SetUp();
        handler.SetEngine(&engine);
    }
    void TearDown() override {
        // The handler lets go of the engine while both still exist, and before the scripted
        // windows are taken away.
        handler.SetEngine(nullptr);
        ScriptedWindows::TearDown();
    }
    CQSTIDEShowLevel engine;
    CSCSHandler handler;
};

TEST(ConnectServerHistory, ATypedServerTakesThePortOfItsLastHistoryRowElseTheFirst) {
    // The server "twice" has two rows, and the later one wins: index 2 with port 1001. Row 0 is
    // the answer when nothing matches, including an empty name.
    const CConnectToServerRules::ServerList history = {
        {"newest", "1003"}, {"twice", "1002"}, {"twice", "1001"}};
    struct Case {
        const char* server;
        std::size_t row;
    };
    for (const Case c : {Case{"newest", 0}, Case{"twice", 2}, Case{"unknown", 0}, Case{"", 0},
                         Case{"Newest", 0}}) {
        EXPECT_EQ(CConnectToServerRules::PortRowFor(history, c.server), c.row) << c.server;
    }
    // An empty history also gives 0, so the result is no proof that such a row exists; a caller
    // must check the list before using it.
    EXPECT_EQ(CConnectToServerRules::PortRowFor({}, "newest"), 0U);
    EXPECT_TRUE(CConnectToServerRules::CanConnect("vss"));
    EXPECT_FALSE(CConnectToServerRules::CanConnect(""));
}

TEST_F(ConnectRules, APortOutsideOneTo65535IsRefusedBeforeAnyConnection) {
    CConnectToServerRules rules(handler, nullptr);
    // One case for each way to fail: just below the range, just above it, empty, too big for a
    // 32-bit number, and digits followed by a letter.
    for (const char* port : {"0", "65536", "", "99999999999", "12a"}) {
        ConnectForm form;
        form.server = "127.0.0.1";
        form.port = port;
        EXPECT_FALSE(rules.OnConnect(form)) << port;
    }
    const std::string refused = Record();
    std::size_t boxes = 0;
    // Counts how often the text occurs, moving on one character after each hit, so that a port
    // refused without a box would show up as a count below five.
    for (std::size_t at = refused.find(kTextWrongServerPort); at != std::string::npos;
         at = refused.find(kTextWrongServerPort, at + 1)) {
        ++boxes;
    }
    EXPECT_EQ(boxes, 5U);
    // 1 and 65535 (blanks around it trimmed) go on to connect: the failure is the
    // connection's, not the port check's.
    for (const char* port : {"1", " 65535 "}) {
        ConnectForm form;
        form.server = " 127.0.0.1 ";
        form.port = port;
        EXPECT_FALSE(rules.OnConnect(form));
    }
    // The record keeps growing during a test, so the part written before the good ports is cut off
    // and just the new part is searched.
    EXPECT_EQ(Record().substr(refused.size()).find(kTextWrongServerPort), std::string::npos);
}

TEST_F(ConnectRules, DatabaseSettingsShowOnlyThisSitesPasswordOrOneKeptForItsServer) {
    SCSConnectionInfo record;
    record.serverName = "host-a";
    record.serverPort = "8877";
    record.databaseAliases = {"One", "Two", "Three"};
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    state.m_lastUserName = "kim";
    state.m_rememberPassword = 1;
    // The remembered password belongs to host-b, while the site connects to host-a, so the form
    // may take the user name from this state but must leave the password empty.
    state.m_lastPassword = "another-sites-secret";
    state.m_lastLoginServer = "host-b:8877";
    EXPECT_EQ(state.Save(message), 1) << message;

    CDatabaseSettingsRules rules(handler, nullptr);
    // The rules keep the pointer and do not copy the record: the changes made to it below show up
    // without another call. The record must therefore outlive them.
    rules.SetConnectionInfo(&record);
    // The list runs in the reverse order of the aliases, and its first entry, "Three", is the one
    // the form starts with.
    EXPECT_EQ(rules.Databases(), (std::vector<std::string>{"Three", "Two", "One"}));
    CDatabaseForm form = rules.InitialForm();
    EXPECT_EQ(form.user, "kim");
    EXPECT_EQ(form.password, "");
    EXPECT_EQ(form.database, "Three");

    // A password kept for the site itself comes first, whatever server the remembered login
    // belongs to.
    record.rememberPassword = 1;
    record.password = "site-secret";
    EXPECT_EQ(rules.InitialForm().password, "site-secret");

    record.password.clear();
    // With the site's own password cleared, the remembered one is offered because the server and
    // port now match; the case of the host name does not count. The state is saved first, since
    // the form is filled from the store.
    state.m_lastLoginServer = "HOST-A:8877";
    EXPECT_EQ(state.Save(message), 1) << message;
    EXPECT_EQ(rules.InitialForm().password, "another-sites-secret");

    // Longer input is cut and not refused: 32 characters become 31 for the user name, and 16
    // become 15 for the password.
    EXPECT_EQ(CDatabaseSettingsRules::CutUserName(std::string(32, 'u')).size(), 31U);
    EXPECT_EQ(CDatabaseSettingsRules::CutPassword(std::string(16, 'p')).size(), 15U);
    // The missing project is what blocks OK here; the empty password does not. Browsing stays
    // possible without a project, so that the user can pick one.
    CDatabaseForm empty{"One", "", "kim", "", 0};
    EXPECT_FALSE(CDatabaseSettingsRules::CanPressOk(empty));
    EXPECT_TRUE(CDatabaseSettingsRules::CanBrowse(empty));
    empty.project = "$/";
    EXPECT_TRUE(CDatabaseSettingsRules::CanPressOk(empty));
}

}  // namespace
}  // namespace qst
