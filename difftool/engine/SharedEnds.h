#pragma once

// The lines that the three files of a merge share at their start and at their end, which the
// merge copies as they are. A merge that no window will show merges the rest alone and puts
// them back around its result, so a long file with a few changes costs about what its
// changes do (GNU diff leaves the common start and end of its two files aside alike).
//
// Leaving them aside changes nothing a clean merge writes: a shared start is kept whole by
// some shortest reading of either side, so each side reads the rest as it reads the rest
// alone, and the stretches the merge sets (MergeAnchors.h) differ only by shared lines
// that all three texts hold alike. What can differ is how far a conflict reaches: where
// repeated lines leave the shared lines next to it unclear, the merge of the whole files
// takes them into the conflict. So each side of the middle keeps a margin of shared lines,
// and a merge that writes a conflict reaching the middle's start or end must be done again
// on the whole files (ConflictReachesAnEnd). Files with a carriage return, a NUL or a
// non-ASCII byte in a part left aside, without a line end at their end, or two of them alike
// (a merge copies a file then), are merged whole.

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

// Whether the merged middle written at resultPath holds a conflict at an end that has a part
// left aside beside it (its first line opens a conflict, or its last line closes one): then
// the merge of the whole files may reach further, and is the one to write.
bool ConflictReachesAnEnd(const SharedEnds& ends, const std::string& resultPath);

// Makes the merged middle at resultPath the whole result: the shared start and end, read
// again from source (one of the files merged), around it. False after a failed read or
// write.
bool PutBackSharedEnds(const std::string& source, const SharedEnds& ends,
                       const std::string& resultPath);

}  // namespace qst::difftool
