#!/usr/bin/python3
"""Whole-pass fault sweeps and concurrent passes of vrel_os2 or vrel_dos (VREL_PROGRAM).

Sweep: on a generated library, a pass is ended at file operation N (the fault seam's exit
mode), or operation N fails with ENOSPC or with EIO, for every N that an undisturbed pass
performs; then one more pass runs undisturbed. Afterwards the library must be the library
that one undisturbed pass makes: the same files with the same contents in the same places
(no file lost, none twice, no temporary or side file left), the same tables holding the same
live records (each read with python3-dbfread, its header count matching its size). The
undisturbed pass itself is checked once against what the library must look like: every
file in the directory its tag names, listed there with all its description lines and in no
other listing, each new area with one tag-table row, one area-list row and one listing
table, HIGHDIR counting each once, every area that received files in file-name order.

Repair sweep: a pass stopped where the journal holds each kind of record, then the pass that
repairs it ended or failed at each of its own operations, then one more pass.

Concurrency: two and three passes started within a few milliseconds of each other leave the
library exactly as the same passes run one after another.

Run as a script for the full sweep with its figures:
    VREL_PROGRAM=build/normal/app/vrel_os2 /usr/bin/python3 tests/app/sweep_test.py [exit|nospace|fail|repair ...]
(or VREL_PROGRAM=build/normal/app/vrel_dos for the DOS program).
In the test suite each mode runs every N (VARREL_SWEEP_EVERY=k runs every k-th N only).
The trees live on /dev/shm where it is writable (VARREL_SWEEP_WORK chooses another place).
"""

import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import vrel
from vrel import Tree, library, tic, write_text

import bbslib  # noqa: E402  (on the path that vrel sets)


def fast_work_directory():
    """The sweeps flush thousands of times; on a memory file system (where one is at hand)
    that costs nothing and keeps the disk free for the other tests running meanwhile."""
    chosen = os.environ.get("VARREL_SWEEP_WORK")
    if not chosen and os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        chosen = os.path.join("/dev/shm", "varrel-sweep-%d" % os.getuid())
    if chosen:
        os.makedirs(chosen, exist_ok=True)
        vrel.WORK = chosen


fast_work_directory()


def clone(tree):
    """A copy of a tree whose program file is a link to the original's (same file system)."""
    other = Tree.__new__(Tree)
    other.root = tempfile.mkdtemp(prefix="vrel-", dir=vrel.WORK)
    shutil.rmtree(other.root)
    shutil.copytree(tree.root, other.root, symlinks=True,
                    ignore=lambda d, names: [vrel.PROGRAM_NAME] if os.path.samefile(d, tree.program_dir) else [])
    other.program_dir = os.path.join(other.root, "VARREL")
    other.exe = os.path.join(other.program_dir, vrel.PROGRAM_NAME)
    os.link(tree.exe, other.exe)
    return other

HEADER = "Files that came in without an area"


def entry(name, desc, size=1, date="2026-01-05", dlcount=0):
    return [1, name, size, date, desc, dlcount]


def cont(text):
    return [2, "", 0, "", text, 0]


