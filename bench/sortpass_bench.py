#!/usr/bin/python3
"""Times one "vrel_os2 /S" pass on a large library against floors of the same library, taken
in turns within one run.

The library: AREAS areas (200) whose listing tables hold RECORDS records each (entries of one
file line and one continuation line), and a DEFAULT area of MOVES tagged files (a few KB
each, real files) spread over the first TARGETS areas (100). With --tag-rows N the tag table
has N area rows instead, the TARGETS areas last and the others listing one entry each; that
library is timed beside the same library with its targets first, which compares the walk.
Every turn starts from a fresh copy of one library built at the start; the copy is not timed.

What is timed, in turns (the order rotates from one round to the next, the medians count):

pass     vrel_os2 /S on the copy, under /usr/bin/time -v (CPU seconds, peak resident memory).
         Its walk is timed by the arrival of its progress lines: from the first entry line
         after the auto-cleaning to the last "  Moving: " line.
first    (--tag-rows only) the pass on the library with its targets first in the tag table.
floor    bench/sortpass_floor (C++, build target sortpass_floor): the least a crash-safe pass
         must write and flush. Each changed listing read once and written once, sorted by
         file name with its new entries, flushed and renamed over the listing; each file
         given its new name (a hard link); the flushes of each destination directory and
         each bucket directory of a rewritten listing; the old names removed and the DEFAULT
         directory flushed; the DEFAULT listing written once without the moved entries,
         flushed, renamed and its bucket directory flushed. No journal, no working copies,
         no locks.
rewrite  The same rewrite done in this Python process (the listings parsed, sorted and written
         by Python, which carries CPU of its own).
copies   (--copies only) the file operations of a pass that commits every move on its own:
         the DEFAULT listing copied once for its working copy; for every move the target's
         listing copied (its working copy), the file renamed into the target directory and
         the copy renamed over the listing; for every changed area the listing copied twice
         (its working copy and its sorted table) and the sorted table renamed over it; the
         DEFAULT working copy renamed over its listing. Every copy is flushed with fsync,
         every rename followed by a flush of its directory.

The floors must leave the library as the pass leaves it: after each floor's first turn the
bench compares its tables (byte for byte) and files (names and sizes) with the pass's.
Ratios are taken within a round (pass / floor of the same round) and their median shown.

Usage: bench/sortpass_bench.py [--program PATH] [--floor PATH] [--records N[,N...]]
                               [--moves N[,N...]] [--areas N] [--targets N] [--tag-rows N]
                               [--rounds N] [--copies] [--grid] [--work DIR]
Without --program and --floor the script builds vrel_os2 and sortpass_floor (Release) in
build/bench. --grid times every shape of 4,000 and 16,000 records and 500, 2,000 and 4,000
moves (slow); without it, the shapes given (default: 4,000 records, 2,000 moves).
"""

import argparse
import datetime
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "fixtures"))
import bbslib  # noqa: E402

LISTING = [("ENTRYTYPE", "N", 2, 0), ("DOSNAME", "C", 12, 0), ("SIZE", "N", 4, 0),
           ("DATE", "D", 8, 0), ("DESCRIPTIO", "C", 76, 0), ("DLCOUNT", "N", 3, 0)]
RECORD_LEN = 1 + sum(f[2] for f in LISTING)
HEADER_LEN = 32 + 32 * len(LISTING) + 1
NAME_AT, NAME_LEN = 1 + 2, 12  # DOSNAME within a record image
MARKER = "Undefined Tick Area: "
SETUP = "\\BBS\\"
GRID_RECORDS = (4000, 16000)
GRID_MOVES = (500, 2000, 4000)
TIME = "/usr/bin/time"
FILLER_RECORDS = 2  # the listings of the areas that receive nothing, with --tag-rows


# ---- the library ---------------------------------------------------------------------------

def header(count):
    """A dBASE III header (the layout the engine writes without memo) for `count` records."""
    today = datetime.date.today()
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, today.year - 1900, today.month, today.day,
                                count, HEADER_LEN, RECORD_LEN))
    out[29] = 0x01
    for name, ftype, width, dec in LISTING:
        out += struct.pack("<11sc4xBB14x", name.encode(), ftype.encode(), width, dec)
    return bytes(out + b"\r")


def record(kind, name, size, date, desc, dlcount=0):
    text = " %2d%-12s%4d%-8s%-76s%3d" % (kind, name, size, date, desc, dlcount)
    assert len(text) == RECORD_LEN, text
    return text.encode("cp437")


