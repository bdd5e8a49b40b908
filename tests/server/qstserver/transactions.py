"""Requests that go with file bodies: get (38, 61, 62), add (40), check-out (72 and its
second step), check-in (80, 81) and undo check-out (43).

The bodies themselves move on transfer connections (see packages), keyed by the login id
and a job index: the item's position in the request's list.

- Get: the request names the files; for every file the server will deliver it prepares
  the body under (login id, item index) with a body name the reply gives. The client
  fetches the bodies with request 65, then closes the transaction with a message of the
  single byte 0, which gets no reply; the server then frees the bodies.
- Add: the bodies come first (request 64); request 40 makes each one a new file, and the
  reply tells per file whether it was added.
- Check-out: 72 checks the files out and prepares the bodies of those to fetch, as a
  get does. The second step is a message without a code byte holding, per item, the
  outcome on the client as an int32 (no count). The check-outs stand whatever the
  outcome: a body that did not arrive leaves the file checked out, as the client
  reports it. The two second steps 73 (answered) and 69 (not answered) carry the same
  bytes, so the server cannot tell them apart: it takes the message for 73, the step of
  the check-out driver, unless it was started with --check-out-second-step 69.
- Check-in: 80 names the files that may come as deltas; their latest bodies become the
  bases that request 64 builds deltas against. 81 then checks in every item: a new
  version from the delivered body, or none for an item sent without a body; the
  check-out is released unless the leading flag of 81 asks to keep it.
- Undo check-out: 43 releases the requesting user's check-outs.

The login id a request carries must be the session's own. Bodies are sent and kept as
they are, whatever the end-of-line mode. The date of a prepared body (the member's
last-write time in the reply of 65) is the version's modification time (the client's
last-write time when it delivered the body) for local-file-time mode 1, else the
version's check-in time.
"""

import dataclasses

from . import protocol
from .commands import Refused, command, file_at, ok, refusals_as_replies
from .replies import Results
from .store import AsOf, PreparedBody, StoreError
from .views import folder_of, request_date

STATUS_OK = protocol.STATUS_OK
STATUS_FAILED = protocol.STATUS_FAILED
COMPLETED = "Completed"
TIME_MODIFIED = 1  # local-file-time mode: the file's modification time

# File types of an add.
TYPE_AUTO, TYPE_BINARY, TYPE_TEXT = 0, 1, 2


@dataclasses.dataclass
class Transaction:
    """A get, check-out or check-in in progress on a main connection."""
    kind: str
    login_id: int
    indexes: list = dataclasses.field(default_factory=list)  # bodies prepared, or bases
    items: int = 0                                           # items of a check-out

    def describe(self) -> dict:
        return {"kind": self.kind, "login_id": self.login_id, "indexes": self.indexes}


def _release(ctx, transaction: Transaction) -> None:
    table = ctx.store.bases if transaction.kind == "check-in" else ctx.store.prepared
    for index in transaction.indexes:
        table.pop((transaction.login_id, index), None)


def _open(ctx, kind: str, login_id: int) -> Transaction:
    """Opens a transaction, before its bodies are prepared: an earlier one that the
    client never closed is ended first, and its bodies (which may have the same keys)
    freed."""
    previous = ctx.connection.transaction
    if previous is not None:
        ctx.note("left_open", previous.describe())
        _release(ctx, previous)
    transaction = Transaction(kind, login_id)
    ctx.connection.transaction = transaction
    return transaction


def _close(ctx, kind: str) -> Transaction | None:
    transaction = ctx.connection.transaction
    if transaction is None or transaction.kind != kind:
        ctx.note("transaction", None if transaction is None else transaction.describe())
        return None
    ctx.connection.transaction = None
    _release(ctx, transaction)
    ctx.note("closed", transaction.describe())
    return transaction


def _check_login(ctx, login_id: int) -> None:
    own = ctx.session.login_id
    if login_id != own:
        raise Refused(f"The login id {login_id} is not this session's ({own})")


def _prepare(ctx, login_id, index, item, version, time_mode) -> str:
    """Prepares a version's body for request 65; returns its body name."""
    if not version.kept:
        raise Refused(f"Version {version.number} of {item.path} is no longer kept")
    name = f"{item.name};{version.number}"
    when = version.date
    if time_mode == TIME_MODIFIED and version.modified is not None:
        when = version.modified
    ctx.store.prepare_body(login_id, index, PreparedBody(version.data or b"", when, name,
                                                         f"{item.path}@{version.number}"))
    return name


