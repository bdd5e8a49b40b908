// The plug-in engine's use of the external diff and merge tool: the three-way merge run
// that the gets and the check-in call, and the three difference entries, which fetch
// server versions into the private temporary folder and start the comparison without
// waiting for it.
//
// The name of a server file becomes the name of its temporary copy, so it is checked as a
// local name first: a name with "/", ".." or a control character fails the entry instead
// of writing outside the private folder. The copies stay in the private folder (the tool
// may still be reading them) until the folder is replaced or the engine ends.

#include <cstring>
#include <utility>
#include <vector>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/net/IdleTimer.h"
#include "client/net/ServerTreeWalk.h"
#include "plugin/common/PluginEngine.h"
#include "client/engine/ToolLaunch.h"
#include "plugin/common/ToolSettings.h"

namespace qst {
namespace {

constexpr char kTextShowingDifferences[] = "Showing differences...";
constexpr char kTextNoTempFolder[] = "Temp directory is not availabel";

bool IsTooLong(const std::string& path) {
    return path.size() >= kMaxToolPathLength;
}

std::string TooLongText(const std::string& path) {
    return "The length of the local file name \"" + path + "\" is too long";
}

std::string TempTooLongText(const std::string& path) {
    return "The length of the temp local file name \"" + path + "\" is too long";
}

std::string LocalNotFoundText(const std::string& path) {
    return "Local file \"" + path + "\" not found";
}

std::string ToolNotFoundText(const std::string& program) {
    return "Diff tool " + program + " not found";
}

std::string FileLabel(const std::string& path) {
    return "File : " + path;
}

std::string VersionLabel(const std::string& path, int version, bool withColon) {
    return "File : " + path + (withColon ? " Version : " : " Version ") + std::to_string(version);
}

}  // namespace

int CQSTPluginEngine::RunMergeTool(const std::string& program, const std::string& argumentTemplate,
                                   const std::string& baseFile, const std::string& theirsFile,
                                   const std::string& yoursFile, const std::string& resultFile,
                                   std::string& message, const std::string& firstLabel,
                                   const std::string& secondLabel) {
    return RunMergeToolProcess(program, argumentTemplate, baseFile, theirsFile, yoursFile,
                               resultFile, message, firstLabel, secondLabel);
}

// ---- Differences ------------------------------------------------------------------------

namespace {

// Checks a local file of a comparison: 0, 30005 or 30004 with the text in message.
int CheckLocalDiffFile(const std::string& path, std::string& message) {
    if (IsTooLong(path)) {
        message = TooLongText(path);
        return kStatusLocalPathTooLong;
    }
    if (!CQSTClientSession::LocalFileExists(path) || CQSTClientSession::IsLocalDirectory(path)) {
        message = LocalNotFoundText(path);
        return kStatusLocalFileMissing;
    }
    return kStatusSuccess;
}

bool ProgramExists(const std::string& program) {
    return !program.empty() && CQSTClientSession::LocalFileExists(program) &&
           !CQSTClientSession::IsLocalDirectory(program);
}

// Starts the comparison and returns at once. A start that fails is reported, rather than
// left for the user to wonder why no window came.
int StartDiffTool(CQSTPluginEngine& engine, const std::string& program,
                  const std::vector<std::string>& arguments, std::string& message) {
    if (const int error = StartToolDetached(program, arguments); error != 0) {
        message = "Diff tool " + program + " could not be started: " + std::strerror(error);
        engine.ReportStatus({}, message, kLineFailure);
        return kStatusLocalFileMissing;
    }
    message = kTextCompleted;
    return kStatusSuccess;
}

}  // namespace

int CQSTPluginEngine::ShowLocalFileDifference(const std::string& firstFile,
                                              const std::string& secondFile,
                                              const std::string& program,
                                              const std::string& argumentTemplate,
                                              std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    for (const std::string* path : {&firstFile, &secondFile}) {
        if (IsTooLong(*path)) {
            message = TooLongText(*path);
            ReportStatus(kTextShowingDifferences, message, kLineFailure);
            return kStatusLocalPathTooLong;
        }
    }
    for (const std::string* path : {&firstFile, &secondFile}) {
        if (const int status = CheckLocalDiffFile(*path, message); status != kStatusSuccess) {
            ReportStatus(kTextShowingDifferences, message, kLineFailure);
            return status;
        }
    }
    if (!ProgramExists(program)) {
        message = ToolNotFoundText(program);
        ReportStatus({}, message, kLineFailure);
        return kStatusLocalFileMissing;
    }
    return StartDiffTool(*this, program,
                         ExpandDiffToolPlaceholders(argumentTemplate, firstFile, secondFile,
                                                    FileLabel(firstFile), FileLabel(secondFile)),
                         message);
}

int CQSTPluginEngine::ShowFileDifference(const std::string& localFile,
                                         const std::string& serverPath, int version, int endOfLine,
                                         const std::string& program,
                                         const std::string& argumentTemplate,
                                         std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    if (const int status = CheckLocalDiffFile(localFile, message); status != kStatusSuccess) {
        ReportStatus(kTextShowingDifferences, message, kLineFailure);
        return status;
    }
    if (m_tempFolder.empty()) {
        message = kTextNoTempFolder;
        ReportStatus(kTextShowingDifferences, message, kLineFailure);
        return kStatusTempFolderUnavailable;
    }
    std::string project;
    std::string name;
    SplitProjectPath(serverPath, project, name);
    std::string copy;
    if (const int status = JoinLocalItemPath(m_tempFolder, name, copy, message);
        status != kStatusSuccess) {
        ReportStatus(kTextShowingDifferences, message, kLineFailure);
        return status;
    }
    if (IsTooLong(copy)) {
        message = TooLongText(copy);
        ReportStatus(kTextShowingDifferences, message, kLineFailure);
        return kStatusLocalPathTooLong;
    }
    if (!ProgramExists(program)) {
        message = ToolNotFoundText(program);
        ReportStatus({}, message, kLineFailure);
        return kStatusLocalFileMissing;
    }
    bool cancelled = false;
    COperationResultItem record;
    const int status = GetFiles(project, name, version, copy, false, kAnswerYes, endOfLine, 0, {},
                                {}, cancelled, message, record);
    if (status != kStatusSuccess) {
        return status;
    }
    const std::string leftLabel =
        version != 0 ? VersionLabel(serverPath, version, true) : FileLabel(serverPath);
    return StartDiffTool(*this, program,
                         ExpandDiffToolPlaceholders(argumentTemplate, copy, localFile, leftLabel,
                                                    FileLabel(localFile)),
                         message);
}

int CQSTPluginEngine::ShowVersionDifference(const std::string& firstPath, int firstVersion,
                                            const std::string& secondPath, int secondVersion,
                                            int endOfLine, const std::string& program,
                                            const std::string& argumentTemplate,
                                            std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    if (m_tempFolder.empty()) {
        message = kTextNoTempFolder;
        ReportStatus(kTextShowingDifferences, message, kLineFailure);
        return kStatusTempFolderUnavailable;
    }
    if (!ProgramExists(program)) {
        message = ToolNotFoundText(program);
        ReportStatus({}, message, kLineFailure);
        return kStatusLocalFileMissing;
    }
    struct Side {
        const std::string* path;
        int version;
        std::string project;
        std::string name;
        std::string copy;
    };
    Side sides[2] = {{&firstPath, firstVersion, {}, {}, {}},
                     {&secondPath, secondVersion, {}, {}, {}}};
    for (int n = 0; n < 2; ++n) {
        Side& side = sides[n];
        SplitProjectPath(*side.path, side.project, side.name);
        // The name is checked as a local name before it is decorated.
        std::string plain;
        if (const int status = JoinLocalItemPath(m_tempFolder, side.name, plain, message);
            status != kStatusSuccess) {
            ReportStatus(kTextShowingDifferences, message, kLineFailure);
            return status;
        }
        side.copy = m_tempFolder + "/Version_" + std::to_string(side.version) + "_" + side.name +
                    std::to_string(n + 1);
    }
    for (const Side& side : sides) {
        if (IsTooLong(side.copy)) {
            message = TempTooLongText(side.copy);
            ReportStatus(kTextShowingDifferences, message, kLineFailure);
            return kStatusLocalPathTooLong;
        }
    }
    for (Side& side : sides) {
        bool cancelled = false;
        COperationResultItem record;
        const int status = GetFiles(side.project, side.name, side.version, side.copy, false,
                                    kAnswerYes, endOfLine, 0, {}, {}, cancelled, message, record);
        if (status != kStatusSuccess) {
            ReportStatus(kTextShowingDifferences, message, kLineFailure);
            return status;
        }
    }
    // The lower version on the left, the latest (0) always on the right.
    const Side* left = &sides[0];
    const Side* right = &sides[1];
    std::string leftLabel;
    std::string rightLabel;
    if (firstVersion == secondVersion) {
        leftLabel =
            firstVersion != 0 ? VersionLabel(firstPath, firstVersion, true) : FileLabel(firstPath);
        rightLabel = secondVersion != 0 ? VersionLabel(secondPath, secondVersion, true)
                                        : FileLabel(secondPath);
    } else {
        const bool swap = firstVersion == 0 || (secondVersion != 0 && secondVersion < firstVersion);
        if (swap) {
            std::swap(left, right);
        }
        leftLabel = VersionLabel(*left->path, left->version, false);
        rightLabel = right->version != 0 ? VersionLabel(*right->path, right->version, false)
                                         : FileLabel(*right->path);
    }
    return StartDiffTool(*this, program,
                         ExpandDiffToolPlaceholders(argumentTemplate, left->copy, right->copy,
                                                    leftLabel, rightLabel),
                         message);
}

}  // namespace qst
