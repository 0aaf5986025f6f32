#include "sorter/journal.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>

#include "foundation/baseerror.h"
#include "sorter/journalseal.h"

namespace {

const char firstLine[] = "VARREL-JOURNAL 2";
const char earlierFirstLine[] = "VARREL-JOURNAL 1";  // the same records, without checksums
const char lastLine[] = "END";

// Values are written between "|" separators; a "|", a "%", control characters and bytes
// from 0x7F on are written as "%" and two hexadecimal digits, so that every record is one
// line of plain text whatever the description holds.
void appendEscaped(std::string& out, const RWCString& text) {
    static const char digits[] = "0123456789ABCDEF";
    const char* from = text.data();
    const size_t length = text.length();
    // Runs of bytes written as they are go in one append each.
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(from[i]);
        if (c < 0x20 || c >= 0x7F || c == '|' || c == '%') {
            out.append(from + run, i - run);
            const char hex[3] = {'%', digits[c >> 4], digits[c & 0x0F]};
            out.append(hex, 3);
            run = i + 1;
        }
    }
    out.append(from + run, length - run);
}

std::string escaped(const RWCString& text) {
    std::string out;
    out.reserve(text.length());
    appendEscaped(out, text);
    return out;
}

// A number in decimal, as std::to_string writes it.
template <typename Number>
void appendNumber(std::string& out, Number value) {
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    out.append(text, end.ptr);
}

bool unescaped(const std::string& text, RWCString& value) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: in "a%7" the sign is at 1, and 1 + 2 reaches the size 3, so
        // the text is refused.
        if (i + 2 >= text.size()) return false;
        char hex[3] = {text[i + 1], text[i + 2], 0};
        char* end = nullptr;
        long c = std::strtol(hex, &end, 16);
        // strtol stops at the first character that is no hexadecimal digit; "%7G" ends after one
        // and is refused.
        if (end != hex + 2) return false;
        out += static_cast<char>(c);
        i += 2;
    }
    value = RWCString(out.data(), out.size());
    return true;
}

// Empty parts are kept: "a||b" gives three parts and an empty text gives one empty part, so the
// field counts that parse() checks hold for empty values too.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

// Accepts only a text that is a decimal number to its end. errno is cleared first because strtoll
// sets it on overflow but never resets it.
bool number(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

// Device and inode numbers are written unsigned and read back the same way, over their
// whole range (network and overlay file systems hand out inodes of 2^63 and more).
bool unsignedNumber(const std::string& text, unsigned long long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

}  // namespace

Journal::Journal(const RWCString& setupPath)
    : file(setupPath + "CTL\\VARREL.JNL"), temporary(setupPath + "CTL\\VARREL.JN$") {}

void Journal::load() {
    commits.clear();
    areas.clear();
    sorts.clear();
    std::string text;
    if (runtime::readFile(file, text) != 0) {
        if (runtime::lastError() == ENOENT) return;
        throw BaseError(RWCString("Cannot read the journal ") + file + ": " + runtime::lastErrorText());
    }
    // A journal of the format before the checksums, left by a pass of an earlier version of
    // the program that was stopped, is read as it stands: it holds the same records, and its
    // paths are checked like those of any journal before anything is repaired.
    const std::string unsealedStart = std::string(earlierFirstLine) + "\n";
    if (text.compare(0, unsealedStart.size(), unsealedStart) == 0) {
        for (unsigned char c : text)
            if ((c < 0x20 && c != '\n') || c >= 0x7F)
                throw BaseError(RWCString("The journal ") + file + " is damaged; it is left as it is.");
        parse(firstLine + text.substr(std::string(earlierFirstLine).size()));
        return;
    }
    parse(unsealedJournal(text, file));
}

void Journal::parse(const std::string& text) {
    auto damaged = [&] { return BaseError(RWCString("The journal ") + file + " is damaged; it is left as it is."); };
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != firstLine) throw damaged();
    bool ended = false;
    while (std::getline(in, line)) {
        if (ended) throw damaged();
        if (line == lastLine) {
            ended = true;
            continue;
        }
        size_t blank = line.find(' ');
        std::string kind = line.substr(0, blank);
        std::vector<std::string> raw = split(blank == std::string::npos ? std::string() : line.substr(blank + 1));
        std::vector<RWCString> v(raw.size());
        for (size_t i = 0; i < raw.size(); ++i)
            if (!unescaped(raw[i], v[i])) throw damaged();
        if (kind == "COMMIT" && v.size() == 1) {
            commits.push_back(JournalCommit{v[0], {}});
        } else if (kind == "MOVE" && v.size() == 7 && !commits.empty()) {
            JournalMove move;
            move.name = v[0];
            move.source = v[1];
            move.destination = v[2];
            if (!unsignedNumber(raw[3], move.file.identity.device) ||
                !unsignedNumber(raw[4], move.file.identity.inode) || !number(raw[5], move.file.size) ||
                !number(raw[6], move.file.modified))
                throw damaged();
            commits.back().moves.push_back(move);
        } else if (kind == "LINE" && v.size() == 1 && !commits.empty() && !commits.back().moves.empty()) {
            commits.back().moves.back().lines.push_back(v[0]);
        } else if (kind == "AREA" && v.size() == 7) {
            JournalArea area;
            long long n;
            if (!number(raw[2], n)) throw damaged();
            area.tag = v[0];
            area.description = v[1];
            area.number = static_cast<long>(n);
            area.table = v[3];
            area.directory = v[4];
            area.diskName = v[5];
            area.defaultListing = v[6];
            areas.push_back(area);
        } else if (kind == "SORT" && v.size() == 1) {
            sorts.push_back(v[0]);
        } else {
            throw damaged();
        }
    }
    // A journal is only ever put in place whole: one without its last line is not ours.
    if (!ended) throw damaged();
}

