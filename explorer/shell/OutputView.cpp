#include "explorer/shell/OutputView.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>

#include "client/foundation/ClientSettings.h"
#include "explorer/shell/ShellControls.h"
#include "platform/DisplayText.h"

namespace qst {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wxString holds UTF-32 here");

constexpr char32_t kSeparator = 0x2028;

wxString ToWx(const char32_t* text, std::size_t length) {
    return {reinterpret_cast<const wchar_t*>(text), length};
}

wxString ToWx(const std::u32string& text) {
    return ToWx(text.data(), text.size());
}

std::size_t RowsOf(const std::u32string& text) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), kSeparator));
}

// Puts the text on the clipboard, or on the primary selection that a middle click pastes.
void PutOnClipboard(const wxString& text, bool primary) {
    if (wxTheClipboard == nullptr) {
        return;
    }
    wxTheClipboard->UsePrimarySelection(primary);
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
    wxTheClipboard->UsePrimarySelection(false);
}

}  // namespace

int ReadLinesInStatusWindow() {
    const std::uint32_t lines = CClientSettings::Loaded().GetLinesInStatusWindow();
    return lines > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(lines);
}

COutputRichEditCtrl::COutputRichEditCtrl(wxWindow* parent, std::function<int()> limitSource)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxHSCROLL | wxBORDER_THEME | wxFULL_REPAINT_ON_RESIZE),
      m_limitSource(limitSource ? std::move(limitSource) : ReadLinesInStatusWindow) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_rowHeight = GetCharHeight() + 2;
    m_charWidth = GetCharWidth();
    SetScrollRate(m_charWidth, m_rowHeight);
    Bind(wxEVT_PAINT, &COutputRichEditCtrl::OnPaint, this);
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION}) {
        Bind(type, &COutputRichEditCtrl::OnMouse, this);
    }
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; });
    Bind(wxEVT_KEY_DOWN, &COutputRichEditCtrl::OnKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &COutputRichEditCtrl::OnContextMenu, this);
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
    const std::size_t dropped = m_log.DroppedWithin(messages.size(), limit);
    std::vector<OutputMessage> shown;
    shown.reserve(messages.size());
    for (std::size_t index = 0; index < messages.size(); ++index) {
        shown.push_back(
            {index < dropped ? std::string() : platform::DisplayText(messages[index].text),
             messages[index].kind});
    }
    const OutputBatch batch = m_log.Append(shown, limit);
    if (!batch.show) {
        return;
    }
    const OutputSelection moved =
        COutputLog::AdjustSelection({m_anchor, m_caret}, batch.removeFromStart);
    m_anchor = moved.from;
    m_caret = moved.to;
    Rebuild();
    ShowEnd();
    Refresh();
}

void COutputRichEditCtrl::Clear() {
    m_log.Clear();
    m_anchor = 0;
    m_caret = 0;
    Rebuild();
    Refresh();
}

void COutputRichEditCtrl::SetLineLimit(int n) {
    const OutputSelection moved =
        COutputLog::AdjustSelection({m_anchor, m_caret}, m_log.SetLineLimit(n));
    m_anchor = moved.from;
    m_caret = moved.to;
    Rebuild();
    Refresh();
}

void COutputRichEditCtrl::Rebuild() {
    const std::deque<OutputLine>& lines = m_log.Lines();
    m_lineStarts.assign(1, 0);
    m_rowStarts.assign(1, 0);
    m_lineStarts.reserve(lines.size() + 1);
    m_rowStarts.reserve(lines.size() + 1);
    int widest = 0;
    for (const OutputLine& line : lines) {
        m_lineStarts.push_back(m_lineStarts.back() + static_cast<long>(line.text.size()) + 1);
        m_rowStarts.push_back(m_rowStarts.back() + static_cast<int>(RowsOf(line.text)));
        widest = std::max(widest, TextWidth(line.text));
    }
    SetVirtualSize(widest + 2 * m_margin + m_charWidth, m_rowStarts.back() * m_rowHeight);
}

int COutputRichEditCtrl::TextWidth(const std::u32string& text) const {
    // Measured a character at a time, from a table: laying out every line as it comes is
    // the cost this pane exists to avoid. The widest part of a line is what counts.
    if (m_asciiWidths.empty()) {
        m_asciiWidths.assign(128, 0);
        for (int c = 32; c < 127; ++c) {
            m_asciiWidths[static_cast<std::size_t>(c)] = GetTextExtent(wxString(wxUniChar(c))).x;
        }
    }
    int widest = 0;
    int width = 0;
    for (const char32_t c : text) {
        if (c == kSeparator) {
            widest = std::max(widest, width);
            width = 0;
        } else if (c < 128) {
            width += m_asciiWidths[c];
        } else {
            width += m_asciiWidths['W'];
        }
    }
    return std::max(widest, width);
}

