// Window tests that move the display's one pointer: a project dragged with the mouse onto
// another (shared on the test server), a project whose name is not UTF-8 clicked in the
// tree, a right click or the menu key while an operation runs, the sortable list's clicks
// and keys, the Output pane's selection with the mouse, and what an operation's progress
// draws again. They run one at a time (RUN_SERIAL), since tests side by side on one display
// would move each other's pointer.

#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>
// After the manager, which it needs declared.
#include <wx/aui/dockart.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/SortListCtrl.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "tests/explorer/ExplorerServerLog.h"
#include "tests/gui/ContextMenuChoice.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ViewFixtures.h"
#include "tests/gui/ViewsTestFixture.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::CScriptedViewDialogs;
using ProjectDragTest = test::CViewsTest;

// The mouse events a window was handed, for waiting on the simulated pointer: its moves and
// clicks go through the X server and reach the window some time after they are sent.
class CPointerWatch {
public:
    explicit CPointerWatch(wxWindow& window) : m_window(window) {
        m_window.Bind(wxEVT_MOTION, &CPointerWatch::OnMouse, this);
        m_window.Bind(wxEVT_LEFT_DOWN, &CPointerWatch::OnMouse, this);
        m_window.Bind(wxEVT_LEFT_UP, &CPointerWatch::OnMouse, this);
    }
    ~CPointerWatch() {
        m_window.Unbind(wxEVT_MOTION, &CPointerWatch::OnMouse, this);
        m_window.Unbind(wxEVT_LEFT_DOWN, &CPointerWatch::OnMouse, this);
        m_window.Unbind(wxEVT_LEFT_UP, &CPointerWatch::OnMouse, this);
    }
    CPointerWatch(const CPointerWatch&) = delete;
    CPointerWatch& operator=(const CPointerWatch&) = delete;

    // Handles events until the window was handed an event of the type at the screen point
    // since the last wait; fails the test naming what never came.
    void WaitFor(wxEventType type, const wxPoint& screenPoint, const char* what) {
        const bool seen = test::RunEventsUntil([&] {
            for (const Seen& event : m_seen) {
                if (event.type == type && std::abs(event.at.x - screenPoint.x) <= 1 &&
                    std::abs(event.at.y - screenPoint.y) <= 1) {
                    return true;
                }
            }
            return false;
        });
        m_seen.clear();
        EXPECT_TRUE(seen) << "the window never saw the " << what << " at " << screenPoint.x << ","
                          << screenPoint.y;
    }

private:
    struct Seen {
        wxEventType type;
        wxPoint at;
    };

    void OnMouse(wxMouseEvent& event) {
        m_seen.push_back({event.GetEventType(), m_window.ClientToScreen(event.GetPosition())});
        event.Skip();
    }

    wxWindow& m_window;
    std::vector<Seen> m_seen;
};

std::optional<std::string> ClipboardText() {
    wxClipboardLocker lock;
    wxTextDataObject data;
    if (!lock || !wxTheClipboard->GetData(data)) {
        return std::nullopt;
    }
    return data.GetText().utf8_string();
}

// The pointer over the Output pane: brought over a character, as a hand moves it.
struct COutputHand {
    explicit COutputHand(COutputRichEditCtrl& pane) : output(pane), watch(pane) {}

    wxPoint PointAt(long position) {
        const wxPoint at = output.ClientToScreen(output.PositionToCoords(position) +
                                                 wxPoint(1, output.GetCharHeight() / 2 + 1));
        simulator.MouseMove(at);
        watch.WaitFor(wxEVT_MOTION, at, "move");
        return at;
    }

    COutputRichEditCtrl& output;
    CPointerWatch watch;
    wxUIActionSimulator simulator;
};

// The user reads, selects and copies the Output pane's text with the mouse and the keys,
// and a new batch brings the end into view again.
TEST(OutputPane, TheUserSelectsCopiesAndScrollsTheLines) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "output", wxDefaultPosition, wxSize(500, 300));
    auto* view = new CQSTRichEditView(frame, [] { return 500; });
    COutputRichEditCtrl& output = *view->GetRichEditCtrl();
    view->AppendMessages({{"alpha beta", 1}, {"gamma_delta epsilon", 0}, {"zeta", 1}});
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    ASSERT_TRUE(test::ActivateWindow(test::XWindowOf(*frame)));
    COutputHand hand(output);
    CPointerWatch& watch = hand.watch;
    wxUIActionSimulator& simulator = hand.simulator;
    const auto pointAt = [&](long position) { return hand.PointAt(position); };
    const auto click = [&](long position) {
        const wxPoint at = pointAt(position);
        simulator.MouseClick();
        watch.WaitFor(wxEVT_LEFT_UP, at, "click");
    };
    const auto selected = [&] { return output.GetStringSelection().utf8_string(); };

    // A drag from the start of "beta" to the middle of the second line.
    wxPoint at = pointAt(6);
    simulator.MouseDown();
    watch.WaitFor(wxEVT_LEFT_DOWN, at, "press");
    at = pointAt(16);
    simulator.MouseUp();
    watch.WaitFor(wxEVT_LEFT_UP, at, "release");
    EXPECT_EQ(selected(), "beta\ngamma");
    EXPECT_TRUE(test::RunEventsUntil([&] { return output.HasFocus(); }));
    simulator.Char('C', wxMOD_CONTROL);
    EXPECT_TRUE(test::RunEventsUntil([] { return ClipboardText() == "beta\ngamma"; }))
        << "Ctrl+C copied " << ClipboardText().value_or("nothing");

    // A click leaves only the caret; Shift+click moves the selection's end.
    click(13);
    EXPECT_EQ(selected(), "");
    simulator.KeyDown(WXK_SHIFT);
    click(20);
    simulator.KeyUp(WXK_SHIFT);
    EXPECT_EQ(selected(), "mma_del");
    // A double click takes a word.
    pointAt(15);
    simulator.MouseDblClick();
    EXPECT_TRUE(test::RunEventsUntil([&] { return selected() == "gamma_delta"; })) << selected();

    // Ctrl+A takes every line; Ctrl+Insert copies too.
    simulator.Char('A', wxMOD_CONTROL);
    EXPECT_TRUE(test::RunEventsUntil([&] { return selected().size() == 35; })) << selected();
    EXPECT_EQ(output.GetStringSelection(), output.GetValue());
    simulator.Char(WXK_INSERT, wxMOD_CONTROL);
    EXPECT_TRUE(test::RunEventsUntil([] {
        return ClipboardText() == "alpha beta\ngamma_delta epsilon\nzeta";
    })) << "Ctrl+Insert copied "
        << ClipboardText().value_or("nothing");

    // Many lines: the last is in view after each batch, even after the user paged up.
    std::vector<OutputMessage> many;
    for (int line = 1; line <= 300; ++line) {
        many.push_back({"Getting $/P/file" + std::to_string(line) + ".txt...", 1});
    }
    view->AppendMessages(many);
    EXPECT_TRUE(output.IsEndShown());
    simulator.Char(WXK_PAGEUP);
    EXPECT_TRUE(test::RunEventsUntil([&] { return !output.IsEndShown(); }))
        << "Page Up did not scroll";
    view->AppendMessage("Completed", 1);
    EXPECT_TRUE(output.IsEndShown());
    EXPECT_TRUE(output.GetValue().utf8_string().ends_with("file300.txt...\nCompleted"));
    frame->Destroy();
}

