#pragma once

// The window of the location strip: paints the shapes its rules describe into a bitmap kept
// until the next resize, and passes clicks on.

#include <wx/bitmap.h>
#include <wx/window.h>

#include "difftool/app/rules/LocationView.h"

namespace qst::difftool {

class CLocationViewWindow final : public wxWindow {
public:
    CLocationViewWindow(wxWindow* parent, wxWindowID id);
    CLocationView& View() { return m_view; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    CLocationView m_view;
    wxBitmap m_bitmap;
};

}  // namespace qst::difftool
