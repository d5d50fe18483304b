// The control interfaces for persistence and property pages: a property bag and an object's
// persistence through it, the list of an object's property pages, a property page, and the
// property frame that shows an object's pages.
#pragma once

#include "com/com.h"
#include "win/window.h"

// {37D84F60-42CB-11CE-8135-00AA004BB851}
inline constexpr IID IID_IPersistPropertyBag = {
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// {55272A00-42CB-11CE-8135-00AA004BB851}
inline constexpr IID IID_IPropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// {B196B28B-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B28D-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IPropertyPage = {
    0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

#define OLEIVERB_PRIMARY 0L
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_PROPERTIES (-7L)
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180L)

// Memory that crosses an interface: the callee allocates, the caller frees.
void *CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void *memory);

struct IErrorLog; // not used: loads report no per-property errors

struct IPropertyBag : IUnknown {
    // `value->vt` asks for a type (VT_EMPTY: the stored one); E_INVALIDARG when the name is not there.
    virtual HRESULT Read(LPCOLESTR name, VARIANT *value, IErrorLog *log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT *value) = 0;

protected:
    ~IPropertyBag() = default;
};

struct IPersistPropertyBag : IUnknown {
    virtual HRESULT GetClassID(CLSID *clsid) = 0;
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag *bag, IErrorLog *log) = 0;
    virtual HRESULT Save(IPropertyBag *bag, BOOL clearDirty, BOOL saveAllProperties) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

// A counted array of GUIDs; pElems is freed with CoTaskMemFree.
struct CAUUID {
    ULONG cElems;
    GUID *pElems;
};

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(CAUUID *pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle; // CoTaskMemAlloc'd, as are the other strings (null when absent)
    SIZE size;         // pixels
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

struct IPropertyPageSite;

struct IPropertyPage : IUnknown {
    virtual HRESULT SetPageSite(IPropertyPageSite *site) = 0;
    // Creates the page's window as a child of `parent` within `rect`.
    virtual HRESULT Activate(HWND parent, const RECT *rect, BOOL modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO *info) = 0;
    // The objects the page edits (count 0 releases them).
    virtual HRESULT SetObjects(ULONG count, IUnknown **objects) = 0;
    virtual HRESULT Show(UINT command) = 0;
    virtual HRESULT Move(const RECT *rect) = 0;
    // S_OK when changed since the last Apply, S_FALSE else.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;

protected:
    ~IPropertyPage() = default;
};

// Shows the pages of the objects in a modal frame captioned "<caption> Properties": each page is
// created by its CLSID, given the objects, and activated in the frame; the frame goes to the host
// as a modal box whose text is each page's title followed by the texts on the page.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown **objects, ULONG pageCount, const CLSID *pages, LCID lcid,
                               DWORD reserved, void *reserved2);
