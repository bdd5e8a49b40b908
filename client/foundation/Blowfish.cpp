// Blowfish after Schneier's paper "Description of a New Variable-Length Key, 64-Bit Block
// Cipher (Blowfish)" (1993). The initial tables are generated (BlowfishTables.cpp).
//
// Blocks are two LITTLE-endian 32-bit words, left half first, where the paper's test
// vectors read them big-endian: this is the byte order the server speaks.
//
// The buffer routines run two blocks side by side where they can: one block's rounds form
// a single chain of dependent table look-ups, and a second independent chain fills the
// time each look-up waits for memory.

#include "client/foundation/Blowfish.h"

#include <cassert>
#include <cstring>

namespace qst {

namespace {

// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more never lands in a
// signed int. Bytes 01 02 03 04 load as 0x04030201, whatever the host's byte order or the buffer's
// alignment.
std::uint32_t LoadLittleEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void StoreLittleEndian(std::uint32_t value, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace

// Each object needs its own copy of the tables, because SetKey overwrites them in place.
CBlowfish::CBlowfish() {
    std::memcpy(m_p, kInitialP, sizeof(m_p));
    std::memcpy(m_s, kInitialS, sizeof(m_s));
}

void CBlowfish::SetKey(const std::uint8_t* key, std::size_t length) {
    assert(key != nullptr && length >= 1);
    // Going back to the initial tables keeps an earlier key from influencing the new one.
    std::memcpy(m_p, kInitialP, sizeof(m_p));
    std::memcpy(m_s, kInitialS, sizeof(m_s));

    // An empty key, a caller's error, leaves the P-array unmixed instead of reading past it.
    if (length > 0) {
        std::size_t next = 0;
        for (std::uint32_t& word : m_p) {
            std::uint32_t keyWord = 0;
            for (int i = 0; i < 4; ++i) {
                // The key is read most significant byte first, unlike the data blocks. A key of
                // the three bytes 01 02 03 gives the words 0x01020301, 0x02030102 and so on,
                // wrapping in the middle of a word.
                keyWord = keyWord << 8 | key[next];
                next = next + 1 == length ? 0 : next + 1;
            }
            word ^= keyWord;
        }
    }

    // These two words are never reset: each encryption takes the previous result as its input and
    // already uses the entries replaced so far. The 9 steps for the P-array and 512 for the
    // S-boxes therefore have to run in this order, one block at a time.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (int i = 0; i < kRounds + 2; i += 2) {
        EncryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

// Each pass does two rounds with the halves changing roles, which saves the swap after every
// round. The passes use m_p[1] to m_p[16]; m_p[0] and m_p[17] are applied before and after them.
void CBlowfish::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left ^ m_p[0];
    std::uint32_t r = right;
    for (int i = 1; i < kRounds + 1; i += 2) {
        r ^= Round(l) ^ m_p[i];
        l ^= Round(r) ^ m_p[i + 1];
    }
    // The halves are stored crossed over, since the last round is not followed by a swap.
    // DecryptBlock relies on this.
    left = r ^ m_p[kRounds + 1];
    right = l;
}

// Runs the same rounds with the P-array from 17 down to 0. Round itself needs no inverse: XORing
// the same round value in a second time cancels it.
void CBlowfish::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left ^ m_p[kRounds + 1];
    std::uint32_t r = right;
    for (int i = kRounds; i > 0; i -= 2) {
        r ^= Round(l) ^ m_p[i];
        l ^= Round(r) ^ m_p[i - 1];
    }
    left = r ^ m_p[0];
    right = l;
}

// Has to give exactly what EncryptBlock gives for words 0-1 and for words 2-3, because Encrypt
// uses both routines within one buffer. A change to the rounds belongs in both.
void CBlowfish::EncryptTwoBlocks(std::uint32_t words[4]) const {
    std::uint32_t l0 = words[0] ^ m_p[0];
    std::uint32_t r0 = words[1];
    std::uint32_t l1 = words[2] ^ m_p[0];
    std::uint32_t r1 = words[3];
    for (int i = 1; i < kRounds + 1; i += 2) {
        r0 ^= Round(l0) ^ m_p[i];
        r1 ^= Round(l1) ^ m_p[i];
        l0 ^= Round(r0) ^ m_p[i + 1];
        l1 ^= Round(r1) ^ m_p[i + 1];
    }
    words[0] = r0 ^ m_p[kRounds + 1];
    words[1] = l0;
    words[2] = r1 ^ m_p[kRounds + 1];
    words[3] = l1;
}

// The counterpart of DecryptBlock for two blocks, bound to it in the same way.
void CBlowfish::DecryptTwoBlocks(std::uint32_t words[4]) const {
    std::uint32_t l0 = words[0] ^ m_p[kRounds + 1];
    std::uint32_t r0 = words[1];
    std::uint32_t l1 = words[2] ^ m_p[kRounds + 1];
    std::uint32_t r1 = words[3];
    for (int i = kRounds; i > 0; i -= 2) {
        r0 ^= Round(l0) ^ m_p[i];
        r1 ^= Round(l1) ^ m_p[i];
        l0 ^= Round(r0) ^ m_p[i - 1];
        l1 ^= Round(r1) ^ m_p[i - 1];
    }
    words[0] = r0 ^ m_p[0];
    words[1] = l0;
    words[2] = r1 ^ m_p[0];
    words[3] = l1;
}

// For 29 bytes, one pair covers bytes 0-15, a single block 16-23, and the last 5 bytes are padded
// to a block, so 32 is returned. A length of 0 writes nothing, and a multiple of 8 gets no extra
// block.
std::size_t CBlowfish::Encrypt(const std::uint8_t* input, std::uint8_t* output,
                               std::size_t length) const {
    const std::size_t whole = length - length % kBlockSize;
    std::size_t at = 0;
    for (; at + 2 * kBlockSize <= whole; at += 2 * kBlockSize) {
        std::uint32_t words[4];
        for (int i = 0; i < 4; ++i) {
            // All four words are loaded before any is stored, which lets input and output be the
            // same buffer.
            words[i] = LoadLittleEndian(input + at + 4 * i);
        }
        EncryptTwoBlocks(words);
        for (int i = 0; i < 4; ++i) {
            StoreLittleEndian(words[i], output + at + 4 * i);
        }
    }
    for (; at < whole; at += kBlockSize) {
        std::uint32_t left = LoadLittleEndian(input + at);
        std::uint32_t right = LoadLittleEndian(input + at + 4);
        EncryptBlock(left, right);
        StoreLittleEndian(left, output + at);
        StoreLittleEndian(right, output + at + 4);
    }
    // The copy into a zeroed block avoids reading input past its length.
    if (whole < length) {
        std::uint8_t block[kBlockSize] = {};
        std::memcpy(block, input + whole, length - whole);
        std::uint32_t left = LoadLittleEndian(block);
        std::uint32_t right = LoadLittleEndian(block + 4);
        EncryptBlock(left, right);
        StoreLittleEndian(left, output + whole);
        StoreLittleEndian(right, output + whole + 4);
    }
    return GetPaddedLength(length);
}

// The length is the original one, which the ciphertext does not record. For 5 bytes, 8 are read
// and 8 written, so output needs room for the padded length and ends with the zero padding.
void CBlowfish::Decrypt(const std::uint8_t* input, std::uint8_t* output, std::size_t length) const {
    const std::size_t padded = GetPaddedLength(length);
    std::size_t at = 0;
    for (; at + 2 * kBlockSize <= padded; at += 2 * kBlockSize) {
        std::uint32_t words[4];
        for (int i = 0; i < 4; ++i) {
            words[i] = LoadLittleEndian(input + at + 4 * i);
        }
        DecryptTwoBlocks(words);
        for (int i = 0; i < 4; ++i) {
            StoreLittleEndian(words[i], output + at + 4 * i);
        }
    }
    for (; at < padded; at += kBlockSize) {
        std::uint32_t left = LoadLittleEndian(input + at);
        std::uint32_t right = LoadLittleEndian(input + at + 4);
        DecryptBlock(left, right);
        StoreLittleEndian(left, output + at);
        StoreLittleEndian(right, output + at + 4);
    }
}

}  // namespace qst
