#include "base/path.h"

#include "base/strings.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace sc {

namespace {

bool Exists(const std::string &p) {
    struct stat st;
    return ::stat(p.empty() ? "." : p.c_str(), &st) == 0;
}

// Finds the entry of `dir` whose name equals `name` ignoring ASCII case.
bool FindFolded(const std::string &dir, const std::string &name, std::string &found) {
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return false;
    bool ok = false;
    while (dirent *e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

std::string Resolve(std::string path) {
    for (char &c : path)
        if (c == '\\')
            c = '/';
    std::string out;
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        out = "/";
        i = 1;
    }
    bool missing = false; // once a component is missing, later ones cannot be matched
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string comp = path.substr(i, j - i);
        i = j + 1;
        if (comp.empty())
            continue;
        std::string base = out;
        std::string candidate = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
        if (!missing && comp != "." && comp != ".." && !Exists(candidate)) {
            std::string found;
            if (FindFolded(base.empty() ? "." : base, comp, found))
                candidate = base.empty() || base.back() == '/' ? base + found : base + "/" + found;
            else
                missing = true;
        }
        out = candidate;
    }
    return out;
}

} // namespace

std::string ResolvePath(std::string_view path) {
    return Resolve(std::string(path));
}

std::string ResolvePath(std::wstring_view path) {
    return Resolve(WideToUtf8(path));
}

bool PathExists(std::wstring_view path) {
    return Exists(ResolvePath(path));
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