void COutputRichEditCtrl::ShowEnd() {
    int x = 0;
    GetViewStart(&x, nullptr);
    Scroll(x, m_rowStarts.back());
}

bool COutputRichEditCtrl::IsEndShown() const {
    int y = 0;
    GetViewStart(nullptr, &y);
    const int rows = GetClientSize().y / m_rowHeight;
    return m_rowStarts.back() <= y + std::max(rows, 1);
}

wxPoint COutputRichEditCtrl::PositionToCoords(long position) const {
    const Place place = PlaceOf(position);
    int x = m_margin;
    if (!m_log.Lines().empty()) {
        const std::u32string& text = m_log.Lines()[place.line].text;
        const std::size_t within = std::min(
            static_cast<std::size_t>(std::max(position - place.lineStart, 0L)), text.size());
        std::size_t from = text.rfind(kSeparator, within == 0 ? 0 : within - 1);
        from = from == std::u32string::npos || from >= within ? 0 : from + 1;
        if (within > from) {
            x += GetTextExtent(ToWx(text.data() + from, within - from)).x;
        }
    }
    return CalcScrolledPosition(wxPoint(x, place.row * m_rowHeight));
}

COutputRichEditCtrl::Place COutputRichEditCtrl::PlaceOf(long position) const {
    const std::size_t count = m_log.Lines().size();
    Place place;
    if (count == 0) {
        return place;
    }
    const auto after = std::upper_bound(m_lineStarts.begin(),
                                        m_lineStarts.begin() + static_cast<long>(count), position);
    place.line = static_cast<std::size_t>(std::max<long>(after - m_lineStarts.begin() - 1, 0));
    place.lineStart = m_lineStarts[place.line];
    const std::u32string& text = m_log.Lines()[place.line].text;
    const std::size_t within =
        std::min(static_cast<std::size_t>(std::max(position - place.lineStart, 0L)), text.size());
    place.row = m_rowStarts[place.line] +
                static_cast<int>(
                    std::count(text.begin(), text.begin() + static_cast<long>(within), kSeparator));
    return place;
}

bool COutputRichEditCtrl::RowPart(int row, std::size_t& line, std::size_t& from,
                                  std::size_t& to) const {
    const std::size_t count = m_log.Lines().size();
    if (row < 0 || row >= m_rowStarts.back()) {
        return false;
    }
    const auto after =
        std::upper_bound(m_rowStarts.begin(), m_rowStarts.begin() + static_cast<long>(count), row);
    line = static_cast<std::size_t>(after - m_rowStarts.begin() - 1);
    const std::u32string& text = m_log.Lines()[line].text;
    from = 0;
    for (int part = row - m_rowStarts[line]; part > 0; --part) {
        from = text.find(kSeparator, from) + 1;
    }
    to = std::min(text.find(kSeparator, from), text.size());
    return true;
}

long COutputRichEditCtrl::PositionAt(wxPoint client) const {
    int x = 0;
    int y = 0;
    CalcUnscrolledPosition(client.x, client.y, &x, &y);
    if (y < 0) {
        return 0;
    }
    std::size_t line = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    if (!RowPart(y / m_rowHeight, line, from, to)) {
        return GetLastPosition();
    }
    const std::u32string& text = m_log.Lines()[line].text;
    const long start = m_lineStarts[line] + static_cast<long>(from);
    wxArrayInt widths;
    if (to > from) {
        wxClientDC dc(const_cast<COutputRichEditCtrl*>(this));
        dc.SetFont(GetFont());
        dc.GetPartialTextExtents(ToWx(text.data() + from, to - from), widths);
    }
    // The boundary nearest the pointer.
    std::size_t column = 0;
    int left = 0;
    while (column < widths.size() && x - m_margin > (left + widths[column]) / 2) {
        left = widths[column];
        ++column;
    }
    return start + static_cast<long>(column);
}

void COutputRichEditCtrl::SetCaret(long caret, bool extend) {
    m_caret = std::clamp(caret, 0L, GetLastPosition());
    if (!extend) {
        m_anchor = m_caret;
    }
    Refresh();
}

void COutputRichEditCtrl::ScrollToRow(int row) {
    int x = 0;
    int first = 0;
    GetViewStart(&x, &first);
    const int rows = std::max(GetClientSize().y / m_rowHeight, 1);
    if (row < first) {
        Scroll(x, row);
    } else if (row >= first + rows) {
        Scroll(x, row - rows + 1);
    }
}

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
    return m_log.Lines().empty() ? 0 : m_lineStarts.back() - 1;
}

void COutputRichEditCtrl::GetSelection(long* from, long* to) const {
    if (from != nullptr) {
        *from = std::min(m_anchor, m_caret);
    }
    if (to != nullptr) {
        *to = std::max(m_anchor, m_caret);
    }
}

