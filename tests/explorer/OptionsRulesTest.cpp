// The rules of the explorer's options sheet: what its pages show of the settings (with the
// clamps of stored values a page cannot show), what OK writes back, the checks of the line
// count and the time-zone offset, the File Types page's editor, and "Delete all temporary
// files", which deletes only what the program made.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "explorer/dialogs/rules/OptionsSheet.h"
#include "platform/Folders.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(OptionsSheet, StoredValuesAPageCannotShowAreClamped) {
    struct Case {
        const char* name;
        std::function<void(CClientSettings&)> set;
        std::function<void(const OptionsSheetValues&)> check;
    };
    // A value out of range falls back to the page's default, not to the nearest bound: 500001
    // lines show as "500", while 500000 stays. The list positions aren't the stored numbers
    // either. For unchanged files, stored 0 is index 2 and stored 2 is index 1. For writable files
    // the index is the stored answer less one, so 4 gives 3, and a stored 0 gives index 0 instead
    // of -1.
    const Case cases[] = {
        {"lines above the range", [](CClientSettings& s) { s.SetLinesInStatusWindow(500001); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.view.lines, "500"); }},
        {"lines at the range's end", [](CClientSettings& s) { s.SetLinesInStatusWindow(500000); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.view.lines, "500000"); }},
        {"offset above 24", [](CClientSettings& s) { s.SetServerTimeZoneOffset(24.5F); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.files.offset, "0.00"); }},
        {"offset below -24", [](CClientSettings& s) { s.SetServerTimeZoneOffset(-30.0F); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.files.offset, "0.00"); }},
        {"offset kept", [](CClientSettings& s) { s.SetServerTimeZoneOffset(-5.5F); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.files.offset, "-5.50"); }},
        {"unchanged files cancel", [](CClientSettings& s) { s.SetCheckInUnchangedFiles(0); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.general.unchangedIndex, 2); }},
        {"unchanged files check in", [](CClientSettings& s) { s.SetCheckInUnchangedFiles(2); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.general.unchangedIndex, 1); }},
        {"writable below 1", [](CClientSettings& s) { s.SetWritableFileAnswer(0); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.files.replaceIndex, 0); }},
        {"writable merge", [](CClientSettings& s) { s.SetWritableFileAnswer(4); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.files.replaceIndex, 3); }},
        {"refresh option unknown", [](CClientSettings& s) { s.SetAutoRefreshOption(7); },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.view.refreshOption, 0); }},
        {"no proxy type",
         [](CClientSettings& s) {
             // A server is stored as well, so the empty host expected below shows that type 0
             // hides it on the page.
             s.SetProxyType(0);
             s.SetProxyServer("proxy.example");
         },
         [](const OptionsSheetValues& v) { EXPECT_EQ(v.proxy.fields.host, ""); }},
        {"a proxy type",
         [](CClientSettings& s) {
             s.SetProxyType(2);
             s.SetProxyServer("proxy.example");
             // The port is a number in the settings but text on the page, so 1080 must come out as
             // "1080".
             s.SetProxyPort(1080);
         },
         [](const OptionsSheetValues& v) {
             EXPECT_EQ(v.proxy.type, 2);
             EXPECT_EQ(v.proxy.fields.host, "proxy.example");
             EXPECT_EQ(v.proxy.fields.port, "1080");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case keep a value set by one from leaking into the next.
        CClientSettings settings;
        c.set(settings);
        c.check(LoadOptionsSheet(settings, false));
    }
}

TEST(OptionsSheet, AllFilesIsAlwaysTheFirstGroup) {
    CClientSettings settings;
    // The group list is emptied first, so the single group expected next comes from loading the
    // sheet and not from a stored entry.
    settings.RemoveAllFileTypeGroups();
    EXPECT_EQ(LoadOptionsSheet(settings, false).fileTypes,
              (CFileTypeGroupArray{{"All Files", "*.*;"}}));
    settings.SetFileTypeGroup("Sources", "*.cpp;*.h;");
    const CFileTypeGroupArray groups = LoadOptionsSheet(settings, false).fileTypes;
    // This has to be an ASSERT, because the lines below index groups[1].
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "All Files");
    EXPECT_EQ(groups[1], (CFileTypeGroup{"Sources", "*.cpp;*.h;"}));
    // A stored "All Files" first (any case) is taken as the first group, not doubled.
    settings.RemoveAllFileTypeGroups();
    // Two stored groups must give two on the page. A third would mean that "All Files" had been
    // put in front of "ALL FILES" because the names were compared with case.
    settings.SetFileTypeGroup("ALL FILES", "*.*;");
    settings.SetFileTypeGroup("Web", "*.html;");
    EXPECT_EQ(LoadOptionsSheet(settings, false).fileTypes.size(), 2u);
}

