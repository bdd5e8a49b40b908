"""MD4 message digest (RFC 1320), in plain Python.

The delta exchange digests every base block and every whole new file with MD4. This is
the RFC's algorithm as written: 64-byte blocks of sixteen little-endian words, three
rounds of sixteen steps, padding with 0x80, zeros and the bit count as a little-endian
64-bit value; the digest is the four state words in little-endian order.

Plain Python digests a few megabytes a second, slow for the larger bodies of the client's
tests, so `digest` takes pycryptodome's MD4 when it is there (Debian's package has it) and
this code otherwise; the self-tests hold the two to the RFC's vectors and to each other.
"""

import struct

_MASK = 0xFFFFFFFF
_ROUND_2 = 0x5A827999
_ROUND_3 = 0x6ED9EBA1
_INITIAL = (0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476)
_WORDS = struct.Struct("<16I")


def _rotl(value: int, shift: int) -> int:
    return ((value << shift) | (value >> (32 - shift))) & _MASK


def _compress(state: tuple, block) -> tuple:
    x = _WORDS.unpack(block)
    a, b, c, d = state
    # Round 1: F(b, c, d) = b ? c : d, shifts 3, 7, 11, 19, words in order.
    for i in (0, 4, 8, 12):
        a = _rotl((a + ((b & c) | (~b & d)) + x[i]) & _MASK, 3)
        d = _rotl((d + ((a & b) | (~a & c)) + x[i + 1]) & _MASK, 7)
        c = _rotl((c + ((d & a) | (~d & b)) + x[i + 2]) & _MASK, 11)
        b = _rotl((b + ((c & d) | (~c & a)) + x[i + 3]) & _MASK, 19)
    # Round 2: majority, shifts 3, 5, 9, 13, words by columns.
    for i in (0, 1, 2, 3):
        a = _rotl((a + ((b & c) | (b & d) | (c & d)) + x[i] + _ROUND_2) & _MASK, 3)
        d = _rotl((d + ((a & b) | (a & c) | (b & c)) + x[i + 4] + _ROUND_2) & _MASK, 5)
        c = _rotl((c + ((d & a) | (d & b) | (a & b)) + x[i + 8] + _ROUND_2) & _MASK, 9)
        b = _rotl((b + ((c & d) | (c & a) | (d & a)) + x[i + 12] + _ROUND_2) & _MASK, 13)
    # Round 3: parity, shifts 3, 9, 11, 15, words in bit-reversed order.
    for i in (0, 2, 1, 3):
        a = _rotl((a + (b ^ c ^ d) + x[i] + _ROUND_3) & _MASK, 3)
        d = _rotl((d + (a ^ b ^ c) + x[i + 8] + _ROUND_3) & _MASK, 9)
        c = _rotl((c + (d ^ a ^ b) + x[i + 4] + _ROUND_3) & _MASK, 11)
        b = _rotl((b + (c ^ d ^ a) + x[i + 12] + _ROUND_3) & _MASK, 15)
    return ((state[0] + a) & _MASK, (state[1] + b) & _MASK,
            (state[2] + c) & _MASK, (state[3] + d) & _MASK)


def md4_python(data) -> bytes:
    """The 16-byte MD4 digest of data, computed here."""
    data = memoryview(bytes(data))
    length = len(data)
    whole = length - length % 64
    state = _INITIAL
    for offset in range(0, whole, 64):
        state = _compress(state, data[offset:offset + 64])
    tail = bytes(data[whole:]) + b"\x80"
    tail += bytes(-(len(tail) + 8) % 64) + struct.pack("<Q", (length * 8) & (2 ** 64 - 1))
    for offset in range(0, len(tail), 64):
        state = _compress(state, tail[offset:offset + 64])
    return struct.pack("<4I", *state)


try:  # Debian installs pycryptodome under the Cryptodome name.
    from Cryptodome.Hash import MD4 as _LibraryMD4
except ImportError:  # pragma: no cover - a pip installation uses the Crypto name
    try:
        from Crypto.Hash import MD4 as _LibraryMD4
    except ImportError:
        _LibraryMD4 = None


def md4_library(data) -> bytes | None:
    """pycryptodome's MD4 digest of data, or None when it is not installed."""
    if _LibraryMD4 is None:
        return None
    return _LibraryMD4.new(bytes(data)).digest()


def digest(data) -> bytes:
    """The MD4 digest of data, by the fastest implementation at hand."""
    if _LibraryMD4 is not None:
        return _LibraryMD4.new(bytes(data)).digest()
    return md4_python(data)
