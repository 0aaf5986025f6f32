/*
 * Works out DOS directory-entry attributes from a host file's name and stat data, and converts
 * moments to and from packed DOS date and time words, both ways in the local time zone. The
 * pattern split is plain text work and asks the file system nothing.
 */
#include "host/paths/dosentry.h"

namespace hostpaths {

bool isReadOnly(const struct stat& info) { return !S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

unsigned dosAttributes(const std::string& name, const struct stat& info) {
    unsigned attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= dosDirectory;
    else if (S_ISREG(info.st_mode))
        attributes |= dosArchive;
    else
        attributes |= dosSystem;
    if (isReadOnly(info)) attributes |= dosReadOnly;
    if (!name.empty() && name[0] == '.') attributes |= dosHidden;
    return attributes;
}

void toDosDateTime(std::time_t moment, unsigned& date, unsigned& time) {
    std::tm local{};
    // tm_year counts from 1900, so 80 is 1980; an earlier year would give a negative number that
    // the date word cannot hold.
    if (localtime_r(&moment, &local) == nullptr || local.tm_year < 80) {
        date = (1 << 5) | 1;  // 1 January 1980, midnight
        time = 0;
        return;
    }
    // 207 is 2107, the last year that seven bits can count from 1980 (127).
    if (local.tm_year > 207) {
        date = (127u << 9) | (12u << 5) | 31u;
        time = (23u << 11) | (59u << 5) | 29u;
        return;
    }
    const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
    date = static_cast<unsigned>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<unsigned>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
}

std::time_t fromDosDateTime(unsigned date, unsigned time) {
    std::tm local{};
    local.tm_year = static_cast<int>(((date >> 9) & 0x7F) + 80);
    // A zero month becomes -1, which mktime normalizes: a date word of 0 comes out as 30 November
    // 1979.
    local.tm_mon = static_cast<int>(((date >> 5) & 0x0F)) - 1;
    local.tm_mday = static_cast<int>(date & 0x1F);
    local.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    local.tm_min = static_cast<int>((time >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((time & 0x1F) * 2);
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void splitPattern(const std::string& spec, std::string& directory, std::string& pattern) {
    const std::string::size_type cut = spec.find_last_of("\\/");
    // The separator stays with the directory, so "\*.ZIP" gives the root "\" and not an empty
    // string.
    if (cut != std::string::npos) {
        directory = spec.substr(0, cut + 1);
        pattern = spec.substr(cut + 1);
    } else if (spec.size() >= 2 && spec[1] == ':') {
        directory = spec.substr(0, 2);
        pattern = spec.substr(2);
    } else {
        directory = ".";
        pattern = spec;
    }
}

}  // namespace hostpaths
