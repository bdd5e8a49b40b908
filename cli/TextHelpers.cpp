#include "cli/TextHelpers.h"

#include "platform/AsciiCase.h"
#include "platform/DisplayText.h"
#include "platform/DisplayWidth.h"

namespace qst {
bool EqualsNoCase(std::string_view left, std::string_view right) {
    return platform::EqualsNoCaseAscii(left, right);
}

std::string TrimLeft(std::string_view text, std::string_view set) {
    const std::size_t first = text.find_first_not_of(set);
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text, std::string_view set) {
    const std::size_t last = text.find_last_not_of(set);
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string TrimText(std::string_view text, std::string_view set) {
    return TrimRight(TrimLeft(text, set), set);
}

namespace {

constexpr char kReplacement = '?';

// Line ends at the end of a multi-line text go: the console ends the line itself.
std::string_view TrimRightView(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string ShownText(std::string_view text, LineBreaks breaks) {
    if (breaks == LineBreaks::replace) {
        return platform::DisplayTextWithoutControls(text, kReplacement);
    }
    text = TrimRightView(text);
    // The breaks are found in the bytes: "\r" and "\n" are never part of a longer
    // character, in UTF-8 nor in Windows-1252.
    std::string shown;
    shown.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of("\r\n", start);
        shown +=
            platform::DisplayTextWithoutControls(text.substr(start, end - start), kReplacement);
        if (end == std::string_view::npos) {
            return shown;
        }
        // "\r\n" is one break.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        shown += '\n';
        if (breaks == LineBreaks::indent) {
            shown += kContinuationIndent;
        }
    }
}

std::string PadRight(std::string_view text, std::size_t width) {
    std::string padded(text);
    const std::size_t count = platform::DisplayWidth(text);
    if (count < width) {
        padded.append(width - count, ' ');
    }
    return padded;
}

}  // namespace qst
