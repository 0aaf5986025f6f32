/*
 * Copies the current record of one open table onto the current record of another, as one whole
 * image when the layouts match and field by field otherwise. The constructor compares the layouts
 * once and pairs the fields, so both tables must stay open while the copier is used. Field by
 * field, check tests every pair first and copyByName then makes the same choices by type, so a
 * change to one needs the matching change in the other. Both ways read the source's memo texts
 * before they touch the target's record.
 */
#include "database/recordcopy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/numberfield.h"
#include "foundation/baseerror.h"

namespace {

// Offsets count too: a whole image can be copied only when each field starts at the same byte in
// both records.
bool sameField(FIELD4* a, FIELD4* b) {
    return std::strcmp(f4name(a), f4name(b)) == 0 && f4type(a) == f4type(b) && f4len(a) == f4len(b) &&
           f4decimals(a) == f4decimals(b) && f4offset(a) == f4offset(b) && f4memoIsMemo(a) == f4memoIsMemo(b);
}

// The length is passed because no zero byte ends a field inside the record; padding blanks are
// included.
std::string bytesOf(FIELD4* field) { return std::string(f4ptr(field), f4len(field)); }

std::string stripped(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Leading blanks are kept as part of the text: "  AB  " gives "  AB", while stripped gives "AB".
std::string trailingStripped(const std::string& text) {
    size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool isNumberType(int type) { return type == 'N' || type == 'F'; }

// The source's value as the number a numeric or logical target takes.
double numberOf(FIELD4* from) {
    // The letter is judged here because strtod would read 'Y' as 0.
    if (f4type(from) == 'L') return isTrueFlag(f4ptr(from)[0]) ? 1 : 0;
    return std::strtod(stripped(bytesOf(from)).c_str(), nullptr);
}

// The text a number takes in a field of that many decimals.
std::string numberText(double value, int decimals) {
    char text[64];
    // Rounds to the target's decimals: 123.456 with 2 decimals gives "123.46", six characters,
    // which is the length check compares with the width.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

RecordCopier::RecordCopier(Database& from, Database& to) : source(from), target(to), same(false) {
    if (!from.handle || !to.handle) throw Error("Attempt to access invalid database.");
    DATA4* in = from.handle;
    DATA4* out = to.handle;
    same = d4numFields(in) == d4numFields(out) && d4recWidth(in) == d4recWidth(out);
    // Fields are numbered from 1, and the loop ends at the first pair that differs.
    for (int j = 1; same && j <= d4numFields(out); ++j) same = sameField(d4fieldJ(in, j), d4fieldJ(out, j));
    // The image copy looks at the memo fields alone; field by field, every field is paired.
    for (int j = 1; j <= d4numFields(out); ++j) {
        FIELD4* field = d4fieldJ(out, j);
        if (same && !f4memoIsMemo(field)) continue;
        int k = d4fieldNumber(in, f4name(field));
        pairs.push_back(Pair{field, k > 0 ? d4fieldJ(in, k) : nullptr});
    }
}

void RecordCopier::copyCurrent() {
    if (same)
        copyImage();
    else
        copyByName();
    // The image copy writes straight into the record buffer, so the engine is told of the change
    // here; a copy that throws does not get this far.
    d4changed(target.handle, 1);
}

void RecordCopier::checkCurrent() {
    // With one layout no value is converted, so none can be refused.
    if (same) return;
    for (const Pair& p : pairs) check(p);
}

RWCString RecordCopier::memoText(FIELD4* field) {
    unsigned length = f4memoLen(field);
    const char* text = f4memoPtr(field);
    // A failed read must not pass for an empty memo, which would then replace the text in the
    // target.
    if (source.environment->errorCode < 0 || !text) throw Error((source.name + " cannot be read.").data());
    return RWCString(text, length);
}

void RecordCopier::copyImage() {
    DATA4* in = source.handle;
    DATA4* out = target.handle;
    // The memo texts first, while the target's record still holds its own block numbers,
    // which the engine reuses for the new texts.
    std::vector<std::pair<FIELD4*, RWCString>> memos;
    for (const Pair& p : pairs)
        if (f4memoIsMemo(p.to)) memos.emplace_back(p.to, memoText(p.from));
    // These are the target's own memo field bytes, saved because the image copy overwrites them
    // with the source's.
    std::vector<std::string> blocks;
    for (auto& m : memos) blocks.push_back(bytesOf(m.first));
    // Byte 0, the deletion mark, comes along; the constructor found both widths equal.
    std::memcpy(d4record(out), d4record(in), d4recWidth(out));
    for (size_t i = 0; i < memos.size(); ++i) {
        // The target's own block number goes back before the assignment, so the engine does not
        // work with the source's number.
        std::memcpy(f4ptr(memos[i].first), blocks[i].data(), blocks[i].size());
        if (f4memoAssign(memos[i].first, memos[i].second.data(), static_cast<unsigned>(memos[i].second.length())) != 0)
            throw Error((target.name + " cannot be written.").data());
    }
}

void RecordCopier::check(const Pair& p) {
    const int to = f4type(p.to);
    const unsigned width = f4len(p.to);
    auto refuse = [&](const std::string& why) {
        throw Error((target.name + ": the field " + f4name(p.to) + " " + why.c_str() + ".").data());
    };
    if (!p.from) return;
    const int from = f4type(p.from);
    // A memo takes another memo or a 'C' text, and no width limits it.
    if (f4memoIsMemo(p.to)) {
        if (!f4memoIsMemo(p.from) && from != 'C') refuse("cannot take the memo of type " + std::string(1, char(from)));
        return;
    }
    if (f4memoIsMemo(p.from)) refuse("cannot take a memo text");
    if (to == 'C') {
        // Padding does not count against the width: "SMITH" in a field of 20 still fits a field of
        // 5. Other types lose their leading blanks as well.
        std::string text = from == 'C' ? trailingStripped(bytesOf(p.from)) : stripped(bytesOf(p.from));
        if (text.size() > width) refuse("is too narrow for \"" + text + "\"");
    } else if (isNumberType(to)) {
        if (!isNumberType(from) && from != 'L' && from != 'C')
            refuse("cannot take a value of type " + std::string(1, char(from)));
        // Equal width and decimals mean a plain byte copy later, so there is nothing to measure.
        if (isNumberType(from) && f4len(p.from) == width && f4decimals(p.from) == f4decimals(p.to)) return;
        // A blank number stays blank instead of turning into 0; a blank logical does count as 0.
        if (stripped(bytesOf(p.from)).empty() && from != 'L') return;
        if (numberText(numberOf(p.from), f4decimals(p.to)).size() > width)
            refuse("is too narrow for the number " + stripped(bytesOf(p.from)));
    } else if (to == 'L') {
        if (from != 'L' && from != 'C' && !isNumberType(from))
            refuse("cannot take a value of type " + std::string(1, char(from)));
    } else if (from != to || f4len(p.from) != width) {
        refuse("cannot take the field of type " + std::string(1, char(from)) + " and width " +
               std::to_string(f4len(p.from)));
    }
}

void RecordCopier::copyByName() {
    for (const Pair& p : pairs) check(p);
    // The memo texts are read before the target changes.
    std::vector<RWCString> memos(pairs.size());
    // Each text keeps the index of its pair; the other entries stay empty.
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].from && f4memoIsMemo(pairs[i].from)) memos[i] = memoText(pairs[i].from);
    DATA4* out = target.handle;
    // The deletion mark belongs to no field, so the loop over the pairs would miss it.
    d4record(out)[0] = d4record(source.handle)[0];
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        Field4 to(p.to);
        if (f4memoIsMemo(p.to)) {
            RWCString text = !p.from ? RWCString()
                             : f4memoIsMemo(p.from) ? memos[i]
                                                    : RWCString(trailingStripped(bytesOf(p.from)).c_str());
            if (f4memoAssign(p.to, text.data(), static_cast<unsigned>(text.length())) != 0)
                throw Error((target.name + " cannot be written.").data());
            continue;
        }
        if (!p.from) {
            to.fill(' ');
            continue;
        }
        const int type = f4type(p.to);
        const int from = f4type(p.from);
        std::string bytes = bytesOf(p.from);
        if (type == 'C') {
            std::string text = from == 'C' ? trailingStripped(bytes) : stripped(bytes);
            to.assignBytes(text.data(), static_cast<unsigned>(text.size()));
        } else if (isNumberType(type)) {
            // The digits are copied as they stand, without a detour through a double.
            if (isNumberType(from) && f4len(p.from) == f4len(p.to) && f4decimals(p.from) == f4decimals(p.to))
                to.assignBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
            else if (stripped(bytes).empty() && from != 'L')
                to.fill(' ');
            else
                to.assignDouble(numberOf(p.from), -1, f4decimals(p.to));
        } else if (type == 'L') {
            // Text is judged by its first character that is not blank; a blank field gives the
            // ending zero byte and so 'N'. A number such as 0.00 gives 'N', 0.50 gives 'Y'.
            bool flag = from == 'L' || from == 'C' ? isTrueFlag(stripped(bytes).c_str()[0]) : numberOf(p.from) != 0;
            to.assignBytes(flag ? "Y" : "N", 1);
        } else {
            // check has let through only the same type and width here, so the bytes fill the field
            // exactly.
            to.assignBytes(bytes.data(), static_cast<unsigned>(bytes.size()));
        }
    }
}
