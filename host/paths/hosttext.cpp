// Host path text: splitting, joining, "." and ".." removed, symbolic links followed.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/paths/internal/dospath.h"

namespace hostpaths {
namespace detail {

std::string processDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
    return buffer;
}

// Splits on '/' and drops empty components.
Components splitHost(const std::string& path) {
    Components parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Absolute host path with "." and ".." removed by their text.
std::string lexicalAbsolute(const std::string& path) {
    std::string full = (!path.empty() && path[0] == '/') ? path : processDirectory() + "/" + path;
    Components kept;
    for (const std::string& part : splitHost(full)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string result;
    for (const std::string& part : kept) result += "/" + part;
    return result.empty() ? "/" : result;
}

// The same path with symbolic links followed where it exists, so that two spellings of one
// directory compare equal.
std::string canonical(const std::string& path) {
    std::string lexical = lexicalAbsolute(path);
    char buffer[PATH_MAX];
    if (::realpath(lexical.c_str(), buffer) != nullptr) return buffer;
    std::string::size_type slash = lexical.rfind('/');
    std::string parent = slash == 0 ? "/" : lexical.substr(0, slash);
    if (::realpath(parent.c_str(), buffer) != nullptr) {
        std::string base = buffer;
        return (base == "/" ? "" : base) + lexical.substr(slash);
    }
    return lexical;
}

std::string join(const std::string& root, const Components& parts) {
    const bool atRoot = root == "/";
    std::size_t size = atRoot ? 0 : root.size();
    for (const std::string& part : parts) size += 1 + part.size();
    std::string result;
    result.reserve(size == 0 ? 1 : size);
    if (!atRoot) result += root;
    for (const std::string& part : parts) {
        result += '/';
        result += part;
    }
    if (result.empty()) result = "/";
    return result;
}

bool isDirectory(const std::string& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) == 0;
}

// A name whose only dot is its last character names the file without an extension, as on
// DOS: "NOTES." is the file NOTES. Other names ("A.B.", ".", "..") stay as they are.
void dropFinalDot(std::string& name) {
    if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) name.pop_back();
}

std::string withoutFinalDot(const std::string& name) {
    std::string result = name;
    dropFinalDot(result);
    return result;
}

}  // namespace detail
}  // namespace hostpaths
