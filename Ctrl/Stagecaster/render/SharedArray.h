// An array that copies share until one of them changes it (copy on write). Meshes made from one
// model file hold the file's vertex and face arrays this way: reading goes through the const
// interface, and every change goes through Edit(), which first takes a copy of its own when the
// array is shared. The elements are plain records, kept with the count of the array's holders,
// their number and the room for them in one allocation, so that a holder is one pointer pair.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

class ArrayBlock;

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

        size_t size() const { return array_->Head()->size; }
        bool empty() const { return size() == 0; }
        size_t capacity() const { return array_->Head()->capacity; }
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
        void clear() { array_->Head()->size = 0; }
        // Made value-initialized (zero), as a vector makes them.
        void resize(size_t n) { resize(n, T{}); }
        void resize(size_t n, const T &v) {
            if (n > size()) {
                T *const first = AppendUninitialized(n - size());
                std::fill(first, end(), v);
            } else {
                array_->Head()->size = n;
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
            array_->Head()->size = at + n;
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

    size_t size() const { return data_ ? Head()->size : 0; }
    bool empty() const { return size() == 0; }
    const T &operator[](size_t i) const { return data_[i]; }
    const T *data() const { return data_.get(); }
    const T &front() const { return data_[0]; }
    const T &back() const { return data_[size() - 1]; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    std::span<const T> Span() const { return {data(), size()}; }
    operator std::span<const T>() const { return Span(); }
    bool operator==(const std::vector<T> &other) const {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }

    // The array to change, a copy of its own first when another holder shares it.
    Elements Edit() {
        if (!data_)
            data_ = MakeBlock(0);
        else if (data_.use_count() > 1)
            Reallocate(size());
        return Elements(this);
    }
    void clear() { data_.reset(); }
    void push_back(const T &v) { Edit().push_back(v); }
    template <class... A> T &emplace_back(A &&...args) {
        return Edit().emplace_back(std::forward<A>(args)...);
    }
    void resize(size_t n) { Edit().resize(n); }
    void resize(size_t n, const T &v) { Edit().resize(n, v); }
    void assign(size_t n, const T &v) { Edit().assign(n, v); }
    // Room for `n` elements in a block of the array's own (its first when it has none).
    void reserve(size_t n) {
        if (!data_ || IsShared() || n > Head()->capacity)
            Reallocate(std::max(n, size()));
    }

    // Room for `n` elements (at least its size) taken from `block`, as reserve() makes it: the
    // elements keep their own count of holders, and the block stays while any of them lives.
    void ReserveIn(ArrayBlock &block, size_t n);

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
        Head()->size = n;
    }
    // A block of its own of room for `capacity` elements, the elements copied into it.
    void Reallocate(size_t capacity) { Adopt(MakeBlock(capacity)); }
    // Takes `room` (a new block) as the array's, the elements copied into it.
    void Adopt(std::shared_ptr<T[]> room) {
        const size_t n = size();
        if (n != 0)
            std::memcpy(static_cast<void *>(room.get()), data_.get(), n * sizeof(T));
        data_ = std::move(room);
        Head()->size = n;
    }

    // The number of elements and the room for them, just before the first element in the block
    // that the holders share. Only while the array has a block.
    struct Header {
        size_t size;
        size_t capacity;
    };
    Header *Head() const {
        return std::launder(
            reinterpret_cast<Header *>(reinterpret_cast<unsigned char *>(data_.get()) - sizeof(Header)));
    }

    // The room of one element. Elements whose size is a multiple of a power of two up to 64
    // bytes start at a multiple of it, so that a pass copying them whole a vector at a time
    // stores them without splitting a store over two cache lines.
    static constexpr size_t kSlotAlign =
        std::max(alignof(T), std::min<size_t>(sizeof(T) & (~sizeof(T) + 1), 64));
    // The block is made of units of that alignment (the header's at least); the header ends the
    // units before the first element.
    static constexpr size_t kUnitAlign = std::max(kSlotAlign, alignof(Header));
    struct Unit {
        alignas(kUnitAlign) unsigned char bytes[kUnitAlign];
    };
    static constexpr size_t kHeadBytes = (sizeof(Header) + kUnitAlign - 1) / kUnitAlign * kUnitAlign;
    static size_t Units(size_t capacity) {
        if (capacity > (SIZE_MAX - kHeadBytes - kUnitAlign) / sizeof(T))
            throw std::bad_array_new_length();
        return (kHeadBytes + capacity * sizeof(T) + kUnitAlign - 1) / kUnitAlign;
    }
    // Room for `capacity` elements in `units`, none of them made: the caller writes each before it
    // is read. The room is made as bytes, so that an element type with default member values is
    // not filled with them first; the elements are plain records that the bytes hold as they are
    // written.
    static std::shared_ptr<T[]> Room(std::shared_ptr<Unit[]> units, size_t capacity) {
        unsigned char *const first = reinterpret_cast<unsigned char *>(units.get()) + kHeadBytes;
        ::new (static_cast<void *>(first - sizeof(Header))) Header{0, capacity};
        return std::shared_ptr<T[]>(std::move(units), reinterpret_cast<T *>(first));
    }
    static std::shared_ptr<T[]> MakeBlock(size_t capacity) {
        return Room(std::make_shared_for_overwrite<Unit[]>(Units(capacity)), capacity);
    }

    std::shared_ptr<T[]> data_; // the first element; null: no elements
};

// One heap block from which several arrays made together take their room (the vertex arrays of
// a mesh object as a file is read), so that they cost one allocation instead of one each. Each
// array keeps its own count of holders, and is copied or grown as any other; the block goes when
// the last of the arrays made in it does. An array that does not fit in what is left of the block
// gets a heap block of its own.
class ArrayBlock {
public:
    // A block of `bytes`, meant to hold the arrays' elements and, for each array, the records that
    // count its holders and its elements (kArrayOverhead).
    // The block's first unit keeps where it ends, for the arrays' allocators to tell their room
    // in it from room on the heap without carrying the end in each array's record of holders.
    explicit ArrayBlock(size_t bytes)
        : block_(std::make_shared_for_overwrite<Unit[]>(1 + (bytes + sizeof(Unit) - 1) / sizeof(Unit))),
          at_(reinterpret_cast<unsigned char *>(block_.get() + 1)),
          end_(at_ + (bytes + sizeof(Unit) - 1) / sizeof(Unit) * sizeof(Unit)) {
        ::new (static_cast<void *>(block_.get())) Limit{end_};
    }
    ArrayBlock(const ArrayBlock &) = delete;
    ArrayBlock &operator=(const ArrayBlock &) = delete;

    // Room to count for each array besides its elements: its records of holders and elements,
    // and alignment.
    static constexpr size_t kArrayOverhead = 128;

    // What an array made in the block allocates with: its room taken from the block while there
    // is room left, from the heap otherwise.
    template <class U> class Allocator {
    public:
        using value_type = U;
        explicit Allocator(ArrayBlock *owner) : owner_(owner), block_(owner->block_) {}
        template <class V>
        Allocator(const Allocator<V> &other) : owner_(other.owner_), block_(other.block_) {}

        // Called while the block is being filled, when the owner lives.
        U *allocate(size_t n) {
            if (owner_) {
                const uintptr_t at = reinterpret_cast<uintptr_t>(owner_->at_);
                const uintptr_t aligned = (at + alignof(U) - 1) / alignof(U) * alignof(U);
                const uintptr_t end = reinterpret_cast<uintptr_t>(owner_->end_);
                if (aligned <= end && n <= (end - aligned) / sizeof(U)) {
                    owner_->at_ = reinterpret_cast<unsigned char *>(aligned + n * sizeof(U));
                    return reinterpret_cast<U *>(aligned);
                }
            }
            return std::allocator<U>().allocate(n);
        }
        void deallocate(U *p, size_t n) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(p);
            const auto *begin = static_cast<const unsigned char *>(block_.get());
            if (bytes < begin || bytes >= std::launder(reinterpret_cast<const Limit *>(begin))->end)
                std::allocator<U>().deallocate(p, n);
        }
        template <class V> bool operator==(const Allocator<V> &other) const { return block_ == other.block_; }

    private:
        template <class V> friend class Allocator;
        // Kept in each array's record of holders, so no larger than it has to be.
        ArrayBlock *owner_; // only while the block is being filled (allocate)
        std::shared_ptr<void> block_;
    };

private:
    struct Unit {
        alignas(std::max_align_t) unsigned char bytes[alignof(std::max_align_t)];
    };
    struct Limit {
        const unsigned char *end;
    };
    static_assert(sizeof(Limit) <= sizeof(Unit));
    template <class T> friend class SharedArray;

    std::shared_ptr<Unit[]> block_;
    unsigned char *at_;
    unsigned char *end_;
};

