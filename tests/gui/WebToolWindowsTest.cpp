// The web-tool plug-in's windows under a display: the connect dialog's proxy memory and
// Connect button, the history window's buttons for the selected rows and the place it opens
// at, the property sheet's Deleted Items page, the options sheet saving only the pages that
// were opened, the difference dialog's shift-only box; and the gallery of every dialog
// (webtool-*.png), each checked by the layout check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/HistoryImages.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/UiThread.h"
#include "plugin/common/ui/PluginProgressDialog.h"
#include "plugin/common/ui/ProjectTreeCtrl.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/ui/WebToolWindows.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PluginDialogDriver.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using namespace qst::webtool;

// Adds the webtool- prefix, so "connect" is checked as webtool-connect. The window is hidden again
// afterwards, and a caller that wants to work on it visibly has to call Show itself.
void ExpectPicture(wxWindow* window, const std::string& name,
                   test::GalleryShot shot = test::GalleryShot::asOpened) {
    window->Show();
    test::ExpectGalleryPicture(*window, "webtool-" + name, shot);
    window->Hide();
}

// Every page of the sheet, which has as many as given.
void ExpectPages(wxPropertySheetDialog& sheet, const std::string& name, int pages) {
    // A failed ASSERT in a void helper returns from this helper only; the calling test goes on
    // with its next step. The count is checked first so that the loop below never selects a page
    // that does not exist.
    ASSERT_EQ(sheet.GetBookCtrl()->GetPageCount(), static_cast<std::size_t>(pages)) << name;
    for (int page = 0; page < pages; ++page) {
        sheet.GetBookCtrl()->SetSelection(static_cast<std::size_t>(page));
        // Pictures are numbered from 1 while the pages count from 0: "file-properties" with 3
        // pages gives webtool-file-properties-1 to webtool-file-properties-3.
        ExpectPicture(&sheet, name + "-" + std::to_string(page + 1));
    }
}

// Derives the whole row from the version. Entry(3, "Release 1") is dated 4 January 2026 at 9:30,
// has the action "Labeled Release 1" and the comment "Version 3". The day is version + 1 in
// January, so versions above 30 would give no valid date.
CFileHistoryEntry Entry(int version, const std::string& label = "", bool pinned = false) {
    CFileHistoryEntry entry;
    entry.version = version;
    entry.user = "admin";
    entry.date = platform::COleDateTime(2026, 1, version + 1, 9, 30, 0);
    entry.action = label.empty() ? "Checked in $/Site" : "Labeled " + label;
    entry.label = label;
    entry.pinned = pinned;
    entry.comment = "Version " + std::to_string(version);
    return entry;
}

// Hands the key straight to the window's event handler, so the window needs neither focus nor to
// be shown. ProcessEvent is synchronous: the topic is already in the list of the test's interface
// when this returns.
void PressF1(wxWindow* window) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_F1;
    window->GetEventHandler()->ProcessEvent(key);
}

// The windows as the process's interface, with the help topics they open.
class CTestWindowsUi final : public CWxWebToolUi {
public:
    // Only records the topic, in the order of the calls, so a test can compare the whole sequence
    // at its end. The file and the owner are not checked.
    void OpenHelpTopic(const std::string& /*file*/, int topic, HostWindow /*owner*/) override {
        topics.push_back(topic);
    }
    std::vector<int> topics;
};

// An engine whose entries ask the questions a test needs, on the operation's worker.
class CTestWebEngine final : public CQSTIDEShowLevel {
public:
    // The return value is the operation's result, which Run passes back; the user's answer travels
    // separately through the reference. That is why the test checks both a 0 and the reply.
    int AskWritable(CPromptReply& reply) {
        reply = AskLeaveOrReplaceWritableFile(false, "a.html is writable.");
        return 0;
    }
    // The first argument selects the question: true brings up CDialogHandlingThreeWayMerge, false
    // CLocalWritableFileDialog. Both store their answer where GetWritableFileAnswer reads it.
    int AskMerge(CPromptReply& reply) {
        reply = AskLeaveOrReplaceWritableFile(true, "a.html can be merged.");
        return 0;
    }
    // This question has a stored answer of its own, read with GetUnchangedFileAnswer, apart from
    // the one for writable files.
    int AskUnchanged(CPromptReply& reply) {
        reply = AskCheckInOrUndoUnchangedFile("a.html did not change.");
        return 0;
    }
};

// Gives each test a fresh interface, engine and handler. Members are destroyed in reverse order,
// so the handler goes before the engine it was given.
class WebToolWindows : public testing::Test {
protected:
    // The interface and the engine are registered by address and stay owned by the fixture, so
    // TearDown has to take both registrations back.
    void SetUp() override {
        SetWebToolUi(&ui);
        handler.SetEngine(&engine);
        CProjectTreeCache& cache = engine.GetProjectTreeCache();
        cache.SetCurrentProject("$/");
        cache.Reset();
    }
    // Runs after a failed ASSERT in the test body too, and while the members still exist. Without
    // it the process-wide interface pointer would be left pointing at a destroyed object when the
    // next test starts.
    void TearDown() override {
        handler.SetEngine(nullptr);
        SetWebToolUi(nullptr);
    }

    // Four rows for three versions, newest first: row 0 is the label on version 3, row 1 the
    // pinned version 3, row 2 version 2 and row 3 version 1. The tests select rows by these
    // indexes, so a change of order here changes what they check.
    CFileHistoryWindowData History() const {
        CFileHistoryWindowData data;
        data.serverPath = "$/Site/index.html";
        data.localPath = "/work/site/index.html";
        data.entries = {Entry(3, "Release 1"), Entry(3, "", true), Entry(2), Entry(1)};
        // The label's row carries no version of its own, so its first column stays empty although
        // the entry was made with version 3.
        data.entries[0].noVersion = true;
        return data;
    }

