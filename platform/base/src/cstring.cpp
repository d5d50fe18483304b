/*
 * Wraps one std::wstring, s_, in a string class that takes lengths and positions as int. Searches
 * answer -1 when nothing is found, and the extracting methods clamp their arguments and return new
 * strings. Trimming and case changes edit s_ in place and return *this, so calls can be chained.
 * An exception is thrown just for a bad index in GetAt and SetAt, and for a bad length in the
 * constructor, Append and the buffer calls. GetBuffer hands out the storage of s_ itself, so
 * ReleaseBuffer has to follow the writing to set the real length.
 */
#include "base/cstring.h"

#include "base/crt.h"
#include "base/strings.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {
// wcschr also finds the terminator, so without the test of c a NUL inside the string would count
// as a member of every set. A null set has no members.
bool Contains(const wchar_t *chars, wchar_t c) {
    return chars && c && std::wcschr(chars, c);
}
// The range runs from tab to carriage return. Other Unicode spaces, such as U+00A0, are not
// trimmed.
bool IsWhite(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}
} // namespace

CString::CString(const wchar_t *text, int length) {
    if (length < 0)
        AfxThrowInvalidArgException();
    // Exactly length characters are copied, NULs included, so text must hold that many. A null
    // text leaves the string empty whatever the length.
    if (text)
        s_.assign(text, static_cast<size_t>(length));
}

CString::CString(const char *utf8) : s_(sc::Utf8ToWide(utf8 ? utf8 : "")) {}

wchar_t CString::GetAt(int index) const {
    if (index < 0 || index > GetLength())
        AfxThrowInvalidArgException();
    // An index equal to the length is allowed and reads the terminator that c_str() provides;
    // SetAt refuses that position.
    return s_.c_str()[index];
}

void CString::SetAt(int index, wchar_t ch) {
    if (index < 0 || index >= GetLength())
        AfxThrowInvalidArgException();
    s_[static_cast<size_t>(index)] = ch;
}

void CString::Append(const wchar_t *text, int length) {
    if (length < 0)
        AfxThrowInvalidArgException();
    if (text)
        s_.append(text, static_cast<size_t>(length));
}

