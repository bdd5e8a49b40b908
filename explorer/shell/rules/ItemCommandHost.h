#pragma once

// The item commands' host over the explorer's controller: the selection with the file list's
// sub-projects, the cached file facts, the property reads and the views after a create.

#include "explorer/dialogs/rules/PropertyDialogs.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/ItemCommands.h"

namespace qst {

class CExplorerController;

class CControllerItemCommandHost final : public IItemCommandHost {
public:
    explicit CControllerItemCommandHost(CExplorerController& controller)
        : m_controller(controller) {}

    ItemCommandSelection Selection() override;
    std::vector<SelectedFileFacts> FileFactsOf(const std::vector<std::string>& names) override;
    bool LoadFileProperties(const std::string& path, FilePropertiesData& data) override;
    bool LoadProjectProperties(const std::string& path, ProjectPropertiesData& data) override;
    void ProjectCreated(const std::string& path) override;

private:
    CExplorerController& m_controller;
};

}  // namespace qst
