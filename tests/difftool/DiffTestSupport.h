#pragma once

// Helpers of the diff-engine tests: running the black-box peers (GNU diff, patch, iconv)
// without a shell, making text pairs, and reading the engine's results back as text.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/DynamicTextBuffer.h"

namespace qst::test {

struct ToolResult {
    int exitCode = -1;  // -1 when the program could not be started or did not exit
    std::string output;
};

// Runs a program found on PATH with its arguments, standard input from a file (empty: none)
// and standard output captured.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& inputPath = "");
bool HaveTool(const std::string& name);

// Changed lines of GNU diff's minimal edit script between two files ("<" and ">" lines of
// its normal output), with extra options such as "-i".
int GnuDiffChangedLines(const std::string& pathA, const std::string& pathB,
                        const std::vector<std::string>& options = {});

// A buffer loaded from a file; fails the test on a load failure.
void LoadBuffer(difftool::CDynamicTextBuffer& buffer, const std::string& path);

// Changed lines of both sides that the hunks describe.
int HunkChangedLines(const difftool::CDiffHunkArray& hunks);

// The text of B rebuilt from A and the hunks: the common runs are copied from A, and only
// the changed lines of B from B. Equal to B exactly when the hunks are a correct script.
std::vector<std::u16string> ApplyHunks(const difftool::CDynamicTextBuffer& a,
                                       const difftool::CDynamicTextBuffer& b,
                                       const difftool::CDiffHunkArray& hunks);
std::vector<std::u16string> AllLines(const difftool::CDynamicTextBuffer& buffer);

// The hunks as a diff in GNU's normal format, for `patch`. Both files must end with a line
// end (the buffers' final empty lines are then common and never named).
std::string HunksToNormalDiff(const difftool::CDynamicTextBuffer& a,
                              const difftool::CDynamicTextBuffer& b,
                              const difftool::CDiffHunkArray& hunks);

// Texts of lines, each ended by "\n", drawn so that many lines repeat ("}", "", "{" and a
// few statements) as in source code, with some lines unique.
std::vector<std::string> RandomCodeLines(std::mt19937& random, int count);
// A copy of lines with random deletions, insertions, replacements and moved blocks;
// changes is the number of edit operations.
std::vector<std::string> MutateLines(std::mt19937& random, const std::vector<std::string>& lines,
                                     int changes);
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace qst::test
