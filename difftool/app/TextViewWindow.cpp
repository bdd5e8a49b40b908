/*
 * Connects a wxWindow on GTK to the view object it owns in both directions: event handlers convert
 * wx events into calls on m_view, and m_view calls back through the host methods to repaint,
 * scroll or use the clipboard. Painting is pulled, not pushed: a request for repaint just marks an
 * area, and OnPaint later asks the view for its top line and a description of each row. The
 * constructor measures the font first, because the cell size it finds places both rows and
 * columns. The view's size arrives by two routes, wx size events and GTK allocations, which share
 * m_givenSize. Scroll bar values go to the lent bars when m_bars is set and to the window's own
 * bars otherwise.
 */
#include "difftool/app/TextViewWindow.h"

#include <gtk/gtk.h>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/WxViewSupport.h"

namespace qst::difftool {
namespace {

// The selection timer repeats at this period until it is stopped, and each tick reports the
// pointer's place to the view again.
constexpr int kSelectionTimerMs = 100;

// Lets the views' column rules know which characters the font draws wider than one and a
// half cells, measured once per block of 256.
void InstallWidthMeasurer(const wxFont& font, int charWidth) {
    // The first window's font and cell width serve the whole process. Later calls return without
    // looking at their arguments, so a window with another font would not change the width table.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // The measurer outlives the toolkit (it is a static): it keeps the font's description and
    // makes the font only while it measures.
    const wxString description = font.GetNativeFontInfoDesc();
    // Both values are captured by copy, since the measurer runs long after this call has returned.
    CCharWidthTable::SetMeasurer([description, charWidth](int block) {
        std::bitset<256> wide;
        if (block >= 0xD8 && block <= 0xDF) {
            return wide;  // surrogate halves are measured as pairs
        }
        // A memory DC needs a bitmap selected before it can measure text. One pixel is enough, as
        // nothing is drawn.
        wxBitmap bitmap(1, 1);
        wxMemoryDC dc(bitmap);
        dc.SetFont(wxFont(description));
        for (int i = 0; i < 256; ++i) {
            // The block is the high part of the code: block 0x30 with i = 5 gives 0x3005. Control
            // characters, found in block 0, keep their bit clear.
            const wchar_t c = static_cast<wchar_t>(block * 256 + i);
            if (c < 32) {
                continue;
            }
            const int width = dc.GetTextExtent(wxString(c)).GetWidth();
            // Integer form of "wider than 1.5 cells". With a cell of 8 pixels, a width of 12 gives
            // 120 > 120 and is not wide, while 13 gives 130 > 120 and is.
            wide[static_cast<std::size_t>(i)] = width * 10 > charWidth * 15;
        }
        return wide;
    });
}

// Space is left out on purpose: it ends a run in PaintRow, where it needs no drawing, so "ab cd"
// takes two DrawText calls.
bool IsPlainAscii(char16_t c) {
    return c >= 0x21 && c < 0x7F;
}

// An if chain because wx event types are not compile-time constants and cannot be case labels. A
// thumb release, like any type not tested here, becomes thumbPosition.
ScrollCode ScrollCodeOf(wxEventType type) {
    if (type == wxEVT_SCROLLWIN_TOP) {
        return ScrollCode::top;
    }
    if (type == wxEVT_SCROLLWIN_BOTTOM) {
        return ScrollCode::bottom;
    }
    if (type == wxEVT_SCROLLWIN_LINEUP) {
        return ScrollCode::lineUp;
    }
    if (type == wxEVT_SCROLLWIN_LINEDOWN) {
        return ScrollCode::lineDown;
    }
    if (type == wxEVT_SCROLLWIN_PAGEUP) {
        return ScrollCode::pageUp;
    }
    if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
        return ScrollCode::pageDown;
    }
    if (type == wxEVT_SCROLLWIN_THUMBTRACK) {
        return ScrollCode::thumbTrack;
    }
    return ScrollCode::thumbPosition;
}

}  // namespace

