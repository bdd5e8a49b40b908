#pragma once

// What the folder comparison window decides, apart from its windows: one row per compared
// item with its texts and image (filtered by the Show options, counted whatever they
// hide), the summary of a run, the order of the rows by any column, and what opening a row
// starts: a new Seamwright for two different files or two same-named folders, the
// desktop's viewer for a file present on one side or identical on both. Nothing is ever
// run: every program starts from an argument vector, and a listed file is only ever handed
// to a viewer as its argument.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "difftool/engine/FolderCompare.h"
#include "difftool/engine/LineHash.h"

namespace qst::difftool {

inline constexpr char kTextRowIdentical[] = "Identical";
inline constexpr char kTextRowDifferent[] = "Different";
inline constexpr char kTextRowLeftOnly[] = "Left Only";
inline constexpr char kTextRowRightOnly[] = "Right Only";
inline constexpr char kTextRowError[] = "Compare Error";
inline constexpr char kTextInvalidDate[] = "Invalid DateTime";
inline constexpr char kTextFolderCaption[] = "Directories Comparison";
inline constexpr char kTextTotalItems[] = "Total Items: %d";
inline constexpr char kTextDifferentFiles[] = "Different files: %d";
inline constexpr char kTextIdenticalFiles[] = "Identical files: %d";
// The program that opens a listed file or folder for the user (given the path as its one
// argument).
inline constexpr char kDesktopViewer[] = "xdg-open";

// Row images, in the order of the window's image list.
enum FolderImage : int {
    kImageIdentical = 0,
    kImageDifferent = 1,
    kImageFolderBoth = 2,
    kImageFileLeft = 3,
    kImageFileRight = 4,
    kImageFolderLeft = 5,
    kImageFolderRight = 6,
    kImageError = 7,
    kImageNone = 8,
};

// Columns.
inline constexpr int kFolderColumns = 8;
inline constexpr int kColumnName = 0;
inline constexpr int kColumnDirectory = 1;
inline constexpr int kColumnResult = 2;
inline constexpr int kColumnExtension = 3;
inline constexpr int kColumnLeftSize = 4;
inline constexpr int kColumnRightSize = 5;
inline constexpr int kColumnLeftDate = 6;
inline constexpr int kColumnRightDate = 7;
struct FolderColumn {
    const char* title;
    int widthPercent;
};
const FolderColumn& FolderColumnOf(int column);
// Widths for a list this wide (integer percent, truncated).
std::vector<int> FolderColumnWidths(int clientWidth);

struct FolderCounters {
    int total = 0;
    int differentFiles = 0;
    int identicalFiles = 0;
    int sameNameFolders = 0;
    int leftOnlyFiles = 0;
    int rightOnlyFiles = 0;
    int leftOnlyFolders = 0;
    int rightOnlyFolders = 0;
    int errors = 0;
    bool operator==(const FolderCounters&) const = default;
};

struct FolderRow {
    int image = kImageNone;
    std::string texts[kFolderColumns];
    // What the rows sort by: sizes and times of the sides present (none: not there).
    std::optional<std::int64_t> leftSize;
    std::optional<std::int64_t> rightSize;
    std::optional<std::int64_t> leftTime;
    std::optional<std::int64_t> rightTime;
    // Why a "Compare Error" row was not compared.
    std::string errorText;
};

// The rows the options show, in result order; counters count every item.
std::vector<FolderRow> BuildFolderRows(const CFolderCompareItemArray& results,
                                       const CompareOptions& options, FolderCounters& counters);
std::string FolderSummaryText(const FolderCounters& counters);
// A last-write time in local time, one fixed form ("2024-03-01 14:05:09").
std::string FormatFolderDate(std::int64_t time);

// Header clicks: the same column again flips the direction, another keeps it.
class CFolderSortState {
public:
    void OnColumnClick(int column);
    int Column() const { return m_column; }
    bool Ascending() const { return m_ascending; }

private:
    int m_column = -1;
    bool m_ascending = true;
};

// Whether row a comes before row b by the column: sizes and times by value, the rest by
// the locale's collation; a missing size or time comes before any. A strict weak order in
// both directions (equal rows are never before each other), so a sort is well defined.
bool FolderRowBefore(const FolderRow& a, const FolderRow& b, int column, bool ascending);
// Sorts stably: rows equal by the column keep their order.
void SortFolderRows(std::vector<FolderRow>& rows, int column, bool ascending);

// A program to start, with its arguments (the program itself not among them).
struct LaunchPlan {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const LaunchPlan&) const = default;
};
// The option switches a new instance is started with, in their fixed order.
std::vector<std::string> OptionSwitches(const CompareOptions& options);
// What opening a row starts; none when nothing is to be opened.
std::optional<LaunchPlan> PlanRowOpen(const FolderRow& row, const std::string& leftRoot,
                                      const std::string& rightRoot, const CompareOptions& options,
                                      const std::string& selfPath);
// A folder as the windows keep it (a compared root, a folder field): without trailing "/"
// (the root folder itself stays "/").
std::string FolderRoot(const std::string& path);

}  // namespace qst::difftool
