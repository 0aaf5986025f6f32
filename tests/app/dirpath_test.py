#!/usr/bin/python3
"""Hostile DIRPATH values of the tag table through whole passes of the program (VREL_PROGRAM):
each is taken with its closing "\\" added, or its area is refused and its files stay in
DEFAULT, while sentinel files beside and above the library and on another drive stay as they
were. Tables are read back with python3-dbfread."""

import hashlib
import os
import time
import unittest

from vrel import Tree, library, output_lines, stored, tic, write_text

TNAMES = "\\BBS\\CTL\\_TNAMES.DBF"
# Files that no pass may touch: above the library, beside an area's directory (where a
# DIRPATH without its closing "\\" used to put and delete files), and on drive D.
SENTINELS = ["SENTINEL.TXT", "FILES\\SENTINEL.ZIP", "FILES\\HOSTILEA.ZIP", "FILES\\HOSTILESET.ZIP",
             "OUT\\A.ZIP", "OUT\\SET.ZIP"]


def entry(name, desc, deleted=False):
    row = [1, name, 1, "2026-01-05", desc, 0]
    return row + ["*"] if deleted else row


def hostile_library(default_dir="\\FILES\\DEFAULT\\", hostile_dir=None):
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": default_dir, "table": 1,
               "listing": [entry("A.ZIP", tic("Into the hostile row", "HOSTILE")),
                           entry("B.ZIP", tic("Into tools", "TOOLS"))],
               "files": [["A.ZIP", 10, "2026-01-05"], ["B.ZIP", 20, "2026-01-05"]]}
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}
    areas = [default, tools]
    if hostile_dir is not None:
        # Its listing has an entry that the BBS deleted: the area's rewrite removes its file.
        areas.append({"tag": "HOSTILE", "disk": "C-DRIVE", "dir": hostile_dir, "table": 3, "mkdir": False,
                      "listing": [entry("SET.ZIP", "Deleted by the BBS", deleted=True)]})
    return library(areas)


