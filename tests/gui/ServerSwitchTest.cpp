// The explorer's views as a user meets them through the keyboard and the pointer: Connect to
// Server to one test server, then to another with other projects, then back, each through
// the real Connect to Server and Login dialogs; Set Working Folder through its dialog after a
// folder it refused, and to a folder of other copies after a get; a file deleted outside the
// program, then a refresh. After each step the
// project tree, the location bar, the file list's "Working Folder:" line and its rows are
// compared with what the server and the local disk hold. Keys go through the X server to the
// active window: this program runs on a display of its own.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/KeyPresses.h"
#include "tests/gui/ViewsTestFixture.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

constexpr char kAlphaFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/Alpha"],
    "files": {"$/Alpha/a.txt": {"text": "alpha\n", "checkouts": [{"user": "admin"}]},
              "$/Alpha/old.txt": "old\n"}}}})";
constexpr char kBetaFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/Beta", "$/Gamma"],
    "files": {"$/Beta/b.txt": "beta\n", "$/Beta/c.txt": "gamma\n"}}}})";

// What the window shows of the login: the projects of the tree, the location bar, the file
// list's working folder line, and its rows as "name|user|local version|status".
struct Shown {
    std::vector<std::string> tree;
    std::string location;
    std::string workingFolder;
    std::vector<std::string> rows;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    const auto list = [out](const std::vector<std::string>& texts) {
        *out << "{";
        for (const std::string& text : texts) {
            *out << " \"" << text << "\"";
        }
        *out << " }";
    };
    *out << "tree ";
    list(shown.tree);
    *out << ", location \"" << shown.location << "\", working folder \"" << shown.workingFolder
         << "\", rows ";
    list(shown.rows);
}

// The pointer brought to the point, then a click of its left button.
void ClickAt(const wxPoint& at) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    ASSERT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == at; }))
        << "the pointer never came to " << at.x << "," << at.y;
    mouse.MouseClick();
}

class ServerSwitchTest : public test::CViewsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CViewsTest::SetUp());
        ASSERT_TRUE(test::WaitUntilReady(*frame));
        hook = std::make_unique<test::CModalAnswerer>([this](wxDialog& dialog) {
            return Answer(dialog);
        });
    }
    void TearDown() override {
        hook.reset();
        CViewsTest::TearDown();
    }

    // Connect to Server with its key (Ctrl+O); the dialogs are answered with the keys
    // (DriveConnect, DriveLogin).
    void ConnectWithKeys(const test::TestServer& to) {
        port = std::to_string(to.Port());
        PressKeyInFrame('o', wxMOD_CONTROL);
        ASSERT_TRUE(test::RunEventsUntil([&] {
            return test::ControllerOf(frame).IsConnected() &&
                   !test::ControllerOf(frame).IsOperationRunning();
        }));
        ASSERT_NE(frame->GetTitle().utf8_string().find(":" + port + " "), std::string::npos)
            << frame->GetTitle().utf8_string();
    }

    // A key pressed into the main window, with the focus in the pane the user works in.
    void PressKeyInFrame(int key, int modifiers = wxMOD_NONE) {
        ASSERT_TRUE(test::ActivateWindow(test::XWindowOf(*frame)));
        wxWindow* pane = listActive ? static_cast<wxWindow*>(&list()) : &tree();
        pane->SetFocus();
        ASSERT_TRUE(test::FocusComesTo(pane));
        test::PressKey(keys, key, modifiers);
    }

    // The project clicked in the tree.
    void ClickProject(const std::string& path) {
        const wxTreeItemId item = tree().ItemOfPath(path);
        ASSERT_TRUE(item.IsOk()) << path << " is not in the tree";
        tree().EnsureVisible(item);
        wxRect box;
        ASSERT_TRUE(test::RunEventsUntil([&] { return tree().GetBoundingRect(item, box, true); }));
        ASSERT_NO_FATAL_FAILURE(
            ClickAt(tree().ClientToScreen(box.GetPosition() + wxPoint(4, box.height / 2))));
        ASSERT_TRUE(test::RunEventsUntil([&] {
            return tree().GetSelection() == item && !test::ControllerOf(frame).IsOperationRunning() &&
                   LocationBar() == path;
        })) << path << " never became the current project";
        listActive = false;
    }

    // The file's row clicked in the list.
    void ClickFile(const std::string& name) {
        int row = -1;
        for (int at = 0; at < list().GetItemCount(); ++at) {
            row = list().CellText(at, kFileListNameColumn) == name ? at : row;
        }
        ASSERT_GE(row, 0) << name << " is not listed";
        wxRect box;
        ASSERT_TRUE(list().GetItemRect(row, box, wxLIST_RECT_LABEL));
        ASSERT_NO_FATAL_FAILURE(
            ClickAt(list().ClientToScreen(box.GetPosition() + wxPoint(4, box.height / 2))));
        ASSERT_TRUE(test::RunEventsUntil([&] { return list().SelectedRows() == std::vector{row}; }))
            << name << " was never selected";
        listActive = true;
    }

    Shown ShownNow() {
        Shown shown;
        shown.tree = TreePaths();
        shown.location = LocationBar();
        shown.workingFolder = frame->GetListFormView()->GetLocationText();
        for (int row = 0; row < list().GetItemCount(); ++row) {
            shown.rows.push_back(list().CellText(row, kFileListNameColumn) + "|" +
                                 list().CellText(row, kFileListUserColumn) + "|" +
                                 list().CellText(row, kFileListLocalVersionColumn) + "|" +
                                 list().CellText(row, kFileListStatusColumn));
        }
        return shown;
    }

    std::string LocationBar() { return frame->GetDialogBar()->GetLocationText(); }
    std::string OutputText() {
        return frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    }

    test::TempDir alphaData;
    test::TempDir betaData;
    test::CKeyReleaseCounter keys;
    bool listActive = false;
    // The server port Connect to Server is given.
    std::string port;
    // The names typed into Set Working Folder, one for each press of Enter there.
    std::vector<std::string> folderNames;
    // The texts of the message boxes shown.
    std::vector<std::string> boxes;

