"""End-to-end self-tests of transfer connections: packages 65 and 64, file bodies, delta
exchanges and the package faults, driven by the self-tests' own client side."""

import hashlib
import io
import os
import random
import struct
import threading
import time
import zipfile
import zlib

import qst_test_server
import selftest_client as sc
import selftest_transfer as st
import test_server as ts
from qstserver.faults import FaultOptionError, parse_fault
from selftest_client import i32

DEFAULT_KEY = ts.DEFAULT_KEY
NOW = "2024-07-01T12:00:00"
NOW_DATE = (45474, 43_200_000)  # 2024-07-01 12:00 as whole days and milliseconds
WHEN = (45400, 3_600_000)       # a client's last-write time: 2024-04-18 01:00


def data_of(size: int, seed: int = 0) -> bytes:
    return random.Random(seed).randbytes(size)


class TransferTestCase(ts.ServerTestCase):
    """A logged-in main connection and transfer connections beside it."""

    mode = 0

    def file(self, name: str, data: bytes) -> str:
        path = os.path.join(self.folder, name)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def serve(self, *args, mode=None):
        mode = self.mode if mode is None else mode
        extra = self.cert_args() if mode == 2 else ("--mode", str(mode))
        return self.start(*extra, "--now", NOW, *args)

    def login(self, server, mode=None) -> tuple:
        """A main connection, logged in; returns it and its login id."""
        mode = self.mode if mode is None else mode
        main = self.connected(server, **self.handshake(mode))
        reply = main.login_encrypted(DEFAULT_KEY) if mode == 1 else main.login()
        self.assertEqual(reply.status, 0, reply.message)
        reply.fields.bool(), reply.fields.i32()
        return main, reply.fields.i32()

    def handshake(self, mode) -> dict:
        if mode == 2:  # as a transfer connection: no CA asked for, the file is at hand
            return {"cert_request": 0, "ca_file": f"{self.certs}/ca.pem"}
        return {}

    def transfer(self, server, login_id, mode=None, attach=True) -> sc.Client:
        mode = self.mode if mode is None else mode
        client = self.connected(server, **self.handshake(mode))
        if mode == 1 and attach:
            st.attach(client, login_id, DEFAULT_KEY)
        return client

    def closed_with(self, server, client, reason: str) -> None:
        self.assertTrue(client.is_closed())
        reasons = [line["reason"] for line in server.log_lines("close")]
        self.assertTrue(any(reason in text for text in reasons), reasons)


