// The explorer's dialogs answered with the keyboard as a user answers them: keys pressed
// through the X server into the window the window manager made active, each waited for
// until the toolkit has handled its release, never for a fixed time. Connect to Server's
// drop-down list of servers, Escape in File Difference, Enter at the questions that would
// lose a changed file, replace a user's own read-only file or delete a local copy, and Add
// File's comment box filled by a paste and keys past what a request carries.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/QuestionDialogs.h"
#include "explorer/shell/ProjectDiffWindows.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ExplorerLogIn.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/KeyPresses.h"
#include "tests/gui/LayoutCheck.h"
#include "tests/gui/ViewsTestFixture.h"
#include "tests/support/UsersFile.h"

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

// Connect to Server's host; nothing is ever connected: every request fails.
class CIdleLoginHost final : public test::CExplorerHostDouble, public ILoginHost {
public:
    IExplorerHost& Explorer() override { return *this; }
    CIdleLoginHost() {
        connected = false;
        calls.answers = [](const test::EngineCall&) { return test::CRecordedCalls::Answer(1); };
    }
    ConnectionTexts& Connection() override { return texts; }
    void SyncCacheFile() override {}
    void SetLoggedIn(const ConnectionTexts&) override {}
    void SetLoggedOut() override {}
    std::size_t Connects() const { return calls.Made<ConnectServerCall>().size(); }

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
            EXPECT_EQ(host.Connects(), 0u);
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
            EXPECT_TRUE(test::RunEventsUntil([&] { return host.Connects() == 1; }))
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
    EXPECT_EQ(host.Connects(), 1u);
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

class UndoQuestionKeysTest : public test::CViewsTest {
protected:
    // Logged in on a project $/P holding a.txt, shown in the views, with work as its working
    // folder.
    void OpenProject() {
        ASSERT_NO_FATAL_FAILURE(LogIn(R"({"users": {"admin": "admin"},
          "databases": {"Main": {"projects": ["$/P"], "files": {"$/P/a.txt": "alpha\n"}}}})"));
        ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
        frame->FillViewsAfterLogin();
        cache().SetCurrentProject("$/P");
        frame->FillTreeAt("$/P", true);
        frame->RefillFileList();
        test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
    }
};

// Undo Check Out of a file whose local copy was changed asks first; Enter at that question
// keeps the work: the file stays checked out, its local copy as it was (bytes, mode, time).
TEST_F(UndoQuestionKeysTest, EnterAtTheQuestionKeepsTheChangedFileCheckedOut) {
    CKeyReleaseCounter keys;
    ASSERT_NO_FATAL_FAILURE(OpenProject());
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
    const test::UsersFileFacts before = test::WriteUsersFile(local, "alpha\nmy work\n");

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
    EXPECT_EQ(test::FactsOf(local), before);
    EXPECT_EQ(before.bytes, "alpha\nmy work\n");
}

// A read-only file of the user's own where Get Latest Version would write it: the get asks as
// it asks about a writable file in the way, and Enter at that question keeps the file, bytes,
// mode and time.
TEST_F(UndoQuestionKeysTest, EnterAtTheGetQuestionKeepsTheUsersOwnReadOnlyFile) {
    CKeyReleaseCounter keys;
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    CWxQuestionDialogs questions(frame);
    frame->QuestionDialogs().SetDialogs(&questions);
    const std::string local = work.Path() + "/a.txt";
    const test::UsersFileFacts before = test::WriteUsersFile(local, "my own notes\n", 0440);
    ASSERT_EQ(ListNames(), std::vector<std::string>{"a.txt"});
    list().SelectRow(0, true);
    test::WorkIn(*frame, true);

    std::string asked;
    std::string defaultLabel;
    bool answeredByEnter = false;
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) {
            if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
                options->CallAfter([options] { options->OnOk(); });
                return wxID_NONE;
            }
            auto* question = dynamic_cast<CDialogQuestion*>(&dialog);
            if (question == nullptr) {
                ADD_FAILURE() << "unexpected " << dialog.GetTitle().utf8_string();
                return wxID_CANCEL;
            }
            asked = question->Question().text;
            question->CallAfter([&, question] {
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
        test::ChooseCommand(*frame, cmd::kGetLatestVersion);
        EXPECT_TRUE(
            test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    }
    frame->QuestionDialogs().SetDialogs(nullptr);
    EXPECT_EQ(asked, "Your working folder contains a read-only copy of " + local +
                         " that was not got from the server.");
    EXPECT_TRUE(answeredByEnter);
    EXPECT_EQ(defaultLabel, "OK");
    EXPECT_EQ(test::FactsOf(local), before);
    EXPECT_EQ(before.mode & 0777, 0440u);
}

// A copy made from version 1 of a file the same user then checked in as version 2 from
// another folder, keeping it checked out: the list shows the copy Needs Merge, and Check In
// as the user gives it (Ctrl+U, OK in its dialog) merges version 2's change into the copy
// before it sends anything, so the new version holds both changes.
TEST_F(UndoQuestionKeysTest, CheckInByKeyMergesAVersionCheckedInFromAnotherFolder) {
    CKeyReleaseCounter keys;
    server = test::StartFixtureServer(data, R"({"users": {"admin": "admin"},
      "databases": {"Main": {"projects": ["$/P"], "files": {"$/P/w5.txt": {
        "versions": [{"text": "one\ntwo\nthree\nfour\nfive\n"},
                     {"text": "ONE elsewhere\ntwo\nthree\nfour\nfive\n"}],
        "checkouts": [{"user": "admin", "version": 2, "folder": "/elsewhere"}]}}}}})");
    // Connected and logged in through Connect to Server and Login, as the user does.
    test::ConnectAndLogInAsAdmin(*frame, *server);
    ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    frame->FillViewsAfterLogin();
    cache().SetCurrentProject("$/P");
    frame->FillTreeAt("$/P", true);
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
    CClientSettings settings = CClientSettings::Loaded();
    settings.SetCompareTool(SEAMWRIGHT_PATH);
    std::string error;
    ASSERT_EQ(settings.SaveToRegistry(error), 1) << error;

    // The copy as a get of version 1 left it, then edited.
    const std::string local = work.Path() + "/w5.txt";
    test::WriteUsersFile(local, "one\ntwo\nthree\nfour\nfive\n");
    const LocalFileState got = ReadLocalFileState(local);
    CFileItemInfo* item = cache().FindItem("$/P", "w5.txt");
    ASSERT_NE(item, nullptr);
    item->localCopies[local] = {1, got.lastWriteTime, got.size};
    test::WriteUsersFile(local, "one\ntwo\nthree\nfour\nFIVE here\n");
    frame->RefillFileList();
    ASSERT_EQ(ListNames(), std::vector<std::string>{"w5.txt"});
    EXPECT_EQ(list().CellText(0, kFileListStatusColumn), "Needs Merge");
    EXPECT_EQ(list().CellText(0, kFileListLocalVersionColumn), "1");
    list().SelectRow(0, true);
    test::WorkIn(*frame, true);
    ASSERT_TRUE(frame->IsCommandEnabled(cmd::kCheckIn));

    bool answeredByOk = false;
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) {
            auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog);
            if (options == nullptr) {
                ADD_FAILURE() << "unexpected " << dialog.GetTitle().utf8_string();
                return wxID_CANCEL;
            }
            options->CallAfter([&, options] {
                if (test::WaitUntilReady(*options) &&
                    test::ActivateWindow(test::XWindowOf(*options))) {
                    // The comment field has the focus and takes Enter as a line of its own:
                    // the user clicks OK.
                    wxWindow* ok = options->FindWindow(wxID_OK);
                    ASSERT_NE(ok, nullptr);
                    const wxRect on = ok->GetScreenRect();
                    const wxPoint middle(on.x + on.width / 2, on.y + on.height / 2);
                    wxUIActionSimulator mouse;
                    mouse.MouseMove(middle);
                    ASSERT_TRUE(
                        test::RunEventsUntil([&] { return wxGetMousePosition() == middle; }));
                    mouse.MouseClick();
                    answeredByOk = test::RunEventsUntil([options] { return !options->IsModal(); });
                }
                if (options->IsModal()) {
                    options->EndModal(wxID_CANCEL);
                }
            });
            return wxID_NONE;
        });
        ASSERT_TRUE(test::ActivateWindow(test::XWindowOf(*frame)));
        ASSERT_TRUE(test::RunEventsUntil([this] { return frame->IsActive(); }));
        PressKey(keys, 'u', wxMOD_CONTROL);
        EXPECT_TRUE(test::RunEventsUntil([&] { return answeredByOk; }))
            << "Ctrl+U and OK did not check the file in";
        EXPECT_TRUE(
            test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    }
    const std::string merged = "ONE elsewhere\ntwo\nthree\nfour\nFIVE here\n";
    EXPECT_EQ(test::LastOperationStatus(frame), 0);
    EXPECT_EQ(test::ReadFile(local), merged);
    EXPECT_EQ(cache().GetItemByPath("$/P/w5.txt").remoteVersion, 3);
    std::vector<std::string> sent;
    for (const auto& entry : std::filesystem::directory_iterator(server->ReceivedFolder())) {
        sent.push_back(test::ReadFile(entry.path().string()));
    }
    EXPECT_EQ(sent, std::vector<std::string>{merged});
}

