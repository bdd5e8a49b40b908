// The IDE provider's windows, real under the test display: the progress dialog of an
// operation and the questions its worker asks, answered in dialogs on the window thread;
// the connect, login, password and check-out option dialogs; the project dialogs over a
// cache; the history, details, options and property windows; and the help link.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/UiThread.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/common/ui/ProjectTreeCtrl.h"
#include "plugin/scc/IdeAddIn.h"
#include "plugin/scc/SccEngine.h"
#include "plugin/scc/ui/SccHistoryDialogs.h"
#include "plugin/scc/ui/SccLoginDialogs.h"
#include "plugin/scc/ui/SccProjectDialogs.h"
#include "plugin/scc/ui/SccPromptDialogs.h"
#include "plugin/scc/ui/SccSheets.h"
#include "plugin/scc/ui/SccWxUi.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PluginDialogDriver.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// The provider's windows as the process's interface, and the help topics they open.
class SccWindowsTest : public testing::Test, public IHelpViewer {
protected:
    // Both registrations keep a pointer into this fixture, which GoogleTest builds anew for each
    // test. They must be in place before a test body makes a dialog or runs an engine.
    void SetUp() override {
        SetSccUi(&m_ui);
        SetHelpViewer(this);
    }
    // Takes both pointers back before the fixture's members are destroyed; left in place, they
    // would dangle into the next test. GoogleTest also runs this when an ASSERT has ended the test
    // body early.
    void TearDown() override {
        SetHelpViewer(nullptr);
        SetSccUi(nullptr);
    }
    // Stands in for a help viewer by noting only the topic number, in the order of the requests.
    // File and owner are ignored, so no test here notices a change in them.
    void OpenHelpTopic(const std::string& /*file*/, int topic, HostWindow /*owner*/) override {
        topics.push_back(topic);
    }

    // Starts empty in each test, so a comparison with a whole list also catches a topic opened
    // once too often.
    std::vector<int> topics;
    scc::CWxSccUi m_ui;
};

// The ASSERT leaves only this helper: after a missing button the test is marked failed, but the
// caller runs on. The press goes through the button itself, so the window need not be shown.
void PressId(wxWindow* window, wxWindowID id) {
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    test::PressButton(button);
}

// Texts of the static texts of a window, to find what a message box said.
std::string AllLabels(wxWindow* window) {
    std::string text;
    // Goes depth first through the children, because a box may nest its texts in panels. The
    // newline after each label keeps two neighbours from joining into a phrase that neither of
    // them holds.
    for (wxWindow* child : window->GetChildren()) {
        if (auto* label = wxDynamicCast(child, wxStaticText)) {
            text += label->GetLabel().utf8_string() + "\n";
        }
        text += AllLabels(child);
    }
    return text;
}

// An engine whose entries report and ask what a test needs, on the operation's worker.
class CTestEngine final : public CQSTSccEngine {
public:
    // Records the text and then passes it on to the base class, so the engine's own handling still
    // takes place.
    void OutputText(const std::string& text) override {
        outputs.push_back(text);
        // Latches: one text arriving on another thread turns the flag false, and no later text can
        // turn it back.
        outputOnWindowThread = outputOnWindowThread && IsUiThread();
        CQSTSccEngine::OutputText(text);
    }

    // Run as an operation's entry. It reports two texts with a percentage between them, so the
    // inspection can tell the newest text from the first, and it hands what the worker saw of the
    // cancel back through the reference.
    int ReportAndWait(int& cancelSeen) {
        ShowStatusMessages({{1, "Getting $/App/a.txt..."}});
        SetProgressPercent(30);
        ShowStatusMessages({{1, "Getting $/App/b.txt..."}});
        // What the window shows now, and what its controls do, asked on its own thread.
        CallOnUiThread([this] { inspect(); });
        // Read only after the inspection, whose Cancel presses are what should have set the
        // request; read earlier it would be 0.
        cancelSeen = IsCancelRequested() ? 1 : 0;
        return 0;
    }