class DirPathTest(unittest.TestCase):

    def setUp(self):
        self.trees = []

    def tearDown(self):
        for t in self.trees:
            t.cleanup()

    def tree(self, desc):
        t = Tree(desc)
        self.trees.append(t)
        os.makedirs(t.host("\\FILES\\HOSTILE"), exist_ok=True)
        write_text(t.host("\\FILES\\HOSTILE\\SET.ZIP"), "set")
        # The file that the deleted entry lists (its size and date): the purge may remove it.
        listed = time.mktime((2026, 1, 5, 12, 0, 0, 0, 0, -1))
        os.utime(t.host("\\FILES\\HOSTILE\\SET.ZIP"), (listed, listed))
        self.drive_d = os.path.join(t.root, "VARREL", "DRIVE-D")
        for name in SENTINELS:
            write_text(t.host("\\" + name), "sentinel " + name)
            write_text(os.path.join(self.drive_d, *name.split("\\")), "sentinel D " + name)
        write_text(os.path.join(self.drive_d, "FILES", "HOSTILE", "SET.ZIP"), "set on D")
        return t

    def sentinels(self, t):
        result = {}
        for base in (t.root, self.drive_d):
            for name in SENTINELS + ["FILES\\HOSTILE\\SET.ZIP"]:
                path = os.path.join(base, *name.split("\\"))
                if base == t.root and name == "FILES\\HOSTILE\\SET.ZIP":
                    continue
                with open(path, "rb") as f:
                    result[path] = hashlib.sha1(f.read()).hexdigest()
        return result

    def run_pass(self, t):
        before = self.sentinels(t)
        code, out, err = t.run("/S", env={"VARREL_DRIVE_D": self.drive_d})
        self.assertEqual(self.sentinels(t), before)
        self.assertEqual(t.leftovers(), [])
        return code, output_lines(out), err

    def test_hostile_target_rows(self):
        refused = [
            ("\\FILES\\..\\OUT\\", 'has a "." or ".." component'),
            ("\\FILES\\.\\HOSTILE\\", 'has a "." or ".." component'),
            ("\\FILES\\HOSTILE\\..", 'has a "." or ".." component'),
            ("D:\\FILES\\HOSTILE\\", "names another drive than its disk's"),
            ("\\FILES\\HOST|LE\\", "holds a character that a DOS directory name cannot have"),
            ("\\FILES\\HOST\tLE\\", "holds a character that a DOS directory name cannot have"),
            ("\\FILES\\\\HOSTILE\\", "has an empty component"),
        ]
        for hostile, reason in refused:
            with self.subTest(dirpath=hostile):
                t = self.tree(hostile_library(hostile_dir=hostile))
                listing = t.dump_all()[os.path.join("BBS", "DIRFILES", "3", "KW000003.DBF")]
                code, out, err = self.run_pass(t)
                self.assertEqual(err, "")
                self.assertIn("ERROR: The DIRPATH \"%s\" of row 3 (HOSTILE) of %s %s; the area is not used."
                              % (hostile, TNAMES, reason), out)
                # The refused area's file and entry stay in DEFAULT; the other move is made.
                self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["A.ZIP"])
                self.assertEqual(t.files("\\FILES\\DEFAULT\\"), ["A.ZIP"])
                self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")], ["B.ZIP"])
                self.assertEqual(t.files("\\FILES\\TOOLS\\"), ["B.ZIP"])
                self.assertEqual(t.files("\\FILES\\HOSTILE\\"), ["SET.ZIP"])
                self.assertEqual(t.dump_all()[os.path.join("BBS", "DIRFILES", "3", "KW000003.DBF")], listing)

    def test_target_rows_taken_as_the_area_directory(self):
        # Without its closing "\\", or with the disk's own drive in front: the area's directory.
        for hostile in ("\\FILES\\HOSTILE", "C:\\FILES\\HOSTILE\\", "c:\\FILES\\HOSTILE"):
            with self.subTest(dirpath=hostile):
                t = self.tree(hostile_library(hostile_dir=hostile))
                code, out, err = self.run_pass(t)
                self.assertEqual((code, err), (0, ""))
                self.assertIn("  Moving: A.ZIP to C:\\FILES\\HOSTILE\\", out)
                self.assertEqual(t.files("\\FILES\\HOSTILE\\"), ["A.ZIP"])
                self.assertEqual(t.listing("\\BBS\\DIRFILES\\3\\KW000003.DBF"),
                                 [("1", "A.ZIP", 1, "20260105", tic("Into the hostile row", "HOSTILE"), 0)])
                self.assertEqual(t.files("\\FILES\\DEFAULT\\"), [])
                self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])

    def test_default_row_without_closing_backslash(self):
        t = self.tree(hostile_library(default_dir="\\FILES\\DEFAULT"))
        for name in ("A.ZIP", "B.ZIP"):
            os.rename(t.host("\\FILES\\DEFAULT" + name), t.host("\\FILES\\DEFAULT\\" + name))
        code, out, err = self.run_pass(t)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out[:5], ["", "AUTO-CLEANING: <time>", "  Directory: MAIN - KW000001.$$$",
                                   "  Disk: C-DRIVE", "  Scanning directory..."])
        self.assertEqual(out[5:], [stored("A.ZIP") + " - HOSTILE", "", stored("B.ZIP") + " - TOOLS",
                                   "  Moving: B.ZIP to C:\\FILES\\TOOLS\\", "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$"])
        self.assertEqual(t.files("\\FILES\\TOOLS\\"), ["B.ZIP"])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["A.ZIP"])
        self.assertEqual(t.files("\\FILES\\DEFAULT\\"), ["A.ZIP"])

    def test_refused_default_row_changes_nothing(self):
        for hostile in ("\\FILES\\..\\FILES\\DEFAULT\\", "D:\\FILES\\DEFAULT\\", "", "\\FILES\\DEF?ULT\\"):
            with self.subTest(dirpath=hostile):
                t = self.tree(hostile_library(default_dir=hostile))
                os.makedirs(t.host("\\FILES\\DEFAULT"), exist_ok=True)
                for name in ("A.ZIP", "B.ZIP"):
                    write_text(t.host("\\FILES\\DEFAULT\\" + name), name)
                tables, files = t.dump_all(), t.plain_files()
                code, out, err = self.run_pass(t)
                os.unlink(t.host("\\BBS\\CTL\\VARREL.LCK"))  # the program's lock, made by every pass
                self.assertEqual(code, 1)
                self.assertEqual(out, [])
                self.assertIn("The DIRPATH \"%s\" of row 1 (DEFAULT) of %s" % (hostile, TNAMES), err)
                self.assertIn("; the area is not used.", err)
                self.assertEqual(t.dump_all(), tables)
                self.assertEqual(t.plain_files(), files)


if __name__ == "__main__":
    unittest.main()
