#pragma once

// A report list that sorts its rows by any column according to the column's value type
// (rules/ListControls.h), shows the sort direction in its header, keeps the selection when
// a click lands on empty space, and selects every row with Ctrl+A. Rows are inserted with
// their texts already parsed into sort values, so sorting never reads the list again. A
// right click is passed to the parent as EVT_QST_SORT_LIST_RIGHT_CLICK, which opens its
// context menu.

#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "explorer/dialogs/rules/ListControls.h"

namespace qst {

wxDECLARE_EVENT(EVT_QST_SORT_LIST_RIGHT_CLICK, wxCommandEvent);

class CSortListCtrl : public wxListCtrl {
public:
    CSortListCtrl(wxWindow* parent, wxWindowID id, long style = wxLC_REPORT);

    using wxListCtrl::InsertColumn;
    // A column with the value type of its rows (kSortType...); the list's own result.
    long InsertColumn(long column, const wxString& heading, int type, int format, int width);
    // Empties the list and the remembered selection; the rows' records stay until the next
    // SetItemCount.
    bool DeleteAllItems();
    // Room for count rows (new records empty).
    void SetItemCount(int count);
    // Inserts row at its position with the text and image, the text parsed by the first
    // column's type: the item's index, or -1 for a row outside the count or a list without
    // columns.
    int SetRowSortKey(int row, const std::string& text, int image);
    // Another column's text of an inserted row, parsed by that column's type; false when
    // the row or the column does not exist.
    bool SetCellSortKey(int row, int column, const std::string& text);
    // Sorts by the column and direction (-1: again by the last ones) and shows the mark.
    void SortByColumn(int column, bool ascending);

    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_ascending; }
    const CSortSelectionMemory& SelectionMemory() const { return m_memory; }
    // The row (insertion position) an item shows.
    int RowOfItem(long item) const;
    // The text a cell of an item was given: a name as the server spells it, which the cell
    // may show in another form. Empty for no such cell.
    std::string CellText(long item, int column) const;

private:
    struct Row {
        int position = -1;
        std::vector<SortCell> cells;
    };

    static int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr list);
    int Compare(int first, int second) const;
    long ItemOfRow(int row);
    void OnColumnClick(wxListEvent& event);
    void AfterClick(bool right);
    void OnKeyDown(wxKeyEvent& event);
    void MakeRoomForSortMark();

    int m_sortColumn = 0;
    bool m_ascending = true;
    std::vector<int> m_columnTypes;
    CSortSelectionMemory m_memory;
    std::vector<Row> m_rows;
    int m_itemCount = 0;
    // The column whose heading carries room for the sort mark (-1: none), and its heading.
    int m_roomyColumn = -1;
    wxString m_roomyHeading;
};

}  // namespace qst