    // The first argument picks the question: with false the test below meets
    // CDialogSccWritableFile, with true, as in AskMerge, it meets CDialogHandleThreeWayMerge. The
    // answer travels back to the test through the reference.
    int AskWritable(CPromptReply& reply) {
        reply = AskLeaveOrReplaceWritableFile(false, "a.txt is writable.");
        return 0;
    }
    int AskMerge(CPromptReply& reply) {
        reply = AskLeaveOrReplaceWritableFile(true, "a.txt can be merged.");
        return 0;
    }
    int AskUnchanged(CPromptReply& reply) {
        reply = AskCheckInOrUndoUnchangedFile("a.txt did not change.");
        return 0;
    }

    // Has to be set before ReportAndWait runs, since calling an empty std::function throws.
    std::function<void()> inspect;
    std::vector<std::string> outputs;
    // Also stays true when no text came at all, so it proves something only together with the
    // check of `outputs`.
    bool outputOnWindowThread = true;
};

TEST_F(SccWindowsTest, TheProgressDialogShowsTheNewestTextOnlyTheWorkerEndsIt) {
    CTestEngine engine;
    // An ASSERT in the lambda leaves just the lambda. This flag is set on its last line, so it
    // shows that the checks ran to their end and were not skipped.
    bool inspected = false;
    engine.inspect = [&] {
        auto* view = dynamic_cast<CPluginProgressView*>(engine.GetCurrentView());
        ASSERT_NE(view, nullptr);
        CPluginProgressDialog* dialog = view->Dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetTitle(), "Source Control Status");
        EXPECT_EQ(dialog->ShownText(), "Getting $/App/b.txt...");
        EXPECT_TRUE(dialog->Bar()->IsShown());
        EXPECT_EQ(dialog->Bar()->GetValue(), 30);
        // The close box and Escape leave it open.
        dialog->Close();
        // wxDialog handles Escape in its char hook, so the event is built as that type and given
        // straight to the dialog, with no need for keyboard focus.
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        dialog->GetEventHandler()->ProcessEvent(escape);
        EXPECT_TRUE(dialog->IsModal());
        // Cancel asks the operation to stop (twice changes nothing) and stays.
        test::PressButton(dialog->CancelButton());
        test::PressButton(dialog->CancelButton());
        EXPECT_TRUE(dialog->IsModal());
        inspected = true;
    };
    int cancelSeen = 0;
    // Run returns the entry's own result, here 0, and comes back only when the operation is over.
    // That is why the inspection and `cancelSeen` can be checked right after it.
    EXPECT_EQ(engine.Run(&CTestEngine::ReportAndWait, cancelSeen), 0);
    EXPECT_TRUE(inspected);
    EXPECT_EQ(cancelSeen, 1);
    // Each text reached the IDE's side once, in order, on the window thread.
    EXPECT_EQ(engine.outputs,
              (std::vector<std::string>{"Getting $/App/a.txt...", "Getting $/App/b.txt..."}));
    EXPECT_TRUE(engine.outputOnWindowThread);
    // The view exists only while an operation runs, so a pointer to it must not be kept past Run.
    EXPECT_EQ(engine.GetCurrentView(), nullptr);
}

