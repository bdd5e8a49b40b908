#include "explorer/dialogs/rules/PropertyDialogs.h"

#include <initializer_list>
#include <utility>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "explorer/dialogs/rules/ExplorerHost.h"

namespace qst {

std::string GettingPropertiesText(const std::string& path) {
    return "Getting " + path + " properties...";
}

namespace {

// The reads run one after another on the worker, the first failure ending them; what they
// gave, or the failure line.
bool ReadProperties(IExplorerHost& host, const std::string& path,
                    std::initializer_list<ItemCallKind> kinds, ItemCallResult& result) {
    host.InfoLine(GettingPropertiesText(path));
    const int status = host.Run([&](IEngineCalls& calls) {
        for (const ItemCallKind kind : kinds) {
            ItemCall call;
            call.kind = kind;
            call.path = path;
            if (const int failed = calls.Call(call, result); failed != 0) {
                return failed;
            }
        }
        return 0;
    });
    if (status != 0) {
        host.FailureLine(result.message);
        return false;
    }
    host.InfoLine(kTextCompleted);
    return true;
}

}  // namespace

bool LoadFileProperties(IExplorerHost& host, const std::string& path, FilePropertiesData& data) {
    data = {};
    ItemCallResult result;
    if (!ReadProperties(host, path,
                        {ItemCallKind::fileProperties, ItemCallKind::checkOutStatus,
                         ItemCallKind::sharingProjects},
                        result)) {
        return false;
    }
    data = std::move(result.file);
    data.path = path;
    std::string parent;
    std::string name;
    SplitItemPath(path, parent, name);
    data.sharingLabel = "Projects sharing " + name;
    return true;
}

bool LoadProjectProperties(IExplorerHost& host, const std::string& path,
                           ProjectPropertiesData& data) {
    data = {};
    const bool cloaked = host.Cache().GetProjectInfo(path).cloaked;
    ItemCallResult result;
    if (!ReadProperties(host, path, {ItemCallKind::projectProperties, ItemCallKind::deletedItems},
                        result)) {
        return false;
    }
    data = std::move(result.project);
    data.path = path;
    data.cloaked = cloaked;
    return true;
}

std::string CloakStateText(bool cloaked) {
    return cloaked ? "This Project is cloaked." : "This Project is not cloaked.";
}

}  // namespace qst
