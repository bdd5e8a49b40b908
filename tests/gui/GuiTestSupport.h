#pragma once

// What the window tests share: a display (the one in DISPLAY, else a private Xvfb started
// for the process), the toolkit started once per test process, event handling for a while,
// modal dialogs answered by a hook, pictures of windows saved as PNG files, and top-level
// windows of other programs found by title.

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/modalhook.h>

class wxListCtrl;

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxWindow;

namespace qst::test {

// Fails the running test on a warning or critical message of GTK or GLib, since such a
// message means a window is built or used wrongly; a message between tests is counted for
// the process. Installed by the window tests' main before the toolkit starts.
void InstallToolkitMessageCheck();
// Reports one such message as the check does; level is a GLib log level.
void ReportToolkitMessage(const char* domain, int level, const char* message);
// How many such messages came while no test ran.
int ToolkitMessagesOutsideTests();
// While one lives, such messages are printed but fail nothing: for a test that builds a
// broken window on purpose.
class CToolkitMessagesAllowed {
public:
    CToolkitMessagesAllowed();
    ~CToolkitMessagesAllowed();
    CToolkitMessagesAllowed(const CToolkitMessagesAllowed&) = delete;
    CToolkitMessagesAllowed& operator=(const CToolkitMessagesAllowed&) = delete;
};

// The bound of every wait for a window: long enough for a loaded machine, short enough that
// a window that never comes fails the test instead of its time-out.
inline constexpr std::chrono::milliseconds kWindowWait{15000};

// Handles the events queued now and the idle work they lead to; waits for nothing.
void RunPendingEvents();
// Handles events until the condition holds or the time is up; whether it held.
bool RunEventsUntil(const std::function<bool()>& condition,
                    std::chrono::milliseconds time = kWindowWait);

// Waits until the window can be looked at as a user sees it: shown on screen, sized by GTK
// (no allocation pending), painted, and two pictures of it alike. Fails the test with what
// was still missing when the bound passes; whether it became ready.
bool WaitUntilReady(wxWindow& window, std::chrono::milliseconds bound = kWindowWait);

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

// Draws the window's widget into an image and writes it as a PNG; false when it cannot or
// when GTK has a size allocation pending for it.
bool SaveWindowPicture(wxWindow* window, const std::string& path);

struct PictureFacts {
    int width = 0;
    int height = 0;
    int distinctColours = 0;
};
// Reads a PNG back; zero sizes when it cannot be read.
PictureFacts ReadPictureFacts(const std::string& path);
// Waits until the window is ready, saves its picture to path and expects it to look like a
// window: a sensible size, and more than a blank fill. name tells a failure apart. The picture
// shows no control lit up by the pointer resting over it: the same window gives the same
// picture wherever the display's pointer lies. Under a window manager the picture waits until
// the window is the active one and its focused control has the focus (asking the window
// manager again when another window took it), so every run shows the focus alike.
void ExpectWindowPicture(wxWindow* window, const std::string& path, const std::string& name);

// When a gallery picture is taken: as the window opened, or after the test changed it (a
// toggle that shows or hides rows, another page), when it is not checked for being centred.
enum class GalleryShot { asOpened, afterChange };
// A gallery picture: the window made ready, checked by the layout check, and saved as
// <gallery>/<fileName>.png (build/gallery). A dialog with a Cancel or Close button must also
// answer Escape with a press of that button (taken before it acts: the dialog stays).
// What Escape does in a pictured dialog: it presses the dialog's Cancel or Close button; or
// it is the dialog's own (a progress window that ends only with its operation, a sheet that
// Escape confirms), shown by that dialog's own tests.
enum class GalleryEscape { pressesCancelOrClose, ownRule };
void ExpectGalleryPicture(wxWindow& window, const std::string& fileName,
                          GalleryShot shot = GalleryShot::asOpened,
                          GalleryEscape escape = GalleryEscape::pressesCancelOrClose);
// The layout check alone once the window is ready, after a control that shows or hides rows
// was toggled; name tells a failure apart.
void ExpectLayoutHoldsWhenReady(wxWindow& window, const std::string& name);
// The gallery folder, made when missing.
std::string GalleryFolder();

// A folder whose path is the same on every machine and every run, for windows whose pictures
// show the paths they work in: /var/tmp/qst-samples/<name>, emptied as the object is made.
// Test processes that want the same one take turns: it is locked while the object lives. It is
// kept, with what the test left in it, so that a folder tree showing its neighbours shows the
// same ones every run.
class CSampleFolder {
public:
    explicit CSampleFolder(const std::string& name);
    ~CSampleFolder();
    CSampleFolder(const CSampleFolder&) = delete;
    CSampleFolder& operator=(const CSampleFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes bytes to a file inside the folder, its folders made, and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;
    // Gives the folder and everything below it one modification time, so that windows showing
    // the times show the same ones every run.
    void SetTimes() const;

private:
    std::string m_path;
    int m_lock = -1;
};

// Where the shown fields (text fields and drop-down lists) below the window start on the
// screen, each x once: one x when they line up.
std::vector<int> FieldStarts(wxWindow& window);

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
// The sizes of the icons a window gives the window manager (_NET_WM_ICON); none when it
// gives none.
std::vector<std::pair<int, int>> WindowIconSizes(unsigned long window);
// Whether any program shows a pop-up menu on the display (the toolkit's menu window:
// override-redirect, typed as a pop-up menu).
bool PopupMenuShown();

// Whether a window manager manages the display's screen.
bool WindowManagerRuns();
// Shows and closes one window of each kind of frame the window manager draws (a frame, a
// dialog, a resizable dialog, ...), so the toolkit knows the frames' sizes before the tests.
// A program learns them from its first window of a kind, which wx shows late and at a guessed
// size while it waits for them; every test process would otherwise meet that first window,
// where a running program meets it once.
void LearnWindowFrames();
// Rests the display's pointer in its top-left corner, on the window manager's frame of any
// window there, so that no control lights up (wx's ribbon and toolbars draw their own hover)
// as a window happens to open under the pointer.
void RestPointerAway();
// The window the window manager has made active (_NET_ACTIVE_WINDOW); 0 when none.
unsigned long ActiveWindow();
// Makes the window active as a user does: waits a moment for the window manager to make a
// window just shown active, else clicks its title bar; whether it became active.
bool ActivateWindow(unsigned long window);
// Presses Escape into a shown dialog as a user does, through the X server once the window
// manager made it the active window and the focus is inside it; whether it could.
bool PressEscapeInto(wxDialog& dialog);
// Where the window manager stacks a top-level window it manages, counted from the bottom;
// -1 when it manages no such window (or no window manager runs).
int StackingPlace(unsigned long window);
// The widths of the window manager's frame around a top-level window; zero sizes when it
// has none.
wxSize FrameSizeOf(unsigned long window);
// The X window of a shown top-level wx window; 0 when it has none yet.
unsigned long XWindowOf(wxWindow& window);
// Where a shown box stands when it is not centred over its owner's window (the screen's
// middle given no owner): the middles of the two windows as the window manager framed them
// more than a few pixels apart. Empty when it is centred. Read from the X server.
std::string OffCentre(unsigned long box, unsigned long owner);
// The window a dialog says it belongs to (WM_TRANSIENT_FOR); 0 when none.
unsigned long OwnerOf(unsigned long window);

// The lines of a program's standard error where the toolkit warned or complained: GLib's
// default writer marks them "<domain>-WARNING **" or "<domain>-CRITICAL **".
std::vector<std::string> ToolkitMessagesIn(const std::string& err);
// A toolkit message on a started program's standard error means one of its windows was
// built or used wrongly: it fails the test as one of this process's would.
void ExpectNoToolkitMessages(const std::string& err, const std::string& program);

}  // namespace qst::test