// Each block makes its driver before calling Run, because the question comes up while Run is still
// going and would otherwise wait for a user. The driver ends with its block, so the next question
// meets only its own.
TEST_F(SccWindowsTest, AWorkersQuestionIsAnsweredInADialogOnTheWindowThread) {
    CTestEngine engine;
    {
        // Replace, for all files.
        test::CDialogDriver<> driver([](wxDialog& dialog) {
            // A cast to a reference throws on a dialog of another class, so this line also checks
            // that the right question was asked.
            auto& question = dynamic_cast<scc::CDialogSccWritableFile&>(dialog);
            // It opens on "Leave" with the box clear.
            EXPECT_TRUE(question.FirstOption()->GetValue());
            EXPECT_FALSE(question.ApplyToAllBox()->GetValue());
            question.SecondOption()->SetValue(true);
            question.ApplyToAllBox()->SetValue(true);
            test::PressButton(question.OkButton());
        });
        CPromptReply reply;
        EXPECT_EQ(engine.Run(&CTestEngine::AskWritable, reply), 0);
        // The second option, Replace, comes back as `yes`, and the ticked box as `applyToAll`.
        EXPECT_EQ(reply.choice, Answer::yes);
        EXPECT_TRUE(reply.applyToAll);
        EXPECT_TRUE(driver.onWindowThread);
        // Over the operation's progress dialog.
        EXPECT_EQ(driver.overProgress, std::vector<bool>{true});
    }
    {
        // Merge, for all: the box opens cleared and is ticked before the press.
        test::CDialogDriver<> driver([](wxDialog& dialog) {
            auto& question = dynamic_cast<scc::CDialogHandleThreeWayMerge&>(dialog);
            EXPECT_FALSE(question.ApplyToAllBox()->GetValue());
            question.ApplyToAllBox()->SetValue(true);
            // Index 1 is the Merge button. This question is answered by the press itself, so the
            // box must be ticked before it.
            test::PressButton(question.ChoiceButtonAt(1));
        });
        CPromptReply reply;
        static_cast<void>(engine.Run(&CTestEngine::AskMerge, reply));
        EXPECT_EQ(reply.choice, Answer::merge);
        EXPECT_TRUE(reply.applyToAll);
    }
    {
        test::CDialogDriver<> driver([](wxDialog& dialog) {
            auto& question = dynamic_cast<scc::CDialogSccYesNoAll&>(dialog);
            // One press gives both parts of the reply: `noAll` becomes the choice `no` with
            // `applyToAll` set, with no check box involved.
            test::PressButton(question.Button(YesNoAllPress::noAll));
        });
        CPromptReply reply;
        static_cast<void>(engine.Run(&CTestEngine::AskUnchanged, reply));
        EXPECT_EQ(reply.choice, Answer::no);
        EXPECT_TRUE(reply.applyToAll);
    }
    {
        // Cancel answers a cancel that holds for no other file.
        test::CDialogDriver<> driver([](wxDialog& dialog) { PressId(&dialog, wxID_CANCEL); });
        // Starts with values the cancel must change, `ask` and true, so the checks below fail if
        // either field is left untouched.
        CPromptReply reply{Answer::ask, true};
        static_cast<void>(engine.Run(&CTestEngine::AskUnchanged, reply));
        EXPECT_EQ(reply.choice, Answer::cancel);
        EXPECT_FALSE(reply.applyToAll);
    }
}

TEST_F(SccWindowsTest, QuestionDialogsHelp) {
    scc::CDialogSccYesNoAll yesNo(nullptr, "?", 2);
    PressId(&yesNo, wxID_HELP);
    scc::CDialogHandleThreeWayMerge merge(nullptr, "?");
    // Its Help button does nothing.
    PressId(&merge, wxID_HELP);
    scc::CDialogRecoverOrPurgeDeletedCopy deleted(nullptr, "?");
    PressId(&deleted, wxID_HELP);
    // Three presses but two topics: 521 from the yes/no question and 376 from the deleted copy
    // question, with nothing between them from the merge question.
    EXPECT_EQ(topics, (std::vector<int>{521, 376}));
}

TEST_F(SccWindowsTest, TheFaqLinkOpensItsHelpTopicInsteadOfAnAddress) {
    scc::CDialogFAQMessage message(nullptr);
    message.SetMessage("The database cannot be opened.");
    message.Show();
    ASSERT_TRUE(test::WaitUntilReady(message));
    // The click is handed directly to the link, in the link's own coordinates, so (2, 2) lies just
    // inside its top left corner wherever the dialog stands.
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(wxPoint(2, 2));
    message.Link()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(topics, (std::vector<int>{106}));
    EXPECT_TRUE(message.Link()->State().IsVisited());
    message.Hide();
}

