// Text through FreeType glyphs cached in textures and drawn as sprites.
#include "d3dx/d3dx9.h"

#include "device_child.h"
#include "font_metrics.h"

#include "base/strings.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// fontconfig keeps its configuration cache for the life of the process; leak checkers in
// sanitizer builds are told so (this object is linked in wherever fonts are used).
extern "C" __attribute__((weak, used)) const char *__lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

constexpr UINT kPageSize = 512;

LONG HeldLong(int64_t value) {
    return static_cast<LONG>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
// The largest font height in pixels either way (a glyph must fit a cache page to be drawn).
constexpr int kMaxFontPixels = 1024;

// The file of the installed face that best matches a requested name, weight and slant.
bool FindFace(const std::wstring &name, UINT weight, bool italic, std::string &file, int &index) {
    static bool inited = FcInit();
    if (!inited)
        return false;
    FcPattern *pat = FcPatternCreate();
    std::string family = name.empty() ? "sans-serif" : sc::WideToUtf8(name);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match)
        return false;
    FcChar8 *path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        file = reinterpret_cast<const char *>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
    }
    FcPatternDestroy(match);
    return ok;
}

struct Glyph {
    int page = -1;
    RECT src{};
    int left = 0, top = 0; // bitmap offset from the pen position on the baseline
    int advance = 0;
};

// What the fonts of one device, face name, height, weight and slant share: the FreeType face at
// that size, its shaping font, the glyphs with the cache pages they lie in, and the sprite a font
// draws through when it is given none. Each font holds a reference; the last one frees it.
class GlyphStore {
public:
    // The device is not referenced: every font that holds the store holds the device.
    explicit GlyphStore(IDirect3DDevice9 *device) : device_(device) {}
    GlyphStore(const GlyphStore &) = delete;
    GlyphStore &operator=(const GlyphStore &) = delete;
    ~GlyphStore() {
        for (IDirect3DTexture9 *t : pages_)
            t->Release();
        if (sprite_)
            sprite_->Release();
        if (shaping_)
            hb_font_destroy(shaping_);
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }

    HRESULT Init(const D3DXFONT_DESCW &desc) {
        std::string file;
        int index = 0;
        if (!FindFace(desc.FaceName, desc.Weight, desc.Italic != FALSE, file, index))
            return E_FAIL;
        if (FT_Init_FreeType(&library_) || FT_New_Face(library_, file.c_str(), index, &face_))
            return E_FAIL;
        FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
        // Heights beyond kMaxFontPixels either way are made at that size.
        int h = std::clamp(desc.Height, -kMaxFontPixels, kMaxFontPixels);
        if (h < 0) {
            FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(-h));
        } else {
            // A positive height is the cell height: ascent plus descent.
            int target = h == 0 ? 16 : h;
            FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(target));
            int cell =
                static_cast<int>((face_->size->metrics.ascender - face_->size->metrics.descender) >> 6);
            if (cell > 0 && cell != target) {
                int em = std::max(1, target * target / cell);
                FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em));
            }
        }
        ascent_ = static_cast<int>((face_->size->metrics.ascender + 63) >> 6);
        descent_ = static_cast<int>((-face_->size->metrics.descender + 63) >> 6);
        return D3DXCreateSprite(device_, &sprite_);
    }

    FT_Face Face() const { return face_; }
    ID3DXSprite *Sprite() const { return sprite_; }
    IDirect3DTexture9 *Page(int page) const { return pages_[static_cast<size_t>(page)]; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    hb_font_t *ShapingFont() {
        if (!shaping_ && face_)
            shaping_ = hb_ft_font_create_referenced(face_);
        return shaping_;
    }

    const Glyph &GlyphFor(wchar_t ch) {
        auto it = glyphs_.find(ch);
        if (it != glyphs_.end())
            return it->second;
        Glyph g;
        if (face_ && !FT_Load_Char(face_, static_cast<FT_ULong>(ch), FT_LOAD_RENDER)) {
            FT_GlyphSlot slot = face_->glyph;
            g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            const FT_Bitmap &bm = slot->bitmap;
            if (bm.width > 0 && bm.rows > 0 && bm.width < kPageSize && bm.rows < kPageSize &&
                (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO))
                Place(bm, g);
        }
        return glyphs_.emplace(ch, g).first->second;
    }

private:
    // Copies a glyph bitmap into a page (white, coverage in alpha) on a shelf.
    void Place(const FT_Bitmap &bm, Glyph &g) {
        UINT w = bm.width, h = bm.rows;
        if (pages_.empty() || shelfX_ + w + 1 > kPageSize) {
            shelfX_ = 0;
            shelfY_ += shelfH_ + 1;
            shelfH_ = 0;
        }
        if (pages_.empty() || shelfY_ + h + 1 > kPageSize) {
            IDirect3DTexture9 *t = nullptr;
            if (FAILED(device_->CreateTexture(kPageSize, kPageSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                              &t, nullptr)))
                return;
            pages_.push_back(t);
            shelfX_ = shelfY_ = shelfH_ = 0;
        }
        IDirect3DTexture9 *page = pages_.back();
        RECT r{static_cast<LONG>(shelfX_), static_cast<LONG>(shelfY_), static_cast<LONG>(shelfX_ + w),
               static_cast<LONG>(shelfY_ + h)};
        D3DLOCKED_RECT lr;
        if (FAILED(page->LockRect(0, &lr, &r, 0)))
            return;
        for (UINT y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(lr.pBits) +
                                                     static_cast<size_t>(y) * lr.Pitch);
            const uint8_t *src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (UINT x = 0; x < w; ++x) {
                uint32_t a =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[x / 8] >> (7 - x % 8)) & 1) * 255 : src[x];
                row[x] = (a << 24) | 0x00FFFFFF;
            }
        }
        page->UnlockRect(0);
        g.page = static_cast<int>(pages_.size() - 1);
        g.src = r;
        shelfX_ += w + 1;
        shelfH_ = std::max(shelfH_, h);
    }

    IDirect3DDevice9 *const device_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    hb_font_t *shaping_ = nullptr;
    ID3DXSprite *sprite_ = nullptr;
    int ascent_ = 0, descent_ = 0;
    std::unordered_map<wchar_t, Glyph> glyphs_;
    std::vector<IDirect3DTexture9 *> pages_;
    UINT shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
};

