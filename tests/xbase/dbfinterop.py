#!/usr/bin/python3
"""Independent writer and reader for the engine's interoperability tests.

  dbfinterop.py write DIR     writes with python3-dbf: db3.dbf (+ .dbt memo), vfp.dbf (+ .fpt
                              memo) and fplayout.dbf (the FoxPro record layout, written as
                              'db3' because python3-dbf 0.96 writes broken 'fp' headers)
  dbfinterop.py read FILE     reads with python3-dbfread and prints
                                count N                    the header's record count
                                fields NAME:T:W:D,...
                                live|V1|V2|...             each record not marked deleted
                                deleted|V1|V2|...          each record marked deleted
                              values: texts without trailing blanks, dates YYYY-MM-DD,
                              numbers as repr, logicals True/False, None for empty
  dbfinterop.py header FILE   reads the header with python3-dbfread and prints
                                version XX codepage XX updated YYYY-MM-DD header N record N
"""
import datetime
import os
import sys

ROWS = [
    ("alpha", 1.5, datetime.date(1995, 1, 2), True, "memo one"),
    ("beta", -2, None, False, "x" * 1000),
    ("gamma", 0, datetime.date(2026, 12, 31), None, ""),
]


def write(directory):
    import dbf
    specs = {
        "db3": "NAME C(10); QTY N(5,2); WHEN D; OK L; NOTE M",
        "vfp": "NAME C(10); QTY N(5,2); WHEN D; OK L; NOTE M",
    }
    for kind, spec in specs.items():
        table = dbf.Table(os.path.join(directory, kind), spec, dbf_type=kind)
        table.open(dbf.READ_WRITE)
        for row in ROWS:
            table.append(row)
        dbf.delete(table[1])
        table.close()
    table = dbf.Table(os.path.join(directory, "fplayout"),
                      "ENTRYTYPE N(2,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0)",
                      dbf_type="db3", codepage="cp437")
    table.open(dbf.READ_WRITE)
    table.append((1, "A.ZIP", 12, datetime.date(1999, 12, 31), "First file", 3))
    table.append((2, "", 0, None, "  continued", 0))
    table.append((1, "\u2591.ZIP", 9999, datetime.date(2000, 1, 1), "Box \u2591", 999))
    table.close()


def text(value):
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    if isinstance(value, str):
        return value.rstrip(" ")
    return repr(value)


def read(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp437", char_decode_errors="strict")
    print("count %d" % table.header.numrecords)
    print("fields " + ",".join("%s:%s:%d:%d" % (f.name, f.type, f.length, f.decimal_count) for f in table.fields))
    for record in table.records:
        print("live|" + "|".join(text(v) for v in record.values()))
    for record in table.deleted:
        print("deleted|" + "|".join(text(v) for v in record.values()))


def header(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp437", load=False)
    h = table.header
    print("version %02X codepage %02X updated %s header %d record %d" % (
        h.dbversion, h.language_driver, table.date.isoformat() if table.date else "None",
        h.headerlen, h.recordlen))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "header":
        header(sys.argv[2])
    else:
        read(sys.argv[2])
