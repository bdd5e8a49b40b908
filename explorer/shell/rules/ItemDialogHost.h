#pragma once

// The item dialogs' host over the explorer's views and engine.

#include <functional>
#include <string>

#include "explorer/dialogs/rules/ItemOperations.h"

namespace qst {

class IViewHost;

// Each ItemCall made with the engine's entry of its kind.
class CItemDialogHost final : public IItemDialogHost {
public:
    explicit CItemDialogHost(IViewHost& host) : m_host(host) {}

    CProjectTreeCache& Cache() override;
    int Run(const std::function<int()>& work) override;
    int Call(const ItemCall& call, ItemCallResult& result) override;
    void Cancel() override;
    bool RemoveLocalAfterDelete() override;
    void ShowFailureLine(const std::string& text) override;
    void RebuildProjectItem(const std::string& path) override;
    void FillTreeAt(const std::string& path, bool includeTarget) override;
    void RefillFileList() override;
    void ShowWorkingFolder(const std::string& folder) override;

private:
    IViewHost& m_host;
};

}  // namespace qst
