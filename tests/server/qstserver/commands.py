"""The command table: one entry per command code, with its decoder and its action.

A request body is the command code as one byte, then the command's fields. Every reply
begins with an int32 status and a string message; the command's results follow only when
the status is 0. A command entry therefore has two halves: `decode` reads the request's
fields (named reads land in the log) and returns the arguments; `execute` acts on the
store and returns a Reply, or None for the few messages that get no reply. Keeping the
halves apart lets a fault replace the action while the request is still decoded and
logged.

Results are built with replies.Results, which keeps them for the log as well. The other
modules of commands register themselves when imported: listing (listing and status
requests), items (item management and history) and transactions (get, add, check-out,
check-in, undo check-out); packages holds the requests of transfer connections.

Commands that only the plug-in clients send have no meaning fixed by the clients; this
server gives them a plausible one over its store, stated at each entry.
"""

import dataclasses
from typing import Callable

from . import protocol
from .cipher import BodyCipher, key_check_block, padded_length
from .replies import Results
from .store import StoreError, fold
from .wire import MalformedMessage, Reader, Writer

# A password longer than this in an encrypted login is taken for a malformed request.
MAX_PASSWORD = 4096


@dataclasses.dataclass
class Reply:
    status: int
    message: str
    results: bytes = b""
    # Runs once the reply has been sent (an encrypted login switches keys only then, since
    # its reply still travels under the connection key).
    after_send: Callable[[], None] | None = None
    # A reply body without status and message (the last message of a package exchange);
    # when set, status, message and results are not sent.
    raw: bytes | None = None
    # The results as the log shows them, and where their first list count and the
    # elements of a per-item list begin (for the faults that spoil lists).
    fields: dict | None = None
    count_at: int | None = None
    item_starts: list = dataclasses.field(default_factory=list)


def raw_reply(body: "Writer | bytes") -> Reply:
    if isinstance(body, Writer):
        body = body.getvalue()
    return Reply(protocol.STATUS_OK, "", raw=body)


def ok(results: "Results | bytes" = b"", message: str = "Completed", after_send=None) -> Reply:
    if isinstance(results, Results):
        return Reply(protocol.STATUS_OK, message, results.getvalue(), after_send,
                     fields=results.fields, count_at=results.count_at,
                     item_starts=results.item_starts)
    return Reply(protocol.STATUS_OK, message, results, after_send)


def fail(message: str, status: int = protocol.STATUS_FAILED) -> Reply:
    return Reply(status, message)


class CloseConnection(Exception):
    """A message after which the server closes the connection without a reply."""


class ResetConnection(CloseConnection):
    """As CloseConnection, but the connection is reset (TCP RST), so that the peer's next
    send fails instead of succeeding into a half-closed socket."""


@dataclasses.dataclass(frozen=True)
class Command:
    code: int
    name: str
    decode: Callable[[Reader], dict]
    execute: Callable[["RequestContext", dict], "Reply | None"]
    needs_login: bool = True
    # Commands that move file bodies run without the store's lock (they take it for their
    # short store accesses), so that parallel transfer connections do not wait for each
    # other; a malformed request of theirs closes the connection, since the body that
    # follows it would otherwise be read as requests.
    moves_bodies: bool = False


class RequestContext:
    """What an action may touch: the connection's state, the store, and log notes."""

    def __init__(self, connection, store, config):
        self.connection = connection
        self.store = store
        self.config = config
        self.notes: dict = {}
        self.code: int | None = None  # the command being run

    def note(self, key: str, value) -> None:
        """Facts the server found (a password matched, a key checked) for the log."""
        self.notes[key] = value

    def database(self):
        return self.connection.session.database

    @property
    def session(self):
        return self.connection.session

    @property
    def user(self) -> str:
        return self.connection.session.user.name

    @property
    def extension(self) -> bool:
        """The server-extension flag of the handshake: some replies carry more fields."""
        return bool(self.config.server_extension)

    def refused_item(self, path: str) -> tuple[int, str] | None:
        """The status and message of the fault refuse-item for this path and command."""
        fault = self.config.faults.refused_item(self.code, path)
        if fault is None:
            return None
        self.notes.setdefault("refused_by_fault", []).append(path)
        return fault.value[1], fault.value[2]


COMMANDS: dict[int, Command] = {}