    // Three entries dated 1, 14 and 28 February 2026, with names and paths of different lengths.
    // None has a label; the test of the row pictures sets one on row 0 itself.
    static CProjectHistoryWindowData ProjectHistory() {
        CProjectHistoryWindowData data;
        data.serverPath = "$/Site";
        const struct {
            const char* path;
            int version;
            const char* user;
            int day;
            const char* action;
        } rows[] = {{"$/Site/index.html", 3, "kim", 1, "Checked in"},
                    {"$/Site/Styles/site.css", 2, "lee", 14, "Checked in"},
                    {"$/Site/about.html", 1, "administrator", 28, "Added"}};
        for (const auto& row : rows) {
            CProjectHistoryEntry entry;
            entry.itemPath = row.path;
            entry.version = row.version;
            entry.user = row.user;
            entry.date = platform::COleDateTime(2026, 2, row.day, 10, 0, 0);
            entry.action = row.action;
            data.entries.push_back(entry);
        }
        return data;
    }

    CTestWindowsUi ui;
    CQSTIDEShowLevel engine;
    CSCSHandler handler;
};

TEST_F(WebToolWindows, AWorkersQuestionIsAnsweredOverProcessingAndItsAnswerKept) {
    CTestWebEngine web;
    {
        // The driver has to exist before Run is called: Run does not return until the question is
        // answered, so the answer must be prepared beforehand. The cast to a reference throws
        // std::bad_cast if a different dialog opens.
        test::CDialogDriver<CProcessingDialog> driver([](wxDialog& dialog) {
            auto& question = dynamic_cast<CLocalWritableFileDialog&>(dialog);
            // It opens on "Leave this file?" with the box clear.
            EXPECT_TRUE(question.FirstOption()->GetValue());
            // SetValue sends no event for a radio button or a check box, so the answer depends on
            // the dialog reading both controls when OK is pressed.
            question.SecondOption()->SetValue(true);
            question.ApplyToAllBox()->SetValue(true);
            test::PressButton(question.OkButton());
        });
        CPromptReply reply;
        EXPECT_EQ(web.Run(&CTestWebEngine::AskWritable, reply), 0);
        EXPECT_EQ(reply.choice, Answer::yes);
        EXPECT_TRUE(reply.applyToAll);
        EXPECT_EQ(web.GetWritableFileAnswer(), Answer::yes);
        EXPECT_TRUE(web.GetAnswersKept());
        EXPECT_TRUE(driver.onWindowThread);
        // One entry in the list means exactly one question was opened, and true means it stood
        // over the processing window.
        EXPECT_EQ(driver.overProgress, std::vector<bool>{true});
    }
    {
        // Cancelled with the box ticked: the choice is 0, and the box still counts.
        web.ClearAnswersKept();
        test::CDialogDriver<CProcessingDialog> driver([](wxDialog& dialog) {
            auto& question = dynamic_cast<CDialogHandlingThreeWayMerge&>(dialog);
            EXPECT_FALSE(question.ApplyToAllBox()->GetValue());
            question.ApplyToAllBox()->SetValue(true);
            // Cancel is sent by its id to the dialog's own handler, as a press of such a button
            // would arrive.
            wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
            dialog.GetEventHandler()->ProcessEvent(cancel);
        });
        CPromptReply reply;
        // The answer shows in the reply and the stored answer.
        static_cast<void>(web.Run(&CTestWebEngine::AskMerge, reply));
        EXPECT_EQ(reply.choice, Answer::cancel);
        // The two places differ on purpose here: the reply of a cancelled question does not report
        // the tick, while GetAnswersKept below does.
        EXPECT_FALSE(reply.applyToAll);
        EXPECT_EQ(web.GetWritableFileAnswer(), Answer::cancel);
        EXPECT_TRUE(web.GetAnswersKept());
    }
    {
        // The answers are still marked as kept from the cancelled merge question, yet this
        // question opens, because it is of the other kind. The one button pressed gives two
        // results: Answer::no and applyToAll.
        test::CDialogDriver<CProcessingDialog> driver([](wxDialog& dialog) {
            test::PressButton(
                dynamic_cast<CYesNoAllWebDialog&>(dialog).Button(YesNoAllPress::noAll));
        });
        CPromptReply reply;
        // The answer shows in the reply and the stored answer.
        static_cast<void>(web.Run(&CTestWebEngine::AskUnchanged, reply));
        EXPECT_EQ(reply.choice, Answer::no);
        EXPECT_TRUE(reply.applyToAll);
        EXPECT_EQ(web.GetUnchangedFileAnswer(), Answer::no);
    }
}

TEST_F(WebToolWindows, F1OpensEachDialogsTopicEvenWithoutAHelpButton) {
    CYesNoAllWebDialog unchanged(nullptr, "Unchanged File Handling", "?", 1051);
    PressF1(&unchanged);
    CLocalWritableFileDialog writable(nullptr, "?");
    PressF1(&writable);
    CAddFileDeletedCopyDialog deleted(nullptr, "?");
    PressF1(&deleted);
    CConnectToServerRules rules(handler, nullptr);
    CDialogConnectToServer connect(nullptr, rules);
    PressF1(&connect);
    // The same dialog has two topics: F1 gives 304 with the proxy rows hidden and 3041 once they
    // are shown.
    connect.ToggleProxyPart();
    PressF1(&connect);
    CDialogErrorReport report(nullptr, "The server cannot open the database.");
    report.Show();
    ASSERT_TRUE(test::WaitUntilReady(report));
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    // The position is relative to the link's own window, so the point lies just inside its top
    // left corner. The event goes directly to the link, and the real mouse pointer plays no part.
    click.SetPosition(wxPoint(2, 2));
    report.Link()->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(report.Link()->State().IsVisited());
    report.Hide();
    // The topics in the order of the calls: unchanged file, writable file, deleted copy, connect,
    // connect with proxy rows, and last the link in the error report. One comparison catches a
    // wrong topic, a missing one and one opened twice.
    EXPECT_EQ(ui.topics, (std::vector<int>{3111, 3101, 376, 304, 3041, 106}));
    EXPECT_EQ(unchanged.HelpButton(), nullptr);
}

