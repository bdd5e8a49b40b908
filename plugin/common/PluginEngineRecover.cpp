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

int CQSTPluginEngine::RecoverItems(const std::vector<std::string>& serverPaths, bool& cancelled,
                                   std::string& message, COperationResultItemArray& results) {
    CIdleTimerPause pause(this);
    BeginEntry();
    const CListRun run(*this, message, results);
    CRecoverItemArray items = run.AppendRecords<CRecoverItemArray>(serverPaths);
    int status = Core().Requests().Recover(items, cancelled, message);
    if (status != kStatusSuccess) {
        status = EndRequest(status, cancelled, message);
        ReportStatus({}, "Recovering items... :" + message, kLineFailure);
        return status;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CRecoverItem& item = items[k];
        run.SetOutcome(k, item.number, item.text);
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
    const CListRun run(*this, message, results);
    CItemResultArray items = run.AppendRecords<CItemResultArray>(serverPaths);
    int status = Core().Requests().Purge(items, cancelled, message);
    if (status != kStatusSuccess) {
        status = EndRequest(status, cancelled, message);
        ReportStatus({}, "Purging items ... : " + message, kLineFailure);
        return status;
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
        const CItemResult& item = items[k];
        run.SetOutcome(k, item.status, item.message);
        ReportStatus("Purging " + item.path, item.message, LineKind(item.status));
    }
    if (cancelled) {
        status = CEngineCore::Canceled(message);
        ReportStatus({}, "Purging items ... : " + message, kLineFailure);
    }
    return status;
}

}  // namespace qst
