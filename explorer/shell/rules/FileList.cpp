/*
 * Turns file records into rows of values, decides their order and cell texts, and carries column
 * widths to and from the explorer state. A FileListRow passes through MakeFileListRowValues into
 * CFileListModel, which stores rows as they arrive and shows them through a separate index vector
 * that Sort rearranges. The tables of headings, sort words and width members share the column
 * number as index, so a change of column order must reach all three and the column constants
 * together. The functions for selections, dropped paths and double clicks work apart from the
 * model and keep no state.
 */
#include "explorer/shell/rules/FileList.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "client/records/FileItem.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

constexpr std::array<const char*, kFileListColumns> kHeadings = {
    "Name",           "User",          "Date-Time", "Local Modification",
    "Remote Version", "Local Version", "Status",    "Check Out Folder"};
constexpr std::array<const char*, kFileListColumns> kSortWords = {
    "Name",           "User",          "Date",   "Local Modification",
    "Remote Version", "Local Version", "Status", "Folder"};

// The explorer state's width members, in column order.
constexpr std::array<int CExplorerState::*, kFileListColumns> kWidthMembers = {
    &CExplorerState::m_columnFileWidth,          &CExplorerState::m_columnUserWidth,
    &CExplorerState::m_columnDateWidth,          &CExplorerState::m_columnLocalModificationWidth,
    &CExplorerState::m_columnRemoteVersionWidth, &CExplorerState::m_columnLocalVersionWidth,
    &CExplorerState::m_columnStatusWidth,        &CExplorerState::m_columnCheckOutDirWidth};

// The result is a view into the caller's characters and lives no longer than they do. Blank text
// returns early because substr would throw with npos as its start.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Days of a date as a number that always orders: the linear day count of a valid date, 0 for
// anything else.
double SortDays(const platform::COleDateTime& date) {
    if (!date.IsValid()) {
        return 0.0;
    }
    // A NaN is neither less nor greater than any number and would break the ordering the sort
    // relies on, so a result that is not finite becomes 0.
    const double days = date - platform::COleDateTime(0.0);
    return std::isfinite(days) ? days : 0.0;
}

template <typename T>
int ThreeWay(const T& first, const T& second) {
    if (first < second) {
        return -1;
    }
    return second < first ? 1 : 0;
}

// Users are compared trimmed, so " ann" and "ANN" tie. Testing equality first also settles two
// blank users, which leaves at most one empty below.
int CompareUsers(std::string_view first, std::string_view second, bool ascending) {
    first = Trim(first);
    second = Trim(second);
    if (platform::EqualsNoCaseAscii(first, second)) {
        return 0;
    }
    // Rows without a user stay at the end whichever way the list is sorted.
    if (first.empty()) {
        // Not negated for a descending sort, unlike the result at the end; that keeps the row last
        // in both directions.
        return 1;
    }
    if (second.empty()) {
        return -1;
    }
    const int order = platform::CompareNoCaseAscii(first, second);
    return ascending ? order : -order;
}

}  // namespace

// Semicolons go between pairs and not after the last: widths 200 and 90 start the text as
// "Name,200;User,90".
std::string FileListColumnSpec(const CExplorerState& state) {
    std::string spec;
    for (int column = 0; column < kFileListColumns; ++column) {
        if (column > 0) {
            spec += ';';
        }
        spec += kHeadings[static_cast<std::size_t>(column)];
        spec += ',';
        spec += std::to_string(state.*kWidthMembers[static_cast<std::size_t>(column)]);
    }
    return spec;
}

void StoreFileListColumnWidths(CExplorerState& state, const std::vector<int>& widths) {
    for (std::size_t column = 0; column < widths.size() && column < kWidthMembers.size();
         ++column) {
        state.*kWidthMembers[column] = widths[column];
    }
}

