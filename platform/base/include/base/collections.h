// The class library's pointer array, pointer list and string array with the members the system
// uses. The arrays hold raw pointers they do not own. A position or index out of range (or a
// head/tail of an empty list) throws CInvalidArgException.
#pragma once

#include "base/cstring.h"
#include "base/exception.h"
#include "base/types.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPtrArray {
public:
    CPtrArray() : serial_(NewSerial()) {}
    CPtrArray(const CPtrArray &other) : serial_(NewSerial()), data_(other.data_) {}
    CPtrArray(CPtrArray &&other) noexcept : serial_(NewSerial()), data_(std::move(other.data_)) {
        other.data_.clear();
        other.Changed();
    }
    CPtrArray &operator=(const CPtrArray &other) {
        if (this != &other)
            Copy(other);
        return *this;
    }
    CPtrArray &operator=(CPtrArray &&other) noexcept {
        if (this != &other) {
            Changed();
            data_ = std::move(other.data_);
            other.data_.clear();
            other.Changed();
        }
        return *this;
    }

    INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    bool IsEmpty() const { return data_.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // New slots are null. growBy is accepted for compatibility; growth is automatic.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);
    void FreeExtra() { data_.shrink_to_fit(); }
    void RemoveAll() {
        Changed();
        data_.clear();
    }

    // The accessors are inline: the engine reads its arrays in every loop of a frame. Reading
    // through operator[] never changes the array; an element is written with SetAt, or through
    // ElementAt or the non-const GetData, which count as a change.
    void *GetAt(INT_PTR index) const { return data_[Checked(index)]; }
    void SetAt(INT_PTR index, void *element) {
        data_[Checked(index)] = element;
        Changed();
    }
    void *&ElementAt(INT_PTR index) {
        void *&slot = data_[Checked(index)];
        Changed();
        return slot;
    }
    void *operator[](INT_PTR index) const { return GetAt(index); }
    void **GetData() {
        Changed();
        return data_.data();
    }
    const void *const *GetData() const { return data_.data(); }

    void SetAtGrow(INT_PTR index, void *element);
    INT_PTR Add(void *element) {
        ++changes_;
        data_.push_back(element);
        return GetSize() - 1;
    }
    INT_PTR Append(const CPtrArray &other);
    void Copy(const CPtrArray &other) {
        Changed();
        data_ = other.data_;
    }
    // Inserts `count` copies before `index`; an index past the end grows the array.
    void InsertAt(INT_PTR index, void *element, INT_PTR count = 1);
    void InsertAt(INT_PTR start, const CPtrArray *other);
    // Removes `count` elements from `index` and closes the gap, keeping the order.
    void RemoveAt(INT_PTR index, INT_PTR count = 1);

    // Tell an index built over the array whether the array still holds what it saw: Serial is
    // unique to this array object, Changes moves on with every change made through the members
    // above, and Rewrites is the Changes value of the last change that did more than add at the
    // end (Add and Append only add). The elements' own contents are not covered.
    uint64_t Serial() const { return serial_; }
    uint64_t Changes() const { return changes_; }
    uint64_t Rewrites() const { return rewrites_; }

private:
    static uint64_t NewSerial();
    void Changed() { rewrites_ = ++changes_; }
    size_t Checked(INT_PTR index) const {
        if (index < 0 || index >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<size_t>(index);
    }

    uint64_t serial_;
    uint64_t changes_ = 0;
    uint64_t rewrites_ = 0;
    std::vector<void *> data_;
};

class CStringArray {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    bool IsEmpty() const { return data_.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);
    void FreeExtra() { data_.shrink_to_fit(); }
    void RemoveAll() { data_.clear(); }

    const CString &GetAt(INT_PTR index) const { return data_[Checked(index)]; }
    void SetAt(INT_PTR index, const wchar_t *element) { data_[Checked(index)] = element; }
    CString &ElementAt(INT_PTR index) { return data_[Checked(index)]; }
    const CString &operator[](INT_PTR index) const { return GetAt(index); }
    CString &operator[](INT_PTR index) { return ElementAt(index); }

    void SetAtGrow(INT_PTR index, const wchar_t *element);
    INT_PTR Add(const wchar_t *element);
    INT_PTR Add(const CString &element) { return Add(element.GetString()); }
    INT_PTR Append(const CStringArray &other);
    void Copy(const CStringArray &other) { data_ = other.data_; }
    void InsertAt(INT_PTR index, const wchar_t *element, INT_PTR count = 1);
    void RemoveAt(INT_PTR index, INT_PTR count = 1);

private:
    size_t Checked(INT_PTR index) const {
        if (index < 0 || index >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<size_t>(index);
    }

    std::vector<CString> data_;
};

struct __POSITION {};
using POSITION = __POSITION *;

class CPtrList {
public:
    CPtrList() = default;
    CPtrList(const CPtrList &) = delete;
    CPtrList &operator=(const CPtrList &) = delete;
    ~CPtrList() { RemoveAll(); }

    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    void *&GetHead() { return At(head_)->data; }
    void *GetHead() const { return At(head_)->data; }
    void *&GetTail() { return At(tail_)->data; }
    void *GetTail() const { return At(tail_)->data; }
    void *RemoveHead();
    void *RemoveTail();
    POSITION AddHead(void *element);
    POSITION AddTail(void *element);
    void AddHead(CPtrList *other);
    void AddTail(CPtrList *other);
    void RemoveAll();

    POSITION GetHeadPosition() const { return Pos(head_); }
    POSITION GetTailPosition() const { return Pos(tail_); }
    // Returns the element at `pos` and moves `pos` to the next (previous) one, or null at the end.
    void *&GetNext(POSITION &pos) {
        Node *n = At(pos);
        pos = n->next;
        return n->data;
    }
    void *GetNext(POSITION &pos) const {
        Node *n = At(pos);
        pos = n->next;
        return n->data;
    }
    void *&GetPrev(POSITION &pos) {
        Node *n = At(pos);
        pos = n->prev;
        return n->data;
    }
    void *GetPrev(POSITION &pos) const {
        Node *n = At(pos);
        pos = n->prev;
        return n->data;
    }
    void *&GetAt(POSITION pos) { return At(pos)->data; }
    void *GetAt(POSITION pos) const { return At(pos)->data; }
    void SetAt(POSITION pos, void *element) { At(pos)->data = element; }
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, void *element);
    POSITION InsertAfter(POSITION pos, void *element);
    // Search starts after `startAfter` (from the head when null).
    POSITION Find(void *element, POSITION startAfter = nullptr) const;
    POSITION FindIndex(INT_PTR index) const;

private:
    struct Node : __POSITION {
        Node *next = nullptr;
        Node *prev = nullptr;
        void *data = nullptr;
    };
    static POSITION Pos(Node *n) { return n; }
    static Node *At(POSITION pos) {
        if (!pos)
            AfxThrowInvalidArgException();
        return static_cast<Node *>(pos);
    }

    Node *head_ = nullptr;
    Node *tail_ = nullptr;
    INT_PTR count_ = 0;
};
