#!/usr/bin/python3
"""Runs a real program, vrel_os2 or vrel_dos, on small BBS libraries in temporary trees.

A tree is one host directory mapped as drive C: (VARREL_DRIVE_C). The BBS library is built
into it with python3-dbf (tests/fixtures/bbslib.py), the program is installed in C:\\VARREL
with its configuration CTL\\_GSET.DBF, and every table is read back with python3-dbfread.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VARREL_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "fixtures"))
import bbslib  # noqa: E402

import dbf  # noqa: E402

# The program under test: VREL_PROGRAM names either executable (both give the same output and
# tables), or its test build with the fault injection (vrel_os2_fault, vrel_dos_fault), which
# the tests that set VARREL_FAULT_* need; the tree installs it under the shipped program's name.
PROGRAM = os.environ.get("VREL_PROGRAM", os.environ.get("VREL_OS2", ""))
PROGRAM_NAME = re.sub(r"_fault$", "", os.path.basename(PROGRAM)) or "vrel_os2"
WORK = os.environ.get("VARREL_TEST_WORK", tempfile.gettempdir())
CONFIG_FIELDS = "REVISION N(6,3); VENSETPATH C(45); TICAREA C(8)"
MARKER = "Undefined Tick Area: "


# scripts/compare_programs.py: every run of the program is appended to this file as one JSON
# line (the test and the run's number within it, the arguments, the exit code, the output and
# the SHA-256 of every file of the drive afterwards), so that two builds can be compared run by run.
RUN_RECORD = os.environ.get("VARREL_RUN_RECORD")
_runs_of_test = {}


def masked(text):
    """The text with what differs from run to run masked: the time of day, the process number
    in a working copy's name and the number of a temporary file."""
    text = re.sub(r"\b\d\d:\d\d(:\d\d)?\b", "hh:mm", text)
    text = re.sub(r"\d+\.\$\$\$", "<pid>.$$$", text)
    return re.sub(r"\.\d+\.tmp\b", ".<n>.tmp", text)


def comparable_digest(relative, data):
    """The SHA-256 of a file's bytes; of a journal, of its lines without their checksums and
    with the device and inode numbers (six digits and more) masked, which differ from tree to tree."""
    import hashlib
    if os.path.basename(relative).upper().startswith("VARREL.JN"):
        lines = data.decode("latin-1").split("\n")
        data = "\n".join(re.sub(r"\d{6,}", "<n>", line[9:]) for line in lines).encode("latin-1")
    return hashlib.sha256(data).hexdigest()


def tree_digests(root, skip=()):
    """Every file below root (path relative to it, masked) -> comparable_digest. The trace of a
    test build is left out: it names host paths, which differ from tree to tree."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            if path in skip or name == "trace.txt" or not os.path.isfile(path):
                continue
            relative = masked(os.path.relpath(path, root))
            try:
                with open(path, "rb") as f:
                    files[relative] = comparable_digest(relative, f.read())
            except OSError as e:
                files[relative] = "unreadable: %s" % e.strerror
    return files


def record_run(tree, args, result):
    import inspect
    import json
    import unittest
    test = "?"
    for frame in inspect.stack():
        owner = frame.frame.f_locals.get("self")
        if isinstance(owner, unittest.TestCase):
            test = owner.id()
            break
    number = _runs_of_test[test] = _runs_of_test.get(test, 0) + 1
    with open(RUN_RECORD, "a") as f:
        f.write(json.dumps({"run": "%s#%d" % (test, number), "args": list(args), "code": result[0],
                            "stdout": masked(result[1]), "stderr": masked(result[2]),
                            "files": tree_digests(tree.root, skip=(tree.exe,))}) + "\n")


def tic(text, tag):
    """A first description line as the BBS's ticker writes it: the marker at column 45."""
    return text.ljust(45) + MARKER + tag


def stored(name):
    """A DOSNAME as stored: 12 characters, blank-padded."""
    return name.ljust(12)


