#include "tests/gui/GuiTestSupport.h"

#include "tests/gui/LayoutCheck.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Before X11, whose macros (None, Bool) break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/ribbon/control.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qst::test {

namespace {

std::atomic<int> g_messagesOutsideTests{0};
std::atomic<int> g_messagesAllowed{0};

GLogWriterOutput WriteToolkitMessage(GLogLevelFlags level, const GLogField* fields, gsize count,
                                     gpointer) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) {
        return g_log_writer_default(level, fields, count, nullptr);
    }
    const char* domain = nullptr;
    const char* message = nullptr;
    for (gsize index = 0; index < count; ++index) {
        if (std::strcmp(fields[index].key, "GLIB_DOMAIN") == 0 && fields[index].length < 0) {
            domain = static_cast<const char*>(fields[index].value);
        } else if (std::strcmp(fields[index].key, "MESSAGE") == 0 && fields[index].length < 0) {
            message = static_cast<const char*>(fields[index].value);
        }
    }
    ReportToolkitMessage(domain, level, message);
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void InstallToolkitMessageCheck() {
    g_log_set_writer_func(&WriteToolkitMessage, nullptr, nullptr);
}

void ReportToolkitMessage(const char* domain, int level, const char* message) {
    const char* kind = (level & G_LOG_LEVEL_WARNING) != 0 ? "warning" : "critical message";
    const std::string text = std::string(domain != nullptr ? domain : "GLib") + " " + kind + ": " +
                             (message != nullptr ? message : "");
    std::fprintf(stderr, "%s\n", text.c_str());
    if (g_messagesAllowed > 0) {
        return;
    }
    if (testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
        ADD_FAILURE() << "the toolkit printed a " << text;
    } else {
        ++g_messagesOutsideTests;
    }
}

int ToolkitMessagesOutsideTests() {
    return g_messagesOutsideTests;
}

CToolkitMessagesAllowed::CToolkitMessagesAllowed() {
    ++g_messagesAllowed;
}

CToolkitMessagesAllowed::~CToolkitMessagesAllowed() {
    --g_messagesAllowed;
}

namespace {

// One pass over what is queued: the toolkit's events, wx's pending events and the idle work
// they lead to.
void HandleQueuedEvents() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    wxGUIEventLoop own;
    wxEventLoopActivator active(&own);
    while (own.Pending()) {
        own.Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    for (int more = 0; more < 100 && own.ProcessIdle(); ++more) {
    }
}

// Every reply and event of what was asked of the X server so far reaches the toolkit's queue.
void SyncWithDisplay() {
    if (GdkDisplay* display = gdk_display_get_default()) {
        gdk_display_sync(display);
    }
}

}  // namespace

void RunPendingEvents() {
    SyncWithDisplay();
    HandleQueuedEvents();
}

bool RunEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    do {
        RunPendingEvents();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return condition();
}

CModalAnswerer::CModalAnswerer(std::function<int(wxDialog&)> answer) : m_answer(std::move(answer)) {
    Register();
}

CModalAnswerer::~CModalAnswerer() {
    Unregister();
}

int CModalAnswerer::Enter(wxDialog* dialog) {
    titles.push_back(dialog->GetTitle().utf8_string());
    return m_answer(*dialog);
}

namespace {

// A window's pixels as GTK draws them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool operator==(const Picture&) const = default;
};

enum class Capture { taken, noSize, allocationPending };

// GTK refuses to draw a widget whose size allocation is pending and says so with a critical
// message, which it has no other public way to tell. While this lives, that message is read
// as the answer instead of failing the test; any other goes on to the test's check.
class CAllocationProbe {
public:
    CAllocationProbe()
        : m_handler(g_log_set_handler(
              "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
              &CAllocationProbe::Handle, this)) {}
    ~CAllocationProbe() { g_log_remove_handler("Gtk", m_handler); }
    CAllocationProbe(const CAllocationProbe&) = delete;
    CAllocationProbe& operator=(const CAllocationProbe&) = delete;

