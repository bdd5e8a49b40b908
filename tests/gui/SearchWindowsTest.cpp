// The explorer's search dialogs and result windows as real windows against the test server: a
// status search over every project for the checked-out files, their rows, buttons and
// export, and a check-in over two projects from the result window (one dialog, one engine
// call); a wildcard search whose window gets one project's file; the result windows closed
// with the main window; and a gallery picture of both dialogs and both windows.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/foundation/ClientSettings.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/SearchDialogs.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/SearchRules.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/Folders.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ExplorerLogIn.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ListWindowClosing.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// admin has a.txt of $/P and c.txt of $/Q checked out, bob b.txt on his own computer.
std::string Fixture(const std::string& work) {
    return R"({"users": {"admin": "admin", "bob": "b"},
  "databases": {"Main": {"projects": ["$/P", "$/Q"],
    "files": {
      "$/P/a.txt": {"versions": [{"text": "one\n"}],
                    "checkouts": [{"user": "admin", "folder": ")" +
           work + R"(/P"}]},
      "$/P/b.txt": {"versions": [{"text": "beta\n"}],
                    "checkouts": [{"user": "bob", "folder": "/home/bob/w",
                                   "computer": "BOBPC"}]},
      "$/Q/c.txt": {"versions": [{"text": "sea\n"}],
                    "checkouts": [{"user": "admin", "folder": ")" +
           work + R"(/Q"}]}}}}})";
}

using test::ReadFile;

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A gallery picture of a shown window.
void ExpectPicture(wxWindow& window, const std::string& name) {
    window.Show();
    test::ExpectGalleryPicture(window, name);
}

// The columns of a result window as it opened end inside its list: the last is not cut by
// the list's edge.
void ExpectColumnsWithinTheList(CListWindow& window) {
    const wxListCtrl& list = *window.List();
    int right = 0;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        right += list.GetColumnWidth(column);
    }
    EXPECT_LE(right, list.GetClientSize().GetWidth()) << window.GetTitle();
}

class CRecordingLauncher final : public platform::IProcessLauncher {
public:
    int Launch(const std::string& /*program*/, const std::vector<std::string>& arguments) override {
        files.push_back(arguments.empty() ? std::string() : arguments.back());
        return 0;
    }
    Strings files;
};

class CSearchWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(platform::AppDataFolder() + "/Orvanta");
        std::string error;
        ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        settings.SetEditorAndViewer("/usr/bin/less");
        settings.SetViewFileArguments("");
        ListCommandDialogFlags flags = settings.GetListCommandDialogFlags();
        flags.getLatest = 0;
        flags.editAndView = 0;
        flags.checkOut = 0;
        flags.undoCheckOut = 0;
        settings.SetListCommandDialogFlags(flags);
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
        RememberedSearchValues() = {};
    }
    void TearDown() override {
        if (frame != nullptr) {
            frame->Close();
            test::RunPendingEvents();
            wxTheApp->SetTopWindow(nullptr);
        }
        EXPECT_EQ(CDialogStatusSearchResult::RegisteredCount(), 0u);
        EXPECT_EQ(CDialogWildcardSearchResult::RegisteredCount(), 0u);
    }

    void OpenAndLogIn(const test::TestServer& server) {
        frame = test::NewExplorerFrame();
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        // The result windows are placed over it: it is on screen at its size first.
        ASSERT_TRUE(test::WaitUntilReady(*frame));
        test::ConnectAndLogInAsAdmin(*frame, server);
        ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
        test::ControllerOf(frame).SetProcessLauncher(&launcher);
        test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path() + "/P");
        test::ControllerOf(frame).StoreWorkingFolder("$/Q", work.Path() + "/Q");
    }

    std::string OutputText() const {
        return frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    }

    // Runs a search command, its dialog set by fill and confirmed; the result window it
    // opened, if any.
    template <typename Window, typename Dialog>
    Window* Search(int command, std::function<void(Dialog&)> fill) {
        const std::vector<Window*> before = Window::ShownWindows();
        dialogs.clear();
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            dialogs.push_back(dialog.GetTitle().utf8_string());
            if (auto* search = dynamic_cast<Dialog*>(&dialog)) {
                search->CallAfter([search, fill] {
                    fill(*search);
                    search->OnOk();
                });
                return wxID_NONE;
            }
            return wxID_OK;
        });
        test::ChooseCommand(*frame, command);
        for (Window* window : Window::ShownWindows()) {
            if (std::find(before.begin(), before.end(), window) == before.end()) {
                return window;
            }
        }
        return nullptr;
    }

    static Strings Column(CListWindow& window, int column) {
        return test::ListColumnTexts(*window.List(), column);
    }

    test::CPrivateDataFolders folders;
    test::TempDir data;
    test::TempDir work;
    CRecordingLauncher launcher;
    CMainFrame* frame = nullptr;
    Strings dialogs;
};

