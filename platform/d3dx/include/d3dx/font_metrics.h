// What text analysis needs of a font: a line of text laid out exactly as the font draws it. A
// font's device context (ID3DXFont::GetDC) is this interface.
#pragma once

#include "base/types.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace sc::d3dx {

// One line shaped by HarfBuzz in runs of one script, direction and face (the font's own face, or
// a fallback face found by fontconfig for characters it lacks), the runs in visual order.
// Characters are indexed as in the text; line breaks take no room.
struct ShapedText {
    struct Glyph {
        int face = 0;       // 0: the font's own face; others: its fallback faces
        unsigned index = 0; // glyph index in that face
        int x = 0, y = 0;   // pen position in pixels from the line's left and the baseline (down)
        int cluster = 0;    // first character of the glyph's cluster
    };
    // The line's arrays and the text it was shaped from, all in `block`, which is its own: a
    // font keeps many lines (every name tag of a large space), each in two allocations.
    std::span<const Glyph> glyphs;     // left to right
    std::span<const int> left, right;  // per character: the span of its share of its cluster
    std::span<const uint8_t> rtl;      // per character: it lies in a right-to-left run
    std::span<const uint8_t> charStop; // per character: a caret may stand before it
    std::span<const uint32_t> script;  // per character: its script (hb_script_t), neutrals resolved
    std::wstring_view text;
    int width = 0;
    std::unique_ptr<uint32_t[]> block;
};

class FontMetrics {
public:
    // The text shaped as DrawTextW draws a line of it (kept for repeated calls).
    virtual std::shared_ptr<const ShapedText> Shape(std::wstring_view text) = 0;
    // The font's own face.
    virtual FT_Face Face() const = 0;
    // The face a glyph of a shaped text comes from (0 is Face()).
    virtual FT_Face FaceAt(int face) const = 0;
    HDC ToDC() { return reinterpret_cast<HDC>(this); }
    static FontMetrics *FromDC(HDC dc) { return reinterpret_cast<FontMetrics *>(dc); }

protected:
    ~FontMetrics() = default;
};

} // namespace sc::d3dx
