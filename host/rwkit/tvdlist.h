#pragma once
// Non-intrusive doubly linked lists: RWTValDlist<T> holds copies of values, RWTPtrDlist<T>
// holds pointers it does not own (clearAndDestroy deletes them). Indexes outside the list
// raise RWBoundsErr.
#include <cstddef>
#include <iterator>
#include <list>

#include "host/rwkit/rwxmsg.h"

template <class T>
class RWTValDlist {
public:
    using container_type = std::list<T>;

    void append(const T& a) { items.push_back(a); }
    void insert(const T& a) { items.push_back(a); }
    void prepend(const T& a) { items.push_front(a); }
    void insertAt(size_t i, const T& a) {
        if (i > items.size()) throw RWBoundsErr("RWTValDlist: index out of range");
        items.insert(std::next(items.begin(), static_cast<long>(i)), a);
    }

    size_t entries() const { return items.size(); }
    bool isEmpty() const { return items.empty(); }

    T& at(size_t i) { return *position(i); }
    const T& at(size_t i) const { return *position(i); }
    T& operator[](size_t i) { return at(i); }
    const T& operator[](size_t i) const { return at(i); }
    T& first() { return at(0); }
    const T& first() const { return at(0); }
    T& last() { check(); return items.back(); }
    const T& last() const { check(); return items.back(); }

    // Remove and return the first / last value; RWBoundsErr on an empty list.
    T removeFirst() { check(); T a = items.front(); items.pop_front(); return a; }
    T get() { return removeFirst(); }
    T removeLast() { check(); T a = items.back(); items.pop_back(); return a; }
    T removeAt(size_t i) {
        auto p = position(i);
        T a = *p;
        items.erase(p);
        return a;
    }
    // Removes the first value equal to a; false when there is none.
    bool remove(const T& a) {
        for (auto p = items.begin(); p != items.end(); ++p)
            if (*p == a) { items.erase(p); return true; }
        return false;
    }
    bool contains(const T& a) const {
        for (const T& b : items) if (b == a) return true;
        return false;
    }
    // Index of the first value equal to a, or (size_t)-1.
    size_t index(const T& a) const {
        size_t i = 0;
        for (const T& b : items) { if (b == a) return i; ++i; }
        return static_cast<size_t>(-1);
    }
    void clear() { items.clear(); }

    typename container_type::iterator begin() { return items.begin(); }
    typename container_type::iterator end() { return items.end(); }
    typename container_type::const_iterator begin() const { return items.begin(); }
    typename container_type::const_iterator end() const { return items.end(); }
    container_type& stdList() { return items; }

private:
    void check() const { if (items.empty()) throw RWBoundsErr("RWTValDlist: list is empty"); }
    typename container_type::iterator position(size_t i) {
        if (i >= items.size()) throw RWBoundsErr("RWTValDlist: index out of range");
        return std::next(items.begin(), static_cast<long>(i));
    }
    typename container_type::const_iterator position(size_t i) const {
        if (i >= items.size()) throw RWBoundsErr("RWTValDlist: index out of range");
        return std::next(items.begin(), static_cast<long>(i));
    }
    container_type items;
};

// Walks a value list: operator()() moves to the next value and returns false at the end;
// key() is the current value.
template <class T>
class RWTValDlistIterator {
public:
    explicit RWTValDlistIterator(RWTValDlist<T>& list) : list(&list) { reset(); }
    bool operator()() {
        if (!started) { started = true; pos = list->begin(); }
        else if (pos != list->end()) ++pos;
        return pos != list->end();
    }
    T& key() const {
        if (!started || pos == list->end()) throw RWBoundsErr("RWTValDlistIterator: no current value");
        return *pos;
    }
    void reset() { started = false; pos = list->end(); }
    void reset(RWTValDlist<T>& other) { list = &other; reset(); }

private:
    RWTValDlist<T>* list;
    typename RWTValDlist<T>::container_type::iterator pos;
    bool started = false;
};

template <class T>
class RWTPtrDlist {
public:
    using container_type = std::list<T*>;

    void append(T* a) { items.push_back(a); }
    void insert(T* a) { items.push_back(a); }
    void prepend(T* a) { items.push_front(a); }
    void insertAt(size_t i, T* a) {
        if (i > items.size()) throw RWBoundsErr("RWTPtrDlist: index out of range");
        items.insert(std::next(items.begin(), static_cast<long>(i)), a);
    }

    size_t entries() const { return items.size(); }
    bool isEmpty() const { return items.empty(); }

    T* at(size_t i) const {
        if (i >= items.size()) throw RWBoundsErr("RWTPtrDlist: index out of range");
        return *std::next(items.begin(), static_cast<long>(i));
    }
    T* operator[](size_t i) const { return at(i); }
    // First / last pointer, null on an empty list.
    T* first() const { return items.empty() ? nullptr : items.front(); }
    T* last() const { return items.empty() ? nullptr : items.back(); }

    // Remove and return the first / last pointer; null on an empty list.
    T* removeFirst() {
        if (items.empty()) return nullptr;
        T* a = items.front();
        items.pop_front();
        return a;
    }
    T* get() { return removeFirst(); }
    T* removeLast() {
        if (items.empty()) return nullptr;
        T* a = items.back();
        items.pop_back();
        return a;
    }
    // Removes that very pointer; returns it, or null when it is not in the list.
    T* removeReference(T* a) {
        for (auto p = items.begin(); p != items.end(); ++p)
            if (*p == a) { items.erase(p); return a; }
        return nullptr;
    }
    bool containsReference(const T* a) const {
        for (const T* b : items) if (b == a) return true;
        return false;
    }
    // First element whose value equals *a (T::operator==), or null.
    T* find(const T* a) const {
        for (T* b : items) if (*b == *a) return b;
        return nullptr;
    }
    void clear() { items.clear(); }
    void clearAndDestroy() {
        while (T* a = removeFirst()) delete a;
    }

    typename container_type::iterator begin() { return items.begin(); }
    typename container_type::iterator end() { return items.end(); }
    typename container_type::const_iterator begin() const { return items.begin(); }
    typename container_type::const_iterator end() const { return items.end(); }
    container_type& stdList() { return items; }

private:
    container_type items;
};

// Walks a pointer list: operator()() returns the next pointer, null at the end.
template <class T>
class RWTPtrDlistIterator {
public:
    explicit RWTPtrDlistIterator(RWTPtrDlist<T>& list) : list(&list) { reset(); }
    T* operator()() {
        if (!started) { started = true; pos = list->begin(); }
        else if (pos != list->end()) ++pos;
        return pos != list->end() ? *pos : nullptr;
    }
    T* key() const { return (started && pos != list->end()) ? *pos : nullptr; }
    void reset() { started = false; pos = list->end(); }
    void reset(RWTPtrDlist<T>& other) { list = &other; reset(); }

private:
    RWTPtrDlist<T>* list;
    typename RWTPtrDlist<T>::container_type::iterator pos;
    bool started = false;
};
