"""The threaded TCP server: one thread per connection, the request loop, the log.

A connection runs the handshake, then reads one framed request at a time and answers it
through the command table. Faults of the run (see faults) act at fixed hooks: in the
handshake, before a command runs, and on the reply frame. Every request becomes one JSON
line in the log, written before the reply is sent, so a test that has its reply can read
what the server saw.

A malformed frame header or body that puts the stream out of step ends the connection; a
request whose fields do not decode is answered with a failure and the connection goes on,
except a package request, after which a body would follow. Package requests run without
the store's lock, so that the connections of a parallel transfer move at the same time. A
session ends when the connection that logged in closes. No error of one connection stops
the server.
"""

import array
import ctypes
import dataclasses
import fcntl
import json
import socket
import socketserver
import ssl
import struct
import termios
import threading
import time
import traceback

# Importing the command modules registers their commands.
from . import items, listing, packages, transactions  # noqa: F401
from . import protocol
from .commands import (COMMANDS, CloseConnection, Reply, RequestContext, ResetConnection,
                       command_name, fail)
from .faults import FaultSet
from .framing import (Channel, CipherState, OutgoingFrame, PeerClosed, ProtocolError,
                      build_frame, pack_int32, read_frame)
from .handshake import CloseAfterMagic, ServerHandshake
from .wire import MalformedMessage, Reader, masked_hex

# Linux's option that attaches a socket filter (not in Python's socket module).
SO_ATTACH_FILTER = 26

# Wire length of the huge-frame fault: far beyond any cap, and a multiple of 8 so that a
# Blowfish client cannot refuse it for its alignment alone.
HUGE_WIRE_LENGTH = 0x7FFFFFF8
# How long the server waits for a client to hang up after a fault it cannot recover from.
HANG_UP_WAIT = 10.0
# Linux ioctl: bytes of a TCP socket's send queue not yet sent.
SIOCOUTQNSD = 0x894B
# Request bodies longer than this are logged cut (the log says how long they were).
MAX_LOGGED_RAW = 1 << 20


@dataclasses.dataclass
class Config:
    host: str = "127.0.0.1"
    port: int = 0
    mode: int = protocol.MODE_PLAIN
    versions: str = protocol.DEFAULT_ACCEPTED_VERSIONS
    cert: str | None = None
    key: str | None = None
    ca: str | None = None
    compress_replies: bool = True
    min_compress: int = protocol.DEFAULT_MIN_COMPRESS
    max_frame: int = protocol.DEFAULT_MAX_FRAME
    max_body: int = protocol.DEFAULT_MAX_BODY
    server_word_1: int = protocol.DEFAULT_SERVER_WORD_1
    server_word_2: int = protocol.DEFAULT_SERVER_WORD_2
    server_value: int = protocol.DEFAULT_SERVER_VALUE
    server_extension: int = protocol.DEFAULT_SERVER_EXTENSION
    idle_timeout: float = 600.0
    # The message that follows a successful check-out (72) carries no code byte; which of
    # the two second steps it is (73 is answered, 69 is not) the server cannot tell.
    check_out_step: int = protocol.CMD_CHECK_OUT_CODES_WAIT
    faults: FaultSet = dataclasses.field(default_factory=FaultSet)


class EventLog:
    """JSON lines, one per event, flushed at once; thread-safe."""

    def __init__(self, path: str | None):
        self._lock = threading.Lock()
        self._handle = open(path, "a", encoding="utf-8") if path else None
        self._seq = 0

    def write(self, event: str, **fields) -> None:
        with self._lock:
            self._seq += 1
            if self._handle is None:
                return
            line = {"seq": self._seq, "time": round(time.time(), 3), "event": event, **fields}
            self._handle.write(json.dumps(line, default=str) + "\n")
            self._handle.flush()

    def close(self) -> None:
        with self._lock:
            if self._handle is not None:
                self._handle.close()
                self._handle = None