def sweep_library():
    """DEFAULT with files for existing areas (appended, overwriting an entry with more and
    with fewer description lines, a tag in other letter case), for two areas that only the
    filebone lists name (one receiving two files), an unknown tag and an untagged file;
    TOOLS and GAMES with header lines, entries and continuation lines."""
    default = {
        "tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1, "desc": "Incoming",
        "listing": [
            [0, "", 0, "", HEADER, 0],
            entry("A1.ZIP", tic("Tool A1", "TOOLS")), cont("a1 line 2"), cont("a1 line 3"),
            entry("A2.ZIP", tic("Tool A2 new", "TOOLS")), cont("a2 new line 2"),
            entry("G1.ZIP", tic("Game G1 new", "GAMES")), cont("g1 new line 2"), cont("g1 new line 3"),
            entry("N1.ZIP", tic("New one first", "NEWONE")), cont("n1 line 2"),
            entry("U1.ZIP", tic("Unknown", "NOSUCH")),
            entry("N2.ZIP", tic("New two", "NEWTWO")),
            entry("P1.ZIP", "Plain file without a tag"), cont("p1 line 2"),
            entry("N3.ZIP", tic("New one second", "NEWONE")),
            entry("G2.ZIP", tic("Game G2", "games")),
        ],
        "files": [[n, 700 + i * 300, "2026-01-05"] for i, n in enumerate(
            ["A1.ZIP", "A2.ZIP", "G1.ZIP", "N1.ZIP", "U1.ZIP", "N2.ZIP", "P1.ZIP", "N3.ZIP", "G2.ZIP"])],
    }
    tools = {
        "tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "desc": "Tools",
        "listing": [[0, "", 0, "", "Tools", 0], [0, "", 0, "", "=====", 0],
                    entry("Z.ZIP", "Zed"), cont("zed line 2"),
                    entry("A2.ZIP", "Tool A2 old", dlcount=4), cont("old 2"), cont("old 3"), cont("old 4"),
                    entry("M.ZIP", "Em")],
        "files": [["Z.ZIP", 100, "2026-01-05"], ["A2.ZIP", 200, "2025-01-01"], ["M.ZIP", 300, "2026-01-05"]],
    }
    games = {
        "tag": "GAMES", "disk": "C-DRIVE", "dir": "\\FILES\\GAMES\\", "table": 3, "desc": "Games",
        "listing": [entry("X.ZIP", "Ex"), cont("ex line 2"), entry("G1.ZIP", "Game G1 old"),
                    entry("B.ZIP", "Bee")],
        "files": [["X.ZIP", 100, "2026-01-05"], ["G1.ZIP", 200, "2025-01-01"], ["B.ZIP", 300, "2026-01-05"]],
    }
    return library([default, tools, games], highdir=10)


def small_library():
    """A small library for the concurrency runs: two moves, one of them into a new area."""
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
               "listing": [entry("ONE.ZIP", tic("One", "TOOLS")), cont("one line 2"),
                           entry("NEW.ZIP", tic("New", "NEWONE"))],
               "files": [["ONE.ZIP", 10, "2026-01-05"], ["NEW.ZIP", 20, "2026-01-05"]]}
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2,
             "listing": [entry("Z.ZIP", "Zed")], "files": [["Z.ZIP", 5, "2026-01-05"]]}
    return library([default, tools], highdir=10)


def base_tree(desc, filebones):
    tree = Tree(desc)
    # Every file of the library gets contents of its own, so that it can be followed.
    for directory, _, files in os.walk(os.path.join(tree.root, "FILES")):
        for f in files:
            path = os.path.join(directory, f)
            info = os.stat(path)
            with open(path, "wb") as out:
                out.write(("%s:%s:" % (os.path.basename(directory), f)).encode().ljust(info.st_size, b"."))
            os.utime(path, (info.st_atime, info.st_mtime))
    for name, text in filebones.items():
        write_text(tree.host("\\FILES\\DEFAULT\\" + name), text)
    return tree


FILEBONES = {"filebone.na": "AREA NEWONE 0 X New area one\r\n",
             "filebone.no": "AREA OTHER 0 X Other\r\nAREA NEWTWO 0 X New area two\r\n"}


