#pragma once

// The quick changed-file test: whether a local file equals a server version, by the MD5
// digest the server gives (67) and the local file's own.

#include <string>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

struct CFileChangeQuery {
    [[no_unique_address]] NotByPosition<CFileChangeQuery> notByPosition{};
    std::string localPath{};
    std::string serverPath{};
    // The server version to compare with; 0 the latest.
    int version = 0;
    EndOfLine endOfLine = EndOfLine::windows;
};

struct CFileChangeAnswer {
    int status = kStatusSuccess;
    std::string message{};
    bool cancelled = false;
    // Valid on status 0.
    bool sameAsServer = false;
};

// A failed request, a cancel, or a local file that cannot be read gives its status with a
// failure line and the progress finished; the local file's memory image is dropped after a
// successful comparison.
CFileChangeAnswer RunFileChangeQuery(const CEngineCore& core, const CFileChangeQuery& query);

}  // namespace qst
