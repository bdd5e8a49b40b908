// The difference units.

#include "client/engine/DifferenceUnit.h"

#include <cstring>
#include <utility>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/GetVersionUnit.h"
#include "client/engine/ToolLaunch.h"
#include "client/net/ClientSession.h"
#include "client/net/ServerTreeWalk.h"

namespace qst {
namespace {

using LocalFiles = CQSTClientSession;

constexpr char kTextShowingDifferences[] = "Showing differences...";

bool IsTooLong(const std::string& path) {
    return path.size() >= kMaxToolPathLength;
}

std::string TooLongText(const std::string& path) {
    return "The length of the local file name \"" + path + "\" is too long";
}

std::string FileLabel(const std::string& path) {
    return "File : " + path;
}

std::string VersionLabel(const std::string& path, int version, bool withColon) {
    return "File : " + path + (withColon ? " Version : " : " Version ") + std::to_string(version);
}

// A comparison that cannot start: the status with the message on the "Showing
// differences..." failure line.
COperationResult Refuse(const CEngineCore& core, int status, std::string message) {
    COperationResult result;
    result.status = status;
    result.message = std::move(message);
    core.ReportStatus(kTextShowingDifferences, result.message, kLineFailure);
    return result;
}

// Checks a local file of a comparison: 0, 30005 or 30004 with the text in message.
int CheckLocalFile(const std::string& path, std::string& message) {
    if (IsTooLong(path)) {
        message = TooLongText(path);
        return kStatusLocalPathTooLong;
    }
    if (!LocalFiles::LocalFileExists(path) || LocalFiles::IsLocalDirectory(path)) {
        message = "Local file \"" + path + "\" not found";
        return kStatusLocalFileMissing;
    }
    return kStatusSuccess;
}

// The program is checked before anything is fetched for it: a missing program is reported
// rather than left for the user to wonder why no window came.
bool CheckProgram(const CEngineCore& core, const CDifferenceTool& tool, COperationResult& result) {
    if (!tool.program.empty() && LocalFiles::LocalFileExists(tool.program) &&
        !LocalFiles::IsLocalDirectory(tool.program)) {
        return true;
    }
    result.status = kStatusLocalFileMissing;
    // No program at all (none set and none installed) leaves no path to name.
    result.message = tool.program.empty() ? std::string("Diff tool not found")
                                          : "Diff tool " + tool.program + " not found";
    core.ReportStatus({}, result.message, kLineFailure);
    return false;
}

// Starts the comparison and returns at once; a start that fails is reported.
COperationResult Start(const CEngineCore& core, const CDifferenceTool& tool,
                       const std::string& first, const std::string& second,
                       const std::string& firstLabel, const std::string& secondLabel) {
    COperationResult result;
    const std::vector<std::string> arguments =
        ExpandDiffToolPlaceholders(tool.argumentTemplate, first, second, firstLabel, secondLabel);
    if (const int error = StartToolDetached(tool.program, arguments); error != 0) {
        result.status = kStatusLocalFileMissing;
        result.message =
            "Diff tool " + tool.program + " could not be started: " + std::strerror(error);
        core.ReportStatus({}, result.message, kLineFailure);
        return result;
    }
    result.message = kTextCompleted;
    return result;
}

// The server's digest of each record's version (67 with the digest asked for): 0, or the
// failure on the "Showing differences..." line. A version the server cannot describe fails
// the comparison rather than passing a digest that describes nothing.
int AskServerDigests(const CEngineCore& core, CServerFileInfoArray& infos, EndOfLine endOfLine,
                     CBinaryCompareResult& result) {
    for (CServerFileInfo& info : infos) {
        info.secondRequestFlag = true;
    }
    int status = core.Requests().GetFilesInfo(infos, static_cast<int>(endOfLine), result.cancelled,
                                              result.message, false);
    status = CanceledOr(status, result.cancelled, result.message);
    if (status == kStatusSuccess && infos.empty()) {
        status = kStatusThreadOrBufferError;
        result.message = "The server did not describe the file";
    }
    for (const CServerFileInfo& info : infos) {
        if (status == kStatusSuccess && info.itemStatus != kStatusSuccess) {
            status = info.itemStatus;
            result.message = !info.itemMessage.empty() ? info.itemMessage
                                                       : "The server cannot describe " + info.path;
        }
    }
    if (status != kStatusSuccess) {
        core.ReportStatus(kTextShowingDifferences, result.message, kLineFailure);
    }
    return status;
}

}  // namespace

CBinaryCompareResult RunBinaryCompare(const CEngineCore& core,
                                      const CBinaryCompareOptions& options) {
    CBinaryCompareResult result;
    CServerFileInfoArray infos(options.localFile.empty() ? 2 : 1);
    infos[0].path = options.firstPath;
    infos[0].version = options.firstVersion;
    if (options.localFile.empty()) {
        infos[1].path = options.secondPath;
        infos[1].version = options.secondVersion;
    }
    const std::size_t sent = infos.size();
    result.status = AskServerDigests(core, infos, options.endOfLine, result);
    if (result.status != kStatusSuccess) {
        return result;
    }
    if (infos.size() != sent) {
        result.status = kStatusThreadOrBufferError;
        result.message = "The server did not describe every file";
        core.ReportStatus(kTextShowingDifferences, result.message, kLineFailure);
        return result;
    }
    Digest other = infos.size() > 1 ? infos[1].digest : Digest{};
    if (!options.localFile.empty()) {
        std::string message;
        if (const int status = GetLocalChecksum(options.localFile, other, message);
            status != kStatusSuccess) {
            result.status = status;
            result.message = message;
            core.ReportStatus(kTextShowingDifferences, result.message, kLineFailure);
            return result;
        }
        LocalFiles::DiscardCachedFiles({options.localFile});
    }
    result.identical = infos[0].digest == other;
    result.message = kTextCompleted;
    return result;
}

COperationResult RunLocalDifference(const CEngineCore& core,
                                    const CLocalDifferenceOptions& options) {
    if (core.Policy().tools.localDifferenceNeedsTempFolder && core.TempFolder().empty()) {
        return Refuse(core, kStatusTempFolderUnavailable,
                      core.Policy().texts.differenceNoTempFolder);
    }
    for (const std::string* path : {&options.firstFile, &options.secondFile}) {
        if (IsTooLong(*path)) {
            return Refuse(core, kStatusLocalPathTooLong, TooLongText(*path));
        }
    }
    for (const std::string* path : {&options.firstFile, &options.secondFile}) {
        std::string message;
        if (const int status = CheckLocalFile(*path, message); status != kStatusSuccess) {
            return Refuse(core, status, message);
        }
    }
    COperationResult result;
    if (!CheckProgram(core, options.tool, result)) {
        return result;
    }
    return Start(core, options.tool, options.firstFile, options.secondFile,
                 FileLabel(options.firstFile), FileLabel(options.secondFile));
}

COperationResult RunFileDifference(const CEngineCore& core, const CFileDifferenceOptions& options) {
    std::string message;
    if (const int status = CheckLocalFile(options.localFile, message); status != kStatusSuccess) {
        return Refuse(core, status, message);
    }
    const std::string& folder = core.TempFolder();
    if (folder.empty()) {
        return Refuse(core, kStatusTempFolderUnavailable,
                      core.Policy().texts.differenceNoTempFolder);
    }
    std::string project;
    std::string name;
    SplitProjectPath(options.serverPath, project, name);
    std::string copy;
    if (const int status = JoinLocalItemPath(folder, name, copy, message);
        status != kStatusSuccess) {
        return Refuse(core, status, message);
    }
    if (IsTooLong(copy)) {
        return Refuse(core, kStatusLocalPathTooLong, TooLongText(copy));
    }
    COperationResult result;
    if (!CheckProgram(core, options.tool, result)) {
        return result;
    }
    result = FetchFileVersion(core, options.serverPath, options.version, copy, options.endOfLine,
                              options.fileTime);
    if (result.status != kStatusSuccess) {
        result.files.clear();
        return result;
    }
    const std::string leftLabel = options.version != 0
                                      ? VersionLabel(options.serverPath, options.version, true)
                                      : FileLabel(options.serverPath);
    return Start(core, options.tool, copy, options.localFile, leftLabel,
                 FileLabel(options.localFile));
}

COperationResult RunVersionDifference(const CEngineCore& core,
                                      const CVersionDifferenceOptions& options) {
    const std::string& folder = core.TempFolder();
    if (folder.empty()) {
        return Refuse(core, kStatusTempFolderUnavailable,
                      core.Policy().texts.differenceNoTempFolder);
    }
    COperationResult result;
    if (!CheckProgram(core, options.tool, result)) {
        return result;
    }
    struct Side {
        const std::string* path;
        int version;
        std::string copy;
    };
    Side sides[2] = {{&options.firstPath, options.firstVersion, {}},
                     {&options.secondPath, options.secondVersion, {}}};
    for (int n = 0; n < 2; ++n) {
        Side& side = sides[n];
        std::string project;
        std::string name;
        SplitProjectPath(*side.path, project, name);
        // The name is checked as a local name before it is decorated.
        std::string plain;
        std::string message;
        if (const int status = JoinLocalItemPath(folder, name, plain, message);
            status != kStatusSuccess) {
            return Refuse(core, status, message);
        }
        side.copy = folder + "/Version_" + std::to_string(side.version) + "_" + name +
                    std::to_string(n + 1);
    }
    for (const Side& side : sides) {
        if (IsTooLong(side.copy)) {
            return Refuse(
                core, kStatusLocalPathTooLong,
                "The length of the temp local file name \"" + side.copy + "\" is too long");
        }
    }
    for (const Side& side : sides) {
        COperationResult fetched = FetchFileVersion(core, *side.path, side.version, side.copy,
                                                    options.endOfLine, options.fileTime);
        if (fetched.status != kStatusSuccess) {
            return Refuse(core, fetched.status, fetched.message);
        }
    }
    // The lower version on the left, the latest (0) always on the right.
    const Side* left = &sides[0];
    const Side* right = &sides[1];
    std::string leftLabel;
    std::string rightLabel;
    if (options.firstVersion == options.secondVersion) {
        leftLabel = options.firstVersion != 0
                        ? VersionLabel(options.firstPath, options.firstVersion, true)
                        : FileLabel(options.firstPath);
        rightLabel = options.secondVersion != 0
                         ? VersionLabel(options.secondPath, options.secondVersion, true)
                         : FileLabel(options.secondPath);
    } else {
        const bool swap =
            options.firstVersion == 0 ||
            (options.secondVersion != 0 && options.secondVersion < options.firstVersion);
        if (swap) {
            std::swap(left, right);
        }
        leftLabel = VersionLabel(*left->path, left->version, false);
        rightLabel = right->version != 0 ? VersionLabel(*right->path, right->version, false)
                                         : FileLabel(*right->path);
    }
    return Start(core, options.tool, left->copy, right->copy, leftLabel, rightLabel);
}

}  // namespace qst
