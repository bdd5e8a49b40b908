"""File bodies on a connection, and the two delta exchanges, server side.

A file body travels as a run of framed messages that are never compressed as messages:
the first holds an int32 size and the first min(size, 65532) bytes of the file, each
further one the next min(bytes left, 65536) bytes; an empty file is one message holding
only the size. A zipped body is the same run carrying a one-entry ZIP archive of the file
(see zipbody). The receiver here insists on exactly those piece lengths, so a sender that
cuts its pieces differently is caught at the first wrong message.

A delta exchange replaces one body when the receiving end holds an older version (the
base); see delta for the two formats. Its small control messages hold int32 booleans and
follow the usual compression rule. Seen from the server:

    server sends the new file (request 65)       server holds the base (request 64)
    <- has base? (no: whole body follows ->)     -> has base? (no: whole body follows <-)
    <- signature body                            -> signature body
    -> delta body                                <- delta body
    <- matched, retry                            -> matched, retry
    matched: done; retry: again from the top; neither: the whole body, from the sender

A client gives up after three mismatches of a body it receives and takes the whole body;
a client that sends repeats as often as the server asks, and this server, like the
client, asks twice. Each exchange is a small state machine whose attempts end up in the
log, so a test can see how often it went round.
"""

import dataclasses
import enum
import struct

from .commands import CloseConnection, ResetConnection
from .delta import DeltaFormatError, Signature, apply_delta, block_size_for, build_delta, \
    build_signature
from .framing import ProtocolError
from .zipbody import ZipBodyError, build_archive, expand_archive

FIRST_PIECE = 65532     # file bytes in a body's first message, after the int32 size
PIECE = 65536           # file bytes in every further message
MAX_DELTA_ATTEMPTS = 3  # mismatches after which an end falls back to the whole body
# More rounds than any conforming client asks for: the stream is out of step.
MAX_DELTA_ROUNDS = 10
ARCHIVE_ENTRY = "body"

_SIZE = struct.Struct(">I")
_FLAG = struct.Struct(">i")


@dataclasses.dataclass
class BodyFaults:
    """The package faults that hit one package, looked up once."""
    close_mid_body: bool = False
    slow_body: float = 0.0
    wrong_digest: int = 0  # number of delta attempts that fail; -1: every one

    @classmethod
    def lookup(cls, faults, code: int, members) -> "BodyFaults":
        found = cls()
        found.close_mid_body = faults.for_package("close-mid-body", code, members) is not None
        fault = faults.for_package("slow-body", code, members)
        found.slow_body = fault.value if fault is not None else 0.0
        fault = faults.for_package("wrong-digest", code, members)
        if fault is not None:
            found.wrong_digest = -1 if fault.value is None else fault.value
        return found

    def digest_fails(self, attempt: int) -> bool:
        return self.wrong_digest == -1 or attempt <= self.wrong_digest


