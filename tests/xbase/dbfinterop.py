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
  dbfinterop.py damaged DIR   writes with python3-dbf, then damages as other programs do:
                                overlap1.dbf (+ .fpt): the memo pointer names block 1, inside
                                  the 512-byte memo header
                                overlap2.dbf (+ .fpt): block size 16 in the memo header and the
                                  pointer on block 2, inside the header
                                narrow.dbf (+ .dbt): dBASE III, memo field 1 wide; its memo
                                  file already holds 11 blocks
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


def damaged(directory):
    import dbf
    import struct
    for name in ("overlap1", "overlap2"):
        table = dbf.Table(os.path.join(directory, name), "NAME C(10); NOTE M", dbf_type="vfp")
        table.open(dbf.READ_WRITE)
        table.append(("one", "first"))
        table.close()
    path = os.path.join(directory, "overlap1")
    patch_memo_pointer(path + ".dbf", struct.pack("<I", 1))
    path = os.path.join(directory, "overlap2")
    patch_memo_pointer(path + ".dbf", struct.pack("<I", 2))
    with open(path + ".fpt", "r+b") as f:
        f.seek(6)
        f.write(struct.pack(">H", 16))
    table = dbf.Table(os.path.join(directory, "narrow"), "NOTE M; PAD C(9)", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("x" * 5000, "pad"))
    table.append(("", "two"))
    table.close()
    with open(os.path.join(directory, "narrow.dbf"), "r+b") as f:
        f.seek(32 + 16)
        f.write(bytes([1]))        # NOTE 1 wide
        f.seek(64 + 16)
        f.write(bytes([18]))       # PAD takes the rest of the record


def patch_memo_pointer(path, pointer):
    """Writes the memo field's bytes of the first record (NAME C(10) before it)."""
    with open(path, "rb") as f:
        header = f.read(32)
    headerlen = struct_unpack_le16(header[8:10])
    with open(path, "r+b") as f:
        f.seek(headerlen + 1 + 10)
        f.write(pointer)


def struct_unpack_le16(b):
    return b[0] | (b[1] << 8)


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
    elif sys.argv[1] == "damaged":
        damaged(sys.argv[2])
    elif sys.argv[1] == "header":
        header(sys.argv[2])
    else:
        read(sys.argv[2])
