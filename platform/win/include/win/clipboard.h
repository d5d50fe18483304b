// The clipboard: a process clipboard of Unicode text, or the system's when a host installs one
// (the editor passes Qt's). Global memory blocks carry the data as on Windows.
#pragma once

#include "win/messages.h"

#include <functional>
#include <string>

#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
void *GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);

// One opener at a time; a second OpenClipboard fails until CloseClipboard.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes ownership of the block. Only CF_UNICODETEXT is kept.
HANDLE SetClipboardData(UINT format, HANDLE memory);
// The clipboard's block (owned by the clipboard), or null.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

namespace sc::win {
// A host's system clipboard: `get` answers the current text (false when it holds none), `set`
// takes new text. Empty functions return to the process clipboard.
void SetClipboardHost(std::function<bool(std::wstring &)> get, std::function<void(const std::wstring &)> set);
} // namespace sc::win
