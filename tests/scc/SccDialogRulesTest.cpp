// The rules of the provider's windows that need no server (or only a server that is not
// there): the options sheet's indexes, proxy memory and temporary files, the project
// dialogs' names and folders, the share dialog's refusals and file list, the history
// window's rows, buttons and details, the change-password count and the add-in's command
// events. Messages go to a scripted interface whose record the tests read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "platform/Folders.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/IdeAddIn.h"
#include "plugin/scc/OptionsSheet.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/ScriptedSccUi.h"
#include "plugin/scc/ShareDialogs.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// The provider's interface answered from a file for the test's lifetime.
class ScriptedUiScope {
public:
    // Takes the answers as text, one per line, and writes them to a file the scripted interface
    // reads. The interface writes its own record beside that file, which is what Lines() looks at.
    // With no answers given, the record still shows what was displayed.
    explicit ScriptedUiScope(const std::string& answers = {})
        : m_answers(m_folder.WriteFile("answers.txt", answers)),
          m_ui(m_answers, m_folder / "record.txt") {
        // The provider gets a plain pointer to the member, so this object must outlive every
        // provider call made under it.
        SetSccUi(&m_ui);
    }
    // Runs before the members are destroyed, so the provider never holds a pointer to a dead
    // interface. It sets null, not the interface that was there before, so scopes must follow one
    // another and not nest.
    ~ScriptedUiScope() { SetSccUi(nullptr); }

    // Reads the record afresh on each call and returns everything logged so far, in order, with
    // the prefix cut off. Tests that look for one step's messages therefore compare the count
    // before and after it.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        std::ifstream file(m_folder / "record.txt");
        for (std::string line; std::getline(file, line);) {
            // A match counts only at position 0, so a prefix that turns up inside a message's text
            // is not taken for a new entry.
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line.substr(prefix.size()));
            }
        }
        return lines;
    }

private:
    // The declaration order matters: the folder must exist before the answers file is written and
    // the interface is built on both paths, and it is destroyed last.
    test::TempDir m_folder;
    std::string m_answers;
    CScriptedSccUi m_ui;
};

// A file that cannot be opened reads as an empty string, with no error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// ---- Options sheet ----------------------------------------------------------------------

