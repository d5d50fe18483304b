#include "space/NameTagFont.h"

#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "win/window.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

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

namespace {

// What the tag's font is made from on a device.
D3DXFONT_DESCW NameTagFontDesc(const NameTagFont &tag) {
    D3DXFONT_DESCW d{};
    d.Height = NameTagFontHeight(tag.FontSize, NameTagPixelsPerInch());
    d.Weight = tag.FontBold ? FW_BOLD : FW_NORMAL;
    d.MipLevels = 1;
    d.Italic = FALSE;
    d.CharSet = DEFAULT_CHARSET;
    d.OutputPrecision = OUT_DEFAULT_PRECIS;
    d.Quality = DEFAULT_QUALITY;
    d.PitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::wcsncpy(d.FaceName, tag.FontName.c_str(), LF_FACESIZE - 1);
    return d;
}

bool SameFontDesc(const D3DXFONT_DESCW &a, const D3DXFONT_DESCW &b) {
    return a.Height == b.Height && a.Width == b.Width && a.Weight == b.Weight && a.MipLevels == b.MipLevels &&
           a.Italic == b.Italic && a.CharSet == b.CharSet && a.OutputPrecision == b.OutputPrecision &&
           a.Quality == b.Quality && a.PitchAndFamily == b.PitchAndFamily &&
           std::wcsncmp(a.FaceName, b.FaceName, LF_FACESIZE) == 0;
}

// Whether `font` is on `device` and made from `desc`.
bool FontMadeFrom(ID3DXFont *font, IDirect3DDevice9 *device, const D3DXFONT_DESCW &desc) {
    IDirect3DDevice9 *on = nullptr;
    if (FAILED(font->GetDevice(&on)))
        return false;
    const bool same = on == device;
    SAFE_RELEASE(on);
    D3DXFONT_DESCW held{};
    return same && SUCCEEDED(font->GetDescW(&held)) && SameFontDesc(held, desc);
}

} // namespace

HRESULT CreateNameTagFont(NameTagFont *tag, IDirect3DDevice9 *device) {
    if (!tag)
        return E_FAIL;
    SAFE_RELEASE(tag->Font);
    tag->MadeFrom = NameTagFont::Made{};
    if (!device)
        return E_FAIL;
    const D3DXFONT_DESCW desc = NameTagFontDesc(*tag);
    const HRESULT hr = D3DXCreateFontIndirectW(device, &desc, &tag->Font);
    if (SUCCEEDED(hr) && tag->Font)
        tag->MadeFrom = NameTagFont::Made{tag->Font, device, desc.Height, desc.Weight == FW_BOLD,
                                          std::make_shared<const std::wstring>(desc.FaceName)};
    return hr;
}

namespace {

// Whether a font made as `made` records is on `device` and made from what the tag describes.
bool MadeAsDescribed(const NameTagFont::Made &made, const NameTagFont &tag, IDirect3DDevice9 *device) {
    const std::wstring_view face = std::wstring_view(tag.FontName.c_str()).substr(0, LF_FACESIZE - 1);
    return made.device == device && made.bold == (tag.FontBold != 0) &&
           made.height == NameTagFontHeight(tag.FontSize, NameTagPixelsPerInch()) && made.face &&
           *made.face == face;
}

} // namespace

HRESULT UpdateNameTagFont(NameTagFont *tag, IDirect3DDevice9 *device, const NameTagFont *like) {
    if (!tag || !device)
        return CreateNameTagFont(tag, device);
    // A font this tag made is known from what it was made from (asked for every item loaded:
    // the tag is at hand, the font may not be); another is asked.
    if (tag->Font) {
        const NameTagFont::Made &made = tag->MadeFrom;
        if (made.font == tag->Font ? MadeAsDescribed(made, *tag, device)
                                   : FontMadeFrom(tag->Font, device, NameTagFontDesc(*tag)))
            return S_OK;
    }
    // The font of a tag described alike draws the same: it is shared, each tag holding a
    // reference of its own.
    if (like && like != tag && like->Font && like->MadeFrom.font == like->Font &&
        MadeAsDescribed(like->MadeFrom, *tag, device)) {
        SAFE_RELEASE(tag->Font);
        tag->Font = like->Font;
        tag->Font->AddRef();
        tag->MadeFrom = like->MadeFrom;
        return S_OK;
    }
    return CreateNameTagFont(tag, device);
}

bool SameTagFont(const NameTagFont &a, const NameTagFont &b) {
    const auto face = [](const NameTagFont &t) {
        return std::wstring_view(t.FontName.c_str()).substr(0, LF_FACESIZE - 1);
    };
    return (a.FontBold != 0) == (b.FontBold != 0) &&
           std::clamp(a.FontSize, -kNameTagMaxPoints, kNameTagMaxPoints) ==
               std::clamp(b.FontSize, -kNameTagMaxPoints, kNameTagMaxPoints) &&
           face(a) == face(b);
}

void FreeNameTagFont(NameTagFont *tag) {
    if (!tag)
        return;
    SAFE_RELEASE(tag->Font);
    tag->MadeFrom = NameTagFont::Made{};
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
    // The script's edges plus the item's screen position, saturated at the ends of the range.
    RECT r{AddCoordinates(tag->XPosition, x), AddCoordinates(tag->YPosition, y), AddCoordinates(tag->XSize, x),
           AddCoordinates(tag->YSize, y)};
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
    if (begun_) {
        sprite_->Flush();
        // Drawn every kTagsPerDraw tags: the glyphs queued stay few however many tags a frame
        // has, and the picture is the same, as nothing else draws while the batch is open.
        if (++queued_ >= kTagsPerDraw)
            End();
    }
}

void NameTagBatch::End() {
    if (!begun_)
        return;
    begun_ = false;
    queued_ = 0;
    sprite_->End();
}