// ---- Enter at the questions that delete local files ----------------------------------------

// The label texts of a window and of what lies in it, joined, a line wrapped at a space
// read as the space.
std::string LabelsOf(wxWindow& window) {
    std::string texts;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            wxString text = label->GetLabelText();
            text.Replace("\n", " ");
            texts += text.utf8_string();
        }
        texts += LabelsOf(*child);
    }
    return texts;
}

// A question as it came: its texts and the label of its default button.
struct AskedQuestion {
    std::string text;
    std::string byDefault;
};

// Answers the question box with Enter once the window manager made it active.
void AnswerWithEnter(const CKeyReleaseCounter& keys, wxDialog& box,
                     std::vector<AskedQuestion>& asked) {
    box.CallAfter([&keys, &box, &asked] {
        auto* chosen = dynamic_cast<wxButton*>(box.GetDefaultItem());
        asked.push_back({LabelsOf(box),
                         chosen != nullptr ? chosen->GetLabelText().utf8_string() : std::string()});
        if (test::WaitUntilReady(box) && test::ActivateWindow(test::XWindowOf(box))) {
            PressKey(keys, WXK_RETURN);
            EXPECT_TRUE(test::RunEventsUntil([&box] { return !box.IsModal(); }))
                << "Enter did not answer " << asked.back().text;
        }
        if (box.IsModal()) {
            box.EndModal(wxID_CANCEL);
        }
    });
}