TEST(OptionsSheetRules, StoredValuesMapToTheListsAndBack) {
    ScriptedUiScope ui;
    CClientSettings stored;
    std::string message;
    // Starting from the loaded settings keeps the values this test does not set as they were.
    stored = CClientSettings::Loaded();
    stored.SetWritableFileAnswer(7);
    stored.SetCheckInUnchangedFiles(3);
    stored.SetEndOfLine(1);
    stored.SetIdeFileStatusExpiredTime(5);
    stored.SetProxyType(2);
    stored.SetProxyServer("socks.example");
    stored.SetProxyPort(1080);
    stored.SetProxyUser("sam");
    stored.SetProxyPassword("proxy-secret-1");
    ASSERT_EQ(stored.SaveToRegistry(message), 1) << message;

    // Built only after the save above, so that the sheet's initial values come from the settings
    // just stored.
    CQSTSccProviderState state;
    const COptionsSheetRules rules(state);
    const OptionsValues& shown = rules.Initial();
    // A "Replace Writable" of 7 has no entry: the first one, "Ask", shows.
    EXPECT_EQ(shown.general.writableIndex, 0);
    // This setting counts from 1 and the list from 0, so a stored 3 shows as index 2. End of line
    // below is stored as the index itself: 1 stays 1.
    EXPECT_EQ(shown.general.unchangedIndex, 2);
    EXPECT_EQ(shown.general.endOfLineIndex, 1);
    EXPECT_EQ(shown.general.duration, "5");
    EXPECT_EQ(shown.proxyType, 2);
    EXPECT_EQ(shown.proxy, (ProxyTypeFields{"socks.example", "1080", "sam", "proxy-secret-1"}));
    EXPECT_TRUE(rules.DurationEnabled());
    EXPECT_EQ(COptionsSheetRules::HelpIdOfPage(0), 1009U);
    EXPECT_EQ(COptionsSheetRules::HelpIdOfPage(1), 1011U);
    EXPECT_EQ(COptionsSheetRules::HelpIdOfPage(2), 1012U);

    // OK with the pages as shown saves the entries' own values: 7 comes back as 1.
    COptionsSheetRules(state).OnOk(shown);
    // The settings are loaded again, so the checks see what OnOk stored and not what a live object
    // still holds.
    CClientSettings saved;
    saved = CClientSettings::Loaded();
    EXPECT_EQ(saved.GetWritableFileAnswer(), 1);
    EXPECT_EQ(saved.GetCheckInUnchangedFiles(), 3);
    EXPECT_EQ(saved.GetEndOfLine(), 1);
    EXPECT_EQ(saved.GetProxyType(), 2);
    EXPECT_EQ(saved.GetProxyPassword(), "proxy-secret-1");
    // The proxy password is kept enciphered, never as typed.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(platform::AppDataFolder())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadAll(entry.path()).find("proxy-secret-1"), std::string::npos)
                << entry.path();
        }
    }

    // None saves the type with empty proxy values, whatever the fields held.
    OptionsValues none = shown;
    // The copy still carries the server, port, user and password of the sheet shown above; only
    // the type changes, which is what shows that None clears them.
    none.proxyType = 0;
    // Index 3 is saved as 4, the same shift by one as in the unchanged-files list.
    none.general.writableIndex = 3;
    none.general.duration = "12";
    COptionsSheetRules(state).OnOk(none);
    saved = CClientSettings::Loaded();
    EXPECT_EQ(saved.GetWritableFileAnswer(), 4);
    EXPECT_EQ(saved.GetIdeFileStatusExpiredTime(), 12U);
    EXPECT_EQ(saved.GetProxyType(), 0);
    EXPECT_EQ(saved.GetProxyServer(), "");
    EXPECT_EQ(saved.GetProxyUser(), "");
    EXPECT_EQ(saved.GetProxyPassword(), "");
    EXPECT_EQ(saved.GetProxyPort(), 0U);

    // Under the Visual Studio add-in statuses never expire by age: no duration to set.
    CIdeAddIn::OnConnection(1);
    EXPECT_FALSE(COptionsSheetRules(state).DurationEnabled());
    // The connection is kept in state shared by the whole process, not in this test's objects;
    // left connected, it would switch off the duration for later tests too.
    CIdeAddIn::OnDisconnection();
}

TEST(OptionsSheetRules, AFolderTheCheckReplacesIsNotKept) {
    ScriptedUiScope ui;
    test::TempDir temp;
    CQSTSccProviderState state;
    OptionsValues values = COptionsSheetRules(state).Initial();
    // The blanks around the path are trimmed before the folder is checked and saved, so the bare
    // path is expected below.
    values.general.tempFolder = "  " + temp.Path() + "  ";
    COptionsSheetRules(state).OnOk(values);
    CClientSettings saved;
    std::string message;
    saved = CClientSettings::Loaded();
    EXPECT_EQ(saved.GetTempDirectory(), temp.Path());
    EXPECT_EQ(state.m_tempFolder, temp.Path());
    // The engine does not work in the chosen folder itself but in one of its own below it; the
    // added slash makes sure of a real subfolder and not of a name that merely begins the same.
    EXPECT_EQ(state.m_engine.GetTempFolder().rfind(temp.Path() + "/", 0), 0U);

    // A relative folder cannot be used; the fall-back is, and the setting is emptied.
    values.general.tempFolder = "relative/tmp";
    // The same state object is used again, so the folder accepted before is still set and must be
    // seen to be given up.
    COptionsSheetRules(state).OnOk(values);
    saved = CClientSettings::Loaded();
    EXPECT_EQ(saved.GetTempDirectory(), "");
    EXPECT_NE(state.m_tempFolder, temp.Path());
}

