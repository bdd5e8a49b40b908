#pragma once

// What the web-tool engine hands to the plug-in's windows and reads back from its option
// dialogs: plain data, so that the engine is the same whatever shows it.

#include <string>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "platform/OleDateTime.h"
#include "plugin/webtool/ItemCache.h"

namespace qst {

// History Options (a file's or a project's). To is now and From a year before it when the
// dialog opens; the project form starts with recursive from the settings.
struct CHistoryOptions {
    std::string userFilter;
    platform::COleDateTime from;
    platform::COleDateTime to;
    int includeFileHistories = 0;
    int recursive = 0;
};

// A file's history window.
struct CFileHistoryWindowData {
    std::string serverPath;
    std::string localPath;
    // The cached file has at least one check-out (pinning is then refused).
    int checkedOut = 0;
    CFileHistoryEntryArray entries;
};

// A project's history window.
struct CProjectHistoryWindowData {
    std::string serverPath;
    std::string localFolder;
    CProjectHistoryEntryArray entries;
};

// Difference Options of two files, or Project Difference of two folders: the paths and
// versions the comparison runs with after OK.
struct CDifferenceRequest {
    std::string firstPath;
    int firstVersion = 0;
    std::string secondPath;
    int secondVersion = 0;
    int ignoreCase = 0;
    int ignoreEol = 0;
    int showIdenticalFiles = 0;
};

// The property sheet of one item, its pages filled as texts.
struct CItemPropertySheetData {
    std::string caption;
    bool isFolder = false;
    // General, of either kind.
    std::string name;
    std::string comment;
    std::string date;
    std::string version;
    // File General.
    std::string typeText;
    std::string size;
    // Check Out Status: the users of every check-out, and the latest check-out's fields;
    // without check-outs the "Not checked out." page stands in its place.
    std::vector<std::string> checkOutUsers;
    std::string checkOutName;
    std::string checkOutProject;
    std::string checkOutVersion;
    std::string checkOutDate;
    std::string checkOutComment;
    // Links.
    std::vector<std::string> links;
    // Project General.
    std::string files;
    std::string deletedFiles;
    std::string subProjects;
    std::string deletedSubProjects;
    // Deleted Items, with the project they belong to.
    std::string projectPath;
    std::vector<CDeletedItem> deletedItems;
};

}  // namespace qst
