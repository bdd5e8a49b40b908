#pragma once

// The pairs of lines that every shortest reading of a side against the base agrees on.
//
// A shortest reading is a longest common subsequence of the base's lines and the side's
// lines, seen as the set of pairs (base line, side line) it keeps. Where lines repeat, a
// side has many of them; a pair that all of them keep is fixed: no reading of the side puts
// that base line anywhere else. The merge sets its stretches between base lines that both
// sides keep fixed (MergeAnchors.h), so which pairs are fixed must be known exactly, and
// cheaply on long files.
//
// A line that occurs nowhere further in either text is fixed as soon as everything before
// it is settled, which covers most lines of real text; elsewhere the search reads a small
// table around the place, growing it until it can prove which pairs are fixed
// (FixedPairs.cpp gives the argument). Where that would take more work than the merge may
// spend, a stretch stays undecided: no pair in it counts as fixed, which can only make the
// merge ask more, never merge otherwise.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qst::difftool {

using MergeKeys = std::span<const std::uint32_t>;

// How one side reads against the base: the changed lines of both texts (1: changed).
struct Reading {
    std::vector<std::uint8_t> base;
    std::vector<std::uint8_t> side;

    bool operator==(const Reading&) const = default;
};

struct FixedReading {
    // For each base line the side line every shortest reading pairs it with, -1 where the
    // readings differ (or the line is changed in all of them, or its stretch was left
    // undecided).
    std::vector<std::int32_t> partner;
    // One shortest reading that keeps every fixed pair (in an undecided stretch, the guide's).
    Reading reading;
    // Whether some stretch was left undecided.
    bool undecided = false;
};

// The work one side's search may do, in table cells: one table at most, a reserve for the
// hard places, and what each line it settles earns.
struct FixedPairsWork {
    std::size_t mostTableCells = std::size_t{16} << 20;
    std::size_t reserveCells = std::size_t{16} << 20;
    std::size_t cellsPerLine = 64;
};

// The fixed pairs of base against side. guide is one reading of the two (any common
// subsequence; the closer to a shortest one, the less work): it only shapes the tables read.
// keyBound is above every key.
FixedReading FindFixedPairs(MergeKeys base, MergeKeys side, std::uint32_t keyBound,
                            const Reading& guide, const FixedPairsWork& work = {});

}  // namespace qst::difftool
