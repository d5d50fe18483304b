// A binary file as the editor's readers and writers use it: readers open-always (a missing
// file is created empty), writers create-always. Numbers are little-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class EditorFile {
public:
    EditorFile() = default;
    ~EditorFile() { Close(); }
    EditorFile(const EditorFile &) = delete;
    EditorFile &operator=(const EditorFile &) = delete;

    // Opens for reading; creates an empty file when none exists. Paths may use '\'.
    bool OpenAlways(const std::wstring &path);
    // Creates (or truncates) the file for writing.
    bool CreateAlways(const std::wstring &path);
    // Flushes and closes; false when any write failed (or the file was never opened).
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }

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
    std::FILE *file_ = nullptr;
    bool writing_ = false;
    bool writeFailed_ = false;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};
