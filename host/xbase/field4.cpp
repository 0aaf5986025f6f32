// Fields of open tables, memo texts, the field accessor classes and definition lists.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/xbase/internal/engine.h"

// ---------------------------------------------------------------------------------------
// Fields.

const char* f4name(FIELD4* f) { return f ? f->layout.name.c_str() : nullptr; }
int f4type(FIELD4* f) { return f ? f->reportedType : 0; }
unsigned f4len(FIELD4* f) { return f ? f->layout.length : 0; }
int f4decimals(FIELD4* f) { return f ? f->layout.decimals : 0; }
unsigned f4offset(FIELD4* f) { return f ? f->layout.offset : 0; }
// Points into the table's one record buffer, so the bytes are those of whatever record is loaded
// there. No NUL follows the field; the next field's bytes do, so callers must pair this with
// f4len.
char* f4ptr(FIELD4* f) { return f ? f->data->record.data() + f->layout.offset : nullptr; }
DATA4* f4data(FIELD4* f) { return f ? f->data : nullptr; }
int f4memoIsMemo(FIELD4* f) { return f && f->memo ? 1 : 0; }

// Needs a non-null field. The block number is stored either as four little-endian bytes or as
// decimal digits in text.
uint32_t xbase::memoBlock(FIELD4* f) {
    const char* p = f4ptr(f);
    if (f->layout.length == 4 && f->data->layout.visualFoxPro())
        return le32(reinterpret_cast<const unsigned char*>(p));
    uint32_t block = 0;
    // Anything but a digit is skipped, so "      12" gives 12 and an all-blank pointer gives 0,
    // which means no memo.
    for (unsigned i = 0; i < f->layout.length; ++i)
        if (p[i] >= '0' && p[i] <= '9') block = block * 10 + static_cast<uint32_t>(p[i] - '0');
    return block;
}

namespace {

// Reads the current record's memo the first time it is asked for.
void loadMemo(FIELD4* f) {
    if (f->memoLoaded) return;
    // Set before the read, so a read that fails is reported once and not repeated on each access;
    // the text then stays empty while the flag is set.
    f->memoLoaded = true;
    f->memoText.clear();
    DATA4* d = f->data;
    // With no memo file, or at end of file where there is no current record, the memo is simply
    // empty and no error is raised.
    if (!d->memo || d->atEof) return;
    int rc = d->memo->read(xbase::memoBlock(f), f->memoText);
    if (rc) {
        f->memoText.clear();
        error4describe(d->code, rc, 0, "File Name:", d->memo->path().c_str(), nullptr);
    }
}

}  // namespace

unsigned f4memoLen(FIELD4* f) {
    if (!f) return 0;
    if (!f->memo) return f4len(f);
    loadMemo(f);
    return static_cast<unsigned>(f->memoText.size());
}

// For a memo the pointer leads into memoText, so a later f4memoSetLen or f4memoAssign may move the
// text and leave it dangling; fetch it again after either. An empty memo yields a pointer to the
// string's terminating NUL, not null.
char* f4memoPtr(FIELD4* f) {
    if (!f) return nullptr;
    if (!f->memo) return f4ptr(f);
    loadMemo(f);
    return &f->memoText[0];
}

void f4memoChanged(FIELD4* f) {
    if (!f) return;
    if (f->memo) {
        // Loads first so that the text flagged as changed is the record's real memo and not an
        // empty string that was never read.
        loadMemo(f);
        f->memoChanged = true;
    }
    f->data->changed = true;
}

int f4memoSetLen(FIELD4* f, unsigned length) {
    if (!f || !f->memo) return -1;
    loadMemo(f);
    // Growing pads with blanks and shrinking cuts the end. The part kept is the stored text, which
    // is why the memo is loaded beforehand.
    f->memoText.resize(length, ' ');
    f4memoChanged(f);
    return 0;
}

