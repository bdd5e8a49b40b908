"""Self-tests of the listing, item management, history and transaction requests, driven by
the self-tests' own client (its own field packing and reading, written apart from the
server's encoders). Expected values are worked out by hand from the fixture below."""

import datetime
import hashlib
import struct

import selftest_client as sc
import selftest_transfer as st
import test_server as ts
from selftest_client import i32, text

NOW = "2024-07-01T12:00:00"
FIXTURE = {
    "users": {"admin": "admin", "bob": "b"},
    "databases": {"Main": {
        "projects": [{"path": "$/Proj/Sub", "date": "2024-01-01T00:00:00"},
                     {"path": "$/Other", "date": "2024-01-01T00:00:00"}],
        "files": {
            "$/Proj/a.txt": {
                "versions": [{"text": "one", "date": "2024-01-02T00:00:00", "user": "bob",
                              "modified": "2023-12-31T10:00:00"},
                             {"text": "two!", "date": "2024-02-01T00:00:00",
                              "comment": "second"}],
                "checkouts": [{"user": "bob", "date": "2024-03-01T00:00:00", "comment": "edit",
                               "folder": "/home/bob/w", "computer": "BOBPC"}]},
            "$/Proj/b.bin": {"base64": "AAECAw==", "binary": True,
                             "date": "2024-01-03T00:00:00"},
            "$/Proj/Sub/c.txt": {"text": "c", "date": "2024-01-04T00:00:00"},
            "$/Proj/old.txt": {"text": "old", "date": "2024-01-05T00:00:00"},
        },
        "shares": {"$/Other/a.txt": {"source": "$/Proj/a.txt", "date": "2024-01-06T00:00:00"}},
        "labels": {"$/Proj": [{"label": "Beta", "comment": "first beta",
                               "date": "2024-01-10T00:00:00"}]},
        "deleted": [{"path": "$/Proj/old.txt", "date": "2024-01-07T00:00:00"}],
        "web_projects": {"$/Proj": "/srv/www/proj"},
        "excluded_types": [".obj"],
    }},
}
ZERO = (0, 0)


def ole(iso: str) -> tuple:
    """An ISO date as the wire's (whole days since 1899-12-30, milliseconds of the day)."""
    delta = datetime.datetime.fromisoformat(iso) - datetime.datetime(1899, 12, 30)
    return delta.days, delta.seconds * 1000 + delta.microseconds // 1000


def md5(data: bytes) -> bytes:
    return hashlib.md5(data).digest()


def paths(*items) -> bytes:
    return i32(len(items)) + b"".join(text(p) for p in items)


def flagged(*items) -> bytes:
    """int32 n; n x (string path; bool flag 0)."""
    return i32(len(items)) + b"".join(text(p) + i32(0) for p in items)


def no_dates() -> bytes:
    return sc.date(*ZERO) + sc.date(*ZERO)


# Readers of the reply records, the client's way.

def counted(f: sc.Fields, read_one) -> list:
    return [read_one(f) for _ in range(f.i32())]


def sub_item(f):
    return f.text(), f.bool(), f.i32(), f.i32(), f.i32()


def tree_item(ext):
    def read(f):
        head = (f.text(), f.bool(), f.date(), f.text(), f.i32(), f.i32())
        texts = (f.text(), f.text()) if ext else ()
        return head + texts + (f.i32(), f.i32(), f.i32())
    return read


def version_item(f):
    return f.text(), f.bool(), f.i32(), f.take(16), f.text(), f.i32(), f.bool(), f.bool()


def checkout_entry(ext):
    def read(f):
        head = (f.text(), f.text(), f.text(), f.date(), f.i32(), f.text())
        return head + ((f.text(), f.text()) if ext else ())
    return read


def status_item(f):
    return f.i32(), f.text()


class CommandTestCase(ts.ServerTestCase):
    extension = 0

    def setUp(self):
        super().setUp()
        self.server = self.serve()
        self.client = self.login()

    def serve(self, *extra):
        fixture = self.write("fixture.json", FIXTURE)
        return self.start("--data", fixture, "--now", NOW, "--server-extension",
                          str(self.extension), *extra)

    def login(self, user="admin", password="admin", server=None):
        client = self.connected(server or self.server)
        reply = client.login(user, password)
        self.assertEqual(reply.status, 0, reply.message)
        reply.fields.bool(), reply.fields.i32()
        client.login_id = reply.fields.i32()
        return client

    def ask(self, code, fields=b"", client=None, status=0) -> sc.Fields:
        reply = (client or self.client).request(code, fields)
        self.assertEqual(reply.status, status, reply.message)
        if status == 0:
            self.assertEqual(reply.message, "Completed")
        return reply.fields

    def fails(self, code, fields, message, client=None):
        reply = (client or self.client).request(code, fields)
        self.assertEqual((reply.status, reply.message, reply.fields.left), (1, message, 0))

    def done(self, fields: sc.Fields):
        self.assertEqual(fields.left, 0, "bytes left after the results")


