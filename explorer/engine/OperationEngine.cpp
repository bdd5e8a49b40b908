// The explorer engine's object: its bindings to the shared engine core, its progress and
// status slots, its private temporary folder, the cache cycle and the cache updates its
// windows and workers use.

#include "explorer/engine/OperationEngine.h"

#include <cstdint>
#include <utility>

#include "client/engine/EnginePolicy.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/OperationTypes.h"

namespace qst {

// The engine's slots and window as the shared core sees them. The core's sub-range is the
// engine's progress low and high (with the last position), so a step the core or the
// session's transfer code reports lands in the same range.
class CQSTOperationEngine::CLinks final : public IOperationSink, public IEnginePrompts {
public:
    explicit CLinks(CQSTOperationEngine& engine) : m_engine(engine) {}

    // A step's percent goes through the engine's slot, so a derived engine sees it.
    void ReportStepProgress(int percent) override { m_engine.SetProgress(percent); }
    void MapAndShow(int percent) { IOperationSink::ReportStepProgress(percent); }

    void ShowProgressPosition(int position) override {
        if (IOperationSink* window = m_engine.m_progressWindow) {
            window->ShowProgressPosition(position);
        }
    }
    void BeginProgress() override {
        m_ended = false;
        if (IOperationSink* window = m_engine.m_progressWindow) {
            window->BeginProgress();
        }
    }
    void EndProgress() override {
        m_ended = true;
        if (IOperationSink* window = m_engine.m_progressWindow) {
            window->EndProgress();
        }
    }
    // Whether the progress begun last has been ended.
    bool Ended() const { return m_ended; }
    void ShowStatusLines(const CRequestResultArray& lines) override {
        m_engine.ShowStatusMessages(lines);
    }

    CPromptReply AskLeaveOrReplaceWritableFile(bool allowMerge,
                                               const std::string& question) override {
        return Ask(allowMerge ? QuestionDialog::threeWayMerge : QuestionDialog::writableFile,
                   question);
    }
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) override {
        return Ask(QuestionDialog::yesNoAll, question);
    }
    CPromptReply AskUndoCheckOutChangedFile(const std::string& question) override {
        return Ask(QuestionDialog::yesNoAllCompact, question);
    }
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& question) override {
        return Ask(QuestionDialog::recoverPurge, question);
    }
    // The kind is the dialog's help topic: 0 a file checked out to another project (check
    // in), 1 checked out to another location (check out, undo), 2 checked out by others
    // (undo).
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion kind,
                                           const std::string& question) override {
        return Ask(QuestionDialog::yesNoAllWithTopic, question, HelpTopicOf(kind));
    }

private:
    static std::uint16_t HelpTopicOf(ContinueQuestion kind) {
        switch (kind) {
            case ContinueQuestion::checkIn:
                return 0;
            case ContinueQuestion::checkOut:
                return 1;
            case ContinueQuestion::undoCheckOut:
                return 2;
        }
        return 0;
    }
    CPromptReply Ask(QuestionDialog dialog, const std::string& text,
                     std::uint16_t helpTopic = 0) const {
        CQuestion question;
        question.dialog = dialog;
        question.text = text;
        question.helpTopic = helpTopic;
        const CQuestionOutcome outcome = m_engine.m_questions != nullptr
                                             ? m_engine.m_questions->Ask(question)
                                             : CQuestionOutcome{};
        const CQuestionAnswer answer = AnswerOfQuestion(dialog, outcome);
        return MakePromptReply(answer.choice, answer.applyToAll.value_or(false) ? 1 : 0);
    }

    CQSTOperationEngine& m_engine;
    bool m_ended = true;
};

CQSTOperationEngine::CQSTOperationEngine(IQuestionDialogs* questions)
    : m_questions(questions),
      m_links(std::make_unique<CLinks>(*this)),
      m_tempFolder(MakeEngineInstanceName("0918KX")),
      m_sessionRequests(std::make_unique<CSessionRequests>(*this)),
      m_core(std::make_unique<CEngineCore>(*m_sessionRequests, *m_links, *m_links, m_cache,
                                           m_userName, ExplorerEnginePolicy())) {
    m_identity.computerName = GetComputerName();
    m_core->BindTempFolder(m_tempFolder.Path());
    m_core->BindIdentity(m_identity);
}

