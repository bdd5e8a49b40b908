#pragma once

// The lines that the three files of a merge share at their start and at their end, which the
// merge copies as they are. A merge that no window will show merges the rest alone and puts
// them back around its result, so a long file with a few changes costs about what its
// changes do (GNU diff leaves the common start and end of its two files aside alike).
//
// Only lines that no decision of the merge can reach are left aside. The comparisons match
// a shared start and end before anything else, so the rest is compared as it would be
// anyway; but a run of changed lines may slide over equal lines next to it, and a merge
// reads a few lines around a change again. So each shared part keeps, next to the changed
// lines, a barrier: a shared line whose text no line between the two barriers has, which no
// run can slide over; and beyond it a margin of lines wider than any reading around a change.
// Files with a carriage return, a NUL or a non-ASCII byte in a part left aside, without a
// line end at their end, or two of them alike (a merge copies a file then), are merged whole.

#include <cstdint>
#include <string>

namespace qst::difftool {

struct SharedEnds {
    std::uint64_t headBytes = 0;  // left aside before the middle, the same in every file
    std::uint64_t tailBytes = 0;  // and after it
    std::string middles[3];       // the files without them, in the order given
};

// The shared start and end of the three files, when leaving them aside saves at least half
// of every file; false otherwise, or when a file cannot be read (the whole merge reports it).
bool FindSharedEnds(const std::string (&paths)[3], SharedEnds& ends);

// Makes the merged middle at resultPath the whole result: the shared start and end, read
// again from source (one of the files merged), around it. False after a failed read or
// write.
bool PutBackSharedEnds(const std::string& source, const SharedEnds& ends,
                       const std::string& resultPath);

}  // namespace qst::difftool
