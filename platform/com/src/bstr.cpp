#include "com/com.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

// Layout: an 8-byte header (4 bytes padding, 4 bytes byte length), the characters, a terminator.
namespace {
constexpr size_t kHeader = 8;

BSTR Allocate(UINT bytes) {
    size_t total = kHeader + bytes + sizeof(OLECHAR);
    auto *block = static_cast<char *>(std::malloc(total));
    if (!block)
        return nullptr;
    uint32_t length = bytes;
    std::memset(block, 0, 4);
    std::memcpy(block + 4, &length, 4);
    std::memset(block + kHeader + bytes, 0, sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(block + kHeader);
}

char *Block(BSTR s) {
    return reinterpret_cast<char *>(s) - kHeader;
}
} // namespace

BSTR SysAllocString(LPCOLESTR text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
    if (length > (0x7FFFFFFFu - kHeader) / sizeof(OLECHAR))
        return nullptr;
    BSTR s = Allocate(length * static_cast<UINT>(sizeof(OLECHAR)));
    if (!s)
        return nullptr;
    if (text)
        std::wmemcpy(s, text, length);
    else
        std::wmemset(s, 0, length);
    return s;
}

BSTR SysAllocStringByteLen(const char *bytes, UINT length) {
    if (length > 0x7FFFFFFFu - kHeader)
        return nullptr;
    BSTR s = Allocate(length);
    if (!s)
        return nullptr;
    if (bytes)
        std::memcpy(s, bytes, length);
    else
        std::memset(s, 0, length);
    return s;
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(Block(text));
}

UINT SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    uint32_t length;
    std::memcpy(&length, Block(text) + 4, 4);
    return length;
}

UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / static_cast<UINT>(sizeof(OLECHAR));
}

int SysReAllocString(BSTR *text, LPCOLESTR value) {
    if (!text)
        return FALSE;
    return SysReAllocStringLen(text, value, value ? static_cast<UINT>(std::wcslen(value)) : 0);
}

int SysReAllocStringLen(BSTR *text, LPCOLESTR value, UINT length) {
    if (!text)
        return FALSE;
    BSTR fresh = SysAllocStringLen(value, length); // value may point into the old string
    if (!fresh)
        return FALSE;
    SysFreeString(*text);
    *text = fresh;
    return TRUE;
}