void COutputRichEditCtrl::SetSelection(long from, long to) {
    if (from == -1 && to == -1) {
        SelectAll();
        return;
    }
    m_anchor = std::clamp(from, 0L, GetLastPosition());
    SetCaret(to, true);
}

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
    const OutputColour colour = m_log.Lines()[PlaceOf(position).line].colour;
    style.SetTextColour(ToColour(colour));
    return true;
}

void COutputRichEditCtrl::SelectAll() {
    m_anchor = 0;
    m_caret = GetLastPosition();
    if (CanCopy()) {
        PutOnClipboard(GetStringSelection(), true);
    }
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
    const int lastRow = (top + update.height) / m_rowHeight;
    for (int row = std::max(top / m_rowHeight, 0); row <= lastRow; ++row) {
        std::size_t line = 0;
        std::size_t from = 0;
        std::size_t to = 0;
        if (!RowPart(row, line, from, to)) {
            break;
        }
        const OutputLine& shown = m_log.Lines()[line];
        const wxString text = ToWx(shown.text.data() + from, to - from);
        const wxColour colour = ToColour(shown.colour);
        const int y = row * m_rowHeight + 1;
        const long start = m_lineStarts[line] + static_cast<long>(from);
        const long end = m_lineStarts[line] + static_cast<long>(to);
        const long highlightFrom = std::max(selectedFrom, start);
        const long highlightTo = std::min(selectedTo, end);
        // The break after the row is selected too: the highlight reaches past the text.
        const bool breakSelected = selectedFrom <= end && end < selectedTo;
        if (highlightFrom >= highlightTo && !breakSelected) {
            dc.SetTextForeground(colour);
            dc.DrawText(text, m_margin, y);
            continue;
        }
        wxArrayInt widths;
        if (!text.empty()) {
            dc.GetPartialTextExtents(text, widths);
        }
        const auto xOf = [&](long position) {
            const long column = position - start;
            return m_margin + (column <= 0 ? 0 : widths[static_cast<std::size_t>(column - 1)]);
        };
        const long markFrom = std::min(highlightFrom, end);
        const long markTo = std::max(highlightTo, markFrom);
        const int markRight = xOf(markTo) + (breakSelected ? dc.GetCharWidth() : 0);
        dc.SetBrush(wxBrush(highlight));
        dc.DrawRectangle(xOf(markFrom), row * m_rowHeight, markRight - xOf(markFrom), m_rowHeight);
        const auto draw = [&](long partFrom, long partTo, const wxColour& ink) {
            if (partTo > partFrom) {
                dc.SetTextForeground(ink);
                dc.DrawText(text.Mid(static_cast<std::size_t>(partFrom - start),
                                     static_cast<std::size_t>(partTo - partFrom)),
                            xOf(partFrom), y);
            }
        };
        draw(start, markFrom, colour);
        draw(markFrom, markTo, highlightText);
        draw(markTo, end, colour);
    }
}

void COutputRichEditCtrl::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        SetCaret(PositionAt(event.GetPosition()), event.ShiftDown());
        m_dragging = true;
        if (!HasCapture()) {
            CaptureMouse();
        }
        return;
    }
    if (type == wxEVT_MOTION && m_dragging && event.LeftIsDown()) {
        // Past an edge the text scrolls a row on each move.
        SetCaret(PositionAt(event.GetPosition()), true);
        ScrollToRow(PlaceOf(m_caret).row);
        return;
    }
    if (type == wxEVT_LEFT_DCLICK) {
        const long position = PositionAt(event.GetPosition());
        const Place place = PlaceOf(position);
        const OutputRange word =
            OutputWordAt(m_log.Lines().empty() ? std::u32string() : m_log.Lines()[place.line].text,
                         static_cast<std::size_t>(position - place.lineStart));
        m_anchor = place.lineStart + static_cast<long>(word.from);
        SetCaret(place.lineStart + static_cast<long>(word.to), true);
        m_dragging = false;
    }
    if (type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK) {
        if (HasCapture()) {
            ReleaseMouse();
        }
        m_dragging = false;
        if (CanCopy()) {
            PutOnClipboard(GetStringSelection(), true);
        }
        return;
    }
    event.Skip();
}

void COutputRichEditCtrl::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL) {
        if (key == 'A') {
            SelectAll();
            return;
        }
        if (key == 'C' || key == WXK_INSERT) {
            Copy();
            return;
        }
    }
    event.Skip();
}

void COutputRichEditCtrl::OnContextMenu(wxContextMenuEvent&) {
    wxMenu menu;
    menu.Append(wxID_COPY, "&Copy");
    menu.Append(wxID_SELECTALL, "Select &All");
    menu.Enable(wxID_COPY, CanCopy());
    menu.Enable(wxID_SELECTALL, GetLastPosition() > 0);
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen == wxID_COPY) {
        Copy();
    } else if (chosen == wxID_SELECTALL) {
        SelectAll();
    }
}

CQSTRichEditView::CQSTRichEditView(wxWindow* parent, std::function<int()> limitSource)
    : wxPanel(parent, wxID_ANY) {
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
