// The explorer engine's differences: in the diff tool for text (the difference units of
// client/engine with the explorer's tool and switches), by digest for binary files, told
// through the engine's windows, and the files' information of the project difference
// window.

#include "client/engine/DifferenceUnit.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/OperationUnit.h"
#include "client/engine/ToolLaunch.h"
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

CDifferenceTool DifferenceToolOf(const std::string& toolPath) {
    const CExplorerTool tool = LoadExplorerTool(toolPath);
    return {.program = tool.program, .argumentTemplate = tool.diffArguments};
}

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
    int endOfLine = 2;
    int fileTimeMode = 0;
};

CDifferenceSettings LoadDifferenceSettings() {
    const CClientSettings settings = CClientSettings::Loaded();
    return {settings.GetCompareTool(), settings.GetEndOfLine(), settings.GetLocalFileTimeMode()};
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

int CQSTOperationEngine::ShowDifferences(const std::string& firstFile,
                                         const std::string& secondFile, const std::string& toolPath,
                                         std::string& message) {
    const CEntryFrame frame(*this, Core());
    CLocalDifferenceOptions options;
    options.firstFile = firstFile;
    options.secondFile = secondFile;
    options.tool = DifferenceToolOf(toolPath);
    const COperationResult result = RunLocalDifference(Core(), options);
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::ShowDifferencesWithVersion(const std::string& localFile,
                                                    const std::string& serverPath, int version,
                                                    const std::string& toolPath, int endOfLine,
                                                    int fileTimeMode, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CFileDifferenceOptions options;
    options.localFile = localFile;
    options.serverPath = serverPath;
    options.version = version;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    options.tool = DifferenceToolOf(toolPath);
    const COperationResult result = RunFileDifference(Core(), options);
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::ShowVersionDifference(const std::string& firstPath, int firstVersion,
                                               const std::string& secondPath, int secondVersion,
                                               int endOfLine, int fileTimeMode,
                                               const std::string& toolPath, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CVersionDifferenceOptions options;
    options.firstPath = firstPath;
    options.firstVersion = firstVersion;
    options.secondPath = secondPath;
    options.secondVersion = secondVersion;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.fileTime = static_cast<FileTimeMode>(fileTimeMode);
    options.tool = DifferenceToolOf(toolPath);
    const COperationResult result = RunVersionDifference(Core(), options);
    message = result.message;
    return result.status;
}

int CQSTOperationEngine::CompareBinaryFiles(const std::string& firstPath, int firstVersion,
                                            const std::string& secondPath, int secondVersion,
                                            int endOfLine, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CBinaryCompareOptions options;
    options.firstPath = firstPath;
    options.firstVersion = firstVersion;
    options.secondPath = secondPath;
    options.secondVersion = secondVersion;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    const CBinaryCompareResult result = RunBinaryCompare(Core(), options);
    message = result.message;
    if (result.status == kStatusSuccess && m_windows != nullptr) {
        m_windows->ShowMessageBox(result.identical ? kTextBinaryIdentical : kTextBinaryDiffer,
                                  MessageBoxIcon::information, MessageBoxButtons::ok);
    }
    return result.status;
}

int CQSTOperationEngine::CompareBinaryWithLocal(const std::string& serverPath, int version,
                                                const std::string& localFile, int endOfLine,
                                                std::string& message) {
    const CEntryFrame frame(*this, Core());
    CBinaryCompareOptions options;
    options.firstPath = serverPath;
    options.firstVersion = version;
    options.localFile = localFile;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    if (localFile.empty()) {
        // Without a local file there is nothing to compare the server's digest with.
        message = kTextLocalFileNotFound;
        ReportStatus("Showing differences...", message, kLineFailure);
        return kStatusLocalFileMissing;
    }
    const CBinaryCompareResult result = RunBinaryCompare(Core(), options);
    message = result.message;
    if (result.status == kStatusSuccess && m_windows != nullptr) {
        m_windows->ShowMessageBox(result.identical ? kTextBinaryIdentical : kTextBinaryDiffer,
                                  MessageBoxIcon::information, MessageBoxButtons::ok);
    }
    return result.status;
}

bool CQSTOperationEngine::ShowLocalFileDifference(const std::string& localFile,
                                                  const std::string& serverPath,
                                                  std::string& message) {
    const std::string local = UsableLocalFile(localFile);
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
        return CompareBinaryWithLocal(serverPath, 0, local, settings.endOfLine, message) ==
               kStatusSuccess;
    }
    return ShowDifferencesWithVersion(local, serverPath, 0, settings.compareTool,
                                      settings.endOfLine, settings.fileTimeMode,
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
    return CompareBinaryWithLocal(serverPath, version, local, LoadDifferenceSettings().endOfLine,
                                  message) == kStatusSuccess;
}

int CQSTOperationEngine::GetFilesCommonInfo(CServerFileInfoArray& records, int endOfLine,
                                            bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    ReportStatus({}, "Getting files common info...", kLineInformation);
    const int status =
        Core().Requests().GetFilesInfo(records, endOfLine, cancelled, message, false);
    return frame.FinishRequest(status, cancelled, message);
}

}  // namespace qst
