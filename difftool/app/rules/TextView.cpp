/*
 * Keeps the state of a text view (caret, anchor, selection, scroll position) and turns keys, mouse
 * input and buffer changes into new state and calls on a window host. Lines are read from the
 * buffer through accessors that check the range, and columns come from the layout functions. Keys
 * become command ids, which pass QueryCommand and OnCommand and end in MoveCaret or another
 * handler. Mouse presses start a selection or a pending text drag, which mouse moves, a timer and
 * the button's release carry on. Painting asks DescribeRow for coloured runs, and vertical or
 * horizontal scrolling is passed on to the sibling panes. The caret and scroll bars are derived
 * from this state, so they are updated again after it changes.
 */
#include "difftool/app/rules/TextView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "difftool/app/rules/PaneGroup.h"
#include "difftool/engine/TextEncoding.h"

namespace qst::difftool {
namespace {

constexpr int kTimerFastRows = 3;
// A wheel delta of 120 thus scrolls 120 / 40 = 3 rows.
constexpr int kWheelDeltaPerRow = 40;
// Columns left free beside a range that EnsureRangeVisible scrolls to.
constexpr int kRangeMargin = 5;
// Extra columns scrolled when the caret runs off the right edge, so that the next few steps right
// need no scrolling.
constexpr int kEnsureVisibleExtra = 10;

// A window that does nothing, for a view that has none (yet).
class CNullHost final : public ITextViewHost {
public:
    void InvalidateAll() override {}
    void InvalidateRect(const ViewRect&) override {}
    void ScrollContent(int, int) override {}
    void SetScrollBar(ScrollOrientation, int, int, int, bool) override {}
    void EnableScrollBar(ScrollOrientation, bool) override {}
    void ShowCaret(int, int, int, int) override {}
    void HideCaret() override {}
    bool HasFocus() const override { return false; }
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    void StartSelectionTimer() override {}
    void StopSelectionTimer() override {}
    bool IsClipboardTextAvailable() const override { return false; }
    bool PutClipboardText(const std::u16string&) override { return false; }
    std::optional<std::u16string> GetClipboardText() const override { return std::nullopt; }
    int DoDragText(const std::u16string&, bool) override { return kDropEffectNone; }
    void ShowMessage(const std::string&, MessageIcon) override {}
    void ShowContextMenu(ViewPoint) override {}
};

// It holds no state, so the views without a window can share this one.
CNullHost g_nullHost;

// Rounds down where C++ division rounds toward zero. With a row height of 16, -1 gives -1 and -17
// gives -2; plain division would put a point just above the view into the top row.
int FloorDiv(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// Where a scroll bar request moves a position of a view scrolled by page at a time: to
// bottom for the far end, to thumb for a drag.
int ScrolledPosition(ScrollCode code, int position, int page, int bottom, int thumb) {
    // The result may be negative or past the end; both callers clamp it.
    switch (code) {
        case ScrollCode::lineUp:
            return position - 1;
        case ScrollCode::lineDown:
            return position + 1;
        case ScrollCode::pageUp:
            return position - page;
        case ScrollCode::pageDown:
            return position + page;
        case ScrollCode::top:
            return 0;
        case ScrollCode::bottom:
            return bottom;
        case ScrollCode::thumbTrack:
        case ScrollCode::thumbPosition:
            return thumb;
    }
    return position;
}

}  // namespace

// A strict order: equal positions are not before one another, so ordering code does not swap them.
bool PositionBefore(TextPosition a, TextPosition b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Puts the arguments in turn in place of %d and %s; the letter makes no difference. Inserted text
// is not searched again, and a placeholder left without an argument is copied as it stands.
std::string FormatText(const char* format, std::initializer_list<std::string> arguments) {
    std::string out;
    auto next = arguments.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 'd' || p[1] == 's') && next != arguments.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Shift picks the extending form of a movement and Ctrl the larger step, so Ctrl+Shift+Left gives
// kCmdExtWordLeft. Ctrl with Up or Down scrolls and ignores Shift. No value means that the key has
// no command, and OnKeyDown then reports it as not handled.
std::optional<int> ViewCommandOfKey(ViewKey key, bool shift, bool ctrl) {
    const auto pick = [shift](int plain, int extended) { return shift ? extended : plain; };
    switch (key) {
        case ViewKey::left:
            return ctrl ? pick(kCmdWordLeft, kCmdExtWordLeft) : pick(kCmdCharLeft, kCmdExtCharLeft);
        case ViewKey::right:
            return ctrl ? pick(kCmdWordRight, kCmdExtWordRight)
                        : pick(kCmdCharRight, kCmdExtCharRight);
        case ViewKey::up:
            return ctrl ? kCmdScrollUp : pick(kCmdLineUp, kCmdExtLineUp);
        case ViewKey::down:
            return ctrl ? kCmdScrollDown : pick(kCmdLineDown, kCmdExtLineDown);
        case ViewKey::pageUp:
            return pick(kCmdPageUp, kCmdExtPageUp);
        case ViewKey::pageDown:
            return pick(kCmdPageDown, kCmdExtPageDown);
        case ViewKey::home:
            return ctrl ? pick(kCmdTextBegin, kCmdExtTextBegin) : pick(kCmdHome, kCmdExtHome);
        case ViewKey::end:
            return ctrl ? pick(kCmdTextEnd, kCmdExtTextEnd) : pick(kCmdLineEnd, kCmdExtLineEnd);
        case ViewKey::insert:
            if (!ctrl && !shift) {
                return kCmdToggleOverwrite;
            }
            return std::nullopt;
        case ViewKey::del:
            return ctrl ? kCmdWordDelete : kCmdDelete;
        case ViewKey::back:
            return ctrl ? kCmdWordBackspace : kCmdBackspace;
        case ViewKey::tab:
            if (ctrl) {
                return std::nullopt;
            }
            return shift ? kCmdUnindent : kCmdIndent;
        case ViewKey::f3:
            if (!ctrl && !shift) {
                return kCmdFindNext;
            }
            return std::nullopt;
        default:
            break;
    }
    // From here on only the letters are left, and they are bound with Ctrl and without Shift.
    if (!ctrl || shift) {
        return std::nullopt;
    }
    switch (key) {
        case ViewKey::letterA:
            return kCmdSelectAll;
        case ViewKey::letterC:
            return kCmdCopy;
        case ViewKey::letterF:
            return kCmdFind;
        case ViewKey::letterV:
            return kCmdPaste;
        case ViewKey::letterX:
            return kCmdCut;
        case ViewKey::letterY:
            return kCmdRedo;
        case ViewKey::letterZ:
            return kCmdUndo;
        default:
            return std::nullopt;
    }
}

// ---- Construction and layout -------------------------------------------------------------

CTextView::CTextView() : m_host(&g_nullHost) {}

// Null brings back the do-nothing host, so the methods here can call m_host without a check.
void CTextView::SetHost(ITextViewHost* host) {
    m_host = host != nullptr ? host : &g_nullHost;
}

// The pane group keeps pointers to its views; without this the siblings would go on scrolling a
// view that is gone.
CTextView::~CTextView() {
    if (m_panes != nullptr) {
        m_panes->RemovePane(this);
    }
}

// Both sizes are used as divisors, hence at least 1. They also decide how many rows and columns
// fit, so both scroll bars follow.
void CTextView::SetMetrics(int lineHeight, int charWidth) {
    m_lineHeight = std::max(lineHeight, 1);
    m_charWidth = std::max(charWidth, 1);
    UpdateCaret();
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
}

void CTextView::SetClientSize(int width, int height) {
    m_clientWidth = std::max(width, 0);
    m_clientHeight = std::max(height, 0);
    UpdateCaret();
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
}

int CTextView::GetMarginWidth() const {
    return m_selectionMargin ? kSelectionMarginWidth : kNarrowMarginWidth;
}

// Counts whole rows: a height of 100 with rows of 16 gives 6, and the 4 pixels left over are not
// counted. A line height of 0 gives no rows rather than a division by zero.
int CTextView::GetScreenLines() const {
    return m_lineHeight > 0 ? m_clientHeight / m_lineHeight : 0;
}

// The margin takes its share first; a window narrower than the margin has room for no characters.
int CTextView::GetScreenChars() const {
    return m_charWidth > 0 ? std::max(m_clientWidth - GetMarginWidth(), 0) / m_charWidth : 0;
}

void CTextView::SetSelectionMargin(bool on) {
    if (m_selectionMargin == on) {
        return;
    }
    m_selectionMargin = on;
    m_host->InvalidateAll();
    UpdateCaret();
    // The margin's width changes how many columns fit, but not how many rows, so the vertical bar
    // can stay.
    RecalcHorzScrollBar();
}

// Marks for tabs and spaces take the cells the whitespace had, and line-end marks stand after the
// text, so no caret column changes and a repaint is enough.
void CTextView::SetWhitespaceDisplay(const WhitespaceDisplay& display) {
    m_whitespace = display;
    m_host->InvalidateAll();
}

// ---- State ------------------------------------------------------------------------------

void CTextView::ResetView() {
    // Comes first because it reads m_selecting to know whether the mouse and the timer have to be
    // given back.
    EndSelecting();
    m_topLine = 0;
    m_offsetChar = 0;
    m_caret = TextPosition{};
    m_anchor = TextPosition{};
    m_selA = TextPosition{};
    m_selB = TextPosition{};
    // -1 means unknown here and in m_maxLineLength: the next line or page move, or the next
    // GetMaxLineLength, works the value out again.
    m_rememberedColumn = -1;
    m_maxLineLength = -1;
    m_dragPending = false;
    m_dragging = false;
    // With no valid last search, FindNext falls back to the newest entry of the find history.
    m_lastFindValid = false;
    m_lastFindText.clear();
    m_lastFindFlags = 0;
    m_keepSelection = true;
    m_host->InvalidateAll();
    UpdateCaret();
}

bool CTextView::IsBufferReady() const {
    return GetBuffer() != nullptr && GetBuffer()->IsReady();
}

// At least 1, even without a buffer, so that count - 1 is a line the caret can stand on. Such a
// line need not exist in the buffer, which is why the accessors below test against the buffer's
// own count.
int CTextView::GetLineCount() const {
    if (!IsBufferReady()) {
        return 1;
    }
    return std::max(GetBuffer()->GetLineCount(), 1);
}

// The length without the line end; a line outside the buffer counts as empty.
int CTextView::GetLineLength(int line) const {
    if (!IsBufferReady() || line < 0 || line >= GetBuffer()->GetLineCount()) {
        return 0;
    }
    return GetBuffer()->GetLineLength(line);
}

// The length with the line end, which DescribeRow needs when line ends are shown.
int CTextView::GetFullLineLength(int line) const {
    if (!IsBufferReady() || line < 0 || line >= GetBuffer()->GetLineCount()) {
        return 0;
    }
    return GetBuffer()->GetFullLineLength(line);
}

// The characters with their line end. Callers keep the result in a local for as long as they use
// its View().
CWideChars CTextView::GetLineChars(int line) const {
    if (!IsBufferReady() || line < 0 || line >= GetBuffer()->GetLineCount()) {
        return {};
    }
    return CWideChars(GetBuffer()->GetLine(line).chars);
}

// The same without the line end, so an index found in it is a valid caret position.
CWideChars CTextView::GetLineText(int line) const {
    if (!IsBufferReady() || line < 0 || line >= GetBuffer()->GetLineCount()) {
        return {};
    }
    const TextLine& text = GetBuffer()->GetLine(line);
    return CWideChars(text.chars, static_cast<std::size_t>(text.Length()));
}

// The line is passed on without a range check; DescribeRow tests the range before it asks.
int CTextView::GetLineFlags(int line) const {
    if (!IsBufferReady()) {
        return 0;
    }
    return GetBuffer()->GetLineFlags(line);
}

int CTextView::GetTabSize() const {
    return GetBuffer() != nullptr ? GetBuffer()->GetTabSize() : kDefaultTabSize;
}

// Counts display columns, not characters: with a tab size of 4, a tab followed by "x" gives 5.
int CTextView::GetLineDisplayLength(int line) const {
    if (!IsBufferReady() || line < 0 || line >= GetBuffer()->GetLineCount()) {
        return 0;
    }
    // Measured on the line as it is kept: an ASCII line's bytes need no UTF-16 copy.
    const TextLine& text = GetBuffer()->GetLine(line);
    const auto length = static_cast<std::size_t>(text.Length());
    if (text.chars.IsAscii()) {
        return DisplayLengthAscii(text.chars.AsciiView().substr(0, length), GetTabSize());
    }
    return DisplayLength(text.chars.WideView().substr(0, length), GetTabSize());
}

// The first call after a reset measures every line of the buffer; later calls return the kept
// value. This fills a cache from a const method.
int CTextView::GetMaxLineLength() const {
    if (m_maxLineLength < 0) {
        // An empty or unready buffer leaves this 0, which counts as known, unlike -1.
        m_maxLineLength = 0;
        const int count = IsBufferReady() ? GetBuffer()->GetLineCount() : 0;
        for (int line = 0; line < count; ++line) {
            m_maxLineLength = std::max(m_maxLineLength, GetLineDisplayLength(line));
        }
    }
    return m_maxLineLength;
}

// The display column of a position: behind one leading tab of size 4, character 1 is at column 4.
// It walks the line from its start, so the cost grows with the character index.
int CTextView::CalculateActualOffset(TextPosition position) const {
    const CWideChars text = GetLineText(position.line);
    return DisplayColumn(text.View(), position.character, GetTabSize());
}

TextPosition CTextView::LimitPosition(TextPosition position) const {
    // The line has to be settled first, since the limit for the character is that line's length.
    position.line = std::clamp(position.line, 0, GetLineCount() - 1);
    position.character = std::clamp(position.character, 0, GetLineLength(position.line));
    return position;
}

// Gives the ends in text order. m_selA and m_selB keep the order they were set in, so m_selB comes
// before m_selA after a drag upwards.
void CTextView::GetSelection(TextPosition& start, TextPosition& end) const {
    start = m_selA;
    end = m_selB;
    if (PositionBefore(end, start)) {
        std::swap(start, end);
    }
}

bool CTextView::IsSelection() const {
    return m_selA != m_selB;
}

// The start belongs to the selection and the end does not: with characters 2 to 5 selected, 2, 3
// and 4 are inside and 5 is outside. Lines between the first and the last count whole.
bool CTextView::IsInsideSelection(TextPosition position) const {
    TextPosition start;
    TextPosition end;
    GetSelection(start, end);
    if (start == end) {
        return false;
    }
    if (position.line > start.line && position.line < end.line) {
        return true;
    }
    if (start.line == end.line) {
        return position.line == start.line && position.character >= start.character &&
               position.character < end.character;
    }
    if (position.line == start.line) {
        return position.character >= start.character;
    }
    if (position.line == end.line) {
        return position.character < end.character;
    }
    return false;
}

// Changes the selection alone; callers set the caret and the anchor themselves. The old range is
// read before it is overwritten, so that just the lines that differ get repainted.
void CTextView::SetSelection(TextPosition start, TextPosition end) {
    TextPosition oldStart;
    TextPosition oldEnd;
    GetSelection(oldStart, oldEnd);
    m_selA = start;
    m_selB = end;
    TextPosition newStart;
    TextPosition newEnd;
    GetSelection(newStart, newEnd);
    InvalidateSelectionChange(oldStart, oldEnd, newStart, newEnd);
}

void CTextView::InvalidateSelectionChange(TextPosition oldStart, TextPosition oldEnd,
                                          TextPosition newStart, TextPosition newEnd) {
    const bool oldEmpty = oldStart == oldEnd;
    const bool newEmpty = newStart == newEnd;
    if (oldEmpty && newEmpty) {
        return;
    }
    if (oldEmpty) {
        InvalidateLines(newStart.line, newEnd.line);
    } else if (newEmpty) {
        InvalidateLines(oldStart.line, oldEnd.line);
    } else if (oldStart == newStart) {
        InvalidateLines(std::min(oldEnd.line, newEnd.line), std::max(oldEnd.line, newEnd.line));
    } else if (oldEnd == newEnd) {
        InvalidateLines(std::min(oldStart.line, newStart.line),
                        std::max(oldStart.line, newStart.line));
    } else {
        InvalidateLines(oldStart.line, oldEnd.line);
        InvalidateLines(newStart.line, newEnd.line);
    }
}

// For focus changes, which alter how the selection is drawn but not where it is.
void CTextView::InvalidateSelection() {
    TextPosition start;
    TextPosition end;
    GetSelection(start, end);
    if (start != end) {
        InvalidateLines(start.line, end.line);
    }
}

// Relative to the top row, so a line above the view gets negative coordinates; InvalidateLines
// cuts them off.
ViewRect CTextView::RowRect(int line) const {
    const int top = (line - m_topLine) * std::max(m_lineHeight, 1);
    return ViewRect{0, top, m_clientWidth, top + std::max(m_lineHeight, 1)};
}

void CTextView::InvalidateLines(int first, int last) {
    if (last != -1 && last < first) {
        std::swap(first, last);
    }
    ViewRect rect = RowRect(std::max(first, m_topLine));
    rect.top = std::max(rect.top, 0);
    rect.bottom = last == -1 ? m_clientHeight : std::min(RowRect(last).bottom, m_clientHeight);
    if (rect.bottom > rect.top) {
        m_host->InvalidateRect(rect);
    }
}

// Sets the column that later moves up and down aim for, so it has to run after each move that
// chooses a new column.
void CTextView::RecalcRememberedColumn() {
    m_rememberedColumn = CalculateActualOffset(m_caret);
}

// Leaves the anchor and the selection as they are and does not scroll.
void CTextView::SetCaretPosition(TextPosition position) {
    m_caret = position;
    RecalcRememberedColumn();
    UpdateCaret();
}

void CTextView::UpdateCaret() {
    const int column = CalculateActualOffset(m_caret);
    // Up to and including m_topLine + GetScreenLines(), because the row after the last whole one
    // may be partly visible.
    const bool visibleRow =
        m_caret.line >= m_topLine && m_caret.line <= m_topLine + GetScreenLines();
    if (m_host->HasFocus() && column >= m_offsetChar && visibleRow && m_lineHeight > 0) {
        // In overtype mode the caret covers a whole cell, otherwise it is a bar two pixels wide.
        const int width = m_overtypeCaret ? m_charWidth : 2;
        const ViewPoint at = TextToClient(m_caret);
        m_host->ShowCaret(at.x, at.y, width, m_lineHeight);
    } else {
        m_host->HideCaret();
    }
    // Runs whether the caret is shown or hidden, as the position can change in either case.
    UpdateStatusText();
}

// With offset 10 and a character width of 8, column 12 lies 16 pixels right of the margin. The
// result may be outside the window.
ViewPoint CTextView::TextToClient(TextPosition position) const {
    return ViewPoint{(CalculateActualOffset(position) - m_offsetChar) * std::max(m_charWidth, 1) +
                         GetMarginWidth(),
                     (position.line - m_topLine) * std::max(m_lineHeight, 1)};
}

// Any point yields a valid position: rows above and below the text end at the first and the last
// line, and points in the margin count as the first visible column or one left of it.
TextPosition CTextView::ClientToText(ViewPoint point) const {
    TextPosition position;
    position.line =
        std::clamp(m_topLine + FloorDiv(point.y, std::max(m_lineHeight, 1)), 0, GetLineCount() - 1);
    const CWideChars text = GetLineText(position.line);
    // The fraction is kept, since CharIndexAtPoint needs it to tell the left half of a character
    // from the right.
    const double column = std::max(
        m_offsetChar + static_cast<double>(point.x - GetMarginWidth()) / std::max(m_charWidth, 1),
        0.0);
    position.character = CharIndexAtPoint(text.View(), column, GetTabSize());
    return position;
}

void CTextView::ScrollLineIntoView(int line) {
    const int rows = GetLineCount();
    const int screenLines = std::max(GetScreenLines(), 1);
    int top = m_topLine;
    if (line >= top + screenLines) {
        top = line - screenLines + 1;
    }
    if (line < top) {
        top = line;
    }
    top = std::clamp(top, 0, std::max(rows - 1, 0));
    if (top != m_topLine) {
        ScrollToLine(top);
        UpdateCaret();
        UpdateSiblingScrollPos(false);
    }
}

void CTextView::ScrollToCharClamped(int offset, int screenChars) {
    // The limit lets the text move left until its last column stands at the edge and further
    // still, by up to a window's width, the same range as in OnHScroll.
    offset = std::clamp(offset, 0, std::max(screenChars + GetMaxLineLength() - 1, 0));
    if (offset != m_offsetChar) {
        ScrollToChar(offset);
        UpdateCaret();
        UpdateSiblingScrollPos(true);
    }
}

void CTextView::EnsureVisible(TextPosition position) {
    ScrollLineIntoView(position.line);
    if (m_wordWrap) {
        return;
    }
    const int column = CalculateActualOffset(position);
    const int screenChars = std::max(GetScreenChars(), 1);
    int offset = m_offsetChar;
    if (column > offset + screenChars) {
        // With 80 columns, offset 0 and the caret at column 85 the offset becomes 85 - 80 + 10 =
        // 15, which puts the caret at screen column 70.
        offset = column - screenChars + kEnsureVisibleExtra;
    }
    if (column < offset) {
        offset = column;
    }
    ScrollToCharClamped(offset, screenChars);
}

// Brings the start's line into view and then as much of the range's columns as fits. Offsets below
// 0 that come from the margin are brought back by ScrollToCharClamped.
void CTextView::EnsureRangeVisible(TextPosition start, TextPosition end) {
    ScrollLineIntoView(start.line);
    if (m_wordWrap) {
        return;
    }
    const int o = CalculateActualOffset(start);
    const int r = CalculateActualOffset(end);
    const int u = std::max(GetScreenChars(), 1);
    // The columns left over when the range is wholly shown; negative if it is wider than the
    // window.
    const int room = u - (r - o);
    int offset = m_offsetChar;
    // Too wide to fit: show its beginning, with the margin before it.
    if (r - o >= u) {
        offset = o - kRangeMargin;
    } else if (o - m_offsetChar > u) {
        // The range lies to the right. With 80 columns and a range from 100 to 110 the offset
        // becomes 110 - 80 + 5 = 35, so the range ends 5 columns before the edge.
        offset = room <= kRangeMargin ? o - kRangeMargin : r - u + kRangeMargin;
    } else if (o < m_offsetChar) {
        offset = room >= kRangeMargin ? o - kRangeMargin : r - u - kRangeMargin;
    } else if (r - m_offsetChar > u || r < m_offsetChar) {
        // The start is in view but the end is not, so the start moves to the left edge, less the
        // margin.
        offset = o - kRangeMargin;
    }
    ScrollToCharClamped(offset, u);
}

// ---- Scrolling ---------------------------------------------------------------------------

void CTextView::RecalcVertScrollBar(bool positionOnly) {
    const int rows = GetLineCount();
    const int page = GetScreenLines();
    // When everything fits there is nothing to scroll, so a view left scrolled goes back to the
    // top. With positionOnly set this is skipped, so an update that comes from ScrollToLine does
    // not undo the scroll.
    if (!positionOnly && page >= rows && m_topLine > 0) {
        m_topLine = 0;
        m_host->InvalidateAll();
        UpdateCaret();
    }
    // The last line may be scrolled up to the top row, hence a maximum of rows - 1 rather than
    // rows less a page.
    m_host->SetScrollBar(ScrollOrientation::vertical, m_topLine, page, std::max(rows - 1, 0),
                         positionOnly);
}

void CTextView::RecalcHorzScrollBar(bool positionOnly) {
    // Wrapped text has no horizontal scrolling, and returning here also avoids measuring all the
    // lines.
    if (m_wordWrap) {
        return;
    }
    const int chars = GetScreenChars();
    const int longest = GetMaxLineLength();
    // The same return to the start as for rows, here for columns.
    if (!positionOnly && chars >= longest && m_offsetChar > 0) {
        m_offsetChar = 0;
        m_host->InvalidateAll();
        UpdateCaret();
    }
    m_host->SetScrollBar(ScrollOrientation::horizontal, m_offsetChar, chars, chars + longest,
                         positionOnly);
}

// Takes the row as given, so callers clamp it first, and leaves the siblings to the caller. The
// flag for smooth scrolling has no effect.
void CTextView::ScrollToLine(int row, bool /*noSmooth*/, bool updateBar) {
    if (row == m_topLine) {
        return;
    }
    const int dy = (m_topLine - row) * std::max(m_lineHeight, 1);
    // Changed before the host scrolls, so that anything painted during the scroll already uses the
    // new top. Going from row 10 to 12 with rows of 16 moves the content by -32, that is upwards.
    m_topLine = row;
    m_host->ScrollContent(0, dy);
    if (updateBar) {
        RecalcVertScrollBar(true);
    }
    UpdateCaret();
}

// The counterpart for columns, with the same demands on the caller; it does nothing while lines
// are wrapped.
void CTextView::ScrollToChar(int column, bool /*noSmooth*/, bool updateBar) {
    if (m_wordWrap || column == m_offsetChar) {
        return;
    }
    const int dx = (m_offsetChar - column) * std::max(m_charWidth, 1);
    m_offsetChar = column;
    m_host->ScrollContent(dx, 0);
    if (updateBar) {
        RecalcHorzScrollBar(true);
    }
    UpdateCaret();
}

// Panes above one another share the horizontal position and panes side by side the vertical one.
// OnUpdateSibling scrolls through ScrollToLine and ScrollToChar, which do not call back here, so
// the panes cannot set each other off in a loop.
void CTextView::UpdateSiblingScrollPos(bool horizontal) {
    if (m_panes == nullptr) {
        return;
    }
    for (CTextView* other :
         horizontal ? m_panes->OthersInColumn(this) : m_panes->OthersInRow(this)) {
        other->OnUpdateSibling(this, horizontal);
    }
}

void CTextView::OnUpdateSibling(CTextView* source, bool horizontal) {
    if (source == this) {
        return;
    }
    if (horizontal) {
        ScrollToChar(source->GetOffsetChar(), true, false);
    } else {
        // Clamped to this view's own line count, which may be smaller than the source's. The false
        // leaves this pane's scroll bar alone.
        ScrollToLine(std::clamp(source->GetTopLine(), 0, std::max(GetLineCount() - 1, 0)), true,
                     false);
    }
    UpdateCaret();
}

void CTextView::OnVScroll(ScrollCode code, int thumbPosition) {
    const int rows = GetLineCount();
    // A page is one row less than the window shows, so one row stays visible for orientation. When
    // the text is shorter than the window the bottom position is negative, and the clamp below
    // makes it 0.
    const int top = ScrolledPosition(code, m_topLine, std::max(GetScreenLines() - 1, 1),
                                     rows - GetScreenLines(), thumbPosition);
    ScrollToLine(std::clamp(top, 0, std::max(rows - 1, 0)), true, true);
}

void CTextView::OnHScroll(ScrollCode code, int thumbPosition) {
    const int chars = GetScreenChars();
    // The far end is the longest line's length, which leaves that line just out of view on the
    // left.
    const int offset = ScrolledPosition(code, m_offsetChar, std::max(chars - 1, 1),
                                        GetMaxLineLength(), thumbPosition);
    ScrollToChar(std::clamp(offset, 0, std::max(chars + GetMaxLineLength() - 1, 0)), true, true);
}

void CTextView::OnInitialUpdate() {
    AttachToBufferAndUpdate(nullptr);
    if (m_panes == nullptr) {
        return;
    }
    int row = 0;
    int column = 0;
    if (!m_panes->FindPane(this, row, column)) {
        return;
    }
    // A pane that is not first in its column or row takes over the first one's position, so new
    // panes open aligned. This has to follow the attach above, which sets both positions to 0.
    if (row > 0) {
        if (CTextView* first = m_panes->GetPane(0, column)) {
            ScrollToChar(first->GetOffsetChar(), true, true);
        }
    }
    if (column > 0) {
        if (CTextView* first = m_panes->GetPane(row, 0)) {
            ScrollToLine(first->GetTopLine(), true, true);
        }
    }
}

// ---- Painting ----------------------------------------------------------------------------

ViewColour CTextView::GetColor(int index) const {
    switch (index) {
        case kColourWhitespace:
        case kColourBackground:
            return ViewColour::System(ViewColour::Kind::window);
        case kColourNormalText:
            return ViewColour::System(ViewColour::Kind::windowText);
        case kColourSelMargin:
            return ViewColour::System(ViewColour::Kind::scrollBar);
        case kColourSelBackground:
            return ViewColour::Rgb(0, 0, 0);
        case kColourSelText:
            return ViewColour::Rgb(255, 255, 255);
        // An index without a case of its own comes out dark red.
        default:
            return ViewColour::Rgb(128, 0, 0);
    }
}

// Fields left unset mean that DescribeRow takes the view's own colours. carry extends the
// background over the rest of the row, beyond the text.
LineColours CTextView::GetLineColors(int line) const {
    LineColours colours;
    if ((GetLineFlags(line) & kLineFlagHighlighted) != 0) {
        colours.background = ViewColour::Rgb(0, 128, 0);
        colours.text = ViewColour::Rgb(255, 255, 255);
        colours.carry = true;
    }
    return colours;
}

ViewColour CTextView::MarginColour() const {
    return GetColor(m_selectionMargin ? kColourSelMargin : kColourBackground);
}

// Describes a row in at most three runs: before, inside and after the selection. Rows past the end
// of the text and ghost lines have no runs, just the background for the rest of the row.
RowPaint CTextView::DescribeRow(int line) const {
    RowPaint paint;
    paint.restBackground = GetColor(kColourWhitespace);
    if (line < 0 || !IsBufferReady() || line >= GetBuffer()->GetLineCount()) {
        return paint;
    }
    const LineColours colours = GetLineColors(line);
    const ViewColour background = colours.background.value_or(GetColor(kColourBackground));
    const ViewColour text = colours.text.value_or(GetColor(kColourNormalText));
    if (colours.carry) {
        paint.restBackground = background;
    }
    // Tested after carry, so a highlighted ghost line still shows its background colour.
    if ((GetLineFlags(line) & kLineFlagGhost) != 0) {
        return paint;
    }
    const CWideChars lineChars = GetLineChars(line);
    const std::u16string_view chars = lineChars.View();
    const int textLength = GetLineLength(line);
    const int count = m_whitespace.viewLineEnds ? GetFullLineLength(line) : textLength;
    const int tabSize = GetTabSize();
    // Only the columns on screen are written out (all of them before the view has a size).
    const int screenChars = GetScreenChars();
    // The range goes past the last whole column, so that one cut by the right edge is drawn as
    // well.
    const int firstColumn = screenChars > 0 ? m_offsetChar : 0;
    const int lastColumn =
        screenChars > 0 ? m_offsetChar + screenChars + 1 : std::numeric_limits<int>::max();

    // The part of the line inside the selection, when it is drawn.
    int selFrom = count;
    // Both ends start at count, which makes the first run the whole line and leaves the other two
    // empty.
    int selTo = count;
    bool lineEndSelected = false;
    // Without the focus the selection is drawn only if the view is to keep showing it.
    if (IsSelection() && (m_host->HasFocus() || m_keepSelection)) {
        TextPosition start;
        TextPosition end;
        GetSelection(start, end);
        if (line >= start.line && line <= end.line) {
            selFrom = line == start.line ? std::min(start.character, count) : 0;
            selTo = line == end.line ? std::min(end.character, count) : count;
            selTo = std::max(selTo, selFrom);
            lineEndSelected = line < end.line;
        }
    }
    const auto addRun = [&](int from, int to, ViewColour foreground, ViewColour runBackground) {
        if (to <= from) {
            return;
        }
        // The whole line is handed over, not just the run, because the columns of tabs can only be
        // counted from the line's start.
        RowRun run{ExpandForDrawing(chars, textLength, from, to, tabSize, m_whitespace, firstColumn,
                                    lastColumn),
                   foreground, runBackground};
        // A run that lies outside the visible columns comes back empty and is left out.
        if (!run.text.text.empty()) {
            paint.runs.push_back(std::move(run));
        }
    };
    addRun(0, selFrom, text, background);
    addRun(selFrom, selTo, GetColor(kColourSelText), GetColor(kColourSelBackground));
    addRun(selTo, count, text, background);
    // A hidden line end has no character to colour, so its column is given separately. When line
    // ends are shown, their marks are already part of the selected run.
    if (lineEndSelected && !m_whitespace.viewLineEnds) {
        paint.selectedLineEndColumn = GetLineDisplayLength(line);
    }
    return paint;
}

std::string CTextView::LineEndModeIndicator() const {
    if (GetBuffer() == nullptr) {
        return {};
    }
    // What a line typed here is ended with.
    switch (GetBuffer()->GetNewLineEndMode()) {
        case kLineEndDos:
            return "DOS";
        case kLineEndUnix:
            return "UNIX";
        case kLineEndMac:
            return "MAC";
        default:
            return {};
    }
}

// Both numbers count from 1. The column is the remembered display column, not the character index,
// so it keeps its value while the caret passes through shorter lines.
std::string CTextView::PositionIndicator() const {
    return FormatText("Ln %d, Col %d",
                      {std::to_string(m_caret.line + 1), std::to_string(m_rememberedColumn + 1)});
}

// ---- Buffer ------------------------------------------------------------------------------

void CTextView::AttachToBuffer(CGhostTextBuffer* buffer) {
    // The base class goes first, so that the reset and the line count below already see the new
    // buffer.
    CGhostAwareEditView::AttachToBuffer(buffer);
    ResetView();
    m_host->EnableScrollBar(ScrollOrientation::vertical, GetLineCount() > GetScreenLines());
    RecalcVertScrollBar();
}

void CTextView::AttachToBufferAndUpdate(CGhostTextBuffer* buffer) {
    CGhostAwareEditView::AttachToBuffer(buffer);
    ResetView();
    m_host->EnableScrollBar(ScrollOrientation::vertical, GetLineCount() > GetScreenLines());
    // Asks for the longest line, so a large buffer is measured in full here, which AttachToBuffer
    // avoids at this point.
    m_host->EnableScrollBar(ScrollOrientation::horizontal, GetMaxLineLength() > GetScreenChars());
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
}

void CTextView::DetachFromBuffer() {
    CGhostAwareEditView::DetachFromBuffer();
    ResetView();
}

void CTextView::OnBufferChanged(CBufferView* /*sourceView*/, CUpdateContext* context,
                                unsigned flags, int line) {
    // After a reset no old position means anything, so the view starts over rather than adjusting
    // its positions.
    if ((flags & kUpdateReset) != 0) {
        ResetView();
        RecalcVertScrollBar();
        RecalcHorzScrollBar();
        return;
    }
    line = std::max(line, 0);
    // Lines may have moved, so everything from the changed line to the bottom of the window is
    // repainted.
    InvalidateLines(line, -1);
    if (context != nullptr) {
        context->RecalcPoint(m_caret);
        context->RecalcPoint(m_selA);
        context->RecalcPoint(m_selB);
        context->RecalcPoint(m_anchor);
        // The dragged range has to follow edits made while the drag runs, such as a drop into this
        // same text.
        if (m_dragging) {
            context->RecalcPoint(m_dragStart);
            context->RecalcPoint(m_dragEnd);
        }
        // The top line goes through the same adjustment as a position at character 0, so that the
        // view follows its text when lines come or go above it.
        TextPosition top{0, m_topLine};
        context->RecalcPoint(top);
        m_topLine = top.line;
    }
    // Undo and Redo tell no positions: whatever stood past the text now stands at its end.
    m_caret = LimitPosition(m_caret);
    m_selA = LimitPosition(m_selA);
    m_selB = LimitPosition(m_selB);
    m_anchor = LimitPosition(m_anchor);
    // The text may have become shorter than the old top line; the caret update below relies on a
    // valid one.
    m_topLine = std::clamp(m_topLine, 0, std::max(GetLineCount() - 1, 0));
    UpdateCaret();
    if ((flags & kUpdateLineCount) != 0 && !m_holdVertRecalc) {
        RecalcVertScrollBar();
    }
    if ((flags & kUpdateLineLengths) != 0) {
        // A single line can only make the longest line longer (a shorter one leaves the
        // extent a little wide until the next full count).
        if ((flags & kUpdateSingleLine) != 0 && m_maxLineLength >= 0 &&
            line < GetBuffer()->GetLineCount()) {
            m_maxLineLength = std::max(m_maxLineLength, GetLineDisplayLength(line));
        } else {
            // Forces a full count the next time the longest line is asked for.
            m_maxLineLength = -1;
        }
        // RecalcHorzScrollBar asks for the longest line at once, so the hold also puts off the
        // full count during a series of edits.
        if (!m_holdHorzRecalc) {
            RecalcHorzScrollBar();
        }
    }
}

// ---- Text out ----------------------------------------------------------------------------

std::u16string CTextView::GetText(TextPosition start, TextPosition end) const {
    // The ends may come in either order and may lie past the text; without a ready buffer the
    // result is empty.
    std::u16string out;
    if (!IsBufferReady()) {
        return out;
    }
    if (PositionBefore(end, start)) {
        std::swap(start, end);
    }
    start = LimitPosition(start);
    end = LimitPosition(end);
    GetBuffer()->GetTextRange(start.line, start.character, end.line, end.character, out, u"\r\n");
    return out;
}

// No value means that there is nothing to copy. The drag in OnMouseMove takes its text from here
// too.
std::optional<std::u16string> CTextView::SelectionTextForCopy() const {
    if (!IsBufferReady() || !IsSelection()) {
        return std::nullopt;
    }
    TextPosition start;
    TextPosition end;
    GetSelection(start, end);
    return CreateSelectionTextHandle(LimitPosition(start), LimitPosition(end));
}

bool CTextView::IsClipboardTextAvailable() const {
    return m_host->IsClipboardTextAvailable();
}

bool CTextView::PutToClipboard(const std::u16string& text) {
    // Empty text is refused, so what the clipboard already holds stays there.
    if (text.empty()) {
        return false;
    }
    return m_host->PutClipboardText(text);
}

std::optional<std::u16string> CTextView::GetFromClipboard() const {
    return m_host->GetClipboardText();
}

void CTextView::Copy() {
    if (const std::optional<std::u16string> text = SelectionTextForCopy()) {
        PutToClipboard(*text);
    }
}

// ---- Commands ----------------------------------------------------------------------------

CommandState CTextView::QueryCommand(int id) const {
    // The movement commands fill one unbroken range of ids, and OnCommand tests the same range. An
    // id put between them would go to MoveCaret.
    if (id >= kCmdCharLeft && id <= kCmdExtTextEnd) {
        return CommandState{true, false};
    }
    switch (id) {
        case kCmdCopy:
            return CommandState{IsSelection(), false};
        case kCmdSelectAll:
        case kCmdRedraw:
            return CommandState{true, false};
        case kCmdFind:
            return CommandState{IsBufferReady(), false};
        case kCmdFindNext: {
            // Looks for its text in the same two places as FindNext, so the command is enabled
            // exactly when there is something to search for.
            const bool hasText = m_lastFindValid
                                     ? !m_lastFindText.empty()
                                     : !CFindHistory::FirstEntry(kFindHistoryKey).empty();
            return CommandState{IsBufferReady() && hasText, false};
        }
        case kCmdToggleSelMargin:
            return CommandState{true, m_selectionMargin};
        case kCmdWordWrap:
            return CommandState{true, m_wordWrap};
        default:
            return CommandState{};
    }
}

// True means that the id is known here, even if nothing was done, for example Find without a
// dialog set. False leaves the id to the caller.
bool CTextView::OnCommand(int id) {
    if (id >= kCmdCharLeft && id <= kCmdExtTextEnd) {
        return MoveCaret(id);
    }
    switch (id) {
        case kCmdCopy:
            Copy();
            return true;
        case kCmdSelectAll:
            SelectAll();
            return true;
        case kCmdFind:
            if (IsBufferReady() && m_findDialog) {
                m_findDialog(*this, PrepareFind());
            }
            return true;
        case kCmdFindNext:
            // Asked again because a command can reach this point without passing OnKeyDown's
            // check.
            if (QueryCommand(kCmdFindNext).enabled) {
                FindNext();
            }
            return true;
        case kCmdToggleSelMargin:
            SetSelectionMargin(!m_selectionMargin);
            return true;
        case kCmdWordWrap:
            return true;
        case kCmdRedraw:
            m_host->InvalidateAll();
            return true;
        default:
            return false;
    }
}

bool CTextView::OnKeyDown(ViewKey key, KeyModifiers modifiers) {
    const std::optional<int> command = ViewCommandOfKey(key, modifiers.shift, modifiers.ctrl);
    if (!command) {
        return false;
    }
    if (QueryCommand(*command).enabled) {
        OnCommand(*command);
    }
    // A key with a command counts as handled even when that command is disabled, so it is not
    // taken for other input.
    return true;
}

// The caret goes to the end of the text and the anchor to its start, so a following extending move
// changes the end. Nothing is scrolled: the user keeps seeing the same lines.
void CTextView::SelectAll() {
    const int last = GetLineCount() - 1;
    const TextPosition end{GetLineLength(last), last};
    m_anchor = TextPosition{};
    m_caret = end;
    RecalcRememberedColumn();
    SetSelection(TextPosition{}, end);
    UpdateCaret();
}

// In "foo bar" character 6 gives 4. A position with no word character before it stays where it is.
TextPosition CTextView::WordToLeft(TextPosition position) const {
    const CWideChars line = GetLineChars(position.line);
    const std::u16string_view text = line.View();
    int i = std::min(position.character, GetLineLength(position.line));
    while (i > 0 && IsWordChar(text[static_cast<std::size_t>(i - 1)])) {
        --i;
    }
    return TextPosition{i, position.line};
}

// In "foo bar" character 1 gives 3. The bound on length keeps the search out of the line end,
// which GetLineChars includes.
TextPosition CTextView::WordToRight(TextPosition position) const {
    const CWideChars line = GetLineChars(position.line);
    const std::u16string_view text = line.View();
    const int length = GetLineLength(position.line);
    int i = std::min(position.character, length);
    while (i < length && IsWordChar(text[static_cast<std::size_t>(i)])) {
        ++i;
    }
    return TextPosition{i, position.line};
}

// The last step of a caret move. After a plain move the anchor equals the caret, so the selection
// set here is empty; after an extending one it spans the two.
void CTextView::FinishCursorMove(bool keepRememberedColumn) {
    if (!keepRememberedColumn) {
        RecalcRememberedColumn();
    }
    EnsureVisible(m_caret);
    UpdateCaret();
    SetSelection(m_anchor, m_caret);
}

bool CTextView::MoveCaret(int id) {
    // Plain and extending ids alternate from kCmdCharLeft on, so an odd distance means extend.
    // kCmdScrollDown has an odd distance too but extends nothing. New movement ids have to keep
    // this pairing.
    const bool extend = (id - kCmdCharLeft) % 2 == 1 && id != kCmdScrollDown;
    const int last = GetLineCount() - 1;
    m_caret = LimitPosition(m_caret);
    TextPosition selStart;
    TextPosition selEnd;
    GetSelection(selStart, selEnd);
    // A plain move out of a selection first goes to its edge: with characters 2 to 5 selected,
    // Left puts the caret at 2.
    const bool collapse = IsSelection() && !extend;
    const auto atColumn = [&](int line) {
        const CWideChars text = GetLineText(line);
        return TextPosition{CharIndexAtColumn(text.View(), m_rememberedColumn, GetTabSize()), line};
    };
    bool keepColumn = false;
    switch (id) {
        case kCmdCharLeft:
        case kCmdExtCharLeft:
        case kCmdWordLeft:
        case kCmdExtWordLeft: {
            if (collapse) {
                m_caret = selStart;
                break;
            }
            // From the start of a line the caret goes to the end of the one before; on the first
            // line it stays.
            if (m_caret.character == 0) {
                if (m_caret.line > 0) {
                    m_caret = TextPosition{GetLineLength(m_caret.line - 1), m_caret.line - 1};
                }
                break;
            }
            const CWideChars lineText = GetLineText(m_caret.line);
            const std::u16string_view line = lineText.View();
            if (id == kCmdCharLeft || id == kCmdExtCharLeft) {
                m_caret.character = PrevCharIndex(line, m_caret.character);
                break;
            }
            // Skips blanks, then one group of either word characters or other signs. In "a+= b"
            // position 4 goes to 3 over the blank and then to 1 over "+=".
            int i = m_caret.character;
            while (i > 0 && IsSpaceOrTab(line[static_cast<std::size_t>(i - 1)])) {
                --i;
            }
            if (i > 0 && IsWordChar(line[static_cast<std::size_t>(i - 1)])) {
                while (i > 0 && IsWordChar(line[static_cast<std::size_t>(i - 1)])) {
                    --i;
                }
            } else {
                while (i > 0 && !IsWordChar(line[static_cast<std::size_t>(i - 1)]) &&
                       !IsSpaceOrTab(line[static_cast<std::size_t>(i - 1)])) {
                    --i;
                }
            }
            m_caret.character = i;
            break;
        }
        case kCmdCharRight:
        case kCmdExtCharRight:
        case kCmdWordRight:
        case kCmdExtWordRight: {
            if (collapse) {
                m_caret = selEnd;
                break;
            }
            const int length = GetLineLength(m_caret.line);
            // From the end of a line the caret goes to the start of the next; on the last line it
            // stays.
            if (m_caret.character >= length) {
                if (m_caret.line < last) {
                    m_caret = TextPosition{0, m_caret.line + 1};
                }
                break;
            }
            const CWideChars lineText = GetLineText(m_caret.line);
            const std::u16string_view line = lineText.View();
            if (id == kCmdCharRight || id == kCmdExtCharRight) {
                m_caret.character = NextCharIndex(line, m_caret.character);
                break;
            }
            // Passes the rest of the current group and then the blanks after it, so the caret
            // lands where the next group starts: in "foo  bar" it goes from 0 to 3 and on to 5. If
            // it starts on a blank, just the blanks are passed.
            int i = m_caret.character;
            if (IsWordChar(line[static_cast<std::size_t>(i)])) {
                while (i < length && IsWordChar(line[static_cast<std::size_t>(i)])) {
                    ++i;
                }
            } else {
                while (i < length && !IsWordChar(line[static_cast<std::size_t>(i)]) &&
                       !IsSpaceOrTab(line[static_cast<std::size_t>(i)])) {
                    ++i;
                }
            }
            while (i < length && IsSpaceOrTab(line[static_cast<std::size_t>(i)])) {
                ++i;
            }
            m_caret.character = i;
            break;
        }
        case kCmdLineUp:
        case kCmdExtLineUp:
        case kCmdLineDown:
        case kCmdExtLineDown: {
            const bool up = id == kCmdLineUp || id == kCmdExtLineUp;
            if (collapse) {
                m_caret = up ? selStart : selEnd;
            }
            if (m_rememberedColumn == -1) {
                RecalcRememberedColumn();
            }
            const int line = up ? m_caret.line - 1 : m_caret.line + 1;
            // On the first or last line the caret stays on its line, yet a plain move still drops
            // the selection.
            if (line >= 0 && line <= last) {
                m_caret = atColumn(line);
            }
            // Keeping the column lets the caret return to it: from column 20 through a line of 5
            // characters it stands at 5, and on the next long line at 20 again.
            keepColumn = true;
            break;
        }
        case kCmdScrollUp:
        case kCmdScrollDown: {
            const int top = id == kCmdScrollUp ? m_topLine - 1 : m_topLine + 1;
            if (top >= 0 && top <= last) {
                ScrollToLine(top);
                UpdateSiblingScrollPos(false);
            }
            // Returns before the code at the end, so the caret, the anchor and the selection stay
            // as they were, even out of view.
            return true;
        }
        case kCmdPageUp:
        case kCmdExtPageUp:
        case kCmdPageDown:
        case kCmdExtPageDown: {
            const bool up = id == kCmdPageUp || id == kCmdExtPageUp;
            const int step = std::max(GetScreenLines() - 1, 1);
            if (m_rememberedColumn == -1) {
                RecalcRememberedColumn();
            }
            int top = up ? std::max(m_topLine - step, 0) : m_topLine + step;
            if (top > last) {
                top = last;
            }
            const int line = std::clamp(up ? m_caret.line - step : m_caret.line + step, 0, last);
            m_caret = atColumn(line);
            // Scrolled before the final EnsureVisible, which would otherwise move the view just
            // far enough to show the caret.
            if (top != m_topLine) {
                ScrollToLine(top);
                UpdateSiblingScrollPos(false);
            }
            keepColumn = true;
            break;
        }
        case kCmdLineEnd:
        case kCmdExtLineEnd:
            m_caret.character = GetLineLength(m_caret.line);
            break;
        case kCmdHome:
        case kCmdExtHome: {
            const CWideChars lineText = GetLineText(m_caret.line);
            const std::u16string_view line = lineText.View();
            int first = 0;
            while (first < static_cast<int>(line.size()) &&
                   IsSpaceOrTab(line[static_cast<std::size_t>(first)])) {
                ++first;
            }
            // Goes to the first character that is not a blank, or to 0 if already there: behind
            // four blanks repeated presses give 4, 0, 4.
            m_caret.character = m_caret.character == first ? 0 : first;
            break;
        }
        case kCmdTextBegin:
        case kCmdExtTextBegin:
            m_caret = TextPosition{};
            break;
        case kCmdTextEnd:
        case kCmdExtTextEnd:
            m_caret = TextPosition{GetLineLength(last), last};
            break;
        default:
            return false;
    }
    // A plain move takes the anchor along; an extending one leaves it, which is what makes the
    // selection grow from it.
    if (!extend) {
        m_anchor = m_caret;
    }
    FinishCursorMove(keepColumn);
    return true;
}

// ---- Mouse -------------------------------------------------------------------------------

bool CTextView::IsPointInMargin(ViewPoint point) const {
    return point.x < GetMarginWidth();
}

void CTextView::OnLButtonDown(ViewPoint point, KeyModifiers modifiers) {
    m_leftButtonDown = true;
    const int last = GetLineCount() - 1;
    if (IsPointInMargin(point)) {
        // Selects everything at once and returns before the capture, so moving the mouse on does
        // not change the selection.
        if (modifiers.ctrl) {
            SelectAll();
            return;
        }
        m_caret = TextPosition{0, ClientToText(point).line};
        if (!modifiers.shift) {
            m_anchor = m_caret;
        }
        TextPosition start = m_anchor;
        if (start.line >= last) {
            start = TextPosition{GetLineLength(last), last};
        } else {
            start = TextPosition{0, start.line + 1};
        }
        RecalcRememberedColumn();
        UpdateCaret();
        EnsureVisible(m_caret);
        SetSelection(start, m_caret);
        m_host->CaptureMouse();
        m_host->StartSelectionTimer();
        m_selecting = true;
        m_wordMode = false;
        m_lineMode = true;
        return;
    }
    const TextPosition position = ClientToText(point);
    // A press inside the selection may begin a drag or be a simple click, so nothing is changed
    // yet. OnMouseMove then starts the drag, or OnLButtonUp places the caret.
    if (IsInsideSelection(position) && !m_dragDisabled) {
        m_dragPending = true;
        return;
    }
    m_caret = position;
    if (!modifiers.shift) {
        m_anchor = m_caret;
    }
    TextPosition start = m_anchor;
    TextPosition end = m_caret;
    m_lineMode = false;
    m_wordMode = modifiers.ctrl;
    if (m_wordMode) {
        // The ends snap outward according to the direction. In "foo bar baz" with the anchor at 5
        // and the caret at 9 the selection is 4 to 11. m_anchor keeps the exact position, so that
        // a later move to its other side can snap the other way.
        if (PositionBefore(m_caret, m_anchor)) {
            start = WordToRight(m_anchor);
            end = WordToLeft(m_caret);
        } else {
            start = WordToLeft(m_anchor);
            end = WordToRight(m_caret);
        }
        m_caret = end;
    }
    RecalcRememberedColumn();
    EnsureVisible(m_caret);
    UpdateCaret();
    SetSelection(start, end);
    // The capture brings mouse moves from outside the window too, and the timer scrolls while the
    // pointer rests there. EndSelecting gives both back, guided by m_selecting.
    m_host->CaptureMouse();
    m_host->StartSelectionTimer();
    m_selecting = true;
}

// Works the selection out anew from the fixed anchor and the pointer. It is called for mouse moves
// and, after a timer scroll, for a pointer that did not move.
void CTextView::MoveSelectionTo(ViewPoint point) {
    const TextPosition position = ClientToText(point);
    const int last = GetLineCount() - 1;
    // The end of a whole-line selection: the start of the next line, or the end of the text for
    // the last line.
    const auto lineAfter = [&](int line) {
        return line >= last ? TextPosition{GetLineLength(last), last} : TextPosition{0, line + 1};
    };
    if (m_lineMode) {
        if (IsPointInMargin(point)) {
            TextPosition start;
            TextPosition end;
            if (position.line < m_anchor.line) {
                start = TextPosition{0, position.line};
                end = lineAfter(m_anchor.line);
            } else {
                start = TextPosition{0, m_anchor.line};
                end = lineAfter(position.line);
            }
            m_caret = TextPosition{0, position.line};
            RecalcRememberedColumn();
            UpdateCaret();
            SetSelection(start, end);
            return;
        }
        // Once the pointer leaves the margin, the rest of this press selects by characters, even
        // if it comes back.
        m_lineMode = false;
        m_wordMode = false;
    }
    TextPosition start = m_anchor;
    TextPosition end = position;
    if (m_wordMode) {
        // Both ends snap outward; the caret stays on the pointer's side.
        if (PositionBefore(position, m_anchor)) {
            start = WordToRight(m_anchor);
            end = WordToLeft(position);
        } else {
            start = WordToLeft(m_anchor);
            end = WordToRight(position);
        }
    }
    m_caret = end;
    RecalcRememberedColumn();
    UpdateCaret();
    SetSelection(start, end);
}

void CTextView::OnMouseMove(ViewPoint point) {
    if (m_selecting) {
        MoveSelectionTo(point);
        return;
    }
    if (!m_dragPending) {
        return;
    }
    // Cleared first, so that one press starts one drag and the button's release does not drop the
    // selection as a click would.
    m_dragPending = false;
    const std::optional<std::u16string> text = SelectionTextForCopy();
    if (!text) {
        return;
    }
    // Kept apart from the selection, which a drop into this view may change. While m_dragging is
    // set, OnBufferChanged moves this copy along with the edits.
    GetSelection(m_dragStart, m_dragEnd);
    m_dragging = true;
    if (GetBuffer() != nullptr) {
        // The group spans the drop and what OnDragSourceDone does, so that moving text within one
        // buffer can be undone as one step.
        GetBuffer()->BeginUndoGroup(false);
    }
    // The result tells how the drag ended; with no effect the source text is left alone.
    const int effect = m_host->DoDragText(*text, (GetDropEffect() & kDropEffectMove) != 0);
    if (effect != kDropEffectNone) {
        OnDragSourceDone(effect);
    }
    if (GetBuffer() != nullptr) {
        GetBuffer()->FlushUndoGroup(this);
    }
    m_dragging = false;
}

// Gives the mouse and the timer back only if a selection had taken them, so it may be called when
// none is under way.
void CTextView::EndSelecting() {
    if (m_selecting) {
        m_host->ReleaseMouse();
        m_host->StopSelectionTimer();
    }
    m_selecting = false;
    m_wordMode = false;
    m_lineMode = false;
}

void CTextView::OnLButtonUp(ViewPoint point) {
    m_leftButtonDown = false;
    EndSelecting();
    // Still pending means the press inside the selection was not followed by a move: it was a
    // click, which places the caret and drops the selection.
    if (m_dragPending) {
        m_dragPending = false;
        m_caret = ClientToText(point);
        m_anchor = m_caret;
        RecalcRememberedColumn();
        SetSelection(m_caret, m_caret);
        UpdateCaret();
    }
}

void CTextView::OnLButtonDblClk(ViewPoint point) {
    m_leftButtonDown = true;
    // The double click replaces a drag that the press might have left waiting.
    m_dragPending = false;
    // The anchor is the clicked position, not the word's edge, so that a drag to either side keeps
    // this word selected.
    m_anchor = ClientToText(point);
    const TextPosition start = WordToLeft(m_anchor);
    const TextPosition end = WordToRight(m_anchor);
    m_caret = end;
    RecalcRememberedColumn();
    UpdateCaret();
    EnsureVisible(m_caret);
    SetSelection(start, end);
    // Capture and timer are taken once; if a selection is already under way they are in place.
    if (!m_selecting) {
        m_host->CaptureMouse();
        m_host->StartSelectionTimer();
        m_selecting = true;
    }
    m_wordMode = true;
    m_lineMode = false;
}

// A click inside the selection leaves it alone, so that a following menu command can act on it.
// Elsewhere the caret moves there and the selection is dropped.
void CTextView::OnRButtonDown(ViewPoint point) {
    m_rightButtonDown = true;
    const TextPosition position = ClientToText(point);
    if (IsInsideSelection(position)) {
        return;
    }
    m_caret = position;
    m_anchor = position;
    RecalcRememberedColumn();
    SetSelection(position, position);
    EnsureVisible(position);
    UpdateCaret();
}

void CTextView::OnSelectionTimer(ViewPoint pointer) {
    if (!m_selecting) {
        return;
    }
    const int rows = GetLineCount();
    int top = m_topLine;
    if (pointer.y < 0) {
        // More than a row's height outside the window scrolls faster: with rows of 16, a pointer
        // at -5 moves one row per tick and one at -20 moves three.
        top -= pointer.y < -m_lineHeight ? kTimerFastRows : 1;
    } else if (pointer.y >= m_clientHeight) {
        top += pointer.y >= m_clientHeight + m_lineHeight ? kTimerFastRows : 1;
    }
    top = std::clamp(top, 0, std::max(rows - 1, 0));
    int offset = m_offsetChar;
    // Sideways it is one column per tick, whatever the distance.
    if (pointer.x < 0) {
        --offset;
    } else if (pointer.x >= m_clientWidth) {
        ++offset;
    }
    offset = std::clamp(offset, 0, std::max(GetScreenChars() + GetMaxLineLength() - 1, 0));
    bool scrolled = false;
    if (top != m_topLine) {
        ScrollToLine(top);
        UpdateSiblingScrollPos(false);
        scrolled = true;
    }
    if (offset != m_offsetChar) {
        ScrollToChar(offset);
        UpdateSiblingScrollPos(true);
        scrolled = true;
    }
    // The resting pointer is over other text after a scroll, so the selection has to be extended
    // to it. Without a scroll nothing has changed.
    if (scrolled) {
        MoveSelectionTo(pointer);
    }
}

void CTextView::OnMouseWheel(int delta) {
    const int rows = GetLineCount();
    // A positive delta scrolls up. The division drops remainders, so a delta below 40 moves
    // nothing. The wheel stops when the last line reaches the bottom row, while the scroll bar can
    // go on to rows - 1.
    const int top =
        std::clamp(m_topLine - delta / kWheelDeltaPerRow, 0, std::max(rows - GetScreenLines(), 0));
    ScrollToLine(top);
    UpdateSiblingScrollPos(false);
}

// The arrow shows that the text under the pointer can be dragged. The tests follow the order in
// OnLButtonDown: margin first, then selection.
CursorShape CTextView::CursorAt(ViewPoint point) const {
    if (IsPointInMargin(point)) {
        return CursorShape::keep;
    }
    if (IsInsideSelection(ClientToText(point))) {
        return m_dragDisabled ? CursorShape::keep : CursorShape::arrow;
    }
    return CursorShape::iBeam;
}

void CTextView::OnSetFocus() {
    UpdateCaret();
    // A selection hidden while the focus was elsewhere has to appear again; one that is kept was
    // drawn all along.
    if (!m_keepSelection) {
        InvalidateSelection();
    }
}

void CTextView::OnKillFocus() {
    // Hidden directly, as UpdateCaret would ask the host for the focus, and its answer may not
    // have changed yet.
    m_host->HideCaret();
    InvalidateSelection();
    m_leftButtonDown = false;
    m_rightButtonDown = false;
    // The button's release may go to another window, so a selection under way ends here and the
    // button flags are cleared with it.
    EndSelecting();
}

// ---- Finding -----------------------------------------------------------------------------

bool CTextView::FindTextInBlock(std::u16string_view what, TextPosition start,
                                TextPosition blockStart, TextPosition blockEnd, int flags,
                                bool wrap, TextPosition& found) {
    if (!IsBufferReady()) {
        return false;
    }
    const CGhostTextBuffer* buffer = GetBuffer();
    FindSource source;
    source.lineCount = buffer->GetLineCount();
    // Each line read into one scratch string, not widened in the buffer: a search through
    // a large file would otherwise leave a wide copy in every line it passed.
    auto scratch = std::make_shared<CWideChars>();
    // The view returned points into scratch and lasts until the next line is asked for. The shared
    // pointer keeps scratch alive as long as any copy of this function.
    source.lineText = [buffer, scratch](int line) {
        const TextLine& text = buffer->GetLine(line);
        *scratch = CWideChars(text.chars, static_cast<std::size_t>(text.Length()));
        return scratch->View();
    };
    FindMatch match;
    if (!m_finder.FindInBlock(source, what, start, blockStart, blockEnd, flags, wrap, match)) {
        return false;
    }
    // Both results are written on success only, so a failed search leaves found as the caller set
    // it. The length travels in a member, as found holds just the start.
    found = match.position;
    m_lastMatchLength = match.length;
    return true;
}

bool CTextView::FindText(std::u16string_view what, TextPosition start, int flags, bool wrap,
                         TextPosition& found) {
    // The block is the whole text, from its first position to the end of its last line.
    const int last = GetLineCount() - 1;
    return FindTextInBlock(what, start, TextPosition{}, TextPosition{GetLineLength(last), last},
                           flags, wrap, found);
}

void CTextView::SelectMatch(TextPosition position, int length, bool upwards) {
    const int last = GetLineCount() - 1;
    TextPosition end = position;
    // Walks the length forward and counts a line break as one step: from character 3 of a line of
    // 5, a length of 5 ends at character 2 of the next line. At the end of the text it stops
    // early.
    for (int remaining = length; remaining > 0; --remaining) {
        if (end.character < GetLineLength(end.line)) {
            ++end.character;
        } else if (end.line < last) {
            end = TextPosition{0, end.line + 1};
        } else {
            break;
        }
    }
    // The caret goes to the end that lies in the search direction, so that the next search from
    // there moves past this match.
    m_caret = upwards ? position : end;
    m_anchor = m_caret;
    RecalcRememberedColumn();
    SetSelection(position, end);
    EnsureRangeVisible(position, end);
    UpdateCaret();
}

// Proposes the text to search for: a selection within one line, or without a selection the word at
// the caret. If neither gives one, as with a selection over several lines, the last search text
// stays.
FindSetup CTextView::PrepareFind() const {
    FindSetup setup;
    if (m_lastFindValid) {
        setup.text = m_lastFindText;
        setup.flags = m_lastFindFlags;
    }
    TextPosition start;
    TextPosition end;
    GetSelection(start, end);
    if (IsSelection()) {
        if (start.line == end.line) {
            setup.text = GetText(start, end);
        }
    } else {
        // WordToLeft and WordToRight together give the word around the caret, also when it stands
        // at either edge of it.
        const TextPosition caret = LimitPosition(m_caret);
        const std::u16string word = GetText(WordToLeft(caret), WordToRight(caret));
        if (!word.empty()) {
            setup.text = word;
        }
    }
    setup.start = m_caret;
    return setup;
}

// Stores what FindNext repeats and what PrepareFind offers first.
void CTextView::AcceptFind(const std::u16string& text, int flags) {
    m_lastFindValid = true;
    m_lastFindText = text;
    m_lastFindFlags = flags;
}

bool CTextView::FindNext() {
    const std::u16string text =
        m_lastFindValid ? m_lastFindText : CFindHistory::FirstEntry(kFindHistoryKey);
    if (text.empty()) {
        return false;
    }
    const bool up = (m_lastFindFlags & kFindDirectionUp) != 0;
    TextPosition start = m_caret;
    // An upward search has to start before the selection: from its end it could find the selected
    // text again.
    if (up && IsSelection()) {
        TextPosition selEnd;
        GetSelection(start, selEnd);
    }
    TextPosition found;
    // The true lets the search wrap around, so a failure means that the text is not found in the
    // rest of the buffer either.
    if (!FindText(text, start, m_lastFindFlags, true, found)) {
        std::string utf8;
        AppendUtf16AsUtf8(text, utf8);
        m_host->ShowMessage(FormatText(kTextCannotFind, {utf8}), MessageIcon::information);
        return false;
    }
    // The length was set by the FindText call just above; another search in between would replace
    // it.
    SelectMatch(found, m_lastMatchLength, up);
    return true;
}

}  // namespace qst::difftool
