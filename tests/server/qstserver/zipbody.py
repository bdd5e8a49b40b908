"""Compressed message bodies: a ZIP archive (PKWARE APPNOTE) holding one deflated entry.

The archive the server writes has the layout the clients write: a local file header whose
extra field is a 32-byte zip64 extended-information block (uncompressed size, compressed
size and local-header offset as 64-bit values, then a disk number), the raw deflated data,
one central-directory header with the same extra field, and the end-of-central-directory
record. Sizes of 2 GiB or more would be written as 0xFFFFFFFF with the true value in the
extra block; bodies that large are beyond any frame cap here and are refused.

The reader takes what a sender may reasonably produce: the clients' layout, Python's
zipfile layout, stored or deflated data, sizes and CRC missing from the local header
(taken from the central directory then), and trailing zero bytes after the archive, which
the Blowfish padding of an enciphered compressed body leaves there. Every size is checked
against the data and against the caller's cap before anything is inflated.
"""

import struct
import zlib

LOCAL_SIGNATURE = 0x04034B50
CENTRAL_SIGNATURE = 0x02014B50
END_SIGNATURE = 0x06054B50
ZIP64_EXTRA_ID = 0x0001

VERSION = 20
METHOD_STORED = 0
METHOD_DEFLATED = 8
FLAG_ENCRYPTED = 0x0001
FLAG_DATA_DESCRIPTOR = 0x0008
INTERNAL_ATTRIBUTES_TEXT = 1
EXTERNAL_ATTRIBUTES_ARCHIVE = 0x20
# 1980-01-01 00:00 in MS-DOS form: a fixed time keeps the server's archives reproducible.
DOS_TIME = 0
DOS_DATE = (0 << 9) | (1 << 5) | 1

SIZE_SENTINEL = 0xFFFFFFFF
LARGE_SIZE = 2_147_483_648  # from here on a 32-bit field holds the sentinel

_LOCAL = struct.Struct("<IHHHHHIIIHH")                # 30 bytes
_CENTRAL = struct.Struct("<IHHHHHHIIIHHHHHII")         # 46 bytes
_END = struct.Struct("<IHHHHIIH")                      # 22 bytes
_ZIP64_EXTRA = struct.Struct("<HHQQQI")               # 32 bytes


class ZipBodyError(Exception):
    """An archive that cannot be expanded, or expands to the wrong length."""


def _size_field(value: int) -> int:
    return SIZE_SENTINEL if value >= LARGE_SIZE else value


def build_archive(data: bytes, name: str = "body") -> bytes:
    """A one-entry archive of data in the clients' layout."""
    name_bytes = name.encode("ascii")
    deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
    packed = deflater.compress(data) + deflater.flush()
    crc = zlib.crc32(data) & 0xFFFFFFFF
    extra = _ZIP64_EXTRA.pack(ZIP64_EXTRA_ID, _ZIP64_EXTRA.size - 4, len(data), len(packed), 0, 0)
    local = _LOCAL.pack(LOCAL_SIGNATURE, VERSION, 0, METHOD_DEFLATED, DOS_TIME, DOS_DATE, crc,
                        _size_field(len(packed)), _size_field(len(data)), len(name_bytes),
                        len(extra))
    central = _CENTRAL.pack(CENTRAL_SIGNATURE, VERSION, VERSION, 0, METHOD_DEFLATED, DOS_TIME,
                            DOS_DATE, crc, _size_field(len(packed)), _size_field(len(data)),
                            len(name_bytes), len(extra), 0, 0, INTERNAL_ATTRIBUTES_TEXT,
                            EXTERNAL_ATTRIBUTES_ARCHIVE, 0)
    directory_offset = len(local) + len(name_bytes) + len(extra) + len(packed)
    directory_size = len(central) + len(name_bytes) + len(extra)
    end = _END.pack(END_SIGNATURE, 0, 0, 1, 1, directory_size,
                    _size_field(directory_offset), 0)
    return b"".join((local, name_bytes, extra, packed, central, name_bytes, extra, end))