def _per_item(ctx, entries, path_of, action, refused_row) -> tuple[list, list]:
    """Runs action(index, entry) -> row for every entry; a refusal (the fault, or the
    store's) becomes refused_row(entry, status, message). Returns the rows and the
    indexes whose action succeeded."""
    rows, done = [], []
    for index, entry in enumerate(entries):
        refusal = ctx.refused_item(path_of(entry))
        if refusal is not None:
            rows.append(refused_row(entry, *refusal))
            continue
        try:
            rows.append(action(index, entry))
            done.append(index)
        except (Refused, StoreError) as error:
            rows.append(refused_row(entry, STATUS_FAILED, str(error)))
    return rows, done


# Get.

GET_ITEM = (("body_name", "string"), ("version", "int32"), ("size", "int32"),
            ("binary", "bool"), ("modified", "date"), ("checked_in", "date"),
            ("status", "int32"), ("message", "string"))
GET_AT_ITEM = (("body_name", "string"), ("size", "int32"), ("modified", "date"),
               ("checked_in", "date"), ("status", "int32"), ("message", "string"))


def _get_row(name, version, item) -> dict:
    return {"body_name": name, "version": version.number, "size": version.size,
            "binary": item.binary, "modified": version.modified or version.date,
            "checked_in": version.date, "status": STATUS_OK, "message": COMPLETED}


def _refused_get_row(version: int):
    def row(entry, status, message):
        return {"body_name": "", "version": version if version is not None else
                entry.get("version", 0), "size": 0, "binary": False, "modified": None,
                "checked_in": None, "status": status, "message": message}
    return row


def _transfer_fields(r) -> dict:
    return {"eol": r.int32("eol"), "time_mode": r.int32("time_mode"),
            "login_id": r.int32("login_id")}


def _run_get(ctx, args, pick, layout) -> "Results":
    """pick(item, entry) -> the version to deliver of a get's item."""
    _check_login(ctx, args["login_id"])
    transaction = _open(ctx, "get", args["login_id"])

    def deliver(index, entry):
        item = file_at(ctx, entry["path"])
        version = pick(item, entry)
        name = _prepare(ctx, args["login_id"], index, item, version, args["time_mode"])
        return _get_row(name, version, item)

    rows, transaction.indexes = _per_item(ctx, args["items"], lambda e: e["path"], deliver,
                                          _refused_get_row(args.get("version")))
    ctx.note("transaction", transaction.describe())
    return Results().per_item("items", layout, rows)


@command(protocol.CMD_GET_FILE, "GetFile")
class GetFile:
    """int32 end-of-line mode; int32 local-file-time mode; int32 login id; int32 n; n x
    (string file path; int32 version, 0 for the one the project shows). Per item: string
    body name; int32 version; int32 size; bool binary; date modified; date checked in;
    int32 status; string message. Closed by the one-byte message 0."""

    @staticmethod
    def decode(r):
        args = _transfer_fields(r)
        args["items"] = r.list("items", 8, lambda e: {"path": e.string(),
                                                      "version": e.int32()})
        return args

    @refusals_as_replies
    def execute(ctx, args):
        def pick(item, entry):
            if entry["version"] == 0:
                return item.current
            version = item.version_at(entry["version"])
            if version is None:
                raise Refused(f"{item.path} has no version {entry['version']}")
            return version
        return ok(_run_get(ctx, args, pick, GET_ITEM))


def _decode_get_at(r, when_field):
    args = {"path": r.string("path")}
    args.update(when_field(r))
    args["recursive"] = r.bool("recursive")
    args.update(_transfer_fields(r))
    args["items"] = r.list("items", 4, lambda e: {"path": e.string()})
    return args


def _pick_as_of(as_of: AsOf, what: str):
    def pick(item, entry):
        version = as_of.version(item) if as_of.alive(item) else None
        if version is None:
            raise Refused(f"{item.path} did not exist at {what}")
        return version
    return pick