TEST_F(CSearchWindowsTest, AStatusSearchFindsTheCheckedOutFilesAndChecksInFromItsWindow) {
    const std::string fixture = Fixture(work.Path());
    const auto server = test::StartFixtureServer(data, fixture.c_str());
    OpenAndLogIn(*server);
    ASSERT_TRUE(frame->IsCommandEnabled(cmd::kStatusSearch));

    // Every checked-out file of every project, read from the server first.
    CDialogStatusSearchResult* window = Search<CDialogStatusSearchResult, CDialogStatusSearch>(
        cmd::kStatusSearch, [](CDialogStatusSearch& dialog) {
            EXPECT_TRUE(dialog.ModeRadio(0)->GetValue());
            EXPECT_TRUE(dialog.AreaRadio(0)->GetValue());
            EXPECT_TRUE(dialog.RefreshBox()->GetValue());
            EXPECT_EQ(dialog.UserEdit()->GetValue(), "admin");
            EXPECT_FALSE(dialog.UserEdit()->IsEnabled());
            dialog.AreaRadio(kSearchAllProjects)->SetValue(true);
        });
    ASSERT_NE(window, nullptr) << OutputText();
    EXPECT_EQ(RememberedSearchValues().status.area, kSearchAllProjects);
    EXPECT_EQ(window->GetTitle(), "Search Result");
    EXPECT_EQ(Column(*window, 0), (Strings{"$/P/a.txt", "$/P/b.txt", "$/Q/c.txt"}));
    EXPECT_EQ(Column(*window, 1), (Strings{"admin", "bob", "admin"}));

    // Nothing selected: Export only. Two of mine: Check In, Undo, Difference and Get.
    EXPECT_FALSE(window->GetButton()->IsEnabled());
    EXPECT_TRUE(window->ExportButton()->IsEnabled());
    window->SelectRows({0, 2});
    window->UpdateButtons();
    EXPECT_TRUE(window->CheckInButton()->IsEnabled());
    EXPECT_FALSE(window->CheckOutButton()->IsEnabled());
    EXPECT_TRUE(window->DifferenceButton()->IsEnabled());
    EXPECT_FALSE(window->ViewButton()->IsEnabled());
    EXPECT_FALSE(window->HistoryButton()->IsEnabled());
    // Bob's file can be checked out, not in.
    window->SelectRows({1});
    window->UpdateButtons();
    EXPECT_TRUE(window->CheckOutButton()->IsEnabled());
    EXPECT_FALSE(window->CheckInButton()->IsEnabled());

    // Export: the rows as shown, tab after every cell, CR LF.
    const std::string exported = data.Path() + "/status.txt";
    CSearchResultWindow::SetExportChooser([&] { return exported; });
    window->OnExport();
    CSearchResultWindow::SetExportChooser({});
    const std::string text = ReadFile(exported);
    EXPECT_EQ(text.rfind("$/P/a.txt\tadmin\t", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("\r\n$/P/b.txt\tbob\t"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\t\r\n");

    // Check In of a.txt ($/P) and c.txt ($/Q): one dialog, one call, both working folders.
    WriteFile(work.Path() + "/P/a.txt", "one changed\n");
    WriteFile(work.Path() + "/Q/c.txt", "sea changed\n");
    window->SelectRows({0, 2});
    int optionDialogs = 0;
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
                ++optionDialogs;
                options->CommentEdit()->SetValue("from the search");
                options->CallAfter([options] { options->OnOk(); });
                return wxID_NONE;
            }
            return wxID_OK;
        });
        window->OnCheckIn();
    }
    EXPECT_EQ(optionDialogs, 1);
    EXPECT_EQ(window->CloseButton()->GetLabel(), "Close");
    // The rows show what the cache holds now; their places stay.
    EXPECT_EQ(Column(*window, 0), (Strings{"$/P/a.txt", "$/P/b.txt", "$/Q/c.txt"}));
    EXPECT_EQ(Column(*window, 1), (Strings{"", "bob", ""})) << OutputText();
    EXPECT_EQ(window->SelectedRows(), (std::vector<std::size_t>{0, 2}));
    EXPECT_FALSE(window->CheckInButton()->IsEnabled());
    EXPECT_TRUE(window->CheckOutButton()->IsEnabled());

    // View: the server's copy, checked in, from the private temporary folder.
    window->SelectRows({2});
    window->UpdateButtons();
    window->OnView();
    ASSERT_EQ(launcher.files.size(), 1u) << OutputText();
    const std::string temp = test::EngineOf(frame).GetTempFolder();
    EXPECT_EQ(launcher.files[0].rfind(temp + "/", 0), 0u) << launcher.files[0];
    EXPECT_EQ(ReadFile(launcher.files[0]), "sea changed\n");

    // Check Out and Undo of both again, without their dialogs: the rows follow.
    window->SelectRows({0, 2});
    window->UpdateButtons();
    ASSERT_TRUE(window->CheckOutButton()->IsEnabled());
    window->OnCheckOut();
    EXPECT_EQ(Column(*window, 1), (Strings{"admin", "bob", "admin"})) << OutputText();
    EXPECT_TRUE(window->UndoButton()->IsEnabled());
    window->OnUndoCheckOut();
    EXPECT_EQ(Column(*window, 1), (Strings{"", "bob", ""})) << OutputText();
    EXPECT_EQ(ReadFile(work.Path() + "/Q/c.txt"), "sea changed\n");

    // Show History of a row: the File History window of that file, after its options.
    window->SelectRows({0});
    window->UpdateButtons();
    const std::size_t histories = CDialogFileHistory::ShownWindows().size();
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* options = dynamic_cast<CDialogHistoryOptions*>(&dialog)) {
                options->CallAfter(
                    [options] { options->OnOk(platform::COleDateTime::GetCurrentTime()); });
                return wxID_NONE;
            }
            return wxID_CANCEL;
        });
        window->OnShowHistory();
    }
    ASSERT_EQ(CDialogFileHistory::ShownWindows().size(), histories + 1) << OutputText();
    EXPECT_EQ(CDialogFileHistory::ShownWindows().back()->GetTitle(), "History of $/P/a.txt");
    EXPECT_NE(OutputText().find("Getting file $/P/a.txt history..."), std::string::npos);

    // The next search remembers the area; a search for bob alone finds his file.
    CDialogStatusSearchResult* bob = Search<CDialogStatusSearchResult, CDialogStatusSearch>(
        cmd::kStatusSearch, [](CDialogStatusSearch& dialog) {
            EXPECT_TRUE(dialog.AreaRadio(kSearchAllProjects)->GetValue());
            dialog.ModeRadio(1)->SetValue(true);
            dialog.UserEdit()->SetValue("BOB");
        });
    ASSERT_NE(bob, nullptr) << OutputText();
    EXPECT_EQ(Column(*bob, 0), Strings{"$/P/b.txt"});
    bob->SelectRows({0});
    bob->UpdateButtons();
    EXPECT_TRUE(bob->CheckOutButton()->IsEnabled());
    ExpectPicture(*bob, "StatusSearchResult");
    ExpectColumnsWithinTheList(*bob);

    // Closed windows are deleted when the next opens; the frame's close deletes the rest.
    test::PressButton(window->CloseButton());
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(CDialogStatusSearchResult::RegisteredCount(), 2u);
    ASSERT_NE((Search<CDialogStatusSearchResult, CDialogStatusSearch>(
                  cmd::kStatusSearch,
                  [](CDialogStatusSearch& dialog) { dialog.ModeRadio(0)->SetValue(true); })),
              nullptr);
    EXPECT_EQ(CDialogStatusSearchResult::RegisteredCount(), 2u);
}

