#!/usr/bin/python3
"""End-to-end tests of vrel_os2 and vrel_dos (the one named by VREL_PROGRAM): real program, temporary drive C:, python3-dbf fixtures,
python3-dbfread read-back."""

import os
import subprocess
import termios
import unittest

from vrel import PROGRAM, Tree, library, output_lines, stored, tic, write_text

import bbslib  # noqa: E402  (on the path that vrel sets)

HEADER = (0, "", 0, "", "Files that came in without an area", 0)


def entry(name, desc, size=1, date="2026-01-05", dlcount=0):
    return [1, name, size, date, desc, dlcount]


def cont(text):
    return [2, "", 0, "", text, 0]


def sample_library():
    """DEFAULT with files for existing areas, a filebone-only area, skipped entries, a missing
    file and an unlisted file; TOOLS and GAMES with entries to overwrite; MISC with a
    lower-case description."""
    default = {
        "tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
        "desc": "Incoming", "security": 25,
        "listing": [
            list(HEADER),
            entry("TOOL1.ZIP", tic("Tool one", "tools"), dlcount=3),
            cont("second line of tool one"),
            cont("third line of tool one"),
            entry("GAME.ZIP", tic("Game update", "GAMES"), size=2),
            cont("game line 2"),
            cont("game line 3"),
            entry("UTIL.ZIP", tic("Util new", "TOOLS"), size=2),
            entry("pacman.zip", tic("Pacman in lower case", "GAMES")),
            entry("LOWER.ZIP", tic("Lower-case tag", "othertag")),
            entry("NEWT1.ZIP", tic("New tool one", "NEWTOOLS")),
            cont("newt1 line 2"),
            entry("NEWT2.ZIP", tic("New tool two", "NEWTOOLS")),
            entry("FB1.ZIP", tic("Filebone", "FILEBONE")),
            entry("FB2.ZIP", tic("filebone", "filebone")),
            entry("EARLY.ZIP", "Undefined Tick Area: TOOLS early"),
            entry("ENDMARK.ZIP", tic("Marker at the end", "")),
            entry("MISSING.ZIP", tic("Gone", "TOOLS")),
            entry("PLAIN.ZIP", "Just a file"),
        ],
        "files": [["TOOL1.ZIP", 1000, "2026-01-05"], ["GAME.ZIP", 2000, "2026-01-05"],
                  ["UTIL.ZIP", 2000, "2026-01-05"], ["pacman.zip", 900, "2026-01-05"],
                  ["LOWER.ZIP", 10, "2026-01-05"], ["NEWT1.ZIP", 10, "2026-01-05"],
                  ["NEWT2.ZIP", 10, "2026-01-05"], ["FB1.ZIP", 10, "2026-01-05"],
                  ["FB2.ZIP", 10, "2026-01-05"], ["EARLY.ZIP", 10, "2026-01-05"],
                  ["ENDMARK.ZIP", 10, "2026-01-05"], ["PLAIN.ZIP", 10, "2026-01-05"],
                  ["EXTRA.ZIP", 10, "2026-01-05"]],
    }
    tools = {
        "tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "desc": "Tools",
        "listing": [[0, "", 0, "", "Tools", 0],
                    entry("UTIL.ZIP", "Util old", dlcount=7), cont("old 2"), cont("old 3"), cont("old 4"),
                    entry("AAA.ZIP", "First by name")],
        "files": [["UTIL.ZIP", 500, "2025-01-01"], ["AAA.ZIP", 10, "2026-01-05"]],
    }
    games = {
        "tag": "GAMES", "disk": "C-DRIVE", "dir": "\\FILES\\GAMES\\", "table": 3, "desc": "Games",
        "listing": [entry("ZORK.ZIP", "Zork"), entry("GAME.ZIP", "Game old"), cont("old game 2"),
                    entry("PACMAN.ZIP", "Pacman")],
        "files": [["ZORK.ZIP", 10, "2026-01-05"], ["GAME.ZIP", 100, "2025-01-01"],
                  ["PACMAN.ZIP", 10, "2026-01-05"]],
    }
    misc = {"tag": "MISC", "disk": "C-DRIVE", "dir": "\\FILES\\MISC\\", "table": 4,
            "desc": "misc files", "listing": []}
    return library([default, tools, games, misc], highdir=10)


def write_filebones(tree):
    write_text(tree.host("\\FILES\\DEFAULT\\filebone.na"),
               "; FidoNet file echoes\r\nAREA OTHERTAG 0 X Other things\r\n")
    write_text(tree.host("\\FILES\\DEFAULT\\filebone.no"),
               "\r\n   \r\nArea  NEWTOOLS 0 X   New tools for programmers  \r\n"
               "AREA LAST 0 X no line end")


def sample_pass_lines():
    return [
        "",
        "AUTO-CLEANING: <time>",
        "  Directory: MAIN - KW000001.$$$",
        "  Disk: C-DRIVE",
        "  Scanning directory...",
        "    MISSING.ZIP not found.",
        stored("TOOL1.ZIP") + " - tools",
        "  Moving: TOOL1.ZIP to C:\\FILES\\TOOLS\\",
        stored("GAME.ZIP") + " - GAMES",
        "  Moving: GAME.ZIP to C:\\FILES\\GAMES\\",
        "  GAME.ZIP already exists - overwriting description.",
        stored("UTIL.ZIP") + " - TOOLS",
        "  Moving: UTIL.ZIP to C:\\FILES\\TOOLS\\",
        "  UTIL.ZIP already exists - overwriting description.",
        stored("pacman.zip") + " - GAMES",
        "  Moving: pacman.zip to C:\\FILES\\GAMES\\",
        stored("LOWER.ZIP") + " - othertag",
        "  Checking filebone.na for othertag  Checking filebone.no for othertag",
        stored("NEWT1.ZIP") + " - NEWTOOLS",
        "  Checking filebone.na for NEWTOOLS  Checking filebone.no for NEWTOOLS",
        "*NEW AREA*  NEWTOOLS",
        "  Creating: \\BBS\\DIRFILES\\1\\KW000011.DBF",
        "  Creating: C:\\FILES\\NEWTOOLS",
        "  Moving: NEWT1.ZIP to C:\\FILES\\NEWTOOLS\\",
        stored("NEWT2.ZIP") + " - NEWTOOLS",
        "  Moving: NEWT2.ZIP to C:\\FILES\\NEWTOOLS\\",
        "  SKIPPING: " + stored("FB1.ZIP"),
        stored("FB2.ZIP") + " - filebone",
        "  Checking filebone.na for filebone  Checking filebone.no for filebone",
        "  SKIPPING: " + stored("EARLY.ZIP"),
        "  SKIPPING: " + stored("ENDMARK.ZIP"),
        stored("MISSING.ZIP") + " - TOOLS",
        "  Moving: MISSING.ZIP to C:\\FILES\\TOOLS\\",
        "ERROR: Cannot copy to file: C:\\FILES\\TOOLS\\MISSING.ZIP",
        "  SKIPPING: " + stored("PLAIN.ZIP"),
        "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
        "Sorting: \\BBS\\DIRFILES\\3\\KW000003.$$$",
        "Sorting: \\BBS\\DIRFILES\\1\\KW000011.$$$",
    ]


class LibraryTest(unittest.TestCase):
    """Tests on libraries of their own, each removed again when its test ends (a test may
    remove one earlier, to keep few on disk at once)."""

    def new_tree(self, *args, **kw):
        tree = Tree(*args, **kw)
        self.addCleanup(tree.cleanup)
        return tree

    def clone_tree(self, tree):
        copy = tree.clone()
        self.addCleanup(copy.cleanup)
        return copy