def build_zero_archive(size: int, claimed: int | None = None, name: str = "body") -> bytes:
    """An archive in the clients' layout of size zero bytes, made without inflating or
    deflating them all: deflate data of a run of zeros after a full flush is the same for
    each run, so one megabyte's data is repeated. The headers claim `claimed` bytes (default:
    the true size) with the true CRC-32, which a claim that lies does not match."""
    piece_size = 1 << 20
    zeros = bytes(piece_size)
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = deflater.compress(zeros) + deflater.flush(zlib.Z_FULL_FLUSH)
    whole, rest = divmod(size, piece_size)
    packed = piece * whole + deflater.compress(bytes(rest)) + deflater.flush(zlib.Z_FINISH)
    crc = 0
    for _ in range(whole):
        crc = zlib.crc32(zeros, crc)
    crc = zlib.crc32(bytes(rest), crc) & 0xFFFFFFFF
    claimed = size if claimed is None else claimed
    name_bytes = name.encode("ascii")
    extra = _ZIP64_EXTRA.pack(ZIP64_EXTRA_ID, _ZIP64_EXTRA.size - 4, claimed, len(packed), 0, 0)
    local = _LOCAL.pack(LOCAL_SIGNATURE, VERSION, 0, METHOD_DEFLATED, DOS_TIME, DOS_DATE, crc,
                        _size_field(len(packed)), _size_field(claimed), len(name_bytes),
                        len(extra))
    central = _CENTRAL.pack(CENTRAL_SIGNATURE, VERSION, VERSION, 0, METHOD_DEFLATED, DOS_TIME,
                            DOS_DATE, crc, _size_field(len(packed)), _size_field(claimed),
                            len(name_bytes), len(extra), 0, 0, INTERNAL_ATTRIBUTES_TEXT,
                            EXTERNAL_ATTRIBUTES_ARCHIVE, 0)
    directory_offset = len(local) + len(name_bytes) + len(extra) + len(packed)
    directory_size = len(central) + len(name_bytes) + len(extra)
    end = _END.pack(END_SIGNATURE, 0, 0, 1, 1, directory_size,
                    _size_field(directory_offset), 0)
    return b"".join((local, name_bytes, extra, packed, central, name_bytes, extra, end))


def _central_values(archive: bytes):
    """CRC, compressed and uncompressed size from the last central-directory header."""
    position = archive.rfind(struct.pack("<I", CENTRAL_SIGNATURE))
    if position < 0 or position + _CENTRAL.size > len(archive):
        return None
    fields = _CENTRAL.unpack_from(archive, position)
    return fields[7], fields[8], fields[9]


def expand_archive(archive: bytes, cap: int) -> bytes:
    """The data of the archive's first entry; at most cap bytes are ever produced."""
    if len(archive) < _LOCAL.size:
        raise ZipBodyError(f"archive of {len(archive)} bytes is shorter than a local header")
    (signature, _version, flags, method, _time, _date, crc, packed_size, size, name_length,
     extra_length) = _LOCAL.unpack_from(archive, 0)
    if signature != LOCAL_SIGNATURE:
        raise ZipBodyError(f"no local header signature (found 0x{signature:08x})")
    if flags & FLAG_ENCRYPTED:
        raise ZipBodyError("entry is encrypted")
    if method not in (METHOD_STORED, METHOD_DEFLATED):
        raise ZipBodyError(f"unknown compression method {method}")
    data_start = _LOCAL.size + name_length + extra_length
    if data_start > len(archive):
        raise ZipBodyError("local header's name and extra field run past the archive")
    if crc == 0 or packed_size == 0 or size == 0 or flags & FLAG_DATA_DESCRIPTOR:
        # The sender left the values to the central directory (a streaming writer).
        central = _central_values(archive)
        if central is not None:
            crc, packed_size, size = central
    if SIZE_SENTINEL in (packed_size, size):
        raise ZipBodyError("zip64 sizes are beyond any body this server accepts")
    if size > cap:
        raise ZipBodyError(f"entry of {size} bytes exceeds the cap of {cap}")
    if data_start + packed_size > len(archive):
        raise ZipBodyError(f"compressed size {packed_size} runs past the archive")
    packed = archive[data_start:data_start + packed_size]
    if method == METHOD_STORED or (size == 0 and not packed):
        # A writer may leave an empty file's deflated data out altogether.
        data = packed
    else:
        inflater = zlib.decompressobj(-15)
        try:
            # One byte more than promised is enough to notice an entry that is too long.
            data = inflater.decompress(packed, size + 1)
        except zlib.error as error:
            raise ZipBodyError(f"deflated data is corrupt: {error}") from None
        if not inflater.eof and len(data) <= size:
            raise ZipBodyError("deflated data ends early")
    if len(data) != size:
        raise ZipBodyError(f"entry expands to {len(data)} bytes, its header says {size}")
    if zlib.crc32(data) & 0xFFFFFFFF != crc:
        raise ZipBodyError("CRC-32 of the entry does not match")
    return data
