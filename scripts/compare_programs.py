#!/usr/bin/python3
"""Runs an old and a new build of both programs on the same libraries and compares what they
print and what they leave, byte for byte.

    scripts/compare_programs.py [--old REF|BUILD_DIR] [--new BUILD_DIR] [--only KIND,...]

--old   a git revision (built once, RelWithDebInfo, into /tmp/varrel-compare/<commit>; kept for
        the next run) or a build directory holding app/vrel_os2 and app/vrel_dos (default: main)
--new   a build directory (default: build/normal of this tree, which must be built)
--only  e2e, sweep, sample, bench (default: all)

e2e     the end-to-end groups of tests/app, run once with each build: every run of a program
        there is recorded (tests/app/vrel.py, VARREL_RUN_RECORD) with its exit code, its output
        and the SHA-256 of every file of its drive afterwards, and the records are compared run
        by run. The groups that set VARREL_FAULT_* run the test builds (vrel_*_fault); a change
        that adds or removes file operations shifts what those cases stop at, so differences
        there are listed apart.
sweep   the sweep library of tests/app/sweep_test.py, one pass
sample  the sample library of examples/make_sample.py, one pass
bench   a small shape of bench/sortpass_bench.py (40 areas x 600 records, 300 moves), one pass

What differs from run to run is masked (tests/app/vrel.py, masked and comparable_digest): the
time of day in the output, the process number in a working copy's name, a temporary file's
number, and the checksums and device and inode numbers of a journal. Exit status 0 when everything is alike, 1 otherwise.
"""

import argparse
import concurrent.futures
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
CACHE = "/tmp/varrel-compare"
PROGRAMS = ("vrel_os2", "vrel_dos")
TARGETS = ["vrel_os2", "vrel_dos", "vrel_os2_fault", "vrel_dos_fault"]
# The groups whose runs are deterministic (no timing, no concurrent writer, no terminal).
PLAIN_GROUPS = ["e2e_test.SortPassTest", "e2e_test.UnsafeInputTest", "e2e_test.DeletedRowsTest",
                "e2e_test.StandardOutputTest", "e2e_test.LibraryFaultsTest", "e2e_test.CommandLineTest",
                "dirpath_test.DirPathTest", "sizes_test.SizesAndNamesTest"]
FAULT_GROUPS = ["repair_test", "e2e_test.FileboneTest", "e2e_test.FailedMoveTest", "e2e_test.AreaListCrashTest",
                "e2e_test.JournalTest", "journal_check_test.JournalCheckTest"]

sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "fixtures"))


# ---- the builds --------------------------------------------------------------------------------

