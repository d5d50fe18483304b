// CFileFind: lists the entries of one folder that match a pattern with '*' and '?' wildcards,
// compared without regard to case. The folder part of the pattern is resolved like every path
// ('\' separators, case-insensitive components). "*.*" and "*" match every entry, "." and ".."
// included, as on Windows; entries come in case-insensitive name order.
#pragma once

#include "base/cstring.h"
#include "base/types.h"

#include <vector>

class CFileFind {
public:
    // Starts a search; true when at least one entry matches. Call FindNextFile before reading
    // the first entry.
    BOOL FindFile(const wchar_t *pattern = nullptr, DWORD flags = 0);
    // Moves to the next entry; false when the entry it moved to is the last one.
    BOOL FindNextFile();
    void Close();

    CString GetFileName() const;  // "a.cha"
    CString GetFilePath() const;  // the pattern's folder as written followed by the name
    CString GetFileTitle() const; // the name without its extension
    CString GetRoot() const;      // the pattern's folder as written, with its trailing separator
    ULONGLONG GetLength() const;
    BOOL IsDirectory() const;
    BOOL IsDots() const;
    BOOL IsReadOnly() const;

private:
    struct Entry {
        std::wstring name;
        bool directory = false;
        bool readOnly = false;
        ULONGLONG size = 0;
    };
    const Entry *Current() const;

    std::wstring root_;
    std::vector<Entry> entries_;
    size_t next_ = 0; // index of the entry FindNextFile moves to
};

namespace sc {
// Windows wildcard match of one name, ignoring ASCII case.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name);
} // namespace sc