def state(tree):
    """What a library is: every table's live records (the table read with dbfread, its size
    matching its header), and every other file's path and contents. The lock file is the
    library's own and lasts; it is left out."""
    tables, files, problems = {}, {}, []
    for directory, _, names in os.walk(tree.root):
        for name in names:
            path = os.path.join(directory, name)
            rel = os.path.relpath(path, tree.root)
            if rel.startswith("VARREL" + os.sep) or name in ("VARREL.LCK", "trace.txt"):
                continue
            if name.upper().endswith(".DBF"):
                try:
                    header, fields, records, size_ok = bbslib.read(path)
                except Exception as error:  # an unreadable table is a finding
                    problems.append("%s unreadable: %s" % (rel, error))
                    continue
                if not size_ok:
                    problems.append("%s: file length disagrees with the header" % rel)
                tables[rel] = [tuple(bbslib.format_value(f, v, False) for f, v in zip(fields, values))
                               for deleted, values in records if not deleted]
            else:
                with open(path, "rb") as f:
                    files[rel] = hashlib.sha1(f.read()).hexdigest()
    return tables, files, problems


def differences(got, want):
    """A short description of how two states differ."""
    lines = list(got[2])
    for kind, a, b in (("table", got[0], want[0]), ("file", got[1], want[1])):
        for key in sorted(set(a) | set(b)):
            if key not in a:
                lines.append("%s missing: %s" % (kind, key))
            elif key not in b:
                lines.append("%s extra: %s" % (kind, key))
            elif a[key] != b[key]:
                lines.append("%s differs: %s: %s != %s" % (kind, key, a[key], b[key]))
    return lines


MEMO_FIELDS = "ENTRYTYPE N(2,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0); NOTE M"


def memo_note(description):
    """The memo text that each record of the memo library carries: one of its own."""
    return "note of " + (description or "").strip() + " " + "m" * 80


def with_memo_field(path):
    """Rewrites a listing (python3-dbf, dBASE III) with the memo field NOTE in a DBT file."""
    import dbf
    import dbfread
    rows = [(r["ENTRYTYPE"], r["DOSNAME"], r["SIZE"], r["DATE"], r["DESCRIPTIO"], r["DLCOUNT"])
            for r in dbfread.DBF(path, encoding="cp437")]
    base = os.path.splitext(path)[0]
    os.remove(path)
    table = dbf.Table(base, MEMO_FIELDS, dbf_type="db3", codepage="cp437")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(tuple(row) + (memo_note(row[4]),))
    table.close()
    os.replace(base + ".dbf", base + ".DBF")
    os.replace(base + ".dbt", base + ".DBT")


def memo_state(tree):
    """As state, with every table read with its memo texts by dbfread: each listing record must
    carry the note of its own description, and each memo file have its table. The memo files'
    bytes are left out (where a text lies in them is the writer's choice)."""
    import dbfread
    tables, files, problems = {}, {}, []
    for directory, _, names in os.walk(tree.root):
        for name in names:
            path = os.path.join(directory, name)
            rel = os.path.relpath(path, tree.root)
            if rel.startswith("VARREL" + os.sep) or name in ("VARREL.LCK", "trace.txt"):
                continue
            upper = name.upper()
            if upper.endswith(".DBF"):
                try:
                    records = list(dbfread.DBF(path, encoding="cp437", char_decode_errors="replace"))
                except Exception as error:  # an unreadable table is a finding
                    problems.append("%s unreadable: %s" % (rel, error))
                    continue
                tables[rel] = [tuple(str(v).rstrip() for v in r.values()) for r in records]
                for r in records:
                    if "NOTE" in r and r["NOTE"] != memo_note(r["DESCRIPTIO"]):
                        problems.append("%s: the memo of %r is %r" % (rel, r["DESCRIPTIO"], r["NOTE"]))
            elif upper.endswith(".DBT"):
                if not os.path.exists(path[:-4] + ".DBF"):
                    problems.append("memo file without its table: " + rel)
            else:
                with open(path, "rb") as f:
                    files[rel] = hashlib.sha1(f.read()).hexdigest()
    return tables, files, problems


def jobs():
    return max(1, int(os.environ.get("VARREL_SWEEP_JOBS", "3")))


