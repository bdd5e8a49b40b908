#pragma once

// What a front end chooses or is told about a connection: the proxy kind it goes
// through, the encryption mode the server's port announces and the connection type that
// sets the transfer profile. Front ends name these without the wire's constants.

namespace qst {

// Proxy kinds of a connection.
inline constexpr int kProxyNone = 0;
inline constexpr int kProxySocks4 = 1;
inline constexpr int kProxySocks5 = 2;
inline constexpr int kProxyHttp = 3;

// Encryption modes a server announces for its port.
inline constexpr int kEncryptionNone = 0;
inline constexpr int kEncryptionBlowfish = 1;
inline constexpr int kEncryptionSsl = 2;

// The connection types of the "Connection Type" option.
inline constexpr int kConnectionLocal = 0;
inline constexpr int kConnectionBroadband = 1;
inline constexpr int kConnectionNarrowband = 2;

}  // namespace qst
