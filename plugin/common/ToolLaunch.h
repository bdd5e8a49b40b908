#pragma once

// The external diff and merge tool of the clients without an explorer window: which
// program compares and merges (the configured "Compare Tool", else Seamwright in the
// explorer's install folder), its argument templates, and starting it.
//
// A template is split into words first, honouring its own double quotes, and each
// placeholder is then replaced inside its word; the program starts with that argument
// vector through posix_spawn, never through a shell. So a file name or label holding
// blanks, quotes or shell characters always stays one argument and is never interpreted.
//
// A three-way merge never writes into the working file directly: the tool writes a
// separate temporary result beside it, and only when the tool exited 0 and left that
// result does it replace the working file by rename. An aborted or conflicting merge
// leaves the working file as it was, so unmerged text cannot slip into a later check-in.

#include <cstddef>
#include <string>
#include <vector>

namespace qst {

// The program file of the system's own diff and merge tool, and the name it has on
// systems that mark programs by extension (accepted in a configured path as well).
inline constexpr char kSeamwrightProgramName[] = "Seamwright";
inline constexpr char kSeamwrightProgramNameExe[] = "Seamwright.exe";

inline constexpr char kPlaceholderFirstFile[] = "%FIRST_FILE%";
inline constexpr char kPlaceholderSecondFile[] = "%SECOND_FILE%";
inline constexpr char kPlaceholderBaseFile[] = "%BASE_FILE%";
inline constexpr char kPlaceholderTheirsFile[] = "%THEIRS_FILE%";
inline constexpr char kPlaceholderYoursFile[] = "%YOURS_FILE%";
inline constexpr char kPlaceholderResultFile[] = "%RESULT_FILE%";
inline constexpr char kPlaceholderFirstLabel[] = "%FIRST_LABEL%";
inline constexpr char kPlaceholderSecondLabel[] = "%SECOND_LABEL%";

inline constexpr char kTextMergeFailed[] = "Failed to merge file";

// Paths of this many characters or more are refused, as everywhere in the engine.
inline constexpr std::size_t kMaxToolPathLength = 260;

// The full path of Seamwright in the explorer's install folder ("ExplorerInstallPath" of
// the machine-wide store), or empty when the value is missing or no such file is there.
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

// The argument vector of a template: split into words, then each placeholder (exact case,
// every occurrence) replaced inside its word, in one pass so that a replacement holding a
// placeholder is not replaced again.
std::vector<std::string> ExpandDiffToolPlaceholders(const std::string& argumentTemplate,
                                                    const std::string& firstFile,
                                                    const std::string& secondFile,
                                                    const std::string& firstLabel,
                                                    const std::string& secondLabel);
std::vector<std::string> ExpandToolPlaceholders(
    const std::string& argumentTemplate, const std::string& baseFile, const std::string& theirsFile,
    const std::string& yoursFile, const std::string& resultFile, const std::string& firstLabel,
    const std::string& secondLabel);

// Starts a comparison program and returns at once; a background waiter collects its exit
// so no zombie stays behind. 0, or the errno value of the failed start.
int StartToolDetached(const std::string& program, const std::vector<std::string>& arguments);
// Starts a program and waits for it. 0 with its exit code (128 + signal when a signal
// ended it), or the errno value of the failed start or wait.
int RunToolAndWait(const std::string& program, const std::vector<std::string>& arguments,
                   int& exitCode);

// The three-way merge run: checks the program, writes back any in-memory images of the
// three inputs so the tool reads what the engine wrote, gives the tool a temporary result
// path in the result's folder, waits for it, and renames that result over resultFile only
// when the tool exited 0 and wrote it. Empty labels become the theirs and the yours path.
// 0; 30005 for a program path that is too long; 30004 when the program is missing or no
// result was written ("Can not save merged file at " + resultFile); 30008 "Failed to merge
// file" when the tool cannot start or exits non-zero (resultFile untouched); the file
// layer's code when an image cannot be written back. The temporary result is always
// removed.
int RunMergeToolProcess(const std::string& program, const std::string& argumentTemplate,
                        const std::string& baseFile, const std::string& theirsFile,
                        const std::string& yoursFile, const std::string& resultFile,
                        std::string& message, std::string firstLabel, std::string secondLabel);

}  // namespace qst
