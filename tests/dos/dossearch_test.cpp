// The machine's DOS services and the run-time's DOS directory search with its find record.
#include "host/os2api/os2.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/pc/dosrt.h"
#include "host/pc/registers.h"
#include "tests/dos/dosfixture.h"
#include "tests/paths/localmoment.h"

using namespace dostest;

namespace {

// Both failures set the carry flag but differ in AX: an interrupt that is not served hands back
// the caller's 0x1234, while an unserved function of int 21h puts DOS error 1, invalid function,
// in its place.
TEST_F(DosProgramCalls, AnInterruptTheMachineDoesNotServe) {
    pc::Registers in, out;
    in.ax.setWord(0x1234);
    pc::callInterrupt(0x33, in, out);
    EXPECT_TRUE(out.carry);
    EXPECT_EQ(out.ax.word(), 0x1234);
    in.ax.setHigh(0x30);  // a DOS function this machine has no service for
    pc::callInterrupt(0x21, in, out);
    EXPECT_TRUE(out.carry);
    EXPECT_EQ(out.ax.word(), 1);
}

// Each setter must replace its own bits and keep the others: 0x11223344 becomes 0x1122AB44, then
// 0x1122ABCD, then 0x11220102.
TEST_F(DosProgramCalls, RegisterHalvesKeepTheRest) {
    pc::Register r;
    r.setExtended(0x11223344);
    r.setHigh(0xAB);
    EXPECT_EQ(r.extended(), 0x1122AB44u);
    r.setLow(0xCD);
    EXPECT_EQ(r.word(), 0xABCD);
    r.setWord(0x0102);
    EXPECT_EQ(r.extended(), 0x11220102u);
    EXPECT_EQ(r.high(), 1);
    EXPECT_EQ(r.low(), 2);
}

// Runs a whole search and returns the names in the order found. Any nonzero result ends the loop,
// so a missing directory, an unmapped drive and a pattern without matches all give an empty list.
// The default mask is the read-only bit 0x01 plus the archive bit 0x20.
std::vector<std::string> found(const std::string& pattern, unsigned mask = 0x21) {
    std::vector<std::string> names;
    dosrt::FindRecord record;
    for (unsigned rc = dosrt::findFirst(pattern.c_str(), mask, &record); rc == 0; rc = dosrt::findNext(&record))
        names.push_back(record.name);
    return names;
}

TEST_F(DosProgramCalls, TheFindRecord) {
    c.write("FILES/README.TXT", std::string(1234, 'r'));
    c.write("FILES/RO.ZIP", "ro");
    c.setMode("FILES/RO.ZIP", 0444);
    setModified(c.host("FILES/README.TXT"), localMoment(2001, 3, 15, 13, 26, 58));
    dosrt::FindRecord record;
    // Filling the record with 0x77 first exposes bytes the search leaves alone. README.TXT has its
    // terminator at index 10, so the check of index 11 looks behind it.
    std::memset(&record, 0x77, sizeof record);
    ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.*", 0x21, &record), 0u);
    EXPECT_STREQ(record.name, "README.TXT");
    // Copies of the packed record's fields, never references into it.
    EXPECT_EQ(unsigned{record.size}, 1234u);
    EXPECT_EQ(unsigned{record.attribute}, 0x20u);
    // DOS packs a date as years since 1980, month and day: 21 * 512 + 3 * 32 + 15 = 0x2A6F. The
    // time is 13 * 2048 + 26 * 32 + 58 / 2 = 0x6B5D, with seconds in steps of two.
    EXPECT_EQ(unsigned{record.writeDate}, 0x2A6Fu);
    EXPECT_EQ(unsigned{record.writeTime}, 0x6B5Du);
    EXPECT_EQ(record.name[11], '\0') << "the rest of the name field is cleared";
    ASSERT_EQ(dosrt::findNext(&record), 0u);
    EXPECT_STREQ(record.name, "RO.ZIP");
    EXPECT_EQ(unsigned{record.attribute}, 0x21u);
    EXPECT_EQ(unsigned{record.size}, 2u);
    EXPECT_EQ(dosrt::findNext(&record), dosrt::dosNoMoreFiles);
    EXPECT_EQ(dosrt::findNext(&record), dosrt::dosNoMoreFiles);
}

TEST_F(DosProgramCalls, SearchPatternsAndAttributes) {
    for (const char* name : {"A.ZIP", "B.ARJ", "NOEXT", "lower.zip", "C.ZI"}) c.write(std::string("FILES/") + name, "x");
    c.makeDir("FILES/SUB.DIR");
    c.write("FILES/.hidden", "h");
    ::mkfifo(c.host("FILES/PIPE").c_str(), 0600);
    using Names = std::vector<std::string>;
    EXPECT_EQ(found("C:\\FILES\\*.*"), (Names{"A.ZIP", "B.ARJ", "C.ZI", "NOEXT", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\*.ZIP"), (Names{"A.ZIP", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\?.Z*"), (Names{"A.ZIP", "C.ZI"}));
    EXPECT_EQ(found("C:\\FILES\\*"), (Names{"NOEXT"})) << "a star without a dot names no extension";
    EXPECT_EQ(found("C:\\FILES\\LOWER.ZIP"), (Names{"lower.zip"}));
    // Bit 0x10 adds the directories NEW and SUB.DIR to the files; in the next search bit 0x04, the
    // system attribute, adds the pipe instead. Neither mask brings in .hidden.
    EXPECT_EQ(found("C:\\FILES\\*.*", 0x31), (Names{"A.ZIP", "B.ARJ", "C.ZI", "NEW", "NOEXT", "SUB.DIR", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\*.*", 0x25), (Names{"A.ZIP", "B.ARJ", "C.ZI", "NOEXT", "PIPE", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\NEW\\*.*"), Names{}) << "only subdirectories there";
    EXPECT_EQ(found("C:\\NOWHERE\\*.*"), Names{});
    EXPECT_EQ(found("Q:\\*.*"), Names{});
    // Relative to the current drive and directory.
    ASSERT_EQ(DosSetCurrentDir("C:\\FILES"), NO_ERROR);
    EXPECT_EQ(found("*.ARJ"), (Names{"B.ARJ"}));
    EXPECT_EQ(found("C:*.ARJ"), (Names{"B.ARJ"}));
    // A pattern that does not fit 8.3 finds nothing rather than being cut to fit.
    EXPECT_EQ(found("C:\\FILES\\ABCDEFGHIJ.ZIP"), Names{});
    // With this file present, a pattern cut to eight characters would match it; A.ZIPX cut to a
    // three-letter extension would likewise match A.ZIP.
    c.write("FILES/ABCDEFGH.ZIP", "x");
    EXPECT_EQ(found("C:\\FILES\\ABCDEFGHIJ.ZIP"), Names{});
    EXPECT_EQ(found("C:\\FILES\\A.ZIPX"), Names{});
}

// Names DOS cannot hold are not seen, and never cut to fit.
TEST_F(DosProgramCalls, NamesDosCannotHoldAreNotFound) {
    // Each name breaks a rule of 8.3: a base over eight characters, an extension over three, a
    // second dot, a character barred from names, or an empty base.
    const char* unseen[] = {"LONGFILENAME.ZIP", "ABCDEFGHI", "A.ZIPX", "TWO.DOTS.ZIP", "SP ACE.ZIP", "PLUS+.ZIP",
                            "SEMI;.ZIP", "BRACKET[.ZIP", "EQUAL=.ZIP", ".ZIP"};
    for (const char* name : unseen) {
        c.write(std::string("FILES/") + name, "x");
        EXPECT_FALSE(dosrt::isDosName(name)) << name;
    }
    c.write("FILES/OK_1-$~!.ZIP", "x");
    c.write("FILES/ABCDEFGH.ZIP", "x");
    // The literal is split because B and E are hex digits, which the \x81 escape would otherwise
    // swallow.
    c.write("FILES/\x81" "BER.TXT", "x");  // a code page 437 letter
    for (const char* name : {"OK_1-$~!.ZIP", "ABCDEFGH.ZIP", "A", "A.", "A.B", "{X}.(1)"})
        EXPECT_TRUE(dosrt::isDosName(name)) << name;
    EXPECT_EQ(found("C:\\FILES\\*.*"),
              (std::vector<std::string>{"ABCDEFGH.ZIP", "OK_1-$~!.ZIP", "\x81" "BER.TXT"}));
    EXPECT_EQ(found("C:\\FILES\\LONGFI*.*"), std::vector<std::string>{});
}

// Each search keeps its place through its own record: second moves on to B.ZIP before first does,
// and first still gets B.ZIP rather than the end.
TEST_F(DosProgramCalls, ManySearchesOpenAtOnce) {
    c.write("FILES/A.ZIP", "a");
    c.write("FILES/B.ZIP", "b");
    dosrt::FindRecord first, second;
    ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.ZIP", 0x21, &first), 0u);
    ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.ZIP", 0x21, &second), 0u);
    EXPECT_EQ(dosrt::findNext(&second), 0u);
    EXPECT_STREQ(second.name, "B.ZIP");
    EXPECT_EQ(dosrt::findNext(&first), 0u);
    EXPECT_STREQ(first.name, "B.ZIP");
    // Searches left unfinished are forgotten only when very many are open.
    for (int i = 0; i < 100; ++i) {
        dosrt::FindRecord dropped;
        ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.ZIP", 0x21, &dropped), 0u);
    }
    dosrt::FindRecord blank{};
    EXPECT_EQ(dosrt::findNext(&blank), dosrt::dosNoMoreFiles) << "a record no search filled";
}

}  // namespace