TEST(OptionsSheetRules, DeletingTemporaryFilesTouchesOnlyTheProvidersOwnFolder) {
    test::TempDir base;
    CQSTSccProviderState state;
    state.m_engine.SetTempFolder(base.Path());
    state.m_tempFolder = base.Path();
    const std::string own = state.m_engine.GetTempFolder();
    // Must stop the test here: with an empty name the paths below would become "/sub" and
    // "/diff.txt", at the root of the file system.
    ASSERT_FALSE(own.empty());
    // A nested folder with a file in it makes sure the deletion goes below the top level.
    std::filesystem::create_directories(own + "/sub");
    std::ofstream(own + "/sub/copy.txt") << "x";
    std::ofstream(own + "/diff.txt") << "x";
    // Another program's file in the same (shared) temporary folder.
    std::ofstream(base / "someone-elses.txt") << "keep";

    {
        // The inner scope ends before the next interface is set; otherwise its destructor would
        // clear the second one.
        ScriptedUiScope ui("no\n");
        COptionsSheetRules(state).OnDeleteTemporaryFiles();
        EXPECT_EQ(ui.Lines("box: "), (std::vector<std::string>{kTextDeleteTemporaryFilesQuestion}));
        EXPECT_TRUE(std::filesystem::exists(own + "/diff.txt"));
    }
    ScriptedUiScope ui("yes\n");
    COptionsSheetRules(state).OnDeleteTemporaryFiles();
    // The folder itself stays and only its contents go, so the engine can go on using the path.
    EXPECT_TRUE(std::filesystem::is_directory(own));
    EXPECT_TRUE(std::filesystem::is_empty(own));
    EXPECT_TRUE(std::filesystem::exists(base / "someone-elses.txt"));
}

// ---- Project dialogs ------------------------------------------------------------------

TEST(ProjectDialogRules, NamesAndFoldersAreNormalisedBeforeUse) {
    ScriptedUiScope ui;
    CQSTSccEngine engine;
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    // Filling the cache by hand gives the dialogs a project tree of $/App and $/App/Web without
    // any server.
    cache.AddProject("$/", "App");
    cache.AddProject("$/App", "Web");
    // Only $/App has a working folder of its own; Web's is worked out from it, as /work/app plus
    // /Web, in the checks below.
    cache.SetWorkingFolder("$/App", "/work/app");

    EXPECT_FALSE(CAddToServerProjectRules::CreateEnabled("   "));
    EXPECT_TRUE(CAddToServerProjectRules::CreateEnabled(" x "));
    struct Case {
        const char* path;
        const char* name;
        bool ends;
        const char* usedName;
        int created;
    };
    for (const Case& c : {
             // An empty name takes the selected project itself.
             Case{"$/App", "", true, "", 0},
             Case{"$/App", "   ", true, "", 0},
             // A leading "$" is dropped; Web exists, so nothing is created.
             Case{"$/App", " $Web ", true, "Web", 0},
             // A refused name keeps the dialog open.
             Case{"$/App", "a:b", false, "", 0},
             Case{"$/App", ".hidden", false, "", 0},
         }) {
        // Each case gets new rules, so that a name or path accepted in one cannot satisfy the
        // checks of the next.
        CAddToServerProjectRules rules(engine, "proposed", nullptr);
        EXPECT_EQ(rules.OnOk(c.path, c.name), c.ends) << c.name;
        // A refused name leaves the dialog open with no result to use, so the result fields are
        // read only when it ends.
        if (c.ends) {
            EXPECT_EQ(rules.m_name, c.usedName) << c.name;
            EXPECT_EQ(rules.m_created, c.created) << c.name;
            EXPECT_EQ(rules.m_projectPath, c.path) << c.name;
        }
    }
    // The record covers the whole loop: one box each for "a:b" and ".hidden", none for the three
    // accepted names.
    EXPECT_EQ(ui.Lines("box: ").size(), 2U);
    EXPECT_TRUE(ui.Lines("dialog: ").empty());

    // Get Project to Local: the project's working folder follows the selection only when
    // the folder may change; a folder that is no absolute path is refused with a message.
    CGetProjectToLocalRules free("/proposed", true);
    EXPECT_EQ(free.FolderForProject(cache, "$/App", "/typed"), "/work/app");
    EXPECT_EQ(free.FolderForProject(cache, "$/App/Web", "/typed"), "/work/app/Web");
    CGetProjectToLocalRules fixed("/proposed", false);
    EXPECT_EQ(fixed.FolderForProject(cache, "$/App", "/proposed"), "/proposed");
    EXPECT_FALSE(CGetProjectToLocalRules::OkEnabled(" "));
    EXPECT_FALSE(free.OnOk("$/App", "work/app"));
    EXPECT_EQ(ui.Lines("box: ").back(), kTextFolderNotFullPath);
    // Trailing slashes are dropped from both values, however many: "/work/app//" becomes
    // "/work/app" and "$/App/" becomes "$/App".
    EXPECT_TRUE(free.OnOk("$/App/", "/work/app//"));
    EXPECT_EQ(free.m_folder, "/work/app");
    EXPECT_EQ(free.m_projectPath, "$/App");
}

