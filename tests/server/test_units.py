"""Unit tests of the server's codecs: Blowfish word order, zipped bodies, field reader."""

import datetime
import io
import struct
import unittest
import zipfile
import zlib

from qstserver import zipbody
from qstserver.cipher import BodyCipher, key_check_block
from qstserver.wire import Date, MalformedMessage, Reader, Writer, masked_hex


def words_le(hex_be: str) -> bytes:
    """A block given as two big-endian words (as published vectors are) in the protocol's
    little-endian word order."""
    raw = bytes.fromhex(hex_be)
    return raw[3::-1] + raw[7:3:-1]


class BlowfishWordOrderTest(unittest.TestCase):
    # Published Blowfish vectors (key, plaintext, ciphertext as big-endian words).
    VECTORS = [
        ("0000000000000000", "0000000000000000", "4EF997456198DD78"),
        ("FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"),
        ("3000000000000000", "1000000000000001", "7D856F9A613063F2"),
        ("0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"),
    ]

    def test_published_vectors_with_little_endian_words(self):
        for key, plain, cipher in self.VECTORS:
            with self.subTest(key=key, plain=plain):
                box = BodyCipher(bytes.fromhex(key))
                self.assertEqual(box.encrypt(words_le(plain)), words_le(cipher))
                self.assertEqual(box.decrypt(words_le(cipher)), words_le(plain))

    def test_padding_to_whole_blocks(self):
        box = BodyCipher(b"7QRdx428mn5T3KWZ")
        for length, wire in ((0, 0), (3, 8), (8, 8), (13, 16), (16, 16)):
            with self.subTest(length=length):
                data = bytes(range(1, length + 1))
                sealed = box.encrypt(data)
                self.assertEqual(len(sealed), wire)
                self.assertEqual(box.decrypt(sealed), data + bytes(wire - length))

    def test_blocks_are_independent(self):
        # Electronic codebook: equal blocks give equal cipher blocks.
        sealed = BodyCipher(b"7QRdx428mn5T3KWZ").encrypt(b"ABCDEFGH" * 2)
        self.assertEqual(sealed[:8], sealed[8:])

    def test_refuses_partial_block(self):
        with self.assertRaises(ValueError):
            BodyCipher(b"7QRdx428mn5T3KWZ").decrypt(bytes(13))

    def test_key_check_block_is_the_key_enciphered_with_itself(self):
        key = bytes(range(16))
        self.assertEqual(key_check_block(key), BodyCipher(key).encrypt(key))
        self.assertEqual(BodyCipher(key).decrypt(key_check_block(key)), key)


class ZipBodyTest(unittest.TestCase):
    DATA = b"The quick brown fox jumps over the lazy dog. " * 40

    def test_archive_layout(self):
        archive = zipbody.build_archive(self.DATA, "body")
        (signature, version, flags, method, _, _, crc, packed, size, name_length,
         extra_length) = struct.unpack_from("<IHHHHHIIIHH", archive)
        self.assertEqual((signature, version, flags, method), (0x04034B50, 20, 0, 8))
        self.assertEqual((size, crc), (len(self.DATA), zlib.crc32(self.DATA)))
        self.assertEqual((name_length, extra_length), (4, 32))
        extra = archive[34:66]
        self.assertEqual(struct.unpack("<HHQQQI", extra), (1, 28, size, packed, 0, 0))
        self.assertEqual(zlib.decompress(archive[66:66 + packed], -15), self.DATA)
        central = archive[66 + packed:]
        self.assertEqual(struct.unpack_from("<I", central)[0], 0x02014B50)
        self.assertEqual(struct.unpack_from("<HI", central, 36), (1, 0x20))
        end = archive[-22:]
        self.assertEqual(struct.unpack("<IHHHHIIH", end),
                         (0x06054B50, 0, 0, 1, 1, 46 + 4 + 32, 66 + packed, 0))

    def test_python_zipfile_reads_the_server_archive(self):
        with zipfile.ZipFile(io.BytesIO(zipbody.build_archive(self.DATA))) as archive:
            self.assertEqual(archive.read(archive.namelist()[0]), self.DATA)

    def test_expands_archives_of_other_writers(self):
        for method in (zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED):
            with self.subTest(method=method):
                out = io.BytesIO()
                with zipfile.ZipFile(out, "w", method) as archive:
                    archive.writestr("x", self.DATA)
                self.assertEqual(zipbody.expand_archive(out.getvalue(), 1 << 20), self.DATA)

    def test_sizes_missing_from_the_local_header_come_from_the_central_directory(self):
        # What a streaming writer leaves: CRC and sizes zero in the local header.
        archive = bytearray(zipbody.build_archive(self.DATA))
        archive[14:26] = bytes(12)
        self.assertEqual(zipbody.expand_archive(bytes(archive), 1 << 20), self.DATA)

    def test_empty_body_and_cipher_padding(self):
        for data in (b"", self.DATA):
            with self.subTest(length=len(data)):
                archive = zipbody.build_archive(data) + bytes(7)
                self.assertEqual(zipbody.expand_archive(archive, 1 << 20), data)

    def test_refusals(self):
        good = zipbody.build_archive(self.DATA)
        wrong_size = bytearray(good)
        struct.pack_into("<I", wrong_size, 22, len(self.DATA) - 1)
        struct.pack_into("<I", wrong_size, 66 + struct.unpack_from("<I", good, 18)[0] + 24,
                         len(self.DATA) - 1)
        wrong_crc = bytearray(good)
        wrong_crc[14] ^= 0xFF
        cases = {
            "not an archive": b"\x00" * 64,
            "too short": good[:20],
            "size differs": bytes(wrong_size),
            "crc differs": bytes(wrong_crc),
            "data cut": good[:80],
        }
        for name, archive in cases.items():
            with self.subTest(name):
                with self.assertRaises(zipbody.ZipBodyError):
                    zipbody.expand_archive(archive, 1 << 20)
        with self.assertRaises(zipbody.ZipBodyError):
            zipbody.expand_archive(good, len(self.DATA) - 1)


