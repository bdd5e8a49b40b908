#pragma once

// The rules of the explorer's file list, apart from its window: its eight columns and their
// saved widths, the texts and sort values of a row, the order of rows by any column, the
// remembered selection that a refill selects again, the local paths dropped on the list or
// the tree, and what a double click on a file does.
//
// CFileListModel holds the rows the window shows: the window draws row i from Row(i) and
// forwards sorting to the model, so the order and the texts are decided here.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "client/foundation/ExplorerState.h"
#include "client/foundation/FileListView.h"
#include "platform/OleDateTime.h"

namespace qst {

inline constexpr int kFileListColumns = 8;
inline constexpr int kFileListNameColumn = 0;
inline constexpr int kFileListUserColumn = 1;
inline constexpr int kFileListDateColumn = 2;
inline constexpr int kFileListLocalModificationColumn = 3;
inline constexpr int kFileListRemoteVersionColumn = 4;
inline constexpr int kFileListLocalVersionColumn = 5;
inline constexpr int kFileListStatusColumn = 6;
inline constexpr int kFileListFolderColumn = 7;

// Row kinds: the keys by which the selection collectors tell rows apart.
inline constexpr char kFileRowKind[] = "1_file";
inline constexpr char kProjectRowKind[] = "2_project";
inline constexpr char kRootRowKind[] = "3_root";

// ---- Columns -----------------------------------------------------------------------------

struct ColumnSpec {
    std::string heading;
    int width = 0;
    bool operator==(const ColumnSpec&) const = default;
};

// "Name,%d;User,%d;..." with the eight widths of the explorer state, in column order.
std::string FileListColumnSpec(const CExplorerState& state);
// The widths of the columns back into the explorer state, in column order (columns past the
// eight are not kept).
void StoreFileListColumnWidths(CExplorerState& state, const std::vector<int>& widths);
// The columns of a spec: pairs of a heading, a comma and a decimal width, separated by ";"
// (the last one may be missing). Reading stops at the first pair without a comma or width.
std::vector<ColumnSpec> ParseColumnSpec(const std::string& spec);

// Whether the state holds the built-in widths: nobody sized the columns yet.
bool HasDefaultColumnWidths(const CExplorerState& state);
// What a column must show whole at any width: its heading, and for the date columns a date,
// for the status column every status.
std::vector<std::string> FileListColumnMustFit(int column);
// Widths that fit a list of the given width: the defaults when they all fit; else every
// column after the first gives up width above its minimum, in proportion to what it has
// above it, until they fit. The first column (the names, which a user reads the list by)
// keeps its default width, and no column goes below its minimum: past that the list
// scrolls sideways.
std::vector<int> FitColumnWidths(const std::vector<int>& defaults, const std::vector<int>& minimums,
                                 int available);

// The column's word in the status bar's sort pane: "Name", "User", "Date", "Local
// Modification", "Remote Version", "Local Version", "Status", "Folder"; empty for others.
std::string SortColumnWord(int column);

// ---- Rows --------------------------------------------------------------------------------

// A row as the list keeps it: its values, from which a cell's text is made when the cell is
// drawn (a list of thousands of files shows a few dozen rows at a time).
struct FileListRowValues {
    int image = 0;
    std::string name;
    std::string user;
    // The dates shown, and the sort values of the two date columns as days (never a value
    // that is no number).
    platform::COleDateTime shownDate;
    platform::COleDateTime shownLocalModification;
    double date = 0.0;
    double localModification = 0.0;
    std::int32_t remoteVersion = 0;
    std::int32_t localVersion = 0;
    std::string status;
    std::string folder;
    std::string kind = kFileRowKind;
};

// A file's row: a date that is not valid shows no text and sorts as now; a local
// modification date that is null or not valid shows no text; either date that is not known
// shows no text (FileListKnownDateText); the local version shows only above 0, the remote
// version always.
FileListRowValues MakeFileListRowValues(const FileListRow& row, const platform::COleDateTime& now);
// The text a cell of the row shows; empty for a column past the eight.
std::string FileListCellText(const FileListRowValues& row, int column);
// The date text of a cell.
std::string FileListDateText(const platform::COleDateTime& date);
// The text of a date the file list shows: empty unless the date is known. The zero day
// (1899-12-30 00:00:00) is no file's date but what a record holds that no listing filled, as
// for a file fetched while its project's file list could not be read: shown, it would look
// like a date.
std::string FileListKnownDateText(const platform::COleDateTime& date);

// The order of two rows by a column: negative when first comes first. Dates and versions by
// value; User by text without regard to ASCII case, a row without a user after the others
// in both directions; other columns by text, byte by byte.
int CompareFileListRows(const FileListRowValues& first, const FileListRowValues& second, int column,
                        bool ascending);

class CFileListModel {
public:
    // Appends a row; its index in the shown order.
    int Add(FileListRowValues values);
    // Replaces a shown row; false for an index outside the rows.
    bool Update(int row, FileListRowValues values);
    void Clear();

    int RowCount() const { return static_cast<int>(m_order.size()); }
    // The row shown at index row (0 <= row < RowCount()).
    const FileListRowValues& Row(int row) const;
    // How many rows are of another kind than a file.
    int OtherRowCount() const { return m_otherRows; }

    // Sorts by the column and direction and remembers both; the rows given as selected come
    // back at their new places, in the new order.
    std::vector<int> Sort(int column, bool ascending, const std::vector<int>& selectedRows = {});
    int SortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_sortAscending; }

private:
    // A deque: a list of thousands of rows grows without moving them all.
    std::deque<FileListRowValues> m_rows;
    // Shown index to index in m_rows.
    std::vector<int> m_order;
    int m_otherRows = 0;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
};

// ---- Selection across refills ------------------------------------------------------------

// The remembered selection: every name followed by a comma ("a.txt,b.c,").
std::string BuildSelectionText(const std::vector<std::string>& names);
// Whether the name is a whole entry of the text (exact, case-sensitive).
bool SelectionTextHolds(const std::string& text, const std::string& name);

// ---- Dropped local paths -----------------------------------------------------------------

inline constexpr char kListRootFolderRefusal[] = "You can not add the root folder : ";
inline constexpr char kTreeRootFolderRefusal[] = "You can not add the root folder: ";
// Local paths this long or longer are refused.
inline constexpr std::size_t kMaxDroppedPathLength = 260;

struct DroppedPaths {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    // The lines for the refused paths, in drop order.
    std::vector<std::string> refusals;
};

// Sorts dropped paths, in drop order, into folders and files: the root folder is refused
// with the root text followed by the path, a path too long with "The length of the local
// file name "<path>" is too long"; a path that does not exist is left out.
DroppedPaths SortDroppedPaths(const std::vector<std::string>& paths, const std::string& rootText);

// ---- Double click ------------------------------------------------------------------------

enum class FileDoubleClick { askViewOrEdit, view, edit, toolPathTooLong };

// What a double click on a file does, by the "Double Click On File" setting (0 ask, 1
// view, 2 edit) and the "Editor And Viewer" program path.
FileDoubleClick FileDoubleClickAction(int setting, const std::string& toolPath);
// The message for a tool path of 260 characters or more.
std::string ViewerPathTooLongText(const std::string& toolPath);

// Whether a check-out state code stands for a checked-out file (by one user or several).
bool IsCheckedOutCode(int iconCode);

}  // namespace qst
