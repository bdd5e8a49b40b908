/*
 * Wraps wxWidgets controls for the explorer: status panes with coloured text, a draggable divider,
 * and report lists that colour their rows and announce scrolling. The divider and the lists leave
 * their neighbours alone: they pass a command event straight to the parent's event handler, which
 * has dealt with it by the time the call returns. Colours, drag limits and scroll distances come
 * from the rules functions, and the code here converts between those and window coordinates. Row
 * states are kept by item data, so rows inserted later get their colours only when ApplyRowStates
 * runs again.
 */
#include "explorer/shell/ShellControls.h"

#include <wx/accel.h>
#include <wx/dc.h>

#include <algorithm>

namespace qst {

wxColour ToColour(const OutputColour& colour) {
    return {colour.red, colour.green, colour.blue};
}

void KeepTextEditingKeys(wxWindow& field) {
    // An id nothing handles: the key goes on to the field's own handling.
    static const wxWindowID unhandled = wxWindow::NewControlId();
    wxAcceleratorEntry keys[] = {{wxACCEL_NORMAL, WXK_DELETE, unhandled},
                                 {wxACCEL_CTRL, 'A', unhandled}};
    // The 2 is the length of keys and must change with it. The call replaces any accelerator table
    // the field already had.
    field.SetAcceleratorTable(wxAcceleratorTable(2, keys));
}

wxDEFINE_EVENT(EVT_QST_SPLITTER_MOVED, wxCommandEvent);
wxDEFINE_EVENT(EVT_QST_LIST_SCROLLED, wxCommandEvent);

namespace {

// The generic list draws and scrolls its rows in an inner window of its own.
wxWindow* RowsWindow(wxListCtrl* list) {
    // The inner window's class is found by its run-time name. Where no such class is registered
    // the loop matches nothing and the list itself is returned, so the caller still gets a window
    // to bind to.
    const wxClassInfo* rows = wxClassInfo::FindClass("wxListMainWindow");
    for (wxWindow* child : list->GetChildren()) {
        if (rows != nullptr && child->IsKindOf(rows)) {
            return child;
        }
    }
    return list;
}

}  // namespace

// ---- Status bar ----------------------------------------------------------------------

CMyStatusBar::CMyStatusBar(wxWindow* parent, wxWindowID id)
    : wxStatusBar(parent, id, wxSTB_DEFAULT_STYLE) {}

void CMyStatusBar::SetPaneOwnerDrawn(int pane) {
    // A pane stays in the set for the life of the bar, and adding it twice changes nothing. The
    // refresh recolours text that is already showing.
    m_ownerDrawn.insert(pane);
    Refresh();
}

void CMyStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int pane, int textHeight) {
    if (m_ownerDrawn.count(pane) == 0) {
        wxStatusBar::DrawFieldText(dc, rect, pane, textHeight);
        return;
    }
    // Only the glyphs are painted, so the bar's own background stays visible behind the text.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ToColour(StatusPaneColour(pane)));
    dc.DrawText(GetStatusText(pane), rect.x + 4, rect.y + 1);
}

// ---- Splitter bar --------------------------------------------------------------------

