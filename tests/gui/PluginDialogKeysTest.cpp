// Escape in every dialog of the two plug-ins, pressed through the X server into the dialog
// the window manager made active, ends the dialog as its Cancel or Close button does; a
// dialog that shows neither ends as its kind does (a choice cancels, a message closes as
// its OK). The progress dialogs are left out: they end only with their operation, and
// their tests show Escape leaves them open. Enter in every question of theirs gives the
// answer that keeps the user's work, in the web plug-in's undo of a changed file too.

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/ProjectTreeCache.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/OptionsSheet.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/SccEngine.h"
#include "plugin/scc/ShareDialogs.h"
#include "plugin/scc/ui/SccHistoryDialogs.h"
#include "plugin/scc/ui/SccLoginDialogs.h"
#include "plugin/scc/ui/SccProjectDialogs.h"
#include "plugin/scc/ui/SccPromptDialogs.h"
#include "plugin/scc/ui/SccShareDialogs.h"
#include "plugin/scc/ui/SccSheets.h"
#include "plugin/scc/ui/SccWxUi.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/ui/WebToolWindows.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PluginDialogDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/UsersFile.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// A code no button gives: the dialog was still open when the wait for its end ran out.
constexpr int kNeverEnded = -4242;

// One dialog, made afresh for each run, with the rules and data it works on; the dialog goes
// first.
struct CMadeDialog {
    // Parts of any type share one list: a shared_ptr<void> made from a typed one still destroys
    // the object as its real type. Members are destroyed in reverse order, so the dialog is gone
    // before the rules it refers to.
    std::vector<std::shared_ptr<void>> parts;
    std::unique_ptr<wxDialog> dialog;

    // A part the dialog works on, kept as long as the dialog.
    template <typename Kept, typename... Arguments>
    Kept& Keep(Arguments&&... arguments) {
        // The part lives on the heap and the list holds just a pointer to it, so the returned
        // reference stays valid when later parts make the list grow. Cases that keep a record and
        // then rules pointing to it depend on this.
        auto part = std::make_shared<Kept>(std::forward<Arguments>(arguments)...);
        parts.push_back(part);
        return *part;
    }
};

// One dialog to test. Its make function can run twice, once for the closing button and once for
// Escape, so it must build an equal dialog each time and not use up what it captures.
struct EscapeCase {
    std::string name;
    std::function<void(CMadeDialog&)> make;
    // What Escape ends a dialog without a Cancel or Close button with.
    std::optional<int> withoutButton = std::nullopt;
};

// The dialog's Cancel or Close button, whatever its id; null when it has none.
wxButton* ClosingButton(wxWindow& window) {
    // Searches depth first and returns the first match, going into panels and pages as well, since
    // a button need not be a direct child of the dialog.
    for (wxWindow* child : window.GetChildren()) {
        if (auto* button = wxDynamicCast(child, wxButton)) {
            // GetLabelText leaves out the mnemonic mark, so a button labelled "&Cancel" matches
            // "Cancel". A hidden button does not count, as the user could not press it.
            const wxString label = button->GetLabelText();
            if (button->IsShown() && (label == "Cancel" || label == "Close")) {
                return button;
            }
        }
        if (wxButton* inner = ClosingButton(*child)) {
            return inner;
        }
    }
    return nullptr;
}

// Runs the dialog modally with the action queued into its loop, and returns what it ended
// with; a dialog still open after the bound is ended here with kNeverEnded.
int RunModalWith(wxDialog& dialog, const std::function<void()>& action) {
    // The timer and both handlers capture locals by reference. That holds because ShowModal blocks
    // until the dialog has ended, and the timer is stopped by its destructor on return.
    wxTimer bound;
    bound.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // EndModal is valid just for a dialog that is running modally, so a timer that fires after
        // the dialog has ended must do nothing.
        if (dialog.IsModal()) {
            dialog.EndModal(kNeverEnded);
        }
    });
    dialog.CallAfter([&] {
        // Started before the wait for readiness, so a dialog that never becomes ready is ended
        // too: the action is then skipped and the caller sees kNeverEnded instead of hanging.
        bound.StartOnce(static_cast<int>(2 * test::kWindowWait.count()));
        if (test::WaitUntilReady(dialog)) {
            action();
        }
    });
    return dialog.ShowModal();
}

