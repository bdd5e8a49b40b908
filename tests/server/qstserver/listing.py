"""Listing and status requests: they read the store and change nothing.

Fields of each request after its code byte, and of its results after the status and the
message, are given at each entry. "Per item" means one result record per request item in
its order, without a count; "counted" means an int32 count and the records. With the
server-extension flag of the handshake set, 21, 59, 101, 68 and 100 carry more texts.

Meanings this server gives to fields the clients only pass on:
- kind flags: true for a project, false for a file;
- a file's state code: 0 (2 when shared), pinned 1 (7), checked out 3 (4), by several
  users 5 (6);
- the extension texts of a check-out: its local folder, then its computer (21, 68, 100),
  or its folder, then its project (59, 101);
- the check-out shown for a file is the requesting user's own, else the first one.
"""

from . import protocol
from .commands import command, file_at, ok, project_at, refusals_as_replies
from .replies import Results
from .store import AsOf, StoreError, fold
from .views import (checkout_for, display_name, flatten, has_checked_out_file,
                    request_date)

ZERO_DIGEST = bytes(16)


def _path(r, name="path"):
    return {name: r.string(name)}


def _tree_layout(extension: bool) -> tuple:
    layout = (("name", "string"), ("is_project", "bool"), ("date", "date"),
              ("users", "string"), ("state", "int32"), ("version", "int32"))
    if extension:
        layout += (("checkout_folder", "string"), ("checkout_project", "string"))
    return layout + (("first_file", "int32"), ("first_project", "int32"), ("next", "int32"))


def _tree_rows(ctx, records, project_dates=True) -> list[dict]:
    rows = []
    for record in records:
        item = record.item
        row = {"name": display_name(item), "is_project": item.is_project,
               "first_file": record.first_file, "first_project": record.first_project,
               "next": record.next, "checkout_folder": "", "checkout_project": ""}
        if item.is_project:
            row.update(date=item.date if project_dates else None, users="", state=0,
                       version=item.version)
        else:
            row.update(date=item.date, users=item.users, state=item.state,
                       version=item.version)
            checkout = checkout_for(item, ctx.user)
            if checkout is not None:
                row.update(checkout_folder=checkout.folder, checkout_project=checkout.project)
        rows.append(row)
    return rows


@command(protocol.CMD_LIST_SUB_ITEMS, "ListSubItems")
class ListSubItems:
    """string project path; bool recursive. Counted: (string name; bool is project; int32
    first file; int32 first sub-project; int32 next sibling), the tree below the project
    (record 0 the project itself); not recursive: its own sub-projects and files only."""

    @staticmethod
    def decode(r):
        return {**_path(r), "recursive": r.bool("recursive")}

    @refusals_as_replies
    def execute(ctx, args):
        recursive = args["recursive"]
        records = flatten(project_at(ctx, args["path"]),
                          lambda item, level: recursive or level == 1,
                          lambda item, level: recursive or level == 0)
        layout = (("name", "string"), ("is_project", "bool"), ("first_file", "int32"),
                  ("first_project", "int32"), ("next", "int32"))
        return ok(Results().counted("items", layout, [
            {"name": display_name(r.item), "is_project": r.item.is_project,
             "first_file": r.first_file, "first_project": r.first_project, "next": r.next}
            for r in records]))


def _within(depth: int, level: int, inclusive: bool) -> bool:
    if depth < 0:
        return True  # -1: every level
    return level <= depth if inclusive else level < depth


@command(protocol.CMD_PROJECT_TREE, "GetProjectTree")
class GetProjectTree:
    """string project path; int32 sub-project depth; int32 file depth (-1 every level, 0
    none, n that many levels; file depth 1 is the project's own files). Counted tree
    records: string name; bool is project; date; string users holding check-outs
    (comma-separated); int32 state code; int32 version; [extension: string check-out
    folder; string check-out project]; int32 first file; int32 first sub-project; int32
    next sibling."""

    @staticmethod
    def decode(r):
        return {**_path(r), "project_depth": r.int32("project_depth"),
                "file_depth": r.int32("file_depth")}

    @refusals_as_replies
    def execute(ctx, args):
        records = flatten(project_at(ctx, args["path"]),
                          lambda item, level: _within(args["project_depth"], level, True),
                          lambda item, level: _within(args["file_depth"], level, False))
        return ok(Results().counted("items", _tree_layout(ctx.extension),
                                    _tree_rows(ctx, records)))


