#!/usr/bin/python3
"""A BBS node writes the listings while a pass runs (tests/app/bbswriter.cpp, on the engine's
locks): nothing it writes is lost, whether it opens a table for each change or keeps it open.
And a read-only tag table refuses only the new area, for root and for an ordinary user."""

import os
import pwd
import signal
import subprocess
import unittest

from vrel import Tree, library, output_lines, tic

WRITER = os.environ.get("BBS_WRITER", "")
DEFAULT = "\\BBS\\DIRFILES\\1\\KW000001.DBF"
TOOLS = "\\BBS\\DIRFILES\\2\\KW000002.DBF"


def entry(name, desc, size=1, date="2026-01-05", dlcount=0, deleted=False):
    return [1, name, size, date, desc, dlcount] + (["*"] if deleted else [])


def writer_library():
    """DEFAULT: a file to move, one to keep (the BBS edits it), one file under two deleted
    entries (the first tagged), a deleted entry whose file is uploaded anew during the pass,
    one entry the BBS deletes. TOOLS: an entry whose download count the BBS raises."""
    default = {
        "tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
        "listing": [[0, "", 0, "", "Incoming", 0],
                    entry("A.ZIP", tic("A", "TOOLS")),
                    entry("K.ZIP", "Keep", dlcount=1),
                    entry("X.ZIP", tic("X first", "TOOLS"), deleted=True),
                    entry("X.ZIP", "X second", deleted=True),
                    entry("R.ZIP", "R old", deleted=True),
                    entry("D.ZIP", "Delete me")],
        "files": [["A.ZIP", 100, "2026-01-05"], ["K.ZIP", 100, "2026-01-05"], ["X.ZIP", 300, "2026-01-05"],
                  ["R.ZIP", 100, "2026-01-05"], ["D.ZIP", 100, "2026-01-05"]],
    }
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2,
             "listing": [entry("T.ZIP", "Tool", dlcount=2)], "files": [["T.ZIP", 100, "2026-01-05"]]}
    return library([default, tools])


