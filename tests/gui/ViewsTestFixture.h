/*
 * Gives each window test a shown main frame of its own, which stays offline until the test asks
 * for a login. LogIn starts the server and drives the frame's engine through its controller;
 * RefreshWholeTree and LogMark depend on it having run. The remaining helpers read the tree, the
 * list and the status bar back as plain strings, so that a test can compare them with expected
 * values. A scripted answerer created in the test body handles the modal dialogs meanwhile and
 * records which were asked.
 */
#pragma once

// What the window tests of the explorer's views share: the main frame opened without the
// first-run question, its engine logged in to the test server on a fixture database, and the
// views' dialogs answered from a script.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/GuiTestSupport.h"

namespace qst::test {

using namespace std::chrono_literals;

// LogIn uses admin and the database Main, so a fixture passed in its place must hold both, with
// the same password. mine.txt is checked out by that same user, while plain.txt beside it has no
// checkout.
inline constexpr char kServerFixture[] = R"({"users": {"admin": "admin", "bob": "b"},
  "databases": {"Main": {
    "projects": ["$/Src/Lib/Deep", "$/Dest", "$/P", "$/Q", "$/Orders/Client"],
    "files": {
      "$/Src/Lib/l.txt": "lib\n",
      "$/P/mine.txt": {"text": "mine\n", "checkouts": [{"user": "admin"}]},
      "$/P/plain.txt": "plain\n",
      "$/Q/q.txt": "q\n"}}}})";

inline void SetAutoRefreshOption(int option) {
    CClientSettings settings;
    std::string message;
    // Starting from the stored settings keeps the save below from replacing the other options with
    // defaults.
    settings = CClientSettings::Loaded();
    settings.SetAutoRefreshOption(option);
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
}

