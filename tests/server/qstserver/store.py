"""The server's data: users, login sessions and a small versioned store.

A database holds a tree of projects rooted at "$/" with files in them. Server paths are
"$/"-rooted, "/"-separated and compared without regard to ASCII case; names keep the case
they were created with.

Every item keeps its history as a list of versions (number, date, user, action, comment
and, for files, the body of that version and the client's last-write time of it) and its
labels. A project gets a new version whenever something inside it changes (an item added,
deleted, recovered, renamed, moved in or out, shared in), so "a project at version N" is a
point in time. A file's history, labels and check-outs live in one record that every
project sharing the file links to: a check-in through one project is seen through all of
them. A link may be pinned to a version (the project then shows that version) and may be
branched (it gets a copy of the history and goes its own way).

Deleting an item marks it deleted: it keeps its name in its project, so that it can be
listed, recovered or purged (destroyed for good); a deleted name cannot be reused until
then. A deleted project hides everything below it.

Time: every change carries its date and a store-wide sequence number; "as of" questions
compare (date, sequence), so changes made within the same millisecond (or under a fixed
test time) still have an order.

The store also holds the file bodies of transfer connections: bodies prepared for a login
id and a job index (handed out with request 65), bases for deltas of request 64, and the
bodies clients delivered, by login id and job index.

All access goes through one lock of the store, since every connection thread reads and
changes the same data. Dates are server time; this server uses UTC, or a fixed time when
a test asks for reproducible dates.
"""

import dataclasses
import datetime
import hashlib
import itertools
import os
import threading

DEFAULT_DATABASE = "Main"
DEFAULT_USER = ("admin", "admin")
# The Blowfish key of a user for whom none is configured, so that an encrypted login
# works out of the box. Tests that care configure their own key.
DEFAULT_USER_KEY = b"QstTestUserKey16"
ROOT = "$"

# Check-out state codes of a file as the listings report them. Two families: a file that
# only one project holds (0, 1, 3, 5) and a shared file (2, 7, 4, 6).
STATE_NORMAL, STATE_SHARED = 0, 2
STATE_PINNED, STATE_SHARED_PINNED = 1, 7
STATE_CHECKED_OUT, STATE_SHARED_CHECKED_OUT = 3, 4
STATE_MULTIPLE, STATE_SHARED_MULTIPLE = 5, 6

# Characters a name given by a client may not hold.
_BAD_NAME_CHARACTERS = set('/\\:*?"<>|') | {chr(c) for c in range(32)} | {"\x7f"}

# When every database's root project was created: before any date a fixture gives, so
# that no item is older than the tree that holds it.
ROOT_CREATED = datetime.datetime(2000, 1, 1)

# Store-wide order of changes (see the module text). Shared by every store of a process,
# which only makes the numbers larger, never out of order.
_SEQUENCE = itertools.count(1)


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


def join_path(project: str, name: str) -> str:
    return project + name if project.endswith("/") else f"{project}/{name}"


def check_name(name: str, any_characters: bool = False) -> None:
    """A name must be a single path step; a store that takes any names (a hostile
    server's, for the clients' tests) lets every other character through."""
    bad = {"/"} if any_characters else _BAD_NAME_CHARACTERS
    if name in ("", ".", "..") or any(c in bad for c in name):
        raise StoreError(f"Invalid name: {name!r}")


