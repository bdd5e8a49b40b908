#pragma once

// The operations that change single server items: rename a project or a file (request 6),
// move a project or an item (19), pin (16) and unpin (17, then 67 for the version the file
// shows again), branch (18), share files (8 per file, 67 for a branched copy), share a
// project (9) and label an item (33). Each sends its request and then brings the
// project-tree cache in step where it keeps the item: a renamed project is re-keyed with its
// whole sub-tree, a renamed file's record moves to its new name, a moved project leaves its
// old place after its new parent is reloaded, a pinned, unpinned or branched file takes the
// server's state, and shared copies are entered under the target project.
//
// A request the user cancelled after the server acted has still done its work: the cache
// follows the server before the unit ends as cancelled (30016). Names are single path steps,
// and project paths are joined with one "/" whatever the project ends with, so no request
// names another item than the one asked for.

#include <cstdint>
#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

struct CRenameOptions {
    [[no_unique_address]] NotByPosition<CRenameOptions> notByPosition{};
    // The project that holds the item (for a project rename: its parent project).
    std::string project{};
    std::string oldName{};
    std::string newName{};
};

// Renames project/oldName to newName and re-keys it with its sub-tree in the cache.
COperationResult RunRenameProject(const CEngineCore& core, const CRenameOptions& options);
// Renames the file project/oldName to newName and moves its cached record.
COperationResult RunRenameFile(const CEngineCore& core, const CRenameOptions& options);

struct CMoveOptions {
    [[no_unique_address]] NotByPosition<CMoveOptions> notByPosition{};
    std::string itemPath{};
    // The project the item goes into.
    std::string newParent{};
};

// Moves a project below the new parent (30014 for "$/"), reloads the new parent's two levels
// and drops the old path from the cache.
COperationResult RunMoveProject(const CEngineCore& core, const CMoveOptions& options);
// Moves an item into another project; the cache is left to the next refresh.
COperationResult RunMoveItem(const CEngineCore& core, const CMoveOptions& options);

struct CPinOptions {
    [[no_unique_address]] NotByPosition<CPinOptions> notByPosition{};
    std::string filePath{};
    std::int32_t version = 0;
};

// Pins the file at the version; its cached record becomes pinned at that version.
COperationResult RunPin(const CEngineCore& core, const CPinOptions& options);

struct CUnpinOptions {
    [[no_unique_address]] NotByPosition<CUnpinOptions> notByPosition{};
    std::string filePath{};
};

// Removes the pin; the cached record takes the server's state and version.
COperationResult RunUnpin(const CEngineCore& core, const CUnpinOptions& options);

struct CBranchOptions {
    [[no_unique_address]] NotByPosition<CBranchOptions> notByPosition{};
    std::string itemPath{};
    std::string comment{};
};

// Branches a shared item.
COperationResult RunBranch(const CEngineCore& core, const CBranchOptions& options);

struct CShareFilesOptions {
    [[no_unique_address]] NotByPosition<CShareFilesOptions> notByPosition{};
    std::string targetProject{};
    // Full server paths of the files to share, in order.
    std::vector<std::string> filePaths{};
    // Branch each shared copy at once.
    bool branch = false;
    std::string comment{};
};

// Shares each file into the target project and enters the copies of cached files under it.
// A file the server refuses is recorded and the next one goes on; one record per file
// tried. A cancel stops before the next file; the copies shared so far are still entered.
COperationResult RunShareFiles(const CEngineCore& core, const CShareFilesOptions& options);

struct CShareProjectOptions {
    [[no_unique_address]] NotByPosition<CShareProjectOptions> notByPosition{};
    std::string projectToShare{};
    std::string targetProject{};
    bool branchAfterShare = false;
    bool recursive = false;
    std::string comment{};
};

// Shares a project into the target project.
COperationResult RunShareProject(const CEngineCore& core, const CShareProjectOptions& options);

struct CLabelOptions {
    [[no_unique_address]] NotByPosition<CLabelOptions> notByPosition{};
    std::string itemPath{};
    std::string label{};
    std::string comment{};
};

// Labels one item (a file or a project); the cache is not changed.
COperationResult RunLabel(const CEngineCore& core, const CLabelOptions& options);

struct CLabelItemsOptions {
    [[no_unique_address]] NotByPosition<CLabelItemsOptions> notByPosition{};
    // Full server paths of the files, in order.
    std::vector<std::string> itemPaths{};
    std::string label{};
    std::string comment{};
};

// Labels the files one request each, in order, each under its own action and result line.
// The first failure (or a cancel) ends the run with its status: the files after it are not
// tried and the cache is left to the next refresh. When every file is labelled, their
// server versions (67) and the label dates enter their cached records. One record per file
// tried.
COperationResult RunLabelItems(const CEngineCore& core, const CLabelItemsOptions& options);

}  // namespace qst
