/*
 * Exercises parts of the explorer's shell one at a time in real wxWidgets objects: the output
 * view, the sink between a worker thread and the window, the location bar, the tip edit and the
 * small dialogs. Enter, button and mouse input is built as a wx event and handed straight to the
 * control's handler, so no keyboard focus or pointer is involved. The output tests share a fixture
 * whose line limit the view reads through a callback, and the sink tests compare what a recording
 * target received. A test that makes its frame the application's top window clears that again
 * before destroying the frame.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <string>
#include <thread>
#include <vector>

#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/OutputView.h"
#include "tests/gui/GuiTestSupport.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// The colour the control shows at a position.
wxColour ColourAt(const COutputRichEditCtrl& control, long position) {
    wxTextAttr style;
    control.GetStyle(position, style);
    return style.GetTextColour();
}

class OutputWindowTest : public testing::Test {
protected:
    // The view is created in the body, when m_limit already holds its 500, so the callback has a
    // value to return however early it is called.
    OutputWindowTest() : m_frame(new wxFrame(nullptr, wxID_ANY, "output")) {
        m_view = new CQSTRichEditView(m_frame, [this] { return m_limit; });
        ReadyFirstShowing(*m_frame);
        m_frame->Show();
    }
    // Destroy instead of delete, because wx puts off freeing a top-level window until its pending
    // events have been handled.
    ~OutputWindowTest() override { m_frame->Destroy(); }

    COutputRichEditCtrl& Control() { return *m_view->GetRichEditCtrl(); }

    wxFrame* m_frame;
    CQSTRichEditView* m_view;
    // Read through the callback, so a test can change it between two messages without touching the
    // view.
    int m_limit = 500;
};

TEST_F(OutputWindowTest, LinesTakeTheirKindsColourAndAreShownAsWritten) {
    // The second argument picks the colour: 1 gives black and 0 red. Braces and backslashes are
    // control characters in RTF, so this text would come out changed if it were inserted as
    // markup.
    m_view->AppendMessage("Getting $/A {x} \\y...", 1);
    m_view->AppendMessage("Failed: no such file", 0);
    EXPECT_EQ(Control().GetValue().utf8_string(), "Getting $/A {x} \\y...\nFailed: no such file");
    EXPECT_EQ(ColourAt(Control(), 2), *wxBLACK);
    EXPECT_EQ(ColourAt(Control(), Control().GetLastPosition() - 2), wxColour(255, 0, 0));
}

TEST_F(OutputWindowTest, TheOldestLineGoesAtTheLimitAndASelectionStaysOnItsText) {
    m_limit = 3;
    m_view->AppendMessage("first", 1);
    m_view->AppendMessage("second", 1);
    m_view->AppendMessage("third", 0);
    // "sec" of the second line.
    Control().SetSelection(6, 9);
    // The fourth line pushes out "first" and its newline, six characters, so the selection has to
    // move from 6-9 to 0-3 to stay on "sec".
    m_view->AppendMessage("fourth", 1);
    EXPECT_EQ(Control().GetValue().utf8_string(), "second\nthird\nfourth");
    EXPECT_EQ(Control().GetStringSelection().utf8_string(), "sec");
    // "second" and its newline take positions 0 to 6, so 8 lies in "third", which must still be
    // red after moving up.
    EXPECT_EQ(ColourAt(Control(), 8), wxColour(255, 0, 0));

    // The control is emptied directly, not through the view. The next message must then start the
    // text with no newline before it, so the view cannot go by what it appended earlier.
    Control().Clear();
    m_view->AppendMessage("after clear", 1);
    EXPECT_EQ(Control().GetValue().utf8_string(), "after clear");

    // A limit of 0 drops the new message but does not clear what is already shown.
    m_limit = 0;
    m_view->AppendMessage("not shown", 1);
    EXPECT_EQ(Control().GetValue().utf8_string(), "after clear");
}

TEST_F(OutputWindowTest, AMessageOfSeveralLinesStaysOneLine) {
    // With three messages and a limit of 2 the first must go whole. If its inner newline split it,
    // "two" could be left standing above "three".
    m_limit = 2;
    m_view->AppendMessage("one\ntwo", 1);
    m_view->AppendMessage("three", 1);
    m_view->AppendMessage("four", 1);
    EXPECT_EQ(Control().GetValue().utf8_string(), "three\nfour");
}

// An operation's lines come in batches: one batch keeps the limit, each line's colour and
// the user's selection as single messages do, and a batch longer than the limit shows only
// its last lines.
TEST_F(OutputWindowTest, ABatchKeepsTheLimitTheColoursAndTheSelection) {
    m_limit = 4;
    m_view->AppendMessage("first", 1);
    m_view->AppendMessage("second", 1);
    // "sec" of the second line.
    Control().SetSelection(6, 9);
    // Two lines plus three make five against a limit of 4, so just "first" goes and the selection
    // moves back by six characters.
    m_view->AppendMessages({{"third", 0}, {"fourth", 1}, {"fifth", 0}});
    EXPECT_EQ(Control().GetValue().utf8_string(), "second\nthird\nfourth\nfifth");
    EXPECT_EQ(Control().GetStringSelection().utf8_string(), "sec");
    EXPECT_EQ(ColourAt(Control(), 8), wxColour(255, 0, 0));
    // "fourth" starts at 13, after the 7 characters of "second" and the 6 of "third" with their
    // newlines, so 15 is inside it.
    EXPECT_EQ(ColourAt(Control(), 15), *wxBLACK);
    EXPECT_EQ(ColourAt(Control(), Control().GetLastPosition() - 1), wxColour(255, 0, 0));

    std::vector<OutputMessage> many;
    for (int line = 1; line <= 6; ++line) {
        many.push_back({"line " + std::to_string(line), line % 2});
    }
    m_view->AppendMessages(many);
    EXPECT_EQ(Control().GetValue().utf8_string(), "line 3\nline 4\nline 5\nline 6");
    EXPECT_EQ(ColourAt(Control(), 1), *wxBLACK);
    EXPECT_EQ(ColourAt(Control(), 8), wxColour(255, 0, 0));
    // The selected text went with its line: the caret is at the start.
    long from = -1;
    // Both ends begin at -1 so that a call that wrote nothing could not pass for a caret at 0.
    long to = -1;
    Control().GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
}

// What a worker reported reaches the window in one drain: progress as it came, the lines
// together as one batch, in their order.
TEST(UiOperationSink, ADrainHandsOverItsLinesAsOneBatch) {
    // Turns each call into one string in order of arrival, so a single comparison checks the
    // order, the grouping and each line's status.
    class CRecorder final : public IOperationSink {
    public:
        std::vector<std::string> calls;
        void ShowProgressPosition(int position) override {
            calls.push_back(std::to_string(position));
        }
        void BeginProgress() override { calls.push_back("begin"); }
        void EndProgress() override { calls.push_back("end"); }
        void ShowStatusLines(const CRequestResultArray& lines) override {
            std::string call = "lines";
            for (const RequestResult& line : lines) {
                call += " " + line.message + "/" + std::to_string(line.status);
            }
            calls.push_back(call);
        }
    };
    wxEvtHandler owner;
    CRecorder target;
    CUiOperationSink sink(owner, target);
    std::thread worker([&] {
        sink.BeginProgress();
        sink.ShowStatusLines({{1, "Getting $/A..."}});
        sink.ShowProgressPosition(50);
        sink.ShowStatusLines({{0, "Failed"}, {1, "Completed"}});
        sink.EndProgress();
    });
    // This thread waits here without running events, so the drain below finds all five reports
    // queued and the result does not depend on timing.
    worker.join();
    sink.Drain();
    // "Getting $/A..." was reported before 50 yet arrives after "end", joined with the two later
    // lines.
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"begin", "50", "end",
                                        "lines Getting $/A.../1 Failed/0 Completed/1"}));
    target.calls.clear();
    // Reports are handed over once, and a drain with nothing queued makes no call at all, not even
    // one with an empty batch.
    sink.Drain();
    EXPECT_TRUE(target.calls.empty());
}

// Lines a worker reports one at a time, faster than a window draws, reach the window in
// batches, at most one each interval, all of them and in their order.
TEST(UiOperationSink, LinesReportedOneAtATimeArriveInABatchAFrame) {
    class CRecorder final : public IOperationSink {
    public:
        std::size_t batches = 0;
        std::vector<std::string> lines;
        void ShowProgressPosition(int) override {}
        void EndProgress() override {}
        void ShowStatusLines(const CRequestResultArray& batch) override {
            ++batches;
            for (const RequestResult& line : batch) {
                lines.push_back(line.message);
            }
        }
    };
    wxEvtHandler owner;
    CRecorder target;
    CUiOperationSink sink(owner, target);
    constexpr int kLines = 3000;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            sink.ShowStatusLines({{1, "Getting $/P/file" + std::to_string(i) + "..."}});
            // True for 0, 100 and so on up to 2900: thirty pauses of at least 1 ms, which spread
            // the reports out instead of sending them in one burst.
            if (i % 100 == 0) {
                // A file's own work between some of the lines.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    // An EXPECT, because the worker must be joined even after a timeout: leaving early would
    // destroy a joinable thread and end the program. The condition reads the lines without a lock,
    // which relies on this thread's event loop delivering the batches.
    EXPECT_TRUE(test::RunEventsUntil([&] { return target.lines.size() == kLines; }));
    worker.join();
    const auto took = std::chrono::steady_clock::now() - start;
    // Fatal, since the loop below indexes up to kLines and would run past the end of a shorter
    // list.
    ASSERT_EQ(target.lines.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(target.lines[i], "Getting $/P/file" + std::to_string(i) + "...");
    }
    // The division drops the remainder, and the 2 allows for a batch at the very start and a late
    // one. With an interval of 20 ms, say, 90 ms would allow 4 + 2 = 6 batches.
    EXPECT_LE(target.batches, static_cast<std::size_t>(took / CUiOperationSink::kDrainInterval) + 2)
        << "one batch an interval at most";
}

// The sink counts as settled only once every report has reached the target: a report
// waiting in the queue, or a drain put off to its frame's timer, keeps it unsettled.
TEST(UiOperationSink, SettlesOnlyOnceEveryReportReachedTheTarget) {
    class CRecorder final : public IOperationSink {
    public:
        std::vector<std::string> lines;
        void ShowProgressPosition(int) override {}
        void EndProgress() override {}
        void ShowStatusLines(const CRequestResultArray& batch) override {
            for (const RequestResult& line : batch) {
                lines.push_back(line.message);
            }
        }
    };
    wxEvtHandler owner;
    CRecorder target;
    CUiOperationSink sink(owner, target);
    EXPECT_TRUE(sink.IsSettled());
    // Reported from this thread, so nothing changes between the checks and each state can be seen.
    sink.ShowStatusLines({{1, "first"}});
    EXPECT_FALSE(sink.IsSettled()) << "a report waits in the queue";
    owner.ProcessPendingEvents();
    EXPECT_TRUE(sink.IsSettled());
    EXPECT_EQ(target.lines, std::vector<std::string>{"first"});
    // Within the interval the drain waits for its frame's timer (on a slow machine the
    // interval may be over already, and the line shown).
    sink.ShowStatusLines({{1, "second"}});
    owner.ProcessPendingEvents();
    // Both outcomes agree: two lines and settled, or still one line and unsettled.
    EXPECT_EQ(sink.IsSettled(), target.lines.size() == 2) << "a drain waits for its frame";
    EXPECT_TRUE(test::RunEventsUntil([&] { return sink.IsSettled(); }));
    EXPECT_EQ(target.lines, (std::vector<std::string>{"first", "second"}));
}

TEST(DialogBar, EnterAsksTheMainWindowToGoThereAndTextsAreTrimmed) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    wxTheApp->SetTopWindow(frame);
    auto* bar = new CQSTDialogBar(frame);
    int jumps = 0;
    std::string seen;
    // The text is read while the request is being handled, so " $/C " must already come out
    // trimmed at that moment.
    frame->Bind(EVT_QST_GO_TO_LOCATION, [&](wxCommandEvent&) {
        ++jumps;
        seen = bar->GetLocationText();
    });
    frame->Show();
    bar->SetLocationText("  $/A/B  ");
    EXPECT_EQ(bar->LocationEdit()->GetValue().utf8_string(), "$/A/B");
    bar->LocationEdit()->SetValue(" $/C ");
    // Carries the edit's id and object as a real Enter would, and is sent a second time below for
    // the empty bar.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, bar->LocationEdit()->GetId());
    enter.SetEventObject(bar->LocationEdit());
    bar->LocationEdit()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(seen, "$/C");
    EXPECT_EQ(bar->LocationEdit()->GetInsertionPoint(), bar->LocationEdit()->GetLastPosition());
    // An empty bar still sends the jump; the jump does nothing with it.
    bar->LocationEdit()->SetValue("");
    bar->LocationEdit()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(jumps, 2);
    wxTheApp->SetTopWindow(nullptr);
    frame->Destroy();
}

TEST(TipEdit, ATipShowsOnlyWhenTheTextDoesNotFit) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tips");
    auto* edit = new CQSTEdit(frame, wxID_ANY);
    edit->SetSize(400, -1);
    frame->Show();
    test::RunPendingEvents();
    // "short" fits in 400 pixels, so there is no tip; the 50 characters of the path do not fit in
    // 40, so the tip holds it whole.
    edit->SetTextWithTip("short");
    EXPECT_EQ(edit->TipText(), "");
    edit->SetSize(40, -1);
    const std::string path = "/home/user/projects/a/very/long/path/to/a/file.cpp";
    edit->SetTextWithTip(path);
    EXPECT_EQ(edit->TipText(), path);
    frame->Destroy();
}

TEST(SmallDialogs, AddFileGroupEnablesOkForANameAndRefusesBadCharacters) {
    CDialogAddFileGroup dialog(nullptr, true);
    EXPECT_EQ(dialog.GetTitle(), "Add File Group");
    EXPECT_FALSE(dialog.OkButton()->IsEnabled());
    dialog.NameEdit()->SetValue("   ");
    EXPECT_FALSE(dialog.OkButton()->IsEnabled());
    // The button asks only for something other than blanks; the characters are checked when OK is
    // pressed.
    dialog.NameEdit()->SetValue("A+B");
    EXPECT_TRUE(dialog.OkButton()->IsEnabled());

    // OK with a bad name: the refusal box, and the dialog stays.
    test::CModalAnswerer boxes([](wxDialog&) { return wxID_OK; });
    // The dialog is not shown, so the event goes directly to its handler. The refusal box is modal
    // and would block the test without the answerer above.
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog.GetEventHandler()->ProcessEvent(ok);
    EXPECT_EQ(boxes.titles, (std::vector<std::string>{"Orvanta Quillstone for VSS"}));
    EXPECT_EQ(dialog.GetNameText(), "");

    CDialogAddFileGroup typeDialog(nullptr, false);
    EXPECT_EQ(typeDialog.GetTitle(), "Add File Type");
}

TEST(SmallDialogs, DefaultStyleStaysRibbonUnlessOkReadsTheClassicChoice) {
    {
        CDlgDefaultStyle dialog(nullptr);
        EXPECT_TRUE(dialog.RibbonRadio()->GetValue());
        dialog.ClassicRadio()->SetValue(true);
        // Closed by its close box: OK never read the radio buttons.
        EXPECT_EQ(dialog.GetChosenStyle(), kDefaultStyleRibbon);
    }
    CDlgDefaultStyle dialog(nullptr);
    dialog.ClassicRadio()->SetValue(true);
    // wxID_NONE leaves the dialog to run its own modal loop, so that its own OK handler is what
    // closes it.
    test::CModalAnswerer hook([](wxDialog&) { return wxID_NONE; });
    // Queued before ShowModal blocks, so it runs inside the modal loop, when the dialog can be
    // ended with a result.
    dialog.CallAfter([&] {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.GetEventHandler()->ProcessEvent(ok);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetChosenStyle(), kDefaultStyleClassic);
}

TEST(SmallDialogs, TheMessagesLinkAsksForItsHelpTopic) {
    auto* main = new wxFrame(nullptr, wxID_ANY, "main");
    wxTheApp->SetTopWindow(main);
    std::vector<int> topics;
    main->Bind(EVT_QST_HELP_REQUEST,
               [&](wxCommandEvent& event) { topics.push_back(event.GetInt()); });
    CDialogFAQMessage dialog(main, "Orvanta Quillstone for VSS", 1124);
    // The topic the link asks for is the one given with the message, 523, not the number passed to
    // the constructor.
    dialog.SetMessage("The server did not answer.", 523);
    EXPECT_EQ(dialog.GetTitle(), "Orvanta Quillstone for VSS");
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(wxPoint(1, 1));
    dialog.Link()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(topics, std::vector<int>{523});
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
}

}  // namespace
}  // namespace qst
