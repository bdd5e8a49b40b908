/*
 * Draws the Output pane's messages as coloured lines wrapped to its width, and lets the user
 * select and copy them. New messages go into a log that drops its oldest lines past a limit.
 * Beside each log line stands a wrap entry, and Rebuild turns both into tables of where each line
 * starts, in characters and in rows. Painting, mouse hits, keys and scrolling convert between
 * positions, rows and pixels through these tables, so Rebuild must follow a change of log or wraps
 * before they are used. A small panel holds the control and passes messages on.
 */
#include "explorer/shell/OutputView.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "client/foundation/ClientSettings.h"
#include "explorer/shell/ShellControls.h"
#include "platform/DisplayText.h"

namespace qst {
namespace {

// ToWx reads char32_t text as wchar_t in place, which needs both to have the same size. Where
// wchar_t has 16 bits, as on Windows, the build stops here.
static_assert(sizeof(wchar_t) == sizeof(char32_t), "wxString holds UTF-32 here");

// The Unicode line separator, a break inside one message. It counts as a character of its line and
// ends a row, but it has no width and is not drawn.
constexpr char32_t kSeparator = 0x2028;

// The length is passed along, so a slice of a line can be converted without a terminator after it.
wxString ToWx(const char32_t* text, std::size_t length) {
    return {reinterpret_cast<const wchar_t*>(text), length};
}

wxString ToWx(const std::u32string& text) {
    return ToWx(text.data(), text.size());
}

// Puts the text on the clipboard, or on the primary selection that a middle click pastes.
void PutOnClipboard(const wxString& text, bool primary) {
    if (wxTheClipboard == nullptr) {
        return;
    }
    // The clipboard object is shared by the whole program, so the choice made here is undone at
    // the end; otherwise a later copy could land in the primary selection.
    wxTheClipboard->UsePrimarySelection(primary);
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
    wxTheClipboard->UsePrimarySelection(false);
}

// What wxDC::DrawText draws, without the DC measuring the text again for a bounding box
// nobody reads: the measuring costs as much as the drawing.
void DrawRowText(wxDC& dc, const wxString& text, int x, int y) {
    if (wxGraphicsContext* context = dc.GetGraphicsContext(); context != nullptr) {
        context->DrawText(text, x, y);
    } else {
        dc.DrawText(text, x, y);
    }
}

}  // namespace

// The setting is unsigned and the limit an int: 3000000000 would turn negative in a plain cast, so
// anything above INT_MAX becomes INT_MAX.
int ReadLinesInStatusWindow() {
    const std::uint32_t lines = CClientSettings::Loaded().GetLinesInStatusWindow();
    return lines > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(lines);
}

COutputRichEditCtrl::COutputRichEditCtrl(wxWindow* parent, std::function<int()> limitSource)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxHSCROLL | wxBORDER_THEME | wxFULL_REPAINT_ON_RESIZE),
      m_limitSource(limitSource ? std::move(limitSource) : ReadLinesInStatusWindow) {
    // With this style the system does not erase the background first; OnPaint fills it before
    // drawing the rows.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // One pixel of space above the text and one below. Rows have the same height throughout, so a
    // row number times this is its y in the whole text.
    m_rowHeight = GetCharHeight() + 2;
    m_charWidth = GetCharWidth();
    const int dotsPerInch = GetDPI().x;
    m_indent = OutputIndentPixels(dotsPerInch > 0 ? dotsPerInch : 96);
    // One vertical scroll unit is one row, so GetViewStart returns the number of the top row and
    // Scroll takes a row number. The code below relies on this.
    SetScrollRate(m_charWidth, m_rowHeight);
    Bind(wxEVT_PAINT, &COutputRichEditCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &COutputRichEditCtrl::OnSize, this);
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION}) {
        Bind(type, &COutputRichEditCtrl::OnMouse, this);
    }
    // wxWidgets requires a window that captures the mouse to handle losing it. The drag ends and
    // the selection stays as far as it got.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; });
    Bind(wxEVT_KEY_DOWN, &COutputRichEditCtrl::OnKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &COutputRichEditCtrl::OnContextMenu, this);
    // The caret is drawn only with the focus, so gaining or losing it needs a repaint. Skip leaves
    // the toolkit's own focus handling in place.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
}

void COutputRichEditCtrl::AppendMessage(const std::string& text, int kind) {
    AppendMessages({{text, kind}});
}

