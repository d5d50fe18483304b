/*
 * Searches a directory for names that match a wildcard and steps through the result. FindFile
 * reads the whole directory at once into entries_, sorted, and later calls work on that snapshot.
 * FindNextFile moves next_ forward, and the getters read the entry that Current() picks.
 * FindNextFile must therefore run once before the first entry can be read, and its FALSE can still
 * mean that a last entry is waiting.
 */
#include "base/filefind.h"

#include "base/crt.h"
#include "base/path.h"
#include "base/strings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace sc {

namespace {
wchar_t Fold(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
}
} // namespace

bool WildcardMatch(std::wstring_view pattern, std::wstring_view name) {
    // Taken literally, "*.*" would demand a dot; here it matches names without one as well.
    if (pattern == L"*.*" || pattern == L"*")
        return true;
    // Iterative match with backtracking to the last '*'.
    size_t p = 0, n = 0, star = std::wstring_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            mark = n;
        } else if (star != std::wstring_view::npos) {
            // On a mismatch the last '*' swallows one more character and matching restarts behind
            // it. With "*ab" and "aab", the first try fails at the second 'a', mark becomes 1, and
            // "ab" then matches.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    // "name." style patterns match names without an extension.
    if (p + 1 == pattern.size() && pattern[p] == L'.' && name.find(L'.') == std::wstring_view::npos)
        return true;
    return p == pattern.size();
}

} // namespace sc

BOOL CFileFind::FindFile(const wchar_t *pattern, DWORD) {
    Close();
    std::wstring pat = pattern && *pattern ? pattern : L"*.*";
    size_t cut = pat.find_last_of(L"\\/");
    // The separator stays in root_, so GetFilePath can join root and name directly, in the
    // caller's own spelling.
    root_ = cut == std::wstring::npos ? std::wstring() : pat.substr(0, cut + 1);
    std::wstring namePattern = cut == std::wstring::npos ? pat : pat.substr(cut + 1);
    if (namePattern.empty())
        return FALSE;
    std::string dir = root_.empty() ? std::string(".") : sc::ResolvePath(root_);
    if (dir.empty())
        dir.push_back('/'); // the root; not assigned from a literal, which GCC 12 warns of wrongly
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return FALSE;
    while (dirent *e = ::readdir(d)) {
        std::wstring name = sc::Utf8ToWide(e->d_name);
        if (!sc::WildcardMatch(namePattern, name))
            continue;
        Entry entry;
        entry.name = name;
        std::string full = dir;
        full += '/';
        full += e->d_name;
        struct stat st;
        // stat follows links. An entry for which it fails, such as a dangling link, is still
        // listed, just without these attributes.
        if (::stat(full.c_str(), &st) == 0) {
            entry.directory = S_ISDIR(st.st_mode);
            entry.size = entry.directory ? 0 : static_cast<ULONGLONG>(st.st_size);
            entry.readOnly = ::access(full.c_str(), W_OK) != 0;
        }
        entries_.push_back(std::move(entry));
    }
    ::closedir(d);
    // readdir promises no order. The exact comparison settles names that differ only in case.
    std::sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
        int c = _wcsicmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return entries_.empty() ? FALSE : TRUE;
}

// With two entries the first call returns TRUE, and the second returns FALSE while making the last
// entry current. Further calls leave that entry in place.
BOOL CFileFind::FindNextFile() {
    if (next_ >= entries_.size())
        return FALSE;
    ++next_;
    return next_ < entries_.size() ? TRUE : FALSE;
}

void CFileFind::Close() {
    entries_.clear();
    root_.clear();
    next_ = 0;
}

// next_ is one past the current entry, so 0 means that no step has been taken yet.
const CFileFind::Entry *CFileFind::Current() const {
    if (next_ == 0 || next_ > entries_.size())
        return nullptr;
    return &entries_[next_ - 1];
}

CString CFileFind::GetFileName() const {
    const Entry *e = Current();
    return e ? CString(e->name) : CString();
}

CString CFileFind::GetFilePath() const {
    const Entry *e = Current();
    return e ? CString(root_ + e->name) : CString();
}

CString CFileFind::GetFileTitle() const {
    const Entry *e = Current();
    if (!e)
        return CString();
    // A leading dot does not start an extension: ".profile" stays whole, while "a.tar.gz" gives
    // "a.tar".
    size_t dot = e->name.rfind(L'.');
    return CString(dot == std::wstring::npos || dot == 0 ? e->name : e->name.substr(0, dot));
}

CString CFileFind::GetRoot() const {
    return CString(root_);
}

ULONGLONG CFileFind::GetLength() const {
    const Entry *e = Current();
    return e ? e->size : 0;
}

BOOL CFileFind::IsDirectory() const {
    const Entry *e = Current();
    return e && e->directory;
}

BOOL CFileFind::IsDots() const {
    const Entry *e = Current();
    return e && e->directory && (e->name == L"." || e->name == L"..");
}

BOOL CFileFind::IsReadOnly() const {
    const Entry *e = Current();
    return e && e->readOnly;
}
