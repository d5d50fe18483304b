// A wide text kept exactly, in the narrowest width that holds every one of its characters: one
// byte each when all are below U+0100, two when all are below U+10000, else four. A script is
// mostly ASCII, so a long one kept for reference costs a quarter of a wide string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sc {

class CompactText {
public:
    CompactText() = default;
    explicit CompactText(std::wstring_view text) { assign(text); }
    CompactText(const CompactText &other) { assign(other); }
    CompactText &operator=(const CompactText &other) {
        if (this != &other)
            assign(other);
        return *this;
    }
    CompactText &operator=(std::wstring_view text) {
        assign(text);
        return *this;
    }

    void assign(std::wstring_view text);
    void clear() {
        data_.reset();
        capacity_ = 0;
        size_ = 0;
        width_ = 1;
        ++changes_;
    }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    // Bytes per character of the kept form (1, 2 or 4).
    int Width() const { return width_; }
    wchar_t at(size_t i) const;
    // The text as a wide string again, character for character.
    std::wstring Text() const;
    // How many times a text was given or cleared: a holder that sets the text later than it
    // meant to can tell whether someone else set it in between.
    uint64_t Changes() const { return changes_; }

    bool operator==(std::wstring_view text) const;
    bool operator==(const CompactText &other) const;

private:
    void assign(const CompactText &other);

    std::unique_ptr<unsigned char[]> data_;
    size_t capacity_ = 0; // the bytes data_ holds
    size_t size_ = 0;
    int width_ = 1;
    uint64_t changes_ = 0;
};

} // namespace sc
