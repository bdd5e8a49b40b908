// The foundation's path and folder helpers in the engines' names. They live in a file of
// their own because the foundation's path header and the connection layer's request
// records both define a constant named kCommandUndoCheckOut, so no file can include both.

#include "client/engine/EngineHelpers.h"
#include "client/foundation/ProjectPaths.h"

namespace qst {

void SplitProjectPath(const std::string& path, std::string& parent, std::string& name) {
    SplitItemPath(path, parent, name);
}

void SplitLocalPath(const std::string& path, std::string& folder, std::string& name) {
    SplitLocalFilePath(path, folder, name);
}

int DeleteFolderRecursive(const std::string& folder) {
    return DeleteFolderTree(folder);
}

int LoadProjectTreeCacheFile(CProjectTreeCache& cache, std::string& message) {
    int newFile = 0;
    return LoadProjectTreeCache(cache, newFile, message);
}

}  // namespace qst