@command(protocol.CMD_GET_FILE_VERSION, "GetFileVersion")
class GetFileVersion:
    """string file or project path; int32 its version; bool recursive; int32 end-of-line
    mode; int32 local-file-time mode; int32 login id; int32 n; n x string file path. Per
    item: string body name; int32 size; date modified; date checked in; int32 status;
    string message. The files as they were at that version of the path's item."""

    @staticmethod
    def decode(r):
        return _decode_get_at(r, lambda r: {"version": r.int32("version")})

    @refusals_as_replies
    def execute(ctx, args):
        anchor = ctx.database().item(args["path"])
        as_of = AsOf.item_version(anchor, args["version"])
        pick = _pick_as_of(as_of, f"version {args['version']} of {anchor.path}")
        if not anchor.is_project:
            exact = pick

            def pick(item, entry):
                # The anchor file itself at exactly that version, even if it was pinned.
                if item.record is anchor.record:
                    return item.version_at(args["version"])
                return exact(item, entry)
        return ok(_run_get(ctx, args, pick, GET_AT_ITEM))


@command(protocol.CMD_GET_FILE_BY_DATE, "GetFileByDate")
class GetFileByDate:
    """string path; date; bool recursive; then as 61. The files as they were at the
    date."""

    @staticmethod
    def decode(r):
        return _decode_get_at(r, lambda r: {"date": r.date("date")})

    @refusals_as_replies
    def execute(ctx, args):
        ctx.database().item(args["path"])
        when = request_date(args["date"], "date")
        return ok(_run_get(ctx, args, _pick_as_of(AsOf(date=when), when.isoformat()),
                           GET_AT_ITEM))


@command(protocol.CMD_END_TRANSACTION, "EndTransaction", needs_login=False)
class EndTransaction:
    """The single byte 0 after the bodies of a get: the transaction ends, its bodies are
    freed. No reply."""

    @staticmethod
    def decode(r):
        return {}

    @staticmethod
    def execute(ctx, args):
        _close(ctx, "get")
        return None


# Add.

@command(protocol.CMD_ADD_FILE, "AddFiles")
class AddFiles:
    """string comment; int32 option; int32 login id; int32 n; n x (int32 item index;
    string server path; int32 file type: 0 by content, 1 binary, 2 text; bool store only
    the latest version). Per item: date added; int32 status; string message. The body of
    each item must have come with request 64 under (login id, item index); a path that
    is not a server path is taken relative to the comment when that is a project path."""

    @staticmethod
    def decode(r):
        args = {"comment": r.string("comment"), "option": r.int32("option"),
                "login_id": r.int32("login_id")}
        args["items"] = r.list("items", 16, lambda e: {
            "index": e.int32(), "path": e.string(), "type": e.int32(),
            "latest_only": e.bool()})
        return args

    @refusals_as_replies
    def execute(ctx, args):
        _check_login(ctx, args["login_id"])
        database = ctx.database()
        comment = args["comment"]

        def full_path(entry):
            path = entry["path"]
            if not path.startswith("$") and comment.startswith("$/"):
                return comment.rstrip("/") + "/" + path
            return path

        def add(_, entry):
            path = full_path(entry)
            name = path.rstrip("/").rsplit("/", 1)[-1]
            if database.excluded(name):
                raise Refused("The file type has been excluded in server")
            body = ctx.store.received.pop((args["login_id"], entry["index"]), None)
            if body is None:
                raise Refused(f"No body was received for item {entry['index']}")
            binary = entry["type"] == TYPE_BINARY or (
                entry["type"] == TYPE_AUTO and b"\0" in body.data)
            item = database.add_file(path, body.data, ctx.user, comment, binary,
                                     modified=body.date, store_latest_only=entry["latest_only"])
            return {"date": item.latest.date, "status": STATUS_OK, "message": COMPLETED}

        rows, _ = _per_item(ctx, args["items"], full_path, add,
                            lambda e, status, message: {"date": None, "status": status,
                                                        "message": message})
        layout = (("date", "date"), ("status", "int32"), ("message", "string"))
        return ok(Results().per_item("items", layout, rows))


# Check-out.

CHECK_OUT_ITEM = (("body_name", "string"), ("checkout_date", "date"), ("users", "string"),
                  ("state", "int32"), ("checked_in", "date"), ("modified", "date"),
                  ("version", "int32"), ("size", "int32"), ("status", "int32"),
                  ("message", "string"))