// ---- Share -----------------------------------------------------------------------------

TEST(ShareDialogRules, RecursiveSharesUnderTheirOwnDescendantsAreRefusedFirst) {
    ScriptedUiScope ui;
    CQSTSccEngine engine;
    struct Case {
        const char* target;
        const char* browsed;
        bool recursive;
        bool refused;
    };
    for (const Case& c : {
             // The cases that follow cover the target itself, its parent and its parent in another
             // case: the comparison ignores case, and a project counts as lying under itself.
             Case{"$/App/Web", "$/", true, true},
             Case{"$/App/Web", "$/App/Web", true, true},
             Case{"$/App/Web", "$/App", true, true},
             Case{"$/App/Web", "$/app", true, true},
             // A sibling whose name begins the same is no ancestor.
             Case{"$/AppWeb/x", "$/App", true, false},
             // Without recursion the server judges the share.
             Case{"$/App/Web", "$/App", false, false},
         }) {
        CShareDialogRules rules(engine, c.target);
        rules.OnBrowse(c.browsed);
        // The record grows across the cases, so a refusal is recognised by a new box and not by
        // any box.
        const std::size_t before = ui.Lines("box: ").size();
        // The result is false in every case, because the engine has no server to share with. Only
        // the text of the last box tells the early refusal from a failed request.
        EXPECT_FALSE(rules.OnShareProject("Copy", "", c.recursive, false, {}));
        const std::vector<std::string> boxes = ui.Lines("box: ");
        const bool refusedFirst =
            boxes.size() > before && boxes.back() == kTextShareUnderDescendant;
        EXPECT_EQ(refusedFirst, c.refused) << c.target << " " << c.browsed;
        EXPECT_TRUE(rules.SharedProjects().empty());
    }
    EXPECT_EQ(CShareDialogRules(engine, "$/T").Caption(), "Share With $/T");
    CShareDialogRules root(engine, "$/T");
    root.OnBrowse("$/");
    // The root has no last part to offer as a name, so its whole path is proposed; $/A/Lib below
    // gives just "Lib".
    EXPECT_EQ(root.ProposedProjectName(), "$/");
    root.OnBrowse("$/A/Lib");
    EXPECT_EQ(root.ProposedProjectName(), "Lib");
}

TEST(ShareDialogRules, TheFileListLeavesOutWhatTheTargetHolds) {
    ScriptedUiScope ui;
    CQSTSccEngine engine;
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    cache.AddProject("$/", "Lib");
    cache.AddProject("$/", "App");
    for (const char* name : {"a.cpp", "b.h", "Read.me", "SHARED.cpp"}) {
        cache.AddItem("$/Lib", name);
    }
    // Differs from Lib's "SHARED.cpp" only in case, yet that file must be missing from the lists
    // below: names are matched without regard to case.
    cache.AddItem("$/App", "shared.cpp");
    // Both projects are marked as loaded because there is no server to read them from; the lists
    // can come only from the cache.
    cache.SetProjectTreeLoaded("$/Lib");
    cache.SetProjectTreeLoaded("$/App");
    CShareDialogRules rules(engine, "$/App");
    rules.OnOpen();
    rules.OnBrowse("$/Lib");
    const auto names = [](const std::vector<CShareDialogRules::FileRow>& rows) {
        std::vector<std::string> list;
        for (const auto& row : rows) {
            list.push_back(row.name);
        }
        return list;
    };
    EXPECT_EQ(names(rules.FileRows("All Files (*.*)", {})),
              (std::vector<std::string>{"a.cpp", "b.h", "Read.me"}));
    // The patterns in the filter's parentheses decide, each tried in turn: "*.cpp" keeps a.cpp,
    // "*.h" keeps b.h, and Read.me matches neither.
    EXPECT_EQ(names(rules.FileRows("Sources (*.cpp;*.h)", {})),
              (std::vector<std::string>{"a.cpp", "b.h"}));
}