@command(protocol.CMD_CHECKED_OUT_ITEMS, "GetCheckedOutItems")
class GetCheckedOutItems:
    """string project path; bool recursive. Tree records as 59 of the checked-out files
    (recursive: at every level, with the sub-projects that lead to them); project records
    carry the zero date."""

    @staticmethod
    def decode(r):
        return {**_path(r), "recursive": r.bool("recursive")}

    @refusals_as_replies
    def execute(ctx, args):
        recursive = args["recursive"]
        records = flatten(project_at(ctx, args["path"]),
                          lambda item, level: recursive and has_checked_out_file(item),
                          lambda item, level: bool(item.checkouts))
        return ok(Results().counted("items", _tree_layout(ctx.extension),
                                    _tree_rows(ctx, records, project_dates=False)))


VERSION_ITEM = (("path", "string"), ("is_project", "bool"), ("version", "int32"),
                ("md5", "md5"), ("user", "string"), ("size", "int32"),
                ("checked_out", "bool"), ("binary", "bool"))


def _files_as_of(ctx, project, as_of: AsOf, recursive: bool) -> Results:
    """The items of the project as they were: path relative to the project; is project;
    version then; MD5 of that version; its user; its size; checked out now; binary."""
    rows = []

    def walk(node, prefix):
        for child in node.children.values():
            if not as_of.alive(child):
                continue
            version = as_of.version(child)
            if version is None:
                continue
            path = prefix + child.name
            if child.is_project:
                if not recursive:
                    continue
                rows.append({"path": path, "is_project": True, "version": version.number,
                             "md5": ZERO_DIGEST, "user": version.user, "size": 0,
                             "checked_out": False, "binary": False})
                walk(child, path + "/")
            else:
                rows.append({"path": path, "is_project": False, "version": version.number,
                             "md5": version.md5, "user": version.user,
                             "size": version.size, "checked_out": bool(child.checkouts),
                             "binary": child.binary})

    walk(project, "")
    return Results().counted("items", VERSION_ITEM, rows)


@command(protocol.CMD_FILES_AT_VERSION, "ListFilesAtVersion")
class ListFilesAtVersion:
    """string project path; int32 project version; bool recursive; int32 end-of-line mode.
    Counted: (string path; bool is project; int32 version; raw(16) MD5; string user;
    int32 size; bool checked out; bool binary), the items as they were when the project
    had that version."""

    @staticmethod
    def decode(r):
        return {**_path(r), "version": r.int32("version"), "recursive": r.bool("recursive"),
                "eol": r.int32("eol")}

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        as_of = AsOf.item_version(project, args["version"])
        return ok(_files_as_of(ctx, project, as_of, args["recursive"]))


@command(protocol.CMD_FILES_AT_DATE, "ListFilesAtDate")
class ListFilesAtDate:
    """string project path; date; bool recursive; int32 end-of-line mode. As 70, as of the
    date."""

    @staticmethod
    def decode(r):
        return {**_path(r), "date": r.date("date"), "recursive": r.bool("recursive"),
                "eol": r.int32("eol")}

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        as_of = AsOf(date=request_date(args["date"], "date"))
        return ok(_files_as_of(ctx, project, as_of, args["recursive"]))


@command(protocol.CMD_CHECK_OUT_STATUS, "GetCheckOutStatus")
class GetCheckOutStatus:
    """string file path. Counted: (string file name; string project of the check-out;
    string user; date; int32 version checked out; string comment; [extension: string
    local folder; string computer]); then int32 the file's latest version."""

    @staticmethod
    def decode(r):
        return _path(r)

    @refusals_as_replies
    def execute(ctx, args):
        item = file_at(ctx, args["path"])
        layout = (("name", "string"), ("project", "string"), ("user", "string"),
                  ("date", "date"), ("version", "int32"), ("comment", "string"))
        if ctx.extension:
            layout += (("folder", "string"), ("computer", "string"))
        rows = [{"name": item.name, "project": c.project, "user": c.user, "date": c.date,
                 "version": c.version, "comment": c.comment, "folder": c.folder,
                 "computer": c.computer} for c in item.checkouts]
        return ok(Results().counted("checkouts", layout, rows)
                  .put("latest_version", "int32", item.latest.number))


@command(protocol.CMD_SHARING_PROJECTS, "GetSharingProjects")
class GetSharingProjects:
    """string file path. Counted strings: the projects that hold the file (itself
    included), in the order they came to hold it."""

    @staticmethod
    def decode(r):
        return _path(r)

    @refusals_as_replies
    def execute(ctx, args):
        item = file_at(ctx, args["path"])
        return ok(Results().counted("projects", "string",
                                    [link.parent.path for link in item.record.live_links()]))