void COutputRichEditCtrl::AppendMessages(const std::vector<OutputMessage>& messages) {
    // Server texts may be in another encoding: shown as every other window shows them. A
    // message that would go again within the batch is never shown, nor converted.
    const int limit = m_limitSource();
    // The messages at the front of the batch that the limit would push out again at once.
    const std::size_t dropped = m_log.DroppedWithin(messages.size(), limit);
    std::vector<OutputMessage> shown;
    shown.reserve(messages.size());
    for (std::size_t index = 0; index < messages.size(); ++index) {
        // Dropped messages keep their place and kind but go in with empty text, so the log still
        // gets the batch at its full length.
        shown.push_back(
            {index < dropped ? std::string() : platform::DisplayText(messages[index].text),
             messages[index].kind});
    }
    // Taken before Append, as the number of lines that left can only be worked out from the old
    // count.
    const std::size_t before = m_log.LineCount();
    const OutputBatch batch = m_log.Append(shown, limit);
    if (!batch.show) {
        return;
    }
    // The log stored the messages past the dropped ones and let the oldest lines go.
    const std::size_t added = messages.size() - dropped;
    // Keeps one wrap entry per log line. With 100 lines before, 30 added and 110 now, 20 left at
    // the front, so 20 entries go too.
    for (std::size_t gone = before + added - m_log.LineCount(); gone > 0; --gone) {
        m_wraps.pop_front();
    }
    // The entries left belong to the older lines, so only the newly added ones are wrapped.
    WrapFrom(m_wraps.size());
    // Positions count from the start of the log, so anchor and caret must be moved when text
    // leaves there.
    const OutputSelection moved =
        COutputLog::AdjustSelection({m_anchor, m_caret}, batch.removeFromStart);
    m_anchor = moved.from;
    m_caret = moved.to;
    // Rebuild comes before ShowEnd, which reads the row count from the new table.
    Rebuild();
    ShowEnd();
    Refresh();
}

void COutputRichEditCtrl::Clear() {
    m_log.Clear();
    // The wraps go together with the lines they belong to, and the selection returns to 0, the one
    // position an empty log has.
    m_wraps.clear();
    m_anchor = 0;
    m_caret = 0;
    Rebuild();
    Refresh();
}

void COutputRichEditCtrl::SetLineLimit(int n) {
    const OutputSelection moved =
        COutputLog::AdjustSelection({m_anchor, m_caret}, m_log.SetLineLimit(n));
    // Lines leave at the front, so dropping entries there keeps the others beside their own lines.
    while (m_wraps.size() > m_log.LineCount()) {
        m_wraps.pop_front();
    }
    m_anchor = moved.from;
    m_caret = moved.to;
    Rebuild();
    Refresh();
}

// The width in pixels that text may take between the margins, or 0 for no wrapping.
int COutputRichEditCtrl::WrapWidth() const {
    // Before the pane has a size nothing wraps; its first size wraps every line. The lines
    // leave room for the vertical scroll bar while it is hidden too: wrapping them again as
    // it comes and goes could make it go and come again.
    const int client = GetClientSize().x;
    if (client <= 0) {
        return 0;
    }
    // Negative means not asked yet; the width is looked up once and then kept.
    if (m_scrollBarWidth < 0) {
        m_scrollBarWidth = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 0);
    }
    // A window 400 wide with borders of 2 in all and a bar of 14 leaves 384, whether the bar is
    // shown or not. With margins of 4 the text gets 376. The result is at least 1, because 0 would
    // mean no wrapping.
    const int besideBar = GetSize().x - GetWindowBorderSize().x - m_scrollBarWidth;
    return std::max(std::min(client, besideBar) - 2 * m_margin, 1);
}

int COutputRichEditCtrl::Advance(char32_t c) const {
    // Measured a character at a time, from a table: laying out every line as it comes is
    // the cost this pane exists to avoid.
    if (m_asciiWidths.empty()) {
        // Filled at the first call. Control characters, 0 to 31 and 127, keep the width 0.
        m_asciiWidths.assign(128, 0);
        for (int each = 32; each < 127; ++each) {
            m_asciiWidths[static_cast<std::size_t>(each)] =
                GetTextExtent(wxString(wxUniChar(each))).x;
        }
    }
    if (c < 128) {
        return m_asciiWidths[c];
    }
    const auto known = m_otherWidths.find(c);
    if (known != m_otherWidths.end()) {
        return known->second;
    }
    // Other characters are measured when they first occur and then kept in a map. The separator is
    // never measured, as it is not drawn.
    const int width = c == kSeparator ? 0 : GetTextExtent(ToWx(&c, 1)).x;
    m_otherWidths.emplace(c, width);
    return width;
}

// Cuts the wrap entries down to the first ones given and wraps the log lines from there to the
// end. Passing 0 redoes the whole log, as after a change of width; passing the present size wraps
// only lines that have no entry yet.
void COutputRichEditCtrl::WrapFrom(std::size_t first) {
    const std::deque<OutputLine>& lines = m_log.Lines();
    m_wraps.resize(first);
    const auto advance = [this](char32_t c) { return Advance(c); };
    for (std::size_t line = first; line < lines.size(); ++line) {
        m_wraps.push_back(WrapOutputLine(lines[line].text, m_wrapWidth, m_indent, advance));
    }
}

