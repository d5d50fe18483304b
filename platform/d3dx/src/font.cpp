// Text shaped by HarfBuzz (bidi runs from FriBidi, fallback faces from fontconfig), drawn from
// FreeType glyphs cached in textures as sprites.
#include "d3dx/d3dx9.h"

#include "device_child.h"
#include "d3dx/font_metrics.h"

#include "base/strings.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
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
    // LeakSanitizer reads suppressions one per line and matches them against the frames of a
    // leak's stack. The definition is weak, so a strong one elsewhere in the program replaces it.
    return "leak:libfontconfig\n";
}

namespace {

using sc::d3dx::ShapedText;

// Side of a square cache page in texels. With the one-texel gap Place adds, the widest or tallest
// glyph that fits is 511.
constexpr UINT kPageSize = 512;

// Saturates instead of wrapping: a left edge at INT32_MAX plus a width of 100 stays INT32_MAX and
// does not turn negative.
LONG HeldLong(int64_t value) {
    return static_cast<LONG>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
// The largest font height in pixels either way (a glyph must fit a cache page to be drawn).
constexpr int kMaxFontPixels = 1024;

// A fontconfig pattern of a requested family name, weight and slant (null when fontconfig
// cannot start); the caller destroys it.
FcPattern *FacePattern(const std::wstring &name, UINT weight, bool italic) {
    // The static makes FcInit run once; a failure is remembered too, so every later call returns
    // null at once.
    static bool inited = FcInit();
    if (!inited)
        return nullptr;
    FcPattern *pat = FcPatternCreate();
    // An unnamed face becomes the generic sans-serif family. The string may be local because
    // FcPatternAddString copies it.
    std::string family = name.empty() ? "sans-serif" : sc::WideToUtf8(name);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    // Only two weights are ever asked for: 600 and up is bold, anything lighter is regular, so 500
    // and 300 ask for the same face.
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return pat;
}

// The file of the installed face that best matches a requested name, weight and slant.
bool FindFace(const std::wstring &name, UINT weight, bool italic, std::string &file, int &index) {
    FcPattern *pat = FacePattern(name, weight, italic);
    if (!pat)
        return false;
    // FcFontMatch expects a pattern that has been through both substitutions: the first applies
    // the configured aliases and rules, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match)
        return false;
    FcChar8 *path = nullptr;
    // The path belongs to the match pattern, so it has to be copied into `file` before that
    // pattern is destroyed below.
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        file = reinterpret_cast<const char *>(path);
        // The index picks a face inside a collection file; a pattern that names none means the
        // first face.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
    }
    FcPatternDestroy(match);
    return ok;
}

// The installed face that has `ch`, in fontconfig's order of fallbacks for the requested family.
bool FindFallbackFace(const std::wstring &name, UINT weight, bool italic, char32_t ch, std::string &file,
                      int &index) {
    FcPattern *pat = FacePattern(name, weight, italic);
    if (!pat)
        return false;
    // The wanted character only influences the order fontconfig returns. It guarantees nothing
    // about a given face, so the loop below still tests each face's own character set.
    FcCharSet *wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, static_cast<FcChar32>(ch));
    FcPatternAddCharSet(pat, FC_CHARSET, wanted);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // Trimming is off: with it, faces that add no new coverage would be left out of the list.
    FcFontSet *set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    bool found = false;
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcCharSet *has = nullptr;
        FcChar8 *path = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
            !FcCharSetHasChar(has, static_cast<FcChar32>(ch)) ||
            FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch || !path)
            continue;
        // The first face that passes wins, since the set is sorted from the closest match to the
        // furthest. The path is copied because it dies with the set.
        file = reinterpret_cast<const char *>(path);
        if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        found = true;
    }
    if (set)
        FcFontSetDestroy(set);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pat);
    return found;
}

// One lock for the whole process, because all stores use the same fontconfig configuration.
// SharedGlyphStore already holds its own mutex when Init takes this one, so code that holds this
// lock must not ask for a store: the opposite order could deadlock.
std::mutex &FontconfigMutex() {
    static std::mutex mutex;
    return mutex;
}

// A glyph as it lies in the cache. A page of -1 means there is nothing to draw, as for a space,
// and DrawTextW skips it. `top` counts upwards from the baseline, so it is subtracted from the
// baseline's y.
struct Glyph {
    int page = -1;
    RECT src{};
    int left = 0, top = 0; // bitmap offset from the pen position on the baseline
};

