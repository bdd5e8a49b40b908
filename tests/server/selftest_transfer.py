"""The self-tests' own client side of file transfer, written apart from the server's code.

Block signatures and deltas are computed another way than the server does: the weak
checksum of any window comes from prefix sums in closed form (no rolling update), MD4 is
pycryptodome's, archives are Python's zipfile. Package requests, file bodies and the two
delta exchanges follow the protocol as a client runs it, and record what travelled so
that the tests can check piece lengths and rounds.
"""

import struct

try:
    from Cryptodome.Hash import MD4
except ImportError:  # pragma: no cover
    from Crypto.Hash import MD4

import selftest_client as sc
from selftest_client import i32, text

GET_PACKAGE = 65
DELIVER_PACKAGE = 64
ATTACH = 96
FIRST = 65532
NEXT = 65536
CLIENT_ATTEMPTS = 3


def md4(data) -> bytes:
    return MD4.new(bytes(data)).digest()


def block_size(size: int) -> int:
    if size < 1 << 20:
        return 2048
    if size < 50 << 20:
        return 4096
    if size < 100 << 20:
        return 10240
    return 30720


class Sums:
    """Prefix sums P[k] = x0 + ... + x(k-1) and Q[k] = 0*x0 + ... + (k-1)*x(k-1), from which
    the weak checksum of any window follows without looking at its bytes again:
    A = P[e] - P[s] + 3l, B = sum over the window of (e - k)(xk + 3)
      = e (P[e] - P[s]) - (Q[e] - Q[s]) + 3 l (l + 1) / 2, with e = s + l."""

    def __init__(self, data: bytes):
        self.p = [0]
        self.q = [0]
        for k, x in enumerate(data):
            self.p.append(self.p[-1] + x)
            self.q.append(self.q[-1] + k * x)

    def weak(self, start: int, length: int) -> int:
        end = start + length
        a = self.p[end] - self.p[start] + 3 * length
        b = end * (self.p[end] - self.p[start]) - (self.q[end] - self.q[start]) \
            + 3 * length * (length + 1) // 2
        return ((b % 65536) << 16) | (a % 65536)


def signature(base: bytes, size_of_block: int = 0) -> bytes:
    size_of_block = size_of_block or block_size(len(base))
    sums = Sums(base)
    out = struct.pack("<qi", len(base), size_of_block)
    for start in range(0, len(base), size_of_block):
        length = min(size_of_block, len(base) - start)
        out += struct.pack("<I", sums.weak(start, length)) + md4(base[start:start + length])
    return out


def delta(new: bytes, signature_file: bytes) -> bytes:
    """Delta information of new against a signature file, greedy from the front."""
    base_size, size_of_block = struct.unpack_from("<qi", signature_file)
    lookup = {}
    for number, offset in enumerate(range(12, len(signature_file), 20)):
        weak, strong = struct.unpack_from("<I16s", signature_file, offset)
        lookup.setdefault((weak, strong), number)
    weaks = {weak for weak, _ in lookup}
    sums = Sums(new)
    out = [struct.pack("<i", size_of_block)]
    literal = bytearray()
    run = None  # [first block, count]

    def end_run():
        nonlocal run
        if run:
            out.append(struct.pack("<Hi", 0x8000 | run[1], run[0]))
            run = None

    def end_literal():
        if literal:
            out.append(struct.pack("<H", len(literal)) + bytes(literal))
            literal.clear()

    position = 0
    while position < len(new):
        length = min(size_of_block, len(new) - position)
        weak = sums.weak(position, length)
        found = None
        if weak in weaks:
            found = lookup.get((weak, md4(new[position:position + length])))
        if found is None:
            end_run()
            literal.append(new[position])
            if len(literal) == 0x7FFF:
                end_literal()
            position += 1
            continue
        end_literal()
        if run and run[0] + run[1] == found:
            run[1] += 1
            if run[1] == 0x7FFF:
                end_run()
        else:
            end_run()
            run = [found, 1]
        position += length
    end_literal()
    end_run()
    out.append(md4(new))
    return b"".join(out)


def apply(base: bytes, delta_file: bytes) -> tuple[bytes, bool]:
    size_of_block = struct.unpack_from("<i", delta_file)[0]
    position, end = 4, len(delta_file) - 16
    out = bytearray()
    while position < end:
        (word,) = struct.unpack_from("<H", delta_file, position)
        position += 2
        if word & 0x8000:
            (first,) = struct.unpack_from("<i", delta_file, position)
            position += 4
            out += base[first * size_of_block:(first + (word & 0x7FFF)) * size_of_block]
        else:
            out += delta_file[position:position + word]
            position += word
    return bytes(out), md4(out) == delta_file[end:]


# Messages of a transfer connection.

def attach(client: sc.Client, login_id: int, key: bytes) -> None:
    """The Blowfish attach message, then the session's key both ways."""
    client.send_body(bytes((ATTACH,)) + i32(7) + i32(login_id) + key[8:] + key[:8] + i32(9))
    client.key = key


def flags(client: sc.Client, *values) -> None:
    client.send_body(b"".join(i32(1 if value else 0) for value in values))


