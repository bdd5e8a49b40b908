#include "explorer/dialogs/rules/ItemOperations.h"

#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "explorer/dialogs/rules/ItemDialogs.h"

namespace qst {

namespace {

int RunOne(IItemOperationHost& host, const ItemCall& call) {
    return host.RunWhileLocked([&] {
        bool cancelled = false;
        return host.Call(call, cancelled);
    });
}

}  // namespace

bool RenameOnOk(const RenameInput& input, IItemOperationHost& host) {
    const std::string& name = input.name;
    if (input.listMode) {
        const std::string path = ChildServerPath(input.project, name);
        if (IsServerPathTooLong(path)) {
            host.ShowFailureLine(RenameTooLongText(path));
            return false;
        }
        std::string message;
        if (!CheckNewFileName(name, message)) {
            host.RefuseName(message);
            return false;
        }
        ItemCall call;
        call.kind = input.itemIsProject ? ItemCallKind::renameProject : ItemCallKind::renameItem;
        call.path = input.project;
        call.name = input.oldName;
        call.newName = name;
        const int status = RunOne(host, call);
        if (status == 0 && input.itemIsProject) {
            host.RebuildProjectItem(input.project);
        }
        host.RefillFileList();
        return true;
    }
    const std::string path = ChildServerPath(input.parent, name);
    if (IsServerPathTooLong(path)) {
        host.ShowFailureLine(RenameTooLongText(path));
        return false;
    }
    std::string message;
    if (!CClientUiTools::IsValidProjectName(name, message)) {
        host.RefuseName(message);
        return false;
    }
    ItemCall call;
    call.kind = ItemCallKind::renameProject;
    call.path = input.parent;
    call.name = input.ownName;
    call.newName = name;
    if (RunOne(host, call) == 0) {
        // The views follow the project to its new name.
        host.SetCurrentProject(path);
        host.RebuildProjectItem(input.parent);
        host.FillTreeAt(path, true);
        host.RefillFileList();
    }
    return true;
}

DeleteOutcome DeleteOnOk(const DeleteInput& input, IItemOperationHost& host) {
    DeleteOutcome outcome;
    if (!host.Confirm(input.destroy ? kDestroyQuestion : kDeleteQuestion)) {
        return outcome;
    }
    const std::string& text = input.text;
    ItemCall call;
    call.destroy = input.destroy;
    if (input.names.empty()) {
        if (!IsDeletableProjectText(text)) {
            return outcome;
        }
        // The views leave the project before it goes, when they are in it.
        const std::string parent = GetParentProjectPath(text);
        if (IsProjectAtOrBelow(host.CurrentProject(), text)) {
            host.SetCurrentProject(parent);
            host.FillTreeAt(parent, true);
        }
        outcome.deleted = {text};
        call.kind = ItemCallKind::deleteProjects;
        call.paths = outcome.deleted;
        if (RunOne(host, call) == 0) {
            host.RebuildProjectItem(parent);
            host.RefillFileList();
        }
        outcome.close = true;
        return outcome;
    }
    const std::string base = input.project.empty() ? host.CurrentProject() : input.project;
    outcome.deleted = ParseDeleteItemText(text, base);
    call.paths = outcome.deleted;
    if (input.itemsAreProjects) {
        call.kind = ItemCallKind::deleteProjects;
    } else {
        call.kind = ItemCallKind::deleteItems;
        call.removeLocal = host.RemoveLocalAfterDelete();
    }
    const int status = RunOne(host, call);
    if (input.itemsAreProjects && status == 0) {
        // The root's item is "$/", whichever way the base was written.
        host.RebuildProjectItem(base == "$" ? "$/" : base);
    }
    if (!input.itemsAreProjects || status == 0) {
        host.RefillFileList();
    }
    outcome.close = true;
    return outcome;
}

bool LabelOnOk(const LabelInput& input, IItemOperationHost& host) {
    // The label goes as typed; the server has the last word on label names.
    if (input.label.empty()) {
        return false;
    }
    const std::string project = host.CurrentProject();
    ItemCall call;
    call.label = input.label;
    call.comment = input.comment;
    if (input.names.empty()) {
        call.kind = ItemCallKind::labelItem;
        call.path = project;
    } else {
        for (const std::string& name : input.names) {
            call.paths.push_back(ChildServerPath(project, name));
        }
        if (input.itemsAreProjects) {
            call.kind = ItemCallKind::labelItem;
            call.path = call.paths.front();
            call.paths.clear();
        } else {
            call.kind = ItemCallKind::labelItems;
        }
    }
    if (RunOne(host, call) == 0 && !input.names.empty()) {
        host.RefillFileList();
    }
    return true;
}

void BranchOnOk(const BranchInput& input, IItemOperationHost& host) {
    bool allBranched = false;
    host.RunWhileLocked([&] {
        allBranched = BranchInOrder(input.paths, [&](const std::string& path, bool& cancelled) {
            ItemCall call;
            call.kind = ItemCallKind::branchItem;
            call.path = path;
            call.comment = input.comment;
            return host.Call(call, cancelled);
        });
        return allBranched ? 0 : 1;
    });
    if (allBranched) {
        ItemCall refresh;
        refresh.path = input.project;
        RunOne(host, refresh);
        host.RefillFileList();
    }
}

void MoveOnOk(const MoveInput& input, IItemOperationHost& host) {
    const std::string current = host.CurrentProject();
    const std::string& destination = input.destination;
    if (!input.items.empty()) {
        host.RunWhileLocked([&] {
            for (const std::string& item : input.items) {
                ItemCall call;
                call.kind = input.projectMode ? ItemCallKind::moveProject : ItemCallKind::moveFile;
                call.path = item;
                call.destination = destination;
                bool cancelled = false;
                // A failed move leaves the others to go, unless the user cancelled.
                if (host.Call(call, cancelled) != 0 && cancelled) {
                    break;
                }
            }
            return 0;
        });
        if (input.projectMode) {
            host.RebuildProjectItem(current);
            host.RebuildProjectItem(destination);
            host.SetCurrentProject(destination);
            host.FillTreeAt(destination, true);
        }
        host.ForgetProjectTreeLoaded(destination);
        ItemCall refresh;
        refresh.path = current;
        RunOne(host, refresh);
        host.RefillFileList();
        return;
    }
    ItemCall call;
    call.kind = ItemCallKind::moveProject;
    call.path = current;
    call.destination = destination;
    if (RunOne(host, call) == 0) {
        host.RebuildProjectItem(GetParentProjectPath(current));
        host.RebuildProjectItem(destination);
        host.SetCurrentProject(destination);
        host.FillTreeAt(destination, true);
        host.RefillFileList();
    }
}

}  // namespace qst
