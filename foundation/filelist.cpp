#include "foundation/filelist.h"


#include "host/rwkit/ascii.h"

namespace {

std::string upperKey(const char* text) {
    std::string key = text;
    for (char& c : key) c = upperAscii(c);
    return key;
}

}  // namespace

// ---- FileInfo --------------------------------------------------------------------------

FileInfo::FileInfo(const char* path, const char* name, std::int64_t size, const char* timeText,
                   const char* dateText)
    : path(path), name(name), size(size), timeText(timeText), dateText(dateText) {}

FileInfo::FileInfo(const char* path, const char* name, std::int64_t size, const RWTime& time, const RWDate& date)
    : path(path), name(name), size(size) {
    setTimeDate(time, date);
}

void FileInfo::setTimeDate(const RWTime& time, const RWDate& date) {
    RWCString clock = time.asString('X');
    timeText = RWCString(clock.data(), clock.length() < 5 ? clock.length() : 5);
    dateText = date.asString('m');
    dateText += "/";
    dateText += date.asString('d');
    dateText += "/";
    dateText += date.asString('y');
}

// ---- FileList --------------------------------------------------------------------------

FileList::FileList(const RWCString& directory, FileMask attributeMask) {
    RWCString pattern = directory;
    pattern += "*.*";
    FileBuffer buffer;
    buffer.setAttributeMask(attributeMask.bits);
    for (bool done = buffer.findFirst(pattern); !done; done = buffer.findNext()) {
        add(new FileInfo("", buffer.name(), buffer.size(), buffer.time(), buffer.date()));
    }
}

FileList::~FileList() { list.clearAndDestroy(); }

void FileList::add(FileInfo* info) {
    list.append(info);
    index[upperKey(info->name)].emplace_back(++added, info);
}

void FileList::forget(FileInfo* info) {
    // Drops the entry from one bucket; false when the bucket does not hold it.
    auto dropFrom = [this, info](decltype(index)::iterator bucket) {
        auto& holders = bucket->second;
        for (auto it = holders.begin(); it != holders.end(); ++it) {
            if (it->second == info) {
                holders.erase(it);
                if (holders.empty()) index.erase(bucket);
                return true;
            }
        }
        return false;
    };
    auto bucket = index.find(upperKey(info->name));
    if (bucket != index.end() && dropFrom(bucket)) return;
    // The entry's fields are open to its users: one whose name was changed after it was
    // listed is looked for in every bucket, so that no destroyed entry stays findable.
    for (auto it = index.begin(); it != index.end(); ++it)
        if (dropFrom(it)) return;
}

bool FileList::find(const char* name) {
    current = nullptr;
    std::string key = upperKey(name);
    const std::pair<std::uint64_t, FileInfo*>* best = nullptr;
    auto exact = index.find(key);
    if (exact != index.end()) best = &exact->second.front();
    // "README." also names a file README that has no dot at all.
    if (!key.empty() && key.back() == '.') {
        std::string bare = key.substr(0, key.size() - 1);
        if (bare.find('.') == std::string::npos) {
            auto dotless = index.find(bare);
            if (dotless != index.end() && (best == nullptr || dotless->second.front().first < best->first))
                best = &dotless->second.front();
        }
    }
    if (best == nullptr) return true;
    current = best->second;
    return false;
}

void FileList::removeCurrent() {
    if (current == nullptr) return;
    forget(current);
    list.removeReference(current);
    delete current;
    current = nullptr;
}

bool FileList::first() {
    current = list.first();
    return current == nullptr;
}

bool FileList::next() {
    if (current == nullptr) return first();
    current = static_cast<FileInfo*>(current->next());
    return current == nullptr;
}
