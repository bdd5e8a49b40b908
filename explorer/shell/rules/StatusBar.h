#pragma once

// The main frame's status bar apart from its window: which pane shows what, the texts the
// views write there, and the panes' widths for those texts.

#include <string>
#include <vector>

#include "client/foundation/LabelWrap.h"

namespace qst {

inline constexpr int kUserPane = 1;
inline constexpr int kEncryptionPane = 2;
inline constexpr int kSortPane = 3;
inline constexpr int kItemCountPane = 4;

// "Sort: " and the column word.
std::string SortPaneText(const std::string& columnWord);
// "%d Items" above 0, "%d Item" for 0, empty for a negative count.
std::string ItemCountPaneText(int count);

// The widths of the status bar's panes for the texts they show now: the first takes what
// is left (-1); each other fits the widest text it can come to show (every sort word, every
// encryption mode, five-digit counts, and its text now) with the room the bar keeps around a
// text (padding), the last one also the size grip's.
std::vector<int> StatusPaneWidths(const std::vector<std::string>& shown, const TextMeasure& measure,
                                  int padding, int grip);

}  // namespace qst
