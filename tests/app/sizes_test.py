#!/usr/bin/python3
"""File sizes beyond 2 GiB and names that differ by a final dot, through whole passes of the
program (VREL_PROGRAM), read back with python3-dbfread."""

import os
import unittest

from vrel import Tree, library, output_lines, stored, tic

FOUR_GIB = 4 * 1024 * 1024 * 1024


def listing_fields(size):
    return "ENTRYTYPE N(2,0); DOSNAME C(12); SIZE %s; DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0)" % size


def entry(name, desc, size=1):
    return [1, name, size, "2026-01-05", desc, 0]


class SizesAndNamesTest(unittest.TestCase):

    def setUp(self):
        self.tree = None

    def tearDown(self):
        if self.tree:
            self.tree.cleanup()

    def big_file_tree(self, size_field, listed):
        default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
                   "fields": listing_fields(size_field), "listing": [entry("BIG.ISO", "A big image", listed)],
                   "files": [["BIG.ISO", 1, "2026-01-05"]]}
        self.tree = t = Tree(library([default]))
        path = t.host("\\FILES\\DEFAULT\\BIG.ISO")
        moment = os.stat(path).st_mtime_ns
        os.truncate(path, FOUR_GIB)  # sparse: no blocks written
        os.utime(path, ns=(moment, moment))
        return t

    def size_lines(self, out):
        return [line for line in output_lines(out) if "Size:" in line]

    def test_a_4_gib_file_keeps_its_listed_size(self):
        t = self.big_file_tree("N(8,0)", 4194304)
        for _ in range(2):
            code, out, err = t.run("/S")
            self.assertEqual((code, err), (0, ""), out)
            self.assertEqual(self.size_lines(out), [])
            self.assertEqual([r[2] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], [4194304])

    def test_a_size_too_wide_for_its_field_is_corrected_once(self):
        t = self.big_file_tree("N(4,0)", 1)
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.size_lines(out), ["    BIG.ISO:  Listed Size: 1", "               Actual Size: 4194304"])
        code, out, err = t.run("/S")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.size_lines(out), [])

    def test_a_name_with_and_without_its_final_dot_is_one_file(self):
        default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
                   "listing": [entry("README", tic("Read me", "TOOLS")), entry("README.", tic("Read me too", "TOOLS"))],
                   "files": [["README", 10, "2026-01-05"]]}
        tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}
        self.tree = t = Tree(library([default, tools]))
        code, out, err = t.run("/S")
        self.assertEqual(err, "")
        self.assertEqual(output_lines(out)[5:], [
            stored("README") + " - TOOLS",
            "  Moving: README to C:\\FILES\\TOOLS\\",
            stored("README.") + " - TOOLS",
            "  Moving: README. to C:\\FILES\\TOOLS\\",
            "ERROR: Cannot copy to file: C:\\FILES\\TOOLS\\README.",
            "Sorting: \\BBS\\DIRFILES\\2\\KW000002.$$$",
        ])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")], ["README"])
        self.assertEqual(t.files("\\FILES\\TOOLS\\"), ["README"])
        self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF")], ["README."])


if __name__ == "__main__":
    unittest.main()
