#pragma once
// KWArray: a counted heap array whose element access tests every index.
#include <cstddef>

#include "foundation/baseerror.h"

template <class T>
class KWArray {
public:
    KWArray() : count(0), items(nullptr) {}
    // n elements copied from values (which must hold at least n).
    KWArray(const T* values, int n) : count(n > 0 ? n : 0), items(count ? new T[count] : nullptr) {
        copyFrom(values, count);
    }
    // One element per character: its code read as an unsigned byte (0-255).
    explicit KWArray(const char* text) : count(0), items(nullptr) {
        while (text[count] != '\0') ++count;
        if (count) items = new T[count];
        for (int i = 0; i < count; ++i) items[i] = T(static_cast<unsigned char>(text[i]));
    }
    KWArray(const KWArray& other) : count(other.count), items(count ? new T[count] : nullptr) {
        copyFrom(other.items, count);
    }
    // Arrays never share their items: assignment makes a copy of its own.
    KWArray& operator=(const KWArray& other) {
        if (this != &other) {
            T* fresh = other.count ? new T[other.count] : nullptr;
            for (int i = 0; i < other.count; ++i) fresh[i] = other.items[i];
            delete[] items;
            items = fresh;
            count = other.count;
        }
        return *this;
    }
    ~KWArray() { delete[] items; }

    // BaseError "KWArray: range error" for an index below 0 or not below the count.
    T& operator[](int index) { return items[checked(index)]; }
    const T& operator[](int index) const { return items[checked(index)]; }

    int length() const { return count; }
    T* data() { return items; }
    const T* data() const { return items; }

    // Copies the first min(count, n) source elements over the array's first elements.
    void copyFrom(const T* source, int n) {
        int m = n < count ? n : count;
        for (int i = 0; i < m; ++i) items[i] = source[i];
    }

    // Grows the array by one element holding value.
    void append(T value) {
        T* grown = new T[count + 1];
        for (int i = 0; i < count; ++i) grown[i] = items[i];
        grown[count] = value;
        delete[] items;
        items = grown;
        ++count;
    }

    // Library search convention: true when NO element equals value, false when one does.
    bool find(T value) const {
        for (int i = 0; i < count; ++i)
            if (items[i] == value) return false;
        return true;
    }

private:
    int checked(int index) const {
        if (index < 0 || index >= count) throw BaseError("KWArray: range error");
        return index;
    }

    int count;
    T* items;
};