class Sweep:
    """One library, its undisturbed pass, and the faulty passes."""

    def __init__(self, memo=False):
        """With memo, the listings have a memo field (dBASE III with DBT files)."""
        self.state = memo_state if memo else state
        self.base = base_tree(sweep_library(), FILEBONES)
        if memo:
            for n in (1, 2, 3):
                with_memo_field(self.base.host("\\BBS\\DIRFILES\\%d\\KW00000%d.DBF" % (n, n)))
        reference = clone(self.base)
        trace = os.path.join(reference.root, "trace.txt")
        self.code, self.out, self.err = reference.run("/S", env={"VARREL_FAULT_TRACE": trace})
        with open(trace) as f:
            self.operations = [line.split(" ", 2) for line in f.read().splitlines()]
        os.remove(trace)
        self.reference = reference
        self.want = self.state(reference)

    def cleanup(self):
        self.base.cleanup()
        self.reference.cleanup()

    def case(self, mode, n):
        """The findings of one faulty pass at operation n and the pass after it."""
        t = clone(self.base)
        try:
            code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(n), "VARREL_FAULT_MODE": mode})
            findings = []
            if mode == "exit" and code != 86:
                findings.append("the faulty pass ended with %d, not at the fault" % code)
            if mode != "exit" and code not in (0, 1):
                findings.append("the faulty pass ended with %d" % code)
            errors = [line for line in out.splitlines() if line.startswith("ERROR: ")]
            # An ERROR line of a failure that leaves work undone implies exit code 1: a fault
            # never makes an ordinary refusal of a move.
            if mode != "exit" and errors and code != 1:
                findings.append("ERROR line with exit code %d: %s" % (code, errors[0]))
            opened = self.operations[n - 1] if n <= len(self.operations) else ["", "", ""]
            # A filebone list that cannot be read leaves its entry in DEFAULT for this pass: the
            # new areas may then come in another order, their tables under other numbers.
            reordered = os.path.basename(opened[2]).lower().startswith("filebone.")
            if mode != "exit" and code == 0 and not errors and not reordered:
                got = self.state(t)
                if got != self.want:
                    findings.append("failure reported as success: " + "; ".join(differences(got, self.want)[:6]))
            code2, out2, err2 = t.run("/S")
            if code2 != 0 or err2:
                findings.append("the next pass ended with %d: %s %s" % (code2, err2.strip(), out2[-400:]))
            got = self.state(t)
            if reordered:
                findings += ["after the next pass: " + f for f in invariants(t, self.state)]
            elif got != self.want:
                findings.append("after the next pass: " + "; ".join(differences(got, self.want)[:8]))
            return ["%s at operation %d (%s %s): %s" % (mode, n, opened[1], opened[2], f) for f in findings]
        finally:
            t.cleanup()

    def stopped_at(self, n):
        """A copy of the library as a pass ended at operation n left it."""
        t = clone(self.base)
        code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(n), "VARREL_FAULT_MODE": "exit"})
        return t

    def repair_case(self, stopped, operations, mode, m):
        """The findings when the pass after a stop is itself ended or failed at its operation m
        (operations: those of an undisturbed repairing pass)."""
        t = clone(stopped)
        try:
            code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(m), "VARREL_FAULT_MODE": mode})
            code2, out2, err2 = t.run("/S")
            findings = []
            if mode != "exit" and code != 1 and any(line.startswith("ERROR: ") for line in out.splitlines()):
                findings.append("the repairing pass wrote an ERROR line and ended with %d" % code)
            if code2 != 0 or err2:
                findings.append("the next pass ended with %d: %s %s" % (code2, err2.strip(), out2[-400:]))
            opened = operations[m - 1] if m <= len(operations) else ["", "", ""]
            got = self.state(t)
            if os.path.basename(opened[2]).lower().startswith("filebone."):
                findings += ["after the next pass: " + f for f in invariants(t, self.state)]
            elif got != self.want:
                findings.append("after the next pass: " + "; ".join(differences(got, self.want)[:8]))
            return ["%s at operation %d of the repairing pass (%s %s): %s" % (mode, m, opened[1], opened[2], f)
                    for f in findings]
        finally:
            t.cleanup()

    def repair_sweep(self, stop, every=1):
        """Stops a pass at operation stop, then sweeps the repairing pass; the findings."""
        stopped = self.stopped_at(stop)
        try:
            trial = clone(stopped)
            trace = os.path.join(trial.root, "trace.txt")
            trial.run("/S", env={"VARREL_FAULT_TRACE": trace})
            with open(trace) as f:
                operations = [line.split(" ", 2) for line in f.read().splitlines()]
            trial.cleanup()
            findings = []
            for mode in ("exit", "fail"):
                with concurrent.futures.ThreadPoolExecutor(max_workers=jobs()) as pool:
                    found = list(pool.map(lambda m: self.repair_case(stopped, operations, mode, m),
                                          range(1, len(operations) + 1, every)))
                findings += ["stopped at %d, %s" % (stop, f) for fs in found for f in fs]
            return len(operations), findings
        finally:
            stopped.cleanup()

    def stops(self):
        """Where to stop a pass for the repair sweeps: just before the renames that put in
        place the tag table of a new area, the first and another rewritten target listing and
        the DEFAULT listing, so that the journal holds each kind of record a pass writes."""
        ops = self.operations
        renames = [int(op[0]) for op in ops if op[1] == "rename"]

        def before(suffix):
            return [n for n in renames if ops[n - 1][2].endswith(suffix)]
        # A target listing is put in place by its working copy, sorted where it stands.
        return sorted({before("_TNAMES.NEW")[0], before("KW000002.$$$")[0], before("KW000001.$$$")[-1],
                       before("KW000003.$$$")[0]})

    def run(self, mode, numbers):
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs()) as pool:
            results = list(pool.map(lambda n: self.case(mode, n), numbers))
        return [finding for found in results for finding in found]