class TransferConnectionTest(ts.CertificatesMixin, TransferTestCase):
    def test_get_package_in_every_mode(self):
        a, b = data_of(3000, 1), b"second body"
        for mode in (0, 1, 2):
            for compression in (False, True):
                with self.subTest(mode=mode, compression=compression):
                    server = self.serve("--prepare", f"*:4:alpha={self.file('a', a)}",
                                        "--prepare", f"*:9={self.file('b', b)}", mode=mode)
                    _, login_id = self.login(server, mode)
                    client = self.transfer(server, login_id, mode)
                    result = st.get_package(client, login_id, [(4, "alpha"), (9, "any")],
                                            compression)
                    self.assertEqual(result.package, a + b)
                    self.assertEqual(result.dates, [NOW_DATE, NOW_DATE])
                    sent = server.log_lines("sent")
                    self.assertEqual([(line["index"], line["size"], line["login_id"])
                                      for line in sent], [(4, 3000, login_id), (9, 11, login_id)])
                    entry = self.requests(server, 65)[0]
                    self.assertEqual(entry["reply"]["raw"], True)
                    self.assertEqual(entry["notes"]["bodies"][0]["form"],
                                     "zipped" if compression else "plain")
                    if mode == 1:
                        self.assertEqual(entry["frame"]["key"], "user")
                    # The connection stays open for the next package.
                    again = st.get_package(client, login_id, [(9, "")])
                    self.assertEqual(again.package, b)
                    answers = st.deliver_package(client, login_id, [(2, a, WHEN)],
                                                 compression=compression)
                    self.assertEqual(answers, [(True, "Completed")])
                    self.assertEqual(server.log_lines("received")[0]["md5"],
                                     hashlib.md5(a).hexdigest())

    def test_login_id_must_belong_to_a_logged_in_session(self):
        def unknown(server, mode):
            _, login_id = self.login(server, mode)
            return self.transfer(server, login_id, mode), login_id + 77

        def ended(server, mode):
            main, login_id = self.login(server, mode)
            client = self.transfer(server, login_id, mode)
            self.assertEqual(client.request(82).status, 0)  # the attach has been read
            main.close()
            deadline = time.time() + 5
            while not server.log_lines("close") and time.time() < deadline:
                time.sleep(0.02)
            # A session ends with its main connection, and the close line says so.
            self.assertEqual(server.log_lines("close")[0]["ended_sessions"], [login_id])
            return client, login_id

        def not_attached(server, mode):
            _, login_id = self.login(server, mode)
            return self.transfer(server, login_id, mode, attach=False), login_id

        def attached_elsewhere(server, mode):
            _, first = self.login(server, mode)
            _, second = self.login(server, mode)
            return self.transfer(server, first, mode), second

        cases = [
            # (mode, set-up, close reason)
            (0, unknown, "belongs to no logged-in session"),
            (2, unknown, "belongs to no logged-in session"),
            (0, ended, "belongs to no logged-in session"),
            (1, ended, "belongs to no logged-in session"),
            (1, not_attached, "before the attach message"),
            (1, attached_elsewhere, "the connection is attached to"),
        ]
        for mode, setup, reason in cases:
            with self.subTest(mode=mode, case=setup.__name__):
                server = self.serve("--prepare", f"*:0={self.file('x', b'x')}", mode=mode)
                client, login_id = setup(server, mode)
                st.request_get(client, login_id, [(0, "x")])
                self.closed_with(server, client, reason)
                self.assertEqual(server.log_lines("sent"), [])


