#!/usr/bin/python3
"""Journals that the repair must refuse before it changes anything (VREL_PROGRAM, a test build:
the genuine journals come from passes stopped by the fault injection): records whose paths are
not the ones that the library's tables give, raw bytes that the writer never writes, and
genuine journals cut short or with one bit flipped. Each is refused with one ERROR line naming
the journal and exit code 1, and the library, the program directory and drive D stay as they
were. The genuine journal itself is repaired."""

import os
import random
import unittest
import zlib

from vrel import Tree, library, output_lines, tic, write_text

JOURNAL = "\\BBS\\CTL\\VARREL.JNL"
REFUSED = "ERROR: The journal \\BBS\\CTL\\VARREL.JNL is damaged"


def seal(text):
    """The journal's lines, each with its checksum in front, as the program writes them."""
    return "".join("%08X %s\n" % (zlib.crc32(line.encode("latin-1")), line) for line in text.split("\n")[:-1])


def entry(name, desc):
    return [1, name, 1, "2026-01-05", desc, 0]


def journal_library():
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
               "listing": [entry("B.ZIP", tic("Bee", "TOOLS")), [2, "", 0, "", "bee line 2", 0]],
               "files": [["B.ZIP", 10, "2026-01-05"]]}
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2,
             "listing": [entry("B.ZIP", tic("Bee", "TOOLS")), [2, "", 0, "", "bee line 2", 0]],
             "files": [["B.ZIP", 30, "2026-01-05"]]}
    return library([default, tools])


def move(name="B.ZIP", source="C:\\FILES\\DEFAULT\\B.ZIP", destination="C:\\FILES\\TOOLS\\B.ZIP",
         commit="KW000002.DBF"):
    return ("VARREL-JOURNAL 2\nCOMMIT %s\nMOVE %s|%s|%s|1|2|10|3\nLINE %s\nLINE bee line 2\nEND\n"
            % (commit, name, source, destination, tic("Bee", "TOOLS")))


AREA = "VARREL-JOURNAL 2\nAREA NEWT|New tools|11|KW000011.DBF|%s|C-DRIVE|KW000001.DBF\nEND\n"

HOSTILE = [
    ("a source outside the library", move(source="C:\\SECRET.DAT")),
    ("a source on another drive", move(source="D:\\FILES\\B.ZIP")),
    ("a source reached through ..", move(source="C:\\FILES\\DEFAULT\\..\\..\\SECRET.DAT")),
    ("the tag table sent away", move(name="_TNAMES.DBF", source="C:\\BBS\\CTL\\_TNAMES.DBF",
                                     destination="C:\\VARREL\\STOLEN.DBF")),
    ("an unlisted move from the program directory",
     move(name="_GSET.DBF", source="C:\\FILES\\DEFAULT\\_GSET.DBF", destination="C:\\VARREL\\CTL\\_GSET.DBF")),
    ("a destination on another drive", move(destination="D:\\FILES\\TOOLS\\B.ZIP")),
    ("an escaped NUL", move(source="C:\\FILES\\DEFAULT\\B.ZIP%00\\..\\..\\SECRET.DAT")),
    ("a name longer than its destination", move(name="LONGERNAME.ZIP", destination="C:\\X")),
    ("a name with a backslash", move(name="..\\B.ZIP", source="C:\\FILES\\B.ZIP")),
    ("a commit into the DEFAULT listing", move(commit="KW000001.DBF", destination="C:\\FILES\\DEFAULT\\B.ZIP")),
    ("a commit into no listing", move(commit="K")),
    ("a commit into a listing of no area", move(commit="KW000007.DBF")),
    ("a sort of no listing", "VARREL-JOURNAL 2\nSORT K\nEND\n"),
    ("a new area outside the library", AREA % "C:\\EVIL"),
    ("a new area on another drive", AREA % "D:\\FILES\\NEWT"),
]