// Whether a pixel of a picture differs plainly from the background colour.
bool IsInk(const wxImage& picture, int x, int y, const wxColour& background) {
    return std::abs(picture.GetRed(x, y) - background.Red()) +
               std::abs(picture.GetGreen(x, y) - background.Green()) +
               std::abs(picture.GetBlue(x, y) - background.Blue()) >
           90;
}

// A user's double-click time while alive, long enough for a menu to come and go between the
// two clicks, or for the clicks of a triple click to stay one gesture on a loaded machine.
class CSlowDoubleClick {
public:
    // The display's time makes the toolkit's double clicks; the setting's is what a control
    // that counts its own clicks reads (wxSYS_DCLICK_MSEC).
    CSlowDoubleClick() {
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &m_usual, nullptr);
        gdk_display_set_double_click_time(m_display, 5000);
        g_object_set(gtk_settings_get_default(), "gtk-double-click-time", 5000, nullptr);
    }
    ~CSlowDoubleClick() {
        gdk_display_set_double_click_time(m_display, m_usual);
        g_object_set(gtk_settings_get_default(), "gtk-double-click-time", m_usual, nullptr);
    }
    CSlowDoubleClick(const CSlowDoubleClick&) = delete;
    CSlowDoubleClick& operator=(const CSlowDoubleClick&) = delete;

private:
    GdkDisplay* m_display = gdk_display_get_default();
    int m_usual = 400;
};

// A long message wraps at the pane's width, its later rows a hanging indent in; the keys
// select as in a read-only text field; a triple click takes a whole message; a resize wraps
// again and keeps the selection on its characters and the end in view.
TEST(OutputPane, LongMessagesWrapAndTheKeysSelectAsInATextField) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "output", wxDefaultPosition, wxSize(420, 300));
    auto* view = new CQSTRichEditView(frame, [] { return 500; });
    COutputRichEditCtrl& output = *view->GetRichEditCtrl();
    const std::string message =
        "Failed to get $/Orders/Client/Reports/quarterly-summary.xlsx: the file is checked out "
        "by another user on another machine and cannot be replaced";
    view->AppendMessages({{"first", 1}, {message, 0}, {"last", 1}});
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    ASSERT_TRUE(test::ActivateWindow(test::XWindowOf(*frame)));
    const long start = 6;  // the long message's first character
    const long end = start + static_cast<long>(message.size());
    // Where the message's rows after the first start, as the pane places its characters.
    const auto rowStarts = [&] {
        std::vector<long> starts;
        int y = output.PositionToCoords(start).y;
        for (long position = start + 1; position < end; ++position) {
            const wxPoint at = output.PositionToCoords(position);
            if (at.y > y) {
                starts.push_back(position);
                y = at.y;
            }
        }
        return starts;
    };
    const auto text = [&](long from, long to) {
        return message.substr(static_cast<std::size_t>(from - start),
                              static_cast<std::size_t>(to - from));
    };
    // Every character inside the pane.
    const auto expectWithinWidth = [&] {
        for (long position = start; position < end; ++position) {
            EXPECT_LT(output.PositionToCoords(position).x, output.GetClientSize().x)
                << "position " << position;
        }
    };
    const std::vector<long> rows = rowStarts();
    ASSERT_GE(rows.size(), 2U) << "the message did not wrap into three rows";
    expectWithinWidth();
    // A row breaks after a blank, the rows after the first a hanging indent in.
    EXPECT_EQ(message[static_cast<std::size_t>(rows[0] - start - 1)], ' ');
    EXPECT_EQ(message[static_cast<std::size_t>(rows[1] - start - 1)], ' ');
    const int margin = output.PositionToCoords(start).x;
    const int indent = OutputIndentPixels(output.GetDPI().x);
    EXPECT_EQ(output.PositionToCoords(rows[0]).x - margin, indent);
    EXPECT_EQ(output.PositionToCoords(rows[1]).x - margin, indent);

    // What the screen shows: the first row's ink starts at the margin, the second's only at
    // the indent.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    test::TempDir folder;
    const std::string path = folder.Path() + "/output.png";
    wxImage picture;
    ASSERT_TRUE(test::SaveWindowPicture(&output, path) && picture.LoadFile(path));
    const wxPoint origin = output.ClientToScreen(wxPoint(0, 0)) - output.GetScreenPosition();
    const auto inkColumns = [&](long rowStart, int left, int right) {
        const int top = origin.y + output.PositionToCoords(rowStart).y;
        int columns = 0;
        for (int x = origin.x + left; x < origin.x + right; ++x) {
            for (int y = top; y < top + output.GetCharHeight(); ++y) {
                if (IsInk(picture, x, y, output.GetBackgroundColour())) {
                    ++columns;
                    break;
                }
            }
        }
        return columns;
    };
    EXPECT_GT(inkColumns(start, margin, margin + indent - 2), 10);
    EXPECT_EQ(inkColumns(rows[0], 0, margin + indent - 1), 0);
    EXPECT_GT(inkColumns(rows[0], margin + indent, margin + 2 * indent), 10);

    COutputHand hand(output);
    CPointerWatch& watch = hand.watch;
    wxUIActionSimulator& simulator = hand.simulator;
    const auto pointAt = [&](long position) { return hand.PointAt(position); };
    const auto selection = [&] {
        long from = 0;
        long to = 0;
        output.GetSelection(&from, &to);
        return std::pair(from, to);
    };
    const auto selected = [&] { return output.GetStringSelection().utf8_string(); };

    const wxPoint at = pointAt(start + 4);
    simulator.MouseClick();
    watch.WaitFor(wxEVT_LEFT_UP, at, "click");
    ASSERT_TRUE(test::RunEventsUntil([&] { return output.HasFocus(); }));
    ASSERT_EQ(selection(), std::pair(start + 4, start + 4));
    const long last = output.GetLastPosition();
    struct Step {
        const char* what;
        int key;
        int modifiers;
        std::pair<long, long> selection;
        bool copy = false;
    };
    // "Faile" is narrower than the indent: up and down from after it reach a row's start.
    const Step steps[] = {
        {"Shift+Right", WXK_RIGHT, wxMOD_SHIFT, {start + 4, start + 5}},
        {"Shift+Right", WXK_RIGHT, wxMOD_SHIFT, {start + 4, start + 6}, true},
        {"Shift+Left", WXK_LEFT, wxMOD_SHIFT, {start + 4, start + 5}},
        {"Right closes at the end", WXK_RIGHT, wxMOD_NONE, {start + 5, start + 5}},
        {"Right", WXK_RIGHT, wxMOD_NONE, {start + 6, start + 6}},
        {"Left", WXK_LEFT, wxMOD_NONE, {start + 5, start + 5}},
        {"Shift+Down", WXK_DOWN, wxMOD_SHIFT, {start + 5, rows[0]}},
        {"Shift+Down again", WXK_DOWN, wxMOD_SHIFT, {start + 5, rows[1]}},
        {"Shift+Up", WXK_UP, wxMOD_SHIFT, {start + 5, rows[0]}},
        {"Shift+End", WXK_END, wxMOD_SHIFT, {start + 5, rows[1]}, true},
        {"Shift+Home on the same row", WXK_HOME, wxMOD_SHIFT, {start + 5, rows[0]}},
        {"Home", WXK_HOME, wxMOD_NONE, {rows[0], rows[0]}},
        {"Shift+Right at a row's start", WXK_RIGHT, wxMOD_SHIFT, {rows[0], rows[0] + 1}},
        {"Left closes at the start", WXK_LEFT, wxMOD_NONE, {rows[0], rows[0]}},
        {"Ctrl+Shift+Home", WXK_HOME, wxMOD_CONTROL | wxMOD_SHIFT, {0, rows[0]}},
        {"Ctrl+End", WXK_END, wxMOD_CONTROL, {last, last}},
        {"Shift+Home on the last line", WXK_HOME, wxMOD_SHIFT, {end + 1, last}},
    };
    for (const Step& step : steps) {
        simulator.Char(step.key, step.modifiers);
        EXPECT_TRUE(test::RunEventsUntil([&] { return selection() == step.selection; }))
            << step.what << " selected " << selection().first << "-" << selection().second
            << ", not " << step.selection.first << "-" << step.selection.second;
        if (step.copy) {
            const std::string expected = text(step.selection.first, step.selection.second);
            EXPECT_EQ(selected(), expected);
            simulator.Char('C', wxMOD_CONTROL);
            EXPECT_TRUE(test::RunEventsUntil([&] { return ClipboardText() == expected; }))
                << "after " << step.what << " Ctrl+C copied "
                << ClipboardText().value_or("nothing");
        }
    }

    // A triple click on the second row takes the whole message.
    {
        const CSlowDoubleClick slow;
        pointAt(rows[0] + 2);
        simulator.MouseDblClick();
        simulator.MouseClick();
        EXPECT_TRUE(test::RunEventsUntil([&] { return selected() == message; })) << selected();
    }

    // Lines below it; a narrower pane wraps it into more rows, keeps it selected and the end
    // in view.
    std::vector<OutputMessage> more;
    for (int line = 1; line <= 40; ++line) {
        more.push_back({"Getting $/P/file" + std::to_string(line) + ".txt...", 1});
    }
    view->AppendMessages(more);
    ASSERT_TRUE(output.IsEndShown());
    frame->SetSize(wxSize(300, 300));
    EXPECT_TRUE(test::RunEventsUntil([&] { return rowStarts().size() > rows.size(); }))
        << "the narrower pane did not wrap the message again";
    expectWithinWidth();
    EXPECT_EQ(selected(), message);
    EXPECT_TRUE(output.IsEndShown());
    frame->Destroy();
}

