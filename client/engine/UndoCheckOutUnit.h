#pragma once

// Undo check out: the server's information about every file with the projects it is checked
// out in (100), the per-file decisions and questions, the undo request (43), then the local
// copies by the local-copy mode (left as they are, brought back to the server version with
// a get, or deleted) and the new state in the cache.
//
// The information is asked for in every mode, also when the local copies are left alone:
// the decisions rest on it. A question answered with Cancel ends the run with 30016 before
// the undo request goes out, unless the policy undoes the files chosen before a Cancel at a
// question about a file checked out elsewhere; the run then still ends with 30016. A local
// copy is deleted or replaced only after the server confirmed that file's undo.

#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

// What becomes of the local copy of a file whose check-out is undone.
enum class UndoLocalCopy : int {
    leave = 0,    // stays as it is
    replace = 1,  // ends as the server version (fetched when missing or changed)
    remove = 2,   // deleted
};

struct CUndoCheckOutOptions {
    [[no_unique_address]] NotByPosition<CUndoCheckOutOptions> notByPosition{};
    // Parallel lists: each file's server path and the local path of its copy.
    std::vector<std::string> serverPaths{};
    std::vector<std::string> localPaths{};
    UndoLocalCopy localCopy = UndoLocalCopy::replace;
    // A local copy with changes: ask, undo and lose the changes (yes), or skip the file (no).
    Answer changedFile = Answer::ask;
    // The read-only attribute of local copies that end as the server version.
    bool makeReadOnly = true;
    EndOfLine endOfLine = EndOfLine::windows;
    // The time of the local copies fetched again.
    FileTimeMode fileTime = FileTimeMode::current;
    bool operator==(const CUndoCheckOutOptions&) const = default;
};

// Undoes the check-outs of the files of the options' lists.
COperationResult RunUndoCheckOut(const CEngineCore& core, const CUndoCheckOutOptions& options);
// Undoes the check-outs of the files of a project selection (the options' lists are
// ignored).
COperationResult RunUndoCheckOut(const CEngineCore& core, const CProjectSelection& selection,
                                 CUndoCheckOutOptions options);

}  // namespace qst