// Sums up lengths and rows into two tables with one entry more than there are lines, the last
// being the total. Lines of 5 and 3 characters, the first wrapped once, give line starts 0, 6, 10
// and row starts 0, 2, 3. The extra 1 per line is its line feed. It needs one wrap entry for each
// log line.
void COutputRichEditCtrl::Rebuild() {
    const std::deque<OutputLine>& lines = m_log.Lines();
    m_lineStarts.assign(1, 0);
    m_rowStarts.assign(1, 0);
    m_lineStarts.reserve(lines.size() + 1);
    m_rowStarts.reserve(lines.size() + 1);
    int widest = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const OutputWrap& wrap = m_wraps[line];
        m_lineStarts.push_back(m_lineStarts.back() + static_cast<long>(lines[line].text.size()) +
                               1);
        m_rowStarts.push_back(m_rowStarts.back() + 1 + static_cast<int>(wrap.rowStarts.size()));
        widest = std::max(widest, wrap.widest);
    }
    // Wider than the pane only when a character alone does not fit: the only case for the
    // horizontal scroll bar. Narrower lines count as the wrapping width, so that the size
    // stays as it is while lines come and go.
    const wxSize size(std::max(widest, m_wrapWidth) + 2 * m_margin,
                      m_rowStarts.back() * m_rowHeight);
    // Each setting of the scroll bars, even to what they hold, makes GTK lay the whole
    // window out again.
    if (size != m_virtualSize) {
        m_virtualSize = size;
        SetVirtualSize(size);
    }
}

void COutputRichEditCtrl::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize client = GetClientSize();
    // If the client area is unchanged, neither the wrapping nor the rows in view can change.
    if (client == m_clientSize) {
        return;
    }
    m_clientSize = client;
    // Whether the end was in view at the old size, and what was on the top row.
    int x = 0;
    int top = 0;
    // Read before wrapping again, since row numbers mean something else afterwards.
    GetViewStart(&x, &top);
    // Until its first size the pane follows the end, as appending does.
    const bool endShown = m_rowsShown == 0 || m_rowStarts.back() <= top + m_rowsShown;
    // The top row is remembered as a character position, which a new wrapping leaves alone, while
    // its row number may change.
    Row topRow;
    const long topPosition =
        RowAt(top, topRow) ? m_lineStarts[topRow.line] + static_cast<long>(topRow.from) : 0;
    // Updated only now, because the test above needs the count for the old size.
    m_rowsShown = RowsShown();
    const int width = WrapWidth();
    if (width != m_wrapWidth) {
        m_wrapWidth = width;
        WrapFrom(0);
        Rebuild();
        Refresh();
    }
    if (endShown) {
        ShowEnd();
    } else {
        // If the old top row began at position 2000 and that character is now on row 55, the view
        // starts at row 55.
        Scroll(x, PlaceOf(topPosition).row);
    }
}

void COutputRichEditCtrl::ShowEnd() {
    int x = 0;
    GetViewStart(&x, nullptr);
    // This is one past the last row; scrolling stops at the end of the range, so the last page
    // comes into view.
    Scroll(x, m_rowStarts.back());
}

// Counts whole rows only: 100 pixels with rows of 18 give 5. It is at least 1, so paging and
// scrolling still work in a very low pane.
int COutputRichEditCtrl::RowsShown() const {
    return std::max(GetClientSize().y / m_rowHeight, 1);
}

bool COutputRichEditCtrl::IsEndShown() const {
    int y = 0;
    GetViewStart(nullptr, &y);
    return m_rowStarts.back() <= y + RowsShown();
}

COutputRichEditCtrl::Place COutputRichEditCtrl::PlaceOf(long position, bool rowEnd) const {
    const std::size_t count = m_log.Lines().size();
    Place place;
    if (count == 0) {
        return place;
    }
    // The closing total is left out of the search, so a position at or past the end falls in the
    // last line, not one beyond it.
    const auto after = std::upper_bound(m_lineStarts.begin(),
                                        m_lineStarts.begin() + static_cast<long>(count), position);
    place.line = static_cast<std::size_t>(std::max<long>(after - m_lineStarts.begin() - 1, 0));
    place.lineStart = m_lineStarts[place.line];
    const std::u32string& text = m_log.Lines()[place.line].text;
    const std::size_t within =
        std::min(static_cast<std::size_t>(std::max(position - place.lineStart, 0L)), text.size());
    const std::vector<std::size_t>& starts = m_wraps[place.line].rowStarts;
    // The wrap lists where the rows after the first begin, so the number of starts up to the
    // position is the row. With starts 10 and 20, position 10 is on row 1, or at the end of row 0
    // if rowEnd is set. After a separator rowEnd has no effect, as that position belongs to the
    // new row alone.
    auto rows = std::upper_bound(starts.begin(), starts.end(), within) - starts.begin();
    // Where the line wraps, the position may be shown at the end of the row above.
    if (rowEnd && rows > 0 && starts[static_cast<std::size_t>(rows - 1)] == within &&
        text[within - 1] != kSeparator) {
        --rows;
    }
    place.row = m_rowStarts[place.line] + static_cast<int>(rows);
    return place;
}

