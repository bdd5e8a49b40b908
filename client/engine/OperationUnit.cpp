// The records and endings of a run over files, and the cancel rules of a request.

#include "client/engine/OperationUnit.h"

namespace qst {

void CFileRun::AppendRecord(const std::string& path) const {
    COperationResultItem record;
    record.itemName = path;
    m_result.files.push_back(std::move(record));
}

// Starts at m_first, so records already in the result before this run stay untouched: with m_first
// 2 and statuses 0, 0, 0, 7, only the third changes. The run's message must be set beforehand.
void CFileRun::MarkUnsent(int status) const {
    for (std::size_t k = m_first; k < m_result.files.size(); ++k) {
        COperationResultItem& record = m_result.files[k];
        if (record.status == kStatusSuccess) {
            record.status = status;
            record.message = m_result.message;
        }
    }
}

int CFileRun::End(int status, const std::string& summary) const {
    m_core.FinishProgress();
    m_core.ReportStatus({}, summary + m_result.message, kLineFailure);
    return status;
}

int CFileRun::Abort(int status, const std::string& summary) const {
    MarkUnsent(status);
    return End(status, summary);
}

int CFileRun::AbortCanceled(const std::string& summary) const {
    // Canceled sets the message while the argument is evaluated, before Abort copies it into the
    // records.
    return Abort(CEngineCore::Canceled(m_result.message), summary);
}

int CancelIfSucceeded(int status, bool cancelled, std::string& message) {
    // A failure keeps its own status and text, as Canceled is not called then.
    return status == kStatusSuccess && cancelled ? CEngineCore::Canceled(message) : status;
}

int CanceledOr(int status, bool cancelled, std::string& message) {
    // Here a cancel replaces even a failure's status.
    return cancelled ? CEngineCore::Canceled(message) : status;
}

}  // namespace qst
