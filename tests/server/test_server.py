"""End-to-end self-tests: the server as a child process, driven by the tiny client."""

import errno
import json
import os
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import qst_test_server
import selftest_client as sc
from qstserver.faults import FaultOptionError, parse_fault
from selftest_client import date, i32, text

DEFAULT_KEY = b"QstTestUserKey16"
BOB_KEY = bytes(range(0x10, 0x20))


class InProcessServer:
    """The server built from the same command line, run on threads of this process: much
    faster to start than a child process. ProcessTest covers the process itself."""

    def __init__(self, *args: str, log: str | None = None):
        argv = ["--port", "0", *args] + (["--log", log] if log else [])
        self.server = qst_test_server.make_server(qst_test_server.build_parser().parse_args(argv))
        self.server.start()
        self.port = self.server.port
        self.log_path = log

    def client(self) -> sc.Client:
        return sc.Client(self.port)

    def log_lines(self, event: str | None = None) -> list:
        with open(self.log_path, encoding="utf-8") as handle:
            lines = [json.loads(line) for line in handle if line.strip()]
        return [line for line in lines if event is None or line["event"] == event]

    def stop(self) -> None:
        self.server.stop()
        self.server.log.close()


class ServerTestCase(unittest.TestCase):
    """Starts servers in a private folder and stops them after the test."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qst-server-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start(self, *args, process=False):
        log_path = os.path.join(self.folder, f"log{len(os.listdir(self.folder))}.jsonl")
        server = (sc.ServerProcess if process else InProcessServer)(*args, log=log_path)
        self.addCleanup(server.stop)
        return server

    def connected(self, server, **handshake) -> sc.Client:
        client = server.client()
        self.addCleanup(client.close)
        client.connect(**handshake)
        return client

    def logged_in(self, server, **handshake) -> sc.Client:
        client = self.connected(server, **handshake)
        reply = client.login()
        self.assertEqual((reply.status, reply.message), (0, "Completed"))
        return client

    def write(self, name: str, content) -> str:
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(content if isinstance(content, str) else json.dumps(content))
        return path

    def requests(self, server, code=None) -> list:
        lines = server.log_lines("request")
        return [line for line in lines if code is None or line["code"] == code]


class CertificatesMixin:
    certs = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.certs = tempfile.mkdtemp(prefix="qst-certs-")
        subprocess.run([sc.MAKE_CA, cls.certs], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.certs, True)
        super().tearDownClass()

    def cert_args(self, leaf="server", ca="ca"):
        return ("--mode", "2", "--cert", f"{self.certs}/{leaf}.pem",
                "--key", f"{self.certs}/{leaf}.key", "--ca", f"{self.certs}/{ca}.pem")


class HandshakeTest(CertificatesMixin, ServerTestCase):
    def test_plain_mode_fields(self):
        server = self.start("--server-extension", "1")
        client = self.connected(server)
        self.assertEqual(client.handshake, {
            "magic": sc.MAGIC, "versions": "6.2", "raw1": 0x04030201, "mode": 0,
            "text": "QST test server", "raw2": 0x08070605, "int": 0,
            "word1": 6, "word2": 2, "value": 1, "extension": 1})
        record = server.log_lines("handshake")[0]
        self.assertEqual((record["client_version"], record["mode"]), ("6.2", 0))

    def test_accepted_versions_text_is_configurable(self):
        for versions in ("5.3,6.2,6.3", "6.21"):
            with self.subTest(versions=versions):
                client = self.start("--versions", versions).client()
                self.addCleanup(client.close)
                self.assertEqual(client.greet()["versions"], versions)

    def test_raw_fields_are_little_endian(self):
        client = self.start().client()
        self.addCleanup(client.close)
        client.sock.sendall(struct.pack(">I", sc.MAGIC))
        greeting = client.recv_exact(4 + 4 + 3 + 4)
        self.assertEqual(greeting[-4:], b"\x01\x02\x03\x04")

    def test_wrong_client_magic_closes(self):
        server = self.start()
        client = server.client()
        self.addCleanup(client.close)
        client.sock.sendall(struct.pack(">I", 0x12345678))
        self.assertTrue(client.is_closed())
        self.assertIn("0x12345678", server.log_lines("close")[0]["reason"])

    def test_blowfish_mode_enciphers_with_the_connection_key(self):
        server = self.start("--mode", "1")
        client = self.connected(server)
        self.assertEqual(client.handshake["mode"], 1)
        reply = client.request(44)
        self.assertEqual((reply.status, reply.fields.texts()), (0, ["Main"]))
        self.assertEqual(reply.wire_length % 8, 0)
        self.assertEqual(self.requests(server)[0]["frame"]["key"], "connection")

    def test_tls_with_the_ca_sent_in_the_clear(self):
        server = self.start(*self.cert_args())
        client = self.connected(server, cert_request=1)
        with open(f"{self.certs}/ca.pem", "rb") as handle:
            self.assertEqual(client.handshake["ca"], handle.read())
        self.assertIn(client.handshake["tls"], ("TLSv1.2", "TLSv1.3"))
        self.assertEqual(client.login().status, 0)
        self.assertEqual(server.log_lines("handshake")[0]["cert_request"], 1)

    def test_tls_without_asking_for_the_ca(self):
        server = self.start(*self.cert_args())
        client = self.connected(server, cert_request=0, ca_file=f"{self.certs}/ca.pem",
                                server_hostname="127.0.0.1")  # the address is in the SAN
        self.assertNotIn("ca", client.handshake)
        self.assertEqual(client.request(44).status, 0)
        self.assertEqual(server.log_lines("handshake")[0]["cert_request"], 0)

    def test_tls_below_1_2_is_refused(self):
        server = self.start(*self.cert_args())
        client = server.client()
        self.addCleanup(client.close)
        client.greet()
        client.sock.sendall(text("6.2"))
        client.recv_exact(16)
        client.sock.sendall(struct.pack("<I", 0))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        try:
            context.maximum_version = ssl.TLSVersion.TLSv1_1
            context.minimum_version = ssl.TLSVersion.TLSv1
        except ValueError:
            self.skipTest("this OpenSSL cannot offer TLS 1.1")
        with self.assertRaises((ssl.SSLError, OSError)):
            context.wrap_socket(client.sock, server_hostname="localhost")

    def test_negative_certificate_material(self):
        cases = {
            "certificate for another host": ("wronghost", "ca"),
            "certificate from an unrelated CA": ("other-server", "ca"),
        }
        for name, (leaf, ca) in cases.items():
            with self.subTest(name):
                server = self.start(*self.cert_args(leaf, ca))
                client = server.client()
                self.addCleanup(client.close)
                client.greet()
                with self.assertRaises(ssl.SSLCertVerificationError):
                    client.finish_handshake(cert_request=1)


class LoginTest(ServerTestCase):
    def test_login_outcomes(self):
        users = self.write("users.json", {
            "alice": {"password": "pw", "must_change_password": True, "days_until_expiry": 3},
            "bob": "secret"})
        server = self.start("--users", users, "--database", "Other")
        cases = [
            # (database, user, password, status, message, must change, days)
            ("Main", "alice", "pw", 0, "Completed", True, 3),
            ("other", "BOB", "secret", 0, "Completed", False, -1),  # names fold ASCII case
            ("Main", "bob", "Secret", 1, "Invalid user name or password", None, None),
            ("Main", "carol", "x", 1, "Invalid user name or password", None, None),
            ("Nowhere", "bob", "secret", 1, "Database Nowhere does not exist", None, None),
        ]
        for database, user, password, status, message, must_change, days in cases:
            with self.subTest(database=database, user=user, password=password):
                client = self.connected(server)
                reply = client.login(user, password, database)
                self.assertEqual((reply.status, reply.message), (status, message))
                if status == 0:
                    self.assertEqual((reply.fields.bool(), reply.fields.i32()), (must_change, days))
                    self.assertGreater(reply.fields.i32(), 0)
                self.assertEqual(reply.fields.left, 0)
        with open(server.log_path, encoding="utf-8") as handle:
            log = handle.read()
        self.assertNotIn("secret", log)  # passwords never reach the log
        self.assertNotIn('"pw"', log)

    def test_login_identifiers_differ(self):
        server = self.start()
        ids = set()
        for _ in range(3):
            reply = self.connected(server).login()
            reply.fields.bool(), reply.fields.i32()
            ids.add(reply.fields.i32())
        self.assertEqual(len(ids), 3)

    def test_commands_need_a_login_but_aliases_and_notice_do_not(self):
        server = self.start()
        client = self.connected(server)
        self.assertEqual(client.request(44).status, 0)
        self.assertEqual(client.request(82).status, 0)
        reply = client.request(2, text("$/"))
        self.assertEqual((reply.status, reply.message), (1, "Not logged in"))

    def test_change_password(self):
        server = self.start("--user", "dave:old")
        client = self.connected(server)
        self.assertEqual(client.login("dave", "old").status, 0)
        self.assertEqual(client.request(20, text("new")).status, 0)
        self.assertEqual(self.connected(server).login("dave", "old").status, 1)
        self.assertEqual(self.connected(server).login("dave", "new").status, 0)
        self.assertEqual(self.requests(server, 20)[0]["fields"], {"password": "<3 bytes>"})

    def test_plain_login_is_refused_on_a_blowfish_port(self):
        client = self.connected(self.start("--mode", "1"))
        reply = client.login()
        self.assertEqual((reply.status, reply.message),
                         (1, "This server port requires the encrypted login"))


class EncryptedLoginTest(ServerTestCase):
    def test_login_switches_both_directions_to_the_user_key(self):
        server = self.start("--mode", "1", "--user", f"bob:pw:{BOB_KEY.hex()}")
        client = self.connected(server)
        reply = client.login_encrypted(BOB_KEY, "bob", "pw")
        self.assertEqual((reply.status, reply.fields.bool(), reply.fields.i32()), (0, False, -1))
        # The reply itself still travels under the connection key.
        self.assertEqual(sc.bf_decrypt(sc.CONNECTION_KEY, reply.raw)[:reply.length], reply.body)
        reply = client.request(2, text("$/"))  # client.key is now the user's key
        self.assertEqual((reply.status, reply.fields.texts()), (0, []))
        login, listing = self.requests(server)
        self.assertEqual(login["frame"]["key"], "connection")
        self.assertEqual(login["notes"]["check_ok"], True)
        self.assertEqual(login["notes"]["password_ok"], True)
        self.assertEqual(login["fields"]["password_length"], 2)
        self.assertEqual(login["fields"]["server_address"], "127.0.0.1")
        self.assertEqual(listing["frame"]["key"], "user")
        self.assertEqual(listing["reply"]["key"], "user")

    def test_password_lengths(self):
        for password in ("", "12345678", "123456789"):
            with self.subTest(password=password):
                server = self.start("--mode", "1", "--user", f"eve:{password}")
                client = self.connected(server)
                self.assertEqual(client.login_encrypted(DEFAULT_KEY, "eve", password).status, 0)
                fields = self.requests(server, 49)[0]["fields"]
                self.assertEqual(fields["password_length"], len(password))
                self.assertEqual(fields["password"], f"<{-(-len(password) // 8) * 8} bytes>")

    def test_refusals_keep_the_connection_key(self):
        cases = {
            "wrong key": (dict(user_key=BOB_KEY), "The Blowfish user key does not match "
                                                  "the server's key for this user"),
            "wrong password": (dict(user_key=DEFAULT_KEY, password="nope"),
                               "Invalid user name or password"),
            "wrong mode": (dict(user_key=DEFAULT_KEY, mode=2),
                           "The login names encryption mode 2, the port runs mode 1"),
            "unknown database": (dict(user_key=DEFAULT_KEY, database="X"),
                                 "Database X does not exist"),
        }
        server = self.start("--mode", "1")
        for name, (kwargs, message) in cases.items():
            with self.subTest(name):
                client = self.connected(server)
                reply = client.login_encrypted(**kwargs)
                self.assertEqual((reply.status, reply.message), (1, message))
                self.assertEqual(client.key, sc.CONNECTION_KEY)
                self.assertEqual(client.request(44).status, 0)

    def test_encrypted_login_is_refused_on_a_plain_port(self):
        client = self.connected(self.start())
        reply = client.login_encrypted(DEFAULT_KEY)
        self.assertEqual((reply.status, reply.message),
                         (1, "The encrypted login is only for a Blowfish server port"))

    def test_malformed_password_length_is_answered(self):
        server = self.start("--mode", "1")
        client = self.connected(server)
        fields = text("Main") + text("admin") + text("h") + i32(1) + i32(40) + bytes(8)
        reply = client.request(49, fields)
        self.assertEqual(reply.status, 1)
        self.assertTrue(reply.message.startswith("Malformed request"), reply.message)
        self.assertEqual(client.request(44).status, 0)  # the connection goes on


class TransferAttachTest(ServerTestCase):
    def attach(self, client, login_id, key):
        body = bytes((96,)) + i32(1234) + i32(login_id) + key[8:] + key[:8] + i32(4321)
        self.assertEqual(len(body), 29)
        client.send_body(body)

    def test_attach_switches_to_the_session_key(self):
        server = self.start("--mode", "1")
        main = self.connected(server)
        reply = main.login_encrypted(DEFAULT_KEY)
        reply.fields.bool(), reply.fields.i32()
        login_id = reply.fields.i32()
        transfer = self.connected(server, cert_request=0)
        self.attach(transfer, login_id, DEFAULT_KEY)
        transfer.key = DEFAULT_KEY
        self.assertEqual(transfer.request(82).status, 0)
        attach, notice = self.requests(server)[1:]
        self.assertEqual((attach["name"], attach["reply"], attach["notes"]),
                         ("AttachTransfer", None, {"key_ok": True}))
        self.assertEqual(attach["fields"]["login_id"], login_id)
        self.assertEqual(notice["frame"]["key"], "user")

    def test_bad_attach_closes(self):
        server = self.start("--mode", "1")
        main = self.connected(server)
        reply = main.login_encrypted(DEFAULT_KEY)
        reply.fields.bool(), reply.fields.i32()
        login_id = reply.fields.i32()
        for name, (login, key) in {"unknown login": (login_id + 50, DEFAULT_KEY),
                                   "other key": (login_id, BOB_KEY)}.items():
            with self.subTest(name):
                transfer = self.connected(server)
                self.attach(transfer, login, key)
                self.assertTrue(transfer.is_closed())


class FramingTest(ServerTestCase):
    def test_compressed_requests_are_expanded(self):
        for mode in ("0", "1"):
            with self.subTest(mode=mode):
                server = self.start("--mode", mode)
                client = self.connected(server)
                login = client.login_encrypted(DEFAULT_KEY) if mode == "1" else client.login()
                self.assertEqual(login.status, 0)
                path = "$/" + "x" * 3000
                reply = client.request(51, text(path), compress=True)
                self.assertEqual((reply.status, reply.fields.bool()), (0, False))
                entry = self.requests(server, 51)[0]
                self.assertEqual((entry["frame"]["compressed"], entry["frame"]["length"]),
                                 (1, 1 + 4 + len(path)))
                self.assertLess(entry["frame"]["wire"], 200)
                self.assertEqual(entry["fields"]["path"], path)

    def test_replies_are_compressed_from_the_minimum_size(self):
        names = [f"Database{n:03d}-with-a-long-name" for n in range(60)]
        databases = [arg for name in names for arg in ("--database", name)]
        cases = [
            # (extra arguments, mode, reply compressed)
            ((), "0", 1),
            ((), "1", 1),
            (("--no-compress-replies",), "0", 0),
            (("--min-compress", "100000"), "0", 0),
        ]
        for extra, mode, compressed in cases:
            with self.subTest(extra=extra, mode=mode):
                server = self.start("--mode", mode, *databases, *extra)
                reply = self.connected(server).request(44)
                self.assertEqual(reply.fields.texts(), ["Main"] + names)
                self.assertEqual(reply.compressed, compressed)
                self.assertEqual(reply.length, len(reply.body))
                if compressed:
                    self.assertLess(reply.wire_length, reply.length)

    def test_small_reply_is_not_compressed(self):
        reply = self.connected(self.start("--min-compress", "1")).request(82)
        # A body of 8 bytes cannot shrink, so it travels as it is.
        self.assertEqual((reply.compressed, reply.wire_length), (0, 8))

    def test_blowfish_body_padding(self):
        server = self.start("--mode", "1")
        client = self.connected(server)
        client.request(51, text("$/abc"))  # 1 + 4 + 5 = 10 bytes, 16 on the wire
        frame = self.requests(server)[0]["frame"]
        self.assertEqual((frame["wire"], frame["length"]), (16, 10))

    def test_stream_faults_close_the_connection(self):
        big = 2 ** 31 - 1
        archive = sc.zip_body(b"\x2c")
        bomb = sc.zip_body(bytes(1 << 20))  # a megabyte of zeros in about a kilobyte
        cases = {
            "wire length past the cap": ("0", struct.pack(">iii", big, big, 0)),
            "negative wire length": ("0", struct.pack(">iii", -8, 0, 0)),
            "enciphered length not whole blocks": ("1", struct.pack(">iii", 13, 13, 0)
                                                   + bytes(13)),
            "length differs from the wire length": ("0", struct.pack(">iii", 3, 2, 0)
                                                    + b"\x2c\0\0"),
            "compressed body expands to another length": (
                "0", struct.pack(">iii", len(archive), 2, 1) + archive),
            "compressed body that is not an archive": (
                "0", struct.pack(">iii", 8, 1, 1) + bytes(8)),
            "compressed body that would expand past the cap": (
                "0", struct.pack(">iii", len(bomb), 100, 1) + bomb),
        }
        for name, (mode, frame) in cases.items():
            with self.subTest(name):
                server = self.start("--mode", mode, "--max-frame", "65536")
                client = self.connected(server)
                client.sock.sendall(frame)
                self.assertTrue(client.is_closed())
                self.assertEqual(len(server.log_lines("error")), 1)
                self.assertEqual(server.log_lines("request"), [])

    def test_malformed_and_unknown_requests_are_answered(self):
        server = self.start()
        client = self.logged_in(server)
        cases = [
            (bytes((51,)) + i32(100) + b"abc", "Malformed request"),
            (bytes((53,)) + i32(1_000_000), "Malformed request"),
            (bytes((200,)), "Unknown command 200"),
            (b"", "Empty request"),
        ]
        for body, message in cases:
            with self.subTest(body=body[:8]):
                client.send_body(body)
                reply = client.read_reply()
                self.assertEqual(reply.status, 1)
                self.assertTrue(reply.message.startswith(message), reply.message)
        self.assertEqual(client.request(82).status, 0)

    def test_trailing_bytes_are_logged(self):
        server = self.start()
        client = self.connected(server)
        client.request(44, b"xyz")
        self.assertEqual(self.requests(server)[0]["trailing"], 3)


class PluginCommandsTest(ServerTestCase):
    FIXTURE = {
        "users": {"admin": "admin", "bob": "b"},
        "databases": {"Main": {
            "projects": ["$/Proj/Sub/Deep"],
            "files": {
                "$/Proj/a.txt": {"versions": [
                    {"text": "one", "date": "2024-01-01T10:00:00"},
                    {"text": "two", "date": "2024-03-01T10:00:00"},
                    {"text": "three!", "date": "2024-05-01T10:00:00"}],
                    "checkouts": [{"user": "admin", "date": "2024-05-02T00:00:00"}]},
                "$/Proj/b.bin": {"base64": "AAEC", "binary": True, "date": "2024-01-01T00:00:00",
                                 "checkouts": [{"user": "bob"}]},
                "$/Proj/Sub/c.txt": {"text": "c", "date": "2024-06-01T00:00:00"},
            },
            "labels": {
                "$/Proj/a.txt": [{"label": "FileLabel", "date": "2024-03-02T00:00:00"}],
                "$/Proj": [{"label": "Release 1", "date": "2024-04-01T08:30:00"}],
            },
        }},
    }

    def setUp(self):
        super().setUp()
        fixture = self.write("fixture.json", self.FIXTURE)
        self.server = self.start("--data", fixture, "--now", "2024-07-01T00:00:00")
        self.client = self.logged_in(self.server)

    def ok(self, code, fields=b""):
        reply = self.client.request(code, fields)
        self.assertEqual((reply.status, reply.message), (0, "Completed"))
        return reply.fields

    def test_listing_and_existence(self):
        self.assertEqual(self.ok(2, text("$/proj")).texts(), ["Sub", "a.txt", "b.bin"])
        for path, exists in (("$/Proj/A.TXT", True), ("$/Proj/Sub", True), ("$/x", False),
                             ("not a path", False)):
            with self.subTest(path=path):
                self.assertEqual(self.ok(51, text(path)).bool(), exists)

    def test_item_states(self):
        paths = ["$/Proj/a.txt", "$/Proj/b.bin", "$/Proj", "$/missing"]
        fields = self.ok(53, i32(len(paths)) + b"".join(text(p) for p in paths))
        self.assertEqual(fields.i32(), 4)
        self.assertEqual([fields.byte() for _ in paths], [0x03, 0x02, 0x09, 0x00])
        self.assertEqual(fields.left, 0)
        self.assertEqual(self.ok(53, i32(0)).i32(), 0)

    def test_versions_and_sub_items(self):
        self.assertEqual(self.ok(54, text("$/Proj/a.txt")).i32(), 3)
        fields = self.ok(55, text("$/Proj"))
        self.assertEqual(fields.i32(), 3)
        entries = [(fields.text(), fields.bool(), fields.date(), fields.i32(), fields.i32())
                   for _ in range(3)]
        # 2024-05-01 10:00 is day 45413 since 1899-12-30, 36,000,000 ms into the day.
        # The size comes before the latest version.
        self.assertEqual(entries[1], ("a.txt", False, (45413, 36_000_000), 6, 3))
        self.assertEqual(entries[2][0:2], ("b.bin", False))
        self.assertEqual(entries[2][3], 3)
        self.assertEqual(entries[0][0:2], ("Sub", True))

    def test_changes_since_a_date(self):
        since = date(45352, 0)  # 2024-03-01 00:00
        fields = self.ok(56, text("$/Proj") + i32(1) + since)
        changed = [(fields.text(), fields.bool(), fields.i32()) for _ in range(fields.i32())]
        self.assertIn(("a.txt", False, 3), changed)
        self.assertIn(("Sub/c.txt", False, 1), changed)
        self.assertNotIn("b.bin", [name for name, _, _ in changed])
        fields = self.ok(56, text("$/Proj") + i32(0) + since)
        direct = [(fields.text(), fields.bool(), fields.i32()) for _ in range(fields.i32())]
        self.assertEqual(direct, [("Sub", True, 3), ("a.txt", False, 3)])

    def test_labels(self):
        cases = [
            (text("$/Proj/a.txt") + text("filelabel"), 2),   # labelled at version 2
            (text("$/Proj/a.txt") + text("Release 1"), 2),   # project label of 2024-04-01
            (text("$/Proj/Sub/c.txt") + text("Release 1"), None),  # did not exist yet
            (text("$/Proj/a.txt") + text("nope"), None),
        ]
        for fields, version in cases:
            with self.subTest(fields=fields):
                reply = self.client.request(60, fields)
                if version is None:
                    self.assertEqual(reply.status, 1)
                else:
                    self.assertEqual((reply.status, reply.fields.i32()), (0, version))
        self.assertEqual(self.ok(112, text("$/Proj/Sub") + text("release 1")).date(),
                         (45383, 30_600_000))

    def test_unknown_paths_fail(self):
        for code in (2, 54, 55, 112):
            with self.subTest(code=code):
                fields = text("$/nowhere") + (text("x") if code == 112 else b"")
                reply = self.client.request(code, fields)
                self.assertEqual((reply.status, reply.message), (1, "$/nowhere does not exist"))

    def test_folder_as_data(self):
        tree = os.path.join(self.folder, "tree")
        os.makedirs(os.path.join(tree, "Docs"))
        with open(os.path.join(tree, "Docs", "readme.txt"), "w") as handle:
            handle.write("hello")
        client = self.logged_in(self.start("--data", tree))
        self.assertEqual(client.request(2, text("$/Docs")).fields.texts(), ["readme.txt"])


class FaultsTest(CertificatesMixin, ServerTestCase):
    def test_handshake_faults(self):
        server = self.start("--fault", "bad-magic")
        self.assertEqual(self.connected(server).handshake["magic"], ~sc.MAGIC & 0xFFFFFFFF)
        server = self.start("--fault", "bad-magic=0x12345678")
        self.assertEqual(self.connected(server).handshake["magic"], 0x12345678)

        client = self.start("--fault", "close-after-magic").client()
        self.addCleanup(client.close)
        with self.assertRaises(ConnectionError):
            client.greet()
        self.assertEqual(client.handshake["magic"], sc.MAGIC)

        for mode in ("0", "2"):
            with self.subTest(mode=mode):
                args = self.cert_args() if mode == "2" else ("--mode", "0")
                server = self.start(*args, "--fault", "mode=3")
                client = self.connected(server)
                self.assertEqual(client.handshake["mode"], 3)
                self.assertFalse(client.is_closed(wait=0.3))  # waits for the client to leave
                client.close()
                deadline = time.time() + 5
                while not server.log_lines("close") and time.time() < deadline:
                    time.sleep(0.05)
                self.assertEqual(server.log_lines("close")[0]["reason"], "unknown mode announced")

    def test_reply_faults(self):
        def reads_short(client):
            with self.assertRaises(ConnectionError):
                client.read_reply()

        def huge(client):
            header = struct.unpack(">iii", client.recv_exact(12))
            self.assertEqual(header, (0x7FFFFFF8, 0x7FFFFFF8, 0))
            self.assertFalse(client.is_closed(wait=0.3))  # holds until the client hangs up

        def overrun(client):
            header, _, body = client.read_frame()
            fields = sc.Fields(body[:header[1]])
            self.assertEqual(fields.i32(), 0)
            self.assertGreater(fields.i32(), fields.left)

        def bad_expansion(client):
            header, _, body = client.read_frame()
            self.assertEqual(header[2], 1)
            self.assertEqual(len(sc.unzip_body(body)), header[1] - 1)

        def corrupt_zip(client):
            header, _, body = client.read_frame()
            self.assertEqual(header[2], 1)
            self.assertEqual(body[:4], bytes(4))

        def odd_length(client):
            header, raw = client.read_raw_frame()
            self.assertEqual((header[0] % 8, len(raw)), (5, header[0]))

        def truncated(client):
            header, _, body = client.read_frame()
            self.assertEqual((header[0], header[1], body), (6, 6, bytes(4) + b"\x00\x00"))

        def status(client):
            reply = client.read_reply()
            self.assertEqual((reply.status, reply.message, reply.fields.left),
                             (1234, "Go: away", 0))

        cases = [
            # (fault, mode, check of the reply to 44)
            ("close-mid-frame=44", "0", reads_short),
            ("close-on=44", "0", reads_short),
            ("huge-frame=44", "0", huge),
            ("huge-frame", "1", huge),
            ("string-overrun=44", "0", overrun),
            ("string-overrun=44", "1", overrun),
            ("bad-expansion=44", "0", bad_expansion),
            ("bad-expansion=44", "1", bad_expansion),
            ("corrupt-zip=44", "0", corrupt_zip),
            ("odd-cipher-length=44", "1", odd_length),
            ("truncate=44:6", "0", truncated),
            ("status=44:1234:Go: away", "1", status),
        ]
        for fault, mode, check in cases:
            with self.subTest(fault=fault, mode=mode):
                server = self.start("--mode", mode, "--fault", fault)
                client = self.connected(server)
                if "=44" in fault:
                    self.assertEqual(client.request(82).status, 0)  # other codes untouched
                client.send_body(bytes((44,)))
                check(client)
                entry = self.requests(server, 44)[0]
                self.assertEqual(entry["name"], "GetDatabaseAliases")
                if fault.startswith("close-on"):
                    self.assertIsNone(entry["reply"])
                elif not fault.startswith("status"):
                    self.assertEqual(entry["reply"]["fault"], fault.split("=")[0])

    def test_status_fault_skips_the_action(self):
        server = self.start("--fault", "status=1:77:Locked out")
        client = self.connected(server)
        reply = client.login()
        self.assertEqual((reply.status, reply.message), (77, "Locked out"))
        self.assertEqual(client.request(2, text("$/")).message, "Not logged in")
        self.assertEqual(self.requests(server, 1)[0]["fault"], "status")

    def test_delay(self):
        for fault, delayed in (("delay=44:0.4", [44]), ("delay=0.4", [82, 44])):
            with self.subTest(fault=fault):
                server = self.start("--fault", fault)
                client = self.connected(server)
                client.request(82)
                started = time.monotonic()
                self.assertEqual(client.request(44).status, 0)
                self.assertGreaterEqual(time.monotonic() - started, 0.4)
                self.assertEqual([e["code"] for e in self.requests(server) if "delay" in e],
                                 delayed)
                # Each held reply is announced before the wait.
                self.assertEqual([e["held"] for e in server.log_lines("hold")], delayed)

    def test_vanish_leaves_the_client_unanswered_until_its_keepalive_gives_up(self):
        server = self.start("--fault", "vanish=44")
        client = self.connected(server)
        client.sock.setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)
        for option in (socket.TCP_KEEPIDLE, socket.TCP_KEEPINTVL, socket.TCP_KEEPCNT):
            client.sock.setsockopt(socket.IPPROTO_TCP, option, 1)
        client.request(82)
        client.send_body(bytes((44,)))
        self.wait_for_log(server, "hold")
        self.assertEqual(server.log_lines("hold")[0]["until"], "vanished")
        # Neither a reply nor a close: only the unanswered probes end the connection
        # (a socket time-out of its own would have no errno).
        with self.assertRaises(OSError) as raised:
            client.recv_exact(1)
        self.assertEqual(raised.exception.errno, errno.ETIMEDOUT)

    def test_vanish_with_n_leaves_the_requests_before_the_nth_answered(self):
        # Counted over the run: the first 44 on one connection, the second on another.
        server = self.start("--fault", "vanish=44:2")
        self.assertEqual(self.connected(server).request(44).status, 0)
        client = self.connected(server)
        client.sock.setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)
        for option in (socket.TCP_KEEPIDLE, socket.TCP_KEEPINTVL, socket.TCP_KEEPCNT):
            client.sock.setsockopt(socket.IPPROTO_TCP, option, 1)
        client.send_body(bytes((44,)))
        self.wait_for_log(server, "hold")
        self.assertEqual([(e["held"], e["until"]) for e in server.log_lines("hold")],
                         [(44, "vanished")])
        with self.assertRaises(OSError) as raised:
            client.recv_exact(1)
        self.assertEqual(raised.exception.errno, errno.ETIMEDOUT)
        self.assertEqual([e.get("fault") for e in self.requests(server, 44)], [None, "vanish"])

    def wait_for_log(self, server, event, count=1):
        deadline = time.monotonic() + 5
        while len(server.log_lines(event)) < count:
            self.assertLess(time.monotonic(), deadline, f"no {count} {event} lines")
            time.sleep(0.02)

    def test_hold_keeps_the_chosen_reply_until_released(self):
        # The first request of 44 (default) or the second; the others answer at once.
        for fault, held_at in (("hold=44", 0), ("hold=44:2", 1)):
            with self.subTest(fault=fault):
                server = self.start("--fault", fault)
                client = self.connected(server)
                for k in range(3):
                    client.send_body(bytes((44,)))
                    if k != held_at:
                        self.assertEqual(client.read_reply().status, 0)
                        continue
                    self.wait_for_log(server, "hold")
                    client.sock.settimeout(0.3)
                    with self.assertRaises(socket.timeout):
                        client.recv_exact(1)
                    client.sock.settimeout(10)
                    server.server.release_holds()
                    self.assertEqual(client.read_reply().status, 0)
                self.assertEqual([(e["held"], e["until"]) for e in server.log_lines("hold")],
                                 [(44, "release")])
                self.assertEqual([e["replies"] for e in server.log_lines("release")], [1])
                held = [e for e in self.requests(server, 44) if "held" in e]
                self.assertEqual(len(held), 1)

    def test_a_release_sends_only_the_replies_held_then(self):
        server = self.start("--fault", "hold=44", "--fault", "hold=44:2")
        first, second = self.connected(server), self.connected(server)
        server.server.release_holds()  # nothing held yet: no reply is let go in advance
        first.send_body(bytes((44,)))
        self.wait_for_log(server, "hold")
        second.send_body(bytes((44,)))
        self.wait_for_log(server, "hold", 2)
        server.server.release_holds()
        for client in (first, second):
            self.assertEqual(client.read_reply().status, 0)
        self.assertEqual([e["replies"] for e in server.log_lines("release")], [0, 2])

    def test_drop_after(self):
        server = self.start("--fault", "drop-after=2")
        for _ in range(2):  # every connection gets its own count
            client = self.connected(server)
            self.assertEqual(client.request(82).status, 0)
            self.assertEqual(client.request(44).status, 0)
            self.assertTrue(client.is_closed())

    def test_bad_fault_options_are_refused(self):
        for option in ("nonsense", "status=44", "status=44:0", "delay=x", "delay=-1", "truncate",
                     "drop-after", "mode=x", "close-after-magic=1", "close-on", "hold",
                     "hold=44:0", "hold=x", "vanish", "vanish=44:0", "vanish=44:x"):
            with self.subTest(option=option):
                with self.assertRaises(FaultOptionError):
                    parse_fault(option)
        result = subprocess.run([sys.executable, sc.SERVER, "--fault", "nonsense"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertIn(b"unknown fault 'nonsense'", result.stderr)


class ProcessTest(ServerTestCase):
    def test_exits_when_stdin_closes(self):
        server = self.start(process=True)
        client = self.connected(server)  # an open connection does not keep it alive
        server.process.stdin.close()
        self.assertEqual(server.process.wait(5), 0)
        events = [line["event"] for line in server.log_lines()]
        self.assertIn("stop", events)
        # A connection still open may log its close while the server stops; nothing else may.
        after = events[events.index("stop") + 1:]
        self.assertEqual(set(after) - {"close"}, set())
        del client

    def test_release_by_standard_input_and_by_sigusr1(self):
        server = self.start("--fault", "hold=44", "--fault", "hold=44:2", process=True)
        client = self.connected(server)
        for release in (lambda: (server.process.stdin.write(b"rel"), server.process.stdin.flush(),
                                 time.sleep(0.2), server.process.stdin.write(b"ease\n"),
                                 server.process.stdin.flush()),
                        lambda: server.process.send_signal(signal.SIGUSR1)):
            holds = len(server.log_lines("hold"))
            client.send_body(bytes((44,)))
            deadline = time.monotonic() + 5
            while len(server.log_lines("hold")) == holds:
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.02)
            release()
            self.assertEqual(client.read_reply().status, 0)

    def test_sigterm_and_sigint_stop_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                server = sc.ServerProcess(stdin_watch=False, log=os.path.join(self.folder, "x"))
                self.addCleanup(server.stop)
                server.process.send_signal(sig)
                self.assertEqual(server.process.wait(5), 0)

    def test_port_is_free_and_serves_many_clients_at_once(self):
        server = self.start(process=True)
        clients = [self.connected(server) for _ in range(8)]
        for client in clients:
            self.assertEqual(client.login().status, 0)
        with socket.socket() as probe:
            with self.assertRaises(OSError):  # the port is taken by the server
                probe.bind(("127.0.0.1", server.port))

    def test_log_has_one_line_per_request(self):
        server = self.start(process=True)
        client = self.logged_in(server)
        client.request(82)
        client.close()
        deadline = time.time() + 5
        while not server.log_lines("close") and time.time() < deadline:
            time.sleep(0.05)
        events = [line["event"] for line in server.log_lines()]
        self.assertEqual(events, ["start", "connect", "handshake", "request", "request", "close"])
        login = self.requests(server, 1)[0]
        self.assertEqual(set(login), {"seq", "time", "event", "conn", "code", "name", "raw",
                                      "fields", "frame", "notes", "reply"})
        # The request's bytes as hex, the password's bytes masked; the reply's fields.
        self.assertEqual(login["raw"], (bytes((1,)) + text("Main") + text("admin")).hex()
                         + "00000005" + "**" * 5)
        self.assertEqual(login["reply"]["fields"], {"must_change_password": False,
                                                    "days_until_expiry": -1,
                                                    "login_id": login["notes"]["login_id"]})


if __name__ == "__main__":
    unittest.main()
