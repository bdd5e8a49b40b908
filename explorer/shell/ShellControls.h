#pragma once

// The explorer's small window classes: the status bar whose chosen panes draw their text
// in fixed colours, the bar that divides two side-by-side panes, the pair of lists that
// colour rows by state and report how far they scrolled, and the header helpers of the
// sortable lists (the sort mark and the stored column widths). Their rules are in
// rules/ShellControls.h.

#include <wx/event.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <map>
#include <set>
#include <string>

#include "explorer/shell/rules/ShellControls.h"

namespace qst {

wxColour ToColour(const OutputColour& colour);

// The frame's shortcut keys that a text field edits with (Del, Ctrl+A) stay the field's own
// while it has the focus: its own accelerator table takes them first and leaves them
// unhandled, so the field deletes or selects as it would anywhere else.
void KeepTextEditingKeys(wxWindow& field);

class CMyStatusBar final : public wxStatusBar {
public:
    CMyStatusBar(wxWindow* parent, wxWindowID id);
    // The pane's text is drawn in its colour (StatusPaneColour) from now on.
    void SetPaneOwnerDrawn(int pane);

protected:
    void DrawFieldText(wxDC& dc, const wxRect& rect, int pane, int textHeight) override;

private:
    std::set<int> m_ownerDrawn;
};

// Sent to the bar's parent at the end of a drag: GetId() the bar's id, GetInt() the
// distance moved along the bar's axis.
wxDECLARE_EVENT(EVT_QST_SPLITTER_MOVED, wxCommandEvent);

class CSplitterBar final : public wxWindow {
public:
    enum Orientation { horizontal = 1, vertical = 2 };

    CSplitterBar(wxWindow* parent, wxWindowID id, int orientation);
    // The previous orientation.
    int SetOrientation(int orientation);
    // Where the bar's centre may be dragged, in the parent's client coordinates.
    void SetRange(int minimum, int maximum) { m_drag.SetRange(minimum, maximum); }
    const CSplitterDrag& Drag() const { return m_drag; }

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    int Axis(const wxPoint& point) const { return m_orientation == vertical ? point.x : point.y; }

    int m_orientation;
    CSplitterDrag m_drag;
    wxPoint m_startPosition;
};

// Moves one edge of a child window: mode 1 the right edge by +delta, mode 2 the left edge
// by -delta; other modes leave it.
void ExtendWindowEdge(wxWindow* window, int delta, int mode);

// Sent to a custom-draw list's parent when it scrolled: GetInt() the pixels moved
// (positive downward); GetId() the list's id.
wxDECLARE_EVENT(EVT_QST_LIST_SCROLLED, wxCommandEvent);

class CListCtrlWithCustomDraw : public wxListCtrl {
public:
    CListCtrlWithCustomDraw(wxWindow* parent, wxWindowID id);

    // The state of the rows whose item data is itemData (RowStateColours); applied to the
    // rows at once and to rows inserted later by ApplyRowStates.
    void SetRowState(long itemData, int state);
    void ClearRowStates();
    void ApplyRowStates();

protected:
    void ReportScroll(int pixels);

private:
    void OnScrollEvent(wxScrollWinEvent& event);
    void OnWheel(wxMouseEvent& event);
    int RowHeight() const;

    std::map<long, int> m_states;
};

// The left list of a pair: no vertical scroll bar of its own, the right list's scrolling
// drives it.
class CListCtrlWithCustomDrawLeft final : public CListCtrlWithCustomDraw {
public:
    CListCtrlWithCustomDrawLeft(wxWindow* parent, wxWindowID id);
};

// The sort mark of a list's header on a column and direction.
void SetSortImage(wxListCtrl& list, int column, bool ascending);
// The header's column widths in their stored form, and back: a stored text whose count
// differs from the list's columns restores the columns it has.
std::string StoreColumnWidths(const wxListCtrl& list);
bool LoadColumnWidths(wxListCtrl& list, const std::string& stored);

}  // namespace qst
