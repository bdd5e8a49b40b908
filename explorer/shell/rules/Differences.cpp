#include "explorer/shell/rules/Differences.h"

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
    return DifferenceKind::none;
}

TwoFileComparison ChooseTwoFileComparison(const CheckFileBinary& checkBinary) {
    TwoFileComparison comparison;
    comparison.status = checkBinary(0, comparison.binary);
    if (comparison.status == 0 && comparison.binary) {
        comparison.status = checkBinary(1, comparison.binary);
    }
    if (comparison.status != 0) {
        comparison.binary = false;
    }
    return comparison;
}

}  // namespace qst
