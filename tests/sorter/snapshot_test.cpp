// The snapshot of a listing's records gives back every image byte for byte, whatever its
// bytes: blanks in runs of every length, the byte that the held form escapes with, NULs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorter/tablecarry.h"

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
