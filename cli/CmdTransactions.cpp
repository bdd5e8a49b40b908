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

using Items = COperationResultItemArray;

}  // namespace

void CCmdDrivers::CmdGetFile(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getFile, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const int endOfLine = MapEolOption(v.endOfLine);
    const int fileTime = MapLocalTimeOption(v.localTimeMode);
    const int writable = MapWritableFileOption(v.writableHandling);
    const std::string tool = GetCmdMergeToolPath();

    if (v.revision.empty() && v.label.empty()) {
        std::vector<std::string> serverPaths;
        std::vector<std::string> localPaths;
        if (FilePaths(params, serverPaths, &localPaths) == 0) {
            return;
        }
        RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
            return m_engine.GetLatestVersionOfItems(
                serverPaths, localPaths, v.writable != 0, writable, endOfLine, fileTime, tool,
                BuildCmdMergeArguments(), cancelled, message, results);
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
    RunOperation<COperationResultItem>(params, [&](bool& cancelled, std::string& message,
                                                   COperationResultItem& result) {
        if (!v.revision.empty()) {
            return m_engine.GetFiles(project, serverName, version, localPath, v.writable != 0,
                                     writable, endOfLine, fileTime, tool,
                                     BuildCmdTwoWayMergeArguments(), cancelled, message, result);
        }
        return m_engine.GetFileByLabel(project, serverName, v.label, localPath, v.writable != 0,
                                       writable, endOfLine, fileTime, tool,
                                       BuildCmdTwoWayMergeArguments(), cancelled, message, result);
    });
}

void CCmdDrivers::CmdGetProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::getProject, params) == 0) {
        return;
    }
    CmdLineValues& v = params.MutableValues();
    const int endOfLine = MapEolOption(v.endOfLine);
    const int fileTime = MapLocalTimeOption(v.localTimeMode);
    const int writable = MapWritableFileOption(v.writableHandling);
    const std::string tool = GetCmdMergeToolPath();
    const std::string arguments = BuildCmdMergeArguments();
    const std::string project = ProjectWithoutSlash(v.project);
    const bool recursive = v.recursive != 0;
    const bool makeWritable = v.writable != 0;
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
    RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
        if (!v.label.empty()) {
            return m_engine.GetProjectByLabel(project, v.workDir, v.label, recursive, makeWritable,
                                              writable, endOfLine, fileTime, tool, arguments,
                                              cancelled, message, results);
        }
        if (!v.revision.empty()) {
            return m_engine.GetProjectByVersion(project, v.workDir, version, recursive,
                                                makeWritable, writable, endOfLine, fileTime, tool,
                                                arguments, cancelled, message, results);
        }
        if (!v.dateTimeFilter.empty()) {
            return m_engine.GetVersion(project, v.workDir, v.dateTime, recursive, makeWritable,
                                       writable, endOfLine, fileTime, tool, arguments, cancelled,
                                       message, results);
        }
        return m_engine.GetLatestVersion(project, v.workDir, recursive, makeWritable, writable,
                                         endOfLine, fileTime, tool, arguments, cancelled, message,
                                         results);
    });
}

void CCmdDrivers::CmdCheckOutProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkOutProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
        return m_engine.CheckOut(ProjectWithoutSlash(v.project), v.workDir, v.comment, false,
                                 v.recursive != 0, MapWritableFileOption(v.writableHandling),
                                 MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode),
                                 cancelled, message, results);
    });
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
    RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
        return m_engine.CheckOutItems(
            serverPaths, localPaths, v.comment, false, MapWritableFileOption(v.writableHandling),
            MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode), cancelled, message,
            results);
    });
}

void CCmdDrivers::CmdCheckInProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::checkInProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    const std::string tool = GetCmdMergeToolPath();
    RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
        return m_engine.CheckIn(ProjectWithoutSlash(v.project), v.workDir, v.comment,
                                v.recursive != 0, v.keep != 0, v.deleteLocal != 0,
                                MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode),
                                MapUnchangedFileOption(v.unchangedHandling), v.readOnly != 0, tool,
                                BuildCmdMergeArguments(), cancelled, message, results);
    });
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
    const std::string tool = GetCmdMergeToolPath();
    RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
        return m_engine.CheckInItems(serverPaths, localPaths, v.keep != 0, v.comment,
                                     MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode),
                                     MapUnchangedFileOption(v.unchangedHandling), v.readOnly != 0,
                                     v.deleteLocal != 0, tool, BuildCmdMergeArguments(), cancelled,
                                     message, results);
    });
}

void CCmdDrivers::CmdUndoCheckOutProject(CCmdLineParams& params) {
    if (BeginDatabaseCommand(CmdCommand::undoCheckOutProject, params) == 0) {
        return;
    }
    const CmdLineValues& v = params.Values();
    RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
        return m_engine.UndoCheckOut(ProjectWithoutSlash(v.project), v.workDir, v.recursive != 0,
                                     MapEolOption(v.endOfLine), MapLocalTimeOption(v.localTimeMode),
                                     MapLocalFileOption(v.localFileHandling),
                                     MapUndoCheckOutChangedOption(v.undoChangedHandling),
                                     v.readOnly != 0, cancelled, message, results);
    });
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
    RunOperation<Items>(params, [&](bool& cancelled, std::string& message, Items& results) {
        return m_engine.UndoCheckOutItems(serverPaths, localPaths, MapEolOption(v.endOfLine),
                                          MapLocalTimeOption(v.localTimeMode),
                                          MapLocalFileOption(v.localFileHandling),
                                          MapUndoCheckOutChangedOption(v.undoChangedHandling),
                                          v.readOnly != 0, cancelled, message, results);
    });
}

}  // namespace qst