TEST_F(ProjectDragTest, AProjectDraggedOntoAnotherIsSharedThere) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    frame->FillViewsAfterLogin();
    CScriptedViewDialogs dialogs;
    tree().ExpandAll();
    // The pointer goes where the items are drawn: on screen, laid out.
    ASSERT_TRUE(test::WaitUntilReady(*frame));

    // A real drag with the mouse: $/Src/Lib onto $/Dest.
    wxRect from;
    wxRect to;
    ASSERT_TRUE(tree().GetBoundingRect(tree().ItemOfPath("$/Src/Lib"), from, true));
    ASSERT_TRUE(tree().GetBoundingRect(tree().ItemOfPath("$/Dest"), to, true));
    const wxPoint start = tree().ClientToScreen(from.GetPosition() + wxPoint(8, from.height / 2));
    const wxPoint end = tree().ClientToScreen(to.GetPosition() + wxPoint(8, to.height / 2));
    const std::size_t mark = LogMark();
    CPointerWatch watch(tree());
    wxUIActionSimulator mouse;
    mouse.MouseMove(start);
    watch.WaitFor(wxEVT_MOTION, start, "move onto $/Src/Lib");
    mouse.MouseDown();
    watch.WaitFor(wxEVT_LEFT_DOWN, start, "press on $/Src/Lib");
    for (int step = 1; step <= 10; ++step) {
        const wxPoint at = start + (end - start) * step / 10;
        mouse.MouseMove(at);
        watch.WaitFor(wxEVT_MOTION, at, "drag step");
    }
    mouse.MouseUp();
    ASSERT_TRUE(test::RunEventsUntil([&] { return cache().HasProject("$/Dest/Lib") != 0; }))
        << "the drop never shared $/Src/Lib into $/Dest";
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Share Lib"});
    const std::vector<int> codes = test::RequestCodes(*server, mark);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 9), codes.end());
    EXPECT_TRUE(tree().ItemOfPath("$/Dest/Lib").IsOk());
    EXPECT_EQ(cache().GetCurrentProject(), "$/Dest");

    // Onto its own parent nothing is offered.
    EXPECT_FALSE(CanDropProjectOn("$/Src/Lib", "$/Src"));

    // Recursive into its own sub-project is refused before the server.
    dialogs.share = ShareNameChoices{"Again", "", true};
    const std::size_t before = LogMark();
    EXPECT_EQ(tree().DropProjectOn("$/Src", "$/Src/Lib"), kStatusShareUnderDescendant);
    EXPECT_TRUE(test::RequestCodes(*server, before).empty());
    const std::string output = frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    EXPECT_NE(output.find("A project cannot be shared under a descendant"), std::string::npos);
    // Without Recursive it goes to the server, which decides.
    dialogs.share = ShareNameChoices{"Again", "", false};
    const std::size_t asked = LogMark();
    tree().DropProjectOn("$/Src", "$/Src/Lib");
    const std::vector<int> sent = test::RequestCodes(*server, asked);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 9), sent.end());

    // A cancelled dialog changes nothing.
    dialogs.share.reset();
    const std::string current = cache().GetCurrentProject();
    EXPECT_EQ(tree().DropProjectOn("$/Q", "$/Dest"), kStatusCanceledByUser);
    EXPECT_EQ(cache().GetCurrentProject(), current);
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
}

// ---- Names the server keeps in another encoding ----------------------------------------------

using ServerNamesTest = test::CViewsTest;

// A server that keeps its names in Latin-1: "Prøject" and "café.txt" with one byte for each
// of "ø" and "é", which is no UTF-8 (and which the toolkit shows as nothing).
constexpr char kLatin1Fixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/Dest"],
    "files": {"$/Pr\udcf8ject/caf\udce9.txt": "latin\n"}}}})";

