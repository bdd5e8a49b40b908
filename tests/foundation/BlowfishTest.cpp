/*
 * Checks the Blowfish cipher against published vectors and OpenSSL, then its handling of buffers
 * and keys. Two views of a block are tested: EncryptBlock and DecryptBlock work on a pair of
 * 32-bit words, while Encrypt and Decrypt work on byte buffers read as little-endian words. The
 * reference data is big-endian, so the block tests read it with BigEndianWord and the buffer tests
 * pass it through SwapWords on the way in and out. Later tests need no outside reference for the
 * most part and compare the cipher with itself, for zero padding, work in place, repeated keys and
 * a second SetKey.
 */
#include "client/foundation/Blowfish.h"

#include <gtest/gtest.h>

// The low-level Blowfish calls are deprecated in OpenSSL 3 but remain the plainest
// reference for single blocks.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Bytes.h"

namespace qst {
namespace {

using test::Bytes;
using test::FromHex;
using test::RandomBytes;

// Widens the first three bytes to 32 unsigned bits before the shift; a plain byte would become a
// signed int, and 0x80 or more shifted by 24 would reach its sign bit. The bytes 01 23 45 67 give
// 0x01234567. Four bytes must be readable.
std::uint32_t BigEndianWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Published vectors and OpenSSL read each 32-bit word big-endian; this cipher reads it
// little-endian. Reversing every group of four bytes maps one to the other.
Bytes SwapWords(Bytes bytes) {
    // Turns 01 23 45 67 89 AB CD EF into 67 45 23 01 EF CD AB 89. Doing it twice restores the
    // input, so one function serves both directions. A tail of fewer than four bytes would stay as
    // it is.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
    return bytes;
}

// Returns the keyed cipher by value, so a test can hold it as const or call Encrypt directly on
// the result.
CBlowfish Keyed(const Bytes& key) {
    CBlowfish cipher;
    cipher.SetKey(key.data(), key.size());
    return cipher;
}

// The length of `plain` must be a multiple of 8: BF_ecb_encrypt reads and writes exactly one
// 8-byte block at each call, so a shorter tail would run past both buffers. Blocks are independent
// of each other, with no chaining.
Bytes OpenSslEncrypt(const Bytes& key, const Bytes& plain) {
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
    Bytes cipher(plain.size());
    for (std::size_t at = 0; at < plain.size(); at += 8) {
        BF_ecb_encrypt(plain.data() + at, cipher.data() + at, &schedule, BF_ENCRYPT);
    }
    return cipher;
}

// The members are hex text for FromHex, and their words stand in big-endian order. The data needs
// SwapWords before it goes to the buffer calls; the key is a plain run of bytes and is never
// swapped.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published ECB test set (key, plaintext, ciphertext), big-endian words.
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(BlowfishTest, BlockFunctionMatchesPublishedVectors) {
    for (const Vector& vector : kEcbVectors) {
        const CBlowfish cipher = Keyed(FromHex(vector.key));
        const Bytes plain = FromHex(vector.plain);
        const Bytes expected = FromHex(vector.cipher);
        // The block call takes the words as numbers, so byte order matters just in this reading:
        // plaintext 0123456789ABCDEF gives left 0x01234567 and right 0x89ABCDEF.
        std::uint32_t left = BigEndianWord(plain.data());
        std::uint32_t right = BigEndianWord(plain.data() + 4);
        cipher.EncryptBlock(left, right);
        EXPECT_EQ(left, BigEndianWord(expected.data())) << vector.key << " " << vector.plain;
        EXPECT_EQ(right, BigEndianWord(expected.data() + 4)) << vector.key << " " << vector.plain;
        // EncryptBlock replaced both words with ciphertext, so this starts from its result and
        // must bring back the plaintext words.
        cipher.DecryptBlock(left, right);
        EXPECT_EQ(left, BigEndianWord(plain.data()));
        EXPECT_EQ(right, BigEndianWord(plain.data() + 4));
    }
}

TEST(BlowfishTest, BuffersUseLittleEndianWords) {
    for (const Vector& vector : kEcbVectors) {
        const CBlowfish cipher = Keyed(FromHex(vector.key));
        // The same vectors as above in buffer form; the input and the expected output are both
        // swapped, the key is not.
        const Bytes plain = SwapWords(FromHex(vector.plain));
        Bytes output(8);
        EXPECT_EQ(cipher.Encrypt(plain.data(), output.data(), plain.size()), 8u);
        EXPECT_EQ(output, SwapWords(FromHex(vector.cipher))) << vector.key << " " << vector.plain;
        Bytes back(8);
        cipher.Decrypt(output.data(), back.data(), output.size());
        EXPECT_EQ(back, plain);
    }
}

TEST(BlowfishTest, KeysOfEveryLengthMatchPublishedVectors) {
    // The published set-key series: the first n bytes of one key, n = 1 to 24.
    const Bytes key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const Bytes plain = FromHex("FEDCBA9876543210");
    // Entry n - 1 belongs to the key made of the first n bytes, so the 24 entries must keep pace
    // with the 24 bytes of `key`. The first one is for the single byte F0.
    const char* expected[] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
        "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
        "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
        "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
        "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    for (std::size_t length = 1; length <= key.size(); ++length) {
        CBlowfish cipher;
        // Passes a prefix by giving a shorter length with the same pointer; bytes after it must
        // have no influence.
        cipher.SetKey(key.data(), length);
        const Bytes input = SwapWords(plain);
        Bytes output(8);
        cipher.Encrypt(input.data(), output.data(), input.size());
        EXPECT_EQ(output, SwapWords(FromHex(expected[length - 1]))) << length;
    }
}

TEST(BlowfishTest, AgreesWithOpenSslOnRandomKeysAndBuffers) {
    std::mt19937 random(7001);
    for (int trial = 0; trial < 200; ++trial) {
        // The remainder plus 1 gives lengths from 1 to kMaxKeyLength, so an empty key never
        // occurs. The plaintext below has 0 to 39 blocks, so an empty buffer can.
        const Bytes key = RandomBytes(random, 1 + random() % CBlowfish::kMaxKeyLength);
        // Odd and even block counts: the buffer routines pair blocks up.
        const Bytes plain = RandomBytes(random, 8 * (random() % 40));
        const CBlowfish cipher = Keyed(key);
        Bytes output(plain.size());
        ASSERT_EQ(cipher.Encrypt(plain.data(), output.data(), plain.size()), plain.size());
        // OpenSSL gets the swapped plaintext, and its ciphertext is swapped back before the
        // comparison with little-endian output.
        ASSERT_EQ(output, SwapWords(OpenSslEncrypt(key, SwapWords(plain))))
            << "key length " << key.size() << ", " << plain.size() << " bytes";
        Bytes back(output.size());
        cipher.Decrypt(output.data(), back.data(), output.size());
        ASSERT_EQ(back, plain);
    }
}

TEST(BlowfishTest, PadsLastBlockWithZeros) {
    std::mt19937 random(42);
    const CBlowfish cipher = Keyed(RandomBytes(random, 16));
    // None of these is a multiple of 8. Whole blocks get no padding, so a length such as 8 would
    // fail the strict `padded > length` below; 9 gives 16.
    for (const std::size_t length : {1u, 3u, 7u, 9u, 13u, 15u, 17u, 31u, 33u}) {
        const std::size_t padded = CBlowfish::GetPaddedLength(length);
        ASSERT_EQ(padded % 8, 0u);
        ASSERT_TRUE(padded > length && padded < length + 8);
        const Bytes plain = RandomBytes(random, length);
        Bytes zeroPadded = plain;
        zeroPadded.resize(padded, 0);
        Bytes expected(padded);
        // The reference is padded by hand and encrypted as whole blocks, so it does not lean on
        // the padding under test.
        ASSERT_EQ(cipher.Encrypt(zeroPadded.data(), expected.data(), padded), padded);

        // Out of place: bytes past the padded length stay untouched.
        Bytes output(padded + 8, 0xAB);
        // The return value is the number of bytes written, not the number read: 9 in, 16 out. The
        // output must have room for the padded length.
        EXPECT_EQ(cipher.Encrypt(plain.data(), output.data(), length), padded) << length;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.begin())) << length;
        EXPECT_TRUE(std::all_of(output.begin() + static_cast<std::ptrdiff_t>(padded), output.end(),
                                [](std::uint8_t byte) { return byte == 0xAB; }));

