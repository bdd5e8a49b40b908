#pragma once

// The pictures of history rows, one set for every client: a red pushpin for a pinned
// version, a yellow tag for a labelled entry, and a blank for a row without either.

#include <initializer_list>

class wxImageList;
class wxWindow;

namespace qst {

enum class HistoryRowImage { pin, tag, blank };

// An image list for the window's report list, with the pictures in the given order (the
// rows' image indexes), drawn for the window's resolution on its background.
wxImageList* MakeHistoryImageList(wxWindow& window, std::initializer_list<HistoryRowImage> slots);

}  // namespace qst
