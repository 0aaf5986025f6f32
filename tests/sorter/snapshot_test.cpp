// The snapshot of a listing's records gives back every image byte for byte, whatever its
// bytes (blanks in runs of every length, the byte that the held form escapes with, NULs),
// held short or as the table's own bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/terminal/headless.h"
#include "sorter/tablecarry.h"
#include "tests/sorter/areatest.h"

namespace {

// A record image of that width made of pieces repeated: blanks, texts, escape and NUL bytes.
std::string imageOf(unsigned width, unsigned seed) {
    static const std::vector<std::string> pieces = {" ", "  ", "   ", std::string(300, ' '), "A", "\xFF",
                                                    "\xFF   ", std::string("\0", 1), "FILE0001.ZIP", "\xFF\xFF"};
    std::string image;
    for (unsigned i = seed; image.size() < width; i = i * 7 + 3) image += pieces[i % pieces.size()];
    return image.substr(0, width);
}

}  // namespace

TEST(SnapshotTest, EveryImageComesBackAsItWasHeld) {
    for (unsigned width : {1u, 2u, 3u, 106u, 600u, 4000u}) {
        SCOPED_TRACE(width);
        TableSnapshot snapshot;
        snapshot.width = width;
        // Enough records to fill several of the held blocks.
        std::vector<std::string> images{std::string(width, ' '), std::string(width, '\xFF')};
        for (unsigned r = 0; images.size() < 3000; ++r) images.push_back(imageOf(width, r));
        for (const std::string& image : images) snapshot.add(image.data());
        ASSERT_EQ(snapshot.count(), static_cast<long>(images.size()));

        TableSnapshot::Reader reader(snapshot);
        for (size_t r = 0; r < images.size(); ++r) {
            const char* held = reader.next();
            ASSERT_NE(held, nullptr) << "record " << r + 1;
            ASSERT_EQ(std::string(held, width), images[r]) << "record " << r + 1;
        }
        EXPECT_EQ(reader.next(), nullptr);
    }
}

// A listing's snapshot held as its file's bytes gives back the same images as one read back
// from its records and held short; bytes that are not the table's records are refused.
TEST(SnapshotTest, TheCopysOwnBytesHoldTheImagesOfItsRecords) {
    terminal::headless::enable();
    bbstest::Library lib = bbstest::makeLibrary("snapshot_bytes", R"({"setup": "\\BBS\\", "arealist": "MAIN",
      "highdir": 5, "disks": [{"name": "C-DRIVE", "drive": "C", "online": "Y", "cdrom": "N", "number": 1}],
      "areas": [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1, "listing": [
        [0, "", 0, "", "Header", 0],
        [1, "C.ZIP", 1, "1995-01-02", "c", 5],
        [2, "", 0, "", "more c, with its blanks            in between", 0],
        [1, "A.ZIP", 1, "1995-01-02", "a", 3]], "files": []}]})");
    Database copy("C:\\BBS\\DIRFILES\\1\\KW000001.DBF", getDatabaseEnvironment());
    copy.open();
    std::ifstream in(copy.hostFileName(), std::ios::binary);
    const runtime::ByteBuffer bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    runtime::FileStamp stamp;
    stamp.size = static_cast<long long>(bytes.size());

    TableSnapshot readBack, kept;
    readBack.take(copy, stamp);
    ASSERT_TRUE(kept.takeBytes(runtime::ByteBuffer(bytes), copy, stamp));
    EXPECT_TRUE(kept.stamp == stamp);
    ASSERT_EQ(kept.count(), 4);
    ASSERT_EQ(kept.width, readBack.width);
    TableSnapshot::Reader a(readBack), b(kept);
    for (long r = 1; r <= 4; ++r) {
        const char* x = a.next();
        const char* y = b.next();
        ASSERT_TRUE(x && y) << "record " << r;
        EXPECT_EQ(std::string(x, kept.width), std::string(y, kept.width)) << "record " << r;
    }
    EXPECT_EQ(b.next(), nullptr);

    for (size_t length : {bytes.size() - 20, size_t(31), size_t(0)}) {
        TableSnapshot refused;
        EXPECT_FALSE(refused.takeBytes(runtime::ByteBuffer(bytes.begin(), bytes.begin() + static_cast<long>(length)), copy, stamp))
            << length << " bytes";
        EXPECT_FALSE(refused.taken());
    }
    copy.close();
}
