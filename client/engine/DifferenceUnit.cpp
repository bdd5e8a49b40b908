// The difference units.

#include "client/engine/DifferenceUnit.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/GetVersionUnit.h"
#include "client/engine/ToolLaunch.h"
#include "client/net/ClientSession.h"
#include "client/net/ServerTreeWalk.h"
#include "platform/Leftovers.h"
#include "platform/LocalNames.h"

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

// Where a comparison fetches the copies of server versions its program is handed. With the
// policy's comparisonOwnsItsCopies, a folder of the comparison's own: the program reads them
// whenever it likes while it runs, but a plug-in's engine empties its own temporary folder
// whenever that starts afresh (another temporary folder, another IDE context), and fetches
// other copies into it meanwhile; so the folder lies beside the engine's, and goes when the
// program ends (StartToolDetached), or with this object when the program never starts. A
// process that ends before its program leaves the folder to the next run, which removes it
// as the leftover of a process that no longer runs. Otherwise the engine's folder itself.
class CComparisonFolder {
public:
    explicit CComparisonFolder(const CEngineCore& core) {
        if (!core.Policy().tools.comparisonOwnsItsCopies) {
            m_path = core.TempFolder();
            return;
        }
        const std::string base = std::filesystem::path(core.TempFolder()).parent_path().string();
        if (base.empty()) {
            return;
        }
        std::string pattern = base + "/" + platform::OwnedTempNamePrefix(kStem) + "XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            m_path = name.data();
            m_owned = true;
        }
    }
    ~CComparisonFolder() {
        if (m_owned) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    CComparisonFolder(const CComparisonFolder&) = delete;
    CComparisonFolder& operator=(const CComparisonFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The folder a started program is to own: empty when it stays the engine's.
    std::string OwnedPath() const { return m_owned ? m_path : std::string(); }
    // The started program owns it now.
    void HandOver() { m_owned = false; }

private:
    // Begins as every engine's folder does, so the same leftover removal finds it.
    static constexpr char kStem[] = "~_~Compare";
    std::string m_path;
    bool m_owned = false;
};

// Starts the comparison and returns at once; a start that fails is reported. The copies in
// the comparison's folder, if any, are the program's from its start.
COperationResult Start(const CEngineCore& core, const CDifferenceTool& tool,
                       const std::string& first, const std::string& second,
                       const std::string& firstLabel, const std::string& secondLabel,
                       CComparisonFolder* copies = nullptr) {
    COperationResult result;
    const std::vector<std::string> arguments =
        ExpandDiffToolPlaceholders(tool.argumentTemplate, first, second, firstLabel, secondLabel);
    const std::string owned = copies != nullptr ? copies->OwnedPath() : std::string();
    if (const int error = StartToolDetached(tool.program, arguments, owned); error != 0) {
        result.status = kStatusLocalFileMissing;
        result.message =
            "Diff tool " + tool.program + " could not be started: " + std::strerror(error);
        core.ReportStatus({}, result.message, kLineFailure);
        return result;
    }
    if (copies != nullptr) {
        copies->HandOver();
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
    if (core.TempFolder().empty()) {
        return Refuse(core, kStatusTempFolderUnavailable,
                      core.Policy().texts.differenceNoTempFolder);
    }
    CComparisonFolder copies(core);
    if (copies.Path().empty()) {
        return Refuse(core, kStatusTempFolderUnavailable,
                      core.Policy().texts.differenceNoTempFolder);
    }
    std::string project;
    std::string name;
    SplitProjectPath(options.serverPath, project, name);
    std::string copy;
    if (const int status = JoinLocalItemPath(copies.Path(), name, copy, message);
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
                 FileLabel(options.localFile), &copies);
}

COperationResult RunVersionDifference(const CEngineCore& core,
                                      const CVersionDifferenceOptions& options) {
    if (core.TempFolder().empty()) {
        return Refuse(core, kStatusTempFolderUnavailable,
                      core.Policy().texts.differenceNoTempFolder);
    }
    COperationResult result;
    if (!CheckProgram(core, options.tool, result)) {
        return result;
    }
    CComparisonFolder copies(core);
    if (copies.Path().empty()) {
        return Refuse(core, kStatusTempFolderUnavailable,
                      core.Policy().texts.differenceNoTempFolder);
    }
    const std::string& folder = copies.Path();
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
        side.copy = folder + "/Version_" + std::to_string(side.version) + "_" +
                    platform::LocalName(name) + std::to_string(n + 1);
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
    return Start(core, options.tool, left->copy, right->copy, leftLabel, rightLabel, &copies);
}

}  // namespace qst
