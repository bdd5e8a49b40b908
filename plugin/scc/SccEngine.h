#pragma once

// The provider's operation engine: the progress runner with the provider's answers to the
// engine's questions and with every status text handed to the IDE's text-output function.
// One instance lives in the provider state; every export runs its operations on it.

#include <atomic>
#include <memory>
#include <string>

#include "plugin/common/OperationProgressRunner.h"
#include "plugin/scc/SccApi.h"

namespace qst {

class CQSTSccEngine : public COperationProgressRunner {
public:
    CQSTSccEngine();
    ~CQSTSccEngine() override;

    // Stores the IDE's text-output function (null: texts go nowhere) and returns it.
    LPTEXTOUTPROC SetTextOutCallback(LPTEXTOUTPROC callback);
    LPTEXTOUTPROC GetTextOutCallback() const { return m_textOut.load(); }

    // Hands the text to the IDE with message type SCC_MSG_INFO; what the IDE's function
    // throws is dropped.
    void OutputText(const std::string& text) override;

    // The engine's questions, answered by the provider's dialogs over the running
    // operation's view; a dialog closed or one that cannot be shown is a cancel.
    CPromptReply AskLeaveOrReplaceWritableFile(bool allowMerge,
                                               const std::string& question) override;
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) override;
    CPromptReply AskUndoCheckOutChangedFile(const std::string& question) override;
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string& question) override;
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion kind,
                                           const std::string& question) override;

protected:
    std::unique_ptr<IOperationProgressView> CreateProgressView(HostWindow parent) override;

private:
    std::atomic<LPTEXTOUTPROC> m_textOut{nullptr};
};

}  // namespace qst
