// The main frame's commands that open the item dialogs (explorer/dialogs/ItemDialogs.h). What
// each command opens with is RunItemCommand's (rules/ItemCommands.h); the dialog runs the
// operation and brings the views up to date. Set Working Folder also answers the
// working-folder question of the operation commands.

#include "explorer/shell/ItemDialogCommands.h"

#include <memory>

#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/PropertyDialogs.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/shell/rules/ItemCommands.h"

namespace qst {
namespace {

class CFrameItemDialogs final : public IItemCommandDialogs {
public:
    CFrameItemDialogs(wxWindow& parent, IExplorerHost& host) : m_parent(parent), m_host(host) {}

    // IItemCommandDialogs
    void AddFiles(const std::string& project) override {
        CDialogAddFile(&m_parent, m_host, project).ShowModal();
    }
    std::optional<std::string> CreateProject() override {
        CDialogCreateProject dialog(&m_parent, m_host, {});
        if (dialog.ShowModal() != wxID_OK) {
            return std::nullopt;
        }
        return dialog.CreatedPath();
    }
    void Rename(bool listMode, const std::string& oldName, bool itemIsProject) override {
        CDialogRename(&m_parent, m_host, listMode, oldName, itemIsProject).ShowModal();
    }
    void Delete(const std::vector<std::string>& names, bool projects) override {
        CDialogDelete(&m_parent, m_host, names, projects).ShowModal();
    }
    void Label(const std::vector<std::string>& names, bool projects) override {
        CDialogLabel(&m_parent, m_host, names, projects).ShowModal();
    }
    void Branch(const std::vector<std::string>& paths, const std::string& project) override {
        CDialogBranch dialog(&m_parent, m_host);
        dialog.SetItems(paths, project);
        dialog.ShowModal();
    }
    void Move(const std::vector<std::string>& paths, bool projects) override {
        CDialogMove(&m_parent, m_host, paths, projects).ShowModal();
    }
    void FileProperties(const FilePropertiesData& data, const std::string& project) override {
        CDialogFileProperties(&m_parent, data, project).ShowModal();
    }
    void ProjectProperties(const ProjectPropertiesData& data) override {
        CDialogProjectProperties(&m_parent, m_host, data).ShowModal();
    }
    void Share(const std::string& project) override {
        CDialogShare(&m_parent, m_host, project).ShowModal();
    }
    bool SetWorkingFolder(const std::string& project) override {
        CDialogSetWorkingFolder dialog(&m_parent, m_host);
        dialog.SetProjectPath(project);
        return dialog.ShowModal() == wxID_OK;
    }

private:
    wxWindow& m_parent;
    IExplorerHost& m_host;
};

}  // namespace

std::unique_ptr<IItemCommandDialogs> MakeItemCommandDialogs(wxWindow& parent,
                                                            IExplorerHost& host) {
    return std::make_unique<CFrameItemDialogs>(parent, host);
}

}  // namespace qst