// Delete of a file asks, with "Remove local copy after delete" on, whether its local copy goes
// too; its Yes deletes the user's file for good, so Enter at that question keeps it, bytes,
// mode and time, while the server's file is gone as asked.
TEST_F(UndoQuestionKeysTest, EnterAtTheDeleteLocalFileQuestionKeepsTheFile) {
    CKeyReleaseCounter keys;
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    CClientSettings settings = CClientSettings::Loaded();
    settings.SetRemoveLocalAfterDelete(1);
    std::string error;
    ASSERT_EQ(settings.SaveToRegistry(error), 1) << error;
    const std::string local = work.Path() + "/a.txt";
    const test::UsersFileFacts before = test::WriteUsersFile(local, "alpha\nmy notes\n");
    ASSERT_EQ(ListNames(), std::vector<std::string>{"a.txt"});
    list().SelectRow(0, true);
    test::WorkIn(*frame, true);

    std::vector<AskedQuestion> asked;
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) {
            if (auto* remove = dynamic_cast<CDialogDelete*>(&dialog)) {
                remove->CallAfter([remove] {
                    if (test::WaitUntilReady(*remove)) {
                        test::PressButton(remove->OkButton());
                    }
                });
                return wxID_NONE;
            }
            AnswerWithEnter(keys, dialog, asked);
            return wxID_NONE;
        });
        test::ChooseCommand(*frame, cmd::kDelete);
        EXPECT_TRUE(
            test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    }
    // The server's delete goes on with Enter; the local file's does not.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, kDeleteQuestion);
    EXPECT_EQ(asked[0].byDefault, "Yes");
    EXPECT_EQ(asked[1].text, "Delete local file " + local + "?");
    EXPECT_EQ(asked[1].byDefault, "No");
    EXPECT_EQ(cache().HasItemByPath("$/P/a.txt"), 0);
    EXPECT_EQ(test::FactsOf(local), before);
}

