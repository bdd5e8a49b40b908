#pragma once

// The panes of a comparison splitter, apart from its window: which text view stands in
// which row and column (so a view can tell its siblings where it scrolled), the rule that
// keeps the columns equally wide, and the rule that carries a sideways scroll of one column
// to the others at the same relative position.

#include <vector>

namespace qst::difftool {

class CTextView;

class CPaneGroup {
public:
    // Places a view at (row, column) and tells it so.
    void AddPane(CTextView* view, int row, int column);
    void RemovePane(CTextView* view);
    // Null when there is none.
    CTextView* GetPane(int row, int column) const;
    // The view's place; false when it is not among the panes.
    bool FindPane(const CTextView* view, int& row, int& column) const;
    // The other panes of the view's row or column.
    std::vector<CTextView*> OthersInRow(const CTextView* view) const;
    std::vector<CTextView*> OthersInColumn(const CTextView* view) const;
    // Every pane but the view.
    std::vector<CTextView*> Others(const CTextView* view) const;
    std::vector<CTextView*> All() const;

private:
    struct Pane {
        CTextView* view;
        int row;
        int column;
    };
    // The panes but the view that the filter keeps, in the order they were added.
    template <typename Keep>
    std::vector<CTextView*> OthersWhere(const CTextView* view, Keep keep) const {
        std::vector<CTextView*> others;
        for (const Pane& pane : m_panes) {
            if (pane.view != view && keep(pane)) {
                others.push_back(pane.view);
            }
        }
        return others;
    }

    std::vector<Pane> m_panes;
};

// Equal widths for columns that now have these widths: every column but the last gets the
// sum divided by their number, the last the rest.
std::vector<int> EqualColumnWidths(const std::vector<int>& widths);

// The position of a scroll bar with limit targetLimit that matches position of limit
// sourceLimit: trunc((position * targetLimit + sourceLimit / 2) / sourceLimit).
int MapScrollPosition(int position, int sourceLimit, int targetLimit);

}  // namespace qst::difftool