// The reverse of PlaceOf: finds which slice of which line a row shows. For a row outside the text
// it returns false and leaves the result untouched.
bool COutputRichEditCtrl::RowAt(int row, Row& shown) const {
    const std::size_t count = m_log.Lines().size();
    if (row < 0 || row >= m_rowStarts.back()) {
        return false;
    }
    const auto after =
        std::upper_bound(m_rowStarts.begin(), m_rowStarts.begin() + static_cast<long>(count), row);
    shown.line = static_cast<std::size_t>(after - m_rowStarts.begin() - 1);
    const std::u32string& text = m_log.Lines()[shown.line].text;
    const std::vector<std::size_t>& starts = m_wraps[shown.line].rowStarts;
    // The row's number within its line. Row 0 starts at character 0, which the wrap does not list,
    // hence the index one lower.
    const auto within = static_cast<std::size_t>(row - m_rowStarts[shown.line]);
    shown.from = within == 0 ? 0 : starts[within - 1];
    shown.next = within < starts.size() ? starts[within] : text.size();
    shown.to = shown.next;
    shown.wrapped = within < starts.size();
    // A separator ends the row as a real break. It is taken off the drawn text, so to lies one
    // before next, and the row does not count as wrapped.
    if (shown.wrapped && text[shown.next - 1] == kSeparator) {
        shown.to = shown.next - 1;
        shown.wrapped = false;
    }
    shown.left = m_margin + (within == 0 ? 0 : OutputRowIndent(m_wrapWidth, m_indent));
    return true;
}

// Measures the text from the row's start to the position in one piece, as it is drawn, instead of
// adding up single widths. When there is no such row, as in an empty log, the result is the left
// margin.
int COutputRichEditCtrl::XOf(long position, const Place& place) const {
    Row row;
    if (!RowAt(place.row, row)) {
        return m_margin;
    }
    const std::u32string& text = m_log.Lines()[row.line].text;
    const std::size_t within = std::clamp(
        static_cast<std::size_t>(std::max(position - place.lineStart, 0L)), row.from, row.to);
    return row.left + (within > row.from
                           ? GetTextExtent(ToWx(text.data() + row.from, within - row.from)).x
                           : 0);
}

// The point is relative to the visible area. A position where a line wraps is given at the start
// of the lower row.
wxPoint COutputRichEditCtrl::PositionToCoords(long position) const {
    const Place place = PlaceOf(position);
    return CalcScrolledPosition(wxPoint(XOf(position, place), place.row * m_rowHeight));
}

COutputRichEditCtrl::Hit COutputRichEditCtrl::HitOnRow(int row, int x) const {
    Row shown;
    if (row < 0) {
        return {};
    }
    if (!RowAt(row, shown)) {
        // Below the last row, and so anywhere in an empty log from row 0 on, the hit is the end of
        // the text.
        return {GetLastPosition(), false};
    }
    const std::u32string& text = m_log.Lines()[shown.line].text;
    const long start = m_lineStarts[shown.line] + static_cast<long>(shown.from);
    wxArrayInt widths;
    if (shown.to > shown.from) {
        // The device context wants a window that is not const, though measuring changes nothing in
        // it.
        wxClientDC dc(const_cast<COutputRichEditCtrl*>(this));
        dc.SetFont(GetFont());
        dc.GetPartialTextExtents(ToWx(text.data() + shown.from, shown.to - shown.from), widths);
    }
    // The boundary nearest the point.
    std::size_t column = 0;
    int left = 0;
    // The widths are cumulative, and a character is passed once x lies beyond its middle. With
    // widths 8, 16, 24 and x 11 pixels into the row, 11 is past 4 but not past 12, so the column
    // is 1.
    while (column < widths.size() && x - shown.left > (left + widths[column]) / 2) {
        left = widths[column];
        ++column;
    }
    // The end of a wrapped row and the start of the next are the same position; rowEnd records
    // that the upper row was meant.
    return {start + static_cast<long>(column), shown.wrapped && column == widths.size()};
}

