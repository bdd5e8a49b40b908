// The console client's commands that change the server's project tree rather than move
// file bodies: create, add a folder or files, delete, rename, share, branch and label.
// Each checks its names before the engine sees them, calls one engine operation and
// prints the outcome.
//
// Destroying the root project would take the whole database with it and cannot be
// undone, so Delete -permanent refuses "$/" before any request.

#include <cstdint>
#include <ostream>

#include "cli/CmdCommon.h"
#include "cli/CmdDrivers.h"
#include "cli/NameValidators.h"
#include "cli/TextHelpers.h"

namespace qst {
namespace {

constexpr char kTextRootCannotBeDestroyed[] =
    "The root project $/ cannot be destroyed: it holds the whole database.";

// Prints a name check's failure, with -verb too, and gives 0.
int RefuseName(CCmdLineParams& params, const std::string& message) {
    params.Out() << message << "\n";
    return 0;
}

}  // namespace

void CCmdDrivers::CmdCreateProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::createProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::size_t slash = v.project.rfind('/');
    const std::string parent =
        slash == std::string::npos ? std::string() : v.project.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? v.project : v.project.substr(slash + 1);
    std::string message;
    if (ValidateNewProjectName(name, message) == 0) {
        RefuseName(params, message);
        return;
    }
    params.Cancelled() = 0;
    const int status =
        m_engine.CreateProject(parent, TrimText(name), v.comment, params.ResultMessage());
    PrintOutcome(params, status, params.ResultMessage());
}

void CCmdDrivers::CmdDelete(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::deleteItem, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    params.Cancelled() = 0;
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    if (v.file.empty()) {
        const std::string project = ProjectWithoutSlash(v.project);
        if (v.permanent != 0 && project == "$/") {
            params.Out() << kTextRootCannotBeDestroyed << "\n";
            return;
        }
        COperationResultItem result;
        const int status =
            m_engine.DeleteProject(project, v.permanent != 0, cancelled, message, result);
        NoteCancel(params, cancelled);
        PrintOutcome(params, status, message, result);
        return;
    }
    const std::vector<std::string> names = SplitFileNames(v.file);
    if (CheckFileNames(params, names) == 0) {
        return;
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(JoinServerPath(v.project, name));
    }
    COperationResultItemArray results;
    const int status = m_engine.DeleteItems(paths, v.permanent != 0, cancelled, message, results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, message, results);
}

void CCmdDrivers::CmdShareProject(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::shareProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::size_t slash = v.shareTo.rfind('/');
    const std::string last = slash == std::string::npos ? v.shareTo : v.shareTo.substr(slash + 1);
    std::string message;
    if (ValidateNewProjectName(last, message) == 0) {
        RefuseName(params, message);
        return;
    }
    params.Cancelled() = 0;
    bool cancelled = false;
    const int status =
        m_engine.ShareProject(v.shareTo, ProjectWithoutSlash(v.project), v.branch != 0,
                              v.recursive != 0, v.comment, cancelled, params.ResultMessage());
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage());
}

void CCmdDrivers::CmdAddLabel(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::addLabel, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    // A label typed in quotes at the prompt keeps them through the line splitting.
    const std::string label = TrimText(v.label, "\"");
    if (label.empty()) {
        params.Out() << "The command requires parameter \"-label\"!\n";
        return;
    }
    const std::string item =
        v.file.empty() ? ProjectWithoutSlash(v.project) : JoinServerPath(v.project, v.file);
    params.Cancelled() = 0;
    bool cancelled = false;
    const int status =
        m_engine.LabelItems(item, label, v.comment, cancelled, params.ResultMessage());
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage());
}

void CCmdDrivers::CmdAddFolder(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::addFolder, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    params.Cancelled() = 0;
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.AddFolder(ProjectWithoutSlash(v.project), v.userWorkDir, v.comment,
                                          v.recursive != 0, 0, v.readOnly != 0,
                                          MapEolOption(v.endOfLine), MapFileTypeOption(v.fileType),
                                          cancelled, params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdAddFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::addFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    if (v.userWorkDir.empty()) {
        params.Out() << "The command requires parameter \"-workdir\"!\n";
        return;
    }
    params.Cancelled() = 0;
    std::vector<std::string> localPaths;
    std::vector<std::string> serverPaths;
    if (SplitFileList(params, localPaths, serverPaths) == 0) {
        return;
    }
    const std::vector<std::int32_t> typeCodes(localPaths.size(), MapFileTypeOption(v.fileType));
    bool cancelled = false;
    COperationResultItemArray results;
    const int status =
        m_engine.AddFiles(localPaths, serverPaths, typeCodes, v.readOnly != 0, 0,
                          MapEolOption(v.endOfLine), MapDeletedCopyOption(v.deletedCopyHandling),
                          v.comment, cancelled, params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdRename(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::rename, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::string message;
    int status = 0;
    if (!v.file.empty()) {
        if (ValidateFileName(v.newName, message) == 0) {
            RefuseName(params, message);
            return;
        }
        status = m_engine.RenameFile(ProjectWithoutSlash(v.project), TrimText(v.file), v.newName,
                                     params.ResultMessage());
    } else {
        if (ValidateNewProjectName(v.newName, message) == 0) {
            RefuseName(params, message);
            return;
        }
        const std::string project = ProjectWithoutSlash(v.project);
        const std::size_t slash = project.rfind('/');
        const std::string oldName = project.substr(slash + 1);
        if (oldName.empty()) {
            // "$/" has no name to change.
            ValidateNewProjectName(oldName, message);
            RefuseName(params, message);
            return;
        }
        status = m_engine.RenameProject(ProjectWithoutSlash(project.substr(0, slash + 1)), oldName,
                                        v.newName, params.ResultMessage());
    }
    PrintOutcome(params, status, params.ResultMessage());
}

void CCmdDrivers::CmdShareFile(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::shareFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::vector<std::string> names = SplitFileNames(v.file);
    if (CheckFileNames(params, names) == 0) {
        return;
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(JoinServerPath(v.project, name));
    }
    params.Cancelled() = 0;
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.ShareFile(v.shareTo, paths, v.branch != 0, v.comment, cancelled,
                                          params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdBranchFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::branchFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    params.Cancelled() = 0;
    bool cancelled = false;
    const int status = m_engine.BranchItem(JoinServerPath(v.project, TrimText(v.file)), v.comment,
                                           cancelled, params.ResultMessage());
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage());
}

}  // namespace qst