class BodyMover:
    """Sends and receives file bodies and control flags over one connection, and records
    each body for the log. `link` is the connection: send_message, receive_message,
    encode_message, send_raw, read_half_message and wait."""

    def __init__(self, link, faults: BodyFaults, cap: int):
        self.link = link
        self.faults = faults
        self.cap = cap
        self.bodies: list[dict] = []

    def _close_mid_body_now(self) -> bool:
        # The fault cuts the first body of the exchange only.
        return self.faults.close_mid_body and not self.bodies

    # Bodies.
    def send(self, data: bytes, zipped: bool, what: str, payload: bytes | None = None) -> None:
        """payload: the body's bytes in place of data's own (a test's archive)."""
        if payload is None:
            payload = build_archive(data, ARCHIVE_ENTRY) if zipped else data
        pieces = [_SIZE.pack(len(payload)) + payload[:FIRST_PIECE]]
        pieces += [payload[offset:offset + PIECE]
                   for offset in range(FIRST_PIECE, len(payload), PIECE)]
        if self._close_mid_body_now():
            stream = b"".join(self.link.encode_message(piece) for piece in pieces)
            self.bodies.append(self._describe(what, "out", zipped, data, payload, len(pieces),
                                              cut=True))
            self.link.send_raw(stream[:len(stream) // 2])
            raise CloseConnection("fault close-mid-body")
        for number, piece in enumerate(pieces):
            if number and self.faults.slow_body:
                self.link.wait(self.faults.slow_body)
            self.link.send_message(piece, compress=False)
        self.bodies.append(self._describe(what, "out", zipped, data, payload, len(pieces)))

    def receive(self, zipped: bool, what: str) -> bytes:
        if self._close_mid_body_now():
            self.bodies.append({"what": what, "direction": "in", "cut": True})
            self.link.read_half_message()
            raise ResetConnection("fault close-mid-body")
        frame = self._body_frame(what)
        if len(frame.body) < _SIZE.size:
            raise ProtocolError(f"{what} body: first message of {len(frame.body)} bytes "
                                f"holds no size")
        size = _SIZE.unpack_from(frame.body)[0]
        if size > self.cap:
            raise ProtocolError(f"{what} body of {size} bytes exceeds the cap of {self.cap}")
        expected = min(size, FIRST_PIECE)
        if len(frame.body) - _SIZE.size != expected:
            raise ProtocolError(f"{what} body of {size} bytes: first message holds "
                                f"{len(frame.body) - _SIZE.size} file bytes, expected "
                                f"{expected}")
        parts = [frame.body[_SIZE.size:]]
        received = expected
        messages = 1
        while received < size:
            if self.faults.slow_body:
                self.link.wait(self.faults.slow_body)
            frame = self._body_frame(what)
            expected = min(size - received, PIECE)
            if len(frame.body) != expected:
                raise ProtocolError(f"{what} body of {size} bytes: message {messages + 1} "
                                    f"holds {len(frame.body)} bytes, expected {expected}")
            parts.append(frame.body)
            received += expected
            messages += 1
        payload = b"".join(parts)
        data = payload
        if zipped:
            try:
                data = expand_archive(payload, self.cap)
            except ZipBodyError as error:
                raise ProtocolError(f"zipped {what} body: {error}") from None
        self.bodies.append(self._describe(what, "in", zipped, data, payload, messages))
        return data

    def _body_frame(self, what: str):
        frame = self.link.receive_message()
        if frame.compressed:
            raise ProtocolError(f"{what} body: a file-body message came compressed")
        return frame

    @staticmethod
    def _describe(what, direction, zipped, data, payload, messages, cut=False) -> dict:
        record = {"what": what, "direction": direction, "form": "zipped" if zipped else "plain",
                  "size": len(data), "body_size": len(payload), "messages": messages}
        if cut:
            record["cut"] = True
        return record

    # Control messages of the delta exchanges.
    def send_flags(self, *values) -> None:
        self.link.send_message(b"".join(_FLAG.pack(1 if value else 0) for value in values))

    def receive_flags(self, count: int) -> tuple:
        body = self.link.receive_message().body
        if len(body) != count * _FLAG.size:
            raise ProtocolError(f"expected a message of {count} boolean(s), got "
                                f"{len(body)} bytes")
        return tuple(value != 0 for (value,) in _FLAG.iter_unpack(body))


def _spoil_digest(delta: bytes) -> bytes:
    """The delta with every bit of its whole-file digest flipped."""
    return delta[:-16] + bytes(byte ^ 0xFF for byte in delta[-16:])


class SendState(enum.Enum):
    AWAIT_HAS_BASE = "await-has-base"
    AWAIT_SIGNATURE = "await-signature"
    AWAIT_VERDICT = "await-verdict"
    SEND_WHOLE = "send-whole"
    DONE = "done"


class DeltaSendExchange:
    """The server holds the new file, the client its base (request 65 with delta)."""

    def __init__(self, mover: BodyMover, data: bytes, zipped: bool):
        self.mover = mover
        self.data = data
        self.zipped = zipped
        self.state = SendState.AWAIT_HAS_BASE
        self.attempts: list[dict] = []
        self.whole_body = False

    def run(self) -> dict:
        steps = {SendState.AWAIT_HAS_BASE: self._await_has_base,
                 SendState.AWAIT_SIGNATURE: self._await_signature,
                 SendState.AWAIT_VERDICT: self._await_verdict,
                 SendState.SEND_WHOLE: self._send_whole}
        while self.state is not SendState.DONE:
            steps[self.state]()
        return self.summary()

    def summary(self) -> dict:
        """The rounds so far, for the log (also of an exchange that broke off)."""
        return {"attempts": self.attempts, "whole_body": self.whole_body,
                "state": self.state.value}

    def _await_has_base(self) -> None:
        if len(self.attempts) >= MAX_DELTA_ROUNDS:
            raise ProtocolError(f"client asked for more than {MAX_DELTA_ROUNDS} delta rounds")
        (has_base,) = self.mover.receive_flags(1)
        self.attempts.append({"has_base": has_base})
        self.state = SendState.AWAIT_SIGNATURE if has_base else SendState.SEND_WHOLE

    def _await_signature(self) -> None:
        attempt = self.attempts[-1]
        raw = self.mover.receive(self.zipped, "signature")
        try:
            signature = Signature.decode(raw)
        except DeltaFormatError as error:
            raise ProtocolError(f"signature: {error}") from None
        attempt.update(base_size=signature.base_size, block_size=signature.block_size,
                       blocks=signature.block_count,
                       block_size_as_expected=signature.block_size
                       == block_size_for(signature.base_size))
        delta, stats = build_delta(self.data, signature)
        spoil = self.mover.faults.digest_fails(len(self.attempts))
        if spoil:
            delta = _spoil_digest(delta)
        attempt.update(delta_size=len(delta), digest="wrong" if spoil else "sound",
                       **stats.as_dict())
        self.mover.send(delta, self.zipped, "delta")
        self.state = SendState.AWAIT_VERDICT

    def _await_verdict(self) -> None:
        matched, retry = self.mover.receive_flags(2)
        self.attempts[-1].update(matched=matched, retry=retry)
        if matched:
            self.state = SendState.DONE
        elif retry:
            self.state = SendState.AWAIT_HAS_BASE
        else:
            self.state = SendState.SEND_WHOLE

    def _send_whole(self) -> None:
        self.whole_body = True
        self.mover.send(self.data, self.zipped, "package")
        self.state = SendState.DONE


class ReceiveState(enum.Enum):
    SEND_HAS_BASE = "send-has-base"
    SEND_SIGNATURE = "send-signature"
    AWAIT_DELTA = "await-delta"
    AWAIT_WHOLE = "await-whole"
    DONE = "done"


class DeltaReceiveExchange:
    """The server holds the base (or none), the client the new file (request 64 with
    delta). `result` is the rebuilt or the whole file."""

    def __init__(self, mover: BodyMover, base: bytes | None, zipped: bool):
        self.mover = mover
        self.base = base
        self.zipped = zipped
        self.state = ReceiveState.SEND_HAS_BASE
        self.attempts: list[dict] = []
        self.whole_body = False
        self.signature: Signature | None = None
        self.result = b""

    def run(self) -> dict:
        steps = {ReceiveState.SEND_HAS_BASE: self._send_has_base,
                 ReceiveState.SEND_SIGNATURE: self._send_signature,
                 ReceiveState.AWAIT_DELTA: self._await_delta,
                 ReceiveState.AWAIT_WHOLE: self._await_whole}
        while self.state is not ReceiveState.DONE:
            steps[self.state]()
        return self.summary()

    def summary(self) -> dict:
        """The rounds so far, for the log (also of an exchange that broke off)."""
        return {"attempts": self.attempts, "whole_body": self.whole_body,
                "state": self.state.value}

    def _send_has_base(self) -> None:
        has_base = self.base is not None
        self.attempts.append({"has_base": has_base})
        self.mover.send_flags(has_base)
        self.state = ReceiveState.SEND_SIGNATURE if has_base else ReceiveState.AWAIT_WHOLE

    def _send_signature(self) -> None:
        if self.signature is None:
            self.signature = build_signature(self.base)
        self.attempts[-1].update(base_size=self.signature.base_size,
                                 block_size=self.signature.block_size,
                                 blocks=self.signature.block_count)
        self.mover.send(self.signature.encode(), self.zipped, "signature")
        self.state = ReceiveState.AWAIT_DELTA

    def _await_delta(self) -> None:
        attempt = self.attempts[-1]
        delta = self.mover.receive(self.zipped, "delta")
        try:
            rebuilt, matched, stats = apply_delta(self.base, self.signature.block_size, delta,
                                                  self.mover.cap)
        except DeltaFormatError as error:
            raise ProtocolError(f"delta: {error}") from None
        attempt.update(delta_size=len(delta), digest_matched=matched, **stats.as_dict())
        if matched and self.mover.faults.digest_fails(len(self.attempts)):
            matched = False
            attempt["fault"] = "wrong-digest"
        retry = not matched and len(self.attempts) < MAX_DELTA_ATTEMPTS
        attempt.update(matched=matched, retry=retry)
        self.mover.send_flags(matched, retry)
        if matched:
            self.result = rebuilt
            self.state = ReceiveState.DONE
        elif retry:
            self.state = ReceiveState.SEND_HAS_BASE
        else:
            self.state = ReceiveState.AWAIT_WHOLE

    def _await_whole(self) -> None:
        self.whole_body = True
        self.result = self.mover.receive(self.zipped, "package")
        self.state = ReceiveState.DONE
