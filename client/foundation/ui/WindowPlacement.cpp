#include "client/foundation/ui/WindowPlacement.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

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
    KeepSizeOnceFramed(window);
}

namespace {

// The window's frame as the window manager drew it, once it has framed the shown window.
std::optional<wxRect> FrameOnScreen(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    GdkWindow* shown = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (shown == nullptr || !gdk_window_is_viewable(shown)) {
        return std::nullopt;
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(shown, &frame);
    if (frame.width <= gdk_window_get_width(shown) &&
        frame.height <= gdk_window_get_height(shown)) {
        return std::nullopt;
    }
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

// Whether the window manager has framed the window and wx counts the frame in its size.
bool FramedAsWxKnows(wxTopLevelWindow& window) {
    const std::optional<wxRect> frame = FrameOnScreen(window);
    return frame && window.GetSize() == frame->GetSize();
}

}  // namespace

void KeepSizeOnceFramed(wxTopLevelWindow& window) {
    if (!WindowManagerMaximises()) {
        return;
    }
    struct Kept {
        wxSize size;
        wxSize client;
        bool done = false;
    };
    auto kept = std::make_shared<Kept>(Kept{window.GetSize(), window.GetClientSize()});
    window.Bind(wxEVT_SIZE, [&window, kept](wxSizeEvent& event) {
        event.Skip();
        if (kept->done) {
            return;
        }
        // Sized anew by the program or the user (maximised too): that size stays.
        if (window.GetClientSize() != kept->client) {
            kept->done = true;
            return;
        }
        if (FramedAsWxKnows(window)) {
            kept->done = true;
            // After the toolkit's sizing that sent this event, which would undo it otherwise.
            window.CallAfter([&window, kept] {
                if (window.GetClientSize() == kept->client && window.GetSize() != kept->size) {
                    window.SetSize(kept->size);
                }
            });
        }
    });
}

void ReadyFirstShowing(wxTopLevelWindow& window) {
    // Laid out first: realizing gives the controls their sizes as they are then.
    window.Layout();
    if (GtkWidget* widget = window.GetHandle(); widget != nullptr) {
        gtk_widget_realize(widget);
    }
}

void FitAfterFirstShowing(wxTopLevelWindow& window) {
    wxSizer* sizer = window.GetSizer();
    if (sizer == nullptr) {
        return;
    }
    // What wx does for a window it realizes as it shows it: the controls GTK styled anew are
    // measured again.
    window.GTKSizeRevalidate();
    const wxSize needed = sizer->ComputeFittingClientSize(&window);
    wxSize client = window.GetClientSize();
    if (client.x >= needed.x && client.y >= needed.y) {
        return;
    }
    client.IncTo(needed);
    // A least size fitted to the controls before grows with them.
    const wxSize least = window.GetMinClientSize();
    if (least.x > 0 && least.y > 0 && (least.x < needed.x || least.y < needed.y)) {
        window.SetMinClientSize(wxSize(std::max(least.x, needed.x), std::max(least.y, needed.y)));
    }
    window.SetClientSize(client);
    window.Layout();
}

namespace {

// Whether wx knows the window where the window manager has put it, framed: wx learns the place
// and the frame from the toolkit's events, which may still be on their way.
bool KnownAsPlaced(wxWindow& window) {
    const std::optional<wxRect> frame = FrameOnScreen(window);
    return frame && window.GetRect() == *frame;
}

bool CentredOver(const wxRect& inner, const wxRect& outer) {
    constexpr int kTolerance = 2;
    return std::abs((inner.x + inner.width / 2) - (outer.x + outer.width / 2)) <= kTolerance &&
           std::abs((inner.y + inner.height / 2) - (outer.y + outer.height / 2)) <= kTolerance;
}

// Follows an owner's placement for one dialog, and ends itself once wx knows the owner placed,
// the dialog hides, is moved away or goes.
class COwnerPlacementFollower final : public wxEvtHandler {
public:
    COwnerPlacementFollower(wxTopLevelWindow& dialog, wxWindow& owner)
        : m_dialog(&dialog), m_owner(&owner), m_place(dialog.GetPosition()) {
        m_owner->Bind(wxEVT_MOVE, &COwnerPlacementFollower::OnOwnerMoved, this);
        m_owner->Bind(wxEVT_SIZE, &COwnerPlacementFollower::OnOwnerSized, this);
        m_dialog->Bind(wxEVT_SHOW, &COwnerPlacementFollower::OnDialogShown, this);
        m_dialog->Bind(wxEVT_DESTROY, &COwnerPlacementFollower::OnDialogGone, this);
        m_owner->Bind(wxEVT_DESTROY, &COwnerPlacementFollower::OnOwnerGone, this);
    }

private:
    void OnOwnerMoved(wxMoveEvent& event) {
        event.Skip();
        Follow();
    }
    void OnOwnerSized(wxSizeEvent& event) {
        event.Skip();
        Follow();
    }
    void OnDialogShown(wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) {
            End();
        }
    }
    void OnDialogGone(wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == m_dialog) {
            End();
        }
    }
    void OnOwnerGone(wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == m_owner) {
            End();
        }
    }

