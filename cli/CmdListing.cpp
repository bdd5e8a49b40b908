// The console client's commands that only read from the server and print: the project
// tree, a project's file list, a directory listing, a file's information and the file
// and project histories. Each refreshes what it needs into the engine's project-tree
// cache (or asks the server directly) and prints from there; nothing of a listing is
// printed when the engine call fails.
//
// The project tree is read with the engine's recursive tree refresh and printed from the
// cache, sub-projects by name at each level, so it shows the same tree as Dir -r.

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/CmdCommon.h"
#include "cli/CmdDrivers.h"
#include "cli/TextHelpers.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/StatusCodes.h"
#include "platform/DisplayWidth.h"

namespace qst {
namespace {

constexpr char kTextNoSubProjects[] = "No sub projects";
// The name column of GetFileInfo, as wide as its heading.
constexpr std::size_t kFileInfoNameWidth = 15;

// The calendar fields of a date, -1 each when the date is not valid.
struct DateFields {
    // The order matters: FieldsOf fills the struct by position, from year down to second.
    int year = -1;
    int month = -1;
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;
};

// Lets the listings format a row without testing the date first. An invalid date keeps the -1
// values, which "%04d-%02d-%02d" prints as "-001--1--1".
DateFields FieldsOf(const platform::COleDateTime& date) {
    DateFields f;
    if (date.IsValid()) {
        f = {date.GetYear(), date.GetMonth(),  date.GetDay(),
             date.GetHour(), date.GetMinute(), date.GetSecond()};
    }
    return f;
}

// Walks the cache depth first and prints a project before its children. Depth counts the two-blank
// steps before the marker, so a project at depth 1 prints as "  |--src" and its child as "
// |--lib". It asks the server for nothing: the whole tree must be in the cache beforehand.
void PrintSubProjects(std::ostream& out, const CProjectTreeCache& cache, const std::string& path,
                      int depth) {
    // A list per call, so the deeper calls do not disturb the one being walked here.
    CProjectInfoArray subProjects;
    cache.GetSubProjects(path, subProjects);
    for (const CProjectInfo& sub : subProjects) {
        for (int k = 0; k < depth; ++k) {
            out << "  ";
        }
        // ShownText is for the terminal only. The path for the next level is joined from the raw
        // name, because the cache is searched by that.
        out << "|--" << ShownText(sub.name) << "\n";
        // The cache bounds the length of a path, and with it the depth of this walk.
        PrintSubProjects(out, cache, JoinServerPath(path, sub.name), depth + 1);
    }
}

// Prints one project as a block, with heading, sub-projects marked "$", files and a blank line,
// before it goes into any sub-project. shown is the heading's text and path its form for the
// cache; in the deeper calls the joined path serves as both.
void PrintDirListing(std::ostream& out, const CProjectTreeCache& cache, const std::string& shown,
                     bool recursive) {
    const std::string path = ProjectWithoutSlash(shown);
    CFileItemInfoArray items;
    cache.GetProjectItems(path, items);
    CProjectInfoArray subProjects;
    cache.GetSubProjects(path, subProjects);
    out << ShownText(shown) << ":\n";
    // Returning here skips the recursion below without loss, since there are no sub-projects to
    // enter.
    if (subProjects.empty() && items.empty()) {
        out << "No items found under " << ShownText(shown) << ".\n\n";
        return;
    }
    for (const CProjectInfo& sub : subProjects) {
        out << "$" << ShownText(sub.name) << "\n";
    }
    for (const CFileItemInfo& item : items) {
        out << ShownText(item.name) << "\n";
    }
    out << "\n";
    if (recursive) {
        for (const CProjectInfo& sub : subProjects) {
            PrintDirListing(out, cache, JoinServerPath(path, sub.name), recursive);
        }
    }
}

// The history range of the command, or false after the invalid-date message.
bool HistoryRange(CCmdLineParams& params, platform::COleDateTime& from,
                  platform::COleDateTime& to) {
    const std::string& filter = params.Values().dateTimeFilter;
    // Callers run this before BeginListing and the history request, so a bad filter ends the
    // command without reading any history. The status is not touched on that way out.
    if (GetHistoryDateRange(filter, platform::COleDateTime::GetCurrentTime(), from, to)) {
        return true;
    }
    params.Out() << "The datetime parameter \"" << filter << "\" is invalid!\n";
    return false;
}

// Before a listing's reads: nothing cancelled, nothing reported yet.
void BeginListing(CCmdLineParams& params) {
    // Has to come before the first engine read. Clearing any later could wipe out a cancel or a
    // report that came in during the read.
    params.Cancelled() = 0;
    params.FailureReports().clear();
    params.CacheSaveFailures().clear();
}

// After a read from the server: carries its cancel into the parameters; when it failed,
// prints why and gives false, and nothing of the listing is printed.
bool ReadSucceeded(CCmdLineParams& params, int status, bool cancelled) {
    // Noted before the status is looked at, so a cancel is recorded whether or not the read
    // succeeded.
    NoteCancel(params, cancelled);
    if (status != 0) {
        // Prints whatever the engine left in ResultMessage, so a caller must hand that same string
        // to the engine call as its message.
        params.PrintResult(params.ResultMessage());
        return false;
    }
    return true;
}

}  // namespace

// The listing commands share this frame: BeginDatabaseCommand, BeginListing, the read,
// ReadSucceeded, the output, FinishListing. Any early return leaves out FinishListing, so that
// call is reached only when the reads succeeded. Keep the order when adding a command.
void CCmdDrivers::CmdGetProjectTree(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getProjectTree, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string path = ProjectWithoutSlash(v.project);
    BeginListing(params);
    // A reference and not a copy: the engine writes into it, and ReadSucceeded finds the text
    // through params.
    std::string& message = params.ResultMessage();
    bool cancelled = false;
    // Loads all levels in one call, because PrintSubProjects afterwards reads nothing but the
    // cache.
    const int status =
        m_engine.RefreshProjectTree(path, RefreshMode::allSubProjects, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    std::ostream& out = params.Out();
    out << "--" << ShownText(v.project) << "\n";
    CProjectInfoArray subProjects;
    // Fetched here just to tell an empty project from a filled one; PrintSubProjects looks the
    // list up again for itself.
    m_engine.GetProjectTreeCache().GetSubProjects(path, subProjects);
    if (subProjects.empty()) {
        out << "  |--" << kTextNoSubProjects << "\n";
    } else {
        // Starting at depth 1 indents the first level by two blanks, in line with the "No sub
        // projects" row above.
        PrintSubProjects(out, m_engine.GetProjectTreeCache(), path, 1);
    }
    FinishListing(params, message);
}

void CCmdDrivers::CmdGetFileList(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFileList, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string path = ProjectWithoutSlash(v.project);
    BeginListing(params);
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    const int status = m_engine.RefreshFileList(path, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    // Replaces the text the refresh left, so FinishListing gets the completion text. It must stay
    // behind ReadSucceeded, which prints the engine's reason when the read failed.
    message = kTextCompleted;
    CFileItemInfoArray items;
    m_engine.GetProjectTreeCache().GetProjectItems(path, items);
    std::ostream& out = params.Out();
    if (items.empty()) {
        out << "there is no file in the " << ShownText(v.project) << ".\n";
    } else {
        out << "File list of " << ShownText(v.project) << ":\n"
            << "      Name            Version        Time\n";
        // The widest name has to be known before the first row is printed. It is measured in
        // terminal columns on the text as shown, so names with multi-byte characters still line
        // up.
        std::size_t longest = 0;
        for (const CFileItemInfo& item : items) {
            longest = std::max(longest, platform::DisplayWidth(ShownText(item.name)));
        }
        for (const CFileItemInfo& item : items) {
            const DateFields f = FieldsOf(item.date);
            char numbers[128];
            // The blank flag keeps a place for the sign: version 7 prints as a blank, "7" and 13
            // more blanks, and the year 2024 as " 2024", which separates the date from the
            // version.
            std::snprintf(numbers, sizeof numbers, "% -15d% 04d-%02d-%02d %02d:%02d:%02d",
                          item.localVersion, f.year, f.month, f.day, f.hour, f.minute, f.second);
            // Names are padded to at least 15 columns; a longest name of 20 moves the numbers of
            // all rows to column 20.
            out << PadRight(ShownText(item.name), std::max<std::size_t>(longest, 15)) << numbers
                << "\n";
        }
    }
    FinishListing(params, message);
}

void CCmdDrivers::CmdDir(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::dir, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string path = ProjectWithoutSlash(v.project);
    BeginListing(params);
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    // The same flag chooses the refresh here and the recursion in PrintDirListing. The two must
    // agree, since the printing goes no further than what is in the cache.
    const int status = v.recursive != 0 ? m_engine.RefreshProjectFully(path, cancelled, message)
                                        : m_engine.RefreshProject(path, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    message = kTextCompleted;
    PrintDirListing(params.Out(), m_engine.GetProjectTreeCache(), v.project, v.recursive != 0);
    FinishListing(params, message);
}

// Needs two reads, the file's properties and then its check-outs, and prints the row after both
// succeeded.
void CCmdDrivers::CmdGetFileInfo(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFileInfo, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::string name;
    // Turns the typed name into the one the server path is built from. It runs before the reads,
    // so a refused name ends the command without asking for the file.
    if (ServerNameOf(params, v.file, name) == 0) {
        return;
    }
    const std::string path = JoinServerPath(v.project, name);
    BeginListing(params);
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    CFileProperties properties;
    int status = m_engine.GetFileGeneralInfos(path, properties, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    CCheckOutStatusEntryArray checkOuts;
    int latestVersion = 0;
    // Wanted just for the Yes or No of the last column. If it fails, the properties already
    // fetched are not printed either.
    status = m_engine.GetCheckOutStatus(path, checkOuts, latestVersion, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    // A long name widens its column rather than run into the type.
    const std::string shownPath = ShownText(path);
    // The extra column keeps a blank after a long path: a path 20 wide gets 21 columns, while one
    // 10 wide stays at the heading's 15.
    const std::size_t nameWidth =
        std::max<std::size_t>(kFileInfoNameWidth, platform::DisplayWidth(shownPath) + 1);
    const DateFields f = FieldsOf(properties.date);
    char numbers[128];
    // These widths follow the heading below, counted from the end of the name column. Ten columns
    // of type and one blank reach Version at 11; ten of version and two blanks reach Date at 23.
    // Change both together.
    std::snprintf(numbers, sizeof numbers, " %-10d  %04d-%02d-%02d %02d:%02d:%02d   ",
                  properties.latestVersion, f.year, f.month, f.day, f.hour, f.minute, f.second);
    params.Out() << PadRight("Name", nameWidth)
                 << "Type       Version     Date                  Checkout\n"
                 << PadRight(shownPath, nameWidth) << PadRight(ShownText(properties.fileType), 10)
                 << numbers << (checkOuts.empty() ? "No" : "Yes") << "\n";
    FinishListing(params, message);
}

void CCmdDrivers::CmdGetFileHistory(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFileHistory, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    platform::COleDateTime from;
    platform::COleDateTime to;
    // Both local checks, the date range and then the file name, come before the history request.
    if (!HistoryRange(params, from, to)) {
        return;
    }
    std::string name;
    if (ServerNameOf(params, v.file, name) == 0) {
        return;
    }
    const std::string path = JoinServerPath(v.project, name);
    BeginListing(params);
    bool cancelled = false;
    bool filtered = false;
    std::string& message = params.ResultMessage();
    CFileHistoryEntryArray entries;
    // The user and date limits go to the engine with the request, so the rows below are printed as
    // they come, without further filtering. The named members must stay in the order the struct
    // declares them, or the call does not compile.
    const int status =
        m_engine.GetFileHistory({.filePath = path, .user = v.userFilter, .from = from, .to = to},
                                filtered, entries, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    std::ostream& out = params.Out();
    // An empty history is a success: it prints its own line and still goes on to FinishListing.
    if (entries.empty()) {
        out << "There is no file history infomation requested.\n";
    } else {
        // The blank after the line break belongs to the next line and shifts the column headings
        // by one, like the blank that starts each row.
        out << "File " << ShownText(v.file) << " history list:\n "
            << "Version        User            Date                 Action\n";
        for (const CFileHistoryEntry& entry : entries) {
            out << " " << entry.version << "\t" << ShownText(entry.user) << "\t"
                << FormatListingDate(entry.date) << "\t" << ShownText(entry.action) << "\n";
        }
    }
    FinishListing(params, message);
}

void CCmdDrivers::CmdGetProjectHistory(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getProjectHistory, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    platform::COleDateTime from;
    platform::COleDateTime to;
    if (!HistoryRange(params, from, to)) {
        return;
    }
    BeginListing(params);
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    CProjectHistoryEntryArray entries;
    // -r widens the request to sub-projects and -includefilehistory adds the files' own entries;
    // the int flags are turned into bool here.
    const int status = m_engine.GetProjectHistory({.projectPath = ProjectWithoutSlash(v.project),
                                                   .recursive = v.recursive != 0,
                                                   .withFileHistory = v.includeFileHistory != 0,
                                                   .user = v.userFilter,
                                                   .from = from,
                                                   .to = to},
                                                  entries, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    std::ostream& out = params.Out();
    if (entries.empty()) {
        out << "There is no project history infomation requested.\n";
    } else {
        out << "Project " << ShownText(v.project) << " history list:\n "
            << "Name           User            Date                 Action\n";
        // Both widths come from a first pass over all entries, so that every row gets the same
        // columns. With the users "al" and "robert" the width is 6, and "al" gets four blanks
        // before the tab.
        std::size_t longestName = 0;
        std::size_t longestUser = 0;
        for (const CProjectHistoryEntry& entry : entries) {
            longestName = std::max(longestName, platform::DisplayWidth(ShownText(entry.itemPath)));
            longestUser = std::max(longestUser, platform::DisplayWidth(ShownText(entry.user)));
        }
        for (const CProjectHistoryEntry& entry : entries) {
            out << " " << PadRight(ShownText(entry.itemPath), longestName) << "\t"
                << PadRight(ShownText(entry.user), longestUser) << "\t"
                << FormatListingDate(entry.date) << "\t" << ShownText(entry.action) << "\n";
        }
    }
    FinishListing(params, message);
}

}  // namespace qst
