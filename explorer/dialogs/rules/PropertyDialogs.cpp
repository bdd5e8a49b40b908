/*
 * Reads what the file and project property dialogs show and builds the texts around them. Both
 * loaders clear the caller's data, hand ReadProperties a function that makes their requests in
 * order, and fill the data only when that whole sequence returned 0. ReadProperties runs the
 * function through the host and writes the progress, failure and completion lines, while Read
 * makes one request and keeps its text.
 */
#include "explorer/dialogs/rules/PropertyDialogs.h"

#include <functional>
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

// The reads run one after another on the worker, the first failure ending them; false after
// the failure line.
bool ReadProperties(IExplorerHost& host, IFrameForFlows& views, const std::string& path,
                    const std::function<int(IEngineCalls&, std::string&)>& reads) {
    views.InfoLine(GettingPropertiesText(path));
    std::string message;
    // The function writes message by reference, and message is used as soon as Run returns, so
    // this relies on Run giving back the status only after the reads have ended.
    const int status = host.Run([&](IEngineCalls& calls) { return reads(calls, message); });
    if (status != 0) {
        views.FailureLine(message);
        return false;
    }
    views.InfoLine(kTextCompleted);
    return true;
}

// One read; its status, its text in message.
template <class Kind>
int Read(IEngineCalls& calls, const Kind& call, CallReply<Kind>& reply, std::string& message) {
    const int status = calls.Call(call, reply);
    // Copied whatever the status is, so each read replaces the text of the one before. As the
    // reads stop at the first failure, the text left is that of the request that failed.
    message = reply.message;
    return status;
}

}  // namespace

bool LoadFileProperties(IExplorerHost& host, IFrameForFlows& views, const std::string& path,
                        FilePropertiesData& data) {
    // Cleared first, so a failed load leaves empty data rather than the previous item's. For that
    // reason path must not refer to data.path, which this empties.
    data = {};
    FilePropertiesOutput properties;
    CheckOutsOutput checkOuts;
    SharingProjectsOutput sharing;
    if (!ReadProperties(host, views, path, [&](IEngineCalls& calls, std::string& message) {
            int status = Read(calls, FilePropertiesCall{.byFieldName = ByFieldName{}, .file = path},
                              properties, message);
            // A non-zero status skips the remaining requests and is passed on unchanged: if the
            // properties request gives 5, neither later request is made and ReadProperties gets 5.
            if (status == 0) {
                status = Read(calls, CheckOutStatusCall{.byFieldName = ByFieldName{}, .file = path},
                              checkOuts, message);
            }
            if (status == 0) {
                status =
                    Read(calls, SharingProjectsCall{.byFieldName = ByFieldName{}, .file = path},
                         sharing, message);
            }
            return status;
        })) {
        return false;
    }
    data.path = path;
    data.properties = std::move(properties.properties);
    data.checkOuts = std::move(checkOuts.checkOuts);
    data.sharingProjects = std::move(sharing.projects);
    std::string parent;
    std::string name;
    SplitItemPath(path, parent, name);
    data.sharingLabel = "Projects sharing " + name;
    return true;
}

bool LoadProjectProperties(IExplorerHost& host, IFrameForFlows& views, const std::string& path,
                           ProjectPropertiesData& data) {
    data = {};
    // Taken from the cache before the reads start and held in a local until they succeed, so a
    // failed load leaves data.cloaked false.
    const bool cloaked = host.Cache().GetProjectInfo(path).cloaked;
    ProjectPropertiesOutput properties;
    DeletedItemsOutput deleted;
    if (!ReadProperties(host, views, path, [&](IEngineCalls& calls, std::string& message) {
            const int status =
                Read(calls, ProjectPropertiesCall{.byFieldName = ByFieldName{}, .project = path},
                     properties, message);
            return status != 0
                       ? status
                       : Read(calls,
                              DeletedItemsCall{.byFieldName = ByFieldName{}, .project = path},
                              deleted, message);
        })) {
        return false;
    }
    data.path = path;
    data.cloaked = cloaked;
    data.properties = std::move(properties.properties);
    data.deletedNames = std::move(deleted.names);
    data.deletedKinds = std::move(deleted.kinds);
    return true;
}

std::string CloakStateText(bool cloaked) {
    return cloaked ? "This Project is cloaked." : "This Project is not cloaked.";
}

}  // namespace qst
