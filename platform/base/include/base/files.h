// Win32-style file handles and read-only file mappings over POSIX files. Paths are resolved like
// every path of the system ('\' separators, case-insensitive components). Errors are reported
// through the return value and GetLastError.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define PAGE_READONLY 0x02u
#define FILE_MAP_READ 0x0004u

struct SECURITY_ATTRIBUTES;

DWORD GetLastError();
void SetLastError(DWORD error);

// Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(const wchar_t *path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void *buffer, DWORD toRead, DWORD *read, void *overlapped);
BOOL WriteFile(HANDLE file, const void *buffer, DWORD toWrite, DWORD *written, void *overlapped);
DWORD GetFileSize(HANDLE file, DWORD *high);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distanceHigh, DWORD method);
// Closes files and mappings; views stay valid until UnmapViewOfFile.
BOOL CloseHandle(HANDLE handle);
DWORD GetFileAttributesW(const wchar_t *path);
BOOL DeleteFileW(const wchar_t *path);
BOOL CreateDirectoryW(const wchar_t *path, SECURITY_ATTRIBUTES *security);

// Only read-only mappings of whole or partial files; an empty file cannot be mapped
// (ERROR_FILE_INVALID), as on Windows. Returns null on failure.
HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES *security, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, const wchar_t *name);
// A count of 0 maps from the offset to the end of the mapping.
void *MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T count);
BOOL UnmapViewOfFile(const void *view);

#define CreateFile CreateFileW
#define CreateFileMapping CreateFileMappingW
#define GetFileAttributes GetFileAttributesW
#define DeleteFile DeleteFileW
#define CreateDirectory CreateDirectoryW

namespace sc {
// Every reader of the system opens its files through these. Only a regular file is opened: a
// folder, FIFO, device or socket is refused at once (opening a FIFO for reading would wait for
// a writer, and a device may never end).
//
// Opens the native path `native` read-only; -1 (errno EISDIR for a folder, EINVAL for other
// kinds, or the open's own) when it is not a regular file.
int OpenRegularFile(const char *native);
// True when the path, resolved like every path of the system, names a regular file.
bool IsRegularFile(std::wstring_view path);
bool IsRegularFile(std::string_view path);
// Reads the whole regular file at the path (resolved like every path of the system) into `out`;
// false when it is no regular file, cannot be read, or holds more than `maxBytes`.
bool ReadRegularFile(std::wstring_view path, std::string &out, size_t maxBytes = SIZE_MAX);
bool ReadRegularFile(std::string_view path, std::string &out, size_t maxBytes = SIZE_MAX);
bool ReadRegularFile(std::wstring_view path, std::vector<uint8_t> &out, size_t maxBytes = SIZE_MAX);

// A whole file mapped read-only for the lifetime of the object.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    ~MappedFile() { Close(); }
    // False when the file is missing, unreadable or empty.
    bool Open(const wchar_t *path);
    void Close();
    const BYTE *Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    const BYTE *data_ = nullptr;
    size_t size_ = 0;
};
} // namespace sc