TEST(OptionsSheet, OkWritesEveryPageBack) {
    CClientSettings settings;
    // Starting from a loaded sheet gives every field this test doesn't set a valid value.
    OptionsSheetValues values = LoadOptionsSheet(settings, false);
    // Storing reverses the mapping used on loading: index 1 goes back to the stored 2, and
    // replaceIndex 2 below goes back to 3.
    values.general.unchangedIndex = 1;
    // The spaces at both ends must be gone from the stored path.
    values.general.tempFolder = "  /var/tmp/qst  ";
    values.files.replaceIndex = 2;
    // A leading plus sign is accepted, and "+3.5" is stored as the float 3.5.
    values.files.offset = "+3.5";
    values.view.lines = "1200";
    values.view.refreshOption = 2;
    // The proxy fields below are filled on purpose, so the empty texts and port 0 expected later
    // can only come from type 0.
    values.proxy.type = 0;
    values.proxy.fields = {"proxy.example", "8080", "me", "secret"};
    values.fileTypes = {{"All Files", "*.*;"}, {"Docs", "*.txt;*.md;"}};
    // The list flags and the tree flags are opposites at each position, so writing one set in
    // place of the other would turn the checks at the end around.
    values.listDialogs = {0, 1, 0, 1};
    values.treeDialogs = {1, 0, 1, 0};
    StoreOptionsSheet(values, settings);
    EXPECT_EQ(settings.GetCheckInUnchangedFiles(), 2);
    EXPECT_EQ(settings.GetTempDirectory(), "/var/tmp/qst");
    EXPECT_EQ(settings.GetWritableFileAnswer(), 3);
    EXPECT_FLOAT_EQ(settings.GetServerTimeZoneOffset(), 3.5F);
    EXPECT_EQ(settings.GetLinesInStatusWindow(), 1200u);
    EXPECT_EQ(settings.GetAutoRefreshOption(), 2);
    // With no proxy type the proxy texts go and the port is 0.
    EXPECT_EQ(settings.GetProxyServer(), "");
    EXPECT_EQ(settings.GetProxyUser(), "");
    EXPECT_EQ(settings.GetProxyPassword(), "");
    EXPECT_EQ(settings.GetProxyPort(), 0u);
    // The count is asserted before the groups are read by index. The same two strings serve both
    // reads, each call overwriting what the one before left in them.
    ASSERT_EQ(settings.GetFileTypeGroupCount(), 2);
    std::string name;
    std::string patterns;
    settings.GetFileTypeGroup(0, name, patterns);
    EXPECT_EQ(name, "All Files");
    settings.GetFileTypeGroup(1, name, patterns);
    EXPECT_EQ(patterns, "*.txt;*.md;");
    EXPECT_EQ(settings.GetListCommandDialogFlags().checkOut, 1);
    EXPECT_EQ(settings.GetListCommandDialogFlags().getLatest, 0);
    EXPECT_EQ(settings.GetTreeCommandDialogFlags().undoCheckOut, 1);
}