// The key pressed into the dialog once the window manager made it the active window and the
// focus is inside it.
void PressInto(wxDialog& dialog, int key) {
    // A simulated key goes to whatever window has the focus in the X server, not to a chosen
    // widget. Sent before the dialog is active and focused, it would land in another window and
    // the test would prove nothing.
    EXPECT_TRUE(test::ActivateWindow(test::XWindowOf(dialog))) << dialog.GetTitle();
    EXPECT_TRUE(test::RunEventsUntil([&] {
        const wxWindow* focus = wxWindow::FindFocus();
        // The focus usually sits in a child such as a text field or button, so the check compares
        // the top-level window it belongs to.
        return focus != nullptr && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == &dialog;
    })) << "the focus never came into "
        << dialog.GetTitle();
    // Char sends the press and the release through the X server and does not wait for their
    // effect, which comes with later events in the dialog's loop.
    wxUIActionSimulator().Char(key);
}

// Returns the code the dialog ended with, or kNeverEnded when Escape left it open until the bound
// ran out.
int EndWithEscape(wxDialog& dialog) {
    return RunModalWith(dialog, [&] { PressInto(dialog, WXK_ESCAPE); });
}

// Learns the expected code from the dialog itself: a first run presses its Cancel or Close button,
// and a second, on a fresh dialog, presses Escape and must end with the same code. A dialog
// without such a button has its code in the case instead.
void ExpectEscapeEndsAsCancelOrClose(const std::vector<EscapeCase>& cases) {
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<int> closed;
        {
            // The block destroys the first dialog and its parts before the second is made, so the
            // two never exist together and the Escape run starts from a fresh state.
            CMadeDialog made;
            c.make(made);
            ASSERT_NE(made.dialog, nullptr);
            if (wxButton* button = ClosingButton(*made.dialog)) {
                closed = RunModalWith(*made.dialog, [button] { test::PressButton(button); });
            }
        }
        // Exactly one source of the expected code may exist. The web "add file" case names
        // wxID_CANCEL and has no closing button, so both sides are false and it passes; a button
        // appearing there would make them differ and fail.
        ASSERT_EQ(closed.has_value(), !c.withoutButton.has_value())
            << "a Cancel or Close button where none was expected, or none where one was";
        // Without this check, a button that does nothing and an Escape that does nothing would
        // both give kNeverEnded and pass as equal. Without a button the value is 0, which passes.
        ASSERT_NE(closed.value_or(0), kNeverEnded) << "its closing button did not end it";
        CMadeDialog made;
        c.make(made);
        // The button's code comes first, then the one named by the case. The last 0 is never
        // reached, since the check above has made sure that one of the two is set.
        EXPECT_EQ(EndWithEscape(*made.dialog), closed.value_or(c.withoutButton.value_or(0)));
    }
}

constexpr char kQuestionFile[] = "/home/mara/work/orders/Client/main.cpp";

// ---- Enter at the questions ----------------------------------------------------------------

struct EnterCase {
    // One question for the Enter test: how to make it, how to read its answer once it has ended,
    // and the choice expected. The answer is read through a function because wxDialog itself has
    // no Answer method.
    std::string name;
    std::function<std::unique_ptr<wxDialog>()> make;
    std::function<DialogAnswer(wxDialog&)> answer;
    // The choice Enter gives: the one that keeps the user's work where another loses it.
    int choice;
};

