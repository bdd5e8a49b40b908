#pragma once

// The base of the suite's dialogs and property sheets.

#include <wx/dialog.h>

#include "client/foundation/ui/WindowPlacement.h"

namespace qst {

// A top-level window readied for its first showing (ReadyFirstShowing) as it is first shown,
// through Show and ShowModal alike, so no dialog need remember to. Under a window manager wx
// otherwise sizes a window's first showing with the frame of the last window it saw, and
// resizable and fixed-size windows have frames of different heights: a dialog shown after one
// of the other kind was squeezed below its controls. A dialog centred on an owner shown a moment
// before stays centred as the window manager places the owner.
template <class Window>
class CReadiedWindow : public Window {
public:
    using Window::Window;

    bool Show(bool show = true) override {
        const bool first = show && !m_shownBefore;
        if (first) {
            m_shownBefore = true;
            ReadyFirstShowing(*this);
        }
        const bool changed = Window::Show(show);
        if (first) {
            FitAfterFirstShowing(*this);
            CentreUntilOwnerPlaced(*this);
        }
        return changed;
    }

private:
    bool m_shownBefore = false;
};

using CDialogBase = CReadiedWindow<wxDialog>;

}  // namespace qst
