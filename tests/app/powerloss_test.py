#!/usr/bin/python3
"""Power-loss states of a whole pass of vrel_os2 or vrel_dos (VREL_PROGRAM).

A pass on the sweep library (sweep_test.py) is recorded with strace: every open, write (with
its bytes), copy, truncation, rename, link, removal, directory creation, time change and flush.
The record is replayed on a model of a disk that keeps only what was flushed: a file's data
are durable from its fsync on, the names of a directory from the fsync of the directory. At
each flush point (just before each fsync, and at the end of the pass) the states that a disk
can hold after a power failure are built, everything flushed kept, and
  - all unflushed operations kept;
  - the unflushed name operations of one directory dropped (those of every other directory
    kept), one directory at a time: name operations in different directories reach the disk
    in any order, and a rename across directories is a new name in one and a removal in the
    other;
  - separately, the unflushed data of one file dropped.
Each state is built as a tree and one more pass runs on it. The library must then be the
library that one undisturbed pass makes, and an ERROR line of that pass implies exit code 1.

Run as a script for the full sweep with its figures:
    VREL_PROGRAM=build/normal/app/vrel_os2 /usr/bin/python3 tests/app/powerloss_test.py
In the test suite an even sample of the states runs (VARREL_POWERLOSS_SAMPLE states).
"""

import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import vrel
import sweep_test
from sweep_test import FILEBONES, base_tree, differences, state, sweep_library

CALLS = ("openat,open,creat,write,pwrite64,writev,ftruncate,copy_file_range,lseek,close,fsync,fdatasync,"
         "rename,renameat,renameat2,link,linkat,unlink,unlinkat,mkdir,mkdirat,rmdir,utimensat")
LINE = re.compile(r"^(\w+)\((.*)\) += (-?\d+)(?:<[^>]*>)?(?: .*)?$")
HEX = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')
FD = re.compile(r"^(-?\d+|AT_FDCWD)(?:<((?:\\x[0-9a-f]{2})*)>(?:\(deleted\))?|<[^>]*>)?$")
TIMES = re.compile(r"tv_sec=(\d+), tv_nsec=(\d+)")


def unhex(text):
    return bytes.fromhex(text.replace("\\x", ""))


def split_arguments(text):
    """The top-level arguments of a call as strace writes it (strings and paths in hex)."""
    parts, depth, current, quoted = [], 0, "", False
    for c in text:
        if c == '"':
            quoted = not quoted
        elif not quoted and c in "[{":
            depth += 1
        elif not quoted and c in "]}":
            depth -= 1
        elif not quoted and depth == 0 and c == ",":
            parts.append(current.strip())
            current = ""
            continue
        current += c
    if current.strip():
        parts.append(current.strip())
    return parts


