#pragma once

// Adding local files as new server files: local checks of each file, the server's word on
// each name (66), the deleted copies of the same names (recovered with 7, or purged with 32
// and added anew), the add itself (the bodies, then 40), and the cache entries of the new
// files. Adding a folder tree creates its project and sub-projects first, then adds its
// files. Also the test of whether local copies equal the latest server versions.
//
// A deleted copy is never purged without the user's or the caller's word: adding a folder
// asks about it as adding files does, since a purge destroys the deleted file's history for
// good. A question answered with Cancel ends the run with 30016 before anything more is
// sent, also the purges and recoveries already decided. A request that fails before the add
// leaves no file of the run reading as added.

#include <cstdint>
#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

struct CAddFilesOptions {
    [[no_unique_address]] NotByPosition<CAddFilesOptions> notByPosition{};
    // Parallel lists: each file's local path, its new server path and how the server
    // decides its type.
    std::vector<std::string> localPaths{};
    std::vector<std::string> serverPaths{};
    std::vector<AddedFileType> fileTypes{};
    // Make every added local copy read-only.
    bool makeReadOnly = false;
    // The versions the server keeps, for every file unless keptVersionsEach is given.
    KeptVersions keptVersions = KeptVersions::every;
    // Each file's own (parallel to the lists), when not empty.
    std::vector<KeptVersions> keptVersionsEach{};
    EndOfLine endOfLine = EndOfLine::windows;
    // A deleted copy of a file's name: ask, recover it (yes), or purge it and add the file
    // anew (no).
    Answer deletedCopy = Answer::ask;
    std::string comment{};
};

// Adds the files of the options' lists; one result record per file, in order.
COperationResult RunAddFiles(const CEngineCore& core, const CAddFilesOptions& options);

struct CAddFolderOptions {
    [[no_unique_address]] NotByPosition<CAddFolderOptions> notByPosition{};
    // The existing project that receives the folder as its sub-project.
    std::string parentProject{};
    std::string localFolder{};
    // Sub-folders become sub-projects with their files.
    bool recursive = false;
    bool makeReadOnly = false;
    KeptVersions keptVersions = KeptVersions::every;
    EndOfLine endOfLine = EndOfLine::windows;
    // How the server decides the type of every file.
    AddedFileType fileType = AddedFileType::autoDetect;
    Answer deletedCopy = Answer::ask;
    std::string comment{};
};

// Adds a local folder tree as the project parentProject/<folder name>.
COperationResult RunAddFolder(const CEngineCore& core, const CAddFolderOptions& options);

struct CCommonInfoOptions {
    [[no_unique_address]] NotByPosition<CCommonInfoOptions> notByPosition{};
    // Parallel lists.
    std::vector<std::string> localPaths{};
    std::vector<std::string> serverPaths{};
    EndOfLine endOfLine = EndOfLine::windows;
};

struct [[nodiscard]] CCommonInfoResult : COperationResult {
    // Per file: its local copy equals the latest server version. Empty after a failure.
    std::vector<bool> sameAsServer{};
};

// Asks for the files' latest versions (67) and compares their digests with the local
// copies'. A file the server reports with an error, or whose local copy cannot be read,
// is not the same; the read failure's text is left in the message.
CCommonInfoResult RunCommonInfo(const CEngineCore& core, const CCommonInfoOptions& options);

}  // namespace qst
