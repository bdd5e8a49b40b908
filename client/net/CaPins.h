#pragma once

// Trust on first use for the CA certificates a server sends in the clear. The first
// connection to a host and port records the certificates' fingerprint; a later connection
// that receives other certificates is refused, since anyone between client and server
// could have sent them. One file for every client of the user, mode 0600 in a 0700 folder:
// lines of "host:port fingerprint".

#include <cstdint>
#include <string>

namespace qst {

// The pin file: the application-data folder's "Orvanta/Quillstone for VSS/ssl-ca-pins".
std::string CaPinFilePath();

enum class PinCheck { firstUse, matches, changed, error };

// Compares the fingerprint with the server's pin; firstUse when the server has none yet.
// Nothing is written: a CA is trusted only once a handshake verified the server with it.
PinCheck CheckCaPin(const std::string& host, std::uint16_t port, const std::string& fingerprint,
                    std::string& error);
// Records the fingerprint as the server's pin after a verified handshake (firstUse). When
// another process recorded one meanwhile, that one stands: matches or changed.
PinCheck RecordCaPin(const std::string& host, std::uint16_t port, const std::string& fingerprint,
                     std::string& error);

}  // namespace qst