// True for the three Unicode mark categories. ShapeParagraph uses it to keep a mark in the face of
// its base and to clear charStop inside a cluster.
bool IsMark(hb_unicode_funcs_t *uf, char32_t c) {
    hb_unicode_general_category_t gc = hb_unicode_general_category(uf, c);
    return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Each of the two characters ends a paragraph in ShapeNew, so "\r\n" gives two breaks with nothing
// between them.
bool IsLineBreak(wchar_t c) {
    return c == L'\r' || c == L'\n';
}

// Pixels of a 26.6 position (to the nearest, halves up).
int Px(int64_t v) {
    // The shift rounds towards minus infinity, which makes halves go up on both sides of zero: 96
    // (1.5 pixels) gives 2 and -96 gives -1.
    return static_cast<int>((v + 32) >> 6);
}

// What the fonts of one device, face name, height, weight and slant share: the FreeType face at
// that size with the fallback faces found for characters it lacks, their shaping fonts, the
// glyphs with the cache pages they lie in, the lines shaped lately, and the sprite a font draws
// through when it is given none. Each font holds a reference; the last one frees it.
class GlyphStore {
public:
    // The device is not referenced: every font that holds the store holds the device.
    explicit GlyphStore(IDirect3DDevice9 *device) : device_(device) {}
    // The store owns raw textures, faces and a sprite, so a copy would release them twice.
    GlyphStore(const GlyphStore &) = delete;
    GlyphStore &operator=(const GlyphStore &) = delete;
    ~GlyphStore() {
        for (IDirect3DTexture9 *t : pages_)
            t->Release();
        if (sprite_)
            sprite_->Release();
        // The shaping font goes before its face, and the library last, because the faces were
        // opened from it. All of this also runs after an Init that failed half way, hence the null
        // checks.
        for (FaceEntry &f : faces_) {
            if (f.shaping)
                hb_font_destroy(f.shaping);
            FT_Done_Face(f.face);
        }
        if (library_)
            FT_Done_FreeType(library_);
    }

    // Must succeed before any other method is used: it opens faces_[0], which FaceFor, Face and
    // the shaping code take for granted, and settles the em size, line metrics and sprite.
    HRESULT Init(const D3DXFONT_DESCW &desc) {
        // FaceName may fill its array with no terminator, so the length is bounded by LF_FACESIZE.
        name_.assign(desc.FaceName, wcsnlen(desc.FaceName, LF_FACESIZE));
        weight_ = desc.Weight;
        italic_ = desc.Italic != FALSE;
        std::string file;
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(FontconfigMutex());
            if (!FindFace(name_, weight_, italic_, file, index))
                return E_FAIL;
        }
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library_) || FT_New_Face(library_, file.c_str(), index, &face))
            return E_FAIL;
        // Characters are looked up by Unicode code point from here on, so the face must use its
        // Unicode character map.
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // Heights beyond kMaxFontPixels either way are made at that size.
        int h = std::clamp(desc.Height, -kMaxFontPixels, kMaxFontPixels);
        // A negative height is the em size itself and needs no correction.
        if (h < 0) {
            em_ = -h;
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em_));
        } else {
            // A positive height is the cell height: ascent plus descent.
            int target = h == 0 ? 16 : h;
            // The size is first set to the target to measure the cell it yields, then scaled by
            // target / cell. For a target of 20 with a cell of 24 the em becomes 20 * 20 / 24 =
            // 16. The result is kept at 1 or more because a tiny target could divide down to 0.
            em_ = target;
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(target));
            int cell = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
            if (cell > 0 && cell != target) {
                em_ = std::max(1, target * target / cell);
                FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em_));
            }
        }
        // Both metrics are rounded up to whole pixels so that no part of a line is cut: 1000 in
        // 26.6 units (15.6 pixels) gives 16. FreeType's descender is negative below the baseline,
        // so it is negated to a positive depth.
        ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        faces_.push_back(FaceEntry{face, nullptr, file, index});
        return D3DXCreateSprite(device_, &sprite_);
    }

    // Face 0 is the font's own and higher numbers are fallbacks in the order they were opened. An
    // unknown number gives null, which GlyphAt checks for.
    FT_Face Face(int face = 0) const {
        return face >= 0 && static_cast<size_t>(face) < faces_.size() ? faces_[static_cast<size_t>(face)].face
                                                                      : nullptr;
    }
    ID3DXSprite *Sprite() const { return sprite_; }
    // The page number is not checked, so callers must have ruled out -1 first. The texture stays
    // owned by the store.
    IDirect3DTexture9 *Page(int page) const { return pages_[static_cast<size_t>(page)]; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }

    // The face that draws a character: the font's own when it has it, else the first fallback
    // face (already open, or found by fontconfig) that does; the own face's missing glyph when
    // no installed face has it.
    int FaceFor(char32_t c) {
        auto known = faceFor_.find(c);
        if (known != faceFor_.end())
            return known->second;
        // 0 stands both for the font's own face and for "none found yet", which works because the
        // search over open fallbacks starts at 1.
        int chosen = 0;
        if (c >= 0x20 && !FT_Get_Char_Index(faces_[0].face, c)) {
            for (size_t f = 1; f < faces_.size() && !chosen; ++f)
                if (FT_Get_Char_Index(faces_[f].face, c))
                    chosen = static_cast<int>(f);
            if (!chosen)
                chosen = OpenFallback(c);
        }
        // Failed searches are remembered as 0 as well, so a character no installed face has costs
        // one fontconfig search and not one per use.
        faceFor_.emplace(c, chosen);
        return chosen;
    }

    // Glyphs are rendered on first use and never removed, and an unordered_map keeps its elements
    // in place when it grows, so the returned reference stays valid for the life of the store.
    const Glyph &GlyphAt(int face, unsigned index) {
        // The face goes in the upper half and the glyph index in the lower: glyph 5 of face 1 has
        // key 0x100000005. Indices of different faces therefore never collide.
        const uint64_t key = (static_cast<uint64_t>(face) << 32) | index;
        auto it = glyphs_.find(key);
        if (it != glyphs_.end())
            return it->second;
        Glyph g;
        FT_Face ft = Face(face);
        // `index` is a glyph index of this face, not a character. The bitmap lives in the face's
        // single glyph slot and is overwritten by the next load, so Place must copy it now.
        if (ft && !FT_Load_Glyph(ft, index, FT_LOAD_RENDER)) {
            FT_GlyphSlot slot = ft->glyph;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            const FT_Bitmap &bm = slot->bitmap;
            // An empty bitmap, one too large for a page or one in another pixel format keeps page
            // -1. Its advance still counts in the shaped line, but nothing is drawn.
            if (bm.width > 0 && bm.rows > 0 && bm.width < kPageSize && bm.rows < kPageSize &&
                (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO))
                Place(bm, g);
        }
        return glyphs_.emplace(key, g).first->second;
    }

    // Returns the shaped form of one line, from the cache when the same text was shaped before.
    // The result is shared, so it outlives the cache entry for as long as the caller holds it.
    std::shared_ptr<const ShapedText> Shape(std::wstring_view text) {
        auto cached = shaped_.find(text);
        if (cached != shaped_.end())
            return cached->second;
        std::shared_ptr<const ShapedText> shaped = Pack(ShapeNew(text), text);
        if (text.size() <= kMaxCachedLine) {
            // Bounded by lines and by characters: every name tag of a large space is drawn each
            // frame, and a cache smaller than that set would shape every one of them again.
            if (shaped_.size() >= kMaxCachedLines || shapedChars_ + text.size() > kMaxCachedChars) {
                // The whole cache is dropped at once; there is no order of use to evict by. The
                // character count has to be reset together with the map.
                shaped_.clear();
                shapedChars_ = 0;
            }
            shapedChars_ += text.size();
            shaped_.emplace(shaped->text, shaped); // the key is the line's own copy of its text
        }
        return shaped;
    }

