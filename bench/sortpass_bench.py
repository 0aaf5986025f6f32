#!/usr/bin/python3
"""Times one "vrel_os2 /S" pass on a large library against two floors of the same library,
taken in turns within one run.

The library: AREAS areas (200) whose listing tables hold RECORDS records each (entries of one
file line and one continuation line), and a DEFAULT area of MOVES tagged files (a few KB
each, real files) spread over the first TARGETS areas (100). Every turn starts from a fresh
copy of one library built at the start; the copy is not timed.

What is timed, in turns (the order rotates from one round to the next, the medians count):

pass     vrel_os2 /S on the copy.
copies   The pass's own file operations with nothing in between, done in this one process:
         the DEFAULT listing copied once for its working copy; for every move the target's
         listing copied (its working copy), the file renamed into the target directory and
         the copy renamed over the listing; for every changed area the listing copied twice
         (its working copy and its sorted table) and the sorted table renamed over it; the
         DEFAULT working copy renamed over its listing. Every copy is flushed with fsync,
         every rename followed by a flush of its directory.
rewrite  One rewrite per changed area: every changed area's listing read, the moved entries
         (with their continuation lines) added, the entries put in file-name order and
         written once into a new table that is flushed and renamed over the listing; the
         files renamed into their target directories (each directory flushed once); the
         DEFAULT listing written once without the moved entries, flushed and renamed.

Usage: bench/sortpass_bench.py [--program PATH] [--records N[,N...]] [--moves N[,N...]]
                               [--areas N] [--targets N] [--rounds N] [--grid] [--work DIR]
Without --program the script builds vrel_os2 (Release) in build/bench. --grid times every
shape of 4,000 and 16,000 records and 500, 2,000 and 4,000 moves (slow); without it, the
shapes given (default: 4,000 records, 2,000 moves).
"""

import argparse
import datetime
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
    def __init__(self, areas, records, moves, targets):
        self.areas, self.records, self.moves, self.targets = areas, records, moves, targets

    def __str__(self):
        return "%d areas x %s records, %s moves into %d areas" % (
            self.areas, "{:,}".format(self.records), "{:,}".format(self.moves), min(self.targets, self.moves))

    def tag_of_move(self, i):
        return "AREA%03d" % (i % self.targets + 1)

    def table_of_move(self, i):
        return i % self.targets + 2


def listing_path(root, table):
    return bbslib.host_path(root, SETUP + "DIRFILES\\%d\\KW%06d.DBF" % (table % 10, table))


