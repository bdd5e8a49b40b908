// The explorer's everyday work end to end against the test server, through the main frame's
// commands and the real dialogs: connect, choose a database, log in, the tree loads, a jump
// to a typed server path adds the projects the cache lacks, Get Latest of a project asks for
// a working folder and writes the files, and a file of the list is checked out, changed,
// checked in, checked out again and undone; Stop ends a long get with the cancel status.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/UserKeyStore.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/OptionsSheet.h"
#include "explorer/dialogs/QuestionDialogs.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "explorer/shell/rules/StatusBar.h"
#include "platform/Folders.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ExplorerLogIn.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/KeyPresses.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/P", "$/Q/R/S", "$/Caf\udce9/T"],
                         "files": {"$/P/a.txt": "alpha\n", "$/P/b.txt": "beta\n"},
                         "web_projects": {"$/P": "/srv/www/p"}},
                "Archive": {"projects": ["$/Old"]}}})";

// The Yes buttons of the question dialogs (the compact one has Yes to All only).
constexpr int kYesButton = 1144;
constexpr int kYesToAllButton = 1145;

void Press(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Connect to Server filled in with the server at the port on this machine, and Connect
// pressed, as the user does.
void ConnectTo(CDialogConnectServer* connect, const std::string& port) {
    connect->ServerBox()->SetValue("localhost");
    connect->PortBox()->SetValue(port);
    Press(connect->ConnectButton());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every static text of a window.
std::string OutputTextOf(wxWindow& window) {
    std::string texts;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            texts += label->GetLabel().utf8_string() + " ";
        }
        texts += OutputTextOf(*child);
    }
    return texts;
}

bool IsWritable(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

class CCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta");
        std::string error;
        ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
    }
    void TearDown() override {
        if (frame != nullptr) {
            frame->QuestionDialogs().SetDialogs(nullptr);
            frame->Close();
            test::RunPendingEvents();
            wxTheApp->SetTopWindow(nullptr);
        }
    }

    // The frame, connected and logged in to Main through its dialogs.
    void OpenAndLogIn(const test::TestServer& server) {
        frame = test::NewExplorerFrame();
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        test::RunPendingEvents();
        test::ConnectAndLogInAsAdmin(*frame, server);
        ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
        frame->QuestionDialogs().SetDialogs(&questions);
    }

    CProjectTreeCache& Cache() { return test::EngineOf(frame).GetProjectTreeCache(); }

    // Runs a command whose dialogs are confirmed as they come (OK on the option dialogs and
    // on message boxes); the titles of what was shown.
    std::vector<std::string> RunConfirmed(int command,
                                          std::function<void(COperationOptionsDialog&)> fill = {}) {
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
                options->CallAfter([options, fill] {
                    if (fill) {
                        fill(*options);
                    }
                    options->OnOk();
                });
                return wxID_NONE;
            }
            // A working folder asked for: the work folder.
            if (auto* folder = dynamic_cast<CDialogSetWorkingFolder*>(&dialog)) {
                folder->CallAfter([this, folder] {
                    folder->NameEdit()->SetValue(WxText(work.Path()));
                    folder->OnOk();
                });
                return wxID_NONE;
            }
            // The engine's questions: Yes.
            if (auto* question = dynamic_cast<CDialogQuestion*>(&dialog)) {
                question->CallAfter([question] {
                    wxWindow* yes = question->FindWindow(kYesButton);
                    Press(yes != nullptr ? yes : question->FindWindow(kYesToAllButton));
                });
                return wxID_NONE;
            }
            return wxID_OK;
        });
        test::ChooseCommand(*frame, command);
        return hook.titles;
    }

    // What a user enters into the location bar: the text as an input method writes it (in
    // this desktop's UTF-8), then the Enter key pressed through the X server into the active
    // main window. Waits until done() holds: what the Enter did is what is awaited, as a
    // refusal box may take the key's release.
    void TypeLocation(const std::string& typed, const std::function<bool()>& done) {
        ASSERT_TRUE(test::ActivateWindow(test::XWindowOf(*frame)));
        // The window manager's word comes before the toolkit's: keys reach the field once the
        // frame itself knows it is the active window.
        ASSERT_TRUE(test::RunEventsUntil([this] { return frame->IsActive(); }));
        wxTextCtrl* edit = frame->GetDialogBar()->LocationEdit();
        edit->SetFocus();
        ASSERT_TRUE(test::FocusComesTo(edit));
        edit->SelectAll();
        edit->WriteText(wxString::FromUTF8(typed));
        wxUIActionSimulator keys;
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(test::RunEventsUntil(done)) << "Enter in the location bar did nothing";
        test::RunPendingEvents();
    }

    void GoTo(const std::string& path) {
        frame->GetDialogBar()->SetLocationText(path);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, frame->GetDialogBar()->LocationEdit()->GetId());
        frame->GetDialogBar()->LocationEdit()->GetEventHandler()->ProcessEvent(enter);
        test::RunPendingEvents();
    }

    // Selects the file's row alone and makes the list the active pane.
    void SelectFile(const std::string& name) {
        CFileListCtrl* list = frame->GetFileListCtrl();
        int found = -1;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            list->SelectRow(row, false);
            if (list->CellText(row, 0) == name) {
                found = row;
            }
        }
        ASSERT_GE(found, 0) << name;
        list->SelectRow(found, true);
        test::WorkIn(*frame, true);
    }

    std::string OutputText() const {
        return frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    }

    test::CPrivateDataFolders folders;
    test::TempDir data;
    test::TempDir work;
    CMainFrame* frame = nullptr;
    CWxQuestionDialogs questions;
};

