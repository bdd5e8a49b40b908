#pragma once

// Check out: the server's state of every file (68), which local copies already equal the
// server version (67), the questions about files checked out elsewhere and about writable
// local copies, the check-out itself (72 with its bodies, in batches of 500), then writable
// local copies with their file times and the new state in the cache, and where the policy
// asks for them the MSSCCPRJ.SCC entries of the IDE project files checked out.
//
// A question answered with Cancel ends the run with 30016 before the check-out request goes
// out, so a cancelled run has reserved nothing; only where the policy has a Cancel at the
// question about a file checked out elsewhere skip such files does the run go on with the
// others, and it still ends with 30016 "Canceled", never as a success. The check-out folder
// is recorded with this computer's name, so no folder of another computer is taken. When a
// later batch of the request fails, the batches the server already answered are still
// written to the cache, since those files are checked out on the server whatever happens
// next; every file the server did not answer carries the failure in its result.

#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

struct CCheckOutOptions {
    [[no_unique_address]] NotByPosition<CCheckOutOptions> notByPosition{};
    // Parallel lists: each file's server path and the local path of its copy.
    std::vector<std::string> serverPaths{};
    std::vector<std::string> localPaths{};
    std::string comment{};
    // Bring the server version of each file into its local path (else only reserve it).
    bool getLocalCopy = true;
    // A writable local copy that differs from the server version: ask, replace it (yes), or
    // leave it (no, merge).
    Answer writableFile = Answer::ask;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
    bool operator==(const CCheckOutOptions&) const = default;
};

// Checks out the files of the options' lists.
COperationResult RunCheckOut(const CEngineCore& core, const CCheckOutOptions& options);
// Checks out the files of a project selection (the options' lists are ignored); the local
// folders are made on the way.
COperationResult RunCheckOut(const CEngineCore& core, const CProjectSelection& selection,
                             CCheckOutOptions options);

}  // namespace qst
