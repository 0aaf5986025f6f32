// A bounded mutation fuzz of the header, record and memo parsing: mutated tables are opened,
// scanned field by field, written to (a changed record and memo, an append, a pack) and
// closed; nothing may crash, hang or read or write out of bounds (run it
// under AddressSanitizer). VARREL_FUZZ_SECONDS sets the time budget (default 3).
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <random>

#include "host/xbase/internal/engine.h"
#include "tests/xbase/support.h"

namespace {

double budget() {
    const char* s = std::getenv("VARREL_FUZZ_SECONDS");
    return s ? std::atof(s) : 3.0;
}

class Fuzz : public EngineTest {};

TEST_F(Fuzz, MutatedTablesNeverCrash) {
    // Seeds: a listing table and a table with memo fields.
    DATA4* d = d4create(&code, dos("SEED").c_str(), listingFields(), nullptr);
    for (const char* n : {"A.ZIP", "B.ZIP", "C.ZIP"}) appendEntry(d, n);
    EXPECT_EQ(d4close(d), 0);
    const FIELD4INFO memoFields[] = {{"NAME", 'C', 5, 0}, {"NOTE", 'M', 10, 0}, {"N", 'N', 5, 2}, {nullptr, 0, 0, 0}};
    d = d4create(&code, dos("MSEED").c_str(), memoFields, nullptr);
    for (const char* text : {"one", "a longer memo text that spans more than one block of sixty-four bytes...."}) {
        EXPECT_EQ(d4appendBlank(d), 0);
        EXPECT_EQ(f4memoAssign(d4field(d, "NOTE"), text, unsigned(std::strlen(text))), 0);
    }
    EXPECT_EQ(d4close(d), 0);
    const std::string seeds[] = {drive.read("SEED.DBF"), drive.read("MSEED.DBF")};
    const std::string memoSeed = drive.read("MSEED.FPT");

    std::mt19937 random(20261227);
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random) : 0; };
    // The budget is this process's processor time, so that a loaded machine still runs enough rounds.
    const std::clock_t start = std::clock();
    long rounds = 0, opened = 0;
    while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < budget()) {
        ++rounds;
        const bool memo = rounds % 2 == 0;
        std::string table = seeds[memo ? 1 : 0];
        std::string memoFile = memoSeed;
        std::string& target = memo && rounds % 4 == 0 ? memoFile : table;
        const int mutations = 1 + int(pick(4));
        for (int m = 0; m < mutations; ++m) {
            switch (pick(5)) {
            case 0:   // a byte of the header, where the structure lives
                if (!target.empty()) target[pick(std::min<size_t>(target.size(), 300))] = char(pick(256));
                break;
            case 1:   // any byte
                if (!target.empty()) target[pick(target.size())] = char(pick(256));
                break;
            case 2:   // an interesting value in a length or count field
                if (target.size() > 12) {
                    static const unsigned char values[] = {0, 1, 0x0D, 0x1A, 0x7F, 0x80, 0xFF};
                    target[pick(12)] = char(values[pick(sizeof values)]);
                }
                break;
            case 3:   // cut the file
                target.resize(pick(target.size() + 1));
                break;
            default:  // grow it
                target += std::string(pick(100), char(pick(256)));
                break;
            }
        }
        drive.write("FUZZ.DBF", table);
        drive.write("FUZZ.FPT", memoFile);
        error4set(&code, 0);
        DATA4* f = d4open(&code, dos("FUZZ").c_str());
        if (!f) continue;
        ++opened;
        unsigned long sum = 0;
        for (int step = d4top(f); step == 0; step = d4skip(f, 1)) {
            for (int j = 1; j <= d4numFields(f); ++j) {
                FIELD4* field = d4fieldJ(f, j);
                const char* p = f4ptr(field);
                for (unsigned i = 0; i < f4len(field); ++i) sum += static_cast<unsigned char>(p[i]);
                if (f4memoIsMemo(field)) {
                    const char* m = f4memoPtr(field);
                    for (unsigned i = 0; i < f4memoLen(field); ++i) sum += static_cast<unsigned char>(m[i]);
                }
            }
            sum += static_cast<unsigned char>(d4deleted(f));
        }
        // Writes on whatever the parser accepted: a changed record, memos, an append, a pack.
        if (d4top(f) == 0) {
            for (int j = 1; j <= d4numFields(f); ++j) {
                FIELD4* field = d4fieldJ(f, j);
                // A mutated table may refuse any step; only a crash or a read out of bounds counts.
                if (f4memoIsMemo(field))
                    (void)f4memoAssign(field, "changed memo", 12);
                else if (f4len(field))
                    f4ptr(field)[0] = 'Z';
            }
            d4changed(f, 1);
            d4delete(f);
        }
        // As above: each step may be refused, none may crash.
        (void)d4appendBlank(f);
        (void)d4pack(f);
        for (int step = d4top(f); step == 0; step = d4skip(f, 1)) sum += static_cast<unsigned char>(d4record(f)[0]);
        (void)d4close(f);
        (void)sum;
    }
    EXPECT_GT(rounds, 100);
    EXPECT_GT(opened, 0);
    RecordProperty("rounds", int(rounds));
}

TEST(FuzzHeader, RandomBytesNeverParseOutOfBounds) {
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        size_t n = std::uniform_int_distribution<size_t>(0, 600)(random);
        std::vector<unsigned char> bytes(n);
        for (auto& b : bytes) b = static_cast<unsigned char>(random());
        if (n > 0 && round % 2) bytes[0] = 0x03;
        if (n > 11 && round % 3 == 0) {
            bytes[8] = static_cast<unsigned char>(n & 0xFF);
            bytes[9] = static_cast<unsigned char>(n >> 8);
        }
        xbase::TableLayout layout;
        std::string reason;
        if (xbase::parseHeader(bytes.data(), bytes.size(), n + random() % 5000, layout, reason)) {
            for (const auto& f : layout.fields) EXPECT_LE(f.offset + f.length, layout.recordLength);
        }
    }
}

}  // namespace
