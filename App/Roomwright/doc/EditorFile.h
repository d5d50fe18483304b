// A binary file as the editor's readers and writers use it: readers open-always (a missing
// file is created empty), writers create-always. A written file replaces the old one only when
// it is closed after every write succeeded, so a failed save keeps the last good file whole.
// Numbers are little-endian.
#pragma once

#include "base/atomicfile.h"

#include <cstdint>
#include <cstdio>
#include <string>

class EditorFile {
public:
    EditorFile() = default;
    // A file being written that was never closed is dropped: the old file stays.
    ~EditorFile() {
        if (writing_)
            Discard();
        Close();
    }
    EditorFile(const EditorFile &) = delete;
    EditorFile &operator=(const EditorFile &) = delete;

    // Opens for reading; creates an empty file when none exists. Paths may use '\'.
    bool OpenAlways(const std::wstring &path);
    // Starts a new content for the file; the old content stays until Close succeeds.
    bool CreateAlways(const std::wstring &path);
    // Flushes and closes; a written file then replaces the old one. False when any write, the
    // flush or the replacement failed (the old file is then kept), or the file was never opened.
    bool Close();
    bool IsOpen() const { return file_ != nullptr || output_.IsOpen(); }

    size_t Read(void *data, size_t size);
    // Bytes between the read position and the end of the file.
    uint64_t Remaining() const;
    bool Write(const void *data, size_t size);

    // Each keeps `value` unchanged and returns false when the file ends first.
    bool ReadInt32(int32_t &value);
    bool ReadFloat(float &value);
    void WriteInt32(int32_t value);
    void WriteFloat(float value);

    bool WriteFailed() const { return writeFailed_; }

private:
    void Discard() {
        output_.Discard();
        pending_.clear();
        writing_ = false;
    }

    std::FILE *file_ = nullptr;
    sc::AtomicFile output_;
    std::string pending_; // written bytes not yet handed to output_
    bool writing_ = false;
    bool writeFailed_ = false;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

// Reads the whole of an existing file into `bytes`. A missing path, or one that names no regular
// file, gives false and empty bytes; nothing is created.
bool ReadExistingFile(const std::wstring &path, std::string &bytes);