// The dialogs the views show, answered as the test says while this lives: Check In and Add
// File with OK, a share under a new name with the name (the proposed one when empty),
// comment and Recursive given, or cancelled when none is given.
class CScriptedViewDialogs final {
public:
    std::optional<ShareNameChoices> share = ShareNameChoices{"", "shared", false};
    // One entry per dialog, in the order they came up. A share entry holds the name the dialog
    // proposed, read before the scripted one is filled in.
    std::vector<std::string> asked;

private:
    // Returns the button id that answers the dialog at once, or wxID_NONE where the dialog has to
    // open and be worked through its own controls.
    int Answer(wxDialog& dialog) {
        if (auto* name = dynamic_cast<CDialogShareNewName*>(&dialog)) {
            asked.push_back("Share " + name->NameEdit()->GetValue().utf8_string());
            if (!share) {
                return wxID_CANCEL;
            }
            // Copied because the queued lambda runs after this function has returned, when a
            // reference to the local would dangle.
            const ShareNameChoices choices = *share;
            // Queued so that the fields are filled and OK is pressed from the event loop, once
            // wxID_NONE has been returned.
            name->CallAfter([name, choices] {
                if (!choices.name.empty()) {
                    name->NameEdit()->SetValue(wxString::FromUTF8(choices.name));
                }
                name->CommentEdit()->SetValue(wxString::FromUTF8(choices.comment));
                name->RecursiveBox()->SetValue(choices.recursive);
                PressButton(name->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
            asked.push_back("Check In");
            options->CallAfter([options] { options->OnOk(); });
            return wxID_NONE;
        }
        if (dynamic_cast<CDialogAddFileComment*>(&dialog) != nullptr) {
            asked.push_back("Add File");
            return wxID_OK;
        }
        if (dynamic_cast<CDialogAddFolder*>(&dialog) != nullptr) {
            asked.push_back("Add Folder");
            return wxID_OK;
        }
        // A dialog the script doesn't know is cancelled instead of left waiting for a user, and
        // its title in the list makes a comparison of asked fail.
        asked.push_back("unexpected " + dialog.GetTitle().utf8_string());
        return wxID_CANCEL;
    }

    // Declared last, so it is built after share and asked and destroyed before them; its lambda
    // reaches both through this.
    CModalAnswerer m_hook{[this](wxDialog& dialog) { return Answer(dialog); }};
};

class CViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A user who chose the menus before: no first-run question.
        ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
        frame = test::NewExplorerFrame();
        wxTheApp->SetTopWindow(frame);
        frame->SetSize(1000, 700);
        frame->Show();
        RunPendingEvents();
    }
    void TearDown() override {
        frame->Close();
        // wxWidgets normally destroys a closed top-level window later, from idle processing, so
        // events are run here while the server and folders still exist.
        RunPendingEvents();
        wxTheApp->SetTopWindow(nullptr);
    }

    // Connects and logs the frame's engine in to a test server holding fixture, as Connect to
    // Server will.
    void LogIn(const char* fixture = kServerFixture) {
        server = StartFixtureServer(data, fixture);
        const ServerAddress address = AddressOf(*server);
        std::string message;
        // The login is tried only if connecting gave 0, so status is the first failing result, or
        // 0 when both steps succeed.
        const int status = test::ControllerOf(frame).Run([&](IEngineCalls&) {
            CQSTOperationEngine& engine = *(&test::EngineOf(frame));
            int mode = 0;
            ServerValue value{};
            bool cancelled = false;
            int result = engine.ConnectToServer(address, mode, value, cancelled, message);
            if (result == 0) {
                bool mustChange = false;
                int daysLeft = 0;
                result = engine.LoginDatabase(
                    {.user = "admin", .password = "admin", .database = "Main"},
                    DefaultTestUserKey(), mustChange, daysLeft, cancelled, message);
            }
            return result;
        });
        // A failure returns from LogIn only, leaving the frame not marked as connected; the
        // calling test goes on unless it checks for fatal failures itself.
        ASSERT_EQ(status, 0) << message;
        test::ControllerOf(frame).SetConnected(true);
    }
    // The whole tree read from the server first, as the Refresh command does.
    void RefreshWholeTree() {
        std::string message;
        ASSERT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
            bool cancelled = false;
            return test::EngineOf(frame).RefreshProjectTree("$/", RefreshMode::allSubProjects,
                                                            cancelled, message);
        }),
                  0)
            << message;
    }
    // Taken before an action, this is the index of the first log line the action adds: with 12
    // lines logged, new ones start at index 12. The server must be running.
    std::size_t LogMark() const { return server->LogLines().size(); }

    CProjectTreeCache& cache() { return test::EngineOf(frame).GetProjectTreeCache(); }
    CProjectTreeCtrl& tree() { return *frame->GetProjectTreeView()->GetTreeCtrl(); }
    CFileListCtrl& list() { return *frame->GetFileListCtrl(); }

    // Names come in the model's row order, so a test can check sorting as well as content.
    std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (int row = 0; row < list().Model().RowCount(); ++row) {
            names.push_back(list().CellText(row, kFileListNameColumn));
        }
        return names;
    }
    std::vector<std::string> SelectedNames() {
        std::vector<std::string> names;
        for (const int row : list().SelectedRows()) {
            names.push_back(list().CellText(row, kFileListNameColumn));
        }
        return names;
    }
    // Every item below the root, depth first, by path.
    std::vector<std::string> TreePaths() {
        std::vector<std::string> paths;
        // A std::function, because the lambda has to call itself by name. Each path is added
        // before its children's, so $/Src comes before $/Src/Lib, and every level keeps its own
        // cookie.
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree().GetFirstChild(item, cookie); child.IsOk();
                 child = tree().GetNextChild(item, cookie)) {
                paths.push_back(tree().ProjectPathOf(child));
                walk(child);
            }
        };
        // A tree without a root gives an empty list.
        if (tree().GetRootItem().IsOk()) {
            walk(tree().GetRootItem());
        }
        return paths;
    }
    // Sends the list the event of a header click without moving the mouse. ProcessEvent runs the
    // handlers before it returns, so their direct effects can be checked straight away. Columns
    // count from 0.
    void ClickHeader(int column) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, list().GetId());
        event.SetEventObject(&list());
        event.m_col = column;
        list().GetEventHandler()->ProcessEvent(event);
    }
    std::string StatusText(int pane) {
        return frame->GetStatusBar()->GetStatusText(pane).utf8_string();
    }

    // Members are destroyed in reverse order, so the server goes before data, the directory it was
    // started on.
    CPrivateDataFolders folders;
    TempDir data;
    TempDir work;
    std::unique_ptr<TestServer> server;
    // Not owned here: wxWidgets deletes the window after TearDown closes it.
    CMainFrame* frame = nullptr;
};

}  // namespace qst::test
