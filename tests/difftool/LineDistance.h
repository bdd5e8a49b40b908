#pragma once

// How many lines one text must lose and gain to become the other. No pairing of lines is
// chosen, so no comparison's way of breaking ties plays a part: the yardstick the merge
// tests and the merge fuzzer hold clean merges to.

#include <algorithm>
#include <string>
#include <vector>

namespace qst::test {

inline int LineDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<int> row(b.size() + 1, 0);  // longest common subsequence, one row at a time
    for (const std::string& line : a) {
        int diagonal = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const int above = row[j + 1];
            row[j + 1] = line == b[j] ? diagonal + 1 : std::max(row[j], above);
            diagonal = above;
        }
    }
    return static_cast<int>(a.size() + b.size()) - 2 * row[b.size()];
}

}  // namespace qst::test