TEST_F(CCommandsTest, TheEverydayWorkThroughTheCommandsAndTheirDialogs) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Orvanta Quillstone for VSS - 127.0.0.1:" +
                                                   std::to_string(server->Port()) + " -- Main");

    // A new cache: the login reads the tree from the server, and the status bar shows the
    // user and the connection's encryption.
    EXPECT_TRUE(Cache().HasProject("$/P"));
    EXPECT_TRUE(frame->GetProjectTreeView()->GetTreeCtrl()->GetRootItem().IsOk());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kUserPane).utf8_string(), "admin");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kEncryptionPane).utf8_string(), "Unencrypted");
    EXPECT_FALSE(test::EngineOf(frame).GetTempFolder().empty());

    // Refresh reads the current project again.
    test::ChooseCommand(*frame, cmd::kRefresh);
    EXPECT_TRUE(Cache().HasProject("$/P"));
    EXPECT_TRUE(Cache().HasProject("$/Q"));
    EXPECT_FALSE(Cache().HasProject("$/Q/R/S"));

    // A jump below what the cache holds adds every missing project down to it.
    GoTo("  $/Q/R/S/ ");
    EXPECT_TRUE(Cache().HasProject("$/Q/R"));
    EXPECT_TRUE(Cache().HasProject("$/Q/R/S"));
    EXPECT_EQ(Cache().GetCurrentProject(), "$/Q/R/S");
    // Texts that are no server path do nothing; an unknown project is said so.
    GoTo("Q/R");
    EXPECT_EQ(Cache().GetCurrentProject(), "$/Q/R/S");
    {
        test::CModalAnswerer hook([](wxDialog&) { return wxID_OK; });
        GoTo("$/Nowhere");
        EXPECT_EQ(hook.titles.size(), 1u);
    }
    EXPECT_FALSE(Cache().HasProject("$/Nowhere"));
    // A path typed here reaches the server in its own bytes; one it cannot hold is refused.
    TypeLocation("$/Caf\xC3\xA9/T",
                 [this] { return Cache().GetCurrentProject() == "$/Caf\xE9/T"; });
    EXPECT_EQ(Cache().GetCurrentProject(), "$/Caf\xE9/T");
    {
        test::CModalAnswerer hook([](wxDialog&) { return wxID_OK; });
        TypeLocation("$/\xE6\xBC\xA2", [&hook] { return !hook.titles.empty(); });
        ASSERT_EQ(hook.titles.size(), 1u);
    }
    EXPECT_EQ(Cache().GetCurrentProject(), "$/Caf\xE9/T");

    // Get Latest of the project: with no working folder the user is asked for one first.
    GoTo("$/P");
    ASSERT_EQ(Cache().GetCurrentProject(), "$/P");
    test::WorkIn(*frame, false);
    const std::vector<std::string> shown = RunConfirmed(cmd::kGetLatestVersion);
    EXPECT_EQ(shown.size(), 3u)
        << "the working-folder question, Set Working Folder and the Get dialog";
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    EXPECT_EQ(Cache().GetWorkingFolder("$/P"), work.Path());
    const std::string a = work.Path() + "/a.txt";
    EXPECT_EQ(ReadFile(a), "alpha\n");
    EXPECT_EQ(ReadFile(work.Path() + "/b.txt"), "beta\n");
    EXPECT_FALSE(IsWritable(a));
    // Both views follow: the list shows the project's files, the location line the folder.
    EXPECT_EQ(frame->GetFileListCtrl()->GetItemCount(), 2);
    EXPECT_EQ(frame->GetListFormView()->GetLocationText(), work.Path());

    // Check out, change, check in.
    SelectFile("a.txt");
    EXPECT_TRUE(frame->IsCommandEnabled(cmd::kCheckOut));
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kCheckIn));
    RunConfirmed(cmd::kCheckOut);
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    bool checkedOut = false;
    bool mine = false;
    {
        const ItemCheckOutState state = test::ControllerOf(frame).CheckOutStateOf("$/P/a.txt");
        checkedOut = state.checkedOut;
        mine = state.checkedOutByMe;
    }
    EXPECT_TRUE(checkedOut && mine);
    EXPECT_TRUE(IsWritable(a));
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kCheckOut));
    EXPECT_TRUE(frame->IsCommandEnabled(cmd::kCheckIn));

    WriteFile(a, "alpha\nchanged\n");
    RunConfirmed(cmd::kCheckIn, [](COperationOptionsDialog& dialog) {
        dialog.CommentEdit()->SetValue("A change");
    });
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    {
        const ItemCheckOutState state = test::ControllerOf(frame).CheckOutStateOf("$/P/a.txt");
        checkedOut = state.checkedOut;
        mine = state.checkedOutByMe;
    }
    EXPECT_FALSE(checkedOut);
    EXPECT_EQ(Cache().GetItemByPath("$/P/a.txt").remoteVersion, 2);
    EXPECT_FALSE(IsWritable(a));

    // Check out again, change, undo: the server's version comes back.
    SelectFile("a.txt");
    RunConfirmed(cmd::kCheckOut);
    WriteFile(a, "lost\n");
    RunConfirmed(cmd::kUndoCheckOut);
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    {
        const ItemCheckOutState state = test::ControllerOf(frame).CheckOutStateOf("$/P/a.txt");
        checkedOut = state.checkedOut;
        mine = state.checkedOutByMe;
    }
    EXPECT_FALSE(checkedOut);
    EXPECT_EQ(ReadFile(a), "alpha\nchanged\n");

    // Cloak Project changes the cache only, and its menu text follows.
    test::WorkIn(*frame, false);
    EXPECT_EQ(frame->CommandMenuText(cmd::kCloakProject), "&Cloak Project");
    test::ChooseCommand(*frame, cmd::kCloakProject);
    EXPECT_TRUE(Cache().GetProjectInfo("$/P").cloaked);
    EXPECT_EQ(frame->CommandMenuText(cmd::kCloakProject), "&Uncloak Project");
    test::ChooseCommand(*frame, cmd::kCloakProject);
    EXPECT_FALSE(Cache().GetProjectInfo("$/P").cloaked);

    // Web Deploy of a web project: the dialog shows the project's deployment folder.
    ASSERT_TRUE(frame->IsCommandEnabled(cmd::kWebDeploy));
    {
        test::CModalAnswerer hook([](wxDialog& dialog) -> int {
            if (auto* deploy = dynamic_cast<CDialogDeployWebProject*>(&dialog)) {
                deploy->CallAfter([deploy] { Press(deploy->FindWindow(wxID_OK)); });
                return wxID_NONE;
            }
            return wxID_CANCEL;
        });
        test::ChooseCommand(*frame, cmd::kWebDeploy);
        EXPECT_EQ(hook.titles.size(), 1u);
    }
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    EXPECT_NE(OutputText().find("Deploying web project $/P..."), std::string::npos);
    test::WorkIn(*frame, true);

    // Select All and Invert Selection, and where the focus goes.
    test::ChooseCommand(*frame, cmd::kSelectAll);
    EXPECT_EQ(frame->GetFileListCtrl()->SelectedRows().size(), 2u);
    EXPECT_TRUE(frame->IsFileListActive());
    test::ChooseCommand(*frame, cmd::kInvertSelection);
    EXPECT_TRUE(frame->GetFileListCtrl()->SelectedRows().empty());
    EXPECT_FALSE(frame->IsFileListActive());
    frame->GetFileListCtrl()->SelectRow(0, true);
    test::ChooseCommand(*frame, cmd::kInvertSelection);
    EXPECT_EQ(frame->GetFileListCtrl()->SelectedRows(), std::vector<int>{1});
    EXPECT_TRUE(frame->IsFileListActive());

    // Delta Transfer flips its check mark and the setting.
    const bool delta = frame->IsCommandChecked(cmd::kDeltaTransfer);
    test::ChooseCommand(*frame, cmd::kDeltaTransfer);
    EXPECT_NE(frame->IsCommandChecked(cmd::kDeltaTransfer), delta);
    {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        EXPECT_EQ(settings.GetDeltaTransfer() != 0, !delta);
    }

    // Tools, Options: what the sheet saved applies at once.
    {
        test::CModalAnswerer hook([](wxDialog& dialog) -> int {
            if (auto* sheet = dynamic_cast<CPropertySheetQSTOption*>(&dialog)) {
                sheet->CallAfter([sheet] {
                    sheet->DeltaBox()->SetValue(!sheet->DeltaBox()->GetValue());
                    sheet->OnOk();
                });
                return wxID_NONE;
            }
            return wxID_OK;
        });
        test::ChooseCommand(*frame, cmd::kOptions);
        EXPECT_EQ(hook.titles.size(), 1u);
    }
    EXPECT_EQ(frame->IsCommandChecked(cmd::kDeltaTransfer), delta);

    // With no file selected the list's commands are grey.
    frame->GetFileListCtrl()->SelectRow(0, false);
    frame->GetFileListCtrl()->SelectRow(1, false);
    EXPECT_FALSE(test::CanChoose(*frame, cmd::kGetLatestVersion));
}