    bool pending = false;

private:
    static void Handle(const gchar* domain, GLogLevelFlags level, const gchar* message,
                       gpointer self) {
        if (message != nullptr && std::strstr(message, "alloc_needed") != nullptr) {
            static_cast<CAllocationProbe*>(self)->pending = true;
            return;
        }
        ReportToolkitMessage(domain, level, message);
    }

    guint m_handler;
};

Capture CapturePicture(wxWindow& window, Picture& picture) {
    GtkWidget* widget = window.GetHandle();
    if (widget == nullptr) {
        return Capture::noSize;
    }
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width <= 1 || height <= 1) {
        return Capture::noSize;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    // An opaque ground, so parts the widget leaves undrawn are not read as transparent.
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    bool pending = false;
    {
        CAllocationProbe probe;
        gtk_widget_draw(widget, cairo);
        pending = probe.pending;
    }
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    if (pending) {
        cairo_surface_destroy(surface);
        return Capture::allocationPending;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
        std::memcpy(picture.pixels.data() + static_cast<std::size_t>(y) * width, data + y * stride,
                    static_cast<std::size_t>(width) * 4);
    }
    cairo_surface_destroy(surface);
    return Capture::taken;
}

bool WritePng(const Picture& picture, const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture.pixels.data())),
        CAIRO_FORMAT_ARGB32, picture.width, picture.height, picture.width * 4);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

std::string NameOf(wxWindow& window) {
    wxWindow* top = wxGetTopLevelParent(&window);
    std::string name = wxString(window.GetClassInfo()->GetClassName()).utf8_string();
    if (top != nullptr && !top->GetLabel().empty()) {
        name += " in \"" + top->GetLabel().utf8_string() + "\"";
    }
    return name;
}

// What a top-level window still lacks from the window manager: its frame, and wx's knowing
// the frame's size and where the window manager put it. Empty when nothing, or when no
// window manager runs.
std::string NotYetFramed(wxWindow& top);
// Asks the window manager to make a top-level window active, as a user's choosing it in a
// task bar does (which no rule against stealing the focus refuses).
void AskToActivate(unsigned long window);

// What the window still lacks before it can be looked at; empty when nothing.
std::string NotYet(wxWindow& window) {
    if (!window.IsShownOnScreen()) {
        return "shown";
    }
    GtkWidget* widget = window.GetHandle();
    if (widget == nullptr || !gtk_widget_get_mapped(widget)) {
        return "mapped by GTK";
    }
    wxWindow* top = wxGetTopLevelParent(&window);
    GtkWidget* topWidget = top != nullptr ? top->GetHandle() : widget;
    GdkWindow* gdkWindow = gtk_widget_get_window(topWidget);
    if (gdkWindow == nullptr || !gdk_window_is_viewable(gdkWindow) ||
        (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_WITHDRAWN) != 0) {
        return "mapped by the X server";
    }
    if (top != nullptr) {
        return NotYetFramed(*top);
    }
    return {};
}

// Takes away the look a widget has while the pointer is over it. Where the display's pointer
// happens to rest, and whether the widget under it was told so before the picture, is no part
// of the window.
void ForgetHover(GtkWidget* widget, gpointer) {
    gtk_widget_unset_state_flags(widget, GTK_STATE_FLAG_PRELIGHT);
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), &ForgetHover, nullptr);
    }
}

// The same for the controls that draw their own hover (the ribbon's tabs, panels and buttons),
// told the pointer left them: GTK's state does not reach them.
void ForgetOwnHover(wxWindow& window) {
    if (dynamic_cast<wxRibbonControl*>(&window) != nullptr) {
        wxMouseEvent left(wxEVT_LEAVE_WINDOW);
        left.SetEventObject(&window);
        left.SetPosition(wxPoint(-1, -1));
        window.GetEventHandler()->ProcessEvent(left);
    }
    for (wxWindow* child : window.GetChildren()) {
        if (!child->IsTopLevel()) {
            ForgetOwnHover(*child);
        }
    }
}

