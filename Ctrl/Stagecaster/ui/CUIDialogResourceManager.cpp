/*
 * Keeps the fonts, textures, sprite and state block that dialogs draw with, and links registered
 * dialogs into a ring. Fonts and textures are cached as nodes that describe how to build a
 * Direct3D object, and callers hold the node's index. A node can be added before a device exists;
 * the object is then built when the device is created. Destroying the device drops the objects but
 * keeps the nodes, so indexes stay valid for the next device. A device reset goes through the lost
 * call first and the reset call afterwards.
 */
#include "CUIDialogResourceManager.h"

#include "CUIDialog.h"
#include "CUIIMEEditBox.h"
#include "UIDefaultSkin.h"

#include "base/crt.h"
#include "framework/framework.h"

#include <algorithm>
#include <cwchar>

namespace {

// Copies at most `limit` characters and a terminator.
void CopyName(WCHAR *dest, const WCHAR *src, size_t limit) {
    // The destination needs limit + 1 characters: with a limit of MAX_PATH - 1, that is 259
    // characters plus the terminator in an array of 260.
    size_t n = std::min(std::wcslen(src), limit);
    std::wmemcpy(dest, src, n);
    dest[n] = 0;
}

// Whole-name comparison, ignoring letter case, of a cached name with a requested one cut to what
// a node can hold.
bool SameName(const WCHAR *cached, const WCHAR *requested) {
    WCHAR cut[MAX_PATH];
    // The cached name was cut in the same way when it was stored. Without this cut a name longer
    // than 259 characters would never match its own node, and every request would add another.
    CopyName(cut, requested, MAX_PATH - 1);
    return _wcsicmp(cached, cut) == 0;
}

} // namespace

// The nodes are owned here and deleted with their Direct3D objects. The registered dialogs are not
// owned, so the ring is simply dropped.
CUIDialogResourceManager::~CUIDialogResourceManager() {
    for (UIFontNode *node : m_FontCache) {
        SAFE_RELEASE(node->pFont);
        delete node;
    }
    for (UITextureNode *node : m_TextureCache) {
        SAFE_RELEASE(node->pTexture);
        delete node;
    }
    m_FontCache.clear();
    m_TextureCache.clear();
    SAFE_RELEASE(m_pSprite);
    SAFE_RELEASE(m_pStateBlock);
    CUIIMEEditBox::Uninitialize();
}

// Builds the objects for nodes that were cached earlier, with or without a previous device. The
// device pointer is stored first because CreateFont and CreateTexture fail while it is null.
HRESULT CUIDialogResourceManager::OnCreateDevice(IDirect3DDevice9 *device) {
    m_pd3dDevice = device;
    HRESULT hr = S_OK;
    for (size_t i = 0; i < m_FontCache.size(); ++i) {
        hr = CreateFont(static_cast<UINT>(i));
        if (FAILED(hr))
            return hr;
    }
    for (size_t i = 0; i < m_TextureCache.size(); ++i) {
        // A texture that cannot be loaded draws with the built-in skin and is reported through
        // the missing-texture list; it does not fail the device.
        CreateTexture(static_cast<UINT>(i));
    }
    SAFE_RELEASE(m_pSprite);
    hr = D3DXCreateSprite(device, &m_pSprite);
    if (FAILED(hr))
        return hr;
    CUIIMEEditBox::SaveDefaultInputContext();
    return S_OK;
}

// Textures need no work here: they are created in the managed pool, which Direct3D restores itself
// after a reset.
HRESULT CUIDialogResourceManager::OnResetDevice() {
    for (UIFontNode *node : m_FontCache)
        if (node->pFont)
            node->pFont->OnResetDevice();
    if (m_pSprite)
        m_pSprite->OnResetDevice();
    IDirect3DDevice9 *device = FWGetD3DDevice();
    if (!device)
        device = m_pd3dDevice;
    if (!device)
        return E_FAIL;
    // The old block is released first because the creation call overwrites the pointer, which
    // would leak the reference.
    SAFE_RELEASE(m_pStateBlock);
    return device->CreateStateBlock(D3DSBT_ALL, &m_pStateBlock);
}

