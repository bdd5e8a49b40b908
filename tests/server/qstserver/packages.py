"""Requests 65 (get a package) and 64 (deliver a package) of the transfer connections.

A package is the bodies of several files joined end to end with nothing between them; the
members' sizes, known to both ends, cut it apart again. It moves as one file body (see
transfer): plain, zipped, or, for a package of one member, as a delta.

    65: bool compression; bool delta; int32 login id; int32 n; n x (int32 job index;
        string body name). The server sends the package body, then one message with one
        date per member (its last-write time) and no status or text.
    64: bool compression; bool delta; int32 login id; int32 n; n x (int32 job index;
        int32 size; date last-write time). The client sends the package body; the server
        answers one message with, per member, a bool (accepted) and a string.

The login id must belong to a logged-in session; on a Blowfish port the connection must
also have been attached to that session, whose key it now uses. A request that breaks a
rule closes the connection without a reply: nothing else would keep the stream in step,
since the client would go on to send or wait for a body.

Bodies for 65 are those prepared for (login id, job index) in the store; bodies of 64 are
kept under (login id, job index), written to the received folder when there is one, and
logged one line per member with their size and MD5.
"""

import hashlib

from . import protocol
from .commands import CloseConnection, command, raw_reply
from .transfer import BodyFaults, BodyMover, DeltaReceiveExchange, DeltaSendExchange
from .wire import Date, MalformedMessage, Reader, Writer
from .zipbody import build_zero_archive

ACCEPTED = "Completed"
SHORT_PACKAGE = "The package is shorter than its members"


def _flags_and_login(r: Reader) -> dict:
    return {"compression": r.bool("compression"), "delta": r.bool("delta"),
            "login_id": r.int32("login_id")}


def _session(ctx, login_id: int):
    """The logged-in session a package request names; closes the connection otherwise."""
    connection = ctx.connection
    with ctx.store.lock:
        session = ctx.store.live_session(login_id)
    ctx.note("login_id", login_id)
    if connection.mode == protocol.MODE_BLOWFISH:
        # The key of the connection is the attached session's; another login id would
        # move that user's bodies under someone else's key.
        if connection.session is None:
            raise CloseConnection("package request before the attach message")
        if connection.session.login_id != login_id:
            raise CloseConnection(f"package request names login id {login_id}, the "
                                  f"connection is attached to {connection.session.login_id}")
    if session is None:
        raise CloseConnection(f"package request names login id {login_id}, which belongs "
                              f"to no logged-in session")
    if not connection.opened_sessions:
        connection.is_transfer = True
    return session


def _check_delta(args: dict) -> None:
    if args["delta"] and len(args["members"]) != 1:
        raise CloseConnection(f"delta asked for a package of {len(args['members'])} members")


def _bomb(ctx, args: dict, indexes, package_length: int) -> bytes | None:
    """The archive a zip-bomb fault sends in place of a zipped package: the true size in
    its headers, or, lying, the package's own length."""
    for name, lying in (("zip-bomb", False), ("lying-zip-bomb", True)):
        fault = ctx.config.faults.for_package(name, protocol.CMD_GET_PACKAGE, indexes)
        if fault is None:
            continue
        if not args["compression"] or args["delta"]:
            ctx.note("fault", f"{name} needs a zipped package without delta")
            return None
        ctx.note("fault", f"{name}={fault.value}")
        return build_zero_archive(fault.value, package_length if lying else None)
    return None


def _mover(ctx, code: int, members) -> BodyMover:
    faults = BodyFaults.lookup(ctx.config.faults, code, members)
    return BodyMover(ctx.connection, faults, ctx.config.max_body)


def _note_transfer(ctx, mover: BodyMover, exchange) -> None:
    ctx.note("bodies", mover.bodies)
    if exchange is not None:
        ctx.note("delta", exchange.summary())


