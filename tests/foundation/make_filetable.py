"""Writes a small file table (PATH, FILENAME, SIZE, DATE) for the FileList table tests.

usage: make_filetable.py <table.dbf> [logical]
With "logical", SIZE is a logical field, as some tables have it; with "nosize" it is missing.
"""
import datetime
import sys

import dbf

path = sys.argv[1]
variant = sys.argv[2] if len(sys.argv) > 2 else ""
logical = variant == "logical"
size_type = "L" if logical else "N(10,0)"
fields = "PATH C(40); FILENAME C(12); SIZE %s; DATE D" % size_type
if variant == "nosize":
    fields = "PATH C(40); FILENAME C(12); DATE D"
table = dbf.Table(path, fields, dbf_type="db3")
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
    if variant == "nosize":
        table.append((where, name, date))
    else:
        table.append((where, name, size, date))
table.close()
