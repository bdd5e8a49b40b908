/*
 * Converts text bytes between UCS-2 in either byte order, UTF-8 and Windows-1252, with UTF-16
 * strings as the common form. The Append functions add to the end of a string the caller already
 * holds, and two small dispatchers choose among them by resolved code page; ConvertCodePage sits
 * on top and puts its output in a reusable buffer. Decoding is strict and can fail, while encoding
 * to a known code page goes through, with a question mark for what the target cannot hold.
 * Byte-order marks are looked up and detected separately, so a conversion neither adds nor strips
 * one. The functions share no mutable state.
 */
#include "difftool/engine/TextEncoding.h"

#include <cstring>

#include "difftool/engine/CodePage1252.h"

namespace qst::difftool {
namespace {

constexpr std::uint8_t kMarkUcs2Le[] = {0xFF, 0xFE};
constexpr std::uint8_t kMarkUcs2Be[] = {0xFE, 0xFF};
constexpr std::uint8_t kMarkUtf8[] = {0xEF, 0xBB, 0xBF};

// An ASCII character, so the one value can be narrowed to a single byte for both UTF-8 and
// Windows-1252 output.
constexpr char16_t kReplacement = u'?';
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kFirstSupplementary = 0x10000;

bool IsSurrogate(char32_t c) {
    return c >= kFirstSurrogate && c <= kLastSurrogate;
}
// High surrogates run from D800 to DBFF and open a pair; low ones run from DC00 to DFFF and close
// it. The order matters: a low unit followed by a high one is two lone surrogates.
bool IsHighSurrogate(char32_t c) {
    return c >= kFirstSurrogate && c < kFirstLowSurrogate;
}
bool IsLowSurrogate(char32_t c) {
    return c >= kFirstLowSurrogate && c <= kLastSurrogate;
}
// Continuation bytes have the top bits 10, so they run from 0x80 to 0xBF.
bool IsContinuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Expects a code point already checked: a surrogate value would be pushed as it is, and a value
// above U+10FFFF would give units outside the surrogate ranges. CodePointToString makes that check
// first.
void AppendCodePoint(char32_t c, std::u16string& out) {
    if (c < kFirstSupplementary) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The 20-bit offset is split ten bits to each unit. U+1F600 has offset 0xF600: the upper
        // bits are 0x3D and the lower 0x200, giving D83D DE00.
        const char32_t offset = c - kFirstSupplementary;
        out.push_back(static_cast<char16_t>(kFirstSurrogate + (offset >> 10)));
        out.push_back(static_cast<char16_t>(kFirstLowSurrogate + (offset & 0x3FF)));
    }
}

// Length of the strict UTF-8 sequence at bytes[0..available), or 0 when it is not one
// (RFC 3629: shortest form only, no surrogates, nothing above U+10FFFF).
std::size_t StrictSequenceLength(const std::uint8_t* bytes, std::size_t available) {
    // Read before any look at available, so callers must pass at least one byte. The loops here do
    // so by calling only while bytes remain.
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC2) {
        return 0;  // a continuation byte, or an overlong two-byte lead
    }
    if (lead < 0xE0) {
        // The count is tested first, so a sequence cut off at the end of the input is refused
        // without reading past it. The longer forms below keep the same order.
        return available >= 2 && IsContinuation(bytes[1]) ? 2 : 0;
    }
    if (lead < 0xF0) {
        if (available < 3 || !IsContinuation(bytes[1]) || !IsContinuation(bytes[2])) {
            return 0;
        }
        // The second byte settles the range. E0 9F BF would be 0x7FF, which fits in two bytes, and
        // ED A0 80 would be 0xD800, the first surrogate.
        if ((lead == 0xE0 && bytes[1] < 0xA0) || (lead == 0xED && bytes[1] >= 0xA0)) {
            return 0;  // overlong, or an encoded surrogate
        }
        return 3;
    }
    if (lead < 0xF5) {
        if (available < 4 || !IsContinuation(bytes[1]) || !IsContinuation(bytes[2]) ||
            !IsContinuation(bytes[3])) {
            return 0;
        }
        // F0 90 80 80 is U+10000, the first value that needs four bytes, and F4 90 80 80 would be
        // 0x110000, one past the last code point.
        if ((lead == 0xF0 && bytes[1] < 0x90) || (lead == 0xF4 && bytes[1] >= 0x90)) {
            return 0;  // overlong, or above U+10FFFF
        }
        return 4;
    }
    return 0;
}

bool IsUcs2(TextEncoding encoding) {
    return encoding == TextEncoding::Ucs2Le || encoding == TextEncoding::Ucs2Be;
}

