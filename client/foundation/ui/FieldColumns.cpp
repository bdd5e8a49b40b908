/*
 * Works in two passes: the first finds the rightmost label edge over the grids, the second sets
 * each label's minimum width to reach it.
 */
#include "client/foundation/ui/FieldColumns.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/window.h>

#include <algorithm>

namespace qst {
namespace {

// The windows of a grid's first column.
std::vector<wxWindow*> LabelsOf(wxFlexGridSizer& grid) {
    std::vector<wxWindow*> labels;
    const int columns = std::max(1, grid.GetCols());
    int index = 0;
    for (wxSizerItem* item : grid.GetChildren()) {
        // Items without a window still count as cells, or the later rows would shift.
        if (index++ % columns == 0 && item->GetWindow() != nullptr) {
            labels.push_back(item->GetWindow());
        }
    }
    return labels;
}

}  // namespace

void AlignFieldColumns(const std::vector<IndentedGrid>& grids) {
    int column = 0;
    for (const auto& [grid, indent] : grids) {
        for (wxWindow* label : LabelsOf(*grid)) {
            // Labels 80 wide at indent 0 and 70 at indent 15 give 85; their minimum widths become
            // 85 and 70.
            column = std::max(column, indent + label->GetBestSize().GetWidth());
        }
    }
    for (const auto& [grid, indent] : grids) {
        for (wxWindow* label : LabelsOf(*grid)) {
            label->SetMinSize(wxSize(column - indent, -1));
        }
    }
}

int GroupBoxIndent(wxStaticBoxSizer& box, int margin) {
    int top = 0;
    int other = 0;
    box.GetStaticBox()->GetBordersForSizer(&top, &other);
    return other + margin;
}

}  // namespace qst
