#pragma once

// The explorer's engine calls run with its engine: each record with the entry of its kind.

#include "explorer/dialogs/rules/ExplorerCalls.h"

namespace qst {

class CQSTOperationEngine;

class CEngineCalls final : public IEngineCalls {
public:
    explicit CEngineCalls(CQSTOperationEngine& engine) : m_engine(engine) {}

    using IEngineCalls::Call;
    [[nodiscard]] int Call(const EngineCall& call, EngineOutput& output) override;

private:
    CQSTOperationEngine& m_engine;
};

}  // namespace qst
