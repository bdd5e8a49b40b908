#pragma once

// CLocationView: the narrow strip beside a comparison, a miniature of both sides in which
// every difference block is a band in the side views' colours (two-sided changes blue) and
// the stretches between are outlined, with a marker at the current place. A click scrolls
// the side views to the matching row. This class computes the strip's shapes and its row
// mapping; its window paints the shapes.

#include <functional>
#include <optional>
#include <vector>

#include "difftool/app/rules/ViewTypes.h"

namespace qst::difftool {

class CSeamwrightApp;
class CDiffTextView;
class IComparisonFrame;

// One shape of the strip: a filled rectangle, or a one-pixel line from (x0, y0) to (x1, y1)
// inclusive.
struct StripShape {
    enum class Kind { fill, line };
    Kind kind = Kind::fill;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    ViewColour colour;
    bool operator==(const StripShape&) const = default;
};

inline constexpr int kStripEdge = 5;
inline constexpr ViewColour kStripMarkerColour = ViewColour::Rgb(0, 128, 255);
inline constexpr ViewColour kStripTwoSidedColour = ViewColour::Rgb(0, 0, 255);
inline constexpr ViewColour kStripOutlineColour = ViewColour::Rgb(0, 0, 0);

class CLocationView {
public:
    void SetApp(CSeamwrightApp* app) { m_app = app; }
    void SetFrame(IComparisonFrame* frame) { m_frame = frame; }
    // Asks the window to paint the strip again.
    void SetRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }
    void SetClientSize(int width, int height);
    int GetMarkerPosition() const { return m_markerPosition; }

    // Takes the side views from the frame and repaints.
    void OnUpdate();
    // The marker at a row (when both sides are ready).
    void SetMarkerRow(int row);
    void ClearMarker();
    // A click: the marker goes there and the side views scroll to its row.
    void OnLButtonDown(ViewPoint point);
    // Rows per pixel of the strip's scale (0 when nothing is shown).
    double RowsPerPixel() const;
    // The row a client y stands for.
    int RowAtY(int y) const;
    // The shapes to paint, in order; window is the system's window colour as the window
    // resolved it.
    std::vector<StripShape> Describe(ViewColour window);

private:
    bool BothSidesReady() const;
    int SmallerLineCount() const;
    void AddSegment(std::vector<StripShape>& shapes, int barX, int y0, int y1,
                    std::optional<ViewColour> colour, ViewColour window);

    CSeamwrightApp* m_app = nullptr;
    IComparisonFrame* m_frame = nullptr;
    void Repaint() const;

    std::function<void()> m_repaint;
    CDiffTextView* m_left = nullptr;
    CDiffTextView* m_right = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_markerPosition = 0;
    bool m_topCovered = false;
};

}  // namespace qst::difftool
