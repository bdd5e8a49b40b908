// The plug-in engine's object: its slots as the engine's sink.

#include "plugin/common/PluginEngine.h"

#include "client/engine/EnginePolicy.h"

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

CQSTPluginEngine::CQSTPluginEngine()
    : CQSTEngine("1202DM"), m_slots(std::make_unique<CSlotAdapter>(*this)) {
    BindFront(PluginEnginePolicy(), *m_slots, *this);
}

CQSTPluginEngine::~CQSTPluginEngine() = default;

void CQSTPluginEngine::SetSubRangeProgress(int percent) {
    m_slots->ReportStepProgress(percent);
}

}  // namespace qst
