/*
 * Checks NTLMv1 authentication from the password hashes up to the finished messages. A password
 * becomes an LM and an NT hash, each hash together with the server's challenge gives a 24-byte
 * response, and the type 3 message carries both responses next to the user name. Small helpers
 * turn results into hex text, so the tests can compare them with known values. The last test runs
 * the whole chain on several threads at once.
 */
#include "client/net/Ntlm.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/Bytes.h"

namespace qst {
namespace {

using test::FromHex;
using test::ToHex;

// The NTLMv1 example of MS-NLMP (section 4.2.2): user "User", password "Password", server
// challenge 0123456789abcdef. Each value was checked against an independent DES and MD4.
constexpr const char* kUser = "User";
constexpr const char* kPassword = "Password";
constexpr const char* kLmHash = "e52cac67419a9a224a3b108f3fa6cb6d";
constexpr const char* kNtHash = "a4f49c406510bdcab6824ee7c30fd852";
constexpr const char* kLmResponse = "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13";
constexpr const char* kNtResponse = "67c43011f30298a2ad35ece64f16331c44bdbed927841f94";

// The fixed server challenge behind each response in these tests; the expected response values
// hold for this one alone.
NtlmChallenge Challenge() {
    return {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
}

// Gives the hash as hex, or the word "refused" when the function returns false, so a table can
// expect a refusal just like a value. NtHash and Response below do the same.
std::string LmHash(const std::string& password) {
    NtlmHash hash{};
    return ComputeLMHash(hash, password) ? ToHex(hash) : "refused";
}

std::string NtHash(const std::string& password) {
    NtlmHash hash{};
    return ComputeNTHash(hash, password) ? ToHex(hash) : "refused";
}

std::string Response(const std::string& password, int kind) {
    NtlmResponse response{};
    return ComputeNTLMResponse(response, password, Challenge(), kind) ? ToHex(response) : "refused";
}

// Builds the message for the fixed challenge; the user name is printed if building fails.
std::vector<std::uint8_t> Type3(const std::string& user, const std::string& password) {
    std::vector<std::uint8_t> message;
    EXPECT_TRUE(BuildNtlmType3Message(user, password, Challenge(), message)) << user;
    return message;
}

TEST(Ntlm, PublishedVersion1Values) {
    EXPECT_EQ(LmHash(kPassword), kLmHash);
    EXPECT_EQ(NtHash(kPassword), kNtHash);
    EXPECT_EQ(Response(kPassword, kNtlmLmResponse), kLmResponse);
    EXPECT_EQ(Response(kPassword, kNtlmNtResponse), kNtResponse);
    // 2 is neither of the two response kinds, and an unknown kind is refused rather than treated
    // as one of them.
    EXPECT_EQ(Response(kPassword, 2), "refused");
}

// Seven key bytes are cut into eight groups of 7 bits, each placed in the upper bits of its byte
// with the lowest bit zero. 01 02 starts 0000000 1000000, which gives 00 and 80; the final 07 ends
// up as 0e, shifted left by one.
TEST(Ntlm, ExpandDesKeySpreadsSevenBitsAByte) {
    const std::pair<const char*, const char*> cases[] = {
        {"00000000000000", "0000000000000000"},
        {"ffffffffffffff", "fefefefefefefefe"},
        {"01020304050607", "008080604028180e"},
        {"80000000000001", "8000000000000002"},
    };
    for (const auto& [in, expected] : cases) {
        std::uint8_t out[8];
        ExpandDesKey(FromHex(in).data(), out);
        EXPECT_EQ(ToHex(out), expected) << in;
    }
}

TEST(Ntlm, PasswordHashes) {
    struct Case {
        const char* name;
        std::string password;
        const char* lm;
        const char* nt;
    };
    // A null expectation means that this hash is not checked for the case. The LM hash works on
    // two halves of seven bytes, so the empty password gives the same eight bytes twice, and 14
    // bytes is the longest password it takes. The last password is a character above U+FFFF, which
    // one 16-bit unit cannot hold.
    const Case cases[] = {
        {"empty", "", "aad3b435b51404eeaad3b435b51404ee", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"fourteen bytes", "ABCDEFGHIJKLMN", "e0c510199cc66abd8c51ec214bebdea1", nullptr},
        {"fifteen bytes: no LM hash", "ABCDEFGHIJKLMNO", "refused", nullptr},
        // UTF-8 is decoded; a lone byte that is no UTF-8 stands for itself.
        {"e acute in UTF-8", "\xc3\xa9", nullptr, "e77286d072c7858e9110cc3a011d2ac8"},
        {"e acute as a lone byte", "\xe9", nullptr, "e77286d072c7858e9110cc3a011d2ac8"},
        {"outside the 16-bit plane", "\xf0\x9f\x98\x80", nullptr,
         "4b58a10cc20a4e7d808d218e1f80aabc"},
    };
    for (const Case& c : cases) {
        if (c.lm != nullptr) {
            EXPECT_EQ(LmHash(c.password), c.lm) << c.name;
        }
        if (c.nt != nullptr) {
            EXPECT_EQ(NtHash(c.password), c.nt) << c.name;
        }
    }
    // Only ASCII letters are upper-cased for the LM hash.
    EXPECT_EQ(LmHash("password"), kLmHash);
    // The two spellings differ in the case of a non-ASCII letter as well. Its bytes are hashed
    // unchanged, so the hashes must differ. Both are 9 bytes long, so neither is refused for its
    // length.
    EXPECT_NE(LmHash("p\xc3\xa4ssword"), LmHash("P\xc3\x84SSWORD"));
}

// The message takes no input: signature, type 1, flags and two empty fields make 32 fixed bytes.
TEST(Ntlm, NegotiateMessageIsAlwaysTheSame) {
    EXPECT_EQ(ToHex(BuildNtlmType1Message()),
              "4e544c4d535350000100000003b2000000000000000000000000000000000000");
}

TEST(Ntlm, ChallengeMessageNeedsRoomForItsChallenge) {
    std::vector<std::uint8_t> message(32, 0);
    for (std::size_t i = 0; i < 8; ++i) {
        // The challenge occupies bytes 24 to 31, so 32 bytes is the shortest message that holds
        // it.
        message[24 + i] = static_cast<std::uint8_t>(0xa0 + i);
    }
    NtlmChallenge challenge{};
    ASSERT_TRUE(ParseNtlmType2Message(message, challenge));
    EXPECT_EQ(ToHex(challenge), "a0a1a2a3a4a5a6a7");

    const NtlmChallenge before = challenge;
    EXPECT_FALSE(ParseNtlmType2Message(std::span(message).first(31), challenge));
    // One byte over the upper limit of 1024; the 31 bytes above are one short of the lower one.
    EXPECT_FALSE(ParseNtlmType2Message(std::vector<std::uint8_t>(1025, 0), challenge));
    EXPECT_EQ(challenge, before) << "a refused message leaves the challenge alone";
}

// Each field entry is a length, the same length again and an offset from the start of the message,
// little-endian: 1800 1800 48000000 means 24 bytes at 72. The data begins at 64 with the user
// name, followed by the LM and then the NT response.
TEST(Ntlm, AuthenticateMessageByteForByte) {
    EXPECT_EQ(ToHex(Type3(kUser, kPassword)),
              std::string("4e544c4d53535000"  // signature
                          "03000000"          // type 3
                          "1800180048000000"  // LM response: 24 bytes at 72
                          "1800180060000000"  // NT response: 24 bytes at 96
                          "0000000000000000"  // domain: empty
                          "0800080040000000"  // user: 8 bytes at 64
                          "0000000000000000"  // workstation: empty
                          "0000000078000000"  // session key: empty, at the end (120)
                          "01820000"          // flags
                          "5500730065007200"  // "User" in UTF-16LE
                          ) +
                  kLmResponse + kNtResponse);
}

TEST(Ntlm, AuthenticateMessageLayoutFollowsTheUserName) {
    // Five letters: 10 bytes of name move both responses by 10.
    const std::vector<std::uint8_t> five = Type3("abcde", kPassword);
    // 64 fixed bytes, 10 of name and two responses of 24 make 122. The responses start at 74 and
    // 98 and do not depend on the user name.
    ASSERT_EQ(five.size(), 122u);
    EXPECT_EQ(ToHex(std::span(five).subspan(74, 24)), kLmResponse);
    EXPECT_EQ(ToHex(std::span(five).subspan(98, 24)), kNtResponse);

    // A domain-qualified name goes whole into the user field; UTF-8 becomes UTF-16LE.
    const std::vector<std::uint8_t> qualified = Type3("CORP\\J\xc3\xb6rg", kPassword);
    // The name has nine characters, the two UTF-8 bytes of the accented letter becoming one unit
    // f600, so it takes 18 bytes from offset 64.
    EXPECT_EQ(ToHex(std::span(qualified).subspan(64, 18)), "43004f00520050005c004a00f60072006700");

    // No LM hash for 15 bytes or more: the LM field repeats the NT response.
    const std::vector<std::uint8_t> longPassword = Type3(kUser, "Fifteen-chars!!");
    EXPECT_EQ(ToHex(std::span(longPassword).subspan(72, 24)),
              "a1abe8da61dcf7abaffddfc4d512e2b6e0e8319f10670f1e");
    EXPECT_EQ(ToHex(std::span(longPassword).subspan(96, 24)),
              "a1abe8da61dcf7abaffddfc4d512e2b6e0e8319f10670f1e");
}

// 456 letters take 912 bytes, and with the 112 others they reach exactly 1024. One letter more
// makes 1026 and is refused, with nothing written to the output.
TEST(Ntlm, AuthenticateMessageStaysWithinItsLimit) {
    std::vector<std::uint8_t> message;
    // 112 bytes of fixed fields and responses, two bytes per letter.
    EXPECT_TRUE(BuildNtlmType3Message(std::string(456, 'u'), kPassword, Challenge(), message));
    EXPECT_EQ(message.size(), kNtlmMessageLimit);
    message.clear();
    EXPECT_FALSE(BuildNtlmType3Message(std::string(457, 'u'), kPassword, Challenge(), message));
    EXPECT_TRUE(message.empty());
}

TEST(Ntlm, ThreadsAuthenticatingAtOnceGetTheirOwnResults) {
    // Transfer connections authenticate on up to five threads at the same time; shared
    // cipher or digest state would mix their responses.
    const std::vector<std::string> passwords = {"Password", "alpha-1",         "",
                                                "Beta_two", "Fifteen-chars!!", "x"};
    // The expected messages are built on one thread before the others start. The passwords include
    // an empty one and one of 15 bytes, so the path without an LM hash runs alongside the usual
    // one.
    std::vector<std::vector<std::uint8_t>> expected;
    for (const std::string& password : passwords) {
        expected.push_back(Type3(kUser, password));
    }
    // One counter per thread. Each thread writes just its own element and the vector is not
    // resized, so no lock is needed; the counters are read after the joins.
    std::vector<int> mismatches(passwords.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < passwords.size(); ++t) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                std::vector<std::uint8_t> message;
                if (!BuildNtlmType3Message(kUser, passwords[t], Challenge(), message) ||
                    message != expected[t]) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < passwords.size(); ++t) {
        EXPECT_EQ(mismatches[t], 0) << "password " << t;
    }
}

}  // namespace
}  // namespace qst