class Writer:
    """The BBS node, one command a line."""

    def __init__(self, tree):
        env = dict(os.environ, VARREL_DRIVE_C=tree.root)
        self.tree = tree
        self.process = subprocess.Popen([WRITER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                        cwd=tree.root, text=True)

    def __call__(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if answer != "ok":
            raise AssertionError(command + ": " + answer)

    def upload(self, dos_dir, name, size, char):
        self("file " + self.tree.host(dos_dir + name) + " %d %s" % (size, char))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()


def stop_points(tree):
    """The file operations at which a pass first opens TOOLS's listing (in the walk, after
    auto-cleaning) and at which it opens it to put its rewrite in place, from a traced pass on
    a copy of the tree. Only opens are counted: what the node does meanwhile changes which
    files the pass removes, not which ones it opens."""
    ops, other = tree.traced_operations("open,rename")
    # The rewrite is TOOLS's working copy, sorted where it stands.
    listing, rewrite = other.host(TOOLS), other.host("\\BBS\\DIRFILES\\2\\KW000002.$$$")
    rename = next(int(n) for n, kind, path in ops if kind == "rename" and path == rewrite)
    opens = [int(n) for n, kind, path in ops if kind == "open" and path == listing and int(n) < rename]
    return [min(opens), max(opens)]


def held_pass(tree, stops, actions):
    """A pass stopped before each of the file operations until its action has run."""
    env = dict(os.environ, VARREL_DRIVE_C=tree.root, VARREL_FAULT_STOP_AT=",".join(map(str, stops)),
               VARREL_FAULT_ONLY="open,rename")
    for key in ("VARREL_FAULT_AT", "VARREL_FAULT_MODE"):
        env.pop(key, None)
    p = subprocess.Popen([tree.exe, "/S"], cwd=tree.root, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        for action in actions:
            _, status = os.waitpid(p.pid, os.WUNTRACED)
            if not os.WIFSTOPPED(status):
                raise AssertionError("the pass ended before its stop point: %r" % (p.communicate(),))
            action()
            os.kill(p.pid, signal.SIGCONT)
    except BaseException:
        os.kill(p.pid, signal.SIGCONT)
        raise
    out, err = p.communicate(timeout=120)
    return p.returncode, out.decode("cp437"), err.decode("cp437")


class BbsWriterTest(unittest.TestCase):
    def check_library(self, t, kept_open):
        default = t.listing(DEFAULT)
        tools = t.listing(TOOLS)
        live = lambda rows: [r for r in rows if not r[0].startswith("*")]
        names = lambda rows: [r[1] for r in live(rows) if r[0] == "1"]
        self.assertEqual(sorted(names(default)), sorted(["K.ZIP", "U.ZIP", "R.ZIP"] + (["P.ZIP"] if kept_open else [])))
        self.assertEqual(sorted(names(tools)), ["A.ZIP", "N.ZIP", "T.ZIP", "W.ZIP", "X.ZIP"])
        by_name = {r[1]: r for r in live(default) + live(tools) if r[0] == "1"}
        self.assertEqual(by_name["K.ZIP"][4:], ("Keep edited", 9))
        self.assertEqual(by_name["T.ZIP"][5], 5)
        self.assertEqual(by_name["R.ZIP"][4], "R new")
        self.assertEqual(by_name["X.ZIP"][4], tic("X first", "TOOLS"))
        n = [r for r in live(tools)]
        self.assertEqual(n[[r[1] for r in n].index("N.ZIP") + 1][4], "n line 2")
        # Every file where a listing says, and no other file in the two areas.
        self.assertEqual(t.files("\\FILES\\DEFAULT"), sorted(names(default)))
        self.assertEqual(t.files("\\FILES\\TOOLS"), sorted(names(tools)))
        self.assertEqual(os.path.getsize(t.host("\\FILES\\DEFAULT\\R.ZIP")), 5000)
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\X.ZIP")), 300)
        self.assertEqual(t.leftovers(), [])

    def test_nothing_the_bbs_writes_is_lost(self):
        for kept_open in (False, True):
            with self.subTest(kept_open=kept_open):
                t = Tree(writer_library())
                w = Writer(t)
                try:
                    stops = stop_points(t)
                    if kept_open:
                        w("keep " + "C:" + DEFAULT)
                        w("keep " + "C:" + TOOLS)

                    def reupload():
                        # Between auto-cleaning and the purge of the deleted entries.
                        w.upload("\\FILES\\DEFAULT\\", "R.ZIP", 5000, "r")
                        w("append C:%s 1 R.ZIP 5 20260106 R new" % DEFAULT)

                    def bbs():
                        w.upload("\\FILES\\DEFAULT\\", "N.ZIP", 200, "n")
                        w("append C:%s 1 N.ZIP 1 20260106 %s" % (DEFAULT, tic("N", "TOOLS")))
                        w("append C:%s 2 - 0 - n line 2" % DEFAULT)
                        w.upload("\\FILES\\DEFAULT\\", "U.ZIP", 200, "u")
                        w("append C:%s 1 U.ZIP 1 20260106 Untagged new" % DEFAULT)
                        w.upload("\\FILES\\TOOLS\\", "W.ZIP", 200, "w")
                        w("append C:%s 1 W.ZIP 1 20260106 Web upload" % TOOLS)
                        w("set C:%s K.ZIP DLCOUNT 9" % DEFAULT)
                        w("set C:%s K.ZIP DESCRIPTIO Keep edited" % DEFAULT)
                        w("set C:%s T.ZIP DLCOUNT 5" % TOOLS)
                        w("delete C:%s D.ZIP" % DEFAULT)

                    code, out, err = held_pass(t, stops, [reupload, bbs])
                    lines = output_lines(out)
                    if kept_open:
                        # Neither listing can be replaced while the node has it open.
                        self.assertEqual(code, 1, out + err)
                        self.assertIn("ERROR: Cannot update the listing of \\BBS\\DIRFILES\\1\\KW000001.DBF", lines)
                        w.upload("\\FILES\\DEFAULT\\", "P.ZIP", 100, "p")
                        w("append C:%s 1 P.ZIP 1 20260106 After the pass" % DEFAULT)
                        w("close C:" + DEFAULT)
                        w("close C:" + TOOLS)
                    else:
                        self.assertEqual((code, err), (0, ""), out)
                    for _ in range(2):
                        code, out, err = t.run("/S")
                        self.assertEqual((code, err), (0, ""), out)
                    self.check_library(t, kept_open)
                finally:
                    w.close()
                    t.cleanup()


def new_area_library():
    """DEFAULT with a file for TOOLS and one for NEWTOOLS, which only a filebone list names."""
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
               "listing": [entry("ONE.ZIP", tic("One", "TOOLS")), entry("NEW.ZIP", tic("New", "NEWTOOLS"))],
               "files": [["ONE.ZIP", 10, "2026-01-05"], ["NEW.ZIP", 10, "2026-01-05"]]}
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}
    return library([default, tools])


class ReadOnlyTagTableTest(unittest.TestCase):
    """A new area cannot be added to a read-only tag table: refused before anything of it is
    made, its files stay in DEFAULT, the pass makes its other moves; once the permission is
    back the next pass makes the area."""

    def test_read_only_tag_table(self):
        users = [None]
        try:
            users.append(pwd.getpwnam("nobody"))
        except KeyError:
            pass
        for user in users:
            with self.subTest(user=user.pw_name if user else "root"):
                t = Tree(new_area_library())
                try:
                    with open(t.host("\\FILES\\DEFAULT\\filebone.na"), "w") as f:
                        f.write("AREA NEWTOOLS 0 X New tools\r\n")
                    if user:
                        t.give_to(user)
                    tnames = t.host("\\BBS\\CTL\\_TNAMES.DBF")
                    os.chmod(tnames, 0o444)
                    before = t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR")
                    code, out, err = t.run("/S", user=user)
                    lines = output_lines(out)
                    self.assertEqual(code, 0, out + err)
                    self.assertIn("ERROR: \\BBS\\CTL\\_TNAMES.DBF is read-only: no area can be added to it; "
                                  "NEW.ZIP stays in DEFAULT.", lines)
                    self.assertEqual(t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR"), before)
                    self.assertFalse(os.path.exists(t.host("\\FILES\\NEWTOOLS")))
                    self.assertEqual([r[1] for r in t.listing(DEFAULT)], ["NEW.ZIP"])
                    self.assertEqual([r[1] for r in t.listing(TOOLS)], ["ONE.ZIP"])
                    self.assertEqual(t.leftovers(), [])

                    os.chmod(tnames, 0o644)
                    code, out, err = t.run("/S", user=user)
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertIn("*NEW AREA*  NEWTOOLS", output_lines(out))
                    self.assertEqual(t.listing(DEFAULT), [])
                    self.assertEqual([r[0] for r in t.rows("\\BBS\\CTL\\_TNAMES.DBF", "TICKAREA")],
                                     ["DEFAULT", "TOOLS", "NEWTOOLS"])
                    self.assertEqual(t.leftovers(), [])
                finally:
                    t.cleanup()


class NewAreaNamesTest(unittest.TestCase):
    def test_a_listing_table_that_cannot_be_created_is_named_as_the_sysop_knows_it(self):
        # The bucket directory of the new table KW000015.DBF, DIRFILES\5, is missing.
        desc = new_area_library()
        desc["highdir"] = 14
        t = Tree(desc)
        try:
            with open(t.host("\\FILES\\DEFAULT\\filebone.na"), "w") as f:
                f.write("AREA NEWTOOLS 0 X New tools\r\n")
            bucket = t.host("\\BBS\\DIRFILES\\5")
            if os.path.isdir(bucket):
                os.rmdir(bucket)
            code, out, err = t.run("/S")
            self.assertEqual(code, 1, out + err)
            self.assertIn("\\BBS\\DIRFILES\\5\\KW000015.DBF cannot be created.", out + err)
            self.assertNotIn(".NEW", out + err)
        finally:
            t.cleanup()


if __name__ == "__main__":
    unittest.main()