class ListingTest(CommandTestCase):
    """One row per request: the fields sent, how the client reads the results, and what
    it must read. Each also checks that the log holds the request's exact bytes."""

    A_ITEM = ("a.txt", False, ole("2024-02-01T00:00:00"), "bob", 4, 2)
    B_ITEM = ("b.bin", False, ole("2024-01-03T00:00:00"), "", 0, 1)

    def cases(self, ext):
        a_texts = ("/home/bob/w", "$/Proj") if ext else ()
        b_texts = ("", "") if ext else ()
        a_ext = ("/home/bob/w", "BOBPC") if ext else ()
        proj = ("Proj", True, ole("2024-01-07T00:00:00"), "", 0, 6) + (("", "") if ext else ())
        return [
            # (code, fields, reader of the results, expected)
            (3, text("$/proj") + i32(0), lambda f: counted(f, sub_item), [
                ("Proj", True, 2, 1, -1), ("Sub", True, -1, -1, -1),
                ("a.txt", False, -1, -1, 3), ("b.bin", False, -1, -1, -1)]),
            (3, text("$/Proj") + i32(1), lambda f: counted(f, sub_item), [
                ("Proj", True, 3, 1, -1), ("Sub", True, 2, -1, -1), ("c.txt", False, -1, -1, -1),
                ("a.txt", False, -1, -1, 4), ("b.bin", False, -1, -1, -1)]),
            (59, text("$/Proj") + i32(0) + i32(1), lambda f: counted(f, tree_item(ext)), [
                proj + (1, -1, -1), self.A_ITEM + a_texts + (-1, -1, 2),
                self.B_ITEM + b_texts + (-1, -1, -1)]),
            (101, text("$/") + i32(1), lambda f: [(r[0], r[2], r[-3:]) for r in
                                                  counted(f, tree_item(ext))], [
                ("$/", ZERO, (-1, 1, -1)), ("Proj", ZERO, (2, -1, 3)),
                ("a.txt", ole("2024-02-01T00:00:00"), (-1, -1, -1)),
                ("Other", ZERO, (4, -1, -1)), ("a.txt", ole("2024-02-01T00:00:00"),
                                               (-1, -1, -1))]),
            # Proj at version 5 (old.txt added, not yet deleted), with its sub-project.
            (70, text("$/Proj") + i32(5) + i32(1) + i32(0), lambda f: counted(f, version_item), [
                ("Sub", True, 2, bytes(16), "admin", 0, False, False),
                ("Sub/c.txt", False, 1, md5(b"c"), "admin", 1, False, False),
                ("a.txt", False, 1, md5(b"one"), "bob", 3, True, False),
                ("b.bin", False, 1, md5(b"\0\1\2\3"), "admin", 4, False, True),
                ("old.txt", False, 1, md5(b"old"), "admin", 3, False, False)]),
            (71, text("$/Proj") + sc.date(*ole("2024-01-02T12:00:00")) + i32(0) + i32(0),
             lambda f: counted(f, version_item), [
                 ("a.txt", False, 1, md5(b"one"), "bob", 3, True, False)]),
            (21, text("$/Other/a.txt"),
             lambda f: (counted(f, checkout_entry(ext)), f.i32()),
             ([("a.txt", "$/Proj", "bob", ole("2024-03-01T00:00:00"), 2, "edit") + a_ext], 2)),
            (22, text("$/Proj/a.txt"), lambda f: f.texts(), ["$/Proj", "$/Other"]),
            (23, text("$/Proj/b.bin"), lambda f: (f.text(), f.i32(), f.date(), f.i32(), f.text()),
             ("Binary", 1, ole("2024-01-03T00:00:00"), 4, "")),
            (23, text("$/Proj/a.txt"), lambda f: (f.text(), f.i32(), f.date(), f.i32(), f.text()),
             ("Text", 2, ole("2024-02-01T00:00:00"), 4, "second")),
            (24, text("$/Proj"), lambda f: tuple(f.i32() for _ in range(5)) + (f.date(), f.text()),
             (1, 0, 2, 1, 6, ole("2024-01-07T00:00:00"), "")),
            (25, text("$/Proj"), lambda f: counted(f, lambda f: (f.text(), f.byte())),
             [("old.txt", 0)]),
            (37, b"", lambda f: counted(f, lambda f: (f.text(), f.text())),
             [("$/Proj", "/srv/www/proj")]),
            (52, text("$/PROJ/sub"), lambda f: f.bool(), True),
            (52, text("$/Proj/a.txt"), lambda f: f.bool(), False),
            (66, flagged("$/Proj/old.txt", "$/Proj/new.OBJ", "$/Proj/Sub", "$/Proj/new.txt"),
             lambda f: [tuple(f.bool() for _ in range(4)) for _ in range(4)],
             [(True, True, False, False), (False, False, True, False),
              (True, False, False, True), (False, False, False, False)]),
            (68, flagged("$/Proj/a.txt", "$/nope"),
             lambda f: [(f.bool(), f.bool(), f.bool(), f.text(), f.i32(), f.i32())
                        + ((f.text(), f.text()) if ext else ()) for _ in range(2)],
             [(True, False, True, "", 0, 2) + (("", "") if ext else ()),
              (False, False, False, "", 0, 0) + (("", "") if ext else ())]),
        ]

    def run_cases(self, ext):
        for number, (code, fields, read, expected) in enumerate(self.cases(ext)):
            with self.subTest(code=code, case=number):
                results = self.ask(code, fields)
                self.assertEqual(read(results), expected)
                self.done(results)
                entry = self.requests(self.server)[-1]
                self.assertEqual(entry["raw"], (bytes((code,)) + fields).hex())
                self.assertEqual(entry["reply"]["status"], 0)

    def test_listing_requests(self):
        self.run_cases(ext=False)

    def test_files_info_plain_and_extended(self):
        items = (i32(0) + i32(3) + text("$/Proj/a.txt") + i32(1) + i32(0) + i32(0)
                 + text("$/Proj/a.txt") + i32(0) + i32(1) + i32(1)
                 + text("$/nope") + i32(0) + i32(7) + i32(0))
        common = [(0, 2, False, False, 4, md5(b"two!"), "bob", "admin"),
                  (0, 1, False, False, 3, md5(b"one"), "bob", "bob"),
                  (1, 7, False, False, 0, bytes(16), "No such file or version", "")]

        def read(f, extended, ext):
            rows = []
            for _ in range(3):
                row = (f.i32(), f.i32(), f.bool(), f.bool(), f.i32(), f.take(16), f.text(),
                       f.text())
                if extended:
                    row += (f.text(),) + ((f.text(), f.text()) if ext else ())
                rows.append(row)
            return rows

        results = self.ask(67, items)
        self.assertEqual(read(results, False, False), common)
        self.done(results)
        results = self.ask(100, items)  # without the extension flag: one more text only
        self.assertEqual([r[-1] for r in read(results, True, False)], ["$/Proj", "$/Proj", ""])
        self.done(results)


