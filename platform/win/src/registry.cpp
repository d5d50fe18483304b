/*
 * Implements the Windows registry calls on text files, one for each of three root keys. A call
 * resolves its handle to a root and a key path, brings that root's in-memory tree up to date with
 * its file, and then works on the tree. Changing calls do this under a lock shared between
 * processes and write the whole file back before they return, unless a batch is open; then the
 * lock is held throughout and the writing waits for the commit. Trees, open handles, batch state
 * and the last error text are process-wide.
 */
#include "win/registry.h"

#include "base/atomicfile.h"
#include "base/files.h"
#include "base/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

struct Value {
    // Empty for the key's default value, which the file spells as '@'.
    std::wstring name;
    DWORD type = REG_NONE;
    // The bytes as the caller passed them; a string may or may not carry its terminator here.
    std::vector<BYTE> data;
};

// Children are sorted by folded name, which sets the order of both enumeration and the file, while
// values keep the order in which they were added. Each key owns its subtree.
struct Key {
    std::wstring name;                                     // as first written
    std::map<std::wstring, std::unique_ptr<Key>> children; // by folded name
    std::vector<Value> values;
};

// Works character by character, and towlower follows the current C locale, so that locale decides
// whether letters outside ASCII fold.
std::wstring Fold(std::wstring_view s) {
    std::wstring out(s);
    for (wchar_t &c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    return Fold(a) == Fold(b);
}

// The order must match the predefined root handles, see RootIndex; the same index selects the
// entry in g_hives and the file name.
const wchar_t *const kRootNames[] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE"};

struct Hive {
    Key root;
    // Clearing this makes the next Load read the file again, which is how unsaved changes are
    // dropped.
    bool loaded = false;
    // Set when the file could not be read or parsed. It holds until a reload, so an unchanged bad
    // file is not parsed on every call.
    bool broken = false;
    std::wstring error;
    std::string file; // the file the hive was read from (the folder may change)
    // All zero when the file did not exist at the last load.
    struct stat stamp {};
};

Hive g_hives[3];
std::wstring g_lastError;

// Holds a path and not a Key pointer, because Load can replace the whole tree between two calls.
struct OpenKey {
    int hive;
    std::vector<std::wstring> path;
};
std::map<uintptr_t, OpenKey> g_open;
// NewHandle adds 4 before use, so the first handle is 0x2004, far below the root handles that
// start at 0x80000000.
uintptr_t g_nextKey = 0x2000;

std::string Directory() {
    return sc::win::RegistryDirectory();
}

// The folder is worked out anew on each call, so a changed environment variable takes effect at
// the next registry call.
std::string HiveFile(int hive) {
    return Directory() + "/" + sc::WideToUtf8(kRootNames[hive]) + ".reg";
}

// ---- text form ----

std::string Quote(const std::wstring &s) {
    // Line breaks must be escaped because Parse reads one value per line. Going byte by byte over
    // UTF-8 is sound: the escaped characters are ASCII and do not occur inside a multibyte
    // sequence.
    std::string out = "\"";
    for (char c : sc::WideToUtf8(s)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        // Zeros occur inside REG_MULTI_SZ data, where they separate the strings.
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted string at s[i]; false on a malformed one.
bool Unquote(const std::string &s, size_t &i, std::wstring &out) {
    // On success i is left just past the closing quote, so the caller can check what follows.
    if (i >= s.size() || s[i] != '"')
        return false;
    std::string raw;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            ++i;
            out = sc::Utf8ToWide(raw);
            return true;
        }
        if (c == '\\') {
            if (++i >= s.size())
                return false;
            switch (s[i]) {
            case '\\':
                raw += '\\';
                break;
            case '"':
                raw += '"';
                break;
            case 'n':
                raw += '\n';
                break;
            case 'r':
                raw += '\r';
                break;
            case 't':
                raw += '\t';
                break;
            case '0':
                raw += '\0';
                break;
            // An unknown escape makes the string malformed; it is not kept literally.
            default:
                return false;
            }
        } else {
            raw += c;
        }
    }
    return false;
}

bool IsStringType(DWORD t) {
    return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ;
}

// Uses a readable form when the type and byte count allow it and falls back to hex with the type
// number otherwise. A REG_DWORD of three bytes, for example, becomes hex(4):01,02,03 and keeps its
// odd size.
std::string FormatValue(const Value &v) {
    std::string out = v.name.empty() ? "@" : Quote(v.name);
    out += "=";
    if (IsStringType(v.type) && v.data.size() % sizeof(wchar_t) == 0) {
        std::wstring text(v.data.size() / sizeof(wchar_t), L'\0');
        if (!v.data.empty())
            std::memcpy(text.data(), v.data.data(), v.data.size());
        // One terminator at most is dropped. REG_MULTI_SZ keeps its zeros, since they are part of
        // the list.
        if (v.type != REG_MULTI_SZ && !text.empty() && text.back() == L'\0')
            text.pop_back(); // the terminator is added again when the value is read
        out += v.type == REG_SZ ? "sz:" : v.type == REG_EXPAND_SZ ? "expand_sz:" : "multi_sz:";
        out += Quote(text);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
    } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "hex(%u):", v.type);
        out += buf;
        for (size_t i = 0; i < v.data.size(); ++i) {
            std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.data[i]);
            out += buf;
        }
    }
    return out;
}

