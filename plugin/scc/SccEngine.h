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

    // The engine's questions, answered by the provider's dialogs. Cancel answers choice 0
    // and leaves applyToAll as it was.
    void AskCheckinOrUndoUnchangedFile(IOperationProgressView* parent, int& choice, int& applyToAll,
                                       const std::string& question) override;
    void AskUndoCheckoutChangedFile(IOperationProgressView* parent, int& choice, int& applyToAll,
                                    const std::string& question) override;
    void AskRecoverOrPurgeDeletedCopy(IOperationProgressView* parent, int& choice, int& applyToAll,
                                      const std::string& question) override;
    void AskLeaveOrReplaceWriteableFile(IOperationProgressView* parent, int& choice,
                                        int& applyToAll, bool allowMerge,
                                        const std::string& question) override;
    void AskContinueCheckedOutFile(IOperationProgressView* parent, int& choice, int& applyToAll,
                                   const std::string& question) override;

protected:
    std::unique_ptr<IOperationProgressView> CreateProgressView(HostWindow parent) override;

private:
    std::atomic<LPTEXTOUTPROC> m_textOut{nullptr};
};

}  // namespace qst