class ExtensionListingTest(ListingTest):
    """The same rows with the server-extension flag of the handshake set: 21, 59, 68 and
    100 carry their extra texts."""

    extension = 1

    def test_listing_requests(self):
        self.run_cases(ext=True)

    def test_files_info_plain_and_extended(self):
        fields = i32(0) + i32(1) + text("$/Other/a.txt") + i32(0) + i32(0) + i32(0)

        def read(f, texts):
            row = (f.i32(), f.i32(), f.bool(), f.bool(), f.i32(), f.take(16))
            row += tuple(f.text() for _ in range(texts))
            self.done(f)
            return row

        common = (0, 2, False, False, 4, md5(b"two!"), "bob", "admin")
        self.assertEqual(read(self.ask(67, fields), 2), common)  # never the extra texts
        self.assertEqual(read(self.ask(100, fields), 5),
                         common + ("$/Proj", "/home/bob/w", "BOBPC"))

    def test_check_out_and_status_of_the_owner(self):
        bob = self.login("bob", "b")
        results = self.ask(68, flagged("$/Proj/a.txt", "$/Other/a.txt"), client=bob)
        read = [(results.bool(), results.bool(), results.bool(), results.text(),
                 results.i32(), results.i32(), results.text(), results.text())
                for _ in range(2)]
        # Through the share the check-out is in another project, which 68 names.
        self.assertEqual(read, [(True, True, False, "", 2, 2, "/home/bob/w", "BOBPC"),
                                (True, True, False, "$/Proj", 2, 2, "/home/bob/w", "BOBPC")])
        self.done(results)


class ListingRefusalTest(CommandTestCase):
    def test_unknown_and_wrong_items_fail_the_request(self):
        cases = [
            (3, text("$/nope") + i32(0), "$/nope does not exist"),
            (59, text("$/Proj/a.txt") + i32(0) + i32(0), "$/Proj/a.txt is not a project"),
            (21, text("$/Proj"), "$/Proj is not a file"),
            (70, text("$/Proj") + i32(99) + i32(0) + i32(0), "$/Proj has no version 99"),
            (23, text("Proj/a.txt"), "Proj/a.txt is not a server path"),
            (71, text("$/Proj") + sc.date(-700000, 0) + i32(0) + i32(0),
             "The date ole:-700000,0 is not a valid date"),
        ]
        for code, fields, message in cases:
            with self.subTest(code=code):
                self.fails(code, fields, message)
        # A list whose count runs past the request is refused, the connection goes on.
        reply = self.client.request(66, i32(1000))
        self.assertTrue(reply.message.startswith("Malformed request"), reply.message)
        self.assertEqual(self.ask(52, text("$/")).bool(), True)