def record(tree, env=None, user=None):
    """Runs a pass under strace (as the user, when one is named); its exit code, output and the
    list of (call, arguments, result) of every call that succeeded."""
    log = os.path.join(tempfile.mkdtemp(prefix="vrel-strace-", dir=vrel.WORK), "trace")
    environment = dict(os.environ)
    for key in list(environment):
        if key.startswith("VARREL_DRIVE_") or key.startswith("VARREL_FAULT_"):
            del environment[key]
    environment["VARREL_DRIVE_C"] = tree.root
    # The leak check of a sanitizer build cannot run under ptrace; the passes on the states
    # keep it.
    environment["ASAN_OPTIONS"] = ":".join(filter(None, [environment.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    environment.update(env or {})
    done = subprocess.run(["strace", "-qq", "-f", "-y", "-xx", "-s", "100000000", "-e", "signal=none",
                           "-e", "trace=" + CALLS, "-o", log] + (["-u", user] if user else []) +
                          [tree.exe, "/S"], cwd=tree.root, env=environment,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    calls = []
    with open(log, "r", errors="replace") as f:
        for raw in f:
            raw = raw.rstrip("\n")
            raw = re.sub(r"^\s*\d+\s+", "", raw)
            m = LINE.match(raw)
            if not m or int(m.group(3)) < 0:
                continue
            calls.append((m.group(1), split_arguments(m.group(2)), int(m.group(3))))
    shutil.rmtree(os.path.dirname(log), ignore_errors=True)
    return done.returncode, done.stdout.decode("cp437"), done.stderr.decode("cp437"), calls


class Inode:
    def __init__(self, data=b"", mtime=None):
        self.data = bytearray(data)
        self.durable = bytes(data)
        self.mtime = mtime


class Disk:
    """The model: directories (relative path -> {name: inode number, or None for a
    directory}) as they are and as far as they are durable, and the inodes."""

    def __init__(self, root, skip, traced_root):
        """The disk as the tree at root holds it, for a record of a pass on a copy of that tree
        at traced_root."""
        self.root = os.path.realpath(root)
        self.inodes = {}
        self.dirs = {}
        self.gone = {}         # entries of directories removed, as last seen
        self.fds = {}
        for directory, subdirs, files in os.walk(self.root):
            rel = os.path.relpath(directory, self.root)
            rel = "" if rel == "." else rel
            entries = {d: None for d in subdirs}
            for f in files:
                path = os.path.join(directory, f)
                if path in skip:
                    continue
                info = os.stat(path)
                with open(path, "rb") as stream:
                    self.inodes[len(self.inodes)] = Inode(stream.read(), (info.st_atime_ns, info.st_mtime_ns))
                entries[f] = len(self.inodes) - 1
            self.dirs[rel] = entries
        self.durable = {d: dict(e) for d, e in self.dirs.items()}
        self.root = os.path.realpath(traced_root)

    # --- paths ---
    def relative(self, path):
        """The path relative to the root, or None outside it."""
        path = os.path.normpath(path)
        if path != self.root and not path.startswith(self.root + os.sep):
            return None
        rel = os.path.relpath(path, self.root)
        return "" if rel == "." else rel

    def path_of(self, fd_text, path_text=None):
        """The host path of an fd argument (with -y its path) or of a path relative to it."""
        m = FD.match(fd_text)
        base = unhex(m.group(2)).decode("latin-1") if m and m.group(2) is not None else None
        if path_text is None:
            return base
        path = unhex(HEX.match(path_text).group(1)).decode("latin-1")
        return path if path.startswith("/") or base is None else os.path.join(base, path)

    def entry(self, rel):
        parent, name = os.path.split(rel)
        return self.dirs.get(parent, {}), name

    # --- replay ---
    def write(self, inode, offset, data):
        node = self.inodes[inode]
        if len(node.data) < offset:
            node.data.extend(b"\0" * (offset - len(node.data)))
        node.data[offset:offset + len(data)] = data
        node.mtime = None

    def apply(self, call, args, result):
        """Replays one call; True when it is a flush (to be applied after the states of the
        flush point are taken)."""
        if call in ("open", "openat", "creat"):
            if call == "openat":
                path, flags = self.path_of(args[0], args[1]), args[2]
            else:
                path = self.path_of("AT_FDCWD", args[0])
                flags = args[1] if call == "open" else "O_CREAT|O_WRONLY|O_TRUNC"
            rel = self.relative(path) if path else None
            if rel is None:
                return False
            if rel in self.dirs or "O_DIRECTORY" in flags:
                self.fds[result] = ("dir", rel)
                return False
            entries, name = self.entry(rel)
            if name not in entries:
                if "O_CREAT" not in flags:
                    return False
                self.inodes[len(self.inodes)] = Inode()
                entries[name] = len(self.inodes) - 1
            inode = entries[name]
            if inode is None:
                self.fds[result] = ("dir", rel)
                return False
            if "O_TRUNC" in flags and ("O_WRONLY" in flags or "O_RDWR" in flags):
                self.inodes[inode].data = bytearray()
            self.fds[result] = ["file", inode, 0, "O_APPEND" in flags]
            return False
        if call == "close":
            self.fds.pop(int(FD.match(args[0]).group(1)), None)
            return False
        if call in ("write", "pwrite64", "ftruncate", "lseek", "fsync", "fdatasync", "utimensat") and \
                FD.match(args[0]) and FD.match(args[0]).group(1) != "AT_FDCWD":
            handle = self.fds.get(int(FD.match(args[0]).group(1)))
            if handle is None:
                return False
            if call in ("fsync", "fdatasync"):
                return True
            if handle[0] != "file":
                return False
            if call == "write":
                data = unhex(HEX.match(args[1]).group(1))[:result]
                offset = len(self.inodes[handle[1]].data) if handle[3] else handle[2]
                self.write(handle[1], offset, data)
                handle[2] = offset + len(data)
            elif call == "pwrite64":
                self.write(handle[1], int(args[3]), unhex(HEX.match(args[1]).group(1))[:result])
            elif call == "ftruncate":
                node = self.inodes[handle[1]]
                length = int(args[1])
                node.data = node.data[:length] + bytearray(max(0, length - len(node.data)))
            elif call == "lseek":
                handle[2] = result
            elif call == "utimensat":
                times = TIMES.findall(args[2])
                if len(times) == 2:
                    self.inodes[handle[1]].mtime = tuple(int(s) * 10**9 + int(n) for s, n in times)
            return False
        if call == "utimensat":
            rel = self.relative(self.path_of(args[0], args[1]))
            times = TIMES.findall(args[2])
            if rel is not None and len(times) == 2:
                entries, name = self.entry(rel)
                if entries.get(name) is not None:
                    self.inodes[entries[name]].mtime = tuple(int(s) * 10**9 + int(n) for s, n in times)
            return False
        if call == "copy_file_range":
            source = self.fds.get(int(FD.match(args[0]).group(1)))
            target = self.fds.get(int(FD.match(args[2]).group(1)))
            if source is None or target is None:
                return False
            data = bytes(self.inodes[source[1]].data[source[2]:source[2] + result])
            self.write(target[1], target[2], data)
            source[2] += result
            target[2] += result
            return False
        if call in ("rename", "renameat", "renameat2", "link", "linkat"):
            if call in ("rename", "link"):
                a, b = self.path_of("AT_FDCWD", args[0]), self.path_of("AT_FDCWD", args[1])
            else:
                a, b = self.path_of(args[0], args[1]), self.path_of(args[2], args[3])
            ra, rb = self.relative(a), self.relative(b)
            if ra is None or rb is None:
                return False
            source, name = self.entry(ra)
            target, new = self.entry(rb)
            if name not in source:
                return False
            inode = source[name]
            if inode is None and not call.startswith("link"):
                # A directory: its subtree takes the new path.
                for key in sorted(k for k in self.dirs if k == ra or k.startswith(ra + os.sep)):
                    self.dirs[rb + key[len(ra):]] = self.dirs.pop(key)
                    self.durable[rb + key[len(ra):]] = self.durable.pop(key, {})
            target[new] = inode
            if not call.startswith("link"):
                del source[name]
            return False
        if call in ("unlink", "unlinkat", "rmdir"):
            if call == "unlinkat":
                path = self.path_of(args[0], args[1])
            else:
                path = self.path_of("AT_FDCWD", args[0])
            rel = self.relative(path)
            if rel is None:
                return False
            entries, name = self.entry(rel)
            if entries.pop(name, "missing") is None and rel in self.dirs:
                self.gone[rel] = self.durable.pop(rel, {})
                del self.dirs[rel]
            return False
        if call in ("mkdir", "mkdirat"):
            path = self.path_of("AT_FDCWD", args[0]) if call == "mkdir" else self.path_of(args[0], args[1])
            rel = self.relative(path)
            if rel is None:
                return False
            entries, name = self.entry(rel)
            entries[name] = None
            self.dirs[rel] = {}
            self.durable[rel] = {}
            return False
        return False

    def flush(self, args):
        handle = self.fds.get(int(FD.match(args[0]).group(1)))
        if handle[0] == "dir":
            if handle[1] in self.dirs:
                self.durable[handle[1]] = dict(self.dirs[handle[1]])
        else:
            self.inodes[handle[1]].durable = bytes(self.inodes[handle[1]].data)

    # --- states ---
    def view(self, drop_dir=None, drop_data=None):
        """The tree that the disk holds with the given loss: (relative path, inode, data
        digest) of every file reachable from the root, and the directories."""
        files, directories, store = [], [], {}

        def walk(rel):
            if rel == drop_dir:
                entries = self.durable.get(rel, self.gone.get(rel, {}))
            else:
                entries = self.dirs.get(rel, self.gone.get(rel, {}))
            for name in sorted(entries):
                path = os.path.join(rel, name) if rel else name
                inode = entries[name]
                if inode is None:
                    directories.append(path)
                    walk(path)
                else:
                    node = self.inodes[inode]
                    data = node.durable if inode == drop_data else bytes(node.data)
                    digest = hashlib.sha1(data).hexdigest()
                    store[digest] = data
                    files.append((path, inode, digest, node.mtime))
        walk("")
        return tuple(directories), tuple(files), store

    def states(self):
        """Every loss at this point: None, ("dir", d) and ("data", inode)."""
        losses = [None]
        for d in sorted(set(self.dirs) | set(self.gone)):
            if self.dirs.get(d) != self.durable.get(d):
                losses.append(("dir", d))
        seen = set()
        for d, entries in self.dirs.items():
            for inode in entries.values():
                if inode is not None and inode not in seen:
                    seen.add(inode)
                    if bytes(self.inodes[inode].data) != self.inodes[inode].durable:
                        losses.append(("data", inode))
        return losses


def power_loss_states(tree, traced, calls):
    """The distinct states of a pass recorded on the tree traced, a copy of tree: a list of
    (description, view)."""
    disk = Disk(tree.root, {os.path.realpath(tree.exe)}, traced.root)
    found, order = {}, []
    flushes = 0

    def take(point):
        for loss in disk.states():
            if loss is None:
                directories, files, store = disk.view()
                what = "all kept"
            elif loss[0] == "dir":
                directories, files, store = disk.view(drop_dir=loss[1])
                what = "names in %s dropped" % (loss[1] or "the root")
            else:
                directories, files, store = disk.view(drop_data=loss[1])
                what = "data of %s dropped" % ", ".join(p for p, i, _, _ in files if i == loss[1])
            key = (directories, tuple((p, i, d, m) for p, i, d, m in files))
            if key not in found:
                found[key] = ("%s: %s" % (point, what), (directories, files, store))
                order.append(key)

    for call, args, result in calls:
        if disk.apply(call, args, result):
            flushes += 1
            handle = disk.fds.get(int(FD.match(args[0]).group(1)))
            if handle is None:
                continue
            what = handle[1] if handle[0] == "dir" else \
                next((p for p, i, _, _ in disk.view()[1] if i == handle[1]), "a file without a name")
            take("before flush %d (%s)" % (flushes, what))
            disk.flush(args)
    take("at the end of the pass")
    return [found[key] for key in order], flushes


def build(view, exe):
    """A tree on disk holding the state; the program linked in."""
    directories, files, store = view
    other = vrel.Tree.__new__(vrel.Tree)
    other.root = tempfile.mkdtemp(prefix="vrel-", dir=vrel.WORK)
    for d in directories:
        os.makedirs(os.path.join(other.root, d), exist_ok=True)
    first = {}
    for path, inode, digest, mtime in files:
        target = os.path.join(other.root, path)
        if inode in first:
            os.link(first[inode], target)
            continue
        with open(target, "wb") as f:
            f.write(store[digest])
        if mtime is not None:
            os.utime(target, ns=mtime)
        first[inode] = target
    other.program_dir = os.path.join(other.root, "VARREL")
    os.makedirs(other.program_dir, exist_ok=True)
    other.exe = os.path.join(other.program_dir, vrel.PROGRAM_NAME)
    os.link(exe, other.exe)
    return other


def without_second_names(tree):
    """Makes the DEFAULT area's files such that the pass cannot give them a second name, as on
    a file system without hard links (FAT): they stay root's, readable only, in directories
    that the user nobody owns, and the pass runs as nobody (the kernel's protected hard links
    refuse a link to a file its caller cannot write)."""
    import pwd
    nobody = pwd.getpwnam("nobody")
    tree.give_to(nobody)
    default = tree.host("\\FILES\\DEFAULT\\")
    for name in os.listdir(default):
        if name.upper().endswith(".ZIP"):
            os.chown(os.path.join(default, name), 0, 0)
            os.chmod(os.path.join(default, name), 0o644)
    return "nobody"


def second_names_refusable():
    """True when the kernel refuses a link to another user's file (protected hard links) and
    this process can run a pass as nobody."""
    try:
        with open("/proc/sys/fs/protected_hardlinks") as f:
            protected = f.read().strip() == "1"
        import pwd
        pwd.getpwnam("nobody")
    except (OSError, KeyError):
        return False
    return protected and os.geteuid() == 0


class PowerLoss:
    """The sweep library, one undisturbed pass, the recorded pass and its states. With
    no_second_names the recorded pass cannot give a file a second name (as on FAT)."""

    def __init__(self, no_second_names=False):
        self.base = base_tree(sweep_library(), FILEBONES)
        reference = sweep_test.clone(self.base)
        self.code, self.out, self.err = reference.run("/S")
        self.want = state(reference)
        reference.cleanup()
        recorded = sweep_test.clone(self.base)
        initial = sweep_test.clone(self.base)
        try:
            user = without_second_names(recorded) if no_second_names else None
            self.recorded = record(recorded, user=user)
            self.states, self.flushes = power_loss_states(initial, recorded, self.recorded[3])
            self.recorded_state = state(recorded)
        finally:
            recorded.cleanup()
            initial.cleanup()

    def cleanup(self):
        self.base.cleanup()

    def case(self, description, view):
        """The findings of one more pass on the state."""
        t = build(view, self.base.exe)
        try:
            code, out, err = t.run("/S")
            findings = []
            errors = [line for line in out.splitlines() if line.startswith("ERROR: ")]
            if errors and code != 1:
                findings.append("ERROR line with exit code %d: %s" % (code, errors[0]))
            if code not in (0, 1) or err:
                findings.append("the pass ended with %d: %s" % (code, err.strip()[:300]))
            got = state(t)
            if got != self.want:
                findings.append("library: " + "; ".join(differences(got, self.want)[:6]) +
                                " [output: %s]" % " | ".join(out.splitlines()[-12:]))
            return ["%s: %s" % (description, f) for f in findings]
        finally:
            t.cleanup()

    def run(self, states):
        with concurrent.futures.ThreadPoolExecutor(max_workers=sweep_test.jobs()) as pool:
            results = list(pool.map(lambda s: self.case(*s), states))
        return results


def sample(states, count):
    """An even sample of the states, their order kept."""
    if count >= len(states):
        return states
    step = len(states) / count
    return [states[int(i * step)] for i in range(count)]


def strace_usable():
    if shutil.which("strace") is None:
        return False, "strace is not installed (.ci/install-deps installs it)"
    probe = subprocess.run(["strace", "-qq", "-e", "trace=none", "true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    if probe.returncode != 0:
        return False, "strace cannot trace here: " + probe.stderr.decode(errors="replace").strip()
    return True, ""


class PowerLossTest(unittest.TestCase):
    """A sample of the power-loss states of a pass, each followed by one more pass."""

    NO_SECOND_NAMES = False

    @classmethod
    def setUpClass(cls):
        usable, why = strace_usable()
        if not usable:
            if shutil.which("strace") is None:
                raise AssertionError(why)
            raise unittest.SkipTest(why)
        if cls.NO_SECOND_NAMES and not second_names_refusable():
            raise unittest.SkipTest("a link to another user's file is not refused here (or not root)")
        cls.sweep = PowerLoss(cls.NO_SECOND_NAMES)

    @classmethod
    def tearDownClass(cls):
        cls.sweep.cleanup()

    def test_recorded_pass_is_an_undisturbed_pass(self):
        code, out, err, calls = self.sweep.recorded
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.sweep.recorded_state, self.sweep.want)
        self.assertGreater(self.sweep.flushes, 20)

    def test_sample_of_power_loss_states(self):
        count = int(os.environ.get("VARREL_POWERLOSS_SAMPLE", "40"))
        chosen = sample(self.sweep.states, count)
        self.assertEqual([f for found in self.sweep.run(chosen) for f in found], [])


class NoSecondNamesPowerLossTest(PowerLossTest):
    """The same where the file system gives no file a second name (FAT): the moves copy."""

    NO_SECOND_NAMES = True

    def test_the_moves_copied(self):
        calls = self.sweep.recorded[3]
        self.assertFalse([c for c in calls if c[0] in ("link", "linkat")])
        self.assertTrue([c for c in calls if c[0] == "copy_file_range"])


def main(argv):
    usable, why = strace_usable()
    if not usable:
        print(why)
        return 2
    failures = 0
    for no_second_names in (False, True):
        if no_second_names and not second_names_refusable():
            print("(no run without second names: a link to another user's file is not refused here)")
            continue
        failures += sweep_figures(no_second_names)
    return 1 if failures else 0


def sweep_figures(no_second_names):
    start = time.time()
    sweep = PowerLoss(no_second_names)
    try:
        code, out, err, calls = sweep.recorded
        print("%s%s: recorded pass: exit %d, %d calls, %d flush points, %d distinct power-loss states"
              % (vrel.PROGRAM_NAME, " without second names" if no_second_names else "", code, len(calls),
                 sweep.flushes + 1, len(sweep.states)))
        if sweep.recorded_state != sweep.want:
            print("  the recorded pass differs from an undisturbed one: %s"
                  % "; ".join(differences(sweep.recorded_state, sweep.want)[:6]))
        results = sweep.run(sweep.states)
        broken = [found for found in results if found]
        print("states with violations: %d of %d (%.1f s)" % (len(broken), len(sweep.states), time.time() - start))
        for found in broken:
            for line in found:
                print("  " + line)
        return len(broken)
    finally:
        sweep.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
