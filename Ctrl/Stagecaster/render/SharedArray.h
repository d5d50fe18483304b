// An array that copies share until one of them changes it (copy on write). Meshes made from one
// model file hold the file's vertex and face arrays this way: reading goes through the const
// interface, and every change goes through Edit(), which first takes a copy of its own when the
// array is shared. The elements are plain records, kept with the count of the array's holders
// in one allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

template <class T> class SharedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the elements are copied as bytes");

public:
    using value_type = T;
    using const_iterator = const T *;
    using const_reference = const T &;

    // The array as Edit() gives it to change, with the operations of a vector on its elements.
    // It refers to the array, which stays its holder's own while it is changed.
    class Elements {
    public:
        using value_type = T;
        using iterator = T *;
        using const_iterator = const T *;

        size_t size() const { return array_->size_; }
        bool empty() const { return array_->size_ == 0; }
        size_t capacity() const { return array_->capacity_; }
        T *data() const { return array_->data_.get(); }
        T *begin() const { return data(); }
        T *end() const { return data() + size(); }
        T &operator[](size_t i) const { return data()[i]; }
        T &front() const { return data()[0]; }
        T &back() const { return data()[size() - 1]; }

        void reserve(size_t n) {
            if (n > capacity())
                array_->Reallocate(n);
        }
        void clear() { array_->size_ = 0; }
        // Made value-initialized (zero), as a vector makes them.
        void resize(size_t n) { resize(n, T{}); }
        void resize(size_t n, const T &v) {
            if (n > size()) {
                T *const first = AppendUninitialized(n - size());
                std::fill(first, end(), v);
            } else {
                array_->size_ = n;
            }
        }
        void assign(size_t n, const T &v) {
            clear();
            resize(n, v);
        }
        template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
        void assign(It first, It last) {
            clear();
            insert(end(), first, last);
        }
        void push_back(const T &v) {
            const T copy = v; // `v` may be an element, which the growth moves
            *AppendUninitialized(1) = copy;
        }
        template <class... A> T &emplace_back(A &&...args) {
            const T made(std::forward<A>(args)...);
            T *at = AppendUninitialized(1);
            *at = made;
            return *at;
        }
        // Inserts [first, last) (not elements of this array) before `at`.
        template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
        T *insert(const T *at, It first, It last) {
            const size_t offset = static_cast<size_t>(at - data());
            const size_t n = static_cast<size_t>(std::distance(first, last));
            const size_t tail = size() - offset;
            AppendUninitialized(n);
            T *const where = data() + offset;
            if (tail != 0)
                std::memmove(static_cast<void *>(where + n), where, tail * sizeof(T));
            std::copy(first, last, where);
            return where;
        }
        T *insert(const T *at, std::initializer_list<T> values) {
            return insert(at, values.begin(), values.end());
        }
        // Makes `n` more elements at the end, leaving their values to the caller, who writes
        // each of them before any is read: the first of them. The room reserved past the
        // elements (up to capacity()) may be written too; it holds no element.
        T *AppendUninitialized(size_t n) {
            const size_t at = size();
            if (n > capacity() - at)
                array_->Reallocate(std::max(at + n, 2 * capacity()));
            array_->size_ = at + n;
            return data() + at;
        }

    private:
        friend class SharedArray;
        explicit Elements(SharedArray *array) : array_(array) {}
        SharedArray *array_;
    };

    SharedArray() = default;
    SharedArray(const std::vector<T> &v) { Assign(v.data(), v.size()); }
    SharedArray(std::initializer_list<T> v) { Assign(v.begin(), v.size()); }
    SharedArray &operator=(const std::vector<T> &v) {
        Assign(v.data(), v.size());
        return *this;
    }
    SharedArray &operator=(std::initializer_list<T> v) {
        Assign(v.begin(), v.size());
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T &operator[](size_t i) const { return data_[i]; }
    const T *data() const { return data_.get(); }
    const T &front() const { return data_[0]; }
    const T &back() const { return data_[size_ - 1]; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    std::span<const T> Span() const { return {data(), size_}; }
    operator std::span<const T>() const { return Span(); }
    bool operator==(const std::vector<T> &other) const {
        return size_ == other.size() && std::equal(begin(), end(), other.begin());
    }

    // The array to change, a copy of its own first when another holder shares it.
    Elements Edit() {
        if (!data_)
            data_ = MakeBlock(0);
        else if (data_.use_count() > 1)
            Reallocate(size_);
        return Elements(this);
    }
    void clear() {
        data_.reset();
        size_ = capacity_ = 0;
    }
    void push_back(const T &v) { Edit().push_back(v); }
    template <class... A> T &emplace_back(A &&...args) {
        return Edit().emplace_back(std::forward<A>(args)...);
    }
    void resize(size_t n) { Edit().resize(n); }
    void resize(size_t n, const T &v) { Edit().resize(n, v); }
    void assign(size_t n, const T &v) { Edit().assign(n, v); }
    // Room for `n` elements in a block of the array's own (its first when it has none).
    void reserve(size_t n) {
        if (!data_ || IsShared() || n > capacity_)
            Reallocate(std::max(n, size_));
    }

    // True while another holder refers to the same elements.
    bool IsShared() const { return data_ && data_.use_count() > 1; }
    // Two arrays hold the very same elements (not equal copies).
    bool SameAs(const SharedArray &other) const { return data_ == other.data_; }

private:
    void Assign(const T *first, size_t n) {
        clear();
        if (n == 0)
            return;
        Reallocate(n);
        std::copy(first, first + n, data_.get());
        size_ = n;
    }
    // A block of its own of room for `capacity` elements, the elements copied into it.
    void Reallocate(size_t capacity) {
        std::shared_ptr<T[]> block = MakeBlock(capacity);
        if (size_ != 0)
            std::memcpy(static_cast<void *>(block.get()), data_.get(), size_ * sizeof(T));
        data_ = std::move(block);
        capacity_ = capacity;
    }

    // Room for `capacity` elements, none of them made: the caller writes each before it is read.
    // The room is made as bytes, so that an element type with default member values is not
    // filled with them first; the elements are plain records that the bytes hold as they are
    // written.
    static std::shared_ptr<T[]> MakeBlock(size_t capacity) {
        struct Slot {
            alignas(T) unsigned char bytes[sizeof(T)];
        };
        std::shared_ptr<Slot[]> slots = std::make_shared_for_overwrite<Slot[]>(capacity);
        T *const first = reinterpret_cast<T *>(slots.get());
        return std::shared_ptr<T[]>(std::move(slots), first);
    }

    std::shared_ptr<T[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0; // of the block, when it is this holder's own
};

// A list that copies share until one of them changes it, for records that are not plain bytes
// (a model's cameras, each with its keys): reading goes through the const interface, and every
// change goes through Edit(), which first takes a copy of its own when the list is shared.
template <class T> class SharedList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedList() = default;
    SharedList(std::vector<T> v) { *this = std::move(v); }
    SharedList &operator=(std::vector<T> v) {
        list_ = v.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(v));
        return *this;
    }

    size_t size() const { return Read().size(); }
    bool empty() const { return Read().empty(); }
    const T &operator[](size_t i) const { return Read()[i]; }
    const T &at(size_t i) const { return Read().at(i); }
    const_iterator begin() const { return Read().begin(); }
    const_iterator end() const { return Read().end(); }
    std::span<const T> Span() const { return {Read().data(), Read().size()}; }

    // The list to change, a copy of its own first when another holder shares it.
    std::vector<T> &Edit() {
        if (!list_)
            list_ = std::make_shared<std::vector<T>>();
        else if (list_.use_count() > 1)
            list_ = std::make_shared<std::vector<T>>(*list_);
        return *list_;
    }
    void push_back(T v) { Edit().push_back(std::move(v)); }
    void clear() { list_.reset(); }
    // Two lists hold the very same records (not equal copies); two empty ones do too.
    bool SameAs(const SharedList &other) const { return list_ == other.list_; }

private:
    const std::vector<T> &Read() const {
        static const std::vector<T> none;
        return list_ ? *list_ : none;
    }

    std::shared_ptr<std::vector<T>> list_;
};
