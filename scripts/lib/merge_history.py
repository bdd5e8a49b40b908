#!/usr/bin/env python3
"""Merges real histories again, file by file, beside `diff3 -m -E`.

Two sources of merges. A git repository's merge commits: for every merge commit with two
parents, each file that both parents changed from their merge base (all three texts
differing, none binary), set beside the file the merge commit holds. Or the standard
library of successive Python releases (--python-releases, default /root/.pyenv/versions,
one folder per release holding lib/pythonX.Y/): for every three releases in a row a, b, c,
each module (.py, outside test folders and site-packages) all three hold and all three
differ in is merged with a's as the base, b's as theirs and c's as yours, and set beside
c's, since the later release carries the earlier one's changes.

Each file is merged by `Seamwright -Merge` and by `diff3 -m -E`. A merge is clean (exit 0)
and right (the text set beside it), clean and other (the maintainers edited it, or the merge
is wrong), or asked (conflicts). The report counts each tool's verdicts and lists every
file where the two disagree, so that a clean merge Seamwright writes and diff3 does not can
be read by hand. Then the price of caution: the files Seamwright asks about where diff3's
clean merge is the text set beside it. For those, Seamwright's manual merge writes the
conflicts, and each conflict is sorted by what its three parts show (see KINDS); the report
gives per kind the number of files and conflicts and a few of the files.
"""

import argparse
import collections
import difflib
import os
import re
import subprocess
import sys
import tempfile

PYTHON_RELEASES = "/root/.pyenv/versions"
# Folders of a standard library that hold tests, not the library.
TEST_FOLDERS = {"test", "tests", "idle_test"}


def git(repo, *arguments):
    return subprocess.run(["git", "-C", repo, *arguments], capture_output=True, check=True).stdout


def blob(repo, commit, path):
    run = subprocess.run(["git", "-C", repo, "show", f"{commit}:{path}"], capture_output=True)
    return run.stdout if run.returncode == 0 else None


def merge_commit_triples(repo):
    """(merge, path, base, theirs, yours, committed) for each file both parents changed."""
    for line in git(repo, "log", "--merges", "--format=%H %P").decode().splitlines():
        commits = line.split()
        if len(commits) != 3:
            continue
        merge, first, second = commits
        base = subprocess.run(["git", "-C", repo, "merge-base", first, second],
                              capture_output=True).stdout.decode().strip()
        if not base:
            continue
        changed = [set(git(repo, "diff", "--name-only", base, side).decode().splitlines())
                   for side in (first, second)]
        for path in sorted(changed[0] & changed[1]):
            texts = [blob(repo, commit, path) for commit in (base, first, second, merge)]
            if any(text is None or b"\0" in text for text in texts):
                continue
            if len({texts[0], texts[1], texts[2]}) < 3:
                continue
            yield (merge[:10], path, *texts)


def python_libraries(folder):
    """(release, library folder) of each release under folder, oldest first."""
    found = []
    for name in os.listdir(folder):
        if not re.fullmatch(r"\d+\.\d+\.\d+", name):
            continue
        version = tuple(int(part) for part in name.split("."))
        library = os.path.join(folder, name, "lib", "python%d.%d" % version[:2])
        if os.path.isdir(library):
            found.append((version, name, library))
    return [(name, library) for _, name, library in sorted(found)]


def library_modules(library):
    """The paths of the .py files of a standard library, relative to it."""
    modules = set()
    for top, folders, files in os.walk(library):
        folders[:] = [name for name in folders
                      if name not in TEST_FOLDERS and name != "site-packages"]
        for name in files:
            if name.endswith(".py"):
                modules.add(os.path.relpath(os.path.join(top, name), library))
    return modules


def read(path):
    with open(path, "rb") as opened:
        return opened.read()


def release_triples(folder):
    """(releases, path, base, theirs, yours, committed) for each module three releases in a
    row all hold and all differ in; the latest release's text is the committed one."""
    libraries = python_libraries(folder)
    modules = {name: library_modules(library) for name, library in libraries}
    for first in range(len(libraries) - 2):
        row = libraries[first:first + 3]
        if len({name.split(".")[0] for name, _ in row}) != 1:
            continue  # a new major version is not a successor's history
        releases = " ".join(name for name, _ in row)
        common = modules[row[0][0]] & modules[row[1][0]] & modules[row[2][0]]
        for path in sorted(common):
            texts = [read(os.path.join(library, path)) for _, library in row]
            if any(b"\0" in text for text in texts) or len(set(texts)) < 3:
                continue
            yield (releases, path, *texts, texts[2])


