// An array that copies share until one of them changes it (copy on write). Meshes made from one
// model file hold the file's vertex and face arrays this way: reading goes through the const
// interface, and every change goes through Edit(), which first takes a copy of its own when the
// array is shared.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

template <class T> class SharedArray {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    using const_reference = const T &;

    SharedArray() = default;
    SharedArray(std::vector<T> v) { Assign(std::move(v)); }
    SharedArray(std::initializer_list<T> v) { Assign(std::vector<T>(v)); }
    SharedArray &operator=(std::vector<T> v) {
        Assign(std::move(v));
        return *this;
    }
    SharedArray &operator=(std::initializer_list<T> v) {
        Assign(std::vector<T>(v));
        return *this;
    }

    size_t size() const { return data_ ? data_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T &operator[](size_t i) const { return (*data_)[i]; }
    const T *data() const { return data_ ? data_->data() : nullptr; }
    const T &front() const { return data_->front(); }
    const T &back() const { return data_->back(); }
    const_iterator begin() const { return Vector().begin(); }
    const_iterator end() const { return Vector().end(); }
    const std::vector<T> &Vector() const { return data_ ? *data_ : Empty(); }
    operator const std::vector<T> &() const { return Vector(); }
    bool operator==(const std::vector<T> &other) const { return Vector() == other; }

    // The array to change, a copy of its own first when another holder shares it.
    std::vector<T> &Edit() {
        if (!data_)
            data_ = std::make_shared<std::vector<T>>();
        else if (data_.use_count() > 1)
            data_ = std::make_shared<std::vector<T>>(*data_);
        return *data_;
    }
    void clear() { data_.reset(); }
    void push_back(const T &v) { Edit().push_back(v); }
    template <class... A> T &emplace_back(A &&...args) { return Edit().emplace_back(std::forward<A>(args)...); }
    void resize(size_t n) { Edit().resize(n); }
    void resize(size_t n, const T &v) { Edit().resize(n, v); }
    void assign(size_t n, const T &v) { Edit().assign(n, v); }
    void reserve(size_t n) { Edit().reserve(n); }

    // True while another holder refers to the same elements.
    bool IsShared() const { return data_ && data_.use_count() > 1; }
    // Two arrays hold the very same elements (not equal copies).
    bool SameAs(const SharedArray &other) const { return data_ == other.data_; }

private:
    void Assign(std::vector<T> v) {
        if (v.empty())
            data_.reset();
        else
            data_ = std::make_shared<std::vector<T>>(std::move(v));
    }
    static const std::vector<T> &Empty() {
        static const std::vector<T> empty;
        return empty;
    }

    std::shared_ptr<std::vector<T>> data_;
};