class SortPassTest(unittest.TestCase):
    """One full pass over the sample library, then a second one."""

    @classmethod
    def setUpClass(cls):
        cls.tree = Tree(sample_library())
        write_filebones(cls.tree)
        cls.first = cls.tree.run("/S")
        # The second pass runs on a copy, so that the tests of the first see its result.
        cls.again = cls.tree.clone()
        cls.after_first = cls.again.dump_all()
        cls.files_after_first = cls.again.plain_files()
        cls.second = cls.again.run("/s")

    @classmethod
    def tearDownClass(cls):
        cls.tree.cleanup()
        cls.again.cleanup()

    def test_progress_lines(self):
        code, out, err = self.first
        self.assertEqual(err, "")
        self.assertEqual(output_lines(out), sample_pass_lines())
        self.assertEqual(code, 0)

    def test_moves_with_continuation_lines_and_overwrites(self):
        t = self.tree
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF"), [
            ("0", "", 0, "", "Tools", 0),
            ("1", "AAA.ZIP", 1, "20260105", "First by name", 0),
            ("1", "TOOL1.ZIP", 1, "20260105", tic("Tool one", "tools"), 3),
            ("2", "", 0, "", "second line of tool one", 0),
            ("2", "", 0, "", "third line of tool one", 0),
            # fewer lines than the old entry: the surplus old lines are gone
            ("1", "UTIL.ZIP", 2, "20260105", tic("Util new", "TOOLS"), 0),
        ])
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\3\\KW000003.DBF"), [
            # more lines than the old entry: a line is inserted before the next entry
            ("1", "GAME.ZIP", 2, "20260105", tic("Game update", "GAMES"), 0),
            ("2", "", 0, "", "game line 2", 0),
            ("2", "", 0, "", "game line 3", 0),
            ("1", "PACMAN.ZIP", 1, "20260105", "Pacman", 0),
            ("1", "ZORK.ZIP", 1, "20260105", "Zork", 0),
            # a name that differs only in case is a second entry; lower case sorts last
            ("1", "pacman.zip", 1, "20260105", tic("Pacman in lower case", "GAMES"), 0),
        ])
        self.assertEqual(sorted(x.upper() for x in t.files("\\FILES\\TOOLS\\")),
                         ["AAA.ZIP", "TOOL1.ZIP", "UTIL.ZIP"])
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\UTIL.ZIP")), 2000)
        self.assertEqual(os.path.getsize(t.host("\\FILES\\GAMES\\GAME.ZIP")), 2000)

    def test_default_area_keeps_what_was_not_moved(self):
        t = self.tree
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [
            ("0", "", 0, "", "Files that came in without an area", 0),
            ("1", "LOWER.ZIP", 1, "20260105", tic("Lower-case tag", "othertag"), 0),
            ("1", "FB1.ZIP", 1, "20260105", tic("Filebone", "FILEBONE"), 0),
            ("1", "FB2.ZIP", 1, "20260105", tic("filebone", "filebone"), 0),
            ("1", "EARLY.ZIP", 1, "20260105", "Undefined Tick Area: TOOLS early", 0),
            ("1", "ENDMARK.ZIP", 1, "20260105", tic("Marker at the end", "").rstrip(" "), 0),
            ("1", "PLAIN.ZIP", 1, "20260105", "Just a file", 0),
        ])
        self.assertEqual(sorted(t.files("\\FILES\\DEFAULT\\")),
                         sorted(["EARLY.ZIP", "ENDMARK.ZIP", "EXTRA.ZIP", "FB1.ZIP", "FB2.ZIP",
                                 "LOWER.ZIP", "PLAIN.ZIP", "filebone.na", "filebone.no"]))

    def test_new_area(self):
        t = self.tree
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000011.DBF"), [
            ("1", "NEWT1.ZIP", 1, "20260105", tic("New tool one", "NEWTOOLS"), 0),
            ("2", "", 0, "", "newt1 line 2", 0),
            ("1", "NEWT2.ZIP", 1, "20260105", tic("New tool two", "NEWTOOLS"), 0),
        ])
        fields, _ = t.read("\\BBS\\DIRFILES\\1\\KW000011.DBF")
        self.assertEqual([(f.name, f.type, f.length, f.decimal_count) for f in fields], [
            ("ENTRYTYPE", "N", 2, 0), ("DOSNAME", "C", 12, 0), ("SIZE", "N", 4, 0),
            ("DATE", "D", 8, 0), ("DESCRIPTIO", "C", 76, 0), ("DLCOUNT", "N", 3, 0)])
        self.assertEqual(sorted(t.files("\\FILES\\NEWTOOLS\\")), ["NEWT1.ZIP", "NEWT2.ZIP"])
        self.assertEqual(t.rows("\\BBS\\CTL\\_TNAMES.DBF", "TICKAREA", "DISKNAME", "DIRFILE", "DIRPATH"), [
            ("DEFAULT", "C-DRIVE", "KW000001.DBF", "\\FILES\\DEFAULT\\"),
            ("TOOLS", "C-DRIVE", "KW000002.DBF", "\\FILES\\TOOLS\\"),
            ("GAMES", "C-DRIVE", "KW000003.DBF", "\\FILES\\GAMES\\"),
            ("MISC", "C-DRIVE", "KW000004.DBF", "\\FILES\\MISC\\"),
            ("NEWTOOLS", "C-DRIVE", "KW000011.DBF", "\\FILES\\NEWTOOLS\\"),
        ])
        # sorted by DIRDESC in byte order; the new row copies the DEFAULT row's other fields
        self.assertEqual(t.rows("\\BBS\\AREAS\\MAIN.DBF", "DISKNAME", "DIRPATH", "DIRDESC", "DIRFILE", "SECURITY"), [
            ("C-DRIVE", "\\FILES\\GAMES\\", "Games", "KW000003.DBF", 10),
            ("C-DRIVE", "\\FILES\\DEFAULT\\", "Incoming", "KW000001.DBF", 25),
            ("C-DRIVE", "\\FILES\\NEWTOOLS\\", "New tools for programmers", "KW000011.DBF", 25),
            ("C-DRIVE", "\\FILES\\TOOLS\\", "Tools", "KW000002.DBF", 10),
            ("C-DRIVE", "\\FILES\\MISC\\", "misc files", "KW000004.DBF", 10),
        ])
        self.assertEqual(t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR"), [(11,)])

    def test_no_temporary_files_left(self):
        self.assertEqual(self.tree.leftovers(), [])

    def test_second_pass_changes_nothing(self):
        code, out, err = self.second
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out), [
            "",
            "AUTO-CLEANING: <time>",
            "  Directory: MAIN - KW000001.$$$",
            "  Disk: C-DRIVE",
            "  Scanning directory...",
            stored("LOWER.ZIP") + " - othertag",
            "  Checking filebone.na for othertag  Checking filebone.no for othertag",
            "  SKIPPING: " + stored("FB1.ZIP"),
            stored("FB2.ZIP") + " - filebone",
            "  Checking filebone.na for filebone  Checking filebone.no for filebone",
            "  SKIPPING: " + stored("EARLY.ZIP"),
            "  SKIPPING: " + stored("ENDMARK.ZIP"),
            "  SKIPPING: " + stored("PLAIN.ZIP"),
        ])
        self.assertEqual(self.again.dump_all(), self.after_first)
        self.assertEqual(self.again.plain_files(), self.files_after_first)
        self.assertEqual(self.again.leftovers(), [])


def small_library(extra_entries=(), extra_areas=(), extra_files=(), **kw):
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
               "listing": [entry("ONE.ZIP", tic("One", "TOOLS"))] + list(extra_entries),
               "files": [["ONE.ZIP", 10, "2026-01-05"]] + list(extra_files)}
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}
    return library([default, tools] + list(extra_areas), **kw)