TEST_F(SccWindowsTest, ConnectDialogKeepsEachProxyTypesValuesAndRefusesABadPort) {
    // The history has to be saved before the rules and the dialog are made: they are not given
    // this object and can find the servers only in what was stored.
    CExplorerState history;
    history.LoadServerHistory();
    history.AddRecentServer("old.example", "7000");
    history.AddRecentServer("new.example", "8877");
    EXPECT_EQ(history.SaveServerHistory(), 1);
    CQSTSccEngine engine;
    CSccConnectToServerRules rules(engine, nullptr);
    scc::CDialogConnectToServer dialog(nullptr, rules);
    // The newest server first, with its port; picking a server picks its port.
    EXPECT_EQ(dialog.ServerCombo()->GetValue(), "new.example");
    EXPECT_EQ(dialog.PortCombo()->GetValue(), "8877");
    dialog.ServerCombo()->SetSelection(1);
    // Setting a selection from code sends no event in wx, so the one a user's pick would send is
    // made by hand. Without it the port would stay at 8877.
    wxCommandEvent picked(wxEVT_COMBOBOX, dialog.ServerCombo()->GetId());
    picked.SetEventObject(dialog.ServerCombo());
    dialog.ServerCombo()->GetEventHandler()->ProcessEvent(picked);
    EXPECT_EQ(dialog.PortCombo()->GetValue(), "7000");

    EXPECT_FALSE(dialog.IsProxyPartShown());
    EXPECT_EQ(dialog.HelpId(), 1125U);
    dialog.ToggleProxyPart();
    EXPECT_EQ(dialog.HelpId(), 1126U);
    EXPECT_EQ(dialog.OptionButton()->GetLabel(), "&Option <<");
    // Walks the proxy types to show that each has its own values: type 2 gets socks.example and
    // sam, type 3 then opens empty, and going back to 2 brings both values back. Type 1 has no use
    // for a user name and type 0 for no host, so those boxes are disabled.
    dialog.ChooseProxyType(2);
    dialog.ProxyHostEdit()->SetValue("socks.example");
    dialog.ProxyUserEdit()->SetValue("sam");
    dialog.ChooseProxyType(3);
    EXPECT_EQ(dialog.ProxyHostEdit()->GetValue(), "");
    dialog.ProxyHostEdit()->SetValue("http.example");
    dialog.ChooseProxyType(2);
    EXPECT_EQ(dialog.ProxyHostEdit()->GetValue(), "socks.example");
    EXPECT_EQ(dialog.ProxyUserEdit()->GetValue(), "sam");
    EXPECT_TRUE(dialog.ProxyUserEdit()->IsEnabled());
    dialog.ChooseProxyType(1);
    EXPECT_FALSE(dialog.ProxyUserEdit()->IsEnabled());
    dialog.ChooseProxyType(0);
    EXPECT_EQ(dialog.ProxyHostEdit()->GetValue(), "");
    EXPECT_FALSE(dialog.ProxyHostEdit()->IsEnabled());

    std::string said;
    // Must exist before OnConnect is called, as the refusal is a modal box that would otherwise
    // wait for a press.
    test::CModalAnswerer box([&](wxDialog& shown) {
        said += AllLabels(&shown);
        return wxID_OK;
    });
    // 0 and 65536 lie just outside the valid range of 1 to 65535, and "port" is no number. Each is
    // refused with one box, which gives the three titles counted below.
    for (const char* port : {"0", "65536", "port"}) {
        dialog.PortCombo()->SetValue(port);
        dialog.OnConnect();
    }
    EXPECT_EQ(box.titles.size(), 3U);
    EXPECT_NE(said.find("Invalid Server Port."), std::string::npos) << said;
}

TEST_F(SccWindowsTest, LoginDialogSortsTheDatabasesAndEmptiesARefusedPassword) {
    CExplorerState remembered;
    std::string message;
    // Loads what is stored before changing two fields, so that saving does not overwrite the rest.
    // It must be saved before the rules are made, since the dialog takes the user and database
    // from there.
    remembered.LoadKeepingDefaults();
    remembered.m_lastUserName = "ann";
    remembered.m_lastDatabaseAlias = "main";
    EXPECT_EQ(remembered.Save(message), 1) << message;
    CQSTSccProviderState state;
    // The mixed case tells the sort orders apart: ignoring case gives alpha, Main, Zeta, while a
    // plain byte order would put alpha last. The remembered alias "main" also has to select
    // "Main", so that match ignores case too.
    state.m_databases = {"Zeta", "alpha", "Main"};
    state.m_encryptionMode = kEncryptionBlowfish;
    state.m_serverHost = "127.0.0.1";
    state.m_serverValue = {1, 0, 0, 0};
    CSccLoginRules rules(state, "", nullptr);
    scc::CDialogSccLogin dialog(nullptr, rules);
    ASSERT_EQ(dialog.DatabaseChoice()->GetCount(), 3U);
    EXPECT_EQ(dialog.DatabaseChoice()->GetString(0), "alpha");
    EXPECT_EQ(dialog.DatabaseChoice()->GetString(2), "Zeta");
    EXPECT_EQ(dialog.DatabaseChoice()->GetStringSelection(), "Main");
    EXPECT_EQ(dialog.EncryptionText()->GetLabel(), "Blowfish Encrypted");
    EXPECT_EQ(dialog.UserEdit()->GetValue(), "ann");

    // Without the user's key no login goes out; the password is emptied.
    std::string said;
    test::CModalAnswerer box([&](wxDialog& shown) {
        said += AllLabels(&shown);
        return wxID_OK;
    });
    dialog.PasswordEdit()->SetValue("secret");
    dialog.OnLogin();
    EXPECT_EQ(dialog.PasswordEdit()->GetValue(), "");
    EXPECT_NE(said.find("A Blowfish user key file is required"), std::string::npos) << said;
    // A refused login leaves the end value at `closed`, so the caller does not take the attempt
    // for a login.
    EXPECT_EQ(dialog.End(), LoginDialogEnd::closed);
}

