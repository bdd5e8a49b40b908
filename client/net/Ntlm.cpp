/*
 * Turns a user name, a password and a server challenge into NTLM message bytes. The type 3 builder
 * drives most of the code: it converts the user name to UTF-16LE, obtains the NT and LM responses,
 * then lays out a fixed header followed by the variable data. Each response comes from a 16-byte
 * hash that is cut into three DES keys, and DesWithKey7 serves both that step and the LM hash. The
 * type 2 parser has to run before the type 3 builder, because it supplies the challenge. No state
 * is kept between calls.
 */
#include "client/net/Ntlm.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/foundation/Des.h"
#include "client/foundation/Digests.h"

namespace qst {
namespace {

// Wire layout of the messages (MS-NLMP 2.2.1); all integers little-endian.
constexpr std::uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr std::uint32_t kType1 = 1;
constexpr std::uint32_t kType3 = 3;

// Negotiate flags (MS-NLMP 2.2.2.5).
constexpr std::uint32_t kFlagUnicode = 0x00000001;
constexpr std::uint32_t kFlagOem = 0x00000002;
constexpr std::uint32_t kFlagNtlm = 0x00000200;
constexpr std::uint32_t kFlagOemDomainSupplied = 0x00001000;
constexpr std::uint32_t kFlagOemWorkstationSupplied = 0x00002000;
constexpr std::uint32_t kFlagAlwaysSign = 0x00008000;
constexpr std::uint32_t kType1Flags = kFlagUnicode | kFlagOem | kFlagNtlm | kFlagOemDomainSupplied |
                                      kFlagOemWorkstationSupplied | kFlagAlwaysSign;
// The user name is written as UTF-16LE, so kFlagOem, which the type 1 message claims, is left out
// here.
constexpr std::uint32_t kType3Flags = kFlagUnicode | kFlagNtlm | kFlagAlwaysSign;

// Offsets in the messages.
constexpr std::size_t kTypeOffset = 8;
constexpr std::size_t kType1FlagsOffset = 12;
constexpr std::size_t kType2ChallengeOffset = 24;
// Six buffers of 8 bytes start at 12, 20, 28, 36, 44 and 52; the 4 flag bytes at 60 then end the
// fixed part at 64.
constexpr std::size_t kType3LmBufferOffset = 12;
constexpr std::size_t kType3NtBufferOffset = 20;
constexpr std::size_t kType3UserBufferOffset = 36;
constexpr std::size_t kType3SessionKeyBufferOffset = 52;
constexpr std::size_t kType3FlagsOffset = 60;
// The fixed part of a Type 3 message; the user name follows it, then the two responses.
constexpr std::size_t kType3PayloadOffset = 64;

// The plaintext the LM hash enciphers under each half of the password.
constexpr std::uint8_t kLmMagic[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};
constexpr std::size_t kLmPasswordSize = 14;

// Keeps only the low 16 bits, which is enough for the lengths written here because
// kNtlmMessageLimit caps the message at 1024 bytes.
void PutUint16(std::uint8_t* out, std::size_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutUint32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A security buffer: length, maximum length (the same) and offset.
void PutSecurityBuffer(std::uint8_t* out, std::size_t length, std::size_t offset) {
    PutUint16(out, length);
    PutUint16(out + 2, length);
    PutUint32(out + 4, static_cast<std::uint32_t>(offset));
}

// The code point of the UTF-8 sequence at text[i], advancing i; 0 consumed bytes never
// happen. A byte that does not start a valid, shortest-form sequence stands for itself.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // The caller keeps i below text.size(), since the lead byte is read unchecked. For C3 A9 the
    // lead leaves 3, and (3 << 6) | 0x29 gives 0xE9.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    // Taken for ASCII, for stray continuation bytes and for a sequence cut off by the end of the
    // text. One byte is consumed, so the bytes after it are examined afresh.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return lead;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below the minimum of 0x800, and ED A0 80 to 0xD800, a surrogate that
    // must not be emitted as a lone unit.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return lead;
    }
    i += length;
    return value;
}

std::vector<std::uint8_t> ToUtf16Le(std::string_view text) {
    std::vector<std::uint8_t> out;
    // Two bytes of output per byte of input is the upper bound: one to three input bytes give one
    // unit, four give two units.
    out.reserve(text.size() * 2);
    auto put = [&out](char32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t point = NextCodePoint(text, i);
        if (point >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction, which splits into 0xD83D and 0xDE00,
            // stored as 3D D8 00 DE.
            put(0xD800 + ((point - 0x10000) >> 10));
            put(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            put(point);
        }
    }
    return out;
}

// One DES block under the 56-bit key at key7.
void DesWithKey7(const std::uint8_t key7[7], const std::uint8_t in[8], std::uint8_t out[8]) {
    std::uint8_t key[8];
    ExpandDesKey(key7, key);
    const DesKeySchedule schedule = DesSetKey(key, kDesEncrypt);
    DesEncryptBytes(schedule, in, out);
}

}  // namespace

void ExpandDesKey(const std::uint8_t in[7], std::uint8_t out[8]) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 7; ++i) {
        bits = (bits << 8) | in[i];
    }
    // The shift runs from 49 down to 0 in steps of 7. Input FF 00 00 00 00 00 00 gives FE 80 00 00
    // 00 00 00 00: the eighth set bit moves into the second byte.
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(((bits >> (49 - 7 * i)) & 0x7F) << 1);
    }
}

