/*
 * Converts between wide strings, taken as one code point per wchar_t, and UTF-8, UTF-16,
 * Windows-1252 or plain low bytes. Conversions report no errors: the Unicode ones put U+FFFD in
 * place of what they cannot convert, WideToAnsi puts '?', and WideToLowBytes just drops the high
 * bits. IsValidUtf8 and Utf8ToWide share DecodeUtf8, so they agree on what is malformed.
 */
#include "base/strings.h"

namespace sc {

namespace {
// Does not check c, so callers first replace surrogates and values beyond U+10FFFF. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
constexpr char32_t kReplacement = 0xFFFD;
} // namespace

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

void WideToUtf8(std::wstring_view text, std::string &out) {
    out.clear();
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        // Where wchar_t is signed, a negative value has become a huge char32_t by now, so the
        // upper bound catches it too.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = kReplacement;
        AppendUtf8(out, c);
    }
}

namespace {

// The code point of the well-formed sequence at text[i] and its length; 0 for a malformed one
// (a stray or missing continuation byte, an overlong form, a surrogate, or beyond U+10FFFF).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t &c) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    size_t extra;
    char32_t least; // the smallest code point that needs this many bytes
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F, extra = 1, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F, extra = 2, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07, extra = 3, least = 0x10000;
    } else {
        return 0;
    }
    // Needs i < text.size(), or the subtraction would wrap. With two bytes left and extra 2, 2 <=
    // 2 rejects the cut-off sequence before the loop can read past the end.
    if (text.size() - i <= extra)
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char n = static_cast<unsigned char>(text[i + k]);
        if ((n & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (n & 0x3F);
    }
    // The bytes E0 80 AF pass the loop and give 0x2F, which is below 0x800 and so is rejected as
    // overlong.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return extra + 1;
}

} // namespace

bool IsValidUtf8(std::string_view text, size_t *badOffset) {
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        const size_t length = DecodeUtf8(text, i, c);
        if (!length) {
            // Set only on failure, to the start of the bad sequence and not to the byte that broke
            // it: 61 E2 28 reports 1.
            if (badOffset)
                *badOffset = i;
            return false;
        }
        i += length;
    }
    return true;
}

std::wstring Utf8ToWide(std::string_view text) {
    // Every byte gives at most one character.
    std::wstring out(text.size(), L'\0');
    out.resize(Utf8ToWide(text, out.data()));
    return out;
}

// The caller provides room for text.size() characters. No terminator is written; the return value
// is the number of characters stored.
size_t Utf8ToWide(std::string_view text, wchar_t *out) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out[n++] = static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        char32_t c;
        const size_t length = DecodeUtf8(text, i, c);
        // A malformed sequence gives one replacement character for its first byte, so that an
        // overlong form never turns into the character it encodes ("\xC0\xAE" is not ".").
        out[n++] = static_cast<wchar_t>(length ? c : kReplacement);
        // Stepping one byte after a failure lets the bytes behind it be tried again: E2 82 41
        // gives two replacement characters and then 'A'.
        i += length ? length : 1;
    }
    return n;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = kReplacement;
        if (c >= 0x10000) {
            // The 20 bits left after the subtraction are split in two halves: U+1F600 becomes
            // 0xF600, whose top bits 0x3D give D83D and low bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // A pair counts only when a low surrogate directly follows the high one. Otherwise the
        // high one is replaced alone and the next unit is examined by itself.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The result needs a wchar_t wider
            // than 16 bits.
            char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out += static_cast<wchar_t>(c);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(kReplacement);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::string WideToAnsi(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const char32_t c = static_cast<char32_t>(w);
        char byte = '?';
        // Code points 0x80 to 0x9F must not pass straight through, because most of those bytes
        // mean other characters. The table decides: U+20AC gives 0x80, U+0081 gives itself, and
        // U+0080 is not listed and gives '?'.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<char>(c);
        } else {
            for (int i = 0; i < 32; ++i)
                if (kAnsiHigh[i] == c) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
        }
        out += byte;
    }
    return out;
}

std::wstring AnsiToWide(std::string_view text) {
    std::wstring out(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        out[i] = static_cast<wchar_t>(b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : b);
    }
    return out;
}

// Loses everything above the low byte, so U+0141 becomes 0x41. Bytes widened by LowBytesToWide
// come back unchanged.
std::string WideToLowBytes(std::wstring_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned>(text[i]) & 0xFF);
    return out;
}

std::wstring LowBytesToWide(std::string_view text) {
    std::wstring out(text.size(), L'\0');
    // Going through unsigned char prevents sign extension: byte 0xE9 becomes U+00E9 and not a
    // negative value.
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return out;
}

} // namespace sc