TEST_F(SccWindowsTest, CheckOutOptionsShowTheCallersValues) {
    // The three numbers select what is shown: 3 is "Merge" for writable files, 2 is "Check in" for
    // the file time, and 1 ticks the box.
    scc::CDialogCheckOutOptions dialog(nullptr, 3, 2, 1);
    EXPECT_EQ(dialog.WritableChoice()->GetStringSelection(), "Merge");
    EXPECT_EQ(dialog.TimeChoice()->GetStringSelection(), "Check in");
    EXPECT_TRUE(dialog.DontGetBox()->GetValue());
    PressId(&dialog, wxID_HELP);
    EXPECT_EQ(topics, (std::vector<int>{3601}));
}

// A cache with $/App (fetched) holding Web and Lib, and $/Docs never fetched.
void FillCache(CProjectTreeCache& cache) {
    cache.AddProject("$/", "App");
    cache.AddProject("$/App", "Web");
    cache.AddProject("$/App", "Lib");
    cache.AddProject("$/", "Docs");
    // Marks which projects have had their children fetched. $/Docs is left unmarked, so having no
    // children in the cache does not mean that it has none.
    cache.SetProjectTreeLoaded("$/");
    cache.SetProjectTreeLoaded("$/App");
    // Only $/App gets a folder. The /work/app/Web expected for $/App/Web further down must
    // therefore be derived from its parent's.
    cache.SetWorkingFolder("$/App", "/work/app");
}

TEST_F(SccWindowsTest, ProjectDialogsFollowTheTreeAndKeepAFolderTheCallerFixed) {
    CQSTSccEngine engine;
    // The dialogs below read the tree from the engine's cache, so it is filled before the first of
    // them is made.
    FillCache(engine.GetProjectTreeCache());
    {
        scc::CDialogSccSelectProject select(nullptr, engine);
        EXPECT_EQ(select.Browser().CurrentPath(), "$/");
        EXPECT_EQ(select.PathLabel()->FullText(), "$/");
        select.SelectProject("$/App/Web");
        EXPECT_EQ(select.Browser().CurrentPath(), "$/App/Web");
        EXPECT_EQ(select.PathLabel()->FullText(), "$/App/Web");
        // The cached tree, sorted, with a never-fetched project still expandable.
        const wxTreeItemId docs = select.Tree()->ItemOfPath("$/Docs");
        ASSERT_TRUE(docs.IsOk());
        EXPECT_TRUE(select.Tree()->ItemHasChildren(docs));
        EXPECT_TRUE(select.Tree()->ItemOfPath("$/App/Lib").IsOk());
    }
    {
        CAddToServerProjectRules rules(engine, "", nullptr);
        scc::CDialogAddToServerProject add(nullptr, engine, rules);
        EXPECT_FALSE(add.CreateButton()->IsEnabled());
        // The name counts without its surrounding blanks: "  New  " enables Create, while three
        // blanks count as no name and disable it again.
        add.NameEdit()->SetValue("  New  ");
        EXPECT_TRUE(add.CreateButton()->IsEnabled());
        add.NameEdit()->SetValue("   ");
        EXPECT_FALSE(add.CreateButton()->IsEnabled());
    }
    {
        // With false the folder is the caller's: Browse is disabled, and choosing $/App, which has
        // the working folder /work/app, must not replace /ide/folder.
        CGetProjectToLocalRules fixed("/ide/folder", false);
        scc::CDialogGetProjectToLocal get(nullptr, engine, fixed);
        EXPECT_FALSE(get.BrowseButton()->IsEnabled());
        get.SelectProject("$/App");
        EXPECT_EQ(get.FolderEdit()->GetValue(), "/ide/folder");
    }
    {
        CGetProjectToLocalRules free("/ide/folder", true);
        scc::CDialogGetProjectToLocal get(nullptr, engine, free);
        // Opening keeps the IDE's folder; choosing a project shows its working folder.
        EXPECT_EQ(get.FolderEdit()->GetValue(), "/ide/folder");
        get.SelectProject("$/App/Web");
        EXPECT_EQ(get.FolderEdit()->GetValue(), "/work/app/Web");
        EXPECT_TRUE(get.OkButton()->IsEnabled());
        // A folder of blanks counts as none, so OK is disabled although a project is still chosen.
        get.FolderEdit()->SetValue("  ");
        EXPECT_FALSE(get.OkButton()->IsEnabled());
    }
}

