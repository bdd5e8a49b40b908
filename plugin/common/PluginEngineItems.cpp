// The plug-in engine's batched file-information request, and the entries that create
// projects and delete files and projects, keeping the project-tree cache in step.
//
// A request that changes the server and then reports a cancel has still done its work:
// what the reply says is recorded (results and cache) before the entry ends as cancelled,
// so the cache never contradicts the server. A project the server did not create (any
// per-project status but 0 and 2) is reported and never cached.

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// Per-project outcomes of the create request.
constexpr std::int32_t kCreateDone = 0;
constexpr std::int32_t kCreateDoneWithNote = 2;

constexpr char kTextInvalidProjectName[] = "Invalid project name: ";

}  // namespace

int CQSTPluginEngine::GetFilesInfoInBatches(CServerFileInfoArray& items, int endOfLine,
                                            bool& cancelled, std::string& message, int low,
                                            int high, bool extended) {
    return Core().GetFilesInfoInBatches(items, endOfLine, cancelled, message, low, high, extended);
}

int CQSTPluginEngine::CreateProject(const std::string& parentProject, const std::string& name,
                                    const std::string& comment, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string path = JoinProjectPath(parentProject, name);
    // The name is one step: "a/b" or ".." would create or name another project than asked.
    if (!IsValidCachedName(name)) {
        message = kTextInvalidProjectName + name;
        ReportStatus("Creating project " + path + "...", message, kLineFailure);
        return kStatusInvalidProjectName;
    }
    bool cancelled = false;
    return DoCreateProject({path}, comment, cancelled, message);
}

int CQSTPluginEngine::DoCreateProject(const std::vector<std::string>& projectPaths,
                                      const std::string& comment, bool& cancelled,
                                      std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    COperationResultItemArray records;
    for (const std::string& path : projectPaths) {
        COperationResultItem record;
        record.itemName = path;
        record.message.clear();
        records.push_back(std::move(record));
    }
    int status = Core().Requests().CreateProject(records, comment, cancelled, message);
    if (status != kStatusSuccess) {
        status = EndRequest(status, cancelled, message);
        ReportStatus({}, message, kLineFailure);
        return status;
    }
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    for (const COperationResultItem& record : records) {
        ReportStatus("Creating project " + record.itemName + "...", {}, kLineInformation);
        if (record.status == kCreateDone) {
            ReportStatus({}, kTextCompleted, kLineInformation);
        } else if (record.status == kCreateDoneWithNote) {
            ReportStatus({}, record.message, kLineInformation);
        } else {
            ReportStatus({}, record.message, kLineFailure);
            SaveAndCloseCache(cacheMessage);
            message = record.message;
            return kStatusCreateProjectFailed;
        }
        if (m_cache.HasProject(record.itemName) == 0 &&
            EnsureProjectInCache(record.itemName, m_cache) == 0) {
            ReportStatus({},
                         "The project " + record.itemName +
                             " cannot be kept in the project tree; it is left out",
                         kLineFailure);
        }
    }
    SaveAndCloseCache(cacheMessage);
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus({}, message, kLineFailure);
    }
    return status;
}

int CQSTPluginEngine::DeleteItems(const std::vector<std::string>& serverPaths,
                                  bool destroyPermanently, bool& cancelled, std::string& message,
                                  COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    if (serverPaths.empty()) {
        message = kTextCompleted;
        ReportStatus({}, message, kLineInformation);
        return kStatusSuccess;
    }
    const CListRun run(*this, message, results);
    CItemResultArray items = run.AppendRecords<CItemResultArray>(serverPaths);
    const std::string failureLine = "Deleting files ...:";
    int status = Core().Requests().Delete(items, destroyPermanently, cancelled, message);
    if (status != kStatusSuccess) {
        status = EndRequest(status, cancelled, message);
        ReportStatus(failureLine, message, kLineFailure);
        return status;
    }
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CItemResult& item = items[k];
        run.SetOutcome(k, item.status, item.message);
        ReportStatus("Deleting " + item.path + " ...", item.message, LineKind(item.status));
        if (item.status == kStatusSuccess && m_cache.HasItemByPath(item.path) != 0) {
            RemoveCachedItem(item.path, m_cache);
        }
    }
    SaveAndCloseCache(cacheMessage);
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus(failureLine, message, kLineFailure);
    }
    return status;
}

int CQSTPluginEngine::DeleteProject(const std::string& projectPath, bool destroyPermanently,
                                    bool& cancelled, std::string& message,
                                    COperationResultItem& result) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string action = "Deleting " + projectPath + "...";
    CItemResultArray items(1);
    items[0].path = projectPath;
    int status = Core().Requests().Delete(items, destroyPermanently, cancelled, message);
    if (status != kStatusSuccess) {
        // No reply told anything about the project: the failure of the request is its
        // outcome, so the record cannot read as success.
        if (cancelled) {
            status = CEngineCore::Canceled(message);
        }
        result.itemName = projectPath;
        result.status = status;
        result.message = message;
        ReportStatus(action, message, kLineFailure);
        return status;
    }
    const CItemResult& item = items[0];
    result.itemName = projectPath;
    result.status = item.status;
    result.message = item.message;
    ReportStatus(action, item.message, LineKind(item.status));
    std::string cacheMessage;
    LockAndReloadCache(cacheMessage);
    ReportStatus(action, item.message, LineKind(item.status));
    if (item.status == kStatusSuccess && m_cache.HasProject(projectPath) != 0) {
        m_cache.RemoveProject(projectPath);
    }
    SaveAndCloseCache(cacheMessage);
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus(action, message, kLineFailure);
    }
    return status;
}

}  // namespace qst
