/*
 * Shows text panes side by side in columns, with a sash to drag between neighbours, a horizontal
 * bar under each column and one vertical bar shared by all. The stored column widths decide the
 * geometry: resizing, dragging and SetColumnWidth change them, and RecalcLayout then places the
 * child windows. Scrolling runs in two directions: panes report range and position through
 * SetPaneScrollBar and EnablePaneScrollBar, while a bar moved by the user turns into scroll
 * requests to the panes. SetPane ties a pane to its column, to the pane group and to this object,
 * and the destructor undoes the last two.
 */
#include "difftool/app/SplitterWndEx.h"

#include <wx/settings.h>

#include <algorithm>

namespace qst::difftool {
namespace {

constexpr int kSashWidth = 5;
// Applies when a width is set or dragged. A shrinking window can still push the last column below
// it, down to 0.
constexpr int kMinimumColumnWidth = 20;

// The thumb-track type makes the panes follow while the thumb is being dragged, not just when it
// is let go.
const wxEventTypeTag<wxScrollEvent> kScrollTypes[] = {
    wxEVT_SCROLL_TOP,    wxEVT_SCROLL_BOTTOM,   wxEVT_SCROLL_LINEUP,     wxEVT_SCROLL_LINEDOWN,
    wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
};

// A bar's last position: its range less its page.
int ScrollLimit(const wxScrollBar& bar) {
    // Range 100 and page 30 give 70; a page larger than the range gives 0 instead of a negative
    // limit.
    return std::max(bar.GetRange() - bar.GetThumbSize(), 0);
}

}  // namespace

CSplitterWndEx::CSplitterWndEx(wxWindow* parent, wxWindowID id, int columns)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
    m_vertical = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    for (const wxEventTypeTag<wxScrollEvent>& type : kScrollTypes) {
        m_vertical->Bind(type, &CSplitterWndEx::OnVerticalScroll, this);
    }
    // At least one column exists whatever the caller asks for; OnSize relies on it when it takes
    // m_columns.back() and divides by the count.
    m_columns.resize(static_cast<std::size_t>(std::max(columns, 1)));
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        auto* bar =
            new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
        for (const wxEventTypeTag<wxScrollEvent>& type : kScrollTypes) {
            bar->Bind(type, &CSplitterWndEx::OnHorizontalScroll, this);
        }
        m_columns[column].bar = bar;
        // Sash i lies between columns i and i + 1, so there is one sash fewer than columns. Layout
        // and dragging both count on this numbering.
        if (column > 0) {
            auto* sash = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(kSashWidth, -1));
            sash->SetCursor(wxCursor(wxCURSOR_SIZEWE));
            sash->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
            sash->Bind(wxEVT_LEFT_DOWN, &CSplitterWndEx::OnSashDown, this);
            sash->Bind(wxEVT_MOTION, &CSplitterWndEx::OnSashMotion, this);
            sash->Bind(wxEVT_LEFT_UP, &CSplitterWndEx::OnSashUp, this);
            m_sashes.push_back(sash);
        }
    }
    Bind(wxEVT_SIZE, &CSplitterWndEx::OnSize, this);
}

CSplitterWndEx::~CSplitterWndEx() {
    // The panes are destroyed after this object's members: they leave the group first.
    for (Column& column : m_columns) {
        if (column.pane != nullptr) {
            m_panes.RemovePane(&column.pane->View());
            column.pane->SetPaneScrollBars(nullptr);
        }
    }
}

// The pane must not be null, and a column out of range makes at() throw. The slot is filled before
// the pane gets its scroll bar host, because ColumnOf must find the pane when it reports a
// horizontal range.
void CSplitterWndEx::SetPane(int column, CTextViewWindow* pane) {
    Column& slot = m_columns.at(static_cast<std::size_t>(column));
    slot.pane = pane;
    m_panes.AddPane(&pane->View(), 0, column);
    pane->SetPaneScrollBars(this);
    RecalcLayout();
}

CTextViewWindow* CSplitterWndEx::GetPane(int column) const {
    return m_columns.at(static_cast<std::size_t>(column)).pane;
}

int CSplitterWndEx::GetColumnWidth(int column) const {
    return m_columns.at(static_cast<std::size_t>(column)).width;
}