// Reads what FormatValue writes. The line must not be empty, which Parse ensures. On failure 'why'
// is set and v may be half filled, so the caller must discard it.
bool ParseValue(const std::string &line, Value &v, std::string &why) {
    size_t i = 0;
    // Named values start with a quote, so a value really called @ is written as "@" in quotes and
    // cannot be mistaken for the default one.
    if (line[0] == '@') {
        i = 1;
    } else if (!Unquote(line, i, v.name)) {
        why = "bad value name";
        return false;
    }
    if (i >= line.size() || line[i] != '=') {
        why = "expected '=' after the value name";
        return false;
    }
    std::string rest = line.substr(i + 1);
    // 'prefix' is the length of the type tag. The closing quote must end the line, so sz:"abc"x is
    // rejected.
    auto stringValue = [&](size_t prefix, DWORD type) {
        std::wstring text;
        size_t j = prefix;
        if (!Unquote(rest, j, text) || j != rest.size()) {
            why = "bad string value";
            return false;
        }
        v.type = type;
        // Stored without a terminator; RegQueryValueExW supplies one when the value is read.
        v.data.resize(text.size() * sizeof(wchar_t));
        if (!text.empty())
            std::memcpy(v.data.data(), text.data(), v.data.size());
        return true;
    };
    if (rest.rfind("sz:", 0) == 0)
        return stringValue(3, REG_SZ);
    if (rest.rfind("expand_sz:", 0) == 0)
        return stringValue(10, REG_EXPAND_SZ);
    if (rest.rfind("multi_sz:", 0) == 0)
        return stringValue(9, REG_MULTI_SZ);
    if (rest.rfind("dword:", 0) == 0) {
        char *end = nullptr;
        std::string digits = rest.substr(6);
        unsigned long d = std::strtoul(digits.c_str(), &end, 16);
        // Both tests are needed: the first fixes the length at eight characters, the second
        // catches a conversion that stopped early, as in 0000zz00.
        if (digits.size() != 8 || *end) {
            why = "bad dword value";
            return false;
        }
        DWORD dw = static_cast<DWORD>(d);
        v.type = REG_DWORD;
        v.data.resize(4);
        std::memcpy(v.data.data(), &dw, 4);
        return true;
    }
    unsigned type = 0;
    int used = 0;
    // The result of sscanf does not count %n, so a result of 1 alone would also accept "hex(3"
    // without its end. 'used' becomes nonzero only after the colon has matched; for "hex(3):" it
    // is 7.
    if (std::sscanf(rest.c_str(), "hex(%u):%n", &type, &used) == 1 && used > 0) {
        v.type = type;
        std::string bytes = rest.substr(static_cast<size_t>(used));
        // For "01,ff" j goes 0, 2, 3, 5 and yields the bytes 1 and 255. An empty list is valid and
        // gives a value without data.
        for (size_t j = 0; j < bytes.size();) {
            if (j + 2 > bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes[j])) ||
                !std::isxdigit(static_cast<unsigned char>(bytes[j + 1]))) {
                why = "bad hex bytes";
                return false;
            }
            v.data.push_back(static_cast<BYTE>(std::strtoul(bytes.substr(j, 2).c_str(), nullptr, 16)));
            j += 2;
            if (j < bytes.size() && bytes[j++] != ',') {
                why = "bad hex bytes";
                return false;
            }
        }
        return true;
    }
    why = "unknown value type";
    return false;
}

