"""Field encodings of a message body: writer and reader.

Bodies are sequences of typed fields: byte, big-endian signed int32, bool (an int32, any
nonzero value is true), date (two int32: whole days since 1899-12-30, then milliseconds of
the day), string (int32 byte length, then the bytes, no terminator) and raw bytes. Lists
are an int32 count followed by the elements.

The reader checks every length and count against the bytes left before it allocates or
loops, and records the fields it reads under their names, so that the server's log shows
what a client sent without a second decoder.
"""

import datetime
import struct

from . import protocol

_INT32 = struct.Struct(">i")
OLE_ORIGIN = datetime.datetime(1899, 12, 30)


class MalformedMessage(Exception):
    """A body that does not hold the fields its command needs."""


def decode_text(data: bytes) -> str:
    # Texts pass through as bytes; surrogateescape keeps any byte sequence round-trippable.
    return data.decode("utf-8", "surrogateescape")


def encode_text(text: str) -> bytes:
    return text.encode("utf-8", "surrogateescape")


class Date:
    """A date as it travels: whole days and milliseconds of the day, kept exactly."""

    __slots__ = ("days", "ms")

    def __init__(self, days: int, ms: int):
        self.days = days
        self.ms = ms

    @classmethod
    def from_datetime(cls, when: datetime.datetime) -> "Date":
        # Exact integer arithmetic: no float rounding of the milliseconds.
        delta = when - OLE_ORIGIN
        days = delta.days
        ms = delta.seconds * 1000 + delta.microseconds // 1000
        if days < 0:
            # Before the origin an OLE date is the negative day with the time of day
            # subtracted (-1.5 is 29 December 1899 at noon); truncation then gives a
            # negative millisecond count.
            ms = -ms
        return cls(days, ms)

    @classmethod
    def from_ole(cls, value: float) -> "Date":
        days = int(value)  # truncation toward zero, as the clients do
        return cls(days, int((value - days) * protocol.MS_PER_DAY))

    def to_ole(self) -> float:
        return self.days + self.ms / protocol.MS_PER_DAY

    def to_datetime(self) -> datetime.datetime | None:
        """The date as a naive datetime, or None when it is out of range."""
        try:
            if self.days < 0 or (self.days == 0 and self.ms < 0):
                return OLE_ORIGIN + datetime.timedelta(days=self.days, milliseconds=-self.ms)
            return OLE_ORIGIN + datetime.timedelta(days=self.days, milliseconds=self.ms)
        except OverflowError:
            return None

    def to_json(self) -> str:
        when = self.to_datetime()
        if when is None:
            return f"ole:{self.days},{self.ms}"
        return when.isoformat(timespec="milliseconds")

    def __eq__(self, other) -> bool:
        return isinstance(other, Date) and (self.days, self.ms) == (other.days, other.ms)

    def __repr__(self) -> str:
        return f"Date({self.days}, {self.ms})"


class Writer:
    """Builds a body field by field."""

    def __init__(self):
        self._parts: list[bytes] = []
        self._length = 0

    def __len__(self) -> int:
        return self._length

    def _add(self, data: bytes) -> None:
        self._parts.append(data)
        self._length += len(data)

    def byte(self, value: int) -> "Writer":
        self._add(bytes((value & 0xFF,)))
        return self

    def int32(self, value: int) -> "Writer":
        self._add(_INT32.pack(value))
        return self

    def bool(self, value) -> "Writer":
        return self.int32(1 if value else 0)

    def date(self, value: "Date | datetime.datetime") -> "Writer":
        if isinstance(value, datetime.datetime):
            value = Date.from_datetime(value)
        return self.int32(value.days).int32(value.ms)

    def string(self, value: "str | bytes") -> "Writer":
        data = value if isinstance(value, bytes) else encode_text(value)
        self.int32(len(data))
        self._add(data)
        return self

    def raw(self, data: bytes) -> "Writer":
        self._add(bytes(data))
        return self

    def strings(self, values) -> "Writer":
        values = list(values)
        self.int32(len(values))
        for value in values:
            self.string(value)
        return self

    def getvalue(self) -> bytes:
        return b"".join(self._parts)


