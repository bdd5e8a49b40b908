#pragma once

// Check in: local checks, what the server says of each file (67 and 68), the merge of a file
// whose server version moved on since the check-out (both versions fetched with 38 into the
// engine's private folder, then the merge tool), the question about unchanged files, the
// undo (43) of unchanged files that are not checked in, the check-in (80, the bodies, 81),
// then the local copies and the cache.
//
// Only a merged result is ever sent for a merged file: the merge tool replaces the working
// file only when it exited 0 and wrote its result; any other outcome drops the file with the
// tool's failure, and the working file stays as the user left it. A Cancel at the unchanged
// file question ends the run with 30016 before anything is sent; where the policy skips the
// files checked out to another project on a Cancel at that question, the others are checked
// in and the run still ends with 30016. The merge copies are new files made with O_EXCL in
// the engine's private folder. A local copy is deleted
// only after the server confirmed the check-in or the undo of that file. When the undo
// request fails after it reached the server, the files its reply answered are still
// recorded, since the server released them whatever happens next.

#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

struct CCheckInOptions {
    [[no_unique_address]] NotByPosition<CCheckInOptions> notByPosition{};
    // Parallel lists: each file's server path and the local path of its copy.
    std::vector<std::string> serverPaths{};
    std::vector<std::string> localPaths{};
    std::string comment{};
    // The files stay checked out after the check-in; an unchanged file that is not checked
    // in then stays checked out instead of having its check-out undone.
    bool keepCheckedOut = false;
    // A file whose local copy equals the server version: ask, check it in anyway (yes), or
    // not (no: keep it checked out with keepCheckedOut, else undo its check-out).
    Answer unchangedFile = Answer::ask;
    // The read-only attribute of the local copies of files that end checked in or undone.
    bool makeReadOnly = true;
    // Delete those local copies instead.
    bool removeLocalCopy = false;
    EndOfLine endOfLine = EndOfLine::windows;
    // The file-time mode of the merge copies.
    FileTimeMode fileTime = FileTimeMode::current;
    // The merge tool's program and argument template (ToolLaunch.h).
    std::string mergeTool{};
    std::string mergeToolArguments{};
    bool operator==(const CCheckInOptions&) const = default;
};

// Checks in the files of the options' lists.
COperationResult RunCheckIn(const CEngineCore& core, const CCheckInOptions& options);
// Checks in the files of a project selection (the options' lists are ignored).
COperationResult RunCheckIn(const CEngineCore& core, const CProjectSelection& selection,
                            CCheckInOptions options);

}  // namespace qst
