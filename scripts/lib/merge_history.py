#!/usr/bin/env python3
"""Merges a git repository's merge commits again, file by file, beside `diff3 -m -E`.

For every merge commit with two parents, each file that both parents changed from their
merge base (all three texts differing, none binary) is merged by `Seamwright -Merge` and by
`diff3 -m -E`, and each result is set beside the file the merge commit holds. A merge is
clean (exit 0) and right (the committed bytes), clean and other (the maintainers edited it,
or the merge is wrong), or asked (conflicts). The report counts each tool's verdicts and
lists every file where the two disagree, so that a clean merge Seamwright writes and
diff3 does not can be read by hand.
"""

import argparse
import os
import subprocess
import sys
import tempfile


def git(repo, *arguments):
    return subprocess.run(["git", "-C", repo, *arguments], capture_output=True, check=True).stdout


def blob(repo, commit, path):
    run = subprocess.run(["git", "-C", repo, "show", f"{commit}:{path}"], capture_output=True)
    return run.stdout if run.returncode == 0 else None


def triples(repo):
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
            yield (merge, path, *texts)


def verdict(exit_code, written, committed):
    if exit_code != 0:
        return "asked"
    return "right" if written == committed else "other"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seamwright", required=True)
    parser.add_argument("repo", nargs="?", default=".")
    options = parser.parse_args()
    seamwright = os.path.abspath(options.seamwright)
    # Without a display, -Merge never opens a window: a merge with conflicts exits 1.
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    counts = {tool: {"right": 0, "other": 0, "asked": 0} for tool in ("Seamwright", "diff3")}
    disagreements = []
    total = 0
    for merge, path, base, theirs, yours, committed in triples(options.repo):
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
        counts["Seamwright"][mine] += 1
        counts["diff3"][theirs_verdict] += 1
        same_bytes = mine != "asked" and theirs_verdict != "asked" and written == peer.stdout
        if (mine, theirs_verdict) != ("asked", "asked") and not same_bytes:
            disagreements.append(f"{merge[:10]} {path}: Seamwright {mine}, diff3 {theirs_verdict}")
    print(f"{total} files both sides of a merge commit changed")
    for tool, count in counts.items():
        print(f"{tool:>10}: clean and as committed {count['right']}, clean and other "
              f"{count['other']}, conflicts {count['asked']}")
    for line in disagreements:
        print("  " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
