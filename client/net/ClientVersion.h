#pragma once

// The product's name and the version this client announces in the handshake (the server
// lists the versions it accepts); the front ends show them too.

namespace qst {

inline constexpr const char kClientVersion[] = "6.2";

inline constexpr const char kProductName[] = "Orvanta Quillstone for VSS";

}  // namespace qst