def build(root, shape):
    areas = [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
              "desc": "Incoming", "listing": None}]
    for a in range(1, shape.areas + 1):
        areas.append({"tag": "AREA%03d" % a, "disk": "C-DRIVE", "dir": "\\FILES\\AREA%03d\\" % a,
                      "table": a + 1, "desc": "Area %03d" % a, "listing": None})
    bbslib.build(root, {"setup": SETUP, "arealist": "MAIN", "highdir": 500,
                        "disks": [{"name": "C-DRIVE", "drive": "C"}], "areas": areas})

    for a in range(1, shape.areas + 1):
        records = []
        for i in range(shape.records // 2):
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
    for table in sorted({shape.table_of_move(i) for i in range(shape.moves)}):
        _, _, rows, size_ok = bbslib.read(listing_path(root, table))
        names = [values[1] for _, values in rows if values[0] == 1]
        moved = sum(1 for i in range(shape.moves) if shape.table_of_move(i) == table)
        if not size_ok or len(names) != shape.records // 2 + moved or names != sorted(names):
            raise RuntimeError("the rewrite floor left a wrong listing: table %d" % table)
    _, _, rows, size_ok = bbslib.read(listing_path(root, 1))
    if not size_ok or rows:
        raise RuntimeError("the rewrite floor left entries in DEFAULT")


# ---- the pass ----------------------------------------------------------------------------------

def run_pass(root, program, shape):
    """Seconds, and (peak resident kilobytes, CPU seconds) or None when unknown; raises when the
    pass failed or moved less than all."""
    exe = os.path.join(root, "VARREL", "vrel_os2")
    env = dict(os.environ, VARREL_DRIVE_C=root)
    log = os.path.join(root, "pass.log")
    peak_file = os.path.join(root, "pass.rss")
    command = [exe, "/S"]
    # GNU time reports the pass's own peak; the rusage of a child of this process would count
    # the copy of the interpreter that the child is before it runs the pass.
    if os.access(TIME, os.X_OK):
        command = [TIME, "-f", "%M %U %S", "-o", peak_file] + command
    with open(log, "wb") as out:
        started = time.perf_counter()
        done = subprocess.run(command, cwd=root, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - started
    if done.returncode != 0:
        raise RuntimeError("the pass failed with exit code %d: %s" % (done.returncode, done.stderr.decode("cp437")))
    with open(log, "rb") as f:
        text = f.read().decode("cp437")
    moves, errors = text.count("  Moving: "), text.count("ERROR: ")
    if moves != shape.moves or errors:
        raise RuntimeError("the pass made %d moves of %d, %d errors" % (moves, shape.moves, errors))
    usage = None
    if os.path.exists(peak_file):
        with open(peak_file) as f:
            peak, user, system = f.read().split()[-3:]
        usage = (int(peak), float(user) + float(system))
    return elapsed, usage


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


def time_shape(base, program, shape, rounds):
    pristine = os.path.join(base, "pristine")
    work = os.path.join(base, "turn")
    if os.path.exists(pristine):
        shutil.rmtree(pristine)
    started = time.perf_counter()
    build(pristine, shape)
    shutil.copy2(program, os.path.join(pristine, "VARREL", "vrel_os2"))
    print("  library built in %.1f s" % (time.perf_counter() - started), flush=True)

    times = {"pass": [], "copies": [], "rewrite": []}
    info = {}
    order = ["pass", "copies", "rewrite"]
    for r in range(rounds):
        for kind in order[r % 3:] + order[:r % 3]:
            fresh_copy(pristine, work)
            started = time.perf_counter()
            if kind == "pass":
                elapsed, usage = run_pass(work, program, shape)
                if usage:
                    info.setdefault("cpu", []).append(usage[1])
                    info["rss"] = max(info.get("rss", 0), usage[0])
            elif kind == "copies":
                info["copied"] = floor_copies(work, shape)
                elapsed = time.perf_counter() - started
            else:
                info["written"] = floor_rewrite(work, shape)
                elapsed = time.perf_counter() - started
                if r == 0:
                    check_rewrite(work, shape)
            times[kind].append(elapsed)
        print("  round %d: pass %.2f s, copies %.2f s, rewrite %.2f s" %
              (r + 1, times["pass"][-1], times["copies"][-1], times["rewrite"][-1]), flush=True)
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(pristine, ignore_errors=True)
    result = {k: median(v) for k, v in times.items()}
    result.update(info)
    return result


def report(shape, result):
    p, c, w = result["pass"], result["copies"], result["rewrite"]
    peak = ""
    if "rss" in result:
        peak = "  %.2f s on the CPU, peak %.1f MB resident" % (median(result["cpu"]), result["rss"] / 1024)
    print("  pass     %8.2f s  %6.2f ms per move%s" % (p, 1000 * p / shape.moves, peak))
    print("  copies   %8.2f s  %6.2f ms per move  %.1f MB copied, each flushed   pass / copies  %6.2f" %
          (c, 1000 * c / shape.moves, result["copied"] / 1e6, p / c))
    print("  rewrite  %8.2f s  %6.2f ms per move  %.1f MB written once         pass / rewrite %6.2f" %
          (w, 1000 * w / shape.moves, result["written"] / 1e6, p / w))


def growth(results):
    """Each shape against the first: how the times grow beside the moves, the bytes of the
    changed areas and moves x listing size."""
    (base_shape, base), rest = results[0], results[1:]
    if not rest:
        return
    print()
    print("growth against %s:" % base_shape)
    width = max(len(str(shape)) for shape, _ in rest)
    print("  %-*s %7s %7s %9s %7s %7s %7s" % (width, "shape", "moves", "bytes", "moves*rec", "pass", "copies",
                                              "rewrite"))
    for shape, result in rest:
        print("  %-*s %6.2fx %6.2fx %8.2fx %6.2fx %6.2fx %6.2fx" % (
            width, shape, shape.moves / base_shape.moves, result["written"] / base["written"],
            shape.moves * shape.records / (base_shape.moves * base_shape.records),
            result["pass"] / base["pass"], result["copies"] / base["copies"], result["rewrite"] / base["rewrite"]))
    print("  (bytes: what the rewrite floor writes, the bytes of the changed areas)")


def numbers(text):
    return [int(n.replace("_", "")) for n in text.split(",") if n]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program")
    parser.add_argument("--records", type=numbers, default=[4000], help="records per listing, a comma list")
    parser.add_argument("--moves", type=numbers, default=[2000], help="DEFAULT files to move, a comma list")
    parser.add_argument("--areas", type=int, default=200)
    parser.add_argument("--targets", type=int, default=100, help="areas that receive the moves")
    parser.add_argument("--rounds", type=int, default=3, help="turns of each kind per shape (medians count)")
    parser.add_argument("--grid", action="store_true", help="every shape of 4,000/16,000 records, 500/2,000/4,000 moves")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    if args.grid:
        args.records, args.moves = list(GRID_RECORDS), list(GRID_MOVES)
    if args.targets > args.areas or args.targets < 1 or any(r % 2 or r < 2 for r in args.records):
        parser.error("targets must be 1 to areas; records an even number")

    program = args.program
    if not program:
        build_dir = os.path.join(SOURCE, "build", "bench")
        subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build_dir, "--target", "vrel_os2", "-j", str(min(4, os.cpu_count() or 1))],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(build_dir, "app", "vrel_os2")

    base = tempfile.mkdtemp(prefix="vrel-bench-", dir=args.work)
    results = []
    try:
        for records in args.records:
            for moves in args.moves:
                shape = Shape(args.areas, records, moves, args.targets)
                print("%s:" % shape, flush=True)
                result = time_shape(base, program, shape, args.rounds)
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
