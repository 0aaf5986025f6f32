// Table workloads on the listing-table layout (ENTRYTYPE N2, DOSNAME C12, SIZE N4, DATE D,
// DESCRIPTIO C76, DLCOUNT N3): appending 100,000 records, a full scan reading every field,
// Database::find of the last record, Database::sort of 9,999 records by DOSNAME, and pack
// after deleting every second record. bench/dbf_bench.py runs the same with python3-dbf.
//
//   table_bench [--benchmark_...]     the tables live in a temporary directory (drive B:)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "database/database.h"
#include "host/paths/dospath.h"

namespace {

constexpr long records = 100000;
constexpr long sortRecords = 9999;

// A temporary directory mapped to drive B: for the whole run.
struct Workspace {
    std::string root;
    Workspace() {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
        // literal.
        char pattern[] = "/tmp/varrel-bench-XXXXXX";
        root = mkdtemp(pattern);
        setenv("VARREL_DRIVE_B", root.c_str(), 1);
        hostpaths::reset();
    }
    ~Workspace() { std::filesystem::remove_all(root); }
};

Workspace& workspace() {
    // Built on the first call and destroyed at exit, also through std::exit in mustSucceed, so the
    // directory is removed after a failed step too.
    static Workspace w;
    return w;
}

std::string dosName(long i) {
    char name[16];
    // Zero padding gives every number up to 9,999,999 the same 12 characters, the width of
    // DOSNAME: 1 becomes "F0000001.ZIP".
    std::snprintf(name, sizeof name, "F%07ld.ZIP", i);
    return name;
}

// A benchmark of steps that failed measures nothing: it stops the run.
void mustSucceed(int result) {
    // Positive conditions of the engine count as failures here just like its negative errors.
    if (result != 0) {
        std::fprintf(stderr, "engine step failed: %d\n", result);
        std::exit(1);
    }
}

void defineListing(Database& t) {
    t.addField("ENTRYTYPE", 'N', 2, 0);
    t.addField("DOSNAME", 'C', 12, 0);
    t.addField("SIZE", 'N', 4, 0);
    t.addField("DATE", 'D', 0, 0);
    t.addField("DESCRIPTIO", 'C', 76, 0);
    t.addField("DLCOUNT", 'N', 3, 0);
}

// Creates B:\<name> with n records; names in order, or shuffled with a fixed seed.
void buildTable(const char* name, long n, bool locked, bool shuffled = false) {
    // Called for its effect alone: drive B: has to be mapped before the first table path is used.
    workspace();
    Database t(name);
    defineListing(t);
    t.create();
    // The two append benchmarks differ only here: one lock held for the whole fill, or none taken
    // in advance.
    if (locked) mustSucceed(d4lockAll(t.handle));
    // Copies are needed, because field() returns a reference to the table's single cursor, which
    // the next field() call points at another field.
    DataField type(t.field("ENTRYTYPE"));
    DataField dos(t.field("DOSNAME"));
    DataField size(t.field("SIZE"));
    DataField date(t.field("DATE"));
    DataField desc(t.field("DESCRIPTIO"));
    DataField count(t.field("DLCOUNT"));
    // The fixed seed makes every iteration sort the same sequence. Shuffled names may repeat,
    // since each number is drawn independently from 0 to 999,999.
    std::mt19937 random(42);
    for (long i = 1; i <= n; ++i) {
        mustSucceed(d4appendStart(t.handle, 0));
        d4blank(t.handle);
        type.assignLong(1);
        std::string file = dosName(shuffled ? long(random() % 1000000) : i);
        dos.assign(file.c_str());
        // The remainder keeps the value within four digits: record 9,998 stores 9998, record 9,999
        // stores 0. DLCOUNT does the same with three digits.
        size.assignLong(i % 9999);
        date.setText("12/27/26");
        desc.assign("A file of the listing, with a description of a typical length for the BBS");
        count.assignLong(i % 999);
        mustSucceed(d4append(t.handle));
    }
    t.close();
}

void appendRecords(benchmark::State& state, bool locked) {
    // Each iteration replaces the table of the one before, as the environment's safety setting is
    // off; creating and closing it are part of the measured time.
    for (auto _ : state) buildTable("B:\\APPEND.DBF", records, locked);
    state.SetItemsProcessed(state.iterations() * records);
}

void BM_Append100k_Locked(benchmark::State& state) { appendRecords(state, true); }
void BM_Append100k_ShortAppendLocks(benchmark::State& state) { appendRecords(state, false); }

void BM_Scan100k_EveryField(benchmark::State& state) {
    // Built ahead of the loop, so the fill is not measured; opening and closing the table are.
    buildTable("B:\\SCAN.DBF", records, true);
    for (auto _ : state) {
        Database t("B:\\SCAN.DBF");
        t.open();
        // Bound anew in every iteration, because the fields belong to the table handle that
        // close() gives up.
        std::vector<DataField> fields;
        for (const char* name : {"ENTRYTYPE", "DOSNAME", "SIZE", "DATE", "DESCRIPTIO", "DLCOUNT"})
            fields.emplace_back(t.field(name));
        RWCString text;
        size_t total = 0;
        // Any nonzero step ends the scan, the end of the table as well as a read error.
        for (int step = d4top(t.handle); step == 0; step = d4skip(t.handle, 1))
            for (DataField& f : fields) total += f.getText(text, 3).length();
        benchmark::DoNotOptimize(total);
        t.close();
    }
    state.SetItemsProcessed(state.iterations() * records);
}

void BM_FindLast100k(benchmark::State& state) {
    buildTable("B:\\FIND.DBF", records, true);
    const RWCString last(dosName(records).c_str());
    for (auto _ : state) {
        Database t("B:\\FIND.DBF");
        t.open();
        // The search starts at the first record, where open() leaves the table, and compares
        // 100,000 names until "F0100000.ZIP" matches. A true result means that nothing matched.
        bool notFound = t.find("DOSNAME", last, RWCString::exact);
        if (notFound) state.SkipWithError("last record not found");
        t.close();
    }
}

void BM_Sort9999ByDosName(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting rewrites the table in place, so each iteration needs a freshly shuffled one,
        // built while the clock stands still.
        buildTable("B:\\SORT.DBF", sortRecords, true, true);
        Database t("B:\\SORT.DBF");
        t.open();
        state.ResumeTiming();
        t.sort("DOSNAME", nullptr);
        t.close();
    }
    state.SetItemsProcessed(state.iterations() * sortRecords);
}

void BM_Pack100k_EverySecondDeleted(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        buildTable("B:\\PACK.DBF", records, true);
        Database t("B:\\PACK.DBF");
        t.open();
        // Marks records 1, 3, 5 up to 99,999, which is 50,000 in all; the skip from there passes
        // the end and stops the loop. The records stay in the file until d4pack.
        for (int step = d4top(t.handle); step == 0; step = d4skip(t.handle, 2)) d4delete(t.handle);
        state.ResumeTiming();
        mustSucceed(d4pack(t.handle));
        t.close();
    }
    // Counts every record that the pack goes through, the removed ones included.
    state.SetItemsProcessed(state.iterations() * records);
}

}  // namespace

// Fixed iteration counts keep the library from choosing its own, which would repeat the costly
// table builds while it calibrates.
BENCHMARK(BM_Append100k_Locked)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append100k_ShortAppendLocks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan100k_EveryField)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FindLast100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sort9999ByDosName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Pack100k_EverySecondDeleted)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