TEST_F(WebToolWindows, ConnectDialogRemembersEachProxyTypesFieldsAndNeedsAServer) {
    CConnectToServerRules rules(handler, nullptr);
    CDialogConnectToServer dialog(nullptr, rules);
    // Setting the text is enough for the button to follow at once; the test sends no key and runs
    // no event loop in between.
    dialog.ServerCombo()->SetValue("");
    EXPECT_FALSE(dialog.ConnectButton()->IsEnabled());
    dialog.ServerCombo()->SetValue("vss.example");
    EXPECT_TRUE(dialog.ConnectButton()->IsEnabled());

    dialog.ToggleProxyPart();
    EXPECT_TRUE(dialog.IsProxyPartShown());
    dialog.ChooseProxyType(2);
    dialog.ProxyHostEdit()->SetValue("socks5-host");
    // Each type keeps its own text. Type 3 opens empty although "socks5-host" was just typed under
    // type 2, and going back and forth below brings back each type's own host.
    dialog.ChooseProxyType(3);
    EXPECT_EQ(dialog.ProxyHostEdit()->GetValue(), "");
    dialog.ProxyHostEdit()->SetValue("http-host");
    dialog.ChooseProxyType(2);
    EXPECT_EQ(dialog.ProxyHostEdit()->GetValue(), "socks5-host");
    dialog.ChooseProxyType(3);
    EXPECT_EQ(dialog.ProxyHostEdit()->GetValue(), "http-host");
    // Type 0 disables the fields and also shows the host as empty, so the text remembered for type
    // 3 must not remain visible.
    dialog.ChooseProxyType(0);
    EXPECT_FALSE(dialog.ProxyHostEdit()->IsEnabled());
    EXPECT_FALSE(dialog.ProxyPasswordEdit()->IsEnabled());
    EXPECT_EQ(dialog.ProxyHostEdit()->GetValue(), "");
    // Type 1 lies in between: host and port can be filled in, but the user cannot.
    dialog.ChooseProxyType(1);
    EXPECT_TRUE(dialog.ProxyPortEdit()->IsEnabled());
    EXPECT_FALSE(dialog.ProxyUserEdit()->IsEnabled());
}

TEST_F(WebToolWindows, ConnectDialogListsTheNewestServerFirstAndPairsItsPort) {
    CExplorerState state;
    state.LoadServerHistory();
    state.AddRecentServer("oldest", "1001");
    state.AddRecentServer("middle", "1002");
    state.AddRecentServer("newest", "1003");
    // The rules below are not given this state object, so the servers reach the dialog only
    // through the saved history. A result of 1 means it was saved.
    EXPECT_EQ(state.SaveServerHistory(), 1);
    CConnectToServerRules rules(handler, nullptr);
    CDialogConnectToServer dialog(nullptr, rules);
    // At least three rather than exactly three, since the saved history may already hold other
    // servers. It is an ASSERT because index 2 is read below.
    ASSERT_GE(dialog.ServerCombo()->GetCount(), 3U);
    EXPECT_EQ(dialog.ServerCombo()->GetString(0), "newest");
    EXPECT_EQ(dialog.ServerCombo()->GetString(2), "oldest");
    EXPECT_EQ(dialog.ServerCombo()->GetValue(), "newest");
    EXPECT_EQ(dialog.PortCombo()->GetValue(), "1003");
    // Choosing a known server brings its own port: "oldest" changes 1003 to 1001.
    dialog.ServerCombo()->SetValue("oldest");
    EXPECT_EQ(dialog.PortCombo()->GetValue(), "1001");
    // A server that is not in the list gets the newest server's port, 1003, and does not keep the
    // 1001 shown just before.
    dialog.ServerCombo()->SetValue("unknown");
    EXPECT_EQ(dialog.PortCombo()->GetValue(), "1003");
}

TEST_F(WebToolWindows, StatusWindowHidesOnCloseAndShowsTheWholeLogAgain) {
    wxFrame host(nullptr, wxID_ANY, "host");
    // The host starts disabled so that the check after Close shows that closing the status window
    // enables it again.
    host.Disable();
    // Created with new because the window is destroyed through wx, not by leaving a scope. Until
    // AllowDestroy is called Close merely hides it, so the pointer stays valid across the first
    // Close.
    auto* status = new CDlgSourceControlStatus(&host);
    status->Show();
    status->ShowLog("first\r\n");
    status->Close();
    EXPECT_FALSE(status->IsVisible());
    EXPECT_TRUE(host.IsEnabled());
    status->Reveal();
    // ShowLog takes the whole log and not just the new lines. Were the text appended, the box
    // would hold "first" twice. The line ends arrive as \r\n and read back as \n.
    status->ShowLog("first\r\nsecond\r\n");
    EXPECT_TRUE(status->IsVisible());
    EXPECT_EQ(status->LogBox()->GetValue(), "first\nsecond\n");
    EXPECT_GE(status->GetMinSize().GetWidth(), 100);
    // From here on Close really destroys the window. wx deletes a top-level window later, from the
    // event loop, so the pending events are run before the host goes out of scope; the pointer
    // must not be used after that.
    status->AllowDestroy();
    status->Close();
    test::RunPendingEvents();
}

