#include "plugin/common/ui/HostWindowPlacement.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "plugin/common/DialogSupport.h"

namespace qst {
namespace {

// How far from the middle of its screen's work area a window may stand and still count as
// centred on the screen (the rounding of odd sizes).
constexpr int kCentreSlack = 2;

bool StandsInScreenMiddle(const wxTopLevelWindow& window) {
    const int index = wxDisplay::GetFromWindow(&window);
    const wxRect area =
        wxDisplay(index != wxNOT_FOUND ? static_cast<unsigned>(index) : 0U).GetClientArea();
    const wxRect rect = window.GetRect();
    const wxPoint middle(area.x + area.width / 2, area.y + area.height / 2);
    const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
    return std::abs(middle.x - centre.x) <= kCentreSlack &&
           std::abs(middle.y - centre.y) <= kCentreSlack;
}

// The 32-bit items of a window's property of that type (at most limit); none when it has none.
std::vector<unsigned long> Property32(Display* display, Window window, const char* name, Atom type,
                                      long limit) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, limit, False,
                           type, &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr && actualType == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* list = reinterpret_cast<const unsigned long*>(data);
        items.assign(list, list + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

// A list of windows the root window holds (the window manager's); empty when it holds none.
std::vector<Window> RootWindowList(Display* display, const char* name) {
    const std::vector<unsigned long> items =
        Property32(display, DefaultRootWindow(display), name, XA_WINDOW, 65536);
    return {items.begin(), items.end()};
}

// The root window's children from the bottom up: the top-level windows, where no window
// manager keeps a list.
std::vector<Window> RootChildren(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0 &&
        children != nullptr) {
        windows.assign(children, children + count);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return windows;
}

long ProcessOf(Display* display, Window window) {
    const std::vector<unsigned long> pid =
        Property32(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    return pid.size() == 1 ? static_cast<long>(pid.front()) : -1;
}

// The X windows of the toolkit's own top-level windows: ours, never the host's.
std::set<Window> OwnWindows() {
    std::set<Window> own;
    for (wxWindow* window : wxTopLevelWindows) {
        GtkWidget* widget = window->GetHandle();
        GdkWindow* gdkWindow = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
        if (gdkWindow != nullptr && GDK_IS_X11_WINDOW(gdkWindow)) {
            own.insert(GDK_WINDOW_XID(gdkWindow));
        }
    }
    return own;
}

// The host's window the user works in, for a host whose calls name none (the web tool's):
// of this process's windows on the screen that are not the toolkit's, the active one, else
// the one stacked highest. 0 when the host shows none.
Window FindHostWindow(Display* display) {
    const std::set<Window> own = OwnWindows();
    std::vector<Window> stacking = RootWindowList(display, "_NET_CLIENT_LIST_STACKING");
    if (stacking.empty()) {
        stacking = RootChildren(display);
    }
    std::vector<Window> candidates = RootWindowList(display, "_NET_ACTIVE_WINDOW");
    candidates.insert(candidates.end(), stacking.rbegin(), stacking.rend());
    for (const Window window : candidates) {
        XWindowAttributes attributes{};
        if (window != 0 && own.count(window) == 0 && ProcessOf(display, window) == getpid() &&
            XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.override_redirect == False) {
            return window;
        }
    }
    return 0;
}

// The host's window as GDK knows it (a reference), or null: the one the host named, else the
// one the user works in. Inside an X error trap: a host's handle is never trusted.
GdkWindow* HostGdkWindow(GdkDisplay* display) {
    const auto named = reinterpret_cast<std::uintptr_t>(NotedHostWindow());
    GdkWindow* host =
        named != 0 ? gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(named))
                   : nullptr;
    if (host == nullptr) {
        const Window found = FindHostWindow(gdk_x11_display_get_xdisplay(display));
        host = found != 0 ? gdk_x11_window_foreign_new_for_display(display, found) : nullptr;
    }
    return host;
}

// Every time the window shows, it comes to the front with the keys: the user asked for it
// through the host, maybe while another program's window (one the plug-in started) was in
// front, and a modal one keeps the host's call waiting until it is answered. The window
// manager would otherwise open a window whose owner is not the active one behind the active
// window.
gboolean BringToFront(GtkWidget* widget, GdkEvent* /*event*/, gpointer /*unused*/) {
    GdkWindow* own = gtk_widget_get_window(widget);
    if (own != nullptr && GDK_IS_X11_WINDOW(own)) {
        gtk_window_present_with_time(GTK_WINDOW(widget), gdk_x11_get_server_time(own));
    }
    return FALSE;
}

// The window, realized and not shown yet, over the host's window.
void PlaceOverHost(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (widget == nullptr || !GTK_IS_WINDOW(widget) ||
        gtk_window_get_transient_for(GTK_WINDOW(widget)) != nullptr) {
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* own = gtk_widget_get_window(widget);
    if (own == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    g_signal_connect(widget, "map-event", G_CALLBACK(BringToFront), nullptr);
    gdk_x11_display_error_trap_push(display);
    GdkWindow* hostWindow = HostGdkWindow(display);
    if (hostWindow != nullptr) {
        gdk_window_set_transient_for(own, hostWindow);
        if (StandsInScreenMiddle(window)) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(hostWindow, &frame);
            const wxSize size = window.GetSize();
            const int index = wxDisplay::GetFromPoint(
                wxPoint(frame.x + frame.width / 2, frame.y + frame.height / 2));
            const wxRect area =
                wxDisplay(index != wxNOT_FOUND ? static_cast<unsigned>(index) : 0U).GetClientArea();
            // Wholly on the screen, whatever part of the host's window is off it.
            const int x = std::clamp(frame.x + (frame.width - size.x) / 2, area.x,
                                     std::max(area.x, area.GetRight() + 1 - size.x));
            const int y = std::clamp(frame.y + (frame.height - size.y) / 2, area.y,
                                     std::max(area.y, area.GetBottom() + 1 - size.y));
            window.Move(x, y);
        }
        g_object_unref(hostWindow);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
}

// Sees each top-level window of ours as it is realized, before it shows.
class CHostWindowPlacement final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_CREATE) {
            auto* window = wxDynamicCast(event.GetEventObject(), wxTopLevelWindow);
            if (window != nullptr && window->GetParent() == nullptr) {
                PlaceOverHost(*window);
            }
        }
        return Event_Skip;
    }
};

CHostWindowPlacement* g_placement = nullptr;

}  // namespace

void PlaceWindowsOverHost() {
    if (g_placement == nullptr) {
        g_placement = new CHostWindowPlacement();
        wxEvtHandler::AddFilter(g_placement);
    }
}

void StopPlacingWindowsOverHost() {
    if (g_placement != nullptr) {
        wxEvtHandler::RemoveFilter(g_placement);
        delete g_placement;
        g_placement = nullptr;
    }
}

}  // namespace qst
