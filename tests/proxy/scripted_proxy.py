#!/usr/bin/python3
"""A scripted proxy on 127.0.0.1 for the tests of the client's proxy tunnels.

Written from the protocols (the SOCKS4 description, RFC 1928/1929, RFC 7230/7235/7617 and
MS-NLMP), with the Python standard library only. It prints one line "PORT <n>" on stdout
once it listens, logs one JSON line per event to --log, and runs until SIGTERM or until its
standard input reaches end of file (the test holds the other end of a pipe).

The --script file (JSON) chooses one of two kinds:

  {"kind": "script", "connections": [[STEP, ...], ...]}
      Connection n (in the order they are accepted) runs the n-th list of steps, then is
      closed; connections beyond the list are closed at once. Steps:
        {"recv": N}              receive exactly N bytes
        {"recv_header": true}    receive up to and including a blank line (CR LF CR LF)
        {"send": "TEXT"}         send the text (each character one byte, Latin-1)
        {"send_hex": "HEX"}      send the bytes
        {"sleep": SECONDS}       wait
        {"tunnel": "HOST:PORT"}  connect there and relay bytes both ways until one end closes

  {"kind": "http-auth", "offers": [CHALLENGE, ...],
   "ntlm": {"challenge": HEX16, "user": USER, "lm": HEX48, "nt": HEX48}, "body": TEXT}
      An HTTP CONNECT proxy that tunnels to the requested host and port once the client
      has authenticated with NTLM. A request without credentials gets a 407 that carries
      one Proxy-Authenticate field per offer (no offers: the tunnel opens at once). NTLM
      runs on one connection: a Type 1 message gets a 407 with a Type 2 message holding
      the challenge; a Type 3 message must carry the expected user name and LM and NT
      responses. Every 407 carries the body, if any, with
      its Content-Length. Anything refused gets a 407 and the connection is closed.

Log lines: {"event": "accept", "connection": n}, {"event": "received", "connection": n,
"text": ..., "hex": ...}, {"event": "ntlm", "connection": n, "user": ..., "accepted": ...},
{"event": "tunnel", "connection": n, "target": ...}.
"""

import argparse
import base64
import json
import os
import select
import socket
import struct
import sys
import threading
import time

HEADER_LIMIT = 65536
IO_TIMEOUT = 20.0
NTLM_SIGNATURE = b"NTLMSSP\x00"
NTLM_NEGOTIATE = 1
NTLM_CHALLENGE = 2
NTLM_AUTHENTICATE = 3
# Negotiate Unicode, request target, negotiate NTLM, always sign.
NTLM_CHALLENGE_FLAGS = 0x00008205


class Log:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, **fields):
        with self._lock:
            self._file.write(json.dumps(fields, sort_keys=True) + "\n")
            self._file.flush()


def recv_exactly(conn, count):
    data = b""
    while len(data) < count:
        piece = conn.recv(count - len(data))
        if not piece:
            return None
        data += piece
    return data


def recv_header(conn):
    data = b""
    while not data.endswith(b"\r\n\r\n"):
        if len(data) >= HEADER_LIMIT:
            return None
        piece = conn.recv(1)
        if not piece:
            return None
        data += piece
    return data


def log_received(log, index, data):
    log.write(event="received", connection=index, text=data.decode("latin-1"), hex=data.hex())


def relay(client, target, log, index):
    host, _, port = target.rpartition(":")
    try:
        upstream = socket.create_connection((host, int(port)), timeout=IO_TIMEOUT)
    except OSError as error:
        log.write(event="tunnel", connection=index, target=target, error=str(error))
        return
    log.write(event="tunnel", connection=index, target=target)
    upstream.settimeout(None)
    client.settimeout(None)
    ends = [client, upstream]
    try:
        while True:
            ready, _, _ = select.select(ends, [], [])
            for end in ready:
                data = end.recv(65536)
                if not data:
                    return
                (upstream if end is client else client).sendall(data)
    except OSError:
        return
    finally:
        upstream.close()


def run_script(conn, index, steps, log):
    for step in steps:
        if "recv" in step:
            data = recv_exactly(conn, int(step["recv"]))
            if data is None:
                return
            log_received(log, index, data)
        elif "recv_header" in step:
            data = recv_header(conn)
            if data is None:
                return
            log_received(log, index, data)
        elif "send" in step:
            conn.sendall(step["send"].encode("latin-1"))
        elif "send_hex" in step:
            conn.sendall(bytes.fromhex(step["send_hex"]))
        elif "sleep" in step:
            time.sleep(float(step["sleep"]))
        elif "tunnel" in step:
            relay(conn, step["tunnel"], log, index)
            return
        else:
            raise ValueError("unknown step %r" % (step,))