class ItemManagementTest(CommandTestCase):
    """Each case changes a fresh store, then a listing shows the change."""

    def fresh(self):
        self.server = self.serve()
        self.client = self.login()

    def names(self, project):
        return [name for name, *_ in counted(self.ask(3, text(project) + i32(0)), sub_item)][1:]

    def deleted(self, project):
        return counted(self.ask(25, text(project)), lambda f: (f.text(), f.byte()))

    def per_item(self, code, fields, count, read=status_item):
        results = self.ask(code, fields)
        items = [read(results) for _ in range(count)]
        self.done(results)
        return items

    def test_per_item_requests(self):
        completed = (0, "Completed")
        self.assertEqual(self.per_item(4, text("new") + paths("$/Proj/New", "$/Proj/a.txt",
                                                               "$/Nope/X", "$/Proj/old.txt"), 4),
                         [completed, (1, "$/Proj/a.txt already exists"),
                          (1, "Project $/Nope does not exist"),
                          (1, "A deleted item $/Proj/old.txt exists; recover or purge it first")])
        self.assertTrue(self.ask(52, text("$/Proj/New")).bool())

        self.assertEqual(self.per_item(5, i32(0) + paths("$/Proj/b.bin", "$/Proj/a.txt"), 2),
                         [completed, (1, "$/Proj/a.txt is checked out by bob")])
        self.assertEqual(self.deleted("$/Proj"), [("b.bin", 0), ("old.txt", 0)])
        self.assertEqual(self.per_item(5, i32(1) + paths("$/Proj/New"), 1), [completed])
        self.assertEqual(self.deleted("$/Proj"), [("b.bin", 0), ("old.txt", 0)])

        recovered = self.per_item(7, paths("$/Proj/old.txt", "$/Proj/a.txt"), 2,
                                  lambda f: (f.date(), f.i32(), f.text()))
        self.assertEqual(recovered, [(ole(NOW), 0, "Completed"),
                                     (ZERO, 1, "$/Proj/a.txt is not a deleted item")])
        self.assertEqual(self.per_item(32, paths("$/Proj/b.bin", "$/Proj/old.txt"), 2),
                         [completed, (1, "$/Proj/old.txt is not a deleted item")])
        self.assertEqual(self.deleted("$/Proj"), [])
        self.assertEqual(self.names("$/Proj"), ["Sub", "a.txt", "old.txt"])
        self.assertEqual(self.per_item(5, i32(0) + paths(), 0), [])

    def test_whole_requests(self):
        cases = [
            # (request, fields, then: request, fields, reader, expected)
            (6, text("$/Proj/b.bin") + text("B.dat"),
             3, text("$/Proj") + i32(0), lambda f: [r[0] for r in counted(f, sub_item)],
             ["Proj", "Sub", "a.txt", "B.dat"]),
            (19, text("$/Proj/Sub") + text("$/Other"),
             52, text("$/Other/Sub"), lambda f: f.bool(), True),
            (8, text("$/Proj/b.bin") + text("$/Other") + i32(0) + text("shared"),
             22, text("$/Other/b.bin"), lambda f: f.texts(), ["$/Proj", "$/Other"]),
            (9, text("$/Proj/Sub") + text("$/Other") + i32(0) + i32(1) + text("c"),
             22, text("$/Proj/Sub/c.txt"), lambda f: f.texts(), ["$/Proj/Sub", "$/Other/Sub"]),
            # A new path as target: the share takes that name.
            (9, text("$/Proj/Sub") + text("$/Other/Copy") + i32(0) + i32(1) + text(""),
             3, text("$/Other/Copy") + i32(1), lambda f: [r[0] for r in counted(f, sub_item)],
             ["Copy", "c.txt"]),
            # Proj as it was at its version 3: a.txt (pinned at 1) but not yet b.bin.
            (99, text("$/Proj") + text("$/Other") + i32(1) + i32(3) + sc.date(*ZERO) + i32(0)
             + i32(0) + text(""),
             59, text("$/Other/Proj") + i32(0) + i32(1),
             lambda f: [(r[0], r[4], r[5]) for r in counted(f, tree_item(False))][1:],
             [("a.txt", 4, 1)]),
            # By date (the flag 0): as of 2024-01-03 12:00 b.bin was there too.
            (99, text("$/Proj") + text("$/Other/Old") + i32(0) + i32(0)
             + sc.date(*ole("2024-01-03T12:00:00")) + i32(0) + i32(0) + text(""),
             3, text("$/Other/Old") + i32(0), lambda f: [r[0] for r in counted(f, sub_item)],
             ["Old", "a.txt", "b.bin"]),
            (16, text("$/Proj/Sub/c.txt") + i32(1),
             59, text("$/Proj/Sub") + i32(0) + i32(1),
             lambda f: counted(f, tree_item(False))[1][4], 1),
            (33, text("$/Proj/b.bin") + text("v1") + text("label note"),
             34, text("$/Proj/b.bin") + text("") + no_dates(),
             lambda f: (f.bool(), f.i32(), f.i32(), f.text(), f.date(), f.text(), f.text(),
                        f.text(), f.text(), f.bool(), f.bool()),
             (False, 2, 1, "admin", ole(NOW), "Labeled", "v1", "", "label note", False, True)),
        ]
        for code, fields, check, check_fields, read, expected in cases:
            with self.subTest(code=code, fields=fields[:24]):
                self.fresh()
                self.ask(code, fields)
                results = self.ask(check, check_fields)
                self.assertEqual(read(results), expected)

    def test_pin_unpin_and_branch_results(self):
        pinned = self.ask(16, text("$/Proj/Sub/c.txt") + i32(1))
        self.assertEqual(pinned.date(), ole("2024-01-04T00:00:00"))
        unpinned = self.ask(17, text("$/Proj/Sub/c.txt"))
        self.assertEqual((unpinned.date(), unpinned.i32()), (ole("2024-01-04T00:00:00"), 0))
        self.fails(17, text("$/Proj/Sub/c.txt"), "$/Proj/Sub/c.txt is not pinned")
        self.fails(16, text("$/Proj/a.txt") + i32(1), "$/Proj/a.txt is checked out by bob")
        # The branch date is a little-endian double day count, not the two-int32 form.
        branched = self.ask(18, text("$/Other/a.txt") + text("own way"))
        days, ms = ole(NOW)
        self.assertEqual(struct.unpack("<d", branched.take(8))[0], days + ms / 86_400_000)
        self.assertEqual(branched.i32(), 0)  # no longer shared, and not checked out there
        self.done(branched)
        self.assertEqual(self.ask(22, text("$/Proj/a.txt")).texts(), ["$/Proj"])
        self.fails(18, text("$/Proj/b.bin") + text(""), "$/Proj/b.bin is not shared")
        self.fails(48, text("$/Other") + i32(0), "$/Other is not a web project")
        self.assertEqual(self.ask(48, text("$/proj") + i32(1)).left, 0)
        self.assertEqual(self.requests(self.server, 48)[-1]["notes"],
                         {"deployments": 1, "folder": "/srv/www/proj"})
        self.fails(19, text("$/Proj") + text("$/Proj/Sub"), "$/Proj cannot be moved below itself")
        self.fails(6, text("$/Proj/a.txt") + text("a/b"), "Invalid name: 'a/b'")
        self.fails(9, text("$/Proj") + text("$/Proj/Sub") + i32(0) + i32(1) + text(""),
                   "A project cannot be shared under itself")


