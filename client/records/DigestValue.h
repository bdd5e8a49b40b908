#pragma once

// The 16-byte digest that file records carry (an MD4 or MD5 value, raw bytes in the
// standard order). It lives with the records so they need nothing from the foundation,
// which computes the digests (client/foundation/Digests.h).

#include <array>
#include <cstddef>
#include <cstdint>

namespace qst {

inline constexpr std::size_t kDigestSize = 16;
using Digest = std::array<std::uint8_t, kDigestSize>;

}  // namespace qst
