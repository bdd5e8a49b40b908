#pragma once

// The explorer's engine calls run with its engine: each record with the entry of its kind,
// where the call is made. The windows' rules get them inside the steps the explorer runs as
// one operation on its worker (the controller's Run).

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
