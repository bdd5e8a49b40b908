"""Server side of the connect handshake, as a small state machine.

The exchange, on a fresh TCP connection (int32 fields big-endian; "raw" fields are four
bytes in little-endian order; texts are an int32 length and the bytes):

    client -> server  int32   handshake magic
    server -> client  int32   handshake magic
                      string  accepted client versions, comma-separated
                      raw4    (unused by clients)
                      int32   encryption mode: 0 plain, 1 Blowfish bodies, 2 TLS
                      string  (unused)
                      raw4    (unused)
                      int32   (unused)
    client -> server  string  the client's version
    server -> client  int32   first server word
                      int32   second server word
                      raw4    server value
                      int32   server-extension flag
    mode 2 only:
    client -> server  raw4    certificate request: 1 asks for the CA certificate text
    server -> client  string  the CA certificate text (PEM), only when asked
                      then a TLS handshake on the same socket, the server side here.

Main and transfer connections run the same exchange; a transfer connection never asks for
the certificate. The server does not judge the client's version (the client decides
whether the server accepts it); it records it in the log.
"""

import enum
import ssl

from . import protocol
from .framing import Channel, PeerClosed, ProtocolError, pack_int32, pack_raw4, pack_string


class State(enum.Enum):
    AWAIT_MAGIC = "await-magic"
    SEND_GREETING = "send-greeting"
    AWAIT_CLIENT_VERSION = "await-client-version"
    SEND_SERVER_WORDS = "send-server-words"
    AWAIT_CERT_REQUEST = "await-cert-request"
    SEND_CA = "send-ca"
    TLS = "tls"
    DONE = "done"
    CLOSE = "close"


class CloseAfterMagic(Exception):
    """The close-after-magic fault: the connection ends right after the magic."""


class ServerHandshake:
    """Runs the handshake on one connection; afterwards `channel` may be a TLS channel."""

    def __init__(self, channel: Channel, config, tls_context: ssl.SSLContext | None,
                 ca_text: bytes, on_client_done=None):
        self.channel = channel
        self.config = config
        self.faults = config.faults
        self.tls_context = tls_context
        self.ca_text = ca_text
        self.state = State.AWAIT_MAGIC
        self.mode = config.mode
        self.record: dict = {}  # what the client sent, for the log
        # Called with the record once the client has sent its last handshake field and
        # before the server's last answer, so that a client that has finished its side can
        # rely on the record being there.
        self.on_client_done = on_client_done or (lambda record: None)

    def _enter(self, state: State) -> None:
        self.state = state

    def run(self) -> dict:
        steps = {
            State.AWAIT_MAGIC: self._await_magic,
            State.SEND_GREETING: self._send_greeting,
            State.AWAIT_CLIENT_VERSION: self._await_client_version,
            State.SEND_SERVER_WORDS: self._send_server_words,
            State.AWAIT_CERT_REQUEST: self._await_cert_request,
            State.SEND_CA: self._send_ca,
            State.TLS: self._tls,
        }
        while self.state not in (State.DONE, State.CLOSE):
            steps[self.state]()
        return self.record

    def _client_done(self) -> None:
        self.record["mode"] = self.mode
        self.on_client_done(dict(self.record))

    def _await_magic(self) -> None:
        magic = self.channel.read_int32()
        self.record["magic"] = f"0x{magic & 0xFFFFFFFF:08x}"
        if magic != protocol.HANDSHAKE_MAGIC:
            raise ProtocolError(f"client sent the magic 0x{magic & 0xFFFFFFFF:08x}")
        self._enter(State.SEND_GREETING)

    def _send_greeting(self) -> None:
        magic = protocol.HANDSHAKE_MAGIC
        fault = self.faults.get("bad-magic")
        if fault is not None:
            magic = fault.value if fault.value is not None else ~magic & 0xFFFFFFFF
        self.channel.send_all(pack_int32(_signed(magic)))
        if self.faults.get("close-after-magic"):
            raise CloseAfterMagic()
        fault = self.faults.get("mode")
        if fault is not None:
            self.mode = fault.value
        self.channel.send_all(b"".join((
            pack_string(self.config.versions.encode("utf-8")),
            pack_raw4(protocol.HANDSHAKE_RAW_1),
            pack_int32(self.mode),
            pack_string(protocol.HANDSHAKE_TEXT.encode("utf-8")),
            pack_raw4(protocol.HANDSHAKE_RAW_2),
            pack_int32(protocol.HANDSHAKE_INT),
        )))
        self._enter(State.AWAIT_CLIENT_VERSION)

    def _await_client_version(self) -> None:
        version = self.channel.read_string(protocol.MAX_HANDSHAKE_TEXT)
        self.record["client_version"] = version.decode("utf-8", "surrogateescape")
        self._enter(State.SEND_SERVER_WORDS)

    def _send_server_words(self) -> None:
        if self.mode != protocol.MODE_SSL:
            self._client_done()
        self.channel.send_all(b"".join((
            pack_int32(self.config.server_word_1),
            pack_int32(self.config.server_word_2),
            pack_raw4(self.config.server_value),
            pack_int32(self.config.server_extension),
        )))
        self._enter(State.AWAIT_CERT_REQUEST if self.mode == protocol.MODE_SSL else State.DONE)

    def _await_cert_request(self) -> None:
        request = self.channel.read_raw4()
        self.record["cert_request"] = request
        self._client_done()
        self._enter(State.SEND_CA if request == 1 else State.TLS)

    def _send_ca(self) -> None:
        self.channel.send_all(pack_string(self.ca_text))
        self._enter(State.TLS)

    def _tls(self) -> None:
        if self.tls_context is None:
            raise ProtocolError("TLS mode announced but the server has no certificate")
        try:
            tls_socket = self.tls_context.wrap_socket(self.channel.sock, server_side=True)
        except ssl.SSLError as error:
            raise ProtocolError(f"TLS handshake failed: {error}") from None
        except OSError as error:
            raise PeerClosed(f"TLS handshake: {error}") from None
        self.channel.sock = tls_socket
        self.record["tls"] = tls_socket.version()
        self._enter(State.DONE)


def _signed(value: int) -> int:
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= 1 << 31 else value
