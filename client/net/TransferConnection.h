#pragma once

// Opening a transfer connection: the pool's worker needs its slot's connection open,
// handshaken and, in the Blowfish mode, tied to the user's logged-in session before it can
// ask for or deliver file bodies.
//
// The connection runs the same connect (through the session's proxy, if any) and handshake
// as the main one (ConnectToServer) with three differences: a proxy failure outside the
// named ones reports 11310; it never asks a TLS server for its CA certificates (it uses the file
// the main connection wrote, whose pin that connection checked), and in the Blowfish mode
// it then sends the attach message (command 96: filler, login id, the user key's second
// half, its first half, filler) under the connection key and switches both buffers to
// the user's key. Every later request of the connection carries the login id as well.

#include <string>

#include "client/net/ParallelTransfer.h"

namespace qst {

// Connects the slot and runs the handshake; replaces the slot's buffers and TLS context.
// 0 with "Connected to server successfully", or the failure's status and text; the slot's
// socket is closed on failure.
[[nodiscard]] int ConnectTransferSocket(CTransferThreadParams& params, int& encryptionMode,
                                        std::string& text);

// ConnectTransferSocket, then in the Blowfish mode the attach message and the user's key.
[[nodiscard]] int AttachTransferConnection(CTransferThreadParams& params, std::string& text);

}  // namespace qst
