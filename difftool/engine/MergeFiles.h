#pragma once

// The file work of a three-way merge, apart from the merge of lines: the whole-file
// shortcuts and the copy of a file over the result.

#include <string>

#include "difftool/engine/DiffTextBuffer.h"
#include "platform/OleDateTime.h"

namespace qst::difftool {

inline constexpr char kTextMergeSaveFailed[] = "Failed to save merge result.";

// True when a whole-file shortcut settled the merge: only yours changed (result = yours),
// only theirs changed (result = theirs), or both made the same change (result = yours).
// failed tells whether the shortcut failed (a digest failure, or "Failed to save merge
// result." when the copy failed). No buffer is loaded.
bool MergeQuickPath(const CDiffTextBuffer& base, const CDiffTextBuffer& theirs,
                    const CDiffTextBuffer& yours, const CDiffTextBuffer& result, bool& failed,
                    std::string& message);

// Copies source to target through a temporary file renamed over target, so a failure
// leaves target as it was, and a target that exists keeps its permissions (a read-only
// result stays read-only); a target that is a symbolic link is written through, to the file
// it names. When both name the same file its last-write time is set to now. With
// failIfExists an existing target is refused.
[[nodiscard]] bool CopyResultFile(const std::string& source, const std::string& target,
                                  bool failIfExists);

// Sets the given times of a file (null: left as it is) without touching its permissions.
// The creation time is not kept by the file system and is ignored.
[[nodiscard]] bool SetFileTimesKeepAttributes(const std::string& path,
                                              const platform::FileTime* creation,
                                              const platform::FileTime* access,
                                              const platform::FileTime* lastWrite);

}  // namespace qst::difftool