WHERE = {"A1.ZIP": "TOOLS", "A2.ZIP": "TOOLS", "G1.ZIP": "GAMES", "G2.ZIP": "GAMES", "N1.ZIP": "NEWONE",
         "N3.ZIP": "NEWONE", "N2.ZIP": "NEWTWO", "U1.ZIP": "DEFAULT", "P1.ZIP": "DEFAULT"}
LINES = {
    "TOOLS": ["Tools", "=====", tic("Tool A1", "TOOLS"), "a1 line 2", "a1 line 3",
              tic("Tool A2 new", "TOOLS"), "a2 new line 2", "Em", "Zed", "zed line 2"],
    "GAMES": ["Bee", tic("Game G1 new", "GAMES"), "g1 new line 2", "g1 new line 3", tic("Game G2", "games"),
              "Ex", "ex line 2"],
    "NEWONE": [tic("New one first", "NEWONE"), "n1 line 2", tic("New one second", "NEWONE")],
    "NEWTWO": [tic("New two", "NEWTWO")],
    "DEFAULT": [HEADER, tic("Unknown", "NOSUCH"), "Plain file without a tag", "p1 line 2"],
}


def invariants(tree, state_of=None):
    """What the sweep library must look like after a complete pass, whatever the numbers of
    the new areas' tables: the findings, none when all is well."""
    found = []
    tables, files, problems = (state_of or state)(tree)
    found += problems
    # Every file once (by contents), in the directory its tag names; nothing else there.
    contents = {}
    for rel, digest in files.items():
        contents.setdefault(digest, []).append(rel)
    found += ["a file lies twice: %s" % paths for paths in contents.values() if len(paths) > 1]
    plain = sorted(rel for rel in files if rel.startswith("FILES" + os.sep))
    want = sorted(os.path.join("FILES", area, name) for name, area in WHERE.items()) + \
        sorted(os.path.join("FILES", area, name) for area, name in
               [("TOOLS", "Z.ZIP"), ("TOOLS", "M.ZIP"), ("GAMES", "X.ZIP"), ("GAMES", "B.ZIP"),
                ("DEFAULT", "filebone.na"), ("DEFAULT", "filebone.no")])
    if plain != sorted(want):
        found.append("files: %s" % plain)
    for name, area in WHERE.items():
        path = tree.host("\\FILES\\%s\\%s" % (area, name))
        if os.path.exists(path):
            with open(path, "rb") as f:
                if not f.read().startswith(("DEFAULT:%s:" % name).encode()):
                    found.append("%s in %s is not the file from DEFAULT" % (name, area))
    # Nothing but the tables of the areas, the BBS's own tables and the journal's absence.
    others = sorted(rel for rel in files if not rel.startswith("FILES" + os.sep))
    if others:
        found.append("side files left: %s" % others)
    # Each area listed once in the tag table and in the area list; HIGHDIR counts the new ones.
    tnames = tables.get(os.path.join("BBS", "CTL", "_TNAMES.DBF"), [])
    tags = [r[0] for r in tnames]
    if sorted(tags) != sorted(LINES):
        found.append("tag table rows: %s" % tags)
    arealist = tables.get(os.path.join("BBS", "AREAS", "MAIN.DBF"), [])
    if sorted(r[3] for r in arealist) != sorted(r[2] for r in tnames):
        found.append("area list rows %s, tag table rows %s" % (arealist, tnames))
    if [r[2] for r in arealist] != sorted(r[2] for r in arealist):
        found.append("area list out of DIRDESC order")
    if tables.get(os.path.join("BBS", "CTL", "_GSET.DBF"), [("",)])[0][0] != "12":
        found.append("HIGHDIR: %s" % tables.get(os.path.join("BBS", "CTL", "_GSET.DBF")))
    listing_files = sorted(rel for rel in tables if rel.startswith(os.path.join("BBS", "DIRFILES")))
    if listing_files != sorted(os.path.join("BBS", "DIRFILES", r[2][7], r[2]) for r in tnames):
        found.append("listing tables: %s" % listing_files)
    # Each listing: its lines, its files in file-name order, each file there once.
    for tag, _, dirfile, _ in tnames:
        rows = tables.get(os.path.join("BBS", "DIRFILES", dirfile[7:8], dirfile), [])
        if [r[4] for r in rows] != LINES.get(tag):
            found.append("listing of %s: %s" % (tag, [r[4] for r in rows]))
    return found


