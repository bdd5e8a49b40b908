#pragma once

// Encodings of the files the diff tool reads and writes, and the conversions between them.
// Inside the tool all text is UTF-16 (std::u16string); characters above U+FFFF are kept as
// surrogate pairs, never split or replaced.
//
// A file either starts with a byte-order mark (UCS-2LE, UCS-2BE or UTF-8) or holds bytes in
// a code page. Two code pages are known: Windows-1252, whose 256 bytes all map to distinct
// characters so any byte string survives a round trip, and UTF-8 (65001), which a file
// without a mark takes when its bytes are valid UTF-8. The "UCS-2" kinds are read and
// written as 16-bit units, so a surrogate pair passes through them untouched.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qst::difftool {

enum class TextEncoding : std::int32_t {
    Unknown = -1,  // not yet known: the loader detects it
    None = 0,      // no byte-order mark: bytes in a code page
    Ucs2Le = 1,
    Ucs2Be = 2,
    Utf8 = 3,  // UTF-8 with a byte-order mark
};

// The name shown to users: "<NONE>", "UCS-2LE", "UCS-2BE", "UTF-8"; empty for Unknown.
const char* GetEncodingName(TextEncoding encoding);

// Code pages are Windows code-page numbers. 0 (system ANSI), 1 (system OEM) and 3 (the
// thread's ANSI) name the machine's 8-bit code page, which is Windows-1252 here.
inline constexpr int kCodePageSystemAnsi = 0;
inline constexpr int kCodePageSystemOem = 1;
inline constexpr int kCodePageThreadAnsi = 3;
inline constexpr int kCodePageWindows1252 = 1252;
inline constexpr int kCodePageUtf8 = 65001;

int ResolveCodePage(int codePage);
// Whether conversions through the code page are possible (after resolving it).
bool IsSupportedCodePage(int codePage);

// Byte-order marks: FF FE, FE FF, EF BB BF; none for None and Unknown.
std::span<const std::uint8_t> GetEncodingMark(TextEncoding encoding);
// The encoding whose mark starts the bytes, and the mark's length; None and 0 without one.
TextEncoding DetectEncodingMark(std::span<const std::uint8_t> bytes, std::size_t& markLength);

// UTF-8 lead byte: 1 below 0x80, 2-4 for the lead bytes of longer sequences, 5 and 6 for
// the obsolete F8-FD leads, -1 for a continuation byte and for FE and FF.
int Utf8SequenceLength(std::uint8_t lead);
// The code point of the sequence at bytes (length from its lead byte, which must fit in
// the buffer), taking the low six bits of each continuation byte without checking them.
char32_t Utf8Decode(const std::uint8_t* bytes);
// Strict UTF-8: no overlong form, no encoded surrogate, nothing above U+10FFFF, no
// truncated sequence.
bool IsValidUtf8(std::span<const std::uint8_t> bytes);

// Decodes the strict UTF-8 sequence at bytes[0..available) into one or two units at out,
// which moves past them; the sequence's length, or 0 (nothing written) when it is not one.
std::size_t DecodeUtf8Sequence(const std::uint8_t* bytes, std::size_t available, char16_t*& out);
// Appends the UTF-16 form of strict UTF-8 bytes; false (with out holding what was decoded
// before the fault) when the bytes are not valid UTF-8.
bool AppendUtf8AsUtf16(std::span<const std::uint8_t> bytes, std::u16string& out);
// Appends UTF-8 for UTF-16 text. A surrogate without its partner has no UTF-8 form and
// becomes '?'; returns the number of such units.
std::size_t AppendUtf16AsUtf8(std::u16string_view text, std::string& out);
void AppendWindows1252AsUtf16(std::span<const std::uint8_t> bytes, std::u16string& out);
// Characters outside Windows-1252 become '?'; returns their number.
std::size_t AppendUtf16AsWindows1252(std::u16string_view text, std::string& out);

// One character at position: a little- or big-endian unit for the UCS-2 kinds, otherwise
// one byte, below 0x80 as it is and above through the code page ('?' when it maps to
// nothing).
char32_t ReadEncodedChar(const std::uint8_t* position, TextEncoding encoding, int codePage);

// One character as UTF-16: a surrogate pair above U+FFFF. A value that is no character
// (above U+10FFFF or a lone surrogate) gives "?" with unrepresentable set. U+0000 gives a
// one-character string holding NUL, so a NUL stays part of the text.
std::u16string CodePointToString(char32_t codePoint, bool& unrepresentable);

// Bytes of a code page as text; "?" when the code page is unknown or the bytes are not
// valid in it.
std::u16string MultiByteToString(const std::uint8_t* bytes, std::size_t length, int codePage);

// Bytes of the last conversion; kept by its owner between conversions so it only grows.
class ConversionBuffer {
public:
    explicit ConversionBuffer(std::size_t capacity = 128) { m_bytes.reserve(capacity); }

    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }
    void Clear() { m_bytes.clear(); }
    void Append(const void* data, std::size_t count);

private:
    std::vector<std::uint8_t> m_bytes;
};

// Converts bytes between two encodings (and, for None, their code pages), always by way
// of UTF-16. The output replaces the buffer's bytes; nothing is written for an empty
// input. False when a code page is unknown, UCS-2 input has an odd byte count or UTF-8
// input is not valid; characters the target cannot hold become '?', which is no failure.
[[nodiscard]] bool ConvertCodePage(TextEncoding sourceEncoding, int sourceCodePage,
                                   std::span<const std::uint8_t> bytes, TextEncoding targetEncoding,
                                   int targetCodePage, ConversionBuffer& out);

inline bool IsLineEndChar(char16_t c) {
    return c == u'\r' || c == u'\n';
}
inline bool IsCrLf(const char16_t* p) {
    return p[0] == u'\r' && p[1] == u'\n';
}

}  // namespace qst::difftool
