#!/usr/bin/python3
"""The shipped program (VREL_PROGRAM) has no fault injection: an inherited VARREL_FAULT_*
variable changes nothing of a pass. Its test build (VREL_FAULT_PROGRAM) obeys the same
variables, which shows that they would have had an effect."""

import os
import shutil
import unittest

from vrel import Tree, library, output_lines, tic

FAULT_PROGRAM = os.environ.get("VREL_FAULT_PROGRAM", "")


def small_library():
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
               "listing": [[1, "ONE.ZIP", 1, "2026-01-05", tic("One", "TOOLS"), 0]],
               "files": [["ONE.ZIP", 10, "2026-01-05"]]}
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}
    return library([default, tools])


class ShippedProgramTest(unittest.TestCase):

    def setUp(self):
        self.trees = []

    def tearDown(self):
        for t in self.trees:
            t.cleanup()

    def tree(self, program=None):
        t = Tree(small_library())
        self.trees.append(t)
        if program:
            os.unlink(t.exe)
            shutil.copy2(program, t.exe)
        return t

    def test_fault_variables_change_nothing(self):
        reference = self.tree()
        code, out, err = reference.run("/S")
        self.assertEqual((code, err), (0, ""))
        for env in ({"VARREL_FAULT_AT": "1", "VARREL_FAULT_MODE": "exit"},
                    {"VARREL_FAULT_AT": "1", "VARREL_FAULT_MODE": "nospace"},
                    {"VARREL_FAULT_AT": "2", "VARREL_FAULT_MODE": "fail", "VARREL_FAULT_ONLY": "read,open"}):
            with self.subTest(env=env):
                t = self.tree()
                trace = os.path.join(t.root, "trace.txt")
                code2, out2, err2 = t.run("/S", env=dict(env, VARREL_FAULT_TRACE=trace))
                self.assertEqual((code2, output_lines(out2), err2), (code, output_lines(out), err))
                self.assertFalse(os.path.exists(trace))
                self.assertEqual(t.dump_all(), reference.dump_all())
                self.assertEqual([f[:2] for f in t.plain_files()], [f[:2] for f in reference.plain_files()])

    @unittest.skipUnless(FAULT_PROGRAM, "VREL_FAULT_PROGRAM names the test build")
    def test_test_build_obeys_them(self):
        t = self.tree(FAULT_PROGRAM)
        code, _, _ = t.run("/S", env={"VARREL_FAULT_AT": "1", "VARREL_FAULT_MODE": "exit"})
        self.assertEqual(code, 86)


if __name__ == "__main__":
    unittest.main()
