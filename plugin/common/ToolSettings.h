#pragma once

// The external diff and merge tool of the clients without an explorer window: which
// program compares and merges (the configured "Compare Tool", else Seamwright in the
// explorer's install folder) and its argument templates.

#include <string>

namespace qst {

// The full path of Seamwright where the explorer is installed (FindExplorerInstallFile),
// or empty when it is not found.
std::string FindMergeTool();

// The program to compare and merge with: the "Compare Tool" setting (blanks and trailing
// "/" trimmed), else FindMergeTool (possibly empty). isOwnTool (when given) becomes 1 when
// that program is Seamwright: always for the fall-back, and for a configured path that
// names an existing file called "Seamwright" or "Seamwright.exe" (any case). The path is
// also written into path.
std::string GetExternalDiffToolPath(std::string& path, int* isOwnTool = nullptr);

// The comparison template: Seamwright's fixed one (with the ignore-end-of-line,
// ignore-case and show-identical switches of the settings) or the "Diff File Arguments"
// setting. Settings are read afresh on every call.
std::string BuildDiffToolArguments();
// The three-way merge template: Seamwright's fixed one or "Merge Three File Arguments".
std::string BuildMergeToolArguments();
// The template of a comparison that may save a result (a file of the history against the
// working copy): Seamwright's fixed one with "%RESULT_FILE%"; empty for another tool,
// which has no such template.
std::string BuildCompareWithResultToolArguments();

}  // namespace qst
