// Appending a long text made of many small pieces (markup, numbers, strings) to a wide string:
// the pieces are written into a buffer of the appender's own and handed to the string a few
// thousand characters at a time, so that each piece costs a copy and not a string append; or
// straight into the kept room of a TextBuffer.
#pragma once

#include "base/format.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace sc {

class TextAppender;

// Storage for a text written again and again (a script read back on each call): its room is kept
// from one writing to the next, so that a long text is neither mapped and faulted in afresh nor
// copied from a piece buffer each time. The text is the first Length() characters of the room.
// The room is one malloc block: `head` bytes that a holder may use for a header of its own, the
// characters, and one character more for a terminator, so that a holder can hand the whole block
// on as a string of another form (ReleaseBlock) and take it back later (AdoptBlock).
class TextBuffer {
public:
    explicit TextBuffer(size_t head = 0) : head_(head) {}
    ~TextBuffer() { std::free(block_); }
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    std::wstring_view View() const { return std::wstring_view(Chars(), length_); }
    size_t Length() const { return length_; }
    size_t Room() const { return size_; }
    // The length of the text written last, kept while the room is out or given back: what the
    // next writing of the same text is likely to take.
    size_t LastLength() const { return last_; }
    // Gives the room back when it holds more than `limit` characters (0: always); the text goes
    // with it.
    void Trim(size_t limit) {
        if (size_ > limit)
            Drop();
    }

protected:
    // The block and its room in characters; the buffer is empty and without a room afterwards.
    void *ReleaseBlock(size_t &room) {
        void *block = block_;
        room = size_;
        block_ = nullptr;
        size_ = length_ = 0;
        return block;
    }
    // Takes back a block that ReleaseBlock gave, in place of the room it has (which goes).
    void AdoptBlock(void *block, size_t room) {
        std::free(block_);
        block_ = static_cast<char *>(block);
        size_ = room;
        length_ = 0;
    }
    size_t Head() const { return head_; }

private:
    friend class TextAppender;
    wchar_t *Chars() const { return block_ ? reinterpret_cast<wchar_t *>(block_ + head_) : nullptr; }
    void Drop() {
        std::free(block_);
        block_ = nullptr;
        size_ = length_ = 0;
    }
    // A room of `size` characters whose first `keep` are those of the room it replaces.
    // Left uninitialised: pages past the longest text written are never touched.
    void Resize(size_t size, size_t keep) {
        const size_t bytes = head_ + (size + 1) * sizeof(wchar_t);
        if (!keep)
            Drop();
        char *block = static_cast<char *>(std::realloc(block_, bytes));
        if (!block)
            throw std::bad_alloc();
        block_ = block;
        size_ = size;
    }

    char *block_ = nullptr;
    size_t head_ = 0;
    size_t size_ = 0;
    size_t length_ = 0;
    size_t last_ = 0;
};

class TextAppender {
public:
    // The most characters Room may ask for.
    static constexpr size_t kChunk = 4096;

    // Appends to `out` through a buffer of its own.
    explicit TextAppender(std::wstring &out) : out_(&out), cur_(buffer_), end_(buffer_ + kChunk) {}
    // Keeps no text: only adds the number of characters written to `count`.
    explicit TextAppender(size_t &count) : count_(&count), cur_(buffer_), end_(buffer_ + kChunk) {}
    // Writes a new text into `target`'s room from its start, making the room larger as it needs;
    // a room smaller than `expected` characters is made that large at once (a room is only
    // touched as far as the text goes, so a generous guess costs no memory).
    explicit TextAppender(TextBuffer &target, size_t expected = 0) : target_(&target) {
        target.length_ = 0;
        expected = std::max(expected, kChunk);
        if (target.size_ < expected)
            target.Resize(expected, 0);
        cur_ = target.Chars();
        end_ = cur_ + target.size_;
    }
    ~TextAppender() { Flush(); }
    TextAppender(const TextAppender &) = delete;
    TextAppender &operator=(const TextAppender &) = delete;

    // Room for n characters (n at most kChunk) at the end of the text; the caller writes them
    // and hands the end of what it wrote to Advance.
    wchar_t *Room(size_t n) {
        if (Free() < n)
            MakeRoom(n);
        return cur_;
    }
    void Advance(wchar_t *end) { cur_ = end; }

    // A text written in the code: its length is known where it is called, so is the copy.
    template <size_t N> void Literal(const wchar_t (&text)[N]) {
        static_assert(N - 1 <= kChunk, "longer than the buffer");
        if (N - 1 > Free())
            MakeRoom(N - 1);
        if constexpr (N - 1 <= 32)
            std::memcpy(cur_, text, (N - 1) * sizeof(wchar_t));
        else
            CopyLong(cur_, text, N - 1); // the library's copy beats an inlined one here
        cur_ += N - 1;
    }
    void Append(std::wstring_view text) { Append(text.data(), text.size()); }
    void Append(const wchar_t *text, size_t n) {
        if (n > Free()) {
            AppendLong(text, n);
            return;
        }
        std::memcpy(cur_, text, n * sizeof(wchar_t));
        cur_ += n;
    }
    void Char(wchar_t c) {
        if (cur_ == end_)
            MakeRoom(1);
        *cur_++ = c;
    }
    // What "%d" and a plain "%f" write for the value.
    void Decimal(long long value) { Advance(FormatDecimal(Room(24), value)); }
    void Fixed(double value) { Advance(FormatFixed(Room(kFixedMaxChars), value)); }
    void Fixed(float value) { Advance(FormatFixed(Room(kFloatFixedMaxChars), value)); }

    // Hands what is buffered to the string (a TextBuffer: sets the length of its text).
    void Flush() {
        if (out_) {
            out_->append(buffer_, static_cast<size_t>(cur_ - buffer_));
            cur_ = buffer_;
        } else if (count_) {
            *count_ += static_cast<size_t>(cur_ - buffer_);
            cur_ = buffer_;
        } else {
            target_->length_ = target_->last_ = static_cast<size_t>(cur_ - target_->Chars());
        }
    }

private:
    size_t Free() const { return static_cast<size_t>(end_ - cur_); }
    [[gnu::noinline]] static void CopyLong(wchar_t *to, const wchar_t *from, size_t n) {
        std::memcpy(to, from, n * sizeof(wchar_t));
    }
    // Room for n more characters: the buffer handed to the string, or the target's room grown
    // (at least doubled, so that a text written the first time moves a few times only; a large
    // block grows in place or is moved by the system without a copy).
    [[gnu::noinline]] void MakeRoom(size_t n) {
        if (out_ || count_) {
            Flush();
            return;
        }
        TextBuffer &t = *target_;
        const size_t used = static_cast<size_t>(cur_ - t.Chars());
        t.Resize(std::max(t.size_ * 2, used + n + kChunk), used);
        cur_ = t.Chars() + used;
        end_ = t.Chars() + t.size_;
    }
    // A text that does not fit what is left of the buffer.
    [[gnu::noinline]] void AppendLong(const wchar_t *text, size_t n) {
        if (out_ || count_) {
            Flush();
            if (n > kChunk) {
                if (out_)
                    out_->append(text, n);
                else
                    *count_ += n;
                return;
            }
        } else {
            MakeRoom(n);
        }
        std::memcpy(cur_, text, n * sizeof(wchar_t));
        cur_ += n;
    }

    std::wstring *out_ = nullptr;
    size_t *count_ = nullptr;
    TextBuffer *target_ = nullptr;
    wchar_t *cur_ = nullptr;
    wchar_t *end_ = nullptr;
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