class UnsafeInputTest(LibraryTest):
    """Tags that cannot name a directory and moves whose source and target are one file."""

    def test_unsafe_tags_stay_in_default(self):
        # "* ? \" < > |" no DOS or OS/2 file system can hold in a name either.
        tags = ["..\\EVIL", "A/B", "C:", "..", ".", "X\x01Y", "A*B", "A?B", "A\"B", "A<B", "A>B", "A|B"]
        names = ["U%d.ZIP" % i for i in range(len(tags))]
        entries = [entry(n, tic("Unsafe", t)) for n, t in zip(names, tags)]
        t = self.new_tree(small_library(entries, extra_files=[[n, 10, "2026-01-05"] for n in names]))
        # even a filebone list that names them creates nothing
        write_text(t.host("\\FILES\\DEFAULT\\filebone.na"),
                   "".join("AREA %s 0 X evil\n" % tag for tag in tags))
        before = {k: v for k, v in t.dump_all().items() if "KW000001" not in k and "VARREL" not in k}
        tree_dirs = sorted(d for d, _, _ in os.walk(t.root))
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        lines = output_lines(out)
        error = ("ERROR: The area tag cannot name a directory (it is empty, \".\" or \"..\", or holds "
                 "\"\\\", \"/\", \":\", \"*\", \"?\", \"\"\", \"<\", \">\", \"|\" or a control character); "
                 "%s stays in DEFAULT.")
        for name, tag in zip(names, tags):
            i = lines.index(stored(name) + " - " + tag)
            self.assertEqual(lines[i + 1], error % name)
        self.assertNotIn("*NEW AREA*", out)
        self.assertEqual(sorted(d for d, _, _ in os.walk(t.root)), tree_dirs)
        after = {k: v for k, v in t.dump_all().items() if "KW000001" not in k and "VARREL" not in k}
        after.pop(os.path.join("BBS", "DIRFILES", "2", "KW000002.DBF"))
        before.pop(os.path.join("BBS", "DIRFILES", "2", "KW000002.DBF"))
        self.assertEqual(after, before)
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], names)
        self.assertTrue(all(os.path.exists(t.host("\\FILES\\DEFAULT\\" + n)) for n in names))
        self.assertEqual(t.leftovers(), [])

    def test_files_whose_names_dos_cannot_hold_are_never_lost(self):
        # Unlisted long names stay where they are, unlisted; a listed one that fits DOSNAME
        # but is no 8.3 name (two dots) keeps its entry and moves with it. The DOS program's
        # directory search does not see either name, and neither program deletes them.
        listed = "TWO.DOTS.ZIP"
        unlisted = ["LONGFILENAME.ZIP", "A.B.C", "SP ACE.ZIP"]
        t = self.new_tree(small_library([entry(listed, tic("Dots", "TOOLS"), size=7)],
                                        extra_files=[[n, 7, "2026-01-05"] for n in [listed] + unlisted]))
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  Moving: %s to C:\\FILES\\TOOLS\\" % listed, output_lines(out))
        self.assertTrue(os.path.exists(t.host("\\FILES\\TOOLS\\" + listed)))
        for name in unlisted:
            self.assertTrue(os.path.exists(t.host("\\FILES\\DEFAULT\\" + name)), name)
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF") if r[0] == "1"],
                         ["ONE.ZIP", listed])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF") if r[0] == "1"], [])
        self.assertEqual(t.leftovers(), [])

    def test_names_with_a_final_dot(self):
        # As on DOS, "NOTES." names the file NOTES: the move takes it, and the purge deletes
        # the file of an entry that the BBS marked deleted.
        entries = [entry("NOTES.", tic("Notes", "TOOLS")), entry("OLD.", "Old notes") + ["*"]]
        files = [["NOTES", 10, "2026-01-05"], ["OLD", 10, "2026-01-05"]]
        t = self.new_tree(small_library(entries, extra_files=files))
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        lines = output_lines(out)
        self.assertEqual(lines[lines.index(stored("NOTES.") + " - TOOLS") + 1:], [
            "  Moving: NOTES. to C:\\FILES\\TOOLS\\",
            "  SKIPPING: " + stored("OLD."),
            "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
        ])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")], ["NOTES.", "ONE.ZIP"])
        self.assertEqual(t.files("\\FILES\\TOOLS\\"), ["NOTES", "ONE.ZIP"])
        self.assertEqual(t.files("\\FILES\\DEFAULT\\"), [])
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])
        self.assertEqual(t.leftovers(), [])

    def test_tag_longer_than_the_tag_table_field(self):
        desc = small_library([entry("LONG.ZIP", tic("Long", "TENLETTERS"))],
                             extra_files=[["LONG.ZIP", 10, "2026-01-05"]])
        desc["tnames_fields"] = "TICKAREA C(8); DISKNAME C(15); DIRFILE C(12); DIRPATH C(60)"
        t = self.new_tree(desc)
        write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA TENLETTERS 0 X Ten letters\n")
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out)[7:11], [
            stored("LONG.ZIP") + " - TENLETTERS",
            "  Checking filebone.na for TENLETTERS",
            "*NEW AREA*  TENLETTERS",
            "ERROR: The tag or the new area's directory is too long for the tag table; LONG.ZIP stays in DEFAULT.",
        ])
        self.assertEqual(t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR"), [(10,)])
        self.assertEqual(len(t.rows("\\BBS\\CTL\\_TNAMES.DBF", "TICKAREA")), 2)

    def test_same_directory_moves_are_refused(self):
        # SAME shares the DEFAULT directory (spelled otherwise, on a disk without a drive
        # letter); a tag can also name the DEFAULT area itself.
        # ALIAS is another tag of the DEFAULT listing table.
        same = {"tag": "SAME", "disk": "NODRIVE", "dir": "\\files\\default\\", "table": 5,
                "listing": [entry("OLD.ZIP", "Old")], "mkdir": False}
        alias = {"tag": "ALIAS", "disk": "C-DRIVE", "dir": "\\FILES\\ALIAS\\", "dirfile": "KW000001.DBF",
                 "listing": None, "arealist": False}
        entries = [entry("TWO.ZIP", tic("Two", "same")), entry("THREE.ZIP", tic("Three", "default")),
                   entry("FOUR.ZIP", tic("Four", "ALIAS"))]
        files = [["TWO.ZIP", 10, "2026-01-05"], ["THREE.ZIP", 10, "2026-01-05"], ["FOUR.ZIP", 10, "2026-01-05"]]
        t = self.new_tree(small_library(entries, [same, alias], files))
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out)[5:], [
            stored("ONE.ZIP") + " - TOOLS",
            "  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\",
            stored("TWO.ZIP") + " - same",
            "  Moving: TWO.ZIP to \\files\\default\\",
            "ERROR: The target area's directory is the DEFAULT directory; the file stays in DEFAULT.",
            stored("THREE.ZIP") + " - default",
            "ERROR: The tag names the DEFAULT area itself; the file stays in DEFAULT.",
            stored("FOUR.ZIP") + " - ALIAS",
            "ERROR: The tag names the DEFAULT area itself; the file stays in DEFAULT.",
            "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
        ])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")],
                         ["TWO.ZIP", "THREE.ZIP", "FOUR.ZIP"])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\5\\KW000005.DBF")], ["OLD.ZIP"])
        self.assertEqual(sorted(t.files("\\FILES\\DEFAULT\\")), ["FOUR.ZIP", "THREE.ZIP", "TWO.ZIP"])
        self.assertEqual(t.files("\\FILES\\ALIAS\\"), [])
        self.assertEqual(t.leftovers(), [])


    def test_a_directory_reached_another_way_is_the_default_directory(self):
        # LINKED's directory is a symbolic link to the DEFAULT directory, OTHERDRV's is the
        # DEFAULT directory through a second drive letter, and the new area of LOOP would be
        # a link to it: each is the DEFAULT directory, and no file may go or be deleted.
        linked = {"tag": "LINKED", "disk": "C-DRIVE", "dir": "\\FILES\\LINKED\\", "table": 5,
                  "listing": [entry("OLD.ZIP", "Old")], "mkdir": False}
        otherdrv = {"tag": "OTHERDRV", "disk": "D-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 6,
                    "listing": [entry("OLD.ZIP", "Old")], "mkdir": False}
        entries = [entry("TWO.ZIP", tic("Two", "LINKED")), entry("THREE.ZIP", tic("Three", "OTHERDRV")),
                   entry("FOUR.ZIP", tic("Four", "LOOP"))]
        files = [["TWO.ZIP", 10, "2026-01-05"], ["THREE.ZIP", 10, "2026-01-05"], ["FOUR.ZIP", 10, "2026-01-05"]]
        desc = small_library(entries, [linked, otherdrv], files)
        desc["disks"].append({"name": "D-DRIVE", "drive": "D"})
        t = self.new_tree(desc)
        os.symlink(t.host("\\FILES\\DEFAULT"), t.host("\\FILES\\LINKED"))
        os.symlink(t.host("\\FILES\\DEFAULT"), t.host("\\FILES\\LOOP"))
        write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA LOOP 0 X Loop\n")
        code, out, err = t.run("/S", env={"VARREL_DRIVE_D": t.root})
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out)[5:], [
            stored("ONE.ZIP") + " - TOOLS",
            "  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\",
            stored("TWO.ZIP") + " - LINKED",
            "  Moving: TWO.ZIP to C:\\FILES\\LINKED\\",
            "ERROR: The target area's directory is the DEFAULT directory; the file stays in DEFAULT.",
            stored("THREE.ZIP") + " - OTHERDRV",
            "  Moving: THREE.ZIP to D:\\FILES\\DEFAULT\\",
            "ERROR: The target area's directory is the DEFAULT directory; the file stays in DEFAULT.",
            stored("FOUR.ZIP") + " - LOOP",
            "  Checking filebone.na for LOOP",
            "*NEW AREA*  LOOP",
            "ERROR: The new area's directory would be the DEFAULT directory; FOUR.ZIP stays in DEFAULT.",
            "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
        ])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")],
                         ["TWO.ZIP", "THREE.ZIP", "FOUR.ZIP"])
        for table in ("\\BBS\\DIRFILES\\5\\KW000005.DBF", "\\BBS\\DIRFILES\\6\\KW000006.DBF"):
            self.assertEqual([r[1] for r in t.listing(table)], ["OLD.ZIP"])
        self.assertEqual(sorted(t.files("\\FILES\\DEFAULT\\")), ["FOUR.ZIP", "THREE.ZIP", "TWO.ZIP", "filebone.na"])
        self.assertEqual(t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR"), [(10,)])
        self.assertEqual(t.leftovers(), [])


    def test_replacing_a_file_spares_a_file_of_the_side_name(self):
        # The old ONE.ZIP of TOOLS is kept under a side name until the move is complete; a
        # file that already has that name belongs to someone else and must survive.
        desc = small_library()
        desc["areas"][1]["listing"] = [entry("ONE.ZIP", "Old one")]
        desc["areas"][1]["files"] = [["ONE.ZIP", 30, "2026-01-05"], ["ONE.ZIP~", 40, "2026-01-05"]]
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  ONE.ZIP already exists - overwriting description.", output_lines(out))
        self.assertEqual(t.files("\\FILES\\TOOLS\\"), ["ONE.ZIP", "ONE.ZIP~"])
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\ONE.ZIP")), 10)
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\ONE.ZIP~")), 40)
        self.assertEqual(t.leftovers(), [os.path.join("FILES", "TOOLS", "ONE.ZIP~")])


    def test_new_area_in_the_default_directory_is_refused(self):
        # The DEFAULT directory is named like the tag: the new area would be the DEFAULT
        # directory again and could never receive a file.
        desc = small_library([entry("IN.ZIP", tic("In", "INBOUND"))], extra_files=[["IN.ZIP", 10, "2026-01-05"]])
        desc["areas"][0]["dir"] = "\\FILES\\INBOUND\\"
        t = self.new_tree(desc)
        write_text(t.host("\\FILES\\INBOUND\\filebone.na"), "AREA INBOUND 0 X Inbound\n")
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out)[7:], [
            stored("IN.ZIP") + " - INBOUND",
            "  Checking filebone.na for INBOUND",
            "*NEW AREA*  INBOUND",
            "ERROR: The new area's directory would be the DEFAULT directory; IN.ZIP stays in DEFAULT.",
            "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
        ])
        self.assertEqual(t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR"), [(10,)])
        self.assertEqual([r[0] for r in t.rows("\\BBS\\CTL\\_TNAMES.DBF", "TICKAREA")], ["DEFAULT", "TOOLS"])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["IN.ZIP"])
        self.assertEqual(sorted(t.files("\\FILES\\INBOUND\\")), ["IN.ZIP", "filebone.na"])