// The selections of a window's text fields as the window made them. X has one selection on a
// display: a field that loses it to another program (another test sharing the display)
// unselects its text, and the picture would show the field as no user sees it on opening.
class CFieldSelections {
public:
    explicit CFieldSelections(GtkWidget* widget) {
        if (widget != nullptr) {
            Note(widget, this);
        }
    }

    // Selects again what another program's selection unselected.
    void Restore() const {
        for (const Kept& kept : m_kept) {
            int start = 0;
            int end = 0;
            gtk_editable_get_selection_bounds(GTK_EDITABLE(kept.field), &start, &end);
            if (start != kept.start || end != kept.end) {
                gtk_editable_select_region(GTK_EDITABLE(kept.field), kept.start, kept.end);
            }
        }
    }

private:
    struct Kept {
        GtkWidget* field;
        int start;
        int end;
    };

    static void Note(GtkWidget* widget, gpointer self) {
        int start = 0;
        int end = 0;
        if (GTK_IS_ENTRY(widget) &&
            gtk_editable_get_selection_bounds(GTK_EDITABLE(widget), &start, &end)) {
            static_cast<CFieldSelections*>(self)->m_kept.push_back({widget, start, end});
        }
        if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), &Note, self);
        }
    }

    std::vector<Kept> m_kept;
};

// What the window's top-level window still lacks to look as a user sees it while working in
// it: made active by the window manager, drawn by GTK as the active window, and its focused
// control told so (GTK's focus ring and wx's own lists and trees, which draw their focus and
// selection after the focus events they get). Empty when nothing, or when no window manager
// runs: the keyboard focus then follows the pointer, which the test programs sharing the
// display move, and nothing gives a window its focus as a desktop does.
std::string NotYetActive(wxWindow& window) {
    if (!WindowManagerRuns()) {
        return {};
    }
    wxWindow* top = wxGetTopLevelParent(&window);
    GtkWidget* topWidget = top != nullptr ? top->GetHandle() : nullptr;
    if (topWidget == nullptr || !GTK_IS_WINDOW(topWidget)) {
        return {};
    }
    if (ActiveWindow() != XWindowOf(*top)) {
        return "made active by the window manager";
    }
    if (!gtk_window_is_active(GTK_WINDOW(topWidget)) ||
        (gtk_widget_get_state_flags(topWidget) & GTK_STATE_FLAG_BACKDROP) != 0) {
        return "drawn as the active window";
    }
    GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(topWidget));
    wxWindow* focus = wxWindow::FindFocus();
    if ((focused != nullptr && !gtk_widget_has_focus(focused)) ||
        (focus != nullptr && wxGetTopLevelParent(focus) != top)) {
        return "given its focused control";
    }
    return {};
}

// How a picture is taken: of the window as it is, or settled as a user sees the window
// opened before them: no control lit by the pointer, the window active with its focus.
enum class Look { asItIs, settled };

// A window that the window manager left inactive this long after it was ready is made active
// as a user does; a window manager activates a window just shown, but late on a busy machine.
constexpr std::chrono::seconds kActivationGrace{2};