private:
    // An open face with its shaping font, null until ShapingFont first makes it. The file and
    // index let OpenFallback recognise a face that is already open.
    struct FaceEntry {
        FT_Face face;
        hb_font_t *shaping;
        std::string file;
        int index;
    };
    // A stretch of text with one bidi level, script and face, from `start` up to but not including
    // `end`, counted from the start of the whole text and not of the paragraph.
    struct Run {
        size_t start, end;
        int level;
        hb_script_t script;
        int face;
    };
    // Longer lines are shaped anew on each call. The character limit is 262144, so 256 lines of
    // the greatest length fill the cache long before the line limit does.
    static constexpr size_t kMaxCachedLine = 1024, kMaxCachedLines = 32768, kMaxCachedChars = size_t{1} << 18;

    hb_font_t *ShapingFont(int face) {
        FaceEntry &f = faces_[static_cast<size_t>(face)];
        if (!f.shaping) {
            // HarfBuzz takes the scale from the face as it is now, so the pixel size must be set
            // already; Init and OpenFallback both do that before they add an entry. The font holds
            // its own reference on the face.
            f.shaping = hb_ft_font_create_referenced(f.face);
            // Advances as the glyphs are drawn: hinted, whole pixels.
            hb_ft_font_set_load_flags(f.shaping, FT_LOAD_DEFAULT);
        }
        return f.shaping;
    }

    // Opens the fallback face for a character and returns its number. Every failure returns 0,
    // which makes the caller use the missing glyph of the font's own face.
    int OpenFallback(char32_t c) {
        std::string file;
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(FontconfigMutex());
            if (!FindFallbackFace(name_, weight_, italic_, c, file, index))
                return 0;
        }
        for (size_t f = 0; f < faces_.size(); ++f)
            if (faces_[f].file == file && faces_[f].index == index)
                return 0; // that face is open and lacks the character after all
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.c_str(), index, &face))
            return 0;
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // The face is opened at the same em size as the font's own so that mixed text matches. One
        // that turns out to lack the character, or cannot be set to that size, is closed again.
        if (!FT_Get_Char_Index(face, c) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em_))) {
            FT_Done_Face(face);
            return 0;
        }
        // Entries are only ever appended: face numbers are kept in faceFor_, in glyph keys and in
        // cached lines, and removing or reordering faces would break them all.
        faces_.push_back(FaceEntry{face, nullptr, file, index});
        return static_cast<int>(faces_.size() - 1);
    }

    // A line as it is shaped, packed into a ShapedText when done.
    struct ShapedLine {
        // Glyphs stand in visual order, one entry per glyph. The other vectors have one entry per
        // character of the text in reading order; a glyph's `cluster` links the two.
        std::vector<ShapedText::Glyph> glyphs;
        std::vector<int> left, right;
        std::vector<uint8_t> rtl, charStop;
        std::vector<uint32_t> script;
        int width = 0;
    };

    // The line's arrays and its text copied into one block of 32-bit words: the 32-bit arrays
    // first, then the text, then the byte arrays.
    static std::shared_ptr<const ShapedText> Pack(const ShapedLine &line, std::wstring_view text) {
        // The arrays follow each other without padding, which is only aligned if every 4-byte part
        // has a size divisible by 4.
        static_assert(alignof(ShapedText::Glyph) <= 4 && sizeof(ShapedText::Glyph) % 4 == 0 &&
                      sizeof(wchar_t) == 4);
        // For 5 characters, left, right and script take 15 words, the text 5, and the two byte
        // arrays 10 bytes, rounded up to 3 words.
        const size_t n = line.left.size(), words = line.glyphs.size() * (sizeof(ShapedText::Glyph) / 4) +
                                                   3 * n + text.size() + (2 * n + 3) / 4;
        auto out = std::make_shared<ShapedText>();
        // The block is left uninitialised because the copies below fill it; only the up to 3 bytes
        // of rounding at the end stay unwritten, and no span covers them.
        out->block = std::make_unique_for_overwrite<uint32_t[]>(words);
        std::byte *at = reinterpret_cast<std::byte *>(out->block.get());
        // Copies one array to the current position, moves the position past it and returns a view
        // of the copy. The calls must keep the order 32-bit arrays first, byte arrays last, or
        // later parts would be misaligned. An empty vector's data may be null, so it is not passed
        // to memcpy.
        auto put = [&at]<class T>(const T *first, size_t count) {
            if (count != 0)
                std::memcpy(at, first, count * sizeof(T));
            const std::span<const T> placed(reinterpret_cast<const T *>(at), count);
            at += count * sizeof(T);
            return placed;
        };
        out->glyphs = put(line.glyphs.data(), line.glyphs.size());
        out->left = put(line.left.data(), n);
        out->right = put(line.right.data(), n);
        out->script = put(line.script.data(), n);
        const std::span<const wchar_t> chars = put(text.data(), text.size());
        // The text is viewed inside the block too, so it lives exactly as long as the object;
        // Shape relies on that for its cache key.
        out->text = std::wstring_view(chars.data(), chars.size());
        out->rtl = put(line.rtl.data(), n);
        out->charStop = put(line.charStop.data(), n);
        out->width = line.width;
        return out;
    }

    // Splits the text at line breaks and shapes each piece, but the pen runs on across the breaks:
    // the result is one line however many breaks it holds.
    ShapedLine ShapeNew(std::wstring_view text) {
        ShapedLine out;
        const size_t n = text.size();
        out.left.assign(n, 0);
        out.right.assign(n, 0);
        out.rtl.assign(n, 0);
        out.charStop.assign(n, 1);
        out.script.assign(n, HB_SCRIPT_COMMON);
        // What is shaped: tabs as spaces, other control characters as nothing.
        std::vector<uint32_t> cps(n);
        for (size_t i = 0; i < n; ++i) {
            auto c = static_cast<uint32_t>(text[i]);
            // Each character keeps exactly one entry, so positions in `cps`, in the text and in
            // the output arrays are the same. Dropped characters become U+200B, the zero width
            // space, for that reason.
            cps[i] = c == '\t' ? ' ' : (c < 0x20 || c > 0x10FFFF) ? 0x200B : c;
        }
        hb_unicode_funcs_t *uf = hb_unicode_funcs_get_default();
        // The pen keeps its fraction and is rounded only where a position is stored, so rounding
        // errors do not add up along the line.
        int64_t pen = 0; // 26.6
        size_t p = 0;
        // For "ab\ncd" the passes cover 0 to 2 and 3 to 5, then p is 6 and the loop ends. Empty
        // text makes one pass that shapes nothing and gives width 0.
        while (p <= n) {
            size_t q = p;
            while (q < n && !IsLineBreak(text[q]))
                ++q;
            if (q > p)
                ShapeParagraph(cps, p, q, uf, pen, out);
            if (q < n) {
                // A break takes no room: its box has zero width at the pen, and it carries on the
                // script before it.
                out.left[q] = out.right[q] = Px(pen);
                out.script[q] = q > 0 ? out.script[q - 1] : static_cast<uint32_t>(HB_SCRIPT_COMMON);
            }
            p = q + 1;
        }
        out.width = Px(pen);
        return out;
    }

    // One paragraph (no line breaks): bidi levels, scripts and faces make runs; each run is
    // shaped; the runs are placed in visual order from `pen` on.
    void ShapeParagraph(const std::vector<uint32_t> &cps, size_t a, size_t b, hb_unicode_funcs_t *uf,
                        int64_t &pen, ShapedLine &out) {
        const size_t len = b - a;
        std::vector<FriBidiCharType> types(len);
        std::vector<FriBidiBracketType> brackets(len);
        std::vector<FriBidiLevel> levels(len, 0);
        const auto *str = reinterpret_cast<const FriBidiChar *>(cps.data() + a);
        fribidi_get_bidi_types(str, static_cast<FriBidiStrIndex>(len), types.data());
        fribidi_get_bracket_types(str, static_cast<FriBidiStrIndex>(len), types.data(), brackets.data());
        // The base direction is fixed to left to right, so a paragraph that opens with Hebrew is
        // still laid out from the left. Even levels read left to right, odd ones right to left.
        FriBidiParType base = FRIBIDI_PAR_LTR;
        // A result of 0 means failure; the paragraph is then treated as plain left to right text.
        if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(),
                                                 static_cast<FriBidiStrIndex>(len), &base, levels.data()))
            std::fill(levels.begin(), levels.end(), 0);

        // Scripts: neutrals and marks take the script before them (the first real one at the start).
        std::vector<hb_script_t> scripts(len);
        // HB_SCRIPT_INVALID marks characters with no script before them. In "(a" the bracket stays
        // invalid in this pass and takes Latin from the letter in the last one, so both fall into
        // one run.
        hb_script_t last = HB_SCRIPT_INVALID;
        for (size_t i = 0; i < len; ++i) {
            hb_script_t s = hb_unicode_script(uf, cps[a + i]);
            if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN)
                s = last;
            scripts[i] = s;
            if (s != HB_SCRIPT_INVALID)
                last = s;
        }
        // A paragraph of neutrals alone, such as "123", finds no real script and stays
        // HB_SCRIPT_COMMON.
        hb_script_t first = HB_SCRIPT_COMMON;
        for (hb_script_t s : scripts)
            if (s != HB_SCRIPT_INVALID) {
                first = s;
                break;
            }
        for (hb_script_t &s : scripts)
            if (s == HB_SCRIPT_INVALID)
                s = first;

        // Faces: marks and invisible characters stay in the face of what they follow.
        std::vector<int> faces(len, 0);
        // Runs are shaped separately, so a mark put in another face than its base would land in
        // another run and could not be positioned on it.
        for (size_t i = 0; i < len; ++i) {
            uint32_t c = cps[a + i];
            bool follows = i > 0 && (IsMark(uf, c) || c == 0x200B || c == 0x200C || c == 0x200D);
            // Characters from U+200B up take the previous face without a lookup, since the
            // invisible ones need no glyph there. A lower mark such as U+0301 stays only if that
            // face has it, and otherwise goes to FaceFor. The first character has nothing to
            // follow.
            if (follows &&
                (c >= 0x200B || FT_Get_Char_Index(faces_[static_cast<size_t>(faces[i - 1])].face, c)))
                faces[i] = faces[i - 1];
            else
                faces[i] = FaceFor(c);
        }

        // Neighbouring characters join a run while level, script and face all agree. The runs come
        // out in reading order and are put in visual order next.
        std::vector<Run> runs;
        for (size_t i = 0; i < len; ++i) {
            if (runs.empty() || runs.back().level != levels[i] || runs.back().script != scripts[i] ||
                runs.back().face != faces[i])
                runs.push_back(Run{a + i, a + i + 1, levels[i], scripts[i], faces[i]});
            else
                runs.back().end = a + i + 1;
        }
        // Visual order: from the highest level down to the lowest odd one, every sequence of runs
        // at that level or higher is reversed.
        int highest = 0, lowestOdd = 1 << 30;
        // With no odd level lowestOdd keeps its huge start value, so the reversing loop below does
        // not run for purely left to right text.
        for (const Run &r : runs) {
            highest = std::max(highest, r.level);
            if (r.level & 1)
                lowestOdd = std::min(lowestOdd, r.level);
        }
        // For runs A B C D E at levels 0 1 2 1 0, level 2 reverses C alone and level 1 reverses B
        // C D, which gives A D C B E.
        for (int level = highest; level >= lowestOdd; --level) {
            for (size_t i = 0; i < runs.size();) {
                if (runs[i].level < level) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < runs.size() && runs[j].level >= level)
                    ++j;
                std::reverse(runs.begin() + static_cast<ptrdiff_t>(i),
                             runs.begin() + static_cast<ptrdiff_t>(j));
                i = j;
            }
        }

        // The runs are now in visual order, so the pen simply moves right from one to the next,
        // while the per-character arrays are still filled by position in the text.
        for (const Run &r : runs) {
            for (size_t i = r.start; i < r.end; ++i) {
                out.rtl[i] = r.level & 1;
                out.script[i] = static_cast<uint32_t>(r.script);
            }
            hb_buffer_t *buffer = hb_buffer_create();
            // The whole text is passed with the run marked inside it: HarfBuzz sees the
            // neighbouring characters as context, for example for Arabic joining, and cluster
            // values come back as positions in the whole text.
            hb_buffer_add_utf32(buffer, cps.data(), static_cast<int>(cps.size()),
                                static_cast<unsigned>(r.start), static_cast<int>(r.end - r.start));
            hb_buffer_set_direction(buffer, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_set_script(buffer, r.script);
            hb_buffer_set_language(buffer, hb_language_get_default());
            // At this level the characters of a grapheme share one cluster and cluster values run
            // in one direction, which the division of spans further down depends on.
            hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
            // Right to left runs come back already in visual order, so the same loop places both
            // directions from left to right.
            hb_shape(ShapingFont(r.face), buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, &count);
            // Each cluster's span: from the leftmost pen position of its glyphs to the rightmost end.
            std::vector<int> spanLeft(r.end - r.start, INT32_MAX), spanRight(r.end - r.start, INT32_MIN);
            for (unsigned g = 0; g < count; ++g) {
                // The clamp keeps the index into the span arrays within this run; a run has at
                // least one character, so r.end - 1 is valid.
                size_t cluster = std::clamp<size_t>(info[g].cluster, r.start, r.end - 1);
                ShapedText::Glyph glyph;
                glyph.face = r.face;
                glyph.index = info[g].codepoint;
                glyph.x = Px(pen + pos[g].x_offset);
                // HarfBuzz counts y upwards and the screen downwards, hence the sign. Offsets
                // shift only this glyph; the pen moves by the advance alone.
                glyph.y = -Px(pos[g].y_offset);
                glyph.cluster = static_cast<int>(cluster);
                out.glyphs.push_back(glyph);
                size_t k = cluster - r.start;
                spanLeft[k] = std::min(spanLeft[k], Px(pen));
                spanRight[k] = std::max(spanRight[k], Px(pen + pos[g].x_advance));
                pen += pos[g].x_advance;
            }
            hb_buffer_destroy(buffer);
            // The characters of a cluster share its span in equal parts, in reading order.
            size_t k = 0;
            while (k < r.end - r.start) {
                size_t e = k + 1;
                // Characters without a span of their own belong to the cluster before them, as the
                // "i" of an "fi" ligature does.
                while (e < r.end - r.start && spanLeft[e] == INT32_MAX)
                    ++e;
                int left = spanLeft[k], right = spanRight[k];
                // Only the first character of a run can get here, because the loop above passes
                // over every later one without a span. It gets an empty box at the pen.
                if (left == INT32_MAX)
                    left = right = Px(pen);
                const int w = right - left, parts = static_cast<int>(e - k);
                for (size_t m = k; m < e; ++m) {
                    const int j = static_cast<int>(m - k);
                    size_t i = r.start + m;
                    if (r.level & 1) {
                        // Reading order runs from the right edge: two characters sharing 10 to 20
                        // get 15 to 20 and then 10 to 15.
                        out.left[i] = right - w * (j + 1) / parts;
                        out.right[i] = right - w * j / parts;
                    } else {
                        // One character's right edge is computed just as the next one's left, so
                        // rounding leaves no gaps: 7 pixels shared by three characters split into
                        // 0 to 2, 2 to 4 and 4 to 7.
                        out.left[i] = left + w * j / parts;
                        out.right[i] = left + w * (j + 1) / parts;
                    }
                    // Inside a cluster only marks lose the stop: the "i" of an "fi" ligature keeps
                    // 1, an accent after its letter gets 0. The first character of a cluster keeps
                    // it even if it is a mark.
                    out.charStop[i] = m == k || !IsMark(uf, cps[i]);
                }
                k = e;
            }
        }
    }

    // Copies a glyph bitmap into a page (white, coverage in alpha) on a shelf.
    void Place(const FT_Bitmap &bm, Glyph &g) {
        UINT w = bm.width, h = bm.rows;
        // Glyphs fill a shelf from left to right with a gap of one texel, and a shelf is as high
        // as its tallest glyph. After glyphs of 10x12 and 8x15 the second lies at x 11, and the
        // next shelf starts at y 16.
        if (pages_.empty() || shelfX_ + w + 1 > kPageSize) {
            shelfX_ = 0;
            shelfY_ += shelfH_ + 1;
            shelfH_ = 0;
        }
        // Only the newest page is filled; room left on earlier pages is not used again.
        if (pages_.empty() || shelfY_ + h + 1 > kPageSize) {
            IDirect3DTexture9 *t = nullptr;
            // Managed textures keep a copy in system memory, so the cached glyphs survive a device
            // reset without being rendered again.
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
        // On failure `g` keeps page -1 and the shelf does not move, so the next glyph gets the
        // same place.
        if (FAILED(page->LockRect(0, &lr, &r, 0)))
            return;
        for (UINT y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(lr.pBits) +
                                                     static_cast<size_t>(y) * lr.Pitch);
            // Rows of both sides are stepped by their own pitch in bytes, which can be larger than
            // the width.
            const uint8_t *src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (UINT x = 0; x < w; ++x) {
                // A mono bitmap packs eight pixels to a byte with the leftmost in the highest bit,
                // so pixel 9 is bit 6 of byte 1; a set bit becomes 255. Grey bitmaps hold the
                // coverage directly.
                uint32_t a =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[x / 8] >> (7 - x % 8)) & 1) * 255 : src[x];
                // Colour stays white even where coverage is 0, so the colour given to the sprite
                // alone tints the text.
                row[x] = (a << 24) | 0x00FFFFFF;
            }
        }
        page->UnlockRect(0);
        // The page number is set only once the pixels are in place, because it is what marks the
        // glyph as drawable.
        g.page = static_cast<int>(pages_.size() - 1);
        g.src = r;
        shelfX_ += w + 1;
        shelfH_ = std::max(shelfH_, h);
    }

    IDirect3DDevice9 *const device_;
    std::wstring name_;
    UINT weight_ = FW_NORMAL;
    bool italic_ = false;
    FT_Library library_ = nullptr;
    std::vector<FaceEntry> faces_;
    // The em size in pixels that Init settled on, kept so that fallback faces opened later get the
    // same.
    int em_ = 16;
    ID3DXSprite *sprite_ = nullptr;
    int ascent_ = 0, descent_ = 0;
    std::unordered_map<char32_t, int> faceFor_;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    // The keys are views into the text of the ShapedText each entry holds, so an entry's value
    // must not be replaced while its key stays.
    std::unordered_map<std::wstring_view, std::shared_ptr<const ShapedText>> shaped_;
    size_t shapedChars_ = 0; // of the lines in shaped_
    std::vector<IDirect3DTexture9 *> pages_;
    // The next free position on the last page: x along the current shelf, the shelf's top, and its
    // height so far.
    UINT shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
};

