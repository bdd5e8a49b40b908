/*
 * Shortens and wraps paths so that they fit a pixel width, and computes where two path fields lie
 * over the splitter's columns. Text is cut only where a UTF-8 character starts: one helper lists
 * these offsets, and a binary search over character counts asks the caller's measure function for
 * the longest piece that fits. The caption code holds back a side prefix and hands the remaining
 * width to the path shortener, while the tooltip code repeats the same search line by line.
 * Nothing is stored between calls.
 */
#include "difftool/app/rules/PathCaption.h"

#include <algorithm>
#include <vector>

namespace qst::difftool {
namespace {

// Offsets where the UTF-8 text's characters start, and its size at the end.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are recorded. The
    // closing text.size() makes starts[count] valid for the full count too, and starts.size() - 1
    // the number of characters.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    return starts;
}

// The largest count of characters (0 .. starts.size() - 1) for which fits(count) holds,
// fits being true for 0 and monotone.
std::size_t LongestFitting(std::size_t characters, const std::function<bool(std::size_t)>& fits) {
    std::size_t low = 0;
    std::size_t high = characters;
    while (low < high) {
        // Rounding up keeps the loop moving: with low 3 and high 4 the middle is 4, whereas
        // rounding down would give 3 and low = middle would repeat forever. fits(0) is never
        // asked, so a result of 0 may itself not fit.
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The start of the text cut to a count of characters.
std::string Head(const std::string& text, const std::vector<std::size_t>& starts,
                 std::size_t count) {
    return text.substr(0, starts[count]);
}

}  // namespace

std::string CompactPath(const std::string& path, int width, const TextMeasure& measure) {
    if (measure(path) <= width) {
        return path;
    }
    std::size_t nameStart = path.size();
    while (nameStart > 0 && !IsSeparator(path[nameStart - 1])) {
        --nameStart;
    }
    if (nameStart > 0) {
        // The separator before the name goes with it.
        const std::string folders = path.substr(0, nameStart - 1);
        // For "/a/b.txt" nameStart is 3, folders is "/a" and tail is ".../b.txt", so the separator
        // stays visible after the dots.
        const std::string tail = kEllipsis + path.substr(nameStart - 1);
        if (measure(tail) <= width) {
            const std::vector<std::size_t> starts = CharacterStarts(folders);
            const std::size_t count = LongestFitting(starts.size() - 1, [&](std::size_t n) {
                return measure(Head(folders, starts, n) + tail) <= width;
            });
            return Head(folders, starts, count) + tail;
        }
    }
    // Reached when the path has no separator or when the dots and the name are already too wide. A
    // count of 0 leaves just the dots, even if they exceed the width.
    const std::string name = path.substr(nameStart);
    const std::vector<std::size_t> starts = CharacterStarts(name);
    const std::size_t count = LongestFitting(starts.size() - 1, [&](std::size_t n) {
        return measure(Head(name, starts, n) + kEllipsis) <= width;
    });
    return Head(name, starts, count) + kEllipsis;
}

std::string PathCaptionText(const std::string& fullText, bool sidePrefix, int clientWidth,
                            const TextMeasure& measure) {
    if (measure(fullText) <= clientWidth) {
        return fullText;
    }
    if (!sidePrefix) {
        return CompactPath(fullText, clientWidth, measure);
    }
    // Stays empty when neither prefix matches; the whole text is then compacted. Otherwise the
    // prefix's width is taken off first, and if nothing remains the path part still yields "...".
    std::string prefix;
    for (const char* candidate : {kPrefixTheirs, kPrefixYours}) {
        if (fullText.starts_with(candidate)) {
            prefix = candidate;
            break;
        }
    }
    const std::string rest = fullText.substr(prefix.size());
    return prefix + CompactPath(rest, clientWidth - measure(prefix), measure);
}

std::string WrapPathForTip(const std::string& text, int wrapWidth, const TextMeasure& measure) {
    std::string out;
    std::string rest = text;
    for (;;) {
        if (measure(rest) <= wrapWidth) {
            return out + rest;
        }
        const std::vector<std::size_t> starts = CharacterStarts(rest);
        std::size_t count = LongestFitting(starts.size() - 1, [&](std::size_t n) {
            return measure(Head(rest, starts, n)) <= wrapWidth;
        });
        // A line holds at least one character, however narrow the tip.
        count = std::max<std::size_t>(count, 1);
        // Moves the break back to just behind the last separator that fits: if "/aa/b" of "/aa/bb"
        // fits, cut goes from 5 to 4 and the lines are "/aa/" and "bb". Without a separator the
        // cut stays where the width ran out.
        std::size_t cut = starts[count];
        for (std::size_t i = cut; i > 0; --i) {
            if (IsSeparator(rest[i - 1])) {
                cut = i;
                break;
            }
        }
        out += rest.substr(0, cut) + "\n";
        rest = rest.substr(cut);
        // The last piece can be used up while still too wide, such as a single wide character; the
        // line break just added is then taken off again.
        if (rest.empty()) {
            out.pop_back();
            return out;
        }
    }
}

int TipWrapWidth(int workAreaWidth, int barWidth) {
    // Both products are truncated. The bar decides only when it is wider than about 82 % of the
    // work area; 1000 and 500 give max(800, 485) = 800.
    return std::max(static_cast<int>(0.8 * workAreaWidth), static_cast<int>(0.97 * barWidth));
}

PathFieldLayout LayoutForColumns(int firstLeft, int leftWidth, int rightWidth) {
    PathFieldLayout layout;
    layout.firstLeft = firstLeft;
    // With firstLeft 0 and columns of 100 and 200 the first field is 0 to 104 and the second 107
    // to 311, which is 204 wide.
    layout.firstRight = firstLeft + leftWidth + 4;
    layout.secondLeft = layout.firstRight + 3;
    layout.secondRight = layout.firstRight + rightWidth + 7;
    return layout;
}

PathFieldLayout SplitEvenly(int barWidth) {
    // An odd width leaves the extra pixel to the second field: 101 gives 0 to 48 and 52 to 101.
    const int middle = barWidth / 2;
    return PathFieldLayout{0, middle - 2, middle + 2, barWidth};
}

}  // namespace qst::difftool
