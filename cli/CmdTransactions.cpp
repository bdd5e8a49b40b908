// The console client's commands that move files between the server and the working
// folder: get a file or a project, check out, check in and undo a check-out, for a
// project or for the files named by -file. Each turns the parameters into one engine
// operation, with the diff and merge tool the engine starts when a get or check-in needs
// a merge, and prints the outcome.
//
// Every name given with -file becomes part of a local path, so each is checked as a file
// name before anything is sent; the engine checks the names the server sends.

#include <ostream>

#include "cli/CmdCommon.h"
#include "cli/CmdDrivers.h"
#include "cli/TextHelpers.h"

namespace qst {
namespace {

// The server and local paths of the -file names. 0 after printing why a name is refused.
int FilePaths(CCmdLineParams& params, std::vector<std::string>& serverPaths,
              std::vector<std::string>& localPaths) {
    const CmdLineValues& v = params.Values();
    const std::vector<std::string> names = SplitFileNames(v.file);
    if (CheckFileNames(params, names) == 0) {
        return 0;
    }
    for (const std::string& name : names) {
        serverPaths.push_back(JoinServerPath(v.project, name));
        localPaths.push_back(JoinLocalPath(v.workDir, name));
    }
    return 1;
}

// A revision number as typed: digits only, at least 1.
bool ReadRevision(const std::string& text, int& version) {
    const std::string trimmed = TrimText(text);
    if (trimmed.empty() || trimmed.size() > 9 ||
        trimmed.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    version = TextToInt(trimmed);
    return version > 0;
}

}  // namespace

void CCmdDrivers::CmdGetFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    params.Cancelled() = 0;
    const int endOfLine = MapEolOption(v.endOfLine);
    const int fileTime = MapLocalTimeOption(v.localTimeMode);
    const int writable = MapWritableFileOption(v.writableHandling);
    int isSeamwright = 0;
    const std::string tool = GetCmdMergeToolPath(isSeamwright);
    bool cancelled = false;
    std::string& message = params.ResultMessage();

    if (v.revision.empty() && v.label.empty()) {
        std::vector<std::string> serverPaths;
        std::vector<std::string> localPaths;
        if (FilePaths(params, serverPaths, localPaths) == 0) {
            return;
        }
        COperationResultItemArray results;
        const int status = m_engine.GetLatestVersionOfItems(
            serverPaths, localPaths, v.writable != 0, writable, endOfLine, fileTime, tool,
            BuildCmdMergeArguments(), cancelled, message, results);
        NoteCancel(params, cancelled);
        PrintOutcome(params, status, message, results);
        return;
    }

    // One file at a revision or label: the value is one name.
    const std::string name = TrimText(v.file);
    if (CheckFileNames(params, {name}) == 0) {
        return;
    }
    const std::string project = ProjectWithoutSlash(v.project);
    const std::string localPath = JoinLocalPath(v.workDir, name);
    COperationResultItem result;
    int status = 0;
    if (!v.revision.empty()) {
        int version = 0;
        if (!ReadRevision(v.revision, version)) {
            params.Out() << "The revision \"" << v.revision << "\" is invalid!\n";
            return;
        }
        status = m_engine.GetFiles(project, name, version, localPath, v.writable != 0, writable,
                                   endOfLine, fileTime, tool, BuildCmdTwoWayMergeArguments(),
                                   cancelled, message, result);
    } else {
        status = m_engine.GetFileByLabel(
            project, name, v.label, localPath, v.writable != 0, writable, endOfLine, fileTime, tool,
            BuildCmdTwoWayMergeArguments(), cancelled, message, result);
    }
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, message, result);
}