private:
    int Answer(wxDialog& dialog) {
        if (auto* connect = dynamic_cast<CDialogConnectServer*>(&dialog)) {
            connect->CallAfter([this, connect] { DriveConnect(*connect); });
            return wxID_NONE;
        }
        if (auto* login = dynamic_cast<CDialogLogin*>(&dialog)) {
            login->CallAfter([this, login] { DriveLogin(*login); });
            return wxID_NONE;
        }
        if (auto* folder = dynamic_cast<CDialogSetWorkingFolder*>(&dialog)) {
            folder->CallAfter([this, folder] { DriveSetWorkingFolder(*folder); });
            return wxID_NONE;
        }
        if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
            options->CallAfter([this, options] { PressEnterIn(*options); });
            return wxID_NONE;
        }
        std::string text = test::StaticTextsOf(dialog, " ");
        std::replace(text.begin(), text.end(), '\n', ' ');
        boxes.push_back(text);
        return wxID_OK;
    }

    // Waits until the dialog is the active window with the focus inside; ends it otherwise.
    bool Ready(wxDialog& dialog) {
        if (test::WaitUntilReady(dialog) && test::ActivateWindow(test::XWindowOf(dialog)) &&
            test::RunEventsUntil([&] {
                wxWindow* focus = wxWindow::FindFocus();
                return focus != nullptr && wxGetTopLevelParent(focus) == &dialog;
            })) {
            return true;
        }
        ADD_FAILURE() << dialog.GetTitle().utf8_string() << " never took the keyboard";
        dialog.EndModal(wxID_ABORT);
        return false;
    }

    // Enter pressed in the dialog, which must close it.
    void PressEnterIn(wxDialog& dialog) {
        if (!Ready(dialog)) {
            return;
        }
        test::PressKey(keys, WXK_RETURN);
        EndUnlessClosed(dialog);
    }

    void EndUnlessClosed(wxDialog& dialog) {
        if (!test::RunEventsUntil([&] { return !dialog.IsModal(); })) {
            ADD_FAILURE() << dialog.GetTitle().utf8_string() << " stayed open";
            dialog.EndModal(wxID_ABORT);
        }
    }

    // The server's address typed over what the boxes show, then Enter (Connect).
    void DriveConnect(CDialogConnectServer& connect) {
        if (!Ready(connect)) {
            return;
        }
        EXPECT_TRUE(test::FocusComesTo(connect.ServerBox()));
        test::TypeIntoField(keys, *connect.ServerBox(), "127.0.0.1");
        test::PressKey(keys, WXK_TAB);
        EXPECT_TRUE(test::FocusComesTo(connect.PortBox()));
        test::TypeIntoField(keys, *connect.PortBox(), port);
        test::PressKey(keys, WXK_RETURN);
        EndUnlessClosed(connect);
    }

    // The user name (unless Login remembered it and starts in the password), the password,
    // then Enter (OK) with the database it offers.
    void DriveLogin(CDialogLogin& login) {
        if (!Ready(login)) {
            return;
        }
        if (wxWindow::FindFocus() == login.UserEdit()) {
            test::TypeIntoField(keys, *login.UserEdit(), "admin");
            test::PressKey(keys, WXK_TAB);
        }
        EXPECT_TRUE(test::FocusComesTo(login.PasswordEdit()));
        test::TypeIntoField(keys, *login.PasswordEdit(), "admin");
        test::PressKey(keys, WXK_RETURN);
        EndUnlessClosed(login);
    }

    // A click in the Name field, then each name typed and Enter (OK) pressed; every name but
    // the last must be refused with a box, the dialog staying.
    void DriveSetWorkingFolder(CDialogSetWorkingFolder& dialog) {
        if (!Ready(dialog)) {
            return;
        }
        wxTextCtrl& name = *dialog.NameEdit();
        ClickAt(name.GetScreenRect().GetPosition() + wxPoint(8, name.GetSize().y / 2));
        EXPECT_TRUE(test::FocusComesTo(&name));
        for (std::size_t index = 0; index < folderNames.size(); ++index) {
            const std::size_t shown = boxes.size();
            test::TypeIntoField(keys, name, folderNames[index]);
            test::PressKey(keys, WXK_RETURN);
            if (index + 1 < folderNames.size()) {
                // The default button's press may come after the key's release.
                EXPECT_TRUE(test::RunEventsUntil([&] { return boxes.size() > shown; }))
                    << folderNames[index] << " was not refused";
                EXPECT_TRUE(dialog.IsModal()) << "the dialog closed on a refused folder";
            }
        }
        EndUnlessClosed(dialog);
    }

    std::unique_ptr<test::CModalAnswerer> hook;
};

