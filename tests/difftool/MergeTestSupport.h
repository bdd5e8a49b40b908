#pragma once

// Helpers of the block and merge tests: texts from lines, buffers shown row by row with
// their flags, and merges of files made in a private folder.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "difftool/engine/DiffBlocks.h"
#include "tests/difftool/MergeRuleJudge.h"
#include "tests/support/TempDir.h"

namespace qst::test {

// The lines, each ended by "\n".
std::string Lines(std::initializer_list<std::string_view> lines);
std::string Lines(const std::vector<std::string>& lines);

// Every row of a buffer as "text", "text/flags" (flags in hex, when not 0) or "~" for a
// placeholder. A line's line end is not shown.
std::vector<std::string> Rows(const difftool::CDynamicTextBuffer& buffer);
// The texts of the real rows (placeholders left out), without line ends.
std::vector<std::string> RealTexts(const difftool::CDynamicTextBuffer& buffer);

// A file's bytes; none when there is no file.
std::optional<std::string> ReadIfExists(const std::string& path);

// Triples where repeated lines leave it unclear what a side did, so a merge must ask: a pair
// both sides inserted beside equal lines while each edited a line of its own, a call one
// side inserted where the other inserted a block and the same call, a deleted brace beside a
// brace the other side turned around, lines both added where yours' own block stands right
// before them, and changes both sides made alike among repeated lines with an edit of one
// side's own right beside them.
struct MergeTriple {
    const char* name;
    std::string base;
    std::string theirs;
    std::string yours;
};
const std::vector<MergeTriple>& UnclearMergeTriples();

// What diff3 -m -E theirs base yours gives: its exit code and the merged text.
struct Diff3Merge {
    int exitCode = -1;
    std::string merged;
};
// diff3 -m -E of every (base, theirs, yours) text triple, in one shell for the whole batch so
// that thousands of triples stay quick.
std::vector<Diff3Merge> Diff3MergeBatch(const std::vector<std::array<std::string, 3>>& triples);

// Base, theirs and yours (lines without line ends; each is given "\n") merged in-process by
// the line merge of MergeThreeBuffers, without files or shortcuts.
LineMergeOutcome MergeLinesInProcess(const std::vector<std::string>& base,
                                     const std::vector<std::string>& theirs,
                                     const std::vector<std::string>& yours);

// Base, theirs and yours written into a folder of its own, and the merge run on them into
// "result" (which holds resultBefore first, when given).
class CMergedFiles {
public:
    CMergedFiles(const std::string& base, const std::string& theirs, const std::string& yours,
                 int mergeType, const std::optional<std::string>& resultBefore = std::nullopt);

    std::optional<std::string> Written() const { return ReadIfExists(m_dir / "result"); }
    const std::string& Folder() const { return m_dir.Path(); }

    TempDir m_dir;
    difftool::CDiffTextBuffer base;
    difftool::CDiffTextBuffer theirs;
    difftool::CDiffTextBuffer yours;
    difftool::CDiffTextBuffer result;
    difftool::CDiffBlockArray blocks;
    bool ok = false;
    bool conflicts = false;
    std::string message;
};

}  // namespace qst::test
