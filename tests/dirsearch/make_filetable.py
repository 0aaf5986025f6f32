"""Writes a small file table (PATH, FILENAME, SIZE, DATE) for the FileList table tests.

usage: make_filetable.py <table.dbf> [logical]
With "logical", SIZE is a logical field, as some tables have it.
"""
import datetime
import sys

import dbf

path = sys.argv[1]
logical = len(sys.argv) > 2 and sys.argv[2] == "logical"
size_type = "L" if logical else "N(10,0)"
table = dbf.Table(path, "PATH C(40); FILENAME C(12); SIZE %s; DATE D" % size_type, dbf_type="db3")
table.open(dbf.READ_WRITE)
rows = [
    ("C:\\FILES\\", "ONE.ZIP", 100, datetime.date(2001, 3, 15)),
    ("C:\\OTHER\\", "SKIP.ZIP", 5, datetime.date(1999, 1, 1)),
    ("  c:\\files\\  ", "  README  ", 7, datetime.date(1999, 1, 1)),
    ("C:\\FILES", "NOSLASH.ZIP", 9, datetime.date(1999, 12, 31)),
    ("C:\\FILES\\", "LAST.ARJ", 0, datetime.date(2000, 2, 29)),
]
for where, name, size, date in rows:
    if logical:
        size = size > 5
    table.append((where, name, size, date))
table.close()