TEST_F(CSearchWindowsTest, AWildcardSearchGetsTheFilesOfOneProject) {
    const std::string fixture = Fixture(work.Path());
    const auto server = test::StartFixtureServer(data, fixture.c_str());
    OpenAndLogIn(*server);

    // Nothing matches: the message, no window.
    EXPECT_EQ((Search<CDialogWildcardSearchResult, CDialogWildcardSearch>(
                  cmd::kWildcardSearch,
                  [](CDialogWildcardSearch& dialog) { dialog.PatternEdit()->SetValue("zzz"); })),
              nullptr);
    EXPECT_EQ(dialogs.size(), 2u);

    // "T" is wrapped in stars and matches every file whatever its case.
    CDialogWildcardSearchResult* window =
        Search<CDialogWildcardSearchResult, CDialogWildcardSearch>(
            cmd::kWildcardSearch, [](CDialogWildcardSearch& dialog) {
                EXPECT_EQ(dialog.PatternEdit()->GetValue(), "*");
                EXPECT_TRUE(dialog.RefreshBox()->GetValue());
                dialog.PatternEdit()->SetValue(" T ");
                dialog.AreaRadio(kSearchAllProjects)->SetValue(true);
            });
    ASSERT_NE(window, nullptr) << OutputText();
    EXPECT_EQ(Column(*window, 0), (Strings{"$/P/a.txt", "$/P/b.txt", "$/Q/c.txt"}));
    EXPECT_EQ(window->List()->GetColumnCount(), 4);

    // Get of two files of $/P, not of files of two projects.
    window->SelectRows({0, 1});
    window->UpdateButtons();
    EXPECT_TRUE(window->GetButton()->IsEnabled());
    EXPECT_FALSE(window->ViewButton()->IsEnabled());
    window->SelectRows({1, 2});
    window->UpdateButtons();
    EXPECT_FALSE(window->GetButton()->IsEnabled());
    window->SelectRows({0, 1});
    window->OnGetLatest();
    EXPECT_EQ(ReadFile(work.Path() + "/P/a.txt"), "one\n") << OutputText();
    EXPECT_EQ(ReadFile(work.Path() + "/P/b.txt"), "beta\n");
    EXPECT_FALSE(fs::exists(work.Path() + "/Q/c.txt"));
    ExpectPicture(*window, "WildcardSearchResult");
    ExpectColumnsWithinTheList(*window);

    // Without a viewer the fetched copy is opened by nothing, and never run.
    {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        settings.SetEditorAndViewer("");
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    }
    window->SelectRows({1});
    window->UpdateButtons();
    ASSERT_TRUE(window->ViewButton()->IsEnabled());
    window->OnView();
    EXPECT_TRUE(launcher.files.empty());
    EXPECT_NE(OutputText().find("Error opening file "), std::string::npos) << OutputText();

    // Opening a status result window leaves the wildcard windows alone.
    test::PressButton(window->CloseButton());
    EXPECT_EQ(CDialogWildcardSearchResult::RegisteredCount(), 1u);
    ASSERT_NE((Search<CDialogStatusSearchResult, CDialogStatusSearch>(
                  cmd::kStatusSearch,
                  [](CDialogStatusSearch& dialog) {
                      dialog.AreaRadio(kSearchAllProjects)->SetValue(true);
                  })),
              nullptr);
    EXPECT_EQ(CDialogWildcardSearchResult::RegisteredCount(), 1u);
}