// The code page that stands for an encoding's bytes when they are not UCS-2.
int MultiByteCodePage(TextEncoding encoding, int codePage) {
    // The Utf8 kind ignores the code page passed with it; for the other kinds the number decides,
    // after aliases are resolved.
    return encoding == TextEncoding::Utf8 ? kCodePageUtf8 : ResolveCodePage(codePage);
}

// False means either an unknown code page, with out untouched, or invalid UTF-8, with out holding
// the part decoded before the fault. Windows-1252 input cannot fail.
bool DecodeMultiByte(std::span<const std::uint8_t> bytes, int codePage, std::u16string& out) {
    switch (ResolveCodePage(codePage)) {
        case kCodePageUtf8:
            return AppendUtf8AsUtf16(bytes, out);
        case kCodePageWindows1252:
            AppendWindows1252AsUtf16(bytes, out);
            return true;
        default:
            return false;
    }
}

// The counts of replaced characters are dropped here, so false means only that the code page is
// unknown. A new code page needs a case here, in DecodeMultiByte and in IsSupportedCodePage.
bool EncodeMultiByte(std::u16string_view text, int codePage, std::string& out) {
    switch (ResolveCodePage(codePage)) {
        case kCodePageUtf8:
            AppendUtf16AsUtf8(text, out);
            return true;
        case kCodePageWindows1252:
            AppendUtf16AsWindows1252(text, out);
            return true;
        default:
            return false;
    }
}

bool DecodeUnits(std::span<const std::uint8_t> bytes, bool bigEndian, std::u16string& out) {
    // Refused before out is resized, so a failure leaves it as it was. The loop below relies on
    // the even size when it reads the byte after i.
    if (bytes.size() % 2 != 0) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned first = bytes[i];
        const unsigned second = bytes[i + 1];
        // The bytes 41 00 give 0x0041 when little-endian and 0x4100 when big-endian. Units are not
        // checked for pairing, so a lone surrogate is kept.
        out[start + i / 2] =
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return true;
}

void EncodeUnits(std::u16string_view text, bool bigEndian, ConversionBuffer& out) {
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Shifting the unit's value, rather than copying its memory, makes the output independent
        // of the machine's own byte order.
        const auto high = static_cast<char>(text[i] >> 8);
        const auto low = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i] = bigEndian ? high : low;
        bytes[2 * i + 1] = bigEndian ? low : high;
    }
    out.Append(bytes.data(), bytes.size());
}

}  // namespace

const char* GetEncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::None:
            return "<NONE>";
        case TextEncoding::Ucs2Le:
            return "UCS-2LE";
        case TextEncoding::Ucs2Be:
            return "UCS-2BE";
        case TextEncoding::Utf8:
            return "UTF-8";
        default:
            // Unknown and any value outside the enumeration get an empty string, never a null
            // pointer.
            return "";
    }
}

// A number that is no alias comes back unchanged, known or not, so callers must still handle
// unknown pages. Resolving twice gives the same result, which lets the helpers resolve again what
// is already resolved.
int ResolveCodePage(int codePage) {
    switch (codePage) {
        case kCodePageSystemAnsi:
        case kCodePageSystemOem:
        case kCodePageThreadAnsi:
            return kCodePageWindows1252;
        default:
            return codePage;
    }
}

bool IsSupportedCodePage(int codePage) {
    const int resolved = ResolveCodePage(codePage);
    return resolved == kCodePageWindows1252 || resolved == kCodePageUtf8;
}

// The spans view constant arrays that live as long as the program, so callers may keep them.
std::span<const std::uint8_t> GetEncodingMark(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Ucs2Le:
            return kMarkUcs2Le;
        case TextEncoding::Ucs2Be:
            return kMarkUcs2Be;
        case TextEncoding::Utf8:
            return kMarkUtf8;
        default:
            return {};
    }
}

TextEncoding DetectEncodingMark(std::span<const std::uint8_t> bytes, std::size_t& markLength) {
    for (TextEncoding encoding : {TextEncoding::Ucs2Le, TextEncoding::Ucs2Be, TextEncoding::Utf8}) {
        const auto mark = GetEncodingMark(encoding);
        // The size test comes first, so input shorter than a mark is never compared past its end.
        // The three marks differ in their first byte, so at most one can match and the order of
        // the loop does not affect the result.
        if (bytes.size() >= mark.size() &&
            std::memcmp(bytes.data(), mark.data(), mark.size()) == 0) {
            markLength = mark.size();
            return encoding;
        }
    }
    markLength = 0;
    return TextEncoding::None;
}

// Looks at the lead's bit pattern alone and is looser than StrictSequenceLength: C0 and C1 give 2
// and F5 to F7 give 4, though no strict sequence starts with them.
int Utf8SequenceLength(std::uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC0) {
        return -1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    if (lead < 0xF8) {
        return 4;
    }
    if (lead < 0xFC) {
        return 5;
    }
    if (lead < 0xFE) {
        return 6;
    }
    return -1;
}

