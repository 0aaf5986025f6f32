#!/usr/bin/python3
"""The repair of a stopped move takes nothing for done that it can check (vrel_os2 or vrel_dos,
the test build with its fault seam, VREL_PROGRAM).

A pass is stopped around the rename that puts its target listing in place, before the file
step of its one move; the file is then left where a power failure on any file system can
leave it (under both names, moved, only as a complete copy under its temporary name, or
gone), and the next pass repairs: it completes or undoes the move where it finds the file, and
a file in neither place is an ERROR line with exit code 1 and the journal kept.
"""

import os
import shutil
import unittest

from vrel import Tree
from e2e_test import small_library

DEFAULT_FILE = "\\FILES\\DEFAULT\\ONE.ZIP"
TARGET_FILE = "\\FILES\\TOOLS\\ONE.ZIP"
COMPLETED = "Repairing: move of ONE.ZIP to C:\\FILES\\TOOLS\\ completed."
UNDONE = "Repairing: move of ONE.ZIP to C:\\FILES\\TOOLS\\ undone; it stays in DEFAULT."


def both_names(t):
    os.link(t.host(DEFAULT_FILE), t.host(TARGET_FILE))


def both_names_read_only(t):
    os.chmod(t.host(DEFAULT_FILE), 0o444)
    both_names(t)


def moved(t):
    os.rename(t.host(DEFAULT_FILE), t.host(TARGET_FILE))


def copy_under_its_temporary_name(t):
    shutil.copy2(t.host(DEFAULT_FILE), t.host("\\FILES\\TOOLS\\") + "/.~ONE.ZIP.4242.tmp")
    os.remove(t.host(DEFAULT_FILE))


def gone(t):
    os.remove(t.host(DEFAULT_FILE))


def untouched(t):
    pass


class RepairDecisionTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        trial = Tree(small_library())
        try:
            trace = os.path.join(trial.root, "trace.txt")
            code, out, err = trial.run("/S", env={"VARREL_FAULT_TRACE": trace})
            assert (code, err) == (0, ""), out + err
            with open(trace) as f:
                ops = [line.split(None, 2) for line in f.read().splitlines()]
        finally:
            trial.cleanup()
        # The rename that puts TOOLS's rewritten listing in place: its working copy, sorted
        # where it stands.
        cls.rename = [int(op[0]) for op in ops if op[1] == "rename" and op[2].upper().endswith("KW000002.$$$")][0]

    def stopped(self, listed):
        """A library whose pass was stopped just before (not listed) or just after (listed) the
        target listing took its new table, the file still in DEFAULT."""
        t = Tree(small_library())
        with open(t.host(DEFAULT_FILE), "wb") as f:
            f.write(b"the file from DEFAULT".ljust(10, b"."))
        os.utime(t.host(DEFAULT_FILE), ns=(1767571200123456789, 1767571200123456789))
        code, out, err = t.run("/S", env={"VARREL_FAULT_AT": str(self.rename + (1 if listed else 0)),
                                          "VARREL_FAULT_MODE": "exit"})
        self.assertEqual(code, 86, out + err)
        self.assertTrue(os.path.exists(t.host(DEFAULT_FILE)))
        self.assertTrue(os.path.exists(t.host("\\BBS\\CTL\\VARREL.JNL")))
        return t

    def test_the_repair_completes_or_undoes_a_move_only_where_it_finds_the_file(self):
        cases = [
            # (stopped after the listing's rename, what became of the file, the repair's line)
            (True, untouched, COMPLETED),
            (True, both_names, COMPLETED),
            (True, both_names_read_only, COMPLETED),
            (True, moved, COMPLETED),
            (True, copy_under_its_temporary_name, COMPLETED),
            (False, untouched, UNDONE),
            (False, both_names, UNDONE),
            (False, both_names_read_only, UNDONE),
            (False, moved, UNDONE),
        ]
        for listed, change, line in cases:
            with self.subTest(listed=listed, change=change.__name__):
                t = self.stopped(listed)
                try:
                    change(t)
                    code, out, err = t.run("/S")
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertIn(line, out.splitlines())
                    # One file, one name, the one from DEFAULT, listed once in TOOLS only.
                    self.assertEqual(t.files("\\FILES\\TOOLS"), ["ONE.ZIP"])
                    self.assertEqual(t.files("\\FILES\\DEFAULT"), [])
                    self.assertEqual(os.stat(t.host(TARGET_FILE)).st_nlink, 1)
                    with open(t.host(TARGET_FILE), "rb") as f:
                        self.assertTrue(f.read().startswith(b"the file from DEFAULT"))
                    self.assertEqual([r[1] for r in t.listing("\\BBS\\DIRFILES\\2\\KW000002.DBF")], ["ONE.ZIP"])
                    self.assertEqual(t.listing("\\BBS\\DIRFILES\\1\\KW000001.DBF"), [])
                    self.assertFalse(os.path.exists(t.host("\\BBS\\CTL\\VARREL.JNL")))
                finally:
                    t.cleanup()

    def test_a_file_in_neither_place_is_an_error_and_the_journal_stays(self):
        for listed in (True, False):
            with self.subTest(listed=listed):
                t = self.stopped(listed)
                try:
                    gone(t)
                    tables = []
                    for _ in range(2):  # every pass says so again until the sysop has looked
                        code, out, err = t.run("/S")
                        self.assertEqual(code, 1, out + err)
                        errors = [line for line in out.splitlines() if line.startswith("ERROR: ")]
                        self.assertEqual(len(errors), 1, out)
                        self.assertIn("C:\\FILES\\DEFAULT\\ONE.ZIP", errors[0])
                        self.assertNotIn(COMPLETED, out)
                        self.assertTrue(os.path.exists(t.host("\\BBS\\CTL\\VARREL.JNL")))
                        tables.append(t.dump_all())
                    # Nothing was changed by the second pass (the first removed the stopped
                    # pass's temporary files).
                    self.assertEqual(tables[0], tables[1])
                finally:
                    t.cleanup()


if __name__ == "__main__":
    unittest.main()
