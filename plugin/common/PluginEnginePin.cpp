// Pinning, unpinning, branching and sharing files in the plug-in engine: one request each
// (16, 17 with 67 for the version the file shows again, 18, and 8 per shared file, with 67
// for a branched copy), then the file's record in the project-tree cache. Branching leaves
// the cache to the next refresh.
//
// A request that the user cancelled after the server acted has still done its work: the
// cache follows the server before the entry ends as cancelled (30016).

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// Check-out codes of a file: the second of each pair marks a shared file.
constexpr std::int32_t kCodePlain = 0;
constexpr std::int32_t kCodeShared = 2;
constexpr std::int32_t kCodePinned = 1;
constexpr std::int32_t kCodePinnedShared = 7;
constexpr std::int32_t kCodeCheckedOut = 3;
constexpr std::int32_t kCodeCheckedOutShared = 4;
constexpr std::int32_t kCodeCheckedOutByMany = 5;
constexpr std::int32_t kCodeCheckedOutByManyShared = 6;

std::int32_t PinnedCode(std::int32_t code) {
    return code == kCodePlain ? kCodePinned : code == kCodeShared ? kCodePinnedShared : code;
}

std::int32_t SharedCode(std::int32_t code) {
    switch (code) {
        case kCodePlain:
            return kCodeShared;
        case kCodePinned:
            return kCodePinnedShared;
        case kCodeCheckedOut:
            return kCodeCheckedOutShared;
        case kCodeCheckedOutByMany:
            return kCodeCheckedOutByManyShared;
        default:
            return code;
    }
}

platform::COleDateTime Valid(platform::COleDateTime date) {
    date.SetStatus(platform::COleDateTime::valid);
    return date;
}

// Changes the file's cached record (added when missing) in one cache cycle.
template <typename Change>
void ChangeCachedFile(CQSTPluginEngine& engine, const std::string& filePath, Change change) {
    std::string cacheMessage;
    engine.LockAndReloadCache(cacheMessage);
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    engine.EnsureItemInCache(filePath, cache);
    if (cache.HasItemByPath(filePath) != 0) {
        std::string project;
        std::string name;
        SplitProjectPath(filePath, project, name);
        CFileItemInfo record = cache.GetItemByPath(filePath);
        change(record);
        cache.UpdateItem(project, name, record);
    }
    engine.SaveAndCloseCache(cacheMessage);
}

}  // namespace

int CQSTPluginEngine::PinFile(const std::string& filePath, int version, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    bool cancelled = false;
    platform::COleDateTime date;
    int status = Pin(filePath, version, date, cancelled, message);
    if (status != kStatusSuccess && cancelled) {
        status = CEngineCore::Canceled(message);
    }
    ReportStatus({}, "Pinning the file " + filePath + " ... : " + message, LineKind(status));
    if (status != kStatusSuccess) {
        return status;
    }
    ChangeCachedFile(*this, filePath, [&](CFileItemInfo& record) {
        record.iconCode = PinnedCode(record.iconCode);
        record.date = Valid(date);
        record.remoteVersion = version;
    });
    return cancelled ? CEngineCore::Canceled(message) : kStatusSuccess;
}

int CQSTPluginEngine::UnpinFile(const std::string& filePath, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::string action = "Unpinning the file " + filePath + "...";
    bool cancelled = false;
    platform::COleDateTime date;
    int code = 0;
    int status = Unpin(filePath, date, code, cancelled, message);
    if (status != kStatusSuccess || cancelled) {
        status = EndRequest(status, cancelled, message);
        ReportStatus(action, message, kLineFailure);
        return status;
    }
    CServerFileInfoArray infos(1);
    infos[0].path = filePath;
    status = Core().Requests().GetFilesInfo(infos, 0, cancelled, message, false);
    if (status != kStatusSuccess || cancelled) {
        // The pin is already gone on the server; the cache keeps the pinned state until the
        // next refresh.
        status = EndRequest(status, cancelled, message);
        ReportStatus("Getting item " + filePath + " remote version...", message, kLineFailure);
        return status;
    }
    ReportStatus(action, message, kLineInformation);
    ChangeCachedFile(*this, filePath, [&](CFileItemInfo& record) {
        record.date = Valid(date);
        record.iconCode = code;
        record.remoteVersion = infos[0].version;
    });
    return kStatusSuccess;
}

int CQSTPluginEngine::BranchItem(const std::string& itemPath, const std::string& comment,
                                 bool& cancelled, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    platform::COleDateTime date;
    int value = 0;
    int status = Branch(itemPath, comment, date, value, cancelled, message);
    status = EndRequest(status, cancelled, message);
    ReportStatus("Branching item " + itemPath + "...", message, LineKind(status));
    return status;
}

int CQSTPluginEngine::ShareFile(const std::string& targetProject,
                                const std::vector<std::string>& filePaths, bool branch,
                                const std::string& comment, bool& cancelled, std::string& message,
                                COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    cancelled = false;
    // The records to store under the target, by name.
    std::vector<CFileItemInfo> records;
    for (const std::string& source : filePaths) {
        if (cancelled) {
            break;
        }
        std::string project;
        std::string name;
        SplitProjectPath(source, project, name);
        int status = Share(source, targetProject, branch, comment, cancelled, message);
        ReportStatus("Sharing file " + source + "...", message, LineKind(status));
        COperationResultItem record;
        record.itemName = source;
        record.status = status;
        record.message = message;
        results.push_back(std::move(record));
        if (status != kStatusSuccess) {
            continue;
        }
        const bool cached = m_cache.HasItemByPath(source) != 0;
        CFileItemInfo copy = cached ? m_cache.GetItemByPath(source) : CFileItemInfo{};
        copy.name = name;
        // The source's local copies lie in its own working folder, not in the target's.
        copy.localCopies.clear();
        copy.localVersion = 0;
        if (!branch) {
            copy.iconCode = SharedCode(copy.iconCode);
        } else {
            CServerFileInfoArray infos(1);
            infos[0].path = JoinProjectPath(targetProject, name);
            bool infoCancelled = false;
            status = Core().Requests().GetFilesInfo(infos, 0, infoCancelled, message, false);
            if (status != kStatusSuccess || infoCancelled) {
                if (infoCancelled) {
                    cancelled = true;
                    status = CEngineCore::Canceled(message);
                }
                ReportStatus("Getting file " + source + " remote version...", message,
                             kLineFailure);
                return status;
            }
            // A branched file starts unshared and not checked out.
            copy.date = platform::COleDateTime::GetCurrentTime();
            copy.remoteVersion = infos[0].version;
            copy.iconCode = kCodePlain;
            copy.checkedOutUsers.clear();
            copy.checkOutFolder.clear();
        }
        if (cached) {
            records.push_back(std::move(copy));
        }
    }
    if (!records.empty()) {
        std::string cacheMessage;
        LockAndReloadCache(cacheMessage);
        for (const CFileItemInfo& record : records) {
            if (m_cache.HasItem(targetProject, record.name) == 0) {
                m_cache.AddItem(targetProject, record.name);
            }
            m_cache.UpdateItem(targetProject, record.name, record);
        }
        SaveAndCloseCache(cacheMessage);
    }
    if (cancelled) {
        const int status = CEngineCore::Canceled(message);
        ReportStatus({}, message, kLineFailure);
        return status;
    }
    return kStatusSuccess;
}

}  // namespace qst
