// The explorer's dialogs answered with the keyboard as a user answers them: keys pressed
// through the X server into the window the window manager made active, each waited for
// until the toolkit has handled its release, never for a fixed time. Connect to Server's
// drop-down list of servers, Escape in File Difference, and Enter at the question that would
// lose a changed file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ExplorerState.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/QuestionDialogs.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/KeyPresses.h"
#include "tests/gui/LayoutCheck.h"
#include "tests/gui/ViewsTestFixture.h"

namespace qst {
namespace {

using test::CKeyReleaseCounter;
using test::PressKey;

// Whether a pop-up window of this process shows (a drop-down list, a completion list), not
// counting tool tips.
bool PopupShown() {
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* at = windows; at != nullptr; at = at->next) {
        GtkWindow* window = GTK_WINDOW(at->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
            gtk_widget_get_mapped(GTK_WIDGET(window)) &&
            gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP) {
            shown = true;
        }
    }
    g_list_free(windows);
    return shown;
}

// Connect to Server's host; nothing is ever connected.
class CIdleLoginHost final : public test::CExplorerHostDouble, public ILoginHost {
public:
    IExplorerHost& Explorer() override { return *this; }
    CIdleLoginHost() { connected = false; }
    int ConnectToServer(const ServerAddress&, int&, ServerValue&, bool&, std::string&) override {
        ++connects;
        return 1;
    }
    int LoginDatabase(const std::string&, const std::string&, const std::string&, const UserKey&,
                      bool&, int&, bool&, std::string&) override {
        return 1;
    }
    int ChangePassword(const std::string&, bool&, std::string&) override { return 1; }
    ConnectionTexts& Connection() override { return texts; }
    void SyncCacheFile() override {}
    int DatabaseAliases(std::vector<std::string>&, bool&, std::string&) override { return 1; }
    void SetLoggedIn(const ConnectionTexts&) override {}
    void SetLoggedOut() override {}

    int connects = 0;
    ConnectionTexts texts;
};

class CDialogKeysTest : public ::testing::Test {
protected:
    test::CPrivateDataFolders folders;
    CKeyReleaseCounter keys;
};

// The pointer on the middle of the drop-down arrow at the box's right end, and a click.
void ClickArrowOf(wxComboBox& box) {
    const wxSize size = box.GetClientSize();
    const wxPoint arrow = box.ClientToScreen(wxPoint(size.x - size.y / 2, size.y / 2));
    wxUIActionSimulator mouse;
    mouse.MouseMove(arrow);
    EXPECT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == arrow; }));
    mouse.MouseClick();
}