// Connect to Server to a second server shows that server's projects, read whole into a cache
// of its own, with no project, row or working folder of the first, and a command on its
// files goes to it; back on the first server its own cache shows again where the user left
// it. No step asks either server for a project the other one has.
TEST_F(ServerSwitchTest, AnotherServerShowsItsOwnTreeAndFilesAndBackAgain) {
    const auto alpha = test::StartFixtureServer(alphaData, kAlphaFixture);
    const auto beta = test::StartFixtureServer(betaData, kBetaFixture);
    const std::string alphaWork = work.Path() + "/alpha";
    const std::string betaWork = work.Path() + "/beta";

    ASSERT_NO_FATAL_FAILURE(ConnectWithKeys(*alpha));
    EXPECT_EQ(ShownNow(), (Shown{{"$/Alpha"}, "$/", "", {}}));
    test::ControllerOf(frame).StoreWorkingFolder("$/Alpha", alphaWork);
    ASSERT_NO_FATAL_FAILURE(ClickProject("$/Alpha"));
    const Shown alphaShown{
        {"$/Alpha"}, "$/Alpha", alphaWork, {"a.txt|admin||Missing", "old.txt|||Missing"}};
    EXPECT_EQ(ShownNow(), alphaShown);

    ASSERT_NO_FATAL_FAILURE(ConnectWithKeys(*beta));
    EXPECT_EQ(ShownNow(), (Shown{{"$/Beta", "$/Gamma"}, "$/", "", {}}));
    test::ControllerOf(frame).StoreWorkingFolder("$/Beta", betaWork);
    ASSERT_NO_FATAL_FAILURE(ClickProject("$/Beta"));
    EXPECT_EQ(ShownNow(), (Shown{{"$/Beta", "$/Gamma"},
                                 "$/Beta",
                                 betaWork,
                                 {"b.txt|||Missing", "c.txt|||Missing"}}));

    // Check Out of a file of the list, with its key and its dialog's Enter.
    const std::size_t alphaMark = alpha->LogLines().size();
    ASSERT_NO_FATAL_FAILURE(ClickFile("b.txt"));
    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame('k', wxMOD_CONTROL));
    ASSERT_TRUE(test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    EXPECT_EQ(beta->FindLogLines({"\"event\": \"request\"", "\"code\": 72,", "$/Beta/b.txt"}).size(),
              1u);
    EXPECT_EQ(test::RequestCodes(*alpha, alphaMark), std::vector<int>{});
    EXPECT_EQ(ShownNow().rows, (std::vector<std::string>{"b.txt|admin|1|Normal", "c.txt|||Missing"}));
    EXPECT_TRUE(fs::exists(betaWork + "/b.txt"));

    ASSERT_NO_FATAL_FAILURE(ConnectWithKeys(*alpha));
    EXPECT_EQ(ShownNow(), alphaShown);
    // Refresh (F5) asks this server for its own project.
    const std::size_t betaMark = beta->LogLines().size();
    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame(WXK_F5));
    ASSERT_TRUE(test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    EXPECT_EQ(ShownNow(), alphaShown);
    EXPECT_EQ(test::RequestCodes(*beta, betaMark), std::vector<int>{});

    EXPECT_EQ(OutputText().find("not found"), std::string::npos) << OutputText();
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// Set Working Folder from its key: a folder files cannot be written into is refused and the
// dialog stays; the folder typed next is stored, and the list shows it in its "Working
// Folder:" line and its rows' local state in it at once, without a refresh.
TEST_F(ServerSwitchTest, SetWorkingFolderShowsTheFolderAndTheLocalStateAtOnce) {
    const auto alpha = test::StartFixtureServer(alphaData, kAlphaFixture);
    const std::string folder = work.Path() + "/alpha";
    fs::create_directories(folder);
    std::ofstream(folder + "/old.txt") << "a copy from elsewhere\n";
    ASSERT_NO_FATAL_FAILURE(ConnectWithKeys(*alpha));
    ASSERT_NO_FATAL_FAILURE(ClickProject("$/Alpha"));
    ASSERT_EQ(ShownNow().workingFolder, "");

    folderNames = {"/sys", folder};
    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame('d', wxMOD_CONTROL));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The folder /sys cannot be written: "), std::string::npos) << boxes[0];
    EXPECT_EQ(ShownNow(),
              (Shown{{"$/Alpha"}, "$/Alpha", folder, {"a.txt|admin||Missing", "old.txt|||Unknown"}}));
}