// Builds a case for one dialog class from its constructor arguments, with a null parent put in
// front. Both functions use the same Dialog type, which is what makes the static_cast from
// wxDialog valid.
template <typename Dialog, typename... Arguments>
EnterCase AskedBy(const char* name, int choice, Arguments... arguments) {
    // The arguments are captured by value, since the dialog is made later, when the case is run
    // and this call has long returned.
    return {name, [=] { return std::make_unique<Dialog>(nullptr, arguments...); },
            [](wxDialog& dialog) { return static_cast<Dialog&>(dialog).Answer(); }, choice};
}

// Enter, pressed into each question of the two plug-ins as a user presses it, gives the answer
// that keeps the user's work: the writable local file left, the changed file's check-out kept,
// the deleted copy recovered; where no answer loses anything, Yes.
TEST(PluginQuestionKeys, EnterGivesTheAnswerThatKeepsTheUsersWork) {
    const std::string question = std::string(kQuestionFile) + " has changed.";
    // The expected choice depends on what Yes would do: it is No where Yes would lose local work,
    // and Yes for the unchanged files and the deleted copies.
    const std::vector<EnterCase> cases = {
        AskedBy<scc::CDialogSccWritableFile>("IDE writable file", kAnswerNo, question),
        AskedBy<scc::CDialogHandleThreeWayMerge>("IDE three-way merge", kAnswerNo, question, 0),
        AskedBy<scc::CDialogSccYesNoAll>("IDE unchanged file", kAnswerYes, question, 0),
        AskedBy<scc::CDialogHandlingUndoCheckoutChangedFile>("IDE changed file", kAnswerNo,
                                                             question),
        AskedBy<scc::CDialogRecoverOrPurgeDeletedCopy>("IDE deleted copy", kAnswerYes, question),
        AskedBy<webtool::CLocalWritableFileDialog>("web writable file", kAnswerNo, question),
        AskedBy<webtool::CDialogHandlingThreeWayMerge>("web writable file to merge", kAnswerNo,
                                                       question),
        AskedBy<webtool::CYesNoAllWebDialog>("web unchanged file", kAnswerYes,
                                             std::string("Unchanged File Handling"), question,
                                             kUnchangedFileDialogId),
        AskedBy<webtool::CYesNoAllWebDialog>("web changed file", kAnswerNo,
                                             std::string("Undo Check Out Changed File Handling"),
                                             question, kChangedFileDialogId),
        AskedBy<webtool::CAddFileDeletedCopyDialog>("web deleted copy", kAnswerYes, question),
    };
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<wxDialog> dialog = c.make();
        // The dialog must end with wxID_OK, whichever choice was made; the choice itself is read
        // from Answer. A dialog that ignored Enter ends with kNeverEnded and stops the test here.
        ASSERT_EQ(RunModalWith(*dialog, [&] { PressInto(*dialog, WXK_RETURN); }), wxID_OK);
        const DialogAnswer answer = c.answer(*dialog);
        EXPECT_FALSE(answer.cancelled);
        EXPECT_EQ(answer.choice, c.choice);
        // Enter answers for the one file asked about: the choice must not be carried over to the
        // files that follow.
        EXPECT_EQ(answer.applyToAll, 0);
    }
}

// ---- The IDE provider --------------------------------------------------------------------

class SccDialogKeys : public testing::Test {
protected:
    // Registers this fixture's own user interface object. TearDown withdraws it again, since the
    // object dies with the fixture and the registered pointer would otherwise dangle.
    void SetUp() override {
        SetSccUi(&ui);
        // No server is started in this fixture, so the project tree is put into the engine's cache
        // by hand: Orders and Shared under the root, and Client under Orders.
        CProjectTreeCache& cache = engine.GetProjectTreeCache();
        for (const auto& [parent, name] :
             {std::pair{"$/", "Orders"}, {"$/Orders", "Client"}, {"$/", "Shared"}}) {
            cache.AddProject(parent, name);
        }
        // Marks these three projects as loaded. Client was given no children and is left unmarked.
        for (const char* path : {"$/", "$/Orders", "$/Shared"}) {
            cache.SetProjectTreeLoaded(path);
        }
        // Two versions of one file, the newer first. The values are given by position, so they
        // must stay in the order in which the entry declares its fields.
        entries = CFileHistoryEntryArray(2);
        entries[0] = {2,
                      "mara",
                      platform::COleDateTime(2024, 7, 1, 17, 0, 0),
                      "Checked in",
                      "",
                      "Totals",
                      "",
                      false,
                      false};
        entries[1] = {1,         "mara", platform::COleDateTime(2024, 6, 20, 10, 0, 0),
                      "Created", "",     "",
                      "",        false,  false};
    }
    void TearDown() override { SetSccUi(nullptr); }