int f4memoAssign(FIELD4* f, const char* text, unsigned length) {
    if (!f || !f->memo) return -1;
    // The old text is not needed, so it is marked as loaded without a read. Without this, the
    // loadMemo call inside f4memoChanged would replace the new text with the one in the file.
    f->memoLoaded = true;
    f->memoText.assign(text ? text : "", text ? length : 0);
    f4memoChanged(f);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Str4: conversions on whatever bytes the accessor views.

namespace {
// Shared by every Str4::rawText call, so each result lasts only until the next call. It holds 256
// bytes and a NUL.
char sharedText[257];
}

// Skips leading blanks, takes one optional sign and stops at the first byte that is not a digit: "
// -12.7" gives -12, and a blank field gives 0.
long Str4::toLong() {
    const char* p = data();
    unsigned n = length();
    if (!p) return 0;
    if (n > 127) n = 127;
    unsigned i = 0;
    while (i < n && p[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    uint32_t value = 0;   // 32-bit arithmetic, as the stored numbers are
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(p[i] - '0');
    // Negating in unsigned arithmetic wraps without undefined behaviour. Values beyond 32 bits
    // wrap as well, so "4294967295" comes back as -1.
    if (negative) value = 0u - value;
    return static_cast<long>(static_cast<int32_t>(value));
}

void Str4::markChanged() {}
int Str4::decimals() { return 0; }
unsigned Str4::capacity() { return length(); }

const char* Str4::rawText() {
    const char* p = data();
    unsigned n = length();
    if (n > 256) n = 256;
    if (p && n) std::memcpy(sharedText, p, n);
    sharedText[p ? n : 0] = '\0';
    return sharedText;
}

// The plain accessor views bytes of fixed size and refuses to resize; Field4memo has its own
// version that does it.
int Str4::setLength(unsigned) { return -1; }
int Str4::setCapacity(unsigned) { return -1; }

char Str4::toChar() {
    if (length() == 0) return 0;
    return data()[0];
}

int Str4::toInt() { return static_cast<int>(toLong()); }

double Str4::toDouble() {
    const char* p = data();
    unsigned n = length();
    if (!p || n == 0) return 0.0;
    // The copy supplies the NUL that strtod needs; read in place, the number could run on into the
    // digits of the next field.
    std::string text(p, n > 127 ? 127 : n);
    return std::strtod(text.c_str(), nullptr);
}

// Left-aligns the bytes, pads with blanks and cuts what does not fit: "AB" in five bytes becomes
// "AB   ". The target is blanked before the copy, so the source must not lie inside it.
void Str4::assignBytes(const char* bytes, unsigned count) {
    markChanged();
    char* p = data();
    unsigned n = length();
    if (!p) return;
    if (count > n)
        count = n;
    else
        std::memset(p, ' ', n);
    if (count) std::memcpy(p, bytes, count);
}

// Right-aligns the number. With -42 in five bytes, count is 2 and need is 3, giving "  -42", or
// "-0042" with zeroFill.
void Str4::assignLong(long value, int, bool zeroFill) {
    markChanged();
    char* p = data();
    unsigned n = length();
    if (!p || n == 0) return;
    char digits[32];
    bool negative = value < 0;
    // Negated as unsigned because the most negative long has no positive counterpart.
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // The decimal digits, written from the end (the sort writes one number per entry).
    int count = 0;
    char* end = digits + sizeof digits;
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++count;
    } while (magnitude != 0);
    // A 20-digit number starts at byte 12 of the 32, so source and destination can overlap, which
    // memcpy does not allow.
    std::memmove(digits, end, static_cast<size_t>(count));
    unsigned need = static_cast<unsigned>(count) + (negative ? 1u : 0u);
    // A number that does not fit fills the field with asterisks instead of losing digits: -123
    // needs four bytes, so a three-byte field becomes "***".
    if (need > n) {
        std::memset(p, '*', n);
        return;
    }
    std::memset(p, zeroFill ? '0' : ' ', n);
    std::memcpy(p + n - count, digits, static_cast<size_t>(count));
    if (negative) p[zeroFill ? 0 : n - need] = '-';
}

void Str4::assignDouble(double value, int, int newDecimals) {
    markChanged();
    char* p = data();
    unsigned n = length();
    if (!p || n == 0) return;
    // A negative newDecimals asks for the field's own number of decimals.
    int dec = newDecimals < 0 ? decimals() : newDecimals;
    if (dec > 15) dec = 15;
    if (dec > static_cast<int>(n) - 1) dec = static_cast<int>(n) - 1;
    if (dec < 0) dec = 0;
    char text[512];
    // Infinities and NaN become asterisks. The 1e300 bound also keeps the "%.*f" output, about 300
    // digits plus at most 15 decimals, inside the buffer.
    int count = std::isfinite(value) && std::fabs(value) < 1e300
                    ? std::snprintf(text, sizeof text, "%.*f", dec, value)
                    : -1;
    // Decimals are not dropped to make a value fit: 1234.5 with two decimals is "1234.50", seven
    // characters, so a six-byte field is filled with asterisks.
    if (count < 0 || static_cast<unsigned>(count) > n) {
        std::memset(p, '*', n);
        return;
    }
    std::memset(p, ' ', n);
    std::memcpy(p + n - count, text, static_cast<size_t>(count));
}

void Str4::fill(char c) {
    markChanged();
    char* p = data();
    if (p) std::memset(p, c, length());
}

// ---------------------------------------------------------------------------------------
// Field4 and Field4memo.

Field4::Field4(DATA4* data, const char* name) : field(d4field(data, name)) {}
Field4::Field4(DATA4* data, int j) : field(d4fieldJ(data, j)) {}

int Field4::init(DATA4* data, const char* name) {
    field = d4field(data, name);
    if (field) return r4success;
    // An error already recorded in the environment, a negative errorCode, takes precedence over
    // the plain answer that the name is unknown.
    CODE4* code = d4code(data);
    return code && code->errorCode < 0 ? code->errorCode : e4fieldName;
}

DATA4* Field4::table() const { return f4data(field); }
const char* Field4::name() const { return f4name(field); }
int Field4::type() const { return f4type(field); }

void Field4::markChanged() {
    if (field) d4changed(f4data(field), 1);
}
int Field4::decimals() { return f4decimals(field); }
unsigned Field4::length() { return f4len(field); }
char* Field4::data() { return f4ptr(field); }

void Field4memo::markChanged() { f4memoChanged(field); }
unsigned Field4memo::length() { return f4memoLen(field); }
unsigned Field4memo::capacity() { return f4memoLen(field); }
char* Field4memo::data() { return f4memoPtr(field); }
// Returns the memo text itself, not the shared buffer, so it is not cut at 256 bytes.
const char* Field4memo::rawText() {
    const char* p = f4memoPtr(field);
    return p ? p : "";
}
int Field4memo::setLength(unsigned newLength) { return f4memoSetLen(field, newLength); }

// ---------------------------------------------------------------------------------------
// Definition lists.

struct Field4info::Impl {
    std::vector<std::string> names;
    std::vector<FIELD4INFO> entries;
    std::vector<FIELD4INFO> fields;   // entries + terminator, names pointing into `names`
    // Runs after every change, because growing the names vector can move its strings and leave old
    // pointers dangling. Pointers obtained from fields() therefore last only until the next add or
    // copyFrom.
    void rebuild() {
        fields = entries;
        for (size_t i = 0; i < fields.size(); ++i) fields[i].name = names[i].c_str();
        fields.push_back(FIELD4INFO{nullptr, 0, 0, 0});
    }
};

// Rebuilding at once gives even an empty list its terminator, so fields() can be walked straight
// away.
Field4info::Field4info() : impl(new Impl) { impl->rebuild(); }
Field4info::~Field4info() { delete impl; }

void Field4info::add(const char* name, int type, int len, int dec) {
    impl->names.emplace_back(name ? name : "");
    impl->entries.push_back(FIELD4INFO{nullptr, type, len, dec});
    impl->rebuild();
}

void Field4info::copyFrom(DATA4* data) {
    impl->names.clear();
    impl->entries.clear();
    for (int j = 1; j <= d4numFields(data); ++j) {
        FIELD4* f = d4fieldJ(data, j);
        impl->names.emplace_back(f4name(f));
        // Takes the type as stored in the header, not reportedType, so a stored 'F' stays 'F' in
        // the copied definition.
        impl->entries.push_back(FIELD4INFO{nullptr, f->layout.type, static_cast<int>(f4len(f)), f4decimals(f)});
    }
    impl->rebuild();
}

int Field4info::size() const { return static_cast<int>(impl->entries.size()); }
const FIELD4INFO* Field4info::fields() const { return impl->fields.data(); }

struct Tag4info::Impl {
    // Tag i owns texts 3i, 3i+1 and 3i+2 for name, expression and filter, so the second tag uses 3
    // to 5. Each add must append exactly three, in that order.
    std::vector<std::string> texts;   // three per tag
    std::vector<TAG4INFO> entries;
    std::vector<TAG4INFO> tags;
    void rebuild() {
        tags = entries;
        for (size_t i = 0; i < tags.size(); ++i) {
            tags[i].name = texts[3 * i].c_str();
            tags[i].expression = texts[3 * i + 1].c_str();
            tags[i].filter = texts[3 * i + 2].c_str();
        }
        // The entry with a null name ends the list; size() does not count it.
        tags.push_back(TAG4INFO{nullptr, nullptr, nullptr, 0, 0});
    }
};

Tag4info::Tag4info() : impl(new Impl) { impl->rebuild(); }
Tag4info::~Tag4info() { delete impl; }

void Tag4info::add(const char* name, const char* expression, const char* filter, int unique, int descending) {
    impl->texts.emplace_back(name ? name : "");
    impl->texts.emplace_back(expression ? expression : "");
    // Null arguments are stored as empty strings, which leaves a null name to mark the terminator
    // alone.
    impl->texts.emplace_back(filter ? filter : "");
    impl->entries.push_back(TAG4INFO{nullptr, nullptr, nullptr, unique, descending});
    impl->rebuild();
}

int Tag4info::size() const { return static_cast<int>(impl->entries.size()); }
const TAG4INFO* Tag4info::tags() const { return impl->tags.data(); }