TEST_F(CCommandsTest, StopEndsALongGetWithTheCancelStatus) {
    const auto server = test::StartFixtureServer(data, kFixture, {"delay=38:5"});
    OpenAndLogIn(*server);
    test::ChooseCommand(*frame, cmd::kRefresh);
    GoTo("$/P");
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
    test::WorkIn(*frame, false);

    // Stop is pressed once the Get's file list was answered, while the bodies are still to
    // come: the server holds back its answer to each body request for longer than the Get
    // may take.
    const std::vector<std::string> fileList = {"\"event\": \"request\"", "\"code\": 67,"};
    const std::size_t listsBefore = server->FindLogLines(fileList).size();
    std::thread stopper([&] {
        EXPECT_TRUE(test::WaitForLog(*server, fileList, listsBefore + 1))
            << "the Get never asked for its files";
        frame->CallAfter([this] {
            EXPECT_TRUE(frame->IsCommandEnabled(cmd::kStopOperation));
            test::ChooseCommand(*frame, cmd::kStopOperation);
        });
    });
    const auto started = std::chrono::steady_clock::now();
    RunConfirmed(cmd::kGetLatestVersion);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_EQ(test::LastOperationStatus(frame), kStatusCanceledByUser);
    EXPECT_NE(OutputText().find("Canceled"), std::string::npos) << OutputText();
    EXPECT_FALSE(fs::exists(work.Path() + "/a.txt"));
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
}