TEST_F(ServerNamesTest, AProjectNamedInLatin1ShowsReadablyAndAClickListsItsFiles) {
    ASSERT_NO_FATAL_FAILURE(LogIn(kLatin1Fixture));
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    frame->FillViewsAfterLogin();
    tree().ExpandAll();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    const std::string project = "$/Pr\xF8ject";
    const wxTreeItemId item = tree().ItemOfPath(project);
    ASSERT_TRUE(item.IsOk());
    EXPECT_EQ(tree().GetItemText(item).utf8_string(), "Pr\xC3\xB8ject");

    wxRect box;
    ASSERT_TRUE(tree().GetBoundingRect(item, box, true));
    const wxPoint at = tree().ClientToScreen(box.GetPosition() + wxPoint(8, box.height / 2));
    CPointerWatch watch(tree());
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    watch.WaitFor(wxEVT_MOTION, at, "move onto Prøject");
    mouse.MouseClick();
    ASSERT_TRUE(test::RunEventsUntil([&] {
        return ListNames() == std::vector<std::string>{"caf\xE9.txt"};
    })) << "the click never listed the project's file";
    EXPECT_EQ(cache().GetCurrentProject(), project);
    EXPECT_EQ(list().GetItemText(0, kFileListNameColumn).utf8_string(), "caf\xC3\xA9.txt");
    // The location bar shows the path readably and stands for its bytes.
    EXPECT_EQ(frame->GetDialogBar()->LocationEdit()->GetValue().utf8_string(), "$/Pr\xC3\xB8ject");
    EXPECT_EQ(frame->GetDialogBar()->GetLocationText(), project);
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
}

// ---- The list and the docks under an operation's progress --------------------------------------

// Lets GTK draw what changes left to draw: a frame draws whatever was left to draw when it
// began, so once two frames asked for have gone by, every such drawing is done (a picture of
// the window would draw it all). The frames are counted from any thread.
class CFramesDrawn {
public:
    explicit CFramesDrawn(CMainFrame& frame)
        : m_clock(gdk_window_get_frame_clock(gtk_widget_get_window(frame.GetHandle()))),
          m_counting(g_signal_connect_swapped(
              m_clock, "after-paint",
              G_CALLBACK(+[](std::atomic<int>* count) { ++*count; }), &m_frames)) {}
    ~CFramesDrawn() { g_signal_handler_disconnect(m_clock, m_counting); }
    CFramesDrawn(const CFramesDrawn&) = delete;
    CFramesDrawn& operator=(const CFramesDrawn&) = delete;

    // On the window's thread.
    bool AllDrawn() {
        for (int round = 0; round < 2; ++round) {
            const int before = m_frames;
            gdk_frame_clock_request_phase(m_clock, GDK_FRAME_CLOCK_PHASE_PAINT);
            if (!test::RunEventsUntil([&] { return m_frames > before; })) {
                return false;
            }
        }
        return true;
    }
    // On a worker: has the window draw that many more frames, one after another. Each is asked
    // for: a busy machine may fold several changes into one frame, and an idle clock draws none.
    bool FramesPass(int count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (int frame = 0; frame < count; ++frame) {
            const int before = m_frames;
            PostToUiThread([clock = m_clock] {
                gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
            });
            while (m_frames <= before) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return false;
                }
                std::this_thread::sleep_for(2ms);
            }
        }
        return true;
    }

private:
    GdkFrameClock* m_clock;
    std::atomic<int> m_frames{0};
    gulong m_counting;
};

using ListRowsTest = test::CViewsTest;

// An operation's start and end swap the captions and the progress bar in the row above the
// file list, and draw no row of the list again for it. On a display of its own: another
// program's window shown and gone over the list would have it drawn again.
TEST_F(ListRowsTest, AnOperationsProgressDrawsNoRowOfTheList) {
    wxWindow* rows = frame->GetFileListCtrl()->GetTargetWindow();
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    CFramesDrawn frames(*frame);
    // Counted on after this test's end too, until the frame goes.
    auto rowsDrawn = std::make_shared<int>(0);
    rows->Bind(wxEVT_PAINT, [rows, rowsDrawn](wxPaintEvent& event) {
        *rowsDrawn += rows->GetUpdateRegion().IsEmpty() ? 0 : 1;
        event.Skip();
    });
    EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        test::EngineOf(frame).BeginProgress();
        test::EngineOf(frame).SendProgressPosition(40);
        return 0;
    }),
              0);
    ASSERT_TRUE(frame->GetListFormView()->GetProgressCtrl()->IsShown());
    ASSERT_TRUE(frames.AllDrawn());
    EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        test::EngineOf(frame).EndProgress();
        return 0;
    }),
              0);
    ASSERT_TRUE(frame->GetListFormView()->GetLocationLink()->IsShown());
    ASSERT_TRUE(frames.AllDrawn());
    EXPECT_EQ(*rowsDrawn, 0);
}

// A refill that changes no heading, no sort and no status text draws the list's rows and
// leaves its header and the status bar as drawn; a click on a heading still draws the mark.
TEST_F(ListRowsTest, ARefillDrawsTheRowsButNotTheHeaderOrTheStatusBar) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();
    CFileListCtrl& files = list();
    wxWindow* rows = files.GetTargetWindow();
    wxWindow* header = nullptr;
    for (wxWindow* child : files.GetChildren()) {
        header = child != rows ? child : header;
    }
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    ASSERT_TRUE(test::ActivateWindow(test::XWindowOf(*frame)));
    files.SetFocus();
    CFramesDrawn frames(*frame);
    // Counted on after this test's end too, until the frame goes.
    auto drawn = std::make_shared<std::map<wxWindow*, int>>();
    for (wxWindow* window : {rows, header, static_cast<wxWindow*>(frame->GetStatusBar())}) {
        window->Bind(wxEVT_PAINT, [window, drawn](wxPaintEvent& event) {
            (*drawn)[window] += window->GetUpdateRegion().IsEmpty() ? 0 : 1;
            event.Skip();
        });
    }
    wxUIActionSimulator keys;
    // The first refresh reads the server's project, which may differ from the sample's.
    for (int refresh = 0; refresh < 2; ++refresh) {
        ASSERT_TRUE(frames.AllDrawn());
        drawn->clear();
        keys.Char(WXK_F5);
        ASSERT_TRUE(test::RunEventsUntil([&] { return (*drawn)[rows] > 0; }))
            << "F5 drew no row of the list";
    }
    ASSERT_TRUE(frames.AllDrawn());
    EXPECT_EQ((*drawn)[header], 0);
    EXPECT_EQ((*drawn)[frame->GetStatusBar()], 0);

    const int column = kFileListRemoteVersionColumn;
    ASSERT_NE(files.GetSortIndicator(), column);
    int x = 0;
    for (int before = 0; before < column; ++before) {
        x += files.GetColumnWidth(before);
    }
    const wxPoint at = header->ClientToScreen(
        wxPoint(x + files.GetColumnWidth(column) / 2, header->GetClientSize().y / 2));
    drawn->clear();
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    mouse.MouseClick();
    ASSERT_TRUE(test::RunEventsUntil([&] { return files.GetSortIndicator() == column; }))
        << "the click on the heading did not sort by it";
    ASSERT_TRUE(frames.AllDrawn());
    EXPECT_GT((*drawn)[header], 0);
    EXPECT_GT((*drawn)[rows], 0);
}

using DockDrawingTest = test::CViewsTest;

