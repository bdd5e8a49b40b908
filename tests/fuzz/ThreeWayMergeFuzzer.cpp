// The diff tool's three-way merge: base, theirs and yours made of lines that repeat, as
// braces, blank lines and "return;" repeat in every C-like file, which is where a merge can
// read a side's change in more than one place.
//
// Input: the three texts one byte per line, bytes 0xF0 and up ending a text; every other
// byte is one of eight lines by its low three bits. Bytes past the first kMostBytes are
// left out: small texts keep the runs quick (thousands a second), and the merge's work on
// long texts is checked against full tables by FixedPairsTest.
//
// The merge runs in process, on buffers filled in memory, and must be the merge rule's
// (tests/difftool/MergeRuleJudge.h): a conflict where the rule asks, else the same lines.
// Swapping theirs and yours changes nothing.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "difftool/engine/ThreeWayMerge.h"
#include "tests/difftool/MergeRuleJudge.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst::difftool;

using qst::fuzz::Require;
using qst::test::LineMergeOutcome;

using Lines = std::vector<std::string>;

constexpr std::size_t kMostBytes = 32;

std::array<Lines, 3> TextsOf(const std::uint8_t* data, std::size_t size) {
    static const char* const kLines[] = {"{", "}", "", "return;", "a", "b", "x = 1;", "}"};
    std::array<Lines, 3> texts;
    std::size_t text = 0;
    for (std::size_t i = 0; i < size && text < texts.size(); ++i) {
        if (data[i] >= 0xF0) {
            ++text;
        } else {
            texts[text].emplace_back(kLines[data[i] & 7]);
        }
    }
    return texts;
}

// A buffer as loading the lines, each ended by "\n", fills it: the empty text after the
// last line end is a last line of its own.
void Fill(CDiffTextBuffer& buffer, const Lines& lines) {
    buffer.Init(kLineEndUnix);
    for (const std::string& line : lines) {
        buffer.InsertLine(std::u16string(line.begin(), line.end()) + u"\n");
    }
    buffer.InsertLine(u"");
}

LineMergeOutcome Merge(const Lines& base, const Lines& theirs, const Lines& yours) {
    CDiffTextBuffer buffers[4];
    Fill(buffers[0], base);
    Fill(buffers[1], theirs);
    Fill(buffers[2], yours);
    CDiffBlockArray blocks;
    MergeLoadedBuffers(buffers[0], buffers[1], buffers[2], buffers[3], blocks);
    Require(buffers[1].GetLineCount() == buffers[2].GetLineCount());
    LineMergeOutcome outcome;
    outcome.conflict = buffers[3].Counts().conflict != 0;
    if (!outcome.conflict) {
        const CDiffTextBuffer& result = buffers[3];
        for (int row = 0; row < result.GetLineCount(); ++row) {
            if ((result.GetLineFlags(row) & kLineFlagGhost) == 0) {
                // The lines are ASCII.
                const std::u16string_view chars(
                    result.GetLineChars(row), static_cast<std::size_t>(result.GetLineLength(row)));
                outcome.merged.emplace_back(chars.begin(), chars.end());
            }
        }
        // The empty line after the last line end.
        Require(!outcome.merged.empty() && outcome.merged.back().empty());
        outcome.merged.pop_back();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::array<Lines, 3> texts = TextsOf(data, std::min(size, kMostBytes));
    const LineMergeOutcome merged = Merge(texts[0], texts[1], texts[2]);
    Require(merged == qst::test::JudgeMergeByTables(texts[0], texts[1], texts[2]));
    Require(Merge(texts[0], texts[2], texts[1]) == merged);
    return 0;
}