class Connection:
    """One client connection: its state after the handshake and its request loop."""

    def __init__(self, server: "TestServer", sock: socket.socket, number: int, peer):
        self.server = server
        self.config = server.config
        self.log = server.log
        self.number = number
        self.peer = peer
        self.channel = Channel(sock)
        # Every message goes out in one write; holding a small one back for an earlier
        # acknowledgement would only slow the tests (and delay a reset behind a reply).
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.mode = self.config.mode
        self.cipher = CipherState()
        self.session = None          # the login this connection runs under
        self.opened_sessions = []    # logins made on this connection; they end with it
        self.is_transfer = False     # attached, or moving packages without a login of its own
        self.answered = 0            # replies sent, for the drop-after fault
        self.packages_answered = 0   # package requests answered, for reset-after-packages
        self.pending_code = None     # command of the next message, when it has no code byte
        self.reset_on_close = False  # close with a TCP reset instead of an orderly close
        self.finished = False        # the close is logged and the socket closed
        self.transaction = None      # an open get, check-out or check-in (transactions)

    # Lifecycle.
    def run(self) -> None:
        self.log.write("connect", conn=self.number, peer=f"{self.peer[0]}:{self.peer[1]}")
        reason = "closed by the server"
        try:
            self.channel.sock.settimeout(self.config.idle_timeout)
            handshake = ServerHandshake(
                self.channel, self.config, self.server.tls_context, self.server.ca_text,
                lambda record: self.log.write("handshake", conn=self.number, **record))
            try:
                record = handshake.run()
            finally:
                self.mode = handshake.mode
            if "tls" in record:
                self.log.write("tls", conn=self.number, version=record["tls"])
            if self.mode not in protocol.KNOWN_MODES:
                # A client cannot go on with a mode it does not know; wait for it to leave.
                self._wait_for_hang_up()
                reason = "unknown mode announced"
                return
            if self.mode == protocol.MODE_BLOWFISH:
                self.cipher.set_key(protocol.CONNECTION_KEY, "connection")
            self._serve()
        except CloseAfterMagic:
            reason = "fault close-after-magic"
        except CloseConnection as close:
            reason = str(close) or "closed by the server"
            self.reset_on_close = isinstance(close, ResetConnection)
        except PeerClosed as error:
            reason = f"peer: {error}"
        except ProtocolError as error:
            reason = f"protocol error: {error}"
            self.log.write("error", conn=self.number, error=str(error))
        except Exception as error:  # a bug of this server must not take the others down
            reason = f"server error: {error}"
            self.log.write("error", conn=self.number, error=repr(error),
                           traceback=traceback.format_exc())
        finally:
            self._finish(reason)

    def _finish(self, reason: str) -> None:
        """Ends the sessions opened here, logs the close and closes the socket, once.
        Sessions end and the line is logged before the socket closes: a client that sees
        the connection end may read the log, or try the login id, at once. (The fault
        reset-after-packages resets first, since there speed is the point.)"""
        if self.finished:
            return
        self.finished = True
        extra = {}
        if self.opened_sessions:
            with self.server.store.lock:
                extra["ended_sessions"] = self.server.store.end_sessions(self.opened_sessions)
        self.log.write("close", conn=self.number, reason=reason, **extra)
        if self.reset_on_close:
            self._reset()
        else:
            try:
                self.channel.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.channel.sock.close()

    def _arm_reset(self) -> None:
        # Linger on with a zero time-out: close() then sends a reset, not a FIN.
        try:
            self.channel.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                         struct.pack("ii", 1, 0))
        except OSError:
            pass

    def _vanish(self, code: int) -> None:
        """Goes silent as a machine that lost power would: every segment that reaches this
        connection from now on is dropped before TCP sees it, so nothing is acknowledged
        (keep-alive probes included) and nothing is closed, until the server stops."""
        drop_all = struct.pack("HBBI", 0x06, 0, 0, 0)  # classic BPF: return 0
        program = ctypes.create_string_buffer(drop_all)
        fprog = struct.pack("HL", 1, ctypes.addressof(program))
        self.channel.sock.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER, fprog)
        self.log.write("hold", conn=self.number, held=code, until="vanished")
        self.server.stopping.wait()

    def _reset(self) -> None:
        if self.channel.sock.fileno() < 0:  # reset already (reset-after-packages)
            return
        # A reset discards what the kernel has not sent yet, so let that go out first.
        self._drain_send_queue()
        self._arm_reset()
        self.channel.sock.close()

    def _drain_send_queue(self) -> None:
        """Waits until the kernel has put every byte on the wire (not until the peer has
        acknowledged them: its delayed acknowledgement would let it send again first)."""
        deadline = time.monotonic() + HANG_UP_WAIT
        queued = array.array("i", [0])
        request = SIOCOUTQNSD
        while time.monotonic() < deadline:
            try:
                fcntl.ioctl(self.channel.sock.fileno(), request, queued, True)
            except OSError:
                if request == termios.TIOCOUTQ:
                    return
                request = termios.TIOCOUTQ  # an older kernel: unacknowledged bytes too
                continue
            if queued[0] == 0:
                return
            time.sleep(0.0005)

    def _wait_for_hang_up(self) -> None:
        self.channel.sock.settimeout(HANG_UP_WAIT)
        try:
            while self.channel.sock.recv(4096):
                pass
        except OSError:
            pass

    # Requests.
    def _serve(self) -> None:
        while not self.server.stopping.is_set():
            self._handle(self.receive_message())

    # For commands that move more than one message (file bodies, two-step exchanges).
    def receive_message(self):
        return read_frame(self.channel, self.cipher, self.config.max_frame)

    def send_message(self, body: bytes, compress: bool = True) -> None:
        frame = build_frame(body, self.cipher, compress and self.config.compress_replies,
                            self.config.min_compress)
        self.channel.send_all(frame.header() + frame.payload)

    # For the file bodies of package requests (see transfer.BodyMover).
    def encode_message(self, body: bytes) -> bytes:
        """A message as it would travel uncompressed: header and payload."""
        frame = build_frame(body, self.cipher, False, 0)
        return frame.header() + frame.payload

    def send_raw(self, data: bytes) -> None:
        self.channel.send_all(data)

    def read_half_message(self) -> None:
        """Reads the next message's header and half its body, and leaves the rest."""
        wire_length = struct.unpack(">i", self.channel.recv_exact(12)[:4])[0]
        if 0 < wire_length <= self.config.max_frame:
            self.channel.recv_exact(wire_length // 2)

    def wait(self, seconds: float) -> None:
        if self.server.stopping.wait(seconds):
            raise CloseConnection("server stopping")

    def expect_uncoded(self, code: int) -> None:
        """Hands the next message, which carries no code byte, to the command of that code
        (the second step of an exchange that the client sends bare)."""
        self.pending_code = code

    def _log_request(self, entry: dict) -> None:
        source = entry.pop("_raw", None)
        if source is not None:
            body, reader, offset = source
            entry["raw"] = masked_hex(body[:MAX_LOGGED_RAW], reader.secret_spans, offset)
            if len(body) > MAX_LOGGED_RAW:
                entry["raw_cut"] = len(body)
        order = ("conn", "code", "name", "uncoded", "raw", "raw_cut", "fields", "trailing",
                 "frame", "notes", "fault", "error", "delay", "reply")
        ordered = {key: entry[key] for key in order if key in entry}
        ordered.update((key, value) for key, value in entry.items() if key not in ordered)
        self.log.write("request", **ordered)

    def _handle(self, frame) -> None:
        entry = {"conn": self.number, "frame": frame.describe()}
        context = RequestContext(self, self.server.store, self.config)
        faults = self.config.faults
        extension = bool(self.config.server_extension)
        if self.pending_code is not None:
            code, self.pending_code = self.pending_code, None
            entry.update(code=code, name=command_name(code), uncoded=True)
            reader = Reader(frame.body, extension)
            entry["_raw"] = (frame.body, reader, 0)
            reply = self._run(code, reader, entry, context, faults)
        elif not frame.body:
            code = -1
            entry.update(code=None, name="Empty", raw="")
            reply = fail("Empty request")
        else:
            code = frame.body[0]
            entry.update(code=code, name=command_name(code))
            reader = Reader(frame.body[1:], extension)
            entry["_raw"] = (frame.body, reader, 1)
            reply = self._run(code, reader, entry, context, faults)
        if context.notes:
            entry["notes"] = context.notes
        if reply is None:
            entry["reply"] = None
            self._log_request(entry)
            return
        fault = faults.for_command("delay", code)
        if fault is not None:
            entry["delay"] = fault.value
            # The request is logged once answered; this line tells a waiting test that the
            # reply is being held back now.
            self.log.write("hold", conn=self.number, held=code, seconds=fault.value)
            self.server.stopping.wait(fault.value)
        if self.server.holds.take(code, faults):
            entry["held"] = "until released"
            self.server.holds.wait(
                lambda: self.log.write("hold", conn=self.number, held=code, until="release"),
                self.server.stopping)
        reset = None
        if code in (protocol.CMD_GET_PACKAGE, protocol.CMD_DELIVER_PACKAGE):
            self.packages_answered += 1
            fault = faults.get("reset-after-packages")
            if fault is not None and self.packages_answered >= fault.value:
                reset = f"fault reset-after-packages={fault.value}"
                entry["fault"] = "reset-after-packages"
                # Ready before the reply goes out and done right after it, so that the
                # reset reaches the client before its next request can leave: that send
                # is what the fault is to make fail.
                self.reset_on_close = True
                self._arm_reset()
        self._send_reply(code, reply, entry)
        if reset is not None:
            self._reset()
            self._finish(reset)
            raise ResetConnection(reset)
        self.answered += 1
        fault = faults.get("drop-after")
        if fault is not None and self.answered >= fault.value:
            raise CloseConnection(f"fault drop-after={fault.value}")

    def _run(self, code, reader, entry, context, faults) -> Reply | None:
        command = COMMANDS.get(code)
        context.code = code
        if command is None:
            return fail(f"Unknown command {code}")
        try:
            args = command.decode(reader)
        except MalformedMessage as error:
            entry["fields"] = reader.fields
            entry["error"] = str(error)
            if command.moves_bodies:
                # A body may follow the request; answering would leave the stream astray.
                entry["reply"] = None
                self._log_request(entry)
                raise CloseConnection(f"malformed {command.name} request: {error}") from None
            return fail(f"Malformed request: {error}")
        entry["fields"] = reader.fields
        if reader.remaining:
            entry["trailing"] = reader.remaining
        if faults.for_command("close-on", code) is not None:
            entry.update(fault="close-on", reply=None)
            self._log_request(entry)
            raise CloseConnection(f"fault close-on={code}")
        if faults.vanishes(code, self.server.requests_read.count(code)):
            entry.update(fault="vanish", reply=None)
            self._log_request(entry)
            self._vanish(code)
            raise CloseConnection(f"fault vanish={code}")
        fault = faults.for_command("status", code)
        if fault is not None:
            entry["fault"] = "status"
            return Reply(*fault.value)
        if command.needs_login and self.session is None:
            return fail("Not logged in")
        try:
            if command.moves_bodies:
                return command.execute(context, args)
            with self.server.store.lock:
                return command.execute(context, args)
        except (CloseConnection, PeerClosed, ProtocolError) as error:
            # The connection ends inside the command (a refusal, a fault, or a peer that
            # broke off or sent a bad body): log what the command had seen first.
            entry.update(notes=context.notes, reply=None)
            if not isinstance(error, CloseConnection):
                entry["error"] = str(error)
            self._log_request(entry)
            raise
        except Exception as error:  # a bug of a command: answered, logged, survived
            if command.moves_bodies:
                # Mid-body the stream cannot be trusted to be in step any more.
                entry.update(notes=context.notes, reply=None, error=repr(error),
                             traceback=traceback.format_exc())
                self._log_request(entry)
                raise CloseConnection(f"test server error: {error!r}") from None
            entry["error"] = repr(error)
            entry["traceback"] = traceback.format_exc()
            return fail(f"Test server error: {error!r}")

    def _send_reply(self, code: int, reply: Reply, entry: dict) -> None:
        if reply.raw is not None:
            body = reply.raw
            entry["reply"] = {"raw": True}
        else:
            entry["reply"] = {"status": reply.status, "message": reply.message}
            if reply.fields is not None:
                entry["reply"]["fields"] = reply.fields
            results = self._spoil_list(code, reply, entry["reply"])
            body = pack_int32(reply.status) + _pack_text(reply.message) + results
        frame = build_frame(body, self.cipher, self.config.compress_replies,
                            self.config.min_compress)
        fault = self.config.faults.reply_fault(code)
        entry["reply"].update(frame.describe())
        if fault is None:
            self._log_request(entry)
            self.channel.send_all(frame.header() + frame.payload)
            if reply.after_send is not None:
                reply.after_send()
            return
        entry["reply"]["fault"] = fault.name
        self._send_faulty_reply(fault, frame, entry)

    def _spoil_list(self, code: int, reply: Reply, logged: dict) -> bytes:
        """The results, with the list faults of this code applied."""
        results = reply.results
        faults = self.config.faults
        fault = faults.for_command("bad-count", code)
        if fault is not None:
            if reply.count_at is None:
                logged["list_fault"] = "bad-count (not applicable: no counted list)"
            else:
                at = reply.count_at
                logged["list_fault"] = {"bad-count": fault.value,
                                        "count": struct.unpack_from(">i", results, at)[0]}
                results = results[:at] + pack_int32(fault.value) + results[at + 4:]
        fault = faults.for_command("short-list", code)
        if fault is not None:
            if not reply.item_starts:
                logged["list_fault"] = "short-list (not applicable: no per-item elements)"
            else:
                last = reply.item_starts[-1]
                # The last element ends where the next one would begin; nothing follows a
                # per-item list in any reply, so the cut is at the end of the results.
                logged["list_fault"] = {"short-list": len(reply.item_starts) - 1}
                results = results[:last]
        return results

    def _send_faulty_reply(self, fault, frame: OutgoingFrame, entry: dict) -> None:
        """Sends a reply damaged as the fault says; ends the connection where the stream
        cannot go on."""
        name = fault.name
        if name == "huge-frame":
            self._log_request(entry)
            self.channel.send_all(pack_int32(HUGE_WIRE_LENGTH) + pack_int32(HUGE_WIRE_LENGTH)
                                  + pack_int32(0))
            self._wait_for_hang_up()
            raise CloseConnection("fault huge-frame")
        if name == "close-mid-frame":
            self._log_request(entry)
            self.channel.send_all(frame.header() + frame.payload[:len(frame.payload) // 2])
            raise CloseConnection("fault close-mid-frame")
        if name == "string-overrun":
            # Status 0, then a message that claims more bytes than the frame holds.
            body = pack_int32(0) + pack_int32(len(frame.body) + 64) + b"overrun"
            frame = build_frame(body, self.cipher, False, 0)
        elif name == "truncate":
            frame = build_frame(frame.body[:max(fault.value, 0)], self.cipher, False, 0)
        elif name == "bad-expansion":
            frame = build_frame(frame.body, self.cipher, True, 0, force_compress=True)
            frame.length += 1
        elif name == "corrupt-zip":
            # The plain body starts with the status, not with an archive's signature.
            frame = build_frame(frame.body, self.cipher, False, 0)
            frame.compressed = 1
        elif name == "odd-cipher-length":
            if self.cipher.cipher is not None and frame.wire_length >= 8:
                frame.payload = frame.payload[:-3]
                frame.wire_length = len(frame.payload)
            else:
                entry["reply"]["fault"] = "odd-cipher-length (not applicable: no cipher)"
        entry["reply"].update(frame.describe())
        self._log_request(entry)
        self.channel.send_all(frame.header() + frame.payload)


def _pack_text(text: str) -> bytes:
    data = text.encode("utf-8", "surrogateescape")
    return pack_int32(len(data)) + data


class _Handler(socketserver.BaseRequestHandler):
    def handle(self) -> None:
        server: TestServer = self.server.owner
        with server.connections_lock:
            server.connection_count += 1
            number = server.connection_count
            server.live_sockets.add(self.request)
        try:
            Connection(server, self.request, number, self.client_address).run()
        finally:
            with server.connections_lock:
                server.live_sockets.discard(self.request)


class _TcpServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address) -> None:
        # Connection errors are logged by the connection itself.
        pass

    def shutdown_request(self, request) -> None:
        # The connection closes its own socket (it may have become a TLS socket).
        pass


class Holds:
    """The replies the fault hold keeps back until a release. A release sends the replies
    held at that moment; a reply held later waits for the next release."""

    def __init__(self):
        self._condition = threading.Condition()
        self._counts: dict = {}
        self._releases = 0
        self._waiting = 0

    def take(self, code: int, faults: FaultSet) -> bool:
        """Counts a request of code; whether its reply is to be held."""
        with self._condition:
            self._counts[code] = self._counts.get(code, 0) + 1
            return faults.holds(code, self._counts[code])

    def wait(self, announce, stopping: threading.Event) -> None:
        """Announces the hold (a test waits for that line before it releases) and waits for
        the next release, or for the server to stop."""
        with self._condition:
            release = self._releases
            self._waiting += 1
            announce()
            try:
                while self._releases == release and not stopping.is_set():
                    self._condition.wait(0.1)
            finally:
                self._waiting -= 1

    def release(self) -> int:
        """Lets every held reply go; how many there were."""
        with self._condition:
            self._releases += 1
            self._condition.notify_all()
            return self._waiting


class RequestCounts:
    """The requests of each code read over the server's run, for the faults that act on the
    Nth one."""

    def __init__(self):
        self._lock = threading.Lock()
        self._counts: dict = {}

    def count(self, code: int) -> int:
        """Counts one more request of code; how many there have been, this one included."""
        with self._lock:
            self._counts[code] = self._counts.get(code, 0) + 1
            return self._counts[code]


class TestServer:
    """The server object: configuration, store, listening socket and live connections."""

    def __init__(self, config: Config, store, log: EventLog):
        self.config = config
        self.store = store
        self.log = log
        self.holds = Holds()
        self.requests_read = RequestCounts()
        self.stopping = threading.Event()
        self.connections_lock = threading.Lock()
        self.connection_count = 0
        self.live_sockets: set = set()
        self.tls_context = None
        self.ca_text = b""
        if config.mode == protocol.MODE_SSL or config.cert:
            self.tls_context = make_tls_context(config.cert, config.key)
        if config.ca:
            with open(config.ca, "rb") as handle:
                self.ca_text = handle.read()
        self._tcp = _TcpServer((config.host, config.port), _Handler)
        self._tcp.owner = self
        self._thread: threading.Thread | None = None

    @property
    def port(self) -> int:
        return self._tcp.server_address[1]

    def start(self) -> None:
        with self.store.lock:
            prepared = [body.describe(*key) for key, body in self.store.prepared.items()]
            bases = [{"login": "*" if login is None else login, "index": index,
                      "size": len(data)} for (login, index), data in self.store.bases.items()]
        self.log.write("start", port=self.port, mode=self.config.mode,
                       versions=self.config.versions, faults=self.config.faults.describe(),
                       prepared=prepared, bases=bases)
        self._thread = threading.Thread(target=self._tcp.serve_forever,
                                        kwargs={"poll_interval": 0.05}, name="accept",
                                        daemon=True)
        self._thread.start()

    def release_holds(self) -> None:
        """Sends the replies the fault hold keeps back now."""
        self.log.write("release", replies=self.holds.release())

    def stop(self) -> None:
        self.stopping.set()
        self._tcp.shutdown()
        self._tcp.server_close()
        with self.connections_lock:
            sockets = list(self.live_sockets)
        for sock in sockets:  # wakes connection threads blocked in a read
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self.log.write("stop")


def make_tls_context(cert: str | None, key: str | None) -> ssl.SSLContext:
    if not cert:
        raise ValueError("TLS mode needs --cert and --key")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    return context
