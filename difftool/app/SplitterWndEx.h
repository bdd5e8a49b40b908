#pragma once

// The splitter of a comparison: one row of text view columns divided by sashes, one vertical
// scroll bar that the row's panes share, and a horizontal scroll bar under each column. With
// equal columns on, every resize makes the columns equally wide again; a sideways scroll of
// one column carries the others to the same relative position. The panes know each other
// through the splitter's CPaneGroup.

#include <wx/scrolbar.h>
#include <wx/window.h>

#include <functional>
#include <vector>

#include "difftool/app/TextViewWindow.h"
#include "difftool/app/rules/PaneGroup.h"

namespace qst::difftool {

class CSplitterWndEx final : public wxWindow, public IPaneScrollBars {
public:
    CSplitterWndEx(wxWindow* parent, wxWindowID id, int columns);
    ~CSplitterWndEx() override;

    // A pane made with the splitter as its parent takes its column.
    void SetPane(int column, CTextViewWindow* pane);
    CTextViewWindow* GetPane(int column) const;
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    void SetEqualColumns(bool on) { m_equalColumns = on; }
    bool GetEqualColumns() const { return m_equalColumns; }
    CPaneGroup& Panes() { return m_panes; }
    wxScrollBar* VerticalBar() { return m_vertical; }
    wxScrollBar* HorizontalBar(int column) {
        return m_columns[static_cast<std::size_t>(column)].bar;
    }

    void SetPaneScrollBar(CTextViewWindow& pane, ScrollOrientation orientation, int position,
                          int page, int maximum, bool positionOnly) override;
    void EnablePaneScrollBar(CTextViewWindow& pane, ScrollOrientation orientation,
                             bool enable) override;

    // Places the panes, sashes and bars in the client area, then tells the owner.
    void RecalcLayout();
    // Called after every layout of the columns: a resize, a sash drag, a width set.
    void SetColumnsPlaced(std::function<void()> placed) { m_columnsPlaced = std::move(placed); }

private:
    struct Column {
        CTextViewWindow* pane = nullptr;
        wxScrollBar* bar = nullptr;
        int width = 0;
    };
    int ColumnOf(const CTextViewWindow& pane) const;
    void OnSize(wxSizeEvent& event);
    void OnVerticalScroll(wxScrollEvent& event);
    void OnHorizontalScroll(wxScrollEvent& event);
    void OnSashDown(wxMouseEvent& event);
    void OnSashMotion(wxMouseEvent& event);
    void OnSashUp(wxMouseEvent& event);

    std::vector<Column> m_columns;
    std::vector<wxWindow*> m_sashes;
    wxScrollBar* m_vertical = nullptr;
    CPaneGroup m_panes;
    std::function<void()> m_columnsPlaced;
    bool m_equalColumns = false;
    int m_dragSash = -1;
    int m_dragStartX = 0;
    int m_dragStartWidth = 0;
};

}  // namespace qst::difftool
