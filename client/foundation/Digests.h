#pragma once

// MD4 (RFC 1320) and MD5 (RFC 1321) message digests, and the digests of a local file.
//
// MD4 is long broken as a cryptographic hash; it stays because the delta-transfer formats,
// the NT hash of NTLM and the user-key hash are defined with it. A digest is 16 raw bytes
// in the standard order and is stored and compared as such, never as text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "client/records/DigestValue.h"

namespace qst {

// A context serves one computation at a time: Init, any number of Update calls, Final.
// Final wipes the state, count and buffer, so a context must be initialised again before
// it is reused; the constructor initialises it.
class CMD4Context final {
public:
    CMD4Context() { Init(); }

    void Init();
    void Update(const void* data, size_t count);
    void Final(std::span<uint8_t, kDigestSize> out);

private:
    uint32_t m_state[4];
    uint64_t m_byteCount;
    uint8_t m_buffer[64];
};

class CMD5Context final {
public:
    CMD5Context() { Init(); }

    void Init();
    void Update(const void* data, size_t count);
    void Final(std::span<uint8_t, kDigestSize> out);

private:
    uint32_t m_state[4];
    uint64_t m_byteCount;
    uint8_t m_buffer[64];
};

// MD4 of count bytes. Uses a context of its own, so concurrent callers never share state.
void ComputeMD4Digest(std::span<uint8_t, kDigestSize> out, const void* data, size_t count);

// MD5 of the file at path, read in 64 KiB pieces. Throws CQSTException with the file-layer
// code and text of any failure to open or read; a file that ends before the length it had
// when opened gives code 113 (end of file).
void ComputeFileMD5(const std::string& path, std::span<uint8_t, kDigestSize> out);

// MD4 of the file at path, read the same way and failing the same way as ComputeFileMD5.
// The one MD4 file digest of every client, the diff tool's included.
void ComputeFileMD4(const std::string& path, std::span<uint8_t, kDigestSize> out);

}  // namespace qst
