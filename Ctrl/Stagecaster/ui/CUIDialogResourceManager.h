// The GUI resources shared by the dialogs of one engine control instance: cached fonts and
// textures, the sprite, the state block saved around dialog drawing, and the ring of registered
// dialogs that keyboard focus cycles through.
#pragma once

#include "UIDefs.h"
#include "d3dx/d3dx9.h"

#include <string>
#include <vector>

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

struct UIFontNode {
    WCHAR strFace[MAX_PATH] = {};
    ID3DXFont *pFont = nullptr;
    LONG nHeight = 0;
    LONG nWeight = 0;
};

struct UITextureNode {
    bool bFileSource = false;
    HMODULE hResourceModule = nullptr;
    int nResourceID = 0;
    WCHAR strFilename[MAX_PATH] = {};
    IDirect3DTexture9 *pTexture = nullptr;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
};

// The module handle and resource id that mark the built-in skin node.
#define UI_BUILTIN_MODULE ((HMODULE)(intptr_t)0xFFFF)
#define UI_BUILTIN_ID 0xFFFF

class CUIDialogResourceManager {
public:
    CUIDialogResourceManager() = default;
    ~CUIDialogResourceManager();
    CUIDialogResourceManager(const CUIDialogResourceManager &) = delete;
    CUIDialogResourceManager &operator=(const CUIDialogResourceManager &) = delete;

    HRESULT OnCreateDevice(IDirect3DDevice9 *device);
    HRESULT OnResetDevice();
    void OnLostDevice();
    void OnDestroyDevice();

    // Adds the dialog once to the ring (true when it is registered afterwards).
    bool RegisterDialog(CUIDialog *dialog);
    void UnregisterDialog(CUIDialog *dialog);

    // Cache indexes (found or added); -1 when a node cannot be made. Names match whole,
    // case-insensitively.
    int AddFont(const WCHAR *faceName, LONG height, LONG weight);
    int AddTexture(const WCHAR *filename);
    int AddBuiltInTexture();

    UIFontNode *GetFontNode(int index) const;
    UITextureNode *GetTextureNode(int index) const;
    int GetFontCount() const { return static_cast<int>(m_FontCache.size()); }
    int GetTextureCount() const { return static_cast<int>(m_TextureCache.size()); }
    IDirect3DDevice9 *GetD3DDevice() const { return m_pd3dDevice; }

    HRESULT CreateFont(UINT index);
    // Loads the node's texture. A file that cannot be found or read is replaced by the built-in
    // skin (so the dialogs stay drawable) and recorded in the missing-texture list; the error is
    // returned.
    HRESULT CreateTexture(UINT index);

    // Texture files that could not be loaded since the last call, each with its error.
    struct MissingTexture {
        std::wstring file;
        HRESULT error;
    };
    std::vector<MissingTexture> TakeMissingTextures();

    IDirect3DStateBlock9 *m_pStateBlock = nullptr;
    ID3DXSprite *m_pSprite = nullptr;
    std::vector<CUIDialog *> m_Dialogs;

protected:
    std::vector<UITextureNode *> m_TextureCache;
    std::vector<UIFontNode *> m_FontCache;
    IDirect3DDevice9 *m_pd3dDevice = nullptr;
    std::vector<MissingTexture> m_Missing;
};