CTextViewWindow::CTextViewWindow(wxWindow* parent, wxWindowID id, std::unique_ptr<CTextView> view)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize,
               wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxBORDER_NONE),
      m_view(std::move(view)),
      m_timer(this) {
    // OnPaint fills the whole width of each row it paints, so the toolkit need not erase the
    // background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // GTK lays its scroll bars over the text by default, and the horizontal one then hides
    // the bottom of the last row, the very row a found match or the caret is scrolled to.
    // Here they take room of their own, so that every row the view counts as shown is seen.
    if (GtkWidget* widget = GetHandle(); widget != nullptr && GTK_IS_SCROLLED_WINDOW(widget)) {
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
        // The view follows what GTK shows as GTK lays it out (see ShownClientSize).
        if (GtkWidget* area = gtk_bin_get_child(GTK_BIN(widget)); area != nullptr) {
            // Connected "after" so that GTK has already stored the new allocation when
            // FollowShownSize reads it back. The unary plus turns the lambda into a plain function
            // pointer, which G_CALLBACK can cast, and the window travels as the user data.
            g_signal_connect_after(area, "size-allocate",
                                   G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                                       static_cast<CTextViewWindow*>(self)->FollowShownSize();
                                   }),
                                   this);
        }
    }
    m_font = ViewFont();
    SetFont(m_font);
    MeasureFont();
    // The window takes ownership of the caret. It starts hidden and appears when the view calls
    // ShowCaret.
    SetCaret(new wxCaret(this, 2, m_lineHeight));
    // The view can call back into this window from here on, so the font is measured and the caret
    // exists before this point.
    m_view->SetHost(this);
    m_view->SetMetrics(m_lineHeight, m_charWidth);

    Bind(wxEVT_PAINT, &CTextViewWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CTextViewWindow::OnSize, this);
    Bind(wxEVT_KEY_DOWN, &CTextViewWindow::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CTextViewWindow::OnChar, this);
    Bind(wxEVT_LEFT_DOWN, &CTextViewWindow::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTextViewWindow::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CTextViewWindow::OnLeftDClick, this);
    Bind(wxEVT_RIGHT_DOWN, &CTextViewWindow::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CTextViewWindow::OnRightUp, this);
    Bind(wxEVT_MOTION, &CTextViewWindow::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CTextViewWindow::OnWheel, this);
    Bind(wxEVT_CONTEXT_MENU, &CTextViewWindow::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTextViewWindow::OnCaptureLost, this);
    Bind(wxEVT_SET_FOCUS, &CTextViewWindow::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CTextViewWindow::OnKillFocus, this);
    Bind(wxEVT_TIMER, &CTextViewWindow::OnTimer, this);
    Bind(wxEVT_MENU, &CTextViewWindow::OnMenuCommand, this);
    // PaintRow resolves its colours each time it runs, so a repaint is enough to pick up new
    // system colours.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        Refresh(false);
        event.Skip();
    });
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        Bind(type, &CTextViewWindow::OnScrollWin, this);
    }
}

// The timer and the mouse capture must not outlive the window. The view is a member and is
// destroyed after this body, so its host pointer is cleared before the window's parts go.
CTextViewWindow::~CTextViewWindow() {
    m_timer.Stop();
    if (HasCapture()) {
        wxWindow::ReleaseMouse();
    }
    m_view->SetHost(nullptr);
}

void CTextViewWindow::MeasureFont() {
    wxClientDC dc(this);
    dc.SetFont(m_font);
    const wxSize x = dc.GetTextExtent("X");
    // The lower bound of 1 matters: OnPaint steps down the window by m_lineHeight, and a step of 0
    // would never reach the bottom.
    m_lineHeight = std::max(x.GetHeight(), 1);
    m_charWidth = std::max(x.GetWidth(), 1);
    // A hundred copies bring out fractions of a pixel that one character hides. If "i" advances
    // 8.04 pixels, one may measure 8, but a hundred measure about 804 against the expected 800,
    // and PaintRow then places characters one by one. The four samples stand for the rest of
    // ASCII.
    const int count = 100;
    m_uniformAscii = true;
    for (const char c : {'X', 'i', 'W', '.'}) {
        if (dc.GetTextExtent(wxString(count, c)).GetWidth() != count * m_charWidth) {
            m_uniformAscii = false;
        }
    }
    InstallWidthMeasurer(m_font, m_charWidth);
}

