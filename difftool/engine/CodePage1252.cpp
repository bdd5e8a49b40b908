/*
 * Converts single characters between Windows-1252 and UTF-16. The forward direction asks the
 * platform's mapping; the reverse looks up a 65536-entry table built once, on first use, from that
 * same mapping, so the two directions agree.
 */
#include "difftool/engine/CodePage1252.h"

#include <array>
#include <memory>

#include "platform/DisplayText.h"

namespace qst::difftool {
namespace {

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
    return platform::Windows1252ToUnicode(byte);
}

bool UnicodeToWindows1252(char16_t c, std::uint8_t& byte) {
    if (c == 0) {
        byte = 0;
        return true;
    }
    // Zero can only mean that no byte exists, since U+0000 was answered above.
    byte = ReverseTable()[c];
    return byte != 0;
}

}  // namespace qst::difftool