// The name dialog of a project share takes a comment as long as the share request carries
// (4096 bytes) whole, and refuses a longer one whole, counted in bytes: the dialog stays open.
TEST(ShareDialogRules, TheNewNameDialogTakesAWholeCommentOrNone) {
    ScriptedUiScope ui;
    std::string euros;
    // 1366 characters of 3 bytes make 4098 bytes, just over the limit; dropping one leaves 4095.
    // Both counts of characters are far below 4096, so a limit counted in characters would wrongly
    // accept the longer text.
    for (int i = 0; i < 1366; ++i) {
        euros += "\xE2\x82\xAC";
    }
    struct Case {
        const char* what;
        std::string comment;
        bool accepted;
    };
    for (const Case& c : {
             Case{"4096 bytes", std::string(4096, 'c'), true},
             Case{"1365 three-byte characters, 4095 bytes", euros.substr(3), true},
             Case{"4097 bytes", std::string(4097, 'c'), false},
             Case{"1366 three-byte characters, 4098 bytes", euros, false},
         }) {
        CShareNewNameRules rules("Lib");
        const std::size_t before = ui.Lines("box: ").size();
        EXPECT_EQ(rules.OnOk("Lib", c.comment, false), c.accepted) << c.what;
        const std::vector<std::string> boxes = ui.Lines("box: ");
        if (c.accepted) {
            EXPECT_EQ(rules.m_comment, c.comment) << c.what;
            EXPECT_EQ(boxes.size(), before) << c.what;
        } else {
            // The comment is not cut to fit: after a refusal nothing of it has been taken over.
            EXPECT_EQ(rules.m_comment, "") << c.what;
            // An assertion that stops the test, since the next check reads the last box and needs
            // one to be there.
            ASSERT_EQ(boxes.size(), before + 1) << c.what;
            EXPECT_NE(boxes.back().find(std::to_string(c.comment.size()) + " bytes"),
                      std::string::npos)
                << boxes.back();
        }
    }
}

// ---- History ---------------------------------------------------------------------------

CFileHistoryEntryArray SampleHistory() {
    using platform::COleDateTime;
    // Five entries, newest first, the order the row and detail indexes rely on. After the action
    // come the label, the comment, the label's comment, the pinned flag and the flag that marks a
    // label.
    CFileHistoryEntryArray entries(5);
    entries[0] = {3,     "ann", COleDateTime(2024, 7, 2, 9, 5, 0), "Labeled", "v3", "", "",
                  false, true};
    entries[1] = {3,     "bob", COleDateTime(2024, 7, 1, 17, 0, 0), "Checked in", "", "fix", "",
                  false, false};
    entries[2] = {2,    "ann", COleDateTime(2024, 6, 30, 8, 0, 0), "Checked in", "", "", "",
                  true, false};
    // A label stored with version 0, so the details can show a version for it only by looking at
    // the older entry after it.
    entries[3] = {0,     "ann", COleDateTime(2024, 6, 29, 8, 0, 0), "Labeled", "beta", "", "n",
                  false, true};
    entries[4] = {1,     "ann", COleDateTime(2024, 6, 28, 8, 0, 0), "Created", "", "", "",
                  false, false};
    return entries;
}