// The server vanishes (every packet to it dropped from then on) as Refresh sends the notice
// before its request: the refresh ends with the lost connection, in the output window and as
// the operation's status, as soon as the keep-alive probes give up (shortened here from
// about two minutes), and no connection is made again for it: a server that is gone would
// keep that reconnect waiting out the connect's limit and show its error instead. The next
// Refresh, the user's next action, connects again.
TEST_F(CCommandsTest, RefreshOfAServerThatVanishedEndsWithTheLostConnection) {
    const test::CShortKeepAlive keepAlive;
    // The login's read of the tree sends the first notice.
    const auto server = test::StartFixtureServer(data, kFixture, {"vanish=82:2"});
    OpenAndLogIn(*server);
    ASSERT_EQ(server->Requests(82), 1u) << "the server is set to vanish at the second notice";
    const std::size_t connections = server->Connections();
    const std::size_t trees = server->Requests(59);

    const test::CStopAfter stop(60s, [this] {
        frame->CallAfter([this] { test::ChooseCommand(*frame, cmd::kStopOperation); });
    });
    const auto started = std::chrono::steady_clock::now();
    test::ChooseCommand(*frame, cmd::kRefresh);
    EXPECT_LT(std::chrono::steady_clock::now() - started, keepAlive.LostConnectionBound());
    EXPECT_EQ(test::LastOperationStatus(frame), kStatusSocketError) << OutputText();
    EXPECT_NE(OutputText().find("Error at recv(): Connection timed out"), std::string::npos)
        << OutputText();
    EXPECT_EQ(OutputText().find("Error connecting to"), std::string::npos) << OutputText();
    EXPECT_EQ(server->Connections(), connections);
    EXPECT_EQ(server->Requests(59), trees);

    test::ChooseCommand(*frame, cmd::kRefresh);
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    EXPECT_EQ(server->Connections(), connections + 1);
    EXPECT_EQ(server->Requests(59), trees + 1);
}