// The stores in use, by device and by what selects and sizes the face. A store that no font
// holds any more is made again when asked for.
std::shared_ptr<GlyphStore> SharedGlyphStore(IDirect3DDevice9 *device, const D3DXFONT_DESCW &desc,
                                             HRESULT &hr) {
    using Key = std::tuple<IDirect3DDevice9 *, std::wstring, int, UINT, bool>;
    static std::mutex mutex;
    static std::map<Key, std::weak_ptr<GlyphStore>> stores;
    const Key key{device, std::wstring(desc.FaceName, wcsnlen(desc.FaceName, LF_FACESIZE)),
                  std::clamp(desc.Height, -kMaxFontPixels, kMaxFontPixels), desc.Weight,
                  desc.Italic != FALSE};
    std::lock_guard<std::mutex> lock(mutex);
    auto found = stores.find(key);
    if (found != stores.end()) {
        if (std::shared_ptr<GlyphStore> store = found->second.lock()) {
            hr = D3D_OK;
            return store;
        }
    }
    auto store = std::make_shared<GlyphStore>(device);
    hr = store->Init(desc);
    if (FAILED(hr))
        return nullptr;
    // Entries of stores that are gone go before a new one is kept.
    for (auto it = stores.begin(); it != stores.end();)
        it = it->second.expired() ? stores.erase(it) : std::next(it);
    stores[key] = store;
    return store;
}

class Font final : public DeviceChild<ID3DXFont>, public sc::d3dx::FontMetrics {
public:
    Font(IDirect3DDevice9 *device, const D3DXFONT_DESCW &desc, std::shared_ptr<GlyphStore> store)
        : DeviceChild(device), desc_(desc), store_(std::move(store)), ascent_(store_->Ascent()),
          descent_(store_->Descent()) {}