class HistoryTest(CommandTestCase):
    def file_history(self, path, user="", start=ZERO, end=ZERO):
        f = self.ask(34, text(path) + text(user) + sc.date(*start) + sc.date(*end))
        flag = f.bool()
        entries = counted(f, lambda f: (f.i32(), f.text(), f.date(), f.text(), f.text(),
                                        f.text(), f.text(), f.bool(), f.bool()))
        self.done(f)
        return flag, entries

    def test_file_history_and_filters(self):
        v2 = (2, "admin", ole("2024-02-01T00:00:00"), "Checked in", "", "second", "", False, False)
        v1 = (1, "bob", ole("2024-01-02T00:00:00"), "Created", "", "", "", False, False)
        cases = [
            # (user filter, from, to, entries); the file is not pinned
            ("", ZERO, ZERO, [v2, v1]),
            ("BOB", ZERO, ZERO, [v1]),
            ("", ole("2024-01-15T00:00:00"), ZERO, [v2]),
            ("", ZERO, ole("2024-01-15T00:00:00"), [v1]),
            ("carol", ZERO, ZERO, []),
        ]
        for user, start, end, entries in cases:
            with self.subTest(user=user, start=start, end=end):
                self.assertEqual(self.file_history("$/Other/a.txt", user, start, end),
                                 (False, entries))

    def test_file_history_marks_the_pinned_version(self):
        self.ask(16, text("$/Proj/Sub/c.txt") + i32(1))
        pinned, entries = self.file_history("$/Proj/Sub/c.txt")
        self.assertTrue(pinned)
        # The pinned mark sits on version 1 only; no entry lacks a version of its own.
        self.assertEqual({(e[0], e[7], e[8]) for e in entries},
                         {(e[0], e[0] == 1, False) for e in entries})
        self.assertIn(1, [e[0] for e in entries])

    def test_project_history(self):
        def history(include_files, recursive):
            f = self.ask(35, text("$/Proj") + i32(include_files) + i32(recursive) + text("")
                         + no_dates())
            rows = counted(f, lambda f: (f.text(), f.bool(), f.i32(), f.text(), f.date(),
                                         f.text(), f.text(), f.text(), f.text()))
            self.done(f)
            return rows

        own = history(0, 0)
        self.assertEqual(own[0], ("$/Proj", True, 6, "admin", ole("2024-01-10T00:00:00"),
                                  "Labeled Beta", "Beta", "", "first beta"))
        self.assertEqual([(r[2], r[5]) for r in own[1:]], [
            (6, "old.txt deleted"), (5, "old.txt added"), (4, "b.bin added"),
            (3, "a.txt added"), (2, "Sub added"), (1, "Created")])
        everything = history(1, 1)
        self.assertEqual(everything[0][:3], ("$/Proj/a.txt", False, 2))
        self.assertEqual({r[0] for r in everything},
                         {"$/Proj", "$/Proj/Sub", "$/Proj/Sub/c.txt", "$/Proj/a.txt",
                          "$/Proj/b.bin"})
        dates = [r[4] for r in everything]
        self.assertEqual(dates, sorted(dates, reverse=True))