def check_reference(test, sweep):
    """The undisturbed pass itself does what a pass must do."""
    test.assertEqual((sweep.code, sweep.err), (0, ""), sweep.out)
    test.assertEqual(invariants(sweep.reference, sweep.state), [])
    test.assertEqual(sweep.want[2], [])


class SweepTest(unittest.TestCase):
    """A fault at every file operation of a whole pass, then one more pass."""

    @classmethod
    def setUpClass(cls):
        cls.sweep = Sweep()

    @classmethod
    def tearDownClass(cls):
        cls.sweep.cleanup()

    def numbers(self):
        every = max(1, int(os.environ.get("VARREL_SWEEP_EVERY", "1")))
        return range(1, len(self.sweep.operations) + 1, every)

    def test_reference_pass(self):
        check_reference(self, self.sweep)

    def test_ended_at_every_operation(self):
        self.assertEqual(self.sweep.run("exit", self.numbers()), [])

    def test_disk_full_at_every_operation(self):
        self.assertEqual(self.sweep.run("nospace", self.numbers()), [])

    def test_io_error_at_every_operation(self):
        self.assertEqual(self.sweep.run("fail", self.numbers()), [])


class MemoSweepTest(unittest.TestCase):
    """The same library with memo listings, the pass ended at every file operation, then one
    more pass: each listing keeps its own memo file and every record its memo text."""

    def test_ended_at_every_operation(self):
        sweep = Sweep(memo=True)
        try:
            check_reference(self, sweep)
            every = max(1, int(os.environ.get("VARREL_SWEEP_EVERY", "1")))
            self.assertEqual(sweep.run("exit", range(1, len(sweep.operations) + 1, every)), [])
        finally:
            sweep.cleanup()