void CTextViewWindow::SetPaneScrollBars(IPaneScrollBars* bars) {
    // Set before the recalculations below, because SetScrollBar looks at m_bars to decide where
    // the values go. With null, they go to the window's own bars again.
    m_bars = bars;
    if (bars != nullptr) {
        // A range of 0 hides the window's own bar.
        wxWindow::SetScrollbar(wxVERTICAL, 0, 0, 0);
        wxWindow::SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    }
    m_view->RecalcVertScrollBar();
    m_view->RecalcHorzScrollBar();
}

// ---- Painting ----------------------------------------------------------------------------

void CTextViewWindow::PaintRow(wxDC& dc, int line, const wxRect& row) {
    // Paints back to front: margin, background of the whole text area, background and text of each
    // run, then the mark of a selected line end. OnPaint passes -1 as the line for rows below the
    // end of the buffer.
    const CTextView& view = *m_view;
    const int margin = view.GetMarginWidth();
    const wxRect marginRect(row.x, row.y, margin, row.height);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ResolveColour(view.MarginColour())));
    dc.DrawRectangle(marginRect);

    const wxRect text(row.x + margin, row.y, std::max(row.width - margin, 0), row.height);
    // A margin as wide as the row leaves no room for text.
    if (text.width <= 0) {
        return;
    }
    const RowPaint paint = view.DescribeRow(line);
    wxDCClipper clip(dc, text);
    dc.SetBrush(wxBrush(ResolveColour(paint.restBackground)));
    dc.DrawRectangle(text);
    const int offset = view.GetOffsetChar();
    // Maps a text column to a pixel. With the text area at 20, an offset of 3 and cells of 8
    // pixels, column 5 lands at 36. Column 1 lands at 4, under the margin, where the clipper hides
    // it.
    const auto xOf = [&](int column) { return text.x + (column - offset) * m_charWidth; };
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (const RowRun& run : paint.runs) {
        const ExpandedText& expanded = run.text;
        if (expanded.text.empty()) {
            continue;
        }
        const int first = expanded.columns.front();
        dc.SetBrush(wxBrush(ResolveColour(run.background)));
        // The width comes from the columns, not the number of characters, so tabs and wide
        // characters get their full background.
        dc.DrawRectangle(xOf(first), row.y, (expanded.endColumn - first) * m_charWidth, row.height);
        dc.SetTextForeground(ResolveColour(run.foreground));
        const std::size_t size = expanded.text.size();
        std::size_t i = 0;
        while (i < size) {
            const int column = expanded.columns[i];
            const int x = xOf(column);
            // Relies on columns not decreasing within a run: once one character starts past the
            // right edge, the rest do too.
            if (x > text.GetRight()) {
                break;
            }
            std::size_t end = i + 1;
            if (m_uniformAscii && IsPlainAscii(expanded.text[i])) {
                // Joins characters as long as each stands exactly one cell after the one before.
                // If the run starts at i = 2 in column 4, the character at index 5 must be in
                // column 7. One DrawText call then puts each where its own call would.
                while (end < size && IsPlainAscii(expanded.text[end]) &&
                       expanded.columns[end] == column + static_cast<int>(end - i)) {
                    ++end;
                }
            } else if (end < size && expanded.columns[end] == column &&
                       expanded.text[end] >= 0xDC00 && expanded.text[end] <= 0xDFFF) {
                ++end;  // a surrogate pair is drawn as one character
            }
            const char16_t c = expanded.text[i];
            // Skips text that ends left of the text area, allowing two cells per unit because a
            // character may be wide. With the area at 20 and cells of 8, one character at x = 4
            // reaches 20 and is drawn; at -4 it reaches 12 and is skipped.
            if (c != u' ' && x + 2 * m_charWidth * static_cast<int>(end - i) >= text.x) {
                dc.DrawText(ToWx(std::u16string_view(expanded.text).substr(i, end - i)), x, row.y);
            }
            i = end;
        }
    }
    // A negative column means no mark. Otherwise one cell in the selection colour shows that the
    // selection takes in the line end, even when the line has no text.
    if (paint.selectedLineEndColumn >= 0) {
        dc.SetBrush(wxBrush(ResolveColour(view.GetColor(kColourSelBackground))));
        dc.DrawRectangle(xOf(paint.selectedLineEndColumn), row.y, m_charWidth, row.height);
    }
}

void CTextViewWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(m_font);
    const wxSize size = GetClientSize();
    const wxRect dirty = GetUpdateRegion().GetBox();
    const CTextView& view = *m_view;
    // Without a ready buffer the count is 0, so each row is painted as an empty one.
    const int lines = view.IsBufferReady() ? view.GetBuffer()->GetLineCount() : 0;
    // Includes a last row that is partly cut off: with a height of 50 and rows of 16, the fourth
    // row starts at 48 and is still painted.
    for (int index = 0; index * m_lineHeight < size.GetHeight(); ++index) {
        const wxRect row(0, index * m_lineHeight, size.GetWidth(), m_lineHeight);
        if (!row.Intersects(dirty)) {
            continue;
        }
        const int line = view.GetTopLine() + index;
        PaintRow(dc, line < lines ? line : -1, row);
        if (line < lines) {
            PaintRowExtras(dc, line, row);
        }
    }
}

void CTextViewWindow::OnSize(wxSizeEvent& event) {
    // Recorded here as well, so that a following GTK allocation of the same size does not make
    // FollowShownSize repeat the work.
    m_givenSize = ShownClientSize();
    m_view->SetClientSize(m_givenSize.GetWidth(), m_givenSize.GetHeight());
    Refresh(false);
    event.Skip();
}

// wx takes a new size at once, but GTK lays the window out at its next turn, and on a busy
// machine it has been seen to show the window at an older, smaller size for seconds. Rows the
// view counts as shown must be seen, or a row scrolled into view (a found match, the caret)
// stands under the edge or the scroll bar: the view takes the smaller of the two sizes.
wxSize CTextViewWindow::ShownClientSize() const {
    wxSize size = GetClientSize();
    GtkWidget* widget = GetHandle();
    GtkWidget* area =
        widget != nullptr && GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    if (area != nullptr && gtk_widget_get_realized(area)) {
        GtkAllocation shown{};
        gtk_widget_get_allocation(area, &shown);
        // A widget GTK has not laid out yet holds a placeholder of 1 by 1.
        if (shown.width > 1 && shown.height > 1) {
            // The smaller value is taken for each direction by itself: 800 by 400 from wx and 640
            // by 600 from GTK give 640 by 400.
            size.x = std::min(size.x, shown.width);
            size.y = std::min(size.y, shown.height);
        }
    }
    return size;
}

void CTextViewWindow::FollowShownSize() {
    const wxSize size = ShownClientSize();
    // GTK can allocate again without a change of size. The comparison keeps such turns from
    // resizing the view and repainting.
    if (size != m_givenSize) {
        m_givenSize = size;
        m_view->SetClientSize(size.GetWidth(), size.GetHeight());
        Refresh(false);
    }
}

// ---- Keys and mouse ----------------------------------------------------------------------

void CTextViewWindow::OnKeyDown(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Enter is handled here and not skipped, so no character event follows and the view gets a
    // single '\r'. Alt+Enter goes on to the toolkit.
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.AltDown()) {
        m_view->OnChar(U'\r');
        return;
    }
    if (const std::optional<ViewKey> key = ViewKeyOfKeyCode(code); key && !event.AltDown()) {
        // A key the view does not use is skipped below, which lets the toolkit produce its
        // character event and so reach OnChar.
        if (m_view->OnKeyDown(*key, KeyModifiers{event.ShiftDown(), event.ControlDown()})) {
            return;
        }
    }
    event.Skip();
}

void CTextViewWindow::OnChar(wxKeyEvent& event) {
    const wxChar c = event.GetUnicodeKey();
    // Keys without a character and Ctrl or Alt combinations are not text. They are passed on and
    // never typed into the view.
    if (c == WXK_NONE || event.ControlDown() || event.AltDown()) {
        event.Skip();
        return;
    }
    m_view->OnChar(static_cast<char32_t>(c));
}

