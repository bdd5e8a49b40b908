#include "explorer/shell/OperationRunner.h"

#include "client/foundation/ui/UiThread.h"

namespace qst {

CUiOperationSink::CUiOperationSink(wxEvtHandler& owner, IOperationSink& target)
    : m_target(target), m_queue([&owner, this] {
          // CallAfter queues a thread-safe event of owner's: it never runs once owner is
          // gone.
          owner.CallAfter([this] { Drain(); });
      }) {}

CQuestionOutcome CUiThreadQuestionDialogs::Ask(const CQuestion& question) {
    return CallOnUiThread([&]() -> CQuestionOutcome {
        return m_dialogs != nullptr ? m_dialogs->Ask(question) : CQuestionOutcome{};
    });
}

}  // namespace qst
