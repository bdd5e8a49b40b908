// Base64 after RFC 4648, section 4 (standard alphabet, "=" padding, no line breaks).
//
// The decoder also takes each alphabet character and "=" with bit 7 set as the plain
// character. Unused low bits of a last partial group are ignored rather than checked.

#include "client/foundation/Base64Coder.h"

#include <array>

namespace qst {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr std::uint8_t kHighBit = 0x80;

// Decode-table marks; real entries are the 6-bit values 0 to 63.
constexpr std::uint8_t kInvalid = 0xff;
constexpr std::uint8_t kPad = 0xfe;
constexpr std::uint8_t kSkip = 0xfd;

constexpr bool IsWhitespace(std::uint8_t byte) {
    return (byte >= 7 && byte <= 13) || byte == ' ';
}

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = IsWhitespace(static_cast<std::uint8_t>(byte)) ? kSkip : kInvalid;
    }
    for (std::uint8_t value = 0; value < 64; ++value) {
        const auto character = static_cast<std::uint8_t>(kAlphabet[value]);
        table[character] = value;
        table[character | kHighBit] = value;
    }
    table[static_cast<std::uint8_t>(kPadding)] = kPad;
    table[static_cast<std::uint8_t>(kPadding) | kHighBit] = kPad;
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

void CBase64Coder::Encode(const std::uint8_t* bytes, std::size_t length) {
    m_binary.assign(bytes, bytes + length);
    m_text.clear();
    m_text.reserve((length + 2) / 3 * 4);

    std::size_t at = 0;
    for (; at + 3 <= length; at += 3) {
        const std::uint32_t group =
            std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
        m_text += kAlphabet[group >> 18];
        m_text += kAlphabet[(group >> 12) & 0x3f];
        m_text += kAlphabet[(group >> 6) & 0x3f];
        m_text += kAlphabet[group & 0x3f];
    }
    const std::size_t left = length - at;
    if (left > 0) {
        std::uint32_t group = std::uint32_t{bytes[at]} << 16;
        if (left == 2) {
            group |= std::uint32_t{bytes[at + 1]} << 8;
        }
        m_text += kAlphabet[group >> 18];
        m_text += kAlphabet[(group >> 12) & 0x3f];
        m_text += left == 2 ? kAlphabet[(group >> 6) & 0x3f] : kPadding;
        m_text += kPadding;
    }
}

void CBase64Coder::EncodeString(std::string_view text) {
    Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool CBase64Coder::Decode(const char* characters, std::size_t length) {
    m_text.clear();
    m_binary.clear();
    for (std::size_t i = 0; i < length; ++i) {
        if (kDecodeTable[static_cast<std::uint8_t>(characters[i])] != kSkip) {
            m_text += characters[i];
        }
    }
    m_binary.reserve(m_text.size() / 4 * 3 + 2);

    std::uint8_t values[4] = {};
    std::size_t count = 0;
    // Padding seen so far; it is never reset, because nothing may follow a padded group.
    std::size_t pads = 0;
    const auto emit = [&](std::size_t byteCount) {
        const std::uint32_t group = std::uint32_t{values[0]} << 18 |
                                    std::uint32_t{values[1]} << 12 | std::uint32_t{values[2]} << 6 |
                                    values[3];
        for (std::size_t i = 0; i < byteCount; ++i) {
            m_binary.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * i)));
        }
        values[0] = values[1] = values[2] = values[3] = 0;
    };
    const auto reject = [&] {
        m_binary.clear();
        return false;
    };

    for (const char character : m_text) {
        const std::uint8_t value = kDecodeTable[static_cast<std::uint8_t>(character)];
        if (value == kInvalid) {
            return reject();
        }
        // Padding only completes a group of four that has at least two characters, and
        // only padding may come after it until the group is full.
        if (value == kPad) {
            if (count < 2) {
                return reject();
            }
            ++pads;
        } else if (pads > 0) {
            return reject();
        } else {
            values[count] = value;
        }
        if (++count == 4) {
            emit(3 - pads);
            count = 0;
        }
    }
    // An unpadded last group of two or three characters carries one or two bytes; a
    // single character carries too few bits for a byte, and padding needs a full group.
    if (count == 1 || (count > 0 && pads > 0)) {
        return reject();
    }
    if (count > 0) {
        emit(count - 1);
    }
    return true;
}

bool CBase64Coder::DecodeString(std::string_view text) {
    return Decode(text.data(), text.size());
}

}  // namespace qst