class DeletedRowsTest(LibraryTest):
    """Rows that the BBS marked deleted are gone for it, and so for the pass."""

    def test_deleted_tag_rows_are_passed_over(self):
        old_default = {"TICKAREA": "DEFAULT", "DISKNAME": "C-DRIVE", "DIRFILE": "KW000008.DBF",
                       "DIRPATH": "\\FILES\\OLDDEF\\", "_deleted": True}
        old_tools = {"TICKAREA": "TOOLS", "DISKNAME": "C-DRIVE", "DIRFILE": "KW000009.DBF",
                     "DIRPATH": "\\FILES\\OLDTOOLS\\", "_deleted": True}
        desc = small_library()
        for area in desc["areas"]:
            area["tnames"] = False
        desc["tnames_raw"] = [old_default, old_tools,
                              {"TICKAREA": "DEFAULT", "DISKNAME": "C-DRIVE", "DIRFILE": "KW000001.DBF",
                               "DIRPATH": "\\FILES\\DEFAULT\\"},
                              {"TICKAREA": "TOOLS", "DISKNAME": "C-DRIVE", "DIRFILE": "KW000002.DBF",
                               "DIRPATH": "\\FILES\\TOOLS\\"}]
        desc["areas"].append({"tag": "OLDTOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\OLDTOOLS\\",
                              "table": 9, "listing": [], "tnames": False, "arealist": False})
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out)[2:], [
            "  Directory: MAIN - KW000001.$$$",
            "  Disk: C-DRIVE",
            "  Scanning directory...",
            stored("ONE.ZIP") + " - TOOLS",
            "  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\",
            "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
        ])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")], ["ONE.ZIP"])
        self.assertEqual(t.files("\\FILES\\OLDTOOLS\\"), [])


    def test_overwrite_takes_the_live_entry_of_the_name(self):
        # The BBS marked an old ONE.ZIP entry deleted when it listed the file anew: the move
        # writes over the live entry and the deleted one goes with the commit.
        desc = small_library([cont("new line 2")])
        desc["areas"][1]["listing"] = [entry("ONE.ZIP", "Older one") + ["*"], cont("older 2"),
                                       entry("ONE.ZIP", "Old one"), cont("old 2"), cont("old 3"),
                                       entry("ZZZ.ZIP", "Last")]
        desc["areas"][1]["files"] = [["ONE.ZIP", 30, "2026-01-05"], ["ZZZ.ZIP", 30, "2026-01-05"]]
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  ONE.ZIP already exists - overwriting description.", output_lines(out))
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF"), [
            ("1", "ONE.ZIP", 1, "20260105", tic("One", "TOOLS"), 0),
            ("2", "", 0, "", "new line 2", 0),
            ("1", "ZZZ.ZIP", 1, "20260105", "Last", 0),
        ])
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\ONE.ZIP")), 10)

    def test_a_deleted_default_entry_with_a_tag(self):
        # The BBS marked a tagged DEFAULT entry deleted while its file is still there: the
        # file moves all the same; when its move is refused, the DEFAULT commit's purge takes
        # the file with the entry.
        for blocked in (False, True):
            with self.subTest(blocked=blocked):
                desc = small_library([entry("TWO.ZIP", tic("Two", "TOOLS")) + ["*"], cont("two line 2")],
                                     extra_files=[["TWO.ZIP", 20, "2026-01-05"]])
                t = self.new_tree(desc)
                if blocked:
                    os.makedirs(t.host("\\FILES\\TOOLS\\TWO.ZIP"))
                code, out, err = t.run("/S")
                self.assertEqual((code, err), (0, ""))
                lines = output_lines(out)
                self.assertIn("  Moving: TWO.ZIP to C:\\FILES\\TOOLS\\", lines)
                listed = [r[1:5] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")]
                self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])
                self.assertFalse(os.path.exists(t.host("\\FILES\\DEFAULT\\TWO.ZIP")))
                if blocked:
                    self.assertIn("ERROR: Cannot copy to file: C:\\FILES\\TOOLS\\TWO.ZIP", lines)
                    self.assertEqual([r[0] for r in listed], ["ONE.ZIP"])
                else:
                    self.assertEqual(listed, [("ONE.ZIP", 1, "20260105", tic("One", "TOOLS")),
                                              ("TWO.ZIP", 1, "20260105", tic("Two", "TOOLS")),
                                              ("", 0, "", "two line 2")])
                    self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\TWO.ZIP")), 20)
                t.cleanup()

    def test_many_overwrites_into_a_large_listing(self):
        # Each move whose name the listing has (letter case counts) says so, once; the others
        # are appended. The listing ends up with every name once, in byte order.
        old = ["F%04d.ZIP" % i for i in range(3000)]
        again = old[5:3000:150]                      # listed: overwritten
        other_case = [n.lower() for n in old[7:3000:300]]  # not listed as spelled: appended
        new = ["N%04d.ZIP" % i for i in range(10)]
        moved = again + other_case + new
        desc = small_library([entry(n, tic("Moved " + n, "TOOLS")) for n in moved],
                             extra_files=[[n, 10, "2026-01-05"] for n in moved])
        desc["areas"][1]["listing"] = [entry(n, "Old " + n) for n in old]
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        said = [line[2:].split(" ")[0] for line in output_lines(out) if line.endswith("already exists - overwriting description.")]
        self.assertEqual(said, again)
        listed = t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")
        self.assertEqual([r[1] for r in listed], sorted(old + other_case + new + ["ONE.ZIP"]))
        descriptions = {r[1]: r[4] for r in listed}
        for n in again:
            self.assertEqual(descriptions[n], tic("Moved " + n, "TOOLS"))

    def test_only_a_deleted_entry_of_the_name(self):
        # The new entry is appended; the purge of the deleted one leaves the file, which the
        # new entry lists.
        desc = small_library()
        desc["areas"][1]["listing"] = [entry("ONE.ZIP", "Older one") + ["*"], cont("older 2")]
        desc["areas"][1]["files"] = [["ONE.ZIP", 30, "2026-01-05"]]
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertNotIn("already exists", out)
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF"), [
            ("1", "ONE.ZIP", 1, "20260105", tic("One", "TOOLS"), 0)])
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\ONE.ZIP")), 10)


class FileboneTest(LibraryTest):
    """The lookup without lists, and a new area beside a DEFAULT area on a disk without a
    drive letter and without a row in the area list."""

    def test_no_filebone_lists(self):
        t = self.new_tree(small_library([entry("NEW.ZIP", tic("New", "NEWAREA"))],
                                        extra_files=[["NEW.ZIP", 10, "2026-01-05"]]))
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out)[7:], [stored("NEW.ZIP") + " - NEWAREA", "",
                                                 "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$"])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["NEW.ZIP"])

    def test_an_unreadable_list_is_reported(self):
        # filebone.na is there but cannot be read; it might list the tag, so the area that
        # filebone.no names is not created: the entry stays in DEFAULT with an ERROR line.
        base = self.new_tree(small_library([entry("NEW.ZIP", tic("New", "NEWAREA"))],
                                           extra_files=[["NEW.ZIP", 10, "2026-01-05"]]))
        write_text(base.host("\\FILES\\DEFAULT\\filebone.no"), "AREA NEWAREA 0 X New area\n")
        error = ("ERROR: Cannot read the filebone list C:\\FILES\\DEFAULT\\filebone.na: %s; "
                 "NEW.ZIP stays in DEFAULT.")
        trial = self.clone_tree(base)
        trace = os.path.join(trial.root, "trace.txt")
        write_text(trial.host("\\FILES\\DEFAULT\\filebone.na"), "AREA OTHER 0 X Other\n")
        code, out, err = trial.run("/S", env={"VARREL_FAULT_TRACE": trace, "VARREL_FAULT_ONLY": "read"})
        self.assertEqual((code, err), (0, ""), out)
        with open(trace) as f:
            reads = [int(line.split()[0]) for line in f if line.rstrip().endswith("filebone.na")]
        trial.cleanup()
        self.assertTrue(reads)

        cases = [
            # a directory of that name: the open fails
            ("directory", {}, ["", error % "Is a directory"]),
            # the first read of the list fails
            ("read", {"VARREL_FAULT_ONLY": "read", "VARREL_FAULT_AT": str(reads[0])},
             ["  Checking filebone.na for NEWAREA", error % "Input/output error"]),
        ]
        for kind, env, lines in cases:
            with self.subTest(kind=kind):
                t = self.clone_tree(base)
                if kind == "directory":
                    os.mkdir(t.host("\\FILES\\DEFAULT\\") + "/filebone.na")
                else:
                    write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA OTHER 0 X Other\n")
                code, out, err = t.run("/S", env=env)
                # The entry waits for a list that can be read: work left undone.
                self.assertEqual(code, 1, out + err)
                self.assertIn("The sort pass ended with errors", err)
                self.assertEqual(output_lines(out)[7:], [stored("NEW.ZIP") + " - NEWAREA"] + lines +
                                 ["Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$"])
                self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")],
                                 ["NEW.ZIP"])
                self.assertEqual(t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR"), [(10,)])
                self.assertEqual(len(t.rows("\\BBS\\CTL\\_TNAMES.DBF", "TICKAREA")), 2)
                t.cleanup()

    def test_new_area_without_drive_letter_and_area_list_row(self):
        desc = small_library([entry("NEW.ZIP", tic("New", "NEWAREA"))],
                             extra_files=[["NEW.ZIP", 10, "2026-01-05"]], highdir=123)
        desc["areas"][0]["disk"] = "NODRIVE"
        desc["areas"][0]["arealist"] = False
        t = self.new_tree(desc)
        write_text(t.host("\\FILES\\DEFAULT\\filebone.no"), "AREA NEWAREA 0 X\n")
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(output_lines(out)[7:], [
            stored("NEW.ZIP") + " - NEWAREA",
            "  Checking filebone.no for NEWAREA",
            "*NEW AREA*  NEWAREA",
            "  Creating: \\BBS\\DIRFILES\\4\\KW000124.DBF",
            "  Creating: \\FILES\\NEWAREA",
            "  Moving: NEW.ZIP to \\FILES\\NEWAREA\\",
            "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
            "Sorting: \\BBS\\DIRFILES\\4\\KW000124.$$$",
        ])
        self.assertEqual(t.rows("\\BBS\\AREAS\\MAIN.DBF", "DISKNAME", "DIRPATH", "DIRDESC", "DIRFILE", "SECURITY"), [
            ("NODRIVE", "\\FILES\\NEWAREA\\", "", "KW000124.DBF", None),
            ("C-DRIVE", "\\FILES\\TOOLS\\", "TOOLS", "KW000002.DBF", 10),
        ])
        self.assertEqual(t.rows("\\BBS\\CTL\\_GSET.DBF", "HIGHDIR"), [(124,)])
        self.assertEqual(t.files("\\FILES\\NEWAREA\\"), ["NEW.ZIP"])


    def test_new_area_row_copies_the_live_default_row(self):
        # The area list still holds an old row of the DEFAULT area marked deleted before
        # the live one: the new area's row copies the live row and is itself live.
        t = self.new_tree(small_library([entry("NEW.ZIP", tic("New", "NEWAREA"))],
                                        extra_files=[["NEW.ZIP", 10, "2026-01-05"]]))
        write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA NEWAREA 0 X New area\n")
        old = {"DISKNAME": "C-DRIVE", "DIRPATH": "\\FILES\\DEFAULT\\", "DIRDESC": "Old incoming",
               "DIRFILE": "KW000001.DBF", "SECURITY": 99, "_deleted": True}
        live = dict(old, DIRDESC="Incoming", SECURITY=25, _deleted=False)
        tools = {"DISKNAME": "C-DRIVE", "DIRPATH": "\\FILES\\TOOLS\\", "DIRDESC": "Tools",
                 "DIRFILE": "KW000002.DBF", "SECURITY": 10}
        bbslib.write_rows(t.host("\\BBS\\AREAS\\MAIN.DBF"), bbslib.AREAS_FIELDS, [old, live, tools])
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  Moving: NEW.ZIP to C:\\FILES\\NEWAREA\\", out)
        self.assertEqual(t.rows("\\BBS\\AREAS\\MAIN.DBF", "DIRDESC", "DIRFILE", "SECURITY"), [
            ("Incoming", "KW000001.DBF", 25),
            ("New area", "KW000011.DBF", 25),
            ("Tools", "KW000002.DBF", 10),
        ])


    def test_new_area_whose_listing_table_exists_is_refused(self):
        # HIGHDIR lags behind the tables in use: the next number names TOOLS's listing table,
        # or a working copy that is all that is left of another area's listing. Neither may be
        # replaced by an empty table; nothing of the new area is created.
        for highdir, taken in [(1, "\\BBS\\DIRFILES\\2\\KW000002.DBF"),
                               (10, "\\BBS\\DIRFILES\\1\\KW000011.$$$")]:
            with self.subTest(highdir=highdir):
                desc = small_library(highdir=highdir)
                desc["areas"][0]["listing"] = [entry("NEW.ZIP", tic("New", "NEWAREA"))]
                desc["areas"][0]["files"] = [["NEW.ZIP", 10, "2026-01-05"]]
                desc["areas"][1]["listing"] = [entry("KEEP.ZIP", "Kept")]
                desc["areas"][1]["files"] = [["KEEP.ZIP", 10, "2026-01-05"]]
                t = self.new_tree(desc)
                if taken.endswith("$$$"):
                    made = t.host(taken[:-3] + "DBF")
                    bbslib.write_listing(made, [entry("ONLY.ZIP", "Only copy")])
                    os.rename(made, t.host(taken))
                write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA NEWAREA 0 X New area\n")
                before = t.dump_all()
                with open(t.host(taken), "rb") as f:
                    taken_bytes = f.read()
                dirs = sorted(d for d, _, _ in os.walk(t.root))
                code, out, err = t.run("/S")
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(output_lines(out)[5:], [
                    stored("NEW.ZIP") + " - NEWAREA",
                    "  Checking filebone.na for NEWAREA",
                    "*NEW AREA*  NEWAREA",
                    "ERROR: The new area's listing table " + taken + " already exists (HIGHDIR in "
                    "CTL\\_GSET lags behind the tables in use); NEW.ZIP stays in DEFAULT.",
                ])
                with open(t.host(taken), "rb") as f:
                    self.assertEqual(f.read(), taken_bytes)
                self.assertEqual(t.dump_all(), before)
                self.assertEqual(sorted(d for d, _, _ in os.walk(t.root)), dirs)
                self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["NEW.ZIP"])
                self.assertTrue(os.path.exists(t.host("\\FILES\\DEFAULT\\NEW.ZIP")))
                t.cleanup()