// A bad pair ends the reading but keeps the columns before it: "Name,120;User,x;Status,70" yields
// Name alone, so a caller that needs all eight must check the count.
std::vector<ColumnSpec> ParseColumnSpec(const std::string& spec) {
    std::vector<ColumnSpec> columns;
    std::string_view rest = spec;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t comma = pair.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        const std::string_view widthText = Trim(pair.substr(comma + 1));
        int width = 0;
        const auto [last, error] =
            std::from_chars(widthText.data(), widthText.data() + widthText.size(), width);
        // The number must fill the whole text: "12px" stops short of the end and is refused, as
        // are an empty width, a negative one and one too large for int.
        if (error != std::errc() || last != widthText.data() + widthText.size() || width < 0) {
            break;
        }
        columns.push_back({std::string(pair.substr(0, comma)), width});
    }
    return columns;
}

bool HasDefaultColumnWidths(const CExplorerState& state) {
    const CExplorerState defaults;
    return std::all_of(kWidthMembers.begin(), kWidthMembers.end(),
                       [&](int CExplorerState::*width) { return state.*width == defaults.*width; });
}

std::vector<std::string> FileListColumnMustFit(int column) {
    if (column < 0 || column >= kFileListColumns) {
        return {};
    }
    std::vector<std::string> texts = {kHeadings[static_cast<std::size_t>(column)]};
    if (column == kFileListDateColumn || column == kFileListLocalModificationColumn) {
        texts.push_back(FileListDateText(platform::COleDateTime(2000, 12, 28, 23, 58, 58)));
    }
    if (column == kFileListStatusColumn) {
        // Both ends are included and the codes must be consecutive; a status added after the last
        // one needs this bound moved.
        for (std::int32_t status = kFileStatusUnknown; status <= kFileStatusNeedsMerge; ++status) {
            texts.push_back(GetFileStatusName(status));
        }
    }
    return texts;
}

// Raises the defaults to the minimums, takes proportional shares, then spreads the rounding
// remainder. With defaults 100, 80, 60, minimums 40, 50, 40 and 216 available, the total is 240
// and the slack 0 + 30 + 20 = 50, so 24 must go. The shares are 14 and 9, and the last pixel comes
// from the second column: 100, 65, 51.
std::vector<int> FitColumnWidths(const std::vector<int>& defaults, const std::vector<int>& minimums,
                                 int available) {
    // The first column counts its own default as its minimum, so it has no slack to give. A column
    // without an entry in minimums may shrink to 0.
    const auto minimumOf = [&](std::size_t column) {
        const int minimum = column < minimums.size() ? minimums[column] : 0;
        return column == 0 ? std::max(minimum, defaults[0]) : minimum;
    };
    std::vector<int> widths(defaults.size());
    long total = 0;
    long slack = 0;
    for (std::size_t column = 0; column < defaults.size(); ++column) {
        widths[column] = std::max(defaults[column], minimumOf(column));
        total += widths[column];
        slack += widths[column] - minimumOf(column);
    }
    // Limiting the cut to the slack guarantees that the remainder loop finds enough room and ends.
    // With no slack the cut is 0 or less, so the division by slack is not reached.
    const long cut = std::min(total - available, slack);
    if (cut <= 0) {
        return widths;
    }
    long taken = 0;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const long share = cut * (widths[column] - minimumOf(column)) / slack;
        widths[column] -= static_cast<int>(share);
        taken += share;
    }
    // The shares are rounded down: the pixels left come one at a time from the columns that
    // still have room.
    for (std::size_t column = 0; taken < cut; column = (column + 1) % widths.size()) {
        if (widths[column] > minimumOf(column)) {
            --widths[column];
            ++taken;
        }
    }
    return widths;
}

std::string SortColumnWord(int column) {
    if (column < 0 || column >= kFileListColumns) {
        return {};
    }
    return kSortWords[static_cast<std::size_t>(column)];
}

std::string FileListDateText(const platform::COleDateTime& date) {
    return date.IsValid() ? date.Format() : std::string();
}

std::string FileListKnownDateText(const platform::COleDateTime& date) {
    return date.IsValid() && date.GetValue() == 0.0 ? std::string() : FileListDateText(date);
}

