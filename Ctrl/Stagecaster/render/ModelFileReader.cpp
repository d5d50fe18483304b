/*
 * Loads a file into memory, or borrows a caller's buffer, and serves typed reads by moving one
 * cursor over it. The typed reads all go through Take, which checks the bytes left, so a failed
 * one moves nothing and leaves the caller's variable as it was. The header functions build on
 * them: one yields the text, the other only compares its start, and on success both leave the
 * cursor at the body.
 */
#include "ModelFileReader.h"

#include "base/files.h"

#include <cstring>

bool ModelFileReader::Open(std::wstring_view path) {
    Close();
    if (path.empty())
        return false;
    const std::wstring name(path);
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // INVALID_FILE_SIZE is also a possible low half of a real size, so the last error decides. A
    // nonzero high half means 4 GiB or more, which is refused.
    bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != 0) && high == 0;
    if (ok) {
        m_Owned.resize(low);
        DWORD done = 0;
        // ReadFile may deliver less than was asked for, so the loop goes on until the size is
        // reached, a call fails or no bytes come.
        while (done < low) {
            DWORD got = 0;
            if (!ReadFile(file, m_Owned.data() + done, low - done, &got, nullptr) || got == 0)
                break;
            done += got;
        }
        m_Owned.resize(done); // a file that shrank while being read is read as far as it goes
        m_Data = m_Owned.data();
        m_Size = m_Owned.size();
        m_Position = 0;
    }
    CloseHandle(file);
    return ok;
}

void ModelFileReader::Attach(const uint8_t *data, size_t size) {
    Close();
    m_Data = data;
    m_Size = data ? size : 0;
}

void ModelFileReader::Close() {
    m_Owned.clear();
    m_Owned.shrink_to_fit();
    m_Data = nullptr;
    m_Size = 0;
    m_Position = 0;
    LastReadCount = 0;
    Error.clear();
}

// Needs count to be greater than Remaining(), as TakeRecord ensures; otherwise the copy would
// overrun m_Padded. With 5 bytes left and a count of 12, the result is those 5 bytes and 7 zeros.
// The pointer holds only until the next padded record.
const uint8_t *ModelFileReader::TakePadded(size_t count) {
    m_Padded.assign(count, 0);
    if (Remaining())
        std::memcpy(m_Padded.data(), m_Data + m_Position, Remaining());
    m_Position = m_Size;
    LastReadCount = 0;
    return m_Padded.data();
}

bool ModelFileReader::ReadBytes(void *out, size_t count) {
    const uint8_t *at = Take(count);
    if (!at)
        return false;
    if (count)
        std::memcpy(out, at, count);
    return true;
}

bool ModelFileReader::ReadU8(BYTE &out) {
    const uint8_t *at = Take(1);
    if (at)
        out = *at;
    return at;
}

bool ModelFileReader::ReadU16(WORD &out) {
    const uint8_t *at = Take(2);
    if (at)
        out = LoadU16(at);
    return at;
}

bool ModelFileReader::ReadU32(DWORD &out) {
    const uint8_t *at = Take(4);
    if (at)
        out = LoadU32(at);
    return at;
}

bool ModelFileReader::ReadI32(INT &out) {
    const uint8_t *at = Take(4);
    if (at)
        out = LoadI32(at);
    return at;
}

bool ModelFileReader::ReadF32(FLOAT &out) {
    const uint8_t *at = Take(4);
    if (at)
        out = LoadF32(at);
    return at;
}

bool ModelFileReader::ReadVector(D3DXVECTOR3 &out) {
    const uint8_t *at = Take(12);
    if (at)
        out = LoadVector(at);
    return at;
}

namespace {

// Strict UTF-8 decoding; false on any malformed, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view in, std::wstring &out) {
    out.clear();
    out.reserve(in.size()); // never more characters than bytes
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        uint32_t cp;
        size_t extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // i is below in.size() here, so the subtraction cannot wrap, and the loop below stays
        // inside the input.
        if (extra > in.size() - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return true;
}

} // namespace

bool ReadHeaderString(ModelFileReader *reader, std::wstring *out) {
    DWORD count;
    if (!reader->ReadU32(count) || count > reader->Remaining())
        return false;
    const uint8_t *at = reader->Take(count);
    if (!at)
        return false;
    // The cursor has already passed all count bytes, so a NUL shortens the text but not what is
    // consumed.
    const void *nul = count ? std::memchr(at, 0, count) : nullptr;
    const std::string_view bytes(reinterpret_cast<const char *>(at),
                                 nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - at) : count);
    if (!DecodeUtf8(bytes, *out)) {
        // The failed decode may have left characters in out, so they are dropped first. A lone
        // byte E9 is malformed UTF-8 and becomes the single character 0xE9.
        out->clear();
        for (char c : bytes)
            out->push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return true;
}

bool ReadHeaderMatching(ModelFileReader *reader, std::string_view expected) {
    constexpr size_t kPrefix = 13;
    DWORD count;
    if (!reader->ReadU32(count))
        return false;
    const uint8_t *at = reader->Take(count);
    // Both lengths are tested before memcmp so that it never reads past either string. Text after
    // the 13th byte is consumed but not compared.
    return at && expected.size() >= kPrefix && count >= kPrefix && std::memcmp(at, expected.data(), kPrefix) == 0;
}
