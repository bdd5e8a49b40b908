#pragma once

// Temporary files and folders that name the process that made them, so that what a killed
// process left behind can be told from what a live one is using, and removed.
//
// Such a name is "<stem>~<process id>~" and six letters or digits (mkdtemp's "XXXXXX").
// While its maker uses it, the entry is held under an exclusive flock; a process killed
// with SIGKILL drops the lock with its descriptors. An entry counts as left over only when
// its name parses, its maker's process no longer runs, it belongs to this user and its
// lock can be taken: a process of another pid namespace or machine sharing the folder
// holds the lock, and a user's own file does not have the name.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace qst::platform {

// "<stem>~<this process's id>~": the six characters that make the name unique follow.
std::string OwnedTempNamePrefix(std::string_view stem);

// The stem and the maker's process id of a name made with OwnedTempNamePrefix; false for
// any other name.
[[nodiscard]] bool ParseOwnedTempName(std::string_view name, std::string_view& stem, pid_t& maker);

// Whether a process of that id runs now; one of another user counts as running.
bool ProcessIsRunning(pid_t pid);

// Takes the exclusive flock that marks an entry as in use, on a descriptor of the entry
// (a file, or a folder opened with O_DIRECTORY). False when another holds it.
[[nodiscard]] bool MarkInUse(int fd);

enum class LeftoverKind { file, folder };

// Removes from folder (not below it) the entries of that kind whose names parse, whose stem
// `wanted` accepts and that are left over as the header describes; a folder goes with what
// is in it, links not followed. Failures are ignored: a leftover that stays is harmless.
void RemoveLeftovers(const std::string& folder, LeftoverKind kind,
                     const std::function<bool(std::string_view stem)>& wanted);

}  // namespace qst::platform