class CRecordingLauncher final : public platform::IProcessLauncher {
public:
    int Launch(const std::string& program, const std::vector<std::string>& arguments) override {
        programs.push_back(program);
        files.push_back(arguments.empty() ? std::string() : arguments.back());
        return 0;
    }
    std::vector<std::string> programs;
    std::vector<std::string> files;
};

// View File fetches into the private temporary folder under a fresh name each time and
// leaves the working folder and the cache as they were; Edit File checks the file out
// first and opens the working copy.
TEST_F(CCommandsTest, ViewFileFetchesAPrivateCopyAndEditFileChecksOutFirst) {
    const auto server = test::StartFixtureServer(data, kFixture);
    {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        settings.SetEditorAndViewer("/usr/bin/less");
        settings.SetViewFileArguments("");
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    }
    OpenAndLogIn(*server);
    CRecordingLauncher launcher;
    test::ControllerOf(frame).SetProcessLauncher(&launcher);
    test::ChooseCommand(*frame, cmd::kRefresh);
    GoTo("$/P");
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
    test::ChooseCommand(*frame, cmd::kRefresh);
    SelectFile("a.txt");
    const CFileItemInfo before = Cache().GetItemByPath("$/P/a.txt");

    auto answerViewEdit = [](bool edit) {
        return [edit](wxDialog& dialog) -> int {
            if (auto* choice = dynamic_cast<CDialogViewEditChoice*>(&dialog)) {
                choice->CallAfter([choice, edit] {
                    (edit ? choice->EditRadio() : choice->ViewRadio())->SetValue(true);
                    choice->ApplicationRadio()->SetValue(true);
                    choice->ApplicationEdit()->SetValue("/usr/bin/less");
                    Press(choice->FindWindow(wxID_OK));
                });
                return wxID_NONE;
            }
            if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
                options->CallAfter([options] { options->OnOk(); });
                return wxID_NONE;
            }
            return wxID_OK;
        };
    };
    for (int run = 0; run < 2; ++run) {
        test::CModalAnswerer hook(answerViewEdit(false));
        test::ChooseCommand(*frame, cmd::kViewFile);
    }
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    ASSERT_EQ(launcher.files.size(), 2u);
    const std::string temp = test::EngineOf(frame).GetTempFolder();
    ASSERT_FALSE(temp.empty());
    for (const std::string& copy : launcher.files) {
        EXPECT_EQ(copy.rfind(temp + "/", 0), 0u) << copy;
        EXPECT_EQ(fs::path(copy).filename(), "a.txt");
        EXPECT_EQ(ReadFile(copy), "alpha\n");
        EXPECT_FALSE(fs::exists(fs::path(copy).parent_path() / "MSSCCPRJ.SCC"));
    }
    EXPECT_NE(launcher.files[0], launcher.files[1]);
    EXPECT_EQ(launcher.programs[0], "/usr/bin/less");
    EXPECT_FALSE(fs::exists(work.Path() + "/a.txt"));
    EXPECT_EQ(Cache().GetItemByPath("$/P/a.txt").localCopies, before.localCopies);
    EXPECT_EQ(Cache().GetItemByPath("$/P/a.txt").localVersion, before.localVersion);

    // Edit: not checked out yet, so Check Out runs first (its dialog confirmed).
    {
        test::CModalAnswerer hook(answerViewEdit(true));
        test::ChooseCommand(*frame, cmd::kEditFile);
    }
    EXPECT_EQ(test::LastOperationStatus(frame), 0) << OutputText();
    EXPECT_TRUE(test::ControllerOf(frame).CheckOutStateOf("$/P/a.txt").checkedOutByMe);
    ASSERT_EQ(launcher.files.size(), 3u);
    EXPECT_EQ(launcher.files[2], work.Path() + "/a.txt");
    EXPECT_TRUE(IsWritable(work.Path() + "/a.txt"));
    test::ControllerOf(frame).SetProcessLauncher(nullptr);
}

