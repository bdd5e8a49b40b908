#!/usr/bin/env python3
"""Checks that clang compiles every source of the fuzz targets, as scripts/fuzz builds them.

The normal build uses gcc; this reads its compile commands, runs each listed source
through clang++ with the same options and -fsyntax-only, in parallel, and fails with the
errors of every source clang refuses.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def clang_command(entry, clang):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # Drop a compiler launcher and the compiler itself: the first word ending in a compiler name.
    while words and not os.path.basename(words[0]).endswith(("c++", "g++", "gcc", "cc", "clang++")):
        words = words[1:]
    kept = []
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-c", "-MD", "-MMD"):
            continue
        kept.append(word)
    return [clang, "-fsyntax-only", "-Wno-unknown-warning-option"] + kept


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang", required=True)
    parser.add_argument("--commands", required=True)
    parser.add_argument("--sources", required=True)
    args = parser.parse_args()

    with open(args.commands, encoding="utf-8") as handle:
        entries = {os.path.realpath(entry["file"]): entry for entry in json.load(handle)}
    with open(args.sources, encoding="utf-8") as handle:
        sources = [line.strip() for line in handle if line.strip()]
    missing = [source for source in sources if os.path.realpath(source) not in entries]
    if missing:
        print("no compile command for:\n  " + "\n  ".join(missing), file=sys.stderr)
        return 1

    def check(source):
        entry = entries[os.path.realpath(source)]
        result = subprocess.run(clang_command(entry, args.clang), cwd=entry["directory"],
                                capture_output=True, text=True)
        return source, result.returncode, result.stderr

    failed = 0
    workers = max(1, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for source, status, errors in pool.map(check, sources):
            if status != 0:
                failed += 1
                print(f"clang cannot compile {source}:\n{errors}", file=sys.stderr)
    print(f"{len(sources) - failed} of {len(sources)} sources of the fuzz targets compile with clang")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
