/*
 * Keeps untyped pointers in a doubly linked list whose positions are its nodes. Insertions at
 * either end go through InsertBefore and InsertAfter once a node exists, and AddTail creates the
 * first one. Removal frees the node but not what its pointer refers to.
 */
#include "base/collections.h"

void *CPtrList::RemoveHead() {
    if (!head_)
        AfxThrowInvalidArgException();
    // Read before RemoveAt frees the node.
    void *data = head_->data;
    RemoveAt(head_);
    return data;
}

void *CPtrList::RemoveTail() {
    if (!tail_)
        AfxThrowInvalidArgException();
    void *data = tail_->data;
    RemoveAt(tail_);
    return data;
}

POSITION CPtrList::AddHead(void *element) {
    // An empty list has no node to insert before, so AddTail sets both ends.
    if (!head_)
        return AddTail(element);
    return InsertBefore(head_, element);
}

POSITION CPtrList::AddTail(void *element) {
    if (tail_)
        return InsertAfter(tail_, element);
    Node *n = new Node;
    n->data = element;
    head_ = tail_ = n;
    count_ = 1;
    return n;
}

void CPtrList::AddHead(CPtrList *other) {
    if (!other)
        AfxThrowInvalidArgException();
    // Walk backwards so that the other list's order is kept in front of ours.
    std::vector<void *> items;
    for (Node *n = other->head_; n; n = n->next)
        items.push_back(n->data);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        AddHead(*it);
}

void CPtrList::AddTail(CPtrList *other) {
    if (!other)
        AfxThrowInvalidArgException();
    // Copied first because other may be this list, where walking while appending would never end.
    std::vector<void *> items;
    for (Node *n = other->head_; n; n = n->next)
        items.push_back(n->data);
    for (void *p : items)
        AddTail(p);
}

void CPtrList::RemoveAll() {
    for (Node *n = head_; n;) {
        // Read before the delete, as the node is gone afterwards.
        Node *next = n->next;
        delete n;
        n = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

void CPtrList::RemoveAt(POSITION pos) {
    // A missing neighbour means the node is an end, so head_ or tail_ is moved instead. The
    // position is invalid afterwards.
    Node *n = At(pos);
    (n->prev ? n->prev->next : head_) = n->next;
    (n->next ? n->next->prev : tail_) = n->prev;
    delete n;
    --count_;
}

POSITION CPtrList::InsertBefore(POSITION pos, void *element) {
    if (!pos)
        return AddHead(element);
    Node *at = At(pos);
    Node *n = new Node;
    n->data = element;
    n->next = at;
    // The old neighbour is needed here and for its forward link, so at->prev is overwritten last.
    n->prev = at->prev;
    (at->prev ? at->prev->next : head_) = n;
    at->prev = n;
    ++count_;
    return n;
}

POSITION CPtrList::InsertAfter(POSITION pos, void *element) {
    if (!pos)
        return AddTail(element);
    Node *at = At(pos);
    Node *n = new Node;
    n->data = element;
    n->prev = at;
    n->next = at->next;
    (at->next ? at->next->prev : tail_) = n;
    at->next = n;
    ++count_;
    return n;
}

// The search begins after the given position, so passing back each result finds duplicates in
// turn.
POSITION CPtrList::Find(void *element, POSITION startAfter) const {
    Node *n = startAfter ? At(startAfter)->next : head_;
    for (; n; n = n->next)
        if (n->data == element)
            return n;
    return nullptr;
}

// Walks from the head, so the cost grows with the index; an index out of range gives null.
POSITION CPtrList::FindIndex(INT_PTR index) const {
    if (index < 0 || index >= count_)
        return nullptr;
    Node *n = head_;
    while (index-- > 0)
        n = n->next;
    return n;
}
