"""Scriptable faults: named misbehaviours a test switches on from the command line.

Each fault is given as NAME or NAME=ARG (the option --fault is repeatable). The table
below is the whole catalogue: its entries say where the fault acts and how its argument
reads. A CODE argument limits a fault to replies to that command code; without it the
fault acts on every request. Package faults (file bodies on transfer connections) also
take "@INDEX", which limits them to the package holding the member of that job index.
Faults are data: a test picks names and arguments, the server's hooks ask the set whether
one applies.
"""

import dataclasses

from . import protocol
from .store import fold

# The list count that bad-count puts into a reply when the test names none: far more
# elements than any frame can hold, so that a client that trusts it would allocate wildly.
DEFAULT_BAD_COUNT = 0x10000000


class FaultOptionError(ValueError):
    """A --fault option that does not parse."""


@dataclasses.dataclass(frozen=True)
class Fault:
    name: str
    code: int | None = None     # command the fault is limited to; None: every command
    value: object = None        # the fault's own argument (number, text, tuple)
    member: int | None = None   # package faults: only packages holding this job index


def _int(text: str, what: str) -> int:
    try:
        return int(text, 0)
    except ValueError:
        raise FaultOptionError(f"{what} must be a number, got {text!r}") from None


def _no_arg(name, arg):
    if arg is not None:
        raise FaultOptionError(f"fault {name} takes no argument")
    return Fault(name)


def _optional_code(name, arg):
    return Fault(name, None if arg is None else _int(arg, "CODE"))


def _required_int(name, arg):
    if arg is None:
        raise FaultOptionError(f"fault {name} needs a number")
    return Fault(name, value=_int(arg, name))


def _magic(name, arg):
    return Fault(name, value=None if arg is None else _int(arg, "magic"))


def _required_code(name, arg):
    if arg is None:
        raise FaultOptionError(f"fault {name} needs a command code")
    return Fault(name, _int(arg, "CODE"))


def _optional_code_then(name, arg, convert, what):
    """[CODE:]VALUE"""
    if arg is None:
        raise FaultOptionError(f"fault {name} needs {what}")
    code, _, value = arg.rpartition(":")
    return Fault(name, _int(code, "CODE") if code else None, convert(value))


def _truncate(name, arg):
    return _optional_code_then(name, arg, lambda v: _int(v, "length"), "[CODE:]LENGTH")


def _delay(name, arg):
    def seconds(text):
        try:
            value = float(text)
        except ValueError:
            raise FaultOptionError(f"delay must be a number of seconds, got {text!r}") from None
        if value < 0:
            raise FaultOptionError("delay must not be negative")
        return value
    return _optional_code_then(name, arg, seconds, "[CODE:]SECONDS")


def _hold(name, arg):
    """CODE[:N]: the Nth request of CODE (default the first)."""
    if arg is None:
        raise FaultOptionError("fault hold needs CODE[:N]")
    code, sep, ordinal = arg.partition(":")
    count = _int(ordinal, "N") if sep else 1
    if count < 1:
        raise FaultOptionError("fault hold needs a positive N")
    return Fault(name, _int(code, "CODE"), count)


def _vanish(name, arg):
    """CODE[:N]: every request of CODE, or only the Nth."""
    if arg is None:
        raise FaultOptionError("fault vanish needs CODE[:N]")
    code, sep, ordinal = arg.partition(":")
    count = _int(ordinal, "N") if sep else None
    if count is not None and count < 1:
        raise FaultOptionError("fault vanish needs a positive N")
    return Fault(name, _int(code, "CODE"), count)


def _status(name, arg):
    if arg is None:
        raise FaultOptionError("fault status needs CODE:STATUS[:MESSAGE]")
    parts = arg.split(":", 2)
    if len(parts) < 2:
        raise FaultOptionError("fault status needs CODE:STATUS[:MESSAGE]")
    status = _int(parts[1], "STATUS")
    if status == 0:
        raise FaultOptionError("fault status needs a nonzero STATUS")
    message = parts[2] if len(parts) == 3 else "Fault injected by the test server"
    return Fault(name, _int(parts[0], "CODE"), (status, message))


