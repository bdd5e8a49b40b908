// The main frame's commands that open the item dialogs (explorer/dialogs/ItemDialogs.h). What
// each command opens with is RunItemCommand's (rules/ItemCommands.h); the dialog runs the
// operation and brings the views up to date. Set Working Folder also answers the
// working-folder question of the operation commands.

#include "explorer/shell/ItemDialogCommands.h"

#include <memory>
#include <optional>
#include <variant>

#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/PropertyDialogs.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/shell/rules/ItemCommands.h"

namespace qst {
namespace {

// Turns a dialog request, a variant, into one modal dialog over the parent window. Open picks the
// Show overload for the alternative the request holds, and that overload builds the dialog on the
// stack, so it is gone before the answer returns. Only Create Project and Set Working Folder put
// something in their answer; the other dialogs' results are dropped. Parent, host and views are
// kept as references and must outlive this object.
class CFrameItemDialogs final : public IItemCommandDialogs {
public:
    CFrameItemDialogs(wxWindow& parent, IExplorerHost& host, IFrameForFlows& views)
        : m_parent(parent), m_host(host), m_views(views) {}

    ItemDialogAnswer Open(const ItemDialogRequest& request) override {
        // Overload resolution happens at compile time for every alternative, so a new request type
        // without a matching Show does not build.
        return std::visit([this](const auto& dialog) { return Show(dialog); }, request);
    }

private:
    ItemDialogAnswer Show(const AddFilesDialog& request) {
        CDialogAddFile(&m_parent, m_host, m_views, request.project).ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const CreateProjectDialog&) {
        CDialogCreateProject dialog(&m_parent, m_host, m_views, {});
        // Any result but OK gives the empty answer, so a path is reported only after the dialog
        // ended with OK.
        if (dialog.ShowModal() != wxID_OK) {
            return {};
        }
        return {dialog.CreatedPath()};
    }
    ItemDialogAnswer Show(const RenameDialog& request) {
        CDialogRename(&m_parent, m_host, m_views, request.listMode, request.oldName,
                      request.itemIsProject)
            .ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const DeleteDialog& request) {
        CDialogDelete(&m_parent, m_host, m_views, request.names, request.projects).ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const LabelDialog& request) {
        CDialogLabel(&m_parent, m_host, m_views, request.names, request.projects).ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const BranchDialog& request) {
        CDialogBranch dialog(&m_parent, m_host, m_views);
        // The items must be set before ShowModal, which blocks until the dialog closes.
        dialog.SetItems(request.paths, request.project);
        dialog.ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const MoveDialog& request) {
        CDialogMove(&m_parent, m_host, m_views, request.paths, request.projects).ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const FilePropertiesDialog& request) {
        // Unlike the other dialogs, this one gets neither host nor views, only the data and
        // project in the request.
        CDialogFileProperties(&m_parent, request.data, request.project).ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const ProjectPropertiesDialog& request) {
        CDialogProjectProperties(&m_parent, m_host, m_views, request.data).ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const ShareDialog& request) {
        CDialogShare(&m_parent, m_host, m_views, request.project).ShowModal();
        return {};
    }
    ItemDialogAnswer Show(const SetWorkingFolderDialog& request) {
        CDialogSetWorkingFolder dialog(&m_parent, m_host, m_views);
        dialog.SetProjectPath(request.project);
        // No path here, only the flag: true for OK, false for Cancel or any other way of closing.
        return {std::nullopt, dialog.ShowModal() == wxID_OK};
    }

    wxWindow& m_parent;
    IExplorerHost& m_host;
    IFrameForFlows& m_views;
};

}  // namespace

std::unique_ptr<IItemCommandDialogs> MakeItemCommandDialogs(wxWindow& parent, IExplorerHost& host,
                                                            IFrameForFlows& views) {
    return std::make_unique<CFrameItemDialogs>(parent, host, views);
}

}  // namespace qst
