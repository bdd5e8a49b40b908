#pragma once

// Fixed values of the wire protocol, shared by the main and the transfer connections.

#include <cstddef>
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

// The longest comment a request carries: the comment field of check-in, check-out, add,
// create, share, branch and label holds at most this many bytes of the text as sent. The
// clients send their text's bytes unchanged, UTF-8, where a character outside ASCII takes
// two to four bytes: a comment is measured in bytes against this, never in characters.
inline constexpr std::size_t kMaxCommentBytes = 4096;

}  // namespace qst
