"""The server's data: users, login sessions and a small versioned store.

A database holds a tree of projects rooted at "$/" with files in them. Every item keeps
its history as a list of versions (number, date, user, action, comment and, for files,
the body of that version), its labels and, for files, its check-outs. Server paths are
"$/"-rooted, "/"-separated and compared without regard to ASCII case; names keep the case
they were created with.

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
    """A successful login; transfer connections attach to it by its identifier."""
    login_id: int
    user: User
    database: Database


class Store:
    def __init__(self, clock: Clock | None = None):
        self.lock = threading.RLock()
        self.clock = clock or Clock()
        self.users: dict[str, User] = {}
        self.databases: dict[str, Database] = {}
        self.sessions: dict[int, Session] = {}
        self._next_login_id = 1001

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
         "labels": {"$/A": [{"label": "v1", "comment": "", "user": ..., "date": ISO}]}}}}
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