// Reconcile All with "Delete from folder" for the files the project lacks lists them and asks
// first; Enter at that question keeps them, bytes, mode and time.
TEST_F(UndoQuestionKeysTest, EnterAtTheReconcileDeleteQuestionKeepsTheFiles) {
    CKeyReleaseCounter keys;
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    { std::ofstream(work.Path() + "/a.txt", std::ios::binary) << "alpha\n"; }
    const std::string local = work.Path() + "/notes.txt";
    const test::UsersFileFacts before = test::WriteUsersFile(local, "my notes\n");
    test::WorkIn(*frame, false);

    std::vector<AskedQuestion> asked;
    bool looked = false;
    CDialogProjectDifference::SetResultWindowHook([&](CDialogShowProjectDiff& window) {
        looked = true;
        window.SelectRows(true, {0});
        ASSERT_TRUE(window.Flags().reconcileAll);
        CDialogShowProjectDiff::SetReconcileHook([&](CDialogReconcile& reconcile) {
            reconcile.Combo(0)->SetStringSelection("Ignore");
            reconcile.Combo(1)->SetStringSelection("Delete from folder");
            reconcile.Combo(2)->SetStringSelection("Ignore");
            reconcile.Combo(3)->SetStringSelection("Ignore");
            if (test::WaitUntilReady(reconcile)) {
                test::PressButton(reconcile.FindWindow(wxID_OK));
            }
        });
        // Through the toolbar button, as the user presses it.
        wxCommandEvent press(wxEVT_TOOL, CDialogShowProjectDiff::kReconcileAllCommand);
        window.GetEventHandler()->ProcessEvent(press);
        CDialogShowProjectDiff::SetReconcileHook({});
    });
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* setup = dynamic_cast<CDialogProjectDifference*>(&dialog)) {
                setup->CallAfter([setup] { setup->OnOk(); });
                return wxID_NONE;
            }
            if (dynamic_cast<CDialogShowProjectDiff*>(&dialog) == nullptr &&
                dynamic_cast<CDialogReconcile*>(&dialog) == nullptr) {
                AnswerWithEnter(keys, dialog, asked);
            }
            return wxID_NONE;
        });
        test::ChooseCommand(*frame, cmd::kShowDifferences);
    }
    CDialogProjectDifference::SetResultWindowHook({});
    ASSERT_TRUE(looked);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find(local), std::string::npos) << asked[0].text;
    EXPECT_EQ(asked[0].byDefault, "No");
    EXPECT_EQ(test::FactsOf(local), before);
}

// ---- A comment longer than a request carries ------------------------------------------------

// The text on the clipboard, as a user copies it from another program; the toolkit serves
// the paste from it while events run.
void CopyToClipboard(const std::string& text) {
    wxClipboardLocker lock;
    ASSERT_FALSE(!lock) << "the clipboard could not be opened";
    ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text))));
}

// Three-byte characters: n of them take 3n bytes of a request.
std::string Euros(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += "\xE2\x82\xAC";
    }
    return text;
}

// The server's JSON log writes each euro sign as "\u20ac".
std::string LoggedEuros(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += "\\u20ac";
    }
    return text;
}

using CommentKeysTest = UndoQuestionKeysTest;

