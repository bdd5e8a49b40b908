#pragma once

// The rules of the explorer's small controls, apart from their windows: the coloured
// status-bar panes, the edit that shows its whole text as a tip when it does not fit, the
// pair of lists that colour their rows by state and tell their owner how far they
// scrolled, the header that stores its column widths, and the bar that divides two panes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explorer/shell/rules/OutputLog.h"

namespace qst {

// ---- Status bar with coloured panes ------------------------------------------------------

// Pane 0 blue, 1 red, 2 green (0, 155, 0), any other black.
OutputColour StatusPaneColour(int pane);

// ---- Tip edit ----------------------------------------------------------------------------

// The tooltip of an edit showing fullText: the whole text when it is wider than the
// edit's client area, else none (empty).
std::string TipTextFor(const std::string& fullText, int textWidth, int clientWidth);
inline constexpr int kTipMaxWidth = 400;

// ---- Lists coloured by row state ---------------------------------------------------------

// Row states: 1 red, 2 blue, 3 green text, each on grey (200, 200, 200).
inline constexpr int kRowStateRed = 1;
inline constexpr int kRowStateBlue = 2;
inline constexpr int kRowStateGreen = 3;
struct RowColours {
    OutputColour text;
    OutputColour background;
    bool operator==(const RowColours&) const = default;
};
// The colours of a state; none (the list's own colours) for any other state.
std::optional<RowColours> RowStateColours(int state);

// Pixels a scroll moved, as the owner is told: the rows moved (never more than the rows
// left past the last page) times the row height.
int ScrollReportPixels(int oldPosition, int newPosition, int rangeMaximum, int page, int rowHeight);
// Pixels a wheel turn scrolls (and reports): whole rows of the wheel's delta, negative for
// a turn away from the user; 0 when rows have no height.
int WheelScrollPixels(int wheelDelta, int rowHeight);

// ---- Header column widths ----------------------------------------------------------------

// The stored form: the number of columns, then each width, as 32-bit little-endian ints.
std::string SerializeColumnWidths(const std::vector<int>& widths);
// The widths back; none when the bytes are short, carry a negative count or hold more
// widths than a header can have.
std::optional<std::vector<int>> DeserializeColumnWidths(const std::string& bytes);
inline constexpr int kMaxHeaderColumns = 256;

// ---- Splitter bar ------------------------------------------------------------------------

// A drag of the bar along its axis: it starts at the bar's centre, follows the pointer
// clamped to [minimum, maximum] (in the parent's coordinates) and ends with the distance
// moved from the start, which the owner uses to resize the panes on either side.
class CSplitterDrag {
public:
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }

    void Begin(int centre);
    // The pointer's coordinate on the axis; returns where the tracker is drawn.
    int Move(int pointer);
    // The drag's distance; the drag is over.
    int End();

    bool IsDragging() const { return m_dragging; }
    int Current() const { return m_current; }

private:
    bool m_dragging = false;
    // Both start at -1: the owner sets the range before the user drags.
    int m_minimum = -1;
    int m_maximum = -1;
    int m_start = 0;
    int m_current = 0;
};

}  // namespace qst