// The Server box's drop-down list answers the keys a user presses in a dialog: Escape closes
// only the list, Enter takes the highlighted server, Tab closes it and goes on to the port;
// once it is closed (after a click on its arrow too) Enter presses Connect and Escape closes
// the window.
TEST_F(CDialogKeysTest, TheServerListLeavesTheDialogsKeysWorking) {
    {
        CExplorerState state;
        std::string message;
        state.LoadKeepingDefaults();
        for (const char* server : {"alpha.example", "beta.example", "gamma.example"}) {
            state.AddRecentServer(server, "8877");
        }
        ASSERT_TRUE(state.Save(message)) << message;
    }
    CIdleLoginHost host;
    CDialogConnectServer connect(nullptr, host);
    wxComboBox& server = *connect.ServerBox();
    ASSERT_GE(server.GetCount(), 3u);
    const auto listShown = [] { return test::RunEventsUntil([] { return PopupShown(); }); };
    const auto listGone = [] { return test::RunEventsUntil([] { return !PopupShown(); }); };
    int messages = 0;
    test::CModalAnswerer hook([&](wxDialog& dialog) {
        if (&dialog != &connect) {
            ++messages;  // the refused connect's message
            return wxID_OK;
        }
        connect.CallAfter([&] {
            ASSERT_TRUE(test::WaitUntilReady(connect));
            EXPECT_TRUE(test::ActivateWindow(test::XWindowOf(connect)));
            EXPECT_TRUE(test::FocusComesTo(&server));

            // Escape closes the list alone.
            PressKey(keys, WXK_DOWN, wxMOD_ALT);
            EXPECT_TRUE(listShown()) << "Alt+Down opened no list";
            PressKey(keys, WXK_ESCAPE);
            EXPECT_TRUE(listGone());
            EXPECT_TRUE(connect.IsModal()) << "Escape in the list closed the window";
            EXPECT_TRUE(test::FocusComesTo(&server));

            // Enter takes the highlighted server and connects nothing yet.
            const wxString before = server.GetValue();
            PressKey(keys, WXK_DOWN, wxMOD_ALT);
            EXPECT_TRUE(listShown());
            PressKey(keys, WXK_DOWN);
            PressKey(keys, WXK_RETURN);
            EXPECT_TRUE(listGone());
            EXPECT_NE(server.GetValue(), before);
            EXPECT_NE(server.FindString(server.GetValue(), true), wxNOT_FOUND);
            EXPECT_EQ(host.connects, 0);
            EXPECT_TRUE(connect.IsModal());

            // Tab closes the list and goes on to the port; Shift+Tab comes back to the text,
            // not to the arrow.
            PressKey(keys, WXK_DOWN, wxMOD_ALT);
            EXPECT_TRUE(listShown());
            PressKey(keys, WXK_TAB);
            EXPECT_TRUE(listGone()) << "Tab left the list open";
            EXPECT_TRUE(test::FocusComesTo(connect.PortBox())) << "Tab did not go on to the port";
            PressKey(keys, WXK_TAB, wxMOD_SHIFT);
            EXPECT_TRUE(test::FocusComesTo(&server));

            // A list opened with the mouse and closed with Escape leaves the keyboard in the
            // text: Enter then presses Connect rather than opening the list again.
            ClickArrowOf(server);
            EXPECT_TRUE(listShown()) << "the click on the arrow opened no list";
            PressKey(keys, WXK_ESCAPE);
            EXPECT_TRUE(listGone());
            EXPECT_TRUE(connect.IsModal());
            EXPECT_TRUE(test::FocusComesTo(&server));
            PressKey(keys, WXK_RETURN);
            EXPECT_TRUE(test::RunEventsUntil([&] { return host.connects == 1; }))
                << "Enter in the Server box did not press Connect";
            EXPECT_FALSE(PopupShown());
            EXPECT_TRUE(connect.IsModal());

            // With no list open, Escape closes the window.
            PressKey(keys, WXK_ESCAPE);
            EXPECT_TRUE(test::RunEventsUntil([&] { return !connect.IsModal(); }));
            if (connect.IsModal()) {
                connect.EndModal(wxID_ABORT);
            }
        });
        return wxID_NONE;
    });
    EXPECT_EQ(connect.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(host.connects, 1);
    EXPECT_EQ(messages, 1);
}

// ---- Escape in File Difference --------------------------------------------------------------

// Escape pressed into File Difference as a user presses it closes it as Close does; while the
// comparison is prepared it cancels it, as Close (then reading "Cancel") does, and the dialog
// stays for another try.
TEST(FileDifferenceKeysTest, EscapeClosesFileDifferenceOrCancelsItsComparison) {
    {
        CDialogFileDifference difference(
            nullptr, "$/P/a.txt", "/home/user/work/P/a.txt", [](const std::string&) { return 0; },
            [] {});
        difference.CallAfter([&difference] {
            ASSERT_TRUE(test::WaitUntilReady(difference));
            EXPECT_TRUE(test::PressEscapeInto(difference));
            if (!test::RunEventsUntil([&] { return !difference.IsModal(); })) {
                difference.EndModal(wxID_ABORT);
            }
        });
        EXPECT_EQ(difference.ShowModal(), wxID_CANCEL);
    }
    int cancels = 0;
    bool stayedWhileComparing = false;
    CDialogFileDifference* shown = nullptr;
    CDialogFileDifference difference(
        nullptr, "$/P/a.txt", "/home/user/work/P/a.txt",
        [&](const std::string&) {
            EXPECT_TRUE(test::PressEscapeInto(*shown));
            EXPECT_TRUE(test::RunEventsUntil([&] { return cancels == 1; }))
                << "Escape did not cancel the comparison";
            stayedWhileComparing = shown->IsModal();
            return kStatusCanceledByUser;
        },
        [&] { ++cancels; });
    shown = &difference;
    difference.CallAfter([&difference] {
        ASSERT_TRUE(test::WaitUntilReady(difference));
        test::PressButton(difference.OkButton());
        // The comparison failed: the dialog is there for another try.
        EXPECT_TRUE(difference.IsModal());
        EXPECT_EQ(difference.CloseButton()->GetLabel(), "Close");
        difference.EndModal(wxID_ABORT);
    });
    EXPECT_EQ(difference.ShowModal(), wxID_ABORT);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(stayedWhileComparing);
}

// ---- Enter at the undo question ------------------------------------------------------------

using UndoQuestionKeysTest = test::CViewsTest;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Undo Check Out of a file whose local copy was changed asks first; Enter at that question
// keeps the work: the file stays checked out, its local copy as it was (bytes, mode, time).
TEST_F(UndoQuestionKeysTest, EnterAtTheQuestionKeepsTheChangedFileCheckedOut) {
    CKeyReleaseCounter keys;
    ASSERT_NO_FATAL_FAILURE(LogIn(R"({"users": {"admin": "admin"},
      "databases": {"Main": {"projects": ["$/P"], "files": {"$/P/a.txt": "alpha\n"}}}})"));
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    frame->FillViewsAfterLogin();
    cache().SetCurrentProject("$/P");
    frame->FillTreeAt("$/P", true);
    frame->RefillFileList();
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
    CWxQuestionDialogs questions(frame);
    frame->QuestionDialogs().SetDialogs(&questions);
    const auto selectFile = [&] {
        ASSERT_EQ(ListNames(), std::vector<std::string>{"a.txt"});
        list().SelectRow(0, true);
        test::WorkIn(*frame, true);
    };
    // The option dialogs confirmed as they come.
    const auto confirmOptions = [](wxDialog& dialog) {
        if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
            options->CallAfter([options] { options->OnOk(); });
            return wxID_NONE;
        }
        return wxID_CANCEL;
    };

    ASSERT_NO_FATAL_FAILURE(selectFile());
    {
        test::CModalAnswerer hook(confirmOptions);
        test::ChooseCommand(*frame, cmd::kCheckOut);
    }
    ASSERT_TRUE(test::ControllerOf(frame).CheckOutStateOf("$/P/a.txt").checkedOutByMe);
    const std::string local = work.Path() + "/a.txt";
    { std::ofstream(local, std::ios::binary | std::ios::trunc) << "alpha\nmy work\n"; }
    ASSERT_EQ(chmod(local.c_str(), 0640), 0);
    const struct timespec when[2] = {{1769940000, 0}, {1769940000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, local.c_str(), when, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(local.c_str(), &before), 0);

    std::string asked;
    std::string defaultLabel;
    bool answeredByEnter = false;
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) {
            auto* question = dynamic_cast<CDialogQuestion*>(&dialog);
            if (question == nullptr) {
                return confirmOptions(dialog);
            }
            asked = question->Question().text;
            question->CallAfter([&, question] {
                if (test::WaitUntilReady(*question)) {
                    // Over the main window, as every other dialog of the explorer opens.
                    EXPECT_EQ(question->GetParent(), frame);
                    for (const std::string& fault : test::FindLayoutFaults(*question)) {
                        EXPECT_EQ(fault.find("centred"), std::string::npos) << fault;
                    }
                }
                if (test::WaitUntilReady(*question) &&
                    test::ActivateWindow(test::XWindowOf(*question))) {
                    if (auto* chosen = dynamic_cast<wxButton*>(question->GetDefaultItem())) {
                        defaultLabel = chosen->GetLabelText().utf8_string();
                    }
                    PressKey(keys, WXK_RETURN);
                    answeredByEnter =
                        test::RunEventsUntil([question] { return !question->IsModal(); });
                }
                if (question->IsModal()) {
                    question->EndModal(wxID_CANCEL);
                }
            });
            return wxID_NONE;
        });
        ASSERT_NO_FATAL_FAILURE(selectFile());
        test::ChooseCommand(*frame, cmd::kUndoCheckOut);
        EXPECT_TRUE(
            test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    }
    frame->QuestionDialogs().SetDialogs(nullptr);
    EXPECT_EQ(asked, local + " has changed.\r\nUndo check out and lose changes?");
    EXPECT_TRUE(answeredByEnter);
    EXPECT_EQ(defaultLabel, "No");
    EXPECT_TRUE(test::ControllerOf(frame).CheckOutStateOf("$/P/a.txt").checkedOutByMe);
    EXPECT_EQ(ReadAll(local), "alpha\nmy work\n");
    struct stat after {};
    ASSERT_EQ(stat(local.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace qst
