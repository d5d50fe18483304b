/*
 * Emulates global memory handles and a clipboard that holds one Unicode text. A handle is a
 * pointer to a Block, and the clipboard owns the block it currently holds. A program opens the
 * clipboard, then empties, sets or reads it, and closes it; those three calls fail while it is
 * closed. When the host has installed its hooks, reads copy the host's text into a new block and
 * writes are forwarded to the host.
 */
#include "win/clipboard.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

struct Block {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

struct Clipboard {
    bool open = false;
    HWND owner = nullptr;
    HGLOBAL text = nullptr; // CF_UNICODETEXT
    std::function<bool(std::wstring &)> get;
    std::function<void(const std::wstring &)> set;
};

Clipboard &Board() {
    static Clipboard board;
    return board;
}

void Drop(Clipboard &b) {
    if (b.text)
        GlobalFree(b.text);
    b.text = nullptr;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto *block = new (std::nothrow) Block;
    if (!block)
        return nullptr;
    try {
        block->bytes.assign(bytes, 0);
    } catch (const std::bad_alloc &) {
        delete block;
        return nullptr;
    }
    (void)flags;
    return block;
}

void *GlobalLock(HGLOBAL memory) {
    auto *block = static_cast<Block *>(memory);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->bytes.data();
}

// Returns TRUE only while locks remain: after two locks the first unlock gives TRUE and the second
// FALSE. A further unlock gives FALSE and leaves the count at 0.
BOOL GlobalUnlock(HGLOBAL memory) {
    auto *block = static_cast<Block *>(memory);
    if (!block || block->locks == 0)
        return FALSE;
    return --block->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    delete static_cast<Block *>(memory);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    auto *block = static_cast<Block *>(memory);
    return block ? block->bytes.size() : 0;
}

BOOL OpenClipboard(HWND owner) {
    Clipboard &b = Board();
    if (b.open)
        return FALSE;
    b.open = true;
    b.owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard &b = Board();
    if (!b.open)
        return FALSE;
    b.open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard &b = Board();
    if (!b.open)
        return FALSE;
    Drop(b);
    if (b.set)
        b.set(std::wstring());
    return TRUE;
}

// On success the clipboard owns the memory and frees it when the text is replaced or emptied. An
// unsupported format frees the memory at once, but a closed clipboard leaves it with the caller.
HANDLE SetClipboardData(UINT format, HANDLE memory) {
    Clipboard &b = Board();
    if (!b.open || !memory)
        return nullptr;
    if (format != CF_UNICODETEXT) {
        GlobalFree(memory);
        return nullptr;
    }
    Drop(b);
    b.text = memory;
    if (b.set) {
        auto *block = static_cast<Block *>(memory);
        size_t count = block->bytes.size() / sizeof(wchar_t);
        const auto *chars = reinterpret_cast<const wchar_t *>(block->bytes.data());
        // Text without a terminator ends at the end of the block.
        b.set(std::wstring(chars, wcsnlen(chars, count)));
    }
    return memory;
}

// With a host getter each successful call replaces the stored block, so a handle from an earlier
// call is no longer valid. If the getter refuses, the old block stays but null is returned.
HANDLE GetClipboardData(UINT format) {
    Clipboard &b = Board();
    if (!b.open || format != CF_UNICODETEXT)
        return nullptr;
    if (b.get) {
        std::wstring text;
        if (!b.get(text))
            return nullptr;
        Drop(b);
        b.text = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        if (!b.text)
            return nullptr;
        std::memcpy(GlobalLock(b.text), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(b.text);
    }
    return b.text;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Clipboard &b = Board();
    if (format != CF_UNICODETEXT)
        return FALSE;
    if (b.get) {
        std::wstring text;
        return b.get(text);
    }
    return b.text != nullptr;
}

namespace sc::win {
void SetClipboardHost(std::function<bool(std::wstring &)> get,
                      std::function<void(const std::wstring &)> set) {
    Clipboard &b = Board();
    b.get = std::move(get);
    b.set = std::move(set);
}
} // namespace sc::win
