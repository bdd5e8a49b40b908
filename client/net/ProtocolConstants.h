#pragma once

// Fixed values of the wire protocol, shared by the main and the transfer connections.

#include <cstdint>

#include "client/net/ClientVersion.h"

namespace qst {

// The number a client sends first and the server sends back: proof that the peer is this
// service's server.
inline constexpr std::int32_t kHandshakeMagic = 0x51535456;

// The Blowfish key of a connection before login. Servers expect this value; clients take
// it from their settings, where it is the default.
inline constexpr const char kDefaultConnectionKey[] = "7QRdx428mn5T3KWZ";

// The longest CA certificate text a server may send.
inline constexpr std::int32_t kMaxCertificateText = 1 << 20;
// The longest other text of the handshake.
inline constexpr std::int32_t kMaxHandshakeText = 64 << 10;

}  // namespace qst
