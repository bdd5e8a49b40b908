#include "client/foundation/ClientUiTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using platform::COleDateTime;
using namespace std::string_literals;

// A file list in memory that records what was asked of it.
class MemoryList : public IFileListView {
public:
    // Logs the call before running the hook, so a test can change the cache at the moment the list
    // is asked to refresh it and then see whether the rows were built before or after that change.
    void LoadProjectFileItems(CProjectTreeCache& cache) override {
        calls.push_back("load");
        if (onLoad) {
            onLoad(cache);
        }
    }
    void RemoveAllItems() override {
        calls.push_back("clear");
        rows.clear();
    }
    // Not logged, unlike the other changes to the list, so the expected call sequences stay the
    // same however many rows are added.
    void AddFileItem(const FileListRow& row) override { rows.push_back(row); }
    void UpdateFileItem(int row, const FileListRow& values) override {
        calls.push_back("update " + std::to_string(row));
        // The checked access throws for an index outside the rows, so a caller that fails to
        // filter its indexes makes the test fail instead of writing out of bounds.
        rows.at(row) = values;
    }
    int GetItemCount() const override { return static_cast<int>(rows.size()); }
    int GetColumnCount() const override { return 3; }
    std::string GetItemText(int row, int column) const override {
        const FileListRow& values = rows.at(row);
        switch (column) {
            case 0:
                return values.name;
            case 1:
                return values.checkedOutUsers;
            default:
                return values.statusText;
        }
    }
    // Column 4, descending, is an unlikely default, so "sort 4 down" in the log shows that the
    // order was read from the list itself. It need not be one of the three text columns, because
    // sorting here only records the request.
    int GetSortColumn() const override { return 4; }
    bool IsSortAscending() const override { return false; }
    void SortItems(int column, bool ascending) override {
        calls.push_back("sort " + std::to_string(column) + (ascending ? " up" : " down"));
    }
    void RestoreSelection() override { calls.push_back("select"); }
    void Redraw() override { calls.push_back("redraw"); }

    std::vector<FileListRow> rows;
    std::vector<std::string> calls;
    std::function<void(CProjectTreeCache&)> onLoad;
};

// Starts no process. The program and its arguments go one after another into a single vector, so a
// test compares the whole command at once, and a wrongly split argument shows up as an extra
// element. A result of 0 stands for success, otherwise it is an errno value.
class RecordingLauncher : public platform::IProcessLauncher {
public:
    int Launch(const std::string& program, const std::vector<std::string>& arguments) override {
        launched.push_back(program);
        launched.insert(launched.end(), arguments.begin(), arguments.end());
        return result;
    }
    std::vector<std::string> launched;
    int result = 0;
};

TEST(ClientUiTools, ProjectNames) {
    struct Case {
        std::string name;
        bool valid;
        std::string message;
    };
    // Outer blanks are accepted, but a name of only blanks or only dots is not, although "a.b" is.
    // Control characters appear as "?" in the message, so "a\nb" is reported as "a?b". The s
    // suffix on "a\0b" keeps the text after the zero byte, which a plain literal would lose on
    // conversion to a string.
    const Case cases[] = {
        {"  Web Site  ", true, kTextCompleted},        {"a.b", true, kTextCompleted},
        {"", false, kTextInvalidProjectName},          {" \t ", false, kTextInvalidProjectName},
        {".", false, "Invalid project name: ."},       {"..", false, "Invalid project name: .."},
        {" ... ", false, "Invalid project name: ..."}, {"a\nb", false, "Invalid project name: a?b"},
        {"a\0b"s, false, "Invalid project name: a?b"}, {"a/b", false, kTextInvalidCharacter},
        {"a\\b", false, kTextInvalidCharacter},        {"50%", false, kTextInvalidCharacter},
        {"$x", false, kTextInvalidCharacter},          {"what?", false, kTextInvalidCharacter},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CClientUiTools::IsValidProjectName(c.name, message), c.valid) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    EXPECT_EQ(std::string(kTextInvalidCharacter), "Invalid character:$ % \\ / : ; * ? \" < > |");
}