CQSTOperationEngine::~CQSTOperationEngine() = default;

void CQSTOperationEngine::UseRequestLayer(IEngineRequests* requests) {
    m_core->SetRequests(requests != nullptr ? *requests : *m_sessionRequests);
}

// ---- Progress and status ----------------------------------------------------------------

void CQSTOperationEngine::SetProgress(int percent) {
    m_links->MapAndShow(percent);
}

void CQSTOperationEngine::ShowStatusMessages(const CRequestResultArray& lines) {
    if (m_progressWindow == nullptr) {
        return;
    }
    CRequestResultArray shown;
    for (const RequestResult& line : lines) {
        if (!line.message.empty()) {
            shown.push_back(line);
        }
    }
    if (!shown.empty()) {
        m_progressWindow->ShowStatusLines(shown);
    }
}

void CQSTOperationEngine::SetSubRange(int low, int high) {
    m_links->SetSubRange(low, high);
}

int CQSTOperationEngine::GetProgressLow() const {
    return m_links->Range().Low();
}

int CQSTOperationEngine::GetProgressHigh() const {
    return m_links->Range().High();
}

int CQSTOperationEngine::GetLastProgress() const {
    return m_links->Range().Last();
}

void CQSTOperationEngine::SendProgressPosition(int position) {
    m_links->ShowProgressPosition(position);
}

void CQSTOperationEngine::BeginProgress() {
    m_links->BeginProgress();
}

void CQSTOperationEngine::EndProgress() {
    m_links->EndProgress();
}

void CQSTOperationEngine::ReportStatus(const std::string& first, const std::string& second,
                                       int kind) {
    m_core->ReportStatus(first, second, kind);
}

std::string CQSTOperationEngine::GetOperationName(int operationType) {
    return qst::GetOperationName(operationType);
}

void CQSTOperationEngine::SetTempFolder(const std::string& folder) {
    m_tempFolder.Recreate(folder);
    ApplyCompressionSettings(folder);
}

// ---- The cache cycle and cache updates --------------------------------------------------

int CQSTOperationEngine::LockAndReloadCache(std::string& message) {
    return m_core->LockAndReloadCache(message);
}

int CQSTOperationEngine::SaveAndCloseCacheFile(std::string& message) {
    return m_core->SaveAndCloseCache(message);
}

void CQSTOperationEngine::UpdateCachedFileItem(const CFileResultRecord& record) {
    qst::UpdateCachedFileItem(record, m_cache);
}

void CQSTOperationEngine::UpdateCachedFileItems(const CFileResultRecordArray& records) {
    qst::UpdateCachedFileItems(records, m_cache);
}

bool CQSTOperationEngine::UpdateCachedItemState(const std::string& itemPath, int checkOutCode,
                                                const platform::COleDateTime& date,
                                                const std::string& users, int version) {
    return m_core->UpdateCachedItemState(itemPath, checkOutCode, date, users, version);
}

void CQSTOperationEngine::SetCachedCheckOutFolder(const std::string& itemPath,
                                                  const std::string& folder) {
    qst::SetCachedCheckOutFolder(itemPath, folder, m_identity.computerName, m_cache);
}

std::string CQSTOperationEngine::GetLocalCheckOutFolder(const std::string& filePath) const {
    if (m_cache.HasItemByPath(filePath) == 0) {
        return {};
    }
    return LocalCheckOutFolder(m_cache.GetItemByPath(filePath), m_identity.computerName);
}

// ---- File operations --------------------------------------------------------------------

COperationResult CQSTOperationEngine::RunFileOperation(
    const std::function<COperationResult()>& unit, std::string& message) {
    const CEntryFrame frame(*this, Core());
    SendProgressPosition(0);
    BeginProgress();
    COperationResult result = unit();
    if (!m_links->Ended()) {
        EndProgress();
    }
    message = result.message;
    return result;
}

// ---- Batched file information -----------------------------------------------------------

int CQSTOperationEngine::GetFilesInfoInBatches(CServerFileInfoArray& records, EndOfLine endOfLine,
                                               bool& cancelled, std::string& message, int low,
                                               int high, bool extended) {
    return m_core->GetFilesInfoInBatches(records, endOfLine, cancelled, message, low, high,
                                         extended);
}

}  // namespace qst
