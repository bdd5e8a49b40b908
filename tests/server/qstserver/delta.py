"""Delta transfer: block signatures, delta information, and rebuilding a file from them.

The rsync idea (A. Tridgell and P. Mackerras, "The rsync algorithm", 1996): the end that
holds the old version (the base) sends one weak rolling checksum and one MD4 digest per
fixed-size block; the end with the new version slides a window over its file, looks each
window's weak checksum up among the base's blocks, confirms a hit with MD4, and writes
runs of literal bytes and references to runs of base blocks, closed by the MD4 digest of
the whole new file. The base's holder rebuilds the file and compares digests.

The two byte formats, all integers little-endian:

    signature:    int64 base size, int32 block size, then per block in order
                  uint32 weak checksum and the block's 16-byte MD4 digest
    delta:        int32 block size, records, then the 16-byte MD4 of the new file
                  record: uint16 N; bit 15 clear: N literal bytes follow (1..32767);
                  bit 15 set: int32 index of the first of N & 0x7FFF base blocks

The weak checksum of x0..x(n-1) is B * 65536 + A with A = sum(xi + 3) and B the sum of
all prefix sums of (xi + 3), both modulo 65536 (the "+ 3" is this protocol's own). The
block size follows the base's size unless given. The builder follows the sender's
algorithm step for step, so that its output is what a conforming sender writes byte for
byte (the order of equal weak checksums aside); the parser and the applier check every
length, count and index against the data before they use it.
"""

import dataclasses
import itertools
import struct

from .md4 import digest as md4

# (base size below which, block size); larger bases use LARGEST_BLOCK.
BLOCK_SIZE_STEPS = ((1_048_576, 2048), (52_428_800, 4096), (104_857_600, 10240))
LARGEST_BLOCK = 30720
MAX_RECORD = 0x7FFF          # longest literal run and longest block run of one record
RUN_FLAG = 0x8000
DIGEST_SIZE = 16
MAX_BLOCK_COUNT = 2_147_483_647

_SIGNATURE_HEADER = struct.Struct("<qi")
_BLOCK_RECORD = struct.Struct("<I16s")
_INT32 = struct.Struct("<i")
_UINT16 = struct.Struct("<H")
_RUN = struct.Struct("<Hi")


class DeltaFormatError(ValueError):
    """A signature or delta that does not hold together."""


def block_size_for(base_size: int) -> int:
    for limit, block_size in BLOCK_SIZE_STEPS:
        if base_size < limit:
            return block_size
    return LARGEST_BLOCK