TEST(ClientUiTools, CheckedOutUsers) {
    struct Case {
        const char* users;
        const char* me;
        const char* shown;
    };
    // The local user wins wherever the name stands, ignoring case and in the spelling passed in:
    // "ann,bob,carl" with "Bob" gives "Bob...". Without a match the last name is shown, so "dave"
    // gives "carl...". The dots appear only when there is more than one user.
    const Case cases[] = {
        {"", "bob", ""},
        {"ann", "ANN", "ANN"},
        {"ann", "bob", "ann"},
        {"ann,bob,carl", "Bob", "Bob..."},
        {"ann,bob,carl", "dave", "carl..."},
        {"ann, bob", "bob", "bob..."},
        {"ann,bob", "", "bob..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CClientUiTools::FormatCheckedOutUsers(c.users, c.me), c.shown)
            << c.users << " / " << c.me;
    }
    const std::string computer = CClientUiTools::GetLocalComputerName();
    EXPECT_LE(computer.size(), 15u);
    EXPECT_EQ(computer.find('.'), std::string::npos);
}

TEST(ClientUiTools, FileTypeFilters) {
    struct Case {
        const char* name;
        const char* filter;
        bool matches;
    };
    // Patterns come from the parentheses, or from the whole text if there are none. Only the part
    // after the last dot counts, so "archive.tar.gz" matches *.gz but not *.tar, and ".profile"
    // has no extension at all. An empty name fails even against "*".
    const Case cases[] = {
        {"Main.CPP", "Sources (*.cpp;*.h)", true},   {"main.h", "Sources (*.cpp;*.h)", true},
        {"Main.CPP", "All Files (*)", true},         {"Main.CPP", "All Files (*.*)", true},
        {"Main.CPP", "Docs (*.txt)", false},         {"notes.txt", " *.txt ; *.md ", true},
        {"archive.tar.gz", "Archives (*.gz)", true}, {"archive.tar.gz", "Archives (*.tar)", false},
        {".profile", "Profiles (*.profile)", false}, {"noextension", "Sources (*.cpp)", false},
        {"main.cpp", "Nothing ()", false},           {"", "All (*)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CClientUiTools::MatchFileTypeFilter(c.name, c.filter), c.matches)
            << c.name << " / " << c.filter;
    }
    EXPECT_TRUE(CClientUiTools::MatchFileExtension(" CPP ", "a.cpp"));
    // An empty extension matches nothing, even a name that ends in a dot and so has nothing after
    // it.
    EXPECT_FALSE(CClientUiTools::MatchFileExtension("", "a."));
}

TEST(ClientUiTools, PopulateFileListFromTheCurrentProject) {
    CProjectTreeCache cache;
    cache.AddProject("$/", "p");
    // Differs in case from the project added above, so the rows expected below also depend on the
    // lookup ignoring case.
    cache.SetCurrentProject("$/P");
    CFileItemInfo edited;
    edited.name = "edited.c";
    edited.iconCode = kIconCheckedOutBySeveral;
    edited.checkedOutUsers = "ann,me";
    edited.checkOutFolder = "/home/ann/p";
    edited.checkOutComputer = "ANNS-PC";
    edited.localVersion = 3;
    edited.remoteVersion = 4;
    edited.date = COleDateTime(2024, 5, 6, 7, 8, 9);
    edited.status = kFileStatusNeedsMerge;
    CFileItemInfo missing;
    missing.name = "missing.c";
    missing.remoteVersion = 9;
    missing.localVersion = 1;
    missing.status = kFileStatusNormal;
    missing.checkOutFolder = "/here";
    missing.checkOutComputer = "this-pc";
    ASSERT_TRUE(cache.AddItemFromFile("$/p", edited));
    ASSERT_TRUE(cache.AddItemFromFile("$/p", missing));
    // Belongs to the parent project, so it must not turn up among the two rows expected later.
    cache.AddItem("$/", "elsewhere.c");

    MemoryList list;
    // A stale row that has to be cleared; if it stayed, the row count would be three.
    list.rows.push_back({});
    // Changes the status during the load step, so "Missing" can reach the row only if the load
    // comes before the rows are built.
    list.onLoad = [](CProjectTreeCache& loaded) {
        loaded.FindItem("$/p", "missing.c")->status = kFileStatusMissing;
    };
    CClientUiTools::PopulateFileList(cache, list, "ME", "THIS-PC");
    EXPECT_EQ(list.calls,
              (std::vector<std::string>{"load", "clear", "sort 4 down", "select", "redraw"}));
    ASSERT_EQ(list.rows.size(), 2u);
    // "ann,me" seen by "ME" becomes "ME...". The folder carries the computer name in brackets
    // because "ANNS-PC" is not the local computer; the other file's "this-pc" equals "THIS-PC"
    // apart from case, so its folder stands alone.
    const FileListRow expectedEdited{
        kIconCheckedOutBySeveral, "edited.c", "ME...", COleDateTime(2024, 5, 6, 7, 8, 9),
        COleDateTime(),           3,          4,       "Needs Merge",
        "[ANNS-PC]/home/ann/p"};
    EXPECT_EQ(list.rows[0], expectedEdited);
    EXPECT_EQ(list.rows[1].serverVersion, 9) << "the server's version, with or without a copy";
    EXPECT_EQ(list.rows[1].statusText, "Missing") << "the list brought the items up to date first";
    EXPECT_EQ(list.rows[1].localVersion, 0) << "a copy no longer there shows no version";
    EXPECT_EQ(cache.FindItem("$/p", "missing.c")->localVersion, 1)
        << "the record keeps it for a copy that comes back";
    EXPECT_EQ(list.rows[1].folderText, "/here");

    // Rewriting single rows from the cache.
    cache.FindItem("$/p", "edited.c")->status = kFileStatusNormal;
    FileListRow gone;
    gone.name = "gone.c";
    list.rows.push_back(gone);
    list.calls.clear();
    // Only index 0 leads to an update. Row 2 names a file the cache does not hold and keeps its
    // old content, while 7 and -1 lie outside the three rows. The indexes still fit the first fill
    // because sorting in this list moves nothing.
    CClientUiTools::PopulateFileListItems(cache, list, {0, 2, 7, -1}, "me", "this-pc");
    EXPECT_EQ(list.calls,
              (std::vector<std::string>{"load", "update 0", "sort 4 down", "select", "redraw"}));
    EXPECT_EQ(list.rows[0].statusText, "Normal");
    EXPECT_EQ(list.rows[2].name, "gone.c");
}

TEST(ClientUiTools, LaunchViewerPassesThePathAsOneArgument) {
    // Holds blanks, both kinds of quote and the placeholder itself, so splitting the command after
    // inserting the path, or replacing the placeholder repeatedly, would change the result.
    const std::string path = "/tmp/a dir/it's \"quoted\" %FILE%.txt";
    struct Case {
        const char* program;
        const char* argumentTemplate;
        std::vector<std::string> launched;
    };
    // A blank template passes the path as the only argument, but a template without the
    // placeholder, such as "--readonly", is used as it stands and the path is left out. Double
    // quotes group words and are then dropped, so "My View" arrives as one argument.
    const Case cases[] = {
        {"/usr/bin/viewer", "", {"/usr/bin/viewer", path}},
        {" viewer ", "  ", {"viewer", path}},
        {"viewer", "-n %FILE% --title \"My View\"", {"viewer", "-n", path, "--title", "My View"}},
        {"viewer", "--file=%FILE%", {"viewer", "--file=" + path}},
        {"viewer", "--readonly", {"viewer", "--readonly"}},
        {"viewer", "\"%FILE%\"", {"viewer", path}},
    };
    for (const Case& c : cases) {
        RecordingLauncher launcher;
        std::string message;
        EXPECT_EQ(
            CClientUiTools::LaunchViewer(path, c.program, c.argumentTemplate, launcher, message), 1)
            << c.argumentTemplate;
        EXPECT_EQ(message, kTextCompleted);
        EXPECT_EQ(launcher.launched, c.launched) << c.argumentTemplate;
    }

    // Without a viewer nothing is started: a fetched file is never run.
    RecordingLauncher launcher;
    std::string message;
    EXPECT_EQ(CClientUiTools::LaunchViewer(path, " ", "%FILE%", launcher, message), 0);
    EXPECT_EQ(message, kTextNoViewer);
    EXPECT_TRUE(launcher.launched.empty());

    // A launcher error turns into a return value of 0, and the message names the program that
    // could not be started.
    launcher.result = ENOENT;
    EXPECT_EQ(CClientUiTools::LaunchViewer(path, "no-such-viewer", "", launcher, message), 0);
    EXPECT_NE(message.find("File: no-such-viewer"), std::string::npos) << message;
}

TEST(ClientUiTools, LaunchViewerStartsARealProgramWithoutAShell) {
    test::TempDir dir;
    const std::string out = dir / "arguments";
    // The viewer writes each argument it gets on a line of its own.
    const std::string viewer =
        dir.WriteFile("viewer", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                                    out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
    // The script needs execute permission, or the system refuses to start it.
    chmod(viewer.c_str(), 0755);
    // A shell would act on the quotes, the semicolon and the substitutions in this name; the
    // comparison at the end requires them to arrive unchanged.
    const std::string file = dir.WriteFile("it's a \"file\"; $(touch pwned) `x`.txt", "body");

    platform::CProcessLauncher launcher;
    std::string message;
    ASSERT_EQ(CClientUiTools::LaunchViewer(file, viewer, "-x %FILE%", launcher, message), 1)
        << message;
    // The viewer runs as a separate process and may still be working after the launch returns, so
    // this waits up to 500 times 10 ms, about five seconds. The script renames its finished output
    // into place, so once the name exists the content is complete.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(test::ReadFile(out), "[-x]\n[" + file + "]\n");
}

TEST(ClientUiTools, ExportListWritesTabbedLinesWithCrLf) {
    MemoryList list;
    list.rows.push_back({0, "a.txt", "ann", {}, {}, 0, 0, "Normal", ""});
    list.rows.push_back({0, "b c.txt", "", {}, {}, 0, 0, "Old", ""});
    test::TempDir dir;
    std::string message;
    ASSERT_TRUE(CClientUiTools::ExportListCtrlToFile(list, dir / "list.txt", message));
    EXPECT_EQ(message, kTextCompleted);
    // A tab follows each column, the last one included, and an empty cell keeps its tab, which
    // gives two in a row after "b c.txt".
    EXPECT_EQ(test::ReadFile(dir / "list.txt"), "a.txt\tann\tNormal\t\r\nb c.txt\t\tOld\t\r\n");

    // The parent directory does not exist, so the file cannot be created; the message must then
    // contain the full path.
    EXPECT_FALSE(CClientUiTools::ExportListCtrlToFile(list, dir / "missing/list.txt", message));
    EXPECT_NE(message.find("File: " + dir / "missing/list.txt"), std::string::npos) << message;
}

}  // namespace
}  // namespace qst