class PackageTest(TransferTestCase):
    def test_body_pieces(self):
        cases = [
            # (size, message lengths the client receives)
            (0, [4]),
            (1, [5]),
            (65532, [65536]),
            (65533, [65536, 1]),
            (65532 + 65536 + 10, [65536, 65536, 10]),
        ]
        for size, lengths in cases:
            with self.subTest(size=size):
                body = data_of(size, size)
                server = self.serve("--prepare", f"*:1={self.file('p', body)}")
                _, login_id = self.login(server)
                result = st.get_package(self.transfer(server, login_id), login_id, [(1, "p")])
                self.assertEqual((result.package, result.pieces), (body, [lengths]))
                # The same body sent back is received with the same cut.
                client = self.transfer(server, login_id)
                answers = st.deliver_package(client, login_id, [(2, body, WHEN)])
                self.assertEqual(answers, [(True, "Completed")])
                received = server.log_lines("received")[0]
                self.assertEqual((received["size"], received["date"]),
                                 (size, "2024-04-18T01:00:00.000"))
                self.assertEqual(self.requests(server, 64)[0]["notes"]["bodies"][0]["messages"],
                                 len(lengths))

    def test_deliver_package(self):
        received_folder = os.path.join(self.folder, "received")
        server = self.serve("--received", received_folder)
        _, login_id = self.login(server)
        members = [(3, data_of(70000, 3), WHEN), (5, b"", WHEN), (8, b"tail", (45401, 0))]
        cases = [
            # (compression, package sent, answers)
            (False, None, [(True, "Completed")] * 3),
            (True, None, [(True, "Completed")] * 3),
            (False, b"".join(m[1] for m in members) + b"surplus", [(True, "Completed")] * 3),
            (False, members[0][1] + b"ta",
             [(True, "Completed"), (True, "Completed"),
              (False, "The package is shorter than its members")]),
        ]
        for compression, package, answers in cases:
            with self.subTest(compression=compression, package=package and len(package)):
                client = self.transfer(server, login_id)
                self.assertEqual(st.deliver_package(client, login_id, members, package,
                                                    compression), answers)
        for index, data, _ in members:
            with open(os.path.join(received_folder, f"{login_id}-{index}"), "rb") as handle:
                self.assertEqual(handle.read(), data)
        lines = server.log_lines("received")
        self.assertEqual(len(lines), 12)
        self.assertEqual([line["accepted"] for line in lines[-3:]], [True, True, False])
        self.assertEqual(lines[0]["md5"], hashlib.md5(members[0][1]).hexdigest())
        self.assertEqual(self.requests(server, 64)[2]["notes"]["surplus"], 7)

    def test_prepared_bodies_from_the_store_and_a_fixture(self):
        fixture = self.write("fixture.json", {
            "databases": {"Main": {"files": {"$/P/a.txt": {"versions": [
                {"text": "one", "date": "2024-01-01T00:00:00"},
                {"text": "two!", "date": "2024-02-01T06:00:00"}]}}}},
            "transfers": {"prepared": [
                {"index": 0, "server_path": "$/P/a.txt", "version": 1},
                {"index": 1, "text": "literal", "name": "n1", "date": "2024-03-01T00:00:00"},
                {"index": 2, "path": "x.bin"}]}})
        self.file("x.bin", b"from a file")
        server = self.serve("--data", fixture, "--prepare", "*:3=$/P/a.txt")
        _, login_id = self.login(server)
        result = st.get_package(self.transfer(server, login_id), login_id,
                                [(0, ""), (1, "n1"), (2, ""), (3, "")])
        self.assertEqual(result.package, b"one" + b"literal" + b"from a file" + b"two!")
        self.assertEqual(result.dates, [(45292, 0), (45352, 0), NOW_DATE, (45323, 21_600_000)])
        start = server.log_lines("start")[0]
        self.assertEqual([(p["index"], p["size"]) for p in start["prepared"]],
                         [(0, 3), (1, 7), (2, 11), (3, 4)])

    def test_prepare_options_are_checked(self):
        for option in ("*:0", "x:0=f", "*:y=f", "*=f", "*:0=/no/such/file", "*:0=$/missing"):
            with self.subTest(option=option):
                with self.assertRaises((ValueError, OSError)):
                    qst_test_server.make_server(qst_test_server.build_parser().parse_args(
                        ["--prepare", option]))

    def test_refusals_close_the_connection(self):
        prepared = self.file("p", b"prepared")
        big = data_of(70000, 9)

        def get(fields):
            return bytes((65,)) + fields

        def deliver(fields):
            return bytes((64,)) + fields

        cases = [
            # (name, what the client sends, close reason or logged error)
            ("index not prepared", lambda c, l: st.request_get(c, l, [(1, "p")]),
             "no body is prepared"),
            ("other body name", lambda c, l: st.request_get(c, l, [(0, "other")]),
             "prepared as 'named'"),
            ("delta for two members", lambda c, l: st.request_get(
                c, l, [(0, "named"), (0, "named")], delta_flag=True),
             "delta asked for a package of 2 members"),
            ("negative member size", lambda c, l: c.send_body(deliver(
                st.request_fields(False, False, l) + i32(1) + i32(0) + i32(-5) + sc.date(0, 0))),
             "negative size"),
            ("count past the message", lambda c, l: c.send_body(get(
                st.request_fields(False, False, l) + i32(1000))), "malformed GetPackage"),
            ("first piece too long", lambda c, l: self.deliver_cut(c, l, big, [65536, 4464]),
             "first message holds 65536 file bytes, expected 65532"),
            ("later piece too short", lambda c, l: self.deliver_cut(
                c, l, big, [65532, 100, 4368]), "message 2 holds 100 bytes, expected 4468"),
            ("body past the cap", lambda c, l: self.deliver_raw(c, l, i32(300000) + bytes(10)),
             "exceeds the cap"),
            ("compressed body message", lambda c, l: self.deliver_raw(
                c, l, i32(3000) + bytes(3000), compress=True), "came compressed"),
            ("zipped body that is no archive", lambda c, l: self.deliver_raw(
                c, l, i32(8) + bytes(8), zipped=True), "zipped package body"),
            ("signature that does not add up", lambda c, l: self.bad_signature(c, l),
             "signature:"),
        ]
        for name, act, reason in cases:
            with self.subTest(name):
                server = self.serve("--prepare", f"*:0:named={prepared}", "--max-body", "200000")
                _, login_id = self.login(server)
                client = self.transfer(server, login_id)
                act(client, login_id)
                self.assertTrue(client.is_closed())
                logged = [line.get("reason", "") + line.get("error", "")
                          for line in server.log_lines() if line["event"] in ("close", "error")]
                self.assertTrue(any(reason in line for line in logged), logged)
                # The server goes on serving others.
                other = self.transfer(server, login_id)
                self.assertEqual(st.get_package(other, login_id, [(0, "named")]).package,
                                 b"prepared")

    @staticmethod
    def deliver_cut(client, login_id, data, pieces):
        client.send_body(bytes((64,)) + st.request_fields(False, False, login_id) + i32(1)
                         + i32(0) + i32(len(data)) + sc.date(*WHEN))
        st.send_body(client, data, False, pieces)

    @staticmethod
    def deliver_raw(client, login_id, first_message, compress=False, zipped=False):
        client.send_body(bytes((64,)) + st.request_fields(zipped, False, login_id) + i32(1)
                         + i32(0) + i32(8) + sc.date(*WHEN))
        client.send_body(first_message, compress=compress)

    @staticmethod
    def bad_signature(client, login_id):
        st.request_get(client, login_id, [(0, "named")], delta_flag=True)
        st.flags(client, True)
        st.send_body(client, struct.pack("<qi", 5000, 2048) + bytes(20), False)


