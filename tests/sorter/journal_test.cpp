// The journal: every record survives a save and a load byte for byte, whatever its texts
// hold; an empty journal is no file; a journal cut short or with a line it does not know is
// refused, never half read.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "foundation/baseerror.h"
#include "sorter/journal.h"
#include "sorter/journalseal.h"
#include "tests/sorter/areatest.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

// The text with the lowest bit of one byte flipped.
std::string flipped(std::string text, size_t at) {
    text[at] = static_cast<char>(text[at] ^ 1);
    return text;
}

const char* emptyLibrary = R"({"setup": "\\BBS\\", "arealist": "MAIN", "disks": [], "areas": []})";

TEST(JournalTest, RecordsSurviveASaveAndALoadWhateverTheirTextsHold) {
    Library library = makeLibrary("journal_roundtrip", emptyLibrary);
    std::string file = library.host("\\BBS\\CTL\\VARREL.JNL");

    Journal journal("C:\\BBS\\");
    journal.load();
    EXPECT_TRUE(journal.empty());

    JournalMove move;
    move.name = "A|B%.ZIP";
    move.source = "C:\\FILES\\DEFAULT\\A|B%.ZIP";
    move.destination = "C:\\FILES\\TOOLS\\A|B%.ZIP";
    // Identities at the top of their range (network and overlay file systems).
    move.file.identity.device = 18446744073709551615ULL;
    move.file.identity.inode = 9223372036854775808ULL;
    move.file.size = 4096;
    move.file.modified = 1767225600123456789LL;
    move.lines = {"Tool | with bars and 100% sure", RWCString("caf\x82 \x01\x1a\r\n end"), "", "   "};
    journal.record(JournalCommit{"KW000002.DBF", {move}});
    JournalArea area;
    area.tag = "NEW|TAG";
    area.description = "Programming % tools";
    area.number = 124;
    area.table = "KW000124.DBF";
    area.directory = "C:\\FILES\\NEW|TAG";
    area.diskName = "C-DRIVE";
    area.defaultListing = "KW000001.DBF";
    journal.record(area);
    journal.addSort("KW000003.DBF");
    journal.addSort("kw000003.dbf");  // once, letter case ignored
    journal.save();
    EXPECT_FALSE(fs::exists(library.host("\\BBS\\CTL\\VARREL.JN$")));

    Journal again("C:\\BBS\\");
    again.load();
    ASSERT_EQ(again.commits.size(), 1u);
    ASSERT_EQ(again.commits[0].moves.size(), 1u);
    const JournalMove& m = again.commits[0].moves[0];
    EXPECT_EQ(again.commits[0].area, RWCString("KW000002.DBF"));
    EXPECT_EQ(m.name, move.name);
    EXPECT_EQ(m.source, move.source);
    EXPECT_EQ(m.destination, move.destination);
    EXPECT_TRUE(m.file == move.file);
    ASSERT_EQ(m.lines.size(), move.lines.size());
    for (size_t i = 0; i < m.lines.size(); ++i) EXPECT_EQ(m.lines[i], move.lines[i]) << i;
    ASSERT_EQ(again.areas.size(), 1u);
    EXPECT_EQ(again.areas[0].tag, area.tag);
    EXPECT_EQ(again.areas[0].description, area.description);
    EXPECT_EQ(again.areas[0].number, 124);
    EXPECT_EQ(again.areas[0].directory, area.directory);
    EXPECT_EQ(again.sorts.size(), 1u);

    // Emptied, the journal is no file at all.
    again.commits.clear();
    again.areas.clear();
    again.removeSort("KW000003.DBF");
    again.save();
    EXPECT_FALSE(fs::exists(file));
}

