// Windows-style scalar types, result codes and small structures used across the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int;
using BOOLEAN = uint8_t;
using FLOAT = float;
using CHAR = char;
using WCHAR = wchar_t;
using TCHAR = wchar_t;
using LPSTR = char *;
using LPCSTR = const char *;
using LPWSTR = wchar_t *;
using LPCWSTR = const wchar_t *;
using LPTSTR = wchar_t *;
using LPCTSTR = const wchar_t *;
using LPVOID = void *;
using LPCVOID = const void *;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HRESULT = int32_t;
using COLORREF = uint32_t;
using D3DCOLOR = uint32_t;
using DOUBLE = double;
using LCID = DWORD;
using ATOM = WORD;
using LPBYTE = BYTE *;
using PBYTE = BYTE *;
using LPDWORD = DWORD *;
using LPLONG = LONG *;
using PLONG = LONG *;
using LPINT = int *;
using LPBOOL = BOOL *;
using LPWORD = WORD *;
using INT64 = int64_t;
using UINT64 = uint64_t;
using INT32 = int32_t;
using UINT32 = uint32_t;

// Calling-convention markers have no meaning on this platform.
#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The prefix is pasted onto the argument as written, so x must be a string or character literal; a
// macro name passed here is not expanded first.
#define _T(x) L##x
#define __T(x) L##x
#define TEXT(x) L##x
#define MAX_PATH 260

// The first argument becomes the low byte: MAKEWORD(0x34, 0x12) gives 0x1234. Both are masked, so
// higher bits are dropped.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
#define MAKELONG(a, b)                                                                                       \
    ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
// Goes through DWORD_PTR so that pointer-sized message parameters can be passed; bits above the
// low 32 are ignored by both LOWORD and HIWORD.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))
// The cast through short restores the sign. A low word of 0xFFFF yields -1, where LOWORD alone
// would yield 65535, so use these for coordinates that can be negative.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// Red sits in the lowest byte: RGB(1, 2, 3) is 0x030201. Each channel is cut to 8 bits, so 256
// becomes 0 instead of clamping.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// Result codes.
#define S_OK ((HRESULT)0)
// Not negative, so SUCCEEDED accepts it; compare with S_OK where the two outcomes must be told
// apart.
#define S_FALSE ((HRESULT)1)
// The failure codes have the top bit set and turn negative as a 32-bit HRESULT, which is the sign
// that SUCCEEDED and FAILED test.
#define E_FAIL ((HRESULT)0x80004005L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_PENDING ((HRESULT)0x8000000AL)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT(sev, fac, code)                                                                         \
    ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))
// Zero and values already negative as an HRESULT pass through unchanged. Others keep their low 16
// bits and gain facility 7 and the failure bit: 5 becomes 0x80070005, equal to E_ACCESSDENIED. The
// argument is evaluated more than once, so it must have no side effects.
#define HRESULT_FROM_WIN32(x)                                                                                \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000)))

// Handles are opaque pointers; the window layer defines what stands behind each.
#define SC_DECLARE_HANDLE(name)                                                                              \
    struct name##__;                                                                                         \
    using name = name##__ *
// Each handle points to its own incomplete struct, so the compiler rejects an HDC where an HWND is
// expected. HANDLE is a plain void pointer: typed handles convert to it silently, but need a cast
// to come back.
SC_DECLARE_HANDLE(HWND);
SC_DECLARE_HANDLE(HINSTANCE);
SC_DECLARE_HANDLE(HDC);
SC_DECLARE_HANDLE(HICON);
SC_DECLARE_HANDLE(HCURSOR);
SC_DECLARE_HANDLE(HMENU);
SC_DECLARE_HANDLE(HFONT);
SC_DECLARE_HANDLE(HBITMAP);
SC_DECLARE_HANDLE(HBRUSH);
SC_DECLARE_HANDLE(HKEY);
SC_DECLARE_HANDLE(HMONITOR);
SC_DECLARE_HANDLE(HIMC);
SC_DECLARE_HANDLE(HKL);
using HMODULE = HINSTANCE;
using HANDLE = void *;
using HGLOBAL = void *;
// All bits set, not null, so a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Win32 error codes (GetLastError, registry results).
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L
#define ERROR_FILE_INVALID 1006L

#define INFINITE 0xFFFFFFFFu
#define MAXDWORD 0xFFFFFFFFu

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// Left and top are inside the rectangle, right and bottom just outside it; the width is therefore
// right minus left, with no added one.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPPOINT = POINT *;
using LPRECT = RECT *;
using LPCRECT = const RECT *;

// Rectangle arithmetic saturates at the ends of the coordinate range: coordinates may come from
// scripts, and a sum beyond the range must neither wrap nor be undefined.
inline LONG SaturatedCoordinate(int64_t value) {
    // The comparison happens in 64 bits, before narrowing: 2147483648 comes back as 2147483647.
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<LONG>(value);
}
// Taking 64-bit operands keeps the sum of two 32-bit values, or of their negations, exact until it
// is clamped.
inline LONG AddCoordinates(int64_t a, int64_t b) {
    return SaturatedCoordinate(a + b);
}

