// The explorer engine's object: its progress window and question dialogs as the engine's
// front end, and the cache updates its windows and workers use.

#include "explorer/engine/OperationEngine.h"

#include <cstdint>
#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/EnginePolicy.h"
#include "client/engine/OperationTypes.h"
#include "explorer/engine/ExplorerTools.h"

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
    // The window's bar starts from empty with each operation.
    void BeginProgress() override {
        if (IOperationSink* window = m_engine.m_progressWindow) {
            window->ShowProgressPosition(0);
            window->BeginProgress();
        }
    }
    void EndProgress() override {
        if (IOperationSink* window = m_engine.m_progressWindow) {
            window->EndProgress();
        }
    }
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
};

CQSTOperationEngine::CQSTOperationEngine(IQuestionDialogs* questions)
    : CQSTEngine("0918KX"), m_questions(questions), m_links(std::make_unique<CLinks>(*this)) {
    BindFront(ExplorerEnginePolicy(), *m_links, *m_links);
    SetMergeToolSetting([] {
        const CExplorerTool tool = LoadExplorerTool();
        return CMergeToolSetting{.program = tool.program, .arguments = tool.mergeArguments};
    });
}

CQSTOperationEngine::~CQSTOperationEngine() = default;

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

void CQSTOperationEngine::SendProgressPosition(int position) {
    m_links->ShowProgressPosition(position);
}

void CQSTOperationEngine::BeginProgress() {
    if (m_progressWindow != nullptr) {
        m_progressWindow->BeginProgress();
    }
}

void CQSTOperationEngine::EndProgress() {
    m_links->EndProgress();
}

std::string CQSTOperationEngine::GetOperationName(int operationType) {
    return qst::GetOperationName(operationType);
}

// ---- Cache updates --------------------------------------------------

void CQSTOperationEngine::UpdateCachedFileItem(const CFileResultRecord& record) {
    qst::UpdateCachedFileItem(record, GetProjectTreeCache());
}

void CQSTOperationEngine::UpdateCachedFileItems(const CFileResultRecordArray& records) {
    qst::UpdateCachedFileItems(records, GetProjectTreeCache());
}

bool CQSTOperationEngine::UpdateCachedItemState(const std::string& itemPath, int checkOutCode,
                                                const platform::COleDateTime& date,
                                                const std::string& users, int version) {
    return Core().UpdateCachedItemState(itemPath, checkOutCode, date, users, version);
}

void CQSTOperationEngine::SetCachedCheckOutFolder(const std::string& itemPath,
                                                  const std::string& folder) {
    qst::SetCachedCheckOutFolder(itemPath, folder, Core().Identity().computerName,
                                 GetProjectTreeCache());
}

}  // namespace qst
