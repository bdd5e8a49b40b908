#pragma once

// Get latest version: of a list of files, of a project selection, and of whole projects
// into their working folders.
//
// A run asks the server about every file (67, in batches of 500), asks for the check-out
// state of the files the user holds (68), decides per file (a copy equal to the server's is
// kept, a read-only one the client left there is replaced, any other is asked about), and
// fetches the bodies (38, in batches of 500 over the progress range 15 to 90). Each body
// lands through a temporary file that replaces the working file only when whole. What was
// written reaches the cache even when a later batch fails, so the cache never forgets a file
// that changed on disk; and no file reads as got whose body never came.
//
// Local paths are checked before use: one that is empty (its server name could not be a
// local name), steps through "." or "..", or holds a control character fails that file
// alone. A file the user has checked out is never made read-only.

#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/GetLocalCopy.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

struct CGetLatestOptions : CGetOptions {
    [[no_unique_address]] NotByPosition<CGetLatestOptions> notByPosition{};
    // Parallel lists: each file's server path and the local path of its copy.
    std::vector<std::string> serverPaths{};
    std::vector<std::string> localPaths{};
    bool operator==(const CGetLatestOptions&) const = default;
};

// Whole projects, each into its own working folder.
struct CProjectFolders {
    [[no_unique_address]] NotByPosition<CProjectFolders> notByPosition{};
    // Parallel lists: each project's server path and its working folder.
    std::vector<std::string> projectPaths{};
    std::vector<std::string> localFolders{};
    // Every sub-project too, at all depths, each into its folder below the project's.
    bool recursive = false;
};

// Gets the latest version of the options' files. The result holds one record per file, in
// order; status 0 (per-file failures are in the records), 30016 after a cancel, or the
// status of the request that failed.
COperationResult RunGetLatest(const CEngineCore& core, const CGetLatestOptions& options);
// The files of a project selection; the local folders are made on the way.
COperationResult RunGetLatest(const CEngineCore& core, const CProjectSelection& selection,
                              const CGetOptions& options);
// The files of whole projects, in one get run: every working folder is made first (also
// those of sub-projects without files), then the projects' file lists are refreshed.
COperationResult RunGetLatestOfProjects(const CEngineCore& core, const CProjectFolders& projects,
                                        const CGetOptions& options);

}  // namespace qst
