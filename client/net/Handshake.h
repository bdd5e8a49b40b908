#pragma once

// The connect handshake: opens the TCP connection, proves both ends are client and server
// of this service, learns the port's encryption mode and sets up the matching message
// buffers, the Blowfish key or TLS.

#include <string>

#include "client/net/RequestRecords.h"

namespace qst {

// Who runs a connect: a proxy failure outside the named ones keeps its own status for the
// session's connection and becomes 11310 for a transfer connection.
enum class ConnectCaller { session, transferConnection };

// Runs the whole connect for the record; the result is in request.result. Every failure
// after the TCP connection was made closes the channel.
void ConnectToServer(ConnectRequest& request, ConnectCaller caller = ConnectCaller::session);

// Whether the server's comma-separated list of accepted client versions names this one.
[[nodiscard]] bool CheckServerVersion(const std::string& clientVersion,
                                      const std::string& serverVersions);

// Writes the certificate text (up to its first zero byte) into a new file of the
// application-data temp folder, deleting the previous one, and points caFilePath at it.
[[nodiscard]] int WriteCaCertificates(const std::string& certificates, std::string& caFilePath,
                                      std::string& text);

}  // namespace qst
