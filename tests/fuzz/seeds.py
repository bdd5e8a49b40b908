#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets into tests/data/fuzz/<target>/.

Each seed is a small valid (or nearly valid) input in the layout its target reads, so the
fuzzer starts from the interesting paths rather than from nothing. Seeds are named
"seed-*" and rewritten by this script; inputs kept because they once found a fault are
named "crash-*" (or anything else) and are never touched here.

Run it after changing the input layout of a target: tests/fuzz/seeds.py
"""

import io
import os
import struct
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "fuzz")


def be32(value):
    return struct.pack(">i", value)


def ube32(value):
    return struct.pack(">I", value & 0xFFFFFFFF)


def wstr(text):
    """A string field of a message body: int32 length and its bytes."""
    data = text.encode() if isinstance(text, str) else text
    return be32(len(data)) + data


def short(data):
    """A length byte and the bytes, as CFuzzInput::TakeShortString reads them."""
    data = data.encode() if isinstance(data, str) else data
    assert len(data) < 256
    return bytes([len(data)]) + data


def frame(body, uncompressed=None, compressed=0):
    return (be32(len(body)) + be32(len(body) if uncompressed is None else uncompressed) +
            be32(compressed) + body)


def zipped(data, name="body"):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(name, data)
    return out.getvalue()


SEEDS = {}


def seed(target, name, data):
    SEEDS.setdefault(target, {})["seed-" + name] = data


# ---- message_frame: mode, uncompressed length, read operations, wire or body ----------------
# Operations: 0 byte, 1 int32, 2 bool, 3 date, 4 string, 5 bytes.
OPS_REPLY = bytes([1, 4, 1, 4, 3])
reply_body = be32(0) + wstr("Completed") + be32(2) + wstr("$/Proj") + be32(45000) + be32(3600000)
seed("message_frame", "raw-reply", bytes([0]) + ube32(0) + short(OPS_REPLY) + frame(reply_body))
seed("message_frame", "raw-two-frames",
     bytes([0]) + ube32(0) + short(OPS_REPLY) + frame(reply_body) + frame(be32(7) + wstr("No")))
text = b"".join(b"line %d of a body that compresses well\r\n" % i for i in range(60))
seed("message_frame", "built-compressed",
     bytes([6]) + ube32(len(text)) + short(bytes([5, 5, 4])) + zipped(text))
seed("message_frame", "built-blowfish", bytes([3]) + ube32(0) + short(OPS_REPLY) + reply_body)
seed("message_frame", "built-blowfish-compressed",
     bytes([7]) + ube32(len(text)) + short(bytes([1, 1])) + zipped(text))
# A header announcing the largest body, with a few bytes behind it.
seed("message_frame", "raw-large-announced",
     bytes([0]) + ube32(0) + short(bytes([1])) + be32(256 << 20) + be32(256 << 20) + be32(0) +
     b"\0" * 16)
seed("message_frame", "raw-negative-length",
     bytes([0]) + ube32(0) + short(bytes([1])) + be32(-5) + be32(0) + be32(0))


# ---- request replies: routine, flags (1 extension, 2 raw wire), in-place items, body --------
def date(days=45000, ms=43200000):
    return be32(days) + be32(ms)


def ok(payload=b"", status=0, message="Completed"):
    return be32(status) + wstr(message) + payload


def replies(target, name, routine, payload, flags=0, items=0):
    seed(target, name, bytes([routine, flags, items]) + payload)


def sub_item(name, kind, first_file, first_sub, next_sibling):
    return wstr(name) + be32(kind) + be32(first_file) + be32(first_sub) + be32(next_sibling)


def tree_item(name, kind, links, extension=False):
    ext = wstr("C:/work") + wstr("$/Proj") if extension else b""
    return (wstr(name) + be32(kind) + date() + wstr("alice,bob") + be32(3) + be32(7) + ext +
            b"".join(be32(link) for link in links))


def version_item(name):
    return wstr(name) + be32(1) + be32(4) + bytes(range(16)) + wstr("text") + be32(9) + be32(0) + be32(1)


def checkout_entry(name, extension=False):
    ext = wstr("x1") + wstr("x2") if extension else b""
    return wstr(name) + wstr("$/Proj") + wstr("alice") + date() + be32(3) + wstr("comment") + ext


seed_tree = [("Proj", 1, [1, 3, -1]), ("a.txt", 0, [-1, -1, 2]), ("b.txt", 0, [-1, -1, -1]),
             ("Sub", 1, [-1, -1, -1])]
replies("listing_replies", "sub-items", 0,
        ok(be32(4) + b"".join(sub_item(n, k, *l) for n, k, l in seed_tree)))
replies("listing_replies", "project-tree", 1,
        ok(be32(4) + b"".join(tree_item(n, k, l) for n, k, l in seed_tree)))
replies("listing_replies", "project-tree-extension", 1,
        ok(be32(4) + b"".join(tree_item(n, k, l, True) for n, k, l in seed_tree)), flags=1)
replies("listing_replies", "checked-out", 2, ok(be32(1) + tree_item("a.txt", 0, [-1, -1, -1])))
replies("listing_replies", "files-at-version", 3,
        ok(be32(2) + version_item("a.txt") + version_item("b.txt")))
replies("listing_replies", "files-at-date", 4, ok(be32(1) + version_item("a.txt")))
replies("listing_replies", "check-out-status", 5,
        ok(be32(2) + checkout_entry("a.txt") + checkout_entry("b.txt") + be32(5)))
replies("listing_replies", "check-out-status-extension", 5,
        ok(be32(1) + checkout_entry("a.txt", True) + be32(5)), flags=1)
replies("listing_replies", "sharing", 6, ok(be32(2) + wstr("$/A") + wstr("$/B")))
replies("listing_replies", "deleted", 7, ok(be32(2) + wstr("old.txt") + b"\0" + wstr("Gone") + b"\1"))
replies("listing_replies", "web-projects", 8, ok(be32(1) + wstr("$/Web") + wstr("http://x/")))
replies("listing_replies", "exists", 9, ok(be32(1)))
replies("listing_replies", "items-exist", 10, ok(be32(1) + be32(0) + be32(0) + be32(1) +
                                                  be32(0) + be32(1) + be32(0) + be32(0)), items=2)
replies("listing_replies", "refused", 1, ok(status=100, message="Access denied"))
replies("listing_replies", "count-past-body", 0, ok(be32(0x7fffffff)))


def file_history(version):
    return (be32(version) + wstr("alice") + date() + wstr("Checked in") + wstr("v1") +
            wstr("comment") + wstr("label comment") + be32(0) + be32(0))


def project_history(path):
    return (wstr(path) + be32(0) + be32(2) + wstr("bob") + date() + wstr("Added") + wstr("") +
            wstr("comment") + wstr(""))


replies("history_replies", "file", 0, ok(be32(1) + be32(2) + file_history(2) + file_history(1)))
replies("history_replies", "project", 1,
        ok(be32(2) + project_history("$/Proj/a.txt") + project_history("$/Proj/Sub")))
replies("history_replies", "short", 0, ok(be32(1) + be32(3) + file_history(2)))


def file_info(extended=False, extension=False):
    text = be32(0) + be32(4) + be32(1) + be32(0) + be32(2) + bytes(range(16)) + wstr("") + wstr("x")
    if extended:
        text += wstr("$/A;$/B")
        if extension:
            text += wstr("e2") + wstr("e1")
    return text


replies("file_info_replies", "file-properties", 0,
        ok(wstr("Text") + be32(5) + date() + be32(1234) + wstr("comment")))
replies("file_info_replies", "project-properties", 1,
        ok(be32(2) + be32(0) + be32(10) + be32(1) + be32(3) + date() + wstr("text")))
replies("file_info_replies", "files-info", 2, ok(file_info() + file_info()), items=2)
replies("file_info_replies", "files-info-extended", 3,
        ok(file_info(True, True) * 3), flags=1, items=3)
replies("file_info_replies", "files-status", 4,
        ok(be32(1) + be32(0) + be32(0) + wstr("$/Proj") + be32(1) + be32(2)), items=1)
replies("file_info_replies", "files-info-short", 2, ok(file_info()), items=2)

for routine in range(20):
    replies("other_replies", "completed-%02d" % routine, routine,
            ok(be32(0) * 6 + date() + wstr("text") * 2), items=2)
replies("other_replies", "refused", 0, ok(status=13, message="Invalid password"))



# ---- tree_walk: start, then items of a short name and three link bytes (0xFF: none) ------
def walk_item(name, first_file, first_sub, next_sibling):
    return short(name) + bytes([first_file & 0xFF, first_sub & 0xFF, next_sibling & 0xFF])


seed("tree_walk", "tree", bytes([0]) + b"".join(
    walk_item(n, *l) for n, l in [("Proj", [1, 3, -1]), ("a.txt", [-1, -1, 2]),
                                  ("b.txt", [-1, -1, -1]), ("Sub", [5, -1, 4]),
                                  ("Sub2", [-1, -1, -1]), ("c.txt", [-1, -1, -1])]))
seed("tree_walk", "loop", bytes([0]) + walk_item("Proj", 1, -1, -1) + walk_item("a", -1, -1, 2) +
     walk_item("b", -1, -1, 1))
seed("tree_walk", "hostile-names", bytes([0]) + walk_item("Proj", 1, 2, -1) +
     walk_item("..", -1, -1, -1) + walk_item("a/b", 3, -1, -1) + walk_item("x\\y", -1, -1, -1))
seed("tree_walk", "link-past-list", bytes([0]) + walk_item("Proj", 9, -1, -1))


def main():
    for target, files in SEEDS.items():
        folder = os.path.join(ROOT, target)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if name.startswith("seed-") and name not in files:
                os.remove(os.path.join(folder, name))
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
