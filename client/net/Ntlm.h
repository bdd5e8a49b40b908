#pragma once

// NTLM version 1 authentication for HTTP proxies, after MS-NLMP (the NT LAN Manager
// Authentication Protocol): the LM and NT password hashes, the DES-based 24-byte
// challenge responses, and a codec of the three messages (Type 1 negotiate, Type 2
// challenge, Type 3 authenticate). The HTTP exchange that carries them lives in
// ProxyConnector.
//
// Only NTLM version 1 without extended session security is spoken, so a response depends
// on nothing but the password and the proxy's challenge: no client nonce, no clock.
//
// Things that differ from the standard on purpose:
// - The LM hash upper-cases ASCII letters only and refuses a password of 15 bytes or more
//   instead of cutting it. Such a password gets the NT response in the LM field too (what
//   MS-NLMP prescribes when no LM response is sent).
// - Texts are UTF-8. The user name and the NT hash's password go to UTF-16LE by decoding
//   UTF-8; a byte that does not start a valid UTF-8 sequence is widened to one 16-bit unit
//   of the same value, so ASCII and Latin-1 passwords hash as before.
// - The Type 1 message claims an OEM domain and workstation although both are empty, and
//   has no version field; proxies accept it as it is.
//
// Every function works on its own DES key schedules and MD4 context, so any number of
// threads may authenticate at the same time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qst {

inline constexpr std::size_t kNtlmHashSize = 16;
inline constexpr std::size_t kNtlmResponseSize = 24;
inline constexpr std::size_t kNtlmChallengeSize = 8;
inline constexpr std::size_t kNtlmType1Size = 32;
// The smallest Type 2 message that holds its server challenge.
inline constexpr std::size_t kNtlmType2MinimumSize = 32;
// Largest NTLM message built or read, and largest base64 form of one.
inline constexpr std::size_t kNtlmMessageLimit = 1024;

// Response kinds of ComputeNTLMResponse.
inline constexpr int kNtlmLmResponse = 0;
inline constexpr int kNtlmNtResponse = 1;

using NtlmHash = std::array<std::uint8_t, kNtlmHashSize>;
using NtlmResponse = std::array<std::uint8_t, kNtlmResponseSize>;
using NtlmChallenge = std::array<std::uint8_t, kNtlmChallengeSize>;

// Spreads 56 key bits over 8 DES key bytes: seven bits a byte, most significant first, with
// the parity bit (the lowest) left zero.
void ExpandDesKey(const std::uint8_t in[7], std::uint8_t out[8]);

// False for a password of 15 bytes or more; out is then untouched.
[[nodiscard]] bool ComputeLMHash(NtlmHash& out, std::string_view password);
// MD4 of the password in UTF-16LE.
[[nodiscard]] bool ComputeNTHash(NtlmHash& out, std::string_view password);
// The version 1 response of the kind to the challenge. False, with out untouched, when
// that kind's hash cannot be computed or the kind is unknown.
[[nodiscard]] bool ComputeNTLMResponse(NtlmResponse& out, std::string_view password,
                                       const NtlmChallenge& challenge, int kind);

// The negotiate message: always the same 32 bytes.
std::array<std::uint8_t, kNtlmType1Size> BuildNtlmType1Message();

// The server challenge of a challenge message. False for a message too short to hold it
// (kNtlmType2MinimumSize) or longer than kNtlmMessageLimit; the other fields are not read.
[[nodiscard]] bool ParseNtlmType2Message(std::span<const std::uint8_t> message,
                                         NtlmChallenge& challenge);

// The authenticate message for the user (sent whole, a "DOMAIN\user" form included, with an
// empty domain and workstation) and the LM and NT responses to the challenge. False when
// the message would pass kNtlmMessageLimit; message is then untouched.
[[nodiscard]] bool BuildNtlmType3Message(std::string_view user, std::string_view password,
                                         const NtlmChallenge& challenge,
                                         std::vector<std::uint8_t>& message);

}  // namespace qst
