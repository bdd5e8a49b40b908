#pragma once

// Starting the external diff and merge tool: its argument templates with placeholders, and
// the three-way merge run.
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

// Seamwright in the folder of the running program's own file, where the clients are
// installed beside it; whether it is there is not checked. Empty when the system does not
// tell the program's file.
std::string GetMergeToolPath();
// Whether the path's last step names Seamwright (either name above, in any case).
bool NamesSeamwright(const std::string& path);

// A new empty file for a merge copy in folder (the engine's private temporary folder),
// made with O_EXCL under "~_~" + tag + a random suffix, so no name is guessed or reused;
// empty when it cannot be made.
std::string MakeMergeTempName(const std::string& folder, const std::string& tag);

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
// so no zombie stays behind, and then removes ownedFolder, when one is given, with what it
// holds: the copies the program was handed stay as long as it runs. 0, or the errno value
// of the failed start (ownedFolder is then left to the caller).
[[nodiscard]] int StartToolDetached(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& ownedFolder = {});
// Starts a program and waits for it. 0 with its exit code (128 + signal when a signal
// ended it), or the errno value of the failed start or wait.
[[nodiscard]] int RunToolAndWait(const std::string& program,
                                 const std::vector<std::string>& arguments, int& exitCode);

// The three-way merge run: checks the program, writes back any in-memory images of the
// three inputs so the tool reads what the engine wrote, gives the tool a temporary result
// path in the result's folder, waits for it, and renames that result over resultFile only
// when the tool exited 0 and wrote it. Empty labels become the theirs and the yours path.
// 0; 30005 for a program path that is too long; 30004 when the program is missing or no
// result was written ("Can not save merged file at " + resultFile); 30008 "Failed to merge
// file" when the tool cannot start or exits non-zero (resultFile untouched); the file
// layer's code when an image cannot be written back. The temporary result is always
// removed.
[[nodiscard]] int RunMergeToolProcess(const std::string& program,
                                      const std::string& argumentTemplate,
                                      const std::string& baseFile, const std::string& theirsFile,
                                      const std::string& yoursFile, const std::string& resultFile,
                                      std::string& message, std::string firstLabel,
                                      std::string secondLabel);

}  // namespace qst