@command(protocol.CMD_GET_PACKAGE, "GetPackage", needs_login=False, moves_bodies=True)
class GetPackage:
    """bool compression, bool delta, int32 login id, int32 n, n x (int32 job index; string
    body name). The package body follows, then a reply of n dates and no status."""

    @staticmethod
    def decode(r: Reader) -> dict:
        args = _flags_and_login(r)
        args["members"] = r.list("members", 8, lambda e: {"index": e.int32(),
                                                         "name": e.string()})
        return args

    @staticmethod
    def execute(ctx, args: dict):
        login_id = args["login_id"]
        _session(ctx, login_id)
        _check_delta(args)
        members = args["members"]
        bodies = []
        with ctx.store.lock:
            for member in members:
                body = ctx.store.prepared_body(login_id, member["index"])
                if body is None:
                    raise CloseConnection(f"no body is prepared for login id {login_id}, "
                                          f"job index {member['index']}")
                if body.name is not None and body.name != member["name"]:
                    raise CloseConnection(f"job index {member['index']} asks for the body "
                                          f"{member['name']!r}, prepared as {body.name!r}")
                bodies.append(body)
        package = b"".join(body.data for body in bodies)
        indexes = [member["index"] for member in members]
        fault = ctx.config.faults.for_package("short-package", protocol.CMD_GET_PACKAGE,
                                              indexes)
        if fault is not None:
            package = package[:max(len(package) - fault.value, 0)]
            ctx.note("fault", f"short-package={fault.value}")
        fault = ctx.config.faults.for_package("long-package", protocol.CMD_GET_PACKAGE, indexes)
        if fault is not None:
            package += bytes(fault.value)
            ctx.note("fault", f"long-package={fault.value}")
        payload = _bomb(ctx, args, indexes, len(package))
        mover = _mover(ctx, protocol.CMD_GET_PACKAGE, indexes)
        exchange = None
        if args["delta"]:
            exchange = DeltaSendExchange(mover, package, args["compression"])
        try:
            if exchange is not None:
                exchange.run()
            else:
                mover.send(package, args["compression"], "package", payload)
        finally:
            _note_transfer(ctx, mover, exchange)
        if ctx.config.faults.for_package("close-before-reply", protocol.CMD_GET_PACKAGE,
                                         indexes):
            raise CloseConnection("fault close-before-reply")
        reply = Writer()
        for member, body in zip(members, bodies):
            ctx.connection.log.write(
                "sent", conn=ctx.connection.number, login_id=login_id, index=member["index"],
                name=member["name"], size=len(body.data), md5=hashlib.md5(body.data).hexdigest(),
                date=Date.from_datetime(body.date).to_json())
            reply.date(body.date)
        return raw_reply(reply)


@command(protocol.CMD_DELIVER_PACKAGE, "DeliverPackage", needs_login=False, moves_bodies=True)
class DeliverPackage:
    """bool compression, bool delta, int32 login id, int32 n, n x (int32 job index; int32
    size; date). The client's package body follows; the reply holds n x (bool accepted;
    string text) and no status."""

    @staticmethod
    def decode(r: Reader) -> dict:
        args = _flags_and_login(r)
        args["dates"] = []  # as datetimes, beside the members' ISO texts for the log

        def member(e: Reader) -> dict:
            index, size, date = e.int32(), e.int32(), e.date()
            if size < 0:
                raise MalformedMessage(f"member {index} has the negative size {size}")
            args["dates"].append(date.to_datetime())
            return {"index": index, "size": size, "date": date.to_json()}
        args["members"] = r.list("members", 16, member)
        return args

    @staticmethod
    def execute(ctx, args: dict):
        login_id = args["login_id"]
        _session(ctx, login_id)
        _check_delta(args)
        members = args["members"]
        indexes = [member["index"] for member in members]
        mover = _mover(ctx, protocol.CMD_DELIVER_PACKAGE, indexes)
        exchange = None
        if args["delta"]:
            with ctx.store.lock:
                base = ctx.store.base(login_id, indexes[0])
            exchange = DeltaReceiveExchange(mover, base, args["compression"])
        try:
            if exchange is not None:
                exchange.run()
                package = exchange.result
            else:
                package = mover.receive(args["compression"], "package")
        finally:
            _note_transfer(ctx, mover, exchange)
        if ctx.config.faults.for_package("close-before-reply", protocol.CMD_DELIVER_PACKAGE,
                                         indexes):
            raise CloseConnection("fault close-before-reply")
        ctx.note("surplus", max(len(package) - sum(m["size"] for m in members), 0))
        reply = Writer()
        offset = 0
        for member, date in zip(members, args["dates"]):
            data = package[offset:offset + member["size"]]
            offset += member["size"]
            accepted, message, path = True, ACCEPTED, None
            refusal = ctx.config.faults.refused_member(member["index"])
            if len(data) < member["size"]:
                accepted, message = False, SHORT_PACKAGE
            elif refusal is not None:
                accepted, message = False, refusal.value
            else:
                with ctx.store.lock:
                    path = ctx.store.keep_received(login_id, member["index"], data,
                                                   date).path
            ctx.connection.log.write(
                "received", conn=ctx.connection.number, login_id=login_id,
                index=member["index"], size=len(data), md5=hashlib.md5(data).hexdigest(),
                date=member["date"], accepted=accepted, message=message, path=path)
            reply.bool(accepted).string(message)
        return raw_reply(reply)
