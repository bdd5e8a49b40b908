// The console client's commands that change the server's project tree rather than move
// file bodies: create, add a folder or files, delete, rename, share, branch and label.
// Each checks its names before the engine sees them, calls one engine operation and
// prints the outcome.
//
// Destroying the root project would take the whole database with it and cannot be
// undone, so Delete -permanent refuses "$/" before any request.

#include <cstdint>
#include <ostream>
#include <utility>

#include "cli/CmdCommon.h"
#include "cli/CmdDrivers.h"
#include "cli/NameValidators.h"
#include "cli/TextHelpers.h"
#include "client/foundation/ProjectPaths.h"

namespace qst {
namespace {

// Every handler here passes a series of gates: the opening call that checks or connects, then the
// tests of names and required values, and a gate that fails ends the command before the engine is
// asked for anything. CmdCreateProject and CmdRename call the engine directly, store its message
// in params and print from there. The others hand RunOperation a lambda together with an
// OutcomeFiles value. Those lambdas capture locals and the parameter values by reference, so they
// must have run before the handler returns.
constexpr char kTextRootCannotBeDestroyed[] =
    "The root project $/ cannot be destroyed: it holds the whole database.";

// Prints a name check's failure, with -verb too, and gives 0.
int RefuseName(CCmdLineParams& params, const std::string& message) {
    params.Out() << message << "\n";
    // The fixed 0 lets CheckNewProjectName pass this call straight on as its own failure result;
    // CmdRename ignores it and returns by itself.
    return 0;
}

// The piece of a project path after its last "/", all of it when it has none.
std::string LastPiece(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "$/Lib/Core" gives "Core". A path ending in "/" gives an empty string, since substr may
    // start exactly at the end, and callers leave that empty name to the name check.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Checks a new project's name; 0 after printing why it is refused, else 1.
int CheckNewProjectName(CCmdLineParams& params, const std::string& name) {
    std::string message;
    return ValidateNewProjectName(name, message) == 0 ? RefuseName(params, message) : 1;
}

}  // namespace

void CCmdDrivers::CmdCreateProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::createProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string name = LastPiece(v.project);
    // The parent keeps its trailing slash: "$/Lib/Core" has 10 characters and "Core" 4, so the
    // first 6, "$/Lib/", remain. The length must come from the untrimmed name. With "Core " typed,
    // a trimmed length would cut one character too late and leave "$/Lib/C".
    const std::string parent = v.project.substr(0, v.project.size() - name.size());
    if (CheckNewProjectName(params, name) == 0) {
        return;
    }
    params.Cancelled() = 0;
    COperationResult outcome =
        m_engine.CreateProject({.parentProject = parent, .name = TrimText(name)}, v.comment);
    // The message is moved out of outcome, so PrintOutcome has to read it from params and not from
    // outcome.message.
    params.ResultMessage() = std::move(outcome.message);
    PrintOutcome(params, outcome.status, params.ResultMessage());
}

void CCmdDrivers::CmdDelete(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::deleteItem, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    // Without -file the project itself is the target; with it, just the named files are, and the
    // project serves to locate them.
    if (v.file.empty()) {
        const std::string project = ProjectWithoutSlash(v.project);
        // The test looks at the same string that goes into the request, so what is compared is
        // what would be deleted. It applies to permanent deletion alone: a plain delete of "$/"
        // still goes to the engine, which answers for it.
        if (v.permanent != 0 && project == "$/") {
            params.Out() << kTextRootCannotBeDestroyed << "\n";
            return;
        }
        RunOperation(params, OutcomeFiles::one, [&] {
            return m_engine.DeleteProject(
                {.projectPath = project, .destroyPermanently = v.permanent != 0});
        });
        return;
    }
    std::vector<std::string> paths;
    if (FilePaths(params, paths) == 0) {
        return;
    }
    RunOperation(params, OutcomeFiles::all, [&] {
        return m_engine.DeleteItems({.serverPaths = paths, .destroyPermanently = v.permanent != 0});
    });
}

void CCmdDrivers::CmdShareProject(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::shareProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    // Just the last piece of the target is checked as a project name, "Core" for "$/Lib/Core",
    // while the whole target path is sent. The shared project's own name is not checked here.
    if (CheckNewProjectName(params, LastPiece(v.shareTo)) == 0) {
        return;
    }
    RunOperation(params, OutcomeFiles::none, [&] {
        return m_engine.ShareProject({.projectToShare = ProjectWithoutSlash(v.project),
                                      .targetProject = v.shareTo,
                                      .branchAfterShare = v.branch != 0,
                                      .recursive = v.recursive != 0,
                                      .comment = v.comment});
    });
}

void CCmdDrivers::CmdAddLabel(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::addLabel, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    // A label typed in quotes at the prompt keeps them through the line splitting.
    const std::string label = TrimText(v.label, "\"");
    // This test has to follow the trimming: a label typed as two quotes with nothing between them
    // is not empty before it, but is afterwards.
    if (label.empty()) {
        params.Out() << "The command requires parameter \"-label\"!\n";
        return;
    }
    std::string name;
    // With no -file the conversion is skipped, name stays empty and the label goes on the project.
    // With a file, name must be filled before the item path below is joined.
    if (!v.file.empty() && ServerNameOf(params, v.file, name) == 0) {
        return;
    }
    const std::string item =
        v.file.empty() ? ProjectWithoutSlash(v.project) : JoinServerPath(v.project, name);
    RunOperation(params, OutcomeFiles::none, [&] {
        return m_engine.Label({.itemPath = item, .label = label, .comment = v.comment});
    });
}

void CCmdDrivers::CmdAddFolder(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::addFolder, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    RunOperation(params, OutcomeFiles::all, [&] {
        // The answer for a deleted copy is fixed to ask in this command, while CmdAddFile takes it
        // from the parameters.
        return m_engine.AddFolder({.parentProject = ProjectWithoutSlash(v.project),
                                   .localFolder = v.userWorkDir,
                                   .recursive = v.recursive != 0,
                                   .makeReadOnly = v.readOnly != 0,
                                   .keptVersions = KeptVersions::every,
                                   .endOfLine = MapEolOption(v.endOfLine),
                                   .fileType = MapFileTypeOption(v.fileType),
                                   .deletedCopy = Answer::ask,
                                   .comment = v.comment});
    });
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
    // The request carries one type per local path, so this list is sized after SplitFileList has
    // filled localPaths. A single -filetype choice covers them all: three paths give three equal
    // entries.
    const std::vector<AddedFileType> fileTypes(localPaths.size(), MapFileTypeOption(v.fileType));
    RunOperation(params, OutcomeFiles::all, [&] {
        return m_engine.AddFiles({.localPaths = localPaths,
                                  .serverPaths = serverPaths,
                                  .fileTypes = fileTypes,
                                  .makeReadOnly = v.readOnly != 0,
                                  .keptVersions = KeptVersions::every,
                                  .endOfLine = MapEolOption(v.endOfLine),
                                  .deletedCopy = MapDeletedCopyOption(v.deletedCopyHandling),
                                  .comment = v.comment});
    });
}

void CCmdDrivers::CmdRename(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::rename, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::string message;
    COperationResult outcome;
    // Both names are names as they stand on disk; the server is sent its own form of them.
    std::string newName;
    // Either branch leaves its result in outcome for the shared ending below, or prints a refusal
    // and returns without a rename request.
    if (!v.file.empty()) {
        std::string oldName;
        if (ValidateFileName(v.newName, message) == 0) {
            RefuseName(params, message);
            return;
        }
        // The || stops at the first name refused, so newName is converted only once the old name
        // has passed. The new name was checked as a file name above, before this conversion.
        if (ServerNameOf(params, TrimText(v.file), oldName) == 0 ||
            ServerNameOf(params, v.newName, newName) == 0) {
            return;
        }
        outcome = m_engine.RenameFile(
            {.project = ProjectWithoutSlash(v.project), .oldName = oldName, .newName = newName});
    } else {
        if (CheckNewProjectName(params, v.newName) == 0 ||
            ServerNameOf(params, v.newName, newName) == 0) {
            return;
        }
        const std::string project = ProjectWithoutSlash(v.project);
        // For "$/Lib/Core" the last slash is at index 5, so the old name starts at 6 and the
        // parent is the first 6 characters, "$/Lib/", which then loses its slash. Without any
        // slash, npos + 1 wraps to 0: the whole text becomes the old name and the parent is empty.
        const std::size_t slash = project.rfind('/');
        const std::string oldName = project.substr(slash + 1);
        if (oldName.empty()) {
            // "$/" has no name to change: the refusal of its empty name is the message.
            static_cast<void>(ValidateNewProjectName(oldName, message));
            RefuseName(params, message);
            return;
        }
        outcome =
            m_engine.RenameProject({.project = ProjectWithoutSlash(project.substr(0, slash + 1)),
                                    .oldName = oldName,
                                    .newName = newName});
    }
    params.ResultMessage() = std::move(outcome.message);
    PrintOutcome(params, outcome.status, params.ResultMessage());
}

void CCmdDrivers::CmdShareFile(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::shareFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::vector<std::string> paths;
    // Only server paths are asked for, because the share request has no field for local ones. A
    // result of 0 ends the command before any file is shared.
    if (FilePaths(params, paths) == 0) {
        return;
    }
    RunOperation(params, OutcomeFiles::all, [&] {
        return m_engine.ShareFiles({.targetProject = v.shareTo,
                                    .filePaths = paths,
                                    .branch = v.branch != 0,
                                    .comment = v.comment});
    });
}

void CCmdDrivers::CmdBranchFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::branchFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::string name;
    // The whole trimmed -file value stands for one name here, not a list as with FilePaths,
    // because the branch request takes a single item path.
    if (ServerNameOf(params, TrimText(v.file), name) == 0) {
        return;
    }
    RunOperation(params, OutcomeFiles::none, [&] {
        return m_engine.Branch({.itemPath = JoinServerPath(v.project, name), .comment = v.comment});
    });
}

}  // namespace qst
