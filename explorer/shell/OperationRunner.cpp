#include "explorer/shell/OperationRunner.h"

#include "client/foundation/ui/UiThread.h"

namespace qst {

CUiOperationSink::CUiOperationSink(wxEvtHandler& owner, IOperationSink& target)
    : m_target(target), m_queue([&owner, this] {
          // CallAfter queues a thread-safe event of owner's: it never runs once owner is
          // gone.
          owner.CallAfter([this] { Drain(); });
      }) {}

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