    scc::CWxSccUi ui;
    CQSTSccEngine engine;
    CQSTSccProviderState state;
    CFileHistoryEntryArray entries;
};

// The cases capture the fixture's engine, state and entries by reference, which holds because the
// fixture outlives the dialogs made in this test. Dialogs that need rules get them through Keep,
// so that the rules outlive the make call.
TEST_F(SccDialogKeys, EscapeEndsEachDialogAsItsCancelOrCloseButtonDoes) {
    const std::string question = std::string(kQuestionFile) + " is in the way.";
    const std::vector<EscapeCase> cases = {
        {"writable file",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<scc::CDialogSccWritableFile>(nullptr, question);
         }},
        {"three-way merge",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<scc::CDialogHandleThreeWayMerge>(nullptr, question, 0);
         }},
        {"yes or no to all",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<scc::CDialogSccYesNoAll>(nullptr, question, 0);
         }},
        {"undo a changed file",
         [&](CMadeDialog& m) {
             m.dialog =
                 std::make_unique<scc::CDialogHandlingUndoCheckoutChangedFile>(nullptr, question);
         }},
        {"recover or purge",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<scc::CDialogRecoverOrPurgeDeletedCopy>(nullptr, question);
         }},
        {"help-link message",
         [&](CMadeDialog& m) {
             // Held by its own type first, because SetMessage belongs to the derived class and
             // cannot be reached through the wxDialog pointer it is moved into.
             auto dialog = std::make_unique<scc::CDialogFAQMessage>(nullptr);
             dialog->SetMessage("The server cannot open the database Main.");
             m.dialog = std::move(dialog);
         },
         wxID_OK},
        {"connect",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CSccConnectToServerRules>(engine, nullptr);
             m.dialog = std::make_unique<scc::CDialogConnectToServer>(nullptr, rules);
         }},
        {"login",
         [&](CMadeDialog& m) {
             // Assigned rather than appended, so the second call of this function leaves the same
             // single database in the shared state.
             state.m_databases = {"Main"};
             auto& rules = m.Keep<CSccLoginRules>(state, "Main", nullptr);
             m.dialog = std::make_unique<scc::CDialogSccLogin>(nullptr, rules);
         }},
        {"change password",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CSccChangePasswordRules>(engine, nullptr);
             m.dialog = std::make_unique<scc::CDialogSccChangePassword>(nullptr, rules);
         }},
        {"check-out options",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<scc::CDialogCheckOutOptions>(nullptr, 0, 0, 0);
         }},
        {"add to a server project",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CAddToServerProjectRules>(engine, "OrderEntry", nullptr);
             m.dialog = std::make_unique<scc::CDialogAddToServerProject>(nullptr, engine, rules);
         }},
        {"select a project",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<scc::CDialogSccSelectProject>(nullptr, engine);
         }},
        {"get a project to a folder",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CGetProjectToLocalRules>("/home/mara/work/orders", true);
             m.dialog = std::make_unique<scc::CDialogGetProjectToLocal>(nullptr, engine, rules);
         }},
        {"history options",
         [&](CMadeDialog& m) {
             // A fixed moment instead of the current time, so the dialog starts with the same
             // dates on any day.
             auto& rules =
                 m.Keep<CSccHistoryOptionsRules>(platform::COleDateTime(2024, 7, 2, 15, 30, 0));
             m.dialog = std::make_unique<scc::CDialogSccHistoryOptions>(nullptr, rules);
         }},
        {"file history",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CSccFileHistoryRules>(engine, kQuestionFile,
                                                        "$/Orders/Client/main.cpp", entries, false);
             m.dialog = std::make_unique<scc::CDialogSccFileHistory>(nullptr, rules);
         }},
        {"file details",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CFileDetailsRules>(entries, 1, "$/Orders/Client/main.cpp");
             m.dialog = std::make_unique<scc::CDialogFileDetails>(nullptr, rules, nullptr);
         }},
        {"view or edit",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CViewEditChoiceRules>("main.cpp", true, "%FILE%");
             m.dialog = std::make_unique<scc::CDialogViewEditChoice>(nullptr, rules, true);
         }},
        {"share",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CShareDialogRules>(engine, "$/Orders/Client");
             m.dialog = std::make_unique<scc::CDialogShare>(nullptr, rules);
         }},
        {"share under a new name",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CShareNewNameRules>("Lib");
             m.dialog = std::make_unique<scc::CDialogShareNewName>(nullptr, rules);
         }},
        {"options",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<COptionsSheetRules>(state);
             m.dialog = std::make_unique<scc::CPropertySheetOptions>(nullptr, rules);
         }},
        {"file properties",
         [&](CMadeDialog& m) {
             // The local is gone when this function returns, so the dialog is given the kept copy
             // and not the local itself.
             CSccFilePropertySheet data;
             data.caption = "$/Orders/Client/main.cpp";
             data.name = data.caption;
             auto& kept = m.Keep<CSccFilePropertySheet>(data);
             m.dialog = std::make_unique<scc::CPropertySheetFileProperty>(nullptr, kept);
         }},
    };
    ExpectEscapeEndsAsCancelOrClose(cases);
}

