#pragma once

// The operations that make, remove and bring back server items by their paths, each one
// request and the cache brought in step afterwards:
//
// - create projects (4), one below a parent or a list, parents before children;
// - delete files, or one project with everything below it (5);
// - recover deleted files and projects (7), and purge deleted items for good (32).
//
// A request that changes the server and then reports a cancel has still done its work:
// what the reply says is recorded (results and cache) before the run ends as cancelled, so
// the cache never contradicts the server. A project the server did not create (any
// per-project status but 0 and 2) is reported and never cached, and the run stops there.

#include <string>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

// Whether a server path can name a project: "$/" and one or more names joined by single
// "/"s, each name neither empty nor dots only, free of control characters and of
// \ / : ; * ? " < > | % $. False with the reason (for the first bad name) in message.
bool IsValidProjectPath(const std::string& path, std::string& message);

struct CCreateProjectsOptions {
    [[no_unique_address]] NotByPosition<CCreateProjectsOptions> notByPosition{};
    // Full server paths, parents before children.
    std::vector<std::string> projectPaths{};
    std::string comment{};
};

// One project below a parent.
struct CNewProject {
    [[no_unique_address]] NotByPosition<CNewProject> notByPosition{};
    std::string parentProject{};
    // A single path step.
    std::string name{};
};

// Creates the options' projects with one request and caches them. 0; 30006 for the first
// project the server refuses (the earlier ones stay cached); the request's status; 30016.
COperationResult RunCreateProjects(const CEngineCore& core, const CCreateProjectsOptions& options);
// Creates parent/name (the options' list is ignored); a name that is no single step is
// refused with 30024 before any request.
COperationResult RunCreateProject(const CEngineCore& core, const CNewProject& project,
                                  CCreateProjectsOptions options);

struct CDeleteItemsOptions {
    [[no_unique_address]] NotByPosition<CDeleteItemsOptions> notByPosition{};
    std::vector<std::string> serverPaths{};
    // Destroy the items for good, else leave deleted copies that can be recovered.
    bool destroyPermanently = false;
};

// Deletes files; one result record per path, in order. The files the server deleted leave
// the cache. Per-file refusals do not fail the run.
COperationResult RunDeleteItems(const CEngineCore& core, const CDeleteItemsOptions& options);

struct CDeleteProjectOptions {
    [[no_unique_address]] NotByPosition<CDeleteProjectOptions> notByPosition{};
    std::string projectPath{};
    bool destroyPermanently = false;
};

// Deletes one project; its one result record carries the outcome, also when the request
// failed. A deleted project leaves the cache with its whole subtree.
COperationResult RunDeleteProject(const CEngineCore& core, const CDeleteProjectOptions& options);

struct CDeleteProjectsOptions {
    [[no_unique_address]] NotByPosition<CDeleteProjectsOptions> notByPosition{};
    std::vector<std::string> projectPaths{};
    bool destroyPermanently = false;
};

// Deletes projects with one request; one result record per project, in order. Each project
// the server deleted leaves the cache with its whole subtree; per-project refusals do not
// fail the run, and local folders are never touched.
COperationResult RunDeleteProjects(const CEngineCore& core, const CDeleteProjectsOptions& options);

struct CRecoverOptions {
    [[no_unique_address]] NotByPosition<CRecoverOptions> notByPosition{};
    std::vector<std::string> serverPaths{};
    // Parallel to the paths: true where the path names a project; missing entries are files.
    std::vector<bool> projects{};
};

// Recovers deleted items; one result record per path, in order.
COperationResult RunRecoverItems(const CEngineCore& core, const CRecoverOptions& options);

struct CPurgeOptions {
    [[no_unique_address]] NotByPosition<CPurgeOptions> notByPosition{};
    std::vector<std::string> serverPaths{};
};

// Destroys deleted items for good; one result record per path, in order. The cache is not
// touched (it holds no deleted items).
COperationResult RunPurgeItems(const CEngineCore& core, const CPurgeOptions& options);

}  // namespace qst