// Waits for the window as WaitUntilReady does and keeps its last picture.
bool WaitForPicture(wxWindow& window, std::chrono::milliseconds bound, Picture& picture,
                    Look look = Look::asItIs) {
    const auto end = std::chrono::steady_clock::now() + bound;
    Picture previous;
    bool havePrevious = false;
    std::string missing;
    // Since when the window has been ready but not active; the window manager is asked again
    // after each grace, since another program's window shown meanwhile takes the activation.
    constexpr auto kActive = std::chrono::steady_clock::time_point::max();
    auto inactiveSince = kActive;
    const CFieldSelections selections(look == Look::settled ? window.GetHandle() : nullptr);
    for (;;) {
        if (look == Look::settled && window.GetHandle() != nullptr) {
            ForgetHover(window.GetHandle(), nullptr);
            ForgetOwnHover(window);
        }
        RunPendingEvents();
        missing = NotYet(window);
        if (missing.empty() && look == Look::settled) {
            missing = NotYetActive(window);
            if (missing.empty()) {
                inactiveSince = kActive;
            } else {
                havePrevious = false;
                const auto now = std::chrono::steady_clock::now();
                if (inactiveSince == kActive) {
                    inactiveSince = now;
                } else if (now - inactiveSince >= kActivationGrace) {
                    AskToActivate(XWindowOf(*wxGetTopLevelParent(&window)));
                    inactiveSince = std::chrono::steady_clock::now();
                }
            }
        }
        if (missing.empty()) {
            // Drawn at once, before another program's selection can come in between.
            selections.Restore();
            Picture current;
            switch (CapturePicture(window, current)) {
                case Capture::noSize:
                    missing = "sized by GTK";
                    havePrevious = false;
                    break;
                case Capture::allocationPending:
                    missing = "sized by GTK (an allocation is pending)";
                    havePrevious = false;
                    break;
                case Capture::taken:
                    if (havePrevious && current == previous) {
                        picture = std::move(current);
                        return true;
                    }
                    missing = "painted the same twice";
                    previous = std::move(current);
                    havePrevious = true;
                    break;
            }
        }
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << NameOf(window) << " was not ready after " << bound.count()
                          << " ms: not yet " << missing;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

bool WaitUntilReady(wxWindow& window, std::chrono::milliseconds bound) {
    Picture picture;
    return WaitForPicture(window, bound, picture);
}

bool SaveWindowPicture(wxWindow* window, const std::string& path) {
    Picture picture;
    return CapturePicture(*window, picture) == Capture::taken && WritePng(picture, path);
}

PictureFacts ReadPictureFacts(const std::string& path) {
    PictureFacts facts;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return facts;
    }
    facts.width = cairo_image_surface_get_width(surface);
    facts.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < facts.height && colours.size() < 64; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < facts.width; ++x) {
            colours.insert(row[x]);
        }
    }
    facts.distinctColours = static_cast<int>(colours.size());
    cairo_surface_destroy(surface);
    return facts;
}

namespace {

// One connection of our own, apart from the toolkit's.
Display* OwnDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

void AskToActivate(unsigned long window) {
    Display* display = OwnDisplay();
    if (display == nullptr || window == 0) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // asked by a pager, on the user's behalf
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

std::string TitleOf(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

long PidOf(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) {
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

void Collect(Display* display, Window window, const std::string& title, long pid,
             std::vector<unsigned long>& found) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return;
    }
    for (unsigned int index = 0; index < count; ++index) {
        if (TitleOf(display, children[index]) == title && PidOf(display, children[index]) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found.push_back(children[index]);
            }
        }
        Collect(display, children[index], title, pid, found);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

}  // namespace

std::vector<unsigned long> FindWindowsByTitle(const std::string& title, long pid) {
    std::vector<unsigned long> found;
    Display* display = OwnDisplay();
    if (display != nullptr) {
        Collect(display, DefaultRootWindow(display), title, pid, found);
    }
    return found;
}

bool RequestWindowClose(unsigned long window) {
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool GetWindowSize(unsigned long window, int& width, int& height) {
    Display* display = OwnDisplay();
    XWindowAttributes attributes;
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool GetWindowScreenRect(unsigned long window, int& x, int& y, int& width, int& height) {
    Display* display = OwnDisplay();
    XWindowAttributes attributes;
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    Window child = 0;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ==
        0) {
        return false;
    }
    width = attributes.width;
    height = attributes.height;
    return true;
}

std::vector<std::pair<int, int>> WindowIconSizes(unsigned long window) {
    std::vector<std::pair<int, int>> sizes;
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return sizes;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0,
                           1L << 22, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success ||
        data == nullptr) {
        return sizes;
    }
    // Width, height and width * height pixels, one icon after another; format 32 comes back
    // as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long at = 0; format == 32 && at + 2 <= items;) {
        const unsigned long width = values[at];
        const unsigned long height = values[at + 1];
        if (width == 0 || height == 0 || at + 2 + width * height > items) {
            break;
        }
        sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
        at += 2 + width * height;
    }
    XFree(data);
    return sizes;
}

bool PopupMenuShown() {
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return false;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return false;
    }
    const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom popupMenu = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    bool shown = false;
    for (unsigned int index = 0; index < count && !shown; ++index) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[index], &attributes) == 0 ||
            attributes.map_state != IsViewable || !attributes.override_redirect) {
            continue;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[index], typeAtom, 0, 1, False, XA_ATOM, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            shown = items == 1 && *reinterpret_cast<Atom*>(data) == popupMenu;
            XFree(data);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return shown;
}