int CString::Compare(const wchar_t *text) const {
    int r = std::wcscmp(s_.c_str(), text ? text : L"");
    // wcscmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Only A to Z are folded by _wcsicmp, so accented letters that differ in case compare as
// different.
int CString::CompareNoCase(const wchar_t *text) const {
    return _wcsicmp(s_.c_str(), text ? text : L"");
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start > GetLength())
        return -1;
    size_t i = s_.find(ch, static_cast<size_t>(start));
    return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

// A start equal to the length is valid: an empty text is found there, any other gives -1.
int CString::Find(const wchar_t *text, int start) const {
    if (!text || start < 0 || start > GetLength())
        return -1;
    size_t i = s_.find(text, static_cast<size_t>(start));
    return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

int CString::ReverseFind(wchar_t ch) const {
    size_t i = s_.rfind(ch);
    return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

int CString::FindOneOf(const wchar_t *chars) const {
    if (!chars)
        return -1;
    size_t i = s_.find_first_of(chars);
    return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

CString CString::Left(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

// The start is clamped first because the limit for count depends on it. For "abcd", Mid(2, 10)
// becomes start 2 and count 2 and gives "cd"; Mid(9, 1) gives an empty string.
CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const wchar_t *chars) const {
    size_t n = 0;
    while (n < s_.size() && Contains(chars, s_[n]))
        ++n;
    return CString(s_.substr(0, n));
}

CString CString::SpanExcluding(const wchar_t *chars) const {
    size_t n = 0;
    while (n < s_.size() && !Contains(chars, s_[n]))
        ++n;
    return CString(s_.substr(0, n));
}

// Runs of delimiters are skipped, so no empty token comes from the middle of the text. With "a,,b"
// and ",", start 0 gives "a" and moves to 2, then "b" and moves to 4, and the third call gives an
// empty string and sets start to -1.
CString CString::Tokenize(const wchar_t *tokens, int &start) const {
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    size_t i = static_cast<size_t>(start);
    while (i < s_.size() && Contains(tokens, s_[i]))
        ++i;
    if (i >= s_.size()) {
        start = -1;
        return CString();
    }
    size_t j = i;
    while (j < s_.size() && !Contains(tokens, s_[j]))
        ++j;
    // Steps over the one delimiter that ended the token. At the end of the text start becomes the
    // length, so the last token is still returned with a start that is not -1.
    start = static_cast<int>(j < s_.size() ? j + 1 : j);
    return CString(s_.substr(i, j - i));
}

// Maps one character to one character under the current C locale, so the length stays the same.
CString &CString::MakeUpper() {
    for (wchar_t &c : s_)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return *this;
}

CString &CString::MakeLower() {
    for (wchar_t &c : s_)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return *this;
}

CString &CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

CString &CString::TrimLeft() {
    size_t n = 0;
    while (n < s_.size() && IsWhite(s_[n]))
        ++n;
    s_.erase(0, n);
    return *this;
}
CString &CString::TrimLeft(wchar_t ch) {
    size_t n = 0;
    while (n < s_.size() && s_[n] == ch)
        ++n;
    s_.erase(0, n);
    return *this;
}
CString &CString::TrimLeft(const wchar_t *chars) {
    size_t n = 0;
    while (n < s_.size() && Contains(chars, s_[n]))
        ++n;
    s_.erase(0, n);
    return *this;
}
CString &CString::TrimRight() {
    while (!s_.empty() && IsWhite(s_.back()))
        s_.pop_back();
    return *this;
}
CString &CString::TrimRight(wchar_t ch) {
    while (!s_.empty() && s_.back() == ch)
        s_.pop_back();
    return *this;
}
CString &CString::TrimRight(const wchar_t *chars) {
    while (!s_.empty() && Contains(chars, s_.back()))
        s_.pop_back();
    return *this;
}
CString &CString::Trim() {
    return TrimRight().TrimLeft();
}
CString &CString::Trim(wchar_t ch) {
    return TrimRight(ch).TrimLeft(ch);
}
CString &CString::Trim(const wchar_t *chars) {
    return TrimRight(chars).TrimLeft(chars);
}

int CString::Replace(wchar_t from, wchar_t to) {
    int n = 0;
    for (wchar_t &c : s_)
        if (c == from) {
            c = to;
            ++n;
        }
    return n;
}

int CString::Replace(const wchar_t *from, const wchar_t *to) {
    if (!from || !*from)
        return 0;
    // Both arguments are copied first because they may point into s_, which the loop changes.
    std::wstring f(from), t(to ? to : L"");
    int n = 0;
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
    for (size_t i = s_.find(f); i != std::wstring::npos; i = s_.find(f, i + t.size())) {
        s_.replace(i, f.size(), t);
        ++n;
    }
    return n;
}

int CString::Remove(wchar_t ch) {
    size_t before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, wchar_t ch) {
    index = std::clamp(index, 0, GetLength());
    s_.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t *text) {
    index = std::clamp(index, 0, GetLength());
    if (text)
        s_.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    index = std::max(index, 0);
    // erase throws for a position beyond the end, hence the test of index; a count that is too
    // large is cut to what remains.
    if (count > 0 && index < GetLength())
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

wchar_t *CString::GetBuffer(int minLength) {
    if (minLength < 0)
        AfxThrowInvalidArgException();
    // The string itself grows, not just its capacity, so all minLength positions may be written.
    // Until ReleaseBuffer, GetLength counts the zero padding too.
    if (static_cast<size_t>(minLength) > s_.size())
        s_.resize(static_cast<size_t>(minLength), L'\0');
    return s_.data();
}

wchar_t *CString::GetBufferSetLength(int length) {
    if (length < 0)
        AfxThrowInvalidArgException();
    s_.resize(static_cast<size_t>(length), L'\0');
    return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means up to the first NUL: after GetBuffer(260) on an empty string and
    // writing "abc", the length becomes 3.
    if (newLength < 0)
        newLength = static_cast<int>(std::wcslen(s_.c_str()));
    // A length beyond the buffer is refused, since those characters were never handed out for
    // writing.
    if (newLength > GetLength())
        AfxThrowInvalidArgException();
    s_.resize(static_cast<size_t>(newLength));
}
