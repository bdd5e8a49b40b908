/*
 * Scales a comparison's rows to the pixels of a narrow strip and turns its difference blocks into
 * shapes. OnUpdate takes the two side views from the frame; until both exist and have their
 * buffers ready, the row mapping yields 0 and no band is made. SetMarkerRow and RowAtY share the
 * scale of RowsPerPixel, while Describe computes the inverse itself, so the two must stay in step.
 */
#include "difftool/app/rules/LocationView.h"

#include <algorithm>
#include <cmath>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/rules/DiffTextView.h"

namespace qst::difftool {

void CLocationView::SetClientSize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

void CLocationView::OnUpdate() {
    if (m_frame != nullptr) {
        m_left = m_frame->GetLeftView();
        m_right = m_frame->GetRightView();
    }
    Repaint();
}

void CLocationView::Repaint() const {
    if (m_repaint) {
        m_repaint();
    }
}

bool CLocationView::BothSidesReady() const {
    return m_left != nullptr && m_right != nullptr && m_left->IsBufferReady() &&
           m_right->IsBufferReady();
}

int CLocationView::SmallerLineCount() const {
    return std::min(m_left->GetLineCount(), m_right->GetLineCount());
}

// The smaller line count is spread over the height less an edge at top and bottom: 400 rows in a
// strip 210 high give 400 / 200 = 2. The height test keeps the divisor positive.
double CLocationView::RowsPerPixel() const {
    if (!BothSidesReady() || m_height <= 2 * kStripEdge) {
        return 0.0;
    }
    return static_cast<double>(SmallerLineCount()) / (m_height - 2 * kStripEdge);
}

void CLocationView::SetMarkerRow(int row) {
    const double rowsPerPixel = RowsPerPixel();
    // Zero also results when a side has no lines, so this return guards the division below. At 2
    // rows per pixel, row 100 lands on pixel 100 / 2 + 5 = 55.
    if (rowsPerPixel <= 0.0) {
        return;
    }
    m_markerPosition = static_cast<int>(row / rowsPerPixel) + kStripEdge;
    Repaint();
}

// Unlike SetMarkerRow this does not repaint. At position 0 Describe still draws a marker, moved
// down to the top edge.
void CLocationView::ClearMarker() {
    m_markerPosition = 0;
    m_topCovered = false;
}

int CLocationView::RowAtY(int y) const {
    if (!BothSidesReady()) {
        return 0;
    }
    // std::clamp needs a lower bound no greater than the upper one; the inner max ensures that in
    // a strip too short for both edges.
    y = std::clamp(y, kStripEdge, std::max(m_height - kStripEdge, kStripEdge));
    // At 2 rows per pixel, y 55 gives 50 * 2 - 1 = 99; the top edge gives -1, which the clamp
    // below lifts to 0.
    const int row = static_cast<int>((y - kStripEdge) * RowsPerPixel()) - 1;
    return std::clamp(row, 0, std::max(SmallerLineCount() - 1, 0));
}

void CLocationView::OnLButtonDown(ViewPoint point) {
    m_markerPosition = point.y;
    if (BothSidesReady()) {
        m_left->GoToRow(RowAtY(point.y));
    }
    Repaint();
}

void CLocationView::AddSegment(std::vector<StripShape>& shapes, int barX, int y0, int y1,
                               std::optional<ViewColour> colour, ViewColour window) {
    const int barRight = barX + 3 * m_width / 16 - 1;
    const auto line = [&](int x0, int ya, int x1, int yb, ViewColour c) {
        shapes.push_back(StripShape{StripShape::Kind::line, x0, ya, x1, yb, c});
    };
    if (!colour || *colour == window || colour->kind == ViewColour::Kind::window) {
        line(barX, y0, barX, y1, kStripOutlineColour);
        line(barRight, y0, barRight, y1, kStripOutlineColour);
        line(barX, m_height - kStripEdge, barRight, m_height - kStripEdge, kStripOutlineColour);
        if (y0 == kStripEdge && !m_topCovered) {
            line(barX, kStripEdge, barRight, kStripEdge, kStripOutlineColour);
        }
        return;
    }
    if (y1 - y0 > 1) {
        shapes.push_back(StripShape{StripShape::Kind::fill, barX, y0, barRight, y1 - 1, *colour});
        return;
    }
    // A block can shrink to no height at all: with y0 and y1 both 10, the max still yields one
    // line at 10, so a small change stays visible.
    for (int y = y0; y <= std::max(y0, y1 - 1); ++y) {
        line(barX, y, barRight, y, *colour);
    }
    if (y0 == kStripEdge) {
        m_topCovered = true;
    }
}

std::vector<StripShape> CLocationView::Describe(ViewColour window) {
    std::vector<StripShape> shapes;
    if (m_left == nullptr || m_right == nullptr) {
        return shapes;
    }
    const int w = m_width;
    const int h = m_height;
    const int markerLeft = w / 8;
    const int markerRight = 13 * w / 16;
    const int markerWidth = w / 16;
    const int leftBar = w / 4;
    const int rightBar = 9 * w / 16;

    const int markerHeight = h / 25;
    int markerTop = std::max(m_markerPosition, kStripEdge);
    markerTop = std::min(markerTop, h - kStripEdge - markerHeight);
    for (const int x : {markerLeft, markerRight}) {
        shapes.push_back(StripShape{StripShape::Kind::fill, x, markerTop, x + markerWidth - 1,
                                    markerTop + markerHeight - 1, kStripMarkerColour});
    }

    if (!BothSidesReady() || m_app == nullptr || h <= 2 * kStripEdge) {
        return shapes;
    }
    const int rows = SmallerLineCount();
    if (rows <= 0) {
        return shapes;
    }
    const double pixelsPerRow = static_cast<double>(h - 2 * kStripEdge) / rows;
    const auto y = [pixelsPerRow](int row) {
        return static_cast<int>(row * pixelsPerRow + kStripEdge);
    };
    int next = 0;
    for (const DiffBlock& block : m_app->Blocks()) {
        if (block.leftFirst >= next + 1) {
            AddSegment(shapes, leftBar, y(next), y(block.leftFirst), std::nullopt, window);
            AddSegment(shapes, rightBar, y(next), y(block.leftFirst), std::nullopt, window);
        }
        const int y0 = y(block.leftFirst);
        // The end is where the row after the block starts: at 2 pixels per row, rows 10 to 14 run
        // from 25 to 35, and the fill stops at 34.
        const int y1 = y(block.leftLast + 1);
        if (block.IsTwoSided()) {
            AddSegment(shapes, leftBar, y0, y1, kStripTwoSidedColour, window);
            AddSegment(shapes, rightBar, y0, y1, kStripTwoSidedColour, window);
        } else {
            // Each bar takes the text colour its own view gives this row; a side that answers with
            // the window colour is outlined by AddSegment instead of filled.
            AddSegment(shapes, leftBar, y0, y1, m_left->GetLineColors(block.leftFirst).text,
                       window);
            AddSegment(shapes, rightBar, y0, y1, m_right->GetLineColors(block.leftFirst).text,
                       window);
        }
        next = block.leftLast + 1;
    }
    const int leftRows = m_left->GetLineCount();
    if (next < leftRows) {
        AddSegment(shapes, leftBar, y(next), y(leftRows), std::nullopt, window);
        AddSegment(shapes, rightBar, y(next), y(leftRows), std::nullopt, window);
    }
    return shapes;
}

}  // namespace qst::difftool
