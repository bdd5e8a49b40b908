#pragma once

// What File and Project Properties show, as the server's requests gave it, how it is read
// for them, and the texts around them: the output line while the properties are read and
// the project's cloak state.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/ListingRecords.h"
#include "client/records/ProjectRecords.h"

namespace qst {

class IExplorerHost;
class IFrameForFlows;

// "Getting <path> properties..."
std::string GettingPropertiesText(const std::string& path);

// What the property dialogs show, as the requests gave it.
struct FilePropertiesData {
    std::string path;
    CFileProperties properties;
    CCheckOutStatusEntryArray checkOuts;
    // "Projects sharing " and the file's name.
    std::string sharingLabel;
    std::vector<std::string> sharingProjects;
    bool operator==(const FilePropertiesData&) const = default;
};
struct ProjectPropertiesData {
    std::string path;
    bool cloaked = false;
    CProjectProperties properties;
    std::vector<std::string> deletedNames;
    std::vector<std::uint8_t> deletedKinds;
    bool operator==(const ProjectPropertiesData&) const = default;
};
// What the property dialogs show of a server file or project, read in one run on the
// explorer's worker between the line "Getting <path> properties..." and "Completed"; false,
// with the engine's reason as a failure line, when a request failed (no dialog then).
[[nodiscard]] bool LoadFileProperties(IExplorerHost& host, IFrameForFlows& views,
                                      const std::string& path, FilePropertiesData& data);
// The project's cloak state is the cache's.
[[nodiscard]] bool LoadProjectProperties(IExplorerHost& host, IFrameForFlows& views,
                                         const std::string& path, ProjectPropertiesData& data);

// "This Project is cloaked." or "This Project is not cloaked."
std::string CloakStateText(bool cloaked);

}  // namespace qst
