// The pieces the space script is written from: records written straight into room made for them,
// and the script's numbers, truth values and texts as its writer prints them. Shared by the
// writer's sections (CSS_SpaceWriter*.cpp).
#pragma once

#include "base/format.h"
#include "base/textappender.h"
#include "xml/xmlescape.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CPtrArray;

namespace spacescript {

using sc::TextAppender;

// Copies `Bytes` bytes (a text of known length) in moves of `Width` bytes, the last one
// overlapping the one before it, unrolled: neither a call nor the string instruction such a copy
// otherwise becomes. The moves go through a vector of that width, which is two 16-byte moves in
// code for any x86-64 processor and one 32-byte move in code for those with AVX2 (the writer of
// such code, WriteInto32, is compiled for them).
template <size_t Width, size_t Bytes> inline void MoveFixed(char *to, const char *from) {
    static_assert(Bytes % 4 == 0 && Width >= 4);
    if constexpr (Bytes == 0) {
        return;
    } else if constexpr (Bytes < Width) {
        MoveFixed<Width / 2, Bytes>(to, from);
    } else {
        typedef char Piece __attribute__((vector_size(Width < 16 ? 16 : Width)));
        auto move = [&](size_t at) {
            if constexpr (Width < 16) {
                char piece[Width];
                std::memcpy(piece, from + at, Width);
                std::memcpy(to + at, piece, Width);
            } else {
                Piece piece;
                std::memcpy(&piece, from + at, Width);
                std::memcpy(to + at, &piece, Width);
            }
        };
        [&]<size_t... I>(std::index_sequence<I...>) {
            (move(I * Width), ...);
        }
        (std::make_index_sequence<Bytes / Width>());
        if constexpr (Bytes % Width != 0)
            move(Bytes - Width);
    }
}

// Joins texts written in the code into one, at compile time: markup around a word known where it
// is written is then copied in one piece.
template <size_t N> struct JoinedText { wchar_t text[N]; };
template <size_t... N> constexpr auto Join(const wchar_t (&...parts)[N]) {
    JoinedText<(N + ...) - sizeof...(N) + 1> out{};
    size_t at = 0;
    (
        [&](const wchar_t *part, size_t n) {
            for (size_t i = 0; i < n; ++i)
                out.text[at++] = part[i];
        }(parts, N - 1),
        ...);
    return out;
}

// Writes the pieces of one record straight into room made for the whole record beforehand
// (TextAppender::Room), without a check per piece: the record's length is bounded first. Markup
// is moved `Width` bytes at a time.
template <size_t Width> class RecordWriter {
public:
    explicit RecordWriter(wchar_t *at) : at_(at) {}
    template <size_t N> void Literal(const wchar_t (&text)[N]) {
        MoveFixed<Width, (N - 1) * sizeof(wchar_t)>(reinterpret_cast<char *>(at_),
                                                    reinterpret_cast<const char *>(text));
        at_ += N - 1;
    }
    void Append(std::wstring_view text) {
        std::memcpy(at_, text.data(), text.size() * sizeof(wchar_t));
        at_ += text.size();
    }
    void Char(wchar_t c) { *at_++ = c; }
    void Decimal(long long value) { at_ = sc::FormatDecimal(at_, value); }
    void Fixed(double value) { at_ = sc::FormatFixed(at_, value); }
    void Fixed(float value) { at_ = sc::FormatFixed(at_, value); }
    // Escaped up to its first null character, in one pass.
    void EscapedPrinted(const std::wstring &text) { at_ = sc::EscapeXmlUntilNullInto(at_, text); }
    wchar_t *End() const { return at_; }

private:
    wchar_t *at_;
};

inline void AppendEscaped(TextAppender &w, std::wstring_view text) {
    sc::AppendEscapedXml(w, text);
}
// A string escaped as "%s" prints it: up to its first null character.
inline void AppendEscapedPrinted(TextAppender &w, const std::wstring &text) {
    sc::AppendEscapedXml(w, sc::AsPrinted(text));
}
template <size_t Width> void AppendEscapedPrinted(RecordWriter<Width> &w, const std::wstring &text) {
    w.EscapedPrinted(text);
}

// The most characters a record's escaped text takes.
inline size_t EscapedBound(const std::wstring &text) {
    return text.size() * sc::kXmlEscapeWidest;
}

// Writes a record through a RecordWriter at `at`; everything it calls is inlined, so that the
// writer's position stays in a register. Returns the end of the record.
template <class Write> [[gnu::flatten]] wchar_t *WriteInto16(wchar_t *at, const Write &write) {
    RecordWriter<16> record(at);
    write(record);
    return record.End();
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with 32-byte moves of the markup, for processors with AVX2: half the moves of a record.
template <class Write>
[[gnu::flatten, gnu::target("avx2")]] wchar_t *WriteInto32(wchar_t *at, const Write &write) {
    RecordWriter<32> record(at);
    write(record);
    return record.End();
}

// True where the records are written with 32-byte moves. SC_WRITER_NO_AVX2 in the environment
// keeps the writer on its 16-byte moves, so that the tests cover them on processors with AVX2.
inline bool WideMoves() {
    static const bool wide = __builtin_cpu_supports("avx2") && !std::getenv("SC_WRITER_NO_AVX2");
    return wide;
}
#endif

template <class Write> wchar_t *WriteInto(wchar_t *at, const Write &write) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideMoves())
        return WriteInto32(at, write);
#endif
    return WriteInto16(at, write);
}