// Appends to 'out', so a subkey can be added to the path of an open key. Empty parts are dropped:
// "\A\\B\" adds A and B.
void SplitPath(std::wstring_view path, std::vector<std::wstring> &out) {
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find(L'\\', i);
        if (j == std::wstring_view::npos)
            j = path.size();
        if (j > i)
            out.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
}

// An empty path returns k itself. With 'create' missing keys are made on the way and the result is
// not null. 'created' is only ever set to true, so the caller must start it at false.
Key *Descend(Key *k, const std::vector<std::wstring> &path, bool create, bool *created = nullptr) {
    for (const std::wstring &name : path) {
        std::wstring f = Fold(name);
        auto it = k->children.find(f);
        if (it == k->children.end()) {
            if (!create)
                return nullptr;
            auto child = std::make_unique<Key>();
            // The spelling of the first writer is kept for listing, while lookups go by the folded
            // name.
            child->name = name;
            it = k->children.emplace(f, std::move(child)).first;
            if (created)
                *created = true;
        }
        k = it->second.get();
    }
    return k;
}

// Stops at the first bad line and reports its file and number. The root may then hold part of the
// content, which Load throws away.
bool Parse(const std::string &file, std::istream &in, Key &root, std::wstring &error) {
    std::string line;
    int number = 0;
    Key *current = nullptr;
    while (std::getline(in, line)) {
        ++number;
        // Accepts files with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Comment lines are not kept in the tree, so the next write of the hive drops them.
        if (line.empty() || line[0] == '#')
            continue;
        std::string why;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) {
                why = "bad key line";
            } else {
                std::vector<std::wstring> path;
                SplitPath(sc::Utf8ToWide(line.substr(1, line.size() - 2)), path);
                // A key that appears in two sections gets the values of both, since the second one
                // finds the existing node.
                current = Descend(&root, path, true);
            }
        } else if (!current) {
            why = "value outside of a key";
        } else {
            Value v;
            if (ParseValue(line, v, why)) {
                bool replaced = false;
                // A later line with the same name wins but keeps the earlier position. Names thus
                // stay unique within a key, and FindValue can stop at its first match.
                for (Value &old : current->values)
                    if (SameName(old.name, v.name)) {
                        old = v;
                        replaced = true;
                    }
                if (!replaced)
                    current->values.push_back(std::move(v));
            }
        }
        if (!why.empty()) {
            error = sc::Utf8ToWide(file + ":" + std::to_string(number) + ": " + why + ": " + line);
            return false;
        }
    }
    return true;
}

// A key that has only children gets no section, because their paths imply it: A with the single
// child B gives just [A\B]. An empty key without children needs its section, or it would vanish on
// reload.
void Write(std::ostream &out, const Key &k, const std::wstring &path) {
    if (!path.empty() && (!k.values.empty() || k.children.empty())) {
        out << "[" << sc::WideToUtf8(path) << "]\n";
        for (const Value &v : k.values)
            out << FormatValue(v) << "\n";
    }
    for (const auto &[f, child] : k.children)
        Write(out, *child, path.empty() ? child->name : path + L"\\" + child->name);
}

