// One value that copies share until one of them changes it (copy on write), as SharedArray does
// for arrays: the meshes made from one model file hold its objects' names this way. Reading goes
// through the const value (a default-made value while none is held), every change through
// Edit() or an assignment, which give the holder a value of its own.
#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

template <class T> class SharedValue {
public:
    SharedValue() = default;
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, SharedValue> && std::constructible_from<T, U &&>)
    SharedValue &operator=(U &&value) {
        value_ = std::make_shared<T>(std::forward<U>(value));
        return *this;
    }

    const T &get() const { return value_ ? *value_ : Empty(); }
    operator const T &() const { return get(); }
    const T &operator*() const { return get(); }
    const T *operator->() const { return &get(); }

    // The value to change, a copy of its own first when another holder shares it.
    T &Edit() {
        if (!value_)
            value_ = std::make_shared<T>();
        else if (value_.use_count() > 1)
            value_ = std::make_shared<T>(*value_);
        return *value_;
    }

    // Two holders hold the very same value (not equal copies); two that hold none are the same.
    bool SameAs(const SharedValue &other) const { return value_ == other.value_; }

    friend bool operator==(const SharedValue &a, const SharedValue &b) {
        return a.SameAs(b) || a.get() == b.get();
    }
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, SharedValue>)
    friend bool operator==(const SharedValue &a, const U &b) {
        return a.get() == b;
    }

private:
    static const T &Empty() {
        static const T empty{};
        return empty;
    }

    std::shared_ptr<T> value_; // null: the default value
};
