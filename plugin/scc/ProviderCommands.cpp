#include "plugin/scc/ProviderCommands.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/engine/EngineHelpers.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/SccFile.h"
#include "client/net/ServerTreeWalk.h"
#include "platform/LocalNames.h"
#include "platform/Process.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/common/ToolSettings.h"
#include "plugin/scc/OptionsSheet.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {

void EnterIntoProjectFile(CSccFile& file, const std::string& name) {
    std::string result;
    if (CQSTClientSession::LocalFileExists(file.GetPath()) && file.Read(result) == 0) {
        return;
    }
    // A name that is no project file's adds nothing to write.
    if (file.SetEntry(name, result) == 0) {
        return;
    }
    // One that cannot be written is left as it was; the IDE's own files are in place.
    static_cast<void>(file.Write(result));
}
namespace {

constexpr char kExplorerProgram[] = "QuillstoneExplorer";

static_assert(sizeof(CheckOutOptionsRecord) == 12, "the IDE reads three 32-bit words");

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void FreeAddFromList(CQSTSccProviderState& state) {
    for (std::int32_t i = 0; i < state.m_addFromCount; ++i) {
        std::free(state.m_addFromList[i]);
    }
    std::free(static_cast<void*>(state.m_addFromList));
    state.m_addFromList = nullptr;
    state.m_addFromCount = 0;
}

// The server project of a destination folder below the bound project's local folder.
std::string ServerProjectOfFolder(const CQSTSccContext& context, const std::string& folder) {
    std::string project = context.m_serverProject;
    std::string local = context.m_localProject;
    while (local.size() > 1 && local.back() == '/') {
        local.pop_back();
    }
    if (folder.size() <= local.size() || folder.compare(0, local.size(), local) != 0 ||
        folder[local.size()] != '/') {
        return project;
    }
    std::string rest = folder.substr(local.size() + 1);
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t slash = rest.find('/', start);
        const std::string piece =
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!piece.empty()) {
            // The folder's project carries the server's form of its name; a folder the server
            // cannot name starts the choice at the bound project.
            std::string name;
            if (!platform::ToServerName(piece, name)) {
                return context.m_serverProject;
            }
            if (project.empty() || project.back() != '/') {
                project += "/";
            }
            project += name;
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return project;
}

}  // namespace

SCCRTN RunExplorer(HostWindow /*window*/) {
    const std::string explorer = FindExplorerInstallFile(kExplorerProgram);
    if (!explorer.empty() && platform::StartDetachedProcess(explorer, {}) == 0) {
        return SCC_OK;
    }
    SccUi().ShowMessageBox(std::string("Can't open ") + kProductTitle + " Explorer",
                           MessageBoxIcon::error, MessageBoxButtons::ok);
    return SCC_E_FILENOTCONTROLLED;
}

SCCRTN WillCreateSccFiles(CQSTSccContext& context, std::int32_t count, const char** files,
                          int* answers) {
    if (count <= 0 || files == nullptr) {
        return SCC_OK;
    }
    const CQSTSccProviderState* state = ProviderState();
    for (std::int32_t i = 0; i < count; ++i) {
        if (files[i] != nullptr) {
            const std::string path = files[i];
            CSccFile sccFile;
            sccFile.SetPath(FolderOf(path) + kSccFileName);
            if (state != nullptr) {
                sccFile.SetBinding(state->m_serverHost, state->m_serverPort, state->m_databaseName,
                                   context.m_serverProject);
            }
            EnterIntoProjectFile(sccFile, path.substr(path.rfind('/') + 1));
        }
        if (answers != nullptr) {
            answers[i] = 1;
        }
    }
    return SCC_OK;
}

SCCRTN GetCommandOptions(HostWindow /*window*/, std::int32_t command, void** options) {
    switch (command) {
        case SCC_COMMAND_OPTIONS: {
            if (options == nullptr) {
                return SCC_I_ADV_SUPPORT;
            }
            CQSTSccProviderState* state = ProviderState();
            if (state == nullptr) {
                return SCC_E_INITIALIZEFAILED;
            }
            COptionsSheetRules rules(*state);
            // Like the check-out options, the sheet has no parent window.
            SccUi().RunOptionsSheet(rules, nullptr);
            return SCC_OK;
        }
        case SCC_COMMAND_CHECKOUT: {
            if (options == nullptr) {
                return SCC_I_ADV_SUPPORT;
            }
            // The IDE owns the record once handed over and releases it with free().
            auto* record =
                static_cast<CheckOutOptionsRecord*>(std::malloc(sizeof(CheckOutOptionsRecord)));
            *options = record;
            if (record == nullptr) {
                return SCC_OK;
            }
            *record = CheckOutOptionsRecord{};
            const CClientSettings settings = CClientSettings::Loaded();
            const int answer = settings.GetWritableFileAnswer();
            const int time = settings.GetLocalFileTimeMode();
            record->writableFileAnswer = answer >= 1 && answer <= 4 ? answer : 1;
            record->fileTimeMode = time >= 0 && time <= 2 ? time : 0;
            int writableEntry = record->writableFileAnswer - 1;
            int timeEntry = record->fileTimeMode;
            int dontGet = 0;
            if (SccUi().RunCheckOutOptionsDialog(writableEntry, timeEntry, dontGet, nullptr)) {
                record->writableFileAnswer = writableEntry + 1;
                record->fileTimeMode = timeEntry;
                record->dontGetLocalCopy = dontGet;
            }
            return SCC_OK;
        }
        case SCC_COMMAND_CHECKIN:
            return options != nullptr ? SCC_OK : SCC_E_OPNOTSUPPORTED;
        default:
            return SCC_E_OPNOTSUPPORTED;
    }
}