// The stores in use, by device and by what selects and sizes the face. A store that no font
// holds any more is made again when asked for.
std::shared_ptr<GlyphStore> SharedGlyphStore(IDirect3DDevice9 *device, const D3DXFONT_DESCW &desc,
                                             HRESULT &hr) {
    using Key = std::tuple<IDirect3DDevice9 *, std::wstring, int, UINT, bool>;
    // Held through Init as well, so two threads asking for the same font cannot both build its
    // store.
    static std::mutex mutex;
    static std::map<Key, std::weak_ptr<GlyphStore>> stores;
    // Holds just what Init reads from the description. The height is clamped as it is there, so
    // heights 2000 and 1024 share one store. A live store's fonts hold the device, so its address
    // cannot meanwhile belong to another one.
    const Key key{device, std::wstring(desc.FaceName, wcsnlen(desc.FaceName, LF_FACESIZE)),
                  std::clamp(desc.Height, -kMaxFontPixels, kMaxFontPixels), desc.Weight,
                  desc.Italic != FALSE};
    std::lock_guard<std::mutex> lock(mutex);
    auto found = stores.find(key);
    if (found != stores.end()) {
        // The map holds weak references only, so it does not keep a store alive; lock() gives null
        // once the last font has gone.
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

// A light object per D3DXCreateFont call: the description as requested plus a share in the store,
// which does the shaping and caching.
class Font final : public DeviceChild<ID3DXFont>, public sc::d3dx::FontMetrics {
public:
    // ascent_ and descent_ are read through the member store_, so store_ must stay declared before
    // them.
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
        // The same sum is the line height DrawTextW advances by.
        tm->tmHeight = ascent_ + descent_;
        tm->tmAscent = ascent_;
        tm->tmDescent = descent_;
        // The average width is taken to be that of a lower case "x".
        tm->tmAveCharWidth = store_->Shape(L"x")->width;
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
        // `last` is included. The limit at the end of Unicode also ends the loop when `last` is
        // 0xFFFFFFFF, where c <= last alone would hold for ever.
        for (UINT c = first; c <= last && c < 0x110000; ++c) {
            int face = store_->FaceFor(c);
            store_->GlyphAt(face, FT_Get_Char_Index(store_->Face(face), c));
        }
        return D3D_OK;
    }
    HRESULT PreloadGlyphs(UINT first, UINT last) override {
        // Glyph indices refer to the font's own face here; fallback faces are not touched. The
        // glyph count bounds the loop for any `last`.
        const auto glyphs = static_cast<UINT>(store_->Face()->num_glyphs);
        for (UINT g = first; g <= last && g < glyphs; ++g)
            store_->GlyphAt(0, g);
        return D3D_OK;
    }
    HRESULT PreloadTextW(const wchar_t *s, INT count) override {
        if (!s)
            return D3DERR_INVALIDCALL;
        size_t n = count < 0 ? std::wcslen(s) : static_cast<size_t>(count);
        for (const ShapedText::Glyph &g : store_->Shape(std::wstring_view(s, n))->glyphs)
            store_->GlyphAt(g.face, g.index);
        return D3D_OK;
    }

    // Breaks the text into lines, shapes and measures them, then either adjusts the rectangle
    // (DT_CALCRECT) or draws. Both ways return the height of all lines in pixels.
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
        // Holding the shaped lines here matters: shaping a later line may clear the store's cache,
        // and these references keep the earlier ones alive.
        std::vector<std::shared_ptr<const ShapedText>> shaped;
        for (const auto &l : lines) {
            shaped.push_back(store_->Shape(l));
            widths.push_back(shaped.back()->width);
            widest = std::max(widest, widths.back());
        }
        const int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
        if (format & DT_CALCRECT) {
            if (format & DT_CENTER) {
                // The box is centred on the old rectangle: for 0 to 100 and a widest line of 41
                // the middle is 50, left becomes 50 - 20 = 30 and right 71.
                const int64_t mid = (left + right) / 2;
                rect->left = HeldLong(mid - widest / 2);
                rect->right = HeldLong(int64_t{rect->left} + widest);
            } else if (format & DT_RIGHT) {
                // Right-aligned text keeps the right edge and moves the left one; left-aligned
                // text does the reverse.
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
        // With no sprite given the store's own is begun and ended here. A sprite passed in gets
        // neither call, so the caller must have begun it.
        bool own = sprite == nullptr;
        ID3DXSprite *sp = own ? store_->Sprite() : sprite;
        if (own && FAILED(sp->Begin(D3DXSPRITE_FONTDEFAULT)))
            return 0;
        for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
            int64_t x = left;
            if (format & DT_RIGHT)
                x = right - widths[i];
            else if (format & DT_CENTER)
                x = left + (right - left - widths[i]) / 2;
            const int64_t baseline = y + ascent_;
            for (const ShapedText::Glyph &sg : shaped[i]->glyphs) {
                const Glyph &g = store_->GlyphAt(sg.face, sg.index);
                if (g.page < 0)
                    continue;
                RECT src = g.src;
                // From the line's start to the glyph's pen position to the bitmap's corner: with
                // the baseline at 100 and a top of 12 the bitmap starts at y 88.
                int64_t gx = x + sg.x + g.left, gy = baseline + sg.y - g.top;
                const int64_t gw = src.right - src.left, gh = src.bottom - src.top;
                if (!(format & DT_NOCLIP)) {
                    // Clip the glyph's quad to the rectangle by trimming its source rectangle.
                    const int64_t cl = std::max<int64_t>(0, left - gx), ct = std::max<int64_t>(0, top - gy);
                    const int64_t cr = std::max<int64_t>(0, gx + gw - right),
                                  cb = std::max<int64_t>(0, gy + gh - bottom);
                    // Nothing of the glyph is left inside. This also covers an empty or inverted
                    // rectangle, where every glyph is skipped.
                    if (cl + cr >= gw || ct + cb >= gh)
                        continue;
                    src.left += static_cast<LONG>(cl), src.top += static_cast<LONG>(ct);
                    src.right -= static_cast<LONG>(cr), src.bottom -= static_cast<LONG>(cb);
                    // The position moves by what was cut off: a glyph 8 wide at x 7 in a rectangle
                    // starting at 10 loses 3 columns and is drawn at 10 with the other 5.
                    gx += cl, gy += ct;
                }
                D3DXVECTOR3 pos(static_cast<float>(gx), static_cast<float>(gy), 0.0f);
                sp->Draw(store_->Page(g.page), &src, nullptr, &pos, color);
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
        // The bytes are read as UTF-8 and `count` counts bytes. It does not fit the converted
        // text, which is therefore passed on as null-terminated.
        std::wstring w =
            sc::Utf8ToWide(std::string_view(s, count < 0 ? std::strlen(s) : static_cast<size_t>(count)));
        return DrawTextW(sprite, w.c_str(), -1, rect, format, color);
    }

    HDC GetDC() override { return ToDC(); }
    // Callers that measure get the same shaped lines DrawTextW draws from, so their positions
    // agree with the drawn text.
    std::shared_ptr<const ShapedText> Shape(std::wstring_view text) override { return store_->Shape(text); }
    FT_Face Face() const override { return store_->Face(); }
    // Takes the face number carried by a shaped glyph; null if no such face is open.
    FT_Face FaceAt(int face) const override { return store_->Face(face); }

    // Only the sprite is told, since the glyph pages are managed textures. Fonts that share a
    // store pass the call to the same sprite.
    HRESULT OnLostDevice() override { return store_->Sprite() ? store_->Sprite()->OnLostDevice() : D3D_OK; }
    HRESULT OnResetDevice() override { return store_->Sprite() ? store_->Sprite()->OnResetDevice() : D3D_OK; }

private:
    int Width(const std::wstring &line) { return store_->Shape(line)->width; }

    // Lines after line breaks, tabs and word wrapping.
    std::vector<std::wstring> Layout(const std::wstring &text, const RECT &rect, DWORD format) {
        std::vector<std::wstring> raw;
        std::wstring cur;
        for (size_t i = 0; i < text.size(); ++i) {
            wchar_t c = text[i];
            // Dropping every carriage return makes "\r\n" a single break.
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
                // Tab stops lie every 8 characters, not pixels: after "abc" a tab adds 5 spaces,
                // and at column 8 it adds 8.
                size_t spaces = (format & DT_EXPANDTABS) ? 8 - cur.size() % 8 : 1;
                cur.append(spaces, L' ');
                continue;
            }
            cur += c;
        }
        // The last line is added even when empty, so empty text still counts as one line of
        // height.
        raw.push_back(cur);
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE))
            return raw;
        // Widened first, because the difference of two extreme edges does not fit 32 bits.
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
                // Consecutive spaces give empty words, each of which puts one space back, so "a
                // b" keeps both of its spaces within a line.
                std::wstring candidate = acc.empty() ? word : acc + L' ' + word;
                // A line breaks before the word that would overflow it, and the space between them
                // is dropped. The first word of a line is taken whatever its width, so a word
                // wider than the rectangle stands alone unbroken.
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

    D3DXFONT_DESCW desc_;
    // Destroyed before the DeviceChild base gives up its device reference, so the last font frees
    // the store's textures and sprite while the device is still held.
    std::shared_ptr<GlyphStore> store_;
    int ascent_ = 0, descent_ = 0;
};

} // namespace

HRESULT D3DXCreateFontIndirectW(IDirect3DDevice9 *device, const D3DXFONT_DESCW *desc, LPD3DXFONT *pp) {
    if (!device || !desc || !pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    HRESULT hr = E_FAIL;
    // On failure `hr` carries the error from Init, and *pp has already been set to null.
    std::shared_ptr<GlyphStore> store = SharedGlyphStore(device, *desc, hr);
    if (!store)
        return hr;
    *pp = new Font(device, *desc, std::move(store));
    return D3D_OK;
}

HRESULT D3DXCreateFontW(IDirect3DDevice9 *device, INT height, UINT width, UINT weight, UINT mipLevels,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                        DWORD pitchAndFamily, const wchar_t *face, LPD3DXFONT *pp) {
    // Zeroing the description also terminates the name: at most LF_FACESIZE - 1 characters are
    // copied below, and a null `face` leaves it empty, which selects sans-serif.
    D3DXFONT_DESCW d{};
    d.Height = height;
    // Width, mip levels, character set, precision, quality and pitch play no part in choosing or
    // sizing the face; they are kept for GetDescW to return.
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
