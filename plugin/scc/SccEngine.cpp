#include "plugin/scc/SccEngine.h"

#include "client/engine/OperationTypes.h"
#include "platform/DisplayText.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

CPromptReply Ask(SccQuestion question, IOperationProgressView* parent, const std::string& text) {
    try {
        return SccUi().AskQuestion(question, text, parent);
    } catch (...) {
        // A dialog that cannot be shown counts as Cancel.
        return {};
    }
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

CPromptReply CQSTSccEngine::AskCheckInOrUndoUnchangedFile(const std::string& question) {
    return Ask(SccQuestion::unchangedFile, GetCurrentView(), question);
}

CPromptReply CQSTSccEngine::AskUndoCheckOutChangedFile(const std::string& question) {
    return Ask(SccQuestion::changedFile, GetCurrentView(), question);
}

CPromptReply CQSTSccEngine::AskRecoverOrPurgeDeletedCopy(const std::string& question) {
    return Ask(SccQuestion::deletedCopy, GetCurrentView(), question);
}

CPromptReply CQSTSccEngine::AskLeaveOrReplaceWritableFile(bool allowMerge,
                                                          const std::string& question) {
    return Ask(allowMerge ? SccQuestion::writableFileMerge : SccQuestion::writableFile,
               GetCurrentView(), question);
}

// One dialog for every operation that asks it.
CPromptReply CQSTSccEngine::AskContinueCheckedOutFile(ContinueQuestion /*kind*/,
                                                      const std::string& question) {
    return Ask(SccQuestion::checkedOutFile, GetCurrentView(), question);
}

std::unique_ptr<IOperationProgressView> CQSTSccEngine::CreateProgressView(HostWindow parent) {
    return SccUi().CreateProgressView(*this, parent);
}

}  // namespace qst