@command(protocol.CMD_FILE_PROPERTIES, "GetFileProperties")
class GetFileProperties:
    """string file path. string type ("Binary" or "Text"); int32 version the project
    shows; date of it; int32 its size; string its comment."""

    @staticmethod
    def decode(r):
        return _path(r)

    @refusals_as_replies
    def execute(ctx, args):
        item = file_at(ctx, args["path"])
        current = item.current
        return ok(Results().put("type", "string", "Binary" if item.binary else "Text")
                  .put("version", "int32", current.number).put("date", "date", current.date)
                  .put("size", "int32", current.size).put("comment", "string", current.comment))


@command(protocol.CMD_PROJECT_PROPERTIES, "GetProjectProperties")
class GetProjectProperties:
    """string project path. int32 sub-projects; int32 deleted sub-projects; int32 files;
    int32 deleted files (direct children); int32 latest version; its date; its comment."""

    @staticmethod
    def decode(r):
        return _path(r)

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        live, deleted = project.live_children(), project.deleted_children()
        latest = project.versions[-1]
        return ok(Results()
                  .put("projects", "int32", sum(i.is_project for i in live))
                  .put("deleted_projects", "int32", sum(i.is_project for i in deleted))
                  .put("files", "int32", sum(not i.is_project for i in live))
                  .put("deleted_files", "int32", sum(not i.is_project for i in deleted))
                  .put("version", "int32", latest.number).put("date", "date", latest.date)
                  .put("comment", "string", latest.comment))


@command(protocol.CMD_DELETED_ITEMS, "GetDeletedItems")
class GetDeletedItems:
    """string project path. Counted: (string name; byte kind: 1 project, 0 file), the
    deleted items directly in the project."""

    @staticmethod
    def decode(r):
        return _path(r)

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        return ok(Results().counted("items", (("name", "string"), ("kind", "byte")), [
            {"name": item.name, "kind": 1 if item.is_project else 0}
            for item in project.deleted_children()]))


@command(protocol.CMD_WEB_PROJECTS, "GetWebProjects")
class GetWebProjects:
    """No fields. Counted: (string web project path; string its deployment folder)."""

    @staticmethod
    def decode(r):
        return {}

    @refusals_as_replies
    def execute(ctx, args):
        web = ctx.database().web_projects.values()
        return ok(Results().counted("projects", (("path", "string"), ("folder", "string")),
                                    [{"path": w.path, "folder": w.folder} for w in web]))


@command(protocol.CMD_PROJECT_EXISTS, "ProjectExists")
class ProjectExists:
    """string project path. bool: a live project has that path."""

    @staticmethod
    def decode(r):
        return _path(r)

    @refusals_as_replies
    def execute(ctx, args):
        try:
            item = ctx.database().resolve(args["path"])
        except StoreError:
            item = None
        return ok(Results().put("exists", "bool", item is not None and item.is_project))


def _lookup(ctx, path: str, include_deleted=False):
    """The item of a path, or None for a missing item or a path that is none."""
    try:
        return ctx.database().resolve(path, include_deleted)
    except StoreError:
        return None


def _path_items(r, name="items") -> list:
    return r.list(name, 8, lambda e: {"path": e.string(), "flag": e.bool()})


@command(protocol.CMD_CHECK_ITEMS_EXIST, "CheckItemsExist")
class CheckItemsExist:
    """int32 n; n x (string path; bool flag). Per item: bool an item of that name is in
    the project (deleted or not); bool that item is deleted; bool the file's type is
    excluded (only when no item exists); bool that item is a project."""

    @staticmethod
    def decode(r):
        return {"items": _path_items(r)}

    @refusals_as_replies
    def execute(ctx, args):
        database = ctx.database()
        rows = []
        for entry in args["items"]:
            path = entry["path"]
            item = _lookup(ctx, path, include_deleted=True)
            if item is not None and item.parent is not None and not item.parent.is_live:
                item = None  # inside a deleted project: nothing there for an add
            name = path.rstrip("/").rsplit("/", 1)[-1]
            rows.append({"exists": item is not None,
                         "deleted": item is not None and item.deleted,
                         "excluded": item is None and database.excluded(name),
                         "is_project": item is not None and item.is_project})
        layout = (("exists", "bool"), ("deleted", "bool"), ("excluded", "bool"),
                  ("is_project", "bool"))
        return ok(Results().per_item("items", layout, rows))