COutputRichEditCtrl::Hit COutputRichEditCtrl::HitAt(wxPoint client) const {
    int x = 0;
    int y = 0;
    CalcUnscrolledPosition(client.x, client.y, &x, &y);
    // Division rounds towards zero, so a y of -5 would give row 0; a point above the text is
    // therefore passed as -1.
    return HitOnRow(y < 0 ? -1 : y / m_rowHeight, x);
}

int COutputRichEditCtrl::CaretRow() const {
    return PlaceOf(m_caret, m_caretAtRowEnd).row;
}

// Keeps the caret within the text, and moves the anchor along unless the selection is being
// extended. It resets m_caretAtRowEnd, so a caller that needs the flag must set it afterwards.
void COutputRichEditCtrl::SetCaret(long caret, bool extend) {
    m_caret = std::clamp(caret, 0L, GetLastPosition());
    m_caretAtRowEnd = false;
    if (!extend) {
        m_anchor = m_caret;
    }
    Refresh();
}

void COutputRichEditCtrl::MoveCaret(Hit to, bool extend) {
    SetCaret(to.position, extend);
    m_caretAtRowEnd = to.rowEnd;
    // The flag must be set before this, since it decides which of two rows the caret is on.
    ScrollToRow(CaretRow());
    if (extend) {
        OfferSelection();
    }
}

void COutputRichEditCtrl::OfferSelection() {
    // With nothing selected, the primary selection keeps what it had, so moving the caret does not
    // empty it.
    if (CanCopy()) {
        PutOnClipboard(GetStringSelection(), true);
    }
}

// Scrolls no further than needed to show the row. With 5 rows in view from row 10, row 17 moves
// the start to 13, and a row already in view moves nothing.
void COutputRichEditCtrl::ScrollToRow(int row) {
    int x = 0;
    int first = 0;
    GetViewStart(&x, &first);
    const int rows = RowsShown();
    if (row < first) {
        Scroll(x, row);
    } else if (row >= first + rows) {
        Scroll(x, row - rows + 1);
    }
}

// Line feeds stand between lines but not after the last, so the text's length equals
// GetLastPosition. Separators stay in it as they are.
wxString COutputRichEditCtrl::GetValue() const {
    wxString value;
    bool first = true;
    for (const OutputLine& line : m_log.Lines()) {
        if (!first) {
            value += '\n';
        }
        first = false;
        value += ToWx(line.text);
    }
    return value;
}

long COutputRichEditCtrl::GetLastPosition() const {
    // The total counts a line feed after the last line too, which the text does not have, hence
    // the 1 less. An empty log would otherwise give -1.
    return m_log.Lines().empty() ? 0 : m_lineStarts.back() - 1;
}

// The anchor may lie after the caret, when selecting backwards, so the two are put in order here.
void COutputRichEditCtrl::GetSelection(long* from, long* to) const {
    if (from != nullptr) {
        *from = std::min(m_anchor, m_caret);
    }
    if (to != nullptr) {
        *to = std::max(m_anchor, m_caret);
    }
}

void COutputRichEditCtrl::SetSelection(long from, long to) {
    // In wxWidgets text controls, -1 for both ends means the whole text.
    if (from == -1 && to == -1) {
        SelectAll();
        return;
    }
    m_anchor = std::clamp(from, 0L, GetLastPosition());
    // Extending keeps the anchor just set; a plain SetCaret would overwrite it.
    SetCaret(to, true);
    ScrollToRow(CaretRow());
}

// Collects the selected part of each line and the line feeds between. With lines "hello" and
// "abc", the selection from 3 to 7 gives "lo", a line feed and "a".
wxString COutputRichEditCtrl::GetStringSelection() const {
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    wxString selected;
    if (from == to) {
        return selected;
    }
    const std::deque<OutputLine>& lines = m_log.Lines();
    for (std::size_t line = PlaceOf(from).line; line < lines.size(); ++line) {
        const long start = m_lineStarts[line];
        // Past this test the selection's end lies beyond the line's start, so the unsigned cast
        // below cannot wrap around.
        if (start >= to) {
            break;
        }
        const std::u32string& text = lines[line].text;
        const std::size_t first = static_cast<std::size_t>(std::max(from - start, 0L));
        const std::size_t last = std::min(static_cast<std::size_t>(to - start), text.size());
        if (first < last) {
            selected += ToWx(text.data() + first, last - first);
        }
        // The line feed after the line.
        if (from <= start + static_cast<long>(text.size()) &&
            to > start + static_cast<long>(text.size())) {
            selected += '\n';
        }
    }
    return selected;
}