class JournalCheckTest(unittest.TestCase):

    def setUp(self):
        self.trees = []

    def tearDown(self):
        for t in self.trees:
            t.cleanup()

    def tree(self, base=None):
        t = base.clone() if base else Tree(journal_library())
        self.trees.append(t)
        self.drive_d = os.path.join(t.root, "VARREL", "DRIVE-D")
        if base is None:
            write_text(t.host("\\SECRET.DAT"), "secret")
            write_text(os.path.join(self.drive_d, "FILES", "B.ZIP"), "on drive D")
            write_text(os.path.join(self.drive_d, "FILES", "TOOLS", "B.ZIP"), "on drive D")
        return t

    def state(self, t):
        files = [f for f in t.plain_files() if f[0] != os.path.join("BBS", "CTL", "VARREL.LCK")]
        return t.dump_all(), files

    def assert_refused(self, t, journal_bytes):
        with open(t.host(JOURNAL), "wb") as f:
            f.write(journal_bytes)
        before = self.state(t)
        code, out, err = t.run("/S", env={"VARREL_DRIVE_D": self.drive_d})
        self.assertEqual(code, 1, out)
        lines = output_lines(out)
        self.assertEqual(len(lines), 1, out)
        self.assertTrue(lines[0].startswith(REFUSED) and lines[0].endswith("; it is left as it is."), out)
        self.assertNotIn("basic_string", out + err)
        self.assertNotIn("RWCString", out + err)
        self.assertEqual(self.state(t), before)
        with open(t.host(JOURNAL), "rb") as f:
            self.assertEqual(f.read(), journal_bytes)
        return lines[0]

    def test_hostile_records_are_refused(self):
        for what, text in HOSTILE:
            with self.subTest(what):
                self.assert_refused(self.tree(), seal(text).encode("latin-1"))

    def test_raw_bytes_and_missing_checksums_are_refused(self):
        cases = [
            ("a raw control byte", seal(move(source="C:\\FILES\\DEFAULT\\B.ZIP\x01")).encode("latin-1"),
             "(line 3 holds a byte that the journal never holds)"),
            ("no checksums", move().encode("latin-1"), "(line 1 does not match its checksum)"),
        ]
        for what, data, reason in cases:
            with self.subTest(what):
                self.assertIn(reason, self.assert_refused(self.tree(), data))

    def test_partial_copies_left_beside_a_moved_file_go_with_its_next_move(self):
        # A refused journal that the sysop removed may leave hidden partial copies of its
        # moves in their target directories: the next move of the file there removes them.
        t = self.tree()
        os.unlink(t.host("\\FILES\\TOOLS\\B.ZIP"))
        stale = ".~B.ZIP.4242.tmp"
        others = [".~C.ZIP.4242.tmp", ".~B.ZIP.tmp", "B.ZIP.4242.tmp"]
        for name in [stale] + others:
            write_text(t.host("\\FILES\\TOOLS\\" + name), "partial")
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("Repairing: removed C:\\FILES\\TOOLS\\" + stale, output_lines(out))
        self.assertEqual(t.files("\\FILES\\TOOLS\\"), sorted(["B.ZIP"] + others))
        self.assertEqual(t.files("\\FILES\\DEFAULT\\"), [])

    def test_genuine_journals_cut_short_or_with_a_flipped_bit(self):
        # A pass ended at the DEFAULT commit: its journal holds the moves, already listed in
        # their targets.
        base = Tree(library([
            {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
             "listing": [entry("020001.ZIP", tic("First", "TOOLS")), [2, "", 0, "", "first line 2", 0],
                         entry("020002.ZIP", tic("Second", "TOOLS"))],
             "files": [["020001.ZIP", 10, "2026-01-05"], ["020002.ZIP", 20, "2026-01-05"]]},
            {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}]))
        self.trees.append(base)
        trace = os.path.join(base.root, "trace.txt")
        probe = base.clone()
        self.trees.append(probe)
        code, _, _ = probe.run("/S", env={"VARREL_FAULT_TRACE": trace})
        self.assertEqual(code, 0)
        with open(trace) as f:
            ops = [line.split(None, 2) for line in f.read().splitlines()]
        os.unlink(trace)
        at = [int(op[0]) for op in ops if op[1] == "rename" and op[2].endswith("KW000001.$$$")][-1]
        code, _, _ = base.run("/S", env={"VARREL_FAULT_AT": str(at), "VARREL_FAULT_MODE": "exit"})
        self.assertEqual(code, 86)
        with open(base.host(JOURNAL), "rb") as f:
            genuine = f.read()
        self.assertIn(b"MOVE 020001.ZIP|", genuine)
        # As it is, the journal is repaired.
        sound = base.clone()
        self.trees.append(sound)
        code, out, err = sound.run("/S")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("Repairing: move of 020001.ZIP to C:\\FILES\\TOOLS\\ completed.", output_lines(out))
        self.assertFalse(os.path.exists(sound.host(JOURNAL)))

        variants = [("cut at %d" % n, genuine[:n]) for n in (0, len(genuine) // 2, len(genuine) - 1)]
        rng = random.Random(21)
        for _ in range(12):
            at = rng.randrange(len(genuine))
            bit = 1 << rng.randrange(8)
            variants.append(("bit %d of byte %d" % (bit, at),
                             genuine[:at] + bytes([genuine[at] ^ bit]) + genuine[at + 1:]))
        for what, data in variants:
            with self.subTest(what):
                t = base.clone()
                self.trees.append(t)
                self.drive_d = os.path.join(t.root, "VARREL", "DRIVE-D")
                os.makedirs(self.drive_d, exist_ok=True)
                self.assert_refused(t, data)


if __name__ == "__main__":
    unittest.main()