class Tree:
    """One temporary drive C: with a BBS library and the installed program."""

    def __init__(self, library=None, config=("\\BBS\\", "MAIN"), revision=1.0, install=True):
        os.makedirs(WORK, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="vrel-", dir=WORK)
        if library is not None:
            bbslib.build(self.root, library)
        self.program_dir = os.path.join(self.root, "VARREL")
        os.makedirs(self.program_dir)
        self.exe = os.path.join(self.program_dir, PROGRAM_NAME)
        if install:
            try:
                os.link(PROGRAM, self.exe)
            except OSError:
                shutil.copy2(PROGRAM, self.exe)
        if config is not None:
            self.write_config(config[0], config[1], revision)

    def clone(self):
        """A copy of the whole tree, program included, under a new root."""
        other = Tree.__new__(Tree)
        other.root = tempfile.mkdtemp(prefix="vrel-", dir=WORK)
        shutil.rmtree(other.root)
        shutil.copytree(self.root, other.root, symlinks=True)
        other.program_dir = os.path.join(other.root, "VARREL")
        other.exe = os.path.join(other.program_dir, PROGRAM_NAME)
        return other

    def traced_operations(self, only=None):
        """The file operations of one pass on a copy of the tree (a test build's trace), each as
        [number, kind, host path], and the copy (removed already) for the host paths it names;
        only names the kinds to trace ("open,rename"), else all."""
        other = self.clone()
        try:
            trace = os.path.join(other.root, "trace.txt")
            env = {"VARREL_FAULT_TRACE": trace}
            if only:
                env["VARREL_FAULT_ONLY"] = only
            other.run("/S", env=env)
            with open(trace) as f:
                ops = [line.split(" ", 2) for line in f.read().splitlines()]
            return ops, other
        finally:
            other.cleanup()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def host(self, dos_path):
        return bbslib.host_path(self.root, dos_path)

    def write_config(self, setup, arealist, revision):
        path = os.path.join(self.program_dir, "CTL", "_GSET.DBF")
        bbslib.write_rows(path, CONFIG_FIELDS,
                          [{"REVISION": revision, "VENSETPATH": setup, "TICAREA": arealist}])

    def run(self, *args, stdin=subprocess.DEVNULL, close_stdin=False, env=None, timeout=60, user=None):
        """Runs the program from the drive's root; returns (exit code, stdout, stderr). With a
        user (a pwd entry) the program runs as that user (see give_to)."""
        environment = dict(os.environ)
        for key in list(environment):
            if key.startswith("VARREL_DRIVE_") or key.startswith("VARREL_FAULT_"):
                del environment[key]
        environment["VARREL_DRIVE_C"] = self.root
        environment.update(env or {})
        kwargs = {}
        if close_stdin:
            kwargs["preexec_fn"] = lambda: os.close(0)
            stdin = None
        if user is not None:
            def drop():
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
            kwargs["preexec_fn"] = drop
        # A session of its own: no controlling terminal (/dev/tty) for the menu to take.
        done = subprocess.run([self.exe] + list(args), cwd=self.root, env=environment,
                              stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, start_new_session=True, **kwargs)
        result = (done.returncode, done.stdout.decode("cp437"), done.stderr.decode("cp437"))
        if RUN_RECORD:
            record_run(self, args, result)
        return result

    def give_to(self, user):
        """Makes the user the owner of every file and directory of the tree but the program
        file, which may be a link to the build's own."""
        for directory, _, files in os.walk(self.root):
            os.chown(directory, user.pw_uid, user.pw_gid)
            for f in files:
                path = os.path.join(directory, f)
                if path != self.exe:
                    os.chown(path, user.pw_uid, user.pw_gid)

    def read(self, dos_path):
        """The records of a table as (deleted, [values]) with dbfread's values."""
        _, fields, records, size_ok = bbslib.read(self.host(dos_path))
        if not size_ok:
            raise AssertionError("file length disagrees with the header: " + dos_path)
        return fields, records

    def rows(self, dos_path, *names):
        """The live records of a table as tuples of the named fields (texts stripped)."""
        fields, records = self.read(dos_path)
        index = [[f.name for f in fields].index(n) for n in names]
        result = []
        for deleted, values in records:
            if deleted:
                continue
            row = []
            for i in index:
                v = values[i]
                if isinstance(v, str):
                    v = v.strip(" ")
                elif isinstance(v, float) and v == int(v):
                    v = int(v)
                elif hasattr(v, "strftime"):
                    v = v.strftime("%Y%m%d")
                row.append(v)
            result.append(tuple(row))
        return result

    def listing(self, dos_path):
        """A listing table as (type, name, size, date, description, dlcount) rows; every
        record, deleted ones marked with a leading '*' on the type."""
        fields, records = self.read(dos_path)
        names = [f.name for f in fields]
        out = []
        for deleted, values in records:
            v = dict(zip(names, values))
            date = v["DATE"].strftime("%Y%m%d") if v["DATE"] else ""
            out.append((("*" if deleted else "") + str(int(v["ENTRYTYPE"] or 0)),
                        v["DOSNAME"].rstrip(" "), int(v["SIZE"] or 0), date,
                        v["DESCRIPTIO"].rstrip(" "), int(v["DLCOUNT"] or 0)))
        return out

    def dump_all(self):
        """Every DBF of the tree (path relative to the root -> bbslib dump text)."""
        result = {}
        for directory, _, files in os.walk(self.root):
            for f in files:
                if f.upper().endswith(".DBF"):
                    path = os.path.join(directory, f)
                    result[os.path.relpath(path, self.root)] = bbslib.dump(path)
        return result

    def plain_files(self):
        """Every file of the tree but the tables, as (path relative to the root, size,
        modification time)."""
        result = []
        for directory, _, files in os.walk(self.root):
            for f in files:
                if not f.upper().endswith(".DBF"):
                    path = os.path.join(directory, f)
                    info = os.stat(path)
                    result.append((os.path.relpath(path, self.root), info.st_size, info.st_mtime_ns))
        return sorted(result)

    def files(self, dos_dir):
        return sorted(os.listdir(self.host(dos_dir)))

    def leftovers(self):
        """Working copies, sort tables and other temporary files left anywhere in the tree."""
        found = []
        for directory, _, files in os.walk(self.root):
            for f in files:
                upper = f.upper()
                if upper.endswith(".$$$") or upper.endswith(".SRT") or upper.endswith(".NEW") \
                        or upper.endswith("~"):
                    found.append(os.path.relpath(os.path.join(directory, f), self.root))
        return found


TIMESTAMP = re.compile(r"^AUTO-CLEANING: \d\d/\d\d/(\d\d|\d{4}) \d\d:\d\d:\d\d$")


def output_lines(text):
    """Standard output as lines, the auto-cleaning time replaced by a fixed text."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return ["AUTO-CLEANING: <time>" if TIMESTAMP.match(line) else line for line in lines]


def library(areas, **extra):
    """A library description with the common setup: \\BBS\\, area list MAIN, HIGHDIR 10,
    disk C-DRIVE on drive C and NODRIVE without a drive letter."""
    desc = {"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
            "disks": [{"name": "C-DRIVE", "drive": "C"}, {"name": "NODRIVE", "drive": " "}],
            "areas": areas}
    desc.update(extra)
    return desc


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("cp437"))

