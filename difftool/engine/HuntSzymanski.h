#pragma once

// The Hunt-Szymanski longest-common-subsequence algorithm on two key arrays.

#include <cstdint>
#include <span>
#include <vector>

#include "difftool/engine/DiffHunk.h"

namespace qst::difftool {

// match[i] is the line of B matched with line i of A in one longest common subsequence, or
// -1 for a line of A outside it.
void LcsHuntSzymanski(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                      std::vector<std::int32_t>& match);

// Puts value into the strictly increasing threshold array: at the first entry not below it
// (searching [0, hi], the whole array when hi <= 0) or appended when every entry is below.
// Returns the index, or -1 when an entry already equals value (nothing changes).
int BinaryReplace(std::vector<std::int32_t>& thresholds, std::int32_t value, int hi);

// The changed flags of both sides from a Hunt-Szymanski match.
void LcsToChangeFlags(DiffSide& a, DiffSide& b);

}  // namespace qst::difftool