// Writes a record of at most `bound` characters (the markup and numbers of `write` at their
// widest, its texts escaped at their widest) into room made for it at once, or piece by piece
// when it is longer than such room may be.
// The bounds are set by hand beside the records they bound: a record that outgrew its bound has
// written past its room, and the writer stops there rather than hand on a damaged script (the
// tests write every record at its widest).
template <class Write> void WriteRecord(TextAppender &w, size_t bound, const Write &write) {
    if (bound <= TextAppender::kChunk) {
        wchar_t *const room = w.Room(bound);
        wchar_t *const end = WriteInto(room, write);
        if (static_cast<size_t>(end - room) > bound) {
            std::fputs("space script writer: a record outgrew its bound\n", stderr);
            std::abort();
        }
        w.Advance(end);
    } else {
        write(w);
    }
}

// The pieces of the script as the writer's printf formats wrote them: "%d" of a 32-bit value, a
// plain "%f", "%s" of a string (up to a null character), escaped or not, and "true"/"false".
template <class W> void Int(W &w, long long value) {
    w.Decimal(static_cast<int32_t>(value));
}
// A float is written from its own bits, a double as it stands: "%f" prints both as the double.
template <class W, class R> void Real(W &w, R value) {
    w.Fixed(value);
}
// True for a text holding '&', '<' or the apostrophe.
inline bool BreaksAttribute(std::wstring_view text) {
    for (wchar_t c : text)
        if (c == L'&' || c == L'<' || c == L'\'')
            return true;
    return false;
}
// A value the script writes raw. One holding '&', '<' or the apostrophe would break the attribute
// and leave the saved space unreadable, so such a value is escaped; every other value is written
// as it stands.
template <class W> void Text(W &w, const std::wstring &text) {
    const std::wstring_view printed = sc::AsPrinted(text);
    if (BreaksAttribute(printed))
        AppendEscaped(w, printed);
    else
        w.Append(printed);
}
template <class W> void Escaped(W &w, const std::wstring &text) {
    AppendEscapedPrinted(w, text);
}
template <class W> void Bool(W &w, bool value) {
    if (value)
        w.Literal(L"true");
    else
        w.Literal(L"false");
}
// The same after a text written in the code: the end of one attribute and the name of the next.
template <class W, size_t N> void Int(W &w, const wchar_t (&before)[N], long long value) {
    w.Literal(before);
    Int(w, value);
}
template <class W, size_t N, class R> void Real(W &w, const wchar_t (&before)[N], R value) {
    w.Literal(before);
    Real(w, value);
}
template <class W, size_t N> void Text(W &w, const wchar_t (&before)[N], const std::wstring &text) {
    w.Literal(before);
    Text(w, text);
}
template <class W, size_t N> void Escaped(W &w, const wchar_t (&before)[N], const std::wstring &text) {
    w.Literal(before);
    Escaped(w, text);
}
template <class W, size_t N> void Bool(W &w, const wchar_t (&before)[N], bool value) {
    w.Literal(before);
    Bool(w, value);
}

// The sections written apart from the items: the event definitions (those of `regenerated` left
// out) and the in-scene dialogs.
void WriteEvents(TextAppender &w, const CPtrArray &events, const std::vector<bool> &regenerated, bool complete);
void WriteDialogs(TextAppender &w, const CPtrArray &dialogs);

} // namespace spacescript
