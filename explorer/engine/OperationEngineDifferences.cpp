// The explorer engine's differences: in the diff tool for text (the difference units of
// client/engine with the explorer's tool and switches), by digest for binary files, told
// through the engine's windows, and the files' information of the project difference
// window.

#include "client/engine/DifferenceUnit.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/OperationUnit.h"
#include "client/engine/ToolLaunch.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/engine/ExplorerTools.h"
#include "explorer/engine/OperationEngine.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr char kTextLocalFileNotFound[] = "Local file not found";
constexpr char kTextBinaryIdentical[] = "The binary files are identical";
constexpr char kTextBinaryDiffer[] = "The binary files differ";

// A local copy worth comparing: an existing file (no folder) with a path the file layer
// takes; otherwise none.
std::string UsableLocalFile(const std::string& path) {
    if (path.empty() || path.size() >= kMaxToolPathLength ||
        !CQSTClientSession::LocalFileExists(path) || CQSTClientSession::IsLocalDirectory(path)) {
        return {};
    }
    return path;
}

// The copy of a server file's name in folder, when the name can be a local name there.
std::string CopyIn(const std::string& folder, const std::string& serverPath) {
    if (folder.empty()) {
        return {};
    }
    std::string project;
    std::string name;
    SplitProjectPath(serverPath, project, name);
    std::string path;
    std::string ignored;
    if (JoinLocalItemPath(folder, name, path, ignored) != kStatusSuccess) {
        return {};
    }
    return UsableLocalFile(path);
}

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

int CQSTOperationEngine::CheckBinaryFile(const std::string& path, bool& isBinary,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core(), "Getting file info of " + path + "...");
    CFileProperties properties;
    bool cancelled = false;
    const int status = Core().Requests().GetFileProperties(path, properties, cancelled, message);
    if (status != kStatusSuccess || cancelled) {
        return frame.FinishRequest(status, cancelled, message);
    }
    isBinary = platform::CompareNoCaseAscii(properties.fileType, "Binary") == 0;
    return frame.Finish(status, message);
}

int CQSTOperationEngine::ShowDifferences(const CLocalDifferenceOptions& options,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core());
    const COperationResult result = RunLocalDifference(Core(), options);
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::ShowDifferencesWithVersion(const CFileDifferenceOptions& options,
                                                    std::string& message) {
    const CEntryFrame frame(*this, Core());
    const COperationResult result = RunFileDifference(Core(), options);
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::ShowVersionDifference(const CVersionDifferenceOptions& options,
                                               std::string& message) {
    const CEntryFrame frame(*this, Core());
    const COperationResult result = RunVersionDifference(Core(), options);
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::CompareBinaryFiles(const CBinaryCompareOptions& options,
                                            std::string& message) {
    const CEntryFrame frame(*this, Core());
    const CBinaryCompareResult result = RunBinaryCompare(Core(), options);
    message = result.message;
    if (result.status == kStatusSuccess && m_windows != nullptr) {
        m_windows->ShowMessageBox(result.identical ? kTextBinaryIdentical : kTextBinaryDiffer,
                                  MessageBoxIcon::information, MessageBoxButtons::ok);
    }
    return result.status;
}

bool CQSTOperationEngine::ShowLocalFileDifference(const CLocalAgainstServer& files,
                                                  std::string& message) {
    const std::string& serverPath = files.serverPath;
    const std::string local = UsableLocalFile(files.localFile);
    bool binary = false;
    if (CheckBinaryFile(serverPath, binary, message) != kStatusSuccess) {
        return false;
    }
    const CDifferenceSettings settings = LoadDifferenceSettings();
    if (binary) {
        if (local.empty()) {
            message = kTextLocalFileNotFound;
            return false;
        }
        return CompareBinaryFiles({.firstPath = serverPath,
                                   .firstVersion = 0,
                                   .secondPath = {},
                                   .secondVersion = 0,
                                   .localFile = local,
                                   .endOfLine = settings.endOfLine},
                                  message) == kStatusSuccess;
    }
    return ShowDifferencesWithVersion({.localFile = local,
                                       .serverPath = serverPath,
                                       .version = 0,
                                       .endOfLine = settings.endOfLine,
                                       .fileTime = settings.fileTime,
                                       .tool = ExplorerDifferenceTool(settings.compareTool)},
                                      message) == kStatusSuccess;
}

bool CQSTOperationEngine::ShowFileDifference(const std::string& serverPath, int version,
                                             std::string& message) {
    // The copy checked out here, else the one in the project's working folder.
    std::string local = CopyIn(GetLocalCheckOutFolder(serverPath), serverPath);
    if (local.empty()) {
        std::string project;
        std::string name;
        SplitProjectPath(serverPath, project, name);
        local = CopyIn(m_cache.GetWorkingFolder(project), serverPath);
    }
    bool binary = false;
    if (CheckBinaryFile(serverPath, binary, message) != kStatusSuccess) {
        return false;
    }
    if (!binary) {
        if (m_windows == nullptr) {
            message = "The file difference cannot be shown without a window";
            return false;
        }
        m_windows->ShowFileDifferenceDialog(serverPath, local, version);
        return true;
    }
    if (local.empty()) {
        message = kTextLocalFileNotFound;
        return false;
    }
    return CompareBinaryFiles({.firstPath = serverPath,
                               .firstVersion = version,
                               .secondPath = {},
                               .secondVersion = 0,
                               .localFile = local,
                               .endOfLine = LoadDifferenceSettings().endOfLine},
                              message) == kStatusSuccess;
}

int CQSTOperationEngine::GetFilesCommonInfo(CServerFileInfoArray& records, EndOfLine endOfLine,
                                            bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    ReportStatus({}, "Getting files common info...", kLineInformation);
    const int status = Core().Requests().GetFilesInfo(records, static_cast<int>(endOfLine),
                                                      cancelled, message, false);
    return frame.FinishRequest(status, cancelled, message);
}

}  // namespace qst