// The Output pane's lines and the progress bar, drawn at each frame of an operation, have
// the docks' captions and sashes drawn again no more; a change of the docks still does.
TEST_F(DockDrawingTest, AnOperationsLinesAndProgressDrawNoDockAgain) {
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    CFramesDrawn frames(*frame);
    // Counted on after this test's end too, until the frame goes.
    auto docksDrawn = std::make_shared<std::atomic<int>>(0);
    frame->PaneManager().Bind(wxEVT_AUI_RENDER, [docksDrawn](wxAuiManagerEvent& event) {
        ++*docksDrawn;
        event.Skip();
    });
    std::optional<int> duringLines;
    EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        test::CEngineWithCore& engine = test::EngineOf(frame);
        engine.BeginProgress();
        engine.SendProgressPosition(0);
        if (!frames.FramesPass(3)) {
            return 1;
        }
        const int before = *docksDrawn;
        for (int batch = 1; batch <= 10; ++batch) {
            CRequestResultArray lines;
            for (int line = 0; line < 5; ++line) {
                lines.push_back({1, "Getting $/P/file" + std::to_string(batch * 10 + line) +
                                        ".txt"});
            }
            engine.ShowStatusMessages(lines);
            engine.SendProgressPosition(batch * 10);
            if (!frames.FramesPass(2)) {
                return 1;
            }
        }
        duringLines = *docksDrawn - before;
        engine.EndProgress();
        return 0;
    }),
              0);
    ASSERT_TRUE(duringLines.has_value()) << "the window drew no frame for the lines";
    EXPECT_EQ(*duringLines, 0);
    // The user drags the sash above the Output pane up: the docks are laid out and drawn anew.
    wxAuiManager& panes = frame->PaneManager();
    wxWindow& output = *panes.GetPane(kOutputPaneName).window;
    const int height = output.GetSize().y;
    wxAuiDockArt& art = *panes.GetArtProvider();
    const wxRect window = output.GetScreenRect();
    const wxPoint sash(window.GetLeft() + window.GetWidth() / 2,
                       window.GetTop() - art.GetMetric(wxAUI_DOCKART_CAPTION_SIZE) -
                           art.GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE) -
                           (art.GetMetric(wxAUI_DOCKART_SASH_SIZE) + 1) / 2);
    const int before = *docksDrawn;
    wxUIActionSimulator mouse;
    mouse.MouseMove(sash);
    ASSERT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == sash; }));
    mouse.MouseDown();
    mouse.MouseMove(sash - wxPoint(0, 20));
    mouse.MouseMove(sash - wxPoint(0, 40));
    mouse.MouseUp();
    ASSERT_TRUE(test::RunEventsUntil([&] { return output.GetSize().y > height; }))
        << "the drag on the sash did not size the Output pane";
    ASSERT_TRUE(frames.AllDrawn());
    EXPECT_GT(*docksDrawn, before);
}

// ---- A right click during an operation -------------------------------------------------------

// The views showing the sample cache with the tree expanded, and where the second file's row
// and the root project stand on the screen.
class CRightClickTest : public test::CViewsTest {
protected:
    struct Targets {
        wxWindow* rows = nullptr;
        wxPoint onFile;
        wxPoint onProject;
    };

    void ShowSample(Targets& targets) {
        ASSERT_NO_FATAL_FAILURE(LogIn());
        test::FillSampleCache(cache(), work / "client");
        frame->FillViewsAfterLogin();
        tree().ExpandAll();
        ASSERT_TRUE(test::WaitUntilReady(*frame));
        ASSERT_GT(list().GetItemCount(), 1);
        wxRect row;
        ASSERT_TRUE(list().GetItemRect(1, row));
        targets.rows = list().GetTargetWindow();
        ASSERT_NE(targets.rows, nullptr);
        targets.onFile = list().ClientToScreen(wxPoint(row.x + 20, row.y + row.height / 2));
        wxRect item;
        ASSERT_TRUE(tree().GetBoundingRect(tree().GetRootItem(), item, true));
        targets.onProject = tree().ClientToScreen(item.GetPosition() + wxPoint(8, item.height / 2));
    }
};

using RightClickDuringWorkTest = CRightClickTest;

// Whether a popup menu is up on the display: GTK shows one in a window of its own.
bool PopupMenuShown() {
    bool shown = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr; each = each->next) {
        auto* window = static_cast<GtkWidget*>(each->data);
        GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
        shown = shown || (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(window));
    }
    g_list_free(windows);
    return shown;
}

