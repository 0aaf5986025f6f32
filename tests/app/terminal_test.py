#!/usr/bin/python3
"""The interactive program, vrel_os2 or vrel_dos (the one named by VREL_PROGRAM), in a real
terminal: tmux runs the built program on libraries built with python3-dbf; tables are read back
with python3-dbfread. Every wait polls the pane against a deadline."""

import array
import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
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

    def start(self, tree, stdin="", width=80, height=25, environment=None, wrapper=""):
        """Starts the program in tree in a new session; it waits on a fifo until go() so that
        the pane's output can be captured from its first byte. environment holds the arguments
        of env (LANG=C.UTF-8 and the class's TERM by default); wrapper runs the program."""
        os.mkfifo(self.file("go"))
        if environment is None:
            environment = "LANG=C.UTF-8 TERM=%s" % self.term
        # The shell traps Ctrl-C (its child gets the default action) so that it lives on to report.
        script = ("trap : INT; cd '%s'; stty -g > '%s'; read _ < '%s'; env %s VARREL_DRIVE_C='%s' "
                  "sh -c 'echo $$ > \"%s\"; exec %s \"%s\"' %s; echo EXIT=$?; stty -g > '%s'; echo DONE; exec sleep 120"
                  % (tree.root, self.file("stty.before"), self.file("go"), environment, tree.root,
                     self.file("pid"), wrapper, tree.exe, stdin, self.file("stty.after")))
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
        """Waits until the whole menu is drawn (its last entry, and the status line that a first
        picture ends with) with nothing over it."""
        return self.wait_for(lambda lines: "Varrel Main Menu" in lines[8] and "2. Sort TICs" in lines[11]
                             and lines[24].startswith(" Varrel v1.000")
                             and not any(w in "\n".join(lines) for w in ("Varrel Configuration", "ERROR",
                                                                         "Press any key")),
                             "the menu")

    def config(self):
        return self.tree.rows("\\VARREL\\CTL\\_GSET.DBF", "VENSETPATH", "TICAREA")

    def fresh(self):
        """A new server and a new tree, for the next case of a test."""
        self.tmux("kill-server", check=False)
        for f in ("go", "pid", "output", "stty.before", "stty.after"):
            if os.path.exists(self.file(f)):
                os.remove(self.file(f))
        if self.tree:
            self.tree.cleanup()
        self.tree = Tree(small_library())
        return self.tree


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

    def test_signals_in_a_form_and_after_a_pass(self):
        for name, how, status in (("SIGTERM", signal.SIGTERM, 143), ("SIGHUP", signal.SIGHUP, 129),
                                  ("Ctrl-C", None, 130)):
            with self.subTest(name=name):
                t = self.fresh()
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


def picture_rows(session, first, last):
    """Rows first..last of the pane as cells with their colours."""
    return [session.row_cells(row) for row in range(first, last + 1)]


def raw_rows(session, first, last):
    """Rows first..last of the pane with every attribute and character set, as tmux has them."""
    return session.tmux("capture-pane", "-e", "-p", "-t", "t", "-S", str(first), "-E", str(last))