// ---- The web-authoring tool's plug-in ----------------------------------------------------------

constexpr char kSiteFixture[] = R"({
  "users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": ["$/Site/Images"],
    "files": {"$/Site/index.html": "<html></html>\n"}}}})";

// Unlike the provider's fixture, this one leaves its engine unconnected: tests that need a server
// start one themselves and log in, and the status window test does without.
class WebToolDialogKeys : public testing::Test {
protected:
    void SetUp() override {
        SetWebToolUi(&ui);
        handler.SetEngine(&engine);
        // The options pages read the stored settings.
        CClientSettings settings = CClientSettings::Loaded();
        std::string message;
        ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;
    }
    void TearDown() override {
        // The handler lets go of the engine before the fixture's members are destroyed, and the
        // user interface is withdrawn for the same reason.
        handler.SetEngine(nullptr);
        SetWebToolUi(nullptr);
    }

    // Returns a new object on each call, so the history and details cases, and both runs of each,
    // work on separate copies of the same single entry.
    static CFileHistoryWindowData FileHistory() {
        CFileHistoryWindowData data;
        data.serverPath = "$/Site/index.html";
        data.localPath = "/work/site/index.html";
        CFileHistoryEntry entry;
        entry.version = 1;
        entry.user = "admin";
        entry.date = platform::COleDateTime(2026, 1, 2, 9, 30, 0);
        entry.action = "Checked in $/Site";
        data.entries = {entry};
        return data;
    }

    webtool::CWxWebToolUi ui;
    CQSTIDEShowLevel engine;
    CSCSHandler handler;
};

