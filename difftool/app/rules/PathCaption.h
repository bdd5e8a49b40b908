#pragma once

// The path fields above the panes of a comparison, apart from their windows: a path shown
// in a field of a given width is shortened with "..." in place of the middle folders (the
// file name stays), a side prefix ("Theirs -- ", "Yours -- ") always stays whole, the full
// path wrapped at folder separators for the field's tooltip, and where the two fields go
// over the splitter's columns. Widths are measured by the caller's function (pixels of a
// UTF-8 text in the field's font).

#include <functional>
#include <string>

namespace qst::difftool {

using TextMeasure = std::function<int(const std::string& text)>;

inline constexpr char kPrefixTheirs[] = "Theirs -- ";
inline constexpr char kPrefixYours[] = "Yours -- ";
inline constexpr char kEllipsis[] = "...";

// The path itself when it fits the width; otherwise the longest start of its folder part,
// "..." and the file name ("/home/mara/.../main.cpp"); when not even "..." and the name fit,
// the start of the name and "..."; "..." at the least.
std::string CompactPath(const std::string& path, int width, const TextMeasure& measure);

// The text a path field shows: the whole text when it fits, else compacted; with the
// side-prefix mark the prefix stays whole and the rest is compacted into the room after it.
std::string PathCaptionText(const std::string& fullText, bool sidePrefix, int clientWidth,
                            const TextMeasure& measure);

// The text broken into lines (with "\n") no wider than wrapWidth where it can be: each line
// ends after its last folder separator, or where the width runs out.
std::string WrapPathForTip(const std::string& text, int wrapWidth, const TextMeasure& measure);

// The tooltip's wrap width: the larger of 80 % of the screen's work area and 97 % of the bar.
int TipWrapWidth(int workAreaWidth, int barWidth);

// The two fields' horizontal extents (right edges exclusive).
struct PathFieldLayout {
    int firstLeft = 0;
    int firstRight = 0;
    int secondLeft = 0;
    int secondRight = 0;
    bool operator==(const PathFieldLayout&) const = default;
};
// Over two columns: the first field as wide as the left column plus 4, the second 3 pixels
// after it and as wide as the right column plus 4.
PathFieldLayout LayoutForColumns(int firstLeft, int leftWidth, int rightWidth);
// Two halves of a bar, 2 pixels apart from its middle each.
PathFieldLayout SplitEvenly(int barWidth);

// The path fields of a bar, by index: 0 the first field, any other the second.
class IPathFields {
public:
    virtual ~IPathFields() = default;
    virtual void SetPathText(int index, const std::string& text) = 0;
    // The field's text begins with a side prefix that stays whole when it is shortened.
    virtual void SetSidePrefix(int index, bool on) = 0;
};

}  // namespace qst::difftool
