"""Item management and history requests: they change the project tree without moving
file bodies, or read an item's history.

Requests that name a list of items answer per item (status and message, in request
order, no count); one item's refusal does not stop the others, and the fault refuse-item
refuses a chosen path. The others succeed or fail as a whole.

Meanings this server gives to fields the clients only pass on:
- share project (9, 99): flag 1 branches the new links at once, flag 2 takes the
  sub-projects along; by version, each file is pinned at its version of the source
  project's version; by date, at its version of that date;
- the int of unpin (17) and branch (18): the file's new state code;
- deploy (48): the flag is recorded; the server only counts deployments;
- recover (7): per item the recovery date, a status and a message;
- file history (34): the leading flag tells that the file is pinned at some version; per
  entry flag 1 marks the entry of the version it is pinned at, flag 2 an entry without a
  version of its own (a label), which never carries the pinned mark;
- project history (35): flag marks a project entry; a label entry carries the label's
  text (empty on every other entry, which is what shows the label mark) and its comment
  as the last text.
History lists come newest first; a zero date leaves that end of the range open, an empty
user filter takes every user.
"""

import dataclasses
import datetime

from . import protocol
from .commands import Refused, command, file_at, ok, project_at, refusals_as_replies
from .replies import Results
from .store import AsOf, StoreError, WebProject, fold
from .views import bound, request_date

STATUS_OK = protocol.STATUS_OK
STATUS_FAILED = protocol.STATUS_FAILED
COMPLETED = "Completed"


def _paths(r, name="paths"):
    return r.list(name, 4, lambda e: e.string())


def _each(ctx, paths, action) -> list[tuple]:
    """Runs action(path) for every path, turning a refusal into that item's status and
    message; returns (status, message, result) per path."""
    outcomes = []
    for path in paths:
        refusal = ctx.refused_item(path)
        if refusal is not None:
            outcomes.append((*refusal, None))
            continue
        try:
            outcomes.append((STATUS_OK, COMPLETED, action(path)))
        except (Refused, StoreError) as error:
            outcomes.append((STATUS_FAILED, str(error), None))
    return outcomes


STATUS_MESSAGE = (("status", "int32"), ("message", "string"))


def _status_list(outcomes) -> Results:
    return Results().per_item("items", STATUS_MESSAGE,
                              [{"status": s, "message": m} for s, m, _ in outcomes])


@command(protocol.CMD_CREATE_PROJECT, "CreateProject")
class CreateProject:
    """string comment; int32 n; n x string project path. Per item: int32 status; string
    message. The parent project must exist."""

    @staticmethod
    def decode(r):
        return {"comment": r.string("comment"), "paths": _paths(r)}

    @refusals_as_replies
    def execute(ctx, args):
        database = ctx.database()
        return ok(_status_list(_each(ctx, args["paths"], lambda path: database.create_project(
            path, ctx.user, args["comment"]))))


@command(protocol.CMD_DELETE, "Delete")
class Delete:
    """bool destroy permanently; int32 n; n x string path. Per item: int32 status; string
    message. Deleted items stay recoverable unless destroyed; an item with a checked-out
    file in it is refused."""

    @staticmethod
    def decode(r):
        return {"destroy": r.bool("destroy"), "paths": _paths(r)}

    @refusals_as_replies
    def execute(ctx, args):
        database = ctx.database()
        return ok(_status_list(_each(ctx, args["paths"], lambda path: database.delete(
            path, ctx.user, args["destroy"]))))


@command(protocol.CMD_RENAME, "Rename")
class Rename:
    """string item path; string new name. No results."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), "name": r.string("name")}

    @refusals_as_replies
    def execute(ctx, args):
        ctx.database().rename(args["path"], args["name"], ctx.user)
        return ok()


@command(protocol.CMD_MOVE, "Move")
class Move:
    """string item path; string new parent project. No results. Files and projects
    move."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), "parent": r.string("parent")}

    @refusals_as_replies
    def execute(ctx, args):
        ctx.database().move(args["path"], args["parent"], ctx.user)
        return ok()


@command(protocol.CMD_RECOVER, "Recover")
class Recover:
    """int32 n; n x string path of a deleted item. Per item: date recovered (zero when
    refused); int32 status; string message."""

    @staticmethod
    def decode(r):
        return {"paths": _paths(r)}

    @refusals_as_replies
    def execute(ctx, args):
        database = ctx.database()

        def recover(path):
            database.recover(path, ctx.user)
            return database.now()
        outcomes = _each(ctx, args["paths"], recover)
        layout = (("date", "date"), ("status", "int32"), ("message", "string"))
        return ok(Results().per_item("items", layout, [
            {"date": when, "status": s, "message": m} for s, m, when in outcomes]))


