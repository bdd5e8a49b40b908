/*
 * Checks the DES block functions against published known answers and against OpenSSL. Test vectors
 * become 8-byte blocks through FromHex or FromWord, go through Cipher, which makes a key schedule
 * and runs one block with it, and are compared as whole blocks. The direction lies in the
 * schedule, so the same block call serves for encrypting and decrypting. The last test shares keys
 * and inputs between threads but gives each computation a schedule of its own.
 */
#include "client/foundation/Des.h"

#include <gtest/gtest.h>

// The low-level DES calls are deprecated in OpenSSL 3 but remain the plainest reference
// for single blocks.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qst {
namespace {

using Block = std::array<std::uint8_t, 8>;

// Reads two hex digits per byte, the first pair into byte 0. The text must have at least 16
// digits: on a shorter one substr or stoul throws, and digits after the sixteenth are not looked
// at.
Block FromHex(const std::string& hex) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return block;
}

// Lays the word out with its most significant byte first, whatever the byte order of the machine:
// byte 0 is shifted down by 56 and byte 7 by 0. The word 1 << 63 thus becomes 80 00 00 00 00 00 00
// 00, which matches the numbering of DES bits from the left.
Block FromWord(std::uint64_t word) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
    }
    return block;
}

// The mode goes into DesSetKey alone. DesEncryptBytes has no direction argument, so decrypting
// means passing it a schedule made with kDesDecrypt.
Block Cipher(const Block& key, const Block& input, int mode = kDesEncrypt) {
    const DesKeySchedule schedule = DesSetKey(key.data(), mode);
    Block output{};
    DesEncryptBytes(schedule, input.data(), output.data());
    return output;
}

Block OpenSslEncrypt(const Block& key, const Block& input) {
    DES_cblock keyBlock;
    std::copy(key.begin(), key.end(), keyBlock);
    DES_key_schedule schedule;
    // The unchecked variant takes keys with wrong parity and weak keys as they are. The random
    // keys of these tests rarely have odd parity in all their bytes, so a checking call would turn
    // most of them down.
    DES_set_key_unchecked(&keyBlock, &schedule);
    DES_cblock in;
    DES_cblock out;
    std::copy(input.begin(), input.end(), in);
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    Block output{};
    std::copy(std::begin(out), std::end(out), output.begin());
    return output;
}

// Checks one known answer both ways.
void ExpectKnownAnswer(const Block& key, const Block& plain, const Block& cipher) {
    EXPECT_EQ(Cipher(key, plain), cipher);
    // Decrypting the published cipher text, not the output of the line above, keeps the two checks
    // independent: a fault in one direction cannot hide one in the other.
    EXPECT_EQ(Cipher(key, cipher, kDesDecrypt), plain);
}