def command(code: int, name: str, *, needs_login: bool = True, moves_bodies: bool = False):
    """Registers a class with static decode and execute as the entry of a code."""
    def register(cls):
        if code in COMMANDS:
            raise ValueError(f"command {code} registered twice")
        COMMANDS[code] = Command(code, name, cls.decode, cls.execute, needs_login,
                                 moves_bodies)
        return cls
    return register


def _no_fields(reader: Reader) -> dict:
    return {}


# Session commands.

def _logged_in(ctx: RequestContext, user, database) -> Reply:
    session = ctx.store.open_session(user, database)
    ctx.connection.session = session
    ctx.connection.opened_sessions.append(session)
    ctx.note("login_id", session.login_id)
    return ok(Results().put("must_change_password", "bool", user.must_change_password)
              .put("days_until_expiry", "int32", user.days_until_expiry)
              .put("login_id", "int32", session.login_id))


@command(protocol.CMD_LOGIN, "Login", needs_login=False)
class Login:
    """Log in with a clear password: string database, user, password. Reply: bool must
    change password, int32 days until the password expires (-1: never), int32 login id."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"database": r.string("database"), "user": r.string("user"),
                "password": r.string("password", secret=True)}

    @staticmethod
    def execute(ctx: RequestContext, args: dict) -> Reply:
        if ctx.connection.mode == protocol.MODE_BLOWFISH:
            # A clear password under the shared connection key would be readable by anyone
            # who knows that key, so a Blowfish port takes only the encrypted login.
            return fail("This server port requires the encrypted login")
        database = ctx.store.database(args["database"])
        if database is None:
            return fail(f"Database {args['database']} does not exist")
        user = ctx.store.authenticate(args["user"], args["password"])
        ctx.note("password_ok", user is not None)
        if user is None:
            return fail("Invalid user name or password")
        return _logged_in(ctx, user, database)


@command(protocol.CMD_LOGIN_ENCRYPTED, "LoginEncrypted", needs_login=False)
class LoginEncrypted:
    """Log in on a Blowfish port: string database, user, server address; int32 encryption
    mode; int32 password length; the password enciphered with the user's key, padded to
    whole blocks; 16 bytes: the user's key enciphered with itself. Reply as Login. After
    the reply, both directions switch to the user's key."""

    @staticmethod
    def decode(r: Reader) -> dict:
        args = {"database": r.string("database"), "user": r.string("user"),
                "server_address": r.string("server_address"), "mode": r.int32("mode")}
        length = r.int32("password_length")
        if length < 0 or length > MAX_PASSWORD:
            raise MalformedMessage(f"password length {length} outside 0..{MAX_PASSWORD}")
        args["password_length"] = length
        args["password"] = r.raw(padded_length(length), "password", secret=True)
        args["check"] = r.raw(protocol.USER_KEY_SIZE, "check_block", secret=True)
        return args

    @staticmethod
    def execute(ctx: RequestContext, args: dict) -> Reply:
        connection = ctx.connection
        if connection.mode != protocol.MODE_BLOWFISH:
            return fail("The encrypted login is only for a Blowfish server port")
        if args["mode"] != protocol.MODE_BLOWFISH:
            return fail(f"The login names encryption mode {args['mode']}, "
                        f"the port runs mode {protocol.MODE_BLOWFISH}")
        database = ctx.store.database(args["database"])
        if database is None:
            return fail(f"Database {args['database']} does not exist")
        user = ctx.store.user(args["user"])
        if user is None:
            return fail("Invalid user name or password")
        check_ok = key_check_block(user.key) == args["check"]
        ctx.note("check_ok", check_ok)
        if not check_ok:
            return fail("The Blowfish user key does not match the server's key for this user")
        password = BodyCipher(user.key).decrypt(args["password"])[:args["password_length"]]
        password_ok = password == user.password.encode("utf-8", "surrogateescape")
        ctx.note("password_ok", password_ok)
        if not password_ok:
            return fail("Invalid user name or password")
        reply = _logged_in(ctx, user, database)
        reply.after_send = lambda: connection.cipher.set_key(user.key, "user")
        return reply