def verdict(exit_code, written, committed):
    if exit_code != 0:
        return "asked"
    return "right" if written == committed else "other"


SERVER = b"<<<<<< Server version"
ORIGINAL = b"|||||| Original version"
SEPARATOR = b"======"
LOCAL = b">>>>>> Local version"


def conflicts(merged):
    """The conflicts of a manual merge's result: (theirs, base, yours, before, after), the
    three parts as lists of lines and the result's lines just before and after the conflict
    (None at either end of the file)."""
    lines = [line.rstrip(b"\r") for line in merged.split(b"\n")]
    found = []
    at = 0
    while at < len(lines):
        if lines[at] != SERVER:
            at += 1
            continue
        start = at
        parts = [[], [], []]
        part = 0
        at += 1
        while at < len(lines) and lines[at] != LOCAL:
            if lines[at] == ORIGINAL and part == 0:
                part = 1
            elif lines[at] == SEPARATOR and part in (0, 1):
                part = 2
            else:
                parts[part].append(lines[at])
            at += 1
        before = lines[start - 1] if start > 0 else None
        after = lines[at + 1] if at + 1 < len(lines) else None
        found.append((parts[0], parts[1], parts[2], before, after))
        at += 1
    return found


def changes(base, side):
    """The changed ranges of base lines (start, end; equal for an insertion) and the lines
    that replace each."""
    matcher = difflib.SequenceMatcher(None, base, side, autojunk=False)
    return [(i1, i2, side[j1:j2]) for tag, i1, i2, j1, j2 in matcher.get_opcodes()
            if tag != "equal"]


def slid(base, change):
    """The places a change could as well take over lines that repeat: an insertion whose
    last line is the line before it (or whose first is the line after it) moves up (down)
    a line, and so does a deletion whose last line is the line before it (whose first is
    the line after it); as far as that holds."""
    start, end, lines = change
    if start != end and lines:
        return []
    places = []
    for step in (-1, 1):
        at, text = start, list(lines)
        while True:
            if start == end:
                if step < 0 and at > 0 and text[-1] == base[at - 1]:
                    text = [base[at - 1]] + text[:-1]
                elif step > 0 and at < len(base) and text[0] == base[at]:
                    text = text[1:] + [base[at]]
                else:
                    break
                at += step
                places.append((at, at, text))
            else:
                length = end - start
                if step < 0 and at > 0 and base[at - 1] == base[at + length - 1]:
                    at -= 1
                elif step > 0 and at + length < len(base) and base[at] == base[at + length]:
                    at += 1
                else:
                    break
                places.append((at, at + length, []))
    return places


def relation(theirs, yours):
    """Whether two sides' changes share base lines (or an insertion point), only touch, or
    lie apart by at least one unchanged line."""
    def overlap(a, b):
        (a1, a2, _), (b1, b2, _) = a, b
        if a1 == a2 and b1 == b2:
            return a1 == b1
        if a1 == a2:
            return b1 < a1 < b2
        if b1 == b2:
            return a1 < b1 < a2
        return max(a1, b1) < min(a2, b2)

    if any(overlap(a, b) for a in theirs for b in yours):
        return "overlap"
    if any(a[1] == b[0] or b[1] == a[0] for a in theirs for b in yours):
        return "adjacent"
    return "apart"


def contains(outer, inner):
    """Whether the changes inner are made by outer too: every base line inner drops outer
    drops, and every line inner adds outer adds."""
    def dropped_and_added(side):
        dropped = {line for start, end, _ in side for line in range(start, end)}
        return dropped, collections.Counter(line for _, _, lines in side for line in lines)

    outer_dropped, outer_added = dropped_and_added(outer)
    inner_dropped, inner_added = dropped_and_added(inner)
    return bool(inner) and inner_dropped <= outer_dropped and not inner_added - outer_added


KINDS = [
    ("contained", "one side made the other's change and more"),
    ("inserted", "both sides inserted different text at one place"),
    ("repeated", "repeated lines (blank, brace, quote) make the place of a change unclear"),
    ("adjacent", "one side's change touches the other's (adjacent lines)"),
    ("same lines", "both sides changed some of the same base lines"),
    ("other", "other (apart in the conflict, no line to slide over)"),
]