// The inode reveals a file that was replaced, the size and the nanosecond time one that was edited
// in place.
bool SameStamp(const struct stat &a, const struct stat &b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Brings the hive up to date with its file; false when the file is malformed.
bool Load(int h) {
    // A reload frees the old tree, so Key and Value pointers obtained earlier must not be used
    // after this call.
    Hive &hive = g_hives[h];
    std::string file = HiveFile(h);
    struct stat st {};
    bool exists = ::stat(file.c_str(), &st) == 0;
    if (hive.loaded && hive.file == file && exists && SameStamp(st, hive.stamp))
        return !hive.broken;
    // The file was absent at the last load and still is, so the tree in memory stands.
    if (hive.loaded && hive.file == file && !exists && hive.stamp.st_ino == 0)
        return !hive.broken;
    hive.file = file;
    hive.root = Key();
    hive.loaded = true;
    hive.broken = false;
    hive.error.clear();
    // This stamp predates the read. If the file changes while it is being read, the next call sees
    // a different stamp and loads it again.
    hive.stamp = exists ? st : (struct stat){};
    // A missing file is an empty hive, not an error; this is how a new registry starts.
    if (!exists)
        return true;
    std::string bytes;
    if (!sc::ReadRegularFile(std::string_view(file), bytes)) {
        hive.broken = true;
        hive.error = sc::Utf8ToWide(file + ": cannot be read");
        return false;
    }
    std::istringstream in(bytes);
    if (!Parse(file, in, hive.root, hive.error)) {
        hive.broken = true;
        hive.root = Key();
        return false;
    }
    return true;
}

// The open batch, if any: the roots it changed are written when it commits.
bool g_batch = false;
// Indexed like g_hives; set by Save, and acted on when the batch commits or is dropped.
bool g_batchDirty[3] = {false, false, false};

// Temporaries of earlier writers that were stopped before they could remove them. Only called
// under the write lock, when no other writer can own one.
void RemoveStaleTemporaries(const std::string &dir) {
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            std::string name = e->d_name;
            // Hive files do not begin with a dot and the lock file has neither part of this
            // pattern, so both are left alone.
            if (name.rfind(".HKEY_", 0) == 0 && name.find(".reg.tmp") != std::string::npos)
                ::unlink((dir + "/" + name).c_str());
        }
        ::closedir(d);
    }
}

// Writes the complete hive, not a difference, so the caller must hold the write lock and have
// loaded the hive under it. The stamp taken at the end keeps Load from treating this write as a
// foreign change.
bool WriteHive(int h) {
    Hive &hive = g_hives[h];
    std::string dir = Directory();
    // Create the folder and its parents.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0700);
    RemoveStaleTemporaries(dir);
    std::string file = HiveFile(h);
    std::ostringstream out;
    out << "# " << sc::WideToUtf8(kRootNames[h]) << "\n";
    Write(out, hive.root, L"");
    const std::string text = out.str();
    std::string why;
    if (!sc::WriteFileAtomic(std::string_view(file), text.data(), text.size(), &why)) {
        hive.error = sc::Utf8ToWide(why.empty() ? file + ": cannot be written" : why);
        return false;
    }
    ::stat(file.c_str(), &hive.stamp);
    return true;
}

// Inside a batch success means only that the change is in memory; a write error shows up in
// Commit.
bool Save(int h) {
    if (g_batch) {
        g_batchDirty[h] = true;
        return true;
    }
    return WriteHive(h);
}