@command(protocol.CMD_CHECK_OUT, "CheckOut")
class CheckOut:
    """string comment; int32 end-of-line mode; int32 local-file-time mode; int32 login
    id; int32 n; n x (string file path; int32 fetch the body; [extension: string local
    path]); [extension: string computer]. Per item: string body name (empty when no body
    is fetched); date checked out; string users holding check-outs; int32 state code;
    date of the latest version; its modification date; int32 its number; int32 its size;
    int32 status; string message. Then the second step (see the module text)."""

    @staticmethod
    def decode(r):
        args = {"comment": r.string("comment")}
        args.update(_transfer_fields(r))

        def item(e):
            entry = {"path": e.string(), "fetch": e.int32() != 0}
            if e.extension:
                entry["local_path"] = e.string()
            return entry
        args["items"] = r.list("items", 8, item)
        if r.extension:
            args["computer"] = r.string("computer")
        return args

    @refusals_as_replies
    def execute(ctx, args):
        _check_login(ctx, args["login_id"])
        database = ctx.database()
        transaction = _open(ctx, "check-out", args["login_id"])

        def check_out(index, entry):
            item = file_at(ctx, entry["path"])
            checkout = database.check_out(item, ctx.user, args["comment"],
                                          folder_of(entry.get("local_path", "")),
                                          args.get("computer", ""))
            latest = item.latest
            name = ""
            if entry["fetch"]:
                name = _prepare(ctx, args["login_id"], index, item, latest, args["time_mode"])
            return {"body_name": name, "checkout_date": checkout.date, "users": item.users,
                    "state": item.state, "checked_in": latest.date,
                    "modified": latest.modified or latest.date, "version": latest.number,
                    "size": latest.size, "status": STATUS_OK, "message": COMPLETED}

        def refused(entry, status, message):
            return {"body_name": "", "checkout_date": None, "users": "", "state": 0,
                    "checked_in": None, "modified": None, "version": 0, "size": 0,
                    "status": status, "message": message}

        rows, done = _per_item(ctx, args["items"], lambda e: e["path"], check_out, refused)
        transaction.indexes = [index for index in done if args["items"][index]["fetch"]]
        transaction.items = len(args["items"])
        ctx.note("transaction", transaction.describe())
        ctx.connection.expect_uncoded(ctx.config.check_out_step)
        ctx.note("second_step", ctx.config.check_out_step)
        return ok(Results().per_item("items", CHECK_OUT_ITEM, rows))


