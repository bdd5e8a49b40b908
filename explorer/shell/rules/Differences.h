#pragma once

// Which comparison Show Differences makes for the selection, and for two files whether the
// digest or the comparison tool compares them.

#include <functional>
#include <string>

namespace qst {

class IEngineCalls;
struct BinaryOutput;

enum class DifferenceKind { none, project, oneFile, twoFiles };
DifferenceKind DifferenceKindOf(bool listMode, int selectedFiles);

// Show Differences on two files: their latest versions are compared by digest only when both
// are binary; with a text file on either side the comparison tool shows them. The second
// file is asked about only when the first is binary. checkBinary asks the server about one
// file (0 the first, 1 the second) and returns the request's status; a failed request ends
// the choice with its status.
struct TwoFileComparison {
    int status = 0;
    bool binary = false;
    bool operator==(const TwoFileComparison&) const = default;
};
using CheckFileBinary = std::function<int(int file, bool& binary)>;
TwoFileComparison ChooseTwoFileComparison(const CheckFileBinary& checkBinary);
// The same choice for two server files, each asked about through the engine calls on the
// worker; result holds the last answer (its message that of a failed request).
TwoFileComparison ChooseServerFilesComparison(IEngineCalls& calls, const std::string& first,
                                              const std::string& second, BinaryOutput& result);

}  // namespace qst
