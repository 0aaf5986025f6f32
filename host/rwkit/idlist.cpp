/*
 * Links and unlinks elements in place, with each list keeping its head, tail and count in step. An
 * element's list_ names the list that holds it, so membership is checked without a walk: insertion
 * demands null, and removal by reference demands this list. Removals all go through unlink, which
 * clears the element's links. The iterator moves along those same links and remembers the gap that
 * a removal leaves.
 */
#include "host/rwkit/idlist.h"

void RWIsvDlist::append(RWIsvDlink* a) {
    if (!a) throw RWInternalErr("RWIsvDlist: null link");
    if (a->list_) throw RWInternalErr("RWIsvDlist: link is already in a list");
    a->list_ = this;
    a->next_ = nullptr;
    a->prev_ = tail;
    if (tail) tail->next_ = a;
    else head = a;
    tail = a;
    ++count;
}

void RWIsvDlist::prepend(RWIsvDlink* a) {
    if (!a) throw RWInternalErr("RWIsvDlist: null link");
    if (a->list_) throw RWInternalErr("RWIsvDlist: link is already in a list");
    a->list_ = this;
    a->prev_ = nullptr;
    a->next_ = head;
    if (head) head->prev_ = a;
    else tail = a;
    head = a;
    ++count;
}

void RWIsvDlist::insertAfterLink(RWIsvDlink* after, RWIsvDlink* a) {
    if (!after) {
        prepend(a);
        return;
    }
    if (after->list_ != this) throw RWInternalErr("RWIsvDlist: position is not in this list");
    if (!a) throw RWInternalErr("RWIsvDlist: null link");
    if (a->list_) throw RWInternalErr("RWIsvDlist: link is already in a list");
    // The tail has no next_ for the code below to write through, and append also moves tail.
    if (after == tail) {
        append(a);
        return;
    }
    a->list_ = this;
    a->prev_ = after;
    a->next_ = after->next_;
    after->next_->prev_ = a;
    after->next_ = a;
    ++count;
}

void RWIsvDlist::insertAt(size_t i, RWIsvDlink* a) {
    if (i > count) throw RWBoundsErr("RWIsvDlist: index out of range");
    // An index equal to count is allowed: with 3 elements, i = 3 finds at(2), the tail, and so
    // appends.
    insertAfterLink(i == 0 ? nullptr : at(i - 1), a);
}

RWIsvDlink* RWIsvDlist::at(size_t i) const {
    if (i >= count) throw RWBoundsErr("RWIsvDlist: index out of range");
    RWIsvDlink* a = head;
    while (i--) a = a->next_;
    return a;
}

// The caller must know that a is in this list; nothing here checks it.
void RWIsvDlist::unlink(RWIsvDlink* a) {
    if (a->prev_) a->prev_->next_ = a->next_;
    else head = a->next_;
    if (a->next_) a->next_->prev_ = a->prev_;
    else tail = a->prev_;
    a->next_ = a->prev_ = nullptr;
    a->list_ = nullptr;
    --count;
}

RWIsvDlink* RWIsvDlist::removeFirst() {
    RWIsvDlink* a = head;
    if (a) unlink(a);
    return a;
}

RWIsvDlink* RWIsvDlist::removeLast() {
    RWIsvDlink* a = tail;
    if (a) unlink(a);
    return a;
}

RWIsvDlink* RWIsvDlist::removeAt(size_t i) {
    RWIsvDlink* a = at(i);
    unlink(a);
    return a;
}

RWIsvDlink* RWIsvDlist::removeReference(RWIsvDlink* a) {
    if (!a || a->list_ != this) return nullptr;
    unlink(a);
    return a;
}

void RWIsvDlist::clear() {
    while (head) unlink(head);
}

RWIsvDlink* RWIsvDlistIterator::operator()() {
    if (atEnd) return nullptr;
    RWIsvDlink* next;
    // After remove() current is null, so the walk resumes from before, or from the head when the
    // first element went.
    if (removed) {
        next = before ? before->next_ : list->first();
        removed = false;
    } else {
        next = current ? current->next_ : list->first();
    }
    current = next;
    if (!current) atEnd = true;
    return current;
}

RWIsvDlink* RWIsvDlistIterator::remove() {
    if (!current || removed) return nullptr;
    RWIsvDlink* gone = current;
    // Read before the removal, since unlink clears prev_.
    before = gone->prev_;
    list->removeReference(gone);
    current = nullptr;
    removed = true;
    return gone;
}

void RWIsvDlistIterator::insertAfterPoint(RWIsvDlink* a) {
    if (removed) {
        list->insertAfterLink(before, a);
        // Moving before onto a makes the next step skip it and keeps successive insertions in
        // order.
        before = a;
    } else if (current) {
        list->insertAfterLink(current, a);
        current = a;
    } else if (atEnd) {
        list->append(a);
    } else {
        // Before the first call: the new element goes first and the walk starts after it.
        list->prepend(a);
        current = a;
    }
}
