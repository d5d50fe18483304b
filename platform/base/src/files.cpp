/*
 * Provides Win32-style file, mapping and view calls on top of POSIX descriptors and mmap. A handle
 * is a number that keys g_objects, whose Object owns the descriptor; a view is keyed by its
 * address in g_views. Failures pass through Fail into a last-error value kept per thread. A
 * mapping holds its own duplicate descriptor and a view needs neither handle, so a file can be
 * closed before its mapping and a mapping before its view. The sc functions add bounded reading of
 * whole regular files, and MappedFile chains the calls above into one read-only view.
 */
#include "base/files.h"

#include "base/path.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Each thread sees only its own errors. Most successful calls leave the old value in place, so it
// tells something only straight after a failure.
thread_local DWORD g_lastError = 0;

// Owns its descriptor, which closes when the object is destroyed. kind has no default member
// value, so whoever creates an object must set it.
struct Object {
    enum Kind { kFile, kMapping } kind;
    int fd = -1;
    uint64_t size = 0; // mapping size
    ~Object() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Guards both maps and the handle counter. It is not held during reads, writes or other system
// calls on a descriptor.
std::mutex g_lock;
std::map<uintptr_t, std::unique_ptr<Object>> g_objects;
std::map<const void *, std::pair<void *, size_t>> g_views; // view -> (mapped base, mapped length)
uintptr_t g_nextHandle = 0x1000;

HANDLE Store(std::unique_ptr<Object> o) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Handles start at 0x1004 and rise by 4, so none is null. A closed number is not handed out
    // again soon, so a stale handle fails the lookup instead of reaching another file.
    uintptr_t h = g_nextHandle += 4;
    g_objects[h] = std::move(o);
    return reinterpret_cast<HANDLE>(h);
}

// A handle of the wrong kind is treated like an unknown one. The map keeps ownership, and the
// returned pointer lasts as long as the handle stays open.
Object *Find(HANDLE h, Object::Kind kind) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_objects.end() || it->second->kind != kind)
        return nullptr;
    return it->second.get();
}

DWORD ErrnoToError(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// Returns FALSE so that BOOL functions can return the call itself. Functions with another failure
// value call it first and then return their own.
BOOL Fail(DWORD error) {
    g_lastError = error;
    return FALSE;
}

} // namespace

DWORD GetLastError() {
    return g_lastError;
}
void SetLastError(DWORD error) {
    g_lastError = error;
}