bool COutputRichEditCtrl::GetStyle(long position, wxTextAttr& style) const {
    if (position < 0 || position >= GetLastPosition()) {
        return false;
    }
    // A message has one colour throughout, and its line feed counts as part of it.
    const OutputColour colour = m_log.Lines()[PlaceOf(position).line].colour;
    style.SetTextColour(ToColour(colour));
    return true;
}

// The view is not scrolled, although the caret goes to the end.
void COutputRichEditCtrl::SelectAll() {
    m_anchor = 0;
    m_caret = GetLastPosition();
    m_caretAtRowEnd = false;
    OfferSelection();
    Refresh();
}

bool COutputRichEditCtrl::CanCopy() const {
    return m_anchor != m_caret;
}

void COutputRichEditCtrl::Copy() {
    if (CanCopy()) {
        PutOnClipboard(GetStringSelection(), false);
    }
}

void COutputRichEditCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // Moves the origin by the scroll offset, so the drawing below uses coordinates of the whole
    // text, not of the window.
    DoPrepareDC(dc);
    const wxRect update = GetUpdateRegion().GetBox();
    int left = 0;
    int top = 0;
    CalcUnscrolledPosition(update.x, update.y, &left, &top);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(left, top, update.width, update.height);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    long selectedFrom = 0;
    long selectedTo = 0;
    GetSelection(&selectedFrom, &selectedTo);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    // Only rows touching the area to repaint are drawn, so the cost depends on that area and not
    // on the length of the log.
    const int firstRow = std::max(top / m_rowHeight, 0);
    const int lastRow = (top + update.height) / m_rowHeight;
    for (int row = firstRow; row <= lastRow; ++row) {
        Row shown;
        if (!RowAt(row, shown)) {
            break;
        }
        const OutputLine& line = m_log.Lines()[shown.line];
        const wxString text = ToWx(line.text.data() + shown.from, shown.to - shown.from);
        const wxColour colour = ToColour(line.colour);
        const int y = row * m_rowHeight + 1;
        const long start = m_lineStarts[shown.line] + static_cast<long>(shown.from);
        const long end = m_lineStarts[shown.line] + static_cast<long>(shown.to);
        const long highlightFrom = std::max(selectedFrom, start);
        const long highlightTo = std::min(selectedTo, end);
        // The break after the row is selected too: the highlight reaches past the text. A
        // row the line wraps after has no break of its own.
        const bool breakSelected = !shown.wrapped && selectedFrom <= end && end < selectedTo;
        // A row without any selection is drawn in one piece. An empty row inside the selection
        // goes on, to show its selected break.
        if (highlightFrom >= highlightTo && !breakSelected) {
            dc.SetTextForeground(colour);
            DrawRowText(dc, text, shown.left, y);
            continue;
        }
        wxArrayInt widths;
        if (!text.empty()) {
            dc.GetPartialTextExtents(text, widths);
        }
        // Width number n-1 reaches to the end of the first n characters, so column 0 needs its own
        // case: the row's left edge.
        const auto xOf = [&](long position) {
            const long column = position - start;
            return shown.left + (column <= 0 ? 0 : widths[static_cast<std::size_t>(column - 1)]);
        };
        const long markFrom = std::min(highlightFrom, end);
        const long markTo = std::max(highlightTo, markFrom);
        // For a row at positions 6 to 9 and a selection from 3 to 20, the mark covers the whole
        // text and one character's width more for the break.
        const int markRight = xOf(markTo) + (breakSelected ? dc.GetCharWidth() : 0);
        dc.SetBrush(wxBrush(highlight));
        dc.DrawRectangle(xOf(markFrom), row * m_rowHeight, markRight - xOf(markFrom), m_rowHeight);
        const auto draw = [&](long partFrom, long partTo, const wxColour& ink) {
            if (partTo > partFrom) {
                dc.SetTextForeground(ink);
                DrawRowText(dc,
                            text.Mid(static_cast<std::size_t>(partFrom - start),
                                     static_cast<std::size_t>(partTo - partFrom)),
                            xOf(partFrom), y);
            }
        };
        // The text before, inside and after the selection, each in its own colour; empty parts are
        // skipped.
        draw(start, markFrom, colour);
        draw(markFrom, markTo, highlightText);
        draw(markTo, end, colour);
    }
    // The caret, where the keys move from.
    const int caretRow = CaretRow();
    if (HasFocus() && caretRow >= firstRow && caretRow <= lastRow) {
        const int x = XOf(m_caret, PlaceOf(m_caret, m_caretAtRowEnd));
        dc.SetPen(wxPen(GetForegroundColour()));
        dc.DrawLine(x, caretRow * m_rowHeight + 1, x, (caretRow + 1) * m_rowHeight - 1);
    }
}