    HRESULT GetDescW(D3DXFONT_DESCW *d) override {
        if (!d)
            return D3DERR_INVALIDCALL;
        *d = desc_;
        return D3D_OK;
    }
    BOOL GetTextMetricsW(TEXTMETRICW *tm) override {
        if (!tm)
            return FALSE;
        std::memset(tm, 0, sizeof *tm);
        tm->tmHeight = ascent_ + descent_;
        tm->tmAscent = ascent_;
        tm->tmDescent = descent_;
        tm->tmAveCharWidth = GlyphFor(L'x').advance;
        tm->tmMaxCharWidth = static_cast<LONG>(store_->Face()->size->metrics.max_advance >> 6);
        tm->tmWeight = static_cast<LONG>(desc_.Weight);
        tm->tmItalic = desc_.Italic ? 1 : 0;
        tm->tmFirstChar = L' ';
        tm->tmLastChar = 0xFFFF;
        tm->tmDefaultChar = L'?';
        tm->tmBreakChar = L' ';
        return TRUE;
    }
    HRESULT PreloadCharacters(UINT first, UINT last) override {
        for (UINT c = first; c <= last && c < 0x110000; ++c)
            GlyphFor(static_cast<wchar_t>(c));
        return D3D_OK;
    }
    HRESULT PreloadGlyphs(UINT first, UINT last) override { return PreloadCharacters(first, last); }
    HRESULT PreloadTextW(const wchar_t *s, INT count) override {
        if (!s)
            return D3DERR_INVALIDCALL;
        size_t n = count < 0 ? std::wcslen(s) : static_cast<size_t>(count);
        for (size_t i = 0; i < n; ++i)
            GlyphFor(s[i]);
        return D3D_OK;
    }

    INT DrawTextW(LPD3DXSPRITE sprite, const wchar_t *s, INT count, RECT *rect, DWORD format,
                  D3DCOLOR color) override {
        if (!s || !rect)
            return 0;
        std::wstring text(s, count < 0 ? std::wcslen(s) : static_cast<size_t>(count));
        std::vector<std::wstring> lines = Layout(text, *rect, format);
        // Positions are worked out in 64 bits and held at the int limits where they are stored:
        // a rectangle may lie anywhere, up to the limits themselves.
        const int64_t lineHeight = ascent_ + descent_;
        const int64_t total = lineHeight * static_cast<int64_t>(lines.size());
        int64_t widest = 0;
        std::vector<int64_t> widths;
        for (const auto &l : lines) {
            widths.push_back(Width(l));
            widest = std::max(widest, widths.back());
        }
        const int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
        if (format & DT_CALCRECT) {
            if (format & DT_CENTER) {
                const int64_t mid = (left + right) / 2;
                rect->left = HeldLong(mid - widest / 2);
                rect->right = HeldLong(int64_t{rect->left} + widest);
            } else if (format & DT_RIGHT) {
                rect->left = HeldLong(right - widest);
            } else {
                rect->right = HeldLong(left + widest);
            }
            if (format & DT_BOTTOM)
                rect->top = HeldLong(bottom - total);
            else
                rect->bottom = HeldLong(top + total);
            return static_cast<INT>(std::min<int64_t>(total, INT32_MAX));
        }
        int64_t y = top;
        if (format & DT_BOTTOM)
            y = bottom - total;
        else if (format & DT_VCENTER)
            y = top + (bottom - top - total) / 2;
        bool own = sprite == nullptr;
        ID3DXSprite *sp = own ? store_->Sprite() : sprite;
        if (own && FAILED(sp->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE)))
            return 0;
        for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
            int64_t x = left;
            if (format & DT_RIGHT)
                x = right - widths[i];
            else if (format & DT_CENTER)
                x = left + (right - left - widths[i]) / 2;
            const int64_t baseline = y + ascent_;
            for (wchar_t ch : lines[i]) {
                const Glyph &g = GlyphFor(ch);
                if (g.page >= 0) {
                    RECT src = g.src;
                    int64_t gx = x + g.left, gy = baseline - g.top;
                    const int64_t gw = src.right - src.left, gh = src.bottom - src.top;
                    if (!(format & DT_NOCLIP)) {
                        // Clip the glyph's quad to the rectangle by trimming its source rectangle.
                        const int64_t cl = std::max<int64_t>(0, left - gx),
                                      ct = std::max<int64_t>(0, top - gy);
                        const int64_t cr = std::max<int64_t>(0, gx + gw - right),
                                      cb = std::max<int64_t>(0, gy + gh - bottom);
                        if (cl + cr >= gw || ct + cb >= gh) {
                            x += g.advance;
                            continue;
                        }
                        src.left += static_cast<LONG>(cl), src.top += static_cast<LONG>(ct);
                        src.right -= static_cast<LONG>(cr), src.bottom -= static_cast<LONG>(cb);
                        gx += cl, gy += ct;
                    }
                    D3DXVECTOR3 pos(static_cast<float>(gx), static_cast<float>(gy), 0.0f);
                    sp->Draw(store_->Page(g.page), &src, nullptr, &pos, color);
                }
                x += g.advance;
            }
        }
        if (own)
            sp->End();
        return static_cast<INT>(std::min<int64_t>(total, INT32_MAX));
    }

    INT DrawTextA(LPD3DXSPRITE sprite, const char *s, INT count, RECT *rect, DWORD format,
                  D3DCOLOR color) override {
        if (!s)
            return 0;
        std::wstring w =
            sc::Utf8ToWide(std::string_view(s, count < 0 ? std::strlen(s) : static_cast<size_t>(count)));
        return DrawTextW(sprite, w.c_str(), -1, rect, format, color);
    }

    HDC GetDC() override { return ToDC(); }
    // As DrawTextW lays out a line: line breaks take no room, a tab one space.
    int CharAdvance(wchar_t ch) override {
        if (ch == L'\r' || ch == L'\n')
            return 0;
        return GlyphFor(ch == L'\t' ? L' ' : ch).advance;
    }
    FT_Face Face() const override { return store_->Face(); }
    hb_font_t *ShapingFont() override { return store_->ShapingFont(); }

    HRESULT OnLostDevice() override { return store_->Sprite() ? store_->Sprite()->OnLostDevice() : D3D_OK; }
    HRESULT OnResetDevice() override { return store_->Sprite() ? store_->Sprite()->OnResetDevice() : D3D_OK; }

