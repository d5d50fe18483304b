// CString: the class library's wide string with the members the system uses. A position out of
// range throws CInvalidArgException; counts given to Left/Right/Mid are clamped as there.
#pragma once

#include "base/exception.h"
#include "base/format.h"

#include <string>
#include <string_view>

// Wraps one std::wstring and converts implicitly from and to wide pointers. The inline members
// that take a pointer and build or extend the text treat null as empty text.
class CString {
public:
    CString() = default;
    // A std::wstring must not be built from null, hence the check. Copying stops at the first
    // terminator, while the std::wstring constructors keep embedded zeros.
    CString(const wchar_t *text) : s_(text ? text : L"") {}
    CString(const wchar_t *text, int length);
    // A zero or negative count gives an empty string; cast directly, -1 would become a huge size.
    CString(wchar_t ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
    CString(const std::wstring &text) : s_(text) {}
    CString(std::wstring &&text) : s_(std::move(text)) {}
    CString(std::wstring_view text) : s_(text) {}
    // Explicit, so narrow text is not turned into a CString silently in a call.
    explicit CString(const char *utf8);

    // Counts wide characters, embedded zeros included, without the terminator.
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }

    // GetAt accepts the position of the terminator (it reads 0), as the class library does.
    wchar_t GetAt(int index) const;
    void SetAt(int index, wchar_t ch);
    // Returns a copy of the character, so s[i] = ch does not compile; write through SetAt.
    wchar_t operator[](int index) const { return GetAt(index); }

    // The pointer leads into s_ itself: changing or destroying the string can leave it dangling,
    // so copy the text if it must last longer.
    operator const wchar_t *() const { return s_.c_str(); }
    const wchar_t *GetString() const { return s_.c_str(); }
    const std::wstring &str() const { return s_; }

    CString &operator=(const wchar_t *text) {
        s_ = text ? text : L"";
        return *this;
    }
    // The result has length 1 whatever the character is, so assigning L'\0' does not empty the
    // string.
    CString &operator=(wchar_t ch) {
        s_.assign(1, ch);
        return *this;
    }
    CString &operator=(const std::wstring &text) {
        s_ = text;
        return *this;
    }
    CString &operator+=(const CString &text) {
        s_ += text.s_;
        return *this;
    }
    CString &operator+=(const wchar_t *text) {
        // Null appends nothing; passing it on to std::wstring would be undefined.
        if (text)
            s_ += text;
        return *this;
    }
    CString &operator+=(wchar_t ch) {
        s_ += ch;
        return *this;
    }
    void Append(const wchar_t *text) { *this += text; }
    void Append(const wchar_t *text, int length);
    void AppendChar(wchar_t ch) { s_ += ch; }

    int Compare(const wchar_t *text) const;
    int CompareNoCase(const wchar_t *text) const;

    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t *text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t *chars) const;

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const wchar_t *chars) const;
    CString SpanExcluding(const wchar_t *chars) const;
    // Next token after `start` separated by any of `tokens`; start becomes -1 at the end.
    CString Tokenize(const wchar_t *tokens, int &start) const;

    CString &MakeUpper();
    CString &MakeLower();
    CString &MakeReverse();
    CString &Trim();
    CString &Trim(wchar_t ch);
    CString &Trim(const wchar_t *chars);
    CString &TrimLeft();
    CString &TrimLeft(wchar_t ch);
    CString &TrimLeft(const wchar_t *chars);
    CString &TrimRight();
    CString &TrimRight(wchar_t ch);
    CString &TrimRight(const wchar_t *chars);

    int Replace(wchar_t from, wchar_t to);
    int Replace(const wchar_t *from, const wchar_t *to);
    int Remove(wchar_t ch);
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t *text);
    int Delete(int index, int count = 1);

    // The new text is formatted before s_ is replaced, so the string's own text may be among the
    // arguments, as in s.Format(L"[%s]", s.GetString()).
    template <class... A> void Format(const wchar_t *format, const A &...args) {
        s_ = sc::Format(format, args...);
    }
    // Here too the arguments are read before s_ grows, so they may point into this string.
    template <class... A> void AppendFormat(const wchar_t *format, const A &...args) {
        s_ += sc::Format(format, args...);
    }

    // Direct buffer access: write at most `minLength` characters, then ReleaseBuffer.
    wchar_t *GetBuffer(int minLength = 0);
    wchar_t *GetBufferSetLength(int length);
    // Sets the length to `newLength`, or to the first terminator when -1.
    void ReleaseBuffer(int newLength = -1);

    friend CString operator+(const CString &a, const CString &b) { return CString(a.s_ + b.s_); }
    // The inner parentheses are needed because + binds tighter than ?:. The sum is a temporary, so
    // the result takes over its buffer through the moving constructor.
    friend CString operator+(const CString &a, const wchar_t *b) { return CString(a.s_ + (b ? b : L"")); }
    friend CString operator+(const wchar_t *a, const CString &b) { return CString((a ? a : L"") + b.s_); }
    friend CString operator+(const CString &a, wchar_t b) { return CString(a.s_ + b); }
    friend CString operator+(wchar_t a, const CString &b) { return CString(a + b.s_); }

    // Compares the full contents, including anything after an embedded zero.
    friend bool operator==(const CString &a, const CString &b) { return a.s_ == b.s_; }
    // Without the pointer overloads, s == L"x" would be ambiguous, since either side could convert
    // to the other's type.
    friend bool operator==(const CString &a, const wchar_t *b) { return a.Compare(b) == 0; }
    // Swapping the sides is harmless because only a zero result matters.
    friend bool operator==(const wchar_t *a, const CString &b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString &a, const CString &b) { return a.s_ != b.s_; }
    friend bool operator!=(const CString &a, const wchar_t *b) { return a.Compare(b) != 0; }
    friend bool operator!=(const wchar_t *a, const CString &b) { return b.Compare(a) != 0; }
    // Ordering goes by character value, with no locale or case folding: L"Z" (0x5A) comes before
    // L"a" (0x61), and L"ab" before L"abc".
    friend bool operator<(const CString &a, const CString &b) { return a.s_ < b.s_; }
    friend bool operator>(const CString &a, const CString &b) { return a.s_ > b.s_; }
    friend bool operator<=(const CString &a, const CString &b) { return a.s_ <= b.s_; }
    friend bool operator>=(const CString &a, const CString &b) { return a.s_ >= b.s_; }

private:
    // The only state of the class; pointers from the conversion operator and GetString, and the
    // reference from str(), refer to it directly.
    std::wstring s_;
};

using CStringW = CString;
