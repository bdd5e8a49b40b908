/*
 * Calculations behind the explorer's small controls: colours picked by pane or row state, scroll
 * distances in pixels, header widths turned into bytes and back, and a splitter drag. Apart from
 * the drag, each function works from its arguments alone. A drag needs SetRange first, then Begin,
 * the Move calls and End.
 */
#include "explorer/shell/rules/ShellControls.h"

#include <algorithm>

namespace qst {

OutputColour StatusPaneColour(int pane) {
    switch (pane) {
        case 0:
            return {0, 0, 255};
        case 1:
            return {255, 0, 0};
        case 2:
            return {0, 155, 0};
        default:
            return {0, 0, 0};
    }
}

std::string TipTextFor(const std::string& fullText, int textWidth, int clientWidth) {
    return textWidth > clientWidth ? fullText : std::string();
}

std::optional<RowColours> RowStateColours(int state) {
    constexpr OutputColour kGrey{200, 200, 200};
    switch (state) {
        case kRowStateRed:
            return RowColours{{255, 0, 0}, kGrey};
        case kRowStateBlue:
            return RowColours{{0, 0, 255}, kGrey};
        case kRowStateGreen:
            return RowColours{{0, 155, 0}, kGrey};
        default:
            return std::nullopt;
    }
}

// With a maximum of 99, a page of 20 and rows of 16 pixels the limit is 80 rows, so a jump of 100
// reports 1280 pixels. Going up from 5 to 2 stays below the limit and reports -48.
int ScrollReportPixels(int oldPosition, int newPosition, int rangeMaximum, int page,
                       int rowHeight) {
    const int rows = std::min(rangeMaximum - page + 1, newPosition - oldPosition);
    return rows * rowHeight;
}

// The integer division drops part rows: a delta of 120 with rows of 17 pixels is 7 rows, so -119,
// and a delta smaller than a row gives 0.
int WheelScrollPixels(int wheelDelta, int rowHeight) {
    if (rowHeight == 0) {
        return 0;
    }
    return -(wheelDelta / rowHeight) * rowHeight;
}

std::string SerializeColumnWidths(const std::vector<int>& widths) {
    std::string bytes;
    auto put = [&bytes](std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((bits >> shift) & 0xFF);
        }
    };
    put(static_cast<std::int32_t>(widths.size()));
    for (const int width : widths) {
        put(width);
    }
    return bytes;
}

std::optional<std::vector<int>> DeserializeColumnWidths(const std::string& bytes) {
    std::size_t at = 0;
    auto get = [&bytes, &at](std::int32_t& value) {
        if (bytes.size() - at < 4) {
            return false;
        }
        std::uint32_t bits = 0;
        for (int index = 0; index < 4; ++index) {
            // Without the unsigned char step, a byte of 0x80 or more would be sign-extended where
            // char is signed and overwrite the higher bytes.
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + index]))
                    << (8 * index);
        }
        at += 4;
        value = static_cast<std::int32_t>(bits);
        return true;
    };
    std::int32_t count = 0;
    // Checking the count first bounds the loop below. Bytes left after the last width are ignored.
    if (!get(count) || count < 0 || count > kMaxHeaderColumns) {
        return std::nullopt;
    }
    std::vector<int> widths;
    for (std::int32_t index = 0; index < count; ++index) {
        std::int32_t width = 0;
        if (!get(width)) {
            return std::nullopt;
        }
        widths.push_back(width);
    }
    return widths;
}

void CSplitterDrag::SetRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

void CSplitterDrag::Begin(int centre) {
    m_dragging = true;
    m_start = centre;
    m_current = centre;
}

int CSplitterDrag::Move(int pointer) {
    // Clamped as the limits stand, even the degenerate ones of a bar whose range was
    // never set.
    m_current = std::max(m_minimum, std::min(pointer, m_maximum));
    return m_current;
}

// Without a Move since Begin the distance is 0; from 200 to 150 it is -50.
int CSplitterDrag::End() {
    m_dragging = false;
    return m_current - m_start;
}

}  // namespace qst