@command(protocol.CMD_CHANGE_PASSWORD, "ChangePassword")
class ChangePassword:
    """string new password. The logged-in user's password changes at once."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"password": r.string("password", secret=True)}

    @staticmethod
    def execute(ctx: RequestContext, args: dict) -> Reply:
        user = ctx.connection.session.user
        user.password = args["password"]
        user.must_change_password = False
        return ok()


@command(protocol.CMD_DATABASE_ALIASES, "GetDatabaseAliases", needs_login=False)
class GetDatabaseAliases:
    """No fields. Reply: int32 n, n strings: the databases in the order they were made."""

    decode = staticmethod(_no_fields)

    @staticmethod
    def execute(ctx: RequestContext, args: dict) -> Reply:
        return ok(Results().counted("aliases", "string",
                                    [db.name for db in ctx.store.databases.values()]))


@command(protocol.CMD_PRE_OPERATION, "PreOperation", needs_login=False)
class PreOperation:
    """The notice a client sends before an operation; answered with status 0 alone."""

    decode = staticmethod(_no_fields)

    @staticmethod
    def execute(ctx: RequestContext, args: dict) -> Reply:
        return ok(message="")


@command(protocol.CMD_ATTACH_TRANSFER, "AttachTransfer", needs_login=False)
class AttachTransfer:
    """First message on a Blowfish transfer connection, under the connection key: int32
    filler, int32 login id, bytes 8-15 then bytes 0-7 of the session's user key, int32
    filler. No reply; the connection switches to the user's key."""

    @staticmethod
    def decode(r: Reader) -> dict:
        r.int32("filler_1")
        login_id = r.int32("login_id")
        second = r.raw(8, "key_second_half", secret=True)
        first = r.raw(8, "key_first_half", secret=True)
        r.int32("filler_2")
        return {"login_id": login_id, "key": first + second}

    @staticmethod
    def execute(ctx: RequestContext, args: dict) -> None:
        connection = ctx.connection
        if connection.mode != protocol.MODE_BLOWFISH:
            raise CloseConnection("attach message on a connection not in Blowfish mode")
        session = ctx.store.sessions.get(args["login_id"])
        if session is None:
            raise CloseConnection(f"attach message names unknown login id {args['login_id']}")
        key_ok = session.user.key == args["key"]
        ctx.note("key_ok", key_ok)
        if not key_ok:
            raise CloseConnection("attach message carries another key than the session's")
        connection.session = session
        connection.is_transfer = True
        connection.cipher.set_key(session.user.key, "user")
        return None


# Helpers of the commands that act on items.

class Refused(Exception):
    """An action's refusal, turned into a failure reply by `refusals_as_replies`."""


def refusals_as_replies(execute):
    def wrapped(ctx, args):
        try:
            return execute(ctx, args)
        except (Refused, StoreError) as error:
            return fail(str(error))
    return staticmethod(wrapped)


def item_at(ctx: RequestContext, path: str):
    try:
        item = ctx.database().resolve(path)
    except StoreError as error:
        raise Refused(str(error)) from None
    if item is None:
        raise Refused(f"{path} does not exist")
    return item


def project_at(ctx: RequestContext, path: str):
    item = item_at(ctx, path)
    if not item.is_project:
        raise Refused(f"{path} is not a project")
    return item


def file_at(ctx: RequestContext, path: str):
    item = item_at(ctx, path)
    if item.is_project:
        raise Refused(f"{path} is not a file")
    return item


# Commands that only the plug-in clients send.


@command(protocol.CMD_PLUGIN_LIST, "Command2")
class ListNames:
    """string project path. Reply: int32 n, n strings: the names of the live items directly
    in the project, sub-projects first, each group in creation order."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"path": r.string("path")}

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        items = project.live_children()
        names = [i.name for i in items if i.is_project]
        names += [i.name for i in items if not i.is_project]
        return ok(Results().counted("names", "string", names))


@command(protocol.CMD_PLUGIN_EXISTS, "Command51")
class ItemExists:
    """string path. Reply: bool, whether a live project or file has that path."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"path": r.string("path")}

    @refusals_as_replies
    def execute(ctx, args):
        try:
            found = ctx.database().resolve(args["path"]) is not None
        except StoreError:
            found = False
        return ok(Results().put("exists", "bool", found))


# The per-path state byte of command 53: the low four bits say what the path is to the
# logged-in user, bit 7 that more than one user has the file checked out.
STATE_NOT_CONTROLLED = 0   # no such item
STATE_CONTROLLED = 1       # a file nobody has checked out
STATE_OUT_OTHER = 2        # checked out by other users only
STATE_OUT_BY_ME = 3        # checked out by the logged-in user
STATE_PROJECT = 9          # a project, which is no file
STATE_OUT_MULTIPLE = 0x80


