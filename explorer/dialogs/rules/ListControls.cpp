/*
 * Parses list cell texts into typed values, orders those values, tracks which rows stay selected
 * and decides which files a list leaves out. ParseSortCell fills the field that its column type
 * sorts by and CompareSortCells reads that same field, so both must be given the same type. The
 * parsing helpers work on string views that they shorten from the front, without copying text.
 * Apart from the selection memory, nothing here keeps state between calls.
 */
#include "explorer/dialogs/rules/ListControls.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "client/foundation/ClientUiTools.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::array<std::string_view, 4> kSourceControlFiles = {"vssver.scc", "MSSCCPRJ.SCC",
                                                                 "vssver2.scc", "qsts.scc"};

std::string_view SkipBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Calling substr with npos would throw std::out_of_range, so a text of blanks alone becomes an
    // empty view.
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// The leading decimal number, as atol reads it but without its overflow: past the range
// it stops at the range's ends.
std::int64_t LeadingInteger(std::string_view text) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const int digit = c - '0';
        // Tested before multiplying, because signed overflow is undefined. With value at
        // 922337203685477580 a digit 7 still fits and gives kMax, while an 8 stops at the range's
        // end; for a negative number that end is -9223372036854775808, which is the exact result.
        if (value > (kMax - digit) / 10) {
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The leading floating number, read the same way whatever the locale; 0 for none and for
// what is not a finite number.
double LeadingFloat(std::string_view text) {
    text = SkipBlanks(text);
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan". A NaN would come out of ThreeWay as equal to whatever
    // it is compared with and spoil the ordering, so it becomes 0.
    if (error != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

template <typename T>
int ThreeWay(const T& first, const T& second) {
    if (first < second) {
        return -1;
    }
    return second < first ? 1 : 0;
}

// Reads a number of exactly the given digits at the text's start.
bool TakeNumber(std::string_view& text, std::size_t digits, int& value) {
    if (text.size() < digits) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    // The end check rejects numbers that are too short: for "1-05" with two digits wanted, parsing
    // stops at the dash after one character. On failure the view is left as it was, though value
    // may already have changed.
    if (error != std::errc() || end != text.data() + digits) {
        return false;
    }
    text.remove_prefix(digits);
    return true;
}

bool TakeChar(std::string_view& text, char wanted) {
    if (text.empty() || text.front() != wanted) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

}  // namespace

platform::COleDateTime ParseSortDate(const std::string& text) {
    platform::COleDateTime invalid;
    invalid.SetStatus(platform::COleDateTime::invalid);
    std::string_view rest = SkipBlanks(text);
    int year = 0;
    int month = 0;
    int day = 0;
    if (!TakeNumber(rest, 4, year) || !TakeChar(rest, '-') || !TakeNumber(rest, 2, month) ||
        !TakeChar(rest, '-') || !TakeNumber(rest, 2, day)) {
        return invalid;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    rest = SkipBlanks(rest);
    if (!rest.empty()) {
        if (!TakeNumber(rest, 2, hour) || !TakeChar(rest, ':') || !TakeNumber(rest, 2, minute)) {
            return invalid;
        }
        // Seconds are optional, but a colon after the minutes demands them: "10:20" passes and
        // "10:20:" does not.
        if (TakeChar(rest, ':') && !TakeNumber(rest, 2, second)) {
            return invalid;
        }
        if (!SkipBlanks(rest).empty()) {
            return invalid;
        }
    }
    // Only the layout has been checked so far, so a month of 13 gets this far; callers go by the
    // result's IsValid().
    return platform::COleDateTime(year, month, day, hour, minute, second);
}

SortCell ParseSortCell(int type, const std::string& text) {
    SortCell cell;
    cell.text = text;
    switch (type) {
        case kSortTypeInteger:
            cell.integer = LeadingInteger(text);
            break;
        case kSortTypeInteger64:
            cell.integer = LeadingInteger(text);
            // The text " 007x" gives the integer 7 and the shown text "7".
            cell.text = std::to_string(cell.integer);
            break;
        case kSortTypeFloat:
            cell.real = LeadingFloat(text);
            break;
        case kSortTypeDate: {
            const platform::COleDateTime date = ParseSortDate(text);
            // A text that is no date sorts as the earliest day the type knows.
            cell.date = date.IsValid() ? date : platform::COleDateTime(0.0);
            break;
        }
        default:
            break;
    }
    return cell;
}

int CompareSortCells(int type, const SortCell& first, const SortCell& second) {
    switch (type) {
        case kSortTypeInteger:
        case kSortTypeInteger64:
            return ThreeWay(first.integer, second.integer);
        case kSortTypeText:
            return ThreeWay(first.text, second.text);
        case kSortTypeDate:
            return ThreeWay(first.date, second.date);
        case kSortTypeFloat:
            return ThreeWay(first.real, second.real);
        case kSortTypeTextByLength:
            // Comparing lengths first puts "item9" before "item10", which a plain text comparison
            // would reverse.
            if (first.text.size() != second.text.size()) {
                return first.text.size() < second.text.size() ? -1 : 1;
            }
            return platform::CompareNoCaseAscii(first.text, second.text);
        default:
            return 0;
    }
}

int SortMarkBlanks(bool rightAligned, int markRoom, int blankWidth) {
    if (!rightAligned || markRoom <= 0) {
        return 0;
    }
    // Keeps the divisor below at 1 or more, even for a blank width of 0.
    const int blank = std::max(1, blankWidth);
    // Rounds up so that the mark is fully covered: a room of 10 with blanks 4 wide gives 13 / 4 =
    // 3 blanks, or 12 pixels.
    return (markRoom + blank - 1) / blank;
}

std::vector<int> CSortSelectionMemory::AfterClick(const std::vector<int>& selectedPositions,
                                                  int rowCount) {
    if (!selectedPositions.empty()) {
        m_positions = selectedPositions;
        return {};
    }
    if (m_positions.empty() && rowCount > 0) {
        // The fallback row is stored as well as returned, so the next click on empty space finds
        // it remembered.
        m_positions.push_back(0);
    }
    // The positions are not checked against rowCount, so they hold only while the list keeps the
    // rows they were taken from.
    return m_positions;
}

void CSortSelectionMemory::RememberAll(int rowCount) {
    m_positions.clear();
    for (int position = 0; position < rowCount; ++position) {
        m_positions.push_back(position);
    }
}

bool IsAddFileListEntryHidden(const std::string& name, bool isFolder, bool linkedToFolderTree,
                              const std::string& filter, bool projectHoldsName) {
    if (isFolder) {
        return true;
    }
    // An unlinked list shows its files unfiltered, including those the project already holds.
    if (!linkedToFolderTree) {
        return false;
    }
    if (!CClientUiTools::MatchFileTypeFilter(name, filter)) {
        return true;
    }
    if (std::any_of(
            kSourceControlFiles.begin(), kSourceControlFiles.end(),
            [&name](std::string_view file) { return platform::EqualsNoCaseAscii(name, file); })) {
        return true;
    }
    return projectHoldsName;
}

}  // namespace qst
