/*
 * Connects the project difference windows to the explorer's controller. Most requests are passed
 * straight on, while engine work is wrapped in a lambda and given to the controller's RunOperation
 * or Run, whose status comes back to the window. A comparison takes two steps: MakeCompare builds
 * the object and hands it to the caller, and Compare later runs it. ShowDifference is the one
 * method with a decision of its own, as it may have to look at both files before it knows how to
 * compare them.
 */
#include "explorer/shell/rules/ProjectDiffHost.h"

#include "client/engine/ProjectCompare.h"
#include "client/foundation/ProjectPaths.h"
#include "explorer/engine/ExplorerProjectCompare.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/ExplorerController.h"

namespace qst {

CClientSettings CProjectDiffHost::Settings() {
    return CClientSettings::Loaded();
}

int CProjectDiffHost::SaveSettings(const CClientSettings& settings, std::string& message) {
    // The save works on a copy, so the caller's settings stay as they were.
    CClientSettings saved = settings;
    return saved.SaveToRegistry(message);
}

std::string CProjectDiffHost::LoggedInUser() {
    return m_controller.LoggedInUser();
}

const CProjectTreeCache& CProjectDiffHost::Cache() {
    return m_controller.Cache();
}

IExplorerHost& CProjectDiffHost::ItemDialogs() {
    return m_controller;
}

std::string CProjectDiffHost::AskWorkingFolder(const std::string& project) {
    return m_controller.AskWorkingFolder(project);
}

std::string CProjectDiffHost::LocalCheckOutFolder(const std::string& serverPath) {
    return m_controller.Session().GetLocalCheckOutFolder(serverPath);
}

std::string CProjectDiffHost::PrivateTempFolder() {
    return m_controller.PrivateTempFolder();
}

bool CProjectDiffHost::CreateFolder(const std::string& folder) {
    // A nonzero result means success here, unlike the engine statuses in this class, where 0 does.
    return EnsureFolderPath(folder) != 0;
}

void CProjectDiffHost::FailureLine(const std::string& text) {
    m_controller.ViewHost().ShowFailureLine(text);
}

void CProjectDiffHost::RefillFileList() {
    m_controller.ViewHost().RefillFileList();
}

int CProjectDiffHost::Run(const EverydayCall& call) {
    // The work captures the call and a local message by reference, so it has to be finished before
    // this method returns. The same holds for the other operations below. The message is not
    // passed on; the caller gets the status.
    return m_controller.RunOperation([&] {
        std::string message;
        return CEngineCalls(m_controller.Session()).Call(call, message);
    });
}

int CProjectDiffHost::AddFiles(const ProjectDiffAddFilesCall& call) {
    return m_controller.RunOperation([&] {
        std::string message;
        return m_controller.Session().AddFiles(call.localPaths, call.serverPaths,
                                               call.storeOnlyLatest, call.readOnly, call.fileType,
                                               call.endOfLine, call.comment, message, 1);
    });
}

int CProjectDiffHost::AddFolder(const ProjectDiffAddFolderCall& call, bool& cancelled) {
    return m_controller.RunOperation([&] {
        std::string message;
        // cancelled is filled by the session through the reference, apart from the returned
        // status.
        return m_controller.Session().AddFolder(call.project, call.localFolder, call.comment,
                                                call.recursive, call.storeOnlyLatest, call.readOnly,
                                                call.fileType, call.endOfLine, cancelled, message);
    });
}

int CProjectDiffHost::ShowDifference(const ProjectDiffDifferenceCall& call, std::string& message) {
    const CClientSettings settings = CClientSettings::Loaded();
    DifferenceCall difference;
    difference.first = call.first;
    difference.second = call.second;
    difference.endOfLine = settings.GetEndOfLine();
    difference.fileTimeMode = settings.GetLocalFileTimeMode();
    difference.tool = settings.GetCompareTool();
    DifferenceResult result;
    // Uses the one difference and result shared by this method, changing just the kind. message is
    // replaced after the call, whether it succeeded or not.
    const auto run = [&](DifferenceCallKind kind) {
        difference.kind = kind;
        const int status =
            m_controller.Run([&](IEngineCalls& calls) { return calls.Call(difference, result); });
        message = result.message;
        return status;
    };
    switch (call.kind) {
        case ProjectDiffDifferenceKind::localFiles:
            return run(DifferenceCallKind::localFiles);
        case ProjectDiffDifferenceKind::serverFiles: {
            // Compared by digest only when both are binary: a text file beside a binary one
            // goes to the compare tool.
            bool binary = false;
            const int status = m_controller.Run([&](IEngineCalls& calls) {
                const TwoFileComparison comparison =
                    ChooseTwoFileComparison([&](int file, bool& isBinary) {
                        // A fresh call is used for the check, so the prepared difference keeps
                        // both paths for the comparison that follows. File 0 is the first path and
                        // any other number the second.
                        DifferenceCall check;
                        check.kind = DifferenceCallKind::checkBinary;
                        check.first = file == 0 ? call.first : call.second;
                        const int checked = calls.Call(check, result);
                        isBinary = result.binary;
                        message = result.message;
                        return checked;
                    });
                binary = comparison.binary;
                return comparison.status;
            });
            // A failed check ends here with the message of the last file looked at, and no
            // comparison is started.
            if (status != 0) {
                return status;
            }
            return run(binary ? DifferenceCallKind::compareBinary : DifferenceCallKind::versions);
        }
        case ProjectDiffDifferenceKind::localAgainstServer: {
            // The call's status is dropped on purpose: whether a difference was shown decides the
            // result, 0 for shown and 1 for not.
            static_cast<void>(run(DifferenceCallKind::localAgainstServer));
            return result.shown ? 0 : 1;
        }
    }
    // Reached only for a kind outside the enumeration, which counts as a failure.
    return 1;
}

std::unique_ptr<CProjectCompare> CProjectDiffHost::MakeCompare(
    const ProjectDiffLocations& locations, const ProjectDiffOptions& options, int endOfLine) {
    // The two flags choose the location kinds independently, so projects and folders can be paired
    // in either order.
    const CCompareLocation first{locations.comparePath,
                                 locations.compareIsProject ? kLocationProject : kLocationFolder};
    const CCompareLocation second{locations.toPath,
                                  locations.toIsProject ? kLocationProject : kLocationFolder};
    return std::make_unique<CExplorerProjectCompare>(
        m_controller.Session(), first, second, options.recursive, options.showOnlyInCompare,
        options.showOnlyInTo, options.showDifferent, options.showSame, endOfLine);
}

int CProjectDiffHost::Compare(CProjectCompare& compare, std::string& message) {
    return m_controller.RunOperation([&] { return compare.Compare(message); });
}

bool CProjectDiffHost::LoadFileProperties(const std::string& path, FilePropertiesData& data) {
    return m_controller.LoadFileProperties(path, data);
}

bool CProjectDiffHost::LoadProjectProperties(const std::string& path, ProjectPropertiesData& data) {
    return m_controller.LoadProjectProperties(path, data);
}

bool CProjectDiffHost::OpenInViewer(const std::string& file, const std::string& program,
                                    const std::string& arguments) {
    return m_controller.OpenInViewer(file, program, arguments);
}

void CProjectDiffHost::CancelOperation() {
    m_controller.CancelOperation();
}

}  // namespace qst
