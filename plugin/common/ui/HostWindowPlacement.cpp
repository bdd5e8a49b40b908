#include "plugin/common/ui/HostWindowPlacement.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

// The window, realized and not shown yet, over the host's window.
void PlaceOverHost(wxTopLevelWindow& window) {
    const auto host = reinterpret_cast<std::uintptr_t>(NotedHostWindow());
    GtkWidget* widget = window.GetHandle();
    if (host == 0 || widget == nullptr || !GTK_IS_WINDOW(widget) ||
        gtk_window_get_transient_for(GTK_WINDOW(widget)) != nullptr) {
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* own = gtk_widget_get_window(widget);
    if (own == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    // The host's handle is never trusted: a window that is gone is an X error, caught here.
    gdk_x11_display_error_trap_push(display);
    GdkWindow* hostWindow = gdk_x11_window_foreign_new_for_display(display, host);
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