// NBS Special Publication 500-20, variable plaintext known answer test: key
// 0101010101010101, plaintext with the single bit i set (i = 1 the most significant).
const char* const kVariablePlaintext[64] = {
    "95F8A5E5DD31D900", "DD7F121CA5015619", "2E8653104F3834EA", "4BD388FF6CD81D4F",
    "20B9E767B2FB1456", "55579380D77138EF", "6CC5DEFAAF04512F", "0D9F279BA5D87260",
    "D9031B0271BD5A0A", "424250B37C3DD951", "B8061B7ECD9A21E5", "F15D0F286B65BD28",
    "ADD0CC8D6E5DEBA1", "E6D5F82752AD63D1", "ECBFE3BD3F591A5E", "F356834379D165CD",
    "2B9F982F20037FA9", "889DE068A16F0BE6", "E19E275D846A1298", "329A8ED523D71AEC",
    "E7FCE22557D23C97", "12A9F5817FF2D65D", "A484C3AD38DC9C19", "FBE00A8A1EF8AD72",
    "750D079407521363", "64FEED9C724C2FAF", "F02B263B328E2B60", "9D64555A9A10B852",
    "D106FF0BED5255D7", "E1652C6B138C64A5", "E428581186EC8F46", "AEB5F5EDE22D1A36",
    "E943D7568AEC0C5C", "DF98C8276F54B04B", "B160E4680F6C696F", "FA0752B07D9C4AB8",
    "CA3A2B036DBC8502", "5E0905517BB59BCF", "814EEB3B91D90726", "4D49DB1532919C9F",
    "25EB5FC3F8CF0621", "AB6A20C0620D1C6F", "79E90DBC98F92CCA", "866ECEDD8072BB0E",
    "8B54536F2F3E64A8", "EA51D3975595B86B", "CAFFC6AC4542DE31", "8DD45A2DDF90796C",
    "1029D55E880EC2D0", "5D86CB23639DBEA9", "1D1CA853AE7C0C5F", "CE332329248F3228",
    "8405D1ABE24FB942", "E643D78090CA4207", "48221B9937748A23", "DD7C0BBD61FAFD54",
    "2FBC291A570DB5C4", "E07C30D7E4E26E12", "0953E2258E8E90A1", "5B711BC4CEEBF2EE",
    "CC083F1E6D9E85F6", "D2FD8867D50D2DFE", "06E7EA22CE92708F", "166B40B44ABA4BD6",
};

// Same publication, variable key known answer test: plaintext 0, key 0101010101010101
// with the i-th of its 56 key bits set (parity bits skipped).
const char* const kVariableKey[56] = {
    "95A8D72813DAA94D", "0EEC1487DD8C26D5", "7AD16FFB79C45926", "D3746294CA6A6CF3",
    "809F5F873C1FD761", "C02FAFFEC989D1FC", "4615AA1D33E72F10", "2055123350C00858",
    "DF3B99D6577397C8", "31FE17369B5288C9", "DFDD3CC64DAE1642", "178C83CE2B399D94",
    "50F636324A9B7F80", "A8468EE3BC18F06D", "A2DC9E92FD3CDE92", "CAC09F797D031287",
    "90BA680B22AEB525", "CE7A24F350E280B6", "882BFF0AA01A0B87", "25610288924511C2",
    "C71516C29C75D170", "5199C29A52C9F059", "C22F0A294A71F29F", "EE371483714C02EA",
    "A81FBD448F9E522F", "4F644C92E192DFED", "1AFA9A66A6DF92AE", "B3C1CC715CB879D8",
    "19D032E64AB0BD8B", "3CFAA7A7DC8720DC", "B7265F7F447AC6F3", "9DB73B3C0D163F54",
    "8181B65BABF4A975", "93C9B64042EAA240", "5570530829705592", "8638809E878787A0",
    "41B9A79AF79AC208", "7A9BE42F2009A892", "29038D56BA6D2745", "5495C6ABF1E5DF51",
    "AE13DBD561488933", "024D1FFA8904E389", "D1399712F99BF02E", "14C1D7C1CFFEC79E",
    "1DE5279DAE3BED6F", "E941A33F85501303", "DA99DBBC9A03F379", "B7FC92F91D8E92E9",
    "AE8E5CAA3CA04E85", "9CC62DF43B6EED74", "D863DBB5C59A91A0", "A1AB2190545B91D7",
    "0875041E64C570F7", "5A594528BEBEF1CC", "FCDB3291DE21F0C0", "869EFD7F9F265A09",
};

