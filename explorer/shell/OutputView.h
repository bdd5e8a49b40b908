#pragma once

// The "Output" pane: the operations' messages, one line each, black for information and
// red for failures, at most "Lines In Status Window" lines (read afresh for every batch of
// messages), the oldest going first, with the user's selection kept on its characters.
// COutputLog (rules/OutputLog.h) decides and keeps the lines; the pane draws only the lines
// in view. A big get writes a line per file, many batches a second: a text widget lays out
// every line it holds again after each change, which cost more than the files themselves.
//
// The user selects with the mouse (a drag, Shift+click, a double click for a word), Ctrl+A
// and the context menu's Select All, and copies with Ctrl+C, Ctrl+Insert or the context
// menu. Positions count characters with a line feed between lines, as a text control
// counts them, and the pane answers the text control's questions that its users ask.

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <functional>
#include <string>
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

    void Rebuild();
    void ShowEnd();
    Place PlaceOf(long position) const;
    // The line shown on a row (lines broken by a separator take a row per part) and the
    // characters [from, to) of that row within the line; false past the last row.
    bool RowPart(int row, std::size_t& line, std::size_t& from, std::size_t& to) const;
    long PositionAt(wxPoint client) const;
    int TextWidth(const std::u32string& text) const;
    void SetCaret(long caret, bool extend);
    void ScrollToRow(int row);

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    std::function<int()> m_limitSource;
    COutputLog m_log;
    // Per line: its first position and its first row; one more entry for the end.
    std::vector<long> m_lineStarts{0};
    std::vector<int> m_rowStarts{0};
    long m_anchor = 0;
    long m_caret = 0;
    bool m_dragging = false;
    int m_rowHeight = 1;
    int m_charWidth = 1;
    int m_margin = 3;
    // Advance widths of characters, measured once each.
    mutable std::vector<int> m_asciiWidths;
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