char32_t Utf8Decode(const std::uint8_t* bytes) {
    const int length = Utf8SequenceLength(bytes[0]);
    // Covers ASCII and also the -1 of a byte that cannot lead, which comes back as its own value.
    // It also keeps a negative length out of the shift below.
    if (length <= 1) {
        return bytes[0];
    }
    // The lead keeps 7 - length bits of the value.
    char32_t value = bytes[0] & (0x7Fu >> length);
    // E2 82 AC has length 3, so the mask is 0x0F and the value starts at 2; it becomes 0x82 after
    // the second byte and 0x20AC after the third.
    for (int i = 1; i < length; ++i) {
        value = (value << 6) | (bytes[i] & 0x3Fu);
    }
    return value;
}

bool IsValidUtf8(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes at a time: the common case of source text.
        if (end - p >= 8) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, since p may stand at any alignment.
            std::memcpy(&word, p, sizeof word);
            // The mask tests the top bit of every byte, so byte order plays no part. If one is
            // set, a single sequence is checked below and the wide test is tried again from the
            // next one.
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const std::size_t length = StrictSequenceLength(p, static_cast<std::size_t>(end - p));
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}

// Validation comes before decoding because Utf8Decode checks neither the length nor the
// continuation bytes. The caller must leave room for two units at out.
std::size_t DecodeUtf8Sequence(const std::uint8_t* bytes, std::size_t available, char16_t*& out) {
    const std::size_t length = StrictSequenceLength(bytes, available);
    if (length == 0) {
        return 0;
    }
    const char32_t c = Utf8Decode(bytes);
    if (c < kFirstSupplementary) {
        *out++ = static_cast<char16_t>(c);
    } else {
        const char32_t offset = c - kFirstSupplementary;
        *out++ = static_cast<char16_t>(kFirstSurrogate + (offset >> 10));
        *out++ = static_cast<char16_t>(kFirstLowSurrogate + (offset & 0x3FF));
    }
    return length;
}

bool AppendUtf8AsUtf16(std::span<const std::uint8_t> bytes, std::u16string& out) {
    const std::size_t start = out.size();
    // Never more units than bytes; the string is cut to what was written at the end.
    out.resize(start + bytes.size());
    // Taken after the resize, which may move the storage; the string must not change size again
    // until the loop is done with this pointer.
    char16_t* dest = out.data() + start;
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* end = p + bytes.size();
    bool valid = true;
    while (p < end) {
        if (*p < 0x80) {
            *dest++ = *p++;
            continue;
        }
        const std::size_t length = DecodeUtf8Sequence(p, static_cast<std::size_t>(end - p), dest);
        if (length == 0) {
            valid = false;
            break;
        }
        p += length;
    }
    // Runs on failure too: it removes the unused tail, so out ends with the last sequence that
    // decoded.
    out.resize(static_cast<std::size_t>(dest - out.data()));
    return valid;
}

std::size_t AppendUtf16AsUtf8(std::u16string_view text, std::string& out) {
    std::size_t unrepresentable = 0;
    // At most three bytes for every unit (a surrogate pair, two units, takes four); the
    // string is cut to what was written at the end.
    const std::size_t start = out.size();
    out.resize(start + text.size() * 3);
    char* dest = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            *dest++ = static_cast<char>(c);
            continue;
        }
        if (IsSurrogate(c)) {
            if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra step of i
                // then passes over the low unit, which would otherwise be counted as a lone
                // surrogate.
                c = kFirstSupplementary + ((c - kFirstSurrogate) << 10) +
                    (text[i + 1] - kFirstLowSurrogate);
                ++i;
            } else {
                *dest++ = static_cast<char>(kReplacement);
                ++unrepresentable;
                continue;
            }
        }
        // The branches write the lead and any middle bytes; the last continuation byte is common
        // to all of them and follows. U+20AC takes the second branch: E2, 82, then AC.
        if (c < 0x800) {
            *dest++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < kFirstSupplementary) {
            *dest++ = static_cast<char>(0xE0 | (c >> 12));
            *dest++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            *dest++ = static_cast<char>(0xF0 | (c >> 18));
            *dest++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *dest++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *dest++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<std::size_t>(dest - out.data()));
    return unrepresentable;
}

// Every byte becomes exactly one unit, so the size is known beforehand and nothing can fail.
void AppendWindows1252AsUtf16(std::span<const std::uint8_t> bytes, std::u16string& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[start + i] = Windows1252ToUnicode(bytes[i]);
    }
}

