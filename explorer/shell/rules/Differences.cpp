/*
 * Chooses the kind of comparison from the pane and the selection, and for two files finds out
 * whether both are binary. The choice itself works through a callback, and the server variant
 * supplies one that makes the engine calls.
 */
#include "explorer/shell/rules/Differences.h"

#include "explorer/dialogs/rules/ExplorerCalls.h"

namespace qst {

DifferenceKind DifferenceKindOf(bool listMode, int selectedFiles) {
    if (!listMode) {
        return DifferenceKind::project;
    }
    if (selectedFiles == 1) {
        return DifferenceKind::oneFile;
    }
    if (selectedFiles == 2) {
        return DifferenceKind::twoFiles;
    }
    // No file, or three and more, in the list.
    return DifferenceKind::none;
}

TwoFileComparison ChooseTwoFileComparison(const CheckFileBinary& checkBinary) {
    TwoFileComparison comparison;
    comparison.status = checkBinary(0, comparison.binary);
    // A text first file settles the answer with one request. If the first is binary, the second
    // answer overwrites the flag, so binary then text ends as false.
    if (comparison.status == 0 && comparison.binary) {
        comparison.status = checkBinary(1, comparison.binary);
    }
    // If the second request fails, the flag may still be true from the first file, so it is
    // cleared.
    if (comparison.status != 0) {
        comparison.binary = false;
    }
    return comparison;
}

TwoFileComparison ChooseServerFilesComparison(IEngineCalls& calls, const std::string& first,
                                              const std::string& second, BinaryOutput& result) {
    return ChooseTwoFileComparison([&](int file, bool& isBinary) {
        const int status = calls.Call(
            CheckBinaryCall{.byFieldName = ByFieldName{}, .file = file == 0 ? first : second},
            result);
        // Copied whatever the status; ChooseTwoFileComparison clears the flag after a failure.
        isBinary = result.binary;
        return status;
    });
}

}  // namespace qst
