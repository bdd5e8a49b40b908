/*
 * Drives windows with simulated pointer and key input and waits for it by counting. A filter over
 * the program's events counts releases; a sender notes the count, sends its input, then runs
 * events until the count has grown by the releases that input causes. A pointer move causes none,
 * so it is awaited by comparing positions. A wait that fails is a non-fatal test failure, and the
 * helper carries on.
 */
#include "tests/gui/ViewInput.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstring>

#include "tests/gui/GuiTestSupport.h"

namespace qst::test {
namespace {

using difftool::CTextView;
using difftool::TextPosition;

class CInputCounter final : public wxEventFilter {
public:
    CInputCounter() { wxEvtHandler::AddFilter(this); }
    ~CInputCounter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        // Other buttons are not counted, so ClickAt works with the left and right ones.
        if (type == wxEVT_KEY_UP || type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP) {
            ++releases;
        }
        // Lets the event go on to its normal handlers; counting must not swallow it.
        return Event_Skip;
    }
    int releases = 0;
};

// The filter is installed on first use. Senders read the count before sending, so it is in place
// in time.
CInputCounter& Inputs() {
    static CInputCounter counter;
    return counter;
}

// Each held modifier is released too: Ctrl+Shift with a key makes 2 + 1 = 3 releases to await.
int ModifierCount(int modifiers) {
    int count = 0;
    for (const int modifier : {wxMOD_SHIFT, wxMOD_CONTROL, wxMOD_ALT}) {
        count += (modifiers & modifier) != 0 ? 1 : 0;
    }
    return count;
}

// Keys go to the active window: the pointer's window is made so first, as a user clicks a
// window's title bar before typing into it.
void MovePointer(wxWindow* window, const wxPoint& target) {
    EXPECT_TRUE(ActivateWindow(XWindowOf(*wxGetTopLevelParent(window))))
        << "the window did not become active";
    wxUIActionSimulator simulator;
    simulator.MouseMove(target);
    EXPECT_TRUE(RunEventsUntil([&] { return wxGetMousePosition() == target; }))
        << "the pointer did not reach " << target.x << "," << target.y;
    RunPendingEvents();
}

}  // namespace

int InputReleases() {
    return Inputs().releases;
}

void AwaitReleases(int before, int count) {
    // Expects at least that many. The caller must read before ahead of sending, or a release
    // already counted would be awaited again.
    EXPECT_TRUE(RunEventsUntil([&] { return Inputs().releases >= before + count; }))
        << "input did not arrive";
    RunPendingEvents();
}

void PointAt(difftool::CTextViewWindow* window, TextPosition position) {
    const CTextView& view = window->View();
    const difftool::ViewPoint at = view.TextToClient(position);
    MovePointer(window, window->ClientToScreen(wxPoint(at.x + view.GetCharWidth() / 2 - 1,
                                                       at.y + view.GetLineHeight() / 2)));
}

void PointAtMiddle(wxWindow* window) {
    const wxSize size = window->GetClientSize();
    MovePointer(window, window->ClientToScreen(wxPoint(size.GetWidth() / 2, size.GetHeight() / 2)));
}

void ClickAt(difftool::CTextViewWindow* window, TextPosition position, int button) {
    PointAt(window, position);
    const int before = InputReleases();
    wxUIActionSimulator simulator;
    simulator.MouseClick(button);
    AwaitReleases(before, 1);
}

void Press(int key, int modifiers) {
    // A window that closed hands the keyboard back to the one below it a moment later.
    EXPECT_TRUE(RunEventsUntil([] {
        wxWindow* focus = wxWindow::FindFocus();
        return !WindowManagerRuns() ||
               (focus != nullptr && ActiveWindow() == XWindowOf(*wxGetTopLevelParent(focus)));
    })) << "no window of the test has the keyboard";
    const int before = InputReleases();
    wxUIActionSimulator simulator;
    simulator.Char(key, modifiers);
    AwaitReleases(before, 1 + ModifierCount(modifiers));
}

void Type(const char* text) {
    const int before = InputReleases();
    wxUIActionSimulator simulator;
    simulator.Text(text);
    // One release for each byte, which is why the text must be ASCII: a two-byte character would
    // raise the count above the keys pressed.
    AwaitReleases(before, static_cast<int>(std::strlen(text)));
}

}  // namespace qst::test
