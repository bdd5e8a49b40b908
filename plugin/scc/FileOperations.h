#pragma once

// The file operations an IDE asks of the provider: get, check out, undo the check-out, check
// in, add, remove, rename and the two comparisons. Each export maps the IDE's local files to
// server paths through the project that SccOpenProject bound, keeps the context's status
// cache in step, runs the plug-in engine's entry behind the progress view and turns its
// outcome into the IDE's result. The work on the files is the engine's; what lives here is
// what the IDE's arguments mean.

#include <cstdint>
#include <string>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"
#include "plugin/scc/ProviderCore.h"

namespace qst {

// The help of the box that tells the user a file could not be mapped.
inline constexpr unsigned kUnmappedFileHelpId = 1124;

// The IDE's list of names as texts; a null entry is an empty name.
std::vector<std::string> IdeFileList(std::int32_t count, const char** files);

// The server path of a local file: the server project of its folder
// (MapLocalFolderToServerProject, which with create set makes missing sub-projects inside
// the project folder) and its name in the server's form (platform/LocalNames.h). False when
// the folder does not map or the name cannot be a server name.
[[nodiscard]] bool MapLocalFileToServerPath(HostWindow window, const std::string& projectFolder,
                                            const std::string& filePath,
                                            const std::string& serverProject,
                                            std::string& serverPath, CQSTSccEngine& engine,
                                            CSccStatusCache& cache, bool create);

// "Unable to map local file ... to source control server project path." with its Help.
void ShowUnmappedFileBox(const std::string& localPath, HostWindow window);

// Records the file in the MSSCCI project file of its folder, bound to the context's server
// project; only IDE project files get an entry. Failures are left unsaid: the file is still
// worked on.
void RecordProjectFileEntry(const CQSTSccContext& context, const CQSTSccProviderState& state,
                            const std::string& localPath);

// What one word of SccAdd's per-file options asks for.
struct SccAddFlags {
    AddedFileType fileType = AddedFileType::autoDetect;
    KeptVersions keptVersions = KeptVersions::every;
    bool keepCheckedOut = false;   // check the file out once it is added
};
SccAddFlags AddFlagsOfOption(std::int32_t option);

// ---- The export workers (run under the guard) ---------------------------------------------

[[nodiscard]] SCCRTN SccGetImpl(CQSTSccContext& context, std::int32_t count, const char** files,
                                std::int32_t options);
[[nodiscard]] SCCRTN SccCheckoutImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                                     const char** files, const char* comment,
                                     const void* optionRecord);
[[nodiscard]] SCCRTN SccUncheckoutImpl(CQSTSccContext& context, HostWindow window,
                                       std::int32_t count, const char** files);
[[nodiscard]] SCCRTN SccCheckinImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                                    const char** files, const char* comment, std::int32_t options);
[[nodiscard]] SCCRTN SccAddImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                                const char** files, const char* comment,
                                const std::int32_t* options);
[[nodiscard]] SCCRTN SccRemoveImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                                   const char** files);
[[nodiscard]] SCCRTN SccRenameImpl(CQSTSccContext& context, HostWindow window,
                                   const std::string& oldPath, const std::string& newPath);
[[nodiscard]] SCCRTN SccDiffImpl(CQSTSccContext& context, HostWindow window,
                                 const std::string& file, std::int32_t options);
[[nodiscard]] SCCRTN SccEnumChangedFilesImpl(CQSTSccContext& context, HostWindow window,
                                             std::int32_t count, const char** files,
                                             std::int32_t* statuses);

}  // namespace qst
