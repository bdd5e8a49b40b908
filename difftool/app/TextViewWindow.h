#pragma once

// The window of a text view: it measures the fixed-width font, paints the rows its view's
// rules describe, turns keys, mouse, focus, timer and scroll bar events into calls on the
// rules, and carries out what the rules ask (repaint, caret, scroll bars, clipboard, drag,
// message box). It decides nothing itself. Outside a splitter it has scroll bars of its
// own; inside one, the splitter's shared bars (IPaneScrollBars).
//
// CDiffTextViewWindow adds the block frames of a merge and the side views' context menu;
// CMergeTextViewWindow shows the merged result.

#include <wx/window.h>
// wx/caret.h needs wxWindow complete.
#include <wx/caret.h>
#include <wx/font.h>
#include <wx/timer.h>

#include <memory>

#include "difftool/app/rules/DiffTextView.h"
#include "difftool/app/rules/MergeTextView.h"
#include "difftool/app/rules/TextView.h"

class wxDC;

namespace qst::difftool {

class CTextViewWindow;

// Scroll bars a splitter lends its panes.
class IPaneScrollBars {
public:
    virtual ~IPaneScrollBars() = default;
    virtual void SetPaneScrollBar(CTextViewWindow& pane, ScrollOrientation orientation,
                                  int position, int page, int maximum, bool positionOnly) = 0;
    virtual void EnablePaneScrollBar(CTextViewWindow& pane, ScrollOrientation orientation,
                                     bool enable) = 0;
};

class CTextViewWindow : public wxWindow, public ITextViewHost {
public:
    // The window owns the view's rules.
    CTextViewWindow(wxWindow* parent, wxWindowID id, std::unique_ptr<CTextView> view);
    ~CTextViewWindow() override;

    CTextView& View() { return *m_view; }
    const CTextView& View() const { return *m_view; }
    // Inside a splitter, its bars; the window's own are then hidden.
    void SetPaneScrollBars(IPaneScrollBars* bars);

    // ITextViewHost
    void InvalidateAll() override;
    void InvalidateRect(const ViewRect& rect) override;
    void ScrollContent(int dx, int dy) override;
    void SetScrollBar(ScrollOrientation orientation, int position, int page, int maximum,
                      bool positionOnly) override;
    void EnableScrollBar(ScrollOrientation orientation, bool enable) override;
    void ShowCaret(int x, int y, int width, int height) override;
    void HideCaret() override;
    bool HasFocus() const override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void StartSelectionTimer() override;
    void StopSelectionTimer() override;
    bool IsClipboardTextAvailable() const override;
    bool PutClipboardText(const std::u16string& text) override;
    std::optional<std::u16string> GetClipboardText() const override;
    int DoDragText(const std::u16string& text, bool allowMove) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void ShowContextMenu(ViewPoint point) override;

    // A scroll bar's event (own bars or the splitter's).
    void OnScrollRequest(ScrollOrientation orientation, ScrollCode code, int position);

protected:
    // Drawn over a row after its text (the diff view's block frames).
    virtual void PaintRowExtras(wxDC&, int /*line*/, const wxRect& /*row*/) {}
    void PaintRow(wxDC& dc, int line, const wxRect& row);

private:
    void MeasureFont();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    // The part of the window GTK shows; see the definition.
    wxSize ShownClientSize() const;
    // Gives the view the shown size when it changed.
    void FollowShownSize();
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void UpdateCursor(const wxPoint& point);

    std::unique_ptr<CTextView> m_view;
    IPaneScrollBars* m_bars = nullptr;
    wxFont m_font;
    wxTimer m_timer;
    int m_lineHeight = 1;
    int m_charWidth = 1;
    // ASCII runs can be drawn in one call: the font gives every ASCII character one cell.
    bool m_uniformAscii = false;
    // The size the view was last given.
    wxSize m_givenSize;
};

// Side view menu: "&Apply Change", "&Remove Change", "Apply &Both Changes", then "Resolve All
// &Conflicts" with "With changes on the &Left" and "With changes on the &Right".
class CDiffTextViewWindow final : public CTextViewWindow {
public:
    CDiffTextViewWindow(wxWindow* parent, wxWindowID id);
    CDiffTextView& DiffView() { return static_cast<CDiffTextView&>(View()); }
    void ShowContextMenu(ViewPoint point) override;

protected:
    void PaintRowExtras(wxDC& dc, int line, const wxRect& row) override;
};

class CMergeTextViewWindow final : public CTextViewWindow {
public:
    CMergeTextViewWindow(wxWindow* parent, wxWindowID id);
    CMergeTextView& MergeView() { return static_cast<CMergeTextView&>(View()); }
};

}  // namespace qst::difftool