// The other widths stay as they are; the next OnSize fits the last column to the space left.
void CSplitterWndEx::SetColumnWidth(int column, int width) {
    m_columns.at(static_cast<std::size_t>(column)).width = std::max(width, kMinimumColumnWidth);
    RecalcLayout();
}

int CSplitterWndEx::ColumnOf(const CTextViewWindow& pane) const {
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        if (m_columns[column].pane == &pane) {
            return static_cast<int>(column);
        }
    }
    return -1;
}

void CSplitterWndEx::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    const int barWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    // What remains for the columns after the vertical bar and the sashes. A client width of 822
    // with a bar of 17 and two columns leaves 822 - 17 - 5 = 800.
    const int available = std::max(
        size.GetWidth() - barWidth - kSashWidth * static_cast<int>(m_columns.size() - 1), 0);
    // The last column takes what the size changed; equal columns then share it out.
    int others = 0;
    for (std::size_t column = 0; column + 1 < m_columns.size(); ++column) {
        others += m_columns[column].width;
    }
    // No widths yet, as on the first size event: the space is split evenly, 800 giving 400 and
    // 400. If the window then grows to 900 available, the first column keeps 400 and the last gets
    // 500.
    if (others == 0 && !m_equalColumns) {
        for (Column& column : m_columns) {
            column.width = available / static_cast<int>(m_columns.size());
        }
        others = available - m_columns.back().width;
    }
    m_columns.back().width = std::max(available - others, 0);
    if (m_equalColumns && m_columns.size() >= 2) {
        std::vector<int> widths;
        for (const Column& column : m_columns) {
            widths.push_back(column.width);
        }
        widths = EqualColumnWidths(widths);
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            m_columns[column].width = widths[column];
        }
    }
    RecalcLayout();
    event.Skip();
}

// Places everything from left to right with a running x. Two columns of 400 put the first pane at
// 0, the sash at 400 and the second pane at 405, ending at 805. In a client width of 822 with a
// bar of 17 the vertical bar also starts at 805; wider columns would push it further right.
void CSplitterWndEx::RecalcLayout() {
    const wxSize size = GetClientSize();
    const int barWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const int barHeight = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    const int paneHeight = std::max(size.GetHeight() - barHeight, 0);
    int x = 0;
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        Column& slot = m_columns[column];
        if (column > 0) {
            m_sashes[column - 1]->SetSize(x, 0, kSashWidth, size.GetHeight());
            x += kSashWidth;
        }
        if (slot.pane != nullptr) {
            slot.pane->SetSize(x, 0, slot.width, paneHeight);
        }
        slot.bar->SetSize(x, paneHeight, slot.width, barHeight);
        x += slot.width;
    }
    m_vertical->SetSize(std::max(size.GetWidth() - barWidth, x), 0, barWidth, paneHeight);
    // The callback is optional and runs last, when all windows have their new places.
    if (m_columnsPlaced) {
        m_columnsPlaced();
    }
}

void CSplitterWndEx::SetPaneScrollBar(CTextViewWindow& pane, ScrollOrientation orientation,
                                      int position, int page, int maximum, bool positionOnly) {
    wxScrollBar* bar = m_vertical;
    if (orientation == ScrollOrientation::horizontal) {
        const int column = ColumnOf(pane);
        // A pane that sits in no column has no horizontal bar, so its report is dropped.
        if (column < 0) {
            return;
        }
        bar = m_columns[static_cast<std::size_t>(column)].bar;
    }
    if (positionOnly) {
        bar->SetThumbPosition(position);
    } else {
        // maximum is the last valid position, a wxScrollBar range is a count, hence the 1 added: a
        // maximum of 99 becomes a range of 100. The page is kept at 1 or more.
        bar->SetScrollbar(position, std::max(page, 1), maximum + 1, std::max(page, 1));
    }
}

// The vertical bar is shared, so the latest call from any pane decides its state.
void CSplitterWndEx::EnablePaneScrollBar(CTextViewWindow& pane, ScrollOrientation orientation,
                                         bool enable) {
    if (orientation == ScrollOrientation::vertical) {
        m_vertical->Enable(enable);
        return;
    }
    const int column = ColumnOf(pane);
    if (column >= 0) {
        m_columns[static_cast<std::size_t>(column)].bar->Enable(enable);
    }
}