class DeltaTest(TransferTestCase):
    BASE = data_of(60_000, 7)
    NEW = BASE[:20_000] + b"a change in the middle" + BASE[20_500:] + b"and a new end"

    def test_get_with_delta(self):
        BASE, NEW = self.BASE, self.NEW  # noqa: N806 - the table reads better this way
        cases = [
            # (client's base, compression, faults, rounds, delta digests sent)
            (None, False, (), ["no base"], []),
            (BASE, False, (), ["matched"], ["sound"]),
            (BASE, True, (), ["matched"], ["sound"]),
            (NEW, False, (), ["matched"], ["sound"]),
            (data_of(5000, 8), False, (), ["matched"], ["sound"]),
            (BASE, False, ("wrong-digest=2",), ["mismatch", "mismatch", "matched"],
             ["wrong", "wrong", "sound"]),
            (BASE, True, ("wrong-digest=65:3",), ["mismatch"] * 3, ["wrong"] * 3),
            (BASE, False, ("wrong-digest",), ["mismatch"] * 3, ["wrong"] * 3),
            (BASE, False, ("wrong-digest@1",), ["matched"], ["sound"]),  # another member
        ]
        for base, compression, faults, rounds, digests in cases:
            with self.subTest(base=base and len(base), compression=compression, faults=faults):
                args = [arg for fault in faults for arg in ("--fault", fault)]
                server = self.serve("--prepare", f"*:0={self.file('new', self.NEW)}", *args)
                _, login_id = self.login(server)
                client = self.transfer(server, login_id)
                result = st.get_package(client, login_id, [(0, "new")], compression, True, base)
                self.assertEqual((result.package, result.rounds), (self.NEW, rounds))
                exchange = self.requests(server, 65)[0]["notes"]["delta"]
                self.assertEqual([a.get("digest") for a in exchange["attempts"] if "digest" in a],
                                 digests)
                self.assertEqual(exchange["whole_body"], rounds[-1] != "matched")
                if base is self.BASE and not faults:
                    attempt = exchange["attempts"][0]
                    self.assertEqual((attempt["block_size"], attempt["blocks"]), (2048, 30))
                    self.assertTrue(attempt["block_size_as_expected"])
                    self.assertLess(attempt["literal_bytes"], 3 * 2048)

    def test_deliver_with_delta(self):
        BASE = self.BASE  # noqa: N806
        cases = [
            # (server's base, faults, rounds, package received)
            (None, (), ["no base"]),
            (BASE, (), ["matched"]),
            (BASE, ("wrong-digest=64:1",), ["mismatch", "matched"]),
            (BASE, ("wrong-digest=3",), ["mismatch"] * 3),
            (BASE, ("wrong-digest",), ["mismatch"] * 3),
        ]
        for base, faults, rounds in cases:
            with self.subTest(base=base is not None, faults=faults):
                args = [arg for fault in faults for arg in ("--fault", fault)]
                if base is not None:
                    args += ["--base", f"*:6={self.file('base', base)}"]
                server = self.serve(*args)
                _, login_id = self.login(server)
                client = self.transfer(server, login_id)
                seen = []
                answers = st.deliver_package(client, login_id, [(6, self.NEW, WHEN)],
                                             compression=True, delta_flag=True, rounds=seen)
                self.assertEqual((answers, seen), ([(True, "Completed")], rounds))
                received = server.log_lines("received")[0]
                self.assertEqual(received["md5"], hashlib.md5(self.NEW).hexdigest())
                exchange = self.requests(server, 64)[0]["notes"]["delta"]
                self.assertEqual(len(exchange["attempts"]), len(rounds))
                self.assertEqual(exchange["whole_body"], rounds[-1] != "matched")

    def test_delta_that_does_not_rebuild_is_retried(self):
        # A client whose delta leaves out a byte: the server's digest check catches it.
        server = self.serve("--base", f"*:0={self.file('base', self.BASE)}")
        _, login_id = self.login(server)
        client = self.transfer(server, login_id)
        client.send_body(bytes((64,)) + st.request_fields(False, True, login_id) + i32(1)
                         + i32(0) + i32(len(self.NEW)) + sc.date(*WHEN))
        verdicts = []
        for _ in range(3):
            self.assertEqual(st.read_flags(client, 1), (1,))
            signature = st.receive_body(client, False)
            info = st.delta(self.NEW[:-1], signature)
            st.send_body(client, info[:-16] + st.md4(self.NEW), False)
            verdicts.append(st.read_flags(client, 2))
        self.assertEqual(verdicts, [(0, 1), (0, 1), (0, 0)])
        st.send_body(client, self.NEW, False)
        self.assertEqual(st.read_answers(client, 1), [(True, "Completed")])
        attempts = self.requests(server, 64)[0]["notes"]["delta"]["attempts"]
        self.assertEqual([a["digest_matched"] for a in attempts], [False] * 3)


