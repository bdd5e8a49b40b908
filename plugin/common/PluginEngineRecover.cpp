// Recovering and purging deleted items in the plug-in engine: one request each (7 and 32)
// for a list of server paths, one line and one result record per item. Neither touches the
// project-tree cache; a recovered item enters it with the next refresh of its project.
//
// A request that the user cancelled after the server had answered has still done its work:
// the reply is recorded in the results before the entry ends as cancelled (30016).

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

int LineKind(std::int32_t status) {
    return status == kStatusSuccess ? kLineInformation : kLineFailure;
}

}  // namespace

int CQSTPluginEngine::RecoverItems(const std::vector<std::string>& serverPaths, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const std::size_t first = results.size();
    CRecoverItemArray items;
    for (const std::string& path : serverPaths) {
        COperationResultItem record;
        record.itemName = path;
        results.push_back(std::move(record));
        CRecoverItem item;
        item.path = path;
        items.push_back(std::move(item));
    }
    int status = Core().Requests().Recover(items, cancelled, message);
    if (status != kStatusSuccess) {
        if (cancelled) {
            status = CEngineCore::Canceled(message);
        }
        ReportStatus({}, "Recovering items... :" + message, kLineFailure);
        return status;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CRecoverItem& item = items[k];
        results[first + k].status = item.number;
        results[first + k].message = item.text;
        ReportStatus("Recoving " + item.path + " item...", item.text, LineKind(item.number));
    }
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus({}, "Recovering items... :" + message, kLineFailure);
    }
    return status;
}

int CQSTPluginEngine::PurgeItems(const std::vector<std::string>& serverPaths, bool& cancelled,
                                 std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    if (serverPaths.empty()) {
        message = kTextCompleted;
        ReportStatus({}, message, kLineInformation);
        return kStatusSuccess;
    }
    const std::size_t first = results.size();
    CItemResultArray items;
    for (const std::string& path : serverPaths) {
        CItemResult item;
        item.path = path;
        items.push_back(std::move(item));
        COperationResultItem record;
        record.itemName = path;
        results.push_back(std::move(record));
    }
    int status = Core().Requests().Purge(items, cancelled, message);
    if (status != kStatusSuccess) {
        if (cancelled) {
            status = CEngineCore::Canceled(message);
        }
        ReportStatus({}, "Purging items ... : " + message, kLineFailure);
        return status;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CItemResult& item = items[k];
        results[first + k].status = item.status;
        results[first + k].message = item.message;
        ReportStatus("Purging " + item.path, item.message, LineKind(item.status));
    }
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus({}, "Purging items ... : " + message, kLineFailure);
    }
    return status;
}

}  // namespace qst
