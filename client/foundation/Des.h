#pragma once

// DES, the block cipher of FIPS 46-3: 8-byte key (the low bit of each byte, the parity
// bit, is ignored), 8-byte blocks in the standard big-endian byte order. The NTLM
// responses of the HTTP proxy authentication need nothing more than single blocks.
//
// Each computation keeps its own key schedule, so threads that authenticate at the same
// time never share one.

#include <cstdint>

namespace qst {

inline constexpr int kDesEncrypt = 0;
inline constexpr int kDesDecrypt = 1;

// The sixteen round subkeys, two words per round, in the order the block function uses
// them: first round first for encryption, last round first for decryption.
struct DesKeySchedule {
    std::uint32_t words[32];
};

// Key schedule for deciphering when mode is kDesDecrypt (1), for enciphering otherwise.
DesKeySchedule DesSetKey(const std::uint8_t key[8], int mode = kDesEncrypt);

// One block through the schedule: enciphered or deciphered as the schedule was made.
void DesEncryptBytes(const DesKeySchedule& schedule, const std::uint8_t input[8],
                     std::uint8_t output[8]);

}  // namespace qst