// Serializes writers across processes. A batch holds the lock for its whole life; the calls made
// inside it lock nothing more.
class WriteLock {
public:
    WriteLock() {
        if (depth_++ > 0)
            return;
        // The lock file needs its folder first. For "/a/b" the loop makes "/a" and then "/a/b";
        // starting at 1 skips the empty name before the leading slash, and failures for folders
        // that already exist are ignored.
        std::string dir = Directory();
        for (size_t i = 1; i <= dir.size(); ++i)
            if (i == dir.size() || dir[i] == '/')
                ::mkdir(dir.substr(0, i).c_str(), 0700);
        // One lock file serves all the hives. O_CLOEXEC keeps the descriptor, and the lock with
        // it, from programs started by this process.
        fd_ = ::open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    // Only the outermost object releases the lock, so a registry call that ends inside a batch
    // leaves the batch's lock in place.
    ~WriteLock() {
        if (--depth_ > 0)
            return;
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    // Shared by all objects of the class. A second open of the lock file would count as another
    // owner, and its flock would wait for the first one without end.
    static inline int depth_ = 0;
    static inline int fd_ = -1;
};

std::unique_ptr<WriteLock> g_batchLock;

// Maps 0x80000000 to 0x80000002 onto 0 to 2 in the order of kRootNames; anything else gives -1.
int RootIndex(HKEY k) {
    uintptr_t v = reinterpret_cast<uintptr_t>(k);
    if (v >= 0x80000000u && v <= 0x80000002u)
        return static_cast<int>(v - 0x80000000u);
    return -1;
}

// Resolves a handle plus subkey into (hive, full path). False for an unknown handle.
bool Resolve(HKEY key, LPCWSTR subKey, int &hive, std::vector<std::wstring> &path) {
    // A handle for Software\A with the subkey B\C gives the four parts Software, A, B, C. A null
    // or empty subkey means the key itself. Whether the key exists is not checked here.
    path.clear();
    int root = RootIndex(key);
    if (root >= 0) {
        hive = root;
    } else {
        auto it = g_open.find(reinterpret_cast<uintptr_t>(key));
        if (it == g_open.end())
            return false;
        hive = it->second.hive;
        path = it->second.path;
    }
    if (subKey)
        SplitPath(subKey, path);
    return true;
}

// Must follow the failure directly, since a later reload clears the hive's error text.
LSTATUS Broken(int h) {
    g_lastError = g_hives[h].error;
    return ERROR_BADDB;
}

HKEY NewHandle(int hive, std::vector<std::wstring> path) {
    // Values only grow, so a closed handle is not handed out again for another key.
    uintptr_t h = g_nextKey += 4;
    g_open[h] = OpenKey{hive, std::move(path)};
    return reinterpret_cast<HKEY>(h);
}

// Null and the empty string both name the default value. The result points into the vector and is
// invalid once a value is added or removed or the hive reloads.
Value *FindValue(Key *k, LPCWSTR name) {
    std::wstring n = name ? name : L"";
    for (Value &v : k->values)
        if (SameName(v.name, n))
            return &v;
    return nullptr;
}

} // namespace

namespace sc::win {

// The first variable that is set and not empty wins; without a home folder the path is relative to
// the current one.
std::string RegistryDirectory() {
    if (const char *d = std::getenv("SC_REGISTRY_DIR"); d && *d)
        return d;
    if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/stagecaster/registry";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/stagecaster/registry";
}

// A successful call does not clear this text, so it is meaningful only right after a failure.
std::wstring RegistryError() {
    return g_lastError;
}

RegistryBatch::RegistryBatch() {
    if (g_batch) {
        open_ = false; // joins the open batch, which writes the changes
        return;
    }
    // Taken for the whole batch, so no other process using this lock can write between the batch's
    // reads and its commit.
    g_batchLock = std::make_unique<WriteLock>();
    g_batch = true;
    for (bool &d : g_batchDirty)
        d = false;
}

RegistryBatch::~RegistryBatch() {
    if (!open_)
        return;
    // Dropped: forget the changes made in memory; the next call reads the files again.
    for (int h = 0; h < 3; ++h)
        if (g_batchDirty[h])
            g_hives[h].loaded = false;
    g_batch = false;
    g_batchLock.reset();
}

// For a batch that joined another one this does nothing and reports success; the outer batch does
// the writing.
bool RegistryBatch::Commit() {
    if (!open_)
        return true;
    g_batch = false;
    bool ok = true;
    for (int h = 0; h < 3; ++h) {
        // Each hive is written on its own: a failure neither stops the ones after it nor undoes
        // the ones before.
        if (g_batchDirty[h] && !WriteHive(h)) {
            g_lastError = g_hives[h].error;
            // Drops the changes that could not be written, so the next call sees what the file
            // holds.
            g_hives[h].loaded = false;
            ok = false;
        }
        g_batchDirty[h] = false;
    }
    open_ = false;
    g_batchLock.reset();
    return ok;
}

// Asks for type and size first, then for the data. If the value grows between the two queries the
// second one fails and the result is false. 'out' changes only on success.
bool ReadRegistryString(HKEY root, const std::wstring &subKey, const std::wstring &name, std::wstring &out) {
    HKEY k;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok = false;
    if (RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        IsStringType(type)) {
        std::vector<BYTE> data(size + sizeof(wchar_t));
        if (RegQueryValueExW(k, name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            out.assign(reinterpret_cast<const wchar_t *>(data.data()), size / sizeof(wchar_t));
            // Strips every trailing zero. A REG_MULTI_SZ of a, 0, b, 0, 0 comes back as a, 0, b
            // with its inner separator intact.
            while (!out.empty() && out.back() == L'\0')
                out.pop_back();
            ok = true;
        }
    }
    RegCloseKey(k);
    return ok;
}

} // namespace sc::win

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES *,
                        HKEY *result, DWORD *disposition) {
    int hive;
    std::vector<std::wstring> path;
    if (!result || !Resolve(key, subKey, hive, path))
        return ERROR_INVALID_HANDLE;
    // Locked before loading: the save writes the whole file, so a change made by another process
    // between load and save would be lost.
    WriteLock lock;
    if (!Load(hive))
        return Broken(hive);
    bool created = false;
    if (!Descend(&g_hives[hive].root, path, true, &created))
        return ERROR_BADKEY;
    // Opening an existing key writes nothing.
    if (created && !Save(hive))
        return Broken(hive);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(hive, path);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, HKEY *result) {
    return RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY *result) {
    int hive;
    std::vector<std::wstring> path;
    if (!result || !Resolve(key, subKey, hive, path))
        return ERROR_INVALID_HANDLE;
    if (!Load(hive))
        return Broken(hive);
    if (!Descend(&g_hives[hive].root, path, false))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(hive, path);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, HKEY *result) {
    return RegOpenKeyExW(key, subKey, 0, KEY_ALL_ACCESS, result);
}

// Closing a predefined root succeeds without effect, as roots have no entry in g_open.
LSTATUS RegCloseKey(HKEY key) {
    if (RootIndex(key) >= 0)
        return ERROR_SUCCESS;
    return g_open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace {
// The node of an open key, read after its hive is loaded; null with the reason in 'status'.
Key *LoadedKey(int hive, const std::vector<std::wstring> &path, LSTATUS &status) {
    if (!Load(hive)) {
        status = Broken(hive);
        return nullptr;
    }
    Key *k = Descend(&g_hives[hive].root, path, false);
    // The key existed when it was opened, so a missing path means it was deleted since, here or by
    // another process. If it is created again, the old handle works again.
    status = k ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    return k;
}
} // namespace

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE *data, DWORD size) {
    int hive;
    std::vector<std::wstring> path;
    if (!Resolve(key, nullptr, hive, path))
        return ERROR_INVALID_HANDLE;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    WriteLock lock;
    LSTATUS status;
    Key *k = LoadedKey(hive, path, status);
    if (!k)
        return status;
    Value *v = FindValue(k, name);
    if (!v) {
        k->values.push_back(Value{name ? name : L"", type, {}});
        // Fetched after the insertion, because push_back may move the vector's elements.
        v = &k->values.back();
    }
    // Setting an existing value may change its type, but the name keeps its first spelling.
    v->type = type;
    if (size)
        v->data.assign(data, data + size);
    else
        v->data.clear();
    return Save(hive) ? ERROR_SUCCESS : Broken(hive);
}

// With null data this reports type and size only. A buffer that is too small gets ERROR_MORE_DATA
// and the needed size in bytes, with nothing copied.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD *, DWORD *type, BYTE *data, DWORD *size) {
    int hive;
    std::vector<std::wstring> path;
    if (!Resolve(key, nullptr, hive, path))
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    LSTATUS status;
    Key *k = LoadedKey(hive, path, status);
    if (!k)
        return status;
    Value *v = FindValue(k, name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = v->type;
    DWORD need = static_cast<DWORD>(v->data.size());
    // Strings are handed out terminated even when stored without a terminator.
    bool addTerminator = IsStringType(v->type) &&
                         (need < sizeof(wchar_t) ||
                          std::memcmp(v->data.data() + need - sizeof(wchar_t), L"", sizeof(wchar_t)) != 0);
    // With a four-byte wchar_t, "ab" stored without a terminator has need 8 and total 12. A string
    // with no data at all reads as a lone terminator.
    DWORD total = need + (addTerminator ? sizeof(wchar_t) : 0);
    if (!data) {
        if (size)
            *size = total;
        return ERROR_SUCCESS;
    }
    if (*size < total) {
        *size = total;
        return ERROR_MORE_DATA;
    }
    if (need)
        std::memcpy(data, v->data.data(), need);
    if (addTerminator)
        std::memset(data + need, 0, sizeof(wchar_t));
    *size = total;
    return ERROR_SUCCESS;
}

// Creates the subkey if it is missing. The length argument is ignored; the size comes from the
// text, plus one for the terminator.
LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    HKEY k;
    LSTATUS r = RegCreateKeyW(key, subKey, &k);
    if (r != ERROR_SUCCESS)
        return r;
    r = RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(data),
                       static_cast<DWORD>((std::wcslen(data) + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r;
}

LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, LONG *size) {
    HKEY k;
    LSTATUS r = RegOpenKeyExW(key, subKey, 0, KEY_READ, &k);
    if (r != ERROR_SUCCESS)
        return r;
    // The size counts bytes, not characters, on the way in and out.
    DWORD type = 0, bytes = size ? static_cast<DWORD>(*size) : 0;
    r = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(data), size ? &bytes : nullptr);
    if (r == ERROR_FILE_NOT_FOUND) { // a key without a default value reads as an empty string
        r = ERROR_SUCCESS;
        bytes = sizeof(wchar_t);
        if (data && size && *size >= static_cast<LONG>(sizeof(wchar_t)))
            data[0] = 0;
    }
    if (size)
        *size = static_cast<LONG>(bytes);
    RegCloseKey(k);
    return r;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
    int hive;
    std::vector<std::wstring> path;
    if (!Resolve(key, nullptr, hive, path))
        return ERROR_INVALID_HANDLE;
    WriteLock lock;
    LSTATUS status;
    Key *k = LoadedKey(hive, path, status);
    if (!k)
        return status;
    Value *v = FindValue(k, name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    // Turns the pointer into an index: if v is the third value, the difference is 2 and begin() +
    // 2 is erased.
    k->values.erase(k->values.begin() + (v - k->values.data()));
    return Save(hive) ? ERROR_SUCCESS : Broken(hive);
}

namespace {
// With an empty subkey and a handle to an ordinary key, that key itself is deleted. 'tree' decides
// whether a key that still has children may go.
LSTATUS DeleteKey(HKEY key, LPCWSTR subKey, bool tree) {
    int hive;
    std::vector<std::wstring> path;
    if (!Resolve(key, subKey, hive, path))
        return ERROR_INVALID_HANDLE;
    if (path.empty())
        return tree ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER; // a root cannot be deleted
    WriteLock lock;
    if (!Load(hive))
        return Broken(hive);
    // The parent's map owns the node, so the deletion happens there; erasing the entry frees the
    // whole subtree.
    std::vector<std::wstring> parentPath(path.begin(), path.end() - 1);
    Key *parent = Descend(&g_hives[hive].root, parentPath, false);
    if (!parent)
        return ERROR_FILE_NOT_FOUND;
    auto it = parent->children.find(Fold(path.back()));
    if (it == parent->children.end())
        return ERROR_FILE_NOT_FOUND;
    if (!tree && !it->second->children.empty())
        return ERROR_ACCESS_DENIED;
    parent->children.erase(it);
    return Save(hive) ? ERROR_SUCCESS : Broken(hive);
}
} // namespace

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return DeleteKey(key, subKey, false);
}
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return DeleteKey(key, subKey, true);
}