class FailedMoveTest(LibraryTest):
    """A move that fails after its file step changes nothing."""

    def test_failed_rewrite_leaves_its_moves_in_default(self):
        desc = small_library([entry("TWO.ZIP", tic("Two", "TOOLS"))],
                             extra_files=[["TWO.ZIP", 20, "2026-01-05"]])
        desc["areas"][1]["listing"] = [entry("TWO.ZIP", "Old two")]
        desc["areas"][1]["files"] = [["TWO.ZIP", 30, "2026-01-05"]]
        # Find the rename that puts the target's new listing in place, on a trial tree: both
        # moves into TOOLS go into that one rewrite.
        trial = self.new_tree(desc)
        trace = os.path.join(trial.root, "trace.txt")
        code, out, err = trial.run("/S", env={"VARREL_FAULT_TRACE": trace})
        self.assertEqual(code, 0, out + err)
        with open(trace) as f:
            ops = [line.split(None, 2) for line in f.read().splitlines()]
        # (The working copy, sorted where it stands, is that listing.)
        renames = [int(op[0]) for op in ops
                   if op[1] == "rename" and op[2].upper().endswith("KW000002.$$$")]
        trial.cleanup()
        self.assertEqual(len(renames), 1, ops)

        t = self.new_tree(desc)
        before = t.dump_all()
        # The rename fails: the retry box reads end of input as Esc, the rewrite is given up.
        code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(renames[0]),
                                          "VARREL_FAULT_MODE": "fail"})
        lines = output_lines(out)
        # The moves are left for the next pass: exit code 1.
        self.assertEqual(code, 1, out + err)
        self.assertIn("  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\", lines)
        self.assertIn("  Moving: TWO.ZIP to C:\\FILES\\TOOLS\\", lines)
        # One ERROR line for each move the rewrite held.
        failure = "ERROR: Cannot update the listing of \\BBS\\DIRFILES\\2\\KW000002.DBF"
        self.assertEqual(lines.count(failure), 2, lines)
        # Both files lie in DEFAULT and are still listed there; the target keeps its own.
        self.assertEqual(os.path.getsize(t.host("\\FILES\\DEFAULT\\TWO.ZIP")), 20)
        self.assertTrue(os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")))
        self.assertFalse(os.path.exists(t.host("\\FILES\\TOOLS\\ONE.ZIP")))
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\TWO.ZIP")), 30)
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")],
                         ["ONE.ZIP", "TWO.ZIP"])
        self.assertEqual([r[1:5] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")],
                         [("TWO.ZIP", 1, "20260105", "Old two")])
        after = t.dump_all()
        self.assertIn(os.path.join("BBS", "DIRFILES", "2", "KW000002.DBF"), after)
        self.assertEqual(t.leftovers(), [])
        # The next pass does both moves.
        code, out, err = t.run("/S")
        self.assertEqual(code, 0, out + err)
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")],
                         ["ONE.ZIP", "TWO.ZIP"])
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\TWO.ZIP")), 20)
        self.assertNotEqual(before, t.dump_all())

    def test_a_fault_at_any_file_operation_loses_no_file(self):
        # One move that replaces an older file of the same name, with a fault at each counted
        # file operation of the run in turn (the retry box reads end of input as Esc). The
        # new file lies in DEFAULT or in TOOLS, never nowhere; a pass that reports success
        # has done the move; and the next pass leaves it done, the older file replaced.
        desc = small_library([cont("one line 2")])
        desc["areas"][1]["listing"] = [entry("ONE.ZIP", "Old one")]
        desc["areas"][1]["files"] = [["ONE.ZIP", 30, "2026-01-05"]]
        trial = self.new_tree(desc)
        trace = os.path.join(trial.root, "trace.txt")
        code, out, err = trial.run("/S", env={"VARREL_FAULT_TRACE": trace})
        self.assertEqual(code, 0, out + err)
        with open(trace) as f:
            count = len(f.read().splitlines())
        trial.cleanup()
        self.assertGreater(count, 10)

        def live(tree, table):
            return [r for r in tree.listing(table) if not r[0].startswith("*")]

        for at in range(1, count + 1):
            with self.subTest(fault_at=at):
                t = self.new_tree(desc)
                code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(at)})
                self.assertIn(code, (0, 1), out + err)
                sizes = [os.path.getsize(t.host("\\FILES\\%s\\ONE.ZIP" % d))
                         for d in ("DEFAULT", "TOOLS") if os.path.exists(t.host("\\FILES\\%s\\ONE.ZIP" % d))]
                self.assertIn(10, sizes, out + err)
                moved = not os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")) and \
                    not any(line.startswith("ERROR: ") for line in out.splitlines())
                if code == 0 and moved:
                    self.assertEqual([r[4] for r in live(t, "\\BBS\\DIRFILES\\2\\KW000002.DBF")],
                                     [tic("One", "TOOLS"), "one line 2"])
                code, out, err = t.run("/S")
                self.assertEqual((code, err), (0, ""), out)
                self.assertFalse(os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")), out)
                self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\ONE.ZIP")), 10)
                self.assertEqual([r[4] for r in live(t, "\\BBS\\DIRFILES\\2\\KW000002.DBF")],
                                 [tic("One", "TOOLS"), "one line 2"])
                self.assertEqual(live(t, "\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])
                self.assertEqual(t.leftovers(), [])
                t.cleanup()


    def test_the_pass_after_a_crash_at_any_file_operation_lists_the_file(self):
        # The run ends at once at each counted file operation of a move in turn; the next pass
        # must leave the file listed, with its description, by the area it lies in.
        desc = small_library([cont("one line 2")])
        trial = self.new_tree(desc)
        trace = os.path.join(trial.root, "trace.txt")
        code, out, err = trial.run("/S", env={"VARREL_FAULT_TRACE": trace})
        self.assertEqual(code, 0, out + err)
        with open(trace) as f:
            count = len(f.read().splitlines())
        trial.cleanup()

        for at in range(1, count + 1):
            with self.subTest(crash_at=at):
                t = self.new_tree(desc)
                t.run("/S", env={"VARREL_FAULT_AT": str(at), "VARREL_FAULT_MODE": "exit"})
                code, out, err = t.run("/S")
                self.assertEqual((code, err), (0, ""), out)
                where = "DEFAULT" if os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")) else "TOOLS"
                self.assertEqual(os.path.getsize(t.host("\\FILES\\%s\\ONE.ZIP" % where)), 10)
                table = "\\BBS\\DIRFILES\\%d\\KW00000%d.DBF" % ((1, 1) if where == "DEFAULT" else (2, 2))
                self.assertEqual([r[1:5] for r in t.listing(table) if not r[0].startswith("*")][:2],
                                 [("ONE.ZIP", 1, "20260105", tic("One", "TOOLS")), ("", 0, "", "one line 2")],
                                 out)
                t.cleanup()


class AreaListCrashTest(LibraryTest):
    """The area list that a new area's row is added to is never seen with rows lost or
    duplicated, whichever file operation of the pass fails or ends the run."""

    def test_a_fault_at_any_file_operation_keeps_the_area_list_whole(self):
        desc = small_library(highdir=10)
        desc["areas"][0]["listing"] = [entry("NEW.ZIP", tic("New", "NEWAREA"))]
        desc["areas"][0]["files"] = [["NEW.ZIP", 10, "2026-01-05"]]
        desc["areas"][0]["desc"] = "Incoming"
        desc["areas"][1]["desc"] = "Tools"
        # Rows out of DIRDESC order, so that the sort moves rows around.
        desc["areas"].append({"tag": "ALPHA", "disk": "C-DRIVE", "dir": "\\FILES\\ALPHA\\", "table": 3,
                              "desc": "Alpha", "listing": []})
        base = self.new_tree(desc)
        write_text(base.host("\\FILES\\DEFAULT\\filebone.na"), "AREA NEWAREA 0 X New area\n")
        arealist = "\\BBS\\AREAS\\MAIN.DBF"

        def records(tree):
            _, fields, rows, size_ok = bbslib.read(tree.host(arealist))
            self.assertTrue(size_ok, "file length disagrees with the header")
            return [(deleted, tuple(values)) for deleted, values in rows]

        old = records(base)
        trial = self.clone_tree(base)
        trace = os.path.join(trial.root, "trace.txt")
        code, out, err = trial.run("/S", env={"VARREL_FAULT_TRACE": trace})
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("*NEW AREA*  NEWAREA", out)
        with open(trace) as f:
            count = len(f.read().splitlines())
        full = records(trial)
        self.assertEqual(len(full), len(old) + 1)
        self.assertEqual([r[1][2].strip() for r in full], ["Alpha", "Incoming", "New area", "Tools"])
        self.assertEqual(os.listdir(trial.host("\\BBS\\AREAS\\")), ["MAIN.DBF"])
        trial.cleanup()

        for mode in ("exit", "fail"):
            for at in range(1, count + 1):
                with self.subTest(mode=mode, fault_at=at):
                    t = self.clone_tree(base)
                    code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(at),
                                                      "VARREL_FAULT_MODE": mode})
                    after = records(t)
                    self.assertIn(after, (old, full), out + err)
                    if mode == "fail":
                        self.assertEqual(os.listdir(t.host("\\BBS\\AREAS\\")), ["MAIN.DBF"])
                    t.cleanup()


MEMO_FIELDS = "ENTRYTYPE N(2,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0); NOTE M"


def write_memo_listing(path, kind, rows):
    """A listing with the memo field NOTE, written by python3-dbf: kind db3 (dBASE III with a
    DBT) or vfp (Visual FoxPro, M(4) in an FPT); rows are (type, name, description, note)."""
    import datetime
    import dbf
    base = os.path.splitext(path)[0]
    for extension in (".DBF", ".DBT", ".FPT"):
        if os.path.exists(base + extension):
            os.remove(base + extension)
    table = dbf.Table(base, MEMO_FIELDS, dbf_type=kind, codepage="cp437")
    table.open(dbf.READ_WRITE)
    for entrytype, name, desc, note in rows:
        table.append((entrytype, name, 1 if name else 0, datetime.date(2026, 1, 5) if name else None, desc, 0, note))
    table.close()
    memo = ".dbt" if kind == "db3" else ".fpt"
    os.replace(base + ".dbf", base + ".DBF")
    os.replace(base + memo, base + memo.upper())


def read_memo_listing(path):
    """Version byte and (type, name, description, note) of each live record, by dbfread."""
    import dbfread
    with open(path, "rb") as f:
        version = f.read(1)[0]
    rows = [(int(r["ENTRYTYPE"]), r["DOSNAME"].strip(), r["DESCRIPTIO"].strip(), r["NOTE"] or "")
            for r in dbfread.DBF(path, encoding="cp437")]
    return version, rows


class LibraryFaultsTest(LibraryTest):
    """Memo listings, read-only files, names held by directories, listings of other layouts,
    damaged tables and directories that cannot be made, each in a whole pass."""

    def side_files(self, t):
        return [f for d in ("\\BBS\\DIRFILES\\1", "\\BBS\\DIRFILES\\2") for f in t.files(d)
                if not f.upper().endswith((".DBF", ".DBT", ".FPT"))]

    def test_memo_listings_keep_their_texts(self):
        for kind, memo, version in (("db3", "DBT", 0x83), ("vfp", "FPT", 0x30)):
            with self.subTest(kind=kind):
                desc = small_library([cont("one line 2"), entry("OLD.ZIP", tic("Old again", "TOOLS")),
                                      entry("KEEP.ZIP", "Stays here")],
                                     extra_files=[["OLD.ZIP", 20, "2026-01-05"], ["KEEP.ZIP", 10, "2026-01-05"]])
                t = self.new_tree(desc)
                default = t.host("\\BBS\\DIRFILES\\1\\KW000001.DBF")
                tools = t.host("\\BBS\\DIRFILES\\2\\KW000002.DBF")
                write_memo_listing(default, kind, [
                    (1, "ONE.ZIP", tic("One", "TOOLS"), "note of one " + "x" * 200),
                    (2, "", "one line 2", "note of line 2"),
                    (1, "OLD.ZIP", tic("Old again", "TOOLS"), "the new old note"),
                    (1, "KEEP.ZIP", "Stays here", "kept note")])
                write_memo_listing(tools, kind, [
                    (0, "", "Tools", "header note"),
                    (1, "OLD.ZIP", "Old", "the old old note " + "y" * 100),
                    (1, "ZED.ZIP", "Zed", "zed note")])
                code, out, err = t.run("/S")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(read_memo_listing(tools), (version, [
                    (0, "", "Tools", "header note"),
                    (1, "OLD.ZIP", tic("Old again", "TOOLS"), "the new old note"),
                    (1, "ONE.ZIP", tic("One", "TOOLS"), "note of one " + "x" * 200),
                    (2, "", "one line 2", "note of line 2"),
                    (1, "ZED.ZIP", "Zed", "zed note")]))
                self.assertEqual(read_memo_listing(default), (version, [(1, "KEEP.ZIP", "Stays here", "kept note")]))
                self.assertEqual(t.files("\\BBS\\DIRFILES\\2"), ["KW000002.DBF", "KW000002." + memo])
                self.assertEqual(t.files("\\BBS\\DIRFILES\\1"), ["KW000001.DBF", "KW000001." + memo])
                self.assertEqual(sorted(t.files("\\FILES\\TOOLS\\")), ["OLD.ZIP", "ONE.ZIP"])
                # Side files that a stopped pass left are removed by the next one.
                for name in ("KW000002.$$M", "KW000002.NEM", "KW000002_99.$$$", "KW000002_99.$$M"):
                    write_text(t.host("\\BBS\\DIRFILES\\2\\" + name), "left")
                code, out, err = t.run("/S")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(self.side_files(t), [])
                t.cleanup()

    def test_a_target_name_held_by_a_directory_or_a_read_only_file(self):
        for held in ("directory", "read-only file"):
            with self.subTest(held=held):
                t = self.new_tree(small_library())
                target = t.host("\\FILES\\TOOLS\\ONE.ZIP")
                if held == "directory":
                    os.makedirs(os.path.join(target, "SUB"))
                else:
                    write_text(target, "old one")
                    os.chmod(target, 0o444)
                before = t.dump_all()
                code, out, err = t.run("/S")
                self.assertEqual((code, err), (0, ""))
                self.assertIn("  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\\n"
                              "ERROR: Cannot copy to file: C:\\FILES\\TOOLS\\ONE.ZIP\n", out)
                self.assertEqual(t.dump_all(), before)
                self.assertEqual(t.files("\\FILES\\DEFAULT"), ["ONE.ZIP"])
                self.assertEqual(t.files("\\FILES\\TOOLS"), ["ONE.ZIP"])
                if held == "directory":
                    self.assertEqual(os.listdir(target), ["SUB"])
                else:
                    with open(target) as f:
                        self.assertEqual(f.read(), "old one")
                self.assertEqual(t.leftovers(), [])
                t.cleanup()

    def test_a_new_area_whose_directory_cannot_be_made(self):
        t = self.new_tree(small_library([entry("NEW.ZIP", tic("New", "NEWAREA"))],
                                        extra_files=[["NEW.ZIP", 10, "2026-01-05"]]))
        write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA NEWAREA 0 X New area\r\n")
        write_text(t.host("\\FILES\\NEWAREA"), "a plain file")
        before = {k: v for k, v in t.dump_all().items() if "KW000001" not in k}
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  Checking filebone.na for NEWAREA\n*NEW AREA*  NEWAREA\n"
                      "ERROR: Cannot create the directory C:\\FILES\\NEWAREA (a file of that name is in the way); "
                      "NEW.ZIP stays in DEFAULT.\n", out)
        after = {k: v for k, v in t.dump_all().items() if "KW000001" not in k and "KW000002" not in k}
        self.assertEqual(after, {k: v for k, v in before.items() if "KW000002" not in k})
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["NEW.ZIP"])
        self.assertIn("NEW.ZIP", t.files("\\FILES\\DEFAULT"))

    def test_directories_that_cannot_be_written(self):
        # Run as an unprivileged user, for whom the permissions hold.
        import pwd
        if os.getuid() != 0:
            self.skipTest("needs root to run the pass as the user nobody")
        nobody = pwd.getpwnam("nobody")
        cases = [
            ("\\FILES\\DEFAULT", "ERROR: Cannot remove C:\\FILES\\DEFAULT\\ONE.ZIP (the DEFAULT directory "
             "cannot be written); the file stays in DEFAULT."),
            ("\\FILES", "ERROR: Cannot create the directory C:\\FILES\\NEWAREA (its parent directory is missing "
             "or cannot be written); ONE.ZIP stays in DEFAULT."),
        ]
        for locked, error in cases:
            with self.subTest(locked=locked):
                tag = "TOOLS" if locked.endswith("DEFAULT") else "NEWAREA"
                desc = small_library()
                desc["areas"][0]["listing"] = [entry("ONE.ZIP", tic("One", tag))]
                t = self.new_tree(desc)
                write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA NEWAREA 0 X New area\r\n")
                t.give_to(nobody)
                before = {k: v for k, v in t.dump_all().items() if "KW000001" not in k}
                os.chmod(t.host(locked), 0o555)
                try:
                    code, out, err = t.run("/S", user=nobody)
                finally:
                    os.chmod(t.host(locked), 0o755)
                self.assertEqual((code, err), (0, ""), out)
                self.assertIn(error + "\n", out)
                self.assertEqual({k: v for k, v in t.dump_all().items() if "KW000001" not in k}, before)
                self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["ONE.ZIP"])
                self.assertIn("ONE.ZIP", t.files("\\FILES\\DEFAULT"))
                self.assertEqual(t.files("\\FILES\\TOOLS"), [])
                self.assertEqual(t.leftovers(), [])
                t.cleanup()

    def test_a_target_listing_that_cannot_be_read(self):
        import pwd
        if os.getuid() != 0:
            self.skipTest("needs root to run the pass as the user nobody")
        nobody = pwd.getpwnam("nobody")
        t = self.new_tree(small_library())
        t.give_to(nobody)
        listing = t.host("\\BBS\\DIRFILES\\2\\KW000002.DBF")
        os.chmod(listing, 0o200)
        try:
            code, out, err = t.run("/S", user=nobody)
        finally:
            os.chmod(listing, 0o644)
        self.assertEqual((code, err), (0, ""), out)
        # As for a listing that cannot be copied: the move is refused before it is announced.
        self.assertIn(stored("ONE.ZIP") + " - TOOLS\n"
                      "ERROR: Can't create temporary file for:\r\n\\BBS\\DIRFILES\\2\\KW000002.DBF\n", out)
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["ONE.ZIP"])
        self.assertEqual(t.leftovers(), [])

    def test_listings_of_another_layout(self):
        wide = "ENTRYTYPE N(2,0); DOSNAME C(14); SIZE N(5,0); DATE D; DESCRIPTIO C(80); DLCOUNT N(3,0); EXTRA C(5)"
        cases = [
            # (layout of the TOOLS listing, the ERROR line or None when the file moves)
            ("ENTRYTYPE N(2,0); DOSNAME C(12); SIZE N(4,0); DATE D; DLCOUNT N(3,0)",
             "ERROR: \\BBS\\DIRFILES\\2\\KW000002.DBF: the listing lacks the field DESCRIPTIO."),
            ("ENTRYTYPE N(1,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0)",
             "ERROR: \\BBS\\DIRFILES\\2\\KW000002.DBF: the field ENTRYTYPE must be a number (or text) at "
             "least 2 wide."),
            ("ENTRYTYPE N(2,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(50); DLCOUNT N(3,0)",
             "  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\\n"
             "ERROR: \\BBS\\DIRFILES\\2\\KW000002.$$$: the field DESCRIPTIO is too narrow for \"" +
             tic("One", "TOOLS") + "\"."),
            (wide, None),
        ]
        for fields, error in cases:
            with self.subTest(fields=fields):
                desc = small_library([cont("one line 2")])
                desc["areas"][1]["fields"] = fields
                desc["areas"][1]["listing"] = [entry("AAA.ZIP", "First")] if "DESCRIPTIO" in fields else []
                desc["areas"][1]["files"] = [["AAA.ZIP", 10, "2026-01-05"]]
                t = self.new_tree(desc)
                tools = "\\BBS\\DIRFILES\\2\\KW000002.DBF"
                before = bbslib.dump(t.host(tools))
                code, out, err = t.run("/S")
                # A listing whose fields cannot take the entry leaves the move undone: exit code 1.
                self.assertEqual(code, 1 if error else 0, out + err)
                self.assertEqual(t.leftovers(), [])
                if error:
                    self.assertIn(stored("ONE.ZIP") + " - TOOLS\n" + error + "\n", out)
                    self.assertEqual(bbslib.dump(t.host(tools)), before)
                    self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["ONE.ZIP", ""])
                    self.assertEqual(t.files("\\FILES\\DEFAULT"), ["ONE.ZIP"])
                else:
                    self.assertNotIn("ERROR", out)
                    self.assertEqual(t.rows(tools, "ENTRYTYPE", "DOSNAME", "DESCRIPTIO", "EXTRA"), [
                        (1, "AAA.ZIP", "First", ""), (1, "ONE.ZIP", tic("One", "TOOLS"), ""),
                        (2, "", "one line 2", "")])
                    self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])
                t.cleanup()

    def test_a_default_listing_of_an_unusable_layout_ends_the_pass_with_a_clear_error(self):
        desc = small_library()
        desc["areas"][0]["fields"] = "ENTRYTYPE N(1,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0)"
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual(code, 1)
        self.assertIn("KW000001.DBF: the field ENTRYTYPE must be a number (or text) at least 2 wide.", err)
        self.assertEqual(t.leftovers(), [])

    def test_a_damaged_target_listing_stops_only_its_own_moves(self):
        games = {"tag": "GAMES", "disk": "C-DRIVE", "dir": "\\FILES\\GAMES\\", "table": 3, "listing": []}
        t = self.new_tree(small_library([entry("GAME.ZIP", tic("Game", "GAMES"))], extra_areas=[games],
                                        extra_files=[["GAME.ZIP", 10, "2026-01-05"]]))
        write_text(t.host("\\BBS\\DIRFILES\\2\\KW000002.DBF"), "not a table at all, but long enough " * 4)
        code, out, err = t.run("/S")
        # The other moves are made; the one into the damaged listing is left undone: exit code 1.
        self.assertEqual(code, 1, out + err)
        self.assertNotIn("Error Number", out)
        self.assertIn(stored("ONE.ZIP") + " - TOOLS\n"
                      "ERROR: \\BBS\\DIRFILES\\2\\KW000002.DBF cannot be opened.\n", out)
        self.assertIn("  Moving: GAME.ZIP to C:\\FILES\\GAMES\\\n", out)
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\3\\KW000003.DBF")], ["GAME.ZIP"])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["ONE.ZIP"])
        self.assertEqual(t.files("\\FILES\\DEFAULT"), ["ONE.ZIP"])
        self.assertEqual(t.leftovers(), [])

    def test_new_area_is_announced_before_the_settings_table_is_opened(self):
        for settings in ("missing", "without HIGHDIR"):
            with self.subTest(settings=settings):
                t = self.new_tree(small_library([entry("NEW.ZIP", tic("New", "NEWAREA"))],
                                                extra_files=[["NEW.ZIP", 10, "2026-01-05"]]))
                write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA NEWAREA 0 X New area\r\n")
                path = t.host("\\BBS\\CTL\\_GSET.DBF")
                os.remove(path)
                if settings != "missing":
                    bbslib.write_rows(path, "BBSNAME C(20)", [{"BBSNAME": "x"}])
                code, out, err = t.run("/S")
                self.assertEqual(code, 1)
                self.assertIn("  Checking filebone.na for NEWAREA\n*NEW AREA*  NEWAREA\n", out)
                self.assertIn("HIGHDIR: Invalid Field." if settings != "missing" else "cannot be opened.", err)
                t.cleanup()