// The unnamed parameters, among them share mode and security, have no effect. Access and
// disposition combine into open flags: read and write access with OPEN_ALWAYS gives O_RDWR |
// O_CREAT.
HANDLE CreateFileW(const wchar_t *path, DWORD access, DWORD, SECURITY_ATTRIBUTES *, DWORD disposition, DWORD,
                   HANDLE) {
    if (!path) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string native = sc::ResolvePath(std::wstring_view(path));
    int fd = -1;
    // True only for reading with OPEN_EXISTING, as every other disposition accepted above adds a
    // flag. Only this path refuses FIFOs and devices.
    if (flags == O_RDONLY) {
        fd = sc::OpenRegularFile(native.c_str());
        if (fd < 0) {
            // OpenRegularFile sets EINVAL for something that is neither file nor directory;
            // ErrnoToError would turn that into ERROR_INVALID_PARAMETER.
            Fail(errno == EISDIR || errno == EINVAL ? ERROR_ACCESS_DENIED : ErrnoToError(errno));
            return INVALID_HANDLE_VALUE;
        }
    } else {
        // Gives directories the same error under each disposition. Without it, CREATE_NEW on a
        // directory would fail with EEXIST and report ERROR_FILE_EXISTS.
        struct stat st;
        if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            Fail(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        fd = ::open(native.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            Fail(ErrnoToError(errno));
            return INVALID_HANDLE_VALUE;
        }
    }
    auto o = std::make_unique<Object>();
    o->kind = Object::kFile;
    o->fd = fd;
    g_lastError = 0;
    return Store(std::move(o));
}

BOOL ReadFile(HANDLE file, void *buffer, DWORD toRead, DWORD *read, void *) {
    if (read)
        *read = 0;
    Object *o = Find(file, Object::kFile);
    if (!o)
        return Fail(ERROR_INVALID_HANDLE);
    DWORD total = 0;
    // One read may deliver less than asked, so the loop runs until the request is filled or the
    // file ends. Reaching the end is a success with a smaller count, 0 if nothing was left.
    while (total < toRead) {
        ssize_t n = ::read(o->fd, static_cast<char *>(buffer) + total, toRead - total);
        // A signal arrived before any data was transferred; the same request is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(ERROR_READ_FAULT);
        if (n == 0)
            break;
        total += static_cast<DWORD>(n);
    }
    if (read)
        *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void *buffer, DWORD toWrite, DWORD *written, void *) {
    if (written)
        *written = 0;
    Object *o = Find(file, Object::kFile);
    if (!o)
        return Fail(ERROR_INVALID_HANDLE);
    DWORD total = 0;
    while (total < toWrite) {
        ssize_t n = ::write(o->fd, static_cast<const char *>(buffer) + total, toWrite - total);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a fault too, otherwise the loop could spin without
        // progress. *written then stays 0, even if earlier rounds wrote something.
        if (n <= 0)
            return Fail(ERROR_WRITE_FAULT);
        total += static_cast<DWORD>(n);
    }
    if (written)
        *written = total;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD *high) {
    Object *o = Find(file, Object::kFile);
    struct stat st;
    if (!o || ::fstat(o->fd, &st) != 0) {
        Fail(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // The size is split into two halves: 5368709120 bytes (5 GiB) give high 1 and low 1073741824.
    // With a null high only the low half is reported.
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (high)
        *high = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distanceHigh, DWORD method) {
    Object *o = Find(file, Object::kFile);
    if (!o) {
        Fail(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high half the sign lives there, and the low half must go in unsigned, or its sign
    // bits would overwrite the high half: high 1 and low 0x80000000 make 6442450944. Without a
    // high half, distance is an ordinary signed offset.
    int64_t offset = distanceHigh
                         ? (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance)
                         : distance;
    // Any method other than current or end counts from the start of the file.
    int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(o->fd, offset, whence);
    if (pos < 0) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    return static_cast<DWORD>(pos);
}

BOOL CloseHandle(HANDLE handle) {
    std::unique_ptr<Object> o;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_objects.end())
            return Fail(ERROR_INVALID_HANDLE);
        // The object is moved out under the lock but destroyed when the function returns, so the
        // descriptor is closed with the lock already released.
        o = std::move(it->second);
        g_objects.erase(it);
    }
    return TRUE;
}

DWORD GetFileAttributesW(const wchar_t *path) {
    if (!path)
        return INVALID_FILE_ATTRIBUTES;
    std::string native = sc::ResolvePath(std::wstring_view(path));
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        Fail(ErrnoToError(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    // Read-only means that this process may not write to the path, not that a flag is stored with
    // the file.
    if (::access(native.c_str(), W_OK) != 0)
        attr |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is reported only when no other attribute applies.
    return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileW(const wchar_t *path) {
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string native = sc::ResolvePath(std::wstring_view(path));
    return ::unlink(native.c_str()) == 0 ? TRUE : Fail(ErrnoToError(errno));
}

BOOL CreateDirectoryW(const wchar_t *path, SECURITY_ATTRIBUTES *) {
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string native = sc::ResolvePath(std::wstring_view(path));
    if (::mkdir(native.c_str(), 0755) == 0)
        return TRUE;
    // An existing name has its own code here; ErrnoToError would report ERROR_FILE_EXISTS.
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrnoToError(errno));
}

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES *, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          const wchar_t *) {
    Object *f = Find(file, Object::kFile);
    if (!f) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (protect != PAGE_READONLY) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat st;
    if (::fstat(f->fd, &st) != 0) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint64_t want = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    // A requested size of 0 means the whole file. If it is still 0 afterwards the file is empty,
    // and mmap cannot map zero bytes.
    if (want == 0)
        want = fileSize;
    if (want == 0) {
        Fail(ERROR_FILE_INVALID);
        return nullptr;
    }
    if (want > fileSize) { // a read-only mapping cannot grow the file
        Fail(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The duplicate lets the caller close the file handle while the mapping lives on, as
    // MappedFile::Open does.
    int fd = ::dup(f->fd);
    if (fd < 0) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto o = std::make_unique<Object>();
    o->kind = Object::kMapping;
    o->fd = fd;
    o->size = want;
    g_lastError = 0;
    return Store(std::move(o));
}

void *MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T count) {
    Object *m = Find(mapping, Object::kMapping);
    if (!m || (access & ~FILE_MAP_READ) != 0) {
        Fail(m ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    // Checked first so that the subtractions below cannot wrap. Comparing count with the remainder
    // also avoids an overflow in offset + count.
    if (offset >= m->size) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (count == 0)
        count = static_cast<SIZE_T>(m->size - offset);
    if (count > m->size - offset) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap accepts only page-aligned offsets, so the mapping starts at the page boundary below.
    // With 4096-byte pages, offset 5000 and count 100 give base 4096 and length 1004, and the view
    // begins 904 bytes into the mapping.
    uint64_t base = offset / page * page;
    size_t length = static_cast<size_t>(offset - base) + count;
    void *p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, m->fd, static_cast<off_t>(base));
    if (p == MAP_FAILED) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void *view = static_cast<char *>(p) + (offset - base);
    std::lock_guard<std::mutex> guard(g_lock);
    g_views[view] = {p, length};
    return view;
}

// Takes exactly the pointer that MapViewOfFile returned; an address inside the view is not found.
// The stored pair supplies the page-aligned start and full length that munmap needs.
BOOL UnmapViewOfFile(const void *view) {
    std::pair<void *, size_t> region;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_views.find(view);
        if (it == g_views.end())
            return Fail(ERROR_INVALID_PARAMETER);
        region = it->second;
        // The entry goes before the memory is unmapped. Once unmapped, the address may be given to
        // a new view in another thread, and a later erase would drop that view's entry.
        g_views.erase(it);
    }
    ::munmap(region.first, region.second);
    return TRUE;
}

namespace sc {

// Returns a descriptor that the caller must close, or -1 with errno set: EISDIR for a directory,
// EINVAL for anything else that is not a regular file. The type is checked on the open descriptor,
// so it belongs to the very file that will be read. Blocking mode is restored before returning.
int OpenRegularFile(const char *native) {
    // Not blocking, so that a FIFO without a writer is refused instead of waited for.
    int fd = ::open(native, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // Set after the close, which may itself change errno.
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

bool IsRegularNative(const std::string &native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads all or nothing: on any failure out ends up empty. A file of exactly maxBytes is accepted.
template <typename Bytes> bool ReadNative(const std::string &native, Bytes &out, size_t maxBytes) {
    out.clear();
    const int fd = OpenRegularFile(native.c_str());
    if (fd < 0)
        return false;
    struct stat st;
    // Turns away a file that is already too large before reading any of it.
    bool ok = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= maxBytes;
    if (ok)
        out.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    // Reads to the end of the file instead of trusting st_size, which is only a reservation hint;
    // files under /proc, for instance, report 0.
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // out never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 10 and 8
        // bytes held, a block of 3 is refused.
        if (static_cast<size_t>(n) > maxBytes - out.size())
            ok = false; // grew while being read
        else
            out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace

bool IsRegularFile(std::wstring_view path) {
    return IsRegularNative(ResolvePath(path));
}

bool IsRegularFile(std::string_view path) {
    return IsRegularNative(ResolvePath(path));
}

bool ReadRegularFile(std::wstring_view path, std::string &out, size_t maxBytes) {
    return ReadNative(ResolvePath(path), out, maxBytes);
}

bool ReadRegularFile(std::string_view path, std::string &out, size_t maxBytes) {
    return ReadNative(ResolvePath(path), out, maxBytes);
}

bool ReadRegularFile(std::wstring_view path, std::vector<uint8_t> &out, size_t maxBytes) {
    return ReadNative(ResolvePath(path), out, maxBytes);
}

// Fails for an empty file, because CreateFileMappingW refuses one. Any earlier view is released
// first, even if the new open then fails.
bool MappedFile::Open(const wchar_t *path) {
    Close();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // Closed before mapping is tested, so the file handle is released on both paths. The size has
    // to be read before this point.
    CloseHandle(file);
    if (!mapping)
        return false;
    void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // The view stays valid without the handle, since mmap keeps its own hold on the file.
    CloseHandle(mapping);
    if (!view)
        return false;
    data_ = static_cast<const BYTE *>(view);
    size_ = static_cast<size_t>((static_cast<uint64_t>(high) << 32) | low);
    return true;
}

// Resetting data_ makes a repeated call do nothing, which Open relies on when no view exists.
void MappedFile::Close() {
    if (data_)
        UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace sc