// A right click on a file while an operation runs opens no menu, then or once the operation
// has ended: the user asked while the commands could not run.
TEST_F(RightClickDuringWorkTest, ARightClickWhileAnOperationRunsOpensNoMenuLater) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::FillSampleCache(cache(), work / "client");
    frame->FillViewsAfterLogin();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    ASSERT_GT(list().GetItemCount(), 1);
    wxRect row;
    ASSERT_TRUE(list().GetItemRect(1, row));
    wxWindow* rows = list().GetTargetWindow();
    ASSERT_NE(rows, nullptr);
    const wxPoint at = list().ClientToScreen(wxPoint(row.x + 20, row.y + row.height / 2));
    CPointerWatch watch(*rows);
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    watch.WaitFor(wxEVT_MOTION, at, "move onto a file");

    std::atomic<bool> clicked{false};
    bool menuWhileRunning = false;
    rows->Bind(wxEVT_RIGHT_UP, [&](wxMouseEvent& event) {
        clicked = true;
        event.Skip();
    });
    const int status = test::ControllerOf(frame).Run([&](IEngineCalls&) {
        PostToUiThread([&] { wxUIActionSimulator().MouseClick(wxMOUSE_BTN_RIGHT); });
        const auto end = std::chrono::steady_clock::now() + test::kWindowWait;
        while (!clicked && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        menuWhileRunning = CallOnUiThread([] { return PopupMenuShown() ? 1 : 0; }) != 0;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(clicked) << "the right click never reached the list";
    EXPECT_FALSE(menuWhileRunning);
    // Whatever the click left queued has run once a later move has come through.
    const wxPoint later = at + wxPoint(6, 0);
    mouse.MouseMove(later);
    watch.WaitFor(wxEVT_MOTION, later, "move after the operation");
    test::RunPendingEvents();
    EXPECT_FALSE(PopupMenuShown()) << "the click opened its menu after the operation";
}

// Takes down every popup menu GTK shows while it is alive, counting them: a menu runs a loop of
// its own, which would hold the test.
class CMenuCatcher {
public:
    CMenuCatcher() : m_source(g_timeout_add(10, &CMenuCatcher::Catch, this)) {}
    ~CMenuCatcher() { g_source_remove(m_source); }
    CMenuCatcher(const CMenuCatcher&) = delete;
    CMenuCatcher& operator=(const CMenuCatcher&) = delete;

    int shown = 0;

private:
    static gboolean Catch(gpointer self) {
        GList* windows = gtk_window_list_toplevels();
        for (GList* each = windows; each != nullptr; each = each->next) {
            auto* window = static_cast<GtkWidget*>(each->data);
            GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
            if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(window)) {
                ++static_cast<CMenuCatcher*>(self)->shown;
                gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    guint m_source;
};

// An event filter that sees every event of the process while it is alive.
class CProcessFilter : public wxEventFilter {
public:
    CProcessFilter() { wxEvtHandler::AddFilter(this); }
    ~CProcessFilter() override { wxEvtHandler::RemoveFilter(this); }
    CProcessFilter(const CProcessFilter&) = delete;
    CProcessFilter& operator=(const CProcessFilter&) = delete;
};

// Notes when a right button or a key has come up in any window of the process.
class CInputEnd final : public CProcessFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_RIGHT_UP || event.GetEventType() == wxEVT_KEY_UP) {
            seen = true;
        }
        return Event_Skip;
    }

    std::atomic<bool> seen{false};
};

// A right click or the menu key in the list or the tree while an operation runs opens no menu,
// then or once the operation has ended: also when the window was too busy to take the input
// until the operation's last moment (its last lines being shown).
TEST_F(RightClickDuringWorkTest, NoMenuOpensForInputDuringAnOperationWhenEverItIsHandled) {
    Targets targets;
    ASSERT_NO_FATAL_FAILURE(ShowSample(targets));
    wxWindow* rows = targets.rows;
    const wxPoint onFile = targets.onFile;
    const wxPoint onProject = targets.onProject;

    enum class Input { rightClick, menuKey };
    enum class Moment { whileItRuns, asItEnds };
    struct Case {
        const char* name;
        wxWindow* target;
        wxPoint at;
        Input input;
        Moment moment;
    };
    // The clicks go to the list and the tree in turn: two right clicks at one place soon after
    // each other would make a double click.
    const Case cases[] = {
        {"right click on a file", rows, onFile, Input::rightClick, Moment::whileItRuns},
        {"right click on a project", &tree(), onProject, Input::rightClick, Moment::whileItRuns},
        {"menu key in the list", rows, onFile, Input::menuKey, Moment::whileItRuns},
        {"menu key in the tree", &tree(), onProject, Input::menuKey, Moment::whileItRuns},
        {"right click on a file as it ends", rows, onFile, Input::rightClick, Moment::asItEnds},
        {"right click on a project as it ends", &tree(), onProject, Input::rightClick,
         Moment::asItEnds},
        {"menu key in the list as it ends", rows, onFile, Input::menuKey, Moment::asItEnds},
        {"menu key in the tree as it ends", &tree(), onProject, Input::menuKey, Moment::asItEnds},
    };
    wxUIActionSimulator mouse;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointerWatch watch(*c.target);
        mouse.MouseMove(c.at);
        watch.WaitFor(wxEVT_MOTION, c.at, "move onto the item");
        c.target->SetFocus();
        // The list's rows or the list itself, as the toolkit has it.
        ASSERT_TRUE(test::RunEventsUntil([&] {
            const wxWindow* focus = wxWindow::FindFocus();
            return focus != nullptr && (focus == c.target || focus == c.target->GetParent() ||
                                        focus->GetParent() == c.target);
        })) << "the item's window never took the focus";
        const auto give = [&c] {
            // The simulator's own connection is synchronised with the display as it goes.
            wxUIActionSimulator input;
            if (c.input == Input::rightClick) {
                input.MouseClick(wxMOUSE_BTN_RIGHT);
            } else {
                input.Char(WXK_MENU);
            }
        };
        CMenuCatcher menus;
        CInputEnd inputEnd;
        std::atomic<bool> given{false};
        std::atomic<bool> ending{false};
        const int status = test::ControllerOf(frame).Run([&](IEngineCalls&) {
            if (c.moment == Moment::whileItRuns) {
                PostToUiThread(give);
                const auto end = std::chrono::steady_clock::now() + test::kWindowWait;
                while (!inputEnd.seen && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return 0;
            }
            // The window is busy from the input until the worker has ended: the input waits
            // for the window, unread, as the operation ends.
            PostToUiThread([&] {
                give();
                gdk_display_sync(gdk_display_get_default());
                given = true;
                while (!ending) {
                    std::this_thread::yield();
                }
            });
            while (!given) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ending = true;
            return 0;
        });
        EXPECT_EQ(status, 0);
        // Whatever the input left queued has run once a later move has come through.
        const wxPoint later = c.at + wxPoint(4, 0);
        mouse.MouseMove(later);
        watch.WaitFor(wxEVT_MOTION, later, "move after the operation");
        test::RunPendingEvents();
        EXPECT_TRUE(inputEnd.seen) << "the input never reached the window";
        EXPECT_EQ(menus.shown, 0) << "a menu opened for input given during the operation";
    }
}

// ---- Right clicks and their menus -------------------------------------------------------------

using RightClickMenuTest = CRightClickTest;

// Counts the right double clicks any window of the process is handed, and takes every list
// activation away before it is handled (an activation would open the file).
class CActivationWatch final : public CProcessFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_RIGHT_DCLICK) {
            ++rightDoubleClicks;
        }
        if (event.GetEventType() == wxEVT_LIST_ITEM_ACTIVATED) {
            ++activations;
            return Event_Processed;
        }
        return Event_Skip;
    }

    int rightDoubleClicks = 0;
    int activations = 0;
};

// One right click opens one menu: closing it brings no second one. Two right clicks on a file
// soon after each other are two right clicks, each with its menu: the file list's double click
// opens a file only for the left button.
TEST_F(RightClickMenuTest, EachRightClickOpensOneMenuAndNoneOpensAFile) {
    Targets targets;
    ASSERT_NO_FATAL_FAILURE(ShowSample(targets));
    wxWindow* rows = targets.rows;
    const wxPoint onFile = targets.onFile;
    const wxPoint onProject = targets.onProject;

    struct Case {
        const char* name;
        wxWindow* target;
        wxPoint at;
        int clicks;
    };
    const Case cases[] = {
        {"one right click on a file", rows, onFile, 1},
        // Further than a double click's reach from the click before.
        {"two right clicks on a file", rows, onFile + wxPoint(16, 0), 2},
        // Last: it fills the list with the project's files.
        {"one right click on a project", &tree(), onProject, 1},
    };
    wxUIActionSimulator mouse;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointerWatch watch(*c.target);
        mouse.MouseMove(c.at);
        watch.WaitFor(wxEVT_MOTION, c.at, "move onto the item");
        const CSlowDoubleClick slow;
        CMenuCatcher menus;
        CActivationWatch activation;
        // Each menu is taken down at once, as the user's Escape does; a second click comes
        // within the double-click time.
        mouse.MouseClick(wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(test::RunEventsUntil([&] { return menus.shown > 0; })) << "no menu opened";
        if (c.clicks == 2) {
            mouse.MouseClick(wxMOUSE_BTN_RIGHT);
            ASSERT_TRUE(test::RunEventsUntil([&] { return activation.rightDoubleClicks > 0; }))
                << "the two clicks never made a double click";
        }
        // Whatever the clicks left queued has run once a later move has come through.
        const wxPoint later = c.at + wxPoint(4, 0);
        mouse.MouseMove(later);
        watch.WaitFor(wxEVT_MOTION, later, "move after the clicks");
        test::RunPendingEvents();
        EXPECT_EQ(menus.shown, c.clicks);
        EXPECT_EQ(activation.activations, 0) << "right clicks opened the file";
        if (c.target == rows) {
            EXPECT_EQ(list().SelectedRows(), std::vector<int>{1})
                << "a right click selects its row";
        }
        // The next case's first click is no double click with this case's last.
        mouse.MouseMove(c.at + wxPoint(40, 0));
        watch.WaitFor(wxEVT_MOTION, c.at + wxPoint(40, 0), "move away");
    }
}