SCCRTN AddFromServer(CQSTSccContext& context, HostWindow window, std::int32_t* count,
                     const char*** files) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    if (count == nullptr) {
        // The second call: the list of the first call goes back.
        if (state->m_addFromControl != 0) {
            state->m_addFromControl = 0;
            return SCC_I_OPERATIONCANCELED;
        }
        FreeAddFromList(*state);
        return SCC_OK;
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    std::string destination = context.m_localProject;
    if (files != nullptr && *files != nullptr && *count > 0 && (*files)[0] != nullptr) {
        destination = (*files)[0];
    }
    while (destination.size() > 1 && destination.back() == '/') {
        destination.pop_back();
    }
    const std::string startProject = ServerProjectOfFolder(context, destination);

    std::vector<std::string> serverFiles;
    std::vector<std::string> serverProjects;
    SccUi().RunAddFromServerDialog(engine, startProject, serverFiles, serverProjects, window);
    if (serverFiles.empty() && serverProjects.empty()) {
        state->m_addFromControl = 1;
        return SCC_I_OPERATIONCANCELED;
    }

    // Names from the server become local names only when they can be one.
    std::vector<std::string> fileServerPaths;
    std::vector<std::string> fileLocalPaths;
    for (const std::string& file : serverFiles) {
        std::string project;
        std::string name;
        std::string local;
        std::string message;
        SplitProjectPath(file, project, name);
        if (JoinLocalItemPath(destination, name, local, message) == kStatusSuccess) {
            fileServerPaths.push_back(file);
            fileLocalPaths.push_back(local);
        }
    }
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    for (const std::string& project : serverProjects) {
        std::string parent;
        std::string name;
        std::string local;
        std::string message;
        SplitProjectPath(project, parent, name);
        if (JoinLocalItemPath(destination, name, local, message) == kStatusSuccess) {
            projects.push_back(project);
            folders.push_back(local);
        }
    }

    const CClientSettings settings = CClientSettings::Loaded();
    std::string message;
    std::string toolPath;
    GetExternalDiffToolPath(toolPath);
    const CGetOptions getOptions{.makeWritable = false,
                                 .writableFile = WritableFileAnswerOf(settings),
                                 .endOfLine = EndOfLineOf(settings),
                                 .fileTime = FileTimeModeOf(settings),
                                 .mergeTool = toolPath,
                                 .mergeArguments = BuildMergeToolArguments()};
    std::vector<std::string> added;
    if (!fileServerPaths.empty()) {
        engine.SetParentWindow(window);
        const COperationResult result = engine.RunGetLatest(
            CFileCopies{.serverPaths = fileServerPaths, .localPaths = fileLocalPaths}, getOptions);
        message = result.message;
        if (result.status == 0 && !result.cancelled) {
            for (const std::string& local : fileLocalPaths) {
                // Only what arrived goes into the IDE's project.
                if (CQSTClientSession::LocalFileExists(local)) {
                    added.push_back(local);
                }
            }
        }
    }
    if (!projects.empty()) {
        engine.SetParentWindow(window);
        const COperationResult result = engine.RunGetLatestOfProjects(
            CProjectFolders{.projectPaths = projects, .localFolders = folders, .recursive = true},
            getOptions);
        message = result.message;
        if (result.status == 0 || !result.cancelled) {
            for (const std::string& folder : folders) {
                // A folder whose path is too long to search adds nothing, as the host's
                // own search would find nothing there.
                static_cast<void>(CollectFolderFiles(folder, added));
            }
        }
    }

    std::vector<std::string> fitting;
    for (const std::string& path : added) {
        if (path.size() < kAddFromServerBlockSize) {
            fitting.push_back(path);
        }
    }
    if (fitting.empty()) {
        state->m_addFromControl = 1;
        return SCC_I_OPERATIONCANCELED;
    }
    FreeAddFromList(*state);
    auto** list = static_cast<char**>(std::calloc(fitting.size(), sizeof(char*)));
    if (list == nullptr) {
        state->m_addFromControl = 1;
        return SCC_E_NONSPECIFICERROR;
    }
    state->m_addFromList = list;
    for (const std::string& path : fitting) {
        char* block = static_cast<char*>(std::calloc(kAddFromServerBlockSize, 1));
        if (block == nullptr) {
            break;
        }
        std::memcpy(block, path.c_str(), path.size());
        list[state->m_addFromCount++] = block;
    }
    *count = state->m_addFromCount;
    if (files != nullptr) {
        *files = const_cast<const char**>(list);
    }
    return SCC_OK;
}

}  // namespace qst