// The searches the search dialogs will run: refreshed from the server first when asked,
// then over the cache from the area's project.
TEST_F(CCommandsTest, SearchesOverTheCacheAfterTheirRefresh) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    test::ChooseCommand(*frame, cmd::kRefresh);
    GoTo("$/P");
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
    test::ChooseCommand(*frame, cmd::kRefresh);
    SelectFile("b.txt");
    RunConfirmed(cmd::kCheckOut);

    CSearchResultItemArray rows;
    EXPECT_TRUE(SearchWildcard(test::ControllerOf(frame), test::ViewsOf(frame), "$/P", "A.*",
                               kSearchCurrentProject, true, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "$/P/a.txt");
    rows.clear();
    // Every project, read again from the server: nothing but $/P's files match.
    EXPECT_TRUE(SearchWildcard(test::ControllerOf(frame), test::ViewsOf(frame), "$/P", "*.txt",
                               kSearchAllProjects, true, rows));
    EXPECT_EQ(rows.size(), 2u);
    rows.clear();
    EXPECT_TRUE(SearchCheckedOutFiles(test::ControllerOf(frame), test::ViewsOf(frame), "$/P", false,
                                      "ADMIN", true, kSearchAllProjects, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "$/P/b.txt");
    EXPECT_EQ(rows[0].checkedOutUsers, "admin");
    rows.clear();
    EXPECT_TRUE(SearchCheckedOutFiles(test::ControllerOf(frame), test::ViewsOf(frame), "$/P", false,
                                      "bob", false, kSearchCurrentProject, rows));
    EXPECT_TRUE(rows.empty());
}

// What the property dialogs and history windows will show, read with their output lines.
TEST_F(CCommandsTest, PropertiesAndHistoriesReadForTheirWindows) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    test::ChooseCommand(*frame, cmd::kRefresh);
    GoTo("$/P");
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
    test::ChooseCommand(*frame, cmd::kRefresh);
    SelectFile("a.txt");
    RunConfirmed(cmd::kCheckOut);

    FilePropertiesData file;
    ASSERT_TRUE(
        LoadFileProperties(test::ControllerOf(frame), test::ViewsOf(frame), "$/P/a.txt", file))
        << OutputText();
    EXPECT_EQ(file.sharingLabel, "Projects sharing a.txt");
    ASSERT_EQ(file.checkOuts.size(), 1u);
    EXPECT_NE(OutputText().find("Getting $/P/a.txt properties..."), std::string::npos);
    ProjectPropertiesData project;
    ASSERT_TRUE(
        LoadProjectProperties(test::ControllerOf(frame), test::ViewsOf(frame), "$/P", project))
        << OutputText();
    EXPECT_EQ(project.properties.files, 2);
    EXPECT_FALSE(project.cloaked);
    // A file the server does not have: its failure line, and nothing to show.
    EXPECT_FALSE(
        LoadFileProperties(test::ControllerOf(frame), test::ViewsOf(frame), "$/P/none.txt", file));

    HistoryQuery query;
    query.target = TargetOf(true, "$/P", {"a.txt"});
    CFileHistoryEntryArray fileHistory;
    bool pinned = false;
    EXPECT_TRUE(LoadFileHistory(test::ControllerOf(frame), test::ViewsOf(frame), query, fileHistory,
                                pinned))
        << OutputText();
    EXPECT_FALSE(fileHistory.empty());
    EXPECT_NE(OutputText().find("Getting file $/P/a.txt history..."), std::string::npos);
    query.target = TargetOf(false, "$/P", {});
    query.recursive = true;
    CProjectHistoryEntryArray projectHistory;
    EXPECT_TRUE(
        LoadProjectHistory(test::ControllerOf(frame), test::ViewsOf(frame), query, projectHistory))
        << OutputText();
    EXPECT_FALSE(projectHistory.empty());
}

