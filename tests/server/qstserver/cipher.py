"""Blowfish body cipher of the Blowfish encryption mode.

Standard Blowfish (16 rounds, the pi-derived initial tables, the usual key schedule) in
electronic-codebook order over 8-byte blocks, without chaining. The one twist of this
protocol: each block is taken as two 32-bit words in little-endian byte order (left word
from bytes 0-3, right word from bytes 4-7) and written back the same way, whereas the
published algorithm and pycryptodome read big-endian words. Reversing every 4-byte group
before and after the standard cipher gives the protocol's form.

Bodies are completed with zero bytes to a multiple of 8 before enciphering; the
deciphered body keeps that padding and the frame header tells the true length.
"""

import array

try:  # Debian installs pycryptodome under the Cryptodome name.
    from Cryptodome.Cipher import Blowfish
except ImportError:  # pragma: no cover - a pip installation uses the Crypto name
    from Crypto.Cipher import Blowfish

from . import protocol


def _swap_words(data: bytes) -> bytes:
    """Reverses the bytes of every 4-byte group (the length is a multiple of 4)."""
    words = array.array("I")
    assert words.itemsize == 4
    words.frombytes(data)
    words.byteswap()
    return words.tobytes()


def padded_length(length: int) -> int:
    block = protocol.BLOWFISH_BLOCK
    return (length + block - 1) // block * block


class BodyCipher:
    """Enciphers and deciphers bodies with one key (4 to 56 bytes)."""

    def __init__(self, key: bytes):
        self.key = bytes(key)
        self._cipher = Blowfish.new(self.key, Blowfish.MODE_ECB)

    def encrypt(self, data: bytes) -> bytes:
        data = bytes(data) + bytes(padded_length(len(data)) - len(data))
        if not data:
            return b""
        return _swap_words(self._cipher.encrypt(_swap_words(data)))

    def decrypt(self, data: bytes) -> bytes:
        if len(data) % protocol.BLOWFISH_BLOCK:
            raise ValueError(f"enciphered length {len(data)} is not a multiple of 8")
        if not data:
            return b""
        return _swap_words(self._cipher.decrypt(_swap_words(bytes(data))))


def key_check_block(key: bytes) -> bytes:
    """The 16-byte block an encrypted login carries: the user's key enciphered with itself."""
    return BodyCipher(key).encrypt(key)
