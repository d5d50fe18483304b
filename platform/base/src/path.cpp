#include "base/path.h"

#include "base/strings.h"

#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>
#include <sys/stat.h>

#include <unordered_map>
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

// Builds the native path in `out` component by component; with `match`, a component that does
// not exist under its exact name is matched against its folder's entries. The folder being
// searched is kept in a buffer of the thread, so that a warm resolve allocates nothing.
void Build(std::string_view path, std::string &out, bool match) {
    static thread_local std::string folder;
    out.clear();
    size_t i = 0;
    if (!path.empty() && IsSeparator(path[0])) {
        out.push_back('/');
        i = 1;
    }
    bool missing = !match; // once a component is missing, later ones cannot be matched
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

void Resolve(std::string_view path, std::string &out) {
    // A path that exists as written (the usual case) is asked about once: the system found every
    // folder on its way under its exact name, so no component needs matching.
    Build(path, out, false);
    if (!Exists(out.c_str()))
        Build(path, out, true);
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

namespace {

// The real path of a resolved path, symbolic links followed; empty when there is none.
std::string RealPath(const std::string &resolved) {
    std::string out;
    if (char *real = ::realpath(resolved.c_str(), nullptr)) {
        out = real;
        std::free(real);
    }
    return out;
}

// Whether the real path `real` lies below the real folder `base`.
bool RealPathInside(std::string_view real, std::string_view base) {
    if (real.empty() || base.empty())
        return false;
    if (base.size() > 1 && base.back() == '/')
        base.remove_suffix(1);
    return real.size() > base.size() && real.substr(0, base.size()) == base &&
           (base == "/" || real[base.size()] == '/');
}

} // namespace

bool IsPathInside(std::wstring_view path, std::wstring_view folder) {
    return RealPathInside(RealPath(ResolvePath(path)), RealPath(ResolvePath(folder)));
}

bool FileStampOf(const std::string &native, FileStamp &stamp) {
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.size = static_cast<uintmax_t>(st.st_size);
    stamp.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
}

namespace {

// What one path text was found to be, each part asked for the first time it is needed.
struct PathFacts {
    std::string resolved;
    bool hasExists = false, exists = false;
    bool hasReal = false;
    std::string real;
    bool hasStamp = false, stamped = false;
    FileStamp stamp;
};

// Looked up by a view of the text, without making a string of it.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>()(text); }
};
using FactsTable = std::unordered_map<std::wstring, PathFacts, TextHash, std::equal_to<>>;

struct KeptAnswers {
    int depth = 0;
    uint64_t generation = 0;
    FactsTable paths;

    PathFacts &Of(std::wstring_view path) {
        auto it = paths.find(path);
        if (it == paths.end()) {
            it = paths.emplace(std::wstring(path), PathFacts{}).first;
            ResolvePath(path, it->second.resolved);
        }
        return it->second;
    }
    const std::string &Real(PathFacts &facts) {
        if (!facts.hasReal) {
            facts.real = RealPath(facts.resolved);
            facts.hasReal = true;
        }
        return facts.real;
    }
};

KeptAnswers &Kept() {
    static thread_local KeptAnswers kept;
    return kept;
}

} // namespace

KeptPathAnswers::KeptPathAnswers() {
    KeptAnswers &kept = Kept();
    if (kept.depth++ == 0)
        ++kept.generation;
}

KeptPathAnswers::~KeptPathAnswers() {
    KeptAnswers &kept = Kept();
    if (--kept.depth == 0)
        FactsTable().swap(kept.paths);
}

bool KeptPathAnswers::Active() {
    return Kept().depth > 0;
}

uint64_t KeptPathAnswers::Generation() {
    return Kept().generation;
}

void KeptResolvePath(std::wstring_view path, std::string &out) {
    if (!KeptPathAnswers::Active()) {
        ResolvePath(path, out);
        return;
    }
    out = Kept().Of(path).resolved;
}

bool KeptPathExists(std::wstring_view path) {
    if (!KeptPathAnswers::Active())
        return PathExists(path);
    PathFacts &facts = Kept().Of(path);
    if (!facts.hasExists) {
        facts.exists = Exists(facts.resolved.c_str());
        facts.hasExists = true;
    }
    return facts.exists;
}

bool KeptIsPathInside(std::wstring_view path, std::wstring_view folder) {
    if (!KeptPathAnswers::Active())
        return IsPathInside(path, folder);
    KeptAnswers &kept = Kept();
    // Two lookups: the second may add an entry, which leaves the first's facts where they are.
    PathFacts &of = kept.Of(path);
    PathFacts &base = kept.Of(folder);
    return RealPathInside(kept.Real(of), kept.Real(base));
}

bool KeptFileStamp(std::wstring_view path, FileStamp &stamp) {
    if (!KeptPathAnswers::Active())
        return FileStampOf(ResolvePath(path), stamp);
    PathFacts &facts = Kept().Of(path);
    if (!facts.hasStamp) {
        facts.stamped = FileStampOf(facts.resolved, facts.stamp);
        facts.hasStamp = true;
    }
    if (facts.stamped)
        stamp = facts.stamp;
    return facts.stamped;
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
