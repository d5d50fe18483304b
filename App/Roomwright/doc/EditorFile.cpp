/*
 * Handles one binary file at a time in one of two modes, told apart by writing_. Reading goes
 * through a stdio stream, with the size taken at opening and a running position that Remaining
 * compares. Writing gathers bytes in pending_ and hands them to the atomic output in blocks. The
 * first failure stays in writeFailed_, so Close can decide whether to commit.
 */
#include "EditorFile.h"

#include <cstring>
#include <sys/stat.h>

#include "base/path.h"

bool EditorFile::OpenAlways(const std::wstring &path) {
    // Close commits a write still in progress, so reopening the same object finishes the earlier
    // file first.
    Close();
    const std::string native = sc::ResolvePath(path);
    file_ = std::fopen(native.c_str(), "rb");
    if (!file_) {
        // Append mode creates a missing file but does not truncate one that exists and merely
        // failed to open.
        if (std::FILE *created = std::fopen(native.c_str(), "ab"))
            std::fclose(created);
        file_ = std::fopen(native.c_str(), "rb");
    }
    if (!file_)
        return false;
    // The size is measured once; if fstat fails it is 0, and ReadInt32 then refuses to read.
    struct stat st {};
    size_ = fstat(fileno(file_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    position_ = 0;
    writing_ = false;
    return true;
}

bool EditorFile::CreateAlways(const std::wstring &path) {
    Close();
    writeFailed_ = false;
    pending_.clear();
    writing_ = true;
    if (!output_.Open(std::wstring_view(path))) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool EditorFile::Close() {
    if (writing_) {
        writing_ = false;
        if (!output_.IsOpen())
            return false;
        // The chain stops at the first failure, so after a failed write neither the last block nor
        // Commit is tried.
        bool ok = !writeFailed_ && (pending_.empty() || output_.Write(pending_)) && output_.Commit();
        pending_.clear();
        output_.Discard();
        if (!ok)
            writeFailed_ = true;
        return ok;
    }
    if (!file_)
        return false;
    std::fclose(file_);
    file_ = nullptr;
    return true;
}

size_t EditorFile::Read(void *data, size_t size) {
    if (!file_ || writing_)
        return 0;
    size_t n = std::fread(data, 1, size, file_);
    position_ += n;
    return n;
}

uint64_t EditorFile::Remaining() const {
    return position_ < size_ ? size_ - position_ : 0;
}

bool EditorFile::Write(const void *data, size_t size) {
    if (!writing_ || !output_.IsOpen() || writeFailed_) {
        writeFailed_ = true;
        return false;
    }
    pending_.append(static_cast<const char *>(data), size);
    // Blocks go out once 65536 bytes have gathered; Close sends the rest.
    if (pending_.size() >= (1u << 16)) {
        bool ok = output_.Write(pending_);
        pending_.clear();
        if (!ok) {
            writeFailed_ = true;
            return false;
        }
    }
    return true;
}

bool EditorFile::ReadInt32(int32_t &value) {
    unsigned char b[4];
    // Checking Remaining first means a tail of 1 to 3 bytes is left unread and the position does
    // not move.
    if (Remaining() < 4 || Read(b, 4) != 4)
        return false;
    // The lowest byte comes first: 2C 01 00 00 gives 0x12C, or 300.
    value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                 uint32_t(b[3]) << 24);
    return true;
}

bool EditorFile::ReadFloat(float &value) {
    int32_t bits = 0;
    if (!ReadInt32(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

void EditorFile::WriteInt32(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    // The result is dropped here; a failure shows up in WriteFailed and in the result of Close.
    Write(b, 4);
}

void EditorFile::WriteFloat(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    WriteInt32(bits);
}

bool ReadExistingFile(const std::wstring &path, std::string &bytes) {
    bytes.clear();
    std::FILE *file = std::fopen(sc::ResolvePath(path).c_str(), "rb");
    if (!file)
        return false;
    struct stat st {};
    // On POSIX systems fopen can open a directory for reading, so the file type is checked as
    // well.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return false;
    }
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}