template <typename Emit>
void Journal::eachLine(const MoreCommits& more, Emit emit) const {
    emit(firstLine);
    for (const JournalArea& a : areas)
        emit("AREA " + escaped(a.tag) + "|" + escaped(a.description) + "|" + std::to_string(a.number) + "|" +
             escaped(a.table) + "|" + escaped(a.directory) + "|" + escaped(a.diskName) + "|" +
             escaped(a.defaultListing));
    // The lines of the moves, many per area, are put together in one string used again.
    std::string line;
    auto commit = [&](const JournalCommit& c) {
        emit("COMMIT " + escaped(c.area));
        for (const JournalMove& m : c.moves) {
            line.assign("MOVE ");
            appendEscaped(line, m.name);
            line += '|';
            appendEscaped(line, m.source);
            line += '|';
            appendEscaped(line, m.destination);
            line += '|';
            appendNumber(line, m.file.identity.device);
            line += '|';
            appendNumber(line, m.file.identity.inode);
            line += '|';
            appendNumber(line, m.file.size);
            line += '|';
            appendNumber(line, m.file.modified);
            emit(line);
            for (const RWCString& l : m.lines) {
                line.assign("LINE ");
                appendEscaped(line, l);
                emit(line);
            }
        }
    };
    for (const JournalCommit& c : commits) commit(c);
    if (more) more(commit);
    for (const RWCString& s : sorts) emit("SORT " + escaped(s));
    emit(lastLine);
}

void Journal::save(const MoreCommits& more) {
    auto failed = [&] { return BaseError(RWCString("Cannot write the journal ") + file + ": " + runtime::lastErrorText()); };
    if (empty() && !more) {
        if (runtime::removeDurably(file) != 0) throw failed();
        return;
    }
    // Written in pieces of about a megabyte: a journal of many moves is never held whole.
    const size_t piece = 1 << 20;
    runtime::FileReplacement out;
    if (out.begin(file, temporary) != 0) throw failed();
    std::string text;
    text.reserve(piece + 4096);
    bool ok = true;
    eachLine(more, [&](const std::string& line) {
        appendSealedLine(text, line);
        if (ok && text.size() >= piece) {
            ok = out.write(text.data(), text.size()) == 0;
            text.clear();
        }
    });
    if (!ok || out.write(text.data(), text.size()) != 0 || out.commit() != 0) throw failed();
}

// The record has to be in the vector before save(), which writes the vectors as they stand; on
// failure the last element is therefore the one to take back.
void Journal::record(const JournalCommit& commit) {
    commits.push_back(commit);
    try {
        save();
    } catch (...) {
        commits.pop_back();
        throw;
    }
}

void Journal::record(const JournalArea& area) {
    areas.push_back(area);
    try {
        save();
    } catch (...) {
        areas.pop_back();
        throw;
    }
}

// Names that differ only in case count as one area, and the spelling added first stays.
void Journal::addSort(const RWCString& area) {
    for (const RWCString& s : sorts)
        if (s.compareTo(area, RWCString::ignoreCase) == 0) return;
    sorts.push_back(area);
}

// Stops at the first match, since addSort() adds no second one; an area that is not listed changes
// nothing.
void Journal::removeSort(const RWCString& area) {
    for (size_t i = 0; i < sorts.size(); ++i) {
        if (sorts[i].compareTo(area, RWCString::ignoreCase) == 0) {
            sorts.erase(sorts.begin() + static_cast<long>(i));
            return;
        }
    }
}