class Reader:
    """Reads a body field by field; named reads are recorded in `fields` for the log."""

    def __init__(self, data: bytes, extension: bool = False):
        self._data = data
        self._pos = 0
        self.fields: dict = {}
        # The server-extension flag of the connection: some requests carry extra fields
        # when it is set.
        self.extension = extension
        # (start, end) of secret bytes (passwords, keys), left out of the logged raw body.
        self.secret_spans: list[tuple[int, int]] = []

    @property
    def remaining(self) -> int:
        return len(self._data) - self._pos

    def _record(self, name, value):
        if name is not None:
            self.fields[name] = value
        return value

    def _take(self, count: int, what: str) -> bytes:
        if count < 0:
            raise MalformedMessage(f"negative length {count} for {what}")
        if count > self.remaining:
            raise MalformedMessage(
                f"{what} needs {count} bytes at offset {self._pos}, {self.remaining} left")
        chunk = self._data[self._pos:self._pos + count]
        self._pos += count
        return chunk

    def byte(self, name=None) -> int:
        return self._record(name, self._take(1, name or "byte")[0])

    def int32(self, name=None) -> int:
        return self._record(name, _INT32.unpack(self._take(4, name or "int32"))[0])

    def bool(self, name=None) -> bool:
        return self._record(name, _INT32.unpack(self._take(4, name or "bool"))[0] != 0)

    def date(self, name=None) -> Date:
        what = name or "date"
        days = _INT32.unpack(self._take(4, what))[0]
        ms = _INT32.unpack(self._take(4, what))[0]
        value = Date(days, ms)
        if name is not None:
            self.fields[name] = value.to_json()
        return value

    def string(self, name=None, secret=False) -> str:
        what = name or "string"
        length = _INT32.unpack(self._take(4, what))[0]
        value = decode_text(self._take(length, what))
        if secret:
            self.secret_spans.append((self._pos - length, self._pos))
        if name is not None:
            # A secret is never written to the log; only that it was there.
            self.fields[name] = f"<{length} bytes>" if secret else value
        return value

    def raw(self, count: int, name=None, secret=False) -> bytes:
        value = self._take(count, name or "raw")
        if secret:
            self.secret_spans.append((self._pos - count, self._pos))
        if name is not None:
            self.fields[name] = f"<{count} bytes>" if secret else value.hex()
        return value

    def count(self, min_element_size: int, name=None) -> int:
        """A list count, checked against the bytes left so that no loop runs past them."""
        what = name or "count"
        count = _INT32.unpack(self._take(4, what))[0]
        if count < 0:
            raise MalformedMessage(f"negative count {count} for {what}")
        if count > protocol.MAX_LIST_COUNT:
            raise MalformedMessage(f"count {count} for {what} exceeds the cap of "
                                   f"{protocol.MAX_LIST_COUNT}")
        if count * max(min_element_size, 1) > self.remaining:
            raise MalformedMessage(
                f"count {count} for {what} exceeds the {self.remaining} bytes left")
        return self._record(name, count)

    def list(self, name, min_element_size: int, read_element) -> list:
        """An int32 count and that many elements; each element is read by read_element(self)
        with unnamed reads and returned as a JSON-friendly value."""
        count = self.count(min_element_size, f"{name}.count" if name else None)
        saved = self.fields
        self.fields = {}  # element reads must not clobber the top-level record
        try:
            values = [read_element(self) for _ in range(count)]
        finally:
            self.fields = saved
        return self._record(name, values)

    def rest(self) -> bytes:
        return self._take(self.remaining, "rest")


def masked_hex(data: bytes, spans, offset: int = 0) -> str:
    """The bytes as hex, with each secret byte shown as "**" so that the layout stays."""
    text = bytearray(data.hex().encode())
    for start, end in spans:
        start, end = start + offset, end + offset
        text[2 * start:2 * end] = b"*" * (2 * (end - start))
    return text.decode()
