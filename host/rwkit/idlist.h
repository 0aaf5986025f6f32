#pragma once
// Intrusive doubly linked lists. An element derives from RWIsvDlink, which holds its links,
// so it can be in at most one list at a time. The list never allocates and never deletes
// its elements, except through RWTIsvDlist::clearAndDestroy: ownership is the user's.
#include <cstddef>

#include "host/rwkit/rwxmsg.h"

class RWIsvDlist;

class RWIsvDlink {
public:
    RWIsvDlink() = default;
    // A copy is a fresh, unlinked element.
    RWIsvDlink(const RWIsvDlink&) {}
    RWIsvDlink& operator=(const RWIsvDlink&) { return *this; }

    RWIsvDlink* next() const { return next_; }
    RWIsvDlink* prev() const { return prev_; }
    // Whether the element is in some list.
    bool isLinked() const { return list_ != nullptr; }

    RWIsvDlink* next_ = nullptr;
    RWIsvDlink* prev_ = nullptr;

private:
    friend class RWIsvDlist;
    RWIsvDlist* list_ = nullptr;
};

class RWIsvDlist {
public:
    RWIsvDlist() = default;
    explicit RWIsvDlist(RWIsvDlink* a) { append(a); }
    RWIsvDlist(const RWIsvDlist&) = delete;
    RWIsvDlist& operator=(const RWIsvDlist&) = delete;
    // Unlinks the elements (does not delete them).
    ~RWIsvDlist() { clear(); }

    // insert and append both add at the end. An element that is already in a list raises RWInternalErr.
    void insert(RWIsvDlink* a) { append(a); }
    void append(RWIsvDlink* a);
    void prepend(RWIsvDlink* a);
    // Inserts so that the element ends up at index i (0 = first, entries() = last); RWBoundsErr beyond.
    void insertAt(size_t i, RWIsvDlink* a);
    void insertAfterLink(RWIsvDlink* after, RWIsvDlink* a);

    // First / last element or null.
    RWIsvDlink* first() const { return head; }
    RWIsvDlink* last() const { return tail; }
    // Element at index i; RWBoundsErr when i >= entries().
    RWIsvDlink* at(size_t i) const;
    size_t entries() const { return count; }
    bool isEmpty() const { return count == 0; }
    bool containsReference(const RWIsvDlink* a) const { return a != nullptr && a->list_ == this; }

    // Remove and return the first / last element; null when the list is empty.
    RWIsvDlink* get() { return removeFirst(); }
    RWIsvDlink* removeFirst();
    RWIsvDlink* removeLast();
    RWIsvDlink* removeAt(size_t i);
    // Removes that element if it is in this list; returns it, or null when it is not.
    RWIsvDlink* removeReference(RWIsvDlink* a);
    // Unlinks all elements without deleting them.
    void clear();

private:
    void unlink(RWIsvDlink* a);
    RWIsvDlink* head = nullptr;
    RWIsvDlink* tail = nullptr;
    size_t count = 0;
};

// Walks a list from its start. operator()() returns the next element or null at the end.
class RWIsvDlistIterator {
public:
    explicit RWIsvDlistIterator(RWIsvDlist& list) : list(&list) {}
    RWIsvDlink* operator()();
    // Back to before the first element.
    void reset() { current = nullptr; atEnd = false; }
    void reset(RWIsvDlist& other) { list = &other; reset(); }
    // The element last returned (null before the first call or after the end).
    RWIsvDlink* key() const { return current; }
    // Removes the element last returned and returns it; the walk goes on with the element after it.
    RWIsvDlink* remove();
    // Inserts a after the element last returned (first before the first call, last after the end);
    // the walk does not visit a.
    void insertAfterPoint(RWIsvDlink* a);
    RWIsvDlist* container() const { return list; }

private:
    RWIsvDlist* list;
    RWIsvDlink* current = nullptr;
    RWIsvDlink* before = nullptr;   // element before the gap left by remove()
    bool removed = false;
    bool atEnd = false;
};

// The typed list: T derives from RWIsvDlink.
template <class T>
class RWTIsvDlist : private RWIsvDlist {
public:
    RWTIsvDlist() = default;
    explicit RWTIsvDlist(T* a) : RWIsvDlist(a) {}

    void insert(T* a) { RWIsvDlist::append(a); }
    void append(T* a) { RWIsvDlist::append(a); }
    void prepend(T* a) { RWIsvDlist::prepend(a); }
    void insertAt(size_t i, T* a) { RWIsvDlist::insertAt(i, a); }
    void insertAfterLink(T* after, T* a) { RWIsvDlist::insertAfterLink(after, a); }

    T* first() const { return cast(RWIsvDlist::first()); }
    T* last() const { return cast(RWIsvDlist::last()); }
    T* at(size_t i) const { return cast(RWIsvDlist::at(i)); }
    using RWIsvDlist::entries;
    using RWIsvDlist::isEmpty;
    bool containsReference(const T* a) const { return RWIsvDlist::containsReference(a); }

    T* get() { return cast(RWIsvDlist::removeFirst()); }
    T* removeFirst() { return cast(RWIsvDlist::removeFirst()); }
    T* removeLast() { return cast(RWIsvDlist::removeLast()); }
    T* removeAt(size_t i) { return cast(RWIsvDlist::removeAt(i)); }
    T* removeReference(T* a) { return cast(RWIsvDlist::removeReference(a)); }
    using RWIsvDlist::clear;
    // Removes every element and deletes it.
    void clearAndDestroy() {
        while (T* a = removeFirst()) delete a;
    }

    // First element for which the test is true, or null.
    template <class Pred>
    T* find(Pred test) const {
        for (RWIsvDlink* a = RWIsvDlist::first(); a; a = a->next_)
            if (test(cast(a))) return cast(a);
        return nullptr;
    }
    // Calls f for each element in order.
    template <class F>
    void apply(F f) const {
        for (RWIsvDlink* a = RWIsvDlist::first(); a;) {
            RWIsvDlink* n = a->next_;
            f(cast(a));
            a = n;
        }
    }

    RWIsvDlist& base() { return *this; }

private:
    static T* cast(RWIsvDlink* a) { return static_cast<T*>(a); }
};

template <class T>
class RWTIsvDlistIterator {
public:
    explicit RWTIsvDlistIterator(RWTIsvDlist<T>& list) : it(list.base()) {}
    T* operator()() { return static_cast<T*>(it()); }
    void reset() { it.reset(); }
    void reset(RWTIsvDlist<T>& other) { it.reset(other.base()); }
    T* key() const { return static_cast<T*>(it.key()); }
    T* remove() { return static_cast<T*>(it.remove()); }
    void insertAfterPoint(T* a) { it.insertAfterPoint(a); }

private:
    RWIsvDlistIterator it;
};
