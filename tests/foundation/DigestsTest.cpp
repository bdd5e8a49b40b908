/*
 * Checks the MD4 and MD5 contexts, the one-call MD4 function and the file MD5 against published
 * digests and against OpenSSL. Md4 and Md5 pair a context type with OpenSSL's name for the
 * algorithm, which lets the same templates and typed tests run for both. A context goes through
 * Update, any number of times, and then Final; it needs Init before it is used again. Inputs come
 * from seeded random bytes, so failures can be repeated.
 */
#include "client/foundation/Digests.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "tests/support/Bytes.h"
#include "tests/support/OpenSslProviders.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::RandomBytes;
using test::ToHex;

// Independent reference for both algorithms. The providers are loaded first because OpenSSL 3
// keeps MD4 in its legacy provider, and without it the fetch returns null.
Digest OpenSslDigest(const char* algorithm, const void* data, size_t count) {
    EXPECT_TRUE(test::LoadOpenSslProviders());
    Digest digest{};
    EVP_MD* md = EVP_MD_fetch(nullptr, algorithm, nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned int length = 0;
    // The && chain stops at the first step that fails, so a null algorithm or context never
    // reaches the digest calls. Both free functions accept null, which allows a single cleanup
    // path.
    bool ok = md != nullptr && context != nullptr &&
              EVP_DigestInit_ex2(context, md, nullptr) == 1 &&
              EVP_DigestUpdate(context, data, count) == 1 &&
              EVP_DigestFinal_ex(context, digest.data(), &length) == 1 && length == kDigestSize;
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
    // A failure here is recorded without ending the caller, which still gets a digest to compare.
    EXPECT_TRUE(ok) << "OpenSSL " << algorithm;
    return digest;
}

// Compile-time description of one algorithm: the context under test and the name OpenSSL fetches
// its counterpart by.
struct Md4 {
    using Context = CMD4Context;
    static constexpr const char* kOpenSslName = "MD4";
};

struct Md5 {
    using Context = CMD5Context;
    static constexpr const char* kOpenSslName = "MD5";
};

// Feeds the input to one context in consecutive pieces. The sizes must not add up to more than the
// input holds, since nothing here checks the offset; if they add up to less, the rest is left out
// of the digest.
template <typename Algorithm>
Digest DigestInPieces(const std::vector<uint8_t>& input, const std::vector<size_t>& pieces) {
    typename Algorithm::Context context;
    size_t offset = 0;
    for (size_t piece : pieces) {
        context.Update(input.data() + offset, piece);
        offset += piece;
    }
    Digest digest;
    context.Final(digest);
    return digest;
}

// The whole input as a single piece, even when it is empty: Update is then called once with a
// count of 0.
template <typename Algorithm>
Digest DigestOf(const std::vector<uint8_t>& input) {
    return DigestInPieces<Algorithm>(input, {input.size()});
}

// The test suites of RFC 1320 and RFC 1321 share their inputs.
TEST(DigestsTest, PublishedTestSuites) {
    struct Case {
        std::string input;
        const char* md4;
        const char* md5;
    };
    const Case cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9",
         "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        Digest md4;
        // MD4 is checked through the one-call function and MD5 below through its context, so both
        // ways in are measured against the published values.
        ComputeMD4Digest(md4, c.input.data(), c.input.size());
        EXPECT_EQ(ToHex(md4), c.md4);

        CMD5Context md5Context;
        md5Context.Update(c.input.data(), c.input.size());
        Digest md5;
        md5Context.Final(md5);
        EXPECT_EQ(ToHex(md5), c.md5);
    }
}

template <typename Algorithm>
class DigestContextTest : public testing::Test {};

using Algorithms = testing::Types<Md4, Md5>;
TYPED_TEST_SUITE(DigestContextTest, Algorithms);

// Every length through four blocks passes each padding boundary (55/56 and 63/64 bytes
// modulo 64); the longer ones run many blocks through one Update.
TYPED_TEST(DigestContextTest, MatchesOpenSslForManyLengths) {
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 4 * 64 + 1; ++length) {
        lengths.push_back(length);
    }
    lengths.insert(lengths.end(), {1000, 4096 + 7, 65536, 100003});
    for (size_t length : lengths) {
        // Using the length as seed gives each length its own bytes, and the same bytes in each
        // run.
        auto input = RandomBytes(length, static_cast<uint32_t>(length));
        ASSERT_EQ(ToHex(DigestOf<TypeParam>(input)),
                  ToHex(OpenSslDigest(TypeParam::kOpenSslName, input.data(), input.size())))
            << "length " << length;
    }
}

