#include "client/foundation/ui/WindowPlacement.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace qst {

void RestorePlacement(wxTopLevelWindow& window, const wxRect& stored) {
    int index =
        wxDisplay::GetFromPoint(wxPoint(stored.x + stored.width / 2, stored.y + stored.height / 2));
    if (index == wxNOT_FOUND) {
        index =
            wxDisplay::GetFromWindow(window.GetParent() != nullptr ? window.GetParent() : &window);
    }
    const wxRect screen = wxDisplay(static_cast<unsigned>(std::max(index, 0))).GetClientArea();
    wxSize size = stored.GetSize();
    size.DecTo(screen.GetSize());
    size.IncTo(window.GetBestSize());
    size.IncTo(window.GetMinSize());
    const wxPoint place(
        std::clamp(stored.x, screen.x, std::max(screen.x, screen.GetRight() + 1 - size.x)),
        std::clamp(stored.y, screen.y, std::max(screen.y, screen.GetBottom() + 1 - size.y)));
    window.SetSize(wxRect(place, size));
}

void ReadyFirstShowing(wxTopLevelWindow& window) {
    // Laid out first: realizing gives the controls their sizes as they are then.
    window.Layout();
    if (GtkWidget* widget = window.GetHandle(); widget != nullptr) {
        gtk_widget_realize(widget);
    }
}

bool WindowManagerMaximises() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
        return gdk_x11_screen_supports_net_wm_hint(
                   gdk_display_get_default_screen(display),
                   gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")) != 0;
    }
#endif
    return true;
}

namespace {

// Maximised by the window manager, and the window's size as wx knows it is the screen's.
bool Maximised(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    GdkWindow* shown = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (shown == nullptr || (gdk_window_get_state(shown) & GDK_WINDOW_STATE_MAXIMIZED) == 0) {
        return false;
    }
    const int index = wxDisplay::GetFromWindow(&window);
    const wxRect screen = wxDisplay(static_cast<unsigned>(std::max(index, 0))).GetClientArea();
    return window.GetSize().GetWidth() >= screen.GetWidth() * 9 / 10;
}

}  // namespace

void WaitUntilMaximised(wxTopLevelWindow& window) {
    if (!window.IsShown() || !WindowManagerMaximises()) {
        return;
    }
    wxEventLoopBase* running = wxEventLoopBase::GetActive();
    std::unique_ptr<wxGUIEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> activator;
    if (running == nullptr) {
        own = std::make_unique<wxGUIEventLoop>();
        activator = std::make_unique<wxEventLoopActivator>(own.get());
        running = own.get();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!Maximised(window) && std::chrono::steady_clock::now() < end) {
        running->DispatchTimeout(20);
    }
    // The size events the window manager's answer led to.
    while (running->Pending()) {
        running->Dispatch();
    }
    if (wxTheApp != nullptr) {
        wxTheApp->ProcessPendingEvents();
    }
}

}  // namespace qst
