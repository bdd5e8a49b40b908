"""A tiny client of the wire protocol for the server's self-tests.

Written apart from the server's modules so that the two check each other: its own field
packing, Python's zipfile for compressed bodies, and pycryptodome's Blowfish with the
protocol's little-endian word order. It also starts the server as a child process the way
the C++ tests do: stdin a pipe kept open, the port read from the "PORT <n>" line.
"""

import io
import json
import os
import select
import socket
import ssl
import struct
import subprocess
import sys
import zipfile

try:
    from Cryptodome.Cipher import Blowfish
except ImportError:  # pragma: no cover
    from Crypto.Cipher import Blowfish

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "qst_test_server.py")
MAKE_CA = os.path.join(HERE, "make_test_ca.sh")

MAGIC = 0x51535456
CONNECTION_KEY = b"7QRdx428mn5T3KWZ"
CLIENT_VERSION = b"6.2"


# Field packing.

def i32(value: int) -> bytes:
    return struct.pack(">i", value)


def text(value) -> bytes:
    data = value.encode() if isinstance(value, str) else value
    return i32(len(data)) + data


def date(days: int, ms: int) -> bytes:
    return i32(days) + i32(ms)


class Fields:
    """Reads reply fields in order."""

    def __init__(self, data: bytes):
        self.data = data
        self.pos = 0

    def take(self, count: int) -> bytes:
        if count < 0 or self.pos + count > len(self.data):
            raise ValueError(f"reply too short: need {count} at {self.pos} of {len(self.data)}")
        chunk = self.data[self.pos:self.pos + count]
        self.pos += count
        return chunk

    def i32(self) -> int:
        return struct.unpack(">i", self.take(4))[0]

    def bool(self) -> bool:
        return self.i32() != 0

    def byte(self) -> int:
        return self.take(1)[0]

    def text(self) -> str:
        return self.take(self.i32()).decode()

    def date(self) -> tuple:
        return self.i32(), self.i32()

    def texts(self) -> list:
        return [self.text() for _ in range(self.i32())]

    @property
    def left(self) -> int:
        return len(self.data) - self.pos


# Blowfish with little-endian words.

def _swap(data: bytes) -> bytes:
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def bf_encrypt(key: bytes, data: bytes) -> bytes:
    data = data + bytes(-len(data) % 8)
    if not data:
        return b""
    return _swap(Blowfish.new(key, Blowfish.MODE_ECB).encrypt(_swap(data)))


def bf_decrypt(key: bytes, data: bytes) -> bytes:
    if not data:
        return b""
    return _swap(Blowfish.new(key, Blowfish.MODE_ECB).decrypt(_swap(data)))


# Zip bodies through Python's zipfile.

def zip_body(data: bytes) -> bytes:
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("body", data)
    return out.getvalue()


def unzip_body(data: bytes) -> bytes:
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        names = archive.namelist()
        assert len(names) == 1, names
        return archive.read(names[0])


class Reply:
    def __init__(self, header: tuple, raw: bytes, body: bytes):
        self.wire_length, self.length, self.compressed = header
        self.raw = raw       # the bytes after the header, as they travelled
        self.body = body     # plain, expanded
        self.fields = Fields(body)
        self.status = self.fields.i32()
        self.message = self.fields.text()