@command(protocol.CMD_PLUGIN_ITEM_STATES, "Command53")
class ItemStates:
    """int32 n, n strings (paths). Reply: int32 n, one byte per path: 0 no such item, 1 a
    file nobody has checked out, 2 checked out by others, 3 checked out by the logged-in
    user, 9 a project; plus 0x80 when more than one user has the file checked out."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"paths": r.list("paths", 4, lambda e: e.string())}

    @refusals_as_replies
    def execute(ctx, args):
        me = fold(ctx.connection.session.user.name)
        states = []
        for path in args["paths"]:
            try:
                item = ctx.database().resolve(path)
            except StoreError:
                item = None
            state = STATE_NOT_CONTROLLED
            if item is not None and item.is_project:
                state = STATE_PROJECT
            elif item is not None:
                state = STATE_CONTROLLED
                if item.checkouts:
                    mine = any(fold(c.user) == me for c in item.checkouts)
                    state = STATE_OUT_BY_ME if mine else STATE_OUT_OTHER
                    if len(item.checkouts) > 1:
                        state |= STATE_OUT_MULTIPLE
            states.append(state)
        return ok(Results().counted("states", "byte", states))


@command(protocol.CMD_PLUGIN_VERSION, "Command54")
class LatestVersion:
    """string path. Reply: int32, the item's latest version number."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"path": r.string("path")}

    @refusals_as_replies
    def execute(ctx, args):
        return ok(Results().put("version", "int32", item_at(ctx, args["path"]).version))


@command(protocol.CMD_PLUGIN_SUB_ITEMS, "Command55")
class SubItems:
    """string project path. Reply: int32 n, n x (string name; bool is a project; date of
    the latest version; int32 size in bytes, 0 for a project; int32 latest version)."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"path": r.string("path")}

    @refusals_as_replies
    def execute(ctx, args):
        items = project_at(ctx, args["path"]).live_children()
        layout = (("name", "string"), ("is_project", "bool"), ("date", "date"),
                  ("size", "int32"), ("version", "int32"))
        return ok(Results().counted("items", layout, [
            {"name": item.name, "is_project": item.is_project, "date": item.date,
             "version": item.version, "size": 0 if item.is_project else len(item.data)}
            for item in items]))


@command(protocol.CMD_PLUGIN_CHANGES, "Command56")
class ChangedItems:
    """string project path; bool recursive; date. Reply: int32 n, n x (string path relative
    to the project; bool is a project; int32 latest version): the items whose latest
    version is newer than the date."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"path": r.string("path"), "recursive": r.bool("recursive"),
                "since": r.date("since")}

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        since = args["since"].to_datetime()
        items = project.walk() if args["recursive"] else project.live_children()
        base = len(project.path.rstrip("/")) + 1
        changed = [i for i in items if since is None or (i.date is not None and i.date > since)]
        layout = (("path", "string"), ("is_project", "bool"), ("version", "int32"))
        return ok(Results().counted("items", layout, [
            {"path": item.path[base:], "is_project": item.is_project, "version": item.version}
            for item in changed]))


@command(protocol.CMD_PLUGIN_LABEL_VERSION, "Command60")
class VersionAtLabel:
    """string file path; string label. Reply: int32, the file's version at that label: the
    version it was labelled at, or, for a label on a project above it, the newest version
    of the file not later than the label."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"path": r.string("path"), "label": r.string("label")}

    @refusals_as_replies
    def execute(ctx, args):
        item = item_at(ctx, args["path"])
        if item.is_project:
            raise Refused(f"{args['path']} is not a file")
        found = ctx.database().find_label(item, args["label"])
        if found is None:
            raise Refused(f"Label {args['label']} not found for {args['path']}")
        holder, label = found
        if holder is item:
            return ok(Results().put("version", "int32", label.version))
        version = item.version_as_of(label.date)
        if version is None:
            raise Refused(f"{args['path']} did not exist at label {args['label']}")
        return ok(Results().put("version", "int32", version.number))


@command(protocol.CMD_PLUGIN_LABEL_DATE, "Command112")
class LabelDate:
    """string project path; string label. Reply: date of the newest label of that text on
    the project or, failing that, on a project above it."""

    @staticmethod
    def decode(r: Reader) -> dict:
        return {"path": r.string("path"), "label": r.string("label")}

    @refusals_as_replies
    def execute(ctx, args):
        item = project_at(ctx, args["path"])
        found = ctx.database().find_label(item, args["label"])
        if found is None:
            raise Refused(f"Label {args['label']} not found for {args['path']}")
        return ok(Results().put("date", "date", found[1].date))


def command_name(code: int) -> str:
    entry = COMMANDS.get(code)
    return entry.name if entry else f"Unknown{code}"