// OK saves the pages' values; a settings folder that cannot be made (a file in its way,
// which stops root too) fails the save with the system's reason, and nothing is kept.
TEST(OptionsSheet, OkSavesTheValuesOrSaysWhyItCouldNot) {
    const std::string folder = platform::AppDataFolder() + "/Orvanta";
    // Removing the folder clears what an earlier run may have saved, so the first save has to make
    // the folder itself.
    fs::remove_all(folder);
    OptionsSheetValues values = LoadOptionsSheet(CClientSettings::Loaded(), false);
    values.view.lines = "1200";

    CClientSettings settings = CClientSettings::Loaded();
    std::string message;
    // SaveOptionsSheet returns 1 when the settings were saved and 0 when not, and then gives the
    // reason in message.
    ASSERT_EQ(SaveOptionsSheet(values, settings, message), 1) << message;
    // The value is read through a new Loaded() object, since the local settings object would hold
    // 1200 even if nothing had reached the disk.
    EXPECT_EQ(CClientSettings::Loaded().GetLinesInStatusWindow(), 1200u);

    fs::remove_all(folder);
    // Opening a file doesn't create its parent folder, so the application data folder must exist
    // before the blocking file is written into it.
    fs::create_directories(platform::AppDataFolder());
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the next save tries to use its path as a folder.
    std::ofstream(folder) << "in the way";
    values.view.lines = "900";
    EXPECT_EQ(SaveOptionsSheet(values, settings, message), 0);
    // Calling rfind with position 0 can only match at the start, so this tests that the message
    // begins with the fixed text and a colon. The system's reason is looked for separately below.
    EXPECT_EQ(message.rfind(std::string(kSettingsSaveFailedText) + ": ", 0), 0u) << message;
    EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
    fs::remove(folder);
    // With the blocking file removed there are no saved settings left, so the default 500 comes
    // back, neither the 1200 saved before nor the 900 that was refused.
    EXPECT_EQ(CClientSettings::Loaded().GetLinesInStatusWindow(), 500u);
}

TEST(OptionsSheet, TheNumberTestAndTheRangeChecks) {
    struct Case {
        const char* text;
        bool number;
    };
    // The test looks at the characters and not at the value. "+" and "1.2.3" pass although they
    // aren't numbers, while "2e1" and ".5" fail although a float parser would take them. A text
    // that passes can still be out of range, as "-24.5" shows below.
    const Case numbers[] = {{"+", true},    {"1.2.3", true}, {"24", true},  {"-24.5", true},
                            {"2e1", false}, {"", false},     {" 3", false}, {".5", false}};
    for (const Case& c : numbers) {
        EXPECT_EQ(PassesNumberTest(c.text), c.number) << c.text;
    }
    EXPECT_EQ(CheckOffsetOnOk("-24.5"), std::optional<std::string>(kTextOffsetRange));
    // Both ends of the offset range, 24 and -24, are accepted.
    EXPECT_EQ(CheckOffsetOnOk("24"), std::nullopt);
    EXPECT_EQ(CheckOffsetOnOk("-24"), std::nullopt);
    // Leaving a page and pressing OK apply the same limits but report them with different texts,
    // so each check needs its own expected constant.
    EXPECT_EQ(CheckOffsetOnLeave("2e1"), std::optional<std::string>(kTextOffsetRangeNotSaved));
    EXPECT_EQ(CheckLinesOnOk(""), std::optional<std::string>(kTextLinesRange));
    EXPECT_EQ(CheckLinesOnOk("500001"), std::optional<std::string>(kTextLinesRange));
    // Zero lines is a valid entry, while an empty text is not taken as zero.
    EXPECT_EQ(CheckLinesOnOk("0"), std::nullopt);
    EXPECT_EQ(CheckLinesOnLeave(""), std::optional<std::string>(kTextLinesRangeNotSaved));
    EXPECT_EQ(TempFolderCreateQuestion("/x"), "Folder /x not found, create?");
    EXPECT_EQ(TempFolderCreateFailed("/x"), "Could not create /x.");
    // A blank entry and an existing folder raise no question. A missing folder only leads to
    // askToCreate.
    EXPECT_EQ(CheckTempFolderOnOk("  "), TempFolderCheck::fine);
    EXPECT_EQ(CheckTempFolderOnOk("/"), TempFolderCheck::fine);
    EXPECT_EQ(CheckTempFolderOnOk("/no/such/folder/here"), TempFolderCheck::askToCreate);
}

