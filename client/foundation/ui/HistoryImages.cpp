/*
 * Draws each requested picture into its own bitmap with pens and brushes, on a 16 by 16 grid
 * scaled by a whole-number unit. The window's background colour is painted first and then turned
 * into the mask.
 */
#include "client/foundation/ui/HistoryImages.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/window.h>

#include <algorithm>

namespace qst {
namespace {

void Paint(wxDC& dc, HistoryRowImage image, int unit) {
    switch (image) {
        case HistoryRowImage::pin:
            dc.SetPen(wxPen(wxColour(90, 90, 90), unit));
            // The needle goes first, so the head drawn next covers its upper end.
            dc.DrawLine(8 * unit, 8 * unit, 8 * unit, 15 * unit);
            dc.SetBrush(wxBrush(wxColour(200, 30, 30)));
            dc.SetPen(wxPen(wxColour(120, 0, 0), unit));
            dc.DrawCircle(8 * unit, 5 * unit, 4 * unit);
            break;
        case HistoryRowImage::tag: {
            dc.SetBrush(wxBrush(wxColour(240, 200, 40)));
            dc.SetPen(wxPen(wxColour(140, 100, 0), unit));
            const wxPoint tag[] = {{1 * unit, 4 * unit},
                                   {10 * unit, 4 * unit},
                                   {15 * unit, 8 * unit},
                                   {10 * unit, 12 * unit},
                                   {1 * unit, 12 * unit}};
            dc.DrawPolygon(5, tag);
            break;
        }
        case HistoryRowImage::blank:
            break;
    }
}

}  // namespace

wxImageList* MakeHistoryImageList(wxWindow& window, std::initializer_list<HistoryRowImage> slots) {
    const wxSize size = window.FromDIP(wxSize(16, 16));
    auto* images =
        new wxImageList(size.GetWidth(), size.GetHeight(), true, static_cast<int>(slots.size()));
    const wxColour back = window.GetBackgroundColour();
    // Whole units only: a width of 16 or 24 gives 1, 32 gives 2; the maximum keeps a smaller size
    // from giving 0.
    const int unit = std::max(1, size.GetWidth() / 16);
    for (const HistoryRowImage image : slots) {
        wxBitmap bitmap(size);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(back));
        dc.Clear();
        Paint(dc, image, unit);
        // The bitmap must leave the DC before a mask is made from it and it is added to the list.
        dc.SelectObject(wxNullBitmap);
        // Pixels in the background colour become transparent, so a blank is transparent
        // throughout.
        bitmap.SetMask(new wxMask(bitmap, back));
        images->Add(bitmap);
    }
    return images;
}

}  // namespace qst
