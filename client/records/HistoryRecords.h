#pragma once

// The entries of a file's and of a project's history, as the history requests return
// them, with dates already in local time. The history windows keep the order of the reply;
// nothing sorts them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"

namespace qst {

// The form in which every view of a history shows an entry's date.
inline constexpr const char* kHistoryDateFormat = "%Y-%m-%d %H:%M";

struct CFileHistoryEntry {
    std::int32_t version = 0;
    std::string user;
    platform::COleDateTime date;
    // The server's text for what happened; shown as is.
    std::string action;
    // Empty for an entry without a label; the label filters look only at emptiness.
    std::string label;
    std::string comment;
    std::string labelComment;
    // Set on the entry whose version the file is pinned at.
    bool pinned = false;
    // The entry has no version of its own: its version is not shown and it is never
    // pinned.
    bool noVersion = false;

    bool operator==(const CFileHistoryEntry&) const = default;
};

using CFileHistoryEntryArray = std::vector<CFileHistoryEntry>;

// When a file history row leaves its version column empty.
enum class HistoryNoVersionRule {
    // Only for an entry without a version of its own.
    marked,
    // Also for version 0: the IDE provider's replies may carry 0 where no version applies.
    markedOrZero,
    // Also for a label entry whose version is not above 0: the web tool lists labels
    // that name no version.
    markedOrUnversionedLabel,
};

// How a client writes a file history row: the clients differ in these only.
struct FileHistoryRowForm {
    HistoryNoVersionRule noVersion;
    const char* dateFormat;
    // The comment as the last column (the web tool's list has no comment column).
    bool comment;
};

inline constexpr FileHistoryRowForm kExplorerHistoryRow{HistoryNoVersionRule::marked,
                                                        kHistoryDateFormat, true};
inline constexpr FileHistoryRowForm kIdeProviderHistoryRow{HistoryNoVersionRule::markedOrZero,
                                                           kHistoryDateFormat, true};
inline constexpr FileHistoryRowForm kWebToolHistoryRow{
    HistoryNoVersionRule::markedOrUnversionedLabel, "%Y-%m-%d %H:%M:%S", false};

// The texts of a file history row: version, user, date, action and, where the form has
// it, the comment. A date that is not valid shows empty.
std::vector<std::string> FileHistoryRowTexts(const CFileHistoryEntry& entry,
                                             const FileHistoryRowForm& form);

struct CProjectHistoryEntry {
    // Server path of the project or file the entry is about.
    std::string itemPath;
    bool isProject = false;
    std::int32_t version = 0;
    std::string user;
    platform::COleDateTime date;
    // A project's creation entry begins with "Created".
    std::string action;
    std::string label;
    std::string comment;
    std::string labelComment;

    bool operator==(const CProjectHistoryEntry&) const = default;
};

using CProjectHistoryEntryArray = std::vector<CProjectHistoryEntry>;

}  // namespace qst