class TerminalsTest(TerminalSession):
    """One table of terminals: what each shows, that keys act only on a screen that is shown,
    that Down visibly moves the highlight, and that a non-UTF-8 locale gets no byte above 127."""

    # name, env arguments, first size, title row as shown, whether the menu runs
    CASES = [
        ("60x20, then 80x25", "LANG=C.UTF-8 TERM=tmux-256color", (60, 20), "\u2554\u2550\u2561 Varrel Main Menu \u255e", True),
        ("TERM=dumb", "LANG=C.UTF-8 TERM=dumb", (80, 25), None, False),
        ("TERM=nosuchterminal", "LANG=C.UTF-8 TERM=nosuchterminal", (80, 25), None, False),
        ("TERM unset", "-u TERM LANG=C.UTF-8", (80, 25), "\u2554\u2550\u2561 Varrel Main Menu \u255e", True),
        ("TERM=vt100", "LANG=C.UTF-8 TERM=vt100", (80, 25), "\u2554\u2550\u2561 Varrel Main Menu \u255e", True),
        ("TERM=xterm-256color", "LANG=C.UTF-8 TERM=xterm-256color", (80, 25),
         "\u2554\u2550\u2561 Varrel Main Menu \u255e", True),
        # The terminal's line drawing (shift out, VT100 letters, shift in): double frames as
        # single ones, the title between tees.
        ("LC_ALL=C", "LC_ALL=C TERM=tmux-256color", (80, 25),
         "\x0e" + "a" * 20 + "lqu\x0f Varrel Main Menu \x0et" + "q" * 17 + "k" + "a" * 20 + "\n", True),
        ("LC_ALL=C.UTF-8", "LC_ALL=C.UTF-8 TERM=tmux-256color", (80, 25),
         "\u2554\u2550\u2561 Varrel Main Menu \u255e", True),
    ]

    def input_consumed(self):
        """Whether the program has read every byte sent to its terminal."""
        tty = self.tmux("display", "-p", "-t", "t", "#{pane_tty}").strip()
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            count = array.array("i", [0])
            fcntl.ioctl(fd, termios.FIONREAD, count)
            return count[0] == 0
        finally:
            os.close(fd)

    def send_actions(self):
        """A whole pass ("2") and a saved configuration ("1", Ctrl-Y, a path, Esc, "y")."""
        self.send("2")
        self.send("1")
        self.send("C-y")
        self.send("-l", "\\X")
        self.send("Escape")
        self.send("y")

    def assert_nothing_done(self, t):
        self.assertEqual(self.config(), [("\\BBS\\", "MAIN")])
        self.assertTrue(os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")))

    def test_terminals(self):
        for name, environment, (width, height), title, runs in self.CASES:
            with self.subTest(terminal=name):
                t = self.fresh()
                self.start(t, width=width, height=height, environment=environment)
                if not runs:
                    code, lines = self.exit_code()
                    self.assertEqual(code, 1, "\n".join(lines))
                    message = [line for line in lines if line.startswith("The menu needs a terminal")]
                    self.assertEqual(len(message), 1, "\n".join(lines))
                    self.assertIn("that can place the cursor; TERM=%s is none" % environment.split("TERM=")[1],
                                  message[0])
                    with open(self.file("output"), "rb") as f:
                        self.assertNotIn(b"\x1b", f.read())
                    self.assert_nothing_done(t)
                    self.assert_terminal_given_back()
                    continue
                if (width, height) != (80, 25):
                    self.wait_text("at least 80 columns and 25 rows")
                    self.send_actions()
                    self.wait_for(lambda _: self.input_consumed(), "the keys read")
                    self.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
                lines = self.wait_menu()
                self.assert_nothing_done(t)
                if title.startswith("\x0e"):
                    self.assertEqual(SGR.sub("", raw_rows(self, 8, 8)), title)
                else:
                    self.assertEqual(lines[8][20:42], title)
                self.assertEqual(lines[10][22:43], "1. Edit Configuration")
                self.assertTrue(lines[24].startswith(" Varrel v1.000"), lines[24])
                # Down changes what the terminal shows of the two entries.
                before = raw_rows(self, 10, 11)
                self.send("Down")
                self.wait_for(lambda _: raw_rows(self, 10, 11) != before, "the highlight to move")
                self.send("Escape")
                code, lines = self.exit_code()
                self.assertEqual(code, 0, "\n".join(lines))
                self.assert_terminal_given_back()
                if environment.startswith("LC_ALL=C "):
                    with open(self.file("output"), "rb") as f:
                        shown = f.read()
                    self.assertEqual([b for b in shown if b > 127], [])


    def test_screen_on_the_terminal_of_standard_input(self):
        # Standard output and standard error lead to files: the menu and a pass's lines are on
        # the terminal all the same, and nothing reaches the files.
        t = self.fresh()
        self.start(t, stdin="> '%s' 2> '%s'" % (self.file("out"), self.file("err")))
        self.wait_menu()
        self.send("2")
        lines = self.wait_text("Press any key...")
        self.assertIn("  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\", "\n".join(lines))
        self.send("x")
        self.wait_menu()
        self.send("Escape")
        code, lines = self.exit_code()
        self.assertEqual(code, 0, "\n".join(lines))
        self.assert_terminal_given_back()
        for name in ("out", "err"):
            with open(self.file(name), "rb") as f:
                self.assertEqual(f.read(), b"", name)

    def test_configuration_table_of_another_layout(self):
        # VENSETPATH C(80), as another DBF program may have made it: the field is edited in the
        # 47 cells left on its row, and what is stored is what they showed.
        t = self.fresh()
        bbslib.write_rows(os.path.join(t.program_dir, "CTL", "_GSET.DBF"),
                          "REVISION N(6,3); VENSETPATH C(80); TICAREA C(8)",
                          [{"REVISION": 1.0, "VENSETPATH": "C:\\VEN\\", "TICAREA": "MAIN"}])
        self.start(t)
        self.wait_menu()
        self.send("1")
        lines = self.wait_for(lambda lines: " File Area for new TIC dirs:  MAIN" in lines[6], "the form")
        self.assertEqual(lines[5][3:40], "       Path to VENSETUP.EXE:  C:\\VEN\\")
        field = cells(self.tmux("capture-pane", "-e", "-N", "-p", "-t", "t", "-S", "5", "-E", "5").rstrip("\n"))[33:]
        self.assertEqual((len(field), set(bg for _, _, bg in field)), (47, {47}))
        self.send("End")
        self.send("-l", "ABC")
        lines = self.wait_for(lambda lines: "C:\\VEN\\ABC" in lines[5], "the typed text")
        self.assertEqual(lines[5][33:43], "C:\\VEN\\ABC")
        self.assertEqual(lines[6][3:37], " File Area for new TIC dirs:  MAIN")
        x, y = self.tmux("display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        self.assertEqual((int(x), int(y)), (43, 5))
        self.send("Escape")
        self.wait_text("Save changes (Y/N)?")
        self.send("y")
        self.wait_menu()
        self.assertEqual(self.config(), [("C:\\VEN\\ABC\\", "MAIN")])
        self.send("Escape")
        code, lines = self.exit_code()
        self.assertEqual(code, 0, "\n".join(lines))


def plain_encoder_bytes(before, after):
    """What a plain encoder sends for the cells that changed from before to after (rows of
    (character, foreground, background)): for each run of changed cells on a row a cursor
    move, a colour sequence where the colours change, and the characters in UTF-8."""
    def sgr(fg, bg):
        codes = ["0"]
        for c, base in ((fg, 38), (bg, 48)):
            if isinstance(c, tuple):
                codes.append("%d;5;%d" % (base, c[1]))
            elif c is not None:
                codes.append(str(c))
        return "\x1b[%sm" % ";".join(codes)
    total, colours = 0, None
    for row, (old, new) in enumerate(zip(before, after)):
        column = 0
        while column < len(new):
            if column < len(old) and old[column] == new[column]:
                column += 1
                continue
            total += len("\x1b[%d;%dH" % (row + 1, column + 1))
            while column < len(new) and (column >= len(old) or old[column] != new[column]):
                char, fg, bg = new[column]
                if (fg, bg) != colours:
                    total += len(sgr(fg, bg))
                    colours = (fg, bg)
                total += len(char.encode())
                column += 1
    return total


@unittest.skipIf(shutil.which("strace") is None, "strace is not installed")
class OneWritePerKeyTest(TerminalSession):
    """The program's writes to the terminal, counted with strace: the first draw and one Down
    in the main menu are one write each, at most 1.5 times what a plain encoder sends for the
    cells that changed."""

    def writes(self):
        """The byte counts of the writes to the terminal before the first key read, and after
        each key read until the next."""
        groups = [[]]
        with open(self.file("strace")) as f:
            for line in f:
                m = re.match(r"(read|write)\((\d+),.*\)\s+=\s+(\d+)", line)
                if not m:
                    continue
                call, fd, count = m.group(1), int(m.group(2)), int(m.group(3))
                if call == "read" and fd == 0 and count > 0:
                    groups.append([])
                elif call == "write" and fd == 1:
                    groups[-1].append(count)
        return groups

    def test_first_draw_and_down(self):
        if subprocess.run(["strace", "-o", os.devnull, "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("strace cannot trace here")
        self.tree = t = Tree(small_library())
        # The leak checker of a sanitizer build cannot work under strace.
        self.start(t, environment="LANG=C.UTF-8 TERM=%s ASAN_OPTIONS=detect_leaks=0" % self.term,
                   wrapper="strace -qq -e trace=read,write -s 0 -o '%s'" % self.file("strace"))
        self.wait_menu()
        blank = [[(" ", None, None)] * 80 for _ in range(25)]
        first = picture_rows(self, 0, 24)
        self.send("Down")
        self.wait_for(lambda _: self.highlighted(11, 22, "2. Sort TICs"), "the highlight on Sort TICs")
        after = picture_rows(self, 0, 24)
        self.send("Escape")
        code, lines = self.exit_code()
        self.assertEqual(code, 0, "\n".join(lines))
        groups = self.writes()
        first_draw, down = groups[0], groups[1]
        # Each one write; the counts as measured (tmux-256color, UTF-8), against the plain encoder.
        self.assertEqual(len(first_draw), 1, groups)
        self.assertEqual(len(down), 1, groups)
        plain_first, plain_down = plain_encoder_bytes(blank, first), plain_encoder_bytes(first, after)
        self.assertLessEqual(first_draw[0], 1.5 * plain_first, (first_draw, plain_first))
        self.assertLessEqual(down[0], 1.5 * plain_down, (down, plain_down))
        # As measured with tmux-256color: the plain encoder's 5882 and 69 bytes.
        self.assertEqual((first_draw[0], down[0]), (6026, 85))


class LockWaitTest(TerminalSession):
    """A pass started from the menu while another process holds the library's lock: its
    waiting line is on the terminal while it waits, not only once it goes on."""

    def test_waiting_line_shows_while_the_pass_waits(self):
        self.tree = t = Tree(small_library())
        with open(t.host("\\BBS\\CTL\\VARREL.LCK"), "w") as held:
            # An open file description's lock, as another pass holds it.
            fcntl.fcntl(held, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
            self.start(t)
            self.wait_menu()
            self.send("2")
            # The line fills the first row and ends on the second.
            waiting = ("Waiting for another sort pass on this library to end "
                       "(\\BBS\\CTL\\VARREL.LCK is locked).")
            self.wait_for(lambda lines: waiting in "".join(lines[:2]), repr(waiting))
            self.assertTrue(os.path.exists(t.host("\\FILES\\DEFAULT\\ONE.ZIP")))
        # The lock goes with the file's close: the pass goes on.
        lines = self.wait_text("Press any key...")
        self.assertIn("  Moving: ONE.ZIP to C:\\FILES\\TOOLS\\", "\n".join(lines))
        self.assertTrue(os.path.exists(t.host("\\FILES\\TOOLS\\ONE.ZIP")))
        self.send("x")
        self.wait_menu()
        self.send("Escape")
        code, lines = self.exit_code()
        self.assertEqual(code, 0, "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
