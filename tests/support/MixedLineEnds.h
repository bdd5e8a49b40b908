#pragma once

// Three-way merges of texts whose lines end in more than one way: a carriage return inside a
// line (a "\r" in a shell script's string), a CR LF line among LF lines and the other way
// round, a side that changes only a line end, a last line without a line end, a file of CR
// line ends, UCS-2 text. A merge writes every line it takes from a file with that line's own
// bytes, line end included, as GNU diff3 -m does; only the conflict markers, which the merge
// writes itself, take a line end: the one most of yours' lines end with. The same table
// serves every way a merge is run (the program, its window, the clients' gets).

#include <string>
#include <vector>

namespace qst::test {

struct MixedLineEndMerge {
    const char* name;
    std::string base;
    std::string theirs;
    std::string yours;
    bool conflict = false;
    // The result written (with markers for a conflict: the manual merge's).
    std::string merged;
    // Whether GNU diff3 -m theirs base yours writes the same bytes (its marker lines, which
    // carry labels of their own, set aside): false where it reads the text otherwise (a file
    // of CR line ends is one line to it; it joins a marker to a last line without a line end).
    bool asDiff3 = true;
};
const std::vector<MixedLineEndMerge>& MixedLineEndMerges();

// What GNU diff3 -m writes for theirs, base and yours, and its exit code (-1 when it could
// not be run).
struct Diff3Written {
    int exitCode = -1;
    std::string merged;
};
Diff3Written RunDiff3Merge(const std::string& base, const std::string& theirs,
                           const std::string& yours);

// The text with each marker line (ours, or diff3's with its labels) reduced to its kind and
// a "\n", every other line left as it is, carriage returns included.
std::string MarkersReduced(const std::string& text);

}  // namespace qst::test
