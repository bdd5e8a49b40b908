#pragma once

// Blowfish, the 64-bit block cipher of Schneier's paper "Description of a New
// Variable-Length Key, 64-Bit Block Cipher (Blowfish)" (1993): 16 rounds, the standard
// key schedule, initial tables from the hexadecimal digits of pi.
//
// Buffers are enciphered block by block in electronic-codebook mode, without chaining;
// a last partial block is completed with zero bytes. Each 8-byte block is read as two
// 32-bit words in LITTLE-endian order (left half from bytes 0-3, right half from bytes
// 4-7) and written back the same way. The server uses the same order, so the bytes differ
// from the published test vectors, which read the words big-endian.

#include <cstddef>
#include <cstdint>

namespace qst {

class CBlowfish {
public:
    static constexpr int kRounds = 16;
    static constexpr std::size_t kBlockSize = 8;
    // The key schedule mixes at most this many key bytes into the P-array.
    static constexpr std::size_t kMaxKeyLength = 4 * (kRounds + 2);

    // Starts from the initial tables alone; call SetKey before use.
    CBlowfish();

    // Keys the cipher from scratch with a key of at least one byte, taken cyclically, four
    // bytes at a time, most significant byte first. Bytes past kMaxKeyLength are never
    // reached.
    void SetKey(const std::uint8_t* key, std::size_t length);

    void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;

    // Length rounded up to a whole number of blocks.
    static constexpr std::size_t GetPaddedLength(std::size_t length) {
        return (length + kBlockSize - 1) / kBlockSize * kBlockSize;
    }

    // Enciphers `length` bytes into `output`, which has room for GetPaddedLength(length)
    // bytes, and returns that padded length. `input` may equal `output`; the buffer then
    // needs room for the padded length too. The padding is enciphered as zero bytes,
    // whatever the buffer held there.
    std::size_t Encrypt(const std::uint8_t* input, std::uint8_t* output, std::size_t length) const;

    // Deciphers the GetPaddedLength(length) bytes that Encrypt produced for `length`
    // bytes; `input` may equal `output`.
    void Decrypt(const std::uint8_t* input, std::uint8_t* output, std::size_t length) const;

private:
    static const std::uint32_t kInitialP[kRounds + 2];
    static const std::uint32_t kInitialS[4][256];

    // Two independent blocks at once, for the buffer routines.
    void EncryptTwoBlocks(std::uint32_t words[4]) const;
    void DecryptTwoBlocks(std::uint32_t words[4]) const;

    std::uint32_t Round(std::uint32_t value) const {
        return ((m_s[0][value >> 24] + m_s[1][(value >> 16) & 0xff]) ^
                m_s[2][(value >> 8) & 0xff]) +
               m_s[3][value & 0xff];
    }

    std::uint32_t m_p[kRounds + 2];
    std::uint32_t m_s[4][256];
};

}  // namespace qst