// The main window closed while a result window's Get runs: the window is not deleted under
// its handler; the Get is cancelled, and once it has returned the result windows and the
// main window close. The window's close box does nothing meanwhile.
TEST_F(CSearchWindowsTest, ClosingTheMainWindowDuringAResultsGetCancelsItThenCloses) {
    const std::string fixture = Fixture(work.Path());
    const auto server = test::StartFixtureServer(data, fixture.c_str(), {"delay=38:5"});
    OpenAndLogIn(*server);
    CDialogWildcardSearchResult* window =
        Search<CDialogWildcardSearchResult, CDialogWildcardSearch>(
            cmd::kWildcardSearch, [](CDialogWildcardSearch& dialog) {
                dialog.AreaRadio(kSearchAllProjects)->SetValue(true);
            });
    ASSERT_NE(window, nullptr) << OutputText();
    test::ExpectCloseDuringGetCancelsThenCloses(
        *server, frame, *window, [&] { window->OnGetLatest(); },
        [] { return CDialogWildcardSearchResult::RegisteredCount(); });
}

TEST_F(CSearchWindowsTest, GalleryOfTheSearchDialogs) {
    SearchMemory memory;
    CDialogStatusSearch status(nullptr, memory.status, "admin");
    ExpectPicture(status, "StatusSearch");
    // The user field follows the mode.
    for (int mode : {1, 0}) {
        wxRadioButton* radio = status.ModeRadio(mode);
        radio->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, radio->GetId());
        click.SetEventObject(radio);
        click.SetInt(1);
        radio->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(status.UserEdit()->IsEnabled(), mode == 1);
        test::ExpectLayoutHoldsWhenReady(status, "StatusSearch in mode " + std::to_string(mode));
    }
    status.Hide();
    CDialogWildcardSearch wildcard(nullptr, memory.wildcard);
    ExpectPicture(wildcard, "WildcardSearch");
    wildcard.Hide();
}

}  // namespace
}  // namespace qst