def built_revision(ref):
    commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--verify", ref + "^{commit}"],
                            check=True, capture_output=True, text=True).stdout.strip()
    base = os.path.join(CACHE, commit)
    os.makedirs(CACHE, exist_ok=True)
    with open(os.path.join(CACHE, commit + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # one build per commit, also with several callers
        done = os.path.join(base, "done")
        if not os.path.exists(done):
            shutil.rmtree(base, ignore_errors=True)
            os.makedirs(os.path.join(base, "src"))
            archive = subprocess.Popen(["git", "-C", SOURCE, "archive", commit], stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", os.path.join(base, "src")], stdin=archive.stdout, check=True)
            if archive.wait() != 0:
                raise RuntimeError("git archive failed")
            build = os.path.join(base, "build")
            print("building %s in %s ..." % (commit[:10], build), flush=True)
            subprocess.run(["cmake", "-S", os.path.join(base, "src"), "-B", build,
                            "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2), "--target"] + TARGETS,
                           check=True, stdout=subprocess.DEVNULL)
            open(done, "w").close()
    return os.path.join(base, "build")


def build_dir(given, default_ref):
    if given and os.path.isdir(given):
        return os.path.abspath(given)
    return built_revision(given or default_ref)


def program(build, name):
    path = os.path.join(build, "app", name)
    if not os.access(path, os.X_OK):
        raise SystemExit("no %s in %s (build it first)" % (name, build))
    return path


# ---- one pass on a library ---------------------------------------------------------------------

def pass_on(make, exe):
    """Builds a library with make(root) into a fresh tree, installs exe, runs one /S pass;
    (exit code, masked output, state of the tree)."""
    import vrel
    work = tempfile.mkdtemp(prefix="varrel-cmp-")
    os.chmod(work, 0o755)
    try:
        root = os.path.join(work, "c")
        os.makedirs(root)
        make(root)
        program_dir = os.path.join(root, "VARREL")
        os.makedirs(program_dir, exist_ok=True)
        installed = os.path.join(program_dir, os.path.basename(exe))
        shutil.copy2(exe, installed)
        if not os.path.exists(os.path.join(program_dir, "CTL", "_GSET.DBF")):
            import bbslib
            bbslib.write_rows(os.path.join(program_dir, "CTL", "_GSET.DBF"), vrel.CONFIG_FIELDS,
                              [{"REVISION": 1.0, "VENSETPATH": "\\BBS\\", "TICAREA": "MAIN"}])
        env = {k: v for k, v in os.environ.items() if not k.startswith("VARREL_")}
        env["VARREL_DRIVE_C"] = root
        done = subprocess.run([installed, "/S"], cwd=root, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=600)
        output = vrel.masked(done.stdout.decode("cp437")) + "\n--- stderr ---\n" + vrel.masked(done.stderr.decode("cp437"))
        return done.returncode, output, vrel.tree_digests(root, skip=(installed,))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def libraries(kinds):
    result = []
    if "sweep" in kinds:
        import sweep_test
        import bbslib
        result.append(("sweep", lambda root: bbslib.build(root, sweep_test.sweep_library())))
    if "sample" in kinds:
        result.append(("sample", lambda root: subprocess.run(
            [sys.executable, os.path.join(SOURCE, "examples", "make_sample.py"), root],
            check=True, stdout=subprocess.DEVNULL)))
    if "bench" in kinds:
        sys.path.insert(0, os.path.join(SOURCE, "bench"))
        import sortpass_bench
        shape = sortpass_bench.Shape(40, 600, 300, 20)
        result.append(("bench", lambda root: sortpass_bench.build(root, shape)))
    return result


# ---- the end-to-end groups ---------------------------------------------------------------------

def e2e_records(build, work):
    """Runs every group for both programs with the build, several groups at once;
    {program: {group: {run: record}}} and the groups that failed."""
    os.makedirs(work, exist_ok=True)
    jobs = [(name, group) for name in PROGRAMS for group in PLAIN_GROUPS + FAULT_GROUPS]
    for name, group in jobs:  # every program there before anything runs
        program(build, name + ("_fault" if group in FAULT_GROUPS else ""))

    def run(job):
        name, group = job
        exe = program(build, name + ("_fault" if group in FAULT_GROUPS else ""))
        record = os.path.join(work, "%s.%s.jsonl" % (name, group))
        env = dict(os.environ, VREL_PROGRAM=exe, VARREL_RUN_RECORD=record, PYTHONDONTWRITEBYTECODE="1",
                   VARREL_SOURCE_DIR=SOURCE, VARREL_TEST_WORK=os.path.join(work, "trees-%s-%s" % (name, group)))
        done = subprocess.run([sys.executable, "-m", "unittest", group], cwd=os.path.join(SOURCE, "tests", "app"),
                              env=env, capture_output=True, text=True)
        runs = {}
        if os.path.exists(record):
            with open(record) as f:
                for line in f:
                    r = json.loads(line)
                    runs[r["run"]] = r
        return name, group, done.returncode == 0 or done.stderr[-1500:], runs

    records, failed = {}, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, (os.cpu_count() or 2) // 2)) as pool:
        for name, group, ok, runs in pool.map(run, jobs):
            if ok is not True:
                failed.append("%s %s\n%s" % (name, group, ok))
            records.setdefault(name, {})[group] = runs
    return records, failed


def compare_e2e(old, new):
    differences, fault_differences = [], []
    for name in PROGRAMS:
        for group in PLAIN_GROUPS + FAULT_GROUPS:
            a, b = old[name][group], new[name][group]
            target = fault_differences if group in FAULT_GROUPS else differences
            for run in sorted(set(a) | set(b)):
                if a.get(run) != b.get(run):
                    target.append("%s %s" % (name, run) + describe(a.get(run), b.get(run)))
    return differences, fault_differences


def describe(a, b):
    if a is None or b is None:
        return ": only in the %s build" % ("new" if a is None else "old")
    parts = []
    for key in ("args", "code", "stdout", "stderr"):
        if a.get(key) != b.get(key):
            parts.append("%s: %r -> %r" % (key, str(a.get(key))[-300:], str(b.get(key))[-300:]))
    files = sorted(k for k in set(a["files"]) | set(b["files"]) if a["files"].get(k) != b["files"].get(k))
    if files:
        parts.append("files: " + ", ".join(files[:8]) + (" ..." if len(files) > 8 else ""))
    return "\n    " + "\n    ".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--old", help="a git revision or a build directory (default: main)")
    parser.add_argument("--new", default=os.path.join(SOURCE, "build", "normal"), help="a build directory")
    parser.add_argument("--only", default="e2e,sweep,sample,bench")
    args = parser.parse_args()
    kinds = set(args.only.split(","))
    old = build_dir(args.old, "main")
    new = build_dir(args.new, "HEAD")
    print("old: %s\nnew: %s" % (old, new), flush=True)

    for build in (old, new):
        for name in PROGRAMS:
            program(build, name)
            if "e2e" in kinds:
                program(build, name + "_fault")

    alike = True
    for label, make in libraries(kinds):
        for name in PROGRAMS:
            a = pass_on(make, program(old, name))
            b = pass_on(make, program(new, name))
            same = a == b
            alike &= same
            print("%-7s %-9s %s" % (label, name, "alike" if same else "DIFFERENT"), flush=True)
            if not same:
                if a[:2] != b[:2]:
                    print("  exit %s -> %s\n  old output:\n%s\n  new output:\n%s" % (a[0], b[0], a[1][-2000:], b[1][-2000:]))
                files = sorted(k for k in set(a[2]) | set(b[2]) if a[2].get(k) != b[2].get(k))
                if files:
                    print("  files that differ: " + ", ".join(files[:20]))

    if "e2e" in kinds:
        work = tempfile.mkdtemp(prefix="varrel-cmp-e2e-")
        os.chmod(work, 0o755)  # some cases run the program as another user (nobody)
        try:
            old_records, old_failed = e2e_records(old, os.path.join(work, "old"))
            new_records, new_failed = e2e_records(new, os.path.join(work, "new"))
        finally:
            shutil.rmtree(work, ignore_errors=True)
        differences, fault_differences = compare_e2e(old_records, new_records)
        count = sum(len(g) for p in new_records.values() for g in p.values())
        print("e2e     %d runs compared: %d differ, %d in the fault groups" % (
            count, len(differences), len(fault_differences)))
        for line in differences:
            print("  " + line)
        for line in fault_differences:
            print("  (fault group) " + line)
        for label, failed in (("old", old_failed), ("new", new_failed)):
            if failed:
                print("  groups that failed with the %s build: %s" % (label, ", ".join(failed)))
        alike &= not differences and not new_failed
    return 0 if alike else 1


if __name__ == "__main__":
    sys.exit(main())