void COutputRichEditCtrl::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    const long time = event.GetTimestamp();
    if (type == wxEVT_LEFT_DOWN && time > 0 && time == m_tripleClickTime) {
        // The toolkit may hand the third press over twice.
        return;
    }
    int doubleClickTime = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, this);
    // The system may not know its double-click time and then returns -1.
    if (doubleClickTime <= 0) {
        doubleClickTime = 400;
    }
    // The toolkit reports no triple click, so one is recognised here: another press soon after a
    // double click, within 4 pixels of it both ways. The press may arrive as a plain or a double
    // one, and so both are accepted.
    const bool thirdClick = (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) &&
                            m_doubleClickTime > 0 && time - m_doubleClickTime >= 0 &&
                            time - m_doubleClickTime <= doubleClickTime &&
                            std::abs(event.GetPosition().x - m_doubleClickAt.x) <= 4 &&
                            std::abs(event.GetPosition().y - m_doubleClickAt.y) <= 4;
    if (thirdClick) {
        // The whole message, all its rows.
        m_doubleClickTime = -1;
        m_tripleClickTime = time;
        const Place place = PlaceOf(HitAt(event.GetPosition()).position);
        const long length =
            m_log.Lines().empty() ? 0 : static_cast<long>(m_log.Lines()[place.line].text.size());
        m_anchor = place.lineStart;
        SetCaret(place.lineStart + length, true);
        // The button is still down; without this, moving the mouse would shrink the selection to
        // the pointer.
        m_dragging = false;
        OfferSelection();
        return;
    }
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        const Hit hit = HitAt(event.GetPosition());
        // With Shift the anchor stays and the selection reaches to the click; otherwise both ends
        // go there.
        SetCaret(hit.position, event.ShiftDown());
        m_caretAtRowEnd = hit.rowEnd;
        m_goalX = -1;
        m_dragging = true;
        // While captured, moves and the release arrive even from outside the pane. Capturing twice
        // is an error in wxWidgets, hence the test.
        if (!HasCapture()) {
            CaptureMouse();
        }
        return;
    }
    if (type == wxEVT_MOTION && m_dragging && event.LeftIsDown()) {
        // Past an edge the text scrolls a row on each move.
        const Hit hit = HitAt(event.GetPosition());
        SetCaret(hit.position, true);
        m_caretAtRowEnd = hit.rowEnd;
        ScrollToRow(CaretRow());
        return;
    }
    if (type == wxEVT_LEFT_DCLICK) {
        const long position = HitAt(event.GetPosition()).position;
        const Place place = PlaceOf(position);
        const OutputRange word =
            OutputWordAt(m_log.Lines().empty() ? std::u32string() : m_log.Lines()[place.line].text,
                         static_cast<std::size_t>(position - place.lineStart));
        m_anchor = place.lineStart + static_cast<long>(word.from);
        SetCaret(place.lineStart + static_cast<long>(word.to), true);
        m_dragging = false;
        m_doubleClickTime = time;
        m_doubleClickAt = event.GetPosition();
    }
    // A double click runs on into this block after selecting its word. Offering the selection at
    // the release writes the clipboard once for a drag, not at each move.
    if (type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK) {
        if (HasCapture()) {
            ReleaseMouse();
        }
        m_dragging = false;
        OfferSelection();
        return;
    }
    event.Skip();
}