def weak_checksum(data) -> int:
    """The weak checksum of a window, computed afresh."""
    n = len(data)
    a = (sum(data) + 3 * n) & 0xFFFF
    # The prefix sums of (xi + 3) add up to those of xi plus 3 * (1 + 2 + ... + n).
    b = (sum(itertools.accumulate(data)) + 3 * n * (n + 1) // 2) & 0xFFFF
    return (b << 16) | a


@dataclasses.dataclass
class Signature:
    base_size: int
    block_size: int
    blocks: list  # (weak checksum, MD4 digest) per block, in block order

    def encode(self) -> bytes:
        parts = [_SIGNATURE_HEADER.pack(self.base_size, self.block_size)]
        parts += [_BLOCK_RECORD.pack(weak, strong) for weak, strong in self.blocks]
        return b"".join(parts)

    @classmethod
    def decode(cls, data: bytes) -> "Signature":
        if len(data) < _SIGNATURE_HEADER.size:
            raise DeltaFormatError(f"signature of {len(data)} bytes is shorter than its header")
        base_size, block_size = _SIGNATURE_HEADER.unpack_from(data)
        if base_size < 0:
            raise DeltaFormatError(f"negative base size {base_size}")
        if not 0 < block_size <= LARGEST_BLOCK:
            raise DeltaFormatError(f"block size {block_size} outside 1..{LARGEST_BLOCK}")
        count = -(-base_size // block_size)
        expected = _SIGNATURE_HEADER.size + count * _BLOCK_RECORD.size
        if len(data) != expected:
            # Checked before any record is read: the count follows from the header alone.
            raise DeltaFormatError(f"signature of {len(data)} bytes; a base of {base_size} "
                                   f"bytes in blocks of {block_size} needs {expected}")
        blocks = [_BLOCK_RECORD.unpack_from(data, offset)
                  for offset in range(_SIGNATURE_HEADER.size, expected, _BLOCK_RECORD.size)]
        return cls(base_size, block_size, blocks)

    @property
    def block_count(self) -> int:
        return len(self.blocks)


def build_signature(base: bytes, block_size: int = 0) -> Signature:
    block_size = block_size or block_size_for(len(base))
    view = memoryview(base)
    blocks = []
    for offset in range(0, len(base), block_size):
        block = view[offset:offset + block_size]
        blocks.append((weak_checksum(block), md4(block)))
    return Signature(len(base), block_size, blocks)


@dataclasses.dataclass
class DeltaStats:
    """What a delta holds, for the log."""
    literal_bytes: int = 0
    literal_records: int = 0
    block_records: int = 0
    matched_blocks: int = 0

    def as_dict(self) -> dict:
        return dataclasses.asdict(self)


class _DeltaWriter:
    """Collects records; literal bytes and a block run are held back until they end."""

    def __init__(self, block_size: int):
        self.parts = [_INT32.pack(block_size)]
        self.stats = DeltaStats()
        self.run_start = -1
        self.run_length = 0

    def literal(self, data) -> None:
        for offset in range(0, len(data), MAX_RECORD):
            piece = data[offset:offset + MAX_RECORD]
            self.parts.append(_UINT16.pack(len(piece)))
            self.parts.append(bytes(piece))
            self.stats.literal_records += 1
            self.stats.literal_bytes += len(piece)

    def block(self, index: int) -> None:
        self.stats.matched_blocks += 1
        if self.run_length and self.run_start + self.run_length == index:
            self.run_length += 1
            if self.run_length == MAX_RECORD:
                self.flush_run()
            return
        self.flush_run()
        self.run_start, self.run_length = index, 1

    def flush_run(self) -> None:
        if self.run_length:
            self.parts.append(_RUN.pack(RUN_FLAG | self.run_length, self.run_start))
            self.stats.block_records += 1
            self.run_length = 0

    def finish(self, whole_digest: bytes) -> bytes:
        self.flush_run()
        self.parts.append(whole_digest)
        return b"".join(self.parts)


def build_delta(new: bytes, signature: Signature) -> tuple[bytes, DeltaStats]:
    """The delta information of new against the signature of a base."""
    block_size = signature.block_size
    # Weak checksum -> [(digest, block index)] in block order: the first equal block wins.
    table: dict[int, list] = {}
    for index, (weak, strong) in enumerate(signature.blocks):
        table.setdefault(weak, []).append((strong, index))
    writer = _DeltaWriter(block_size)
    data = memoryview(new)
    size = len(new)
    start = 0            # first byte of the window
    literal_start = 0    # first byte of the pending literal run
    length = min(block_size, size)
    weak = weak_checksum(data[:length]) if length else 0
    a, b = weak & 0xFFFF, weak >> 16
    table_get = table.get
    while start < size:
        candidates = table_get((b << 16) | a)
        match = -1
        if candidates:
            strong = md4(data[start:start + length])
            for candidate, index in candidates:
                if candidate == strong:
                    match = index
                    break
        if match >= 0:
            if literal_start < start:
                writer.literal(data[literal_start:start])
            writer.block(match)
            start += length
            literal_start = start
            length = min(block_size, size - start)
            if length:
                weak = weak_checksum(data[start:start + length])
                a, b = weak & 0xFFFF, weak >> 16
            continue
        writer.flush_run()
        if start - literal_start == MAX_RECORD:
            writer.literal(data[literal_start:start])
            literal_start = start
        old = new[start] + 3
        if start + length < size:
            # Slide: drop the first byte, take in the one after the window.
            a = (a - old + new[start + length] + 3) & 0xFFFF
            b = (b - length * old + a) & 0xFFFF
        else:
            # Near the end the window shrinks instead.
            a = (a - old) & 0xFFFF
            b = (b - length * old) & 0xFFFF
            length -= 1
        start += 1
    if literal_start < size:
        writer.literal(data[literal_start:size])
    return writer.finish(md4(new)), writer.stats


def parse_delta(delta: bytes, block_count: int) -> tuple[int, list, bytes]:
    """Block size, records and whole-file digest of a delta; a record is a bytes object
    (literal) or a (first block, count) pair. Every record is checked against the data and
    against the base's block count."""
    if len(delta) < 4 + DIGEST_SIZE:
        raise DeltaFormatError(f"delta of {len(delta)} bytes is shorter than a block size "
                               f"and a digest")
    block_size = _INT32.unpack_from(delta)[0]
    end = len(delta) - DIGEST_SIZE
    records = []
    position = 4
    while position < end:
        if position + 2 > end:
            raise DeltaFormatError(f"record header at {position} runs into the digest")
        word = _UINT16.unpack_from(delta, position)[0]
        position += 2
        count = word & MAX_RECORD
        if count == 0:
            raise DeltaFormatError(f"record of length 0 at {position - 2}")
        if word & RUN_FLAG:
            if position + 4 > end:
                raise DeltaFormatError(f"block index at {position} runs into the digest")
            first = _INT32.unpack_from(delta, position)[0]
            position += 4
            if first < 0 or first + count > block_count:
                raise DeltaFormatError(f"blocks {first}..{first + count - 1} outside the "
                                       f"base's {block_count} blocks")
            records.append((first, count))
        else:
            if position + count > end:
                raise DeltaFormatError(f"literal of {count} bytes at {position} runs into "
                                       f"the digest")
            records.append(delta[position:position + count])
            position += count
    return block_size, records, delta[end:]


def apply_delta(base: bytes, block_size: int, delta: bytes,
                cap: int) -> tuple[bytes, bool, DeltaStats]:
    """Rebuilds the new file from the base (signed with block_size) and a delta. Returns
    the file, whether its MD4 digest equals the delta's, and what the delta held. The
    rebuilt file may not grow past cap bytes."""
    block_count = -(-len(base) // block_size) if base else 0
    delta_block_size, records, expected = parse_delta(delta, block_count)
    if delta_block_size != block_size:
        raise DeltaFormatError(f"delta built for blocks of {delta_block_size} bytes, the "
                               f"signature had {block_size}")
    stats = DeltaStats()
    parts = []
    size = 0
    for record in records:
        if isinstance(record, tuple):
            first, count = record
            piece = base[first * block_size:(first + count) * block_size]
            stats.block_records += 1
            stats.matched_blocks += count
        else:
            piece = record
            stats.literal_records += 1
            stats.literal_bytes += len(piece)
        size += len(piece)
        if size > cap:
            raise DeltaFormatError(f"delta rebuilds more than {cap} bytes")
        parts.append(piece)
    rebuilt = b"".join(parts)
    return rebuilt, md4(rebuilt) == expected, stats
