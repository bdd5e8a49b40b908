/*
 * Gives the item commands their view of the controller. Facts and properties are passed straight
 * through, the selection is reshaped into files and sub-projects, and a newly created project
 * leads to a refresh of the views.
 */
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/ItemCommandHost.h"

namespace qst {

ItemCommandSelection CControllerItemCommandHost::Selection() {
    const CommandSelection selection = m_controller.Selection();
    ItemCommandSelection items;
    items.project = selection.project;
    items.listMode = selection.listMode;
    // Outside list mode both lists stay empty, and the project alone tells the command what it
    // acts on.
    if (items.listMode) {
        items.files = selection.names;
        items.projects = m_controller.SelectedListProjects();
    }
    return items;
}

std::vector<SelectedFileFacts> CControllerItemCommandHost::FileFactsOf(
    const std::vector<std::string>& names) {
    return m_controller.FileFactsOf(names);
}

bool CControllerItemCommandHost::LoadFileProperties(const std::string& path,
                                                    FilePropertiesData& data) {
    return m_controller.LoadFileProperties(path, data);
}

bool CControllerItemCommandHost::LoadProjectProperties(const std::string& path,
                                                       ProjectPropertiesData& data) {
    return m_controller.LoadProjectProperties(path, data);
}

void CControllerItemCommandHost::ProjectCreated(const std::string& path) {
    RefreshViewsAfterCreate(path, m_controller);
}

}  // namespace qst
