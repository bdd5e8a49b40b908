// Hunks from the changed-line flags of two compared texts: the last phase of a comparison.
// Whichever algorithm marked the flags, the unchanged lines of the two sides pair up in
// order, so walking both sides together finds the common runs; the changed lines between
// two runs become the changed ranges of the later run's hunk.

#include "difftool/engine/DiffHunk.h"

namespace qst::difftool {
namespace {

CDiffHunk MakeHunk(int lastA, int lastB, int runLength, int totalA, int totalB) {
    CDiffHunk hunk;
    if (runLength > 0) {
        hunk.commonFirstA = lastA - runLength + 1;
        hunk.commonLastA = lastA;
        hunk.commonFirstB = lastB - runLength + 1;
        hunk.commonLastB = lastB;
    }
    hunk.totalA = totalA;
    hunk.totalB = totalB;
    return hunk;
}

// The changed range of one side before its common run [first, ...]; previousLast is the
// last line of the previous run on that side (none for the first hunk).
void ChangedRangeBefore(std::int32_t first, std::int32_t total, const std::int32_t* previousLast,
                        std::int32_t& changedFirst, std::int32_t& changedLast) {
    if (previousLast == nullptr) {
        if (first > 1) {
            changedFirst = 1;
            changedLast = first - 1;
        } else if (first == 0) {
            changedFirst = 1;
            changedLast = total;
        }
        return;
    }
    if (total >= first && first - *previousLast > 1) {
        changedFirst = *previousLast + 1;
        changedLast = first - 1;
    }
}

void ComputeChangedRangeBefore(CDiffHunk& hunk, const CDiffHunk* previous) {
    ChangedRangeBefore(hunk.commonFirstA, hunk.totalA,
                       previous != nullptr ? &previous->commonLastA : nullptr, hunk.changedFirstA,
                       hunk.changedLastA);
    ChangedRangeBefore(hunk.commonFirstB, hunk.totalB,
                       previous != nullptr ? &previous->commonLastB : nullptr, hunk.changedFirstB,
                       hunk.changedLastB);
}

void ComputeTrailingChangedRange(CDiffHunk& closing, const CDiffHunk& last) {
    closing.totalA = last.totalA;
    closing.totalB = last.totalB;
    if (last.commonLastA > 0 && last.commonLastA < last.totalA && last.changedLastA < last.totalA) {
        closing.changedFirstA = last.commonLastA + 1;
        closing.changedLastA = last.totalA;
    }
    if (last.commonLastB > 0 && last.commonLastB < last.totalB && last.changedLastB < last.totalB) {
        closing.changedFirstB = last.commonLastB + 1;
        closing.changedLastB = last.totalB;
    }
}

}  // namespace

void BuildHunks(const DiffSide& a, const DiffSide& b, CDiffHunkArray& hunks) {
    const int countA = a.count;
    const int countB = b.count;
    int lineA = 0;
    int lineB = 0;
    int run = 0;
    for (;;) {
        if (lineA >= countA && lineB >= countB) {
            if (run > 0) {
                hunks.push_back(MakeHunk(lineA, lineB, run, countA, countB));
            }
            if (hunks.empty()) {
                hunks.push_back(MakeHunk(0, 0, 0, countA, countB));
            }
            LinkHunks(hunks);
            return;
        }
        if (lineA < countA && lineB < countB && a.changed[static_cast<std::size_t>(lineA)] == 0 &&
            b.changed[static_cast<std::size_t>(lineB)] == 0) {
            ++lineA;
            ++lineB;
            ++run;
            continue;
        }
        // Every pass moves at least one side: the side whose line is changed, or the side
        // that still has lines once the other has none.
        int i = lineA;
        while (i < countA && (lineB >= countB || a.changed[static_cast<std::size_t>(i)] != 0)) {
            ++i;
        }
        int j = lineB;
        while (j < countB && (i >= countA || b.changed[static_cast<std::size_t>(j)] != 0)) {
            ++j;
        }
        if (run > 0) {
            hunks.push_back(MakeHunk(lineA, lineB, run, countA, countB));
            run = 0;
        }
        lineA = i;
        lineB = j;
    }
}

void LinkHunks(CDiffHunkArray& hunks) {
    const std::size_t realCount = hunks.size();
    hunks.push_back(CDiffHunk());
    for (std::size_t i = 0; i < realCount; ++i) {
        hunks[i].previous = static_cast<std::int32_t>(i) - 1;
        ComputeChangedRangeBefore(hunks[i], i > 0 ? &hunks[i - 1] : nullptr);
    }
    if (realCount > 0) {
        CDiffHunk& closing = hunks[realCount];
        closing.previous = static_cast<std::int32_t>(realCount) - 1;
        ComputeTrailingChangedRange(closing, hunks[realCount - 1]);
    }
}

}  // namespace qst::difftool
