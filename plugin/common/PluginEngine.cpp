// The plug-in engine's object: its bindings to the shared engine core, its slots, its
// private temporary folder and the small cache helpers of its workers.

#include "plugin/common/PluginEngine.h"

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EnginePolicy.h"
#include "client/net/IdleTimer.h"

namespace qst {
// The engine's slots seen as the sink of the shared core. A step's percent is mapped into
// the sub-range by the sink itself; slot 3 receives positions of the whole bar.
class CQSTPluginEngine::CSlotAdapter final : public IOperationSink {
public:
    explicit CSlotAdapter(CQSTPluginEngine& engine) : m_engine(engine) {}

    void ShowProgressPosition(int position) override { m_engine.SetProgressPercent(position); }
    // The plug-in front ends close their progress when the entry returns.
    void EndProgress() override {}
    void ShowStatusLines(const CRequestResultArray& lines) override {
        m_engine.ShowStatusMessages(lines);
    }
    void ShowCacheSaveFailure(const std::string& message) override {
        m_engine.ShowCacheSaveFailure(message);
    }

private:
    CQSTPluginEngine& m_engine;
};

// The plug-in session's requests beside the session's own.
class CQSTPluginEngine::CPluginRequests final : public CSessionRequests {
public:
    explicit CPluginRequests(CQSTPluginSession& session)
        : CSessionRequests(session), m_session(session) {}

    int GetFileVersionByLabel(const std::string& filePath, const std::string& label, int& version,
                              bool& cancelled, std::string& message) override {
        return m_session.GetFileVersionByLabel(filePath, label, version, cancelled, message);
    }
    int GetLabelDate(const std::string& projectPath, const std::string& label,
                     platform::COleDateTime& date, bool& cancelled, std::string& message) override {
        return m_session.GetLabelDate(projectPath, label, date, cancelled, message);
    }

private:
    CQSTPluginSession& m_session;
};

CQSTPluginEngine::CQSTPluginEngine()
    : m_tempFolder(MakeEngineInstanceName("1202DM")),
      m_sessionRequests(std::make_unique<CPluginRequests>(*this)),
      m_slots(std::make_unique<CSlotAdapter>(*this)),
      m_core(std::make_unique<CEngineCore>(*m_sessionRequests, *m_slots, *this, m_cache, m_userName,
                                           PluginEnginePolicy())) {
    m_identity.computerName = GetComputerName();
    m_core->BindTempFolder(m_tempFolder.Path());
    m_core->BindIdentity(m_identity);
}

CQSTPluginEngine::~CQSTPluginEngine() = default;

// ---- Slots, progress and status ---------------------------------------------------------

void CQSTPluginEngine::SetSubRangeProgress(int percent) {
    m_slots->ReportStepProgress(percent);
}

void CQSTPluginEngine::SetSubRange(int low, int high) {
    m_slots->SetSubRange(low, high);
}

int CQSTPluginEngine::GetSubRangeLow() const {
    return m_slots->Range().Low();
}

int CQSTPluginEngine::GetSubRangeHigh() const {
    return m_slots->Range().High();
}

int CQSTPluginEngine::GetLastProgress() const {
    return m_slots->Range().Last();
}

void CQSTPluginEngine::ReportStatus(const std::string& first, const std::string& second, int kind) {
    m_core->ReportStatus(first, second, kind);
}

// ---- Set-up -----------------------------------------------------------------------------

void CQSTPluginEngine::SetTempFolder(const std::string& base) {
    m_tempFolder.Recreate(base);
    ApplyCompressionSettings(base);
}

void CQSTPluginEngine::UseRequestLayer(IEngineRequests* requests) {
    m_core->SetRequests(requests != nullptr ? *requests : *m_sessionRequests);
}

int CQSTPluginEngine::TakeResult(COperationResult result, bool& cancelled, std::string& message,
                                 COperationResultItemArray& results) {
    results.insert(results.end(), std::make_move_iterator(result.files.begin()),
                   std::make_move_iterator(result.files.end()));
    message = std::move(result.message);
    cancelled = result.cancelled;
    return result.status;
}

// ---- Cache helpers ----------------------------------------------------------------------

int CQSTPluginEngine::LockAndReloadCache(std::string& message) {
    return m_core->LockAndReloadCache(message);
}

int CQSTPluginEngine::SaveAndCloseCache(std::string& message) {
    return m_core->SaveAndCloseCache(message);
}

bool CQSTPluginEngine::IsProjectCached(const std::string& projectPath) const {
    return qst::IsProjectCached(m_cache, projectPath);
}

bool CQSTPluginEngine::EnsureProjectCached(const std::string& projectPath, std::string& message) {
    if (EnsureProjectInCache(projectPath, m_cache) != 0) {
        return true;
    }
    message = "Failed to create " + projectPath;
    return false;
}

}  // namespace qst