class Clock:
    """Server time: the current UTC time to the millisecond, or a fixed time."""

    def __init__(self, fixed: datetime.datetime | None = None):
        self.fixed = fixed

    def now(self) -> datetime.datetime:
        if self.fixed is not None:
            return self.fixed
        now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        return now.replace(microsecond=now.microsecond // 1000 * 1000)


def _stamp(when: datetime.datetime) -> tuple:
    """A point in the store's time: the date and a fresh sequence number."""
    return (when, next(_SEQUENCE))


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
    # The client's last-write time of the body when it was delivered (files only).
    modified: datetime.datetime | None = None
    stamp: tuple = ()          # (date, sequence): the version's place in the store's time
    kept: bool = True          # False once a store-only-latest file has dropped the body

    @property
    def md5(self) -> bytes:
        return hashlib.md5(self.data or b"").digest()

    @property
    def size(self) -> int:
        return len(self.data or b"")


@dataclasses.dataclass
class Label:
    text: str
    comment: str
    user: str
    date: datetime.datetime
    version: int  # the item's version when it was labelled
    stamp: tuple = ()


@dataclasses.dataclass
class CheckOut:
    user: str
    date: datetime.datetime
    version: int
    comment: str = ""
    project: str = ""   # project path the file was checked out through
    folder: str = ""    # the client's local folder
    computer: str = ""


class History:
    """The versions and labels of one item (of one file record shared by its links)."""

    def __init__(self):
        self.versions: list[Version] = []
        self.labels: list[Label] = []

    @property
    def latest(self) -> Version | None:
        return self.versions[-1] if self.versions else None

    def add_version(self, date, user, action, comment="", data=None, modified=None) -> Version:
        number = self.versions[-1].number + 1 if self.versions else 1
        version = Version(number, date, user, action, comment,
                          None if data is None else bytes(data), modified, _stamp(date))
        self.versions.append(version)
        return version

    def version_at(self, number: int) -> Version | None:
        for version in self.versions:
            if version.number == number:
                return version
        return None

    def version_as_of(self, when: datetime.datetime) -> Version | None:
        """The newest version not later than the date."""
        found = None
        for version in self.versions:
            if version.date <= when:
                found = version
        return found

    def version_at_stamp(self, stamp: tuple) -> Version | None:
        """The newest version not later than that point of the store's time."""
        found = None
        for version in self.versions:
            if version.stamp <= stamp:
                found = version
        return found


class FileRecord(History):
    """What the links of a (shared) file have in common."""

    def __init__(self, binary=False, store_latest_only=False):
        super().__init__()
        self.binary = binary
        self.store_latest_only = store_latest_only
        self.checkouts: list[CheckOut] = []
        self.links: list["FileItem"] = []

    def live_links(self) -> list["FileItem"]:
        return [link for link in self.links if link.is_live]

    def add_version(self, *args, **kwargs) -> Version:
        version = super().add_version(*args, **kwargs)
        if self.store_latest_only:
            # Only the newest body is kept; the older versions stay in the history.
            for older in self.versions[:-1]:
                older.data, older.kept = None, False
        return version

    def checkout_of(self, user: str) -> CheckOut | None:
        for checkout in self.checkouts:
            if fold(checkout.user) == fold(user):
                return checkout
        return None


class Item:
    is_project = False

    def __init__(self, name: str, parent: "ProjectItem | None", history: History,
                 created: tuple):
        self.name = name
        self.parent = parent
        self.history = history
        self.created = created          # (date, sequence) the item entered its project
        self.deleted = False
        self.deleted_at: tuple | None = None

    @property
    def versions(self) -> list[Version]:
        return self.history.versions

    @property
    def labels(self) -> list[Label]:
        return self.history.labels

    @property
    def path(self) -> str:
        if self.parent is None:
            return "$/"
        return join_path(self.parent.path, self.name)

    @property
    def is_live(self) -> bool:
        return not self.deleted and all(not a.deleted for a in self.ancestors())

    def ancestors(self):
        item = self.parent
        while item is not None:
            yield item
            item = item.parent

    def alive_at(self, stamp: tuple) -> bool:
        return self.created <= stamp and (self.deleted_at is None or self.deleted_at > stamp)

    def version_as_of(self, when: datetime.datetime) -> Version | None:
        return self.history.version_as_of(when)

    def version_at(self, number: int) -> Version | None:
        return self.history.version_at(number)


class ProjectItem(Item):
    is_project = True

    def __init__(self, name, parent, created):
        super().__init__(name, parent, History(), created)
        self.children: dict[str, Item] = {}  # folded name -> item, in insertion order

    @property
    def version(self) -> int:
        return self.versions[-1].number if self.versions else 0

    @property
    def date(self) -> datetime.datetime | None:
        return self.versions[-1].date if self.versions else None

    def add_version(self, date, user, action, comment="") -> Version:
        return self.history.add_version(date, user, action, comment)

    def child(self, name: str, include_deleted=False) -> Item | None:
        item = self.children.get(fold(name))
        if item is None or (item.deleted and not include_deleted):
            return None
        return item

    def live_children(self) -> list[Item]:
        return [item for item in self.children.values() if not item.deleted]

    def deleted_children(self) -> list[Item]:
        return [item for item in self.children.values() if item.deleted]

    def walk(self):
        """Every live item below this project, depth first, projects before their items."""
        for item in self.live_children():
            yield item
            if item.is_project:
                yield from item.walk()


class FileItem(Item):
    """A file as one project holds it: a link to the shared record, maybe pinned."""

    def __init__(self, name, parent, record: FileRecord, created):
        super().__init__(name, parent, record, created)
        record.links.append(self)
        self.pinned: int | None = None

    @property
    def record(self) -> FileRecord:
        return self.history

    @property
    def binary(self) -> bool:
        return self.record.binary

    @property
    def checkouts(self) -> list[CheckOut]:
        return self.record.checkouts

    @property
    def latest(self) -> Version:
        return self.record.latest

    @property
    def current(self) -> Version:
        """The version this project shows: the pinned one, else the latest."""
        if self.pinned is not None:
            return self.record.version_at(self.pinned) or self.latest
        return self.latest

    @property
    def version(self) -> int:
        return self.current.number

    @property
    def date(self) -> datetime.datetime:
        return self.current.date

    @property
    def data(self) -> bytes:
        return self.current.data or b""

    @property
    def is_shared(self) -> bool:
        return len(self.record.live_links()) > 1

    @property
    def users(self) -> str:
        return ",".join(checkout.user for checkout in self.checkouts)

    @property
    def state(self) -> int:
        shared = self.is_shared
        if len(self.checkouts) > 1:
            return STATE_SHARED_MULTIPLE if shared else STATE_MULTIPLE
        if self.checkouts:
            return STATE_SHARED_CHECKED_OUT if shared else STATE_CHECKED_OUT
        if self.pinned is not None:
            return STATE_SHARED_PINNED if shared else STATE_PINNED
        return STATE_SHARED if shared else STATE_NORMAL


@dataclasses.dataclass
class WebProject:
    path: str
    folder: str            # where the server deploys it
    deployments: int = 0


class Database:
    def __init__(self, name: str, clock: Clock):
        self.name = name
        self.clock = clock
        self.root = ProjectItem(ROOT, None, _stamp(ROOT_CREATED))
        self.root.add_version(ROOT_CREATED, "admin", "Created")
        self.web_projects: dict[str, WebProject] = {}  # folded path -> web project
        self.excluded_types: list[str] = []            # folded extensions, e.g. ".obj"
        self.multiple_checkouts = False
        # Names as a hostile server may send them: control characters, "\\", ":" ...
        self.any_names = False

    # Finding items.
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

    def item(self, path: str) -> Item:
        item = self.resolve(path)
        if item is None:
            raise StoreError(f"{path} does not exist")
        return item

    def deleted_item(self, path: str) -> Item:
        """A deleted item directly in a live project."""
        parent, name = self._parent_and_name(path)
        item = parent.child(name, include_deleted=True)
        if item is None or not item.deleted:
            raise StoreError(f"{path} is not a deleted item")
        return item

    def _parent_and_name(self, path: str):
        names = split_path(path)
        if not names:
            raise StoreError("The root project cannot be changed that way")
        parent_path = "$/" + "/".join(names[:-1])
        return self.project(parent_path), names[-1]

    def _free_name(self, parent: ProjectItem, name: str) -> None:
        check_name(name, self.any_names)
        existing = parent.child(name, include_deleted=True)
        if existing is not None:
            path = join_path(parent.path, name)
            if existing.deleted:
                raise StoreError(f"A deleted item {path} exists; recover or purge it first")
            raise StoreError(f"{path} already exists")

    def now(self, when=None) -> datetime.datetime:
        return when or self.clock.now()

    # Creating.
    def create_project(self, path, user, comment="", when=None, parents=False) -> ProjectItem:
        when = self.now(when)
        if parents:
            names = split_path(path)
            for depth in range(1, len(names)):
                prefix = "$/" + "/".join(names[:depth])
                if self.resolve(prefix) is None:
                    self.create_project(prefix, user, comment, when)
        parent, name = self._parent_and_name(path)
        self._free_name(parent, name)
        project = ProjectItem(name, parent, _stamp(when))
        project.add_version(when, user, "Created", comment)
        parent.children[fold(name)] = project
        parent.add_version(when, user, f"{name} added", comment)
        return project

    def add_file(self, path, data, user, comment="", binary=False, when=None,
                 modified=None, store_latest_only=False) -> FileItem:
        when = self.now(when)
        parent, name = self._parent_and_name(path)
        self._free_name(parent, name)
        record = FileRecord(binary, store_latest_only)
        record.add_version(when, user, "Created", comment, bytes(data), modified or when)
        item = FileItem(name, parent, record, _stamp(when))
        parent.children[fold(name)] = item
        parent.add_version(when, user, f"{name} added", comment)
        return item

    def check_in(self, path, data, user, comment="", when=None, modified=None) -> Version:
        item = self.file(path)
        when = self.now(when)
        return item.record.add_version(when, user, "Checked in", comment, bytes(data),
                                       modified or when)

    # Changing the tree.
    def delete(self, path, user, destroy=False, when=None) -> Item:
        item = self.item(path)
        if item.parent is None:
            raise StoreError("The root project cannot be deleted")
        busy = [f for f in ([item] if not item.is_project else item.walk())
                if not f.is_project and f.checkouts]
        if busy:
            raise StoreError(f"{busy[0].path} is checked out by {busy[0].users}")
        when = self.now(when)
        if destroy:
            self._remove(item)
            item.parent.add_version(when, user, f"{item.name} destroyed")
        else:
            item.deleted, item.deleted_at = True, _stamp(when)
            item.parent.add_version(when, user, f"{item.name} deleted")
        return item

    def recover(self, path, user, when=None) -> Item:
        item = self.deleted_item(path)
        when = self.now(when)
        item.deleted, item.deleted_at = False, None
        item.parent.add_version(when, user, f"{item.name} recovered")
        return item

    def purge(self, path, user, when=None) -> Item:
        item = self.deleted_item(path)
        self._remove(item)
        item.parent.add_version(self.now(when), user, f"{item.name} purged")
        return item

    @staticmethod
    def _remove(item: Item) -> None:
        """Takes an item and everything below it (deleted items too) out for good."""
        del item.parent.children[fold(item.name)]
        pending = [item]
        while pending:
            node = pending.pop()
            if node.is_project:
                pending.extend(node.children.values())
            else:
                node.record.links.remove(node)

    def rename(self, path, new_name, user, when=None) -> Item:
        item = self.item(path)
        if item.parent is None:
            raise StoreError("The root project cannot be renamed")
        when = self.now(when)
        if fold(new_name) != fold(item.name):
            self._free_name(item.parent, new_name)
        else:
            check_name(new_name)
        old = item.name
        del item.parent.children[fold(old)]
        item.name = new_name
        item.parent.children[fold(new_name)] = item
        item.parent.add_version(when, user, f"{old} renamed to {new_name}")
        return item

    def move(self, path, new_parent_path, user, when=None) -> Item:
        item = self.item(path)
        target = self.project(new_parent_path)
        if item.parent is None:
            raise StoreError("The root project cannot be moved")
        if target is item or (item.is_project and item in target.ancestors()):
            raise StoreError(f"{path} cannot be moved below itself")
        if target is item.parent:
            raise StoreError(f"{path} is already in {target.path}")
        self._free_name(target, item.name)
        when = self.now(when)
        old_parent = item.parent
        del old_parent.children[fold(item.name)]
        item.parent = target
        target.children[fold(item.name)] = item
        old_parent.add_version(when, user, f"{item.name} moved to {target.path}")
        target.add_version(when, user, f"{item.name} moved from {old_parent.path}")
        return item

    # Shares, pins, branches.
    def share(self, source_path, target_path, user, comment="", branch=False, name=None,
              pinned=None, when=None) -> FileItem:
        source = self.item(source_path)
        if source.is_project:
            raise StoreError(f"{source_path} is a project; share it as a project")
        target = self.project(target_path)
        name = name or source.name
        self._free_name(target, name)
        when = self.now(when)
        link = FileItem(name, target, source.record, _stamp(when))
        link.pinned = pinned
        target.children[fold(name)] = link
        target.add_version(when, user, f"{name} shared from {source.parent.path}", comment)
        if branch:
            self._branch(link, user, comment, when)
        return link

    def share_project(self, source_path, target_path, user, comment="", branch=False,
                      recursive=True, as_of=None, when=None) -> ProjectItem:
        """Shares a project: a new project named like the source (under the target, or at
        the target path when no item of that path exists yet but its parent does) whose
        files link to the source's. With as_of (a version or date rule), each file is
        pinned at its version of that time and only the items then alive take part."""
        source = self.project(source_path)
        if source.parent is None:
            raise StoreError("The root project cannot be shared")
        existing = self.resolve(target_path)
        if existing is not None:
            if not existing.is_project:
                raise StoreError(f"{target_path} is not a project")
            destination = join_path(existing.path, source.name)
        else:
            destination = target_path
        parent, _ = self._parent_and_name(destination)
        if parent is source or source in parent.ancestors():
            raise StoreError("A project cannot be shared under itself")
        when = self.now(when)
        project = self.create_project(destination, user, comment, when)
        self._share_contents(source, project, user, comment, branch, recursive, as_of, when)
        return project

    def _share_contents(self, source, project, user, comment, branch, recursive, as_of, when):
        children = list(source.children.values())
        for child in children:
            if as_of is None:
                if child.deleted:
                    continue
            elif not as_of.alive(child):
                continue
            target = join_path(project.path, child.name)
            if child.is_project:
                if recursive:
                    sub = self.create_project(target, user, comment, when)
                    self._share_contents(child, sub, user, comment, branch, recursive,
                                         as_of, when)
                continue
            pinned = None
            if as_of is not None:
                version = as_of.version(child)
                if version is None:
                    continue
                pinned = version.number
            link = FileItem(child.name, project, child.record, _stamp(when))
            link.pinned = pinned
            project.children[fold(child.name)] = link
            project.add_version(when, user, f"{child.name} shared", comment)
            if branch:
                self._branch(link, user, comment, when)

    def pin(self, path, number, user, when=None) -> Version:
        item = self.file(path)
        version = item.record.version_at(number)
        if version is None:
            raise StoreError(f"{path} has no version {number}")
        if item.checkouts:
            raise StoreError(f"{path} is checked out by {item.users}")
        item.pinned = number
        item.parent.add_version(self.now(when), user, f"{item.name} pinned at version {number}")
        return version

    def unpin(self, path, user, when=None) -> FileItem:
        item = self.file(path)
        if item.pinned is None:
            raise StoreError(f"{path} is not pinned")
        item.pinned = None
        item.parent.add_version(self.now(when), user, f"{item.name} unpinned")
        return item

    def branch(self, path, user, comment="", when=None) -> FileItem:
        item = self.file(path)
        if not item.is_shared:
            raise StoreError(f"{path} is not shared")
        self._branch(item, user, comment, self.now(when))
        return item

    @staticmethod
    def _branch(link: FileItem, user, comment, when) -> None:
        """The link gets its own copy of the history (up to the version it shows) and a
        "Branched" version; the other links keep the shared record."""
        old = link.record
        record = FileRecord(old.binary, old.store_latest_only)
        shown = link.version
        for version in old.versions:
            if version.number <= shown:
                record.versions.append(dataclasses.replace(version))
        record.labels = [dataclasses.replace(label) for label in old.labels
                         if label.version <= shown]
        old.links.remove(link)
        link.history = record
        record.links.append(link)
        link.pinned = None
        current = record.latest
        record.add_version(when, user, "Branched", comment, current.data, current.modified)

    def label(self, path, text, comment, user, when=None) -> Label:
        item = self.resolve(path)
        if item is None:
            raise StoreError(f"{path} does not exist")
        if not text:
            raise StoreError("A label needs a text")
        when = self.now(when)
        # A label given a date in the past (a fixture's) labels the version of that date.
        version = item.version_as_of(when)
        label = Label(text, comment, user, when, version.number if version else 0,
                      _stamp(when))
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

    # Check-outs.
    def check_out(self, item: FileItem, user, comment="", folder="", computer="",
                  when=None) -> CheckOut:
        if item.pinned is not None:
            raise StoreError(f"{item.path} is pinned at version {item.pinned}")
        mine = item.record.checkout_of(user)
        others = [c for c in item.checkouts if c is not mine]
        if others and not self.multiple_checkouts:
            raise StoreError(f"File {item.path} is checked out by "
                             f"{','.join(c.user for c in others)}")
        if mine is not None:
            # The user's client has asked whether to move the check-out; it moves.
            item.checkouts.remove(mine)
        checkout = CheckOut(user, self.now(when), item.latest.number, comment,
                            item.parent.path, folder, computer)
        item.checkouts.append(checkout)
        return checkout

    @staticmethod
    def release(item: FileItem, user) -> CheckOut:
        mine = item.record.checkout_of(user)
        if mine is None:
            raise StoreError(f"You do not have file {item.path} checked out")
        item.checkouts.remove(mine)
        return mine

    def excluded(self, name: str) -> bool:
        return any(fold(name).endswith(ext) for ext in self.excluded_types)


class AsOf:
    """A past state of a project tree: by a point of the store's time, or by a date."""

    def __init__(self, stamp: tuple | None = None, date: datetime.datetime | None = None):
        self.stamp = stamp
        self.date = date

    @classmethod
    def item_version(cls, item: Item, number: int) -> "AsOf":
        """When the item (a project, or a file) got that version."""
        version = item.version_at(number)
        if version is None:
            raise StoreError(f"{item.path} has no version {number}")
        return cls(stamp=version.stamp)

    def alive(self, item: Item) -> bool:
        if self.stamp is not None:
            return item.alive_at(self.stamp)
        created = item.created[0] <= self.date
        gone = item.deleted_at is not None and item.deleted_at[0] <= self.date
        return created and not gone

    def version(self, item: Item) -> Version | None:
        if self.stamp is not None:
            return item.history.version_at_stamp(self.stamp)
        return item.history.version_as_of(self.date)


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

    def default_database(self) -> Database:
        return self.database(DEFAULT_DATABASE) or next(iter(self.databases.values()))

    def ensure_default_database(self) -> None:
        if not self.databases:
            self.add_database(DEFAULT_DATABASE)

    def ensure_default_user(self) -> None:
        if not self.users:
            self.add_user(User(*DEFAULT_USER))