class RepairSweepTest(unittest.TestCase):
    """A pass stopped where the journal holds each kind of record, then the pass that repairs
    it ended or failed at each of its own file operations, then one more pass."""

    @classmethod
    def setUpClass(cls):
        cls.sweep = Sweep()

    @classmethod
    def tearDownClass(cls):
        cls.sweep.cleanup()

    def test_the_repair_itself_ended_or_failed_at_its_operations(self):
        # In the test suite every third operation of each repairing pass (the script: all).
        every = max(1, int(os.environ.get("VARREL_REPAIR_EVERY", "3")))
        findings = []
        for stop in self.sweep.stops():
            count, found = self.sweep.repair_sweep(stop, every)
            self.assertGreater(count, 10)
            findings += found
        self.assertEqual(findings, [])


class ConcurrencyTest(unittest.TestCase):
    """Passes started together run one after another."""

    ROUNDS = int(os.environ.get("VARREL_CONCURRENCY_ROUNDS", "200"))

    def together(self, count):
        base = base_tree(small_library(), {"filebone.na": "AREA NEWONE 0 X New area one\r\n"})
        try:
            sequential = clone(base)
            for _ in range(count):
                code, out, err = sequential.run("/S")
                self.assertEqual((code, err), (0, ""), out)
            want = state(sequential)
            sequential.cleanup()
            self.assertEqual(want[2], [])

            def one_round(i):
                t = clone(base)
                try:
                    environment = dict(os.environ, VARREL_DRIVE_C=t.root)
                    for key in list(environment):
                        if key.startswith("VARREL_FAULT_"):
                            del environment[key]
                    procs = [subprocess.Popen([t.exe, "/S"], cwd=t.root, env=environment, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                             for _ in range(count)]
                    results = [(p.wait(timeout=60), p.stdout.read(), p.stderr.read()) for p in procs]
                    for p in procs:
                        p.stdout.close()
                        p.stderr.close()
                    findings = ["round %d: a pass ended with %d: %r" % (i, code, err + out[-300:])
                                for code, out, err in results if code != 0 or err]
                    got = state(t)
                    if got != want:
                        findings.append("round %d: %s" % (i, "; ".join(differences(got, want)[:6])))
                    waited = sum(b"Waiting for another sort pass" in out for _, out, _ in results)
                    return findings, waited
                finally:
                    t.cleanup()

            with concurrent.futures.ThreadPoolExecutor(max_workers=jobs()) as pool:
                results = list(pool.map(one_round, range(self.ROUNDS)))
            self.assertEqual([f for found, _ in results for f in found], [])
            # The lock was really contended in some rounds (passes overlapped).
            self.assertGreater(sum(waited for _, waited in results), 0)
        finally:
            base.cleanup()

    def test_two_passes_together(self):
        self.together(2)

    def test_three_passes_together(self):
        self.together(3)


def main(argv):
    modes = argv[1:] or ["exit", "nospace", "fail", "repair"]
    sweep = Sweep()
    try:
        print("operations of one pass: %d" % len(sweep.operations))
        failures = 0
        for mode in modes:
            start = time.time()
            if mode == "repair":
                for stop in sweep.stops():
                    start = time.time()
                    count, found = sweep.repair_sweep(stop)
                    print("repair after a stop at %d: %d operations, ended and failed at each, in %.1f s, "
                          "%d findings" % (stop, count, time.time() - start, len(found)))
                    for line in found:
                        print("  " + line)
                    failures += len(found)
                continue
            found = sweep.run(mode, range(1, len(sweep.operations) + 1))
            print("%s: %d faulty passes in %.1f s, %d findings" % (mode, len(sweep.operations),
                                                                   time.time() - start, len(found)))
            for line in found:
                print("  " + line)
            failures += len(found)
        return 1 if failures else 0
    finally:
        sweep.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