@command(protocol.CMD_PURGE, "Purge")
class Purge:
    """int32 n; n x string path of a deleted item. Per item: int32 status; string
    message. The item is gone for good."""

    @staticmethod
    def decode(r):
        return {"paths": _paths(r)}

    @refusals_as_replies
    def execute(ctx, args):
        database = ctx.database()
        return ok(_status_list(_each(ctx, args["paths"],
                                     lambda path: database.purge(path, ctx.user))))


@command(protocol.CMD_SHARE, "Share")
class Share:
    """string source file; string target project; bool branch after share; string
    comment. No results."""

    @staticmethod
    def decode(r):
        return {"source": r.string("source"), "target": r.string("target"),
                "branch": r.bool("branch"), "comment": r.string("comment")}

    @refusals_as_replies
    def execute(ctx, args):
        ctx.database().share(args["source"], args["target"], ctx.user, args["comment"],
                             args["branch"])
        return ok()


def _share_project(ctx, args, as_of=None):
    project = ctx.database().share_project(args["source"], args["target"], ctx.user,
                                           args["comment"], args["branch"],
                                           args["recursive"], as_of)
    ctx.note("shared_as", project.path)
    return ok()


@command(protocol.CMD_SHARE_PROJECT, "ShareProject")
class ShareProject:
    """string source project; string target (an existing project to share into, or the
    path of the new project); bool branch; bool recursive; string comment. No results."""

    @staticmethod
    def decode(r):
        return {"source": r.string("source"), "target": r.string("target"),
                "branch": r.bool("branch"), "recursive": r.bool("recursive"),
                "comment": r.string("comment")}

    @refusals_as_replies
    def execute(ctx, args):
        return _share_project(ctx, args)


@command(protocol.CMD_SHARE_PROJECT_BY_VERSION, "ShareProjectByVersion")
class ShareProjectByVersion:
    """string source project; string target; bool by version; int32 version of the
    source project; date; bool branch; bool recursive; string comment. As 9, with the
    source as it was at that version (by version) or at that date."""

    @staticmethod
    def decode(r):
        return {"source": r.string("source"), "target": r.string("target"),
                "by_version": r.bool("by_version"), "version": r.int32("version"),
                "date": r.date("date"), "branch": r.bool("branch"),
                "recursive": r.bool("recursive"), "comment": r.string("comment")}

    @refusals_as_replies
    def execute(ctx, args):
        source = project_at(ctx, args["source"])
        if args["by_version"]:
            as_of = AsOf.item_version(source, args["version"])
        else:
            as_of = AsOf(date=request_date(args["date"], "date"))
        return _share_project(ctx, args, as_of)


@command(protocol.CMD_PIN, "Pin")
class Pin:
    """string file path; int32 version. date of the pinned version."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), "version": r.int32("version")}

    @refusals_as_replies
    def execute(ctx, args):
        version = ctx.database().pin(args["path"], args["version"], ctx.user)
        return ok(Results().put("date", "date", version.date))


@command(protocol.CMD_UNPIN, "Unpin")
class Unpin:
    """string file path. date of the latest version; int32 the file's new state code."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path")}

    @refusals_as_replies
    def execute(ctx, args):
        item = ctx.database().unpin(args["path"], ctx.user)
        return ok(Results().put("date", "date", item.latest.date)
                  .put("state", "int32", item.state))


@command(protocol.CMD_BRANCH, "Branch")
class Branch:
    """string file path; string comment. raw(8) the branch date as a little-endian
    double day count; int32 the file's new state code. The file must be shared."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), "comment": r.string("comment")}

    @refusals_as_replies
    def execute(ctx, args):
        item = ctx.database().branch(args["path"], ctx.user, args["comment"])
        return ok(Results().put("date", "double_date", item.latest.date)
                  .put("state", "int32", item.state))


@command(protocol.CMD_LABEL, "Label")
class LabelItem:
    """string item path; string label; string comment. date of the label."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), "label": r.string("label"),
                "comment": r.string("comment")}

    @refusals_as_replies
    def execute(ctx, args):
        label = ctx.database().label(args["path"], args["label"], args["comment"], ctx.user)
        return ok(Results().put("date", "date", label.date))


