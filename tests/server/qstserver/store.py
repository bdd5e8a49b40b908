"""The server's data: users, login sessions and a small versioned store.

A database holds a tree of projects rooted at "$/" with files in them. Every item keeps
its history as a list of versions (number, date, user, action, comment and, for files,
the body of that version), its labels and, for files, its check-outs. Server paths are
"$/"-rooted, "/"-separated and compared without regard to ASCII case; names keep the case
they were created with.

The store also holds the file bodies of transfer connections: bodies prepared for a login
id and a job index (handed out with request 65), bases for deltas of request 64, and the
bodies clients delivered, by login id and job index.

All access goes through one lock of the store, since every connection thread reads and
changes the same data. Dates are server time; this server uses UTC, or a fixed time when
a test asks for reproducible dates.
"""

import base64
import dataclasses
import datetime
import hashlib
import json
import os
import threading

from . import protocol

DEFAULT_DATABASE = "Main"
DEFAULT_USER = ("admin", "admin")
# The Blowfish key of a user for whom none is configured, so that an encrypted login
# works out of the box. Tests that care configure their own key.
DEFAULT_USER_KEY = b"QstTestUserKey16"
ROOT = "$"


class StoreError(Exception):
    """A request the store refuses; its text is the reply message."""


_ASCII_FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def fold(text: str) -> str:
    """Case folding of ASCII letters only, as server paths and names compare."""
    return text.translate(_ASCII_FOLD)


def split_path(path: str) -> list[str]:
    """The names below the root of a "$/..." path; [] for the root itself."""
    if path in ("$", "$/"):
        return []
    if not path.startswith("$/"):
        raise StoreError(f"{path} is not a server path")
    names = path[2:].rstrip("/").split("/")
    if any(name in ("", ".", "..") for name in names):
        raise StoreError(f"{path} is not a valid server path")
    return names


