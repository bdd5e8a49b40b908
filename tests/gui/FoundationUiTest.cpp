#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include <thread>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "tests/gui/GuiTestSupport.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// A main window that records the help it is asked for.
class CHelpRecorder final : public wxFrame {
public:
    CHelpRecorder() : wxFrame(nullptr, wxID_ANY, "main") {
        Bind(EVT_QST_HELP_REQUEST, [this](wxCommandEvent& event) {
            requests.emplace_back(event.GetInt(), static_cast<int>(event.GetExtraLong()));
        });
        wxTheApp->SetTopWindow(this);
    }
    ~CHelpRecorder() override { wxTheApp->SetTopWindow(nullptr); }
    std::vector<std::pair<int, int>> requests;
};

TEST(HelpMessageBox, HelpAsksTheMainWindowAndLeavesTheBoxOpen) {
    CHelpRecorder main;
    bool stillOpen = false;
    MessageBoxResult result = MessageBoxResult::cancel;
    // The box runs for real; a queued call presses Help, then Yes.
    main.CallAfter([&] {
        auto press = [&](wxWindowID id) {
            for (wxWindow* top : wxTopLevelWindows) {
                if (auto* button = wxDynamicCast(top->FindWindow(id), wxButton)) {
                    wxCommandEvent click(wxEVT_BUTTON, id);
                    click.SetEventObject(button);
                    button->GetEventHandler()->ProcessEvent(click);
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(press(wxID_HELP));
        stillOpen =
            std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), [](wxWindow* top) {
                auto* dialog = wxDynamicCast(top, wxDialog);
                return dialog != nullptr && dialog->IsModal();
            });
        press(wxID_YES);
    });
    result = CHelpMessageBox::Show(&main, "Log in again?", MessageBoxIcon::question,
                                   MessageBoxButtons::yesNo, 60000);
    EXPECT_EQ(result, MessageBoxResult::yes);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(main.requests, (std::vector<std::pair<int, int>>{{60000, 0}}));
}

// A box opened over a window shown a moment before, which the window manager has yet to place,
// stands centred over that window once it is placed, not over where it was first put.
TEST(HelpMessageBox, OpenedAsItsWindowShowsItStandsCentredOverTheWindow) {
    auto* window = new wxFrame(nullptr, wxID_ANY, "Owner", wxDefaultPosition, wxSize(900, 700));
    window->Show();
    std::string offCentre = "the box did not show";
    test::CModalAnswerer answer([&](wxDialog& box) {
        box.CallAfter([&] {
            test::RunEventsUntil([&] {
                offCentre = test::OffCentre(test::XWindowOf(box), test::XWindowOf(*window));
                return offCentre.empty();
            });
            box.EndModal(wxID_OK);
        });
        return wxID_NONE;
    });
    CHelpMessageBox::Show(window, "The file could not be written.", MessageBoxIcon::error,
                          MessageBoxButtons::ok);
    EXPECT_EQ(offCentre, "");
    window->Destroy();
    test::RunPendingEvents();
}

TEST(HyperLinkCtrl, AClickInMessageModeAsksForHelpAndTheLinkIsVisited) {
    CHelpRecorder main;
    auto* link = new CHyperLinkStatic(&main, wxID_ANY, "here");
    link->SetHelpRequest(523);
    main.Show();
    test::RunPendingEvents();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(wxPoint(2, 2));
    click.SetEventObject(link);
    link->GetEventHandler()->ProcessEvent(click);
    link->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(main.requests, (std::vector<std::pair<int, int>>{{523, 0}, {523, 0}}));
    EXPECT_TRUE(link->State().IsVisited());
    // The control is as large as its text.
    EXPECT_GT(link->GetBestSize().GetWidth(), 5);
}

// GDK reads a window's place on the screen when it handles a ConfigureNotify, and one handled
// before the window manager has placed a new window reads the spot the window was made at, the
// screen's corner; on a busy machine no later reading reached wx (seen about once in a hundred
// with a pane floated off the explorer's window). Here every reading of the window says so.
gboolean ReadTooEarly(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    if (count > 1 && g_value_get_object(&values[0]) == data) {
        auto* event = static_cast<GdkEventConfigure*>(g_value_get_boxed(&values[1]));
        event->x = 0;
        event->y = 0;
    }
    return TRUE;
}

TEST(WindowPlaces, AWindowWhosePlaceWasReadTooEarlyLearnsItWhenShown) {
    if (!test::WindowManagerRuns()) {
        GTEST_SKIP() << "no window manager places windows";
    }
    auto* window = new wxFrame(nullptr, wxID_ANY, "Placed", wxPoint(130, 150), wxSize(320, 200));
    const guint configure = g_signal_lookup("configure-event", GTK_TYPE_WIDGET);
    const gulong early =
        g_signal_add_emission_hook(configure, 0, &ReadTooEarly, window->GetHandle(), nullptr);
    window->Show();
    EXPECT_TRUE(test::WaitUntilReady(*window));
    g_signal_remove_emission_hook(configure, early);
    EXPECT_EQ(window->GetPosition(), wxPoint(130, 150));
    window->Destroy();
    test::RunPendingEvents();
}

TEST(UiThread, AWorkersCallRunsOnTheWindowThreadWhileTheLoopRuns) {
    bool ranOnUiThread = false;
    int answered = 0;
    const int result = RunWithEventLoop([&] {
        answered = CallOnUiThread([&] {
            ranOnUiThread = IsUiThread();
            return 42;
        });
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(answered, 42);
    EXPECT_TRUE(ranOnUiThread);
    // On the window thread itself the call runs at once.
    EXPECT_EQ(CallOnUiThread([] { return 3; }), 3);
}

TEST(UiThread, TheWaitHookHandlesEventsOnlyOnTheWindowThread) {
    CWaitHookScope scope;
    bool handled = false;
    wxTheApp->CallAfter([&] { handled = true; });
    std::thread other([] { platform::GetWaitHook()->PumpPendingEvents(); });
    other.join();
    EXPECT_FALSE(handled);
    platform::GetWaitHook()->PumpPendingEvents();
    EXPECT_TRUE(handled);
}

}  // namespace
}  // namespace qst