// ---- The working-folder question --------------------------------------------------------------

using WorkingFolderQuestionTest = test::CViewsTest;

// Get Latest on a project without a working folder asks first; Enter in that question goes
// on to choose the folder, as OK does, rather than abandoning the Get.
TEST_F(WorkingFolderQuestionTest, EnterInTheQuestionGoesOnToChooseTheFolder) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    frame->FillViewsAfterLogin();
    cache().SetCurrentProject("$/P");
    frame->FillTreeAt("$/P", true);
    frame->RefillFileList();
    ASSERT_GT(list().GetItemCount(), 0);
    list().SelectRow(0, true);
    frame->SetFileListActive(true);
    bool folderChosen = false;
    std::string question;
    bool answeredByEnter = false;
    test::CModalAnswerer hook([&](wxDialog& box) {
        // The working folder is chosen in Set Working Folder, which is closed here.
        if (dynamic_cast<CDialogSetWorkingFolder*>(&box) != nullptr) {
            folderChosen = true;
            return wxID_CANCEL;
        }
        question = test::StaticTextsOf(box, " ");
        // The label is wrapped to the box: the words are what counts.
        std::replace(question.begin(), question.end(), '\n', ' ');
        box.CallAfter([&box, &answeredByEnter] {
            // Without a window manager the keys go to the window under the pointer: the
            // pointer rests on the box, away from its buttons.
            if (test::WaitUntilReady(box)) {
                const wxPoint onBox = box.GetScreenPosition() + wxPoint(8, 8);
                wxUIActionSimulator keys;
                keys.MouseMove(onBox);
                if (test::RunEventsUntil([&] { return wxGetMousePosition() == onBox; })) {
                    keys.Char(WXK_RETURN);
                    answeredByEnter = test::RunEventsUntil([&] { return !box.IsModal(); });
                }
            }
            if (box.IsModal()) {
                box.EndModal(wxID_ABORT);
            }
        });
        return wxID_NONE;
    });
    ASSERT_TRUE(test::ChooseFromFileListMenu(*frame, "Get Latest Version"));
    EXPECT_NE(question.find("This command cannot complete without a specified working folder."),
              std::string::npos)
        << question;
    EXPECT_TRUE(answeredByEnter);
    EXPECT_TRUE(folderChosen) << "Set Working Folder did not open";
}

// ---- Select project --------------------------------------------------------------------------

using SelectProjectTest = test::CViewsTest;

// The project a user clicks in Select project's tree is named in its path field, and OK
// hands it on.
TEST_F(SelectProjectTest, AProjectClickedInTheTreeIsNamedInThePathField) {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_NO_FATAL_FAILURE(RefreshWholeTree());
    cache().SetCurrentProject("$/P");
    CDialogSelectProject dialog(frame, test::ControllerOf(frame), test::ViewsOf(frame));
    std::string atOpening;
    std::string afterClick;
    test::CModalAnswerer hook([&](wxDialog& shown) {
        if (&shown != &dialog) {
            return wxID_CANCEL;
        }
        dialog.CallAfter([&] {
            atOpening = dialog.PathEdit()->GetValue().utf8_string();
            CServerProjectTree& projects = *dialog.Tree();
            wxTreeItemId target;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = projects.GetFirstChild(projects.GetRootItem(), cookie);
                 child.IsOk(); child = projects.GetNextChild(projects.GetRootItem(), cookie)) {
                if (projects.ProjectPathOf(child) == "$/Q") {
                    target = child;
                }
            }
            wxRect box;
            if (test::WaitUntilReady(dialog) && target.IsOk() &&
                projects.GetBoundingRect(target, box, true)) {
                const wxPoint at =
                    projects.ClientToScreen(box.GetPosition() + wxPoint(6, box.height / 2));
                CPointerWatch watch(projects);
                wxUIActionSimulator mouse;
                mouse.MouseMove(at);
                watch.WaitFor(wxEVT_MOTION, at, "move onto $/Q");
                mouse.MouseClick();
                test::RunEventsUntil([&] { return dialog.PathEdit()->GetValue() == "$/Q"; });
                afterClick = dialog.PathEdit()->GetValue().utf8_string();
            }
            test::PressButton(dialog.OkButton());
        });
        return wxID_NONE;
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(atOpening, "$/P");
    EXPECT_EQ(afterClick, "$/Q");
    EXPECT_EQ(dialog.GetSelectedProject(), "$/Q");
}

// ---- The sortable list of the dialogs ------------------------------------------------------

class SortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new wxFrame(nullptr, wxID_ANY, "Sort", wxDefaultPosition, wxSize(500, 300));
        ReadyFirstShowing(*window);
        list = new CSortListCtrl(window, wxID_ANY);
        list->InsertColumn(0, "Name", kSortTypeText, wxLIST_FORMAT_LEFT, 150);
        list->InsertColumn(1, "Number", kSortTypeInteger, wxLIST_FORMAT_RIGHT, 80);
        list->InsertColumn(2, "Size", kSortTypeInteger64, wxLIST_FORMAT_RIGHT, 100);
        list->InsertColumn(3, "Date", kSortTypeDate, wxLIST_FORMAT_LEFT, 150);
        const char* rows[][4] = {{"10", "10", "5368709120", "2024-03-01 10:00"},
                                 {"9", "9", "4294967296", "no date"},
                                 {"b", "-1", "1", "2023-01-01"}};
        list->SetItemCount(3);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(list->SetRowSortKey(row, rows[row][0], -1), row);
            for (int column = 1; column < 4; ++column) {
                EXPECT_TRUE(list->SetCellSortKey(row, column, rows[row][column]));
            }
        }
        window->Show();
        ASSERT_TRUE(test::WaitUntilReady(*window));
    }
    void TearDown() override { window->Destroy(); }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (long item = 0; item < list->GetItemCount(); ++item) {
            names.push_back(list->GetItemText(item).utf8_string());
        }
        return names;
    }
    void ClickHeader(int column) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
        event.SetEventObject(list);
        event.m_col = column;
        list->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
             item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            rows.push_back(list->RowOfItem(item));
        }
        return rows;
    }

    wxFrame* window = nullptr;
    CSortListCtrl* list = nullptr;
};

TEST_F(SortListTest, HeadersSortByTheColumnTypeWithTheMark) {
    ClickHeader(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "9", "10"}));
    EXPECT_EQ(list->GetSortIndicator(), 1);
    EXPECT_TRUE(list->IsAscendingSortIndicator());
    ClickHeader(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"10", "9", "b"}));
    EXPECT_FALSE(list->IsAscendingSortIndicator());
    // Text: "10" before "9".
    ClickHeader(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"10", "9", "b"}));
    EXPECT_TRUE(list->IsAscendingSortIndicator());
    // Sizes past 4 GiB keep their order.
    ClickHeader(2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "9", "10"}));
    EXPECT_EQ(list->GetItemText(0, 2), "1");
    // A date column puts what is no date first.
    ClickHeader(3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"9", "b", "10"}));
    // A row past the announced count is refused.
    EXPECT_EQ(list->SetRowSortKey(3, "x", -1), -1);
    EXPECT_EQ(list->GetItemCount(), 3);
}

