/*
 * Implements counted strings that carry their byte length ahead of the text and come from one of
 * two sources. The Sys functions allocate plain blocks with malloc, while a BstrRoom lends out its
 * own text buffer without copying and takes it back when the string is freed. SysFreeString tells
 * the two apart by the tag in the header, so callers free both alike. BstrRooms keeps a set of
 * rooms and lends from one that has no string out.
 */
#include "com/com.h"
#include "com/bstrroom.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// Layout: an 8-byte header (4 bytes padding, 4 bytes byte length), the characters, a terminator.
// A string lent from a BstrRoom has kLentTag in place of the padding, and its room's address in
// the 8 bytes before that header, where its block begins.
namespace {
constexpr size_t kHeader = 8;
constexpr uint32_t kLentTag = 0x544E454C;

// With 4-byte characters, 12 bytes of text need 8 + 12 + 4 = 24. Callers bound the size before
// calling and fill in the text afterwards.
BSTR Allocate(UINT bytes) {
    size_t total = kHeader + bytes + sizeof(OLECHAR);
    auto *block = static_cast<char *>(std::malloc(total));
    if (!block)
        return nullptr;
    uint32_t length = bytes;
    // Zero marks a plain block; leftover bytes that happened to equal kLentTag would send
    // SysFreeString to a room.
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
    if (!text)
        return;
    uint32_t tag;
    std::memcpy(&tag, Block(text), 4);
    if (tag == kLentTag)
        sc::com::BstrRoom::Free(Block(text) - (sc::com::BstrRoom::kHead - kHeader));
    else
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
    // Rounds down: with 4-byte characters, a 10-byte string from SysAllocStringByteLen counts as
    // 2.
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
    // Reached only once the new string exists, so a failed allocation leaves *text as it was.
    SysFreeString(*text);
    *text = fresh;
    return TRUE;
}

namespace sc::com {

BstrRoom::BstrRoom(size_t keep) : TextBuffer(kHead), keep_(keep) {}

BstrRoom::~BstrRoom() {
    // Strings still out outlive the room. Clearing the owner in each block makes Free pass it to
    // std::free instead of calling a destroyed room.
    for (const auto &out : lent_) {
        BstrRoom *none = nullptr;
        std::memcpy(out.first, &none, sizeof none);
    }
}

// Turns the buffer itself into the string by filling in the space reserved before the text. An
// untouched room gives an ordinary empty string, and a text too long for the length field gives
// null with the buffer kept.
BSTR BstrRoom::Hand() {
    const size_t length = Length();
    if (Room() == 0)
        return SysAllocStringLen(nullptr, 0);
    if (length > (0x7FFFFFFFu - kHeader) / sizeof(OLECHAR))
        return nullptr;
    size_t room = 0;
    char *block = static_cast<char *>(ReleaseBlock(room));
    BstrRoom *self = this;
    const uint32_t bytes = static_cast<uint32_t>(length * sizeof(OLECHAR));
    std::memcpy(block, &self, sizeof self);
    std::memcpy(block + kHead - kHeader, &kLentTag, 4);
    std::memcpy(block + kHead - 4, &bytes, 4);
    BSTR text = reinterpret_cast<BSTR>(block + kHead);
    text[length] = L'\0'; // the room holds one character more than its size
    // TakeBack needs the size to adopt the block again, and the destructor needs the address.
    lent_.emplace_back(block, room);
    return text;
}

void BstrRoom::Free(char *block) {
    BstrRoom *room;
    std::memcpy(&room, block, sizeof room);
    if (room)
        room->TakeBack(block);
    else
        std::free(block);
}

void BstrRoom::TakeBack(char *block) {
    auto out = std::find_if(lent_.begin(), lent_.end(), [&](const auto &l) { return l.first == block; });
    size_t room = 0;
    if (out != lent_.end()) {
        room = out->second;
        lent_.erase(out);
    }
    // The room is kept when it is not too large and none has been made since it went out.
    if (room && room <= keep_ && Room() == 0)
        AdoptBlock(block, room);
    else
        std::free(block);
}

BSTR BstrRooms::Hand(std::wstring_view text) {
    BstrRoom *room = nullptr;
    for (const auto &r : rooms_)
        if (r->Lent() == 0) {
            room = r.get();
            break;
        }
    // Lent blocks store their room's address, so each room is held by pointer and stays put while
    // rooms_ grows.
    if (!room)
        room = rooms_.emplace_back(std::make_unique<BstrRoom>(keep_)).get();
    {
        sc::TextAppender out(*room, text.size());
        out.Append(text);
    }
    return room->Hand();
}

} // namespace sc::com