def _files_info(ctx, args, extended: bool):
    rows = []
    for entry in args["items"]:
        row = {"error": 1, "version": entry["version"], "binary": False, "mine": False,
               "size": 0, "md5": ZERO_DIGEST, "users": "No such file or version", "user": "",
               "projects": "",
               "folder": "", "computer": ""}
        item = _lookup(ctx, entry["path"])
        if item is not None and not item.is_project:
            version = (item.current if entry["version"] == 0
                       else item.record.version_at(entry["version"]))
            if version is not None:
                mine = item.record.checkout_of(ctx.user)
                checkout = checkout_for(item, ctx.user)
                row.update(error=0, version=version.number, binary=item.binary,
                           mine=mine is not None, size=version.size, md5=version.md5,
                           users=item.users, user=version.user,
                           projects=";".join(c.project for c in item.record.checkouts))
                if checkout is not None:
                    row.update(folder=checkout.folder, computer=checkout.computer)
        rows.append(row)
    layout = (("error", "int32"), ("version", "int32"), ("mine", "bool"), ("binary", "bool"),
              ("size", "int32"), ("md5", "md5"), ("users", "string"), ("user", "string"))
    if extended:
        layout += (("projects", "string"),)
        if ctx.extension:
            layout += (("folder", "string"), ("computer", "string"))
    return ok(Results().per_item("items", layout, rows))


def _decode_files_info(r):
    args = {"eol": r.int32("eol")}
    args["items"] = r.list("items", 16, lambda e: {"path": e.string(), "flag_1": e.bool(),
                                                   "version": e.int32(), "flag_2": e.bool()})
    return args


@command(protocol.CMD_FILES_INFO, "GetFilesInfo")
class GetFilesInfo:
    """int32 end-of-line mode; int32 n; n x (string path; bool; int32 version, 0 the one
    the project shows; bool). Per item: int32 error (0, or 1 for no such file or
    version); int32 the version described; bool checked out by the requesting user;
    bool binary; int32 size; raw(16) MD5 of that version; string users holding
    check-outs (the reason on an error); string the version's user. Bodies are digested
    as stored, whatever the end-of-line mode."""

    decode = staticmethod(_decode_files_info)

    @refusals_as_replies
    def execute(ctx, args):
        return _files_info(ctx, args, extended=False)


@command(protocol.CMD_FILES_INFO_EXTENDED, "GetFilesInfoExtended")
class GetFilesInfoExtended:
    """As 67; each item adds string the ";"-separated projects through which the file is
    checked out (empty when nobody has it) and, with the extension flag,
    string local folder and string computer of the check-out shown."""

    decode = staticmethod(_decode_files_info)

    @refusals_as_replies
    def execute(ctx, args):
        return _files_info(ctx, args, extended=True)


@command(protocol.CMD_FILES_STATUS, "GetFilesStatus")
class GetFilesStatus:
    """int32 n; n x (string path; bool flag). Per item: bool the file exists; bool the
    requesting user has it checked out; bool another user has it checked out; string the
    project of the user's check-out when it is not the path's own project (else empty);
    int32 version the user checked out (0: none); int32 latest version; [extension:
    string local folder; string computer of the user's check-out]."""

    @staticmethod
    def decode(r):
        return {"items": _path_items(r)}

    @refusals_as_replies
    def execute(ctx, args):
        rows = []
        for entry in args["items"]:
            row = {"exists": False, "mine": False, "others": False, "project": "",
                   "my_version": 0, "latest": 0, "folder": "", "computer": ""}
            item = _lookup(ctx, entry["path"])
            if item is not None and not item.is_project:
                mine = item.record.checkout_of(ctx.user)
                row.update(exists=True, mine=mine is not None,
                           others=any(c is not mine for c in item.checkouts),
                           latest=item.latest.number)
                if mine is not None:
                    row.update(my_version=mine.version, folder=mine.folder,
                               computer=mine.computer)
                    if fold(mine.project.rstrip("/")) != fold(item.parent.path.rstrip("/")):
                        row["project"] = mine.project
            rows.append(row)
        layout = (("exists", "bool"), ("mine", "bool"), ("others", "bool"),
                  ("project", "string"), ("my_version", "int32"), ("latest", "int32"))
        if ctx.extension:
            layout += (("folder", "string"), ("computer", "string"))
        return ok(Results().per_item("items", layout, rows))