void CSplitterWndEx::OnVerticalScroll(wxScrollEvent& event) {
    // The row's bar is shared: every pane of it scrolls.
    const int position = event.GetPosition();
    for (Column& column : m_columns) {
        if (column.pane != nullptr) {
            // The toolkit has already worked out the new position, so line, page and thumb moves
            // all go out as one absolute position.
            column.pane->OnScrollRequest(ScrollOrientation::vertical, ScrollCode::thumbPosition,
                                         position);
        }
    }
}

void CSplitterWndEx::OnHorizontalScroll(wxScrollEvent& event) {
    // All the horizontal bars share this handler; the event's object tells which column was moved.
    int source = -1;
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        if (m_columns[column].bar == event.GetEventObject()) {
            source = static_cast<int>(column);
        }
    }
    if (source < 0) {
        return;
    }
    Column& from = m_columns[static_cast<std::size_t>(source)];
    if (from.pane != nullptr) {
        from.pane->OnScrollRequest(ScrollOrientation::horizontal, ScrollCode::thumbPosition,
                                   event.GetPosition());
    }
    // Read from the bar only after the source pane has handled the request, since the pane may
    // have corrected the position through SetPaneScrollBar.
    const int position = from.bar->GetThumbPosition();
    const int limit = ScrollLimit(*from.bar);
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
        Column& other = m_columns[column];
        if (static_cast<int>(column) == source || other.pane == nullptr) {
            continue;
        }
        // Columns can have different ranges, so the position is mapped from one limit to the
        // other. Setting the thumb sends no scroll event, so the handler is not entered again.
        const int mapped = MapScrollPosition(position, limit, ScrollLimit(*other.bar));
        other.bar->SetThumbPosition(mapped);
        other.pane->OnScrollRequest(ScrollOrientation::horizontal, ScrollCode::thumbPosition,
                                    mapped);
    }
}

void CSplitterWndEx::OnSashDown(wxMouseEvent& event) {
    auto* sash = static_cast<wxWindow*>(event.GetEventObject());
    const auto found = std::find(m_sashes.begin(), m_sashes.end(), sash);
    if (found == m_sashes.end()) {
        return;
    }
    m_dragSash = static_cast<int>(found - m_sashes.begin());
    // Measured in this window's coordinates, not the sash's, because the sash itself moves during
    // the drag.
    m_dragStartX = ScreenToClient(wxGetMousePosition()).x;
    m_dragStartWidth = m_columns[static_cast<std::size_t>(m_dragSash)].width;
    // With the mouse captured, motion still reaches the narrow sash when the pointer runs ahead of
    // it.
    sash->CaptureMouse();
}

void CSplitterWndEx::OnSashMotion(wxMouseEvent&) {
    if (m_dragSash < 0) {
        return;
    }
    Column& left = m_columns[static_cast<std::size_t>(m_dragSash)];
    Column& right = m_columns[static_cast<std::size_t>(m_dragSash + 1)];
    // Only the two neighbours change and their sum stays. Starting at 300 and 200, a move of 250
    // asks for 550, is clamped to 480 and leaves 20. Counting from the start of the drag keeps the
    // sash in step with the pointer after a clamp. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    const int total = left.width + right.width;
    const int moved = ScreenToClient(wxGetMousePosition()).x - m_dragStartX;
    left.width = std::clamp(m_dragStartWidth + moved, kMinimumColumnWidth,
                            std::max(total - kMinimumColumnWidth, kMinimumColumnWidth));
    right.width = total - left.width;
    RecalcLayout();
}

void CSplitterWndEx::OnSashUp(wxMouseEvent& event) {
    if (m_dragSash < 0) {
        return;
    }
    auto* sash = static_cast<wxWindow*>(event.GetEventObject());
    // The capture may already be lost, and ReleaseMouse must not be called without it.
    if (sash->HasCapture()) {
        sash->ReleaseMouse();
    }
    // Back to -1, so that OnSashMotion ignores the pointer until the next press.
    m_dragSash = -1;
}

}  // namespace qst::difftool
