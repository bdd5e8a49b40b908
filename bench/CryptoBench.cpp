// Our Blowfish, MD5 and MD4 beside OpenSSL's, each over the same 1 MiB buffer.
//
// Our Blowfish reads its words little-endian and OpenSSL's big-endian, so the cipher texts
// differ; the work per block is the same. OpenSSL's MD4 and Blowfish come from its legacy
// provider.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "client/foundation/Blowfish.h"
#include "client/foundation/Digests.h"
#include "tests/support/OpenSslProviders.h"

namespace qst {
namespace {

// Times whole-buffer encryption and hashing in our code and in OpenSSL under matching conditions.
// Each benchmark gets the shared buffer and its output space before the timed loop, handles the
// full buffer once per iteration, then reports the bytes through SetThroughput. That report
// supplies the rate from which the main program computes its ratios, and the names registered at
// the end decide which benchmarks are paired.
constexpr size_t kBufferSize = 1 << 20;
// Sixteen bytes is OpenSSL's default Blowfish key length, so the peer needs no call to set the
// length.
constexpr uint8_t kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                              0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

// Built on the first call and then shared. The fixed seed gives the same bytes in every run, and
// calling this before the loop keeps the generation out of the timing.
const std::vector<uint8_t>& Input() {
    static const std::vector<uint8_t> kInput = [] {
        std::mt19937 generator(1);
        std::vector<uint8_t> bytes(kBufferSize);
        for (auto& byte : bytes) {
            byte = static_cast<uint8_t>(generator());
        }
        return bytes;
    }();
    return kInput;
}

void SetThroughput(benchmark::State& state) {
    // Total over all iterations: 100 iterations count as 104,857,600 bytes. Call it after the
    // loop, when the iteration count is final.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kBufferSize));
}

void BlowfishOurs(benchmark::State& state) {
    const auto& input = Input();
    std::vector<uint8_t> output(CBlowfish::GetPaddedLength(input.size()));
    CBlowfish cipher;
    // The key is set once, outside the loop, so only encryption is timed; the OpenSSL side does
    // the same.
    cipher.SetKey(kKey, sizeof kKey);
    for (auto _ : state) {
        cipher.Encrypt(input.data(), output.data(), input.size());
        // These two calls keep the compiler from discarding output that nothing reads.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    SetThroughput(state);
}

void BlowfishOpenSsl(benchmark::State& state) {
    const auto& input = Input();
    std::vector<uint8_t> output(input.size());
    // A failed provider load leaves the cipher null, and the check below then skips the benchmark.
    EVP_CIPHER* cipher = test::LoadOpenSslProviders()
                             ? EVP_CIPHER_fetch(nullptr, "BF-ECB", "provider=legacy")
                             : nullptr;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The tests run in order, so a null cipher or context never reaches the init call. ECB takes
    // no IV. Padding can be off because 1 MiB is exactly 131,072 blocks of 8 bytes; the output
    // then needs no extra block and no final call is required.
    if (cipher == nullptr || context == nullptr ||
        EVP_EncryptInit_ex2(context, cipher, kKey, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        state.SkipWithError("OpenSSL BF-ECB is not available");
    } else {
        for (auto _ : state) {
            int written = 0;
            if (EVP_EncryptUpdate(context, output.data(), &written, input.data(),
                                  static_cast<int>(input.size())) != 1) {
                // SkipWithError does not leave the loop by itself, hence the break.
                state.SkipWithError("EVP_EncryptUpdate failed");
                break;
            }
            benchmark::DoNotOptimize(output.data());
            benchmark::ClobberMemory();
        }
        SetThroughput(state);
    }
    // Reached on success and failure alike; both free functions accept null.
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
}

template <typename Context>
void DigestOurs(benchmark::State& state) {
    const auto& input = Input();
    Digest digest;
    for (auto _ : state) {
        // Final ends a digest, so each iteration starts a new context. Its setup is timed, as the
        // init call is on the OpenSSL side.
        Context context;
        context.Update(input.data(), input.size());
        context.Final(digest);
        benchmark::DoNotOptimize(digest.data());
        benchmark::ClobberMemory();
    }
    SetThroughput(state);
}

// properties restricts which provider may supply the algorithm; null accepts any that is loaded.
void DigestOpenSsl(benchmark::State& state, const char* algorithm, const char* properties) {
    const auto& input = Input();
    Digest digest;
    EVP_MD* md =
        test::LoadOpenSslProviders() ? EVP_MD_fetch(nullptr, algorithm, properties) : nullptr;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (md == nullptr || context == nullptr) {
        state.SkipWithError("OpenSSL digest is not available");
    } else {
        for (auto _ : state) {
            unsigned int length = 0;
            // Init resets the one context for each message, so its allocation stays outside the
            // timing.
            if (EVP_DigestInit_ex2(context, md, nullptr) != 1 ||
                EVP_DigestUpdate(context, input.data(), input.size()) != 1 ||
                EVP_DigestFinal_ex(context, digest.data(), &length) != 1) {
                state.SkipWithError("OpenSSL digest failed");
                break;
            }
            benchmark::DoNotOptimize(digest.data());
            benchmark::ClobberMemory();
        }
        SetThroughput(state);
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
}

// BENCHMARK registers functions that take only the state, so this wrapper and the next bind the
// algorithm and provider.
void Md5OpenSsl(benchmark::State& state) {
    DigestOpenSsl(state, "MD5", nullptr);
}

void Md4OpenSsl(benchmark::State& state) {
    DigestOpenSsl(state, "MD4", "provider=legacy");
}

// The part before the slash must be identical within a pair, or no ratio is printed for it.
BENCHMARK(BlowfishOurs)->Name("Blowfish/ours");
BENCHMARK(BlowfishOpenSsl)->Name("Blowfish/openssl");
BENCHMARK(DigestOurs<CMD5Context>)->Name("MD5/ours");
BENCHMARK(Md5OpenSsl)->Name("MD5/openssl");
BENCHMARK(DigestOurs<CMD4Context>)->Name("MD4/ours");
BENCHMARK(Md4OpenSsl)->Name("MD4/openssl");

}  // namespace
}  // namespace qst
