// The explorer's project comparison: its server projects from the engine's cache.

#include "explorer/engine/ExplorerProjectCompare.h"

#include <vector>

#include "client/engine/EngineHelpers.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr char kTextProjectMissing[] = "Project does not exsit!";
constexpr char kTextPathTypeError[] = "PathType Error!";
constexpr char kDateFormat[] = "%Y-%m-%d %H:%M:%S";

}  // namespace

// The engine is kept by reference, so it must outlive every load this comparison runs.
CExplorerProjectCompare::CExplorerProjectCompare(CQSTOperationEngine& engine,
                                                 const CCompareLocation& first,
                                                 const CCompareLocation& second,
                                                 const CProjectCompareResults::COptions& options,
                                                 EndOfLine endOfLine)
    : CProjectCompare(first, second, options), m_engine(engine), m_endOfLine(endOfLine) {}

// Picks the loader by the location's kind. A kind that is neither folder nor project fails with
// status 1 and leaves the tree untouched.
int CExplorerProjectCompare::LoadLocation(const CCompareLocation& location, DirectoryStruct& tree,
                                          std::string& message) {
    if (location.kind == kLocationFolder) {
        return LoadLocalFolder(location.path, tree, message);
    }
    if (location.kind == kLocationProject) {
        return LoadProject(location.path, tree, message);
    }
    message = kTextPathTypeError;
    return 1;
}

int CExplorerProjectCompare::LoadProject(const std::string& project, DirectoryStruct& tree,
                                         std::string& message) {
    const CProjectTreeCache& cache = m_engine.GetProjectTreeCache();
    // Checked before the refresh, so a project the cache does not know fails without one being
    // started.
    if (cache.HasProject(project) == 0) {
        message = kTextProjectMissing;
        return 1;
    }
    bool cancelled = false;
    if (const int status = m_engine.RefreshForCompare(project, m_endOfLine, cancelled, message);
        status != kStatusSuccess) {
        return status;
    }
    // Cancelling is reported through the flag, apart from the status, so a successful status alone
    // does not mean the cache is ready to be read.
    if (cancelled) {
        return CEngineCore::Canceled(message);
    }
    CCompareItem root;
    root.kind = kCompareKindFolder;
    root.fullPath = project;
    // The name is read after the refresh, as are all the items below, so the tree is built from
    // the refreshed cache.
    root.name = cache.GetProjectInfo(project).name;
    // The root has to be in the tree before LoadServerSubtree runs, since its first step adds
    // items below this same path.
    if (tree.AddRoot(root, message) != 0) {
        return 1;
    }
    return LoadServerSubtree(project, tree, message);
}

int CExplorerProjectCompare::LoadServerSubtree(const std::string& project, DirectoryStruct& tree,
                                               std::string& message) const {
    const CProjectTreeCache& cache = m_engine.GetProjectTreeCache();
    // Depth first with an explicit list, so a deep tree cannot exhaust the stack.
    std::vector<std::string> pending{project};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        CCompareItemArray items;
        CFileItemInfoArray files;
        cache.GetProjectItems(current, files);
        for (const CFileItemInfo& file : files) {
            CCompareItem item;
            item.name = file.name;
            item.fullPath = JoinProjectPath(current, file.name);
            item.kind = kCompareKindFile;
            item.checkedOutUsers = file.checkedOutUsers;
            // A file without a valid date gets an empty text instead of a formatted one.
            item.dateText = file.date.IsValid() ? file.date.Format(kDateFormat) : std::string();
            item.checkOutFolder = file.checkOutFolder;
            item.imageCode = file.iconCode;
            item.digest = file.digest;
            items.push_back(std::move(item));
        }
        CProjectInfoArray subProjects;
        cache.GetSubProjects(current, subProjects);
        // Collects this level's sub-projects in the cache's order; they join pending only once
        // their own items are in the tree.
        std::vector<std::string> next;
        for (const CProjectInfo& sub : subProjects) {
            // Skipped before it reaches either items or next, so neither the project nor anything
            // below it is loaded. A cloaked sub-project is not skipped: it is flagged and its
            // contents are loaded too.
            if (platform::CompareNoCaseAscii(sub.name, kHiddenTempProjectName) == 0) {
                continue;
            }
            CCompareItem item;
            item.name = sub.name;
            item.fullPath = JoinProjectPath(current, sub.name);
            item.kind = kCompareKindFolder;
            item.cloaked = sub.cloaked;
            // Copied before the item is moved into items on the next line, which would leave
            // fullPath unusable.
            next.push_back(item.fullPath);
            items.push_back(std::move(item));
        }
        // Adds files and sub-projects in one call, files first. A failure ends the load with
        // status 1, and the levels added so far stay in the tree.
        if (tree.AddSubItems(current, items, message) != 0) {
            return 1;
        }
        // Appended in reverse because the loop takes from the back. With sub-projects A and B,
        // pending ends in B, A, so A and everything below it is loaded before B. Each parent's
        // items are added before its children are visited.
        pending.insert(pending.end(), next.rbegin(), next.rend());
    }
    return 0;
}

}  // namespace qst
