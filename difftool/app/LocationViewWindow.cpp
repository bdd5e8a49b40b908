/*
 * Draws the location strip from shapes that its view object computes for the current client size.
 * A resize, or a repaint request from the view, only invalidates the window; the paint handler
 * then asks for the shapes and draws them through a buffer.
 */
#include "difftool/app/LocationViewWindow.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "difftool/app/WxViewSupport.h"

namespace qst::difftool {

CLocationViewWindow::CLocationViewWindow(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(20, 100), wxBORDER_SUNKEN) {
    // The paint handler fills the whole area itself, so the system need not erase the background
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_view.SetRepaint([this] { Refresh(false); });
    Bind(wxEVT_PAINT, &CLocationViewWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CLocationViewWindow::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CLocationViewWindow::OnLeftDown, this);
}

void CLocationViewWindow::OnPaint(wxPaintEvent&) {
    const wxSize size = GetClientSize();
    if (!m_bitmap.IsOk() || m_bitmap.GetSize() != size) {
        // A bitmap needs an area, so a collapsed window still gets one of at least 1 by 1.
        m_bitmap = wxBitmap(std::max(size.GetWidth(), 1), std::max(size.GetHeight(), 1));
    }
    wxBufferedPaintDC dc(this, m_bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    m_view.SetClientSize(size.GetWidth(), size.GetHeight());
    const ViewColour window = FromWxColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    for (const StripShape& shape : m_view.Describe(window)) {
        const wxColour colour = ResolveColour(shape.colour);
        if (shape.kind == StripShape::Kind::fill) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colour));
            // Both corners belong to the shape: x0 = 2 and x1 = 5 cover four pixels, hence the
            // added 1.
            dc.DrawRectangle(shape.x0, shape.y0, shape.x1 - shape.x0 + 1, shape.y1 - shape.y0 + 1);
        } else {
            dc.SetPen(wxPen(colour, 1));
            // The toolkit leaves a line's last point out.
            const int dx = shape.x1 > shape.x0 ? 1 : 0;
            // A line across from 2 to 5 is drawn to 6, so pixel 5 is included, while its y stays
            // unchanged.
            const int dy = shape.y1 > shape.y0 ? 1 : 0;
            dc.DrawLine(shape.x0, shape.y0, shape.x1 + dx, shape.y1 + dy);
            // A line without extent would draw nothing, so its single pixel is set directly.
            if (dx == 0 && dy == 0) {
                dc.DrawPoint(shape.x0, shape.y0);
            }
        }
    }
}

void CLocationViewWindow::OnSize(wxSizeEvent& event) {
    // The bitmap is made again at the new size.
    m_bitmap = wxBitmap();
    const wxSize size = GetClientSize();
    m_view.SetClientSize(size.GetWidth(), size.GetHeight());
    Refresh(false);
    event.Skip();
}

void CLocationViewWindow::OnLeftDown(wxMouseEvent& event) {
    m_view.OnLButtonDown(ViewPoint{event.GetX(), event.GetY()});
}

}  // namespace qst::difftool