// Add File's comment box takes everything pasted and typed into it; OK refuses, with a box
// that says so, a comment longer than a request carries, counted in the bytes it sends (5000
// characters, and also 1366 euro signs, far fewer than 4096 characters) and leaves it whole in
// the box; one exactly as long as a request carries goes to the server whole.
TEST_F(CommentKeysTest, AddFileSendsTheWholeCommentOrRefusesIt) {
    CKeyReleaseCounter keys;
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    const std::string folder = work.Path() + "/new";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/note.txt") << "note\n";

    std::vector<std::string> boxes;
    bool driven = false;
    const auto drive = [&](CDialogAddFileComment& dialog) {
        ASSERT_TRUE(test::WaitUntilReady(dialog));
        ASSERT_TRUE(test::ActivateWindow(test::XWindowOf(dialog)));
        wxTextCtrl& box = *dialog.CommentEdit();
        ASSERT_TRUE(test::FocusComesTo(&box));
        // Replaces the box's text by what is pasted, then types the rest.
        const auto enter = [&](const std::string& pasted, const std::string& typed) {
            ASSERT_NO_FATAL_FAILURE(CopyToClipboard(pasted));
            PressKey(keys, 'a', wxMOD_CONTROL);
            PressKey(keys, 'v', wxMOD_CONTROL);
            ASSERT_TRUE(test::RunEventsUntil([&] {
                return box.GetValue().utf8_string() == pasted;
            })) << "the paste never arrived: "
                << box.GetValue().length() << " characters";
            if (!typed.empty()) {
                wxUIActionSimulator simulator;
                simulator.Text(typed.c_str());
                ASSERT_TRUE(test::RunEventsUntil([&] {
                    return box.GetValue().utf8_string() == pasted + typed;
                })) << "typed \""
                    << typed << "\" never arrived";
            }
        };
        struct Refused {
            std::string pasted;
            std::string typed;
            std::size_t bytes;
        };
        for (const Refused& r : {Refused{std::string(4990, 'c'), "0123456789", 5000},
                                 Refused{Euros(1366), "", 4098}}) {
            ASSERT_NO_FATAL_FAILURE(enter(r.pasted, r.typed));
            boxes.clear();
            test::PressButton(dialog.FindWindow(wxID_OK));
            EXPECT_TRUE(dialog.IsModal()) << r.bytes << " bytes were taken";
            ASSERT_EQ(boxes.size(), 1u) << r.bytes;
            EXPECT_NE(boxes[0].find("it takes " + std::to_string(r.bytes) + " bytes"),
                      std::string::npos)
                << boxes[0];
            // Nothing of it was cut.
            EXPECT_EQ(box.GetValue().utf8_string(), r.pasted + r.typed);
        }
        ASSERT_NO_FATAL_FAILURE(enter(Euros(1365), "x"));
        boxes.clear();
        test::PressButton(dialog.FindWindow(wxID_OK));
        EXPECT_FALSE(dialog.IsModal());
        EXPECT_EQ(dialog.GetComment(), Euros(1365) + "x");
        driven = true;
    };
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* add = dynamic_cast<CDialogAddFile*>(&dialog)) {
                add->CallAfter([&, add] {
                    add->ShowFolder(folder);
                    CAddFileListCtrl& files = *add->FileList();
                    for (int row = 0; row < files.GetItemCount(); ++row) {
                        files.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                    }
                    add->SetListHadFocus(true);
                    test::PressButton(add->OkButton());
                    test::PressButton(add->CloseButton());
                });
                return wxID_NONE;
            }
            if (auto* comment = dynamic_cast<CDialogAddFileComment*>(&dialog)) {
                comment->CallAfter([&, comment] {
                    drive(*comment);
                    if (comment->IsModal()) {
                        comment->EndModal(wxID_CANCEL);
                    }
                });
                return wxID_NONE;
            }
            // The refusals, and the offer of a working folder, declined.
            boxes.push_back(test::StaticTextsOf(dialog, ""));
            return wxID_NO;
        });
        test::ChooseCommand(*frame, cmd::kAddFiles);
        EXPECT_TRUE(
            test::RunEventsUntil([&] { return !test::ControllerOf(frame).IsOperationRunning(); }));
    }
    EXPECT_TRUE(driven);
    EXPECT_TRUE(cache().HasItemByPath("$/P/note.txt"));
    EXPECT_EQ(server
                  ->FindLogLines({"\"event\": \"request\"", "\"code\": 40,",
                                  "\"comment\": \"" + LoggedEuros(1365) + "x\""})
                  .size(),
              1u);
    EXPECT_TRUE(server->FindLogLines({std::string(4096, 'c')}).empty());
}

}  // namespace
}  // namespace qst