void CTextViewWindow::OnLeftDown(wxMouseEvent& event) {
    // The event is not skipped, so the toolkit's own focus on click does not happen and the window
    // asks for it.
    SetFocus();
    m_view->OnLButtonDown(ViewPoint{event.GetX(), event.GetY()},
                          KeyModifiers{event.ShiftDown(), event.ControlDown()});
}

void CTextViewWindow::OnLeftUp(wxMouseEvent& event) {
    m_view->OnLButtonUp(ViewPoint{event.GetX(), event.GetY()});
}

void CTextViewWindow::OnLeftDClick(wxMouseEvent& event) {
    m_view->OnLButtonDblClk(ViewPoint{event.GetX(), event.GetY()});
}

void CTextViewWindow::OnRightDown(wxMouseEvent& event) {
    SetFocus();
    m_view->OnRButtonDown(ViewPoint{event.GetX(), event.GetY()});
}

void CTextViewWindow::OnRightUp(wxMouseEvent& event) {
    m_view->OnRButtonUp();
    // The menu of a click opens here; the toolkit's own context event is for the keyboard.
    m_view->OnContextMenu(ViewPoint{event.GetX(), event.GetY()});
}

void CTextViewWindow::OnContextMenu(wxContextMenuEvent& event) {
    // The default position marks a menu asked for by keyboard, and the view gets no point for it.
    // An event with a position comes from the mouse, and answering it too would open a second menu
    // after OnRightUp.
    if (event.GetPosition() == wxDefaultPosition) {
        m_view->OnContextMenu(std::nullopt);
    }
}

void CTextViewWindow::OnMotion(wxMouseEvent& event) {
    m_view->OnMouseMove(ViewPoint{event.GetX(), event.GetY()});
    UpdateCursor(event.GetPosition());
}

void CTextViewWindow::UpdateCursor(const wxPoint& point) {
    switch (m_view->CursorAt(ViewPoint{point.x, point.y})) {
        case CursorShape::keep:
            break;
        case CursorShape::arrow:
            SetCursor(wxCursor(wxCURSOR_ARROW));
            break;
        case CursorShape::iBeam:
            SetCursor(wxCursor(wxCURSOR_IBEAM));
            break;
        case CursorShape::hand:
            SetCursor(wxCursor(wxCURSOR_HAND));
            break;
    }
}

void CTextViewWindow::OnWheel(wxMouseEvent& event) {
    // Sideways wheel movement is left to other handlers.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        event.Skip();
        return;
    }
    m_view->OnMouseWheel(event.GetWheelRotation());
}

// Ends a drag as if the button had come up at the pointer's present place. The capture is already
// gone by now, so a ReleaseMouse call from the view finds HasCapture false and does nothing.
void CTextViewWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
    const wxPoint point = ScreenToClient(wxGetMousePosition());
    m_view->OnLButtonUp(ViewPoint{point.x, point.y});
}

void CTextViewWindow::OnSetFocus(wxFocusEvent& event) {
    m_view->OnSetFocus();
    event.Skip();
}

void CTextViewWindow::OnKillFocus(wxFocusEvent& event) {
    m_view->OnKillFocus();
    event.Skip();
}

void CTextViewWindow::OnTimer(wxTimerEvent&) {
    // A pointer at rest sends no motion events, so its position is read from the screen. It may
    // lie outside the window, giving negative or too large coordinates.
    const wxPoint point = ScreenToClient(wxGetMousePosition());
    m_view->OnSelectionTimer(ViewPoint{point.x, point.y});
}

void CTextViewWindow::OnScrollWin(wxScrollWinEvent& event) {
    OnScrollRequest(event.GetOrientation() == wxVERTICAL ? ScrollOrientation::vertical
                                                         : ScrollOrientation::horizontal,
                    ScrollCodeOf(event.GetEventType()), event.GetPosition());
}

void CTextViewWindow::OnScrollRequest(ScrollOrientation orientation, ScrollCode code,
                                      int position) {
    if (orientation == ScrollOrientation::vertical) {
        m_view->OnVScroll(code, position);
    } else {
        m_view->OnHScroll(code, position);
    }
}

