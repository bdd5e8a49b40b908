#pragma once

// A sample project tree in the main frame's cache for the window tests and the gallery:
// projects in every image state, and files in every check-out and local state, the local
// copies in a working folder of the test's own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/records/FileItem.h"
#include "platform/OleDateTime.h"

namespace qst::test {

struct SampleFile {
    const char* name;
    std::int32_t iconCode;
    const char* users;
    std::int32_t remote;
    std::int32_t local;
    // Whether a copy is in the working folder, and whether it changed since the get.
    bool onDisk;
    bool changed;
};

// Files of $/Orders/Client: one of each local status (and several check-out states).
inline const SampleFile kSampleFiles[] = {
    {"main.cpp", kIconNotCheckedOut, "", 12, 12, true, false},   // Normal
    {"build.xml", kIconCheckedOut, "mara", 9, 9, true, true},    // Renegade
    {"orders.h", kIconCheckedOut, "admin", 10, 10, true, true},  // Edited as admin
    {"report.cpp", kIconSharedCheckedOutBySeveral, "ann,admin", 7, 4, true, false},  // Old
    {"merge.cpp", kIconShared, "", 5, 3, true, true},                                // Needs Merge
    {"notes.txt", kIconPinned, "", 2, 3, true, false},                               // More Recent
    {"logo.png", kIconCheckedOutBySeveral, "ann,bob", 4, 4, false, false},           // Missing
    {"readme.md", kIconSharedPinned, "", 1, 0, true, false},                         // Unknown
};

inline void AddSampleProject(CProjectTreeCache& cache, const std::string& path) {
    std::string parent;
    std::string name;
    SplitItemPath(path, parent, name);
    cache.AddProject(parent, name);
}

// When the sample copies were last written (2024-03-10 10:00:00 UTC, a minute apart), so the
// list shows the same times on every run.
inline constexpr std::int64_t kSampleCopyTime = 1710064800;

// Fills the cache with the sample tree, every project read already, $/Orders/Client current
// with its working folder at folder; the check-out records name checkOutFolder when given,
// else folder.
inline void FillSampleCache(CProjectTreeCache& cache, const std::string& folder,
                            const std::string& checkOutFolder = {}) {
    for (const char* path : {"$/Archive", "$/Orders", "$/Orders/Client", "$/Orders/Client/Lib",
                             "$/Orders/Server", "$/Web", "$/Web/Assets"}) {
        AddSampleProject(cache, path);
    }
    cache.CloakProject("$/Archive");
    cache.MarkProjects({"$/Web"});
    for (const char* path : {"$/", "$/Archive", "$/Orders", "$/Orders/Client",
                             "$/Orders/Client/Lib", "$/Orders/Server", "$/Web", "$/Web/Assets"}) {
        cache.SetProjectTreeLoaded(path);
    }
    std::filesystem::create_directories(folder);
    int day = 1;
    std::int64_t written = kSampleCopyTime;
    for (const SampleFile& file : kSampleFiles) {
        CFileItemInfo item;
        item.name = file.name;
        item.iconCode = file.iconCode;
        item.checkedOutUsers = file.users;
        item.remoteVersion = file.remote;
        item.localVersion = file.local;
        item.date = platform::COleDateTime(2024, 3, day++, 9, 30, 0);
        if (file.iconCode >= kIconCheckedOut && file.iconCode <= kIconSharedCheckedOutBySeveral) {
            item.checkOutFolder = checkOutFolder.empty() ? folder : checkOutFolder;
        }
        const std::string path = folder + "/" + file.name;
        if (file.onDisk) {
            std::ofstream(path) << "sample " << file.name << "\n";
            std::filesystem::last_write_time(
                path, std::chrono::file_clock::from_sys(
                          std::chrono::sys_seconds(std::chrono::seconds(written))));
            written += 60;
            const LocalFileState state = ReadLocalFileState(path);
            CLocalCopy& copy = item.localCopies[path];
            copy.version = file.local;
            copy.secondDate = file.changed ? state.lastWriteTime - 1.0 : state.lastWriteTime;
        }
        cache.AddItemFromFile("$/Orders/Client", item);
    }
    cache.SetWorkingFolder("$/Orders/Client", folder);
    cache.SetCurrentProject("$/Orders/Client");
}

}  // namespace qst::test
