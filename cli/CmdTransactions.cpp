// The console client's commands that move files between the server and the working
// folder: get a file or a project, check out, check in and undo a check-out, for a
// project or for the files named by -file. Each turns the parameters into one engine
// operation, with the diff and merge tool the engine starts when a get or check-in needs
// a merge, and prints the outcome.
//
// Every name given with -file becomes part of a local path, so each is checked as a file
// name before anything is sent; the engine checks the names the server sends. A -file name
// is the name on disk, and the server is sent its own form of it.

#include <ostream>

#include "cli/CmdCommon.h"
#include "cli/CmdDrivers.h"
#include "cli/TextHelpers.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

// A revision number as typed: digits only, at least 1. false after saying it is invalid.
bool ReadRevision(CCmdLineParams& params, int& version) {
    const std::string& text = params.Values().revision;
    const std::string trimmed = TrimText(text);
    const bool digits = !trimmed.empty() && trimmed.size() <= 9 &&
                        trimmed.find_first_not_of("0123456789") == std::string::npos;
    version = digits ? TextToInt(trimmed) : 0;
    if (version > 0) {
        return true;
    }
    params.Out() << "The revision \"" << text << "\" is invalid!\n";
    return false;
}

// The project of -project (without its trailing slash) below -workdir, with -recursive.
CProjectSelection ProjectSelection(const CmdLineValues& v) {
    return {.projectPath = ProjectWithoutSlash(v.project),
            .localFolder = v.workDir,
            .recursive = v.recursive != 0};
}

// The options of the parameters; the lists are the caller's.
CCheckOutOptions CheckOutOptions(const CmdLineValues& v) {
    return {.comment = v.comment,
            .getLocalCopy = true,
            .writableFile = MapWritableFileOption(v.writableHandling),
            .endOfLine = MapEolOption(v.endOfLine),
            .fileTime = MapLocalTimeOption(v.localTimeMode)};
}

CCheckInOptions CheckInOptions(const CmdLineValues& v) {
    return {.comment = v.comment,
            .keepCheckedOut = v.keep != 0,
            .unchangedFile = MapUnchangedFileOption(v.unchangedHandling),
            .makeReadOnly = v.readOnly != 0,
            .removeLocalCopy = v.deleteLocal != 0,
            .endOfLine = MapEolOption(v.endOfLine),
            .fileTime = MapLocalTimeOption(v.localTimeMode),
            .mergeTool = GetCmdMergeToolPath(),
            .mergeToolArguments = BuildCmdMergeArguments()};
}

CUndoCheckOutOptions UndoOptions(const CmdLineValues& v) {
    return {.localCopy = MapLocalFileOption(v.localFileHandling),
            .changedFile = MapUndoCheckOutChangedOption(v.undoChangedHandling),
            .makeReadOnly = v.readOnly != 0,
            .endOfLine = MapEolOption(v.endOfLine),
            .fileTime = MapLocalTimeOption(v.localTimeMode)};
}

}  // namespace

void CCmdDrivers::CmdGetFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    CGetOptions get{.makeWritable = v.writable != 0,
                    .writableFile = MapWritableFileOption(v.writableHandling),
                    .endOfLine = MapEolOption(v.endOfLine),
                    .fileTime = MapLocalTimeOption(v.localTimeMode),
                    .mergeTool = GetCmdMergeToolPath()};

    if (v.revision.empty() && v.label.empty()) {
        std::vector<std::string> serverPaths;
        std::vector<std::string> localPaths;
        if (FilePaths(params, serverPaths, &localPaths) == 0) {
            return;
        }
        get.mergeArguments = BuildCmdMergeArguments();
        RunOperation(params, OutcomeFiles::all, [&] {
            return m_engine.GetLatest(
                CFileCopies{.serverPaths = serverPaths, .localPaths = localPaths}, get);
        });
        return;
    }

    // One file at a revision or label: the value is one name.
    const std::string name = TrimText(v.file);
    if (CheckFileNames(params, {name}) == 0) {
        return;
    }
    int version = 0;
    if (!v.revision.empty() && !ReadRevision(params, version)) {
        return;
    }
    const std::string project = ProjectWithoutSlash(v.project);
    const std::string serverName = ServerFileName(name);
    platform::AdoptEarlierLocalName(v.workDir, serverName);
    const std::string localPath = JoinLocalPath(v.workDir, name);
    get.mergeArguments = BuildCmdTwoWayMergeArguments();
    CGetFileOptions file = OneFileGet(get);
    file.serverPath = JoinProjectPath(project, serverName);
    file.version = version;
    file.localPath = localPath;
    RunOperation(params, OutcomeFiles::one, [&] {
        if (!v.revision.empty()) {
            return m_engine.GetFileVersion(file);
        }
        return m_engine.GetFileByLabel(v.label, file);
    });
}

