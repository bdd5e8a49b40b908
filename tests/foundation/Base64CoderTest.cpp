/*
 * Checks the Base64 coder in both directions against the RFC 4648 vectors, against OpenSSL and
 * against lists of accepted and rejected spellings. One coder object holds two forms of the same
 * data: encoding keeps the plain bytes beside the text, and decoding keeps the text, stripped of
 * white space, beside the bytes. The tests therefore read both forms after a single call. The
 * rejection cases decode valid text first, so that leftovers from it would show.
 */
#include "client/foundation/Base64Coder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qst {
namespace {

// Copies by iterator range, so zero bytes survive. The two calls must yield iterators of one
// container, which needs GetBinary to return a reference and not a copy.
std::string BinaryText(const CBase64Coder& coder) {
    return std::string(coder.GetBinary().begin(), coder.GetBinary().end());
}

// RFC 4648, section 10.
const std::pair<std::string, std::string> kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64CoderTest, EncodesRfcVectors) {
    for (const auto& [plain, encoded] : kRfcVectors) {
        CBase64Coder coder;
        coder.EncodeString(plain);
        EXPECT_EQ(coder.GetText(), encoded) << plain;
        EXPECT_EQ(BinaryText(coder), plain);
    }
}

TEST(Base64CoderTest, DecodesRfcVectors) {
    for (const auto& [plain, encoded] : kRfcVectors) {
        CBase64Coder coder;
        ASSERT_TRUE(coder.DecodeString(encoded)) << encoded;
        EXPECT_EQ(BinaryText(coder), plain);
        // No vector is 99 bytes long, so a call that left the length unset would fail, for the
        // empty text too.
        std::size_t length = 99;
        const std::uint8_t* bytes = coder.GetBinaryWithLength(length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), plain);
    }
}

TEST(Base64CoderTest, SkipsWhiteSpaceAnywhere) {
    const std::string whiteSpace = "\a\b\t\n\v\f\r ";
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"}, {" \tZm9vYmFy\n", "foobar"},       {"Z m 9 v Y g = =", "foob"},
        {"Zm9vYmE\n=\n", "fooba"},  {"Zm\a9\bv\vY\fm\rF y", "foobar"}, {" \n\t", ""},
    };
    for (const auto& [input, plain] : cases) {
        CBase64Coder coder;
        ASSERT_TRUE(coder.DecodeString(input)) << input;
        EXPECT_EQ(BinaryText(coder), plain) << input;
        // The kept text is stripped as well: "Zm9v\r\nYmFy" must be held as "Zm9vYmFy".
        EXPECT_EQ(coder.GetText().find_first_of(whiteSpace), std::string::npos) << input;
    }
    // Every white-space byte, between each pair of characters.
    for (const char space : whiteSpace) {
        // The byte goes before each of the eight characters, the first one and both "=" included,
        // which gives 16 bytes of input.
        std::string input;
        for (const char character : std::string("Zm9vYg==")) {
            input += space;
            input += character;
        }
        CBase64Coder coder;
        // Printed as a number because most of these bytes are invisible control characters.
        ASSERT_TRUE(coder.DecodeString(input)) << int{space};
        EXPECT_EQ(BinaryText(coder), "foob");
        EXPECT_EQ(coder.GetText(), "Zm9vYg==");
    }
}

// Two characters carry 12 bits, enough for one byte, and three carry 18, enough for two; the
// surplus bits are dropped. "Zg" has the values 25 and 32, giving 25 * 4 + 2 = 102, which is "f".
TEST(Base64CoderTest, DecodesUnpaddedLastGroup) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zg", "f"},          {"Zm8", "fo"},           {"Zm9vYg", "foob"},
        {"Zm9vYmE", "fooba"}, {"Zm9vY\nmE ", "fooba"},
    };
    for (const auto& [input, plain] : cases) {
        CBase64Coder coder;
        ASSERT_TRUE(coder.DecodeString(input)) << input;
        EXPECT_EQ(BinaryText(coder), plain) << input;
    }
}

TEST(Base64CoderTest, TakesCharactersWithBitSevenSet) {
    const auto setHighBit = [](std::string text) {
        for (char& character : text) {
            // "Z" turns from 0x5A into 0xDA and "=" from 0x3D into 0xBD, so padding must be
            // recognised with the bit set too.
            character = static_cast<char>(static_cast<unsigned char>(character) | 0x80);
        }
        return text;
    };
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (const std::string& input : {alphabet, std::string("Zm9vYg=="), std::string("Zm8=")}) {
        CBase64Coder reference;
        CBase64Coder high;
        ASSERT_TRUE(reference.DecodeString(input));
        ASSERT_TRUE(high.DecodeString(setHighBit(input))) << input;
        EXPECT_EQ(high.GetBinary(), reference.GetBinary()) << input;
    }
}

TEST(Base64CoderTest, RejectsMalformedInput) {
    // The case with a zero byte passes its length, since a string made from the bare literal would
    // end after "Zm". A single left-over character, as in "Zm9vY", has 6 bits and cannot make a
    // byte.
    const std::string cases[] = {
        "Zm9v!",   // outside the alphabet
        "Zm9v-_",  // the URL-safe alphabet is not this one
        std::string("Zm\0v", 4),
        "Zm9v\xa0",  // a space with bit 7 set is not white space
        "Zg==Zm9v",  // padding in the middle
        "Zg==\n=",   // characters after a padded group
        "Zm=v",      // data after padding in a group
        "=Zm9",      // padding in first place
        "Z===",      // padding in second place
        "Zg=",       // padded group cut short
        "Z",         // a single character left over
        "Zm9vY",
        "====",
    };
    for (const std::string& input : cases) {
        CBase64Coder coder;
        // Leaves six bytes in the coder, so the check for emptiness below proves that a rejected
        // input clears the earlier result.
        ASSERT_TRUE(coder.DecodeString("Zm9vYmFy"));
        EXPECT_FALSE(coder.DecodeString(input)) << input;
        EXPECT_TRUE(coder.GetBinary().empty()) << input;
    }
}

TEST(Base64CoderTest, AgreesWithOpenSsl) {
    std::mt19937 random(20240613);
    for (std::size_t length = 0; length < 300; ++length) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        CBase64Coder coder;
        coder.Encode(bytes.data(), bytes.size());
        EXPECT_EQ(coder.GetBinary(), bytes);

        // Four characters for each started group of three, and one more for the zero byte that
        // EVP_EncodeBlock appends: length 4 needs 6 / 3 * 4 + 1 = 9.
        std::vector<unsigned char> expected((length + 2) / 3 * 4 + 1);
        const int expectedLength =
            EVP_EncodeBlock(expected.data(), bytes.data(), static_cast<int>(length));
        ASSERT_EQ(coder.GetText(), std::string(reinterpret_cast<const char*>(expected.data()),
                                               static_cast<std::size_t>(expectedLength)));

        // OpenSSL decodes whole groups and leaves the padding as zero bytes.
        std::vector<unsigned char> openSslDecoded(length + 3);
        ASSERT_EQ(EVP_DecodeBlock(openSslDecoded.data(), expected.data(), expectedLength),
                  static_cast<int>((length + 2) / 3 * 3));
        CBase64Coder decoder;
        ASSERT_TRUE(decoder.DecodeString(coder.GetText()));
        EXPECT_EQ(decoder.GetBinary(), bytes);
        // Compares the first `length` bytes alone: for length 4 OpenSSL reports 6 bytes, the last
        // two standing for padding.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), openSslDecoded.begin()));
    }
}

}  // namespace
}  // namespace qst
