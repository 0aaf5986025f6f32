#!/usr/bin/python3
"""The interactive program, vrel_os2 or vrel_dos (the one named by VREL_PROGRAM), in a real
terminal: tmux runs the built program on libraries built with python3-dbf; tables are read back
with python3-dbfread. Every wait polls the pane against a deadline."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from vrel import Tree, library, tic

import bbslib  # noqa: E402  (on the path that vrel sets)

DEADLINE = 20.0   # seconds; only a heavily loaded machine comes near it
TMUX = shutil.which("tmux")


def small_library():
    default = {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
               "listing": [[1, "ONE.ZIP", 10, "2026-01-05", tic("One", "TOOLS"), 0]],
               "files": [["ONE.ZIP", 10, "2026-01-05"]]}
    tools = {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}
    return library([default, tools])


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(line):
    """The characters of a line captured with escapes, each with its (foreground, background)
    as tmux gives them (None for the default)."""
    out, fg, bg, i = [], None, None, 0
    while i < len(line):
        m = SGR.match(line, i)
        if not m:
            out.append((line[i], fg, bg))
            i += 1
            continue
        codes = [int(c) if c else 0 for c in m.group(1).split(";")]
        j = 0
        while j < len(codes):
            c = codes[j]
            if c == 0:
                fg = bg = None
            elif 30 <= c <= 37 or 90 <= c <= 97:
                fg = c
            elif 40 <= c <= 47 or 100 <= c <= 107:
                bg = c
            elif c in (38, 48) and j + 2 < len(codes) and codes[j + 1] == 5:
                if c == 38:
                    fg = ("256", codes[j + 2])
                else:
                    bg = ("256", codes[j + 2])
                j += 2
            elif c == 39:
                fg = None
            elif c == 49:
                bg = None
            j += 1
        i = m.end()
    return out


@unittest.skipIf(TMUX is None, "tmux is not installed")
class TerminalSession(unittest.TestCase):
    """One tmux server per test, the program started from a shell that reports its exit code
    and the terminal modes after it."""

    term = "tmux-256color"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vrel-tmux-")
        self.socket = "vrel-menus-%d-%s" % (os.getpid(), self.id().split(".")[-1])
        with open(os.path.join(self.dir, "tmux.conf"), "w") as f:
            f.write("set -g status off\nset -g default-terminal %s\n" % self.term)
        self.tree = None

    def tearDown(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)
        if self.tree:
            self.tree.cleanup()

    def tmux(self, *args, check=True):
        done = subprocess.run([TMUX, "-u", "-L", self.socket, "-f", os.path.join(self.dir, "tmux.conf")] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check and done.returncode != 0:
            raise AssertionError("tmux %s: %s" % (args, done.stderr.decode()))
        return done.stdout.decode("utf-8", "replace")

    def file(self, name):
        return os.path.join(self.dir, name)

    def start(self, tree, stdin="", width=80, height=25):
        """Starts the program in tree in a new session; it waits on a fifo until go() so that
        the pane's output can be captured from its first byte."""
        os.mkfifo(self.file("go"))
        # The shell traps Ctrl-C (its child gets the default action) so that it lives on to report.
        script = ("trap : INT; cd '%s'; stty -g > '%s'; read _ < '%s'; env LANG=C.UTF-8 TERM=%s VARREL_DRIVE_C='%s' "
                  "sh -c 'echo $$ > \"%s\"; exec \"%s\"' %s; echo EXIT=$?; stty -g > '%s'; echo DONE; exec sleep 120"
                  % (tree.root, self.file("stty.before"), self.file("go"), self.term, tree.root,
                     self.file("pid"), tree.exe, stdin, self.file("stty.after")))
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "t", script)
        self.tmux("pipe-pane", "-o", "-t", "t", "cat >> '%s'" % self.file("output"))
        with open(self.file("go"), "w") as f:
            f.write("\n")

    def pane(self):
        return self.tmux("capture-pane", "-p", "-t", "t").split("\n")

    def row_cells(self, row):
        return cells(self.tmux("capture-pane", "-e", "-p", "-t", "t", "-S", str(row), "-E", str(row)).rstrip("\n"))

    def wait_for(self, test, what):
        """Polls the pane until test(lines) holds; fails with the pane after the deadline."""
        end = time.monotonic() + DEADLINE
        while True:
            lines = self.pane()
            if test(lines):
                return lines
            if time.monotonic() > end:
                self.fail("waited for %s; the pane shows:\n%s" % (what, "\n".join(lines)))
            time.sleep(0.01)

    def wait_text(self, text):
        return self.wait_for(lambda lines: any(text in line for line in lines), repr(text))

    def send(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def exit_code(self):
        lines = self.wait_text("DONE")
        codes = [line for line in lines if line.startswith("EXIT=")]
        return int(codes[-1][5:]), lines

    def modes(self, name):
        with open(self.file(name)) as f:
            return f.read().strip()

    def pid(self):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            try:
                with open(self.file("pid")) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            except FileNotFoundError:
                pass
            time.sleep(0.01)
        self.fail("no pid")

    def assert_terminal_given_back(self):
        self.assertEqual(self.modes("stty.after"), self.modes("stty.before"))
        self.assertEqual(self.tmux("display", "-p", "-t", "t", "#{alternate_on} #{cursor_flag}"), "0 1\n")

    def highlighted(self, row, column, text):
        """Whether text stands at (column, row) on light grey (the entries' own background is
        blue). The bright white shows as 97, or as bold 37 on an eight-colour terminal."""
        line = self.row_cells(row)
        part = line[column:column + len(text)]
        return "".join(c for c, _, _ in part) == text and all(fg in (97, 37) and bg == 47 for _, fg, bg in part)

    def wait_menu(self):
        """Waits until the whole menu is drawn (its last entry comes last) with nothing over it."""
        return self.wait_for(lambda lines: "Varrel Main Menu" in lines[8] and "2. Sort TICs" in lines[11]
                             and not any(w in "\n".join(lines) for w in ("Varrel Configuration", "ERROR",
                                                                         "Press any key")),
                             "the menu")

    def config(self):
        return self.tree.rows("\\VARREL\\CTL\\_GSET.DBF", "VENSETPATH", "TICAREA")


class MenuSessionTest(TerminalSession):

    def test_menu_configuration_and_passes(self):
        # The configuration points at no library yet: the first pass fails with the red box.
        self.tree = t = Tree(small_library(), config=("\\NOWHERE\\", "MAIN"))
        self.start(t)
        lines = self.wait_menu()
        self.assertTrue(lines[24].startswith(" Varrel v1.000"), lines[24])
        self.assertEqual(lines[8][20:42], "\u2554\u2550\u2561 Varrel Main Menu \u255e")
        self.assertEqual(lines[10][22:43], "1. Edit Configuration")
        self.assertEqual(lines[11][22:34], "2. Sort TICs")
        # The entries are drawn before the highlight: wait for it.
        self.wait_for(lambda _: self.highlighted(10, 22, "1. Edit Configuration"), "the highlight")
        self.assertFalse(self.highlighted(11, 22, "2. Sort TICs"))
        self.send("Down")
        self.wait_for(lambda _: self.highlighted(11, 22, "2. Sort TICs"), "the highlight on Sort TICs")
        self.assertFalse(self.highlighted(10, 22, "1. Edit Configuration"))
        self.send("Up")
        self.wait_for(lambda _: self.highlighted(10, 22, "1. Edit Configuration"), "the highlight back")
        self.send("Up")
        self.wait_for(lambda _: self.highlighted(11, 22, "2. Sort TICs"), "the highlight wrapped around")

        # Sort TICs on the wrong path: the error box over the cleared screen, then the menu.
        self.send("Enter")
        lines = self.wait_text("\u2551 Press any key...")
        self.assertIn("\u2561 ERROR \u255e", lines[6])
        self.assertIn("\\NOWHERE\\CTL\\_TNAMES.DBF cannot be open", lines[8])
        self.send("x")
        self.wait_menu()

        # The configuration screen: a new path typed over the old one, Enter, then Esc and Y.
        self.send("1")
        # Both fields with their values: the first field is blanked for a moment before its
        # edit draws it again, so the second one alone does not mean the form is complete.
        lines = self.wait_for(lambda lines: "Path to VENSETUP.EXE:  \\NOWHERE\\" in lines[5]
                              and " File Area for new TIC dirs:  MAIN" in lines[6], "both fields")
        self.assertEqual(lines[2][1:27], "\u2554\u2550\u2561 Varrel Configuration \u255e")
        self.assertEqual(lines[5][3:42], "       Path to VENSETUP.EXE:  \\NOWHERE\\")
        self.assertEqual(lines[6][3:37], " File Area for new TIC dirs:  MAIN")
        self.send("-l", "\\BBS")
        self.send("Enter")
        self.send("Escape")
        self.wait_text("Save changes (Y/N)?")
        self.assertEqual(self.config(), [("\\NOWHERE\\", "MAIN")])
        self.send("y")
        self.wait_menu()
        # Read back with dbfread: the normalised path.
        self.assertEqual(self.config(), [("\\BBS\\", "MAIN")])

        # The next pass uses it: its lines on the screen, the menu back after a key.
        self.send("2")
        lines = self.wait_text("Press any key...")
        text = "\n".join(lines)
        self.assertIn("AUTO-CLEANING: ", text)
        self.assertIn("  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\", text)
        self.assertTrue(os.path.exists(t.host("\\FILES\\TOOLS\\ONE.ZIP")))
        self.send("x")
        self.wait_menu()
        # The highlight is drawn after the entries: polled like the others.
        self.wait_for(lambda _: self.highlighted(11, 22, "2. Sort TICs"), "the highlight on Sort TICs after the pass")

        # Esc ends the program: exit code 0, the terminal as it was before, the last picture
        # on the normal screen, the cursor in the terminal's own shape.
        self.send("Escape")
        code, lines = self.exit_code()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assert_terminal_given_back()
        self.assertIn("Varrel Main Menu", "\n".join(lines))
        with open(self.file("output"), "rb") as f:
            shapes = re.findall(rb"\x1b\[(\d*) q", f.read())
        # The last cursor shape sent is the default (0); a terminal without shapes gets none.
        self.assertIn(shapes[-1:], ([b"0"], [] if self.term == "screen" else [b"0"]))

    def test_small_terminal_then_large_enough(self):
        self.tree = t = Tree(small_library())
        self.start(t, width=60, height=20)
        self.wait_text("at least 80 columns and 25 rows")
        self.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        lines = self.wait_menu()
        self.assertEqual(lines[10][22:43], "1. Edit Configuration")
        self.send("Escape")
        code, lines = self.exit_code()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assert_terminal_given_back()

    def test_closed_standard_input_ends_the_program(self):
        self.tree = t = Tree(small_library())
        self.start(t, stdin="<&-")
        code, lines = self.exit_code()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assert_terminal_given_back()
        self.assertEqual(self.config(), [("\\BBS\\", "MAIN")])

    def test_error_reaching_main_stays_readable(self):
        # The configuration table goes while the menu is up: the configuration screen cannot
        # open it, and the program ends with its text on the normal screen.
        self.tree = t = Tree(small_library())
        self.start(t)
        self.wait_menu()
        os.remove(t.host("\\VARREL\\CTL\\_GSET.DBF"))
        self.send("1")
        code, lines = self.exit_code()
        self.assertEqual(code, 1, "\n".join(lines))
        self.assertIn("CTL\\_GSET.DBF cannot be opened.", "\n".join(lines))
        self.assert_terminal_given_back()

    def test_error_on_a_small_terminal_stays_readable(self):
        # The terminal is too small for the picture: at exit it gets the error's row alone.
        self.tree = t = Tree(small_library())
        self.start(t, width=60, height=20)
        self.wait_text("at least 80 columns and 25 rows")
        os.remove(t.host("\\VARREL\\CTL\\_GSET.DBF"))
        self.send("1")
        code, lines = self.exit_code()
        self.assertEqual(code, 1, "\n".join(lines))
        self.assertIn("CTL\\_GSET.DBF cannot be opened.", lines)
        self.assert_terminal_given_back()

    def test_signals_in_a_form_and_after_a_pass(self):
        for name, how, status in (("SIGTERM", signal.SIGTERM, 143), ("SIGHUP", signal.SIGHUP, 129),
                                  ("Ctrl-C", None, 130)):
            with self.subTest(name=name):
                self.tmux("kill-server", check=False)
                for f in ("go", "pid", "output", "stty.before", "stty.after"):
                    if os.path.exists(self.file(f)):
                        os.remove(self.file(f))
                if self.tree:
                    self.tree.cleanup()
                self.tree = t = Tree(small_library())
                self.start(t)
                self.wait_menu()
                if name == "SIGHUP":
                    # At the end of a pass from the menu.
                    self.send("2")
                    self.wait_text("Press any key...")
                else:
                    self.send("1")
                    self.wait_text("Varrel Configuration")
                    self.send("-l", "\\CHANGED")
                if how is None:
                    self.send("C-c")
                else:
                    os.kill(self.pid(), how)
                code, lines = self.exit_code()
                self.assertEqual(code, status, "\n".join(lines))
                self.assert_terminal_given_back()
                self.assertEqual(self.config(), [("\\BBS\\", "MAIN")])


class OtherTerminalsTest(MenuSessionTest):
    """The same on a terminal without an alternate screen's cursor-shape control."""
    term = "screen"

    # These do not depend on the terminal type.
    test_signals_in_a_form_and_after_a_pass = None
    test_error_reaching_main_stays_readable = None
    test_error_on_a_small_terminal_stays_readable = None


if __name__ == "__main__":
    unittest.main()