class WireTest(unittest.TestCase):
    def test_fields_round_trip(self):
        body = (Writer().byte(7).int32(-2).bool(5).string("héllo").string("")
                .date(Date(1, 43_200_000)).raw(b"\x01\x02").strings(["a", "b"]).getvalue())
        r = Reader(body)
        self.assertEqual(r.byte(), 7)
        self.assertEqual(r.int32(), -2)
        self.assertIs(r.bool(), True)
        self.assertEqual(r.string(), "héllo")
        self.assertEqual(r.string(), "")
        self.assertEqual(r.date(), Date(1, 43_200_000))
        self.assertEqual(r.raw(2), b"\x01\x02")
        self.assertEqual(r.list(None, 4, lambda e: e.string()), ["a", "b"])
        self.assertEqual(r.remaining, 0)
        self.assertEqual(Writer().string("").getvalue(), bytes(4))

    def test_bad_lengths_and_counts_are_refused(self):
        cases = {
            "int32 with three bytes": (b"\x00\x00\x01", lambda r: r.int32()),
            "negative string length": (b"\xff\xff\xff\xff", lambda r: r.string()),
            "string past the end": (b"\x00\x00\x00\x09abc", lambda r: r.string()),
            "negative count": (b"\xff\xff\xff\xfe", lambda r: r.list(None, 4, Reader.string)),
            "count past the end": (b"\x7f\xff\xff\xff" + bytes(8),
                                   lambda r: r.list(None, 4, Reader.string)),
            # The bytes are there, but no request needs a list that long.
            "count past the cap": (struct.pack(">i", (1 << 20) + 1) + bytes((1 << 20) + 1),
                                   lambda r: r.list(None, 1, Reader.byte)),
        }
        for name, (data, read) in cases.items():
            with self.subTest(name):
                with self.assertRaises(MalformedMessage):
                    read(Reader(data))

    def test_dates(self):
        self.assertEqual(Date.from_ole(1.5), Date(1, 43_200_000))
        noon = datetime.datetime(1899, 12, 31, 12)
        self.assertEqual(Date.from_datetime(noon), Date(1, 43_200_000))
        self.assertEqual(Date(1, 43_200_000).to_datetime(), noon)
        when = datetime.datetime(2024, 2, 29, 23, 59, 59, 999_000)
        self.assertEqual(Date.from_datetime(when).to_datetime(), when)
        self.assertEqual(Date.from_datetime(when).days, 45351)
        # Before the origin the time of day is subtracted: -1.5 is 29 December, noon.
        self.assertEqual(Date.from_ole(-1.5), Date(-1, -43_200_000))
        self.assertEqual(Date.from_datetime(datetime.datetime(1899, 12, 29, 12)),
                         Date(-1, -43_200_000))
        self.assertEqual(Date(-1, -43_200_000).to_datetime(), datetime.datetime(1899, 12, 29, 12))

    def test_named_reads_are_recorded_and_secrets_hidden(self):
        data = Writer().string("alice").string("s3cret").getvalue()
        r = Reader(data)
        r.string("user")
        r.string("password", secret=True)
        self.assertEqual(r.fields, {"user": "alice", "password": "<6 bytes>"})
        # The logged raw body keeps the layout and hides the secret's bytes.
        self.assertEqual(masked_hex(bytes((1,)) + data, r.secret_spans, 1),
                         "01" + "00000005" + b"alice".hex() + "00000006" + "**" * 6)


if __name__ == "__main__":
    unittest.main()
