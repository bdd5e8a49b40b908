#pragma once

// Grids of label and field rows stacked in one window, some inside group boxes: each grid's
// label column is made as wide as the widest label of them all, less how much further right
// the grid starts, so that every field starts at one x.

#include <utility>
#include <vector>

class wxFlexGridSizer;
class wxStaticBoxSizer;

namespace qst {

// A grid and how much further right than the others it starts (0 for the leftmost).
using IndentedGrid = std::pair<wxFlexGridSizer*, int>;

void AlignFieldColumns(const std::vector<IndentedGrid>& grids);

// How much further right a grid added to the group box with this margin starts than one
// beside the box: the box's frame and the margin.
int GroupBoxIndent(wxStaticBoxSizer& box, int margin);

}  // namespace qst
