// The entry frame.

#include "client/engine/EntryFrame.h"

#include "client/engine/OperationUnit.h"
#include "client/foundation/WrittenCopies.h"

namespace qst {

CEntryFrame::CEntryFrame(CQSTClientSession& session, const CEngineCore& core,
                         const std::string& actionLine)
    : m_pause(&session), m_core(core) {
    // A cancel left over from an earlier operation is cleared before the notice, not after:
    // a Stop pressed while the notice waits belongs to this operation and ends it.
    session.ClearCancel();
    // What the last get knew of its copies is for the refill right after it, never for
    // what another operation may have changed.
    static_cast<void>(core.Cache().TakeWrittenCopies());
    session.SendPreOperation();
    if (!actionLine.empty()) {
        m_core.ReportStatus(actionLine, {}, kLineInformation);
    }
}

int CEntryFrame::Finish(int status, const std::string& message) const {
    m_core.ReportResult(status, message);
    return status;
}

int CEntryFrame::FinishRequest(int status, bool cancelled, std::string& message) const {
    return Finish(CanceledOr(status, cancelled, message), message);
}

}  // namespace qst