class TransactionTest(CommandTestCase):
    """Get, add, check-out, check-in and undo end to end, bodies on transfer connections."""

    def transfer(self):
        client = self.connected(self.server)
        self.addCleanup(client.close)
        return client

    def get_items(self, results, count):
        items = [(results.text(), results.i32(), results.i32(), results.bool(), results.date(),
                  results.date(), results.i32(), results.text()) for _ in range(count)]
        self.done(results)
        return items

    def test_get_latest_then_close_with_the_zero_byte(self):
        login = self.client.login_id
        fields = (i32(0) + i32(1) + i32(login) + i32(3) + text("$/Proj/a.txt") + i32(1)
                  + text("$/Proj/missing") + i32(0) + text("$/other/A.TXT") + i32(0))
        items = self.get_items(self.ask(38, fields), 3)
        self.assertEqual(items, [
            ("a.txt;1", 1, 3, False, ole("2023-12-31T10:00:00"), ole("2024-01-02T00:00:00"),
             0, "Completed"),
            ("", 0, 0, False, ZERO, ZERO, 1, "$/Proj/missing does not exist"),
            ("a.txt;2", 2, 4, False, ole("2024-02-01T00:00:00"), ole("2024-02-01T00:00:00"),
             0, "Completed")])
        # The bodies wait under (login id, item index); mode 1 dates them by modification.
        result = st.get_package(self.transfer(), login, [(0, "a.txt;1"), (2, "a.txt;2")])
        self.assertEqual(result.package, b"one" + b"two!")
        self.assertEqual(result.dates, [ole("2023-12-31T10:00:00"), ole("2024-02-01T00:00:00")])
        # The zero byte closes the transaction without a reply: the next reply is 82's.
        self.client.send_body(b"\0")
        self.assertEqual(self.client.request(82).message, "")
        end = self.requests(self.server, 0)[0]
        self.assertEqual((end["raw"], end["reply"], end["notes"]["closed"]["indexes"]),
                         ("00", None, [0, 2]))
        # Its bodies are gone: asking again breaks the transfer connection off.
        late = self.transfer()
        st.request_get(late, login, [(0, "a.txt;1")])
        self.assertTrue(late.is_closed())

    def test_get_at_a_version_and_at_a_date(self):
        login = self.client.login_id
        tail = i32(0) + i32(2) + i32(login) + paths("$/Proj/a.txt", "$/Proj/b.bin")

        def read(results):
            items = [(results.text(), results.i32(), results.date(), results.date(),
                      results.i32(), results.text()) for _ in range(2)]
            self.done(results)
            return items

        at_version = read(self.ask(61, text("$/Proj") + i32(3) + i32(0) + tail))
        self.assertEqual(at_version, [
            ("a.txt;1", 3, ole("2023-12-31T10:00:00"), ole("2024-01-02T00:00:00"), 0,
             "Completed"),
            ("", 0, ZERO, ZERO, 1, "$/Proj/b.bin did not exist at version 3 of $/Proj")])
        by_date = read(self.ask(62, text("$/Proj") + sc.date(*ole("2024-03-01T00:00:00"))
                                + i32(0) + tail))
        self.assertEqual([(name, size) for name, size, *_ in by_date],
                         [("a.txt;2", 4), ("b.bin;1", 4)])
        # A file as the anchor: that file's version.
        one = self.ask(61, text("$/Proj/a.txt") + i32(1) + i32(0) + i32(0) + i32(2) + i32(login)
                       + paths("$/Proj/a.txt"))
        self.assertEqual(one.text(), "a.txt;1")
        result = st.get_package(self.transfer(), login, [(0, "a.txt;1")])
        self.assertEqual((result.package, result.dates), (b"one", [ole("2024-01-02T00:00:00")]))

    def test_add_after_the_bodies(self):
        login = self.client.login_id
        when = ole("2024-06-01T08:00:00")
        answers = st.deliver_package(self.transfer(), login, [
            (0, b"new text", when), (1, b"bin\0ary", when), (3, b"clash", when)])
        self.assertEqual(answers, [(True, "Completed")] * 3)
        fields = (text("added") + i32(0) + i32(login) + i32(5)
                  + i32(0) + text("$/Proj/n.txt") + i32(0) + i32(0)
                  + i32(1) + text("$/Proj/n.bin") + i32(0) + i32(1)
                  + i32(2) + text("$/Proj/x.txt") + i32(0) + i32(0)
                  + i32(3) + text("$/Proj/a.txt") + i32(2) + i32(0)
                  + i32(4) + text("$/Proj/x.obj") + i32(0) + i32(0))
        results = self.ask(40, fields)
        items = [(results.date(), results.i32(), results.text()) for _ in range(5)]
        self.done(results)
        self.assertEqual(items, [
            (ole(NOW), 0, "Completed"), (ole(NOW), 0, "Completed"),
            (ZERO, 1, "No body was received for item 2"),
            (ZERO, 1, "$/Proj/a.txt already exists"),
            (ZERO, 1, "The file type has been excluded in server")])
        kinds = [self.ask(23, text(p)).text() for p in ("$/Proj/n.txt", "$/Proj/n.bin")]
        self.assertEqual(kinds, ["Text", "Binary"])
        # The client's last-write time became the version's modification time.
        items = self.get_items(self.ask(38, i32(0) + i32(1) + i32(login)
                                        + i32(1) + text("$/Proj/n.bin") + i32(0)), 1)
        self.assertEqual(items[0][:5], ("n.bin;1", 1, 7, True, when))

    def check_out(self, client, items, ext=None):
        """Request 72 with (path, fetch, local path) items; the local paths (and a computer
        name) go only with the server-extension flag."""
        ext = self.extension if ext is None else ext
        fields = text("co") + i32(0) + i32(2) + i32(client.login_id) + i32(len(items))
        for path, fetch, local in items:
            fields += text(path) + i32(fetch) + (text(local) if ext else b"")
        fields += text("PC-7") if ext else b""
        results = self.ask(72, fields, client=client)
        rows = [(results.text(), results.date(), results.text(), results.i32(), results.date(),
                 results.date(), results.i32(), results.i32(), results.i32(), results.text())
                for _ in items]
        self.done(results)
        return rows

    def test_check_out_fetch_and_report(self):
        rows = self.check_out(self.client, [("$/Proj/a.txt", 1, ""), ("$/Proj/b.bin", 1, ""),
                                            ("$/Proj/Sub/c.txt", 0, "")])
        self.assertEqual(rows[0][-2:], (1, "File $/Proj/a.txt is checked out by bob"))
        self.assertEqual(rows[1], ("b.bin;1", ole(NOW), "admin", 3, ole("2024-01-03T00:00:00"),
                                   ole("2024-01-03T00:00:00"), 1, 4, 0, "Completed"))
        self.assertEqual(rows[2][0], "")  # checked out without a body
        self.assertEqual(st.get_package(self.transfer(), self.client.login_id,
                                        [(1, "b.bin;1")]).package, b"\0\1\2\3")
        # Second step: no code byte, one int32 per item; answered with status 0 alone.
        self.client.send_body(i32(1) + i32(0) + i32(19000))
        reply = self.client.read_reply()
        self.assertEqual((reply.status, reply.message, reply.fields.left), (0, "Completed", 0))
        step = self.requests(self.server, 73)[0]
        self.assertEqual((step["uncoded"], step["raw"], step["notes"]["failed"]),
                         (True, (i32(1) + i32(0) + i32(19000)).hex(), [0, 2]))
        # The check-outs stand, the one whose outcome failed included.
        for path in ("$/Proj/b.bin", "$/Proj/Sub/c.txt"):
            entries = counted(self.ask(21, text(path)), checkout_entry(False))
            self.assertEqual([(e[2], e[4], e[5]) for e in entries], [("admin", 1, "co")])

    def test_check_in_with_a_delta_then_undo(self):
        login = self.client.login_id
        self.check_out(self.client, [("$/Proj/b.bin", 0, ""), ("$/Proj/Sub/c.txt", 0, "")])
        self.client.send_body(i32(0) + i32(0))
        self.client.read_reply()
        self.assertEqual(self.ask(80, i32(0) + i32(login) + i32(1) + text("$/Proj/b.bin")
                                  + i32(0)).left, 0)
        new = b"\0\1\2\3" * 1000 + b"tail"
        rounds = []
        answers = st.deliver_package(self.transfer(), login, [(0, new, ole("2024-06-30T00:00:00"))],
                                     delta_flag=True, rounds=rounds)
        self.assertEqual((answers, rounds), ([(True, "Completed")], ["matched"]))
        fields = (i32(0) + text("fix") + i32(3) + text("$/Proj/b.bin") + i32(0) + i32(0)
                  + text("$/Proj/Sub/c.txt") + i32(1) + i32(1) + text("$/Proj/a.txt") + i32(0)
                  + i32(2))
        results = self.ask(81, fields)
        rows = [(results.i32(), results.i32(), results.date(), results.text(), results.i32(),
                 results.i32(), results.text()) for _ in range(3)]
        self.done(results)
        self.assertEqual(rows, [
            (0, 2, ole(NOW), "", 0, 0, "Completed"),
            (1, 1, ole("2024-01-04T00:00:00"), "", 0, 0, "Completed"),
            (2, 0, ZERO, "", 0, 1, "You do not have file $/Proj/a.txt checked out")])
        info = self.ask(67, i32(0) + i32(1) + text("$/Proj/b.bin") + i32(0) + i32(0) + i32(0))
        self.assertEqual((info.i32(), info.i32(), info.bool(), info.bool(), info.i32(),
                          info.take(16)), (0, 2, False, True, len(new), md5(new)))
        history = self.ask(34, text("$/Proj/b.bin") + text("") + no_dates())
        history.bool(), history.i32()
        self.assertEqual((history.i32(), history.text(), history.date(), history.text(),
                          history.text(), history.text()),
                         (2, "admin", ole(NOW), "Checked in", "", "fix"))
        # Undo: a check-out of mine is released, one of another user's is refused.
        self.check_out(self.client, [("$/Proj/Sub/c.txt", 0, "")])
        self.client.send_body(i32(0))
        self.client.read_reply()
        results = self.ask(43, i32(2) + text("$/Proj/Sub/c.txt") + i32(0)
                           + text("$/Proj/a.txt") + i32(5))
        rows = [(results.i32(), results.date(), results.text(), results.i32(), results.i32(),
                 results.text()) for _ in range(2)]
        self.done(results)
        self.assertEqual(rows, [
            (1, ole("2024-01-04T00:00:00"), "", 0, 0, "Completed"),
            (5, ZERO, "", 0, 1, "You do not have file $/Proj/a.txt checked out")])

    def test_login_id_must_be_the_sessions(self):
        wrong = self.client.login_id + 1
        for code, fields in ((38, i32(0) + i32(0) + i32(wrong) + i32(0)),
                             (80, i32(0) + i32(wrong) + i32(0)),
                             (40, text("") + i32(0) + i32(wrong) + i32(0))):
            with self.subTest(code=code):
                self.fails(code, fields, f"The login id {wrong} is not this session's "
                                         f"({self.client.login_id})")


