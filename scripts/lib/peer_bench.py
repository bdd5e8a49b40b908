#!/usr/bin/env python3
"""Whole-process timings and peak memory of our programs beside their yardsticks.

Runs each pair of commands interleaved, each through qst_peak_run, (ours, theirs, ours, ...) so that a change of the
machine's load touches both alike, and reports the median wall time of each, the ratio of
the medians (ours over theirs) and the peak resident memory of each (the largest seen).
Outputs are checked: the comparison must count the changed lines diff counts, the merge
must write the bytes diff3 -m writes, the archive must hold the source (Python's zipfile
reads and tests it), the received file must be the archive's source.

Merges that are hard for a line merge run beside `diff3 -m -E`, Seamwright's manual merge
without a display: sides that change alternate lines (one conflict as long as the file),
with distinct lines and with a few short lines repeated; a tenth of a million lines changed
at scattered places (also at a fifth of the size, setting the growth of Seamwright's time
beside diff3's: at most 1.15 times diff3's); and one conflict in a million lines, distinct
or short and repeated. Their goals: at most one and a half times diff3's time and three
times its peak memory. `Seamwright -Merge` runs beside `diff3 -m` on changes far apart,
which both must merge cleanly to the same bytes (times shown, no goal): 500 lines rewritten
near the start of 10,000 and one changed near the end; ten source lines changed at each end
of 200,000; thirty places where the sides edit short repeated lines a dozen distinct lines
apart, then 200 pairs of one-line changes far apart.

The comparison window is timed from its start to its first paint (on the display in
DISPLAY) beside `diff -d`, and its peak memory is set beside the windowless comparison's
of the same pair. Its goals: the first paint of a 1,000,000-line pair within diff's time,
with at most one and a half times the windowless comparison's memory, and a 60,000-line
pair open within a second. A missed goal is reported, not counted as a failure.

The explorer's runs (projects of 1,000 to 100,000 small files on the test server)
set spans inside the explorer beside the console client as a whole process: clicking the
project in the tree until its file list is filled beside `QSTVCmd Dir`, and Get Latest
(recursive) from OK in its dialog to its visible end (every report shown in the Output
pane, the refreshed list and the pane drawn as they stand, and a frame more with nothing left
to draw) beside `QSTVCmd GetProject -r`, each into an empty folder and with settings
and caches of its own. The explorer's peak memory is the whole process's; its resident
size just before the get and after it are the probe's, and so is the get's tail: from the
last file put in place (the latest change time of a file in the folder) to the visible end.
The goals: the explorer's peak at most its size before the get plus one and a half times
the console's growth (its peak less that of a get of one file), its size after the get
within 10 MiB of before, a tail of at most 0.2 s, and at most 1.3 times the console's CPU
time (the explorer's every thread from OK to the visible end beside the console's whole
process), each the median of the runs, which are shown beside it.

With strace installed, one traced run of each client counts the calls of the stat family
per file, into an empty folder and into one that holds every file already: the console's
whole process, the explorer's get between the probe's markers. The goals: at most 4 per
file into an empty folder and 6 into a full one.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

PEAK_RUN = "qst_peak_run"
REPEATED = ["}", "", "{", "    }", "        return 0;", "    } else {", "        break;"]


def code_line(rng):
    """A source-like line: a third of them repeat (braces, blank lines), the rest rarely."""
    roll = rng.randrange(100)
    if roll < 33:
        return REPEATED[roll % len(REPEATED)]
    return "    result_%d = compute(item_%d, %d);" % (
        rng.randrange(5000), rng.randrange(1000000), rng.randrange(1000000))


def edited(base, edits, rng, keep_clear=None, margin=0):
    """A copy of base with edits at distinct lines: a third replace a line, a third delete
    one to three lines, a third insert one to three lines before it. Lines within margin of
    a line in keep_clear are not edited, so two versions merge without a conflict."""
    kinds = [0] * len(base)
    placed = set()
    while len(placed) < edits:
        at = rng.randrange(len(base))
        if kinds[at] or (keep_clear and any(at + d in keep_clear
                                             for d in range(-margin, margin + 1))):
            continue
        kinds[at] = rng.randrange(1, 4)
        placed.add(at)
    out = []
    i = 0
    while i < len(base):
        kind = kinds[i]
        if kind == 0:
            out.append(base[i])
        elif kind == 1:
            out.append(code_line(rng))
        elif kind == 2:
            i += rng.randrange(1, 4) - 1
        else:
            out.extend(code_line(rng) for _ in range(rng.randrange(1, 4)))
            out.append(base[i])
        i += 1
    return out, placed


def write_lines(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        for line in lines:
            out.write(line + "\n")


# CPU seconds (user and system, threads included) of the last command run_once ran.
LAST_CPU_SECONDS = 0.0


def run_once(command, stdout_path=None, env=None):
    """Runs a command through qst_peak_run; (wall seconds, peak KiB, exit code, stdout).
    Its CPU time is left in LAST_CPU_SECONDS."""
    global LAST_CPU_SECONDS
    result = subprocess.run([PEAK_RUN, stdout_path or "-"] + command, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, check=True, env=env)
    lines = result.stdout.rsplit(b"\n", 2)
    seconds, peak, code, cpu = lines[-2].split()
    LAST_CPU_SECONDS = float(cpu)
    return float(seconds), int(peak), int(code), lines[0] if len(lines) > 2 else b""


def runs_for(args, lines):
    """More runs for small files: a run of a few milliseconds is easily disturbed by other
    work on the machine, and such runs cost little."""
    return args.runs * max(1, min(5, 100000 // lines))


def windowless_environment():
    """The benchmark's environment without a display: a program that would show a message
    box prints the message and ends instead of waiting for someone to press OK."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def measure_pair(ours, theirs, runs, ours_out=None, theirs_out=None, env=None):
    """Interleaved runs after one warm-up of each; medians and peaks."""
    run_once(ours, ours_out, env=env)
    run_once(theirs, theirs_out, env=env)
    times = {"ours": [], "theirs": []}
    peaks = {"ours": 0, "theirs": 0}
    results = {}
    for _ in range(runs):
        for name, command, out in (("ours", ours, ours_out), ("theirs", theirs, theirs_out)):
            elapsed, peak, code, captured = run_once(command, out, env=env)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
            results[name] = (code, captured)
    return {
        "ours_ms": statistics.median(times["ours"]) * 1000,
        "theirs_ms": statistics.median(times["theirs"]) * 1000,
        "ours_kib": peaks["ours"],
        "theirs_kib": peaks["theirs"],
        "results": results,
    }