bool ComputeLMHash(NtlmHash& out, std::string_view password) {
    if (password.size() > kLmPasswordSize) {
        return false;
    }
    // The zero fill pads short passwords, so "abc" becomes "ABC" and eleven zero bytes. Bytes 0 to
    // 6 key the first half of the hash and bytes 7 to 13 the second.
    std::uint8_t padded[kLmPasswordSize] = {};
    for (std::size_t i = 0; i < password.size(); ++i) {
        const auto c = static_cast<unsigned char>(password[i]);
        // The explicit range keeps the result independent of the locale; bytes outside a to z pass
        // unchanged.
        padded[i] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    DesWithKey7(padded, kLmMagic, out.data());
    DesWithKey7(padded + 7, kLmMagic, out.data() + 8);
    return true;
}

bool ComputeNTHash(NtlmHash& out, std::string_view password) {
    try {
        const std::vector<std::uint8_t> unicode = ToUtf16Le(password);
        ComputeMD4Digest(std::span<std::uint8_t, kDigestSize>(out.data(), kDigestSize),
                         unicode.data(), unicode.size());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ComputeNTLMResponse(NtlmResponse& out, std::string_view password,
                         const NtlmChallenge& challenge, int kind) {
    NtlmHash hash{};
    const bool hashed = kind == kNtlmLmResponse   ? ComputeLMHash(hash, password)
                        : kind == kNtlmNtResponse ? ComputeNTHash(hash, password)
                                                  : false;
    if (!hashed) {
        return false;
    }
    // Three DES keys out of the hash and five zero bytes.
    std::uint8_t keys[21] = {};
    // The 21 bytes make keys at 0, 7 and 14. The last one holds hash bytes 14 and 15 followed by
    // the five zeros.
    std::memcpy(keys, hash.data(), hash.size());
    for (int i = 0; i < 3; ++i) {
        DesWithKey7(keys + 7 * i, challenge.data(), out.data() + 8 * i);
    }
    return true;
}

std::array<std::uint8_t, kNtlmType1Size> BuildNtlmType1Message() {
    std::array<std::uint8_t, kNtlmType1Size> message{};
    std::memcpy(message.data(), kSignature, sizeof(kSignature));
    PutUint32(message.data() + kTypeOffset, kType1);
    PutUint32(message.data() + kType1FlagsOffset, kType1Flags);
    // The domain and workstation buffers stay zero.
    return message;
}

bool ParseNtlmType2Message(std::span<const std::uint8_t> message, NtlmChallenge& challenge) {
    if (message.size() < kNtlmType2MinimumSize || message.size() > kNtlmMessageLimit) {
        return false;
    }
    // Reads bytes 24 to 31, which is why the size check above must come first.
    std::copy_n(message.begin() + kType2ChallengeOffset, challenge.size(), challenge.begin());
    return true;
}

bool BuildNtlmType3Message(std::string_view user, std::string_view password,
                           const NtlmChallenge& challenge, std::vector<std::uint8_t>& message) {
    const std::vector<std::uint8_t> userName = ToUtf16Le(user);
    // For the user "anna" the name takes 8 bytes, so the LM response starts at 72, the NT response
    // at 96, and the message is 120 bytes long.
    const std::size_t lmOffset = kType3PayloadOffset + userName.size();
    const std::size_t ntOffset = lmOffset + kNtlmResponseSize;
    const std::size_t size = ntOffset + kNtlmResponseSize;
    if (size > kNtlmMessageLimit) {
        return false;
    }

    // The NT response is computed first because it is also the fallback for the LM field below.
    NtlmResponse nt{};
    if (!ComputeNTLMResponse(nt, password, challenge, kNtlmNtResponse)) {
        return false;
    }
    NtlmResponse lm{};
    if (!ComputeNTLMResponse(lm, password, challenge, kNtlmLmResponse)) {
        // No LM hash for a long password: the LM field repeats the NT response.
        lm = nt;
    }

    std::vector<std::uint8_t> out(size, 0);
    std::memcpy(out.data(), kSignature, sizeof(kSignature));
    PutUint32(out.data() + kTypeOffset, kType3);
    PutSecurityBuffer(out.data() + kType3LmBufferOffset, kNtlmResponseSize, lmOffset);
    PutSecurityBuffer(out.data() + kType3NtBufferOffset, kNtlmResponseSize, ntOffset);
    // Domain (28) and workstation (44) buffers stay zero.
    PutSecurityBuffer(out.data() + kType3UserBufferOffset, userName.size(), kType3PayloadOffset);
    // An empty buffer still gets an offset, here the end of the message.
    PutSecurityBuffer(out.data() + kType3SessionKeyBufferOffset, 0, size);
    PutUint32(out.data() + kType3FlagsOffset, kType3Flags);
    std::copy(userName.begin(), userName.end(), out.begin() + kType3PayloadOffset);
    std::copy(lm.begin(), lm.end(), out.begin() + static_cast<std::ptrdiff_t>(lmOffset));
    std::copy(nt.begin(), nt.end(), out.begin() + static_cast<std::ptrdiff_t>(ntOffset));
    // The caller's vector is replaced only now, after every check that can return false.
    message = std::move(out);
    return true;
}

}  // namespace qst
