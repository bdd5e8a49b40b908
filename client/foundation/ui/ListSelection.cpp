/*
 * Walks a report list's items through wxListCtrl's state calls, either gathering the selected
 * indices or rewriting every item's state from a set of rows.
 */
#include "client/foundation/ui/ListSelection.h"

#include <wx/listctrl.h>

#include <algorithm>

namespace qst {

std::vector<long> SelectedItems(const wxListCtrl& list) {
    std::vector<long> items;
    for (long item = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = list.GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        items.push_back(item);
    }
    return items;
}

void SelectOnlyItems(wxListCtrl& list, const std::vector<std::size_t>& rows) {
    constexpr long kStates = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    for (long item = 0; item < list.GetItemCount(); ++item) {
        const bool chosen =
            std::find(rows.begin(), rows.end(), static_cast<std::size_t>(item)) != rows.end();
        // The mask covers both states, so passing 0 clears both: with rows {2, 9} in a three-item
        // list, items 0 and 1 are cleared, 2 is set and 9 matches nothing.
        list.SetItemState(item, chosen ? kStates : 0, kStates);
    }
}

}  // namespace qst