def read_flags(client: sc.Client, count: int) -> tuple:
    _, body = client.read_message()
    assert len(body) == 4 * count, body
    return struct.unpack(f">{count}i", body)


def send_body(client: sc.Client, data: bytes, zipped: bool, pieces: list | None = None) -> None:
    """A file body: size and the first 65532 bytes, then pieces of 65536, never compressed
    as messages. `pieces` (file bytes per message) replaces the usual cut, to send a
    wrongly cut body."""
    payload = sc.zip_body(data) if zipped else data
    if pieces is None:
        pieces = [min(len(payload), FIRST)]
        while sum(pieces) < len(payload):
            pieces.append(min(len(payload) - sum(pieces), NEXT))
    offset = 0
    for number, count in enumerate(pieces):
        chunk = payload[offset:offset + count]
        offset += count
        client.send_body((i32(len(payload)) if number == 0 else b"") + chunk)


def receive_body(client: sc.Client, zipped: bool, trace: list | None = None) -> bytes:
    header, body = client.read_message()
    assert header[2] == 0, "a body message came compressed"
    size = struct.unpack(">I", body[:4])[0]
    lengths = [len(body)]
    data = body[4:]
    while len(data) < size:
        header, body = client.read_message()
        assert header[2] == 0, "a body message came compressed"
        lengths.append(len(body))
        data += body
    assert len(data) == size, (len(data), size)
    if trace is not None:
        trace.append(lengths)
    return sc.unzip_body(data) if zipped else data


def request_fields(compression: bool, delta_flag: bool, login_id: int) -> bytes:
    return i32(1 if compression else 0) + i32(1 if delta_flag else 0) + i32(login_id)


def request_get(client: sc.Client, login_id: int, members, compression=False,
                delta_flag=False) -> None:
    fields = request_fields(compression, delta_flag, login_id) + i32(len(members))
    fields += b"".join(i32(index) + text(name) for index, name in members)
    client.send_body(bytes((GET_PACKAGE,)) + fields)


class GetResult:
    def __init__(self):
        self.package = b""
        self.dates: list = []
        self.pieces: list = []   # message lengths of every body received
        self.rounds: list = []   # per delta round: "no base", "matched" or "mismatch"


def get_package(client: sc.Client, login_id: int, members, compression=False,
                delta_flag=False, base: bytes | None = None) -> GetResult:
    """Request 65 and everything after it, as the client runs it: the body (with up to
    three delta rounds against base), then the dates."""
    result = GetResult()
    request_get(client, login_id, members, compression, delta_flag)
    if delta_flag:
        result.package = receive_delta(client, compression, base, result)
    else:
        result.package = receive_body(client, compression, result.pieces)
    _, body = client.read_message()
    fields = sc.Fields(body)
    result.dates = [fields.date() for _ in members]
    assert fields.left == 0, fields.left
    return result


def receive_delta(client, compression, base, result: GetResult) -> bytes:
    for attempt in range(1, CLIENT_ATTEMPTS + 1):
        if base is None:
            flags(client, False)
            result.rounds.append("no base")
            return receive_body(client, compression, result.pieces)
        flags(client, True)
        send_body(client, signature(base), compression)
        rebuilt, matched = apply(base, receive_body(client, compression, result.pieces))
        flags(client, matched, attempt != CLIENT_ATTEMPTS)
        result.rounds.append("matched" if matched else "mismatch")
        if matched:
            return rebuilt
    return receive_body(client, compression, result.pieces)


def deliver_package(client: sc.Client, login_id: int, members, package: bytes | None = None,
                    compression=False, delta_flag=False, rounds: list | None = None) -> list:
    """Request 64 with members (index, data, (days, ms)), the body (the members joined,
    unless package is given; as a delta when asked), then the server's answers as
    [(accepted, text)]."""
    if package is None:
        package = b"".join(data for _, data, _ in members)
    fields = request_fields(compression, delta_flag, login_id) + i32(len(members))
    fields += b"".join(i32(index) + i32(len(data)) + sc.date(*when)
                       for index, data, when in members)
    client.send_body(bytes((DELIVER_PACKAGE,)) + fields)
    if delta_flag:
        send_delta(client, package, compression, rounds if rounds is not None else [])
    else:
        send_body(client, package, compression)
    return read_answers(client, len(members))


def read_answers(client: sc.Client, count: int) -> list:
    _, body = client.read_message()
    fields = sc.Fields(body)
    answers = [(fields.bool(), fields.text()) for _ in range(count)]
    assert fields.left == 0, fields.left
    return answers


def send_delta(client, data: bytes, compression: bool, rounds: list) -> None:
    """The sender's side: as often as the server asks."""
    while True:
        (has_base,) = read_flags(client, 1)
        if not has_base:
            rounds.append("no base")
            send_body(client, data, compression)
            return
        signature_file = receive_body(client, compression)
        send_body(client, delta(data, signature_file), compression)
        matched, retry = read_flags(client, 2)
        rounds.append("matched" if matched else "mismatch")
        if matched:
            return
        if not retry:
            send_body(client, data, compression)
            return
