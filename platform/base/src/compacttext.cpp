#include "base/compacttext.h"

#include <cstring>
#include <cwchar>

#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
#include <emmintrin.h>
#define SC_NARROW16 1
#else
#define SC_NARROW16 0
#endif

namespace sc {

namespace {

// The bytes a character needs; a negative wchar_t is a value beyond any narrow form.
int WidthOf(std::wstring_view text) {
    uint32_t any = 0;
    for (wchar_t c : text)
        any |= static_cast<uint32_t>(c);
    return any < 0x100 ? 1 : any < 0x10000 ? 2 : 4;
}

template <class T> void Narrow(const wchar_t *from, size_t n, unsigned char *to) {
    T *out = reinterpret_cast<T *>(to);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<T>(from[i]);
}

template <class T> void Widen(const unsigned char *from, size_t n, wchar_t *to) {
    const T *in = reinterpret_cast<const T *>(from);
    for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<wchar_t>(in[i]);
}

template <class T> bool Same(const unsigned char *kept, std::wstring_view text) {
    const T *in = reinterpret_cast<const T *>(kept);
    for (size_t i = 0; i < text.size(); ++i)
        if (static_cast<wchar_t>(in[i]) != text[i])
            return false;
    return true;
}

// Narrows text to one byte a character into `to` in the pass that finds whether every character
// fits one; false when one does not (what `to` holds then is of no use).
bool NarrowIfNarrow(std::wstring_view text, unsigned char *to) {
    const wchar_t *from = text.data();
    const size_t n = text.size();
    size_t i = 0;
    uint32_t any = 0;
#if SC_NARROW16
    __m128i wide = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 4));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 8));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 12));
        wide = _mm_or_si128(wide, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
        // Exact for characters below 0x100, the only ones kept when the pass succeeds.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), bytes);
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), wide);
    any = lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
    for (; i < n; ++i) {
        any |= static_cast<uint32_t>(from[i]);
        to[i] = static_cast<unsigned char>(from[i]);
    }
    return any < 0x100;
}

} // namespace

void CompactText::assign(std::wstring_view text) {
    // A text set again in a room that suits it narrow (an echo after the one before) is narrowed
    // in one pass; a text that turns out wider is set below as any other.
    if (!text.empty() && data_ && capacity_ >= text.size() && capacity_ / 2 <= text.size() &&
        NarrowIfNarrow(text, data_.get())) {
        size_ = text.size();
        width_ = 1;
        ++changes_;
        return;
    }
    const int width = WidthOf(text);
    const size_t bytes = text.size() * static_cast<size_t>(width);
    // The room of the text before takes the new one when it fits and is at most twice as large
    // (a text set many times over costs no allocation; a long one's room still goes with it).
    if (!(bytes && data_ && capacity_ >= bytes && capacity_ / 2 <= bytes)) {
        data_.reset(bytes ? new unsigned char[bytes] : nullptr);
        capacity_ = bytes;
    }
    unsigned char *data = data_.get();
    switch (width) {
    case 1:
        Narrow<uint8_t>(text.data(), text.size(), data);
        break;
    case 2:
        Narrow<uint16_t>(text.data(), text.size(), data);
        break;
    default:
        if (!text.empty())
            std::memcpy(data, text.data(), text.size() * sizeof(wchar_t));
        break;
    }
    size_ = text.size();
    width_ = width;
    ++changes_;
}

void CompactText::assign(const CompactText &other) {
    std::unique_ptr<unsigned char[]> data(other.size_ ? new unsigned char[other.size_ * other.width_]
                                                      : nullptr);
    if (other.size_)
        std::memcpy(data.get(), other.data_.get(), other.size_ * other.width_);
    data_ = std::move(data);
    capacity_ = other.size_ * static_cast<size_t>(other.width_);
    size_ = other.size_;
    width_ = other.width_;
    ++changes_;
}

wchar_t CompactText::at(size_t i) const {
    switch (width_) {
    case 1:
        return static_cast<wchar_t>(data_[i]);
    case 2:
        return static_cast<wchar_t>(reinterpret_cast<const uint16_t *>(data_.get())[i]);
    default:
        return reinterpret_cast<const wchar_t *>(data_.get())[i];
    }
}

std::wstring CompactText::Text() const {
    std::wstring out(size_, L'\0');
    switch (width_) {
    case 1:
        Widen<uint8_t>(data_.get(), size_, out.data());
        break;
    case 2:
        Widen<uint16_t>(data_.get(), size_, out.data());
        break;
    default:
        if (size_)
            std::memcpy(out.data(), data_.get(), size_ * sizeof(wchar_t));
        break;
    }
    return out;
}

bool CompactText::operator==(std::wstring_view text) const {
    if (text.size() != size_)
        return false;
    switch (width_) {
    case 1:
        return Same<uint8_t>(data_.get(), text);
    case 2:
        return Same<uint16_t>(data_.get(), text);
    default:
        return Same<wchar_t>(data_.get(), text);
    }
}

bool CompactText::operator==(const CompactText &other) const {
    if (size_ != other.size_)
        return false;
    // The width follows from the text: texts kept in different widths differ.
    return width_ == other.width_ &&
           (size_ == 0 || std::memcmp(data_.get(), other.data_.get(), size_ * width_) == 0);
}

} // namespace sc
