#include "difftool/engine/CodePage1252.h"

#include <array>
#include <memory>

namespace qst::difftool {
namespace {

// Characters of bytes 80-9F.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::uint8_t kFirstHighControl = 0x80;
constexpr std::uint8_t kLastHighControl = 0x9F;

// Byte of every character below U+10000; 0 where there is none (U+0000 is handled apart).
const std::array<std::uint8_t, 0x10000>& ReverseTable() {
    static const auto kTable = [] {
        auto table = std::make_unique<std::array<std::uint8_t, 0x10000>>();
        table->fill(0);
        for (unsigned byte = 1; byte < 0x100; ++byte) {
            (*table)[Windows1252ToUnicode(static_cast<std::uint8_t>(byte))] =
                static_cast<std::uint8_t>(byte);
        }
        return table;
    }();
    return *kTable;
}

}  // namespace

char16_t Windows1252ToUnicode(std::uint8_t byte) {
    if (byte >= kFirstHighControl && byte <= kLastHighControl) {
        return kHighControls[byte - kFirstHighControl];
    }
    return byte;
}

bool UnicodeToWindows1252(char16_t c, std::uint8_t& byte) {
    if (c == 0) {
        byte = 0;
        return true;
    }
    byte = ReverseTable()[c];
    return byte != 0;
}

}  // namespace qst::difftool
