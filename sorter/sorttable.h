#pragma once
// The sort table of the sort by file name, held in memory: for each file entry of a working
// copy, in record order, the four fields ENTRYTYPE, DOSNAME, DATE and RECNUM, and the order of
// the entries sorted by one of them. About 32 bytes per entry.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/runtime/runtime.h"

// Byte comparison of two keys of the given length, called like memcmp.
using SortCompare = int (*)(const void*, const void*, size_t);

struct SortEntry {
    char entryType[2];   // the entry's type as the number field N(2) holds it: " 1"
    char dosName[12];    // the entry's DOSNAME as stored, up to a NUL byte, cut or blank-padded to 12
    char date[8];        // the entry's DATE as stored (CCYYMMDD), likewise to 8
    std::uint32_t recNum;  // its record number in the working copy
};

class SortTable {
public:
    void clear();
    // Room for that many entries, had at once (at most one per record of the copy).
    void reserve(size_t count);
    // Entries are added in the order of their records.
    void add(const SortEntry& entry);
    // Sorts the entries by the field of that name (ENTRYTYPE, DOSNAME, DATE or RECNUM, any
    // letter case): by its bytes with the comparison (null: unsigned bytes), equal keys in
    // record order. Any other name raises Error "<name>: Invalid Field.".
    void sort(const char* fieldName, SortCompare compare);

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    // The entries in sorted order (in record order before sort).
    const SortEntry& at(size_t i) const { return entries[order[i]]; }
    // The record of the file entry that follows entry i in the working copy; 0 for the last.
    long nextEntryRecord(size_t i) const;
    // The first file entry's record; 0 when there is none.
    long firstEntryRecord() const { return entries.empty() ? 0 : static_cast<long>(entries.front().recNum); }

    // Whether the working copy that filled the table held records that its purge drops
    // (records marked deleted, entries of type 4); noted by the one who fills it.
    bool purgeable = false;
    // The working copy's record images as the fill read them, when they take at most
    // keptImageBytes and the copy has no memo fields, so that it is sorted in place without
    // reading them again. The first records may be another's bytes that stay unchanged until
    // the sort is done (the copy's snapshot), which are not copied: the fill keeps the images
    // of records 1 to count, of which 1 to heldCount are at `held`, the rest in the table.
    void keepImages(size_t width, long count, const char* held, long heldCount);
    // The bytes for the images after the held ones, for the fill to read them into.
    char* ownImages() { return images.data(); }
    bool hasImages() const { return imageCount > 0; }
    long imageRecords() const { return imageCount; }
    const char* image(long recNo) const {
        return recNo <= heldCount ? held + static_cast<size_t>(recNo - 1) * imageWidth
                                  : images.data() + static_cast<size_t>(recNo - 1 - heldCount) * imageWidth;
    }
    // Appends the images of records first to last to `out`.
    void appendImages(long first, long last, runtime::ByteBuffer& out) const;
    static const size_t keptImageBytes = 4 << 20;

private:
    std::vector<SortEntry> entries;     // record order
    std::vector<std::uint32_t> order;   // indexes of entries, sorted
    size_t imageWidth = 0;
    long imageCount = 0, heldCount = 0;
    const char* held = nullptr;
    runtime::ByteBuffer images;  // records heldCount + 1 to imageCount
};
