#!/usr/bin/python3
"""Listing tables for the sort tests that the library description of bbslib.py cannot give.

  sortfixtures.py big PATH FILES      a listing of FILES file entries (a third of them with a
                                      continuation line, one in 97 marked deleted), in an
                                      order far from sorted; written with python3-dbf's header
                                      and its records repeated as raw bytes, so that tens of
                                      thousands of records take no time
  sortfixtures.py bigsorted FILES     the listing dump (bbslib.py listing) the sort must give
  sortfixtures.py memo PATH KIND      a listing with a memo field NOTE: KIND db3 (dBASE III,
                                      .dbt) or vfp (Visual FoxPro, M(4), .fpt)
  sortfixtures.py memoread PATH       version byte, fields and every record with its memo
                                      text, read with python3-dbfread
  sortfixtures.py odd PATH            a listing with FLAG L(1), STAMP D(10) and PAD C(2) after
                                      the listing fields (python3-dbf's header, widened)
  sortfixtures.py version PATH BYTE   writes the version byte (hex) of a table
"""
import datetime
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import bbslib  # noqa: E402


def big_entries(files):
    """(name, deleted, continued) of every file entry in file order."""
    for k in range(files):
        name = "F%05d.ZIP" % ((k * 7919) % files)
        yield name, k % 97 == 0, k % 3 == 0


def record(deleted, entrytype, name, size, date, desc, dlcount):
    text = ("*" if deleted else " ") + "%2d" % entrytype + name.ljust(12) + "%4d" % size + \
        date.ljust(8) + desc.ljust(76) + "%3d" % dlcount
    return text.encode("cp437")


def big(path, files):
    bbslib.write_listing(path, [[0, "", 0, "", "Header", 0]])
    with open(path, "rb") as f:
        data = f.read()
    headerlen = struct.unpack("<H", data[8:10])[0]
    records = [data[headerlen:headerlen + 106]]
    for name, deleted, continued in big_entries(files):
        records.append(record(deleted, 1, name, 1, "19950102", "file " + name, 0))
        if continued:
            records.append(record(deleted, 2, "", 0, "", "more " + name, 0))
    header = bytearray(data[:headerlen])
    header[4:8] = struct.pack("<I", len(records))
    with open(path, "wb") as f:
        f.write(bytes(header) + b"".join(records) + b"\x1a")


def big_sorted(files):
    lines = [" 0||0||Header|0"]
    for name, deleted, continued in sorted(big_entries(files)):
        if deleted:
            continue
        lines.append(" 1|%s|1|19950102|file %s|0" % (name, name))
        if continued:
            lines.append(" 2||0||more %s|0" % name)
    sys.stdout.write("\n".join(lines) + "\n")


MEMO_ROWS = [
    (0, "", "header memo"),
    (1, "B.ZIP", "bee " + "b" * 300),
    (2, "", "continuation memo"),
    (1, "A.ZIP", "ay"),
    (1, "C.ZIP", ""),
]


def memo(path, kind):
    import dbf
    base = os.path.splitext(path)[0]
    if os.path.exists(path):
        os.remove(path)
    table = dbf.Table(base, "ENTRYTYPE N(2,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(76); "
                            "DLCOUNT N(3,0); NOTE M", dbf_type=kind, codepage="cp437")
    table.open(dbf.READ_WRITE)
    for entrytype, name, note in MEMO_ROWS:
        table.append((entrytype, name, 1, datetime.date(1995, 1, 2), "d " + name, 0, note))
    table.close()
    # python3-dbf names its files in lower case: the table and its memo file take the names
    # the library uses (".DBF" and ".DBT" or ".FPT").
    memo_extension = ".dbt" if kind == "db3" else ".fpt"
    os.replace(base + ".dbf", path)
    os.replace(base + memo_extension, base + memo_extension.upper())


def memo_read(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp437")
    with open(path, "rb") as f:
        version = f.read(1)[0]
    print("version %02X" % version)
    print("fields " + ",".join("%s:%s:%d" % (f.name, f.type, f.length) for f in table.fields))
    for r in table:
        print("%s|%s|%s" % (r["ENTRYTYPE"], r["DOSNAME"], r["NOTE"] or ""))


def odd(path):
    table = bbslib.create_table(path, bbslib.LISTING_FIELDS + "; FLAG L; STAMP D; PAD C(4)")
    table.close()
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        # The descriptors of FLAG, STAMP and PAD follow the six listing fields.
        for index, width in ((6, 1), (7, 10), (8, 2)):
            data[32 + 32 * index + 16] = width
        headerlen = struct.unpack("<H", data[8:10])[0]
        rows = [record(False, 0, "", 0, "", "Header", 0) + b" " + b" " * 10 + b"  ",
                record(False, 1, "B.ZIP", 1, "19950102", "b", 0) + b"T" + b"1995010299" + b"xx",
                record(False, 1, "A.ZIP", 2, "19950103", "a", 0) + b"F" + b"2026123100" + b"yy"]
        data[4:8] = struct.pack("<I", len(rows))
        f.seek(0)
        f.write(bytes(data[:headerlen]) + b"".join(rows) + b"\x1a")
        f.truncate()


def version(path, byte):
    with open(path, "r+b") as f:
        f.write(bytes([int(byte, 16)]))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "big":
        big(sys.argv[2], int(sys.argv[3]))
    elif command == "bigsorted":
        big_sorted(int(sys.argv[2]))
    elif command == "memo":
        memo(sys.argv[2], sys.argv[3])
    elif command == "memoread":
        memo_read(sys.argv[2])
    elif command == "odd":
        odd(sys.argv[2])
    elif command == "version":
        version(sys.argv[2], sys.argv[3])
