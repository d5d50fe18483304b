// What text analysis needs of a font: the face it draws with and the advance of each character
// as drawn. A font's device context (ID3DXFont::GetDC) is this interface.
#pragma once

#include "base/types.h"

#include <ft2build.h>
#include FT_FREETYPE_H

struct hb_font_t;

namespace sc::d3dx {

class FontMetrics {
public:
    virtual int CharAdvance(wchar_t ch) = 0;
    virtual FT_Face Face() const = 0;
    // The shaping font over the face, made once per font (face and size) and kept with it.
    virtual hb_font_t *ShapingFont() = 0;
    HDC ToDC() { return reinterpret_cast<HDC>(this); }
    static FontMetrics *FromDC(HDC dc) { return reinterpret_cast<FontMetrics *>(dc); }

protected:
    ~FontMetrics() = default;
};

} // namespace sc::d3dx
