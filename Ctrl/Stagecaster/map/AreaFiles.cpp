// The area code's file operations over a process-wide table of C library files.
#include "AreaWorld.h"
#include "MapCommon.h"
#include "MapMemory.h"

#include "base/files.h"
#include "base/path.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace {

struct FileHandleEntry {
    std::FILE *file = nullptr;
    int32_t sync = 0;
    long startPosition = 0;
    int32_t length = 0;
    int32_t packed = 0; // never set: files are read from the folder tree
    int32_t streamed = 0;
};

// Slot 0 is never handed out, so handle 0 can mean "no file". Valid handles run from 1 to
// AREA_MAX_FILE_HANDLES - 1.
FileHandleEntry g_fileHandles[AREA_MAX_FILE_HANDLES];

// A slot is returned even when no file is open in it, so callers that need the file must test it
// themselves.
FileHandleEntry *Entry(int32_t handle) {
    if (handle <= 0 || handle >= AREA_MAX_FILE_HANDLES)
        return nullptr;
    return &g_fileHandles[handle];
}

// The slot is not reserved by this search; it counts as taken once its file pointer is set. 0
// means the table is full.
int32_t FindFreeFileHandle() {
    for (int32_t i = 1; i < AREA_MAX_FILE_HANDLES; ++i) {
        if (!g_fileHandles[i].file)
            return i;
    }
    return 0;
}

// Short reads are repeated until the buffer is full. With 100 bytes wanted and 40 left in the
// file, the first pass gets 40, the next two get nothing, and the result is 40.
int32_t FS_Read(void *buffer, int32_t length, FileHandleEntry &entry) {
    if (entry.packed)
        return 0;
    auto *out = static_cast<char *>(buffer);
    int32_t remaining = length;
    bool retried = false;
    while (remaining > 0) {
        const size_t got = std::fread(out, 1, static_cast<size_t>(remaining), entry.file);
        if (got == 0) {
            if (std::ferror(entry.file)) {
                // The result is the number of bytes read before the error, not the -1 of the
                // message.
                DiagnosticOutput("FS_Read: -1 bytes read");
                return length - remaining;
            }
            if (retried)
                return length - remaining;
            retried = true;
            continue;
        }
        out += got;
        remaining -= static_cast<int32_t>(got);
    }
    return length;
}

} // namespace

// Returns the file length, or -1 with the handle left at 0. Mode 0, reading, is the one mode
// accepted.
int32_t AreaOpenFile(const char *path, int32_t *handle, int32_t mode) {
    if (handle)
        *handle = 0;
    if (mode != 0 || !path || !handle)
        return -1;
    const int32_t number = FindFreeFileHandle();
    if (number == 0)
        return -1;
    const std::string resolved = sc::ResolvePath(std::string_view(path));
    const int fd = sc::OpenRegularFile(resolved.c_str());
    std::FILE *file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        // When fdopen fails, the descriptor still belongs to this function. After it succeeds,
        // fclose closes both.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (length < 0 || length > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return -1;
    }
    // The slot is filled after the last check that can fail, so a failed open leaves it free.
    FileHandleEntry &entry = g_fileHandles[number];
    entry = FileHandleEntry{};
    entry.file = file;
    entry.startPosition = std::ftell(file);
    entry.length = static_cast<int32_t>(length);
    *handle = number;
    return entry.length;
}

int32_t AreaReadFile(void *buffer, int32_t length, int32_t handle) {
    FileHandleEntry *entry = Entry(handle);
    if (!entry || !entry->file || entry->streamed || !buffer || length <= 0)
        return 0;
    return FS_Read(buffer, length, *entry);
}

void AreaCloseFile(int32_t handle) {
    FileHandleEntry *entry = Entry(handle);
    if (!entry)
        return;
    // Closing a handle twice is harmless, because the reset below clears the file pointer and
    // frees the slot.
    if (entry->file)
        std::fclose(entry->file);
    *entry = FileHandleEntry{};
}

int32_t AreaSeekFile(int32_t handle, int32_t offset, int32_t origin) {
    FileHandleEntry *entry = Entry(handle);
    if (!entry || !entry->file)
        return -1;
    // The origin numbers are not those of fseek: 1 is the end, 2 the start, and other values the
    // current position.
    const int whence = origin == 1 ? SEEK_END : origin == 2 ? SEEK_SET : SEEK_CUR;
    return std::fseek(entry->file, offset, whence);
}

void AreaFree(void *pointer) {
    Z_Free(pointer);
}

void *AreaAlloc(int32_t size) {
    return Z_Malloc(size);
}

void *AreaHunkAlloc(int32_t size) {
    return Hunk_Alloc(size);
}

int OpenAreaFileCount() {
    int count = 0;
    for (const FileHandleEntry &entry : g_fileHandles)
        count += entry.file != nullptr;
    return count;
}

void CloseAllAreaFiles() {
    for (int32_t i = 1; i < AREA_MAX_FILE_HANDLES; ++i)
        AreaCloseFile(i);
}
