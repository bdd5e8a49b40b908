#pragma once

// The name checks that the console client's parser and commands share: a server project
// path typed by the user, one new project name, and one file name. Each returns 1 when
// the text is acceptable, else 0 with the message the user sees (without a line end).

#include <string>

namespace qst {

inline constexpr char kTextInvalidProjectNamePrefix[] = "Invalid project name: ";
inline constexpr char kTextInvalidFileName[] = "Invalid file name.";
inline constexpr char kTextInvalidFileNamePrefix[] = "Invalid file name: ";
inline constexpr char kTextInvalidFileCharacter[] = "Invalid character:\\ / : ; * ? \" < > |";

// A "$/"-rooted path: no "//", and no element that begins with ".", ends with a single
// ".", or holds one of \ / : ; * ? < > | % $ or the double quote. Empty elements pass, so
// "$/" and a path ending in "/" are valid. White space around the path is ignored.
[[nodiscard]] int ValidateProjectPath(const std::string& path, std::string& message);

// One project name: not empty, not beginning with "$" or ".", not ending with a single ".",
// none of \ / : ; * ? < > | or the double quote.
[[nodiscard]] int ValidateNewProjectName(const std::string& name, std::string& message);

// One file name: not empty or ".", not beginning with "$" or "..", not ending with a single
// "." (when at least two long), none of \ / : ; * ? < > | or the double quote. A name is
// also refused when it holds a control character, since it becomes part of a local path
// and would be echoed to the terminal, and when it holds a character the server's names
// cannot hold (platform/LocalNames.h): it is a name as it stands on disk.
[[nodiscard]] int ValidateFileName(const std::string& name, std::string& message);

// A local folder as the user gave it (-workdir, -tempdir), checked before anything is made
// along it: "." steps go ("." alone becomes empty: the current folder); a control character
// or a ".." step refuses it, since every path below it would be refused later, after its
// folders had been made. 0 with the reason (without a line end) when refused, else 1.
[[nodiscard]] int NormalizeLocalFolder(std::string& folder, std::string& reason);

}  // namespace qst