class Client:
    """One connection: handshake, then framed requests and replies."""

    def __init__(self, port: int, timeout: float = 10.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.key: bytes | None = None
        self.handshake: dict = {}

    def close(self) -> None:
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Raw I/O.
    def recv_exact(self, count: int) -> bytes:
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise ConnectionError(f"closed after {len(data)} of {count} bytes")
            data += chunk
        return data

    def read_i32(self) -> int:
        return struct.unpack(">i", self.recv_exact(4))[0]

    def read_raw4(self) -> int:
        return struct.unpack("<I", self.recv_exact(4))[0]

    def read_text(self) -> bytes:
        return self.recv_exact(self.read_i32())

    def is_closed(self, wait: float = 5.0) -> bool:
        """True when the server closes without sending anything more."""
        self.sock.settimeout(wait)
        try:
            return self.sock.recv(1) == b""
        except (ConnectionResetError, ssl.SSLError):
            return True
        except socket.timeout:
            return False

    # Handshake.
    def greet(self, magic: int = MAGIC) -> dict:
        """Steps up to the server's encryption mode and its two unused fields."""
        self.sock.sendall(struct.pack(">I", magic))
        h = self.handshake
        h["magic"] = struct.unpack(">I", self.recv_exact(4))[0]
        h["versions"] = self.read_text().decode()
        h["raw1"] = self.read_raw4()
        h["mode"] = self.read_i32()
        h["text"] = self.read_text().decode()
        h["raw2"] = self.read_raw4()
        h["int"] = self.read_i32()
        return h

    def finish_handshake(self, version: bytes = CLIENT_VERSION, cert_request: int = 1,
                         ca_file: str | None = None, server_hostname: str = "localhost") -> dict:
        h = self.handshake
        self.sock.sendall(text(version))
        h["word1"] = self.read_i32()
        h["word2"] = self.read_i32()
        h["value"] = self.read_raw4()
        h["extension"] = self.read_i32()
        if h["mode"] == 1:
            self.key = CONNECTION_KEY
        if h["mode"] == 2:
            self.sock.sendall(struct.pack("<I", cert_request))
            if cert_request == 1:
                h["ca"] = self.read_text()
            context = ssl.create_default_context(
                cafile=ca_file) if ca_file else ssl.create_default_context(
                cadata=h["ca"].decode())
            self.sock = context.wrap_socket(self.sock, server_hostname=server_hostname)
            h["tls"] = self.sock.version()
        return h

    def connect(self, **kwargs) -> dict:
        self.greet()
        return self.finish_handshake(**kwargs)

    # Messages.
    def send_body(self, body: bytes, compress: bool = False) -> None:
        length = len(body)
        flag = 0
        if compress:
            body = zip_body(body)
            flag = 1
        if self.key is not None:
            body = bf_encrypt(self.key, body)
        self.sock.sendall(struct.pack(">iii", len(body), length, flag) + body)

    def read_raw_frame(self) -> tuple:
        """Header fields and the bytes after the header, as they travelled."""
        header = struct.unpack(">iii", self.recv_exact(12))
        return header, self.recv_exact(header[0])

    def read_frame(self) -> tuple:
        """Header fields, the raw bytes, and the body after deciphering (not yet expanded
        or cut to its length)."""
        header, raw = self.read_raw_frame()
        return header, raw, bf_decrypt(self.key, raw) if self.key is not None else raw

    def read_message(self) -> tuple:
        """Header fields and the plain body: deciphered, expanded or cut to its length."""
        header, _, body = self.read_frame()
        if header[2]:
            body = unzip_body(body)
            assert len(body) == header[1], (len(body), header[1])
        else:
            body = body[:header[1]]
        return header, body

    def read_reply(self) -> Reply:
        header, raw, body = self.read_frame()
        if header[2]:
            body = unzip_body(body)
            assert len(body) == header[1], (len(body), header[1])
        else:
            body = body[:header[1]]
        return Reply(header, raw, body)

    def request(self, code: int, fields: bytes = b"", compress: bool = False) -> Reply:
        self.send_body(bytes((code,)) + fields, compress)
        return self.read_reply()

    def login(self, user="admin", password="admin", database="Main") -> Reply:
        return self.request(1, text(database) + text(user) + text(password))

    def login_encrypted(self, user_key: bytes, user="admin", password="admin",
                        database="Main", mode=1, check=None) -> Reply:
        secret = password.encode()
        fields = (text(database) + text(user) + text("127.0.0.1") + i32(mode) + i32(len(secret))
                  + bf_encrypt(user_key, secret)
                  + (check if check is not None else bf_encrypt(user_key, user_key)))
        reply = self.request(49, fields)
        if reply.status == 0:
            self.key = user_key
        return reply


class ServerProcess:
    """The test server as a child process, as the C++ launcher starts it."""

    def __init__(self, *args: str, log: str | None = None, stdin_watch: bool = True):
        command = [sys.executable, SERVER, "--port", "0", *args]
        if log:
            command += ["--log", log]
        if not stdin_watch:
            command.append("--no-stdin-watch")
        self.log_path = log
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        if not ready:
            self.stop()
            raise RuntimeError("the server printed no port in time")
        line = self.process.stdout.readline().decode()
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError(f"unexpected first line {line!r}: "
                               f"{self.process.stderr.read().decode()}")
        self.port = int(line.split()[1])

    def client(self) -> Client:
        return Client(self.port)

    def log_lines(self, event: str | None = None) -> list:
        with open(self.log_path, encoding="utf-8") as handle:
            lines = [json.loads(line) for line in handle if line.strip()]
        return [line for line in lines if event is None or line["event"] == event]

    def stop(self) -> int:
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        return self.process.returncode
