#pragma once

// The line merge's rule written out by brute force, so that the merge's own code can be
// checked against it. Meant for a few lines per text: every pairing is enumerated.
//
// The rule: a base line is an anchor when every longest common subsequence of base and
// theirs pairs it with one and the same line of theirs, and every one of base and yours
// pairs it with one and the same line of yours; two more anchors stand before the first
// and after the last lines. Between consecutive anchors, a side's stretch equal to base's
// gives way to the other side's, two equal stretches are taken once, and anything else is
// a conflict. Anchor lines are copied.

#include <string>
#include <vector>

namespace qst::test {

// The outcome of a line merge: a conflict, or the merged lines.
struct LineMergeOutcome {
    bool conflict = false;
    std::vector<std::string> merged;

    bool operator==(const LineMergeOutcome&) const = default;
};

// The merge of three texts given as lines (line ends left out; lines compare equal when
// their texts are equal).
LineMergeOutcome JudgeMerge(const std::vector<std::string>& base,
                            const std::vector<std::string>& theirs,
                            const std::vector<std::string>& yours);

// The same rule with each side's fixed pairs read from tables of longest common
// subsequences instead of enumerated, for texts too long to enumerate every one of.
LineMergeOutcome JudgeMergeByTables(const std::vector<std::string>& base,
                                    const std::vector<std::string>& theirs,
                                    const std::vector<std::string>& yours);

// Lines for a failure message: joined with "|", an empty line shown as "(blank)" and no
// lines at all as "(none)".
std::string ShowLines(const std::vector<std::string>& lines);

}  // namespace qst::test
