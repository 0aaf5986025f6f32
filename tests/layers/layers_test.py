"""Calls go downward, and the build says so.

IncludeOrderTest reads the includes of every source file of the program and fails on one that
runs against the order of the layers:

    host/os2api, host/rwkit, host/paths -> host/runtime -> host/xbase, host/terminal
    -> host/os2, host/pc -> (platform/dos beside host/os2, on host/pc) -> foundation
    -> database -> textui -> sorter -> app

(host/os2api declares the system interface that host/os2 and platform/dos both implement.)

A file may include its own folder and any lower layer, never a higher one nor a neighbour of
its own level (host/os2 and platform/dos never meet); the headers in a folder's internal/ are
for that folder alone. The application folders (foundation and
above) reach the host only through the system-call header "os2.h", the run-time header, the
engine's header and the kit, and include no header of the system or of a library outside the
C++ standard library. The sorter reaches the tables only through database/: it includes no
header of the engine (host/xbase) and names none of the engine's functions, types or codes
(EngineNameTest). The few exceptions are listed in EXCEPTIONS with their reason.

LibraryCycleTest configures the tree once more with cmake --graphviz and fails on any cycle
among the targets.
"""
import fnmatch
import os
import re
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ.get("VARREL_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

# Folder -> level; a higher level may include a lower one.
LEVELS = {
    "host/os2api": 0, "host/rwkit": 0, "host/paths": 0,
    "host/runtime": 1,
    "host/xbase": 2, "host/terminal": 2,
    "host/os2": 3, "host/pc": 3,
    "platform/dos": 4,
    "foundation": 5, "database": 6, "textui": 7, "sorter": 8, "app": 9,
}
# "os2.h" is the system-call header of both programs, host/os2api's (the application
# libraries have that folder on their include path).
SYSTEM_CALL_HEADER = "os2.h"
SYSTEM_CALL_LEVEL = 4
APPLICATION_LEVEL = LEVELS["foundation"]
# What the application folders may include of the host.
HOST_INTERFACE = ["host/rwkit/*", "host/runtime/runtime.h", "host/xbase/xbase.h"]
# Folders that reach the tables only through database/.
TABLES_THROUGH_DATABASE = ["sorter"]
# The engine's functions, types and return codes.
ENGINE_NAME = re.compile(r"\b(?:(?:d4|f4|file4|code4|error4|sort4|r4|e4)[A-Za-z]\w*|DATA4|FIELD4|CODE4|SORT4)\b")

# (including file, included file or <system header>, reason)
EXCEPTIONS = [
    ("sorter/*", "app/mainapp.h",
     "the sorter reads the setup path and the area-list name of the global application object; "
     "that object is the lower application library varrel_application, below varrel_sorter"),
    ("foundation/filelisttable.cpp", "database/*",
     "a file list can be read from a file table; the file is the library varrel_filelisttable, "
     "above varrel_database"),
    ("foundation/filebuf.h", "host/pc/dosrt.h",
     "the DOS build's directory search reads the run-time's DOS find record (under VARREL_DOS only)"),
    ("host/paths/*", "host/rwkit/ascii.h",
     "the kit's header-only ASCII letter-case helpers serve the host paths as well"),
]


def application_objects():
    """The files of varrel_application, the lower application library: its sources as
    app/CMakeLists.txt names them, and their headers."""
    text = open(os.path.join(SOURCE_DIR, "app", "CMakeLists.txt")).read()
    match = re.search(r"set\(application_sources([^)]*)\)", text)
    files = set()
    for source in match.group(1).split():
        files.add("app/" + source)
        header = "app/" + os.path.splitext(source)[0] + ".h"
        if os.path.exists(os.path.join(SOURCE_DIR, header)):
            files.add(header)
    return files


def folder_of(path):
    for folder in sorted(LEVELS, key=len, reverse=True):
        if path.startswith(folder + "/"):
            return folder
    return None


def exception_for(source, target):
    for pattern, included, reason in EXCEPTIONS:
        if fnmatch.fnmatch(source, pattern) and fnmatch.fnmatch(target, included):
            return (pattern, included, reason)
    return None


def standard_header(name):
    # The C++ standard library's headers have neither an extension nor a folder.
    return "/" not in name and "." not in name


def violation(source, target, lower_application):
    """Why source may not include target ("<name>" for a system header), or None."""
    folder = folder_of(source)
    level = LEVELS[folder]
    if target.startswith("<"):
        if level >= APPLICATION_LEVEL and not standard_header(target[1:-1]):
            return "an application folder includes a header outside the C++ standard library"
        return None
    if target == SYSTEM_CALL_HEADER:
        if level < APPLICATION_LEVEL:
            return "the system-call header is for the application folders"
        return None
    target_folder = folder_of(target)
    if target_folder is None:
        return "includes a file outside the program's folders"
    if "/internal/" in target and target_folder != folder:
        return "includes another folder's internal header"
    if target_folder == folder:
        if source in lower_application and target not in lower_application:
            return "the application objects (varrel_application) include the upper application library"
        return None
    if source in lower_application and target_folder == "sorter":
        return "the application objects (varrel_application) sit below the sorter"
    target_level = LEVELS[target_folder]
    if target_level > level:
        return "includes a higher layer"
    if target_level == level:
        return "includes a neighbour of its own level"
    if {folder, target_folder} == {"host/os2", "platform/dos"}:
        return "host/os2 and platform/dos never meet"
    if folder in TABLES_THROUGH_DATABASE and target_folder == "host/xbase":
        return "reaches the tables only through database/"
    if level >= APPLICATION_LEVEL and target_level < APPLICATION_LEVEL:
        if not any(fnmatch.fnmatch(target, allowed) for allowed in HOST_INTERFACE):
            return "an application folder includes a host implementation header"
    return None


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def includes(path):
    with open(os.path.join(SOURCE_DIR, path), encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                kind, name = match.groups()
                yield number, ("<%s>" % name if kind == "<" else name)


def program_sources():
    for folder in LEVELS:
        top = os.path.join(SOURCE_DIR, folder)
        for directory, _, files in os.walk(top):
            for name in files:
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(directory, name), SOURCE_DIR).replace(os.sep, "/")


class IncludeOrderTest(unittest.TestCase):
    def test_every_include_goes_downward(self):
        lower = application_objects()
        self.assertIn("app/mainapp.h", lower)
        found = []
        used = set()
        count = 0
        for source in sorted(set(program_sources())):
            for number, target in includes(source):
                count += 1
                why = violation(source, target, lower)
                if why is None:
                    continue
                allowed = exception_for(source, target)
                if allowed:
                    used.add(allowed)
                else:
                    found.append("%s:%d: %s: %s" % (source, number, target, why))
        self.assertGreater(count, 300)
        self.assertEqual(found, [])
        # Every exception is still needed.
        self.assertEqual([e[:2] for e in EXCEPTIONS if e not in used], [])

    def test_the_check_itself(self):
        lower = {"app/mainapp.h", "app/mainapp.cpp"}
        cases = [
            ("database/database.cpp", "foundation/baseerror.h", None),
            ("database/database.cpp", "textui/console.h", "higher"),
            ("foundation/filelist.cpp", "database/database.h", "higher"),
            ("textui/console.cpp", "host/terminal/screen.h", "host implementation"),
            ("textui/console.cpp", "host/xbase/internal/engine.h", "internal header"),
            ("textui/console.cpp", "os2.h", None),
            ("host/runtime/runtime.cpp", "os2.h", "system-call header"),
            ("host/xbase/data4.cpp", "host/terminal/screen.h", "neighbour"),
            ("host/os2/vio.cpp", "host/pc/textmemory.h", "neighbour"),
            ("host/os2/vio.cpp", "platform/dos/unsupported.h", "higher"),
            ("platform/dos/vio.cpp", "host/os2/vio.h", "never meet"),
            ("host/os2/vio.cpp", "host/os2api/viocalls.h", None),
            ("platform/dos/vio.cpp", "host/os2api/viocalls.h", None),
            ("textui/vioconsole.cpp", "host/os2api/viocalls.h", "host implementation"),
            ("platform/dos/vio.cpp", "host/pc/textmemory.h", None),
            ("foundation/numtext.cpp", "<unistd.h>", "standard library"),
            ("foundation/numtext.cpp", "<sys/stat.h>", "standard library"),
            ("foundation/numtext.cpp", "<cstring>", None),
            ("host/runtime/sysio.cpp", "<unistd.h>", None),
            ("sorter/areasorter.cpp", "app/mainapp.h", "higher"),  # allowed by EXCEPTIONS only
            ("app/mainapp.cpp", "sorter/areasorter.h", "below the sorter"),
            ("app/mainapp.cpp", "app/menuitems.h", "upper application library"),
            ("app/menuitems.cpp", "app/mainapp.h", None),
            ("app/menuitems.cpp", "sorter/areasorter.h", None),
            ("host/terminal/screen.cpp", "host/terminal/internal/state.h", None),
            ("host/pc/dos.cpp", "host/terminal/internal/state.h", "internal header"),
            ("platform/dos/vio.cpp", "host/pc/internal/machine.h", "internal header"),
            ("sorter/areasort.cpp", "host/xbase/xbase.h", "only through database/"),
            ("database/database.h", "host/xbase/xbase.h", None),
            ("app/main.cpp", "host/xbase/xbase.h", None),
        ]
        for source, target, expected in cases:
            with self.subTest(source=source, target=target):
                why = violation(source, target, lower)
                if expected is None:
                    self.assertIsNone(why)
                else:
                    self.assertIsNotNone(why)
                    self.assertIn(expected, why)
        self.assertIsNotNone(exception_for("sorter/filearea.cpp", "app/mainapp.h"))
        self.assertIsNone(exception_for("textui/menu.cpp", "app/mainapp.h"))


def code_of(text):
    """The text without its comments and the contents of its string and character literals,
    each line where it was."""
    def blank(match):
        found = match.group(0)
        return "\n" * found.count("\n") if found[0] == "/" else found[0] * 2
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text, flags=re.S)


