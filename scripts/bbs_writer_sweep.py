#!/usr/bin/python3
"""A longer, randomized form of tests/app/bbswriter_test.py, run by hand: passes held at random
file operations while a BBS node (tests/app/bbswriter.cpp) appends entries with their files,
raises download counts, edits descriptions and marks entries deleted, once opening its tables
per change and once keeping them open; after each pass and two more, every appended entry is
listed once in the area it belongs to, every edit is kept and every listed file is where its
listing says.

    VREL_PROGRAM=build/normal/app/vrel_os2_fault BBS_WRITER=build/normal/tests/app/bbs_writer \\
        /usr/bin/python3 scripts/bbs_writer_sweep.py [TRIALS] [SEED]
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for variable in ("VREL_PROGRAM", "BBS_WRITER"):
    if os.environ.get(variable):
        os.environ[variable] = os.path.abspath(os.environ[variable])
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))

import signal  # noqa: E402
import subprocess  # noqa: E402

from bbswriter_test import Writer, entry  # noqa: E402
from vrel import Tree, library, tic  # noqa: E402

AREAS = {"DEFAULT": 1, "TOOLS": 2, "GAMES": 3}


def listing(area):
    return "\\BBS\\DIRFILES\\%d\\KW%06d.DBF" % (AREAS[area], AREAS[area])


def directory(area):
    return "\\FILES\\%s\\" % area


def sweep_library():
    default = [entry("M%02d.ZIP" % i, tic("Moved %d" % i, ("TOOLS", "GAMES")[i % 2])) for i in range(8)]
    default += [entry("K%02d.ZIP" % i, "Kept %d" % i, dlcount=1) for i in range(6)]
    files = [[e[1], 500, "2026-01-05"] for e in default]
    areas = [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": directory("DEFAULT"), "table": 1,
              "listing": [[0, "", 0, "", "Incoming", 0]] + default, "files": files}]
    for tag in ("TOOLS", "GAMES"):
        names = ["%s%02d.ZIP" % (tag[0], i) for i in range(4)]
        areas.append({"tag": tag, "disk": "C-DRIVE", "dir": directory(tag), "table": AREAS[tag],
                      "listing": [entry(n, "Old %s" % n, dlcount=2) for n in names],
                      "files": [[n, 300, "2025-01-01"] for n in names]})
    return library(areas)


def held_pass(tree, stops, actions):
    """The pass held before each of the operations while its action runs; the actions of stops
    that the pass does not reach (it refused a step that the reference pass made) run after it."""
    env = dict(os.environ, VARREL_DRIVE_C=tree.root, VARREL_FAULT_STOP_AT=",".join(map(str, stops)),
               VARREL_FAULT_ONLY="open,rename")
    p = subprocess.Popen([tree.exe, "/S"], cwd=tree.root, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    running = True
    for action in actions:
        if running:
            _, status = os.waitpid(p.pid, os.WUNTRACED)
            running = os.WIFSTOPPED(status)
        action()
        if running:
            os.kill(p.pid, signal.SIGCONT)
    p.communicate(timeout=300)


def safe_stops(tree):
    """The operations at which a pass may be held while the node works: opens of the tables
    and files, but none inside the step that puts a table in place (the pass then holds the
    table's lease, and an open by the node would wait for it)."""
    ops, _ = tree.traced_operations("open,rename")
    return [int(n) for n, kind, path in ops
            if kind == "open" and not path.upper().endswith((".NEW", ".NEM", ".$$$", ".$$M"))]


def trial(rng, kept_open):
    t = Tree(sweep_library())
    w = Writer(t)
    expected = {}   # name -> (area, description, dlcount)
    deleted = []
    counter = [0]
    try:
        stops = sorted(rng.sample(safe_stops(t), 2))
        if kept_open:
            for area in AREAS:
                w("keep C:" + listing(area))
        untouched = ["K%02d.ZIP" % i for i in range(6)] + ["%s%02d.ZIP" % (a[0], i) for a in ("TOOLS", "GAMES")
                                                          for i in range(4)]
        rng.shuffle(untouched)

        def node():
            for _ in range(rng.randint(2, 6)):
                counter[0] += 1
                n = counter[0]
                what = rng.choice(["arrival", "tagged", "target", "count", "text", "delete"])
                if what in ("arrival", "tagged", "target"):
                    area = "DEFAULT" if what != "target" else rng.choice(["TOOLS", "GAMES"])
                    target = rng.choice(["TOOLS", "GAMES"]) if what == "tagged" else area
                    name = "N%03d.ZIP" % n
                    text = tic("New %d" % n, target) if what == "tagged" else "New %d" % n
                    w.upload(directory(area), name, 100 + n, "n")
                    w("append C:%s 1 %s 1 20260106 %s" % (listing(area), name, text))
                    expected[name] = (target, text, 0)
                elif untouched:
                    name = untouched.pop()
                    area = "DEFAULT" if name.startswith("K") else ("TOOLS" if name.startswith("T") else "GAMES")
                    if what == "delete" and area == "DEFAULT":
                        w("delete C:%s %s" % (listing(area), name))
                        deleted.append(name)
                    else:
                        desc = "Old " + name if area != "DEFAULT" else "Kept %d" % int(name[1:3])
                        count = 1 if area == "DEFAULT" else 2
                        if what == "text":
                            desc = "Edited %d" % n
                            w("set C:%s %s DESCRIPTIO %s" % (listing(area), name, desc))
                        else:
                            count = 50 + n
                            w("set C:%s %s DLCOUNT %d" % (listing(area), name, count))
                        expected[name] = (area, desc, count)

        held_pass(t, stops, [node, node])
        if kept_open:
            for area in AREAS:
                w("close C:" + listing(area))
        for _ in range(2):
            code, out, err = t.run("/S")
            if code != 0:
                return "a later pass failed: %s%s" % (out, err)
        listed = {}
        for area in AREAS:
            for row in t.listing(listing(area)):
                if row[0] == "1":
                    listed.setdefault(row[1], []).append((area, row[4], row[5]))
                    if not os.path.exists(t.host(directory(area) + row[1])):
                        return "%s listed in %s without its file" % (row[1], area)
        for name, (area, desc, count) in expected.items():
            got = listed.get(name, [])
            if len(got) != 1 or got[0][0] != area or got[0][1] != desc or (count and got[0][2] != count):
                return "%s: expected once in %s as %r/%r, listed %r" % (name, area, desc, count, got)
        for name in deleted:
            if name in listed or os.path.exists(t.host(directory("DEFAULT") + name)):
                return "%s was deleted by the node but stays" % name
        if t.leftovers():
            return "leftovers: %r" % t.leftovers()
        return None
    finally:
        w.close()
        t.cleanup()


def main():
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rng = random.Random(seed)
    failures = 0
    for i in range(trials):
        kept_open = i % 2 == 1
        problem = trial(rng, kept_open)
        print("trial %d (%s): %s" % (i, "kept open" if kept_open else "reopened", problem or "ok"), flush=True)
        failures += problem is not None
    print("%d of %d trials lost something" % (failures, trials))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