namespace {

// The window-typed list a property of the root window holds (the window manager's lists).
std::vector<Window> RootWindowList(Display* display, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, property, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            windows.assign(items, items + count);
        }
        XFree(data);
    }
    return windows;
}

// The window manager's frame around the window: left, right, top and bottom widths.
bool FrameExtents(Display* display, Window window, long extents[4]) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 4) {
            std::memcpy(extents, data, 4 * sizeof(long));
            found = true;
        }
        XFree(data);
    }
    return found;
}

}  // namespace

bool WindowManagerRuns() {
    Display* display = OwnDisplay();
    return display != nullptr && !RootWindowList(display, "_NET_SUPPORTING_WM_CHECK").empty();
}

void RestPointerAway() {
    Display* display = OwnDisplay();
    // Without a window manager a window may lie at the corner itself.
    if (display == nullptr || !WindowManagerRuns()) {
        return;
    }
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 0, 0);
    XFlush(display);
}

namespace {

std::string NotYetFramed(wxWindow& top) {
    Display* display = OwnDisplay();
    const unsigned long window = XWindowOf(top);
    if (display == nullptr || window == 0 || !WindowManagerRuns()) {
        return {};
    }
    long extents[4] = {};
    if (!FrameExtents(display, window, extents)) {
        return "framed by the window manager";
    }
    // A window manager tells a window its frame before it takes the window in; until it
    // lists the window, where the window stands among the others cannot be read.
    const std::vector<Window> stacking = RootWindowList(display, "_NET_CLIENT_LIST_STACKING");
    if (std::find(stacking.begin(), stacking.end(), window) == stacking.end()) {
        return "listed by the window manager";
    }
    GtkAllocation inside{};
    gtk_widget_get_allocation(top.GetHandle(), &inside);
    const wxSize size = top.GetSize();
    if (size.x != inside.width + extents[0] + extents[1] ||
        size.y != inside.height + extents[2] + extents[3]) {
        return "sized with its frame";
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ==
        0) {
        return "placed by the window manager";
    }
    const wxPoint framed(x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]));
    if (top.GetPosition() != framed) {
        return "placed by the window manager (wx has it at " + std::to_string(top.GetPosition().x) +
               "," + std::to_string(top.GetPosition().y) + ", the display at " +
               std::to_string(framed.x) + "," + std::to_string(framed.y) + ")";
    }
    return {};
}

}  // namespace

void LearnWindowFrames() {
    if (!WindowManagerRuns()) {
        return;
    }
    // One window at a time, each framed before the next is shown: wx keeps one frame size for
    // all windows that look alike, and windows shown together now and then left it wrong, so
    // that the next such window was squeezed at its first showing (and GTK warned). A
    // resizable window comes last: its frame is the larger, so a window of fixed size shown
    // after it may grow by the difference, but none shrinks below its controls.
    const auto learn = [](wxTopLevelWindow* window) {
        window->Show();
        if (!RunEventsUntil(
                [window] { return window->IsShownOnScreen() && NotYetFramed(*window).empty(); })) {
            std::fprintf(stderr, "The window manager did not frame a first window.\n");
        }
        window->Destroy();
        RunPendingEvents();
    };
    for (const long style :
         {wxDEFAULT_FRAME_STYLE, wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX),
          wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW}) {
        learn(new wxFrame(nullptr, wxID_ANY, "Frame", wxDefaultPosition, wxSize(120, 90), style));
    }
    // The styles of the suite's dialogs, each framed its own way.
    for (const long style :
         {wxDEFAULT_DIALOG_STYLE, wxCAPTION | wxSYSTEM_MENU,
          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX,
          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX,
          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX,
          wxCAPTION | wxRESIZE_BORDER,
          wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxRESIZE_BORDER | wxCLOSE_BOX,
          wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER}) {
        learn(new wxDialog(nullptr, wxID_ANY, "Dialog", wxDefaultPosition, wxSize(120, 90), style));
    }
}

