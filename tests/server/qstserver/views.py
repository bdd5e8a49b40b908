"""What replies say about items: check-out texts, flattened trees, request dates.

Several listings report the same things about a file (its state code, who holds it, the
folder and computer of a check-out) and lay a project tree out the same way: one record
list whose record 0 is the project asked for, every project record linking to its first
file, its first sub-project, and every record to its next sibling of the same kind (-1
ends a chain). Records come depth first: a project, then its sub-projects (each followed
by its own records), then its files.
"""

from .commands import Refused
from .store import CheckOut, FileItem, Item, ProjectItem, fold
from .wire import Date

NO_LINK = -1


def checkout_for(item: FileItem, user: str) -> CheckOut | None:
    """The user's own check-out of the file, else the first one (what a listing shows)."""
    mine = item.record.checkout_of(user)
    if mine is not None:
        return mine
    return item.checkouts[0] if item.checkouts else None


def folder_of(local_path: str) -> str:
    """The folder of a local path a client sends with a check-out."""
    for separator in ("/", "\\"):
        if separator in local_path:
            head = local_path.rsplit(separator, 1)[0]
            return head or separator
    return local_path


def display_name(item: Item) -> str:
    return "$/" if item.parent is None else item.name


class TreeRecord:
    __slots__ = ("item", "level", "first_file", "first_project", "next")

    def __init__(self, item: Item, level: int):
        self.item = item
        self.level = level
        self.first_file = NO_LINK
        self.first_project = NO_LINK
        self.next = NO_LINK


def flatten(project: ProjectItem, want_project, want_file) -> list[TreeRecord]:
    """The tree below project as linked records. want_project(item, level) and
    want_file(item, level of its project) choose what is listed (level 0 is project)."""
    records: list[TreeRecord] = []

    def chain(indexes: list[int]) -> int:
        for here, after in zip(indexes, indexes[1:]):
            records[here].next = after
        return indexes[0] if indexes else NO_LINK

    def add(item: ProjectItem, level: int) -> int:
        index = len(records)
        record = TreeRecord(item, level)
        records.append(record)
        children = item.live_children()
        subs = [add(child, level + 1) for child in children
                if child.is_project and want_project(child, level + 1)]
        record.first_project = chain(subs)
        files = []
        for child in children:
            if not child.is_project and want_file(child, level):
                files.append(len(records))
                records.append(TreeRecord(child, level + 1))
        record.first_file = chain(files)
        return index

    add(project, 0)
    return records


def has_checked_out_file(project: ProjectItem) -> bool:
    return any(not item.is_project and item.checkouts for item in project.walk())


def request_date(date: Date, what: str):
    """A date sent by the client as a datetime; an impossible one is refused."""
    when = date.to_datetime()
    if when is None:
        raise Refused(f"The {what} {date.to_json()} is not a valid date")
    return when


def bound(date: Date):
    """A bound of a date range: the zero date leaves that end open."""
    if date.days == 0 and date.ms == 0:
        return None
    return date.to_datetime()


def same_user(a: str, b: str) -> bool:
    return fold(a) == fold(b)
