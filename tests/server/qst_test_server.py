#!/usr/bin/python3
"""Command line of the test server of the wire protocol.

Starts a threaded server on 127.0.0.1, prints exactly one line "PORT <n>" on stdout once
it listens, and serves until SIGTERM or SIGINT, or until its standard input reaches end
of file, so that a test process that dies never leaves a server behind (give it a pipe as
stdin and keep it open; --no-stdin-watch for a run by hand). A line "release" on standard
input, or SIGUSR1, sends the replies that the fault hold keeps back.
"""

import argparse
import datetime
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from qstserver import protocol  # noqa: E402
from qstserver.faults import FaultSet, FaultOptionError, catalogue  # noqa: E402
from qstserver.server import Config, EventLog, TestServer  # noqa: E402
from qstserver.fixture import (apply_base_option, apply_prepare_option, load_data,  # noqa: E402
                               load_users_file, parse_user_option)
from qstserver.store import Clock, Store  # noqa: E402


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        description="Test server of the wire protocol, on 127.0.0.1.",
        epilog="faults (--fault NAME[=ARG], repeatable):\n" + catalogue(),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--mode", type=int, choices=protocol.KNOWN_MODES, default=0,
                        help="encryption mode: 0 plain, 1 Blowfish bodies, 2 TLS")
    parser.add_argument("--cert", help="server certificate (PEM), mode 2")
    parser.add_argument("--key", help="server private key (PEM), mode 2")
    parser.add_argument("--ca", help="CA certificate (PEM) sent in the clear on request, mode 2")
    parser.add_argument("--versions", default=protocol.DEFAULT_ACCEPTED_VERSIONS,
                        help="accepted client versions, comma-separated (default %(default)s)")
    parser.add_argument("--data", help="a JSON fixture, or a folder mirrored as $/ of the "
                                       "default database")
    parser.add_argument("--database", action="append", default=[],
                        help="another database name (repeatable)")
    parser.add_argument("--users", help="users file: JSON {name: password or {...}} or "
                                        "NAME:PASSWORD[:KEY] lines")
    parser.add_argument("--user", action="append", default=[], metavar="NAME:PASSWORD[:KEY]",
                        help="a user; KEY is 32 hex digits or 16 characters (repeatable)")
    parser.add_argument("--fault", action="append", default=[], metavar="NAME[=ARG]",
                        help="a fault to inject (repeatable; see below)")
    parser.add_argument("--log", help="JSON-lines log of what clients sent")
    parser.add_argument("--prepare", action="append", default=[],
                        metavar="LOGIN:INDEX[:NAME]=SOURCE",
                        help="a body to hand out with request 65 for that login id ('*': "
                             "any logged-in session) and job index; SOURCE is a local file, "
                             "or $/path[@VERSION] of the default database (repeatable)")
    parser.add_argument("--base", action="append", default=[], metavar="LOGIN:INDEX=SOURCE",
                        help="the server's copy a delta of request 64 is built against "
                             "(repeatable)")
    parser.add_argument("--received", metavar="FOLDER",
                        help="write the bodies of request 64 to FOLDER/LOGINID-INDEX")
    parser.add_argument("--max-body", type=int, default=protocol.DEFAULT_MAX_BODY,
                        help="largest file body (package) accepted or expanded "
                             "(default %(default)s)")
    parser.add_argument("--min-compress", type=int, default=protocol.DEFAULT_MIN_COMPRESS,
                        help="smallest reply body that is compressed (default %(default)s)")
    parser.add_argument("--no-compress-replies", action="store_true",
                        help="never compress replies")
    parser.add_argument("--max-frame", type=int, default=protocol.DEFAULT_MAX_FRAME,
                        help="largest body accepted from a client (default %(default)s)")
    parser.add_argument("--server-extension", type=int, default=protocol.DEFAULT_SERVER_EXTENSION,
                        help="server-extension flag of the handshake (default %(default)s)")
    parser.add_argument("--now", help="fixed server time, ISO 8601 (default: the UTC clock)")
    parser.add_argument("--check-out-second-step", type=int,
                        default=protocol.CMD_CHECK_OUT_CODES_WAIT,
                        choices=(protocol.CMD_CHECK_OUT_CODES_WAIT, protocol.CMD_CHECK_OUT_CODES),
                        help="how the bare message after a check-out is taken: 73 is "
                             "answered, 69 is not (default %(default)s)")
    parser.add_argument("--idle-timeout", type=float, default=600.0,
                        help="seconds a connection may stay silent (default %(default)s)")
    parser.add_argument("--no-stdin-watch", action="store_true",
                        help="do not exit when standard input reaches end of file")
    return parser


def make_server(args) -> TestServer:
    if args.mode == protocol.MODE_SSL and not (args.cert and args.key and args.ca):
        raise SystemExit("mode 2 needs --cert, --key and --ca")
    clock = Clock(datetime.datetime.fromisoformat(args.now).replace(tzinfo=None)
                  if args.now else None)
    store = Store(clock)
    if args.data:
        load_data(store, args.data)
    store.ensure_default_database()
    for name in args.database:
        store.add_database(name)
    if args.users:
        load_users_file(store, args.users)
    for option in args.user:
        store.add_user(parse_user_option(option))
    store.ensure_default_user()
    for option in args.prepare:
        apply_prepare_option(store, option)
    for option in args.base:
        apply_base_option(store, option)
    if args.received:
        os.makedirs(args.received, exist_ok=True)
        store.received_folder = args.received
    config = Config(port=args.port, mode=args.mode, versions=args.versions, cert=args.cert,
                    key=args.key, ca=args.ca, compress_replies=not args.no_compress_replies,
                    min_compress=args.min_compress, max_frame=args.max_frame,
                    max_body=args.max_body,
                    server_extension=args.server_extension, idle_timeout=args.idle_timeout,
                    check_out_step=args.check_out_second_step,
                    faults=FaultSet(args.fault))
    return TestServer(config, store, EventLog(args.log))


def main(argv=None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        server = make_server(args)
    except (FaultOptionError, ValueError, OSError) as error:
        parser.error(str(error))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    signal.signal(signal.SIGUSR1, lambda *_: server.release_holds())
    if not args.no_stdin_watch:
        def watch_stdin():
            # The raw descriptor, not sys.stdin: a daemon thread blocked inside the buffered
            # reader would hold its lock while the interpreter shuts down.
            pending = b""
            try:
                while data := os.read(0, 4096):
                    *lines, pending = (pending + data).split(b"\n")
                    for line in lines:
                        if line.strip() == b"release":
                            server.release_holds()
            except OSError:
                pass
            stop.set()
        threading.Thread(target=watch_stdin, name="stdin", daemon=True).start()
    server.start()
    print(f"PORT {server.port}", flush=True)
    # A plain wait() would not wake for a signal handler; short slices keep it responsive.
    while not stop.wait(0.2):
        pass
    server.stop()
    server.log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
