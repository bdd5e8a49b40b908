#pragma once

// The "Output" pane: the operations' messages, one line each, black for information and
// red for failures, at most "Lines In Status Window" lines (read afresh for every batch of
// messages), the oldest going first, with the user's selection kept on its characters.
// COutputLog (rules/OutputLog.h) decides and keeps the lines and where they wrap; the pane
// draws only the rows in view. A big get writes a line per file, many batches a second: a
// text widget lays out every line it holds again after each change, which cost more than
// the files themselves. Here a line's rows are worked out from a table of character widths
// once when it comes, and again for every line only when the pane's width changes.
//
// Long lines wrap at the pane's width, later rows a hanging indent in. The user selects
// with the mouse (a drag, Shift+click, a double click for a word, a triple click for a
// message), with the keys as in a read-only text field (the arrows, Home, End and the page
// keys move the caret, with Shift they select; Ctrl+Home and Ctrl+End go to either end),
// Ctrl+A and the context menu's Select All, and copies with Ctrl+C, Ctrl+Insert or the
// context menu. Positions count characters with a line feed between lines, as a text
// control counts them (wrapping adds none), and the pane answers the text control's
// questions that its users ask.

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "explorer/shell/rules/OutputLog.h"

class wxTextAttr;

namespace qst {

class COutputRichEditCtrl final : public wxScrolledCanvas {
public:
    // limitSource gives the line limit for each batch; by default the client settings'
    // "Lines In Status Window".
    explicit COutputRichEditCtrl(wxWindow* parent, std::function<int()> limitSource = {});

    void AppendMessage(const std::string& text, int kind);
    void AppendMessages(const std::vector<OutputMessage>& messages);
    // Empties the window; the next message starts the first line.
    void Clear();
    // Keeps only the newest lines up to n.
    void SetLineLimit(int n);

    const COutputLog& Log() const { return m_log; }

    // The lines joined by line feeds.
    wxString GetValue() const;
    long GetLastPosition() const;
    void GetSelection(long* from, long* to) const;
    // Selects from one position to another (-1, -1 for everything) and brings the caret
    // end into view.
    void SetSelection(long from, long to);
    wxString GetStringSelection() const;
    // The text colour at a position; false past the end.
    bool GetStyle(long position, wxTextAttr& style) const;
    void SelectAll();
    bool CanCopy() const;
    void Copy();
    // Whether the last line is in view.
    bool IsEndShown() const;
    // The top left of a position's character in the window's coordinates.
    wxPoint PositionToCoords(long position) const;

private:
    // Where a position of the text lies: its line, the line's first character's position,
    // and the row of the pane that shows it.
    struct Place {
        std::size_t line = 0;
        long lineStart = 0;
        int row = 0;
    };
    // A row of the pane: its line, the characters [from, to) it shows, where the next row
    // of the line starts (past a separator) and the left edge of its text.
    struct Row {
        std::size_t line = 0;
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t next = 0;
        int left = 0;
        // The line goes on on the next row without a separator.
        bool wrapped = false;
    };
    // A position the pointer or a key reached, and whether it is shown at the end of the
    // row above rather than at the start of its own (where a line wraps both are the same
    // position).
    struct Hit {
        long position = 0;
        bool rowEnd = false;
    };

    void Rebuild();
    // Wraps the lines from `first` on again at the current width.
    void WrapFrom(std::size_t first);
    int WrapWidth() const;
    int Advance(char32_t c) const;
    void ShowEnd();
    int RowsShown() const;
    Place PlaceOf(long position, bool rowEnd = false) const;
    // False past the last row.
    bool RowAt(int row, Row& shown) const;
    // The x of a position on its row, in the pane's unscrolled coordinates.
    int XOf(long position, const Place& place) const;
    Hit HitOnRow(int row, int x) const;
    Hit HitAt(wxPoint client) const;
    int CaretRow() const;
    void SetCaret(long caret, bool extend);
    // Moves the caret as a key does, brings it into view and offers the selection for a
    // middle click.
    void MoveCaret(Hit to, bool extend);
    void ScrollToRow(int row);
    bool MoveByKey(int key, bool shift, bool control);
    void OfferSelection();

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    std::function<int()> m_limitSource;
    COutputLog m_log;
    // Per line: where it wraps at m_wrapWidth.
    std::deque<OutputWrap> m_wraps;
    int m_wrapWidth = 0;
    int m_indent = 0;
    // Per line: its first position and its first row; one more entry for the end.
    std::vector<long> m_lineStarts{0};
    std::vector<int> m_rowStarts{0};
    long m_anchor = 0;
    long m_caret = 0;
    // The caret sits at the end of the row above its position (see Hit).
    bool m_caretAtRowEnd = false;
    // The x that moves up and down keep to, -1 when the next such move takes the caret's.
    int m_goalX = -1;
    bool m_dragging = false;
    // The last double click, for a third click to take the whole message.
    long m_doubleClickTime = -1;
    wxPoint m_doubleClickAt;
    long m_tripleClickTime = -1;
    int m_rowsShown = 0;
    wxSize m_clientSize;
    // The virtual size last given to the scrolling.
    wxSize m_virtualSize;
    mutable int m_scrollBarWidth = -1;
    int m_rowHeight = 1;
    int m_charWidth = 1;
    int m_margin = 3;
    // Advance widths of characters, measured once each.
    mutable std::vector<int> m_asciiWidths;
    mutable std::unordered_map<char32_t, int> m_otherWidths;
};

class CQSTRichEditView final : public wxPanel {
public:
    explicit CQSTRichEditView(wxWindow* parent, std::function<int()> limitSource = {});

    // Every writer of the output window goes through here.
    void AppendMessage(const std::string& text, int kind);
    void AppendMessages(const std::vector<OutputMessage>& messages);
    COutputRichEditCtrl* GetRichEditCtrl() const { return m_control; }

private:
    COutputRichEditCtrl* m_control;
};

// The settings' line limit, read afresh.
int ReadLinesInStatusWindow();

}  // namespace qst
