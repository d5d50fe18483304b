#include "base/path.h"

#include "base/strings.h"

#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace sc {

namespace {

bool Exists(const char *p) {
    struct stat st;
    return ::stat(*p ? p : ".", &st) == 0;
}

// Replaces the end of `out` from `at` with the name of the entry of folder `dir` that equals
// `name` ignoring ASCII case; false when there is none.
bool FindFolded(const std::string &dir, std::string_view name, std::string &out, size_t at) {
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool ok = false;
    while (dirent *e = ::readdir(d)) {
        if (std::strlen(e->d_name) == name.size() &&
            ::strncasecmp(e->d_name, name.data(), name.size()) == 0) {
            out.resize(at);
            out.append(e->d_name);
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Builds the native path in `out` component by component. The folder being searched is kept in
// a buffer of the thread, so that a warm resolve allocates nothing.
void Resolve(std::string_view path, std::string &out) {
    static thread_local std::string folder;
    out.clear();
    size_t i = 0;
    if (!path.empty() && IsSeparator(path[0])) {
        out.push_back('/');
        i = 1;
    }
    bool missing = false; // once a component is missing, later ones cannot be matched
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j]))
            ++j;
        const std::string_view comp = path.substr(i, j - i);
        i = j + 1;
        if (comp.empty())
            continue;
        const size_t base = out.size();
        if (!out.empty() && out.back() != '/')
            out.push_back('/');
        const size_t at = out.size();
        out.append(comp);
        if (!missing && comp != "." && comp != ".." && !Exists(out.c_str())) {
            folder.assign(out, 0, base);
            if (!FindFolded(folder, comp, out, at))
                missing = true;
        }
    }
}

} // namespace

std::string ResolvePath(std::string_view path) {
    std::string out;
    Resolve(path, out);
    return out;
}

std::string ResolvePath(std::wstring_view path) {
    std::string out;
    ResolvePath(path, out);
    return out;
}

void ResolvePath(std::string_view path, std::string &out) {
    Resolve(path, out);
}

void ResolvePath(std::wstring_view path, std::string &out) {
    static thread_local std::string narrow;
    WideToUtf8(path, narrow);
    Resolve(narrow, out);
}

bool PathExists(std::wstring_view path) {
    static thread_local std::string resolved;
    ResolvePath(path, resolved);
    return Exists(resolved.c_str());
}

bool IsPathInside(std::wstring_view path, std::wstring_view folder) {
    char *real = ::realpath(ResolvePath(path).c_str(), nullptr);
    char *base = ::realpath(ResolvePath(folder).c_str(), nullptr);
    bool inside = false;
    if (real && base) {
        std::string_view r(real), b(base);
        if (b.size() > 1 && b.back() == '/')
            b.remove_suffix(1);
        inside = r.size() > b.size() && r.substr(0, b.size()) == b && (b == "/" || r[b.size()] == '/');
    }
    std::free(real);
    std::free(base);
    return inside;
}

bool IsContainedRelativePath(std::wstring_view path) {
    if (path.empty())
        return true;
    if (path[0] == L'/' || path[0] == L'\\')
        return false;
    if (path.size() >= 2 && path[1] == L':')
        return false;
    int depth = 0;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && path[j] != L'/' && path[j] != L'\\')
            ++j;
        std::wstring_view comp = path.substr(i, j - i);
        if (comp == L"..") {
            if (--depth < 0)
                return false;
        } else if (!comp.empty() && comp != L".") {
            ++depth;
        }
        i = j + 1;
    }
    return true;
}

} // namespace sc
