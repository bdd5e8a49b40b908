/*
 * Keeps a record of parsed cells for each row beside the visible list and sorts by those records.
 * Each list item carries its row number as item data, and this number links it to its record
 * wherever sorting moves it. The order of calls matters: columns first, then SetItemCount, then
 * SetRowSortKey for a row, and only then SetCellSortKey for its other cells. Clicks are examined
 * after the list has handled them, so that a lost selection can be put back.
 */
#include "explorer/dialogs/SortListCtrl.h"

#include "client/foundation/ui/ListSelection.h"
#include "client/foundation/ui/WxText.h"

namespace qst {

wxDEFINE_EVENT(EVT_QST_SORT_LIST_RIGHT_CLICK, wxCommandEvent);

namespace {

// Cells a row record starts with; a cell past them is made when it is set.
constexpr std::size_t kInitialCells = 10;
// The width the toolkit's sort mark takes at a header cell's right end, with a gap before it.
constexpr int kSortMarkRoom = 16;

}  // namespace

CSortListCtrl::CSortListCtrl(wxWindow* parent, wxWindowID id, long style)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style | wxLC_REPORT) {
    Bind(wxEVT_LIST_COL_CLICK, &CSortListCtrl::OnColumnClick, this);
    // Clicks and keys reach the list's inner window, where the list's own handling runs
    // first; the selection memory looks afterwards.
    wxWindow* rows = GetTargetWindow() != nullptr ? GetTargetWindow() : this;
    // Skip lets the list change its selection, and CallAfter delays the check until this event is
    // finished. Called directly, AfterClick would still see the old selection.
    rows->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { AfterClick(false); });
    });
    // The second press of a double click arrives as this event instead of another button-down, so
    // it needs its own binding.
    rows->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { AfterClick(false); });
    });
    rows->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { AfterClick(true); });
    });
    rows->Bind(wxEVT_RIGHT_DCLICK, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] { AfterClick(true); });
    });
    rows->Bind(wxEVT_KEY_DOWN, &CSortListCtrl::OnKeyDown, this);
}

// With columns added from left to right, each call appends a type, so the type of column n is at
// index n. Parsing and comparing both rely on that.
long CSortListCtrl::InsertColumn(long column, const wxString& heading, int type, int format,
                                 int width) {
    if (column >= 0 && static_cast<std::size_t>(column) < m_columnTypes.size()) {
        m_columnTypes[static_cast<std::size_t>(column)] = type;
    } else {
        m_columnTypes.push_back(type);
    }
    return wxListCtrl::InsertColumn(column, heading, format, width);
}

// The remembered selection consists of row positions, which would point at other rows once the
// list is filled again.
bool CSortListCtrl::DeleteAllItems() {
    m_memory.Clear();
    return wxListCtrl::DeleteAllItems();
}

// Replaces all records, so the items must be cleared first: their data are indexes into the old
// ones. A new record has position -1 until its row is inserted. A count of zero or less changes
// nothing.
void CSortListCtrl::SetItemCount(int count) {
    if (count > 0) {
        m_rows.assign(static_cast<std::size_t>(count),
                      Row{-1, std::vector<SortCell>(kInitialCells)});
        m_itemCount = count;
    }
}

int CSortListCtrl::SetRowSortKey(int row, const std::string& text, int image) {
    if (row < 0 || row >= m_itemCount || m_columnTypes.empty()) {
        return -1;
    }
    Row& record = m_rows[static_cast<std::size_t>(row)];
    // Cell 0 exists in every record, since each starts with kInitialCells cells.
    record.cells[0] = ParseSortCell(m_columnTypes[0], text);
    record.position = row;
    // Rows may come out of order: row 5 inserted into a list of 3 items goes to index 3, the end,
    // because an item cannot be placed beyond it.
    const long item =
        InsertItem(std::min<long>(row, GetItemCount()), WxText(record.cells[0].text), image);
    if (item < 0) {
        return -1;
    }
    // From here on the item can be found by its row number. Sorting also hands this number to
    // CompareRows.
    SetItemPtrData(item, static_cast<wxUIntPtr>(row));
    return static_cast<int>(item);
}

// Finds the item through its row number, so it also works after a sort, but returns false for a
// row that SetRowSortKey has not inserted yet.
bool CSortListCtrl::SetCellSortKey(int row, int column, const std::string& text) {
    const long item = ItemOfRow(row);
    if (item < 0 || column < 0 || static_cast<std::size_t>(column) >= m_columnTypes.size()) {
        return false;
    }
    Row& record = m_rows[static_cast<std::size_t>(row)];
    // Setting column 12 of a new record grows it from 10 to 13 cells, with those skipped left
    // empty. The reference to the cell is taken afterwards, as growing may move the cells.
    if (record.cells.size() <= static_cast<std::size_t>(column)) {
        record.cells.resize(static_cast<std::size_t>(column) + 1);
    }
    SortCell& cell = record.cells[static_cast<std::size_t>(column)];
    cell = ParseSortCell(m_columnTypes[static_cast<std::size_t>(column)], text);
    SetItem(item, column, WxText(cell.text));
    return true;
}

// Searches the items from the start for the row number, so each call costs time in proportion to
// the length of the list.
long CSortListCtrl::ItemOfRow(int row) {
    if (row < 0 || row >= m_itemCount) {
        return -1;
    }
    return FindItem(-1, static_cast<wxUIntPtr>(row));
}