def _member_suffix(name, arg, parse_rest):
    """Package faults take an optional "@INDEX": only a package holding the member of that
    job index is hit, so that one connection of a parallel transfer fails alone."""
    member = None
    if arg is not None and "@" in arg:
        arg, _, index = arg.rpartition("@")
        member = _int(index, "INDEX")
        arg = arg or None
    return dataclasses.replace(parse_rest(name, arg), member=member)


def _package_code(name, arg):
    return _member_suffix(name, arg, _optional_code)


def _short_package(name, arg):
    def parse(name, arg):
        count = 1 if arg is None else _int(arg, "BYTES")
        if count < 1:
            raise FaultOptionError("fault short-package needs a positive BYTES")
        return Fault(name, protocol.CMD_GET_PACKAGE, count)
    return _member_suffix(name, arg, parse)


def _long_package(name, arg):
    def parse(name, arg):
        count = 1 if arg is None else _int(arg, "BYTES")
        if count < 1:
            raise FaultOptionError("fault long-package needs a positive BYTES")
        return Fault(name, protocol.CMD_GET_PACKAGE, count)
    return _member_suffix(name, arg, parse)


# What a zip-bomb fault expands to unless told: far more than any test's files.
DEFAULT_BOMB_SIZE = 1 << 30


def _zip_bomb(name, arg):
    def parse(name, arg):
        size = DEFAULT_BOMB_SIZE if arg is None else _int(arg, "BYTES")
        if size < 1:
            raise FaultOptionError(f"fault {name} needs a positive BYTES")
        return Fault(name, protocol.CMD_GET_PACKAGE, size)
    return _member_suffix(name, arg, parse)


def _wrong_digest(name, arg):
    def parse(name, arg):
        if arg is None:
            return Fault(name)  # every attempt
        code, _, attempts = arg.rpartition(":")
        count = _int(attempts, "N")
        if count < 1:
            raise FaultOptionError("fault wrong-digest needs a positive N")
        return Fault(name, _int(code, "CODE") if code else None, count)
    return _member_suffix(name, arg, parse)


def _slow_body(name, arg):
    return _member_suffix(name, arg, _delay)


def _refuse_member(name, arg):
    if arg is None:
        raise FaultOptionError("fault refuse-member needs INDEX[:MESSAGE]")
    index, sep, message = arg.partition(":")
    return Fault(name, protocol.CMD_DELIVER_PACKAGE,
                 message if sep else "Refused by the test server", _int(index, "INDEX"))


def _refuse_item(name, arg):
    """[CODE:]PATH[:STATUS[:MESSAGE]]; a server path starts with "$", so a leading number
    is the code."""
    if not arg:
        raise FaultOptionError("fault refuse-item needs [CODE:]PATH[:STATUS[:MESSAGE]]")
    code = None
    head, sep, rest = arg.partition(":")
    if sep and head.isdigit():
        code, arg = int(head), rest
    path, sep, rest = arg.partition(":")
    if not path.startswith("$"):
        raise FaultOptionError(f"fault refuse-item needs a server path, got {path!r}")
    status, message = protocol.STATUS_FAILED, "Refused by the test server"
    if sep:
        text, sep, tail = rest.partition(":")
        status = _int(text, "STATUS")
        if status == 0:
            raise FaultOptionError("fault refuse-item needs a nonzero STATUS")
        if sep:
            message = tail
    return Fault(name, code, (path, status, message))


def _bad_count(name, arg):
    if arg is None:
        raise FaultOptionError("fault bad-count needs CODE[:COUNT]")
    code, sep, count = arg.partition(":")
    return Fault(name, _int(code, "CODE"), _int(count, "COUNT") if sep else DEFAULT_BAD_COUNT)