def _decode_outcomes(r):
    # Never refused as malformed: 69 must not be answered at all. Bytes that make no
    # whole int32, or lie beyond the most items a list may have, show as "trailing".
    count = min(r.remaining // 4, protocol.MAX_LIST_COUNT)
    outcomes = [r.int32() for _ in range(count)]
    r.fields["outcomes"] = outcomes
    return {"outcomes": outcomes}


def _second_step(ctx, args) -> None:
    outcomes = args["outcomes"]
    ctx.note("outcomes", outcomes)
    transaction = _close(ctx, "check-out")
    if transaction is not None:
        if len(outcomes) != transaction.items:
            ctx.note("count_mismatch", {"items": transaction.items, "outcomes": len(outcomes)})
        ctx.note("failed", [i for i, status in enumerate(outcomes) if status != STATUS_OK])


@command(protocol.CMD_CHECK_OUT_CODES_WAIT, "CheckOutOutcomes", needs_login=False)
class CheckOutOutcomes:
    """No code byte: n x int32, each item's outcome. Answered with status 0 alone."""

    decode = staticmethod(_decode_outcomes)

    @staticmethod
    def execute(ctx, args):
        _second_step(ctx, args)
        return ok()


@command(protocol.CMD_CHECK_OUT_CODES, "CheckOutOutcomesNoReply", needs_login=False)
class CheckOutOutcomesNoReply:
    """No code byte: n x int32, each item's outcome. No reply."""

    decode = staticmethod(_decode_outcomes)

    @staticmethod
    def execute(ctx, args):
        _second_step(ctx, args)
        return None


# Check-in.

@command(protocol.CMD_CHECK_IN, "CheckIn")
class CheckIn:
    """int32 option; int32 login id; int32 n; n x (string file path; int32 item index):
    the files that may come as deltas. No results; their latest bodies become the bases
    of request 64 under (login id, item index)."""

    @staticmethod
    def decode(r):
        args = {"option": r.int32("option"), "login_id": r.int32("login_id")}
        args["items"] = r.list("items", 8, lambda e: {"path": e.string(), "index": e.int32()})
        return args

    @refusals_as_replies
    def execute(ctx, args):
        _check_login(ctx, args["login_id"])
        transaction = _open(ctx, "check-in", args["login_id"])
        skipped = []
        for entry in args["items"]:
            try:
                item = ctx.database().resolve(entry["path"])
            except StoreError:
                item = None
            if item is None or item.is_project:
                skipped.append(entry["path"])
                continue
            ctx.store.set_base(args["login_id"], entry["index"], item.latest.data or b"")
            transaction.indexes.append(entry["index"])
        if skipped:
            ctx.note("no_base", skipped)
        ctx.note("transaction", transaction.describe())
        return ok()


CHECK_IN_ITEM = (("index", "int32"), ("version", "int32"), ("date", "date"),
                 ("users", "string"), ("state", "int32"), ("status", "int32"),
                 ("message", "string"))


@command(protocol.CMD_COMPLETE_CHECK_IN, "CompleteCheckIn")
class CompleteCheckIn:
    """bool keep checked out; string comment; int32 n; n x (string file path; bool no
    body; int32 item index; [extension and keep: string local path]); [extension and
    keep: string computer]. Per item: int32 item index; int32 version; date; string users
    still holding check-outs; int32 state code; int32 status; string message."""

    @staticmethod
    def decode(r):
        args = {"keep": r.bool("keep"), "comment": r.string("comment")}
        with_paths = r.extension and args["keep"]

        def item(e):
            entry = {"path": e.string(), "no_body": e.bool(), "index": e.int32()}
            if with_paths:
                entry["local_path"] = e.string()
            return entry
        args["items"] = r.list("items", 12, item)
        if with_paths:
            args["computer"] = r.string("computer")
        return args

    @refusals_as_replies
    def execute(ctx, args):
        database = ctx.database()
        transaction = _close(ctx, "check-in")
        login_id = transaction.login_id if transaction else ctx.session.login_id

        def check_in(_, entry):
            item = file_at(ctx, entry["path"])
            mine = item.record.checkout_of(ctx.user)
            if mine is None:
                raise Refused(f"You do not have file {item.path} checked out")
            if entry["no_body"]:
                version = item.latest
            else:
                body = ctx.store.received.pop((login_id, entry["index"]), None)
                if body is None:
                    raise Refused(f"No body was received for item {entry['index']}")
                version = database.check_in(item.path, body.data, ctx.user, args["comment"],
                                            modified=body.date)
            if args["keep"]:
                mine.version = version.number
            else:
                database.release(item, ctx.user)
            return {"index": entry["index"], "version": version.number, "date": version.date,
                    "users": item.users, "state": item.state, "status": STATUS_OK,
                    "message": COMPLETED}

        def refused(entry, status, message):
            return {"index": entry["index"], "version": 0, "date": None, "users": "",
                    "state": 0, "status": status, "message": message}

        rows, _ = _per_item(ctx, args["items"], lambda e: e["path"], check_in, refused)
        return ok(Results().per_item("items", CHECK_IN_ITEM, rows))


# Undo check-out.

@command(protocol.CMD_UNDO_CHECK_OUT, "UndoCheckOut")
class UndoCheckOut:
    """int32 n; n x (string file path; int32 version word). Per item: int32 the latest
    version (the word sent, when refused); date of that version; string users still
    holding check-outs; int32 state code; int32 status; string message."""

    @staticmethod
    def decode(r):
        return {"items": r.list("items", 8, lambda e: {"path": e.string(),
                                                       "version": e.int32()})}

    @refusals_as_replies
    def execute(ctx, args):
        database = ctx.database()

        def undo(_, entry):
            item = file_at(ctx, entry["path"])
            database.release(item, ctx.user)
            latest = item.latest
            return {"version": latest.number, "date": latest.date, "users": item.users,
                    "state": item.state, "status": STATUS_OK, "message": COMPLETED}

        def refused(entry, status, message):
            return {"version": entry["version"], "date": None, "users": "", "state": 0,
                    "status": status, "message": message}

        rows, _ = _per_item(ctx, args["items"], lambda e: e["path"], undo, refused)
        layout = (("version", "int32"), ("date", "date"), ("users", "string"),
                  ("state", "int32"), ("status", "int32"), ("message", "string"))
        return ok(Results().per_item("items", layout, rows))
