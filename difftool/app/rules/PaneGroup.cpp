/*
 * Keeps a list of views with their row and column and answers which views share a row, a column or
 * the group. Each view points back to its group, and AddPane and RemovePane keep the list and that
 * pointer in step. The group does not own the views, so a view must be removed before it is
 * destroyed. Two free functions do the arithmetic for column widths and scroll positions.
 */
#include "difftool/app/rules/PaneGroup.h"

#include <algorithm>
#include <numeric>

#include "difftool/app/rules/TextView.h"

namespace qst::difftool {

void CPaneGroup::AddPane(CTextView* view, int row, int column) {
    // Adding a view again moves it to the new place instead of listing it twice.
    RemovePane(view);
    m_panes.push_back(Pane{view, row, column});
    view->SetPaneGroup(this);
}

void CPaneGroup::RemovePane(CTextView* view) {
    std::erase_if(m_panes, [view](const Pane& pane) { return pane.view == view; });
    // A view that has meanwhile joined another group keeps that group.
    if (view->PaneGroup() == this) {
        view->SetPaneGroup(nullptr);
    }
}

CTextView* CPaneGroup::GetPane(int row, int column) const {
    for (const Pane& pane : m_panes) {
        if (pane.row == row && pane.column == column) {
            return pane.view;
        }
    }
    return nullptr;
}

// When the view is not found, row and column keep the caller's values.
bool CPaneGroup::FindPane(const CTextView* view, int& row, int& column) const {
    for (const Pane& pane : m_panes) {
        if (pane.view == view) {
            row = pane.row;
            column = pane.column;
            return true;
        }
    }
    return false;
}

std::vector<CTextView*> CPaneGroup::OthersInRow(const CTextView* view) const {
    int row = 0;
    int column = 0;
    if (!FindPane(view, row, column)) {
        return {};
    }
    return OthersWhere(view, [row](const Pane& pane) { return pane.row == row; });
}

std::vector<CTextView*> CPaneGroup::OthersInColumn(const CTextView* view) const {
    int row = 0;
    int column = 0;
    if (!FindPane(view, row, column)) {
        return {};
    }
    return OthersWhere(view, [column](const Pane& pane) { return pane.column == column; });
}

std::vector<CTextView*> CPaneGroup::Others(const CTextView* view) const {
    return OthersWhere(view, [](const Pane&) { return true; });
}

std::vector<CTextView*> CPaneGroup::All() const {
    std::vector<CTextView*> all;
    for (const Pane& pane : m_panes) {
        all.push_back(pane.view);
    }
    return all;
}

std::vector<int> EqualColumnWidths(const std::vector<int>& widths) {
    if (widths.size() < 2) {
        return widths;
    }
    const int sum = std::accumulate(widths.begin(), widths.end(), 0);
    const int each = sum / static_cast<int>(widths.size());
    std::vector<int> equal(widths.size(), each);
    // The last column takes the remainder, so the total is kept: {100, 50, 53} becomes {67, 67,
    // 69}.
    equal.back() = sum - each * static_cast<int>(widths.size() - 1);
    return equal;
}

int MapScrollPosition(int position, int sourceLimit, int targetLimit) {
    if (sourceLimit <= 0) {
        return 0;
    }
    // Adding half the source limit rounds to nearest: position 5 of 10 on a limit of 25 gives 13.
    // Working in double keeps the product from overflowing an int.
    const double mapped = (static_cast<double>(position) * targetLimit + sourceLimit / 2) /
                          static_cast<double>(sourceLimit);
    return static_cast<int>(mapped);
}

}  // namespace qst::difftool
