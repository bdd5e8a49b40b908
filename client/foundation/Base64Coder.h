#pragma once

// Base64 with the standard alphabet of RFC 4648 (section 4), as the HTTP proxy
// authentication headers carry it. Encoding pads with "=" and inserts no line breaks.
// Decoding skips white space (bytes 7 to 13 and 32) anywhere, accepts a last group of two
// or three characters without padding, and also takes each alphabet character and "=" with
// bit 7 set as the plain character. Anything else is rejected.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qst {

// Holds the binary side and the text side of the last conversion: encoding fills the
// binary side with the input and the text side with the result, decoding the other way
// round.
class CBase64Coder {
public:
    void Encode(const std::uint8_t* bytes, std::size_t length);
    void EncodeString(std::string_view text);

    // False for input that is not base64: a character outside the alphabet and white
    // space, "=" anywhere but at the end of a full group, or a single character left over
    // at the end. The binary side is then empty.
    [[nodiscard]] bool Decode(const char* characters, std::size_t length);
    [[nodiscard]] bool DecodeString(std::string_view text);

    // The text side: the encoded text, or the decoder's input without its white space.
    const std::string& GetText() const { return m_text; }
    const std::vector<std::uint8_t>& GetBinary() const { return m_binary; }
    const std::uint8_t* GetBinaryWithLength(std::size_t& length) const {
        length = m_binary.size();
        return m_binary.data();
    }

private:
    std::vector<std::uint8_t> m_binary;
    std::string m_text;
};

}  // namespace qst