private:
    int Width(const std::wstring &line) {
        int w = 0;
        for (wchar_t c : line)
            w += GlyphFor(c).advance;
        return w;
    }

    // Lines after line breaks, tabs and word wrapping.
    std::vector<std::wstring> Layout(const std::wstring &text, const RECT &rect, DWORD format) {
        std::vector<std::wstring> raw;
        std::wstring cur;
        for (size_t i = 0; i < text.size(); ++i) {
            wchar_t c = text[i];
            if (c == L'\r')
                continue;
            if (c == L'\n') {
                if (format & DT_SINGLELINE)
                    continue;
                raw.push_back(cur);
                cur.clear();
                continue;
            }
            if (c == L'\t') {
                size_t spaces = (format & DT_EXPANDTABS) ? 8 - cur.size() % 8 : 1;
                cur.append(spaces, L' ');
                continue;
            }
            cur += c;
        }
        raw.push_back(cur);
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE))
            return raw;
        const int64_t limit = int64_t{rect.right} - rect.left;
        std::vector<std::wstring> out;
        for (const std::wstring &line : raw) {
            std::wstring acc;
            size_t i = 0;
            if (line.empty()) {
                out.push_back(line);
                continue;
            }
            while (i < line.size()) {
                size_t j = i;
                while (j < line.size() && line[j] != L' ')
                    ++j;
                std::wstring word = line.substr(i, j - i);
                std::wstring candidate = acc.empty() ? word : acc + L' ' + word;
                if (!acc.empty() && Width(candidate) > limit) {
                    out.push_back(acc);
                    acc = word;
                } else {
                    acc = candidate;
                }
                i = j + 1;
            }
            out.push_back(acc);
        }
        return out;
    }

    const Glyph &GlyphFor(wchar_t ch) { return store_->GlyphFor(ch); }

    D3DXFONT_DESCW desc_;
    std::shared_ptr<GlyphStore> store_;
    int ascent_ = 0, descent_ = 0;
};

} // namespace

HRESULT D3DXCreateFontIndirectW(IDirect3DDevice9 *device, const D3DXFONT_DESCW *desc, LPD3DXFONT *pp) {
    if (!device || !desc || !pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    HRESULT hr = E_FAIL;
    std::shared_ptr<GlyphStore> store = SharedGlyphStore(device, *desc, hr);
    if (!store)
        return hr;
    *pp = new Font(device, *desc, std::move(store));
    return D3D_OK;
}

HRESULT D3DXCreateFontW(IDirect3DDevice9 *device, INT height, UINT width, UINT weight, UINT mipLevels,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                        DWORD pitchAndFamily, const wchar_t *face, LPD3DXFONT *pp) {
    D3DXFONT_DESCW d{};
    d.Height = height;
    d.Width = width;
    d.Weight = weight;
    d.MipLevels = mipLevels;
    d.Italic = italic;
    d.CharSet = static_cast<BYTE>(charSet);
    d.OutputPrecision = static_cast<BYTE>(outputPrecision);
    d.Quality = static_cast<BYTE>(quality);
    d.PitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face)
        std::wcsncpy(d.FaceName, face, LF_FACESIZE - 1);
    return D3DXCreateFontIndirectW(device, &d, pp);
}
