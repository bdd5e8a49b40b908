#include "explorer/shell/OperationRunner.h"

#include <algorithm>

#include "client/foundation/ui/UiThread.h"

namespace qst {

CUiOperationSink::CUiOperationSink(wxEvtHandler& owner, IOperationSink& target)
    : m_target(target), m_queue([&owner, this] {
          // CallAfter queues a thread-safe event of owner's: it never runs once owner is
          // gone.
          owner.CallAfter([this] { DrainWhenDue(); });
      }) {
    // Without an owner the timer's events go to the timer itself.
    m_frameTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Drain(); });
}

void CUiOperationSink::DrainWhenDue() {
    const auto since = std::chrono::steady_clock::now() - m_lastDrain;
    if (since >= kDrainInterval) {
        Drain();
        return;
    }
    // The queue stays as it is, so no report wakes the window again before the timer.
    if (!m_frameTimer.IsRunning()) {
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(kDrainInterval - since);
        m_frameTimer.StartOnce(static_cast<int>(std::max<long long>(1, rest.count())));
    }
}

namespace {

// Passes progress on at once and gathers the lines for one call at the end.
class CLineGatheringSink final : public IOperationSink {
public:
    explicit CLineGatheringSink(IOperationSink& target) : m_target(target) {}

    void ShowProgressPosition(int position) override { m_target.ShowProgressPosition(position); }
    void BeginProgress() override { m_target.BeginProgress(); }
    void EndProgress() override { m_target.EndProgress(); }
    void ShowStatusLines(const CRequestResultArray& lines) override {
        m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    }

    void Flush() {
        if (!m_lines.empty()) {
            m_target.ShowStatusLines(m_lines);
            m_lines.clear();
        }
    }

private:
    IOperationSink& m_target;
    CRequestResultArray m_lines;
};

}  // namespace

void CUiOperationSink::Drain() {
    m_frameTimer.Stop();
    m_lastDrain = std::chrono::steady_clock::now();
    CLineGatheringSink gathering(m_target);
    m_queue.Drain(gathering);
    gathering.Flush();
}

CQuestionOutcome CUiThreadQuestionDialogs::Ask(const CQuestion& question) {
    return CallOnUiThread([&]() -> CQuestionOutcome {
        return m_dialogs != nullptr ? m_dialogs->Ask(question) : CQuestionOutcome{};
    });
}

}  // namespace qst
