// The least that a crash-safe sort pass must write and flush, for bench/sortpass_bench.py to
// time beside "vrel_os2 /S" on copies of one library. It leaves the library as the pass does
// (the bench compares the two results), but with no journal, no working copies, no locks, no
// auto-cleaning and no area creation:
//
//   1. every DEFAULT file entry whose tag names an area of the tag table is planned as a move
//      of the entry (its file line with the continuation lines below it) into that area;
//   2. every target listing is read once, the new entries added, the entries put in file-name
//      order (the 12 stored DOSNAME bytes, stable), written once to KWnnnnnn.NEW, flushed and
//      renamed over the listing;
//   3. every moved file gets its second name in its target directory (a hard link);
//   4. the flushes that make the new names durable before an old one goes: each destination
//      directory, then each bucket directory of a rewritten listing;
//   5. the old names removed from the DEFAULT directory, and that directory flushed;
//   6. the DEFAULT listing is written once without the moved entries, flushed and renamed over
//      its listing, and its bucket directory flushed.
//
// (A rename would serve on this host, but on FAT and network shares the creation and the
// removal of a name in two directories reach the disk in any order; the pass follows the
// order that holds there, and so does the floor. Where a file system has no second names a
// move is a copy; the floor does not cover that.)
//
//   sortpass_floor SETUPDIR      SETUPDIR: the host directory of the BBS setup (CTL, DIRFILES)
//
// Area directories are taken from the tag table's DIRPATH on the drive of its disk, mapped
// through VARREL_DRIVE_<letter> as the programs do, with names spelled as they are on disk.
// Prints one line "moves M listings L bytes B flushes F"; exit code 1 and the reason on error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "bench/floor_table.h"

using namespace floorbench;

namespace {

constexpr std::string_view marker = "UNDEFINED TICK AREA: ";
constexpr std::size_t markerFrom = 45;

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

struct Area {
    std::string tag, listing, bucket, directory;  // listing: KWnnnnnn.DBF in the bucket directory
};

// Directory descriptors, each opened once and kept for the renames and flushes.
class Directories {
public:
    ~Directories() {
        for (auto& [path, fd] : open_) ::close(fd);  // read-only descriptors: nothing to report
    }
    int get(const std::string& path) {
        auto it = open_.find(path);
        if (it != open_.end()) return it->second;
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("open", path);
        open_.emplace(path, fd);
        return fd;
    }
    void flush(const std::string& path) {
        if (::fsync(get(path)) != 0) fail("fsync", path);
    }

private:
    std::map<std::string, int> open_;
};

// The host path of a DOS directory (no drive letter, "\" separators) on a drive.
std::string hostDirectory(char drive, std::string_view dosPath) {
    std::string variable = "VARREL_DRIVE_" + upper(std::string_view(&drive, 1));
    const char* root = std::getenv(variable.c_str());
    std::string out = root ? root : "/";
    std::size_t at = 0;
    while (at < dosPath.size()) {
        std::size_t end = dosPath.find('\\', at);
        if (end == std::string_view::npos) end = dosPath.size();
        std::string_view part = dosPath.substr(at, end - at);
        if (part == "..") throw Failure{"directory leaves its drive: " + std::string(dosPath)};
        if (!part.empty() && part != ".") out += "/" + std::string(part);
        at = end + 1;
    }
    return out;
}

// The tag table's areas, in row order; the disk table gives each disk's drive letter.
std::vector<Area> readAreas(const std::string& setup) {
    Table disks = Table::read(AT_FDCWD, setup + "/CTL/_DNAMES.DBF");
    Field diskName = disks.field("DISKNAME"), driveLetter = disks.field("DRIVELETTE");
    std::unordered_map<std::string, char> drives;
    for (std::size_t i = 0; i < disks.count(); ++i) {
        const char* r = disks.record(i);
        std::string_view letter = Table::text(r, driveLetter);
        if (!disks.deleted(r) && !letter.empty()) drives.emplace(upper(Table::text(r, diskName)), letter[0]);
    }
    Table tnames = Table::read(AT_FDCWD, setup + "/CTL/_TNAMES.DBF");
    Field tag = tnames.field("TICKAREA"), disk = tnames.field("DISKNAME");
    Field dirFile = tnames.field("DIRFILE"), dirPath = tnames.field("DIRPATH");
    std::vector<Area> areas;
    for (std::size_t i = 0; i < tnames.count(); ++i) {
        const char* r = tnames.record(i);
        if (tnames.deleted(r)) continue;
        std::string listing(Table::text(r, dirFile));
        if (listing.size() != 12 || listing.compare(0, 2, "KW") != 0 || listing.find('/') != std::string::npos ||
            listing[7] < '0' || listing[7] > '9')
            throw Failure{"listing name not of the form KWnnnnnn.DBF: " + listing};
        auto drive = drives.find(upper(Table::text(r, disk)));
        if (drive == drives.end()) throw Failure{"disk not in the disk table: " + std::string(Table::text(r, disk))};
        areas.push_back(Area{std::string(Table::text(r, tag)), listing, setup + "/DIRFILES/" + listing[7],
                             hostDirectory(drive->second, Table::text(r, dirPath))});
    }
    return areas;
}

// A listing read whole, with the fields that the floor reads and the records that a purge
// keeps: a file entry marked deleted leaves with the continuation lines below it, an entry of
// a file found only on disk (type 4) with its continuation lines, and any other record marked
// deleted alone. (The floor deletes no files; the bench's listings mark nothing deleted.)
struct Listing {
    Table table;
    Field type, name;
    std::vector<const char*> kept;