def write_table(path, records):
    with open(path, "wb") as f:
        f.write(header(len(records)))
        f.write(b"".join(records))
        f.write(b"\x1a")


class Shape:
    """areas: the area rows besides DEFAULT; the first `targets` areas receive the moves and
    list `records` records, the others `filler`. With targets_last the tag table (and the area
    list) hold the other areas' rows before the targets'."""

    def __init__(self, areas, records, moves, targets, filler=None, targets_last=False):
        self.areas, self.records, self.moves, self.targets = areas, records, moves, targets
        self.filler = records if filler is None else filler
        self.targets_last = targets_last

    def __str__(self):
        text = "%s areas x %s records, %s moves into %d areas" % (
            "{:,}".format(self.areas), "{:,}".format(self.records), "{:,}".format(self.moves),
            min(self.targets, self.moves))
        if self.filler != self.records:
            text += ", the targets %s in the tag table" % ("last" if self.targets_last else "first")
        return text

    def first(self):
        """The same library with its targets first in the tag table."""
        return Shape(self.areas, self.records, self.moves, self.targets, self.filler, False)

    def tag_of_move(self, i):
        return "AREA%03d" % (i % self.targets + 1)

    def table_of_move(self, i):
        return i % self.targets + 2


def listing_path(root, table):
    return bbslib.host_path(root, SETUP + "DIRFILES\\%d\\KW%06d.DBF" % (table % 10, table))