TEST_F(WebToolDialogKeys, EscapeEndsEachDialogAsItsCancelOrCloseButtonDoes) {
    test::TempDir data;
    const std::unique_ptr<test::TestServer> server = test::StartFixtureServer(data, kSiteFixture);
    // A fatal failure inside a helper function returns from that helper alone. The macro carries
    // it over to this test, which would otherwise go on with an engine that is not logged in.
    ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
    const std::string question = "A writable copy of /work/site/index.html is in the way.";
    const auto history = [](bool project) {
        return InitialHistoryOptions(platform::COleDateTime(2026, 3, 1, 0, 0, 0), project);
    };
    // Gives the two sides to compare, server path first: the whole site folder for true, its index
    // page for false.
    const auto difference = [](bool folders) {
        CDifferenceRequest request;
        request.firstPath = folders ? "$/Site" : "$/Site/index.html";
        request.secondPath = folders ? "/work/site" : "/work/site/index.html";
        return request;
    };
    const std::vector<EscapeCase> cases = {
        {"connect",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CConnectToServerRules>(handler, nullptr);
             m.dialog = std::make_unique<webtool::CDialogConnectToServer>(nullptr, rules);
         }},
        {"database settings",
         [&](CMadeDialog& m) {
             // The rules are given the address of this record, so it is kept as a part of its own;
             // a local would be gone by the time the dialog uses it.
             auto& record = m.Keep<SCSConnectionInfo>();
             record.databaseAliases = {"Main"};
             record.remoteProject = "$/Site";
             auto& rules = m.Keep<CDatabaseSettingsRules>(handler, nullptr);
             rules.SetConnectionInfo(&record);
             m.dialog = std::make_unique<webtool::CDatabaseSettingsDialog>(nullptr, rules);
         }},
        {"select a SourceSafe project",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CSelectSourceSafeProjectRules>(engine, "NewSite", "$/", nullptr);
             m.dialog = std::make_unique<webtool::CSelectSourceSafeProjectDialog>(nullptr, rules);
         }},
        // Esc cancels the batch's comment, though the dialog shows OK alone.
        {"add file",
         [&](CMadeDialog& m) { m.dialog = std::make_unique<webtool::CAddFileDialog>(nullptr); },
         wxID_CANCEL},
        {"writable file",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<webtool::CLocalWritableFileDialog>(nullptr, question);
         }},
        {"writable file to merge",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<webtool::CDialogHandlingThreeWayMerge>(nullptr, question);
         }},
        {"unchanged file",
         [&](CMadeDialog& m) {
             // The same class also asks the changed-file question in the next case; the caption
             // and the number passed are what tell the two apart.
             m.dialog = std::make_unique<webtool::CYesNoAllWebDialog>(
                 nullptr, "Unchanged File Handling", question, 1051);
         }},
        {"changed file",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<webtool::CYesNoAllWebDialog>(
                 nullptr, "Undo Check Out Changed File Handling", question, 1062);
         }},
        {"deleted copy",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<webtool::CAddFileDeletedCopyDialog>(nullptr, question);
         }},
        {"error report",
         [&](CMadeDialog& m) {
             m.dialog = std::make_unique<webtool::CDialogErrorReport>(
                 nullptr, "The server cannot open the database \"Web\".");
         },
         wxID_OK},
        {"file history options",
         [&](CMadeDialog& m) {
             auto& options = m.Keep<CHistoryOptions>(history(false));
             m.dialog = std::make_unique<webtool::CHistoryOptionsDialog>(nullptr, false, options);
         }},
        {"project history options",
         [&](CMadeDialog& m) {
             auto& options = m.Keep<CHistoryOptions>(history(true));
             m.dialog = std::make_unique<webtool::CHistoryOptionsDialog>(nullptr, true, options);
         }},
        {"get options",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CGetOptionsRules>(true, "Getting $/Site/index.html",
                                                    "/work/site/index.html");
             m.dialog = std::make_unique<webtool::CGetOptionsDialog>(nullptr, rules);
         }},
        {"file history",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CFileHistoryRules>(engine, FileHistory());
             m.dialog = std::make_unique<webtool::CFileHistoryDialog>(nullptr, rules);
         }},
        {"file details",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CFileHistoryRules>(engine, FileHistory());
             // The lookup captures the rules by reference and may be called for as long as the
             // dialog is open, which works because the rules are kept with it. The second function
             // ignores the row it is given.
             m.dialog = std::make_unique<webtool::CFileDetailsDialog>(
                 nullptr, [&rules](std::size_t row) { return rules.Details(row); }, 0, 1,
                 [](std::size_t) {});
         }},
        {"project history",
         [&](CMadeDialog& m) {
             CProjectHistoryWindowData projectData;
             projectData.serverPath = "$/Site";
             // Moving is fine although this function runs twice, because the data is a local built
             // anew on each call.
             auto& rules = m.Keep<CProjectHistoryRules>(engine, std::move(projectData));
             m.dialog = std::make_unique<webtool::CProjectHistoryDialog>(nullptr, rules);
         }},
        {"item properties",
         [&](CMadeDialog& m) {
             CItemPropertySheetData sheet;
             sheet.caption = "Properties of $/Site/index.html";
             sheet.name = "$/Site/index.html";
             auto& rules = m.Keep<CItemPropertySheetRules>(&engine, sheet);
             m.dialog = std::make_unique<webtool::CItemPropertySheet>(nullptr, rules);
         }},
        {"options",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<COptionsPagesRules>(&engine);
             m.dialog = std::make_unique<webtool::COptionsSheet>(nullptr, rules);
         }},
        {"difference options",
         [&](CMadeDialog& m) {
             // The request is kept before the rules that take it and lives as long as they do, so
             // a change they make to it lands in valid storage.
             auto& request = m.Keep<CDifferenceRequest>(difference(false));
             auto& rules = m.Keep<CDifferenceDialogRules>(&engine, false, request);
             m.dialog = std::make_unique<webtool::CDifferenceOptionsDialog>(nullptr, rules);
         }},
        {"project difference",
         [&](CMadeDialog& m) {
             auto& request = m.Keep<CDifferenceRequest>(difference(true));
             auto& rules = m.Keep<CDifferenceDialogRules>(&engine, true, request);
             m.dialog = std::make_unique<webtool::CDifferenceOptionsDialog>(nullptr, rules);
         }},
        {"select a project",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CSelectTreeRules>(engine, nullptr);
             m.dialog = std::make_unique<webtool::CSelectProjectDialog>(nullptr, rules, "$/Site");
         }},
        {"select a file",
         [&](CMadeDialog& m) {
             auto& rules = m.Keep<CSelectTreeRules>(engine, nullptr);
             m.dialog =
                 std::make_unique<webtool::CSelectFileDialog>(nullptr, rules, "$/Site/index.html");
         }},
    };
    ExpectEscapeEndsAsCancelOrClose(cases);
}