class ExtensionTransactionTest(TransactionTest):
    extension = 1

    def test_check_out_sends_local_paths_and_the_computer(self):
        rows = self.check_out(self.client, [("$/Proj/b.bin", 0, "/home/admin/w/b.bin")])
        self.assertEqual(rows[0][-2:], (0, "Completed"))
        self.client.send_body(i32(0))
        self.client.read_reply()
        entries = counted(self.ask(21, text("$/Proj/b.bin")), checkout_entry(True))
        self.assertEqual(entries[0][-2:], ("/home/admin/w", "PC-7"))
        # 81 with the leading flag set carries the local paths and the computer too, and
        # keeps the check-out.
        fields = (i32(1) + text("") + i32(1) + text("$/Proj/b.bin") + i32(1) + i32(0)
                  + text("/home/admin/w/b.bin") + text("PC-7"))
        results = self.ask(81, fields)
        self.assertEqual([results.i32() for _ in range(2)], [0, 1])
        results.date(), results.text()
        self.assertEqual((results.i32(), results.i32()), (3, 0))
        self.assertEqual(self.requests(self.server, 81)[0]["fields"]["computer"], "PC-7")


class ReplyFaultTest(CommandTestCase):
    def test_list_faults(self):
        def beyond_frame(count, elements_left):
            def check(f):
                self.assertEqual(f.i32(), count)
                self.assertEqual(f.left, elements_left)  # the elements stay as they were
            return check

        def two_texts_for_three(f):
            self.assertEqual(f.i32(), 3)
            with self.assertRaises(ValueError):
                [f.text() for _ in range(3)]

        cases = [
            # (fault, code, fields, check of the results)
            # Four records of 24, 23, 25 and 25 bytes after the count.
            ("bad-count=3", 3, text("$/Proj") + i32(0), beyond_frame(0x10000000, 97)),
            ("bad-count=21:-1", 21, text("$/Proj/a.txt"), beyond_frame(-1, 46 + 4)),
            ("bad-count=22:3", 22, text("$/Proj/a.txt"), two_texts_for_three),
            ("short-list=66", 66, flagged("$/Proj/a.txt", "$/Proj/b.bin"),
             lambda f: self.assertEqual(f.left, 16)),
        ]
        for fault, code, fields, check in cases:
            with self.subTest(fault=fault):
                self.server = self.serve("--fault", fault)
                self.client = self.login()
                check(self.ask(code, fields))
                logged = self.requests(self.server, code)[0]["reply"]["list_fault"]
                self.assertEqual(list(logged)[0], fault.split("=")[0])
                # Requests of other codes are untouched.
                self.assertEqual(self.ask(52, text("$/Proj")).bool(), True)

    def test_refuse_item(self):
        self.server = self.serve("--fault", "refuse-item=38:$/proj/B.BIN:77:Locked: by test",
                                 "--fault", "refuse-item=$/Proj/Sub/c.txt")
        self.client = self.login()
        login = self.client.login_id
        fields = (i32(0) + i32(0) + i32(login) + i32(3) + text("$/Proj/a.txt") + i32(0)
                  + text("$/Proj/b.bin") + i32(0) + text("$/Proj/Sub/c.txt") + i32(0))
        results = self.ask(38, fields)
        statuses = []
        for _ in range(3):
            results.text(), results.i32(), results.i32(), results.bool(), results.date()
            results.date()
            statuses.append((results.i32(), results.text()))
        self.assertEqual(statuses, [(0, "Completed"), (77, "Locked: by test"),
                                    (1, "Refused by the test server")])
        # Refused items get no body.
        self.assertEqual(self.requests(self.server, 38)[0]["notes"]["transaction"]["indexes"],
                         [0])
        # Without a code the fault acts on every per-item request: the delete is refused.
        deleted = self.ask(5, i32(0) + paths("$/Proj/Sub/c.txt"))
        self.assertEqual((deleted.i32(), deleted.text()), (1, "Refused by the test server"))

    def test_second_step_without_a_reply(self):
        self.server = self.serve("--check-out-second-step", "69")
        self.client = self.login()
        TransactionTest.check_out(self, self.client, [("$/Proj/b.bin", 0, "")])
        self.client.send_body(i32(0))
        # 69 is not answered, so the next reply belongs to the next request.
        reply = self.client.request(52, text("$/Proj"))
        self.assertEqual((reply.status, reply.fields.bool()), (0, True))
        step = self.requests(self.server, 69)[0]
        self.assertEqual((step["uncoded"], step["reply"]), (True, None))

    def test_a_second_step_that_is_no_whole_int32s_is_still_taken(self):
        TransactionTest.check_out(self, self.client, [("$/Proj/b.bin", 0, "")])
        self.client.send_body(i32(0) + b"\1")
        reply = self.client.read_reply()
        self.assertEqual(reply.status, 0)
        step = self.requests(self.server, 73)[0]
        self.assertEqual((step["fields"], step["trailing"]), ({"outcomes": [0]}, 1))