def _positive(name, arg):
    fault = _required_int(name, arg)
    if fault.value < 1:
        raise FaultOptionError(f"fault {name} needs a positive number")
    return fault


# name -> (parser, where it acts and what it does)
FAULT_TABLE = {
    # Handshake.
    "bad-magic": (_magic, "answer the magic with another value (default: its bitwise "
                          "complement), then go on with the handshake"),
    "close-after-magic": (_no_arg, "close the connection right after answering the magic"),
    "mode": (_required_int, "announce this encryption mode (e.g. 3), then finish the "
                            "handshake and close when the client does"),
    # Requests.
    "close-on": (_required_code, "on a request of CODE, close without replying"),
    "vanish": (_vanish, "CODE[:N]: on a request of CODE (only the Nth over the run, when "
                        "given), stop answering at the TCP level without closing (no "
                        "acknowledgement, no keep-alive reply) until the server stops"),
    "drop-after": (_required_int, "close each connection after it has answered N requests"),
    "status": (_status, "answer CODE with STATUS and MESSAGE instead of running it"),
    "delay": (_delay, "wait SECONDS before replying (to CODE, or to every request)"),
    "hold": (_hold, "CODE[:N]: hold the reply to the Nth request of CODE (default the "
                    "first) until released: a line \"release\" on standard input or "
                    "SIGUSR1 sends every reply held at that moment"),
    # Replies.
    "close-mid-frame": (_optional_code, "send the reply's header and half its body, "
                                        "then close"),
    "huge-frame": (_optional_code, "send a reply header whose wire length is 0x7FFFFFF8, "
                                   "then wait for the client to close"),
    "string-overrun": (_optional_code, "reply status 0 with a message whose declared length "
                                       "runs past the end of the frame"),
    "bad-expansion": (_optional_code, "send the reply compressed with an uncompressed length "
                                      "one more than the body expands to"),
    "corrupt-zip": (_optional_code, "flag the reply as compressed but send bytes that are "
                                    "not an archive"),
    "odd-cipher-length": (_optional_code, "on a Blowfish connection, cut the enciphered "
                                          "reply to a length that is not a multiple of 8"),
    "truncate": (_truncate, "cut the reply body to LENGTH bytes (the header stays "
                            "consistent with the cut body)"),
    # Reply lists and per-item results.
    "bad-count": (_bad_count, "CODE[:COUNT]: the first list count of the reply to CODE "
                              "becomes COUNT (default 0x10000000), more than the frame "
                              "holds; the elements stay as they were"),
    "short-list": (_required_code, "CODE: the per-item list of the reply to CODE lacks its "
                                   "last element"),
    "refuse-item": (_refuse_item, "[CODE:]PATH[:STATUS[:MESSAGE]]: a request that answers "
                                  "per item refuses that server path with STATUS (default "
                                  "1) and MESSAGE, and does nothing for it"),
    # Packages (requests 64 and 65 on transfer connections). @INDEX limits a fault to the
    # package that holds the member of that job index.
    "close-mid-body": (_package_code, "[CODE][@INDEX]: stop half-way through the package's "
                                      "first file body: one the server sends is cut off and "
                                      "the connection closed; of one it receives it reads "
                                      "half a message, then resets the connection"),
    "close-before-reply": (_package_code, "[CODE][@INDEX]: move the package's body, then "
                                          "close without the package's reply"),
    "short-package": (_short_package, "[BYTES][@INDEX]: send the package of request 65 "
                                      "BYTES (default 1) shorter than its members' sizes"),
    "long-package": (_long_package, "[BYTES][@INDEX]: send the package of request 65 "
                                    "BYTES (default 1) of zeros longer than its members' sizes"),
    "zip-bomb": (_zip_bomb, "[BYTES][@INDEX]: send a zipped package of request 65 as an "
                            "archive of BYTES (default 1 GiB) of zeros whose headers claim "
                            "that size"),
    "lying-zip-bomb": (_zip_bomb, "[BYTES][@INDEX]: the same archive, its headers claiming "
                                  "the package's own length"),
    "wrong-digest": (_wrong_digest, "[[CODE:]N][@INDEX]: the first N delta attempts of each "
                                    "package fail (default: every one): a delta the server "
                                    "sends carries a wrong whole-file digest, one it "
                                    "receives is answered as not matching"),
    "slow-body": (_slow_body, "[CODE:]SECONDS[@INDEX]: wait SECONDS before each file-body "
                              "message after the first, sent or received"),
    "refuse-member": (_refuse_member, "INDEX[:MESSAGE]: answer request 64 with false and "
                                      "MESSAGE for the member of that job index; its body "
                                      "is not kept"),
    "reset-after-packages": (_positive, "N: reset (TCP RST) a connection as soon as it has "
                                        "answered N package requests, so that the client's "
                                        "next request on it cannot be sent"),
}