TEST(OptionsSheet, ACheckedPageTextKeepsTheLastAcceptedText) {
    // The first function is the check used by Confirm, the second the one used by Leave. The
    // starting text counts as accepted.
    CCheckedPageText lines("500", CheckLinesOnOk, CheckLinesOnLeave);
    // Refused on leaving: the message, and the sheet keeps the text accepted before.
    EXPECT_EQ(lines.Leave("900000"), std::optional<std::string>(kTextLinesRangeNotSaved));
    EXPECT_EQ(lines.LastAccepted(), "500");
    // Kept is given the text now on the page and returns what the sheet should use: the text
    // itself if it was accepted, otherwise the last accepted one.
    EXPECT_EQ(lines.Kept("900000"), "500");
    // Accepted on leaving, then refused on OK with the OK text.
    EXPECT_EQ(lines.Leave("42"), std::nullopt);
    EXPECT_EQ(lines.Kept("42"), "42");
    EXPECT_EQ(lines.Confirm("500001"), std::optional<std::string>(kTextLinesRange));
    // A refusal on OK doesn't undo the earlier acceptance, so "42" stays until "7" is confirmed.
    EXPECT_EQ(lines.LastAccepted(), "42");
    EXPECT_EQ(lines.Confirm("7"), std::nullopt);
    EXPECT_EQ(lines.LastAccepted(), "7");

    CCheckedPageText offset("0", CheckOffsetOnOk, CheckOffsetOnLeave);
    EXPECT_EQ(offset.Leave("2e1"), std::optional<std::string>(kTextOffsetRangeNotSaved));
    EXPECT_EQ(offset.Kept("2e1"), "0");
    EXPECT_EQ(offset.Confirm("-3.5"), std::nullopt);
    EXPECT_EQ(offset.Kept("-3.5"), "-3.5");
}

TEST(OptionsSheet, TheFileTypesEditor) {
    CFileTypesEditor editor({{"All Files", "*.*;"}, {"Sources", "*.cpp;*.h;"}});
    // Opening: the first group current, nothing to delete or add.
    EXPECT_EQ(editor.CurrentGroup(), 0);
    // The trailing semicolon of the stored "*.*;" doesn't produce an empty second pattern.
    EXPECT_EQ(editor.Patterns(), Strings{"*.*"});
    EXPECT_FALSE(editor.GroupDeleteEnabled() || editor.TypeAddEnabled() ||
                 editor.TypeDeleteEnabled());
    // The first group can be neither deleted nor changed.
    editor.SelectGroup(0);
    // Even with a type selected in the first group, all three buttons stay off.
    editor.SelectType(0);
    EXPECT_FALSE(editor.GroupDeleteEnabled() || editor.TypeAddEnabled() ||
                 editor.TypeDeleteEnabled());
    // No message comes back although nothing was added, so a caller can't read nullopt as proof
    // that the list changed.
    EXPECT_EQ(editor.AddType("txt"), std::nullopt);
    EXPECT_EQ(editor.Groups()[0].patterns, "*.*;");

    editor.SelectGroup(1);
    EXPECT_TRUE(editor.GroupDeleteEnabled() && editor.TypeAddEnabled());
    // Choosing a group enables adding types and deleting the group, but deleting a type waits
    // until a type is chosen too.
    EXPECT_FALSE(editor.TypeDeleteEnabled());
    editor.SelectType(1);
    EXPECT_TRUE(editor.TypeDeleteEnabled());
    // The entry is trimmed and given the "*." prefix, so " hpp " is stored as "*.hpp".
    EXPECT_EQ(editor.AddType(" hpp "), std::nullopt);
    EXPECT_EQ(editor.Groups()[1].patterns, "*.cpp;*.h;*.hpp;");
    // The duplicate check sees the completed pattern: "h" becomes "*.h", which the group already
    // has.
    EXPECT_EQ(editor.AddType("h"), std::optional<std::string>(kTextFileTypeExists));
    // Deleting "*.cpp" at index 0 moves the others up and clears the type selection, so a second
    // delete can't hit the type that moved into its place.
    editor.DeleteType(0);
    EXPECT_EQ(editor.Patterns(), (Strings{"*.h", "*.hpp"}));
    EXPECT_FALSE(editor.TypeDeleteEnabled());

    // Group names are trimmed before they are compared, so the surrounding spaces don't make a
    // second "Sources".
    EXPECT_EQ(editor.AddGroup(" Sources "), std::optional<std::string>(kTextFileGroupExists));
    EXPECT_EQ(editor.AddGroup("Web"), std::nullopt);
    // A new group goes to the end, here index 2, and becomes the current one with no patterns,
    // ready for types to be added.
    EXPECT_EQ(editor.CurrentGroup(), 2);
    EXPECT_TRUE(editor.Patterns().empty());
    EXPECT_TRUE(editor.GroupDeleteEnabled() && editor.TypeAddEnabled());
    // "Web" moves from index 2 to 1. The deletion leaves all three buttons off, so the next action
    // needs a new selection.
    editor.DeleteGroup(1);
    EXPECT_EQ(editor.Groups().size(), 2u);
    EXPECT_EQ(editor.Groups()[1].name, "Web");
    EXPECT_FALSE(editor.GroupDeleteEnabled() || editor.TypeAddEnabled() ||
                 editor.TypeDeleteEnabled());
    // The first group stays whatever is asked.
    editor.DeleteGroup(0);
    EXPECT_EQ(editor.Groups()[0].name, "All Files");

    // Splitting drops empty parts and outer spaces, while joining puts a semicolon after each
    // pattern, the last one included.
    EXPECT_EQ(CFileTypesEditor::SplitPatterns(" *.a;;*.b "), (Strings{"*.a", "*.b"}));
    EXPECT_EQ(CFileTypesEditor::JoinPatterns({"*.a", "*.b"}), "*.a;*.b;");
}