    explicit Listing(Table t) : table(std::move(t)), type(table.field("ENTRYTYPE")), name(table.field("DOSNAME")) {
        kept.reserve(table.count());
        bool dropping = false;
        for (std::size_t i = 0; i < table.count(); ++i) {
            const char* r = table.record(i);
            char k = kind(r);
            if (k != '2') dropping = k == '4' || (k == '1' && table.deleted(r));
            if (!dropping && !table.deleted(r)) kept.push_back(r);
        }
    }
    // The second character of the stored ENTRYTYPE text: '0' header, '1' file, '2' continuation.
    char kind(const char* r) const { return type.width >= 2 ? r[type.offset + 1] : ' '; }
};

// One entry: its file line and the records that follow it up to the next file line, a range
// of a listing's kept records.
struct Entry {
    std::string_view key;  // the stored DOSNAME
    const char* const* first;
    std::size_t count;
};

// The listing's kept records with the new entries added, in file-name order: the header block
// first, then each entry with the records that follow it; records between the header block
// and the first file entry are dropped, as the sort drops them.
std::vector<const char*> sortedWith(const Listing& l, const std::vector<Entry>& added) {
    const std::vector<const char*>& kept = l.kept;
    std::size_t i = 0;
    while (i < kept.size() && l.kind(kept[i]) == '0') ++i;
    std::vector<const char*> out(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i));
    while (i < kept.size() && l.kind(kept[i]) != '1') ++i;
    std::vector<Entry> entries;
    entries.reserve(kept.size() / 2 + added.size());
    while (i < kept.size()) {
        std::size_t end = i + 1;
        while (end < kept.size() && l.kind(kept[end]) != '1') ++end;
        entries.push_back(Entry{Table::raw(kept[i], l.name), &kept[i], end - i});
        i = end;
    }
    entries.insert(entries.end(), added.begin(), added.end());
    // string_view compares as unsigned bytes: the byte order of the stored names.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    out.reserve(out.size() + kept.size() - i);
    for (const Entry& e : entries) out.insert(out.end(), e.first, e.first + e.count);
    return out;
}

// The tag of a DEFAULT file entry's description, or empty when the entry is skipped.
std::string_view tagOf(std::string_view description) {
    std::string text = upper(description);
    std::size_t at = markerFrom < text.size() ? text.find(marker, markerFrom) : std::string::npos;
    if (at == std::string::npos) return {};
    std::string_view tag = description.substr(at + marker.size());
    return tag == "FILEBONE" ? std::string_view{} : tag;
}

struct Move {
    std::string name;
    std::size_t area;
};

