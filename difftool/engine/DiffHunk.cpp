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

const auto at = [](int i) { return static_cast<std::size_t>(i); };

// Slides each run of side up and then down as far as equal lines allow, joining the runs it
// meets, and keeps it at the last place where it stood beside changed lines of other, or
// at the lowest place when there is none.
void SlideBesideOther(DiffSide& side, const DiffSide& other) {
    std::vector<std::uint8_t>& changed = side.changed;
    const std::span<const std::uint32_t> keys = side.keys;
    const int count = side.count;
    // besideOther[k]: other has changed lines right before its k-th unchanged line (k = the
    // number of unchanged lines: at its end). A run of side that stands before side's k-th
    // unchanged line stands beside them, as the k-th unchanged lines pair up.
    std::vector<std::uint8_t> besideOther(1, 0);
    for (int line = 0; line < other.count; ++line) {
        if (other.changed[at(line)] != 0) {
            besideOther.back() = 1;
        } else {
            besideOther.push_back(0);
        }
    }
    int unchangedBefore = 0;  // unchanged lines of side before line
    for (int line = 0; line < count;) {
        if (changed[at(line)] == 0) {
            ++line;
            ++unchangedBefore;
            continue;
        }
        int first = line;
        int end = line;
        while (end < count && changed[at(end)] != 0) {
            ++end;
        }
        int beside = -1;
        for (;;) {
            const int length = end - first;
            while (first > 0 && keys[at(first - 1)] == keys[at(end - 1)]) {
                changed[at(--first)] = 1;
                changed[at(--end)] = 0;
                --unchangedBefore;
                while (first > 0 && changed[at(first - 1)] != 0) {
                    --first;
                }
            }
            beside = besideOther[at(unchangedBefore)] != 0 ? end : -1;
            while (end < count && keys[at(first)] == keys[at(end)]) {
                changed[at(first++)] = 0;
                changed[at(end++)] = 1;
                ++unchangedBefore;
                while (end < count && changed[at(end)] != 0) {
                    ++end;
                }
                if (besideOther[at(unchangedBefore)] != 0) {
                    beside = end;
                }
            }
            // A run that grew may slide further: once more until it stays as long.
            if (end - first == length) {
                break;
            }
        }
        // The last pass joined nothing, so the way back up to beside is its way down.
        while (beside >= 0 && end > beside) {
            changed[at(--first)] = 1;
            changed[at(--end)] = 0;
            --unchangedBefore;
        }
        line = end;
    }
}

// Slides every run as far down (or up) as equal lines allow; a run that meets another joins
// it and slides on with it.
void SlideAll(DiffSide& side, bool down) {
    std::vector<std::uint8_t>& changed = side.changed;
    const std::span<const std::uint32_t> keys = side.keys;
    const int count = side.count;
    if (down) {
        for (int line = 0; line < count;) {
            if (changed[at(line)] == 0) {
                ++line;
                continue;
            }
            int first = line;
            int end = line;
            while (end < count && changed[at(end)] != 0) {
                ++end;
            }
            while (end < count && keys[at(first)] == keys[at(end)]) {
                changed[at(first++)] = 0;
                changed[at(end++)] = 1;
                while (end < count && changed[at(end)] != 0) {
                    ++end;
                }
            }
            line = end;
        }
        return;
    }
    for (int line = count - 1; line >= 0;) {
        if (changed[at(line)] == 0) {
            --line;
            continue;
        }
        int end = line + 1;
        int first = line;
        while (first > 0 && changed[at(first - 1)] != 0) {
            --first;
        }
        while (first > 0 && keys[at(first - 1)] == keys[at(end - 1)]) {
            changed[at(--first)] = 1;
            changed[at(--end)] = 0;
            while (first > 0 && changed[at(first - 1)] != 0) {
                --first;
            }
        }
        line = first - 1;
    }
}

}  // namespace

void PlaceChangedRuns(DiffSide& a, DiffSide& b, RunPlacement placement) {
    switch (placement) {
        case RunPlacement::asFound:
            break;
        case RunPlacement::besideOtherChanges:
            SlideBesideOther(a, b);
            SlideBesideOther(b, a);
            break;
        case RunPlacement::lowest:
        case RunPlacement::highest:
            SlideAll(a, placement == RunPlacement::lowest);
            SlideAll(b, placement == RunPlacement::lowest);
            break;
    }
}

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