inline BOOL SetRect(RECT *r, int left, int top, int right, int bottom) {
    if (!r)
        return FALSE;
    // Edges are stored as given and never swapped; a reversed pair makes a rectangle that
    // IsRectEmpty reports as empty.
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
    return TRUE;
}
inline BOOL SetRectEmpty(RECT *r) {
    return SetRect(r, 0, 0, 0, 0);
}
inline BOOL IsRectEmpty(const RECT *r) {
    // A null pointer counts as empty, and so does a rectangle with zero or negative extent on
    // either axis.
    return !r || r->right <= r->left || r->bottom <= r->top;
}
// With edges 0 and 10, 9 is inside and 10 is not, so two rectangles that share an edge never both
// claim a point.
inline BOOL PtInRect(const RECT *r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
inline BOOL OffsetRect(RECT *r, int dx, int dy) {
    if (!r)
        return FALSE;
    // Each edge saturates by itself, so the size is kept only within the range: edges 2147483600
    // and 2147483640 moved by 100 both end at 2147483647, leaving the rectangle empty.
    r->left = AddCoordinates(r->left, dx);
    r->right = AddCoordinates(r->right, dx);
    r->top = AddCoordinates(r->top, dy);
    r->bottom = AddCoordinates(r->bottom, dy);
    return TRUE;
}
inline BOOL InflateRect(RECT *r, int dx, int dy) {
    if (!r)
        return FALSE;
    // Widened before negation, because the negative of INT_MIN does not fit an int. Negative
    // amounts shrink the rectangle.
    r->left = AddCoordinates(r->left, -int64_t{dx});
    r->right = AddCoordinates(r->right, dx);
    r->top = AddCoordinates(r->top, -int64_t{dy});
    r->bottom = AddCoordinates(r->bottom, dy);
    return TRUE;
}
// InflateRect inwards by dx and dy, which may be any ints (INT_MIN too).
inline BOOL DeflateRect(RECT *r, int64_t dx, int64_t dy) {
    if (!r)
        return FALSE;
    // Nothing stops the edges from crossing: 0 to 10 deflated by 6 becomes 6 to 4, which counts as
    // empty.
    r->left = AddCoordinates(r->left, dx);
    r->right = AddCoordinates(r->right, -dx);
    r->top = AddCoordinates(r->top, dy);
    r->bottom = AddCoordinates(r->bottom, -dy);
    return TRUE;
}
inline BOOL CopyRect(RECT *dst, const RECT *src) {
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}
inline BOOL IntersectRect(RECT *dst, const RECT *a, const RECT *b) {
    // The overlap runs from the larger left and top to the smaller right and bottom: 0 to 10 with
    // 5 to 20 gives 5 to 10. It is built in a local, so dst may be a or b. Both sources are read
    // unchecked and must not be null.
    RECT r{a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
           a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
    // Rectangles that merely touch have no overlap; dst is then zeroed instead of receiving
    // inverted edges.
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
inline BOOL UnionRect(RECT *dst, const RECT *a, const RECT *b) {
    // An empty rectangle adds nothing; without this test, a zeroed one would stretch the union to
    // the origin.
    if (IsRectEmpty(a))
        return CopyRect(dst, b);
    if (IsRectEmpty(b))
        return CopyRect(dst, a);
    // Each edge depends only on the same edge of the sources, so writing in place is correct when
    // dst is a or b.
    dst->left = a->left < b->left ? a->left : b->left;
    dst->top = a->top < b->top ? a->top : b->top;
    dst->right = a->right > b->right ? a->right : b->right;
    dst->bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
    return TRUE;
}
inline BOOL EqualRect(const RECT *a, const RECT *b) {
    // Compares exact edges, so two empty rectangles at different positions differ. A null on
    // either side gives FALSE, even when both are null.
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
inline int RectWidth(const RECT &r) {
    // Negative for reversed edges. A span wider than an int, such as INT32_MIN to INT32_MAX, is
    // clamped to INT32_MAX.
    return AddCoordinates(r.right, -int64_t{r.left});
}
inline int RectHeight(const RECT &r) {
    return AddCoordinates(r.bottom, -int64_t{r.top});
}

#ifndef min
// Returns a reference to one of the arguments, a on a tie; copy the result when an argument is a
// temporary, as it dies with the full expression.
template <class T> constexpr const T &sc_min(const T &a, const T &b) {
    return b < a ? b : a;
}
template <class T> constexpr const T &sc_max(const T &a, const T &b) {
    return a < b ? b : a;
}
#endif

// The loop form makes the macro one statement, usable in an unbraced if with an else. The pointer
// must be an assignable expression without side effects, since it is evaluated twice.
#define SAFE_DELETE(p)                                                                                       \
    do {                                                                                                     \
        delete (p);                                                                                          \
        (p) = nullptr;                                                                                       \
    } while (0)
#define SAFE_DELETE_ARRAY(p)                                                                                 \
    do {                                                                                                     \
        delete[](p);                                                                                         \
        (p) = nullptr;                                                                                       \
    } while (0)
// Gives up one reference only; the object lives on while others hold it. The null test is needed
// because Release is called through the pointer.
#define SAFE_RELEASE(p)                                                                                      \
    do {                                                                                                     \
        if (p) {                                                                                             \
            (p)->Release();                                                                                  \
            (p) = nullptr;                                                                                   \
        }                                                                                                    \
    } while (0)