// Import Blowfish User Key: the chosen file's key lands in the store the login reads; a
// file that is no key file is refused with the store's reason.
TEST_F(CCommandsTest, ImportUserKeyFromTheChosenFile) {
    frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    test::RunPendingEvents();
    EXPECT_TRUE(frame->IsCommandEnabled(cmd::kImportUserKey));
    const std::string keyFile = work.Path() + "/alice-server.sek";
    fs::copy_file(std::string(QST_TEST_DATA_DIR) + "/keys/alice-server.sek", keyFile);
    const std::string notAKey = data.WriteFile("not-a-key.sek", "nothing here\n");
    for (const std::string& chosen : {keyFile, notAKey}) {
        std::vector<std::string> boxes;
        std::string filter;
        frame->TestSeams().fileChooser = ([&](const std::string& asked) {
            filter = asked;
            return chosen;
        });
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            boxes.push_back(OutputTextOf(dialog));
            return wxID_OK;
        });
        test::ChooseCommand(*frame, cmd::kImportUserKey);
        ASSERT_EQ(boxes.size(), 1u) << chosen;
        EXPECT_EQ(filter, kUserKeyFileFilter);
        if (chosen == keyFile) {
            EXPECT_NE(boxes[0].find(kTextUserKeyImported), std::string::npos) << boxes[0];
        } else {
            EXPECT_EQ(boxes[0].find(kTextUserKeyImported), std::string::npos) << boxes[0];
        }
    }
    const std::string database =
        platform::AppDataFolder() + "/Orvanta/Quillstone for VSS/" + kKeyDatabaseFileName;
    EXPECT_NE(ReadFile(database).find("alice"), std::string::npos);
}

// A login to a database whose tree the cache already holds reads only the web projects
// again, and the cache marks them.
TEST_F(CCommandsTest, ALoginOverAKnownTreeMarksTheWebProjectsAgain) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    ASSERT_TRUE(Cache().GetProjectInfo("$/P").webProject);
    static_cast<void>(Cache().MarkProjects({}));  // no mark left; the count says nothing here
    ASSERT_FALSE(Cache().GetProjectInfo("$/P").webProject);

    const std::vector<std::string> webReads = {"\"event\": \"request\"", "\"code\": 37,"};
    const std::size_t before = server->FindLogLines(webReads).size();
    test::ConnectAndLogInAsAdmin(*frame, *server);
    ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
    EXPECT_EQ(server->FindLogLines(webReads).size(), before + 1);
    EXPECT_TRUE(Cache().GetProjectInfo("$/P").webProject);
}

// A reconnect whose login is cancelled leaves the explorer logged out with its views
// emptied: the new connection never runs under the old login's database and cache.
TEST_F(CCommandsTest, ALoginCancelledAfterAReconnectLeavesTheExplorerLoggedOut) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    test::ChooseCommand(*frame, cmd::kRefresh);
    ASSERT_TRUE(frame->GetProjectTreeView()->GetTreeCtrl()->GetRootItem().IsOk());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kUserPane).utf8_string(), "admin");
    const std::string linesOfTheLogin = OutputText();
    ASSERT_FALSE(linesOfTheLogin.empty());

    const std::string port = std::to_string(server->Port());
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* connect = dynamic_cast<CDialogConnectServer*>(&dialog)) {
            connect->CallAfter([connect, port] { ConnectTo(connect, port); });
            return wxID_NONE;
        }
        return wxID_CANCEL;
    });
    test::ChooseCommand(*frame, cmd::kConnectToServer);
    EXPECT_FALSE(test::ControllerOf(frame).IsConnected());
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Orvanta Quillstone for VSS");
    EXPECT_FALSE(frame->GetProjectTreeView()->GetTreeCtrl()->GetRootItem().IsOk());
    EXPECT_EQ(frame->GetFileListCtrl()->GetItemCount(), 0);
    // The output window went with the views: the lines of the login before are not kept.
    EXPECT_EQ(OutputText().find(linesOfTheLogin), std::string::npos) << OutputText();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kUserPane).utf8_string(), "");
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kGetLatestVersion));
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kRefresh));
}