def build(root, shape):
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
               "desc": "Incoming", "listing": None}
    areas = []
    for a in range(1, shape.areas + 1):
        areas.append({"tag": "AREA%03d" % a, "disk": "C-DRIVE", "dir": "\\FILES\\AREA%03d\\" % a,
                      "table": a + 1, "desc": "Area %03d" % a, "listing": None})
    if shape.targets_last:
        areas = areas[shape.targets:] + areas[:shape.targets]
    bbslib.build(root, {"setup": SETUP, "arealist": "MAIN", "highdir": max(500, shape.areas + 1),
                        "disks": [{"name": "C-DRIVE", "drive": "C"}], "areas": [default] + areas})

    for a in range(1, shape.areas + 1):
        records = []
        for i in range((shape.records if a <= shape.targets else shape.filler) // 2):
            records.append(record(1, "F%07d.ZIP" % i, 3, "20250101", "File %d of area %d" % (i, a), 5))
            records.append(record(2, "", 0, "", "second line of file %d" % i))
        write_table(listing_path(root, a + 1), records)

    default_dir = bbslib.host_path(root, "\\FILES\\DEFAULT\\")
    records = []
    stamp = datetime.datetime(2026, 1, 5, 12, 0, 0).timestamp()
    for i in range(shape.moves):
        name = "N%07d.ZIP" % i
        size = 2048 + (i % 3) * 1024
        records.append(record(1, name, size // 1024, "20260105",
                              ("New file %d" % i).ljust(45) + MARKER + shape.tag_of_move(i)))
        records.append(record(2, "", 0, "", "continuation of new file %d" % i))
        path = os.path.join(default_dir, name)
        with open(path, "wb") as f:
            f.write(b"x" * size)
        os.utime(path, (stamp, stamp))
    write_table(listing_path(root, 1), records)

    # The independent reader finds the generated tables sound.
    bbslib.read(listing_path(root, 2))
    bbslib.read(listing_path(root, 1))

    program_dir = os.path.join(root, "VARREL")
    bbslib.write_rows(os.path.join(program_dir, "CTL", "_GSET.DBF"),
                      "REVISION N(6,3); VENSETPATH C(45); TICAREA C(8)",
                      [{"REVISION": 1.0, "VENSETPATH": SETUP, "TICAREA": "MAIN"}])


# ---- file operations of the floors -----------------------------------------------------------

def fsync_dir(path):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def copy_and_flush(source, target):
    with open(source, "rb") as src, open(target, "wb") as dst:
        shutil.copyfileobj(src, dst, 1 << 20)
        dst.flush()
        os.fsync(dst.fileno())


def replace(source, target):
    """Renames source over target and flushes the directory."""
    os.rename(source, target)
    fsync_dir(os.path.dirname(target))


def move_file(source, target, flush=True):
    os.rename(source, target)
    if flush:
        fsync_dir(os.path.dirname(target))
        fsync_dir(os.path.dirname(source))


def write_and_flush(path, records):
    with open(path, "wb") as f:
        f.write(header(len(records)))
        f.write(b"".join(records))
        f.write(b"\x1a")
        f.flush()
        os.fsync(f.fileno())


def read_records(path):
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len = struct.unpack_from("<IHH", data, 4)
    return [data[header_len + i * record_len:header_len + (i + 1) * record_len] for i in range(count)]


def entries(records):
    """The records grouped as entries: a file line followed by its continuation lines."""
    groups = []
    for r in records:
        if r[1:3] == b" 2" and groups:
            groups[-1].append(r)
        else:
            groups.append([r])
    return groups


def moved_files(root, shape):
    """(source file, target directory, target table) of every move, in DEFAULT order."""
    default_dir = bbslib.host_path(root, "\\FILES\\DEFAULT\\")
    for i in range(shape.moves):
        name = "N%07d.ZIP" % i
        a = i % shape.targets + 1
        yield (os.path.join(default_dir, name), bbslib.host_path(root, "\\FILES\\AREA%03d\\" % a),
               shape.table_of_move(i))


def floor_copies(root, shape):
    """The pass's own file operations, nothing in between; bytes copied."""
    copied = 0
    default_listing = listing_path(root, 1)
    default_copy = default_listing[:-4] + ".$$$"
    copy_and_flush(default_listing, default_copy)
    copied += os.path.getsize(default_listing)
    changed = []
    for source, target_dir, table in moved_files(root, shape):
        listing = listing_path(root, table)
        working = listing[:-4] + ".$$$"
        copy_and_flush(listing, working)
        copied += os.path.getsize(listing)
        move_file(source, os.path.join(target_dir, os.path.basename(source)))
        replace(working, listing)
        if table not in changed:
            changed.append(table)
    replace(default_copy, default_listing)
    for table in changed:
        listing = listing_path(root, table)
        working, sorted_table = listing[:-4] + ".$$$", listing[:-4] + ".SRT"
        copy_and_flush(listing, working)
        copy_and_flush(working, sorted_table)
        copied += 2 * os.path.getsize(listing)
        replace(sorted_table, listing)
        os.remove(working)
    return copied


def floor_rewrite(root, shape):
    """One rewrite per changed area; bytes written."""
    written = 0
    default_listing = listing_path(root, 1)
    incoming = entries(read_records(default_listing))
    by_table = {}
    for i, entry in enumerate(incoming[:shape.moves]):
        by_table.setdefault(shape.table_of_move(i), []).append(entry)
    for table, new in by_table.items():
        listing = listing_path(root, table)
        groups = entries(read_records(listing)) + new
        groups.sort(key=lambda g: g[0][NAME_AT:NAME_AT + NAME_LEN])
        records = [r for g in groups for r in g]
        temporary = listing[:-4] + ".NEW"
        write_and_flush(temporary, records)
        written += HEADER_LEN + len(records) * RECORD_LEN + 1
        replace(temporary, listing)
    target_dirs = set()
    source_dir = None
    for source, target_dir, _ in moved_files(root, shape):
        move_file(source, os.path.join(target_dir, os.path.basename(source)), flush=False)
        target_dirs.add(target_dir)
        source_dir = os.path.dirname(source)
    for d in sorted(target_dirs) + ([source_dir] if source_dir else []):
        fsync_dir(d)
    rest = [r for g in incoming[shape.moves:] for r in g]
    temporary = default_listing[:-4] + ".NEW"
    write_and_flush(temporary, rest)
    written += HEADER_LEN + len(rest) * RECORD_LEN + 1
    replace(temporary, default_listing)
    return written


def check_rewrite(root, shape):
    """The independent reader finds the rewritten listings sound, complete and in file-name
    order, and the DEFAULT listing without the moved entries."""
    moved = {}
    for i in range(shape.moves):
        moved[shape.table_of_move(i)] = moved.get(shape.table_of_move(i), 0) + 1
    for table in sorted(moved):
        _, _, rows, size_ok = bbslib.read(listing_path(root, table))
        names = [values[1] for _, values in rows if values[0] == 1]
        if not size_ok or len(names) != shape.records // 2 + moved[table] or names != sorted(names):
            raise RuntimeError("the rewrite floor left a wrong listing: table %d" % table)
    _, _, rows, size_ok = bbslib.read(listing_path(root, 1))
    if not size_ok or rows:
        raise RuntimeError("the rewrite floor left entries in DEFAULT")


# ---- the timed programs ------------------------------------------------------------------

def timed(command, root, stdout):
    """Runs command with drive C: mapped to root under GNU time; (seconds, (peak resident
    kilobytes, CPU seconds) or None when GNU time is missing, stdout lines with the seconds
    since the start at which each arrived). Raises when the command fails."""
    name = os.path.basename(command[0])
    env = dict(os.environ, VARREL_DRIVE_C=root)
    usage_file = os.path.join(root, "usage.txt")
    errors_file = os.path.join(root, "stderr.txt")
    # GNU time reports the program's own peak; the rusage of a child of this process would
    # count the copy of the interpreter that the child is before it runs the program.
    if os.access(TIME, os.X_OK):
        command = [TIME, "-v", "-o", usage_file] + command
    lines = []
    with open(errors_file, "wb") as errors:
        started = time.perf_counter()
        child = subprocess.Popen(command, cwd=root, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                 stderr=errors)
        if stdout == subprocess.PIPE:
            for line in child.stdout:
                lines.append((time.perf_counter() - started, line.decode("cp437")))
        child.wait()
        elapsed = time.perf_counter() - started
    if child.returncode != 0:
        with open(errors_file, "rb") as f:
            text = f.read().decode("cp437", "replace").strip()
        raise RuntimeError("%s failed with exit code %d: %s" % (name, child.returncode, text))
    usage = None
    if os.path.exists(usage_file):
        values = {}
        with open(usage_file) as f:
            for line in f:
                key, _, value = line.strip().rpartition(": ")
                values[key] = value
        usage = (int(values["Maximum resident set size (kbytes)"]),
                 float(values["User time (seconds)"]) + float(values["System time (seconds)"]))
        os.remove(usage_file)
    os.remove(errors_file)
    return elapsed, usage, lines


def walk_seconds(lines):
    """From the first entry line after the auto-cleaning to the last "  Moving: " line; None
    when the log has neither."""
    begin = end = None
    cleaning = True
    for at, line in lines:
        if cleaning:
            cleaning = not line.startswith("  Scanning directory")
            continue
        if begin is None and line[:1] not in (" ", "\n", ""):
            begin = at
        if line.startswith("  Moving: "):
            end = at
    return end - begin if begin is not None and end is not None else None


def run_pass(root, shape):
    """(seconds, usage, walk seconds); raises when the pass failed or moved less than all."""
    elapsed, usage, lines = timed([os.path.join(root, "VARREL", "vrel_os2"), "/S"], root, subprocess.PIPE)
    text = "".join(line for _, line in lines)
    with open(os.path.join(root, "pass.log"), "w", encoding="cp437") as f:
        f.write(text)
    moves, errors = text.count("  Moving: "), text.count("ERROR: ")
    if moves != shape.moves or errors:
        raise RuntimeError("the pass made %d moves of %d, %d errors" % (moves, shape.moves, errors))
    return elapsed, usage, walk_seconds(lines)


def run_floor(root, floor, shape):
    """(seconds, usage, {"moves", "listings", "bytes", "flushes"}); raises when the floor
    failed or moved less than all."""
    elapsed, usage, lines = timed([floor, bbslib.host_path(root, SETUP)], root, subprocess.PIPE)
    words = lines[-1][1].split() if lines else []
    counts = dict(zip(words[0::2], (int(w) for w in words[1::2])))
    if counts.get("moves") != shape.moves:
        raise RuntimeError("the floor made %s moves of %d" % (counts.get("moves"), shape.moves))
    return elapsed, usage, counts


# ---- results compared ------------------------------------------------------------------------

def outcome(root):
    """What a pass leaves: every table of the setup directory by its bytes, every file below
    FILES by name and size. The pass's own lock and journal are not part of it."""
    found = {}
    for top in (SETUP, "\\FILES\\"):
        base = bbslib.host_path(root, top)
        for directory, _, files in os.walk(base):
            for name in files:
                path = os.path.join(directory, name)
                key = os.path.relpath(path, root)
                if top == SETUP and name.upper().startswith("VARREL."):
                    continue
                if top == SETUP:
                    with open(path, "rb") as f:
                        found[key] = hashlib.sha1(f.read()).hexdigest()
                else:
                    found[key] = os.path.getsize(path)
    return found


def compare(kind, found, expected):
    differ = sorted(k for k in set(found) | set(expected) if found.get(k) != expected.get(k))
    if differ:
        raise RuntimeError("the %s floor left the library otherwise than the pass: %s%s" % (
            kind, ", ".join(differ[:5]), " and %d more" % (len(differ) - 5) if len(differ) > 5 else ""))


# ---- turns -----------------------------------------------------------------------------------

def fresh_copy(pristine, work):
    if os.path.exists(work):
        shutil.rmtree(work)
    subprocess.run(["cp", "-a", pristine, work], check=True)
    subprocess.run(["sync"], check=True)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def make_library(path, program, shape):
    if os.path.exists(path):
        shutil.rmtree(path)
    build(path, shape)
    shutil.copy2(program, os.path.join(path, "VARREL", "vrel_os2"))


def time_shape(base, program, floor, shape, rounds, copies):
    """Per kind: {"times": [seconds per round], "cpu": [...], "rss": peak, "walk": [...], ...}."""
    libraries = {"main": os.path.join(base, "pristine"), "first": os.path.join(base, "pristine-first")}
    work = os.path.join(base, "turn")
    started = time.perf_counter()
    make_library(libraries["main"], program, shape)
    kinds = ["pass", "floor", "rewrite"] + (["copies"] if copies else [])
    if shape.targets_last:
        make_library(libraries["first"], program, shape.first())
        kinds.insert(1, "first")
    print("  library built in %.1f s" % (time.perf_counter() - started), flush=True)

    results = {k: {"times": []} for k in kinds}
    expected, unchecked = None, {"floor", "rewrite"}
    for r in range(rounds):
        for kind in kinds[r % len(kinds):] + kinds[:r % len(kinds)]:
            fresh_copy(libraries["first" if kind == "first" else "main"], work)
            result = results[kind]
            usage = None
            started = time.perf_counter()
            if kind in ("pass", "first"):
                elapsed, usage, walk = run_pass(work, shape)
                if walk is not None:
                    result.setdefault("walk", []).append(walk)
            elif kind == "floor":
                elapsed, usage, result["counts"] = run_floor(work, floor, shape)
            elif kind == "copies":
                result["copied"] = floor_copies(work, shape)
                elapsed = time.perf_counter() - started
            else:
                result["written"] = floor_rewrite(work, shape)
                elapsed = time.perf_counter() - started
                if r == 0:
                    check_rewrite(work, shape)
            result["times"].append(elapsed)
            if usage:
                result.setdefault("cpu", []).append(usage[1])
                result["rss"] = max(result.get("rss", 0), usage[0])
            if kind == "pass" and expected is None:
                expected = outcome(work)
            if kind in unchecked and expected is not None:
                compare(kind, outcome(work), expected)
                unchecked.discard(kind)
        print("  round %d: %s   pass / floor %.2f" % (
            r + 1, ", ".join("%s %.2f s" % (k, results[k]["times"][-1]) for k in kinds),
            results["pass"]["times"][-1] / results["floor"]["times"][-1]), flush=True)
    if unchecked:
        raise RuntimeError("no pass to compare the %s floor with" % ", ".join(sorted(unchecked)))
    shutil.rmtree(work, ignore_errors=True)
    for path in libraries.values():
        shutil.rmtree(path, ignore_errors=True)
    return results


def ratio(results, a, b, what="times"):
    """The median over the rounds of a / b within each round."""
    return median([x / y for x, y in zip(results[a][what], results[b][what])])


def report(shape, results):
    labels = {"pass": "pass", "first": "pass, targets first", "floor": "C++ floor", "rewrite": "Python floor",
              "copies": "copies"}
    for kind, result in results.items():
        seconds = median(result["times"])
        line = "  %-20s %7.3f s  %6.3f ms per move" % (labels[kind], seconds, 1000 * seconds / shape.moves)
        if "walk" in result:
            line += "  walk %.3f s" % median(result["walk"])
        if "cpu" in result:
            line += "  CPU %.3f s  peak %.1f MB" % (median(result["cpu"]), result["rss"] / 1024)
        if kind == "floor":
            c = result["counts"]
            line += "  %.1f MB written, %d listings, %d flushes" % (c["bytes"] / 1e6, c["listings"], c["flushes"])
        elif kind == "rewrite":
            line += "  %.1f MB written" % (result["written"] / 1e6)
        elif kind == "copies":
            line += "  %.1f MB copied, each flushed" % (result["copied"] / 1e6)
        print(line)
    print("  ratios within a round (medians): " + ", ".join(
        "pass / %s %.2f" % (labels[k], ratio(results, "pass", k)) for k in results if k not in ("pass", "first")))
    if "first" in results:
        line = "  targets last / targets first: pass %.2f" % ratio(results, "pass", "first")
        if "walk" in results["pass"] and "walk" in results["first"]:
            line += ", walk %.2f" % ratio(results, "pass", "first", "walk")
        print(line)


def growth(results):
    """Each shape against the first: how the times grow beside the moves, the bytes of the
    changed areas and moves x listing size."""
    (base_shape, base), rest = results[0], results[1:]
    if not rest:
        return
    print()
    print("growth against %s:" % base_shape)
    width = max(len(str(shape)) for shape, _ in rest)
    print("  %-*s %7s %7s %9s %7s %7s %7s" % (width, "shape", "moves", "bytes", "moves*rec", "pass", "floor",
                                              "rewrite"))
    for shape, result in rest:
        grow = lambda kind: median(result[kind]["times"]) / median(base[kind]["times"])
        print("  %-*s %6.2fx %6.2fx %8.2fx %6.2fx %6.2fx %6.2fx" % (
            width, shape, shape.moves / base_shape.moves,
            result["floor"]["counts"]["bytes"] / base["floor"]["counts"]["bytes"],
            shape.moves * shape.records / (base_shape.moves * base_shape.records),
            grow("pass"), grow("floor"), grow("rewrite")))
    print("  (bytes: what the C++ floor writes, the bytes of the changed areas)")


def numbers(text):
    return [int(n.replace("_", "")) for n in text.split(",") if n]


def build_targets(targets):
    """Builds the targets (Release) in build/bench; their paths."""
    build_dir = os.path.join(SOURCE, "build", "bench")
    subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target"] + targets + ["-j", str(min(4, os.cpu_count() or 1))],
                   check=True, stdout=subprocess.DEVNULL)
    where = {"vrel_os2": os.path.join(build_dir, "app", "vrel_os2"),
             "sortpass_floor": os.path.join(build_dir, "bench", "sortpass_floor")}
    return [where[t] for t in targets]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", help="the vrel_os2 to time")
    parser.add_argument("--floor", help="the sortpass_floor to time")
    parser.add_argument("--records", type=numbers, default=[4000], help="records per listing, a comma list")
    parser.add_argument("--moves", type=numbers, default=[2000], help="DEFAULT files to move, a comma list")
    parser.add_argument("--areas", type=int, default=200)
    parser.add_argument("--targets", type=int, default=100, help="areas that receive the moves")
    parser.add_argument("--tag-rows", type=int, default=None,
                        help="a tag table of this many area rows, the targets last (the others list one "
                             "entry each), timed beside the same library with the targets first")
    parser.add_argument("--rounds", type=int, default=5, help="turns of each kind per shape (medians count)")
    parser.add_argument("--copies", action="store_true", help="time the copies floor as well")
    parser.add_argument("--grid", action="store_true", help="every shape of 4,000/16,000 records, 500/2,000/4,000 moves")
    parser.add_argument("--work", default=None, help="the directory for the libraries (default: the system's)")
    args = parser.parse_args()
    if args.grid:
        args.records, args.moves = list(GRID_RECORDS), list(GRID_MOVES)
    areas = args.tag_rows if args.tag_rows else args.areas
    if args.targets > areas or args.targets < 1 or any(r % 2 or r < 2 for r in args.records):
        parser.error("targets must be 1 to areas; records an even number")

    missing = [t for t, given in (("vrel_os2", args.program), ("sortpass_floor", args.floor)) if not given]
    built = dict(zip(missing, build_targets(missing))) if missing else {}
    program = os.path.abspath(args.program or built["vrel_os2"])
    floor = os.path.abspath(args.floor or built["sortpass_floor"])

    base = tempfile.mkdtemp(prefix="vrel-bench-", dir=args.work)
    results = []
    try:
        for records in args.records:
            for moves in args.moves:
                if args.tag_rows:
                    shape = Shape(args.tag_rows, records, moves, args.targets, FILLER_RECORDS, True)
                else:
                    shape = Shape(args.areas, records, moves, args.targets)
                print("%s:" % shape, flush=True)
                result = time_shape(base, program, floor, shape, args.rounds, args.copies)
                report(shape, result)
                results.append((shape, result))
        growth(results)
        return 0
    except RuntimeError as error:
        print(error)
        return 1
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
