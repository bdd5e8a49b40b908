"""Loading the store: JSON fixtures, mirrored folders, users files, and the bodies of
transfer connections given on the command line.

A fixture is one JSON object; every part is optional:

    {"users": {NAME: PASSWORD | {"password", "key", "must_change_password",
                                 "days_until_expiry"}},
     "databases": {NAME: {
         "projects": [PATH | {"path", "date", "user", "comment"}],
         "files": {PATH: TEXT | {BODY, "binary", "store_latest_only", "user", "comment",
                                 "date", "modified",
                                 "versions": [{BODY, "user", "comment", "date",
                                               "modified"}],
                                 "checkouts": [{"user", "date", "comment", "folder",
                                                "computer", "project", "version"}],
                                 "pinned": VERSION}},
         "shares": {PATH: SOURCE_PATH | {"source", "pinned", "branch", "date", "user"}},
         "web_projects": {PROJECT_PATH: DEPLOY_FOLDER},
         "deleted": [PATH | {"path", "date", "user", "destroy"}],
         "labels": {PATH: [{"label", "comment", "user", "date"}]},
         "excluded_types": [".obj", ...],
         "multiple_checkouts": false}},
     "transfers": {"prepared": [...], "bases": [...]}}

BODY is "text" (UTF-8) or "base64". Dates are ISO 8601 in server time and default to the
server's time; users default to "admin". A file given as a plain string is one version of
that text. Parts are applied in the order above, and each change
goes through the store, so a fixture gets the same history a client would have made:
items inside the fixture's projects are visible in the projects' histories.
"""

import base64
import datetime
import json
import os

from . import protocol
from .store import (ANY_LOGIN, DEFAULT_DATABASE, DEFAULT_USER_KEY, CheckOut, Clock,
                    PreparedBody, Store, StoreError, User, WebProject, fold, split_path)


# Users.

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


# Fixtures.

def _date(text, clock: Clock) -> datetime.datetime:
    if not text:
        return clock.now()
    return datetime.datetime.fromisoformat(text).replace(tzinfo=None)


def _optional_date(text) -> datetime.datetime | None:
    return datetime.datetime.fromisoformat(text).replace(tzinfo=None) if text else None


def _body(entry) -> bytes:
    if isinstance(entry, str):
        return entry.encode("utf-8")
    if "base64" in entry:
        return base64.b64decode(entry["base64"])
    return entry.get("text", "").encode("utf-8")


def _entry(entry, key="path") -> dict:
    """A list entry given as a bare path, or as an object with more."""
    return {key: entry} if isinstance(entry, str) else entry


def load_fixture(store: Store, path: str) -> None:
    """A JSON fixture (see the module text). A change the store refuses (a file in a
    deleted project, a checked-out file deleted) makes the fixture invalid."""
    with open(path, encoding="utf-8") as handle:
        data = json.load(handle)
    for name, entry in data.get("users", {}).items():
        store.add_user(user_from_json(name, entry))
    for db_name, db_data in data.get("databases", {}).items():
        try:
            _load_database(store, store.add_database(db_name), db_data)
        except StoreError as error:
            raise ValueError(f"fixture {path}, database {db_name}: {error}") from None
    load_transfers(store, data.get("transfers", {}), os.path.dirname(os.path.abspath(path)))


def _load_database(store: Store, database, db_data: dict) -> None:
    clock = store.clock
    database.multiple_checkouts = bool(db_data.get("multiple_checkouts", False))
    database.any_names = bool(db_data.get("any_names", False))
    database.excluded_types = [fold(ext if ext.startswith(".") else "." + ext)
                               for ext in db_data.get("excluded_types", [])]
    for entry in db_data.get("projects", []):
        entry = _entry(entry)
        if database.resolve(entry["path"]) is None:
            database.create_project(entry["path"], entry.get("user", "admin"),
                                    entry.get("comment", ""), _date(entry.get("date"), clock),
                                    parents=True)
    for file_path, entry in db_data.get("files", {}).items():
        _load_file(database, file_path, entry, clock)
    for link_path, entry in db_data.get("shares", {}).items():
        entry = _entry(entry, "source")
        names = split_path(link_path)
        target = "$/" + "/".join(names[:-1])
        if database.resolve(target) is None:
            database.create_project(target, "admin", parents=True)
        database.share(entry["source"], target, entry.get("user", "admin"),
                       entry.get("comment", ""), bool(entry.get("branch", False)),
                       names[-1], entry.get("pinned"), _date(entry.get("date"), clock))
    for project_path, folder in db_data.get("web_projects", {}).items():
        project = database.project(project_path)
        database.web_projects[fold(project.path)] = WebProject(project.path, folder)
    for entry in db_data.get("deleted", []):
        entry = _entry(entry)
        database.delete(entry["path"], entry.get("user", "admin"),
                        bool(entry.get("destroy", False)), _date(entry.get("date"), clock))
    # Labels last: a label marks the versions of its date, whatever the fixture's order.
    for item_path, labels in db_data.get("labels", {}).items():
        for label in labels:
            database.label(item_path, label["label"], label.get("comment", ""),
                           label.get("user", "admin"), _date(label.get("date"), clock))


def _load_file(database, path: str, entry, clock: Clock) -> None:
    options = entry if isinstance(entry, dict) else {}
    versions = options.get("versions") or [entry]
    first, *later = versions
    meta = first if isinstance(first, dict) else {}
    when = _date(meta.get("date"), clock)
    names = split_path(path)
    parent = "$/" + "/".join(names[:-1])
    if database.resolve(parent) is None:
        # Projects a fixture does not list are as old as their first file.
        database.create_project(parent, "admin", when=when, parents=True)
    item = database.add_file(path, _body(first), meta.get("user", "admin"),
                             meta.get("comment", ""), bool(options.get("binary", False)), when,
                             _optional_date(meta.get("modified")),
                             bool(options.get("store_latest_only", False)))
    for version in later:
        meta = version if isinstance(version, dict) else {}
        database.check_in(path, _body(version), meta.get("user", "admin"),
                          meta.get("comment", ""), _date(meta.get("date"), clock),
                          _optional_date(meta.get("modified")))
    for checkout in options.get("checkouts", []):
        item.checkouts.append(CheckOut(checkout["user"], _date(checkout.get("date"), clock),
                                       int(checkout.get("version", item.latest.number)),
                                       checkout.get("comment", ""),
                                       checkout.get("project", item.parent.path),
                                       checkout.get("folder", ""),
                                       checkout.get("computer", "")))
    if options.get("pinned") is not None:
        number = int(options["pinned"])
        if item.record.version_at(number) is None:
            raise StoreError(f"{path} has no version {number} to pin")
        item.pinned = number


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
        try:
            item = store.default_database().file(path)
        except StoreError as error:
            raise ValueError(str(error)) from None
        found = item.latest if version is None else item.version_at(version)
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
            date = _date(entry["date"], store.clock)
        store.prepare_body(parse_login(entry.get("login", "*")), _index(entry.get("index")),
                           PreparedBody(data, date or store.clock.now(), entry.get("name"),
                                        source))
    for entry in transfers.get("bases", []):
        data, _, _ = _entry_source(store, entry, folder)
        store.set_base(parse_login(entry.get("login", "*")), _index(entry.get("index")), data)