int CSortListCtrl::RowOfItem(long item) const {
    return item < 0 || item >= GetItemCount() ? -1 : static_cast<int>(GetItemData(item));
}

// Reads the record instead of the control; a cell that was never set gives an empty text.
std::string CSortListCtrl::CellText(long item, int column) const {
    const int row = RowOfItem(item);
    if (row < 0 || row >= m_itemCount || column < 0) {
        return {};
    }
    const std::vector<SortCell>& cells = m_rows[static_cast<std::size_t>(row)].cells;
    return static_cast<std::size_t>(column) < cells.size()
               ? cells[static_cast<std::size_t>(column)].text
               : std::string();
}

void CSortListCtrl::SortByColumn(int column, bool ascending) {
    if (column != -1) {
        m_sortColumn = column;
        m_ascending = ascending;
    }
    if (m_sortColumn < 0 || static_cast<std::size_t>(m_sortColumn) >= m_columnTypes.size()) {
        return;
    }
    ShowSortIndicator(m_sortColumn, m_ascending);
    MakeRoomForSortMark();
    // The toolkit wants a plain function, so the list passes itself as the extra argument and
    // CompareRows leads back to Compare.
    SortItems(&CSortListCtrl::CompareRows, reinterpret_cast<wxIntPtr>(this));
}

int wxCALLBACK CSortListCtrl::CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr list) {
    return reinterpret_cast<const CSortListCtrl*>(list)->Compare(static_cast<int>(first),
                                                                 static_cast<int>(second));
}

// Takes row numbers, not item indexes. SortByColumn has already checked that m_sortColumn has a
// type. A record too short for the column counts as an empty cell. Descending order negates the
// result, so -1 becomes 1 while equal cells stay equal.
int CSortListCtrl::Compare(int first, int second) const {
    const auto column = static_cast<std::size_t>(m_sortColumn);
    const Row& a = m_rows[static_cast<std::size_t>(first)];
    const Row& b = m_rows[static_cast<std::size_t>(second)];
    const SortCell empty;
    const SortCell& left = column < a.cells.size() ? a.cells[column] : empty;
    const SortCell& right = column < b.cells.size() ? b.cells[column] : empty;
    const int order = CompareSortCells(m_columnTypes[column], left, right);
    return m_ascending ? order : -order;
}

// The toolkit draws the sort mark at the right end of the header cell, where a right-aligned
// heading ends too, so the mark would hide under the heading's last letters: the sorted
// column's right-aligned heading ends with blanks as wide as the mark, and gets its own text
// back when another column is sorted.
void CSortListCtrl::MakeRoomForSortMark() {
    // Reversing the direction of the same column leaves its heading as it is.
    if (m_roomyColumn == m_sortColumn) {
        return;
    }
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    if (m_roomyColumn >= 0 && GetColumn(m_roomyColumn, column)) {
        column.SetText(m_roomyHeading);
        SetColumn(m_roomyColumn, column);
    }
    // Cleared before the early returns below, so that a heading without added blanks is never
    // restored later.
    m_roomyColumn = -1;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    if (!GetColumn(m_sortColumn, column)) {
        return;
    }
    const int blanks = SortMarkBlanks(column.GetAlign() == wxLIST_FORMAT_RIGHT,
                                      FromDIP(kSortMarkRoom), GetTextExtent(" ").x);
    if (blanks == 0) {
        return;
    }
    m_roomyColumn = m_sortColumn;
    // The heading is saved before the blanks are added, so it comes back exactly, including any
    // blanks of its own.
    m_roomyHeading = column.GetText();
    column.SetText(m_roomyHeading + wxString(' ', static_cast<std::size_t>(blanks)));
    SetColumn(m_sortColumn, column);
}

void CSortListCtrl::OnColumnClick(wxListEvent& event) {
    const int column = event.GetColumn();
    // A click on the current sort column reverses it; any other column starts ascending. As the
    // list starts with column 0 ascending, a first click there sorts descending, and a click on
    // column 2 after that sorts ascending.
    SortByColumn(column, column == m_sortColumn ? !m_ascending : true);
}

// Passes the selection to the memory as row positions, because item indexes change with each sort,
// and selects the positions it returns. A position whose item is gone is passed over.
void CSortListCtrl::AfterClick(bool right) {
    std::vector<int> selected;
    for (const long item : SelectedItems(*this)) {
        selected.push_back(m_rows[static_cast<std::size_t>(RowOfItem(item))].position);
    }
    for (const int position : m_memory.AfterClick(selected, GetItemCount())) {
        const long item = ItemOfRow(position);
        if (item >= 0) {
            SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
    }
    // Sent only after the selection is restored, so a menu the parent opens acts on the right
    // rows. It goes straight to the parent's handler and is processed before this call returns.
    if (right && GetParent() != nullptr) {
        wxCommandEvent notice(EVT_QST_SORT_LIST_RIGHT_CLICK, GetId());
        notice.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(notice);
    }
}

void CSortListCtrl::OnKeyDown(wxKeyEvent& event) {
    if (event.ControlDown() && (event.GetKeyCode() == 'A' || event.GetKeyCode() == 'a')) {
        for (long item = 0; item < GetItemCount(); ++item) {
            SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        // No click follows the key, so the memory has to be told here.
        m_memory.RememberAll(GetItemCount());
        return;
    }
    // Other keys must go on to the list, or the arrow keys and the rest of its keyboard handling
    // would stop working.
    event.Skip();
}

}  // namespace qst