// The index follows the folded names in sorted order, so creating or deleting a key shifts later
// ones. A caller that deletes while listing should keep asking for index 0.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD *nameLength, DWORD *, LPWSTR, DWORD *,
                      void *) {
    int hive;
    std::vector<std::wstring> path;
    if (!Resolve(key, nullptr, hive, path))
        return ERROR_INVALID_HANDLE;
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    LSTATUS status;
    Key *k = LoadedKey(hive, path, status);
    if (!k)
        return status;
    if (index >= k->children.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = k->children.begin();
    std::advance(it, index);
    const std::wstring &n = it->second->name;
    // The length counts characters, with the terminator on input and without it on output: "abc"
    // needs 4 and reports 3. When it is too small it stays unchanged.
    if (n.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::wmemcpy(name, n.c_str(), n.size() + 1);
    *nameLength = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD *nameLength, DWORD *, DWORD *type, BYTE *data,
                      DWORD *dataSize) {
    int hive;
    std::vector<std::wstring> path;
    if (!Resolve(key, nullptr, hive, path))
        return ERROR_INVALID_HANDLE;
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    LSTATUS status;
    Key *k = LoadedKey(hive, path, status);
    if (!k)
        return status;
    if (index >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    // Values are listed in the order they were added, and removing one moves those after it down
    // by one.
    const Value &v = k->values[index];
    if (v.name.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::wmemcpy(name, v.name.c_str(), v.name.size() + 1);
    *nameLength = static_cast<DWORD>(v.name.size());
    if (type)
        *type = v.type;
    if (dataSize) {
        DWORD need = static_cast<DWORD>(v.data.size());
        // By this point the name, its length and the type are already filled in, even though the
        // data does not fit.
        if (data && *dataSize < need) {
            *dataSize = need;
            return ERROR_MORE_DATA;
        }
        if (data && need)
            std::memcpy(data, v.data.data(), need);
        *dataSize = need;
    }
    return ERROR_SUCCESS;
}