@command(protocol.CMD_DEPLOY_WEB_PROJECT, "DeployWebProject")
class DeployWebProject:
    """string web project path; bool flag. No results; the deployment is counted."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), "flag": r.bool("flag")}

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        web: WebProject | None = ctx.database().web_projects.get(fold(project.path))
        if web is None:
            raise Refused(f"{project.path} is not a web project")
        web.deployments += 1
        ctx.note("deployments", web.deployments)
        ctx.note("folder", web.folder)
        return ok()


# Histories.

@dataclasses.dataclass
class _Entry:
    stamp: tuple
    row: dict
    user: str
    date: datetime.datetime


def _in_range(entry: _Entry, args) -> bool:
    if args["user"] and fold(entry.user) != fold(args["user"]):
        return False
    start, end = bound(args["from"]), bound(args["to"])
    return (start is None or entry.date >= start) and (end is None or entry.date <= end)


def _history_filters(r) -> dict:
    return {"user": r.string("user"), "from": r.date("from"), "to": r.date("to")}


FILE_HISTORY = (("version", "int32"), ("user", "string"), ("date", "date"),
                ("action", "string"), ("label", "string"), ("comment", "string"),
                ("label_comment", "string"), ("pinned_mark", "bool"), ("no_version", "bool"))


@command(protocol.CMD_FILE_HISTORY, "GetFileHistory")
class GetFileHistory:
    """string file path; string user filter; date from; date to. bool the file is pinned;
    counted: (int32 version; string user; date; string action; string label; string
    comment; string label comment; bool pinned mark; bool no version of its own)."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), **_history_filters(r)}

    @refusals_as_replies
    def execute(ctx, args):
        item = file_at(ctx, args["path"])
        entries = []
        pinned = item.pinned
        for v in item.versions:
            entries.append(_Entry(v.stamp, {
                "version": v.number, "user": v.user, "date": v.date, "action": v.action,
                "label": "", "comment": v.comment, "label_comment": "",
                "pinned_mark": pinned is not None and v.number == pinned,
                "no_version": False}, v.user, v.date))
        for label in item.labels:
            entries.append(_Entry(label.stamp, {
                "version": label.version, "user": label.user, "date": label.date,
                "action": "Labeled", "label": label.text, "comment": "",
                "label_comment": label.comment, "pinned_mark": False,
                "no_version": True}, label.user, label.date))
        entries.sort(key=lambda e: e.stamp, reverse=True)
        chosen = [e for e in entries if _in_range(e, args)]
        return ok(Results().put("pinned", "bool", pinned is not None)
                  .counted("entries", FILE_HISTORY, [e.row for e in chosen]))


PROJECT_HISTORY = (("item", "string"), ("is_project", "bool"), ("version", "int32"),
                   ("user", "string"), ("date", "date"), ("action", "string"),
                   ("label", "string"), ("comment", "string"), ("label_comment", "string"))


def _item_entries(item) -> list[_Entry]:
    entries = [_Entry(v.stamp, {
        "item": item.path, "is_project": item.is_project, "version": v.number,
        "user": v.user, "date": v.date, "action": v.action, "label": "",
        "comment": v.comment, "label_comment": ""}, v.user, v.date) for v in item.versions]
    entries += [_Entry(label.stamp, {
        "item": item.path, "is_project": item.is_project, "version": label.version,
        "user": label.user, "date": label.date, "action": f"Labeled {label.text}",
        "label": label.text, "comment": "", "label_comment": label.comment},
        label.user, label.date) for label in item.labels]
    return entries


@command(protocol.CMD_PROJECT_HISTORY, "GetProjectHistory")
class GetProjectHistory:
    """string project path; bool include file history; bool recursive; string user
    filter; date from; date to. Counted: (string item path; bool is project; int32
    version; string user; date; string action; string label (empty unless a label entry);
    string comment; string label comment)."""

    @staticmethod
    def decode(r):
        return {"path": r.string("path"), "include_files": r.bool("include_files"),
                "recursive": r.bool("recursive"), **_history_filters(r)}

    @refusals_as_replies
    def execute(ctx, args):
        project = project_at(ctx, args["path"])
        items = [project]
        for item in project.walk() if args["recursive"] else project.live_children():
            if item.is_project and args["recursive"]:
                items.append(item)
            elif not item.is_project and args["include_files"]:
                items.append(item)
        entries = [entry for item in items for entry in _item_entries(item)]
        entries.sort(key=lambda e: e.stamp, reverse=True)
        return ok(Results().counted("entries", PROJECT_HISTORY,
                                    [e.row for e in entries if _in_range(e, args)]))