def report(label, peer, row, check):
    ratio = row["ours_ms"] / row["theirs_ms"]
    memory = row["ours_kib"] / row["theirs_kib"]
    print("%-32s ours %9.1f ms  %-8s %9.1f ms  time ratio %5.2f   peak %8.1f / %8.1f MiB"
          "  memory ratio %5.2f   %s" % (label, row["ours_ms"], peer, row["theirs_ms"], ratio,
                                        row["ours_kib"] / 1024, row["theirs_kib"] / 1024,
                                        memory, check), flush=True)
    # A goal verdict after "ok" is reported, not failed on: the row ran and agreed.
    return check.split(",")[0] == "ok"


def count_diff_lines(output):
    return sum(1 for line in output.splitlines() if line[:1] in (b"<", b">"))


def two_way_pair(folder, lines):
    """The two files of a two-way comparison of this size (made once)."""
    first = os.path.join(folder, "first-%d.txt" % lines)
    second = os.path.join(folder, "second-%d.txt" % lines)
    if not os.path.exists(second):
        rng = random.Random(lines)
        base = [code_line(rng) for _ in range(lines)]
        changed, _ = edited(base, max(lines // 100, 1), rng)
        write_lines(first, base)
        write_lines(second, changed)
    return first, second


def two_way(args, folder, lines):
    first, second = two_way_pair(folder, lines)
    row = measure_pair([args.compare_probe, first, second], ["diff", "-d", first, second],
                       runs_for(args, lines))
    ours_code, ours_out = row["results"]["ours"]
    diff_code, diff_out = row["results"]["theirs"]
    same = ours_code == 0 and diff_code == 1 and int(ours_out) == count_diff_lines(diff_out)
    return report("compare %d lines" % lines, "diff -d", row,
                  "ok" if same else "CHANGED LINES DIFFER")


PAINT_TIME_GOAL = 1.0      # first paint over diff -d's time
PAINT_MEMORY_GOAL = 1.5    # peak memory over the windowless comparison's
OPEN_SECONDS_GOAL = 1.0    # a pair of up to OPEN_GOAL_LINES lines opens within this
OPEN_GOAL_LINES = 60000


def first_paint(args, folder, lines):
    """The comparison window from its start to its first paint, beside diff -d; its peak
    memory beside the windowless comparison's of the same pair."""
    first, second = two_way_pair(folder, lines)
    runs = runs_for(args, lines)
    row = measure_pair([args.first_paint_probe, "-Diff", first, second],
                       ["diff", "-d", first, second], runs)
    windowless = 0
    for _ in range(max(3, runs // 3)):
        windowless = max(windowless, run_once([args.compare_probe, first, second])[1])
    painted = row["results"]["ours"][0] == 0 and row["results"]["theirs"][0] == 1
    time_ratio = row["ours_ms"] / row["theirs_ms"]
    memory_ratio = row["ours_kib"] / windowless
    goals = []
    if lines >= 1000000:
        goals.append(time_ratio <= PAINT_TIME_GOAL and memory_ratio <= PAINT_MEMORY_GOAL)
    if lines <= OPEN_GOAL_LINES:
        goals.append(row["ours_ms"] <= OPEN_SECONDS_GOAL * 1000)
    print("%-32s ours %9.1f ms  %-8s %9.1f ms  time ratio %5.2f   peak %8.1f MiB, "
          "windowless %8.1f MiB  memory ratio %5.2f   %s%s" % (
              "first paint %d lines" % lines, row["ours_ms"], "diff -d", row["theirs_ms"],
              time_ratio, row["ours_kib"] / 1024, windowless / 1024, memory_ratio,
              "ok" if painted else "NOT PAINTED",
              "" if not goals else (", goal met" if all(goals) else ", GOAL MISSED")),
          flush=True)
    return painted


def three_way(args, folder, lines):
    rng = random.Random(lines + 1)
    base = [code_line(rng) for _ in range(lines)]
    theirs, touched = edited(base, max(lines // 50, 1), rng)
    yours, _ = edited(base, max(lines // 50, 1), rng, touched, 6)
    paths = {}
    for name, content in (("base", base), ("theirs", theirs), ("yours", yours)):
        paths[name] = os.path.join(folder, "%s-%d.txt" % (name, lines))
        write_lines(paths[name], content)
    result = os.path.join(folder, "merged-%d.txt" % lines)
    expected = os.path.join(folder, "diff3-%d.txt" % lines)
    row = measure_pair(
        [args.seamwright, "-Merge", paths["base"], paths["theirs"], paths["yours"], result],
        ["diff3", "-m", paths["theirs"], paths["base"], paths["yours"]], runs_for(args, lines),
        theirs_out=expected)
    clean = row["results"]["theirs"][0] == 0 and row["results"]["ours"][0] == 0
    with open(result, "rb") as ours_file, open(expected, "rb") as theirs_file:
        same = ours_file.read() == theirs_file.read()
    check = "ok" if clean and same else ("NOT CLEAN" if not clean else "OUTPUT DIFFERS")
    return report("merge %d lines" % lines, "diff3 -m", row, check)


HARD_TIME_GOAL = 1.5    # a hard merge's time over diff3 -m -E's
HARD_MEMORY_GOAL = 3.0  # its peak memory over diff3 -m -E's
SHORT_LINES = ["}", "", "{", "x", "y", "    }", "end"]


def alternating_sides(lines, repeated):
    """A base whose every even line theirs changes and every odd line yours changes, so that
    the changes of the two sides touch all the way: one conflict as long as the file. The
    lines are distinct, or drawn from a few short ones (a changed line takes another)."""
    rng = random.Random(lines)
    if repeated:
        base = [rng.choice(SHORT_LINES) for _ in range(lines)]
        other = [rng.choice([line for line in SHORT_LINES if line != text]) for text in base]
    else:
        base = ["line %d of the base" % i for i in range(lines)]
        other = ["line %d changed" % i for i in range(lines)]
    theirs = [other[i] if i % 2 == 0 else base[i] for i in range(lines)]
    yours = [other[i] if i % 2 == 1 else base[i] for i in range(lines)]
    return base, theirs, yours


def scattered_sides(lines):
    """Source-like lines of which each side edits a twentieth at places of its own (some
    meet and conflict): a tenth of the lines changed, scattered over the whole file."""
    rng = random.Random(lines + 2)
    base = [code_line(rng) for _ in range(lines)]
    theirs, _ = edited(base, lines // 20, rng)
    yours, _ = edited(base, lines // 20, rng)
    return base, theirs, yours


def one_conflict(lines, repeated):
    """Both sides change the middle line differently, nothing else: one conflict in a long
    file of distinct lines, or of a few short lines that repeat."""
    if repeated:
        base = [SHORT_LINES[i % len(SHORT_LINES)] for i in range(lines)]
    else:
        base = ["line %d of the base" % i for i in range(lines)]
    middle = lines // 2
    theirs = base[:middle] + ["theirs"] + base[middle + 1:]
    yours = base[:middle] + ["yours"] + base[middle + 1:]
    return base, theirs, yours


def rewritten_block(lines):
    """Distinct lines of which theirs rewrites 500 in a row near the start (other distinct
    lines take their place) and yours changes one near the end: far apart, a clean merge."""
    base = ["line %d of the base" % i for i in range(lines)]
    start = lines // 100
    theirs = (base[:start] + ["line %d rewritten by theirs" % i for i in range(start, start + 500)]
              + base[start + 500:])
    yours = list(base)
    yours[lines - lines // 100] = "line %d changed by yours" % (lines - lines // 100)
    return base, theirs, yours


def source_ends(lines):
    """Source-like lines (a third of them braces and blank lines that repeat) of which theirs
    changes ten near the start and yours ten near the end: a clean merge."""
    rng = random.Random(lines + 3)
    base = [code_line(rng) for _ in range(lines)]
    theirs = list(base)
    for at in rng.sample(range(lines // 100, lines // 20), 10):
        theirs[at] = "    theirs_%d = adjust(item_%d);" % (at, at)
    yours = list(base)
    for at in rng.sample(range(lines - lines // 20, lines - lines // 100), 10):
        yours[at] = "    yours_%d = adjust(item_%d);" % (at, at)
    return base, theirs, yours


def short_line_edits(rng, stretch, first, last, edits):
    """A copy of a stretch of short lines with edits among its lines first to last - 1:
    another short line in place of one, a line deleted, a short line inserted."""
    out = list(stretch)
    for at in sorted(rng.sample(range(first, last), edits), reverse=True):
        kind = rng.randrange(3)
        if kind == 0:
            out[at] = rng.choice([line for line in SHORT_LINES if line != out[at]])
        elif kind == 1:
            del out[at]
        else:
            out.insert(at, rng.choice(SHORT_LINES))
    return out


HEAVY_STRETCH = 120  # short lines on each side of a heavy place's distinct lines
APART_LINES = 12     # the distinct unchanged lines between the two sides' changes
LIGHT_GAP = 100      # distinct lines between two light changes


def heavy_then_light(places, pairs):
    """Heavy places first: in a stretch of short lines that repeat, theirs edits the lines
    just before APART_LINES distinct lines and yours those just after them, so that a merge
    must line up many equal short lines to keep the two apart. Then light ones: one line changed
    every LIGHT_GAP distinct lines, by theirs and by yours in turn, pairs times each. Every
    change is apart from the other side's, so the merge is clean."""
    rng = random.Random(places * 1000 + pairs)
    base, theirs, yours = [], [], []

    def common(lines):
        for side in (base, theirs, yours):
            side.extend(lines)

    for place in range(places):
        common(["place %d separator %d" % (place, i) for i in range(APART_LINES)])
        before = [rng.choice(SHORT_LINES) for _ in range(HEAVY_STRETCH)]
        base.extend(before)
        theirs.extend(short_line_edits(rng, before, HEAVY_STRETCH - 30, HEAVY_STRETCH, 4))
        yours.extend(before)
        common(["place %d kept line %d" % (place, i) for i in range(APART_LINES)])
        after = [rng.choice(SHORT_LINES) for _ in range(HEAVY_STRETCH)]
        base.extend(after)
        theirs.extend(after)
        yours.extend(short_line_edits(rng, after, 0, 30, 4))
    for change in range(2 * pairs):
        common(["light line %d of %d" % (i, change) for i in range(LIGHT_GAP)])
        base.append("light change %d" % change)
        theirs.append("light change %d by theirs" % change if change % 2 == 0
                      else "light change %d" % change)
        yours.append("light change %d by yours" % change if change % 2 == 1
                     else "light change %d" % change)
    common(["light line %d of the end" % i for i in range(LIGHT_GAP)])
    return base, theirs, yours


def hard_merge(args, folder, label, sides):
    """The manual merge (which writes its result with the conflicts marked) of hard inputs
    beside diff3 -m -E, windowless, with goals on the time and peak memory ratios. Both must
    find a conflict; the conflict markers differ, so the outputs are not compared."""
    paths = {}
    for name, content in zip(("base", "theirs", "yours"), sides):
        paths[name] = os.path.join(folder, "hard-%s.txt" % name)
        write_lines(paths[name], content)
    result = os.path.join(folder, "hard-merged.txt")
    row = measure_pair(
        [args.seamwright, "-Merge", "-ManualMerge", paths["base"], paths["theirs"],
         paths["yours"], result],
        ["diff3", "-m", "-E", paths["theirs"], paths["base"], paths["yours"]],
        max(1, args.runs // 3), theirs_out=os.path.join(folder, "hard-diff3.txt"),
        env=windowless_environment())
    with open(result, "rb") as merged:
        marked = b"\n<<<<<< " in b"\n" + merged.read()
    ran = row["results"]["ours"][0] == 0 and row["results"]["theirs"][0] == 1 and marked
    met = (row["ours_ms"] <= HARD_TIME_GOAL * row["theirs_ms"] and
           row["ours_kib"] <= HARD_MEMORY_GOAL * row["theirs_kib"])
    check = "ok, " + ("goal met" if met else "GOAL MISSED") if ran else "NO CONFLICT FOUND"
    return report(label, "diff3 -E", row, check), row


def apart_merge(args, folder, label, sides):
    """The automatic merge of changes that are far enough apart to merge cleanly, beside
    diff3 -m, windowless. Both must be clean and write the same bytes; a conflict found by
    diff3 means the inputs were made wrong, and ends the run. Time and memory are shown
    beside diff3's, without a goal: these rows are about merging cleanly."""
    paths = {}
    for name, content in zip(("base", "theirs", "yours"), sides):
        paths[name] = os.path.join(folder, "apart-%s.txt" % name)
        write_lines(paths[name], content)
    peer = ["diff3", "-m", paths["theirs"], paths["base"], paths["yours"]]
    if subprocess.run(peer, stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("%s: diff3 finds a conflict, so its inputs are made wrong" % label)
    result = os.path.join(folder, "apart-merged.txt")
    expected = os.path.join(folder, "apart-diff3.txt")
    if os.path.exists(result):
        os.remove(result)
    row = measure_pair(
        [args.seamwright, "-Merge", paths["base"], paths["theirs"], paths["yours"], result],
        peer, runs_for(args, len(sides[0])), theirs_out=expected, env=windowless_environment())
    clean = row["results"]["ours"][0] == 0 and row["results"]["theirs"][0] == 0
    same = False
    if clean:
        with open(result, "rb") as ours_file, open(expected, "rb") as theirs_file:
            same = ours_file.read() == theirs_file.read()
    check = "NOT CLEAN" if not clean else ("OUTPUT DIFFERS" if not same else "ok")
    return report(label, "diff3 -m", row, check)


GROWTH_NOISE = 1.15  # Seamwright's growth of time over diff3's, allowing for noise


def growth(label, small_lines, small, large_lines, large):
    """How much longer the larger merge takes than the smaller one, for each tool: ours may
    grow no faster than diff3's."""
    ours = large["ours_ms"] / small["ours_ms"]
    theirs = large["theirs_ms"] / small["theirs_ms"]
    print("%-32s ours %9.2f x   %-8s %9.2f x   (time at %d lines over %d; goal: ours at most "
          "%.2f times diff3's)   %s" % (label, ours, "diff3 -E", theirs, large_lines,
                                         small_lines, GROWTH_NOISE,
                                         "goal met" if ours <= GROWTH_NOISE * theirs
                                         else "GOAL MISSED"), flush=True)


def hard_merges(args, folder):
    """Merges that are hard for a line merge, each beside diff3 -m -E, and clean merges of
    changes far apart, each beside diff3 -m."""
    ok = True
    for lines in args.hard_lines:
        for repeated in (False, True):
            ok = hard_merge(args, folder, "alternating %d %s" % (
                lines, "repeated" if repeated else "distinct"),
                alternating_sides(lines, repeated))[0] and ok
    small_lines = args.hard_large // 5
    small_ok, small = hard_merge(args, folder, "scattered 10%% %d" % small_lines,
                                 scattered_sides(small_lines))
    large_ok, large = hard_merge(args, folder, "scattered 10%% %d" % args.hard_large,
                                 scattered_sides(args.hard_large))
    ok = small_ok and large_ok and ok
    growth("scattered 10% growth", small_lines, small, args.hard_large, large)
    for repeated in (False, True):
        ok = hard_merge(args, folder, "one conflict %d %s" % (
            args.hard_large, "repeated" if repeated else "distinct"),
            one_conflict(args.hard_large, repeated))[0] and ok
    ok = apart_merge(args, folder, "apart: 500 rewritten 10000",
                     rewritten_block(10000)) and ok
    ok = apart_merge(args, folder, "apart: source ends 200000", source_ends(200000)) and ok
    ok = apart_merge(args, folder, "apart: heavy 30, light 200",
                     heavy_then_light(30, 200)) and ok
    return ok


BINARY_SECONDS_GOAL = 1.0  # a 2 GiB binary file is refused within this


def binary(args, folder):
    """A 2 GiB file of NUL bytes (sparse: it costs no disk) beside a small text file:
    Seamwright refuses it as binary from its first block, diff says the files differ."""
    sparse = os.path.join(folder, "sparse-2gib.bin")
    small = os.path.join(folder, "small.txt")
    if not os.path.exists(sparse):
        with open(sparse, "wb") as out:
            out.truncate(2 << 30)
        write_lines(small, ["a small text file"])
    row = measure_pair([args.seamwright, "-Diff", sparse, small], ["diff", sparse, small],
                       args.runs, env=windowless_environment())
    refused = row["results"]["ours"][0] == 1 and row["results"]["theirs"][0] in (1, 2)
    check = "ok" if refused else "NOT REFUSED"
    if refused:
        check += ", goal met" if row["ours_ms"] <= BINARY_SECONDS_GOAL * 1000 else ", GOAL MISSED"
    return report("refuse a 2 GiB binary file", "diff", row, check)


def mixed_data(size, seed):
    """Text-like bytes: words, numbers and line breaks with runs of random bytes between."""
    words = [b"project", b"file", b"version", b"checkout", b"label", b"history", b"branch",
             b"share", b"the", b"of", b"and", b"database", b"user", b"comment", b"$/",
             b"merge"]
    rng = random.Random(seed)
    parts = []
    total = 0
    while total < size:
        roll = rng.randrange(10)
        if roll == 0:
            piece = rng.randbytes(rng.randrange(1, 65))
        elif roll == 1:
            piece = b"%d " % rng.randrange(100000)
        elif roll == 2:
            piece = b"\r\n"
        else:
            piece = words[rng.randrange(len(words))] + b" "
        parts.append(piece)
        total += len(piece)
    return b"".join(parts)[:size]


def write_mixed_file(path, mebibytes):
    chunk = mixed_data(1 << 20, mebibytes)
    with open(path, "wb") as out:
        for _ in range(mebibytes):
            out.write(chunk)


def compress(args, folder, mebibytes):
    """The client's archive of a body as it sends one, beside gzip -6 of the same file."""
    source = os.path.join(folder, "send-%d.bin" % mebibytes)
    write_mixed_file(source, mebibytes)
    archive = os.path.join(folder, "send-%d.zip" % mebibytes)
    row = measure_pair([args.get_probe, "compress", source, archive], ["gzip", "-6", "-c", source],
                       args.runs, theirs_out=os.path.join(folder, "send.gz"))
    same = row["results"]["ours"][0] == 0
    if same:
        with zipfile.ZipFile(archive) as opened, open(source, "rb") as original:
            names = opened.namelist()
            same = (names == [os.path.basename(source)] and opened.testzip() is None and
                    opened.read(names[0]) == original.read())
    return report("compress %d MiB" % mebibytes, "gzip -6", row,
                  "ok" if same else "ARCHIVE DOES NOT HOLD THE SOURCE")


def zipped_get(args, folder, mebibytes):
    source = os.path.join(folder, "body-%d.bin" % mebibytes)
    write_mixed_file(source, mebibytes)
    archive = os.path.join(folder, "body-%d.zip" % mebibytes)
    gz = os.path.join(folder, "body-%d.gz" % mebibytes)
    subprocess.run([args.get_probe, "compress", source, archive], check=True)
    with open(gz, "wb") as out:
        subprocess.run(["gzip", "-6", "-c", source], stdout=out, check=True)
    target = os.path.join(folder, "received-%d.bin" % mebibytes)
    row = measure_pair([args.get_probe, "get-zipped", archive, target], ["gzip", "-d", "-c", gz],
                       args.runs, theirs_out=os.path.join(folder, "gunzipped.bin"))
    with open(source, "rb") as a, open(target, "rb") as b:
        same = row["results"]["ours"][0] == 0 and a.read() == b.read()
    return report("zipped get %d MiB" % mebibytes, "gzip -d", row,
                  "ok" if same else "RECEIVED BYTES DIFFER")


class TestServer:
    """The project's test server of the wire protocol on a folder mirrored as "$/"."""

    def __init__(self, server_script, data_folder):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", server_script, "--port", "0", "--data", data_folder],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode().split()
        if len(line) != 2 or line[0] != "PORT":
            self.process.kill()
            sys.exit("the test server did not start")
        self.port = line[1]

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait()


def write_small_project(folder, files):
    """files small text files (a few hundred bytes to a few KiB) in one project."""
    rng = random.Random(files)
    os.makedirs(folder)
    for index in range(files):
        with open(os.path.join(folder, "file%05d.txt" % index), "w", encoding="ascii") as out:
            for line in range(rng.randrange(5, 60)):
                out.write("line %d of file %d: %s\n" % (line, index, code_line(rng)))


def private_environment(folder):
    """Settings, caches and temporary files of one run's own, as a new user has them."""
    shutil.rmtree(folder, ignore_errors=True)
    env = dict(os.environ)
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(folder, name.lower())
        os.makedirs(env[name], mode=0o700)
    env["HOME"] = folder
    env["QST_MACHINE_CONFIG"] = os.path.join(folder, "machine")
    return env


def empty_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def explorer_pair(args, folder, server, label, peer, explorer_command, console_command):
    """Interleaved runs (after one warm-up of each): the explorer's own span beside the
    console's whole process; medians, the explorer's peak memory."""
    times = {"ours": [], "theirs": []}
    peaks = {"ours": 0, "theirs": 0}
    ok = True
    for run in range(args.runs + 1):
        env = private_environment(os.path.join(folder, "user"))
        _, peak, code, output = run_once(explorer_command, env=env)
        fields = output.split()
        if code != 0 or len(fields) != 2:
            ok = False
        if run > 0 and fields:
            times["ours"].append(float(fields[0]))
            peaks["ours"] = max(peaks["ours"], peak)
        env = private_environment(os.path.join(folder, "user"))
        elapsed, peak, code, _ = run_once(console_command + login_arguments(server), os.devnull,
                                          env=env)
        if code != 0:
            ok = False
        if run > 0:
            times["theirs"].append(elapsed)
            peaks["theirs"] = max(peaks["theirs"], peak)
    row = {"ours_ms": statistics.median(times["ours"]) * 1000,
           "theirs_ms": statistics.median(times["theirs"]) * 1000,
           "ours_kib": peaks["ours"], "theirs_kib": peaks["theirs"]}
    return report(label, peer, row, "ok" if ok else "A RUN FAILED")


def login_arguments(server):
    return ["-server", "127.0.0.1", "-port", server.port, "-alias", "Main", "-username",
            "admin", "-pwd", "admin"]


STAT_MARKER = b"/qst-probe-marker/"


def stat_calls(trace_path, between_markers):
    """The stat-family calls in an strace log, all of them or those between the probe's
    markers."""
    counting = not between_markers
    count = 0
    with open(trace_path, "rb") as trace:
        for line in trace:
            if STAT_MARKER in line:
                counting = b"get-begins" in line
                continue
            # A call interrupted by another thread's shows twice: count its first half.
            if counting and b"stat" in line.split(b"(", 1)[0] and b"resumed>" not in line:
                count += 1
    return count


def traced_stat_calls(args, folder, server, files, target, explorer, full):
    """Stat-family calls per file of one get into target, empty or holding every file."""
    console = [args.qstvcmd, "GetProject", "-prj", "$/Big", "-r", "-workdir", target] + \
        login_arguments(server)
    env = private_environment(os.path.join(folder, "user"))
    empty_folder(target)
    command = [args.explorer_probe, "get", server.port, "$/Big", target] if explorer else console
    if full:
        # Filled by the same client, with its own settings and cache.
        if run_once(command, os.devnull, env=env)[2] != 0:
            return None
    trace_path = os.path.join(folder, "stat-trace.txt")
    _, _, code, _ = run_once(["strace", "-f", "-qq", "-o", trace_path, "-e",
                              "trace=%%stat,access"] + command, os.devnull, env=env)
    if code != 0 or len(os.listdir(target)) != files:
        return None
    return stat_calls(trace_path, explorer) / files


# The list shows the state after a get within this time of the get's last file on disk.
TAIL_GOAL_MS = 200
# The explorer's get costs at most this many times the console's whole process in CPU.
CPU_RATIO_GOAL = 1.3


def explorer_get(args, folder, server, files):
    """The explorer's get beside the console's: visible time, memory, calls per file."""
    target = os.path.join(folder, "explorer-work")
    console = [args.qstvcmd, "GetProject", "-prj", "$/Big", "-r", "-workdir", target] + \
        login_arguments(server)
    times = {"ours": [], "theirs": []}
    peaks = {"ours": 0, "theirs": 0}
    cpus = {"ours": [], "theirs": []}
    idle = []
    after = []
    tails = []
    ok = True
    for run in range(args.runs + 1):
        env = private_environment(os.path.join(folder, "user"))
        empty_folder(target)
        _, peak, code, output = run_once([args.explorer_probe, "get", server.port, "$/Big",
                                          target], env=env)
        fields = output.split()
        if code != 0 or len(fields) != 7 or len(os.listdir(target)) != files:
            ok = False
        elif run > 0:
            times["ours"].append(float(fields[0]))
            cpus["ours"].append(float(fields[6]))
            idle.append(int(fields[2]))
            after.append(int(fields[3]))
            tails.append(float(fields[5]))
            peaks["ours"] = max(peaks["ours"], peak)
        env = private_environment(os.path.join(folder, "user"))
        empty_folder(target)
        elapsed, peak, code, _ = run_once(console, os.devnull, env=env)
        if code != 0 or len(os.listdir(target)) != files:
            ok = False
        if run > 0:
            times["theirs"].append(elapsed)
            cpus["theirs"].append(LAST_CPU_SECONDS)
            peaks["theirs"] = max(peaks["theirs"], peak)
    # The console's footprint without the files: a get of a project of one file.
    env = private_environment(os.path.join(folder, "user"))
    _, base, _, _ = run_once([args.qstvcmd, "GetProject", "-prj", "$/Tiny", "-workdir",
                              empty_folder(os.path.join(folder, "tiny-work"))] +
                             login_arguments(server), os.devnull, env=env)
    if not ok or not times["ours"]:
        print("explorer get %d files: A RUN FAILED" % files, flush=True)
        return False
    ours = statistics.median(times["ours"]) * 1000
    theirs = statistics.median(times["theirs"]) * 1000
    idle_kib = statistics.median(idle)
    after_kib = statistics.median(after)
    growth = max(0, peaks["theirs"] - base)
    peak_goal = idle_kib + 1.5 * growth
    tail = statistics.median(tails) * 1000
    print("%-32s visible %9.1f ms  GetProj %9.1f ms  time ratio %5.2f  tail %6.1f ms "
          "(last file to visible end, goal <= %d; runs %s)  %s" %
          ("explorer get %d files" % files, ours, theirs, ours / theirs, tail, TAIL_GOAL_MS,
           " ".join("%.0f" % (value * 1000) for value in tails),
           "ok" if tail <= TAIL_GOAL_MS else "GOAL MISSED"), flush=True)
    cpu_ours = statistics.median(cpus["ours"]) * 1000
    cpu_theirs = statistics.median(cpus["theirs"]) * 1000
    cpu_ratio = cpu_ours / cpu_theirs if cpu_theirs > 0 else float("inf")
    # Each run's explorer beside the console run that followed it.
    run_ratios = [ours / theirs for ours, theirs in zip(cpus["ours"], cpus["theirs"])
                  if theirs > 0]
    print("%-32s CPU %9.1f ms (OK to visible end, every thread)  GetProj whole process "
          "%9.1f ms  ratio %5.2f (goal <= %.1f; runs %s)  %s" %
          ("", cpu_ours, cpu_theirs, cpu_ratio, CPU_RATIO_GOAL,
           " ".join("%.2f" % ratio for ratio in run_ratios),
           "ok" if cpu_ratio <= CPU_RATIO_GOAL else "GOAL MISSED"), flush=True)
    print("%-32s peak %7.1f MiB (goal <= %.1f: idle %.1f + 1.5 x console growth %.1f)  "
          "after %7.1f MiB (goal <= %.1f)  console peak %.1f MiB  %s" %
          ("", peaks["ours"] / 1024, peak_goal / 1024, idle_kib / 1024, growth / 1024,
           after_kib / 1024, (idle_kib + 10240) / 1024, peaks["theirs"] / 1024,
           "ok" if peaks["ours"] <= peak_goal and after_kib <= idle_kib + 10240
           else "GOAL MISSED"), flush=True)
    if shutil.which("strace") is not None:
        counts = {}
        for name, explorer, full in (("console empty", False, False),
                                     ("console full", False, True),
                                     ("explorer empty", True, False),
                                     ("explorer full", True, True)):
            counts[name] = traced_stat_calls(args, folder, server, files, target, explorer, full)
        text = "  ".join("%s %s" % (name, "?" if value is None else "%.2f" % value)
                         for name, value in counts.items())
        met = all(value is not None and value <= (6 if "full" in name else 4)
                  for name, value in counts.items())
        print("%-32s stat calls per file: %s  (goal 4 empty, 6 full)  %s" %
              ("", text, "ok" if met else "GOAL MISSED"), flush=True)
    return True


def explorer(args, folder):
    """The explorer's list fill and Get Latest of large projects beside the console."""
    ok = True
    for files in args.explorer_files:
        data = os.path.join(folder, "explorer-data")
        shutil.rmtree(data, ignore_errors=True)
        write_small_project(os.path.join(data, "Big"), files)
        write_small_project(os.path.join(data, "Tiny"), 1)
        server = TestServer(args.test_server, data)
        try:
            ok = explorer_pair(args, folder, server, "explorer list %d files" % files,
                               "Dir", [args.explorer_probe, "list", server.port, "$/Big"],
                               [args.qstvcmd, "Dir", "-prj", "$/Big"]) and ok
            ok = explorer_get(args, folder, server, files) and ok
        finally:
            server.stop()
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seamwright", required=True)
    parser.add_argument("--compare-probe", required=True)
    parser.add_argument("--first-paint-probe", required=True)
    parser.add_argument("--get-probe", required=True)
    parser.add_argument("--peak-run", required=True)
    parser.add_argument("--runs", type=int, default=9,
                        help="runs of each command, up to five times as many for files "
                        "below 100,000 lines")
    parser.add_argument("--lines", type=int, nargs="*", default=[10000, 100000, 1000000])
    parser.add_argument("--hard-lines", type=int, nargs="*", default=[25000, 200000],
                        help="sizes of the merges whose sides change alternate lines")
    parser.add_argument("--hard-large", type=int, default=1000000,
                        help="size of the hard merges with scattered changes or one conflict")
    parser.add_argument("--paint-lines", type=int, nargs="*", default=[60000, 1000000])
    parser.add_argument("--zip-mib", type=int, nargs="*", default=[50, 200])
    parser.add_argument("--compress-mib", type=int, nargs="*", default=[100])
    parser.add_argument("--explorer-probe", help="qst_explorer_probe; needs a display")
    parser.add_argument("--qstvcmd")
    parser.add_argument("--test-server")
    parser.add_argument("--explorer-files", type=int, nargs="*",
                        default=[1000, 5000, 20000, 50000, 100000])
    parser.add_argument("--only",
                        choices=["compare", "paint", "merge", "hard", "binary", "compress", "zip",
                                 "explorer"],
                        nargs="*")
    args = parser.parse_args()
    global PEAK_RUN
    PEAK_RUN = args.peak_run
    for tool in ("diff", "diff3", "gzip"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed" % tool)
    print("load average at start: %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (
        os.cpu_count(),)), flush=True)
    only = set(args.only or ["compare", "paint", "merge", "hard", "binary", "compress", "zip",
                             "explorer"])
    if "paint" in only and not os.environ.get("DISPLAY"):
        sys.exit("the first paint needs a display (DISPLAY is not set)")
    if "explorer" in only and not (args.explorer_probe and os.environ.get("DISPLAY")):
        print("explorer runs left out: no explorer probe or no display", flush=True)
        only.discard("explorer")
    ok = True
    with tempfile.TemporaryDirectory(prefix="qst-peers-") as folder:
        if "compare" in only:
            for lines in args.lines:
                ok = two_way(args, folder, lines) and ok
        if "paint" in only:
            for lines in args.paint_lines:
                ok = first_paint(args, folder, lines) and ok
        if "merge" in only:
            for lines in args.lines:
                ok = three_way(args, folder, lines) and ok
        if "hard" in only:
            ok = hard_merges(args, folder) and ok
        if "binary" in only:
            ok = binary(args, folder) and ok
        if "compress" in only:
            for mebibytes in args.compress_mib:
                ok = compress(args, folder, mebibytes) and ok
        if "zip" in only:
            for mebibytes in args.zip_mib:
                ok = zipped_get(args, folder, mebibytes) and ok
        if "explorer" in only:
            ok = explorer(args, folder) and ok
    print("load average at end: %.2f %.2f %.2f" % os.getloadavg())
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