// Direct3D refuses to reset a device while a state block is still alive, so the block is released
// here and made anew in OnResetDevice.
void CUIDialogResourceManager::OnLostDevice() {
    for (UIFontNode *node : m_FontCache)
        if (node->pFont)
            node->pFont->OnLostDevice();
    if (m_pSprite)
        m_pSprite->OnLostDevice();
    SAFE_RELEASE(m_pStateBlock);
}

// With the device pointer null, AddFont and AddTexture only record nodes until OnCreateDevice runs
// again.
void CUIDialogResourceManager::OnDestroyDevice() {
    m_pd3dDevice = nullptr;
    for (UIFontNode *node : m_FontCache)
        SAFE_RELEASE(node->pFont);
    for (UITextureNode *node : m_TextureCache)
        SAFE_RELEASE(node->pTexture);
    SAFE_RELEASE(m_pSprite);
    SAFE_RELEASE(m_pStateBlock);
}

bool CUIDialogResourceManager::RegisterDialog(CUIDialog *dialog) {
    if (!dialog)
        return false;
    if (std::find(m_Dialogs.begin(), m_Dialogs.end(), dialog) != m_Dialogs.end())
        return true;
    m_Dialogs.push_back(dialog);
    // The former last dialog now leads to the new one, and the new one closes the ring. With A and
    // B registered, adding C sets B to C and C to A; a lone dialog points to itself.
    if (m_Dialogs.size() > 1)
        m_Dialogs[m_Dialogs.size() - 2]->SetNextDialog(dialog);
    dialog->SetNextDialog(m_Dialogs.front());
    return true;
}

void CUIDialogResourceManager::UnregisterDialog(CUIDialog *dialog) {
    auto it = std::find(m_Dialogs.begin(), m_Dialogs.end(), dialog);
    if (it == m_Dialogs.end())
        return;
    size_t at = static_cast<size_t>(it - m_Dialogs.begin());
    m_Dialogs.erase(it);
    if (m_Dialogs.empty())
        return;
    // Indexes refer to the list after the erase. Removing B from A, B, C gives before 0 and after
    // 1, so A leads to C; removing C gives before 1 and after 0, so B leads to A.
    size_t before = at == 0 ? m_Dialogs.size() - 1 : at - 1;
    size_t after = at < m_Dialogs.size() ? at : 0;
    m_Dialogs[before]->SetNextDialog(m_Dialogs[after]);
}

// A font is identified by face, height and weight together. Nodes are appended and stay until
// destruction, so a returned index keeps its meaning.
int CUIDialogResourceManager::AddFont(const WCHAR *faceName, LONG height, LONG weight) {
    if (!faceName)
        faceName = L"";
    for (size_t i = 0; i < m_FontCache.size(); ++i) {
        const UIFontNode *node = m_FontCache[i];
        if (SameName(node->strFace, faceName) && node->nHeight == height && node->nWeight == weight)
            return static_cast<int>(i);
    }
    auto *node = new (std::nothrow) UIFontNode;
    if (!node)
        return -1;
    CopyName(node->strFace, faceName, MAX_PATH - 1);
    node->nHeight = height;
    node->nWeight = weight;
    m_FontCache.push_back(node);
    int index = static_cast<int>(m_FontCache.size() - 1);
    if (m_pd3dDevice)
        CreateFont(static_cast<UINT>(index));
    return index;
}

int CUIDialogResourceManager::AddTexture(const WCHAR *filename) {
    if (!filename)
        filename = L"";
    for (size_t i = 0; i < m_TextureCache.size(); ++i) {
        const UITextureNode *node = m_TextureCache[i];
        // The source flag is tested first because a built-in node has an empty filename and would
        // otherwise match a request for an empty name.
        if (node->bFileSource && SameName(node->strFilename, filename))
            return static_cast<int>(i);
    }
    auto *node = new (std::nothrow) UITextureNode;
    if (!node)
        return -1;
    node->bFileSource = true;
    CopyName(node->strFilename, filename, MAX_PATH - 1);
    m_TextureCache.push_back(node);
    int index = static_cast<int>(m_TextureCache.size() - 1);
    if (m_pd3dDevice)
        CreateTexture(static_cast<UINT>(index));
    return index;
}