def run_on_terminal(tree, *args):
    """Runs the program with its standard output on a pseudo-terminal; returns (exit code,
    the bytes it showed, stderr bytes)."""
    master, slave = os.openpty()
    # The terminal passes the bytes on as they come (no LF to CR LF), so that they can be compared.
    modes = termios.tcgetattr(slave)
    modes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, modes)
    env = dict((k, v) for k, v in os.environ.items()
               if not k.startswith("VARREL_DRIVE_") and not k.startswith("VARREL_FAULT_"))
    env["VARREL_DRIVE_C"] = tree.root
    process = subprocess.Popen([tree.exe] + list(args), cwd=tree.root, env=env, stdin=subprocess.DEVNULL,
                               stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's other end is closed
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    err = process.stderr.read()
    process.stderr.close()
    code = process.wait(timeout=60)
    return code, shown, err


class StandardOutputTest(LibraryTest):
    """Progress lines on a terminal, in a pipe, and on a standard output that is closed."""

    def test_control_bytes_show_as_glyphs_on_a_terminal_only(self):
        # Names and tags from the network with control bytes (an escape sequence among them)
        # and code page 437 letters; an area without its listing table, whose error text has
        # a line end of its own (CR LF).
        entries = [entry("E\x1b[2J.ZIP", tic("Escape", "TOOLS")), entry("UNSAFE.ZIP", tic("Unsafe", "X\x01\x7fY")),
                   {"name": "CAFE.ZIP", "desc": tic("Cafe", "TOOLS"), "raw": {"DOSNAME": "CAF\u00c9.ZIP"}},
                   entry("LOST.ZIP", tic("Lost", "NOLIST")), entry("A\rB.ZIP", tic("Return", "TOOLS"))]
        files = [["UNSAFE.ZIP", 10, "2026-01-05"], ["LOST.ZIP", 10, "2026-01-05"]]
        nolist = {"tag": "NOLIST", "disk": "C-DRIVE", "dir": "\\FILES\\NOLIST\\", "table": 5, "listing": None}
        t = self.new_tree(small_library(entries, [nolist], files))
        other = self.clone_tree(t)
        code, shown, err = run_on_terminal(t, "/S")
        self.assertEqual((code, err), (0, b""))
        text = shown.decode("utf-8")
        self.assertIn("E\u2190[2J.ZIP    - TOOLS\n", text)
        self.assertIn("UNSAFE.ZIP   - X\u263a\u2302Y\n", text)
        self.assertIn("  Moving: CAF\u00c9.ZIP to C:\\FILES\\TOOLS\\\n", text)
        self.assertIn("ERROR: Can't create temporary file for:\r\n\\BBS\\DIRFILES\\5\\KW000005.DBF\n", text)
        self.assertIn("A\u266aB.ZIP      - TOOLS\n", text)  # a lone CR would return to the line's start
        self.assertNotIn("\x1b", text)
        # In a pipe the same lines keep their bytes.
        code, out, err = other.run("/S")
        self.assertEqual((code, err), (0, ""))
        lines = output_lines(out)
        self.assertIn(stored("E\x1b[2J.ZIP") + " - TOOLS", lines)
        self.assertIn(stored("UNSAFE.ZIP") + " - X\x01\x7fY", lines)
        self.assertIn(stored("A\rB.ZIP") + " - TOOLS", lines)
        self.assertIn("  Moving: CAF\u00c9.ZIP to C:\\FILES\\TOOLS\\", lines)

    def test_a_closed_standard_output_does_not_stop_the_pass(self):
        # vrel_os2 /S | head: the reader has gone before the first line. The pass does all
        # of its work, says on standard error that its lines are lost, and ends with code 1.
        t = self.new_tree(sample_library())
        write_filebones(t)
        expected = self.clone_tree(t)
        code, out, err = expected.run("/S")
        self.assertEqual((code, err), (0, ""))
        reader, writer = os.pipe()
        os.close(reader)
        env = dict(os.environ, VARREL_DRIVE_C=t.root)
        for key in [k for k in env if k.startswith("VARREL_FAULT_")]:
            del env[key]
        done = subprocess.run([t.exe, "/S"], cwd=t.root, env=env, stdin=subprocess.DEVNULL, stdout=writer,
                              stderr=subprocess.PIPE, timeout=60)
        os.close(writer)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"Standard output could not be written: progress lines are missing.\n")
        self.assertEqual(t.dump_all(), expected.dump_all())
        self.assertEqual([f[:2] for f in t.plain_files()], [f[:2] for f in expected.plain_files()])
        self.assertEqual(t.leftovers(), [])


