#include "client/foundation/ui/WindowPlacement.h"

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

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

}  // namespace qst
