#pragma once

// How a text wraps in a label of a given width: at spaces, as people read it. A word wider
// than the whole line (a long path) is the one thing broken inside: after a '/' where that
// fits, else at the last character that fits. The text's own line ends stay, as "\n" (a
// "\r\n" or a "\r" becomes one).

#include <functional>
#include <string>

namespace qst {

// The width in pixels a piece of text takes (the label's font measures it).
using TextMeasure = std::function<int(const std::string& text)>;

// The text with a line end at every break; width is the widest a line may be.
std::string WrapLabelText(const std::string& text, int width, const TextMeasure& measure);

}  // namespace qst