TEST_F(WebToolWindows, FileHistoryButtonsFollowTheSelectedRows) {
    CFileHistoryRules rules(engine, History());
    CFileHistoryDialog dialog(nullptr, rules);
    EXPECT_EQ(dialog.List()->GetItemCount(), 4);
    // The button offers to unpin because the history holds a pinned version, in row 1.
    EXPECT_EQ(dialog.PinButton()->GetLabel(), "&UnPin");
    EXPECT_EQ(dialog.List()->GetItemText(0, 0), "");
    // Reads the four buttons into one value, in the order details, get, difference, pin, so that
    // each selection below is checked with a single comparison.
    const auto state = [&] {
        return HistoryButtons{dialog.DetailsButton()->IsEnabled(), dialog.GetButton()->IsEnabled(),
                              dialog.DiffButton()->IsEnabled(), dialog.PinButton()->IsEnabled()};
    };
    dialog.SelectRows({1});
    EXPECT_EQ(state(), (HistoryButtons{true, true, true, true}));
    // Two rows can only be compared with each other, so the difference button alone stays enabled;
    // details, get and pin need a single row.
    dialog.SelectRows({1, 2});
    EXPECT_EQ(state(), (HistoryButtons{false, false, true, false}));
    dialog.SelectRows({0, 1, 2});
    EXPECT_EQ(state(), HistoryButtons{});

    CFileHistoryWindowData out = History();
    // With the file checked out the pin button is disabled even for a single row, while getting
    // that version is still possible.
    out.checkedOut = 1;
    CFileHistoryRules checkedOut(engine, out);
    CFileHistoryDialog other(nullptr, checkedOut);
    other.SelectRows({2});
    EXPECT_FALSE(other.PinButton()->IsEnabled());
    EXPECT_TRUE(other.GetButton()->IsEnabled());
}

// The history windows mark a pinned version and a label with the pictures the explorer and
// the IDE provider show: a pushpin and a tag.
TEST_F(WebToolWindows, HistoryRowsShowThePinAndTagTheOtherClientsShow) {
    // Compares the colour bytes, three for each pixel: a 16 by 16 picture has 768. The checks for
    // validity and equal size come first, since std::equal would otherwise read past the end of a
    // smaller second picture. wxImage keeps transparency apart from these bytes, so it is not
    // compared.
    const auto samePicture = [](const wxBitmap& shown, const wxBitmap& expected) {
        const wxImage first = shown.ConvertToImage();
        const wxImage second = expected.ConvertToImage();
        return first.IsOk() && second.IsOk() && first.GetSize() == second.GetSize() &&
               std::equal(first.GetData(),
                          first.GetData() + 3 * first.GetWidth() * first.GetHeight(),
                          second.GetData());
    };
    CFileHistoryRules rules(engine, History());
    CFileHistoryDialog files(nullptr, rules);
    // The list belongs to the caller, hence the unique_ptr. Its indexes follow the order asked
    // for, pin at 0 and tag at 1, and are independent of the row constants used for the dialog's
    // own list.
    const std::unique_ptr<wxImageList> shared(
        MakeHistoryImageList(files, {HistoryRowImage::pin, HistoryRowImage::tag}));
    const wxImageList* shown = files.List()->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(samePicture(shown->GetBitmap(kHistoryRowPinned), shared->GetBitmap(0)));
    EXPECT_TRUE(samePicture(shown->GetBitmap(kHistoryRowLabelled), shared->GetBitmap(1)));
    // Shows that the comparison can fail: if both pictures were blank or the same, the two checks
    // above would prove nothing.
    EXPECT_FALSE(samePicture(shown->GetBitmap(kHistoryRowPinned), shared->GetBitmap(1)));

    CProjectHistoryWindowData data = ProjectHistory();
    // The label is added before the rules are built, because RowImage chooses the picture from the
    // entry.
    data.entries[0].label = "Release 1";
    CProjectHistoryRules projectRules(engine, data);
    CProjectHistoryDialog project(nullptr, projectRules);
    const wxImageList* projectImages = project.List()->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(projectImages, nullptr);
    EXPECT_TRUE(
        samePicture(projectImages->GetBitmap(projectRules.RowImage(0)), shared->GetBitmap(1)))
        << "a labelled entry shows the tag";
}

TEST_F(WebToolWindows, HistoryWindowsOpenWhereTheLastOneWasButWholeAndOnTheScreen) {
    // The last one was left tiny and mostly off the screen's bottom right.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // Place is shared by the windows of one kind and must be set before the dialog is constructed.
    // Starting 40 pixels before the right edge and 30 above the bottom, a window of 120 by 90
    // would reach 79 and 59 pixels past them.
    CFileHistoryRules::Place() = {screen.GetRight() - 40, screen.GetBottom() - 30, 120, 90, false};
    // This one would end left of and above the origin: -300 + 150 = -150 and -200 + 100 = -100.
    // Together the two places cover opposite corners.
    CProjectHistoryRules::Place() = {-300, -200, 150, 100, false};
    CFileHistoryRules fileRules(engine, History());
    CFileHistoryDialog file(nullptr, fileRules);
    CProjectHistoryRules projectRules(engine, ProjectHistory());
    CProjectHistoryDialog project(nullptr, projectRules);
    // Each window must pass the layout check, so the tiny stored size was not used, and must lie
    // entirely within the screen's client area.
    for (wxDialog* dialog : std::initializer_list<wxDialog*>{&file, &project}) {
        const std::string title = dialog->GetTitle().utf8_string();
        dialog->Show();
        test::ExpectLayoutHoldsWhenReady(*dialog, title);
        EXPECT_TRUE(screen.Contains(dialog->GetScreenRect()))
            << title << " at " << dialog->GetScreenRect().x << "," << dialog->GetScreenRect().y;
        dialog->Hide();
    }
    // A place on the screen and large enough is kept as it was.
    CFileHistoryRules::Place() = {screen.x + 50, screen.y + 60, 900, 600, false};
    CFileHistoryDialog again(nullptr, fileRules);
    EXPECT_EQ(again.GetRect(), wxRect(screen.x + 50, screen.y + 60, 900, 600));
}

