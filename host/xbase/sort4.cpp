// The sort work area: entries of a key, further bytes and a record number, given back in
// ascending key order, equal keys in the order of their record numbers.
#include <algorithm>
#include <cstring>
#include <new>

#include "host/xbase/internal/engine.h"

namespace {

int byteCompare(const void* a, const void* b, size_t length) { return std::memcmp(a, b, length); }

// The record number sits behind the key and the further bytes, at any alignment, so it is copied
// out and not read through a long pointer.
long entryRecord(const SORT4::Internal& in, size_t entry, size_t keyAndOther) {
    long recNo;
    std::memcpy(&recNo, in.bytes.data() + entry * in.entryLength + keyAndOther, sizeof recNo);
    return recNo;
}

}  // namespace

int sort4init(SORT4* sort, CODE4* code, int sortLen, int otherLen) {
    if (!sort) return e4parm;
    // Cleared before the checks, so that after a refused init the other calls find no work area
    // and sort4free has nothing to delete. An area still in use must go through sort4free first,
    // or its memory is lost here.
    sort->internal = nullptr;
    sort->cmp = byteCompare;
    sort->sortLen = sortLen;
    sort->otherLen = otherLen;
    // An error code that is already negative is returned without a second report.
    if (!code || code->errorCode < 0) return code ? code->errorCode : e4parm;
    if (sortLen < 0 || otherLen < 0) return error4describe(code, e4parm, 0, "sort4init", nullptr, nullptr);
    sort->internal = new (std::nothrow) SORT4::Internal;
    if (!sort->internal) return error4describe(code, e4memory, 0, nullptr, nullptr, nullptr);
    sort->internal->code = code;
    // Each entry is key, further bytes, record number, without padding. With sortLen 5 and
    // otherLen 3 the record number starts at byte 8.
    sort->internal->entryLength = size_t(sortLen) + size_t(otherLen) + sizeof(long);
    return 0;
}

// Null brings back the byte comparison. Entries already sorted keep their order until the next
// sort, so assign the function before the first sort4get.
void sort4assignCmp(SORT4* sort, int (*cmp)(const void*, const void*, size_t)) {
    if (sort) sort->cmp = cmp ? cmp : byteCompare;
}

int sort4put(SORT4* sort, long recNo, const void* key, const void* other) {
    if (!sort || !sort->internal) return e4parm;
    SORT4::Internal& in = *sort->internal;
    try {
        size_t at = in.bytes.size();
        in.bytes.resize(at + in.entryLength);
        unsigned char* p = in.bytes.data() + at;
        // With a length of 0 the pointer is not touched, so key or other may then be null.
        if (sort->sortLen) std::memcpy(p, key, size_t(sort->sortLen));
        if (sort->otherLen) std::memcpy(p + sort->sortLen, other, size_t(sort->otherLen));
        std::memcpy(p + sort->sortLen + sort->otherLen, &recNo, sizeof recNo);
    } catch (const std::bad_alloc&) {
        return error4describe(in.code, e4memory, 0, nullptr, nullptr, nullptr);
    }
    // A put after reading has begun makes the next sort4get sort again and start over from the
    // first entry.
    in.sorted = false;
    return 0;
}

int sort4getInit(SORT4* sort) {
    if (!sort || !sort->internal) return e4parm;
    SORT4::Internal& in = *sort->internal;
    size_t count = in.entryLength ? in.bytes.size() / in.entryLength : 0;
    in.order.resize(count);
    // Only these entry numbers are sorted; the entries stay where sort4put placed them.
    for (size_t i = 0; i < count; ++i) in.order[i] = i;
    const size_t keyLen = size_t(sort->sortLen);
    const size_t keyAndOther = keyLen + size_t(sort->otherLen);
    auto cmp = sort->cmp ? sort->cmp : byteCompare;
    // Keys B, A, A with record numbers 2, 7, 3 give the order 2, 1, 0: the two A entries come
    // first, record 3 before record 7. Entries equal in both stay in the order they were put.
    std::stable_sort(in.order.begin(), in.order.end(), [&](size_t a, size_t b) {
        int c = cmp(in.bytes.data() + a * in.entryLength, in.bytes.data() + b * in.entryLength, keyLen);
        if (c != 0) return c < 0;
        return entryRecord(in, a, keyAndOther) < entryRecord(in, b, keyAndOther);
    });
    in.next = 0;
    in.sorted = true;
    return 0;
}

int sort4get(SORT4* sort, long* recNo, void** key, void** other) {
    if (!sort || !sort->internal) return e4parm;
    SORT4::Internal& in = *sort->internal;
    // Calling sort4getInit beforehand is optional. Calling it later rewinds to the first entry.
    if (!in.sorted) {
        int rc = sort4getInit(sort);
        if (rc) return rc;
    }
    // The position stays at the end, so further calls keep returning r4done.
    if (in.next >= in.order.size()) return r4done;
    size_t entry = in.order[in.next++];
    unsigned char* p = in.bytes.data() + entry * in.entryLength;
    if (key) *key = p;
    // Both pointers lead into the work area itself and are not copies. Null arguments are skipped.
    if (other) *other = p + sort->sortLen;
    if (recNo) *recNo = entryRecord(in, entry, size_t(sort->sortLen) + size_t(sort->otherLen));
    return 0;
}

int sort4free(SORT4* sort) {
    if (!sort) return 0;
    delete sort->internal;
    // Reset so that a second sort4free does nothing and a later put or get returns e4parm.
    sort->internal = nullptr;
    return 0;
}