int run(const std::string& setup) {
    std::vector<Area> areas = readAreas(setup);
    std::unordered_map<std::string, std::size_t> byTag;
    for (std::size_t i = 0; i < areas.size(); ++i) byTag.emplace(upper(areas[i].tag), i);
    auto found = byTag.find("DEFAULT");
    if (found == byTag.end()) throw Failure{"no DEFAULT area"};
    const Area& def = areas[found->second];

    Directories dirs;
    Listing incoming(Table::read(dirs.get(def.bucket), def.listing));
    Field description = incoming.table.field("DESCRIPTIO");

    // 1. The plan: which entries go where, in DEFAULT order; what stays.
    std::vector<Move> moves;
    std::vector<std::size_t> targets;  // in the order of their first move
    std::map<std::size_t, std::vector<Entry>> added;
    std::vector<const char*> rest;
    const std::vector<const char*>& kept = incoming.kept;
    for (std::size_t i = 0; i < kept.size();) {
        const char* r = kept[i];
        std::size_t end = i + 1;
        if (incoming.kind(r) == '1')
            while (end < kept.size() && incoming.kind(kept[end]) == '2') ++end;
        auto target = byTag.end();
        if (incoming.kind(r) == '1') {
            std::string_view tag = tagOf(Table::text(r, description));
            if (!tag.empty()) target = byTag.find(upper(tag));
        }
        if (target == byTag.end() || target->second == found->second) {
            rest.insert(rest.end(), &kept[i], &kept[i] + (end - i));
        } else {
            std::size_t area = target->second;
            if (added.find(area) == added.end()) targets.push_back(area);
            added[area].push_back(Entry{Table::raw(r, incoming.name), &kept[i], end - i});
            moves.push_back(Move{std::string(Table::text(r, incoming.name)), area});
        }
        i = end;
    }

    // 2. Each target listing written once, sorted, flushed and renamed over the listing.
    std::size_t bytes = 0;
    int flushes = 0;
    Buffers buffers;
    for (std::size_t area : targets) {
        const Area& a = areas[area];
        int bucket = dirs.get(a.bucket);
        Listing listing(Table::read(bucket, a.listing, std::move(buffers.in)));
        if (listing.table.recordLength() != incoming.table.recordLength())
            throw Failure{a.listing + ": record layout differs from the DEFAULT listing's"};
        std::string temporary = a.listing.substr(0, 9) + "NEW";
        bytes += listing.table.writeFlushed(bucket, temporary, sortedWith(listing, added[area]), buffers.out);
        ++flushes;
        if (::renameat(bucket, temporary.c_str(), bucket, a.listing.c_str()) != 0) fail("rename", a.listing);
        buffers.in = listing.table.release();
    }

    // 3. The new names.
    int source = dirs.get(def.directory);
    for (const Move& m : moves)
        if (::linkat(source, m.name.c_str(), dirs.get(areas[m.area].directory), m.name.c_str(), 0) != 0)
            fail("link", def.directory + "/" + m.name);

    // 4. Destinations, then the listings that name the files there.
    auto flush = [&](const std::string& directory) {
        dirs.flush(directory);
        ++flushes;
    };
    for (std::size_t area : targets) flush(areas[area].directory);
    std::vector<std::string> buckets;
    for (std::size_t area : targets)
        if (std::find(buckets.begin(), buckets.end(), areas[area].bucket) == buckets.end())
            buckets.push_back(areas[area].bucket);
    for (const std::string& b : buckets) flush(b);

    // 5. The old names.
    for (const Move& m : moves)
        if (::unlinkat(source, m.name.c_str(), 0) != 0) fail("unlink", def.directory + "/" + m.name);
    flush(def.directory);

    // 6. The DEFAULT listing without the moved entries.
    int bucket = dirs.get(def.bucket);
    std::string temporary = def.listing.substr(0, 9) + "NEW";
    bytes += incoming.table.writeFlushed(bucket, temporary, rest, buffers.out);
    ++flushes;
    if (::renameat(bucket, temporary.c_str(), bucket, def.listing.c_str()) != 0) fail("rename", def.listing);
    flush(def.bucket);

    std::printf("moves %zu listings %zu bytes %zu flushes %d\n", moves.size(), targets.size() + 1, bytes,
                flushes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sortpass_floor SETUPDIR\n");
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const Failure& f) {
        std::fprintf(stderr, "sortpass_floor: %s\n", f.text.c_str());
        return 1;
    }
}
