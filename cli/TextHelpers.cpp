#include "cli/TextHelpers.h"

#include "platform/AsciiCase.h"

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

}  // namespace qst
