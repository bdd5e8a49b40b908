#include "cli/TextHelpers.h"

#include "platform/AsciiCase.h"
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

bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// C1 controls (U+0080 to U+009F) are C2 80 to C2 9F in UTF-8; some terminals act on them.
bool IsC1Control(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xC2 &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

std::string ShownText(std::string_view text, LineBreaks breaks) {
    if (breaks != LineBreaks::replace) {
        text = TrimRightView(text);
    }
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\r' || c == '\n') {
            if (breaks == LineBreaks::replace) {
                shown += kReplacement;
                continue;
            }
            // "\r\n" is one break.
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
            shown += '\n';
            if (breaks == LineBreaks::indent) {
                shown += kContinuationIndent;
            }
            continue;
        }
        if (IsControlByte(static_cast<unsigned char>(c))) {
            shown += kReplacement;
        } else if (IsC1Control(text, at)) {
            shown += kReplacement;
            ++at;
        } else {
            shown += c;
        }
    }
    return shown;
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
