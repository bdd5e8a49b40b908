#pragma once

// The review of a three-way merge: between comparing the base with each side and building
// the result, it settles how the two readings (which lines each side changed) are put
// together, and asks where they leave it unclear what a side did.
//
// A comparison finds one shortest way from the base to a side. Among repeated lines (braces,
// blank lines, "return;") a side's change can often be read in more than one place or shape
// at the same cost, and the merge built from one pair of readings may take a change both
// sides made twice, let one side's change swallow the other's, or split a replacement into
// a deletion both seem to share and an insertion of its own. The review therefore:
//
// May:
// - read a stretch around a conflict again in other ways (the other algorithm, backwards,
//   other placements of runs of equal lines) and keep the pair of readings that leaves the
//   fewest conflicts after the checks below; a reading only moves where a side's changes
//   stand, never what the side's text is;
// - ask: mark base lines that the merge must join, with the changes around them, into one
//   group, which is a conflict unless both sides hold the same lines there.
// May not:
// - make clean a stretch that a check asks about, or choose a reading to set two different
//   changes apart;
// - put into the result anything but the lines of the three texts.
//
// The checks ask about a stretch when:
// 1. a run of changed lines of one side could stand elsewhere among equal lines (as a whole,
//    or with its first or last lines moved across equal ones) and would then reach a change
//    of the other side; a run that both sides made alike moves with its twin and is spared;
// 2. two one-sided changes of opposite sides lie in one stretch that the shortest readings
//    of a side do not all read alike (found exactly, by a dynamic program over the stretch);
// 3. changes of both sides close together merge to a text that does not lie on a shortest
//    way from theirs to yours, which is what taking a change both made twice, or losing a
//    line, does.

#include <cstdint>
#include <span>
#include <vector>

#include "difftool/engine/DiffHunk.h"

namespace qst::difftool {

using MergeKeys = std::span<const std::uint32_t>;

// How one side reads against the base: the changed lines of both texts.
struct Reading {
    std::vector<std::uint8_t> base;
    std::vector<std::uint8_t> side;

    bool operator==(const Reading&) const = default;
};

// Reads a side against the base: Hunt-Szymanski or Myers, optionally on both texts read
// backwards, runs then placed by the rule.
Reading ReadSide(MergeKeys base, MergeKeys side, std::uint32_t keyBound, bool useMyers,
                 bool backwards, RunPlacement placement);

// Reviews the two readings (which it may replace in places, see above) and returns one flag
// per base line: 1 where the line must be joined into one group with the changes around it.
std::vector<std::uint8_t> ReviewReadings(MergeKeys base, MergeKeys theirs, MergeKeys yours,
                                         std::uint32_t keyBound, Reading& readTheirs,
                                         Reading& readYours);

}  // namespace qst::difftool