// Where a header cell's heading ends and whether the sort mark shows clear of it, read from
// the header's picture: the heading is the cell's dark ink, the mark the lighter ink to the
// right of the heading.
struct HeaderCellInk {
    int headingEnd = -1;  // the last column of dark ink, -1 when none
    int markColumns = 0;  // columns clear of the heading that hold other ink
};

HeaderCellInk ReadHeaderCell(const wxImage& picture, int left, int right) {
    const auto lightness = [&](int x, int y) {
        return (picture.GetRed(x, y) + picture.GetGreen(x, y) + picture.GetBlue(x, y)) / 3;
    };
    // Leave out the cell's frame: the header's top and bottom lines and the separators.
    const int top = 3;
    const int bottom = picture.GetHeight() - 3;
    HeaderCellInk ink;
    for (int x = left + 2; x < right - 3; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (lightness(x, y) < 100) {
                ink.headingEnd = x;
            }
        }
    }
    // Anti-aliasing of the heading's last stroke reaches one column further.
    for (int x = std::max(left + 2, ink.headingEnd + 2); x < right - 3; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (std::abs(lightness(x, y) - lightness(left + 2, y)) > 20) {
                ++ink.markColumns;
                break;
            }
        }
    }
    return ink;
}

// The mark is seen on the column that is sorted, also where the heading is right-aligned
// and ends where the toolkit draws the mark; a heading gets its place back once another
// column is sorted. Headers are clicked with the pointer.
TEST_F(SortListTest, TheSortMarkShowsClearOfTheSortedColumnsHeading) {
    wxWindow* header = nullptr;
    for (wxWindow* child : list->GetChildren()) {
        if (child != list->GetTargetWindow()) {
            header = child;
        }
    }
    ASSERT_NE(header, nullptr);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    test::TempDir folder;
    const std::string path = folder.Path() + "/header.png";
    const auto columnLeft = [&](int column) {
        int left = 0;
        for (int before = 0; before < column; ++before) {
            left += list->GetColumnWidth(before);
        }
        return left;
    };
    const auto cellInk = [&](int column) {
        const int left = columnLeft(column);
        wxImage picture;
        if (!test::SaveWindowPicture(header, path) || !picture.LoadFile(path)) {
            ADD_FAILURE() << "no picture of the header";
            return HeaderCellInk{};
        }
        return ReadHeaderCell(picture, left, left + list->GetColumnWidth(column));
    };
    const HeaderCellInk unsortedNumber = cellInk(1);
    ASSERT_GT(unsortedNumber.headingEnd, 0);
    EXPECT_EQ(unsortedNumber.markColumns, 0);

    CPointerWatch watch(*header);
    wxUIActionSimulator mouse;
    const auto click = [&](int column, bool ascending) {
        const int left = columnLeft(column);
        const wxPoint at = header->ClientToScreen(
            wxPoint(left + list->GetColumnWidth(column) * (ascending ? 1 : 2) / 4,
                    header->GetClientSize().y / 2));
        mouse.MouseMove(at);
        watch.WaitFor(wxEVT_MOTION, at, "move onto the heading");
        mouse.MouseClick();
        EXPECT_TRUE(test::RunEventsUntil([&] {
            return list->GetSortColumn() == column && list->IsSortAscending() == ascending;
        })) << "a click on heading "
            << column << " never sorted by it";
        watch.WaitFor(wxEVT_LEFT_UP, at, "click on the heading");
    };
    struct Step {
        int column;
        bool ascending;
    };
    // Number and Size are right-aligned, Name left-aligned; each clicked twice, at two
    // places so that the second click is no double click.
    const Step steps[] = {{1, true}, {1, false}, {2, true}, {2, false}, {0, true}, {0, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE("column " + std::to_string(step.column) +
                     (step.ascending ? " ascending" : " descending"));
        click(step.column, step.ascending);
        if (HasFailure()) {
            return;
        }
        const HeaderCellInk sorted = cellInk(step.column);
        EXPECT_GT(sorted.headingEnd, 0) << "the heading is gone";
        EXPECT_GE(sorted.markColumns, 5)
            << "the mark is hidden (heading ends at " << sorted.headingEnd << ")";
    }
    // Number's heading stands where it stood before it was sorted.
    const HeaderCellInk numberAgain = cellInk(1);
    EXPECT_EQ(numberAgain.headingEnd, unsortedNumber.headingEnd);
    EXPECT_EQ(numberAgain.markColumns, 0);
}

TEST_F(SortListTest, AClickOnEmptySpaceKeepsTheSelectionAndCtrlASelectsAll) {
    wxRect last;
    ASSERT_TRUE(list->GetItemRect(2, last));
    // The generic list's rows are a window of their own, which takes the clicks.
    wxWindow* rows = list->GetTargetWindow();
    ASSERT_NE(rows, nullptr);
    CPointerWatch watch(*rows);
    wxUIActionSimulator mouse;
    // Two rows selected with clicks, the second with Ctrl.
    wxRect first;
    ASSERT_TRUE(list->GetItemRect(0, first));
    const wxPoint firstPoint =
        list->ClientToScreen(wxPoint(first.x + 20, first.y + first.height / 2));
    mouse.MouseMove(firstPoint);
    watch.WaitFor(wxEVT_MOTION, firstPoint, "move onto the first row");
    mouse.MouseClick();
    ASSERT_TRUE(test::RunEventsUntil([&] { return SelectedRows() == std::vector<int>{0}; }))
        << "a click never selected the first row";
    const wxPoint lastPoint = list->ClientToScreen(wxPoint(last.x + 20, last.y + last.height / 2));
    mouse.MouseMove(lastPoint);
    watch.WaitFor(wxEVT_MOTION, lastPoint, "move onto the last row");
    mouse.KeyDown(WXK_CONTROL);
    mouse.MouseClick();
    mouse.KeyUp(WXK_CONTROL);
    ASSERT_TRUE(test::RunEventsUntil([&] { return SelectedRows().size() == 2; }))
        << "a click with Ctrl never added the last row";
    ASSERT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list->SelectionMemory().Positions(), (std::vector<int>{0, 2}));

    // A click below the rows: the list clears its selection, the memory brings it back.
    const wxPoint below = list->ClientToScreen(wxPoint(last.x + 20, last.GetBottom() + 60));
    mouse.MouseMove(below);
    watch.WaitFor(wxEVT_MOTION, below, "move below the rows");
    mouse.MouseClick();
    watch.WaitFor(wxEVT_LEFT_UP, below, "click below the rows");
    // What the click queued for later has run.
    test::RunPendingEvents();
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));

    mouse.Char('a', wxMOD_CONTROL);
    EXPECT_TRUE(test::RunEventsUntil([&] { return list->GetSelectedItemCount() == 3; }))
        << "Ctrl+A never selected every row";
    EXPECT_EQ(list->GetSelectedItemCount(), 3);
    EXPECT_EQ(list->SelectionMemory().Positions(), (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace qst
