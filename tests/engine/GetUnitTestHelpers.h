#pragma once

// What the get units' tests share: a server whose bodies land in the local paths, and a
// look at the MSSCCPRJ.SCC of a folder.

#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/SccFile.h"
#include "tests/engine/UnitTestBed.h"

namespace qst::test {

// Every body the get requests (38, 61, 62) are asked for is written as "server <path>".
inline int WriteBodies(CGetFileItemArray& items) {
    for (CGetFileItem& item : items) {
        WriteFileAt(item.localPath, "server " + item.serverPath);
        item.version = item.version == 0 ? 1 : item.version;
        item.resultCode = kStatusSuccess;
        item.resultMessage = kTextCompleted;
    }
    return kStatusSuccess;
}

// The entries of the folder's MSSCCPRJ.SCC as "section|aux path|project name"; none when
// the folder has no such file.
inline std::vector<std::string> SccEntriesIn(const std::string& folder) {
    const std::string path = folder + "/" + kSccFileName;
    std::vector<std::string> entries;
    if (!std::filesystem::exists(path)) {
        return entries;
    }
    CSccFile file;
    file.SetPath(path);
    std::string message;
    // A missing project file lists no entries, which is what the callers check.
    static_cast<void>(file.Read(message));
    for (const CSccEntry& entry : file.GetEntries()) {
        entries.push_back(entry.section + "|" + entry.auxPath + "|" + entry.projectName);
    }
    return entries;
}

inline const char kBoundApp[] = "[App.csproj]|SCC_Aux_Path = srv:2100:main|SCC_Project_Name = $/P";

}  // namespace qst::test
