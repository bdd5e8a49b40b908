/*
 * Asks the X11 window manager whether it supports the vertical maximising hint; a display of
 * another kind, or none at all, counts as one that maximises.
 */
#include "difftool/app/WindowManager.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace qst::difftool {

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

}  // namespace qst::difftool