// Returns true when the key has been dealt with, even if the caret could not move; false lets
// OnKeyDown pass it on.
bool COutputRichEditCtrl::MoveByKey(int key, bool shift, bool control) {
    const bool vertical =
        key == WXK_UP || key == WXK_DOWN || key == WXK_PAGEUP || key == WXK_PAGEDOWN;
    // Up, Down and the page keys share a goal x, so a short row on the way does not pull the caret
    // to the left for good. Any other key forgets it.
    if (!vertical) {
        m_goalX = -1;
    }
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    switch (key) {
        case WXK_LEFT:
            // Without Shift a selection closes at its near end, as in a text field.
            MoveCaret({!shift && from != to ? from : m_caret - 1, false}, shift);
            return true;
        case WXK_RIGHT:
            MoveCaret({!shift && from != to ? to : m_caret + 1, false}, shift);
            return true;
        case WXK_HOME:
        case WXK_END: {
            if (control) {
                MoveCaret({key == WXK_HOME ? 0 : GetLastPosition(), false}, shift);
                return true;
            }
            // Without Control these keys work on the visible row, not the whole message. End on a
            // wrapped row sets rowEnd, so the caret stays there instead of jumping to the next
            // row's start.
            Row row;
            if (!RowAt(CaretRow(), row)) {
                return true;
            }
            const long start = m_lineStarts[row.line];
            MoveCaret(key == WXK_HOME ? Hit{start + static_cast<long>(row.from), false}
                                      : Hit{start + static_cast<long>(row.to), row.wrapped},
                      shift);
            return true;
        }
        case WXK_UP:
        case WXK_DOWN:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN: {
            if (control) {
                return false;
            }
            // One row of the old page stays in view: with 10 rows shown, a page is 9.
            const int page = std::max(RowsShown() - 1, 1);
            const int step = key == WXK_UP       ? -1
                             : key == WXK_DOWN   ? 1
                             : key == WXK_PAGEUP ? -page
                                                 : page;
            const int caretRow = CaretRow();
            if (m_goalX < 0) {
                m_goalX = XOf(m_caret, PlaceOf(m_caret, m_caretAtRowEnd));
            }
            const int lastRow = std::max(m_rowStarts.back() - 1, 0);
            const int row = std::clamp(caretRow + step, 0, lastRow);
            // A page key turns the view by a page too; the caret keeps its place in it.
            if (key == WXK_PAGEUP || key == WXK_PAGEDOWN) {
                int x = 0;
                int first = 0;
                GetViewStart(&x, &first);
                Scroll(x, std::max(first + step, 0));
            }
            Hit hit;
            // A step past either end goes to the very start or end of the text: a page up of 9
            // from row 2 leads to position 0, not to the goal x on row 0.
            if (caretRow + step < 0) {
                hit = {0, false};
            } else if (caretRow + step > lastRow) {
                hit = {GetLastPosition(), false};
            } else {
                hit = HitOnRow(row, m_goalX);
            }
            MoveCaret(hit, shift);
            return true;
        }
        default:
            return false;
    }
}

void COutputRichEditCtrl::OnKeyDown(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    // The modifiers must be Control alone, so Ctrl+Shift+A is not taken here.
    if (modifiers == wxMOD_CONTROL) {
        if (key == 'A') {
            SelectAll();
            return;
        }
        if (key == 'C' || key == WXK_INSERT) {
            Copy();
            return;
        }
    }
    // The number pad's keys have codes of their own; mapped here, they need no cases in MoveByKey.
    switch (key) {
        case WXK_NUMPAD_LEFT:
            key = WXK_LEFT;
            break;
        case WXK_NUMPAD_RIGHT:
            key = WXK_RIGHT;
            break;
        case WXK_NUMPAD_UP:
            key = WXK_UP;
            break;
        case WXK_NUMPAD_DOWN:
            key = WXK_DOWN;
            break;
        case WXK_NUMPAD_HOME:
            key = WXK_HOME;
            break;
        case WXK_NUMPAD_END:
            key = WXK_END;
            break;
        case WXK_NUMPAD_PAGEUP:
            key = WXK_PAGEUP;
            break;
        case WXK_NUMPAD_PAGEDOWN:
            key = WXK_PAGEDOWN;
            break;
        default:
            break;
    }
    // With Alt or another modifier held, the key is not for the caret and is passed on.
    if ((modifiers & ~(wxMOD_SHIFT | wxMOD_CONTROL)) == 0 &&
        MoveByKey(key, (modifiers & wxMOD_SHIFT) != 0, (modifiers & wxMOD_CONTROL) != 0)) {
        return;
    }
    event.Skip();
}

void COutputRichEditCtrl::OnContextMenu(wxContextMenuEvent&) {
    wxMenu menu;
    menu.Append(wxID_COPY, "&Copy");
    menu.Append(wxID_SELECTALL, "Select &All");
    menu.Enable(wxID_COPY, CanCopy());
    menu.Enable(wxID_SELECTALL, GetLastPosition() > 0);
    // Closing the menu without a choice returns neither identifier, so nothing happens.
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen == wxID_COPY) {
        Copy();
    } else if (chosen == wxID_SELECTALL) {
        SelectAll();
    }
}

CQSTRichEditView::CQSTRichEditView(wxWindow* parent, std::function<int()> limitSource)
    : wxPanel(parent, wxID_ANY) {
    // The panel is the control's parent and destroys it, so the pointer is not deleted here.
    m_control = new COutputRichEditCtrl(this, std::move(limitSource));
    // Ctrl+A selects the messages to copy them.
    KeepTextEditingKeys(*m_control);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_control, 1, wxEXPAND);
    SetSizer(sizer);
}

void CQSTRichEditView::AppendMessage(const std::string& text, int kind) {
    if (m_control != nullptr) {
        m_control->AppendMessage(text, kind);
    }
}

void CQSTRichEditView::AppendMessages(const std::vector<OutputMessage>& messages) {
    if (m_control != nullptr) {
        m_control->AppendMessages(messages);
    }
}

}  // namespace qst