def kind_of(theirs, base, yours, before, after):
    """The kind of one conflict, from its three parts and the lines around it, with the
    changes of each side as difflib finds them, tried in the order of KINDS."""
    around = [before] if before is not None else []
    end = [after] if after is not None else []
    base_lines = around + base + end
    ours = changes(base_lines, around + theirs + end)
    other = changes(base_lines, around + yours + end)
    if contains(ours, other) or contains(other, ours):
        return "contained"
    if not base:
        return "inserted"
    found = relation(ours, other)
    if found == "apart":
        movable = any(slid(base_lines, change) for change in ours + other)
        return "repeated" if movable else "other"
    for side, rest in ((ours, other), (other, ours)):
        for index, change in enumerate(side):
            for place in slid(base_lines, change):
                moved = side[:index] + [place] + side[index + 1:]
                if relation(moved, rest) == "apart":
                    return "repeated"
    return "same lines" if found == "overlap" else "adjacent"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seamwright", required=True)
    parser.add_argument("--python-releases", nargs="?", const=PYTHON_RELEASES, metavar="DIR",
                        help="merge successive Python releases' standard libraries "
                        "(default folder %s)" % PYTHON_RELEASES)
    parser.add_argument("--limit", type=int, help="stop after this many files")
    parser.add_argument("repo", nargs="?",
                        help="the git repository (default: the one holding this script)")
    options = parser.parse_args()
    if options.python_releases and options.repo:
        parser.error("a repository and --python-releases are two sources: give one")
    seamwright = os.path.abspath(options.seamwright)
    if options.python_releases:
        source = release_triples(options.python_releases)
        what = "modules three Python releases in a row all differ in"
    else:
        repo = options.repo or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                            "..")
        source = merge_commit_triples(repo)
        what = "files both sides of a merge commit changed"
    # Without a display, -Merge never opens a window: a merge with conflicts exits 1.
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    counts = {tool: {"right": 0, "other": 0, "asked": 0} for tool in ("Seamwright", "diff3")}
    disagreements = []
    caution = []  # (where, path, kinds of its conflicts)
    total = 0
    for where, path, base, theirs, yours, committed in source:
        if options.limit is not None and total >= options.limit:
            break
        total += 1
        with tempfile.TemporaryDirectory() as folder:
            names = {}
            for name, text in (("base", base), ("theirs", theirs), ("yours", yours)):
                names[name] = os.path.join(folder, name)
                with open(names[name], "wb") as out:
                    out.write(text)
            result = os.path.join(folder, "result")
            ours = subprocess.run([seamwright, "-Merge", names["base"], names["theirs"],
                                   names["yours"], result], capture_output=True,
                                  env=environment, cwd=folder)
            written = None
            if os.path.exists(result):
                with open(result, "rb") as merged:
                    written = merged.read()
            peer = subprocess.run(["diff3", "-m", "-E", names["theirs"], names["base"],
                                   names["yours"]], capture_output=True)
            mine = verdict(ours.returncode, written, committed)
            theirs_verdict = verdict(peer.returncode, peer.stdout, committed)
            if mine == "asked" and theirs_verdict == "right":
                manual = os.path.join(folder, "manual")
                subprocess.run([seamwright, "-Merge", "-ManualMerge", names["base"],
                                names["theirs"], names["yours"], manual], capture_output=True,
                               env=environment, cwd=folder)
                marked = read(manual) if os.path.exists(manual) else b""
                caution.append((where, path, [kind_of(*conflict)
                                              for conflict in conflicts(marked)]))
        counts["Seamwright"][mine] += 1
        counts["diff3"][theirs_verdict] += 1
        same_bytes = mine != "asked" and theirs_verdict != "asked" and written == peer.stdout
        if (mine, theirs_verdict) != ("asked", "asked") and not same_bytes:
            disagreements.append(f"{where} {path}: Seamwright {mine}, diff3 {theirs_verdict}")
    print(f"{total} {what}")
    for tool, count in counts.items():
        print(f"{tool:>10}: clean and as committed {count['right']}, clean and other "
              f"{count['other']}, conflicts {count['asked']}")
    for line in disagreements:
        print("  " + line)
    print(f"price of caution: {len(caution)} files Seamwright asks about where diff3's clean "
          "merge is as committed,\nby the kind of their conflicts (a file counts under each "
          "kind its conflicts show):")
    for kind, description in KINDS:
        files = [(where, path, kinds.count(kind)) for where, path, kinds in caution
                 if kind in kinds]
        examples = ", ".join(f"{where} {path}" for where, path, _ in files[:3])
        print(f"  {description}: {len(files)} files, {sum(n for _, _, n in files)} conflicts"
              + (f"; e.g. {examples}" if examples else ""))
    unmarked = [f"{where} {path}" for where, path, kinds in caution if not kinds]
    if unmarked:
        print(f"  no conflict marked by the manual merge: {len(unmarked)} files; e.g. "
              + ", ".join(unmarked[:3]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
