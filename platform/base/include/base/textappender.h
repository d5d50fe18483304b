// Appending a long text made of many small pieces (markup, numbers, strings) to a wide string:
// the pieces are written into a buffer of the appender's own and handed to the string a few
// thousand characters at a time, so that each piece costs a copy and not a string append.
#pragma once

#include "base/format.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace sc {

class TextAppender {
public:
    // The most characters Room may ask for.
    static constexpr size_t kChunk = 4096;

    explicit TextAppender(std::wstring &out) : out_(out) {}
    ~TextAppender() { Flush(); }
    TextAppender(const TextAppender &) = delete;
    TextAppender &operator=(const TextAppender &) = delete;

    // Room for n characters (n at most kChunk) at the end of the text; the caller writes them
    // and hands the end of what it wrote to Advance.
    wchar_t *Room(size_t n) {
        if (kChunk - used_ < n)
            Flush();
        return buffer_ + used_;
    }
    void Advance(wchar_t *end) { used_ = static_cast<size_t>(end - buffer_); }

    // A text written in the code: its length is known where it is called, so is the copy.
    template <size_t N> void Literal(const wchar_t (&text)[N]) {
        static_assert(N - 1 <= kChunk, "longer than the buffer");
        if (N - 1 > kChunk - used_)
            Flush();
        if constexpr (N - 1 <= 32)
            std::memcpy(buffer_ + used_, text, (N - 1) * sizeof(wchar_t));
        else
            CopyLong(buffer_ + used_, text, N - 1); // the library's copy beats an inlined one here
        used_ += N - 1;
    }
    void Append(std::wstring_view text) { Append(text.data(), text.size()); }
    void Append(const wchar_t *text, size_t n) {
        if (n > kChunk - used_) {
            AppendLong(text, n);
            return;
        }
        std::memcpy(buffer_ + used_, text, n * sizeof(wchar_t));
        used_ += n;
    }
    void Char(wchar_t c) {
        if (used_ == kChunk)
            Flush();
        buffer_[used_++] = c;
    }
    // What "%d" and a plain "%f" write for the value.
    void Decimal(long long value) { Advance(FormatDecimal(Room(24), value)); }
    void Fixed(double value) { Advance(FormatFixed(Room(kFixedMaxChars), value)); }

    // Hands what is buffered to the string.
    void Flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }

private:
    [[gnu::noinline]] static void CopyLong(wchar_t *to, const wchar_t *from, size_t n) {
        std::memcpy(to, from, n * sizeof(wchar_t));
    }
    // A text that does not fit what is left of the buffer.
    [[gnu::noinline]] void AppendLong(const wchar_t *text, size_t n) {
        Flush();
        if (n > kChunk) {
            out_.append(text, n);
            return;
        }
        std::memcpy(buffer_, text, n * sizeof(wchar_t));
        used_ = n;
    }

    std::wstring &out_;
    size_t used_ = 0;
    wchar_t buffer_[kChunk];
};

// A string as "%s" prints it: up to its first null character.
inline std::wstring_view AsPrinted(const std::wstring &text) {
    size_t n = 0;
    while (n < text.size() && text[n] != L'\0')
        ++n;
    return std::wstring_view(text.data(), n);
}

} // namespace sc