// A pass of the version before the checksums that was stopped left its journal in that format:
// the same records, which the next pass reads.
// A sealed line starts with the CRC-32 of its text, as a journal of an earlier pass has it:
// texts of every length around the eight bytes that the checksum takes at a time.
TEST(JournalTest, ASealedLineStartsWithTheCrc32OfItsText) {
    const struct {
        const char* text;
        const char* crc;
    } cases[] = {
        {"123456789", "CBF43926"},
        {"A", "D3D99E8B"},
        {"ABCDEFGH", "68DCB61C"},
        {"ABCDEFGHIJKLMNO", "327C237C"},
        {"ABCDEFGHIJKLMNOPQ", "C6E35B3D"},
        {"MOVE N0000525.ZIP|C:\\FILES\\DEFAULT\\N0000525.ZIP|C:\\FILES\\AREA026\\N0000525.ZIP|2049|1234|2048|"
         "1767225600000000000",
         "9C5F8CB7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sealedJournal(std::string(c.text) + "\n"), std::string(c.crc) + " " + c.text + "\n") << c.text;
}

TEST(JournalTest, AJournalWithoutChecksumsOfTheEarlierFormatIsRead) {
    Library library = makeLibrary("journal_earlier", emptyLibrary);
    std::ofstream(library.host("\\BBS\\CTL\\VARREL.JNL"), std::ios::binary)
        << "VARREL-JOURNAL 1\nCOMMIT KW000002.DBF\n"
           "MOVE A.ZIP|C:\\FILES\\DEFAULT\\A.ZIP|C:\\FILES\\TOOLS\\A.ZIP|18446744073709551615|7|30|40\n"
           "LINE Tool %7C one\nSORT KW000003.DBF\nEND\n";
    Journal journal("C:\\BBS\\");
    journal.load();
    ASSERT_EQ(journal.commits.size(), 1u);
    ASSERT_EQ(journal.commits[0].moves.size(), 1u);
    const JournalMove& move = journal.commits[0].moves[0];
    EXPECT_EQ(std::string(move.destination), "C:\\FILES\\TOOLS\\A.ZIP");
    EXPECT_EQ(move.file.identity.device, 18446744073709551615ULL);
    EXPECT_EQ(move.file.size, 30);
    ASSERT_EQ(move.lines.size(), 1u);
    EXPECT_EQ(std::string(move.lines[0]), "Tool | one");
    ASSERT_EQ(journal.sorts.size(), 1u);
}

TEST(JournalTest, AJournalCutShortOrUnknownIsRefused) {
    Library library = makeLibrary("journal_damaged", emptyLibrary);
    std::string file = library.host("\\BBS\\CTL\\VARREL.JNL");
    const std::string damaged = "The journal C:\\BBS\\CTL\\VARREL.JNL is damaged";
    // Lines with good checksums that the journal never holds, and lines whose checksum or
    // bytes are wrong.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {sealedJournal("VARREL-JOURNAL 2\nSORT KW000002.DBF\n"), damaged + "; it is left as it is."},  // no last line
        {sealedJournal("VARREL-JOURNAL 1\nEND\n"), damaged + "; it is left as it is."},                 // another version
        {sealedJournal("VARREL-JOURNAL 2\nMOVE A.ZIP|a|b|1|2|3|4\nEND\n"), damaged + "; it is left as it is."},
        {sealedJournal("VARREL-JOURNAL 2\nCOMMIT K\nMOVE A.ZIP|a|b|1|x|3|4\nEND\n"), damaged + "; it is left as it is."},
        // A device below the range of the unsigned numbers, an inode above it.
        {sealedJournal("VARREL-JOURNAL 2\nCOMMIT K\nMOVE A.ZIP|a|b|-1|2|3|4\nEND\n"), damaged + "; it is left as it is."},
        {sealedJournal("VARREL-JOURNAL 2\nCOMMIT K\nMOVE A.ZIP|a|b|1|18446744073709551616|3|4\nEND\n"),
         damaged + "; it is left as it is."},
        {sealedJournal("VARREL-JOURNAL 2\nSORT K%4\nEND\n"), damaged + "; it is left as it is."},    // an escape cut short
        {sealedJournal("VARREL-JOURNAL 2\nEND\nSORT K\n"), damaged + "; it is left as it is."},      // after the last line
        {"", damaged + "; it is left as it is."},
        {"VARREL-JOURNAL 2\nEND\n", damaged + " (line 1 does not match its checksum); it is left as it is."},
        {flipped(sealedJournal("VARREL-JOURNAL 2\nSORT KW000002.DBF\nEND\n"), 40),
         damaged + " (line 2 does not match its checksum); it is left as it is."},
        {sealedJournal("VARREL-JOURNAL 2\nSORT KW00\x01""002.DBF\nEND\n"),
         damaged + " (line 2 holds a byte that the journal never holds); it is left as it is."},
        {sealedJournal("VARREL-JOURNAL 2\nEND\n").substr(0, 33), damaged + " (line 2 has no line end); it is left as it is."},
        // The format before the checksums: cut short, or with a raw control byte.
        {"VARREL-JOURNAL 1\nSORT KW000002.DBF\n", damaged + "; it is left as it is."},
        {"VARREL-JOURNAL 1\nSORT KW00\x01""002.DBF\nEND\n", damaged + "; it is left as it is."},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary) << c.text;
        Journal journal("C:\\BBS\\");
        try {
            journal.load();
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const BaseError& error) {
            EXPECT_EQ(std::string(error.message), c.message) << c.text;
        }
    }
}

}  // namespace
