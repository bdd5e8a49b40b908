#pragma once

// The selection of a report list, read and set the same way by every window with one.

#include <cstddef>
#include <vector>

class wxListCtrl;

namespace qst {

// The selected items, in the list's order.
std::vector<long> SelectedItems(const wxListCtrl& list);
// Selects and focuses exactly the items of rows that the list has; every other item loses
// its selection and focus.
void SelectOnlyItems(wxListCtrl& list, const std::vector<std::size_t>& rows);

}  // namespace qst
