/*
 * Gives property pages their common behaviour and shows a set of them together.
 * OleCreatePropertyFrame creates each page by CLSID, hands it the objects, activates it on a frame
 * window that stays hidden, and gathers the pages' titles and static texts into one message box. A
 * page owns at most one window and a list of referenced objects: Activate makes the window, Show
 * and Move need it, Deactivate destroys it. Strings in PROPPAGEINFO come from the task allocator
 * and are freed by whoever asked for them.
 */
#include "com/olecontrol.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

// malloc(0) may return null, which a caller would take for lack of memory.
void *CoTaskMemAlloc(size_t bytes) {
    return std::malloc(bytes ? bytes : 1);
}
void CoTaskMemFree(void *memory) {
    std::free(memory);
}

namespace {

LPOLESTR TaskString(const std::wstring &s) {
    auto *p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    if (p)
        std::wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// The window classes of a page's dialog and of its static texts: plain windows whose text is
// what they show.
const wchar_t *RegisteredClass(const wchar_t *name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = name;
    if (!GetClassInfoExW(nullptr, name, &wc))
        RegisterClassExW(&wc);
    return name;
}
const wchar_t *kPageClass = L"ScPropertyPage";
const wchar_t *kStaticClass = L"Static";
const wchar_t *kFrameClass = L"ScPropertyFrame";

std::wstring WindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    // The length leaves out the terminator that GetWindowTextW writes: for "abc" the buffer has 4
    // characters and is cut back to 3.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

COlePropertyPage::COlePropertyPage(UINT dialogId, SIZE dialogUnits) : dialogId_(dialogId), dialogUnits_(dialogUnits) {}

COlePropertyPage::~COlePropertyPage() {
    Deactivate();
    SetObjects(0, nullptr);
}

HRESULT COlePropertyPage::QueryInterface(REFIID riid, void **object) {
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyPage) {
        *object = static_cast<IPropertyPage *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG COlePropertyPage::Release() {
    // The count is copied because refs_ is gone once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT COlePropertyPage::SetPageSite(IPropertyPageSite *) {
    return S_OK;
}

// Turns dialog units into pixels with a fixed base of 6 by 13: four horizontal units make 6
// pixels, eight vertical ones make 13. The division truncates, so 50 by 25 units give 75 by 40
// pixels.
RECT COlePropertyPage::MapDialogRect(const RECT &u) {
    return RECT{u.left * 6 / 4, u.top * 13 / 8, u.right * 6 / 4, u.bottom * 13 / 8};
}

HRESULT COlePropertyPage::Activate(HWND parent, const RECT *rect, BOOL) {
    if (window_)
        return E_UNEXPECTED;
    RECT r = rect ? *rect : MapDialogRect(RECT{0, 0, dialogUnits_.cx, dialogUnits_.cy});
    // Made without WS_VISIBLE, so the page and its texts stay unseen until Show.
    window_ = CreateWindowExW(0, RegisteredClass(kPageClass), GetCaption().c_str(), WS_CHILD, r.left, r.top,
                              RectWidth(r), RectHeight(r), parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(dialogId_)),
                              nullptr, nullptr);
    if (!window_)
        return E_FAIL;
    for (const DialogText &t : GetDialogTexts()) {
        RECT p = MapDialogRect(t.rect);
        CreateWindowExW(0, RegisteredClass(kStaticClass), t.text, WS_CHILD | WS_VISIBLE, p.left, p.top, RectWidth(p),
                        RectHeight(p), window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(t.id)), nullptr,
                        nullptr);
    }
    return S_OK;
}

HRESULT COlePropertyPage::Deactivate() {
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
}

HRESULT COlePropertyPage::GetPageInfo(PROPPAGEINFO *info) {
    if (!info)
        return E_POINTER;
    RECT r = MapDialogRect(RECT{0, 0, dialogUnits_.cx, dialogUnits_.cy});
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = TaskString(GetCaption());
    info->size = SIZE{RectWidth(r), RectHeight(r)};
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT COlePropertyPage::SetObjects(ULONG count, IUnknown **objects) {
    for (IUnknown *o : objects_)
        o->Release();
    objects_.clear();
    // A null array leaves the list empty whatever count says, and null entries are skipped, so
    // each stored pointer carries one reference for the next call to release.
    for (ULONG i = 0; objects && i < count; ++i)
        if (objects[i]) {
            objects[i]->AddRef();
            objects_.push_back(objects[i]);
        }
    return S_OK;
}

HRESULT COlePropertyPage::Show(UINT command) {
    // ShowWindow tells whether the window was visible before, not whether the call worked, so zero
    // and nonzero both count as success.
    return window_ && ShowWindow(window_, static_cast<int>(command)) >= 0 ? S_OK : E_UNEXPECTED;
}

HRESULT COlePropertyPage::Move(const RECT *rect) {
    if (!window_ || !rect)
        return E_UNEXPECTED;
    MoveWindow(window_, rect->left, rect->top, RectWidth(*rect), RectHeight(*rect), TRUE);
    return S_OK;
}

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown **objects, ULONG pageCount, const CLSID *pages, LCID, DWORD, void *) {
    if (pageCount && !pages)
        return E_POINTER;
    const std::wstring title = std::wstring(caption ? caption : L"") + L" Properties";
    HWND frame = CreateWindowExW(0, RegisteredClass(kFrameClass), title.c_str(), WS_POPUP | WS_CAPTION,
                                 static_cast<int>(x), static_cast<int>(y), 400, 300, owner, nullptr, nullptr,
                                 nullptr);
    if (!frame)
        return E_FAIL;
    std::vector<IPropertyPage *> made;
    std::vector<HWND> shown;
    std::wstring text;
    HRESULT result = S_OK;
    for (ULONG i = 0; i < pageCount; ++i) {
        IPropertyPage *page = nullptr;
        HRESULT hr = CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                      reinterpret_cast<void **>(&page));
        // A page that cannot be made does not stop the others; its code becomes the result, and a
        // later such page overwrites it.
        if (FAILED(hr) || !page) {
            result = hr;
            continue;
        }
        made.push_back(page);
        page->SetPageSite(nullptr);
        page->SetObjects(objectCount, objects);
        // Zeroed so that a page whose GetPageInfo fails still gets an empty title and a 0 by 0
        // area.
        PROPPAGEINFO info{};
        std::wstring pageTitle;
        if (SUCCEEDED(page->GetPageInfo(&info))) {
            pageTitle = info.pszTitle ? info.pszTitle : L"";
            CoTaskMemFree(info.pszTitle);
            CoTaskMemFree(info.pszDocString);
            CoTaskMemFree(info.pszHelpFile);
        }
        RECT area{0, 0, info.size.cx, info.size.cy};
        page->Activate(frame, &area, TRUE);
        page->Show(SW_SHOW);
        if (!text.empty())
            text += L"\n";
        text += pageTitle;
        // The texts on the window the page made.
        for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            // Earlier pages' windows stay on the frame, so on the second pass the first page's
            // window turns up again and is passed over here.
            if (std::find(shown.begin(), shown.end(), child) != shown.end())
                continue;
            shown.push_back(child);
            // Children run from the newest down: the texts read in the template's order.
            std::vector<HWND> items;
            for (HWND item = GetWindow(child, GW_CHILD); item; item = GetWindow(item, GW_HWNDNEXT))
                items.insert(items.begin(), item);
            for (HWND item : items)
                text += L"\n" + WindowText(item);
        }
    }
    // This box is what the user sees; the pages and the frame live on until it is closed.
    if (!made.empty())
        MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK);
    for (IPropertyPage *page : made) {
        // Pages drop their windows before the frame goes: destroying the frame destroys its
        // children too and would leave the pages with dead handles.
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->Release();
    }
    DestroyWindow(frame);
    return result;
}