// A reconnect that fails leaves no trace of the login before it: the title no longer names
// its server and database, and the status bar neither its user nor its encryption.
TEST_F(CCommandsTest, AFailedReconnectLeavesTheTitleAndStatusBarLoggedOut) {
    constexpr char kMustChangeFixture[] = R"({"users": {"admin": {"password": "admin",
      "must_change_password": true}}, "databases": {"Main": {"projects": ["$/P"]}}})";
    struct Case {
        const char* name;
        // The server the reconnect goes to; none: the first one, stopped.
        const char* otherFixture;
        std::vector<std::string> otherFaults;
        int messages;      // message boxes the user answers on the way
        const char* told;  // what the output window keeps of why
    };
    const Case cases[] = {
        {"nothing listens at the port any more", nullptr, {}, 1, ""},
        {"the new server refuses the database list",
         kFixture,
         {"status=44:1:No databases"},
         0,
         "No databases"},
        {"the new password is not chosen", kMustChangeFixture, {}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = test::StartFixtureServer(data, kFixture);
        OpenAndLogIn(*server);
        ASSERT_NE(frame->GetTitle().utf8_string().find(std::to_string(server->Port())),
                  std::string::npos);
        ASSERT_EQ(frame->GetStatusBar()->GetStatusText(kUserPane).utf8_string(), "admin");
        test::TempDir otherData;
        std::unique_ptr<test::TestServer> other;
        if (c.otherFixture != nullptr) {
            other = test::StartFixtureServer(otherData, c.otherFixture, c.otherFaults);
        } else {
            server->Stop();
        }
        const std::string port = std::to_string((other ? *other : *server).Port());
        int messages = 0;
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* connect = dynamic_cast<CDialogConnectServer*>(&dialog)) {
                connect->CallAfter([connect, port] {
                    ConnectTo(connect, port);
                    // A failed connection leaves the dialog open; the user closes it.
                    if (connect->IsModal()) {
                        Press(connect->FindWindow(wxID_CANCEL));
                    }
                });
                return wxID_NONE;
            }
            if (auto* login = dynamic_cast<CDialogLogin*>(&dialog)) {
                login->CallAfter([login] {
                    login->UserEdit()->SetValue("admin");
                    login->PasswordEdit()->SetValue("admin");
                    Press(login->OkButton());
                });
                return wxID_NONE;
            }
            if (dynamic_cast<CDialogChangePassword*>(&dialog) != nullptr) {
                return wxID_CANCEL;
            }
            ++messages;
            return wxID_OK;
        });
        test::ChooseCommand(*frame, cmd::kConnectToServer);
        EXPECT_EQ(messages, c.messages);
        // The engine's lines reach the output window through the event queue.
        EXPECT_TRUE(test::RunEventsUntil([&] {
            return OutputText().find(c.told) != std::string::npos;
        })) << OutputText();
        EXPECT_FALSE(test::ControllerOf(frame).IsConnected());
        EXPECT_EQ(frame->GetTitle().utf8_string(), "Orvanta Quillstone for VSS");
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kUserPane).utf8_string(), "");
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kEncryptionPane).utf8_string(), "");
        EXPECT_FALSE(frame->IsCommandEnabled(cmd::kRefresh));
        frame->QuestionDialogs().SetDialogs(nullptr);
        frame->Close();
        test::RunPendingEvents();
        wxTheApp->SetTopWindow(nullptr);
        frame = nullptr;
    }
}

}  // namespace
}  // namespace qst