TEST(FileHistoryRules, RowsImagesButtonsAndDetails) {
    CQSTSccEngine engine;
    CSccFileHistoryRules rules(engine, "/work/a.txt", "$/App/a.txt", SampleHistory(), false);
    EXPECT_EQ(rules.Caption(), "History of $/App/a.txt");
    EXPECT_EQ(rules.LabelText(), "History: 5 items");
    // A pinned entry makes the file pinned.
    EXPECT_TRUE(rules.Pinned());
    EXPECT_EQ(rules.PinButtonText(), "&Unpin");
    // A label's row leaves the version column blank although the entry holds 3, and its name "v3"
    // is not shown in the list either.
    EXPECT_EQ(rules.RowTexts(0),
              (std::vector<std::string>{"", "ann", "2024-07-02 09:05", "Labeled", ""}));
    EXPECT_EQ(rules.RowTexts(1),
              (std::vector<std::string>{"3", "bob", "2024-07-01 17:00", "Checked in", "fix"}));
    // A row past the end gives an empty list instead of reading beyond the entries.
    EXPECT_TRUE(rules.RowTexts(9).empty());
    // Labels (rows 0 and 3) have image 1, the pinned entry (row 2) image 0 and the others image 2.
    // The flag passed to RowImage makes no difference for these entries.
    const std::vector<int> first = {1, 2, 0, 1, 2};
    const std::vector<int> byAction = {1, 2, 0, 1, 2};
    for (std::size_t row = 0; row < 5; ++row) {
        EXPECT_EQ(rules.RowImage(row, false), first[row]) << row;
        EXPECT_EQ(rules.RowImage(row, true), byAction[row]) << row;
    }

    struct ButtonCase {
        std::size_t selected;
        HistoryButtonState state;
    };
    for (const ButtonCase c : {ButtonCase{0, {false, false, false, false, false}},
                               ButtonCase{1, {true, true, true, true, true}},
                               ButtonCase{2, {true, false, false, false, false}},
                               ButtonCase{3, {false, false, false, false, false}}}) {
        // The state depends only on how many rows are selected: one enables every button, two only
        // the first, and none or three disable them all.
        EXPECT_EQ(CSccFileHistoryRules::ButtonStateFor(c.selected), c.state) << c.selected;
    }

    // A label has no version of its own: the next older entry's shows.
    const CFileHistoryEntryArray entries = SampleHistory();
    CFileDetailsRules details(entries, 0, "$/App/a.txt");
    EXPECT_EQ(details.Current().version, "3");
    EXPECT_EQ(details.Current().label, "v3");
    // Next moves to newer entries, towards index 0, and Previous to older ones. The window opens
    // at index 0 here, so only Previous is possible.
    EXPECT_FALSE(details.NextEnabled());
    EXPECT_TRUE(details.PreviousEnabled());
    details.OnPrevious();
    details.OnPrevious();
    details.OnPrevious();
    EXPECT_EQ(details.Index(), 3U);
    // Entry 3 is the label stored with version 0; the next older entry that is no label is entry
    // 4, whose version is 1.
    EXPECT_EQ(details.Current().version, "1");
    EXPECT_EQ(details.Current().labelComment, "n");
    details.OnPrevious();
    EXPECT_FALSE(details.PreviousEnabled());
    // A step past the oldest entry is ignored: the index stays at 4, and one step back gives 3.
    details.OnPrevious();
    EXPECT_EQ(details.Index(), 4U);
    details.OnNext();
    EXPECT_EQ(details.Index(), 3U);

    const CFileHistoryEntryArray one(entries.begin() + 1, entries.begin() + 2);
    CFileDetailsRules single(one, 0, "x");
    EXPECT_FALSE(single.NextEnabled());
    EXPECT_FALSE(single.PreviousEnabled());
    // Labels only: the last entry's version.
    const CFileHistoryEntryArray labels = {entries[0], entries[3]};
    // The search from entry 0 meets only another label, so it ends at the last entry and shows its
    // stored 0, not the 3 of the entry displayed.
    EXPECT_EQ(CFileDetailsRules(labels, 0, "x").Current().version, "0");
}

TEST(FileHistoryRules, TheNextWindowOpensWhereTheLastOneClosed) {
    // The placement outlives the rules objects, so it is cleared before the default is checked and
    // again at the end, to leave nothing for other tests.
    CSccFileHistoryRules::ForgetPlacement();
    // With nothing remembered the window takes 60 percent of the screen and is centred: 600 of
    // 1000 wide leaves 400, so 200 on the left; 480 of 800 high leaves 320, so 160 above.
    EXPECT_EQ(CSccFileHistoryRules::InitialPlacement(1000, 800),
              (HistoryPlacement{200, 160, 600, 480, false}));
    CSccFileHistoryRules::RememberPlacement({10, 20, 300, 200, true});
    EXPECT_EQ(CSccFileHistoryRules::InitialPlacement(1000, 800),
              (HistoryPlacement{10, 20, 300, 200, true}));
    CSccFileHistoryRules::ForgetPlacement();
}

TEST(FileHistoryRules, TheListExportsAsShown) {
    CQSTSccEngine engine;
    CSccFileHistoryRules rules(engine, "/work/a.txt", "$/App/a.txt", SampleHistory(), false);
    test::TempDir folder;
    std::string message;
    ASSERT_TRUE(rules.OnExport(folder / "QSTVReport.txt", message)) << message;
    const std::string text = ReadAll(folder / "QSTVReport.txt");
    // Each of the five columns is followed by a tab, the last one too. The first row is a label
    // without version or comment, hence the tab at the start and the two at the end.
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "\tann\t2024-07-02 09:05\tLabeled\t\t\r\n");
    // One line for each of the five entries, so no heading line is written.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    // The export does not create a missing folder; it reports failure.
    EXPECT_FALSE(rules.OnExport(folder / "missing/x.txt", message));
}