int CUIDialogResourceManager::AddBuiltInTexture() {
    for (size_t i = 0; i < m_TextureCache.size(); ++i) {
        const UITextureNode *node = m_TextureCache[i];
        if (!node->bFileSource && node->hResourceModule == UI_BUILTIN_MODULE &&
            node->nResourceID == UI_BUILTIN_ID)
            return static_cast<int>(i);
    }
    auto *node = new (std::nothrow) UITextureNode;
    if (!node)
        return -1;
    node->hResourceModule = UI_BUILTIN_MODULE;
    node->nResourceID = UI_BUILTIN_ID;
    m_TextureCache.push_back(node);
    int index = static_cast<int>(m_TextureCache.size() - 1);
    if (m_pd3dDevice)
        CreateTexture(static_cast<UINT>(index));
    return index;
}

// An index of -1 from a failed add yields null here, so callers must test the result.
UIFontNode *CUIDialogResourceManager::GetFontNode(int index) const {
    return index >= 0 && index < static_cast<int>(m_FontCache.size()) ? m_FontCache[index] : nullptr;
}

UITextureNode *CUIDialogResourceManager::GetTextureNode(int index) const {
    return index >= 0 && index < static_cast<int>(m_TextureCache.size()) ? m_TextureCache[index] : nullptr;
}

HRESULT CUIDialogResourceManager::CreateFont(UINT index) {
    UIFontNode *node = GetFontNode(static_cast<int>(index));
    if (!node || !m_pd3dDevice)
        return E_FAIL;
    SAFE_RELEASE(node->pFont);
    return D3DXCreateFontW(m_pd3dDevice, node->nHeight, 0, static_cast<UINT>(node->nWeight), 1, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           node->strFace, &node->pFont);
}

HRESULT CUIDialogResourceManager::CreateTexture(UINT index) {
    UITextureNode *node = GetTextureNode(static_cast<int>(index));
    if (!node || !m_pd3dDevice)
        return E_FAIL;
    SAFE_RELEASE(node->pTexture);
    D3DXIMAGE_INFO info{};
    HRESULT hr = S_OK;
    // Writes both the node's texture and the shared info, so the sizes stored later describe
    // whichever image was actually loaded.
    auto builtIn = [&]() {
        const std::vector<BYTE> &dds = UIDefaultSkinDDS();
        return D3DXCreateTextureFromFileInMemoryEx(
            m_pd3dDevice, dds.data(), static_cast<UINT>(dds.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &node->pTexture);
    };
    if (node->bFileSource) {
        // An empty name counts as success: the node keeps a null texture and is not listed as
        // missing.
        if (node->strFilename[0] == 0)
            return S_OK;
        WCHAR path[MAX_PATH];
        hr = FWFindMediaFileCch(path, MAX_PATH, node->strFilename);
        if (SUCCEEDED(hr))
            hr = D3DXCreateTextureFromFileExW(m_pd3dDevice, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                              &info, nullptr, &node->pTexture);
        // Covers both a failed search and a failed load. The file's error is kept in hr, so it is
        // returned even when the built-in skin loads in its place.
        if (FAILED(hr)) {
            // Each failed attempt adds an entry, so a file still missing when the device is
            // created again is listed again.
            m_Missing.push_back({node->strFilename, hr});
            if (SUCCEEDED(builtIn())) {
                node->dwWidth = info.Width;
                node->dwHeight = info.Height;
            }
            return hr;
        }
    } else {
        // The built-in skin; resource modules do not exist here, so every such node gets it.
        hr = builtIn();
        if (FAILED(hr))
            return hr;
    }
    node->dwWidth = info.Width;
    node->dwHeight = info.Height;
    return S_OK;
}

std::vector<CUIDialogResourceManager::MissingTexture> CUIDialogResourceManager::TakeMissingTextures() {
    std::vector<MissingTexture> out;
    // The swap empties the member while handing over its contents, so each recorded failure is
    // returned once.
    out.swap(m_Missing);
    return out;
}