CFileHistoryEntryArray SampleHistory() {
    using platform::COleDateTime;
    // Newest first, as the list shows them. Rows 0 and 1 both carry version 3, because a label
    // takes the version it was put on; the last flag is true only for that labelled entry.
    CFileHistoryEntryArray entries(4);
    entries[0] = {3,     "ann", COleDateTime(2024, 7, 2, 9, 5, 0), "Labeled", "v3", "", "",
                  false, true};
    entries[1] = {3,     "bob", COleDateTime(2024, 7, 1, 17, 0, 0), "Checked in", "", "fix", "",
                  false, false};
    entries[2] = {
        2,     "ann", COleDateTime(2024, 6, 30, 8, 0, 0), "Checked in", "", "first fix", "",
        false, false};
    entries[3] = {1,     "ann", COleDateTime(2024, 6, 28, 8, 0, 0), "Created", "", "", "",
                  false, false};
    return entries;
}

TEST_F(SccWindowsTest, HistoryButtonsFollowTheSelectionAndDetailsWalkTheEntries) {
    // The placement outlives a history window, so one left by an earlier test is dropped first,
    // and this test's own is dropped at the end.
    CSccFileHistoryRules::ForgetPlacement();
    CQSTSccEngine engine;
    CSccFileHistoryRules rules(engine, "/work/a.txt", "$/App/a.txt", SampleHistory(), false);
    {
        scc::CDialogSccFileHistory history(nullptr, rules);
        EXPECT_EQ(history.GetTitle(), "History of $/App/a.txt");
        EXPECT_EQ(history.Label()->FullText(), "History: 4 items");
        EXPECT_EQ(history.List()->GetItemCount(), 4);
        EXPECT_EQ(history.List()->GetItemText(1, 4), "fix");
        EXPECT_EQ(history.PinButton()->GetLabel(), "&Pin");
        EXPECT_EQ(history.SelectedRows(), (std::vector<std::size_t>{0}));
        EXPECT_TRUE(history.GetButton()->IsEnabled());
        // Two rows make a pair to compare, so Diff is enabled, while Get and Pin need a single
        // entry and are disabled.
        history.SelectRows({1, 2});
        EXPECT_TRUE(history.DiffButton()->IsEnabled());
        EXPECT_FALSE(history.GetButton()->IsEnabled());
        EXPECT_FALSE(history.PinButton()->IsEnabled());

        // Details of the label show the version of the entry below it; Next and Previous
        // walk the list and move its selection along.
        history.SelectRows({0});
        std::vector<std::string> versions;
        // Runs while OnDetails is waiting in its modal dialog. Previous goes to older entries,
        // down the list: from row 0 (version 3) two steps pass row 1 (also 3) and reach row 2,
        // version 2 with "first fix". Next is disabled at row 0, as nothing is newer.
        test::CDialogDriver<> driver([&](wxDialog& dialog) {
            auto& details = dynamic_cast<scc::CDialogFileDetails&>(dialog);
            versions.push_back(details.FieldText("Version:"));
            EXPECT_FALSE(details.NextButton()->IsEnabled());
            details.OnPrevious();
            details.OnPrevious();
            versions.push_back(details.FieldText("Version:"));
            versions.push_back(details.FieldText("Comment:"));
            PressId(&dialog, wxID_CANCEL);
        });
        history.OnDetails();
        EXPECT_EQ(versions, (std::vector<std::string>{"3", "2", "first fix"}));
        // The list's selection went along with the two steps, from row 0 to row 2.
        EXPECT_EQ(history.SelectedRows(), (std::vector<std::size_t>{2}));
        history.SetSize(100, 120, 760, 480);
    }
    // The next history window opens where this one was.
    scc::CDialogSccFileHistory next(nullptr, rules);
    // Asks the rules for the placement rather than measuring the `next` window. The size of 760 by
    // 480 fits into the 1600 by 1200 given here, so it comes back unchanged.
    const HistoryPlacement place = CSccFileHistoryRules::InitialPlacement(1600, 1200);
    EXPECT_EQ(place.width, 760);
    EXPECT_EQ(place.height, 480);
    CSccFileHistoryRules::ForgetPlacement();
}