TEST_F(WebToolWindows, DetailsWalkTheListAndStopAtItsEnds) {
    CFileHistoryRules rules(engine, History());
    CFileHistoryDialog history(nullptr, rules);
    // A value outside the four rows, so the check for 1 below can pass only if the callback was
    // really called.
    std::size_t selected = 99;
    // The dialog holds no entries itself: it fetches a row through the first function and reports
    // each move through the second. It starts at row 0 of 4.
    CFileDetailsDialog details(
        &history, [&](std::size_t row) { return rules.Details(row); }, 0, 4,
        [&](std::size_t row) { selected = row; });
    // The list runs from newest to oldest, so Previous goes to a higher row. At row 0 there is
    // nothing newer and Next is disabled.
    EXPECT_FALSE(details.NextButton()->IsEnabled());
    EXPECT_TRUE(details.PreviousButton()->IsEnabled());
    details.OnPrevious();
    EXPECT_EQ(selected, 1U);
    EXPECT_EQ(details.FieldText("Version:"), "3");
    details.OnPrevious();
    details.OnPrevious();
    EXPECT_EQ(details.FieldText("Comment:"), "Version 1");
    EXPECT_FALSE(details.PreviousButton()->IsEnabled());
    // From row 0 the three moves above end at row 3, the last. The method is called directly, past
    // the disabled button, to show that it keeps to the end of the list by itself.
    details.OnPrevious();
    EXPECT_EQ(details.Row(), 3U);
}