void CTextViewWindow::OnMenuCommand(wxCommandEvent& event) {
    const int command = CommandOfWxId(event.GetId());
    // A command that is unknown or that the view declines is skipped, and wx then offers it to the
    // parent windows.
    if (command == 0 || !m_view->OnCommand(command)) {
        event.Skip();
    }
}

// ---- What the rules ask ------------------------------------------------------------------

void CTextViewWindow::InvalidateAll() {
    Refresh(false);
}

void CTextViewWindow::InvalidateRect(const ViewRect& rect) {
    // The right and bottom edges are exclusive: left 10 and right 30 make a width of 20.
    RefreshRect(wxRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), false);
}

// No pixels are moved, so the distances are unused. The repaint reads the view's top line and
// offset afresh.
void CTextViewWindow::ScrollContent(int, int) {
    Refresh(false);
}

void CTextViewWindow::SetScrollBar(ScrollOrientation orientation, int position, int page,
                                   int maximum, bool positionOnly) {
    if (m_bars != nullptr) {
        m_bars->SetPaneScrollBar(*this, orientation, position, page, maximum, positionOnly);
        return;
    }
    const int orient = orientation == ScrollOrientation::vertical ? wxVERTICAL : wxHORIZONTAL;
    if (positionOnly) {
        SetScrollPos(orient, position);
    } else {
        // The view gives the last value, wx wants a count. A maximum of 99 becomes a range of 100,
        // and with a page of 20 the highest position is 80.
        wxWindow::SetScrollbar(orient, position, page, maximum + 1);
    }
}

void CTextViewWindow::EnableScrollBar(ScrollOrientation orientation, bool enable) {
    // Applies to lent bars. The window's own bars depend on the values given to SetScrollBar, and
    // this request leaves them as they are.
    if (m_bars != nullptr) {
        m_bars->EnablePaneScrollBar(*this, orientation, enable);
    }
}

void CTextViewWindow::ShowCaret(int x, int y, int width, int height) {
    wxCaret* caret = GetCaret();
    if (caret == nullptr) {
        return;
    }
    if (caret->GetSize() != wxSize(width, height)) {
        caret->SetSize(width, height);
    }
    caret->Move(x, y);
    // wxCaret counts Show and Hide calls. Showing it just when hidden keeps the count at one, so a
    // single HideCaret is enough; the test there keeps the count from falling below zero.
    if (!caret->IsVisible()) {
        caret->Show();
    }
}

void CTextViewWindow::HideCaret() {
    wxCaret* caret = GetCaret();
    if (caret != nullptr && caret->IsVisible()) {
        caret->Hide();
    }
}

bool CTextViewWindow::HasFocus() const {
    // The class name is needed: a plain HasFocus() would call this override again without end.
    return wxWindow::HasFocus();
}

void CTextViewWindow::CaptureMouse() {
    // wx stacks captures, so a repeated request must not add another, or one ReleaseMouse would
    // not free the mouse.
    if (!HasCapture()) {
        wxWindow::CaptureMouse();
    }
}

void CTextViewWindow::ReleaseMouse() {
    // wx asserts when a window releases a mouse it has not captured.
    if (HasCapture()) {
        wxWindow::ReleaseMouse();
    }
}

void CTextViewWindow::StartSelectionTimer() {
    m_timer.Start(kSelectionTimerMs);
}

void CTextViewWindow::StopSelectionTimer() {
    m_timer.Stop();
}

bool CTextViewWindow::IsClipboardTextAvailable() const {
    // The locker opens the clipboard and closes it on every way out. A clipboard that cannot be
    // opened counts as having no text.
    wxClipboardLocker lock;
    if (!lock) {
        return false;
    }
    return wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
}

bool CTextViewWindow::PutClipboardText(const std::u16string& text) {
    wxBusyCursor wait;
    wxClipboardLocker lock;
    if (!lock) {
        return false;
    }
    // The clipboard takes ownership of the data object, so it is made with new and not deleted
    // here.
    return wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
}

std::optional<std::u16string> CTextViewWindow::GetClipboardText() const {
    wxClipboardLocker lock;
    if (!lock) {
        return std::nullopt;
    }
    wxTextDataObject data;
    // No value means that the clipboard could not be opened or gave no text, which callers can
    // tell apart from an empty string.
    if (!wxTheClipboard->GetData(data)) {
        return std::nullopt;
    }
    return FromWx(data.GetText());
}

