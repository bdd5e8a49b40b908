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
constexpr char kTextNoTempFolder[] = "Temp directory is not availabel";
// The explorer's refusal of a local comparison without its temporary folder.
constexpr char kTextNoTempFolderForLocal[] = "Temp directory is not available";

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
    result.message = "Diff tool " + tool.program + " not found";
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

}  // namespace

COperationResult RunLocalDifference(const CEngineCore& core,
                                    const CLocalDifferenceOptions& options) {
    if (core.Policy().tools.localDifferenceNeedsTempFolder && core.TempFolder().empty()) {
        return Refuse(core, kStatusTempFolderUnavailable, kTextNoTempFolderForLocal);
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
        return Refuse(core, kStatusTempFolderUnavailable, kTextNoTempFolder);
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
        return Refuse(core, kStatusTempFolderUnavailable, kTextNoTempFolder);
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
