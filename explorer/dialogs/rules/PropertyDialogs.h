#pragma once

// What File and Project Properties show, as the server's requests gave it, and the texts
// around them: the output line while the properties are read and the project's cloak state.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/ListingRecords.h"
#include "client/records/ProjectRecords.h"

namespace qst {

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
};
struct ProjectPropertiesData {
    std::string path;
    bool cloaked = false;
    CProjectProperties properties;
    std::vector<std::string> deletedNames;
    std::vector<std::uint8_t> deletedKinds;
};
// "This Project is cloaked." or "This Project is not cloaked."
std::string CloakStateText(bool cloaked);

}  // namespace qst
