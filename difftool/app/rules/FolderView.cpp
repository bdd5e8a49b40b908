/*
 * Turns the results of a folder comparison into the rows of a list, sorts them, and decides what
 * opening a row should start. BuildFolderRows classifies each item, counts it and keeps it if the
 * options show its kind; the counters feed the summary text. Each row holds display texts together
 * with the raw sizes and times, so FolderRowBefore can order by value where the text would
 * mislead. PlanRowOpen later reads the result text back from the row to choose an action, so the
 * texts set while building are also its input.
 */
#include "difftool/app/rules/FolderView.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "difftool/app/rules/TextView.h"
#include "platform/DiskFile.h"

namespace qst::difftool {
namespace {

// Indexed by column number, so the order of the entries matters. The widths are percentages of the
// list's width and add up to 100.
const FolderColumn kColumns[kFolderColumns] = {
    {"Name", 17},     {"Directory", 14}, {"Comparison Result", 16}, {"Extension", 11},
    {"Left Size", 8}, {"Right Size", 8}, {"Left Date", 13},         {"Right Date", 13},
};

bool Exists(const std::string& path) {
    struct stat info {};
    // True for folders as well as files. stat follows symbolic links, so a link whose target is
    // gone counts as absent.
    return stat(path.c_str(), &info) == 0;
}

// Orders two optional numbers; none first.
int CompareValues(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
    // A missing number comes before any present one, zero included: a folder row without a size
    // sorts ahead of an empty file.
    if (a.has_value() != b.has_value()) {
        return a.has_value() ? 1 : -1;
    }
    if (!a) {
        return 0;
    }
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int CompareTexts(const std::string& a, const std::string& b) {
    // The order follows the collation of the program's current locale, not the byte values.
    const int order = std::strcoll(a.c_str(), b.c_str());
    // Texts the collation calls equal still differ by their bytes; they count as equal
    // here too, which keeps the order strict and weak.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string Join(const std::string& root, const std::string& folder, const std::string& name) {
    std::string path = root;
    for (const std::string* part : {&folder, &name}) {
        // Items at the top level have an empty relative folder; skipping it avoids a doubled
        // slash. "/a", "" and "x.txt" give "/a/x.txt".
        if (part->empty()) {
            continue;
        }
        // A root of "/" already ends in a slash and gets no second one.
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        path += *part;
    }
    return path;
}

}  // namespace

const FolderColumn& FolderColumnOf(int column) {
    // A column number out of range yields the first or last column instead of reading outside the
    // table.
    return kColumns[std::clamp(column, 0, kFolderColumns - 1)];
}

std::vector<int> FolderColumnWidths(int clientWidth) {
    std::vector<int> widths;
    for (const FolderColumn& column : kColumns) {
        // Division rounds down, so the columns never exceed the list but may leave a few pixels
        // free: at a width of 150 they take 148. A negative width counts as 0.
        widths.push_back(std::max(clientWidth, 0) * column.widthPercent / 100);
    }
    return widths;
}

std::string FormatFolderDate(std::int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    // Converts to the local time zone. A null result means the time cannot be expressed as a
    // calendar date, and the row then shows the invalid-date text.
    if (localtime_r(&seconds, &local) == nullptr) {
        return kTextInvalidDate;
    }
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return kTextInvalidDate;
    }
    return text;
}

// Each item adds to the total and to exactly one of the other counters before the options decide
// whether it is shown. Hidden items are therefore counted too, and the numbers do not depend on
// the display options.
std::vector<FolderRow> BuildFolderRows(const CFolderCompareItemArray& results,
                                       const CompareOptions& options, FolderCounters& counters) {
    counters = FolderCounters{};
    std::vector<FolderRow> rows;
    for (const CFolderCompareItem& item : results) {
        ++counters.total;
        const bool folder = (item.status & FC_FOLDER) != 0;
        const bool left = (item.status & FC_LEFT) != 0;
        const bool right = (item.status & FC_RIGHT) != 0;
        FolderRow row;
        bool shown = false;
        // Presence on one side is tested before the same and different flags, which are consulted
        // only for files not found on just one side.
        if (folder && left && !right) {
            row.texts[kColumnResult] = kTextRowLeftOnly;
            row.image = kImageFolderLeft;
            ++counters.leftOnlyFolders;
            shown = options.showLeftOnlyFiles;
        } else if (folder && right && !left) {
            row.texts[kColumnResult] = kTextRowRightOnly;
            row.image = kImageFolderRight;
            ++counters.rightOnlyFolders;
            shown = options.showRightOnlyFiles;
        } else if (folder) {
            // The result text is left empty on purpose of later use: PlanRowOpen recognises a pair
            // of folders by it. Such rows are shown or hidden together with identical files.
            row.image = kImageFolderBoth;
            ++counters.sameNameFolders;
            shown = options.showIdenticalFiles;
        } else if (left && !right) {
            row.texts[kColumnResult] = kTextRowLeftOnly;
            row.image = kImageFileLeft;
            ++counters.leftOnlyFiles;
            shown = options.showLeftOnlyFiles;
        } else if (right && !left) {
            row.texts[kColumnResult] = kTextRowRightOnly;
            row.image = kImageFileRight;
            ++counters.rightOnlyFiles;
            shown = options.showRightOnlyFiles;
        } else if ((item.status & FC_SAME) != 0) {
            row.texts[kColumnResult] = kTextRowIdentical;
            row.image = kImageIdentical;
            ++counters.identicalFiles;
            shown = options.showIdenticalFiles;
        } else if ((item.status & FC_DIFFERENT) != 0) {
            row.texts[kColumnResult] = kTextRowDifferent;
            row.image = kImageDifferent;
            ++counters.differentFiles;
            shown = options.showDifferentFiles;
        } else {
            // Not compared (unreadable, not a regular file): never hidden, never guessed.
            row.texts[kColumnResult] = kTextRowError;
            row.image = kImageError;
            row.errorText = item.errorText;
            ++counters.errors;
            shown = true;
        }
        if (!shown) {
            continue;
        }
        // Only an item found solely on the left takes the left name; everything else takes the
        // right one.
        row.texts[kColumnName] = left && !right ? item.left.name : item.right.name;
        row.texts[kColumnDirectory] = item.relativeFolder;
        if (!folder) {
            row.texts[kColumnExtension] = item.GetExtension();
        }
        if (left) {
            // Folders get no size, neither as text nor as number, so they gather at one end when
            // sorted by size. Their dates are filled in like those of files.
            if (!folder) {
                row.leftSize = item.left.size;
                row.texts[kColumnLeftSize] = std::to_string(item.left.size);
            }
            row.leftTime = item.left.lastWriteTime;
            row.texts[kColumnLeftDate] = FormatFolderDate(item.left.lastWriteTime);
        }
        if (right) {
            if (!folder) {
                row.rightSize = item.right.size;
                row.texts[kColumnRightSize] = std::to_string(item.right.size);
            }
            row.rightTime = item.right.lastWriteTime;
            row.texts[kColumnRightDate] = FormatFolderDate(item.right.lastWriteTime);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The eight counters listed before the total add up to it, because BuildFolderRows puts each item
// in exactly one of them.
std::string FolderSummaryText(const FolderCounters& c) {
    const auto n = [](int value) { return std::to_string(value); };
    return "Comparison result :\n\nIdentical files = " + n(c.identicalFiles) +
           "\nDifferent files = " + n(c.differentFiles) +
           "\nFolders with the same name = " + n(c.sameNameFolders) +
           "\nComparison errors = " + n(c.errors) +
           "\n\nComparison directories only in left folder = " + n(c.leftOnlyFolders) +
           "\nComparison directories only in right folder = " + n(c.rightOnlyFolders) +
           "\n\nComparison files only in left folder = " + n(c.leftOnlyFiles) +
           "\nComparison files only in right folder = " + n(c.rightOnlyFiles) +
           "\n\nTotal comparison files and directories = " + n(c.total) +
           "\n\n\nNote: You can view these through clicking menu \"View --> Show \ndirectory "
           "comparison result.\"";
}

void CFolderSortState::OnColumnClick(int column) {
    // Clicking the current column again reverses the order; choosing another column keeps the
    // direction in force.
    if (column == m_column) {
        m_ascending = !m_ascending;
    } else {
        m_column = column;
    }
}

// Sizes and dates are compared by their stored numbers, because as text "10" would come before
// "9". Other columns compare their texts, and a column number out of range makes all rows equal.
bool FolderRowBefore(const FolderRow& a, const FolderRow& b, int column, bool ascending) {
    int order = 0;
    switch (column) {
        case kColumnLeftSize:
            order = CompareValues(a.leftSize, b.leftSize);
            break;
        case kColumnRightSize:
            order = CompareValues(a.rightSize, b.rightSize);
            break;
        case kColumnLeftDate:
            order = CompareValues(a.leftTime, b.leftTime);
            break;
        case kColumnRightDate:
            order = CompareValues(a.rightTime, b.rightTime);
            break;
        default:
            if (column >= 0 && column < kFolderColumns) {
                order = CompareTexts(a.texts[column], b.texts[column]);
            }
            break;
    }
    // Descending asks for order > 0 rather than negating the ascending answer. Equal rows then
    // give false both ways, as std::stable_sort requires; a negated test would call each of them
    // before the other.
    return ascending ? order < 0 : order > 0;
}

void SortFolderRows(std::vector<FolderRow>& rows, int column, bool ascending) {
    // Being stable, the sort keeps the earlier order among equal rows: sorting by name and then by
    // result leaves the names in order within each result.
    std::stable_sort(rows.begin(), rows.end(),
                     [column, ascending](const FolderRow& a, const FolderRow& b) {
                         return FolderRowBefore(a, b, column, ascending);
                     });
}

// Switches come out in the order of the table, and an option that is off adds nothing. PlanRowOpen
// appends them so that the started comparison runs with the same options.
std::vector<std::string> OptionSwitches(const CompareOptions& options) {
    std::vector<std::string> switches;
    const std::pair<bool, const char*> flags[] = {
        {options.ignoreCase, "-IgnoreCase"},
        {options.ignoreEol, "-IgnoreEOL"},
        {options.showIdenticalFiles, "-ShowIdenticalFiles"},
        {options.ignoreWhiteSpace, "-IgnoreWhiteSpace"},
        {options.ignoreTabstop, "-IgnoreTabstop"},
        {options.showDifferentFiles, "-ShowDifferentFiles"},
        {options.showLeftOnlyFiles, "-ShowLeftOnlyFiles"},
        {options.showRightOnlyFiles, "-ShowRightOnlyFiles"},
    };
    for (const auto& [on, text] : flags) {
        if (on) {
            switches.emplace_back(text);
        }
    }
    return switches;
}

std::string FolderRoot(const std::string& path) {
    std::string root = path;
    // Trailing slashes go, but a path made only of slashes keeps one: "/a//" becomes "/a" and "//"
    // becomes "/". An empty path stays empty.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// Chooses by the row's result text, compared with the same constants BuildFolderRows writes. It
// only returns the program and its arguments; starting it is up to the caller. No value means
// there is nothing to open.
std::optional<LaunchPlan> PlanRowOpen(const FolderRow& row, const std::string& leftRoot,
                                      const std::string& rightRoot, const CompareOptions& options,
                                      const std::string& selfPath) {
    const std::string& name = row.texts[kColumnName];
    const std::string& folder = row.texts[kColumnDirectory];
    const std::string left = Join(FolderRoot(leftRoot), folder, name);
    const std::string right = Join(FolderRoot(rightRoot), folder, name);
    const std::string& result = row.texts[kColumnResult];
    const auto withSwitches = [&](std::vector<std::string> arguments) {
        for (std::string& option : OptionSwitches(options)) {
            arguments.push_back(std::move(option));
        }
        return LaunchPlan{selfPath, std::move(arguments)};
    };
    // Two differing files go to this program again, as both paths after "-Diff" and then the
    // switches.
    if (result == kTextRowDifferent) {
        return withSwitches({"-Diff", left, right});
    }
    // The contents compared equal, so showing the left copy is enough.
    if (result == kTextRowIdentical) {
        return LaunchPlan{kDesktopViewer, {left}};
    }
    // Left for this branch are items on one side only and those that could not be compared. The
    // disk decides which path to open, left first; if both have gone since the comparison, nothing
    // is opened.
    if (!result.empty()) {
        if (Exists(left)) {
            return LaunchPlan{kDesktopViewer, {left}};
        }
        if (Exists(right)) {
            return LaunchPlan{kDesktopViewer, {right}};
        }
        return std::nullopt;
    }
    // An empty result marks a folder present on both sides. It opens as a new folder comparison,
    // without "-Diff", provided both folders still exist.
    if (platform::FolderExists(left) && platform::FolderExists(right)) {
        return withSwitches({left, right});
    }
    return std::nullopt;
}

}  // namespace qst::difftool