    void Follow() {
        if (m_dialog == nullptr) {
            return;
        }
        // Moved since it was put there: the user's place, or the window manager's.
        if (m_dialog->GetPosition() != m_place) {
            End();
            return;
        }
        m_dialog->CentreOnParent();
        m_place = m_dialog->GetPosition();
        if (KnownAsPlaced(*m_owner)) {
            End();
        }
    }

    void End() {
        if (m_dialog == nullptr) {
            return;
        }
        m_owner->Unbind(wxEVT_MOVE, &COwnerPlacementFollower::OnOwnerMoved, this);
        m_owner->Unbind(wxEVT_SIZE, &COwnerPlacementFollower::OnOwnerSized, this);
        m_owner->Unbind(wxEVT_DESTROY, &COwnerPlacementFollower::OnOwnerGone, this);
        m_dialog->Unbind(wxEVT_SHOW, &COwnerPlacementFollower::OnDialogShown, this);
        m_dialog->Unbind(wxEVT_DESTROY, &COwnerPlacementFollower::OnDialogGone, this);
        m_dialog = nullptr;
        // Not inside one of its own handlers.
        wxTheApp->ScheduleForDestruction(this);
    }

    wxTopLevelWindow* m_dialog;
    wxWindow* m_owner;
    wxPoint m_place;
};

}  // namespace

void CentreUntilOwnerPlaced(wxTopLevelWindow& dialog) {
    wxWindow* parent = dialog.GetParent();
    wxWindow* owner = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;
    if (owner == nullptr || owner == &dialog || !owner->IsShown() || !WindowManagerMaximises() ||
        KnownAsPlaced(*owner) || !CentredOver(dialog.GetRect(), owner->GetRect())) {
        return;
    }
    new COwnerPlacementFollower(dialog, *owner);
}

namespace {

// Reads a top-level window's place on the screen again for wx: GDK reads it when it handles a
// real ConfigureNotify, and one handled before the window manager placed a new window reads
// where the window was created (the screen's corner). A window manager that then moves only its
// own frame sends the window nothing more, so wx would keep that corner for good: dialogs
// centred over the window, and a place saved when it closes, would go wrong. A window is mapped
// after the window manager has placed it.
gboolean ReadPlaceAgain(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    GtkWidget* widget = count > 0 && G_VALUE_HOLDS(&values[0], GTK_TYPE_WIDGET)
                            ? GTK_WIDGET(g_value_get_object(&values[0]))
                            : nullptr;
    GdkWindow* shown =
        widget != nullptr && GTK_IS_WINDOW(widget) ? gtk_widget_get_window(widget) : nullptr;
    if (shown == nullptr || !gdk_window_is_visible(shown)) {
        return TRUE;
    }
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->GetHandle() == widget) {
            int x = 0;
            int y = 0;
            gdk_window_get_origin(shown, &x, &y);
            static_cast<wxTopLevelWindow*>(window)->GTKConfigureEvent(x, y);
            break;
        }
    }
    return TRUE;
}

gulong g_placeHook = 0;

}  // namespace

void FollowWindowPlaces() {
    if (g_placeHook == 0) {
        g_placeHook = g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0,
                                                 &ReadPlaceAgain, nullptr, nullptr);
    }
}

void StopFollowingWindowPlaces() {
    if (g_placeHook != 0) {
        g_signal_remove_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), g_placeHook);
        g_placeHook = 0;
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
