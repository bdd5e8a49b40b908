#pragma once

// The rules of the list controls the operation dialogs share, apart from their windows: the
// sortable list (each column has a value type; a row's text is parsed into its sort value
// once, when it is set, so sorting compares numbers, dates or texts without reading the
// list again; a click on empty space keeps the selection) and the filter of the Add File
// dialog's file list.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"

namespace qst {

// ---- Sortable list -----------------------------------------------------------------------

// Value types of a sortable list's columns. Any other type sorts nothing: its rows compare
// equal.
inline constexpr int kSortTypeInteger = 1;       // the text's leading decimal number
inline constexpr int kSortTypeText = 2;          // byte by byte
inline constexpr int kSortTypeDate = 3;          // "YYYY-MM-DD[ HH:MM[:SS]]"; else earliest
inline constexpr int kSortTypeFloat = 4;         // the text's leading floating number
inline constexpr int kSortTypeTextByLength = 5;  // shorter first, then ignoring case
inline constexpr int kSortTypeInteger64 = 6;     // as 1, the text shown re-formatted

// One cell: the text shown and the value its column's type sorts by.
struct SortCell {
    std::string text;
    std::int64_t integer = 0;
    double real = 0.0;
    platform::COleDateTime date;
};

// The cell of a text in a column of the type: for 64-bit integers the shown text becomes
// the number in decimal. Numbers past the 64-bit range stop at its ends.
SortCell ParseSortCell(int type, const std::string& text);
// The ascending order of two cells of a column of the type: negative, 0 or positive. Numbers
// and dates compare at full width, never by a difference that could overflow.
int CompareSortCells(int type, const SortCell& first, const SortCell& second);
// A date as the date column reads it; invalid when the text is no date.
platform::COleDateTime ParseSortDate(const std::string& text);

// The blanks the sorted column's heading ends with so that the sort mark, which the toolkit
// draws at the header cell's right end, is not hidden under it: none for a heading that
// is not right-aligned, else enough blanks of blankWidth pixels to span markRoom.
int SortMarkBlanks(bool rightAligned, int markRoom, int blankWidth);

// The rows a sortable list keeps selected across clicks, by their insertion positions.
class CSortSelectionMemory {
public:
    // After a click: with rows selected, their positions are remembered and nothing is to
    // be selected; with none (a click on empty space), the remembered rows are to be
    // selected again, the first row when nothing was remembered and the list has rows.
    std::vector<int> AfterClick(const std::vector<int>& selectedPositions, int rowCount);
    // Every row selected at once (Ctrl+A).
    void RememberAll(int rowCount);
    void Clear() { m_positions.clear(); }
    const std::vector<int>& Positions() const { return m_positions; }

private:
    std::vector<int> m_positions;
};

// ---- Add File dialog's file list ---------------------------------------------------------

// Whether the Add File dialog's file list hides an entry of the folder shown: folders
// always; with the list linked to its folder tree, files that do not match the file-type
// filter (see CClientUiTools::MatchFileTypeFilter), the source-control files of a working
// folder ("vssver.scc", "MSSCCPRJ.SCC", "vssver2.scc", "qsts.scc", any case) and files the
// target project already holds.
bool IsAddFileListEntryHidden(const std::string& name, bool isFolder, bool linkedToFolderTree,
                              const std::string& filter, bool projectHoldsName);

}  // namespace qst