class MalformedRequestTest(CommandTestCase):
    extension = 1  # the requests with the most fields

    def test_every_cut_request_is_refused_cleanly(self):
        login = self.client.login_id
        valid = {
            3: text("$/Proj") + i32(1),
            59: text("$/Proj") + i32(-1) + i32(-1),
            70: text("$/Proj") + i32(2) + i32(1) + i32(0),
            71: text("$/Proj") + sc.date(*ole(NOW)) + i32(1) + i32(0),
            21: text("$/Proj/a.txt"),
            66: flagged("$/Proj/a.txt", "$/Proj/n.txt"),
            67: i32(0) + i32(1) + text("$/Proj/a.txt") + i32(0) + i32(0) + i32(0),
            68: flagged("$/Proj/a.txt"),
            4: text("c") + paths("$/Proj/N1"),
            5: i32(0) + paths("$/Proj/zz"),
            6: text("$/Proj/zz") + text("yy"),
            8: text("$/Proj/zz") + text("$/Other") + i32(0) + text(""),
            99: text("$/Proj/zz") + text("$/Other") + i32(1) + i32(1) + sc.date(*ZERO)
            + i32(0) + i32(0) + text(""),
            16: text("$/Proj/zz") + i32(1),
            33: text("$/Proj/zz") + text("L") + text(""),
            34: text("$/Proj/a.txt") + text("") + no_dates(),
            35: text("$/Proj") + i32(1) + i32(1) + text("") + no_dates(),
            38: i32(0) + i32(0) + i32(login) + i32(1) + text("$/Proj/zz") + i32(0),
            61: text("$/Proj") + i32(1) + i32(0) + i32(0) + i32(0) + i32(login)
            + paths("$/Proj/zz"),
            40: text("") + i32(0) + i32(login) + i32(1) + i32(0) + text("$/Proj/zz") + i32(0)
            + i32(0),
            72: text("") + i32(0) + i32(0) + i32(login) + i32(1) + text("$/Proj/zz") + i32(0)
            + text("/w/zz") + text("PC"),
            80: i32(0) + i32(login) + i32(1) + text("$/Proj/zz") + i32(0),
            81: i32(1) + text("") + i32(1) + text("$/Proj/zz") + i32(0) + i32(0) + text("/w/zz")
            + text("PC"),
            43: i32(1) + text("$/Proj/zz") + i32(0),
        }
        for code, fields in valid.items():
            with self.subTest(code=code):
                for cut in range(len(fields)):
                    reply = self.client.request(code, fields[:cut])
                    self.assertEqual(reply.status, 1, (cut, reply.message))
                    self.assertTrue(reply.message.startswith("Malformed request"),
                                    (cut, reply.message))
                reply = self.client.request(code, fields)  # whole, it is answered
                self.assertFalse(reply.message.startswith(("Malformed", "Test server error")),
                                 reply.message)
                if code == 72 and reply.status == 0:
                    self.client.send_body(i32(1))
                    self.client.read_reply()
        self.assertEqual(self.client.request(82).status, 0)