void CCmdDrivers::CmdGetProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getProject, params) == 0) {
        return;
    }
    CmdLineValues& v = params.MutableValues();
    const CGetOptions get{.makeWritable = v.writable != 0,
                          .writableFile = MapWritableFileOption(v.writableHandling),
                          .endOfLine = MapEolOption(v.endOfLine),
                          .fileTime = MapLocalTimeOption(v.localTimeMode),
                          .mergeTool = GetCmdMergeToolPath(),
                          .mergeArguments = BuildCmdMergeArguments()};
    const CProjectSelection selection{.projectPath = ProjectWithoutSlash(v.project),
                                      .localFolder = v.workDir,
                                      .recursive = v.recursive != 0};
    // A label wins over a revision, a revision over a date; only the one used is checked.
    int version = 0;
    if (v.label.empty() && !v.revision.empty() && !ReadRevision(params, version)) {
        return;
    }
    if (v.label.empty() && v.revision.empty() && !v.dateTimeFilter.empty() &&
        !ParseCmdDateTime(v.dateTimeFilter, v.dateTime)) {
        params.Out() << "the datetime parameter " << v.dateTimeFilter << " is invalid!\n";
        return;
    }
    RunOperation(params, OutcomeFiles::all, [&] {
        if (!v.label.empty()) {
            return m_engine.GetProjectAtLabel(selection, v.label, get);
        }
        if (!v.revision.empty()) {
            return m_engine.GetProjectAtVersion(selection, version, get);
        }
        if (!v.dateTimeFilter.empty()) {
            return m_engine.GetProjectAtDate(selection, v.dateTime, get);
        }
        return m_engine.GetLatest(selection, get);
    });
}

void CCmdDrivers::CmdCheckOutProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkOutProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    RunOperation(params, OutcomeFiles::all,
                 [&] { return m_engine.CheckOut(ProjectSelection(v), CheckOutOptions(v)); });
}

void CCmdDrivers::CmdCheckOutFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkOutFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    if (FilePaths(params, serverPaths, &localPaths) == 0) {
        return;
    }
    RunOperation(params, OutcomeFiles::all, [&] {
        CCheckOutOptions options = CheckOutOptions(v);
        options.serverPaths = serverPaths;
        options.localPaths = localPaths;
        return m_engine.CheckOut(options);
    });
}

void CCmdDrivers::CmdCheckInProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkInProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const CCheckInOptions options = CheckInOptions(v);
    RunOperation(params, OutcomeFiles::all,
                 [&] { return m_engine.CheckIn(ProjectSelection(v), options); });
}

void CCmdDrivers::CmdCheckInFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkInFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    if (FilePaths(params, serverPaths, &localPaths) == 0) {
        return;
    }
    CCheckInOptions options = CheckInOptions(v);
    options.serverPaths = serverPaths;
    options.localPaths = localPaths;
    RunOperation(params, OutcomeFiles::all, [&] { return m_engine.CheckIn(options); });
}

void CCmdDrivers::CmdUndoCheckOutProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::undoCheckOutProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    RunOperation(params, OutcomeFiles::all,
                 [&] { return m_engine.UndoCheckOut(ProjectSelection(v), UndoOptions(v)); });
}

void CCmdDrivers::CmdUndoCheckOutFile(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::undoCheckOutFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    if (FilePaths(params, serverPaths, &localPaths) == 0) {
        return;
    }
    RunOperation(params, OutcomeFiles::all, [&] {
        CUndoCheckOutOptions options = UndoOptions(v);
        options.serverPaths = serverPaths;
        options.localPaths = localPaths;
        return m_engine.UndoCheckOut(options);
    });
}

}  // namespace qst
