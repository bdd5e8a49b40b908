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

namespace qst {
namespace {

constexpr char kTextNoSubProjects[] = "No sub projects";

// The calendar fields of a date, -1 each when the date is not valid.
struct DateFields {
    int year = -1;
    int month = -1;
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;
};

DateFields FieldsOf(const platform::COleDateTime& date) {
    DateFields f;
    if (date.IsValid()) {
        f = {date.GetYear(), date.GetMonth(),  date.GetDay(),
             date.GetHour(), date.GetMinute(), date.GetSecond()};
    }
    return f;
}

std::string PadRight(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

void PrintSubProjects(std::ostream& out, const CProjectTreeCache& cache, const std::string& path,
                      int depth) {
    CProjectInfoArray subProjects;
    cache.GetSubProjects(path, subProjects);
    for (const CProjectInfo& sub : subProjects) {
        for (int k = 0; k < depth; ++k) {
            out << "  ";
        }
        out << "|--" << sub.name << "\n";
        // The cache bounds the length of a path, and with it the depth of this walk.
        PrintSubProjects(out, cache, JoinServerPath(path, sub.name), depth + 1);
    }
}

void PrintDirListing(std::ostream& out, const CProjectTreeCache& cache, const std::string& shown,
                     bool recursive) {
    const std::string path = ProjectWithoutSlash(shown);
    CFileItemInfoArray items;
    cache.GetProjectItems(path, items);
    CProjectInfoArray subProjects;
    cache.GetSubProjects(path, subProjects);
    out << shown << ":\n";
    if (subProjects.empty() && items.empty()) {
        out << "No items found under " << shown << ".\n\n";
        return;
    }
    for (const CProjectInfo& sub : subProjects) {
        out << "$" << sub.name << "\n";
    }
    for (const CFileItemInfo& item : items) {
        out << item.name << "\n";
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
    if (GetHistoryDateRange(filter, platform::COleDateTime::GetCurrentTime(), from, to)) {
        return true;
    }
    params.Out() << "The datetime parameter \"" << filter << "\" is invalid!\n";
    return false;
}

// After a read from the server: carries its cancel into the parameters; when it failed,
// prints why and gives false, and nothing of the listing is printed.
bool ReadSucceeded(CCmdLineParams& params, int status, bool cancelled) {
    NoteCancel(params, cancelled);
    if (status != 0) {
        params.PrintResult(params.ResultMessage());
        return false;
    }
    return true;
}

}  // namespace

void CCmdDrivers::CmdGetProjectTree(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getProjectTree, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string path = ProjectWithoutSlash(v.project);
    params.Cancelled() = 0;
    std::string& message = params.ResultMessage();
    const int status = m_engine.RefreshProjectTree(path, message, false, true);
    if (status == 0) {
        params.SetStatus(0);
        std::ostream& out = params.Out();
        out << "--" << v.project << "\n";
        CProjectInfoArray subProjects;
        m_engine.GetProjectTreeCache().GetSubProjects(path, subProjects);
        if (subProjects.empty()) {
            out << "  |--" << kTextNoSubProjects << "\n";
        } else {
            PrintSubProjects(out, m_engine.GetProjectTreeCache(), path, 1);
        }
    }
    params.PrintResult(message);
}

void CCmdDrivers::CmdGetFileList(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFileList, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string path = ProjectWithoutSlash(v.project);
    params.Cancelled() = 0;
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    const int status = m_engine.RefreshFileList(path, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    params.SetStatus(0);
    message = "Completed";
    CFileItemInfoArray items;
    m_engine.GetProjectTreeCache().GetProjectItems(path, items);
    std::ostream& out = params.Out();
    if (items.empty()) {
        out << "there is no file in the " << v.project << ".\n";
    } else {
        out << "File list of " << v.project << ":\n"
            << "      Name            Version        Time\n";
        std::size_t longest = 0;
        for (const CFileItemInfo& item : items) {
            longest = std::max(longest, item.name.size());
        }
        for (const CFileItemInfo& item : items) {
            const DateFields f = FieldsOf(item.date);
            char numbers[128];
            std::snprintf(numbers, sizeof numbers, "% -15d% 04d-%02d-%02d %02d:%02d:%02d",
                          item.localVersion, f.year, f.month, f.day, f.hour, f.minute, f.second);
            out << PadRight(PadRight(item.name, longest), 15) << numbers << "\n";
        }
    }
    params.PrintResult(message);
}

void CCmdDrivers::CmdDir(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::dir, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string path = ProjectWithoutSlash(v.project);
    params.Cancelled() = 0;
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    const int status = v.recursive != 0 ? m_engine.RefreshProjectFully(path, cancelled, message)
                                        : m_engine.RefreshProject(path, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    params.SetStatus(0);
    message = "Completed";
    PrintDirListing(params.Out(), m_engine.GetProjectTreeCache(), v.project, v.recursive != 0);
    params.PrintResult(message);
}

void CCmdDrivers::CmdGetFileInfo(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFileInfo, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string path = JoinServerPath(v.project, v.file);
    params.Cancelled() = 0;
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    CFileProperties properties;
    int status = m_engine.GetFileGeneralInfos(path, properties, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    CCheckOutStatusEntryArray checkOuts;
    int latestVersion = 0;
    status = m_engine.GetCheckOutStatus(path, checkOuts, latestVersion, cancelled, message);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    params.SetStatus(0);
    const std::string shownPath = path.size() < 16 ? PadRight(path, 15) : path;
    const DateFields f = FieldsOf(properties.date);
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, " %-10d  %04d-%02d-%02d %02d:%02d:%02d   ",
                  properties.latestVersion, f.year, f.month, f.day, f.hour, f.minute, f.second);
    params.Out() << "Name           Type       Version     Date                  Checkout\n"
                 << shownPath << PadRight(properties.fileType, 10) << numbers
                 << (checkOuts.empty() ? "No" : "Yes") << "\n";
    params.PrintResult(message);
}

void CCmdDrivers::CmdGetFileHistory(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFileHistory, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    platform::COleDateTime from;
    platform::COleDateTime to;
    if (!HistoryRange(params, from, to)) {
        return;
    }
    const std::string path = JoinServerPath(v.project, v.file);
    params.Cancelled() = 0;
    bool cancelled = false;
    bool filtered = false;
    std::string& message = params.ResultMessage();
    CFileHistoryEntryArray entries;
    const int status = m_engine.GetFileHistory(path, filtered, entries, cancelled, message,
                                               v.userFilter, from, to);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    params.SetStatus(0);
    std::ostream& out = params.Out();
    if (entries.empty()) {
        out << "There is no file history infomation requested.\n";
    } else {
        out << "File " << v.file << " history list:\n "
            << "Version        User            Date                 Action\n";
        for (const CFileHistoryEntry& entry : entries) {
            out << " " << entry.version << "\t" << entry.user << "\t"
                << FormatListingDate(entry.date) << "\t" << entry.action << "\n";
        }
    }
    params.PrintResult(message);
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
    params.Cancelled() = 0;
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    CProjectHistoryEntryArray entries;
    const int status = m_engine.GetProjectHistory(
        ProjectWithoutSlash(v.project), v.includeFileHistory != 0, v.recursive != 0, entries,
        cancelled, message, v.userFilter, from, to);
    if (!ReadSucceeded(params, status, cancelled)) {
        return;
    }
    params.SetStatus(0);
    std::ostream& out = params.Out();
    if (entries.empty()) {
        out << "There is no project history infomation requested.\n";
    } else {
        out << "Project " << v.project << " history list:\n "
            << "Name           User            Date                 Action\n";
        std::size_t longestName = 0;
        std::size_t longestUser = 0;
        for (const CProjectHistoryEntry& entry : entries) {
            longestName = std::max(longestName, entry.itemPath.size());
            longestUser = std::max(longestUser, entry.user.size());
        }
        for (const CProjectHistoryEntry& entry : entries) {
            out << " " << PadRight(entry.itemPath, longestName) << "\t"
                << PadRight(entry.user, longestUser) << "\t" << FormatListingDate(entry.date)
                << "\t" << entry.action << "\n";
        }
    }
    params.PrintResult(message);
}

}  // namespace qst