class Clock:
    """Server time: the current UTC time to the millisecond, or a fixed time."""

    def __init__(self, fixed: datetime.datetime | None = None):
        self.fixed = fixed

    def now(self) -> datetime.datetime:
        if self.fixed is not None:
            return self.fixed
        now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        return now.replace(microsecond=now.microsecond // 1000 * 1000)


@dataclasses.dataclass
class User:
    name: str
    password: str
    key: bytes = DEFAULT_USER_KEY
    must_change_password: bool = False
    days_until_expiry: int = -1


@dataclasses.dataclass
class Version:
    number: int
    date: datetime.datetime
    user: str
    action: str
    comment: str = ""
    data: bytes | None = None  # the body of this version of a file; None for projects

    @property
    def md5(self) -> bytes:
        return hashlib.md5(self.data or b"").digest()


@dataclasses.dataclass
class Label:
    text: str
    comment: str
    user: str
    date: datetime.datetime
    version: int  # the item's version when it was labelled


@dataclasses.dataclass
class CheckOut:
    user: str
    date: datetime.datetime
    version: int
    comment: str = ""
    project: str = ""   # project path the file was checked out through
    folder: str = ""    # the client's local folder
    computer: str = ""


class Item:
    is_project = False

    def __init__(self, name: str, parent: "ProjectItem | None"):
        self.name = name
        self.parent = parent
        self.deleted = False
        self.versions: list[Version] = []
        self.labels: list[Label] = []

    @property
    def path(self) -> str:
        if self.parent is None:
            return "$/"
        parent = self.parent.path
        return parent + self.name if parent.endswith("/") else f"{parent}/{self.name}"

    @property
    def version(self) -> int:
        return self.versions[-1].number if self.versions else 0

    @property
    def date(self) -> datetime.datetime | None:
        return self.versions[-1].date if self.versions else None

    def version_as_of(self, when: datetime.datetime) -> Version | None:
        """The newest version not later than the date."""
        found = None
        for version in self.versions:
            if version.date <= when:
                found = version
        return found

    def add_version(self, date, user, action, comment="", data=None) -> Version:
        version = Version(self.version + 1, date, user, action, comment, data)
        self.versions.append(version)
        return version

    def ancestors(self):
        item = self.parent
        while item is not None:
            yield item
            item = item.parent


class FileItem(Item):
    def __init__(self, name, parent, binary=False):
        super().__init__(name, parent)
        self.binary = binary
        self.checkouts: list[CheckOut] = []
        self.pinned: int | None = None

    @property
    def data(self) -> bytes:
        return self.versions[-1].data if self.versions else b""

    def version_at(self, number: int) -> Version | None:
        for version in self.versions:
            if version.number == number:
                return version
        return None


class ProjectItem(Item):
    is_project = True

    def __init__(self, name, parent):
        super().__init__(name, parent)
        self.children: dict[str, Item] = {}  # folded name -> item, in insertion order

    def child(self, name: str, include_deleted=False) -> Item | None:
        item = self.children.get(fold(name))
        if item is None or (item.deleted and not include_deleted):
            return None
        return item

    def live_children(self) -> list[Item]:
        return [item for item in self.children.values() if not item.deleted]

    def walk(self):
        """Every live item below this project, depth first, projects before their items."""
        for item in self.live_children():
            yield item
            if item.is_project:
                yield from item.walk()


class Database:
    def __init__(self, name: str, clock: Clock):
        self.name = name
        self.clock = clock
        self.root = ProjectItem(ROOT, None)
        self.root.add_version(clock.now(), "admin", "Created")

    def resolve(self, path: str, include_deleted=False) -> Item | None:
        item: Item = self.root
        for name in split_path(path):
            if not item.is_project:
                return None
            item = item.child(name, include_deleted)
            if item is None:
                return None
        return item

    def project(self, path: str) -> ProjectItem:
        item = self.resolve(path)
        if item is None or not item.is_project:
            raise StoreError(f"Project {path} does not exist")
        return item

    def file(self, path: str) -> FileItem:
        item = self.resolve(path)
        if item is None or item.is_project:
            raise StoreError(f"File {path} does not exist")
        return item

    def _parent_and_name(self, path: str):
        names = split_path(path)
        if not names:
            raise StoreError("The root project already exists")
        parent_path = "$/" + "/".join(names[:-1])
        return self.project(parent_path), names[-1]

    def create_project(self, path, user, comment="", when=None, parents=False) -> ProjectItem:
        when = when or self.clock.now()
        if parents:
            names = split_path(path)
            for depth in range(1, len(names)):
                prefix = "$/" + "/".join(names[:depth])
                if self.resolve(prefix) is None:
                    self.create_project(prefix, user, comment, when)
        parent, name = self._parent_and_name(path)
        if parent.child(name) is not None:
            raise StoreError(f"{path} already exists")
        project = ProjectItem(name, parent)
        project.add_version(when, user, "Created", comment)
        parent.children[fold(name)] = project
        parent.add_version(when, user, f"{name} added", comment)
        return project

    def add_file(self, path, data, user, comment="", binary=False, when=None) -> FileItem:
        when = when or self.clock.now()
        parent, name = self._parent_and_name(path)
        if parent.child(name) is not None:
            raise StoreError(f"{path} already exists")
        item = FileItem(name, parent, binary)
        item.add_version(when, user, "Created", comment, bytes(data))
        parent.children[fold(name)] = item
        parent.add_version(when, user, f"{name} added", comment)
        return item

    def check_in(self, path, data, user, comment="", when=None) -> Version:
        item = self.file(path)
        return item.add_version(when or self.clock.now(), user, "Checked in", comment, bytes(data))

    def label(self, path, text, comment, user, when=None) -> Label:
        item = self.resolve(path)
        if item is None:
            raise StoreError(f"{path} does not exist")
        when = when or self.clock.now()
        # A label given a date in the past (a fixture's) labels the version of that date.
        version = item.version_as_of(when)
        label = Label(text, comment, user, when, version.number if version else 0)
        item.labels.append(label)
        return label

    @staticmethod
    def find_label(item: Item, text: str) -> tuple[Item, Label] | None:
        """The newest label of that text on the item or, failing that, its nearest ancestor."""
        for holder in (item, *item.ancestors()):
            for label in reversed(holder.labels):
                if fold(label.text) == fold(text):
                    return holder, label
        return None


@dataclasses.dataclass
class Session:
    """A successful login; transfer connections attach to it by its identifier. It lasts
    as long as the connection that logged in."""
    login_id: int
    user: User
    database: Database


# Bodies on transfer connections are keyed by (login id, job index); a login id of None
# (written "*") stands for every logged-in session, so that a test can prepare bodies
# before it knows the number its login will get.
ANY_LOGIN = None


@dataclasses.dataclass
class PreparedBody:
    """A body the server holds for request 65 (get a package)."""
    data: bytes
    date: datetime.datetime        # the member's last-write time, server time
    name: str | None = None        # the name the client must ask for; None: any name
    source: str = ""               # where it came from, for the log

    def describe(self, login_id, index) -> dict:
        return {"login": "*" if login_id is ANY_LOGIN else login_id, "index": index,
                "name": self.name, "size": len(self.data),
                "md5": hashlib.md5(self.data).hexdigest(), "source": self.source}


@dataclasses.dataclass
class ReceivedBody:
    """A body a client delivered with request 64, kept for the request that registers it."""
    data: bytes
    date: datetime.datetime | None  # the member's last-write time as the client sent it
    path: str | None = None         # where it was written, when a folder was given


class Store:
    def __init__(self, clock: Clock | None = None):
        self.lock = threading.RLock()
        self.clock = clock or Clock()
        self.users: dict[str, User] = {}
        self.databases: dict[str, Database] = {}
        self.sessions: dict[int, Session] = {}
        self._next_login_id = 1001
        self.prepared: dict[tuple, PreparedBody] = {}   # for request 65
        self.bases: dict[tuple, bytes] = {}             # delta bases for request 64
        self.received: dict[tuple, ReceivedBody] = {}   # delivered with request 64
        self.received_folder: str | None = None

    # Users and sessions.
    def add_user(self, user: User) -> None:
        self.users[fold(user.name)] = user

    def user(self, name: str) -> User | None:
        return self.users.get(fold(name))

    def authenticate(self, name: str, password: str) -> User | None:
        user = self.user(name)
        return user if user is not None and user.password == password else None

    def open_session(self, user: User, database: Database) -> Session:
        session = Session(self._next_login_id, user, database)
        self._next_login_id += 1
        self.sessions[session.login_id] = session
        return session

    def live_session(self, login_id: int) -> Session | None:
        return self.sessions.get(login_id)

    def end_sessions(self, sessions) -> list[int]:
        """Ends the sessions of a connection that closed; what was kept for them goes."""
        ended = []
        for session in sessions:
            if self.sessions.pop(session.login_id, None) is not None:
                ended.append(session.login_id)
        for table in (self.prepared, self.bases, self.received):
            for key in [key for key in table if key[0] in ended]:
                del table[key]
        return ended

    # Bodies of transfer connections.
    def prepare_body(self, login_id: int | None, index: int, body: PreparedBody) -> None:
        self.prepared[(login_id, index)] = body

    def prepared_body(self, login_id: int, index: int) -> PreparedBody | None:
        return self.prepared.get((login_id, index)) or self.prepared.get((ANY_LOGIN, index))

    def set_base(self, login_id: int | None, index: int, data: bytes) -> None:
        self.bases[(login_id, index)] = data

    def base(self, login_id: int, index: int) -> bytes | None:
        found = self.bases.get((login_id, index))
        return found if found is not None else self.bases.get((ANY_LOGIN, index))

    def keep_received(self, login_id: int, index: int, data: bytes,
                      date: datetime.datetime | None) -> ReceivedBody:
        """Keeps a delivered body; with a received folder it is also written there as
        LOGINID-INDEX (a later delivery of the same key replaces it)."""
        path = None
        if self.received_folder:
            path = os.path.join(self.received_folder, f"{login_id}-{index}")
            temporary = path + ".part"
            with open(temporary, "wb") as handle:
                handle.write(data)
            os.replace(temporary, path)
        body = ReceivedBody(data, date, path)
        self.received[(login_id, index)] = body
        return body

    # Databases.
    def add_database(self, name: str) -> Database:
        database = self.databases.get(fold(name))
        if database is None:
            database = Database(name, self.clock)
            self.databases[fold(name)] = database
        return database

    def database(self, name: str) -> Database | None:
        return self.databases.get(fold(name))

    def ensure_default_database(self) -> None:
        if not self.databases:
            self.add_database(DEFAULT_DATABASE)

    def ensure_default_user(self) -> None:
        if not self.users:
            self.add_user(User(*DEFAULT_USER))


# Loading.

def parse_key(text: str) -> bytes:
    """A user key: 32 hexadecimal digits, or a text of 16 characters taken as its bytes."""
    if len(text) == 2 * protocol.USER_KEY_SIZE:
        try:
            return bytes.fromhex(text)
        except ValueError:
            pass
    data = text.encode("utf-8")
    if len(data) != protocol.USER_KEY_SIZE:
        raise ValueError("a user key is 32 hexadecimal digits or 16 characters")
    return data


def parse_user_option(option: str) -> User:
    """NAME:PASSWORD[:KEY] as given on the command line (the password holds no colon)."""
    parts = option.split(":", 2)
    if len(parts) < 2 or not parts[0]:
        raise ValueError(f"user {option!r} is not NAME:PASSWORD[:KEY]")
    key = parse_key(parts[2]) if len(parts) == 3 else DEFAULT_USER_KEY
    return User(parts[0], parts[1], key)


def user_from_json(name: str, entry) -> User:
    if isinstance(entry, str):
        return User(name, entry)
    key = entry.get("key")
    return User(name, entry.get("password", ""),
                parse_key(key) if key else DEFAULT_USER_KEY,
                bool(entry.get("must_change_password", False)),
                int(entry.get("days_until_expiry", -1)))


def load_users_file(store: Store, path: str) -> None:
    """A JSON object {name: password or {password, key, ...}}, or NAME:PASSWORD[:KEY] lines."""
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    try:
        data = json.loads(text)
    except json.JSONDecodeError:
        for line in text.splitlines():
            line = line.strip()
            if line and not line.startswith("#"):
                store.add_user(parse_user_option(line))
        return
    for name, entry in data.items():
        store.add_user(user_from_json(name, entry))


def _parse_date(text, clock: Clock) -> datetime.datetime:
    if not text:
        return clock.now()
    return datetime.datetime.fromisoformat(text).replace(tzinfo=None)


def _body(entry) -> bytes:
    if isinstance(entry, str):
        return entry.encode("utf-8")
    if "base64" in entry:
        return base64.b64decode(entry["base64"])
    return entry.get("text", "").encode("utf-8")


def load_fixture(store: Store, path: str) -> None:
    """A JSON fixture:
    {"users": {...},
     "databases": {"Main": {
         "projects": ["$/A", ...],
         "files": {"$/A/x.txt": "text" | {"text"|"base64": ..., "binary": false,
                   "user": ..., "comment": ..., "date": ISO,
                   "versions": [{"text"|"base64": ..., "user", "comment", "date"}, ...],
                   "checkouts": [{"user", "date", "comment", "folder", "computer"}]}},
         "labels": {"$/A": [{"label": "v1", "comment": "", "user": ..., "date": ISO}]}}},
     "transfers": {"prepared": [...], "bases": [...]}}      (see load_transfers)
    """
    with open(path, encoding="utf-8") as handle:
        data = json.load(handle)
    for name, entry in data.get("users", {}).items():
        store.add_user(user_from_json(name, entry))
    for db_name, db_data in data.get("databases", {}).items():
        database = store.add_database(db_name)
        for project in db_data.get("projects", []):
            if database.resolve(project) is None:
                database.create_project(project, "admin", parents=True)
        for file_path, entry in db_data.get("files", {}).items():
            _load_file(database, file_path, entry, store.clock)
        for item_path, labels in db_data.get("labels", {}).items():
            for label in labels:
                database.label(item_path, label["label"], label.get("comment", ""),
                               label.get("user", "admin"),
                               _parse_date(label.get("date"), store.clock))
    load_transfers(store, data.get("transfers", {}), os.path.dirname(os.path.abspath(path)))


def _load_file(database: Database, path: str, entry, clock: Clock) -> None:
    names = split_path(path)
    parent = "$/" + "/".join(names[:-1])
    if database.resolve(parent) is None:
        database.create_project(parent, "admin", parents=True)
    versions = entry.get("versions") if isinstance(entry, dict) else None
    versions = versions or [entry]
    first, *later = versions
    meta = first if isinstance(first, dict) else {}
    item = database.add_file(path, _body(first), meta.get("user", "admin"),
                             meta.get("comment", ""),
                             bool(entry.get("binary", False)) if isinstance(entry, dict) else False,
                             _parse_date(meta.get("date"), clock))
    for version in later:
        meta = version if isinstance(version, dict) else {}
        item.add_version(_parse_date(meta.get("date"), clock), meta.get("user", "admin"),
                         "Checked in", meta.get("comment", ""), _body(version))
    for checkout in entry.get("checkouts", []) if isinstance(entry, dict) else []:
        item.checkouts.append(CheckOut(checkout["user"],
                                       _parse_date(checkout.get("date"), clock),
                                       item.version, checkout.get("comment", ""),
                                       item.parent.path, checkout.get("folder", ""),
                                       checkout.get("computer", "")))


def load_folder(store: Store, folder: str) -> None:
    """Mirrors a folder as the "$/" tree of the default database: sub-folders become
    projects and files become files with one version."""
    database = store.add_database(DEFAULT_DATABASE)

    def mirror(local: str, server: str) -> None:
        for entry in sorted(os.scandir(local), key=lambda e: e.name):
            target = server.rstrip("/") + "/" + entry.name
            if entry.is_dir(follow_symlinks=False):
                database.create_project(target, "admin")
                mirror(entry.path, target)
            elif entry.is_file(follow_symlinks=False):
                with open(entry.path, "rb") as handle:
                    database.add_file(target, handle.read(), "admin")

    mirror(folder, "$/")


def load_data(store: Store, path: str) -> None:
    if os.path.isdir(path):
        load_folder(store, path)
    else:
        load_fixture(store, path)


# Bodies for transfer connections, from the command line or a fixture.

def parse_login(text) -> int | None:
    """A login id as a test names it: a number, or "*" for every logged-in session."""
    if text in ("*", None):
        return ANY_LOGIN
    try:
        return int(text)
    except (TypeError, ValueError):
        raise ValueError(f"login id {text!r} is neither a number nor *") from None


def _index(text) -> int:
    try:
        index = int(text)
    except (TypeError, ValueError):
        raise ValueError(f"job index {text!r} is not a number") from None
    if not -2 ** 31 <= index < 2 ** 31:
        raise ValueError(f"job index {index} does not fit an int32")
    return index


def read_source(store: Store, source: str, folder: str | None = None):
    """The bytes a source names and the date that goes with them (None: none of its own).
    "$/path" is a file of the default database at its latest version, "$/path@N" at
    version N; anything else is a local file (relative to folder, when given)."""
    if source.startswith("$/"):
        path, version = source, None
        head, at, tail = source.rpartition("@")
        if at and tail.isdigit():
            path, version = head, int(tail)
        database = store.database(DEFAULT_DATABASE) or next(iter(store.databases.values()))
        try:
            item = database.file(path)
        except StoreError as error:
            raise ValueError(str(error)) from None
        found = item.versions[-1] if version is None else item.version_at(version)
        if found is None:
            raise ValueError(f"{path} has no version {version}")
        return found.data or b"", found.date
    local = os.path.join(folder, source) if folder else source
    with open(local, "rb") as handle:
        return handle.read(), None


def _split_option(option: str, form: str):
    key, sep, source = option.partition("=")
    parts = key.split(":", 2)
    if not sep or not source or len(parts) < 2:
        raise ValueError(f"{option!r} is not {form}")
    return parts, source


def apply_prepare_option(store: Store, option: str) -> None:
    """--prepare LOGIN:INDEX[:NAME]=SOURCE"""
    parts, source = _split_option(option, "LOGIN:INDEX[:NAME]=SOURCE")
    data, date = read_source(store, source)
    store.prepare_body(parse_login(parts[0]), _index(parts[1]),
                       PreparedBody(data, date or store.clock.now(),
                                    parts[2] if len(parts) == 3 else None, source))


def apply_base_option(store: Store, option: str) -> None:
    """--base LOGIN:INDEX=SOURCE"""
    parts, source = _split_option(option, "LOGIN:INDEX=SOURCE")
    if len(parts) != 2:
        raise ValueError(f"{option!r} is not LOGIN:INDEX=SOURCE")
    store.set_base(parse_login(parts[0]), _index(parts[1]), read_source(store, source)[0])


def _entry_source(store: Store, entry: dict, folder: str):
    if "text" in entry:
        return entry["text"].encode("utf-8"), None, "text"
    if "base64" in entry:
        return base64.b64decode(entry["base64"]), None, "base64"
    if "server_path" in entry:
        source = entry["server_path"]
        if "version" in entry:
            source += f"@{int(entry['version'])}"
        return (*read_source(store, source), source)
    if "path" in entry:
        return (*read_source(store, entry["path"], folder), entry["path"])
    raise ValueError(f"transfer entry {entry!r} has no text, base64, path or server_path")


def load_transfers(store: Store, transfers: dict, folder: str) -> None:
    """{"prepared": [{"login": "*" | ID, "index": N, "name": TEXT, "date": ISO,
                      and one of "text", "base64", "path" (relative to the fixture),
                      "server_path" (with an optional "version")}, ...],
        "bases": [{"login", "index", and one source as above}, ...]}
    A prepared body's date is its "date", else the store version's date, else now."""
    for entry in transfers.get("prepared", []):
        data, date, source = _entry_source(store, entry, folder)
        if entry.get("date"):
            date = _parse_date(entry["date"], store.clock)
        store.prepare_body(parse_login(entry.get("login", "*")), _index(entry.get("index")),
                           PreparedBody(data, date or store.clock.now(), entry.get("name"),
                                        source))
    for entry in transfers.get("bases", []):
        data, _, _ = _entry_source(store, entry, folder)
        store.set_base(parse_login(entry.get("login", "*")), _index(entry.get("index")), data)