def header_fields(header):
    lines = header.decode("latin-1").split("\r\n")
    fields = {}
    for line in lines[1:]:
        name, colon, value = line.partition(":")
        if colon:
            fields.setdefault(name.strip().lower(), value.strip())
    return lines[0], fields


def reply(body, status, extra_fields, keep_alive):
    head = "HTTP/1.1 %s\r\n" % status
    for name, value in extra_fields:
        head += "%s: %s\r\n" % (name, value)
    head += "Content-Type: text/html\r\nContent-Length: %d\r\n" % len(body)
    head += "Connection: %s\r\n\r\n" % ("keep-alive" if keep_alive else "close")
    return head.encode("latin-1") + body.encode("latin-1")


def ntlm_type2(challenge):
    # Signature, type, empty target name at 48, flags, challenge, reserved, empty target info.
    return (NTLM_SIGNATURE + struct.pack("<I", NTLM_CHALLENGE) + struct.pack("<HHI", 0, 0, 48)
            + struct.pack("<I", NTLM_CHALLENGE_FLAGS) + challenge + b"\x00" * 8
            + struct.pack("<HHI", 0, 0, 48))


def security_buffer(message, offset):
    """The bytes a security buffer at offset points to, or None when it points outside."""
    if offset + 8 > len(message):
        return None
    length, _, start = struct.unpack_from("<HHI", message, offset)
    if start + length > len(message):
        return None
    return message[start:start + length]


def check_type3(message, expected):
    """(user, accepted) for an authenticate message against the expected values."""
    if len(message) < 64 or message[:8] != NTLM_SIGNATURE:
        return None, False
    if struct.unpack_from("<I", message, 8)[0] != NTLM_AUTHENTICATE:
        return None, False
    lm = security_buffer(message, 12)
    nt = security_buffer(message, 20)
    user = security_buffer(message, 36)
    if lm is None or nt is None or user is None or len(user) % 2:
        return None, False
    name = user.decode("utf-16-le", errors="replace")
    accepted = (name == expected["user"] and lm.hex() == expected["lm"].lower()
                and nt.hex() == expected["nt"].lower())
    return name, accepted


def serve_http_auth(conn, index, config, log):
    offers = config.get("offers", [])
    body = config.get("body", "")
    ntlm = config.get("ntlm")
    negotiated = False
    refused = reply(body, "407 Proxy Authentication Required",
                    [("Proxy-Authenticate", offer) for offer in offers], False)
    while True:
        header = recv_header(conn)
        if header is None:
            return
        log_received(log, index, header)
        request_line, fields = header_fields(header)
        parts = request_line.split(" ")
        if len(parts) != 3 or parts[0] != "CONNECT":
            conn.sendall(reply("", "400 Bad Request", [], False))
            return
        target = parts[1]
        credentials = fields.get("proxy-authorization")
        if credentials is None:
            if not offers:
                break
            conn.sendall(refused)
            return
        scheme, _, token = credentials.partition(" ")
        if scheme.lower() == "ntlm" and ntlm is not None:
            try:
                message = base64.b64decode(token.strip(), validate=True)
            except ValueError:
                message = b""
            kind = (struct.unpack_from("<I", message, 8)[0]
                    if len(message) >= 12 and message[:8] == NTLM_SIGNATURE else 0)
            if kind == NTLM_NEGOTIATE:
                negotiated = True
                type2 = base64.b64encode(ntlm_type2(bytes.fromhex(ntlm["challenge"])))
                conn.sendall(reply(body, "407 Proxy Authentication Required",
                                   [("Proxy-Authenticate", "NTLM " + type2.decode("ascii"))],
                                   True))
                continue
            if kind == NTLM_AUTHENTICATE and negotiated:
                user, accepted = check_type3(message, ntlm)
                log.write(event="ntlm", connection=index, user=user, accepted=accepted)
                if accepted:
                    break
        conn.sendall(refused)
        return
    conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    relay(conn, target, log, index)


def serve(conn, index, config, log):
    conn.settimeout(IO_TIMEOUT)
    try:
        if config["kind"] == "script":
            connections = config.get("connections", [])
            if index < len(connections):
                run_script(conn, index, connections[index], log)
        elif config["kind"] == "http-auth":
            serve_http_auth(conn, index, config, log)
    except OSError as error:
        log.write(event="error", connection=index, error=str(error))
    finally:
        conn.close()


def watch_stdin():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Scripted proxy for the tunnel tests.")
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as file:
        config = json.load(file)
    log = Log(args.log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(32)
    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    index = 0
    while True:
        conn, _ = listener.accept()
        log.write(event="accept", connection=index)
        threading.Thread(target=serve, args=(conn, index, config, log), daemon=True).start()
        index += 1


if __name__ == "__main__":
    main()
