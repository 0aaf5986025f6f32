#!/usr/bin/python3
"""Builds the sample BBS library under a directory that is to be drive C:.

    examples/make_sample.py ROOT

The library (tables written with python3-dbf through tests/fixtures/bbslib.py):
  C:\\BBS\\                  setup directory: CTL\\_TNAMES, _DNAMES, _GSET, AREAS\\MAIN, DIRFILES
  C:\\FILES\\DEFAULT\\        the DEFAULT area with files for TOOLS and GAMES, for NEWTOOLS (an
                           area only the filebone list names), a skipped entry, an entry whose
                           file is missing and a file that no entry lists
  C:\\FILES\\TOOLS\\, GAMES\\ two existing areas
  C:\\VARREL\\CTL\\_GSET.DBF  the program's configuration, pointing at C:\\BBS\\ and area list MAIN
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "fixtures"))
import bbslib  # noqa: E402

MARKER = "Undefined Tick Area: "


def tic(text, tag):
    return text.ljust(45) + MARKER + tag


def entry(name, desc, size=1):
    return [1, name, size, "2026-01-05", desc, 0]


def line(text):
    return [2, "", 0, "", text, 0]


SAMPLE = {
    "setup": "\\BBS\\", "arealist": "MAIN", "highdir": 3,
    "disks": [{"name": "MAIN-DISK", "drive": "C"}],
    "areas": [
        {"tag": "DEFAULT", "disk": "MAIN-DISK", "dir": "\\FILES\\DEFAULT\\", "table": 1,
         "desc": "Incoming files",
         "listing": [
             [0, "", 0, "", "Files that arrived for unknown file echoes", 0],
             entry("HEXED12.ZIP", tic("Hex editor 1.2", "tools")),
             line("Edits files of any size."),
             entry("CHESS3.ZIP", tic("Chess, third edition", "GAMES"), size=2),
             line("New opening book."),
             line("Faster engine."),
             entry("LINT40.ZIP", tic("Source checker 4.0", "NEWTOOLS")),
             entry("LINTDOC.ZIP", tic("Manual of the source checker", "NEWTOOLS")),
             entry("NOTES.TXT", "Sysop's notes, not from a file echo"),
             entry("LOST.ZIP", tic("A file that never arrived", "GAMES")),
         ],
         "files": [["HEXED12.ZIP", 900, "2026-01-05"], ["CHESS3.ZIP", 1900, "2026-01-05"],
                   ["LINT40.ZIP", 700, "2026-01-05"], ["LINTDOC.ZIP", 500, "2026-01-05"],
                   ["NOTES.TXT", 300, "2026-01-05"], ["UNLISTED.ZIP", 400, "2026-01-05"]]},
        {"tag": "TOOLS", "disk": "MAIN-DISK", "dir": "\\FILES\\TOOLS\\", "table": 2, "desc": "Tools",
         "listing": [[0, "", 0, "", "Programs for programmers", 0],
                     entry("ZIPFIX.ZIP", "Repairs damaged archives")],
         "files": [["ZIPFIX.ZIP", 800, "2026-01-05"]]},
        {"tag": "GAMES", "disk": "MAIN-DISK", "dir": "\\FILES\\GAMES\\", "table": 3, "desc": "Games",
         "listing": [entry("TETRIS.ZIP", "Falling blocks"), entry("CHESS3.ZIP", "Chess, second edition")],
         "files": [["TETRIS.ZIP", 600, "2026-01-05"], ["CHESS3.ZIP", 1500, "2025-06-01"]]},
    ],
}

FILEBONE_NA = "; The FidoNet filebone list\r\nAREA OTHER 0 X Something else\r\n"
FILEBONE_NO = "AREA NEWTOOLS 0 X Programming tools from the filebone\r\n"


def main(root):
    bbslib.build(root, SAMPLE)
    default_dir = bbslib.host_path(root, "\\FILES\\DEFAULT\\")
    with open(os.path.join(default_dir, "filebone.na"), "wb") as f:
        f.write(FILEBONE_NA.encode("cp437"))
    with open(os.path.join(default_dir, "filebone.no"), "wb") as f:
        f.write(FILEBONE_NO.encode("cp437"))
    bbslib.write_rows(os.path.join(root, "VARREL", "CTL", "_GSET.DBF"),
                      "REVISION N(6,3); VENSETPATH C(45); TICAREA C(8)",
                      [{"REVISION": 1.0, "VENSETPATH": "\\BBS\\", "TICAREA": "MAIN"}])
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(1)
    sys.exit(main(sys.argv[1]))
