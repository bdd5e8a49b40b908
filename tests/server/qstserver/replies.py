"""Reply results built from named, typed fields.

A command describes its results as single fields (name, kind, value) and lists of records
(a layout of (name, kind) pairs, and one dict per record). The builder writes them on the
wire in order and keeps the same values in JSON form for the request's log line, so the
log shows what the server answered without a second encoder. It also notes where the
first list count and the elements of a per-item list begin, for the reply faults
bad-count and short-list.

Kinds: byte; int32 (big-endian, signed); bool (an int32, 0 or 1); date (two int32: whole
days since 1899-12-30 and milliseconds of the day; None is the zero date); string (int32
length and the bytes); md5 (16 raw bytes); double_date (8 raw bytes: the date as a day
count in a little-endian IEEE-754 double, the one date form of the branch reply).

A list is either counted (an int32 count, then the records) or per item (one record per
item of the request, in its order, with no count).
"""

import datetime
import struct

from .wire import Date, Writer

_DOUBLE_LE = struct.Struct("<d")


def as_date(value) -> Date:
    if value is None:
        return Date(0, 0)
    if isinstance(value, datetime.datetime):
        return Date.from_datetime(value)
    return value


class Results:
    def __init__(self):
        self.writer = Writer()
        self.fields: dict = {}
        self.count_at: int | None = None   # offset of the first list count
        self.item_starts: list[int] = []   # offsets of the elements of a per-item list

    def getvalue(self) -> bytes:
        return self.writer.getvalue()

    def put(self, name: str, kind: str, value) -> "Results":
        self.fields[name] = self._encode(kind, value)
        return self

    def counted(self, name: str, layout, rows) -> "Results":
        """An int32 count and the records; layout is a list of (name, kind), or one kind
        for a list of plain values."""
        rows = list(rows)
        if self.count_at is None:
            self.count_at = len(self.writer)
        self.writer.int32(len(rows))
        self.fields[name] = [self._row(layout, row) for row in rows]
        return self

    def per_item(self, name: str, layout, rows) -> "Results":
        """One record per request item, no count."""
        logged = []
        for row in rows:
            self.item_starts.append(len(self.writer))
            logged.append(self._row(layout, row))
        self.fields[name] = logged
        return self

    def _row(self, layout, row):
        if isinstance(layout, str):
            return self._encode(layout, row)
        return {name: self._encode(kind, row[name]) for name, kind in layout}

    def _encode(self, kind: str, value):
        """Writes one value and returns its form for the log."""
        w = self.writer
        if kind == "byte":
            w.byte(value)
            return value & 0xFF
        if kind == "int32":
            w.int32(value)
            return value
        if kind == "bool":
            w.bool(value)
            return bool(value)
        if kind == "string":
            w.string(value)
            return value
        if kind == "date":
            date = as_date(value)
            w.date(date)
            return date.to_json()
        if kind == "md5":
            if len(value) != 16:
                raise ValueError(f"a digest of {len(value)} bytes")
            w.raw(value)
            return value.hex()
        if kind == "double_date":
            date = as_date(value)
            w.raw(_DOUBLE_LE.pack(date.to_ole()))
            return date.to_json()
        raise ValueError(f"unknown field kind {kind!r}")