template <class T> void SharedArray<T>::ReserveIn(ArrayBlock &block, size_t n) {
    const size_t capacity = std::max(n, size());
    Adopt(
        Room(std::allocate_shared_for_overwrite<Unit[]>(ArrayBlock::Allocator<Unit>(&block), Units(capacity)),
             capacity));
}

// A list that copies share until one of them changes it, for records that are not plain bytes
// (a model's cameras, each with its keys): reading goes through the const interface, and every
// change goes through Edit(), which first takes a copy of its own when the list is shared.
// A list made at a size by reserve() keeps its records' room in the one heap block that holds
// the list and its count of holders.
template <class T> class SharedList {
    // The room for the records that the block holding the list keeps after it.
    struct Room {
        void *at = nullptr;
        size_t bytes = 0;
        bool taken = false;
    };

public:
    // What the list's records take their room with: the block's room, when it is free and large
    // enough, else the heap.
    template <class U> class Allocator {
    public:
        using value_type = U;
        Allocator() = default;
        explicit Allocator(Room *room) : room_(room) {}
        template <class V> Allocator(const Allocator<V> &other) : room_(other.room_) {}

        U *allocate(size_t n) {
            if (room_ && !room_->taken && n <= room_->bytes / sizeof(U)) {
                room_->taken = true;
                return static_cast<U *>(room_->at);
            }
            return std::allocator<U>().allocate(n);
        }
        void deallocate(U *p, size_t n) {
            if (room_ && p == room_->at)
                room_->taken = false;
            else
                std::allocator<U>().deallocate(p, n);
        }
        // A copy of a list takes its room from the heap.
        Allocator select_on_container_copy_construction() const { return Allocator(); }
        template <class V> bool operator==(const Allocator<V> &other) const { return room_ == other.room_; }

    private:
        template <class V> friend class Allocator;
        Room *room_ = nullptr;
    };

    using value_type = T;
    using List = std::vector<T, Allocator<T>>;
    using const_iterator = typename List::const_iterator;

    SharedList() = default;
    SharedList(std::vector<T> v) { *this = std::move(v); }
    SharedList &operator=(std::vector<T> v) {
        clear();
        if (!v.empty()) {
            reserve(v.size());
            list_->list.assign(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
        }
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
    List &Edit() {
        if (!list_)
            list_ = std::make_shared<Holder>();
        else if (list_.use_count() > 1)
            list_ = std::make_shared<Holder>(list_->list);
        return list_->list;
    }
    // Room for `n` records. A list without records (or only shared ones) is made anew, its room
    // and itself in one heap block.
    void reserve(size_t n) {
        if (list_ && !list_->list.empty()) {
            Edit().reserve(n);
            return;
        }
        list_.reset();
        if (n == 0)
            return;
        if (n > std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>()))
            throw std::length_error("SharedList::reserve");
        Made made{nullptr, n * sizeof(T)};
        list_ = std::allocate_shared<Holder>(BlockAllocator<Holder>(&made), &made);
        list_->list.reserve(n);
    }
    void push_back(T v) { Edit().push_back(std::move(v)); }
    void clear() { list_.reset(); }
    // Two lists hold the very same records (not equal copies); two empty ones do too.
    bool SameAs(const SharedList &other) const { return list_ == other.list_; }

private:
    // Where the block being made keeps the records' room, and how large it is.
    struct Made {
        void *at;
        size_t bytes;
    };
    struct Holder {
        Holder() = default;
        explicit Holder(const List &other) : list(other) {}
        explicit Holder(const Made *made) : room{made->at, made->bytes, false}, list(Allocator<T>(&room)) {}
        Room room; // made before the list, and gone after it
        List list;
    };
    // What the list's block is made with: the block and the room for the records after it, in
    // one heap allocation.
    template <class U> struct BlockAllocator {
        using value_type = U;
        explicit BlockAllocator(Made *made) : made_(made) {}
        template <class V> BlockAllocator(const BlockAllocator<V> &other) : made_(other.made_) {}
        U *allocate(size_t n) {
            static_assert(alignof(U) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                          alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
            const size_t head = (n * sizeof(U) + alignof(T) - 1) / alignof(T) * alignof(T);
            unsigned char *block = static_cast<unsigned char *>(::operator new(head + made_->bytes));
            made_->at = block + head;
            return reinterpret_cast<U *>(block);
        }
        void deallocate(U *p, size_t) { ::operator delete(static_cast<void *>(p)); }
        template <class V> bool operator==(const BlockAllocator<V> &other) const { return made_ == other.made_; }
        Made *made_; // read only while the block is made
    };

    const List &Read() const {
        static const List none;
        return list_ ? list_->list : none;
    }

    std::shared_ptr<Holder> list_;
};