unsigned long ActiveWindow() {
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return 0;
    }
    const std::vector<Window> active = RootWindowList(display, "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

bool PressEscapeInto(wxDialog& dialog) {
    if (!ActivateWindow(XWindowOf(dialog))) {
        return false;
    }
    const bool focused = RunEventsUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus != nullptr && wxGetTopLevelParent(focus) == &dialog;
    });
    if (focused) {
        wxUIActionSimulator().Char(WXK_ESCAPE);
    }
    return focused;
}

bool ActivateWindow(unsigned long window) {
    if (!WindowManagerRuns()) {
        // Without one the keys go to the window under the pointer.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        if (!GetWindowScreenRect(window, x, y, width, height)) {
            return false;
        }
        const wxPoint middle(x + width / 2, y + height / 2);
        wxUIActionSimulator simulator;
        simulator.MouseMove(middle);
        return RunEventsUntil([&] { return wxGetMousePosition() == middle; });
    }
    // A window just shown is made active by the window manager itself, a moment later.
    if (RunEventsUntil([window] { return ActiveWindow() == window; }, std::chrono::seconds(2))) {
        return true;
    }
    Display* display = OwnDisplay();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    long extents[4] = {};
    if (display == nullptr || !GetWindowScreenRect(window, x, y, width, height) ||
        !FrameExtents(display, window, extents) || extents[2] <= 0) {
        return false;
    }
    // The middle of the title bar, where a click raises and focuses the window and nothing
    // inside it is touched.
    const wxPoint title(x + width / 2, y - static_cast<int>(extents[2]) / 2);
    wxUIActionSimulator simulator;
    simulator.MouseMove(title);
    RunEventsUntil([&] { return wxGetMousePosition() == title; });
    simulator.MouseClick();
    return RunEventsUntil([window] { return ActiveWindow() == window; });
}

int StackingPlace(unsigned long window) {
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return -1;
    }
    // Bottom to top.
    const std::vector<Window> stacking = RootWindowList(display, "_NET_CLIENT_LIST_STACKING");
    const auto at = std::find(stacking.begin(), stacking.end(), window);
    return at != stacking.end() ? static_cast<int>(at - stacking.begin()) : -1;
}

wxSize FrameSizeOf(unsigned long window) {
    Display* display = OwnDisplay();
    long extents[4] = {};
    if (display == nullptr || window == 0 || !FrameExtents(display, window, extents)) {
        return {0, 0};
    }
    return {static_cast<int>(extents[0] + extents[1]), static_cast<int>(extents[2] + extents[3])};
}

unsigned long XWindowOf(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    GdkWindow* gdkWindow = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow)) {
        return 0;
    }
    return gdk_x11_window_get_xid(gdkWindow);
}