TEST_F(WebToolWindows, DeletedItemsPageAndTheSheetsSingleClosingButton) {
    CItemPropertySheetData data;
    data.caption = "Properties of $/Site";
    data.isFolder = true;
    data.projectPath = "$/Site";
    data.deletedItems = {{"old.html", 0}, {"Drafts", 1}};
    CItemPropertySheetRules rules(&engine, data);
    CItemPropertySheet sheet(nullptr, rules);
    // The sheet closes with one button, so no window with the Cancel id may exist in it.
    EXPECT_EQ(sheet.FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(sheet.DeletedList()->GetItemCount(), 2);
    EXPECT_TRUE(sheet.RecoverButton()->IsEnabled());
    // A state of 0 under the selected mask takes the selection off row 0. The buttons are then
    // updated by hand, so the check does not depend on the list sending an event.
    sheet.DeletedList()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    sheet.UpdateDeletedButtons();
    EXPECT_FALSE(sheet.PurgeButton()->IsEnabled());

    data.deletedItems.clear();
    CItemPropertySheetRules none(&engine, data);
    CItemPropertySheet empty(nullptr, none);
    // IsShown reports each control's own flag whether or not its parent is visible, so the sheet
    // does not have to be opened for this.
    EXPECT_TRUE(empty.NoDeletedText()->IsShown());
    EXPECT_FALSE(empty.DeletedList()->IsShown());
}

TEST_F(WebToolWindows, OptionsSheetSavesOnlyThePagesThatWereOpened) {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    settings.SetCompareTool("/opt/tool-before");
    settings.SetProxyType(0);
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;

    COptionsPagesRules rules(&engine);
    COptionsSheet sheet(nullptr, rules);
    // Opens the proxy page. The page with the compare tool stays unopened, and that is what the
    // last check relies on.
    sheet.ShowPage(1);
    sheet.ChooseProxyType(1);
    sheet.ProxyHostEdit()->SetValue("socks-host");
    sheet.ProxyPortEdit()->SetValue("1080");
    // Another client changes the compare tool while the sheet is open.
    CClientSettings other;
    other = CClientSettings::Loaded();
    other.SetCompareTool("/opt/tool-after");
    EXPECT_EQ(other.SaveToRegistry(message), 1) << message;
    // Queued before ShowModal because that call blocks: its event loop runs OnOk, which closes the
    // sheet and lets ShowModal return.
    wxTheApp->CallAfter([&] { sheet.OnOk(); });
    EXPECT_EQ(sheet.ShowModal(), wxID_OK);

    CClientSettings saved;
    saved = CClientSettings::Loaded();
    EXPECT_EQ(saved.GetProxyType(), 1);
    EXPECT_EQ(saved.GetProxyServer(), "socks-host");
    // The tool was "/opt/tool-before" when the sheet was made. Writing every page back would have
    // undone the other client's change.
    EXPECT_EQ(saved.GetCompareTool(), "/opt/tool-after");
}

// The options page shows the stored proxy under every type, never what was typed
// before switching; the type list's own selection drives it.
TEST_F(WebToolWindows, OptionsProxyPageShowsTheStoredFieldsUnderEachType) {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    settings.SetProxyType(2);
    settings.SetProxyServer("stored-proxy");
    settings.SetProxyPort(1080);
    settings.SetProxyUser("pu");
    settings.SetProxyPassword("pp");
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;

    COptionsPagesRules rules(&engine);
    COptionsSheet sheet(nullptr, rules);
    sheet.ShowPage(1);
    wxChoice* type = sheet.ProxyTypeChoice();
    // The index in the list is the proxy type itself, so the cases below can use one number for
    // both.
    ASSERT_EQ(type->GetSelection(), 2);
    // Typed but never saved. It must not appear under any of the types below, type 2 included,
    // which is the stored one; the connect dialog in contrast remembers typed text.
    sheet.ProxyHostEdit()->SetValue("typed-proxy");
    // One type with the texts and states expected under it. The port is checked against
    // hostEnabled and the password against userEnabled, as each pair is enabled together.
    struct Case {
        int type;
        const char* host;
        const char* user;
        bool hostEnabled;
        bool userEnabled;
    };
    for (const Case& c :
         {Case{3, "stored-proxy", "pu", true, true}, Case{2, "stored-proxy", "pu", true, true},
          Case{1, "stored-proxy", "", true, false}, Case{0, "", "", false, false}}) {
        SCOPED_TRACE(c.type);
        // SetSelection sends no event, so the wxEVT_CHOICE a user's choice would cause is built by
        // hand, with the list's id, its object and the chosen index.
        type->SetSelection(c.type);
        wxCommandEvent chosen(wxEVT_CHOICE, type->GetId());
        chosen.SetEventObject(type);
        chosen.SetInt(c.type);
        type->GetEventHandler()->ProcessEvent(chosen);
        EXPECT_EQ(sheet.ProxyHostEdit()->GetValue().utf8_string(), c.host);
        EXPECT_EQ(sheet.ProxyUserEdit()->GetValue().utf8_string(), c.user);
        EXPECT_EQ(sheet.ProxyPortEdit()->IsEnabled(), c.hostEnabled);
        EXPECT_EQ(sheet.ProxyPasswordEdit()->IsEnabled(), c.userEnabled);
    }
}

TEST_F(WebToolWindows, DifferenceDialogShiftOnlyBoxClearsItsAlwaysShowFlag) {
    CDifferenceRequest request;
    request.firstPath = "$/Site/index.html";
    request.secondPath = "/work/site/index.html";
    // The rules write the accepted paths back into this request, which is why it is read again
    // after the dialog closes and has to outlive the rules.
    CDifferenceDialogRules rules(&engine, false, request);
    CDifferenceOptionsDialog dialog(nullptr, rules);
    EXPECT_FALSE(dialog.ShiftOnlyBox()->GetValue());
    dialog.ShiftOnlyBox()->SetValue(true);
    // The spaces around the path are there to be removed: OK stores "$/Site/about.html" without
    // them.
    dialog.CompareEdit()->SetValue(" $/Site/about.html ");
    // As ShowModal blocks, OK is queued first and runs inside the dialog's event loop.
    wxTheApp->CallAfter([&] { dialog.OnOk(); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(request.firstPath, "$/Site/about.html");
    // With the box ticked and OK pressed the flag is cleared, so the dialog is no longer due when
    // nothing else asks for it.
    EXPECT_FALSE(CDifferenceDialogRules::ShouldShow(false, false));
    // The flags are static and outlive this test's engine. They are set back so that later tests
    // in the same process start with the dialogs shown.
    CQSTIDEShowLevel::SetAlwaysShowDifferenceDialogs(true, true);
}

// Each block has its own scope, so its dialogs are gone before the next ones are made. An ASSERT
// that fails here ends the whole gallery, while a failed EXPECT lets the remaining pictures be
// checked.
TEST_F(WebToolWindows, Gallery) {
    {
        CConnectToServerRules rules(handler, nullptr);
        CDialogConnectToServer dialog(nullptr, rules);
        dialog.ServerCombo()->SetValue("vss.example.org");
        dialog.PortCombo()->SetValue("8877");
        ExpectPicture(&dialog, "connect");
        // Option >> shows the proxy rows; each type enables its own fields.
        dialog.Show();
        dialog.ToggleProxyPart();
        ASSERT_TRUE(dialog.IsProxyPartShown());
        for (int type = 0; type < 4; ++type) {
            // The layout is checked under all four types while the dialog stays visible, since
            // each type changes which fields are enabled.
            dialog.ChooseProxyType(type);
            test::ExpectLayoutHoldsWhenReady(dialog,
                                             "webtool-connect proxy type " + std::to_string(type));
        }
        dialog.ChooseProxyType(3);
        dialog.ProxyHostEdit()->SetValue("proxy.example.org");
        dialog.ProxyPortEdit()->SetValue("3128");
        ExpectPicture(&dialog, "connect-proxy", test::GalleryShot::afterChange);
        // Option << hides them again.
        dialog.Show();
        dialog.ToggleProxyPart();
        ASSERT_FALSE(dialog.IsProxyPartShown());
        test::ExpectLayoutHoldsWhenReady(dialog, "webtool-connect without the proxy rows");
        dialog.Hide();
    }
    {
        SCSConnectionInfo record;
        record.databaseAliases = {"Web", "Main"};
        record.remoteProject = "$/Site";
        record.encryptionMode = 1;
        CDatabaseSettingsRules rules(handler, nullptr);
        // The rules get the address of the record, so the record is declared before them and
        // outlives both the rules and the dialog.
        rules.SetConnectionInfo(&record);
        CDatabaseSettingsDialog dialog(nullptr, rules);
        dialog.UserEdit()->SetValue("kim");
        ExpectPicture(&dialog, "database-settings");
    }
    {
        CAddFileDialog dialog(nullptr);
        dialog.CommentEdit()->SetValue("New pages for the spring issue");
        ExpectPicture(&dialog, "add-file");
    }
    // Each question with its own text, as the operations ask them.
    {
        CLocalWritableFileDialog dialog(
            nullptr,
            "A writable copy of /work/site/index.html is in the way of the version "
            "from the server.");
        ExpectPicture(&dialog, "writable-file");
    }
    {
        CDialogHandlingThreeWayMerge dialog(
            nullptr,
            "Your writable copy of /work/site/about.html differs from the server's "
            "version; it can be merged.");
        ExpectPicture(&dialog, "writable-file-merge");
    }
    {
        CYesNoAllWebDialog dialog(nullptr, "Unchanged File Handling",
                                  "index.html has not changed. Check it in anyway?", 1051);
        ExpectPicture(&dialog, "unchanged-file");
    }
    {
        CYesNoAllWebDialog dialog(nullptr, "Undo Check Out Changed File Handling",
                                  "contact.html has changed. Undo the check-out anyway?", 1062);
        ExpectPicture(&dialog, "changed-file");
    }
    {
        CAddFileDeletedCopyDialog dialog(nullptr, "A deleted copy of old.html is in $/Site.");
        ExpectPicture(&dialog, "deleted-copy");
    }
    {
        CDialogErrorReport dialog(nullptr, "The server cannot open the database \"Web\".");
        ExpectPicture(&dialog, "error-report");
    }
    {
        CProcessingDialog dialog(nullptr);
        dialog.SetStatusText("Getting $/Site/index.html ...");
        // It ends with its operation, which only Cancel stops.
        dialog.Show();
        // Called directly because ExpectPicture has no parameter for the Escape rule; the showing
        // and hiding it would do are therefore written out here.
        test::ExpectGalleryPicture(dialog, "webtool-processing", test::GalleryShot::asOpened,
                                   test::GalleryEscape::ownRule);
        dialog.Hide();
    }
    {
        // As in the status window's own test, the window is made with new and has to be allowed to
        // go before Destroy is called.
        auto* status = new CDlgSourceControlStatus(nullptr);
        status->ShowLog(
            "Connecting to server ...\r\nLogin successfully\r\nGet $/Site/index.html\r\n");
        ExpectPicture(status, "status");
        status->AllowDestroy();
        status->Destroy();
    }
    {
        CHistoryOptions options =
            InitialHistoryOptions(platform::COleDateTime(2026, 3, 1, 0, 0, 0), true);
        // The same options serve both dialogs; the flag alone makes one the file's and the other
        // the project's.
        CHistoryOptionsDialog file(nullptr, false, options);
        ExpectPicture(&file, "history-options");
        CHistoryOptionsDialog project(nullptr, true, options);
        ExpectPicture(&project, "project-history-options");
    }
    // Runs once for a file and once for a project. The rules take the opposite flag, true for a
    // file, hence the negation.
    for (const bool project : {false, true}) {
        CGetOptionsRules rules(!project, project ? "Getting $/Site" : "Getting $/Site/index.html",
                               project ? "/work/site" : "/work/site/index.html");
        CGetOptionsDialog dialog(nullptr, rules);
        // Recursive is a project's row only.
        EXPECT_EQ(dialog.RecursiveBox()->IsShown(), project);
        ExpectPicture(&dialog, project ? "get-project-options" : "get-options");
    }
    {
        // The windows open where the last ones of their kind were: none yet.
        CFileHistoryRules::Place() = {};
        CFileHistoryRules rules(engine, History());
        CFileHistoryDialog dialog(nullptr, rules);
        ExpectPicture(&dialog, "file-history");
        // Starts at row 1, the pinned version 3, which has newer and older neighbours, so the
        // picture shows a row from within the list. Moves are of no interest here and the callback
        // does nothing.
        CFileDetailsDialog details(
            &dialog, [&](std::size_t row) { return rules.Details(row); }, 1, 4, [](std::size_t) {});
        // The details belong to the history window, so their owner is shown while their picture is
        // taken.
        dialog.Show();
        ExpectPicture(&details, "file-details");
        dialog.Hide();
    }
    {
        // The project windows keep a place of their own, separate from the file windows' place
        // cleared above; the test of the places may have left one off the screen.
        CProjectHistoryRules::Place() = {};
        CProjectHistoryRules rules(engine, ProjectHistory());
        CProjectHistoryDialog dialog(nullptr, rules);
        ExpectPicture(&dialog, "project-history");
    }
    {
        CItemPropertySheetData data;
        data.caption = "Properties of $/Site/index.html";
        data.name = "$/Site/index.html";
        data.typeText = "Text";
        data.version = "3";
        data.size = "2048bytes";
        data.date = "2026-02-01 10:00";
        data.comment = "Spring issue";
        data.checkOutUsers = {"kim", "lee"};
        data.checkOutName = "index.html";
        data.checkOutProject = "$/Site";
        data.checkOutVersion = "3";
        data.checkOutDate = "2026-02-03 08:15";
        data.checkOutComment = "New navigation";
        data.links = {"$/Mirror"};
        CItemPropertySheetRules rules(&engine, data);
        CItemPropertySheet sheet(nullptr, rules);
        ExpectPages(sheet, "file-properties", 3);

        // Not checked out: its page says so instead of the users.
        data.checkOutUsers.clear();
        CItemPropertySheetRules plainRules(&engine, data);
        CItemPropertySheet plain(nullptr, plainRules);
        // Page 1 is the check-out page, the only one that changes when the list of users is empty.
        plain.GetBookCtrl()->SetSelection(1);
        ExpectPicture(&plain, "file-properties-not-checked-out");
    }
    {
        CItemPropertySheetData data;
        data.caption = "Properties of $/Site";
        data.isFolder = true;
        data.name = "$/Site";
        data.files = "12";
        data.deletedFiles = "1";
        data.subProjects = "2";
        data.deletedSubProjects = "0";
        data.version = "40";
        data.date = "2026-02-01 10:00";
        data.comment = "Spring issue";
        data.projectPath = "$/Site";
        data.deletedItems = {{"old.html", 0}, {"Drafts", 1}};
        CItemPropertySheetRules rules(&engine, data);
        CItemPropertySheet sheet(nullptr, rules);
        // A project's sheet has two pages where a file's has three.
        ExpectPages(sheet, "project-properties", 2);
        sheet.GetBookCtrl()->SetSelection(0);
        sheet.Show();
        ASSERT_TRUE(test::WaitUntilReady(sheet));
        // Within the pixel a group box's frame line may take, read once the fields have
        // stopped moving (a loaded display may still be placing the page's children).
        std::vector<int> starts;
        // Ends when two readings in a row are equal and not empty. The first can never end it, as
        // starts is still empty then: readings of 10, 12 and 12 would stop at the third.
        test::RunEventsUntil([&] {
            const std::vector<int> now = test::FieldStarts(*sheet.GetBookCtrl()->GetPage(0));
            const bool settled = !now.empty() && now == starts;
            starts = now;
            return settled;
        });
        // Guards front and back below, which must not be called on an empty vector if the fields
        // never appeared.
        ASSERT_FALSE(starts.empty());
        EXPECT_LE(starts.back() - starts.front(), 1)
            << "the name's field and the groups' fields line up";
        sheet.Hide();

        // Nothing deleted: a line says so instead of the list and its buttons.
        data.deletedItems.clear();
        CItemPropertySheetRules noneRules(&engine, data);
        CItemPropertySheet none(nullptr, noneRules);
        none.GetBookCtrl()->SetSelection(1);
        ExpectPicture(&none, "project-properties-nothing-deleted");
    }
    {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        settings.SetTempDirectory("/home/kim/.cache/quillstone");
        settings.SetCompareTool("/usr/bin/Seamwright");
        settings.SetProxyType(3);
        settings.SetProxyServer("proxy.example.org");
        settings.SetProxyPort(3128);
        // The sheet is not handed these settings; it loads the saved ones, so they must be stored
        // before it is made.
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
        COptionsPagesRules rules(&engine);
        COptionsSheet sheet(nullptr, rules);
        ASSERT_EQ(sheet.GetBookCtrl()->GetPageCount(), 3U);
        for (int page = 0; page < 3; ++page) {
            sheet.ShowPage(page);
            ExpectPicture(&sheet, "options-" + std::to_string(page + 1));
        }
        // Each proxy type enables its own fields.
        sheet.ShowPage(1);
        sheet.Show();
        for (int type = 0; type < 4; ++type) {
            sheet.ChooseProxyType(type);
            test::ExpectLayoutHoldsWhenReady(sheet,
                                             "webtool-options proxy type " + std::to_string(type));
        }
        sheet.Hide();
    }
    // One pass for two files and one for two folders, each with its own request so that nothing
    // carries over.
    for (const bool folders : {false, true}) {
        CDifferenceRequest request;
        request.firstPath = folders ? "$/Site" : "$/Site/index.html";
        request.secondPath = folders ? "/work/site" : "/work/site/index.html";
        CDifferenceDialogRules rules(&engine, folders, request);
        CDifferenceOptionsDialog dialog(nullptr, rules);
        ExpectPicture(&dialog, folders ? "project-difference" : "difference-options");
    }
}

// The server's projects and files behind the selection dialogs.
constexpr char kSiteFixture[] = R"({
  "users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": ["$/Site/Images", "$/Site/Styles", "$/Archive/2025", "$/Intranet"],
    "files": {
      "$/Site/index.html": "<html></html>\n",
      "$/Site/about.html": "<html></html>\n",
      "$/Site/contact.html": "<html></html>\n",
      "$/Site/Styles/site.css": "body {}\n"}}}})";

