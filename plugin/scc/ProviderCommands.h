#pragma once

// The exports that answer IDE commands other than file operations: start the desktop
// client, record IDE project files in MSSCCI project files, the options of the provider
// and of a check-out, and the two-call protocol that adds server files to an IDE project.
// None of them takes the provider's guard.

#include "plugin/scc/ProviderCore.h"

namespace qst {

// The check-out option record handed to the IDE: 12 bytes.
struct CheckOutOptionsRecord {
    std::int32_t writableFileAnswer = 1;  // 1 ask, 2 replace, 3 skip, 4 merge
    std::int32_t fileTimeMode = 0;        // 0 current, 1 modification, 2 check-in
    std::int32_t dontGetLocalCopy = 0;
};

// Longest local path handed to the IDE by SccAddFromScc, in blocks of 256 bytes.
inline constexpr std::size_t kAddFromServerBlockSize = 256;

class CSccFile;

// Enters the named file into a project file whose path and binding are set: a missing
// project file starts empty, one that cannot be read is not written over, and one that
// cannot be written is left as it was (the IDE's own files are in place either way).
void EnterIntoProjectFile(CSccFile& file, const std::string& name);

[[nodiscard]] SCCRTN RunExplorer(HostWindow window);
[[nodiscard]] SCCRTN WillCreateSccFiles(CQSTSccContext& context, std::int32_t count,
                                        const char** files, int* answers);
SCCRTN GetCommandOptions(HostWindow window, std::int32_t command, void** options);
[[nodiscard]] SCCRTN AddFromServer(CQSTSccContext& context, HostWindow window, std::int32_t* count,
                                   const char*** files);

}  // namespace qst
