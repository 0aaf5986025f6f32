#!/usr/bin/python3
"""The workloads of bench/table_bench.cpp with python3-dbf, for comparison.

Listing-table layout (ENTRYTYPE N2, DOSNAME C12, SIZE N4, DATE D, DESCRIPTIO C76, DLCOUNT N3):
appending 100,000 records, a full scan reading every field, finding the last record by
DOSNAME (linear), sorting 9,999 records by DOSNAME in place (stable; only moved records are
rewritten, as Database::sort does) and pack after deleting every second record.

Usage: bench/dbf_bench.py [--records N] [--repeat R]; prints the best time of each workload.
"""
import argparse
import datetime
import os
import random
import shutil
import tempfile
import time

import dbf

FIELDS = "ENTRYTYPE N(2,0); DOSNAME C(12); SIZE N(4,0); DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0)"
DESCRIPTION = "A file of the listing, with a description of a typical length for the BBS"
DATE = datetime.date(2026, 12, 27)


def build(path, n, shuffled=False):
    table = dbf.Table(path, FIELDS, dbf_type="db3", codepage="cp437")
    table.open(dbf.READ_WRITE)
    rng = random.Random(42)
    for i in range(1, n + 1):
        number = rng.randrange(1000000) if shuffled else i
        table.append((1, "F%07d.ZIP" % number, i % 9999, DATE, DESCRIPTION, i % 999))
    table.close()


def timed(repeat, setup, work):
    best = None
    for _ in range(repeat):
        state = setup()
        start = time.perf_counter()
        work(state)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=100000)
    parser.add_argument("--sort-records", type=int, default=9999)
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args()
    n = args.records
    work = tempfile.mkdtemp(prefix="varrel-dbfbench-")
    try:
        path = lambda name: os.path.join(work, name)
        results = {}
        results["append %d" % n] = timed(args.repeat, lambda: None, lambda _: build(path("append"), n))

        build(path("scan"), n)

        def scan(_):
            table = dbf.Table(path("scan"))
            table.open(dbf.READ_ONLY)
            total = 0
            for record in table:
                for name in ("entrytype", "dosname", "size", "date", "descriptio", "dlcount"):
                    total += len(str(record[name]))
            table.close()
        results["scan %d, every field" % n] = timed(args.repeat, lambda: None, scan)

        last = "F%07d.ZIP" % n

        def find(_):
            table = dbf.Table(path("scan"))
            table.open(dbf.READ_ONLY)
            found = None
            for record in table:
                if record.dosname.strip() == last:
                    found = record
                    break
            assert found is not None
            table.close()
        results["find last of %d" % n] = timed(args.repeat, lambda: None, find)

        def sort_setup():
            build(path("sort"), args.sort_records, shuffled=True)
            table = dbf.Table(path("sort"))
            table.open(dbf.READ_WRITE)
            return table

        def sort(table):
            rows = [(record.dosname, i, tuple(record)) for i, record in enumerate(table)]
            rows.sort(key=lambda row: (row[0].encode("cp437"), row[1]))
            for place, (_, original, values) in enumerate(rows):
                if place != original:
                    with table[place] as record:
                        for name, value in zip(table.field_names, values):
                            record[name] = value
            table.close()
        results["sort %d by DOSNAME" % args.sort_records] = timed(args.repeat, sort_setup, sort)

        def pack_setup():
            build(path("pack"), n)
            table = dbf.Table(path("pack"))
            table.open(dbf.READ_WRITE)
            for i in range(0, n, 2):
                dbf.delete(table[i])
            return table

        def pack(table):
            table.pack()
            table.close()
        results["pack %d, every second deleted" % n] = timed(args.repeat, pack_setup, pack)

        for name, seconds in results.items():
            print("%-36s %10.1f ms" % (name, seconds * 1000))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