// A file deleted outside the program shows, after a refresh (F5), as missing and without a
// local version; the file still there keeps its own.
TEST_F(ServerSwitchTest, AFileDeletedOutsideShowsWithoutItsLocalVersionAfterARefresh) {
    const auto alpha = test::StartFixtureServer(alphaData, kAlphaFixture);
    const std::string folder = work.Path() + "/alpha";
    ASSERT_NO_FATAL_FAILURE(ConnectWithKeys(*alpha));
    test::ControllerOf(frame).StoreWorkingFolder("$/Alpha", folder);
    ASSERT_NO_FATAL_FAILURE(ClickProject("$/Alpha"));

    // Get Latest Version of the project, with its key and its dialog's Enter.
    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame('g', wxMOD_CONTROL));
    ASSERT_TRUE(test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    ASSERT_EQ(ShownNow().rows,
              (std::vector<std::string>{"a.txt|admin|1|Normal", "old.txt||1|Normal"}));

    ASSERT_TRUE(fs::remove(folder + "/old.txt"));
    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame(WXK_F5));
    ASSERT_TRUE(test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    EXPECT_EQ(ShownNow().rows,
              (std::vector<std::string>{"a.txt|admin|1|Normal", "old.txt|||Missing"}));
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// After a get into one folder, Set Working Folder (Ctrl+D, its dialog) to another that holds
// copies of the same names from elsewhere, one edited, one equal to the server's: the list
// shows them without a local version and judges them by nothing the first folder's get
// recorded, also after a refresh (F5).
TEST_F(ServerSwitchTest, AnotherWorkingFolderShowsItsOwnCopiesWithoutTheGetsRecords) {
    const auto alpha = test::StartFixtureServer(alphaData, kAlphaFixture);
    const std::string got = work.Path() + "/got";
    const std::string other = work.Path() + "/other";
    fs::create_directories(other);
    std::ofstream(other + "/old.txt") << "old\nedited elsewhere\n";
    std::ofstream(other + "/a.txt") << "alpha\n";
    ASSERT_NO_FATAL_FAILURE(ConnectWithKeys(*alpha));
    test::ControllerOf(frame).StoreWorkingFolder("$/Alpha", got);
    ASSERT_NO_FATAL_FAILURE(ClickProject("$/Alpha"));
    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame('g', wxMOD_CONTROL));
    ASSERT_TRUE(
        test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    ASSERT_EQ(ShownNow().rows,
              (std::vector<std::string>{"a.txt|admin|1|Normal", "old.txt||1|Normal"}));

    folderNames = {other};
    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame('d', wxMOD_CONTROL));
    const Shown inOther{
        {"$/Alpha"}, "$/Alpha", other, {"a.txt|admin||Unknown", "old.txt|||Unknown"}};
    EXPECT_EQ(ShownNow(), inOther);

    ASSERT_NO_FATAL_FAILURE(PressKeyInFrame(WXK_F5));
    ASSERT_TRUE(
        test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    EXPECT_EQ(ShownNow(), inOther) << "after a refresh";
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

}  // namespace
}  // namespace qst