// Creates or overwrites a one-byte file. The parent folder must exist already, because opening the
// stream doesn't make it.
void Touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

// The configured folder may be /tmp or a home folder: only what this program made there
// goes.
TEST(OptionsSheet, DeletingTemporaryFilesTakesOnlyWhatTheProgramMade) {
    test::TempDir configured;
    test::TempDir outside;
    const fs::path base = configured.Path();
    // This folder is passed as the program's own private one: its contents go, subfolders
    // included, but the folder itself stays.
    const fs::path own = base / "~_~0918KX1234-own";
    fs::create_directories(own / "sub");
    Touch(own / "fetched.txt");
    Touch(own / "sub" / "deeper.txt");
    // A loose file with the program's prefix is deleted, whereas notes.txt beside it, without the
    // prefix, must survive.
    Touch(base / "~_~0918KX55-buffer");
    Touch(base / "notes.txt");
    // A folder with the same prefix belongs to another running instance, so it must be left with
    // its files.
    fs::create_directories(base / "~_~0918KX99-another-instance");
    Touch(base / "~_~0918KX99-another-instance" / "theirs.txt");
    Touch(fs::path(outside.Path()) / "target.txt");
    // The link has a "~_~" name but leads out of the folder. Both the link and the file it points
    // to must remain.
    fs::create_symlink(fs::path(outside.Path()) / "target.txt", base / "~_~link");

    DeleteOwnTemporaryFiles(base.string(), own.string());
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_TRUE(fs::is_empty(own));
    EXPECT_FALSE(fs::exists(base / "~_~0918KX55-buffer"));
    EXPECT_TRUE(fs::exists(base / "notes.txt"));
    EXPECT_TRUE(fs::exists(base / "~_~0918KX99-another-instance" / "theirs.txt"));
    EXPECT_TRUE(fs::is_symlink(base / "~_~link"));
    EXPECT_TRUE(fs::exists(fs::path(outside.Path()) / "target.txt"));
    // Nothing configured, nothing private: nothing happens.
    EXPECT_EQ(DeleteOwnTemporaryFiles("", ""), 0);
}

TEST(OptionsSheet, TheDefaultProviderSwitchGoesBackToTheProviderBefore) {
    test::TempDir machine;
    const char* saved = std::getenv("QST_MACHINE_CONFIG");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the variable changes. Later the pointer is only compared with null.
    const std::string before = saved != nullptr ? saved : "";
    setenv("QST_MACHINE_CONFIG", machine.Path().c_str(), 1);
    // The checks from here on are EXPECT and not ASSERT, so a failure still reaches the code that
    // restores the variable.
    EXPECT_FALSE(IsDefaultSccProvider());
    SetDefaultSccProvider(true);
    EXPECT_TRUE(IsDefaultSccProvider());
    SetDefaultSccProvider(false);
    EXPECT_FALSE(IsDefaultSccProvider());
    // A variable that was not set is removed again instead of being left as an empty string, which
    // other code could tell apart from unset.
    if (saved != nullptr) {
        setenv("QST_MACHINE_CONFIG", before.c_str(), 1);
    } else {
        unsetenv("QST_MACHINE_CONFIG");
    }
}

}  // namespace
}  // namespace qst
