#pragma once

// The explorer's engine calls run with its engine: each record with the entry of its kind.

#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerCalls.h"

namespace qst {

class CQSTOperationEngine;

class CEngineCalls final : public IEngineCalls {
public:
    explicit CEngineCalls(CQSTOperationEngine& engine) : m_engine(engine) {}

    [[nodiscard]] int Call(const ItemCall& call, ItemCallResult& result) override;
    [[nodiscard]] int Call(const EverydayCall& call, std::string& message) override;
    [[nodiscard]] int Call(const DifferenceCall& call, DifferenceResult& result) override;

private:
    // The cacheProjectChain call: the projects that got a sub-project in parents.
    void CacheProjectChain(const std::string& path, std::vector<std::string>& parents);

    CQSTOperationEngine& m_engine;
};

}  // namespace qst
