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
    // "%R" is "%H:%M", the first five characters of "%X"; "%D" is "%m/%d/%y". (An invalid
    // date gives each part empty.)
    timeText = time.asString('R');
    dateText = date.isValid() ? date.asString('D') : RWCString("//");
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
    index.emplace(upperKey(info->name), std::make_pair(++added, info));
}

void FileList::forget(FileInfo* info) {
    auto range = index.equal_range(upperKey(info->name));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.second == info) {
            index.erase(it);
            return;
        }
    }
    // The entry's fields are open to its users: one whose name was changed after it was
    // listed is looked for among all, so that no destroyed entry stays findable.
    for (auto it = index.begin(); it != index.end(); ++it) {
        if (it->second.second == info) {
            index.erase(it);
            return;
        }
    }
}

bool FileList::find(const char* name) {
    current = nullptr;
    std::string key = upperKey(name);
    const std::pair<std::uint64_t, FileInfo*>* best = nullptr;
    // The first listed entry of the key, if it has any.
    auto consider = [&](const std::string& k) {
        auto range = index.equal_range(k);
        for (auto it = range.first; it != range.second; ++it)
            if (best == nullptr || it->second.first < best->first) best = &it->second;
    };
    consider(key);
    // "README." also names a file README that has no dot at all.
    if (!key.empty() && key.back() == '.') {
        std::string bare = key.substr(0, key.size() - 1);
        if (bare.find('.') == std::string::npos) consider(bare);
    }
    if (best == nullptr) return true;
    current = best->second;
    return false;
}

void FileList::removeCurrent() {
    if (current == nullptr) return;
    // forget looks the entry up by its name and the list unlinks it, so both steps come before the
    // delete.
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
    // A step after the end starts over at the first entry, so a loop must stop at the first true.
    if (current == nullptr) return first();
    current = static_cast<FileInfo*>(current->next());
    return current == nullptr;
}