TEST_F(WebToolWindows, GalleryOfTheSelectionDialogs) {
    // Declared before the server, so the directory is removed only after the server using it has
    // been destroyed.
    test::TempDir data;
    const std::unique_ptr<test::TestServer> server = test::StartFixtureServer(data, kSiteFixture);
    // ConnectAndLogIn can fail fatally without ending this test, so the failure is passed on here;
    // the dialogs below need a logged-in engine.
    ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogIn(engine, *server));
    {
        CSelectTreeRules rules(engine, nullptr);
        CSelectProjectDialog project(nullptr, rules, "$/Site");
        const wxTreeItemId root = project.Tree()->GetRootItem();
        ASSERT_TRUE(root.IsOk());
        EXPECT_EQ(project.Tree()->GetItemText(root), "$/");
        // A project beside the selected "$/Site" must be in the tree as well, not just the path
        // leading to the selection.
        EXPECT_TRUE(project.Tree()->ItemOfPath("$/Intranet").IsOk());
        EXPECT_EQ(project.ProjectPath(), "$/Site");
        ExpectPicture(&project, "select-project");
    }
    {
        CSelectTreeRules rules(engine, nullptr);
        CSelectFileDialog dialog(nullptr, rules, "$/Site/index.html");
        // Counts the files directly in "$/Site": index.html, about.html and contact.html. The
        // site.css file lies in the Styles project below it and is not listed.
        EXPECT_EQ(dialog.Files()->GetItemCount(), 3);
        ExpectPicture(&dialog, "select-file");
    }
    {
        CSelectSourceSafeProjectRules rules(engine, "NewSite", "$/", nullptr);
        CSelectSourceSafeProjectDialog dialog(nullptr, rules);
        // The dialog starts at "$/", and the projects below it must already be in the tree without
        // any node being expanded by the test.
        EXPECT_TRUE(dialog.Tree()->ItemOfPath("$/Site").IsOk());
        ExpectPicture(&dialog, "select-sourcesafe-project");
    }
}

}  // namespace
}  // namespace qst