int CTextViewWindow::DoDragText(const std::u16string& text, bool allowMove) {
    wxTextDataObject data(ToWx(text));
    wxDropSource source(data, this);
    // Blocks until the drop ends, so the data and the source can live on the stack. A cancelled or
    // failed drag falls to the default and reports no effect.
    switch (source.DoDragDrop(allowMove ? wxDrag_AllowMove : wxDrag_CopyOnly)) {
        case wxDragCopy:
            return kDropEffectCopy;
        case wxDragMove:
            return kDropEffectMove;
        default:
            return kDropEffectNone;
    }
}

void CTextViewWindow::ShowMessage(const std::string& text, MessageIcon icon) {
    wxMessageDialog box(this, Utf8ToWx(text), kAppName,
                        wxOK | (icon == MessageIcon::error ? wxICON_ERROR : wxICON_INFORMATION));
    RunMessageBox(box);
}

// Empty here, so a window shows no context menu unless its class overrides this, as
// CDiffTextViewWindow does.
void CTextViewWindow::ShowContextMenu(ViewPoint) {}

// ---- The side and merged views -----------------------------------------------------------

CDiffTextViewWindow::CDiffTextViewWindow(wxWindow* parent, wxWindowID id)
    : CTextViewWindow(parent, id, std::make_unique<CDiffTextView>()) {}

void CDiffTextViewWindow::ShowContextMenu(ViewPoint point) {
    const auto append = [this](wxMenu& menu, int command, const char* text) {
        // Each command appended must have a wx id, since the result is dereferenced at once. The
        // chosen id comes back through OnMenuCommand, which maps it to the command again.
        const int id = *WxIdOfCommand(command);
        menu.Append(id, text);
        menu.Enable(id, View().QueryCommand(command).enabled);
    };
    wxMenu menu;
    append(menu, kCmdApplyChange, "&Apply Change");
    append(menu, kCmdRemoveChange, "&Remove Change");
    append(menu, kCmdApplyBoth, "Apply &Both Changes");
    menu.AppendSeparator();
    // Made with new because the outer menu owns its submenus and deletes them.
    auto* resolve = new wxMenu;
    append(*resolve, kCmdResolveLeft, "With changes on the &Left");
    append(*resolve, kCmdResolveRight, "With changes on the &Right");
    menu.AppendSubMenu(resolve, "Resolve All &Conflicts");
    // Returns after the menu has closed, so the menu can be a local. The point is in client
    // coordinates.
    PopupMenu(&menu, point.x, point.y);
}

void CDiffTextViewWindow::PaintRowExtras(wxDC& dc, int line, const wxRect& row) {
    // The frame is built up row by row: each row of the block draws its piece of the left edge,
    // the first adds the top and the last the bottom. A raised block has light left and top edges
    // and a dark bottom, a sunken one the reverse.
    const BlockFrame frame = DiffView().DescribeBlockFrame(line);
    if (!frame.draw) {
        return;
    }
    const wxPen light(*wxWHITE, 1);
    const wxPen dark(*wxBLACK, 1);
    const wxPen& first = frame.raised ? light : dark;
    const wxPen& second = frame.raised ? dark : light;
    dc.SetPen(first);
    // DrawLine leaves out its end point. A row at 32 of height 16 gets pixels 32 to 47, and the
    // next row continues at 48 without a gap. The + 1 in the horizontal lines likewise brings in
    // the last pixel.
    dc.DrawLine(1, row.y, 1, row.y + row.height);
    if (frame.firstRow) {
        dc.DrawLine(1, row.y, row.GetRight() + 1, row.y);
    }
    if (frame.lastRow) {
        dc.SetPen(second);
        dc.DrawLine(1, row.GetBottom(), row.GetRight() + 1, row.GetBottom());
    }
}

CMergeTextViewWindow::CMergeTextViewWindow(wxWindow* parent, wxWindowID id)
    : CTextViewWindow(parent, id, std::make_unique<CMergeTextView>()) {}

}  // namespace qst::difftool