def engine_names(text):
    return [m.group(0) for m in ENGINE_NAME.finditer(code_of(text))]


class EngineNameTest(unittest.TestCase):
    def test_the_sorter_names_nothing_of_the_engine(self):
        found = []
        for source in sorted(set(program_sources())):
            if folder_of(source) not in TABLES_THROUGH_DATABASE:
                continue
            with open(os.path.join(SOURCE_DIR, source), encoding="latin-1") as f:
                for number, line in enumerate(code_of(f.read()).split("\n"), 1):
                    found += ["%s:%d: %s" % (source, number, m.group(0)) for m in ENGINE_NAME.finditer(line)]
        self.assertEqual(found, [])

    def test_the_names_it_finds(self):
        cases = [
            ("if (d4top(t.handle) < 0) fail();", ["d4top"]),
            ("DATA4* data; FIELD4* f; CODE4* c; SORT4 s;", ["DATA4", "FIELD4", "CODE4", "SORT4"]),
            ("rc == r4success || rc == e4create; file4tableRemove(p); error4set(c, 0);",
             ["r4success", "e4create", "file4tableRemove", "error4set"]),
            ("table.top(); // then d4skip", []),
            ("/* d4go(\n d4eof */ x = \"d4top\"; c = 'd'; y = '\\''; d4eof(t);", ["d4eof"]),
            ("kd4top(); d4_x; utf4len; table.d4", []),
        ]
        for text, names in cases:
            with self.subTest(text=text):
                self.assertEqual(engine_names(text), names)
        self.assertEqual(code_of("a /* b\nc */ d4top\n"), "a \n d4top\n")  # lines stay in place