class PackageFaultTest(TransferTestCase):
    BODY = data_of(200_000, 11)

    def ready(self, *faults, extra=()):
        args = [arg for fault in faults for arg in ("--fault", fault)]
        server = self.serve("--prepare", f"*:0={self.file('body', self.BODY)}",
                            "--prepare", f"*:1={self.file('small', b'small')}", *args, *extra)
        _, login_id = self.login(server)
        return server, self.transfer(server, login_id), login_id

    def test_failures_of_a_get(self):
        def body_cut(client, login_id):
            st.request_get(client, login_id, [(0, "b")])
            with self.assertRaises(ConnectionError):
                st.receive_body(client, False)

        def reply_missing(client, login_id):
            st.request_get(client, login_id, [(0, "b")])
            self.assertEqual(st.receive_body(client, False), self.BODY)
            with self.assertRaises(ConnectionError):
                client.read_message()

        def package_short(client, login_id):
            result = st.get_package(client, login_id, [(1, "s"), (0, "b")])
            self.assertEqual(result.package, b"small" + self.BODY[:-10])

        def next_request_fails(client, login_id):
            self.assertEqual(st.get_package(client, login_id, [(1, "s")]).package, b"small")
            with self.assertRaises(OSError):
                st.request_get(client, login_id, [(1, "s")])
                client.read_message()  # in case the send still went into a buffer

        def other_member_untouched(client, login_id):
            self.assertEqual(st.get_package(client, login_id, [(1, "s")]).package, b"small")
            reply_missing(client, login_id)

        cases = [
            # (fault, what the client sees)
            ("close-mid-body", body_cut),
            ("close-mid-body=65", body_cut),
            ("close-on=65", body_cut),
            ("close-before-reply", reply_missing),
            ("close-mid-frame=65", reply_missing),
            ("short-package=10", package_short),
            ("reset-after-packages=1", next_request_fails),
            ("close-before-reply=65@0", other_member_untouched),
        ]
        for fault, check in cases:
            with self.subTest(fault=fault):
                server, client, login_id = self.ready(fault)
                check(client, login_id)

    def test_packages_longer_than_their_members_and_zip_bombs(self):
        # What Python's zipfile makes of the archive: the entry's claimed size and its data.
        def archive_of(client, login_id, compression=True):
            st.request_get(client, login_id, [(1, "s")], compression)
            header, body = client.read_message()
            size = struct.unpack(">I", body[:4])[0]
            data = body[4:]
            while len(data) < size:
                data += client.read_message()[1]
            client.read_message()  # the dates
            archive = zipfile.ZipFile(io.BytesIO(data))
            entry = archive.infolist()[0]
            start = 30 + sum(struct.unpack_from("<HH", data, 26))
            inflated = zlib.decompress(data[start:start + entry.compress_size], -15)
            return entry, inflated

        server, client, login_id = self.ready("long-package=10")
        self.assertEqual(st.get_package(client, login_id, [(1, "s")]).package,
                         b"small" + bytes(10))
        server, client, login_id = self.ready("long-package=3")
        self.assertEqual(st.get_package(client, login_id, [(1, "s")], True).package,
                         b"small" + bytes(3))

        bomb = 5 << 20
        for fault, claim in ((f"zip-bomb={bomb}", bomb), (f"lying-zip-bomb={bomb}", 5)):
            with self.subTest(fault=fault):
                server, client, login_id = self.ready(fault)
                entry, inflated = archive_of(client, login_id)
                self.assertEqual(entry.file_size, claim)
                self.assertLess(entry.compress_size, bomb // 500)
                self.assertEqual(inflated, bytes(bomb))
                self.assertEqual(entry.CRC, zlib.crc32(inflated))

        # Without compression there is no archive to replace: the package goes as it is.
        server, client, login_id = self.ready("zip-bomb")
        self.assertEqual(st.get_package(client, login_id, [(1, "s")]).package, b"small")

    def test_failures_of_a_delivery(self):
        BODY = self.BODY  # noqa: N806
        cases = [
            # (fault, package, what the server logs about the body)
            ("close-mid-body=64", BODY, {"direction": "in", "what": "package", "cut": True}),
            ("close-before-reply=64", b"small", {"form": "plain", "size": 5}),
        ]
        for fault, package, body in cases:
            with self.subTest(fault=fault):
                server, client, login_id = self.ready(fault)
                with self.assertRaises(OSError):
                    st.deliver_package(client, login_id, [(0, package, WHEN)])
                entry = self.requests(server, 64)[0]
                self.assertIsNone(entry["reply"])
                self.assertEqual({k: entry["notes"]["bodies"][0].get(k) for k in body}, body)
                self.assertEqual(server.log_lines("received"), [])

    def test_close_mid_body_of_a_delta_delivery_cuts_the_signature(self):
        server, client, login_id = self.ready(
            "close-mid-body", extra=("--base", f"*:0={self.file('base', self.BODY)}"))
        client.send_body(bytes((64,)) + st.request_fields(False, True, login_id) + i32(1)
                         + i32(0) + i32(len(self.BODY)) + sc.date(*WHEN))
        self.assertEqual(st.read_flags(client, 1), (1,))
        with self.assertRaises(ConnectionError):
            st.receive_body(client, False)

    def test_refused_member(self):
        server, client, login_id = self.ready("refuse-member=7:Locked by the test")
        answers = st.deliver_package(client, login_id,
                                     [(6, b"a", WHEN), (7, b"b", WHEN), (8, b"c", WHEN)])
        self.assertEqual(answers, [(True, "Completed"), (False, "Locked by the test"),
                                   (True, "Completed")])
        self.assertEqual([line["accepted"] for line in server.log_lines("received")],
                         [True, False, True])

    def test_slow_bodies_and_delayed_replies(self):
        # Four messages, three pauses of 0.1 s; the reply waits 0.2 s more.
        server, client, login_id = self.ready("slow-body=65:0.1", "delay=65:0.2")
        started = time.monotonic()
        st.request_get(client, login_id, [(0, "b")])
        client.read_message()
        first = time.monotonic()
        body = client.read_message()[1]
        while len(body) < len(self.BODY) - 65532:
            body += client.read_message()[1]
        got_body = time.monotonic()
        client.read_message()
        done = time.monotonic()
        # Every pause falls after the request left, so the times since then are bounds.
        self.assertLess(first - started, 0.1)
        self.assertGreaterEqual(got_body - started, 0.3)
        self.assertGreaterEqual(done - started, 0.5)

    def test_five_connections_move_at_once(self):
        # Each body waits 0.15 s between its four messages: five in a row take at least
        # 2.25 s, five at once about 0.45 s; the bound between leaves room for a busy machine.
        server, _, login_id = self.ready("slow-body=0.15")
        results = [None] * 5
        clients = [self.transfer(server, login_id) for _ in range(5)]

        def run(number):
            if number % 2:
                results[number] = st.get_package(clients[number], login_id, [(0, "b")]).package
            else:
                results[number] = st.deliver_package(clients[number], login_id,
                                                     [(number + 10, self.BODY, WHEN)])
        started = time.monotonic()
        threads = [threading.Thread(target=run, args=(n,)) for n in range(5)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(10)
        self.assertLess(time.monotonic() - started, 2.0)
        self.assertEqual(results, [[(True, "Completed")], self.BODY] * 2 + [[(True, "Completed")]])
        self.assertEqual(sorted(line["index"] for line in server.log_lines("received")),
                         [10, 12, 14])

    def test_fault_options(self):
        parsed = {
            "close-mid-body=65@3": (65, None, 3),
            "close-before-reply@2": (None, None, 2),
            "wrong-digest": (None, None, None),
            "wrong-digest=64:2@5": (64, 2, 5),
            "short-package": (65, 1, None),
            "long-package=7@2": (65, 7, 2),
            "zip-bomb": (65, 1 << 30, None),
            "lying-zip-bomb=100": (65, 100, None),
            "slow-body=0.5": (None, 0.5, None),
            "refuse-member=4": (64, "Refused by the test server", 4),
            "reset-after-packages=2": (None, 2, None),
        }
        for option, expected in parsed.items():
            with self.subTest(option=option):
                fault = parse_fault(option)
                self.assertEqual((fault.code, fault.value, fault.member), expected)
        for option in ("wrong-digest=0", "short-package=0", "long-package=0", "zip-bomb=0",
                       "close-mid-body=@x",
                       "refuse-member", "reset-after-packages=0", "slow-body"):
            with self.subTest(option=option):
                with self.assertRaises(FaultOptionError):
                    parse_fault(option)


if __name__ == "__main__":
    import unittest
    unittest.main()
