#pragma once

// The result of comparing two texts line by line: a list of hunks. Each hunk is one run of
// lines the two sides have in common, together with the changed lines that lie before it
// on each side; a closing hunk holds what changed after the last common run. Line numbers
// in a hunk are 1-based; a range with last < first is empty.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "difftool/engine/LineHash.h"

namespace qst::difftool {

class CDynamicTextBuffer;

struct CDiffHunk {
    // The common run on each side (0 and -1: none).
    std::int32_t commonFirstA = 0;
    std::int32_t commonLastA = -1;
    std::int32_t commonFirstB = 0;
    std::int32_t commonLastB = -1;
    std::int32_t totalA = 0;
    std::int32_t totalB = 0;
    // Index of the previous hunk in the same list; -1 for the first.
    std::int32_t previous = -1;
    // The changed lines before the common run on each side (0 and -1: none).
    std::int32_t changedFirstA = 0;
    std::int32_t changedLastA = -1;
    std::int32_t changedFirstB = 0;
    std::int32_t changedLastB = -1;

    bool operator==(const CDiffHunk&) const = default;
};

// The hunks of one comparison in order, the closing hunk last.
class CDiffHunkArray {
public:
    std::size_t size() const { return m_hunks.size(); }
    bool empty() const { return m_hunks.empty(); }
    CDiffHunk& operator[](std::size_t i) { return m_hunks[i]; }
    const CDiffHunk& operator[](std::size_t i) const { return m_hunks[i]; }
    CDiffHunk& back() { return m_hunks.back(); }
    auto begin() const { return m_hunks.begin(); }
    auto end() const { return m_hunks.end(); }
    void push_back(const CDiffHunk& hunk) { m_hunks.push_back(hunk); }
    void clear() { m_hunks.clear(); }

    // Compares two loaded buffers into this list (emptied first). Refuses a file compared
    // with itself ("The same file is opened!"); files whose bytes are identical end with
    // identical set, the message "The selected files are identical!" and no hunk. Otherwise
    // lines are compared under the options, by Myers or by Hunt-Szymanski. A caller that
    // has found the files' bytes to differ already says so, and they are not digested
    // again. False with the message of the failure.
    bool CompareTwoFiles(const CDynamicTextBuffer& left, const CDynamicTextBuffer& right,
                         const CompareOptions& options, bool& identical, std::string& message,
                         bool useMyers, bool bytesKnownToDiffer = false);

private:
    std::vector<CDiffHunk> m_hunks;
};

// The checks of CompareTwoFiles before any line is compared: a file compared with itself
// fails with "The same file is opened!"; files with identical bytes set identical, with
// the message "The selected files are identical!" (not digested when bytesKnownToDiffer).
bool CheckFilesToCompare(const CDynamicTextBuffer& left, const CDynamicTextBuffer& right,
                         bool& identical, std::string& message, bool bytesKnownToDiffer);

// One compared text: a key per line (lines are equal exactly when their keys are) and the
// changed flag of every line, 1 for a line outside the common subsequence.
struct DiffSide {
    std::span<const std::uint32_t> keys;
    int count = 0;
    std::vector<std::uint8_t> changed;
};

inline constexpr char kTextOutOfMemoryShort[] = "Out of memory.";

// Marks the changed lines of two key arrays (Myers or Hunt-Szymanski) and builds the hunks.
// keyBound, when not 0, promises every key is below it. False with "Out of memory." when
// memory ran out.
[[nodiscard]] bool DiffLineHashes(std::span<const std::uint32_t> keysA,
                                  std::span<const std::uint32_t> keysB, CDiffHunkArray& hunks,
                                  std::string& message, bool useMyers, std::uint32_t keyBound = 0);

// Where a run of changed lines stands when it could stand in more than one place (an
// inserted "}" before or after an equal "}"): which place the algorithm marked is an
// accident of its search, and two comparisons of one text with two others may mark a change
// they share in different places. A fixed rule puts it in one place; the flags stay a valid
// pairing of the unchanged lines.
enum class RunPlacement {
    asFound,
    // As far down as equal lines allow, unless it can stand right beside changed lines of
    // the other text (so a replacement stays one change): then the last such place.
    besideOtherChanges,
    // As far down, or as far up, as equal lines allow, joining the runs it meets.
    lowest,
    highest,
};

// The changed flags of two key arrays, by Myers or Hunt-Szymanski, optionally computed on
// both texts read backwards (which breaks ties the other way), with runs then placed by the
// rule. a.keys and b.keys must be set; the flags are filled. Throws std::bad_alloc.
void MarkChangedLines(DiffSide& a, DiffSide& b, bool useMyers, std::uint32_t keyBound,
                      bool backwards, RunPlacement placement);

// Places the changed runs of a, then of b, by the rule.
void PlaceChangedRuns(DiffSide& a, DiffSide& b, RunPlacement placement);

// Hunks from the changed flags of both sides, then LinkHunks.
void BuildHunks(const DiffSide& a, const DiffSide& b, CDiffHunkArray& hunks);
// Appends the closing hunk and links every hunk to its predecessor with the changed ranges
// before it.
void LinkHunks(CDiffHunkArray& hunks);

}  // namespace qst::difftool
