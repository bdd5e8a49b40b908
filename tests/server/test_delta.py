"""Unit tests of the server's MD4 and delta codecs, against published vectors, the formats'
fixed cases, and the self-tests' independent implementation."""

import random
import struct
import unittest

import selftest_transfer as client
from qstserver import delta, md4


class Md4Test(unittest.TestCase):
    # RFC 1320, appendix A.5.
    VECTORS = [
        (b"", "31d6cfe0d16ae931b73c59d7e0c089c0"),
        (b"a", "bde52cb31de33e46245e05fbdbd6fb24"),
        (b"abc", "a448017aaf21d8525fc10ae87aa6729d"),
        (b"message digest", "d9130a8164549fe818874806e1c7014b"),
        (b"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"),
        (b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"),
        (b"1234567890" * 8, "e33b4ddc9c38f2199c3e7b164fcc0536"),
    ]

    def test_rfc_vectors(self):
        for data, expected in self.VECTORS:
            with self.subTest(data=data[:16]):
                self.assertEqual(md4.md4_python(data).hex(), expected)
                self.assertEqual(md4.digest(data).hex(), expected)

    def test_padding_boundaries_agree_with_the_library(self):
        if md4.md4_library(b"") is None:
            self.skipTest("pycryptodome has no MD4 here")
        data = bytes(range(256)) * 2
        for length in (55, 56, 63, 64, 65, 119, 120, 128, 129, 512):
            with self.subTest(length=length):
                self.assertEqual(md4.md4_python(data[:length]), md4.md4_library(data[:length]))


class WeakChecksumTest(unittest.TestCase):
    def test_three_zero_bytes(self):
        self.assertEqual(delta.weak_checksum(bytes(3)), 18 * 65536 + 9)
        self.assertEqual(delta.weak_checksum(b""), 0)

    def test_closed_form_of_the_client_agrees(self):
        data = random.Random(1).randbytes(3000)
        sums = client.Sums(data)
        for start, length in ((0, 3000), (5, 2048), (2990, 10), (100, 1)):
            with self.subTest(start=start, length=length):
                self.assertEqual(delta.weak_checksum(data[start:start + length]),
                                 sums.weak(start, length))

    def test_block_sizes(self):
        cases = [(0, 2048), (1_048_575, 2048), (1_048_576, 4096), (52_428_799, 4096),
                 (52_428_800, 10240), (104_857_599, 10240), (104_857_600, 30720)]
        for size, expected in cases:
            with self.subTest(size=size):
                self.assertEqual(delta.block_size_for(size), expected)
                self.assertEqual(client.block_size(size), expected)


def numbered_blocks(count: int, size: int = 4) -> bytes:
    """count distinct blocks of size bytes."""
    return b"".join(n.to_bytes(size, "big") for n in range(count))


class DeltaFormatTest(unittest.TestCase):
    def roundtrip(self, base: bytes, new: bytes, block_size: int = 0) -> bytes:
        signature = delta.build_signature(base, block_size)
        info, _ = delta.build_delta(new, signature)
        rebuilt, matched, _ = delta.apply_delta(base, signature.block_size, info, 1 << 24)
        self.assertEqual((rebuilt, matched), (new, True))
        return info

    def test_fixed_cases(self):
        ok = delta.md4(b"")
        three = random.Random(2).randbytes(3 * 2048)
        cases = [
            # (name, base, new, block size, expected delta bytes or a check)
            ("identical three blocks", three, three, 0,
             struct.pack("<iHi", 2048, 0x8003, 0) + delta.md4(three)),
            ("empty new file", three, b"", 0, struct.pack("<i", 2048) + ok),
            ("short last block", three[:5000], three[:5000], 0,
             struct.pack("<iHi", 2048, 0x8003, 0) + delta.md4(three[:5000])),
        ]
        for name, base, new, block_size, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.roundtrip(base, new, block_size), expected)

    def test_record_limits(self):
        unrelated = random.Random(3).randbytes(40000)
        info = self.roundtrip(b"", unrelated)  # an empty base: all literal
        self.assertEqual(struct.unpack_from("<H", info, 4)[0], 32767)
        self.assertEqual(struct.unpack_from("<H", info, 4 + 2 + 32767)[0], 7233)
        self.assertEqual(len(delta.build_signature(b"").encode()), 12)
        base = numbered_blocks(40000)
        info = self.roundtrip(base, base, 4)
        self.assertEqual(info[4:16], struct.pack("<HiHi", 0xFFFF, 0, 0x9C41, 32767))

    def test_signature_layout(self):
        base = bytes(range(256)) * 20  # 5120 bytes: two full blocks and 1024 bytes
        encoded = delta.build_signature(base).encode()
        self.assertEqual(encoded, client.signature(base))
        self.assertEqual(len(encoded), 12 + 3 * 20)
        self.assertEqual(struct.unpack_from("<qi", encoded), (5120, 2048))
        self.assertEqual(encoded[-16:], client.md4(base[4096:]))

    def test_server_and_client_builders_agree(self):
        rng = random.Random(4)
        base = rng.randbytes(20000)
        edits = [
            lambda b: b,
            lambda b: b[:7000] + b"inserted" + b[7000:],
            lambda b: b[:3000] + b[3100:],
            lambda b: b"prefix" + b + b"suffix",
            lambda b: rng.randbytes(500) + b[::-1][:3000] + b[:2048] * 3,
            lambda b: b[:100],
        ]
        for number, edit in enumerate(edits):
            with self.subTest(edit=number):
                new = edit(base)
                signature = delta.build_signature(base)
                info, stats = delta.build_delta(new, signature)
                self.assertEqual(info, client.delta(new, client.signature(base)))
                self.assertEqual(client.apply(base, info), (new, True))
                if number < 4:  # small edits of the base: at most a block or two of literals
                    self.assertLess(stats.literal_bytes, 2 * 2048 + 12)

    def test_applier_refusals(self):
        base = bytes(5000)
        good = delta.build_delta(base, delta.build_signature(base))[0]
        digest = good[-16:]
        cases = {
            "shorter than block size and digest": good[:15],
            "record of length 0": struct.pack("<iH", 2048, 0) + digest,
            "block run past the base": struct.pack("<iHi", 2048, 0x8002, 2) + digest,
            "negative block index": struct.pack("<iHi", 2048, 0x8001, -1) + digest,
            "literal into the digest": struct.pack("<iH", 2048, 40) + b"x" * 20 + digest,
            "block index cut by the digest": struct.pack("<iH", 2048, 0x8001) + digest,
            "other block size": struct.pack("<iHi", 4096, 0x8001, 0) + digest,
        }
        for name, info in cases.items():
            with self.subTest(name):
                with self.assertRaises(delta.DeltaFormatError):
                    delta.apply_delta(base, 2048, info, 1 << 20)
        # 6 bytes can stand for the whole base; the cap holds the rebuild in check.
        with self.assertRaises(delta.DeltaFormatError):
            delta.apply_delta(base, 2048, good, 4999)
        rebuilt, matched, _ = delta.apply_delta(base, 2048, good[:-1] + b"\0", 1 << 20)
        self.assertEqual((rebuilt, matched), (base, False))

    def test_signature_refusals(self):
        good = delta.build_signature(bytes(5000)).encode()
        cases = {
            "too short": good[:11],
            "one record missing": good[:-20],
            "one byte more": good + b"\0",
            "negative size": struct.pack("<qi", -1, 2048),
            "block size 0": struct.pack("<qi", 0, 0),
            "block size past the largest": struct.pack("<qi", 0, 30721),
            "count from a huge size": struct.pack("<qi", 2 ** 62, 2048),
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(delta.DeltaFormatError):
                    delta.Signature.decode(data)
        self.assertEqual(delta.Signature.decode(good).block_count, 3)


if __name__ == "__main__":
    unittest.main()
