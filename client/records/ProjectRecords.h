#pragma once

// Records of projects and of check-outs.
//
// A `CProjectInfo` is one project of the server's project tree as the local project-tree
// cache keeps it; the cache hands copies out, one at a time or as the sub-projects of a
// project sorted by name. A project the cache does not know comes back as the default
// record, whose sub-projects count as not fetched.
//
// A `CCheckOutStatusEntry` is one check-out of one file by one user, as the check-out
// status request returns it, with its date already in local time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"

namespace qst {

struct CProjectInfo {
    // The last component of the project's path; "$/" for the root.
    std::string name;
    // In the server's list of web projects.
    bool webProject = false;
    bool cloaked = false;
    // False until the project's sub-projects have been read from the server, so the tree
    // below it still has to be fetched.
    bool subProjectsFetched = false;
    // Carried with every copy; read by none of the dialogs.
    std::string text;

    bool operator==(const CProjectInfo&) const = default;
};

using CProjectInfoArray = std::vector<CProjectInfo>;

struct CCheckOutStatusEntry {
    // The first text of the reply item; only the plug-in clients show it.
    std::string name;
    // The project in which the file was checked out.
    std::string project;
    std::string user;
    platform::COleDateTime date;
    std::int32_t version = 0;
    std::string comment;
    // Two texts that only servers with the extension send; the server sends
    // extensionText1 first although it stands second here.
    std::string extensionText2;
    std::string extensionText1;

    bool operator==(const CCheckOutStatusEntry&) const = default;
};

using CCheckOutStatusEntryArray = std::vector<CCheckOutStatusEntry>;

}  // namespace qst
