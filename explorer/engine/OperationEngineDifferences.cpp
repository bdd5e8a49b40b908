// The explorer's comparisons around the engine's: a local copy or a version against the
// server's, in the diff tool for text with the explorer's tool and switches, by digest for
// binary files with the outcome told through the engine's windows.

#include "client/engine/DifferenceUnit.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/SettingModes.h"
#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/engine/ExplorerTools.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {
namespace {

// Compares a local copy with a server file, choosing the route by what CheckBinaryFile reports.
// Binary files need a usable local copy and go through ShowBinaryComparison, which tells the
// outcome in a message box. Text goes to the diff tool in CompareWithLatest and to a dialog of the
// windows in CompareVersionWithLocalCopy. Local paths pass through UsableLocalFile first, and from
// there on an empty string means that there is no usable copy.
constexpr char kTextLocalFileNotFound[] = "Local file not found";
constexpr char kTextBinaryIdentical[] = "The binary files are identical";
constexpr char kTextBinaryDiffer[] = "The binary files differ";

// A local copy worth comparing: an existing file (no folder) with a path the file layer
// takes; otherwise none.
std::string UsableLocalFile(const std::string& path) {
    // The string tests come first, so an empty or overlong path never reaches the file checks. A
    // path of exactly kMaxToolPathLength characters is already refused.
    if (path.empty() || path.size() >= kMaxToolPathLength ||
        !CQSTClientSession::LocalFileExists(path) || CQSTClientSession::IsLocalDirectory(path)) {
        return {};
    }
    return path;
}

// The copy of a server file's name in folder, when the name can be a local name there.
std::string CopyIn(const std::string& folder, const std::string& serverPath) {
    // Lets callers pass the result of a folder lookup without testing it first.
    if (folder.empty()) {
        return {};
    }
    std::string project;
    std::string name;
    SplitProjectPath(serverPath, project, name);
    std::string path;
    std::string ignored;
    // The error text is dropped on purpose: a name that cannot be used locally counts as no copy,
    // not as a failed comparison.
    if (JoinLocalItemPath(folder, name, path, ignored) != kStatusSuccess) {
        return {};
    }
    return UsableLocalFile(path);
}

// The settings a comparison needs, read together so that all three come from one load.
struct CDifferenceSettings {
    std::string compareTool;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
};

CDifferenceSettings LoadDifferenceSettings() {
    const CClientSettings settings = CClientSettings::Loaded();
    return {.compareTool = settings.GetCompareTool(),
            .endOfLine = EndOfLineOf(settings),
            .fileTime = FileTimeModeOf(settings)};
}

}  // namespace

// The status tells whether the comparison ran, not whether the files match: two files that differ
// still give kStatusSuccess, and only the box tells them apart. Without windows no box is shown,
// and the caller has just the status and message.
int CQSTOperationEngine::ShowBinaryComparison(const CBinaryCompareOptions& options,
                                              std::string& message) {
    const CBinaryCompareResult result = CompareBinaryFiles(options);
    message = result.message;
    if (result.status == kStatusSuccess && m_windows != nullptr) {
        m_windows->ShowMessageBox(result.identical ? kTextBinaryIdentical : kTextBinaryDiffer,
                                  MessageBoxIcon::information, MessageBoxButtons::ok);
    }
    return result.status;
}

bool CQSTOperationEngine::CompareWithLatest(const CLocalAgainstServer& files,
                                            std::string& message) {
    const std::string& serverPath = files.serverPath;
    // May be empty from here on. The binary branch refuses that, while the text branch passes it
    // on to ShowFileDifference.
    const std::string local = UsableLocalFile(files.localFile);
    bool binary = false;
    // The kind of file has to be known before a route is chosen, so a failed check ends the
    // comparison with its own message.
    if (CheckBinaryFile(serverPath, binary, message) != kStatusSuccess) {
        return false;
    }
    const CDifferenceSettings settings = LoadDifferenceSettings();
    if (binary) {
        if (local.empty()) {
            message = kTextLocalFileNotFound;
            return false;
        }
        // The local file is one side of the comparison, so the second server path stays empty.
        return ShowBinaryComparison({.firstPath = serverPath,
                                     .firstVersion = 0,
                                     .secondPath = {},
                                     .secondVersion = 0,
                                     .localFile = local,
                                     .endOfLine = settings.endOfLine},
                                    message) == kStatusSuccess;
    }
    const COperationResult shown =
        ShowFileDifference({.localFile = local,
                            .serverPath = serverPath,
                            .version = 0,
                            .endOfLine = settings.endOfLine,
                            .fileTime = settings.fileTime,
                            .tool = ExplorerDifferenceTool(settings.compareTool)});
    message = shown.message;
    return shown.status == kStatusSuccess;
}

bool CQSTOperationEngine::CompareVersionWithLocalCopy(const std::string& serverPath, int version,
                                                      std::string& message) {
    // The copy checked out here, else the one in the project's working folder.
    std::string local = CopyIn(GetLocalCheckOutFolder(serverPath), serverPath);
    // CopyIn returns an empty string both when no check-out folder is known and when the file is
    // not in it, so either case falls back to the working folder.
    if (local.empty()) {
        std::string project;
        std::string name;
        SplitProjectPath(serverPath, project, name);
        local = CopyIn(GetProjectTreeCache().GetWorkingFolder(project), serverPath);
    }
    bool binary = false;
    if (CheckBinaryFile(serverPath, binary, message) != kStatusSuccess) {
        return false;
    }
    if (!binary) {
        // Only text needs the windows to go on; a binary comparison can run without them and
        // return its status.
        if (m_windows == nullptr) {
            message = "The file difference cannot be shown without a window";
            return false;
        }
        // local may be empty here, as the missing-file test below applies to binary files only.
        // The true that follows says the dialog was asked for, not that the files are equal.
        m_windows->ShowFileDifferenceDialog(serverPath, local, version);
        return true;
    }
    if (local.empty()) {
        message = kTextLocalFileNotFound;
        return false;
    }
    // Passes the version asked for, where CompareWithLatest passes 0. The settings are loaded only
    // on this path, since the dialog is given none.
    return ShowBinaryComparison({.firstPath = serverPath,
                                 .firstVersion = version,
                                 .secondPath = {},
                                 .secondVersion = 0,
                                 .localFile = local,
                                 .endOfLine = LoadDifferenceSettings().endOfLine},
                                message) == kStatusSuccess;
}

}  // namespace qst