// Dates are kept twice, as given for the cell text and as day numbers for sorting. An invalid
// local modification sorts as day 0, unlike an invalid date. The kind keeps its default, a file
// row.
FileListRowValues MakeFileListRowValues(const FileListRow& row, const platform::COleDateTime& now) {
    FileListRowValues values;
    values.image = row.iconCode;
    values.name = row.name;
    values.user = row.checkedOutUsers;
    values.shownDate = row.date;
    values.shownLocalModification = row.localModification;
    values.date = row.date.IsValid() ? SortDays(row.date) : SortDays(now);
    values.localModification = SortDays(row.localModification);
    values.remoteVersion = row.serverVersion;
    values.localVersion = row.localVersion;
    values.status = row.statusText;
    values.folder = row.folderText;
    return values;
}

std::string FileListCellText(const FileListRowValues& row, int column) {
    switch (column) {
        case kFileListNameColumn:
            return row.name;
        case kFileListUserColumn:
            return row.user;
        case kFileListDateColumn:
            return FileListKnownDateText(row.shownDate);
        case kFileListLocalModificationColumn:
            return FileListKnownDateText(row.shownLocalModification);
        case kFileListRemoteVersionColumn:
            // The server's version always shows, 0 included; the local one only once there
            // is a local copy.
            return std::to_string(row.remoteVersion);
        case kFileListLocalVersionColumn:
            return row.localVersion > 0 ? std::to_string(row.localVersion) : std::string();
        case kFileListStatusColumn:
            return row.status;
        case kFileListFolderColumn:
            return row.folder;
        default:
            return {};
    }
}

// Only the user column returns directly: CompareUsers has already applied the direction, and a
// second negation would bring rows without a user to the front. A column outside the eight is
// compared by name.
int CompareFileListRows(const FileListRowValues& first, const FileListRowValues& second, int column,
                        bool ascending) {
    int order = 0;
    switch (column) {
        case kFileListDateColumn:
            order = ThreeWay(first.date, second.date);
            break;
        case kFileListLocalModificationColumn:
            order = ThreeWay(first.localModification, second.localModification);
            break;
        case kFileListRemoteVersionColumn:
            order = ThreeWay(first.remoteVersion, second.remoteVersion);
            break;
        case kFileListLocalVersionColumn:
            order = ThreeWay(first.localVersion, second.localVersion);
            break;
        case kFileListUserColumn:
            return CompareUsers(first.user, second.user, ascending);
        case kFileListStatusColumn:
            order = ThreeWay(first.status, second.status);
            break;
        case kFileListFolderColumn:
            order = ThreeWay(first.folder, second.folder);
            break;
        default:
            order = ThreeWay(first.name, second.name);
            break;
    }
    return ascending ? order : -order;
}

namespace {

// Spaces, tabs and ASCII case do not matter, so " 1_FILE " is a file; a blank kind is not.
bool IsFileKind(std::string_view kind) {
    const std::size_t first = kind.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    return platform::EqualsNoCaseAscii(kind.substr(first, kind.find_last_not_of(" \t") - first + 1),
                                       kFileRowKind);
}

}  // namespace

// The row goes to the end of the shown order, not to its sorted place, so Sort has to follow. The
// kind is read before the move, which may empty values.
int CFileListModel::Add(FileListRowValues values) {
    m_otherRows += IsFileKind(values.kind) ? 0 : 1;
    m_rows.push_back(std::move(values));
    m_order.push_back(static_cast<int>(m_rows.size()) - 1);
    return static_cast<int>(m_order.size()) - 1;
}

bool CFileListModel::Update(int row, FileListRowValues values) {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    FileListRowValues& stored =
        m_rows[static_cast<std::size_t>(m_order[static_cast<std::size_t>(row)])];
    // Needs the old kind, so it must come before the overwrite: file to project adds 1, project to
    // file takes 1 away. The row keeps its shown place even if its sort value changes.
    m_otherRows += (IsFileKind(values.kind) ? 0 : 1) - (IsFileKind(stored.kind) ? 0 : 1);
    stored = std::move(values);
    return true;
}

// The sort column and direction stay, so a refill can be sorted as before.
void CFileListModel::Clear() {
    m_otherRows = 0;
    m_rows.clear();
    m_order.clear();
}

const FileListRowValues& CFileListModel::Row(int row) const {
    return m_rows[static_cast<std::size_t>(m_order[static_cast<std::size_t>(row)])];
}