TEST_F(SccWindowsTest, AHistoryWindowOpensWhereTheLastOneWasButWholeAndOnTheScreen) {
    CQSTSccEngine engine;
    CSccFileHistoryRules rules(engine, "/work/a.txt", "$/App/a.txt", SampleHistory(), false);
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The last one was left tiny, off the screen's top left, then beyond its bottom right.
    for (const HistoryPlacement& last :
         {HistoryPlacement{-400, -300, 100, 80, false},
          HistoryPlacement{screen.GetWidth() - 30, screen.GetHeight() - 20, 200, 150, false}}) {
        // Plays the part of an earlier window and must come before the dialog is made. The first
        // placement ends 300 pixels left of the origin (-400 + 100). The second has only 30 of its
        // 200 pixels of width and 20 of its 150 of height before the far edges.
        CSccFileHistoryRules::RememberPlacement(last);
        {
            scc::CDialogSccFileHistory history(nullptr, rules);
            history.Show();
            test::ExpectLayoutHoldsWhenReady(history, "history after " + std::to_string(last.x));
            // Measured only after the layout has settled, and on the whole window, so a window
            // with just a corner on the screen fails.
            EXPECT_TRUE(screen.Contains(history.GetScreenRect()))
                << history.GetScreenRect().x << "," << history.GetScreenRect().y << " "
                << history.GetScreenRect().width << "x" << history.GetScreenRect().height;
            history.Hide();
        }
    }
    CSccFileHistoryRules::ForgetPlacement();
}

TEST_F(SccWindowsTest, OptionsSheetPagesAndTheirHelp) {
    CClientSettings stored;
    std::string message;
    // Starts from the stored settings, so saving changes only the three proxy values. The save
    // comes before the rules are made, because the proxy page is expected to open with these
    // values.
    stored = CClientSettings::Loaded();
    stored.SetProxyType(3);
    stored.SetProxyServer("http.example");
    stored.SetProxyPort(3128);
    EXPECT_EQ(stored.SaveToRegistry(message), 1) << message;
    CQSTSccProviderState state;
    // The add-in is connected only while the rules are built; the sheet, its pages and its values
    // are then used after the disconnection.
    CIdeAddIn::OnConnection(1);
    COptionsSheetRules rules(state);
    CIdeAddIn::OnDisconnection();
    scc::CPropertySheetOptions sheet(nullptr, rules);
    EXPECT_FALSE(sheet.GeneralPage()->DurationEdit()->IsEnabled());
    scc::CPageOptionsProxyServer* proxy = sheet.ProxyPage();
    EXPECT_EQ(proxy->ServerEdit()->GetValue(), "http.example");
    EXPECT_EQ(proxy->PortEdit()->GetValue(), "3128");
    // The page keeps one set of values per proxy type. Type 3 still has the stored http.example
    // after socks.example was typed under type 2, and each returns when its type is chosen again.
    proxy->ChooseType(2);
    proxy->ServerEdit()->SetValue("socks.example");
    proxy->ChooseType(3);
    EXPECT_EQ(proxy->ServerEdit()->GetValue(), "http.example");
    proxy->ChooseType(2);
    EXPECT_EQ(proxy->ServerEdit()->GetValue(), "socks.example");
    // The sheet has one Help button, whose topic follows the page in front: pages 0, 1 and 2 open
    // 3491, 3492 and 3493.
    for (int page = 0; page < 3; ++page) {
        sheet.GetBookCtrl()->SetSelection(page);
        PressId(&sheet, wxID_HELP);
    }
    EXPECT_EQ(topics, (std::vector<int>{3491, 3492, 3493}));
    // Values are taken from the controls and not from the settings saved above, so the type chosen
    // last, 2, comes with the host typed for it.
    const OptionsValues values = sheet.Values();
    EXPECT_EQ(values.proxyType, 2);
    EXPECT_EQ(values.proxy.host, "socks.example");
}

