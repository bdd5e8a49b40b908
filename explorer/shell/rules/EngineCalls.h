#pragma once

// The explorer's engine calls run with the one engine every client runs (CQSTEngine), through
// the explorer's binding of it (CQSTOperationEngine: its progress window, its questions, and
// the few windows it shows around an entry). Each record goes to the entry of its kind, and
// an operation entry's outcome becomes the call's status, text and cancel; the share of files
// alone adds a rule of the explorer's: a file that could not be shared fails the call. The
// windows' rules get the calls inside the steps the explorer runs as one operation on its
// worker (the controller's Run).

#include "explorer/dialogs/rules/ExplorerCalls.h"

namespace qst {

class CQSTOperationEngine;

class CEngineCalls final : public IEngineCalls {
public:
    explicit CEngineCalls(CQSTOperationEngine& engine) : m_engine(engine) {}

    using IEngineCalls::Call;
#define QST_DECLARE_ENGINE_CALL(Kind) \
    [[nodiscard]] int Call(const Kind& call, CallReply<Kind>& out) override;
    QST_ENGINE_CALLS(QST_DECLARE_ENGINE_CALL)
#undef QST_DECLARE_ENGINE_CALL

private:
    CQSTOperationEngine& m_engine;
};

}  // namespace qst