        // In place, with stale bytes where the padding goes.
        Bytes buffer = plain;
        buffer.resize(padded, 0xCD);
        // The cipher is told the unpadded length, so it must put zeros over the 0xCD bytes before
        // it encrypts the last block; otherwise the result would depend on what the buffer held.
        EXPECT_EQ(cipher.Encrypt(buffer.data(), buffer.data(), length), padded) << length;
        EXPECT_EQ(buffer, expected) << length;
    }
}

TEST(BlowfishTest, EmptyInputWritesNothing) {
    const CBlowfish cipher = Keyed(FromHex("0123456789ABCDEF"));
    const std::uint8_t input[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t output[8];
    // A fill that the input does not contain, so a single block written in spite of length 0 would
    // show in either call.
    std::memset(output, 0xEE, sizeof(output));
    EXPECT_EQ(cipher.Encrypt(input, output, 0), 0u);
    cipher.Decrypt(input, output, 0);
    EXPECT_TRUE(std::all_of(std::begin(output), std::end(output),
                            [](std::uint8_t byte) { return byte == 0xEE; }));
}

TEST(BlowfishTest, DecryptRestoresInputAndZeroPadding) {
    std::mt19937 random(99);
    const CBlowfish cipher = Keyed(RandomBytes(random, 16));
    // Lengths 1 to 50 meet every remainder modulo 8, whole blocks included.
    for (std::size_t length = 1; length <= 50; ++length) {
        const Bytes plain = RandomBytes(random, length);
        const std::size_t padded = CBlowfish::GetPaddedLength(length);
        Bytes expected = plain;
        expected.resize(padded, 0);

        Bytes encrypted(padded);
        cipher.Encrypt(plain.data(), encrypted.data(), length);
        Bytes decrypted(padded);
        // Decrypt also takes the unpadded length and rounds it up: for 9 it must process 16 bytes
        // and yield the 9 original ones and seven zeros. Half a block could not be decrypted.
        cipher.Decrypt(encrypted.data(), decrypted.data(), length);
        EXPECT_EQ(decrypted, expected) << length;

        Bytes buffer = plain;
        // Room for the padding has to be there before the call in place, which writes up to the
        // padded length.
        buffer.resize(padded);
        cipher.Encrypt(buffer.data(), buffer.data(), length);
        EXPECT_EQ(buffer, encrypted);
        cipher.Decrypt(buffer.data(), buffer.data(), length);
        EXPECT_EQ(buffer, expected) << length;
    }
}

TEST(BlowfishTest, KeyIsUsedCyclically) {
    std::mt19937 random(5);
    const Bytes plain = RandomBytes(random, 64);
    for (const std::size_t length : {1u, 4u, 5u, 16u, 24u, 36u}) {
        const Bytes key = RandomBytes(random, length);
        Bytes once(plain.size());
        Keyed(key).Encrypt(plain.data(), once.data(), plain.size());
        Bytes repeated = key;
        // Appends whole copies while one more still fits. A 5-byte key gives the same endless
        // sequence of bytes as its 10-byte or 15-byte repetition, so the ciphertext must not
        // change.
        while (repeated.size() + length <= CBlowfish::kMaxKeyLength) {
            repeated.insert(repeated.end(), key.begin(), key.end());
            Bytes output(plain.size());
            Keyed(repeated).Encrypt(plain.data(), output.data(), plain.size());
            EXPECT_EQ(output, once) << length << " bytes repeated to " << repeated.size();
        }
    }
}

TEST(BlowfishTest, KeyBytesPastTheLimitAreIgnored) {
    std::mt19937 random(12);
    const Bytes plain = RandomBytes(random, 32);
    const Bytes key = RandomBytes(random, 100);
    // Needs a key longer than kMaxKeyLength, or the range would run past its end; 100 bytes are
    // meant to exceed it.
    const Bytes used(key.begin(), key.begin() + CBlowfish::kMaxKeyLength);
    Bytes expected(plain.size());
    Bytes output(plain.size());
    Keyed(used).Encrypt(plain.data(), expected.data(), plain.size());
    Keyed(key).Encrypt(plain.data(), output.data(), plain.size());
    EXPECT_EQ(output, expected);
    // OpenSSL gets the full 100 bytes, as BF_set_key itself uses no more than the first 72.
    EXPECT_EQ(output, SwapWords(OpenSslEncrypt(key, SwapWords(plain))));
}

TEST(BlowfishTest, SetKeyStartsAfresh) {
    std::mt19937 random(11);
    const Bytes first = RandomBytes(random, 16);
    const Bytes second = RandomBytes(random, 16);
    const Bytes plain = RandomBytes(random, 32);
    CBlowfish rekeyed = Keyed(first);
    // The schedule must be built from its initial state again. If it went on from the subkeys of
    // the first key, the output would differ from that of a cipher which has seen just the second
    // one.
    rekeyed.SetKey(second.data(), second.size());
    Bytes expected(plain.size());
    Bytes output(plain.size());
    Keyed(second).Encrypt(plain.data(), expected.data(), plain.size());
    rekeyed.Encrypt(plain.data(), output.data(), plain.size());
    EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace qst