TYPED_TEST(DigestContextTest, UpdateInPiecesEqualsOneUpdate) {
    const auto input = RandomBytes(1000, 7);
    const std::string whole = ToHex(DigestOf<TypeParam>(input));

    // One byte at a time, then one below, exactly at and one above the 64-byte block. With 64, the
    // 1000 bytes make 15 full pieces and a last one of 40.
    for (size_t pieceSize : {1, 63, 64, 65}) {
        std::vector<size_t> pieces;
        // Taking the smaller of the two keeps the last piece within the input and stops the
        // unsigned counter from wrapping below zero.
        for (size_t left = input.size(); left > 0; left -= std::min(left, pieceSize)) {
            pieces.push_back(std::min(left, pieceSize));
        }
        EXPECT_EQ(ToHex(DigestInPieces<TypeParam>(input, pieces)), whole)
            << "pieces of " << pieceSize;
    }

    std::mt19937 generator(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<size_t> pieces;
        size_t left = input.size();
        while (left > 0) {
            // Empty pieces included: they must change nothing.
            size_t piece =
                std::uniform_int_distribution<size_t>(0, std::min<size_t>(left, 150))(generator);
            pieces.push_back(piece);
            left -= piece;
        }
        ASSERT_EQ(ToHex(DigestInPieces<TypeParam>(input, pieces)), whole) << "round " << round;
    }
}

TYPED_TEST(DigestContextTest, FinalLeavesOnlyZerosAndInitRestarts) {
    using Context = typename TypeParam::Context;
    // std::bit_cast below requires a trivially copyable type.
    static_assert(std::is_trivially_copyable_v<Context>);
    const auto input = RandomBytes(100, 3);  // leaves a partly filled block in the buffer

    Context context;
    context.Update(input.data(), input.size());
    Digest first;
    context.Final(first);
    // Views the finished context as raw bytes, so state, length and buffer are covered without
    // naming any member.
    const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(Context)>>(context);
    EXPECT_EQ(bytes, (std::array<uint8_t, sizeof(Context)>{}));

    // Final left nothing but zeros, and the starting state has to be set up again before the
    // context can digest anything.
    context.Init();
    context.Update(input.data(), input.size());
    Digest second;
    context.Final(second);
    EXPECT_EQ(second, first);
}

// NTLM computations run on several threads at once; each must get its own result.
TEST(DigestsTest, ConcurrentMD4DigestsDoNotInterfere) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<Digest> expected;
    for (int i = 0; i < kThreads; ++i) {
        // Lengths run from 50 to 50 + 37 * 7 = 309 bytes, so the threads work on different inputs
        // and numbers of blocks.
        inputs.push_back(RandomBytes(static_cast<size_t>(50 + 37 * i), static_cast<uint32_t>(i)));
        expected.push_back(DigestOf<Md4>(inputs.back()));
    }
    // One slot per thread: no two threads write the same element, so plain ints do without a lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                Digest digest;
                ComputeMD4Digest(digest, inputs[i].data(), inputs[i].size());
                mismatches[i] += digest != expected[i];
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// Sizes around the 64 KiB read piece and one spanning several pieces.
TEST(DigestsTest, FileMD5MatchesOpenSsl) {
    test::TempDir folder;
    // 65536 bytes fill one read piece exactly and 131072 fill two; 200000 take three full pieces
    // and a remainder of 3392 bytes. Size 0 covers a file with nothing to read.
    for (size_t size : {0, 1, 65535, 65536, 65537, 131072, 200000}) {
        auto bytes = RandomBytes(size, static_cast<uint32_t>(size));
        std::string path = folder.WriteFile("file-" + std::to_string(size),
                                            std::string(bytes.begin(), bytes.end()));
        Digest digest;
        ComputeFileMD5(path, digest);
        // The read left the file's image in the process-wide store, as every read through
        // it does; its callers drop it, and so does the test, or a later test of the same
        // process finds the store's memory in use.
        EXPECT_TRUE(TryStoreDiscardFile(path));
        EXPECT_EQ(ToHex(digest), ToHex(OpenSslDigest("MD5", bytes.data(), bytes.size())))
            << "size " << size;
    }
}

TEST(DigestsTest, MissingFileThrowsFileNotFound) {
    test::TempDir folder;
    const std::string path = folder / "missing.txt";
    Digest digest;
    // The exception is caught by hand because its code and its message, which ends in the path,
    // are checked as well as its type.
    try {
        ComputeFileMD5(path, digest);
        FAIL() << "no exception";
    } catch (const CQSTException& e) {
        EXPECT_EQ(e.GetCode(), kStatusFileNotFound);
        EXPECT_EQ(e.GetMessage(), "The system cannot find the file specified File: " + path);
    }
}

TEST(DigestsTest, FolderIsNotDigested) {
    test::TempDir folder;
    Digest digest;
    EXPECT_THROW(ComputeFileMD5(folder.Path(), digest), CQSTException);
}

}  // namespace
}  // namespace qst