// The plug-in's undo of a file whose local copy changed, asking first (as the engine asks when
// a caller leaves the changed file to the user): the question opens over the processing
// dialog, and Enter there keeps the work: the file stays checked out, its local copy as it
// was, bytes, mode and time.
TEST_F(WebToolDialogKeys, EnterAtTheChangedFileQuestionKeepsTheLocalFileAndItsCheckOut) {
    test::TempDir data;
    const std::unique_ptr<test::TestServer> server = test::StartFixtureServer(data, kSiteFixture);
    ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
    test::TempDir work;
    const std::vector<std::string> serverPaths = {"$/Site/index.html"};
    const std::vector<std::string> localPaths = {work.Path() + "/index.html"};
    // An alias into the vector, valid throughout because localPaths is const and is never resized.
    const std::string& local = localPaths[0];
    std::vector<std::uint8_t> success;
    std::string comment;
    std::string message;
    // Gives the user the check-out that the undo would end; the last lines of the test look for it
    // again on the server.
    ASSERT_TRUE(engine.Checkout(serverPaths, localPaths, success, comment, message)) << message;
    // Written after the check-out, so the local text differs from the server's empty page and the
    // undo has a changed file to ask about. The facts returned are the state the file must still
    // have afterwards.
    const test::UsersFileFacts before = test::WriteUsersFile(local, "<html>my work</html>\n");

    std::vector<std::string> asked;
    std::string defaultLabel;
    bool answeredByEnter = false;
    COperationResult undone;
    {
        // The template argument names the window the question must open over. The block ends the
        // driver's life right after the operation, so its hook answers nothing in the checks that
        // follow.
        test::CDialogDriver<webtool::CProcessingDialog> driver([&](wxDialog& dialog) {
            asked.push_back(dialog.GetTitle().utf8_string());
            // A question that never becomes ready is cancelled here. Otherwise its loop would go
            // on and RunUndoCheckOut would not return.
            if (!test::WaitUntilReady(dialog)) {
                dialog.EndModal(wxID_CANCEL);
                return;
            }
            // Noted before the key is sent, since the default button is the one Enter presses. The
            // label tells a wrong default apart from a key that never arrived.
            if (auto* chosen = dynamic_cast<wxButton*>(dialog.GetDefaultItem())) {
                defaultLabel = chosen->GetLabelText().utf8_string();
            }
            PressInto(dialog, WXK_RETURN);
            // The key takes effect through later events, so they are run until the dialog is no
            // longer modal. If the wait runs out, the result is false and the dialog is cancelled
            // below, so the test fails instead of hanging.
            answeredByEnter = test::RunEventsUntil([&] { return !dialog.IsModal(); });
            if (dialog.IsModal()) {
                dialog.EndModal(wxID_CANCEL);
            }
        });
        // Blocks until the operation is over, with the question answered meanwhile. Replacing the
        // local copy and making it read-only would change its text and mode if the undo went
        // through, so unchanged facts show that it did not.
        undone = engine.RunUndoCheckOut(CUndoCheckOutOptions{.serverPaths = serverPaths,
                                                             .localPaths = localPaths,
                                                             .localCopy = UndoLocalCopy::replace,
                                                             .changedFile = Answer::ask,
                                                             .makeReadOnly = true,
                                                             .endOfLine = EndOfLine::windows,
                                                             .fileTime = FileTimeMode::current});
        // One entry that is true means that a single question opened and that its parent was the
        // processing dialog; the progress dialogs themselves are not counted.
        EXPECT_EQ(driver.overProgress, std::vector<bool>{true});
    }
    EXPECT_EQ(asked, std::vector<std::string>{"Undo Check Out Changed File Handling"});
    EXPECT_TRUE(answeredByEnter);
    EXPECT_EQ(defaultLabel, "No");
    // No is an answer for this one file and not a cancel, so the operation must not report itself
    // as cancelled.
    EXPECT_FALSE(undone.cancelled);
    // Compares the file with the facts taken before the undo, so a rewrite with the same text but
    // another mode or time would fail too.
    EXPECT_EQ(test::FactsOf(local), before);
    CCheckOutStatusEntryArray entries;
    int number = 0;
    bool cancelled = false;
    // Asks the server rather than the local file: a status of 0 means the query worked, and the
    // one entry left belongs to admin, so the check-out was not undone.
    ASSERT_EQ(engine.GetCheckOutStatus(serverPaths[0], entries, number, cancelled, message), 0)
        << message;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].user, "admin");
}

// The status window is no modal dialog: Escape hides it, as its close box does, and it shows
// its whole log again when asked.
TEST_F(WebToolDialogKeys, EscapeHidesTheStatusWindowAsItsCloseBoxDoes) {
    // Made with new and never deleted directly: a wxWidgets top-level window is disposed of
    // through Destroy, as at the end of this test.
    auto* status = new webtool::CDlgSourceControlStatus(nullptr);
    status->ShowLog("Login successfully\r\n");
    status->Show();
    ASSERT_TRUE(test::WaitUntilReady(*status));
    EXPECT_TRUE(test::ActivateWindow(test::XWindowOf(*status)));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    // Waits for the window to be hidden, since the key is handled by events that run after Char
    // has returned.
    EXPECT_TRUE(test::RunEventsUntil([&] { return !status->IsShown(); }))
        << "Escape left the status window up";
    // Escape has hidden the window but not destroyed it, so it is still there to be disposed of;
    // AllowDestroy is called before Destroy.
    status->AllowDestroy();
    status->Destroy();
}

}  // namespace
}  // namespace qst
