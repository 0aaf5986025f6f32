/*
 * Implements a string class over a std::string of bytes, and a substring class that is a window
 * (owner, begin, len) into such a string rather than a copy. Writing through a window edits its
 * owner, so a window must not outlive the string, and changes to the string by other routes do not
 * adjust it. Comparisons run through compareBytes and pattern searches through findBytes, which
 * share one ASCII case folding. Null text pointers count as empty text, and positions outside the
 * string throw RWBoundsErr by way of outOfBounds.
 */
#include "host/rwkit/cstring.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <utility>

#include "host/rwkit/ascii.h"

namespace {

// ASCII-only case folding: code page 437 letters above 127 stay as they are.

int compareBytes(const char* a, size_t na, const char* b, size_t nb, RWCString::caseCompare cmp) {
    // The common length is compared first and the shorter text sorts first on a tie, so "ab" comes
    // before "abc".
    size_t n = na < nb ? na : nb;
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared unsigned, so those above 127 sort after ASCII. Ignoring case folds to
        // upper case, which affects order as well as equality: 'a' sorts before '_' when folded
        // (65 against 95) but after it when exact (97 against 95).
        unsigned char x = static_cast<unsigned char>(cmp == RWCString::ignoreCase ? upperAscii(a[i]) : a[i]);
        unsigned char y = static_cast<unsigned char>(cmp == RWCString::ignoreCase ? upperAscii(b[i]) : b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (na == nb) return 0;
    return na < nb ? -1 : 1;
}

size_t findBytes(const std::string& hay, const char* pat, size_t patLen, size_t start,
                 RWCString::caseCompare cmp) {
    // Checking start first keeps the subtraction from wrapping below zero. An empty pattern
    // matches at start itself, even when start equals the length.
    if (start > hay.size() || patLen > hay.size() - start) return RW_NPOS;
    for (size_t i = start; i + patLen <= hay.size(); ++i) {
        if (compareBytes(hay.data() + i, patLen, pat, patLen, cmp) == 0) return i;
    }
    return RW_NPOS;
}

// Builds messages such as "RWCString: index 7 out of range for length 3". It never returns, so
// callers may go straight on to the access after their check.
[[noreturn]] void outOfBounds(const char* what, size_t pos, size_t len) {
    throw RWBoundsErr(std::string("RWCString: ") + what + " " + std::to_string(pos) +
                      " out of range for length " + std::to_string(len));
}

inline const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// ---------------------------------------------------------------- RWCSubString

RWCSubString::RWCSubString(RWCString* owner, size_t begin, size_t len)
    : owner(owner), begin(begin), len(len) {}

// The pointer is into the owner's buffer and holds only until the owner changes. No zero byte
// marks the window's end, so it must be used together with the length.
const char* RWCSubString::startData() const {
    return isNull() ? "" : owner->bytes.data() + begin;
}

std::string RWCSubString::str() const {
    return isNull() ? std::string() : owner->bytes.substr(begin, len);
}

// The window follows the new text: with owner "abcdef", begin 1 and len 3, putting in "XY" gives
// "aXYef" and len 2. Other windows on the same owner keep their old begin and len. Assigning to a
// null window does nothing.
RWCSubString& RWCSubString::replaceWith(const std::string& copy) {
    if (!isNull()) {
        owner->bytes.replace(begin, len, copy);
        len = copy.size();
    }
    return *this;
}

// Each text is copied first: it may be the very string whose window is replaced.
RWCSubString& RWCSubString::operator=(const char* text) { return replaceWith(std::string(orEmpty(text))); }
RWCSubString& RWCSubString::operator=(const RWCString& text) { return replaceWith(std::string(text.bytes)); }
RWCSubString& RWCSubString::operator=(const RWCSubString& text) { return replaceWith(text.str()); }

// The limit is the window's length, not the owner's, so bytes past the window cannot be reached
// even where the owner has them.
char& RWCSubString::operator[](size_t i) {
    if (isNull() || i >= len) outOfBounds("substring index", i, len);
    return owner->bytes[begin + i];
}
char RWCSubString::operator[](size_t i) const {
    if (isNull() || i >= len) outOfBounds("substring index", i, len);
    return owner->bytes[begin + i];
}
char& RWCSubString::operator()(size_t i) { return (*this)[i]; }
char RWCSubString::operator()(size_t i) const { return (*this)[i]; }

void RWCSubString::toUpper() {
    if (isNull()) return;
    for (size_t i = 0; i < len; ++i) {
        char& c = owner->bytes[begin + i];
        c = upperAscii(c);
    }
}
void RWCSubString::toLower() {
    if (isNull()) return;
    for (size_t i = 0; i < len; ++i) {
        char& c = owner->bytes[begin + i];
        c = lowerAscii(c);
    }
}

// ---------------------------------------------------------------- RWCString

RWCString::RWCString() = default;
RWCString::RWCString(const char* text) : bytes(orEmpty(text)) {}
// A null text gives an empty string whatever n says. Otherwise exactly n bytes are taken, zero
// bytes included.
RWCString::RWCString(const char* text, size_t n) : bytes(text ? std::string(text, n) : std::string()) {}
RWCString::RWCString(char c, size_t count) : bytes(count, c) {}
RWCString::RWCString(const RWCSubString& sub) : bytes(sub.str()) {}
RWCString::RWCString(const std::string& text) : bytes(text) {}
RWCString::RWCString(std::string&& text) : bytes(std::move(text)) {}

RWCString& RWCString::operator=(const char* text) {
    bytes = orEmpty(text);
    return *this;
}
RWCString& RWCString::operator=(const RWCSubString& sub) {
    bytes = sub.str();  // copy first: sub may look into this very string
    return *this;
}
RWCString& RWCString::operator=(char c) {
    bytes.assign(1, c);
    return *this;
}

char& RWCString::operator[](size_t i) {
    // An index equal to the length is refused too, although std::string itself would give its
    // terminating zero there.
    if (i >= bytes.size()) outOfBounds("index", i, bytes.size());
    return bytes[i];
}
char RWCString::operator[](size_t i) const {
    if (i >= bytes.size()) outOfBounds("index", i, bytes.size());
    return bytes[i];
}
char& RWCString::operator()(size_t i) { return (*this)[i]; }
char RWCString::operator()(size_t i) const { return (*this)[i]; }

RWCSubString RWCString::operator()(size_t start, size_t len) {
    // Written as a subtraction because start + len could wrap around for huge values. For length
    // 5, start 3 with len 2 passes and len 3 throws; start 5 with len 0 is a valid empty window.
    if (start > bytes.size() || len > bytes.size() - start) outOfBounds("substring", start, bytes.size());
    return RWCSubString(this, start, len);
}
const RWCSubString RWCString::operator()(size_t start, size_t len) const {
    // The cast lets the const form share the checks above. The window comes back const, so
    // assignment through it does not compile.
    return const_cast<RWCString&>(*this)(start, len);
}

RWCSubString RWCString::subString(const char* pattern, size_t start, caseCompare cmp) {
    size_t n = std::strlen(orEmpty(pattern));
    size_t at = index(pattern, start, cmp);
    // A miss gives a window at RW_NPOS with length 0 instead of throwing, so a caller can test the
    // result or use it as empty text.
    return at == RW_NPOS ? RWCSubString(this, RW_NPOS, 0) : RWCSubString(this, at, n);
}
const RWCSubString RWCString::subString(const char* pattern, size_t start, caseCompare cmp) const {
    return const_cast<RWCString&>(*this).subString(pattern, start, cmp);
}

RWCString& RWCString::append(const char* text) {
    bytes.append(orEmpty(text));
    return *this;
}
RWCString& RWCString::append(const char* text, size_t n) {
    // A null text adds nothing, whatever n is; passing n on with an empty literal would read past
    // its end.
    if (text) bytes.append(text, n);
    return *this;
}
RWCString& RWCString::append(const RWCString& text) {
    bytes.append(text.bytes);
    return *this;
}
RWCString& RWCString::append(const RWCString& text, size_t n) {
    // n is an upper limit here: a value beyond the length of text appends the whole of it.
    bytes.append(text.bytes, 0, n);
    return *this;
}
RWCString& RWCString::append(char c, size_t count) {
    // std::string takes the count first and the character second, the reverse of this signature;
    // swapped arguments would still compile through integer conversion.
    bytes.append(count, c);
    return *this;
}
RWCString& RWCString::prepend(const char* text) {
    bytes.insert(0, orEmpty(text));
    return *this;
}
RWCString& RWCString::prepend(const char* text, size_t n) {
    if (text) bytes.insert(0, text, n);
    return *this;
}
RWCString& RWCString::prepend(const RWCString& text) {
    bytes.insert(0, text.bytes);
    return *this;
}
RWCString& RWCString::prepend(char c, size_t count) {
    bytes.insert(0, count, c);
    return *this;
}

int RWCString::compareTo(const char* text, caseCompare cmp) const {
    const char* t = orEmpty(text);
    // The length of text ends at its first zero byte while this string counts all its bytes, so a
    // string of 'a', 'b', zero, 'c' compares greater than "ab".
    return compareBytes(bytes.data(), bytes.size(), t, std::strlen(t), cmp);
}
int RWCString::compareTo(const RWCString& text, caseCompare cmp) const {
    return compareBytes(bytes.data(), bytes.size(), text.bytes.data(), text.bytes.size(), cmp);
}

size_t RWCString::index(const char* pattern, size_t start, caseCompare cmp) const {
    const char* p = orEmpty(pattern);
    return findBytes(bytes, p, std::strlen(p), start, cmp);
}
size_t RWCString::index(const RWCString& pattern, size_t start, caseCompare cmp) const {
    return findBytes(bytes, pattern.bytes.data(), pattern.bytes.size(), start, cmp);
}
size_t RWCString::index(const char* pattern, size_t patternLength, size_t start, caseCompare cmp) const {
    if (!pattern) patternLength = 0;
    return findBytes(bytes, orEmpty(pattern), patternLength, start, cmp);
}
bool RWCString::contains(const char* pattern, caseCompare cmp) const {
    return index(pattern, 0, cmp) != RW_NPOS;
}
bool RWCString::contains(const RWCString& pattern, caseCompare cmp) const {
    return index(pattern, 0, cmp) != RW_NPOS;
}
size_t RWCString::first(char c) const {
    size_t at = bytes.find(c);
    // Translates the library's not-found value into this class's own, so that callers test for one
    // constant.
    return at == std::string::npos ? RW_NPOS : at;
}
size_t RWCString::last(char c) const {
    size_t at = bytes.rfind(c);
    return at == std::string::npos ? RW_NPOS : at;
}

// Returns a window, not a trimmed copy, so assigning to the result changes this string. Stripping
// blanks at both ends of "  ab " moves begin to 2 and end from 5 to 4, which leaves a window of
// length 2.
RWCSubString RWCString::strip(stripType where, char c) {
    size_t begin = 0;
    size_t end = bytes.size();
    // The strip type is tested as bits, so one value can ask for both ends. When every byte equals
    // c, the begin < end tests stop the loops at an empty window.
    if (where & leading)
        while (begin < end && bytes[begin] == c) ++begin;
    if (where & trailing)
        while (end > begin && bytes[end - 1] == c) --end;
    return RWCSubString(this, begin, end - begin);
}
const RWCSubString RWCString::strip(stripType where, char c) const {
    return const_cast<RWCString&>(*this).strip(where, c);
}

void RWCString::toUpper() {
    for (char& c : bytes) c = upperAscii(c);
}
void RWCString::toLower() {
    for (char& c : bytes) c = lowerAscii(c);
}

// Cuts off everything from pos on; pos equal to the length is allowed and removes nothing.
RWCString& RWCString::remove(size_t pos) {
    if (pos > bytes.size()) outOfBounds("remove position", pos, bytes.size());
    bytes.erase(pos);
    return *this;
}
RWCString& RWCString::remove(size_t pos, size_t n) {
    // A count that runs past the end throws, where std::string::erase alone would quietly shorten
    // it.
    if (pos > bytes.size() || n > bytes.size() - pos) outOfBounds("remove range", pos, bytes.size());
    bytes.erase(pos, n);
    return *this;
}
RWCString& RWCString::insert(size_t pos, const char* text) {
    if (pos > bytes.size()) outOfBounds("insert position", pos, bytes.size());
    bytes.insert(pos, orEmpty(text));
    return *this;
}
RWCString& RWCString::insert(size_t pos, const RWCString& text) {
    if (pos > bytes.size()) outOfBounds("insert position", pos, bytes.size());
    bytes.insert(pos, text.bytes);
    return *this;
}
RWCString& RWCString::replace(size_t pos, size_t n, const char* text) {
    if (pos > bytes.size() || n > bytes.size() - pos) outOfBounds("replace range", pos, bytes.size());
    // The temporary copy keeps the source intact when text points into this same string.
    bytes.replace(pos, n, std::string(orEmpty(text)));
    return *this;
}
RWCString& RWCString::replace(size_t pos, size_t n, const RWCString& text) {
    if (pos > bytes.size() || n > bytes.size() - pos) outOfBounds("replace range", pos, bytes.size());
    bytes.replace(pos, n, std::string(text.bytes));
    return *this;
}
// Growing pads with blanks, not the zero bytes std::string would use by default; shrinking cuts
// the end off.
void RWCString::resize(size_t n) { bytes.resize(n, ' '); }

std::istream& RWCString::readLine(std::istream& in, bool skipWhite) {
    // Skips line ends as well as blanks, so empty lines before the text are passed over and
    // leading blanks of the line are lost.
    if (skipWhite) in >> std::ws;
    // getline leaves its target untouched when the stream has already ended or failed; clearing
    // first keeps the previous line from looking like a new one.
    bytes.clear();
    std::getline(in, bytes);
    return in;
}

RWCString toUpper(const RWCString& text) {
    RWCString copy(text);
    copy.toUpper();
    return copy;
}
RWCString toLower(const RWCString& text) {
    RWCString copy(text);
    copy.toLower();
    return copy;
}

// The sums take their room once, for both parts.
namespace {
// Lengths are passed in, so zero bytes inside either part survive, and the finished buffer is
// moved into the result instead of copied.
RWCString joined(const char* a, size_t aLength, const char* b, size_t bLength) {
    std::string bytes;
    bytes.reserve(aLength + bLength);
    bytes.append(a, aLength);
    bytes.append(b, bLength);
    return RWCString(std::move(bytes));
}
}  // namespace

RWCString operator+(const RWCString& a, const RWCString& b) { return joined(a.data(), a.length(), b.data(), b.length()); }
RWCString operator+(const RWCString& a, const char* b) {
    const char* text = orEmpty(b);
    return joined(a.data(), a.length(), text, std::strlen(text));
}
RWCString operator+(const char* a, const RWCString& b) {
    const char* text = orEmpty(a);
    return joined(text, std::strlen(text), b.data(), b.length());
}
RWCString operator+(const RWCString& a, char b) { return RWCString(a).append(b); }
// The explicit count selects the constructor that repeats a character.
RWCString operator+(char a, const RWCString& b) { return RWCString(a, 1).append(b); }

bool operator==(const RWCString& a, const RWCString& b) { return a.compareTo(b) == 0; }
bool operator==(const RWCString& a, const char* b) { return a.compareTo(b) == 0; }
bool operator==(const char* a, const RWCString& b) { return b.compareTo(a) == 0; }
bool operator!=(const RWCString& a, const RWCString& b) { return a.compareTo(b) != 0; }
bool operator!=(const RWCString& a, const char* b) { return a.compareTo(b) != 0; }
bool operator!=(const char* a, const RWCString& b) { return b.compareTo(a) != 0; }
bool operator<(const RWCString& a, const RWCString& b) { return a.compareTo(b) < 0; }
bool operator<(const RWCString& a, const char* b) { return a.compareTo(b) < 0; }
// With the C string on the left, the comparison runs from the right operand and the sign test is
// mirrored: a < b holds when b compares greater than a. The other mixed forms below do the same.
bool operator<(const char* a, const RWCString& b) { return b.compareTo(a) > 0; }
bool operator>(const RWCString& a, const RWCString& b) { return a.compareTo(b) > 0; }
bool operator>(const RWCString& a, const char* b) { return a.compareTo(b) > 0; }
bool operator>(const char* a, const RWCString& b) { return b.compareTo(a) < 0; }
bool operator<=(const RWCString& a, const RWCString& b) { return a.compareTo(b) <= 0; }
bool operator<=(const RWCString& a, const char* b) { return a.compareTo(b) <= 0; }
bool operator<=(const char* a, const RWCString& b) { return b.compareTo(a) >= 0; }
bool operator>=(const RWCString& a, const RWCString& b) { return a.compareTo(b) >= 0; }
bool operator>=(const RWCString& a, const char* b) { return a.compareTo(b) >= 0; }
bool operator>=(const char* a, const RWCString& b) { return b.compareTo(a) <= 0; }

namespace {
// Compares in place, without building a string from the window. Case counts here.
bool sameBytes(const RWCSubString& a, const char* b, size_t nb) {
    return compareBytes(a.startData(), a.length(), b, nb, RWCString::exact) == 0;
}
}  // namespace

bool operator==(const RWCSubString& a, const char* b) {
    const char* t = orEmpty(b);
    return sameBytes(a, t, std::strlen(t));
}
// Swapping the operands leads to the overload above; equality is symmetric, so no sign needs
// turning as in the ordering operators.
bool operator==(const char* a, const RWCSubString& b) { return b == a; }
bool operator==(const RWCSubString& a, const RWCString& b) { return sameBytes(a, b.data(), b.length()); }
bool operator==(const RWCString& a, const RWCSubString& b) { return b == a; }
bool operator==(const RWCSubString& a, const RWCSubString& b) { return sameBytes(a, b.startData(), b.length()); }
bool operator!=(const RWCSubString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const RWCSubString& b) { return !(b == a); }
bool operator!=(const RWCSubString& a, const RWCString& b) { return !(a == b); }
bool operator!=(const RWCString& a, const RWCSubString& b) { return !(b == a); }
bool operator!=(const RWCSubString& a, const RWCSubString& b) { return !(a == b); }

// write sends exactly length bytes, including zero bytes, and ignores field width and fill.
std::ostream& operator<<(std::ostream& out, const RWCString& text) {
    return out.write(text.data(), static_cast<std::streamsize>(text.length()));
}
std::ostream& operator<<(std::ostream& out, const RWCSubString& text) {
    return out.write(text.startData(), static_cast<std::streamsize>(text.length()));
}
std::istream& operator>>(std::istream& in, RWCString& text) {
    // Reading into a separate word leaves text as it was when nothing can be extracted.
    std::string word;
    if (in >> word) text = RWCString(word);
    return in;
}