// One row of the table below, each field being 16 hex digits as FromHex expects.
struct KnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Same publication: the permutation operation test (plaintext 0) and the substitution
// table test; last, the worked example of FIPS 81 ("Now is t").
const KnownAnswer kKnownAnswers[] = {
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
    {"10071034C8980120", "0000000000000000", "83BC8EF3A6570183"},
    {"1046103489988020", "0000000000000000", "DF725DCAD94EA2E9"},
    {"1086911519190101", "0000000000000000", "E652B53B550BE8B0"},
    {"1086911519580101", "0000000000000000", "AF527120C485CBB0"},
    {"5107B01519580101", "0000000000000000", "0F04CE393DB926D5"},
    {"1007B01519190101", "0000000000000000", "C9F00FFC74079067"},
    {"3107915498080101", "0000000000000000", "7CFD82A593252B4E"},
    {"3107919498080101", "0000000000000000", "CB49A2F9E91363E3"},
    {"10079115B9080140", "0000000000000000", "00B588BE70D23F56"},
    {"3107911598080140", "0000000000000000", "406A9A6AB43399AE"},
    {"1007D01589980101", "0000000000000000", "6CB773611DCA9ADA"},
    {"9107911589980101", "0000000000000000", "67FD21C17DBB5D70"},
    {"9107D01589190101", "0000000000000000", "9592CB4110430787"},
    {"1007D01598980120", "0000000000000000", "A6B7FF68A318DDD3"},
    {"1007940498190101", "0000000000000000", "4D102196C914CA16"},
    {"0107910491190401", "0000000000000000", "2DFA9F4573594965"},
    {"0107910491190101", "0000000000000000", "B46604816C0E0774"},
    {"0107940491190401", "0000000000000000", "6E7E6221A4F34E87"},
    {"19079210981A0101", "0000000000000000", "AA85E74643233199"},
    {"1007911998190801", "0000000000000000", "2E5A19DB4D1962D6"},
    {"10079119981A0801", "0000000000000000", "23A866A809D30894"},
    {"1007921098190101", "0000000000000000", "D812D961F017D320"},
    {"100791159819010B", "0000000000000000", "055605816E58608F"},
    {"1004801598190101", "0000000000000000", "ABD88E8B1B7716F1"},
    {"1004801598190102", "0000000000000000", "537AC95BE69DA1E1"},
    {"1004801598190108", "0000000000000000", "AED0F6AE3C25CDD8"},
    {"1002911598100104", "0000000000000000", "B3E35A5EE53E7B8D"},
    {"1002911598190104", "0000000000000000", "61C79C71921A2EF8"},
    {"1002911598100201", "0000000000000000", "E2F5728F0995013C"},
    {"1002911698100101", "0000000000000000", "1AEAC39A61F0A464"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
    {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
    {"07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"},
    {"37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"},
    {"584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"},
    {"025816164629B007", "480D39006EE762F2", "A1F9915541020B56"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"},
    {"4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "5A6B612CC26CCE4A"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "5F4C038ED12B2E41"},
    {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
};

TEST(DesTest, VariablePlaintextKnownAnswers) {
    const Block key = FromHex("0101010101010101");
    for (int bit = 0; bit < 64; ++bit) {
        // Names the failing vector in the output, counted from 1 as in the publication.
        SCOPED_TRACE(bit + 1);
        // Index 0 sets the top bit, 1 << 63, which is the publication's bit 1; index 63 sets the
        // lowest. The table is in the same order, so row and bit must move together.
        ExpectKnownAnswer(key, FromWord(std::uint64_t{1} << (63 - bit)),
                          FromHex(kVariablePlaintext[bit]));
    }
}

TEST(DesTest, VariableKeyKnownAnswers) {
    const Block plain{};
    for (std::size_t bit = 0; bit < 56; ++bit) {
        SCOPED_TRACE(bit + 1);
        Block key = FromHex("0101010101010101");
        // Seven key bits per byte, from the top down, leave the lowest bit for parity. Bit 0 makes
        // byte 0 0x81; bit 7 moves on to byte 1 and makes that 0x81; bit 55 is 0x80 >> 6 = 0x02 in
        // byte 7, giving 0x03.
        key[bit / 7] |= static_cast<std::uint8_t>(0x80 >> (bit % 7));
        ExpectKnownAnswer(key, plain, FromHex(kVariableKey[bit]));
    }
}

TEST(DesTest, PermutationSubstitutionAndFipsExampleKnownAnswers) {
    for (const KnownAnswer& answer : kKnownAnswers) {
        // Key and plaintext together identify the row, since the table has no numbering.
        SCOPED_TRACE(std::string(answer.key) + " " + answer.plain);
        ExpectKnownAnswer(FromHex(answer.key), FromHex(answer.plain), FromHex(answer.cipher));
    }
}

TEST(DesTest, AgreesWithOpenSslOnRandomKeysAndBlocks) {
    // A fixed seed gives the same keys and blocks on each run, so a failing trial number can be
    // reproduced.
    std::mt19937_64 random(46);
    for (int trial = 0; trial < 2000; ++trial) {
        const Block key = FromWord(random());
        const Block plain = FromWord(random());
        const Block cipher = Cipher(key, plain);
        // ASSERT rather than EXPECT ends the test at the first mismatch instead of printing up to
        // 2000 of them. The decryption below then starts from a cipher text OpenSSL has confirmed.
        ASSERT_EQ(cipher, OpenSslEncrypt(key, plain)) << trial;
        ASSERT_EQ(Cipher(key, cipher, kDesDecrypt), plain) << trial;
    }
}

TEST(DesTest, IgnoresParityBits) {
    std::mt19937_64 random(3);
    for (int trial = 0; trial < 100; ++trial) {
        const Block key = FromWord(random());
        const Block plain = FromWord(random());
        Block flipped = key;
        // The mask keeps only the lowest bit of each byte, the one DES leaves out of the key, and
        // the random word decides which of the eight get flipped.
        const std::uint64_t parityMask = random() & 0x0101010101010101;
        for (std::size_t i = 0; i < flipped.size(); ++i) {
            // Byte i of the mask is shifted down to the low end and the cast drops the bytes above
            // it, the same order as in FromWord. Each key byte is therefore changed by 0x00 or
            // 0x01.
            flipped[i] ^= static_cast<std::uint8_t>(parityMask >> (56 - 8 * i));
        }
        EXPECT_EQ(Cipher(flipped, plain), Cipher(key, plain));
    }
}

TEST(DesTest, ModesOtherThanDecryptEncrypt) {
    const Block key = FromHex("0123456789ABCDEF");
    const Block plain = FromHex("4E6F772069732074");
    for (const int mode : {-1, 2, 7}) {
        // The expected block is the encryption result of the table's last row, so a mode that is
        // neither constant has to act like kDesEncrypt.
        EXPECT_EQ(Cipher(key, plain, mode), FromHex("3FA40E8A984D4815")) << mode;
    }
}

TEST(DesTest, ConcurrentComputationsKeepTheirOwnSchedules) {
    // Up to five connections authenticate at once, each with its own keys.
    constexpr std::size_t kThreads = 5;
    std::mt19937_64 random(8);
    std::vector<Block> keys;
    std::vector<Block> plains;
    std::vector<Block> expected;
    for (std::size_t i = 0; i < kThreads; ++i) {
        keys.push_back(FromWord(random()));
        plains.push_back(FromWord(random()));
        // The reference results are worked out here, on one thread, before any other thread
        // starts. The workers afterwards only read the three vectors.
        expected.push_back(OpenSslEncrypt(keys.back(), plains.back()));
    }
    // Atomic because several workers may count a mismatch at the same moment.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
        // The index is captured by value: the loop goes on changing its own i while the thread
        // runs. The vectors can be captured by reference because the joins below come before they
        // go out of scope.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 2000; ++round) {
                // No mode is given, and the result is compared with an OpenSSL encryption, so the
                // default has to be encryption.
                const DesKeySchedule schedule = DesSetKey(keys[i].data());
                // Another thread keys its own schedule between this one's set and use.
                std::this_thread::yield();
                Block output{};
                DesEncryptBytes(schedule, plains[i].data(), output.data());
                if (output != expected[i]) {
                    ++failures;
                }
            }
        });
    }
    // All threads must be joined before the count is final, and a std::thread destroyed while
    // still joinable would terminate the process.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace qst
