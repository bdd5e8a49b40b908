"""Socket channel and message frames.

A message is a 12-byte header of three big-endian int32 (wire length of the body that
follows, body length before compression, compressed flag) and the body. The header is
never enciphered. On a Blowfish connection the body as it travels is enciphered and padded
with zero bytes to a multiple of 8, and the wire length counts the padded bytes. A
compressed body is a one-entry ZIP archive of the plain body (see zipbody), compressed
before it is enciphered; a body is sent compressed only when the archive is strictly
shorter than the body.

Incoming headers are checked before anything is allocated: a negative length, a length
beyond the cap, or an enciphered length that is not a multiple of 8 ends the connection,
because the stream can no longer be trusted to be in step.
"""

import dataclasses
import socket
import struct

from . import protocol
from .cipher import BodyCipher, padded_length
from .zipbody import ZipBodyError, build_archive, expand_archive

_HEADER = struct.Struct(">iii")


class PeerClosed(Exception):
    """The peer closed the connection (or it broke) where the server expected bytes."""


class ProtocolError(Exception):
    """The peer sent something that puts the stream out of step; the connection ends."""


class Channel:
    """Exact reads and whole writes over a plain or TLS socket."""

    def __init__(self, sock: socket.socket):
        self.sock = sock

    def recv_exact(self, count: int) -> bytes:
        parts = []
        while count:
            try:
                chunk = self.sock.recv(min(count, 1 << 20))
            except (ConnectionError, OSError) as error:
                raise PeerClosed(str(error)) from None
            if not chunk:
                raise PeerClosed("peer closed the connection")
            parts.append(chunk)
            count -= len(chunk)
        return b"".join(parts)

    def send_all(self, data: bytes) -> None:
        try:
            self.sock.sendall(data)
        except (ConnectionError, OSError) as error:
            raise PeerClosed(str(error)) from None

    def read_int32(self) -> int:
        return struct.unpack(">i", self.recv_exact(4))[0]

    def read_raw4(self) -> int:
        return struct.unpack("<i", self.recv_exact(4))[0]

    def read_string(self, cap: int) -> bytes:
        length = self.read_int32()
        if length < 0 or length > cap:
            raise ProtocolError(f"handshake text length {length} outside 0..{cap}")
        return self.recv_exact(length)


def pack_int32(value: int) -> bytes:
    return struct.pack(">i", value)


def pack_raw4(value: int) -> bytes:
    return struct.pack("<I", value & 0xFFFFFFFF)


def pack_string(data: bytes) -> bytes:
    return pack_int32(len(data)) + data


def pack_header(wire_length: int, length: int, compressed: int) -> bytes:
    return _HEADER.pack(wire_length, length, compressed)


@dataclasses.dataclass
class Frame:
    """One received message: its plain body and how it travelled."""
    body: bytes
    wire_length: int
    length: int
    compressed: int
    key: str  # "none", or the name of the Blowfish key it was enciphered with

    def describe(self) -> dict:
        return {"wire": self.wire_length, "length": self.length,
                "compressed": self.compressed, "key": self.key}


@dataclasses.dataclass
class CipherState:
    """The Blowfish key of a connection in mode 1, named for the log."""
    cipher: BodyCipher | None = None
    name: str = "none"

    def set_key(self, key: bytes, name: str) -> None:
        self.cipher = BodyCipher(key)
        self.name = name


def read_frame(channel: Channel, cipher: CipherState, max_frame: int) -> Frame:
    wire_length, length, compressed = _HEADER.unpack(channel.recv_exact(_HEADER.size))
    if wire_length < 0 or wire_length > max_frame:
        raise ProtocolError(f"frame wire length {wire_length} outside 0..{max_frame}")
    if length < 0 or length > max_frame:
        raise ProtocolError(f"frame body length {length} outside 0..{max_frame}")
    if cipher.cipher is not None and wire_length % protocol.BLOWFISH_BLOCK:
        raise ProtocolError(f"enciphered wire length {wire_length} is not a multiple of 8")
    body = channel.recv_exact(wire_length)
    if cipher.cipher is not None:
        body = cipher.cipher.decrypt(body)
    if compressed:
        try:
            # Never more than the header promised, itself within the cap.
            body = expand_archive(body, length)
        except ZipBodyError as error:
            raise ProtocolError(f"compressed body: {error}") from None
        if len(body) != length:
            raise ProtocolError(
                f"compressed body expands to {len(body)} bytes, the header says {length}")
    else:
        # Uncompressed, the wire length is the body length, or on a Blowfish connection
        # that length padded to whole blocks; anything else is a sender's mistake.
        expected = length
        if cipher.cipher is not None:
            expected = padded_length(length)
        if wire_length != expected:
            raise ProtocolError(
                f"uncompressed body of {length} bytes travelled as {wire_length} bytes")
        # Drop the cipher's zero padding.
        body = body[:length]
    return Frame(body, wire_length, length, compressed, cipher.name)


@dataclasses.dataclass
class OutgoingFrame:
    """A reply as it will travel; faults may alter any part before it is sent."""
    body: bytes        # plain body
    payload: bytes     # bytes after the header (compressed and enciphered as applicable)
    wire_length: int
    length: int
    compressed: int
    key: str

    def header(self) -> bytes:
        return pack_header(self.wire_length, self.length, self.compressed)

    def describe(self) -> dict:
        return {"wire": self.wire_length, "length": self.length,
                "compressed": self.compressed, "key": self.key}


def build_frame(body: bytes, cipher: CipherState, compress: bool, min_compress: int,
                force_compress: bool = False) -> OutgoingFrame:
    payload = body
    compressed = 0
    if force_compress or (compress and len(body) >= min_compress):
        archive = build_archive(body)
        if force_compress or len(archive) < len(body):
            payload = archive
            compressed = 1
    if cipher.cipher is not None:
        payload = cipher.cipher.encrypt(payload)
    return OutgoingFrame(body, payload, len(payload), len(body), compressed, cipher.name)