std::string OffCentre(unsigned long box, unsigned long owner) {
    Display* display = OwnDisplay();
    if (display == nullptr) {
        return "no display";
    }
    // A window's frame as the window manager drew it; the window alone without one.
    const auto framed = [display](unsigned long window, wxRect& rect) {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        if (!GetWindowScreenRect(window, x, y, width, height)) {
            return false;
        }
        long extents[4] = {};
        FrameExtents(display, window, extents);
        rect = wxRect(x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
                      width + static_cast<int>(extents[0] + extents[1]),
                      height + static_cast<int>(extents[2] + extents[3]));
        return true;
    };
    wxRect shown;
    if (!framed(box, shown)) {
        return "the box is not shown";
    }
    wxRect around(0, 0, DisplayWidth(display, DefaultScreen(display)),
                  DisplayHeight(display, DefaultScreen(display)));
    if (owner != 0 && !framed(owner, around)) {
        return "its window is not shown";
    }
    constexpr int kTolerance = 3;
    const wxPoint middle(shown.x + shown.width / 2, shown.y + shown.height / 2);
    const wxPoint wanted(around.x + around.width / 2, around.y + around.height / 2);
    if (std::abs(middle.x - wanted.x) <= kTolerance &&
        std::abs(middle.y - wanted.y) <= kTolerance) {
        return {};
    }
    std::ostringstream where;
    where << "at " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height
          << ", its middle " << middle.x << "," << middle.y << " for " << wanted.x << ","
          << wanted.y << " (" << (owner != 0 ? "its window" : "the screen") << " at " << around.x
          << "," << around.y << " " << around.width << "x" << around.height << ")";
    return where.str();
}

unsigned long OwnerOf(unsigned long window) {
    Display* display = OwnDisplay();
    Window owner = 0;
    if (display == nullptr || XGetTransientForHint(display, window, &owner) == 0) {
        return 0;
    }
    return owner;
}

std::vector<std::string> ToolkitMessagesIn(const std::string& err) {
    std::vector<std::string> messages;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("-WARNING **") != std::string::npos ||
            line.find("-CRITICAL **") != std::string::npos) {
            messages.push_back(line);
        }
    }
    return messages;
}

void ExpectNoToolkitMessages(const std::string& err, const std::string& program) {
    for (const std::string& message : ToolkitMessagesIn(err)) {
        ADD_FAILURE() << program << "'s toolkit printed: " << message;
    }
}

namespace {

void ExpectPictureFacts(const PictureFacts& facts, const std::string& name) {
    EXPECT_GE(facts.width, 40) << name;
    EXPECT_GE(facts.height, 30) << name;
    EXPECT_LE(facts.width, 4000) << name;
    EXPECT_LE(facts.height, 4000) << name;
    EXPECT_GE(facts.distinctColours, 3) << name << " looks blank";
}

void SaveReadyPicture(wxWindow& window, const std::string& path, const std::string& name) {
    Picture picture;
    ASSERT_TRUE(WaitForPicture(window, kWindowWait, picture, Look::settled)) << name;
    ASSERT_TRUE(WritePng(picture, path)) << name << ": cannot write " << path;
    ExpectPictureFacts(ReadPictureFacts(path), name);
}

}  // namespace

void ExpectWindowPicture(wxWindow* window, const std::string& path, const std::string& name) {
    SaveReadyPicture(*window, path, name);
}

std::string GalleryFolder() {
    std::filesystem::create_directories(QST_GALLERY_DIR);
    return QST_GALLERY_DIR;
}