TEST_F(SccWindowsTest, FilePropertySheetPagesShowTheCheckOutsAndTheLinks) {
    CSccFilePropertySheet data;
    data.caption = "$/App/a.txt";
    // Long on purpose: the name box gives a tooltip to a text it cannot show whole.
    data.name = "$/App/with/a/rather/long/path/that/does/not/fit/into/the/name/box/a.txt";
    data.type = "Text";
    data.latestVersion = "3";
    data.latestSize = "120";
    for (const char* user : {"ann", "bob", "carol"}) {
        CCheckOutStatusEntry entry;
        entry.name = user;
        entry.user = user;
        // Each entry gets a project of its own, so the project shown tells which entry the page is
        // on.
        entry.project = std::string("$/App/") + user;
        entry.version = 3;
        data.checkOuts.push_back(entry);
    }
    data.linksHeading = "Projects sharing a.txt";
    // Given in reverse order, so that finding $/Alpha in row 0 shows that the links page sorts
    // them.
    data.sharingProjects = {"$/Zeta", "$/Alpha"};
    scc::CPropertySheetFileProperty sheet(nullptr, data);
    sheet.Show();
    ASSERT_TRUE(test::WaitUntilReady(sheet));
    EXPECT_EQ(sheet.GeneralPage()->FieldText("Size:"), "120 bytes");
    // The name's tooltip comes once the page is laid out.
    EXPECT_TRUE(test::RunEventsUntil([&] {
        return !sheet.GeneralPage()->NameEdit()->TipText().empty();
    })) << "the long name got no tooltip";
    EXPECT_EQ(sheet.GeneralPage()->NameEdit()->TipText(), data.name);
    // The page is null when nobody has the file checked out, so the test must stop here rather
    // than use it in the lines below.
    ASSERT_NE(sheet.CheckOutPage(), nullptr);
    EXPECT_EQ(sheet.CheckOutPage()->List()->GetSelection(), 0);
    EXPECT_EQ(sheet.CheckOutPage()->Shown().project, "$/App/ann");
    // Entries count from 0 in the order they were added, so 2 is carol.
    sheet.CheckOutPage()->ShowEntry(2);
    EXPECT_EQ(sheet.CheckOutPage()->Shown().project, "$/App/carol");
    EXPECT_EQ(sheet.LinksPage()->List()->GetString(0), "$/Alpha");
    EXPECT_EQ(sheet.LinksPage()->List()->GetSelection(), 0);
    std::vector<unsigned> ids;
    for (int page = 0; page < 3; ++page) {
        sheet.GetBookCtrl()->SetSelection(page);
        ids.push_back(sheet.HelpId());
    }
    EXPECT_EQ(ids, (std::vector<unsigned>{1018, 1017, 1020}));
    sheet.Hide();

    // Not checked out: its page has the same help.
    data.checkOuts.clear();
    scc::CPropertySheetFileProperty plain(nullptr, data);
    EXPECT_EQ(plain.CheckOutPage(), nullptr);
    // Index 1 still holds a page although CheckOutPage() is null, so page numbers stay the same
    // with or without check-outs.
    plain.GetBookCtrl()->SetSelection(1);
    EXPECT_EQ(plain.HelpId(), 1017U);
}

}  // namespace
}  // namespace qst
