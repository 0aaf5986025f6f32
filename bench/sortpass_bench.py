#!/usr/bin/python3
"""Times one "vrel_os2 /S" pass on a large library against the floor of its file copies.

The library: 200 areas whose listing tables hold 4,000 records each, and a DEFAULT area of
2,000 tagged files (a few KB each, real files) spread over the first 100 areas.

The floor: the pass copies the target's listing table once per move (its working copy), the
DEFAULT listing once, and every changed area's listing once more for its final sort. The
floor copies exactly those tables, each flushed to disk with fsync as the pass's commits
are, and nothing else. It is timed twice: with cp (one process per copy, then an fsync of
the copy), and with the copy made inside this script (no process start per copy), the
stricter of the two.

Usage: bench/sortpass_bench.py [--program PATH] [--work DIR] [--keep]
Without --program the script builds vrel_os2 (Release) in build/bench.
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

AREAS = 200
RECORDS = 4000
DEFAULT_FILES = 2000
TARGET_AREAS = 100
LISTING = [("ENTRYTYPE", "N", 2, 0), ("DOSNAME", "C", 12, 0), ("SIZE", "N", 4, 0),
           ("DATE", "D", 8, 0), ("DESCRIPTIO", "C", 76, 0), ("DLCOUNT", "N", 3, 0)]
MARKER = "Undefined Tick Area: "


def dbf_bytes(fields, records):
    """A dBASE III table (the layout the engine writes without memo) from record tuples."""
    record_len = 1 + sum(f[2] for f in fields)
    header_len = 32 + 32 * len(fields) + 1
    today = datetime.date.today()
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, today.year - 1900, today.month, today.day,
                                len(records), header_len, record_len))
    out[29] = 0x01
    for name, ftype, width, dec in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), ftype.encode(), width, dec)
    out += b"\r"
    for values in records:
        out += b" "
        for (name, ftype, width, dec), v in zip(fields, values):
            if ftype == "N":
                text = ("" if v is None else str(v)).rjust(width)
            else:
                text = ("" if v is None else str(v)).ljust(width)
            out += text.encode("cp437")[:width]
    out += b"\x1a"
    return bytes(out)


def listing_record(kind, name, size, date, desc, dlcount=0):
    return (kind, name, size, date, desc, dlcount)


def build(root):
    setup = "\\BBS\\"
    areas = [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
              "desc": "Incoming", "listing": None}]
    for a in range(1, AREAS + 1):
        areas.append({"tag": "AREA%03d" % a, "disk": "C-DRIVE", "dir": "\\FILES\\AREA%03d\\" % a,
                      "table": a + 1, "desc": "Area %03d" % a, "listing": None})
    bbslib.build(root, {"setup": setup, "arealist": "MAIN", "highdir": 500,
                        "disks": [{"name": "C-DRIVE", "drive": "C"}], "areas": areas})

    # Listings of the 200 areas: entries of one file line and one continuation line.
    for a in range(1, AREAS + 1):
        table = a + 1
        records = []
        for i in range(RECORDS // 2):
            records.append(listing_record(1, "F%07d.ZIP" % i, 3, "20250101", "File %d of area %d" % (i, a), 5))
            records.append(listing_record(2, "", 0, "", "second line of file %d" % i))
        path = bbslib.host_path(root, setup + "DIRFILES\\%d\\KW%06d.DBF" % (table % 10, table))
        with open(path, "wb") as f:
            f.write(dbf_bytes(LISTING, records))

    # The DEFAULT area: 2,000 tagged files with real files of a few KB.
    default_dir = bbslib.host_path(root, "\\FILES\\DEFAULT\\")
    records = []
    stamp = datetime.datetime(2026, 1, 5, 12, 0, 0).timestamp()
    for i in range(DEFAULT_FILES):
        name = "N%07d.ZIP" % i
        tag = "AREA%03d" % (i % TARGET_AREAS + 1)
        size = 2048 + (i % 3) * 1024
        records.append(listing_record(1, name, size // 1024, "20260105", ("New file %d" % i).ljust(45) + MARKER + tag))
        records.append(listing_record(2, "", 0, "", "continuation of new file %d" % i))
        path = os.path.join(default_dir, name)
        with open(path, "wb") as f:
            f.write(b"x" * size)
        os.utime(path, (stamp, stamp))
    with open(bbslib.host_path(root, setup + "DIRFILES\\1\\KW000001.DBF"), "wb") as f:
        f.write(dbf_bytes(LISTING, records))

    # A check by the independent reader that the generated tables are sound.
    bbslib.read(bbslib.host_path(root, setup + "DIRFILES\\2\\KW000002.DBF"))
    bbslib.read(bbslib.host_path(root, setup + "DIRFILES\\1\\KW000001.DBF"))

    program_dir = os.path.join(root, "VARREL")
    bbslib.write_rows(os.path.join(program_dir, "CTL", "_GSET.DBF"),
                      "REVISION N(6,3); VENSETPATH C(45); TICAREA C(8)",
                      [{"REVISION": 1.0, "VENSETPATH": setup, "TICAREA": "MAIN"}])
    return program_dir


def listing_path(root, table):
    return bbslib.host_path(root, "\\BBS\\DIRFILES\\%d\\KW%06d.DBF" % (table % 10, table))


def floor_copies(root):
    """The tables the pass copies, in the pass's order: the DEFAULT listing, each move's
    target listing, each changed area's listing for its sort."""
    copies = [listing_path(root, 1)]
    for i in range(DEFAULT_FILES):
        copies.append(listing_path(root, i % TARGET_AREAS + 2))
    for a in range(TARGET_AREAS):
        copies.append(listing_path(root, a + 2))
    return copies