TEST(FileProperties, PagesHelpAndCheckOutDetails) {
    EXPECT_EQ(CSccFilePropertySheet::HelpIdOfPage(0), 1018U);
    EXPECT_EQ(CSccFilePropertySheet::HelpIdOfPage(1), 1017U);
    EXPECT_EQ(CSccFilePropertySheet::HelpIdOfPage(2), 1020U);
    // Two dialogs with different help numbers can lead to the same topic.
    EXPECT_EQ(HelpTopicForDialog(1017), HelpTopicForDialog(1019));
    CCheckOutStatusEntry entry;
    entry.name = "ann";
    entry.project = "$/App";
    entry.user = "ann";
    entry.date = platform::COleDateTime(2024, 7, 1, 8, 30, 0);
    entry.version = 4;
    entry.comment = "editing";
    const auto details = CSccFilePropertySheet::DetailsOf(entry);
    EXPECT_EQ(details.version, "4");
    // Dates are shown to the minute; the seconds are left out.
    EXPECT_EQ(details.date, "2024-07-01 08:30");
    EXPECT_EQ(details.project, "$/App");
    EXPECT_EQ(CSccFilePropertySheet::SizeText("120"), "120 bytes");
    // An unknown size stays empty instead of showing the unit alone.
    EXPECT_EQ(CSccFilePropertySheet::SizeText(""), "");
}

// ---- Change password -------------------------------------------------------------------

TEST(ChangePasswordRules, TheSixthRefusalInARowClosesTheDialog) {
    ScriptedUiScope ui;
    // Not connected: every change fails as a server refusal would.
    CQSTSccEngine engine;
    CSccChangePasswordRules rules(engine, nullptr);
    // Texts that differ are refused before any request and are no failure.
    EXPECT_FALSE(rules.OnOk("a", "b"));
    EXPECT_EQ(ui.Lines("box: ").back(), kTextNewPasswordMismatch);
    for (int attempt = 1; attempt <= 6; ++attempt) {
        EXPECT_FALSE(rules.OnOk("new", "new"));
        // True at the sixth failed request only. Had the differing texts above been counted, the
        // dialog would already close at the fifth.
        EXPECT_EQ(rules.ShouldClose(), attempt == 6) << attempt;
    }
}

// ---- The Visual Studio add-in ------------------------------------------------------------

TEST(IdeAddIn, CommandEventsMarkWhenTheStatusCacheEmpties) {
    // This state is shared by the whole process, so it is reset before use in case an earlier test
    // left it connected.
    CIdeCommandState& state = IdeCommandState();
    state.Reset(0);
    // Reads the state anew at each call, in the order active, refresh pending, cache cleared; the
    // triples below follow it.
    const auto flags = [&] {
        return std::vector<int>{state.IsAddInActive(), state.IsRefreshPending(),
                                state.IsCacheCleared()};
    };
    // A connection with mode 0 does not make the add-in active; the event below connects with mode
    // 2, which does.
    CIdeAddIn::OnConnection(0);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(CIdeAddIn::Handle(1, 2));
    EXPECT_EQ(flags(), (std::vector<int>{1, 0, 0}));
    // Event 3 is the start of a command: it only asks for a refresh and leaves the emptying of the
    // cache to the next status query.
    EXPECT_TRUE(CIdeAddIn::Handle(3, 0));
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 0}));
    // The status query empties the cache and marks it (FileStatus.cpp); a second command
    // start during the same command asks for nothing more.
    state.SetCacheCleared(1);
    state.SetRefreshPending(0);
    // With the cache already marked as cleared, the start sets no new refresh, so one command
    // empties the cache once at most.
    CIdeAddIn::OnBeforeExecute();
    EXPECT_EQ(flags(), (std::vector<int>{1, 0, 1}));
    // The end of the command takes the mark away, which lets the next command ask for a refresh
    // again.
    EXPECT_TRUE(CIdeAddIn::Handle(4, 0));
    EXPECT_EQ(flags(), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(CIdeAddIn::Handle(2, 0));
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
    // An event number the add-in does not know is reported as not handled.
    EXPECT_FALSE(CIdeAddIn::Handle(5, 0));
}

}  // namespace
}  // namespace qst