std::size_t AppendUtf16AsWindows1252(std::u16string_view text, std::string& out) {
    std::size_t unrepresentable = 0;
    // Each unit gives at most one byte, so this bound is enough for the whole loop.
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t byte = 0;
        if (UnicodeToWindows1252(text[i], byte)) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        // A surrogate pair is one character and so one replacement.
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        }
        out.push_back(static_cast<char>(kReplacement));
        ++unrepresentable;
    }
    return unrepresentable;
}

// The caller must have two readable bytes at position for the UCS-2 kinds and one otherwise. A
// UCS-2 surrogate comes back as a single unit, not joined with its partner.
char32_t ReadEncodedChar(const std::uint8_t* position, TextEncoding encoding, int codePage) {
    switch (encoding) {
        case TextEncoding::Ucs2Le:
            return static_cast<char32_t>(position[0] | (position[1] << 8));
        case TextEncoding::Ucs2Be:
            return static_cast<char32_t>((position[0] << 8) | position[1]);
        default:
            break;
    }
    const std::uint8_t byte = position[0];
    if (byte < 0x80) {
        return byte;
    }
    // One byte alone: only a single-byte code page gives it a character.
    if (MultiByteCodePage(encoding, codePage) == kCodePageWindows1252) {
        return Windows1252ToUnicode(byte);
    }
    // Reached for a byte of 0x80 or more in UTF-8, which is only part of a character, and in an
    // unknown code page.
    return kReplacement;
}

std::u16string CodePointToString(char32_t codePoint, bool& unrepresentable) {
    unrepresentable = false;
    std::u16string text;
    if (codePoint > kLastCodePoint || IsSurrogate(codePoint)) {
        unrepresentable = true;
        text.push_back(kReplacement);
    } else {
        AppendCodePoint(codePoint, text);
    }
    return text;
}

std::u16string MultiByteToString(const std::uint8_t* bytes, std::size_t length, int codePage) {
    std::u16string text;
    // Tested before the code page is looked at, so empty input gives empty text even for an
    // unknown page.
    if (length == 0) {
        return text;
    }
    if (!DecodeMultiByte({bytes, length}, codePage, text)) {
        // Replaces the whole text: whatever was decoded before the fault is dropped.
        return u"?";
    }
    return text;
}

// The data must not lie inside this buffer, since the insertion may move or reallocate the bytes
// it reads.
void ConversionBuffer::Append(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

bool ConvertCodePage(TextEncoding sourceEncoding, int sourceCodePage,
                     std::span<const std::uint8_t> bytes, TextEncoding targetEncoding,
                     int targetCodePage, ConversionBuffer& out) {
    // Cleared before the input is read, so bytes must not be a view of this same buffer. It also
    // means that a conversion that returns false leaves the buffer empty, as output is appended
    // only once it is complete.
    out.Clear();
    if (bytes.empty()) {
        return true;
    }
    const bool sameMultiByte = !IsUcs2(sourceEncoding) && !IsUcs2(targetEncoding) &&
                               MultiByteCodePage(sourceEncoding, sourceCodePage) ==
                                   MultiByteCodePage(targetEncoding, targetCodePage);
    // Equal kinds are copied byte for byte with no validation. None with page 0 to None with 1252
    // is such a copy, as both resolve to 1252. Utf8 to None with 65001 is not, as the kinds
    // differ: it goes through UTF-16, where invalid input is refused.
    if (sourceEncoding == targetEncoding && (IsUcs2(sourceEncoding) || sameMultiByte)) {
        out.Append(bytes.data(), bytes.size());
        return true;
    }
    // Equal kinds have returned above, so one side is little-endian and the other big-endian, and
    // the same swap serves both directions.
    if (IsUcs2(sourceEncoding) && IsUcs2(targetEncoding)) {
        if (bytes.size() % 2 != 0) {
            return false;
        }
        // Between the two byte orders the bytes of every unit swap.
        std::string swapped(bytes.size(), '\0');
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            swapped[i] = static_cast<char>(bytes[i + 1]);
            swapped[i + 1] = static_cast<char>(bytes[i]);
        }
        out.Append(swapped.data(), swapped.size());
        return true;
    }

    // Everything else passes through UTF-16.
    std::u16string text;
    const bool decoded =
        IsUcs2(sourceEncoding)
            ? DecodeUnits(bytes, sourceEncoding == TextEncoding::Ucs2Be, text)
            : DecodeMultiByte(bytes, MultiByteCodePage(sourceEncoding, sourceCodePage), text);
    if (!decoded) {
        return false;
    }
    if (IsUcs2(targetEncoding)) {
        EncodeUnits(text, targetEncoding == TextEncoding::Ucs2Be, out);
        return true;
    }
    std::string encoded;
    if (!EncodeMultiByte(text, MultiByteCodePage(targetEncoding, targetCodePage), encoded)) {
        return false;
    }
    out.Append(encoded.data(), encoded.size());
    return true;
}

}  // namespace qst::difftool