def copy_and_flush(source, target):
    with open(source, "rb") as src, open(target, "wb") as dst:
        shutil.copyfileobj(src, dst, 1 << 20)
        dst.flush()
        os.fsync(dst.fileno())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program")
    parser.add_argument("--work", default=None)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    program = args.program
    if not program:
        build_dir = os.path.join(SOURCE, "build", "bench")
        subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build_dir, "--target", "vrel_os2", "-j", str(os.cpu_count())],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(build_dir, "app", "vrel_os2")

    root = tempfile.mkdtemp(prefix="vrel-bench-", dir=args.work)
    try:
        started = time.perf_counter()
        program_dir = build(root)
        print("library built in %.1f s under %s" % (time.perf_counter() - started, root))
        exe = os.path.join(program_dir, "vrel_os2")
        shutil.copy2(program, exe)

        # The floor, on the tables as they are before the pass.
        copies = floor_copies(root)
        subprocess.run(["sync"])
        started = time.perf_counter()
        for source in copies:
            target = source + ".cpy"
            copy_and_flush(source, target)
            os.remove(target)
        floor = time.perf_counter() - started
        copied = sum(os.path.getsize(p) for p in copies)

        subprocess.run(["sync"])
        started = time.perf_counter()
        for source in copies:
            target = source + ".cpy"
            subprocess.run(["cp", source, target], check=True)
            fd = os.open(target, os.O_RDONLY)
            os.fsync(fd)
            os.close(fd)
            os.remove(target)
        floor_cp = time.perf_counter() - started

        subprocess.run(["sync"])
        env = dict(os.environ, VARREL_DRIVE_C=root)
        log = os.path.join(root, "pass.log")
        started = time.perf_counter()
        with open(log, "wb") as out:
            done = subprocess.run([exe, "/S"], cwd=root, env=env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - started
        if done.returncode != 0:
            print("the pass failed with exit code %d: %s" % (done.returncode, done.stderr.decode("cp437")))
            return 1
        with open(log, "rb") as f:
            text = f.read().decode("cp437")
        moves = text.count("  Moving: ")
        errors = text.count("ERROR: ")
        sorts = text.count("Sorting: ")

        print("pass: %d moves, %d errors, %d areas sorted" % (moves, errors, sorts))
        print("floor: %d table copies, %.0f MB, each flushed" % (len(copies), copied / 1e6))
        print("pass                 %.2f s" % elapsed)
        print("floor, cp + fsync    %.2f s   ratio %.2f" % (floor_cp, elapsed / floor_cp))
        print("floor, copy + fsync  %.2f s   ratio %.2f" % (floor, elapsed / floor))
        return 0 if moves == DEFAULT_FILES and errors == 0 else 1
    finally:
        if args.keep:
            print("kept " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
