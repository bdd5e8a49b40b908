#pragma once

// What the window tests share: a display (the one in DISPLAY, else a private Xvfb started
// for the process), the toolkit started once per test process, event handling for a while,
// modal dialogs answered by a hook, pictures of windows saved as PNG files, and top-level
// windows of other programs found by title.

#include <wx/dialog.h>
#include <wx/modalhook.h>

class wxListCtrl;

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace qst::test {

// Handles events for the time given (at least one pass).
void RunEventsFor(std::chrono::milliseconds time);
// Handles events until the condition holds or the time is up; whether it held.
bool RunEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds time);

// Answers every modal dialog with the function's return value, instead of showing it;
// the function may set the dialog's controls first. Records the dialogs' titles.
class CModalAnswerer final : public wxModalDialogHook {
public:
    explicit CModalAnswerer(std::function<int(wxDialog&)> answer);
    ~CModalAnswerer() override;

    std::vector<std::string> titles;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog&)> m_answer;
};

// Draws the window's widget into an image and writes it as a PNG; false when it cannot.
bool SaveWindowPicture(wxWindow* window, const std::string& path);

struct PictureFacts {
    int width = 0;
    int height = 0;
    int distinctColours = 0;
};
// Reads a PNG back; zero sizes when it cannot be read.
PictureFacts ReadPictureFacts(const std::string& path);
// Saves the window's picture to path and expects it to look like a window: a sensible size,
// and more than a blank fill. name tells a failure apart.
void ExpectWindowPicture(wxWindow* window, const std::string& path, const std::string& name);

// The texts of one column of a report list, top to bottom.
std::vector<std::string> ListColumnTexts(const wxListCtrl& list, int column);

// A button pressed as a click presses it: its button event, handled at once.
void PressButton(wxWindow* button);

// The labels of every static text in the window and below it, each followed by separator.
std::string StaticTextsOf(wxWindow& window, const std::string& separator);

// The X display's shown windows whose title is the given text and that belong to the
// process (its _NET_WM_PID), so tests running side by side on one display never take each
// other's windows.
std::vector<unsigned long> FindWindowsByTitle(const std::string& title, long pid);
// Asks a window to close as a window manager would (WM_DELETE_WINDOW).
bool RequestWindowClose(unsigned long window);
// The window's size on screen.
bool GetWindowSize(unsigned long window, int& width, int& height);
// The window's place and size on the screen.
bool GetWindowScreenRect(unsigned long window, int& x, int& y, int& width, int& height);
// Whether any program shows a pop-up menu on the display (the toolkit's menu window:
// override-redirect, typed as a pop-up menu).
bool PopupMenuShown();

}  // namespace qst::test