CSplitterBar::CSplitterBar(wxWindow* parent, wxWindowID id, int orientation)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(4, 4)), m_orientation(orientation) {
    // A vertical bar divides left from right and is dragged sideways, hence the west-east cursor.
    SetCursor(wxCursor(orientation == vertical ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
    Bind(wxEVT_LEFT_DOWN, &CSplitterBar::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSplitterBar::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSplitterBar::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSplitterBar::OnCaptureLost, this);
}

// Changes the axis and the cursor only. The bar keeps its size and place, and the range from
// SetRange stays as it was although it now limits the other axis, so set a new range along with
// the orientation.
int CSplitterBar::SetOrientation(int orientation) {
    const int previous = m_orientation;
    m_orientation = orientation;
    SetCursor(wxCursor(orientation == vertical ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
    return previous;
}

void CSplitterBar::OnLeftDown(wxMouseEvent& event) {
    const wxRect rect = GetRect();
    m_startPosition = rect.GetPosition();
    // The drag is measured from the bar's centre in the parent's coordinates, not from the point
    // clicked: a bar 4 wide at x 100 begins at 102.
    m_drag.Begin(Axis(rect.GetPosition() + rect.GetSize() / 2));
    // With the mouse captured, motion and the button's release still arrive here when the pointer
    // leaves the narrow bar.
    CaptureMouse();
    event.Skip();
}

void CSplitterBar::OnMotion(wxMouseEvent& event) {
    if (m_drag.IsDragging()) {
        // The event's position is relative to the bar, which itself moves during the drag, so it
        // is converted through the screen to the parent's coordinates, the ones the range is given
        // in.
        const int at =
            m_drag.Move(Axis(GetParent()->ScreenToClient(ClientToScreen(event.GetPosition()))));
        // The bar itself is the tracker: it follows the pointer within the range.
        const wxSize size = GetSize();
        if (m_orientation == vertical) {
            // The tracked value is the centre, so half the thickness comes off: 150 with a width
            // of 4 puts the left edge at 148. The other coordinate stays where the drag began.
            Move(at - size.GetWidth() / 2, m_startPosition.y);
        } else {
            Move(m_startPosition.x, at - size.GetHeight() / 2);
        }
    }
    event.Skip();
}

void CSplitterBar::OnLeftUp(wxMouseEvent& event) {
    if (m_drag.IsDragging()) {
        const int delta = m_drag.End();
        // wxWidgets asserts when a window without the capture releases it.
        if (HasCapture()) {
            ReleaseMouse();
        }
        if (wxWindow* owner = GetParent()) {
            wxCommandEvent moved(EVT_QST_SPLITTER_MOVED, GetId());
            moved.SetEventObject(this);
            moved.SetInt(delta);
            owner->GetEventHandler()->ProcessEvent(moved);
        }
    }
    event.Skip();
}

// wxWidgets requires this handler of a window that captures the mouse. The drag is abandoned: the
// bar returns to its starting place and no event is sent, so the parent keeps its layout.
void CSplitterBar::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (m_drag.IsDragging()) {
        m_drag.End();
        Move(m_startPosition);
    }
}

void ExtendWindowEdge(wxWindow* window, int delta, int mode) {
    if (window == nullptr) {
        return;
    }
    wxRect rect = window->GetRect();
    if (mode == 1) {
        rect.width += delta;
    } else if (mode == 2) {
        // Position and width change together so that the right edge stays put: x 100, width 200
        // and delta 10 give x 90, width 210, with the right edge still at 300. Mode 1 would give x
        // 100, width 210.
        rect.x -= delta;
        rect.width += delta;
    } else {
        return;
    }
    window->SetSize(rect);
    window->Refresh();
}

// ---- Lists coloured by row state -----------------------------------------------------

CListCtrlWithCustomDraw::CListCtrlWithCustomDraw(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT) {
    // Scroll events do not propagate to parent windows, so they have to be bound on the inner
    // window where they arise.
    wxWindow* inner = RowsWindow(this);
    inner->Bind(wxEVT_SCROLLWIN_TOP, &CListCtrlWithCustomDraw::OnScrollEvent, this);
    inner->Bind(wxEVT_SCROLLWIN_BOTTOM, &CListCtrlWithCustomDraw::OnScrollEvent, this);
    inner->Bind(wxEVT_SCROLLWIN_LINEUP, &CListCtrlWithCustomDraw::OnScrollEvent, this);
    inner->Bind(wxEVT_SCROLLWIN_LINEDOWN, &CListCtrlWithCustomDraw::OnScrollEvent, this);
    inner->Bind(wxEVT_SCROLLWIN_PAGEUP, &CListCtrlWithCustomDraw::OnScrollEvent, this);
    inner->Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CListCtrlWithCustomDraw::OnScrollEvent, this);
    inner->Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CListCtrlWithCustomDraw::OnScrollEvent, this);
    inner->Bind(wxEVT_MOUSEWHEEL, &CListCtrlWithCustomDraw::OnWheel, this);
}

void CListCtrlWithCustomDraw::SetRowState(long itemData, int state) {
    m_states[itemData] = state;
    // Goes over every row again, so the cost of each call grows with the length of the list.
    ApplyRowStates();
}

void CListCtrlWithCustomDraw::ClearRowStates() {
    m_states.clear();
    ApplyRowStates();
}

void CListCtrlWithCustomDraw::ApplyRowStates() {
    for (long item = 0; item < GetItemCount(); ++item) {
        const auto found = m_states.find(static_cast<long>(GetItemData(item)));
        const auto colours =
            found != m_states.end() ? RowStateColours(found->second) : std::nullopt;
        // A row without a state, or whose state has no colours, is given the list's own colours,
        // which wipes out whatever an earlier state left on it.
        SetItemTextColour(item, colours ? ToColour(colours->text) : GetTextColour());
        SetItemBackgroundColour(item,
                                colours ? ToColour(colours->background) : GetBackgroundColour());
    }
}

int CListCtrlWithCustomDraw::RowHeight() const {
    wxRect rect;
    // The top visible row stands for all of them. An empty list gives 0, which OnWheel takes as
    // nothing to scroll.
    if (GetItemCount() == 0 || !GetItemRect(GetTopItem(), rect)) {
        return 0;
    }
    return rect.GetHeight();
}

void CListCtrlWithCustomDraw::ReportScroll(int pixels) {
    wxWindow* parent = GetParent();
    if (pixels == 0 || parent == nullptr) {
        return;
    }
    wxCommandEvent scrolled(EVT_QST_LIST_SCROLLED, GetId());
    scrolled.SetEventObject(this);
    scrolled.SetInt(pixels);
    parent->GetEventHandler()->ProcessEvent(scrolled);
}

void CListCtrlWithCustomDraw::OnScrollEvent(wxScrollWinEvent& event) {
    // Skipping lets the list do the scrolling itself after this handler returns, so the top row
    // read below is still the old one.
    event.Skip();
    if (event.GetOrientation() != wxVERTICAL) {
        return;
    }
    const int before = GetTopItem();
    // The position is known once the list has handled the event.
    CallAfter([this, before] {
        const int after = GetTopItem();
        // An event that leaves the top row where it was, such as a small thumb movement, reports
        // nothing.
        if (after != before) {
            ReportScroll(ScrollReportPixels(before, after, GetItemCount() - 1, GetCountPerPage(),
                                            RowHeight()));
        }
    });
}

void CListCtrlWithCustomDraw::OnWheel(wxMouseEvent& event) {
    const int height = RowHeight();
    if (height == 0) {
        return;
    }
    const int pixels = WheelScrollPixels(event.GetWheelRotation(), height);
    // The event is not skipped, so the list does not scroll a second time by its own wheel
    // handling.
    ScrollList(0, pixels);
    ReportScroll(pixels);
}

CListCtrlWithCustomDrawLeft::CListCtrlWithCustomDrawLeft(wxWindow* parent, wxWindowID id)
    : CListCtrlWithCustomDraw(parent, id) {
    ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_NEVER);
}

// ---- Header helpers ------------------------------------------------------------------

void SetSortImage(wxListCtrl& list, int column, bool ascending) {
    // Draws the mark only; the rows are not reordered by this.
    list.ShowSortIndicator(column, ascending);
}

std::string StoreColumnWidths(const wxListCtrl& list) {
    std::vector<int> widths;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        widths.push_back(list.GetColumnWidth(column));
    }
    return SerializeColumnWidths(widths);
}

bool LoadColumnWidths(wxListCtrl& list, const std::string& stored) {
    const auto widths = DeserializeColumnWidths(stored);
    if (!widths) {
        return false;
    }
    // The shorter count wins: five stored widths on three columns set the first three, and two
    // stored widths leave the third column as it is. Text that cannot be read returned false
    // above, with no column touched.
    const int columns = std::min(static_cast<int>(widths->size()), list.GetColumnCount());
    for (int column = 0; column < columns; ++column) {
        list.SetColumnWidth(column, (*widths)[static_cast<std::size_t>(column)]);
    }
    return true;
}

}  // namespace qst