// Only m_order changes; the stored rows stay put. Selected rows are therefore marked by storage
// index before the sort and found by it afterwards. If rows 0, 1, 2 hold c, a, b in that shown
// order and row 0 is selected, sorting by ascending name makes the order 1, 2, 0 and returns {2}.
std::vector<int> CFileListModel::Sort(int column, bool ascending,
                                      const std::vector<int>& selectedRows) {
    m_sortColumn = column;
    m_sortAscending = ascending;
    std::vector<bool> selected(m_rows.size(), false);
    for (const int row : selectedRows) {
        if (row >= 0 && row < RowCount()) {
            selected[static_cast<std::size_t>(m_order[static_cast<std::size_t>(row)])] = true;
        }
    }
    const auto before = [&](int first, int second) {
        return CompareFileListRows(m_rows[static_cast<std::size_t>(first)],
                                   m_rows[static_cast<std::size_t>(second)], column, ascending) < 0;
    };
    // A refill comes in the cache's order of names, which is mostly the order shown: one
    // pass finds that out, where a sort of tens of thousands of rows would compare them all
    // again.
    if (!std::is_sorted(m_order.begin(), m_order.end(), before)) {
        // Stable, so rows that tie in this column keep the order they had before.
        std::stable_sort(m_order.begin(), m_order.end(), before);
    }
    std::vector<int> moved;
    for (int row = 0; row < RowCount(); ++row) {
        if (selected[static_cast<std::size_t>(m_order[static_cast<std::size_t>(row)])]) {
            moved.push_back(row);
        }
    }
    return moved;
}

std::string BuildSelectionText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += ',';
    }
    return text;
}

// A hit counts only at the start or right after a comma. In "a.txt,b.c," the name "c" is found at
// position 8, but a dot precedes it, so it is no entry.
bool SelectionTextHolds(const std::string& text, const std::string& name) {
    const std::string entry = name + ",";
    for (std::size_t at = text.find(entry); at != std::string::npos;
         at = text.find(entry, at + 1)) {
        if (at == 0 || text[at - 1] == ',') {
            return true;
        }
    }
    return false;
}

DroppedPaths SortDroppedPaths(const std::vector<std::string>& paths, const std::string& rootText) {
    DroppedPaths sorted;
    for (const std::string& path : paths) {
        // Slashes alone, as in "/" or "//", mean the root. An empty path would pass the second
        // test too, so it is excluded here and dropped further down.
        if (!path.empty() && path.find_first_not_of('/') == std::string::npos) {
            sorted.refusals.push_back(rootText + path);
            continue;
        }
        if (path.size() >= kMaxDroppedPathLength) {
            sorted.refusals.push_back("The length of the local file name \"" + path +
                                      "\" is too long");
            continue;
        }
        struct stat info {};
        // stat follows symbolic links: a link to a folder counts as a folder, and a dangling link
        // is left out without a message.
        if (path.empty() || ::stat(path.c_str(), &info) != 0) {
            continue;
        }
        (S_ISDIR(info.st_mode) ? sorted.folders : sorted.files).push_back(path);
    }
    return sorted;
}

// The length test wins over every setting, ask included. A setting other than 1 or 2 asks.
FileDoubleClick FileDoubleClickAction(int setting, const std::string& toolPath) {
    if (toolPath.size() >= kMaxDroppedPathLength) {
        return FileDoubleClick::toolPathTooLong;
    }
    switch (setting) {
        case 1:
            return FileDoubleClick::view;
        case 2:
            return FileDoubleClick::edit;
        default:
            return FileDoubleClick::askViewOrEdit;
    }
}

std::string ViewerPathTooLongText(const std::string& toolPath) {
    return "The length of the Viewing and Editing tool file name \"" + toolPath +
           "\" is too long.\nThe Viewing and Editing file tool is configured in External "
           "Programs property page from Tools|Options menu.";
}

bool IsCheckedOutCode(int iconCode) {
    switch (iconCode) {
        case kIconCheckedOut:
        case kIconSharedCheckedOut:
        case kIconCheckedOutBySeveral:
        case kIconSharedCheckedOutBySeveral:
            return true;
        default:
            return false;
    }
}

}  // namespace qst
