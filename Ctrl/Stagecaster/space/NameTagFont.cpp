#include "space/NameTagFont.h"

#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "win/window.h"

#include <algorithm>

int NameTagPixelsPerInch() {
    // The screen's vertical pixels per inch, from its device context.
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

int NameTagFontHeight(int points, int pixelsPerInch) {
    // A script may give any size: it is held to +-kNameTagMaxPoints so that the product cannot
    // overflow and no font is made larger than a screen.
    const long long p = std::clamp<long long>(points, -kNameTagMaxPoints, kNameTagMaxPoints);
    const long long ppi = std::clamp<long long>(pixelsPerInch, 1, 10000);
    return static_cast<int>(-(p * ppi / 72));
}

HRESULT CreateNameTagFont(NameTagFont *tag, IDirect3DDevice9 *device) {
    if (!tag)
        return E_FAIL;
    SAFE_RELEASE(tag->Font);
    if (!device)
        return E_FAIL;
    return D3DXCreateFontW(device, NameTagFontHeight(tag->FontSize, NameTagPixelsPerInch()), 0,
                           tag->FontBold ? FW_BOLD : FW_NORMAL, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, tag->FontName.c_str(), &tag->Font);
}

void FreeNameTagFont(NameTagFont *tag) {
    if (!tag)
        return;
    SAFE_RELEASE(tag->Font);
    tag->FontName.clear();
}

DWORD NameTagFormat(int align) {
    if (align == 1)
        return DT_CENTER;
    if (align == 2)
        return DT_RIGHT;
    return DT_LEFT;
}

D3DCOLOR NameTagColor(int fontColor) {
    const DWORD c = static_cast<DWORD>(fontColor);
    return D3DCOLOR_ARGB(255, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {

bool NameTagShown(const NameTagFont *tag) {
    return tag && tag->Font && tag->Show;
}

} // namespace

void DrawNameTag(NameTagFont *tag, const std::wstring &text, int x, int y, ID3DXSprite *sprite) {
    if (!NameTagShown(tag))
        return;
    RECT r{tag->XPosition + x, tag->YPosition + y, tag->XSize + x, tag->YSize + y};
    tag->Font->DrawTextW(sprite, text.c_str(), -1, &r, NameTagFormat(tag->Align), NameTagColor(tag->FontColor));
}

void NameTagBatch::Draw(NameTagFont *tag, const std::wstring &text, int x, int y) {
    if (!NameTagShown(tag))
        return;
    // Begun at the first tag drawn, so that the state it keeps is the one the first tag met.
    if (sprite_ && !begun_)
        begun_ = SUCCEEDED(sprite_->Begin(D3DXSPRITE_FONTDEFAULT | D3DXSPRITE_JOINFLUSHES));
    DrawNameTag(tag, text, x, y, begun_ ? sprite_ : nullptr);
    // The tag's glyphs are ordered among themselves, as the font's own sprite orders one tag's.
    if (begun_)
        sprite_->Flush();
}

void NameTagBatch::End() {
    if (!begun_)
        return;
    begun_ = false;
    sprite_->End();
}