REPLY_FAULTS = ("close-mid-frame", "huge-frame", "string-overrun", "bad-expansion",
                "corrupt-zip", "odd-cipher-length", "truncate")


def parse_fault(option: str) -> Fault:
    name, sep, arg = option.partition("=")
    name = name.strip()
    if not sep and "@" in name:  # NAME@INDEX, a package fault without other arguments
        name, sep, index = name.partition("@")
        arg = "@" + index
    if name not in FAULT_TABLE:
        known = ", ".join(sorted(FAULT_TABLE))
        raise FaultOptionError(f"unknown fault {name!r} (known: {known})")
    return FAULT_TABLE[name][0](name, arg if sep else None)


class FaultSet:
    """The faults of one server run."""

    def __init__(self, options=()):
        self.faults = [parse_fault(option) for option in options]

    def get(self, name: str) -> Fault | None:
        """A fault that is not tied to a command."""
        for fault in self.faults:
            if fault.name == name:
                return fault
        return None

    def for_command(self, name: str, code: int) -> Fault | None:
        """The first fault of that name limited to the code, or acting on every command."""
        for fault in self.faults:
            if fault.name == name and fault.code in (None, code):
                return fault
        return None

    def for_package(self, name: str, code: int, members) -> Fault | None:
        """A package fault of that name for this request code and these member indexes."""
        for fault in self.faults:
            if (fault.name == name and fault.code in (None, code)
                    and (fault.member is None or fault.member in members)):
                return fault
        return None

    def holds(self, code: int, ordinal: int) -> bool:
        """Whether the reply to the ordinal-th request of code (counted from 1) is held."""
        return any(fault.name == "hold" and fault.code == code and fault.value == ordinal
                   for fault in self.faults)

    def vanishes(self, code: int, ordinal: int) -> bool:
        """Whether the ordinal-th request of code (counted from 1) makes the server vanish."""
        return any(fault.name == "vanish" and fault.code == code
                   and fault.value in (None, ordinal) for fault in self.faults)

    def refused_member(self, index: int) -> Fault | None:
        for fault in self.faults:
            if fault.name == "refuse-member" and fault.member == index:
                return fault
        return None

    def refused_item(self, code: int | None, path: str) -> Fault | None:
        for fault in self.faults:
            if (fault.name == "refuse-item" and fault.code in (None, code)
                    and fold(fault.value[0].rstrip("/")) == fold(path.rstrip("/"))):
                return fault
        return None

    def reply_fault(self, code: int) -> Fault | None:
        for fault in self.faults:
            if fault.name in REPLY_FAULTS and fault.code in (None, code):
                return fault
        return None

    def describe(self) -> list:
        return [dataclasses.asdict(fault) for fault in self.faults]


def catalogue() -> str:
    """The fault list for --help."""
    return "\n".join(f"  {name}: {text}" for name, (_, text) in FAULT_TABLE.items())