DOT_NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
DOT_EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')


def cycles(edges):
    """The cycles of a directed graph given as {node: set(successors)}, as lists of nodes."""
    found = []
    state = {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for successor in sorted(edges.get(node, ())):
            if state.get(successor) == "open":
                found.append(path[path.index(successor):] + [successor])
            elif successor not in state:
                visit(successor, path)
        path.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


class LibraryCycleTest(unittest.TestCase):
    def test_cycles_are_found(self):
        self.assertEqual(cycles({"a": {"b"}, "b": {"c"}, "c": set()}), [])
        self.assertEqual(cycles({"a": {"b"}, "b": {"a"}}), [["a", "b", "a"]])

    def test_no_library_cycle(self):
        with tempfile.TemporaryDirectory() as build:
            dot = os.path.join(build, "targets.dot")
            subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build, "--graphviz=" + dot],
                           check=True, stdout=subprocess.DEVNULL)
            names = {}
            edges = {}
            with open(dot) as f:
                for line in f:
                    node = DOT_NODE.match(line)
                    if node:
                        names[node.group(1)] = node.group(2)
                    edge = DOT_EDGE.match(line)
                    # cmake draws an executable whose build runs the executable itself (the
                    # tests' discovery) as depending on itself: not a link, so not a cycle.
                    if edge and edge.group(1) != edge.group(2):
                        edges.setdefault(edge.group(1), set()).add(edge.group(2))
        graph = {names[a]: {names[b] for b in bs} for a, bs in edges.items()}
        self.assertIn("varrel_sorter", graph)
        self.assertIn("varrel_application", graph["varrel_sorter"])
        self.assertEqual(cycles(graph), [])


if __name__ == "__main__":
    unittest.main()
