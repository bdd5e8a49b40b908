// The regular expressions of the diff tool's Find: patterns a user types, run over the
// texts being compared.
//
// Input: a flags byte (bit 0 match case), a start position, the pattern (a length byte
// and UTF-16 units, two bytes each), then the text (UTF-16).
//
// Beyond not crashing or hanging: a match lies inside the text at or after the start,
// every group that took part lies inside the match, and a search from the match's start
// finds the same match.

#include <string>

#include "difftool/engine/RegexMatcher.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qst::difftool;

using qst::fuzz::Require;

std::u16string Units(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qst::fuzz::CFuzzInput input(data, size);
    const unsigned flags = input.TakeBool() ? kRegexMatchCase : 0;
    const std::size_t startByte = input.TakeByte();
    const std::u16string pattern = Units(input.TakeShortString(254));
    const std::u16string text = Units(input.TakeRest());
    const int start = static_cast<int>(std::min(startByte, text.size()));

    const std::unique_ptr<CRegexProgram> program = RegexCompile(pattern);
    if (!program) {
        return 0;
    }
    CRegexMatcher matcher;
    if (!matcher.Search(*program, text, start, flags)) {
        for (const int capture : matcher.Captures()) {
            Require(capture == -1);
        }
        return 0;
    }
    const RegexCaptures captures = matcher.Captures();
    const int matchStart = captures[0];
    const int matchEnd = captures[kRegexGroupCount];
    Require(start <= matchStart && matchStart <= matchEnd &&
            matchEnd <= static_cast<int>(text.size()));
    for (int group = 1; group < kRegexGroupCount; ++group) {
        const int groupStart = captures[group];
        const int groupEnd = captures[kRegexGroupCount + group];
        Require((groupStart == -1) == (groupEnd == -1));
        if (groupStart != -1) {
            Require(group <= program->GroupCount());
            Require(matchStart <= groupStart && groupStart <= groupEnd && groupEnd <= matchEnd);
        }
    }
    Require(matcher.Search(*program, text, matchStart, flags));
    Require(matcher.Captures()[0] == matchStart &&
            matcher.Captures()[kRegexGroupCount] == matchEnd);
    return 0;
}
