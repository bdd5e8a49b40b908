#include "plugin/scc/SccEngine.h"

#include "client/engine/OperationTypes.h"
#include "platform/DisplayText.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

void Ask(SccQuestion question, IOperationProgressView* parent, int& choice, int& applyToAll,
         const std::string& text) {
    int answer = kAnswerCancel;
    int all = applyToAll;
    bool answered = false;
    try {
        answered = SccUi().AskQuestion(question, text, answer, all, parent);
    } catch (...) {
        // A dialog that cannot be shown counts as Cancel.
        answered = false;
    }
    if (!answered) {
        choice = kAnswerCancel;
        return;
    }
    choice = answer;
    applyToAll = all;
}

}  // namespace

CQSTSccEngine::CQSTSccEngine() {
    // The provider waits for its requests plainly; its own views keep the host alive.
    SetWakeOnMessages(false);
}

CQSTSccEngine::~CQSTSccEngine() = default;

LPTEXTOUTPROC CQSTSccEngine::SetTextOutCallback(LPTEXTOUTPROC callback) {
    m_textOut.store(callback);
    return callback;
}

void CQSTSccEngine::OutputText(const std::string& text) {
    // The IDE shows each text as one line; a line break that ends a message (a socket
    // error's text has one) would show as an empty line after it. A name of the server's
    // that is not UTF-8 reaches the IDE readable, never as raw bytes.
    const std::string line = platform::DisplayText(WithoutLineEnd(text));
    SccUi().NoteOutput(line);
    const LPTEXTOUTPROC callback = m_textOut.load();
    if (callback == nullptr) {
        return;
    }
    try {
        callback(line.c_str(), SCC_MSG_INFO);
    } catch (...) {
        // The IDE's trouble with a text must not stop the operation.
    }
}

void CQSTSccEngine::AskCheckinOrUndoUnchangedFile(IOperationProgressView* parent, int& choice,
                                                  int& applyToAll, const std::string& question) {
    Ask(SccQuestion::unchangedFile, parent, choice, applyToAll, question);
}

void CQSTSccEngine::AskUndoCheckoutChangedFile(IOperationProgressView* parent, int& choice,
                                               int& applyToAll, const std::string& question) {
    Ask(SccQuestion::changedFile, parent, choice, applyToAll, question);
}

void CQSTSccEngine::AskRecoverOrPurgeDeletedCopy(IOperationProgressView* parent, int& choice,
                                                 int& applyToAll, const std::string& question) {
    Ask(SccQuestion::deletedCopy, parent, choice, applyToAll, question);
}

void CQSTSccEngine::AskLeaveOrReplaceWriteableFile(IOperationProgressView* parent, int& choice,
                                                   int& applyToAll, bool allowMerge,
                                                   const std::string& question) {
    Ask(allowMerge ? SccQuestion::writableFileMerge : SccQuestion::writableFile, parent, choice,
        applyToAll, question);
}

void CQSTSccEngine::AskContinueCheckedOutFile(IOperationProgressView* parent, int& choice,
                                              int& applyToAll, const std::string& question) {
    Ask(SccQuestion::checkedOutFile, parent, choice, applyToAll, question);
}

std::unique_ptr<IOperationProgressView> CQSTSccEngine::CreateProgressView(HostWindow parent) {
    return SccUi().CreateProgressView(*this, parent);
}

}  // namespace qst