class JournalTest(LibraryTest):
    """The library lock, the repair of a stopped pass and the failures that leave work."""

    def default_commit(self, desc):
        """The number of the file operation that puts the DEFAULT working copy in place."""
        trial = self.new_tree(desc)
        trace = os.path.join(trial.root, "trace.txt")
        code, out, err = trial.run("/S", env={"VARREL_FAULT_TRACE": trace})
        self.assertEqual((code, err), (0, ""), out)
        with open(trace) as f:
            ops = [line.split(None, 2) for line in f.read().splitlines()]
        return [int(op[0]) for op in ops if op[1] == "rename" and op[2].endswith("KW000001.$$$")][-1]

    def test_a_pass_waits_for_the_pass_that_holds_the_library(self):
        import fcntl
        t = self.new_tree(small_library())
        with open(t.host("\\BBS\\CTL\\VARREL.LCK"), "w") as held:
            fcntl.lockf(held, fcntl.LOCK_EX)
            environment = dict(os.environ, VARREL_DRIVE_C=t.root)
            p = subprocess.Popen([t.exe, "/S"], cwd=t.root, env=environment, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            first = p.stdout.readline().decode("cp437")
            self.assertEqual(first, "Waiting for another sort pass on this library to end "
                                    "(\\BBS\\CTL\\VARREL.LCK is locked).\n")
            # Nothing is touched while the pass waits.
            self.assertTrue(os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")))
            fcntl.lockf(held, fcntl.LOCK_UN)
            out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertIn(b"  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\", out)
        # The BBS's own readers and writers of the tables never meet the lock.
        with open(t.host("\\BBS\\CTL\\_TNAMES.DBF"), "r+b") as table:
            fcntl.lockf(table, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def test_a_stopped_pass_is_completed_before_the_next_one(self):
        desc = small_library([cont("one line 2")])
        at = self.default_commit(desc)
        t = self.new_tree(desc)
        code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(at), "VARREL_FAULT_MODE": "exit"})
        self.assertEqual(code, 86)
        # The target lists the file and has it; DEFAULT still lists it.
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["ONE.ZIP", ""])
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(output_lines(out)[:5], [
            "Repairing: removed \\BBS\\DIRFILES\\1\\KW000001.$$$",
            "Repairing: move of ONE.ZIP to C:\\FILES\\TOOLS\\ completed.",
            "Repairing: \\BBS\\DIRFILES\\2\\KW000002.DBF sorted.",
            "",
            "AUTO-CLEANING: <time>",
        ])
        # No false "not found" or "Cannot copy" for the move that was done.
        self.assertNotIn("ERROR", out)
        self.assertNotIn("not found", out)
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])
        self.assertEqual([r[4] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")],
                         [tic("One", "TOOLS"), "one line 2"])
        self.assertFalse(os.path.exists(t.host("\\BBS\\CTL\\VARREL.JNL")))
        self.assertEqual(t.leftovers(), [])

    def test_a_given_up_default_commit_is_a_failure(self):
        desc = small_library()
        at = self.default_commit(desc)
        t = self.new_tree(desc)
        code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(at), "VARREL_FAULT_MODE": "fail"})
        self.assertEqual(code, 1, out + err)
        self.assertIn("ERROR: Cannot update the listing of \\BBS\\DIRFILES\\1\\KW000001.DBF", output_lines(out))
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("Repairing: move of ONE.ZIP to C:\\FILES\\TOOLS\\ completed.", output_lines(out))
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])
        self.assertEqual(t.leftovers(), [])

    def test_a_missing_file_is_not_listed_onto_an_unlisted_file_of_its_name(self):
        desc = small_library()
        desc["areas"][0]["files"] = []
        desc["areas"][1]["files"] = [["ONE.ZIP", 30, "2026-01-05"]]
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""), out)
        lines = output_lines(out)
        self.assertIn("    ONE.ZIP not found.", lines)
        self.assertIn("ERROR: Cannot copy to file: C:\\FILES\\TOOLS\\ONE.ZIP", lines)
        self.assertEqual(t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF"), [])
        self.assertEqual(os.path.getsize(t.host("\\FILES\\TOOLS\\ONE.ZIP")), 30)

    def test_a_damaged_journal_stops_the_pass_and_stays(self):
        t = self.new_tree(small_library())
        write_text(t.host("\\BBS\\CTL\\VARREL.JNL"), "VARREL-JOURNAL 2\nSORT KW000002.DBF\n")
        before = t.dump_all()
        code, out, err = t.run("/S")
        self.assertEqual(code, 1)
        self.assertEqual(out, "ERROR: The journal \\BBS\\CTL\\VARREL.JNL is damaged (line 1 does not match its "
                              "checksum); it is left as it is.\n")
        self.assertEqual(t.dump_all(), before)
        self.assertTrue(os.path.exists(t.host("\\BBS\\CTL\\VARREL.JNL")))


class CommandLineTest(LibraryTest):
    """Arguments, exit codes, the configuration table and unattended runs."""

    def test_arguments(self):
        cases = [
            (["-S", "S", "x/S", "/X"], 0),
            (["/s"], 1), (["/S"], 1), (["/SORT"], 1), (["/sxyz"], 1),
            (["/S", "ignored", "/s"], 2),
        ]
        for args, passes in cases:
            with self.subTest(args=args):
                t = self.new_tree(small_library())
                code, out, err = t.run(*args)
                if passes == 0:
                    # The menu, which needs a terminal.
                    self.assertEqual((code, out), (1, ""))
                    self.assertIn("The menu needs a terminal", err)
                    self.assertTrue(os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")))
                else:
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(out.count("AUTO-CLEANING: "), passes)
                    self.assertEqual(out.count("  Moving: ONE.ZIP"), min(passes, 1))
                t.cleanup()

    def test_default_row_in_any_case(self):
        desc = small_library()
        desc["areas"][0]["tag"] = "default"
        t = self.new_tree(desc)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\", out)

    def test_no_default_area(self):
        desc = small_library()
        desc["areas"][0]["tag"] = "INCOMING"
        t = self.new_tree(desc)
        code, out, err = t.run("/S", "/S")
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        self.assertIn("Cannot sort TICs, no \"DEFAULT\" TIC area.", err)
        self.assertEqual(t.leftovers(), [])

    def test_error_in_the_first_pass_ends_the_run(self):
        # The first pass fails while it creates an area (the area list is missing) after it
        # has written its lines: exit code 1, its text, and no second pass.
        desc = small_library([entry("NEW.ZIP", tic("New", "NEWAREA"))], extra_files=[["NEW.ZIP", 10, "2026-01-05"]])
        t = self.new_tree(desc)
        write_text(t.host("\\FILES\\DEFAULT\\filebone.na"), "AREA NEWAREA 0 X New\n")
        os.remove(t.host("\\BBS\\AREAS\\MAIN.DBF"))
        code, out, err = t.run("/S", "/S")
        self.assertEqual(code, 1)
        self.assertEqual(out.count("AUTO-CLEANING: "), 1)
        self.assertEqual(output_lines(out)[-2:], ["*NEW AREA*  NEWAREA", "  Creating: \\BBS\\DIRFILES\\1\\KW000011.DBF"])
        self.assertEqual(err.count("\\BBS\\AREAS\\MAIN.DBF cannot be opened."), 1)
        self.assertEqual(t.leftovers(), [])

    def test_revisions(self):
        for revision, accepted in [(0.999, False), (None, False), (1.0, True), (2.5, True)]:
            with self.subTest(revision=revision):
                t = self.new_tree(small_library(), revision=revision)
                code, out, err = t.run("/S")
                if accepted:
                    self.assertEqual((code, err), (0, ""))
                    self.assertIn("  Moving: ONE.ZIP", out)
                else:
                    self.assertEqual(code, 1)
                    self.assertEqual(out, "")
                    self.assertIn("REVISION", err)
                t.cleanup()

    def test_first_run_creates_the_configuration(self):
        t = self.new_tree(None, config=None)
        # Without a terminal the menu is refused before anything is created.
        code, out, err = t.run()
        self.assertEqual((code, out, err), (1, "", "The menu needs a terminal: standard output, standard input and "
                                                  "/dev/tty lead to none. \"/S\" sorts without the menu.\n"))
        self.assertFalse(os.path.exists(os.path.join(t.program_dir, "CTL")))
        code, out, err = t.run("/S")
        self.assertEqual(code, 1)
        path = "\\VARREL\\CTL\\_GSET.DBF"
        fields, records = t.read(path)
        self.assertEqual([(f.name, f.type, f.length, f.decimal_count) for f in fields],
                         [("REVISION", "N", 6, 3), ("VENSETPATH", "C", 45, 0), ("TICAREA", "C", 8, 0)])
        self.assertEqual(t.rows(path, "REVISION", "VENSETPATH", "TICAREA"), [(1, "", "")])
        with open(t.host(path), "rb") as f:
            data = f.read()
        self.assertIn(b"  1.000", data)
        # A first run with "/S" looks for the BBS tables in the program directory.
        os.remove(t.host(path))
        code, out, err = t.run("/S")
        self.assertEqual(code, 1)
        self.assertIn("cannot be opened.", err)
        self.assertEqual(t.rows(path, "REVISION"), [(1,)])

    def test_configuration_values_are_read_stripped(self):
        t = self.new_tree(small_library(), config=("  \\BBS\\  ", " MAIN "))
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  Directory: MAIN - KW000001.$$$", out)

    def test_engine_report_does_not_wait_on_closed_input(self):
        # A tag table without DIRPATH: the engine reports the field and waits for a key.
        desc = small_library()
        desc["tnames_fields"] = "TICKAREA C(20); DISKNAME C(15); DIRFILE C(12)"
        for close_stdin in (False, True):
            with self.subTest(close_stdin=close_stdin):
                t = self.new_tree(desc)
                code, out, err = t.run("/S", close_stdin=close_stdin, timeout=30)
                self.assertEqual(code, 1)
                self.assertIn("Error Number", out)
                self.assertIn("DIRPATH: Invalid Field.", err)
                self.assertEqual(t.leftovers(), [])
                t.cleanup()

    def test_program_outside_the_drive_uses_the_current_directory(self):
        # Not installed in the tree: the program file lies under no mapped drive, so the
        # current directory (the tree's C:\\VARREL) serves as the program directory.
        t = self.new_tree(small_library(), install=False)
        env = dict(os.environ, VARREL_DRIVE_C=t.root)
        done = subprocess.run([os.path.abspath(PROGRAM), "/S"], cwd=t.program_dir, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"  Moving: ONE.ZIP", done.stdout)

    def test_program_started_from_elsewhere_finds_its_configuration(self):
        t = self.new_tree(small_library())
        env = dict(os.environ, VARREL_DRIVE_C=t.root)
        done = subprocess.run([t.exe, "/S"], cwd=t.host("\\FILES\\"), env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"  Moving: ONE.ZIP", done.stdout)


if __name__ == "__main__":
    unittest.main()