void CCmdDrivers::CmdGetProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getProject, params) == 0) {
        return;
    }
    CmdLineValues& v = params.MutableValues();
    params.Cancelled() = 0;
    const int endOfLine = MapEolOption(v.endOfLine);
    const int fileTime = MapLocalTimeOption(v.localTimeMode);
    const int writable = MapWritableFileOption(v.writableHandling);
    int isSeamwright = 0;
    const std::string tool = GetCmdMergeToolPath(isSeamwright);
    const std::string arguments = BuildCmdMergeArguments();
    const std::string project = ProjectWithoutSlash(v.project);
    const bool recursive = v.recursive != 0;
    const bool makeWritable = v.writable != 0;
    bool cancelled = false;
    std::string& message = params.ResultMessage();
    COperationResultItemArray results;
    int status = 0;
    if (!v.label.empty()) {
        status = m_engine.GetProjectByLabel(project, v.workDir, v.label, recursive, makeWritable,
                                            writable, endOfLine, fileTime, tool, arguments,
                                            cancelled, message, results);
    } else if (!v.revision.empty()) {
        int version = 0;
        if (!ReadRevision(v.revision, version)) {
            params.Out() << "The revision \"" << v.revision << "\" is invalid!\n";
            return;
        }
        status = m_engine.GetProjectByVersion(project, v.workDir, version, recursive, makeWritable,
                                              writable, endOfLine, fileTime, tool, arguments,
                                              cancelled, message, results);
    } else if (!v.dateTimeFilter.empty()) {
        if (!ParseCmdDateTime(v.dateTimeFilter, v.dateTime)) {
            params.Out() << "the datetime parameter " << v.dateTimeFilter << " is invalid!\n";
            return;
        }
        status =
            m_engine.GetVersion(project, v.workDir, v.dateTime, recursive, makeWritable, writable,
                                endOfLine, fileTime, tool, arguments, cancelled, message, results);
    } else {
        status = m_engine.GetLatestVersion(project, v.workDir, recursive, makeWritable, writable,
                                           endOfLine, fileTime, tool, arguments, cancelled, message,
                                           results);
    }
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, message, results);
}

void CCmdDrivers::CmdCheckOutProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkOutProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    params.Cancelled() = 0;
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.CheckOut(
        ProjectWithoutSlash(v.project), v.workDir, v.comment, false, v.recursive != 0,
        MapWritableFileOption(v.writableHandling), MapEolOption(v.endOfLine),
        MapLocalTimeOption(v.localTimeMode), cancelled, params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdCheckOutFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkOutFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    if (FilePaths(params, serverPaths, localPaths) == 0) {
        return;
    }
    params.Cancelled() = 0;
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.CheckOutItems(
        serverPaths, localPaths, v.comment, false, MapWritableFileOption(v.writableHandling),
        MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode), cancelled,
        params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdCheckInProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkInProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    params.Cancelled() = 0;
    int isSeamwright = 0;
    const std::string tool = GetCmdMergeToolPath(isSeamwright);
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.CheckIn(
        ProjectWithoutSlash(v.project), v.workDir, v.comment, v.recursive != 0, v.keep != 0,
        v.deleteLocal != 0, MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode),
        MapUnchangedFileOption(v.unchangedHandling), v.readOnly != 0, tool,
        BuildCmdMergeArguments(), cancelled, params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdCheckInFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkInFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    if (FilePaths(params, serverPaths, localPaths) == 0) {
        return;
    }
    params.Cancelled() = 0;
    int isSeamwright = 0;
    const std::string tool = GetCmdMergeToolPath(isSeamwright);
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.CheckInItems(
        serverPaths, localPaths, v.keep != 0, v.comment, MapEolOption(v.endOfLine),
        MapLocalTimeOption(v.localTimeMode), MapUnchangedFileOption(v.unchangedHandling),
        v.readOnly != 0, v.deleteLocal != 0, tool, BuildCmdMergeArguments(), cancelled,
        params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdUndoCheckOutProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::undoCheckOutProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    params.Cancelled() = 0;
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.UndoCheckOut(
        ProjectWithoutSlash(v.project), v.workDir, v.recursive != 0, MapEolOption(v.endOfLine),
        MapLocalTimeOption(v.localTimeMode), MapLocalFileOption(v.localFileHandling),
        MapUndoCheckOutChangedOption(v.undoChangedHandling), v.readOnly != 0, cancelled,
        params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

void CCmdDrivers::CmdUndoCheckOutFile(CCmdLineParams& params) {
    if (CheckThenConnect(CmdCommand::undoCheckOutFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    if (FilePaths(params, serverPaths, localPaths) == 0) {
        return;
    }
    params.Cancelled() = 0;
    bool cancelled = false;
    COperationResultItemArray results;
    const int status = m_engine.UndoCheckOutItems(
        serverPaths, localPaths, MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode),
        MapLocalFileOption(v.localFileHandling),
        MapUndoCheckOutChangedOption(v.undoChangedHandling), v.readOnly != 0, cancelled,
        params.ResultMessage(), results);
    NoteCancel(params, cancelled);
    PrintOutcome(params, status, params.ResultMessage(), results);
}

}  // namespace qst
