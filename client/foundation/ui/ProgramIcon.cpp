/*
 * Draws the program's icon from a built-in SVG picture and puts it on top-level windows.
 * GiveWindowsProgramIcon installs one event filter that sees windows as they are created or shown,
 * then goes through the windows that already exist. Both paths leave a window alone once it has an
 * icon, so a second call changes only windows still without one.
 */
#include "client/foundation/ui/ProgramIcon.h"

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>

#include <memory>

// The desktop pictures as text (kExplorerIconSvg, kSeamwrightIconSvg), made at configure time.
#include "client/foundation/ui/ProgramIconPictures.inc"

namespace qst {
namespace {

class CProgramIconFilter final : public wxEventFilter {
public:
    explicit CProgramIconFilter(ProgramIcon icon) : m_icons(ProgramIconBundle(icon)) {}

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_CREATE || type == wxEVT_SHOW) {
            // A window is given the icon before it is mapped where the toolkit tells of it
            // that early, else as it shows.
            auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
            if (window != nullptr && window->GetIcons().IsEmpty()) {
                window->SetIcons(m_icons);
            }
        }
        // The filter only watches: Event_Skip lets the event go on to its normal handlers.
        return Event_Skip;
    }

private:
    wxIconBundle m_icons;
};

// Owns the filter for the whole program, because wxEvtHandler keeps just a raw pointer to it.
std::unique_ptr<CProgramIconFilter>& InstalledFilter() {
    static std::unique_ptr<CProgramIconFilter> filter;
    return filter;
}

}  // namespace

wxIconBundle ProgramIconBundle(ProgramIcon icon) {
    const char* picture = icon == ProgramIcon::seamwright ? kSeamwrightIconSvg : kExplorerIconSvg;
    const wxBitmapBundle drawn = wxBitmapBundle::FromSVG(picture, wxSize(64, 64));
    wxIconBundle icons;
    for (const int side : {16, 24, 32, 48, 64, 128}) {
        const wxBitmap bitmap = drawn.GetBitmap(wxSize(side, side));
        // A size that could not be drawn is left out, so the bundle can hold fewer than six icons.
        if (bitmap.IsOk()) {
            wxIcon one;
            one.CopyFromBitmap(bitmap);
            icons.AddIcon(one);
        }
    }
    return icons;
}

void GiveWindowsProgramIcon(ProgramIcon icon) {
    std::unique_ptr<CProgramIconFilter>& filter = InstalledFilter();
    // The old filter must leave wx's chain before the assignment below destroys it, or wx would
    // call a dead object.
    if (filter) {
        wxEvtHandler::RemoveFilter(filter.get());
    }
    filter = std::make_unique<CProgramIconFilter>(icon);
    wxEvtHandler::AddFilter(filter.get());
    // The windows made before now.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window);
        if (topLevel != nullptr && topLevel->GetIcons().IsEmpty()) {
            topLevel->SetIcons(ProgramIconBundle(icon));
        }
    }
}

}  // namespace qst