namespace {

// Not under /tmp, whose folders come and go as tests run: a folder tree from "/" down to a
// sample shows the same rows above it every run.
constexpr char kSampleRoot[] = "/var/tmp/qst-samples";

void RemoveAll(const std::string& path) {
    std::error_code ignored;
    // A test may leave read-only files and folders behind.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

CSampleFolder::CSampleFolder(const std::string& name)
    : m_path(std::string(kSampleRoot) + "/" + name) {
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    const std::string lock = m_path + ".lock";
    m_lock = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock < 0 || flock(m_lock, LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + lock + ": " + std::strerror(errno));
    }
    RemoveAll(m_path);
    std::filesystem::create_directories(m_path);
}

CSampleFolder::~CSampleFolder() {
    close(m_lock);  // and with it the lock
}

std::string CSampleFolder::WriteFile(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = m_path + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

void CSampleFolder::SetTimes() const {
    // 2026-02-01 10:00:00 UTC.
    const struct timespec when = {1769940000, 0};
    const struct timespec times[2] = {when, when};
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    utimensat(AT_FDCWD, m_path.c_str(), times, 0);
}

void ExpectLayoutHoldsWhenReady(wxWindow& window, const std::string& name) {
    if (!WaitUntilReady(window)) {
        ADD_FAILURE() << name << ": no layout check of a window that is not ready";
        return;
    }
    for (const std::string& fault : FindLayoutFaults(window, LayoutMoment::afterChange)) {
        ADD_FAILURE() << name << ": " << fault;
    }
}

namespace {

// The dialog's Cancel or Close button, whatever its id; null when it shows none.
wxButton* CancelOrCloseButtonOf(wxWindow& window) {
    for (wxWindow* child : window.GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) {
            continue;
        }
        if (auto* button = dynamic_cast<wxButton*>(child)) {
            const wxString label = button->GetLabelText();
            if (label == "Cancel" || label == "Close") {
                return button;
            }
        }
        if (wxButton* inner = CancelOrCloseButtonOf(*child)) {
            return inner;
        }
    }
    return nullptr;
}

// Takes the clicks of one button before anything acts on them.
class CClickTaker final : public wxEventFilter {
public:
    explicit CClickTaker(wxButton& button) : m_button(button) { wxEvtHandler::AddFilter(this); }
    ~CClickTaker() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_BUTTON && event.GetEventObject() == &m_button) {
            ++clicks;
            return Event_Processed;
        }
        return Event_Skip;
    }
    int clicks = 0;

private:
    wxButton& m_button;
};

// Escape does in a dialog what its Cancel or Close button does, in any state: it presses it.
void ExpectEscapePressesCancelOrClose(wxDialog& dialog, const std::string& name) {
    wxButton* button = CancelOrCloseButtonOf(dialog);
    if (button == nullptr || !button->IsEnabled()) {
        return;
    }
    CClickTaker taker(*button);
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(taker.clicks, 1) << name << ": Escape does not press \""
                               << button->GetLabelText().utf8_string() << "\"";
}

}  // namespace

void ExpectGalleryPicture(wxWindow& window, const std::string& fileName, GalleryShot shot,
                          GalleryEscape escape) {
    // A focus frame still fading in would make the picture differ from run to run: the window
    // is drawn without the toolkit's animations while it is pictured.
    GtkSettings* settings = gtk_settings_get_default();
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    SaveReadyPicture(window, GalleryFolder() + "/" + fileName + ".png", fileName);
    g_object_set(settings, "gtk-enable-animations", animations, nullptr);
    const LayoutMoment moment =
        shot == GalleryShot::asOpened ? LayoutMoment::opening : LayoutMoment::afterChange;
    for (const std::string& fault : FindLayoutFaults(window, moment)) {
        ADD_FAILURE() << fileName << ": " << fault;
    }
    if (auto* dialog = dynamic_cast<wxDialog*>(&window);
        dialog != nullptr && escape == GalleryEscape::pressesCancelOrClose) {
        ExpectEscapePressesCancelOrClose(*dialog, fileName);
    }
}

std::vector<int> FieldStarts(wxWindow& window) {
    std::set<int> starts;
    std::function<void(wxWindow&)> collect = [&](wxWindow& parent) {
        for (wxWindow* child : parent.GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown()) {
                continue;
            }
            if (dynamic_cast<wxTextCtrl*>(child) != nullptr ||
                dynamic_cast<wxChoice*>(child) != nullptr) {
                starts.insert(child->GetScreenPosition().x);
            } else {
                collect(*child);
            }
        }
    };
    collect(window);
    return {starts.begin(), starts.end()};
}

std::vector<std::string> ListColumnTexts(const wxListCtrl& list, int column) {
    std::vector<std::string> texts;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        texts.push_back(list.GetItemText(row, column).utf8_string());
    }
    return texts;
}

void PressButton(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

std::string StaticTextsOf(wxWindow& window, const std::string& separator) {
    std::string texts;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            texts += label->GetLabel().utf8_string() + separator;
        }
        texts += StaticTextsOf(*child, separator);
    }
    return texts;
}

}  // namespace qst::test
