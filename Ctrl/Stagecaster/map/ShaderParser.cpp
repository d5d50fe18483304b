// Reader of `.shader` scripts: every shader body of a file becomes a MapShader.
#include "MapCommon.h"
#include "MapShader.h"
#include "WorldDrawing.h"
#include "ShaderTables.h"

#include <base/files.h>
#include <base/path.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Compares whole words: INT_MAX sets no practical length limit, so "map" does not match "mapx".
bool Is(const char *token, const char *word) {
    return StrICmpN(token, word, INT_MAX) == 0;
}
// Only the prefix's length is compared, so "qer" matches any longer keyword that begins with it.
bool StartsWith(const char *token, const char *prefix) {
    return StrICmpN(token, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

// The cursor is null once ParseShaderToken has reached the end of the text, hence the test.
void SkipLine(const char *&text) {
    if (text)
        SkipRestOfLine(text);
}

// A float scaled by 255 and truncated to a byte; values outside the int range give 0.
uint8_t ScaledByte(float v) {
    float scaled = v * 255.0f;
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // gives 0.
    if (!(scaled > -2147483648.0f && scaled < 2147483647.0f))
        return 0;
    // Going through int32_t keeps the low eight bits instead of clamping: 0.5 gives 127, 1.0 gives
    // 255, and 2.0 gives 510, which is stored as 254.
    return static_cast<uint8_t>(static_cast<int32_t>(scaled));
}

// Reads one number token; false when the line has no further token.
bool ReadNumber(ShaderDef &def, const char *&text, float &out) {
    const char *token = ParseShaderToken(def, text, false);
    // On an empty token out keeps its earlier value, which is how callers leave defaults in place.
    // A word that is no number still counts as read and gives 0.
    if (!token[0])
        return false;
    out = TextToFloat(token);
    return true;
}

// One row of the surfaceparm table. ParseSurfaceParm ORs the surface and content bits into the
// shader, so several surfaceparm lines add up, and a row with 0 in one field leaves that word
// alone.
struct SurfaceParm {
    const char *name;
    int32_t clearSolid;
    int32_t surfaceFlags;
    int32_t contents;
};

const SurfaceParm kSurfaceParms[] = {
    {"water", 1, 0, 0x20},
    {"slime", 1, 0, 0x10},
    {"lava", 1, 0, 0x8},
    {"playerclip", 1, 0, 0x10000},
    {"monsterclip", 1, 0, 0x20000},
    {"nodrop", 1, 0, static_cast<int32_t>(0x80000000u)},
    {"nonsolid", 1, 0x4000, 0},
    {"origin", 1, 0, 0x1000000},
    {"trans", 0, 0, 0x20000000},
    {"detail", 0, 0, 0x8000000},
    {"structural", 0, 0, 0x10000000},
    {"areaportal", 1, 0, 0x8000},
    {"clusterportal", 1, 0, 0x100000},
    {"donotenter", 1, 0, 0x200000},
    {"fog", 1, 0, 0x40},
    {"sky", 0, 0x4, 0},
    {"lightfilter", 0, 0x8000, 0},
    {"alphashadow", 0, 0x10000, 0},
    {"hint", 0, 0x100, 0},
    {"slick", 0, 0x2, 0},
    {"noimpact", 0, 0x10, 0},
    {"nomarks", 0, 0x20, 0},
    {"ladder", 0, 0x8, 0},
    {"nodamage", 0, 0x1, 0},
    {"metalsteps", 0, 0x1000, 0},
    {"flesh", 0, 0x40, 0},
    {"nosteps", 0, 0x2000, 0},
    {"nodraw", 0, 0x80, 0},
    {"pointlight", 0, 0x800, 0},
    {"nolightmap", 0, 0x400, 0},
    {"nodlight", 0, 0x20000, 0},
    {"dust", 0, 0x40000, 0},
};

// The position here is also the slot in Sky.OuterBox and Sky.InnerBox, so reordering the list
// would swap sides of the sky.
const char *const kSkySuffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};

// Created on the first call and kept for the life of the process. Number parsing goes through it
// because the process locale may use a decimal comma, with which "0.5" would be read as 0.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

} // namespace

// Reads the longest leading number and ignores what follows; text without one, the empty token
// included, gives 0.
float TextToFloat(const char *text) {
    if (!text)
        return 0;
    return static_cast<float>(strtod_l(text, nullptr, CLocale()));
}

int TextToInt(const char *text) {
    if (!text)
        return 0;
    // Base 10 only, so "0x20" stops at the x and gives 0. Where long is wider than int, the two
    // tests below clamp the value instead of letting it wrap.
    long v = strtol_l(text, nullptr, 10, CLocale());
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Splits the script at whitespace only, so braces and parentheses must stand apart: "a{" is one
// token. The result lives in def.Token and the next call overwrites it, so callers copy what they
// want to keep. An empty result can mean the end of the text, a line end when allowLineBreaks is
// false, an empty quoted string or an overlong token.
const char *ParseShaderToken(ShaderDef &def, const char *&text, bool allowLineBreaks) {
    char *token = def.Token;
    token[0] = 0;
    if (!text)
        return token;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    bool sawLineBreak = false;
    for (;;) {
        // The signed cast makes bytes from 0x80 up negative, so outside quotes they count as
        // whitespace and end a token; inside quotes they are kept.
        while (static_cast<signed char>(*p) <= 32) {
            if (*p == 0) {
                // A null cursor marks the end: every later call returns the empty token at once.
                text = nullptr;
                return token;
            }
            if (*p == '\n')
                sawLineBreak = true;
            ++p;
        }
        // The cursor is left at the first character of the next line's content, so the caller's
        // next read with line breaks allowed picks up that token and nothing is lost.
        if (sawLineBreak && !allowLineBreaks) {
            text = reinterpret_cast<const char *>(p);
            return token;
        }
        // Comments are recognised only where a token would start, so "textures//a" stays one
        // token. The newline is left unread for the whitespace loop, which lets a line comment
        // still end the line.
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n')
                ++p;
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            // Newlines inside a block comment do not set sawLineBreak, so arguments may continue
            // after it.
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            // An unclosed comment stops on the terminator, and the next pass then reports the end
            // of the text.
            if (*p)
                p += 2;
            continue;
        }
        break;
    }
    int len = 0;
    bool tooLong = false;
    if (*p == '"') {
        ++p;
        // A quoted token may contain spaces and even line breaks; only the closing quote or the
        // end of the text stops it.
        while (*p && *p != '"') {
            if (len < SHADER_TOKEN_CHARS - 1)
                token[len++] = static_cast<char>(*p);
            else
                tooLong = true;
            ++p;
        }
        if (*p == '"')
            ++p;
    } else {
        while (static_cast<signed char>(*p) > 32) {
            if (len < SHADER_TOKEN_CHARS - 1)
                token[len++] = static_cast<char>(*p);
            else
                tooLong = true;
            ++p;
        }
    }
    // An overlong token is consumed whole but returned empty instead of cut short, so no shortened
    // name is ever used.
    token[tooLong ? 0 : len] = 0;
    text = reinterpret_cast<const char *>(p);
    return token;
}

// An unknown word falls back to the sine wave, so no caller has to handle a failure.
int32_t NameToWaveFunc(const char *name) {
    if (Is(name, "square"))
        return GF_SQUARE;
    if (Is(name, "triangle"))
        return GF_TRIANGLE;
    if (Is(name, "sawtooth"))
        return GF_SAWTOOTH;
    if (Is(name, "inversesawtooth"))
        return GF_INVERSE_SAWTOOTH;
    if (Is(name, "noise"))
        return GF_NOISE;
    return GF_SIN;
}

// Returns 0, meaning no alpha test bits, for any other word; StageAlphaFunc handles GT0 itself
// before calling.
uint32_t NameToAlphaFunc(const char *name) {
    if (Is(name, "LT128"))
        return GLS_ATEST_LT_80;
    if (Is(name, "GE128"))
        return GLS_ATEST_GE_80;
    return 0;
}

// Both name families map to the same bits. An unknown word gives GLS_SRCBLEND_ONE, which also
// covers GL_ONE.
uint32_t NameToSrcBlend(const char *name) {
    if (Is(name, "GL_ZERO"))
        return GLS_SRCBLEND_ZERO;
    if (Is(name, "GL_DST_COLOR"))
        return GLS_SRCBLEND_DST_COLOR;
    if (Is(name, "GL_ONE_MINUS_DST_COLOR"))
        return GLS_SRCBLEND_ONE_MINUS_DST_COLOR;
    if (Is(name, "SHADER_SRC_ALPHA") || Is(name, "GL_SRC_ALPHA"))
        return GLS_SRCBLEND_SRC_ALPHA;
    if (Is(name, "SHADER_ONE_MINUS_SRC_ALPHA") || Is(name, "GL_ONE_MINUS_SRC_ALPHA"))
        return GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA;
    if (Is(name, "SHADER_DST_ALPHA") || Is(name, "GL_DST_ALPHA"))
        return GLS_SRCBLEND_DST_ALPHA;
    if (Is(name, "SHADER_ONE_MINUS_DST_ALPHA") || Is(name, "GL_ONE_MINUS_DST_ALPHA"))
        return GLS_SRCBLEND_ONE_MINUS_DST_ALPHA;
    if (Is(name, "SHADER_SRC_ALPHA_SATURATE") || Is(name, "GL_SRC_ALPHA_SATURATE"))
        return GLS_SRCBLEND_ALPHA_SATURATE;
    return GLS_SRCBLEND_ONE;
}

// Works like NameToSrcBlend but accepts the source colour factors where that one accepts the
// destination colours; unknown words give GLS_DSTBLEND_ONE.
uint32_t NameToDstBlend(const char *name) {
    if (Is(name, "GL_ZERO"))
        return GLS_DSTBLEND_ZERO;
    if (Is(name, "SHADER_SRC_ALPHA") || Is(name, "GL_SRC_ALPHA"))
        return GLS_DSTBLEND_SRC_ALPHA;
    if (Is(name, "SHADER_ONE_MINUS_SRC_ALPHA") || Is(name, "GL_ONE_MINUS_SRC_ALPHA"))
        return GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
    if (Is(name, "SHADER_DST_ALPHA") || Is(name, "GL_DST_ALPHA"))
        return GLS_DSTBLEND_DST_ALPHA;
    if (Is(name, "SHADER_ONE_MINUS_DST_ALPHA") || Is(name, "GL_ONE_MINUS_DST_ALPHA"))
        return GLS_DSTBLEND_ONE_MINUS_DST_ALPHA;
    if (Is(name, "SHADER_SRC_COLOR") || Is(name, "GL_SRC_COLOR"))
        return GLS_DSTBLEND_SRC_COLOR;
    if (Is(name, "SHADER_ONE_MINUS_SRC_COLOR") || Is(name, "GL_ONE_MINUS_SRC_COLOR"))
        return GLS_DSTBLEND_ONE_MINUS_SRC_COLOR;
    return GLS_DSTBLEND_ONE;
}

// Expects "( 1 0.5 0 )" on one line, with spaces around the parentheses, since "(1" would arrive
// as a single token. On failure the components already read stay written in v, and the rest keep
// the caller's values.
bool ParseVector(ShaderDef &def, const char *&text, float v[3]) {
    const char *token = ParseShaderToken(def, text, false);
    if (std::strcmp(token, "(") != 0)
        return false;
    for (int i = 0; i < 3; ++i) {
        token = ParseShaderToken(def, text, false);
        if (!token[0])
            return false;
        v[i] = TextToFloat(token);
    }
    token = ParseShaderToken(def, text, false);
    return std::strcmp(token, ")") == 0;
}

// Reads function, base, amplitude, phase and frequency in that order, as in "sin 0.5 0.5 0 1". A
// line that ends early leaves the remaining fields as they were and reports nothing.
void ParseWaveForm(ShaderDef &def, const char *&text, WaveForm &wave) {
    const char *token = ParseShaderToken(def, text, false);
    if (!token[0])
        return;
    wave.Func = Is(token, "sin") ? GF_SIN : NameToWaveFunc(token);
    if (!ReadNumber(def, text, wave.Base))
        return;
    if (!ReadNumber(def, text, wave.Amplitude))
        return;
    if (!ReadNumber(def, text, wave.Phase))
        return;
    ReadNumber(def, text, wave.Frequency);
}

void ParseDeform(ShaderDef &def, const char *&text) {
    const char *token = ParseShaderToken(def, text, false);
    if (!token[0] || def.NumDeforms >= MAX_SHADER_DEFORMS)
        return;
    // The slot is counted before the keyword is known. Deformation is written only after the
    // numbers it depends on, so a line that breaks off early leaves its slot with the initial
    // Deformation.
    DeformStage &ds = def.Deforms[def.NumDeforms++];
    if (Is(token, "projectionShadow")) {
        ds.Deformation = DEFORM_PROJECTION_SHADOW;
    } else if (Is(token, "autosprite")) {
        ds.Deformation = DEFORM_AUTOSPRITE;
    } else if (Is(token, "autosprite2")) {
        ds.Deformation = DEFORM_AUTOSPRITE2;
    } else if (StartsWith(token, "text")) {
        ds.Deformation = DEFORM_TEXT0;
    } else if (Is(token, "bulge")) {
        if (!ReadNumber(def, text, ds.BulgeWidth) || !ReadNumber(def, text, ds.BulgeHeight) ||
            !ReadNumber(def, text, ds.BulgeSpeed))
            return;
        ds.Deformation = DEFORM_BULGE;
    } else if (Is(token, "wave")) {
        float spread = 0;
        if (!ReadNumber(def, text, spread))
            return;
        // Stored as a reciprocal: a spread of 100 becomes 0.01. Zero has no reciprocal and takes
        // 100 instead.
        ds.DeformationSpread = spread != 0.0f ? 1.0f / spread : 100.0f;
        ParseWaveForm(def, text, ds.DeformationWave);
        ds.Deformation = DEFORM_WAVE;
    } else if (Is(token, "normal")) {
        // There is no function name in this form, only two numbers, which borrow the wave's
        // amplitude and frequency fields.
        if (!ReadNumber(def, text, ds.DeformationWave.Amplitude) ||
            !ReadNumber(def, text, ds.DeformationWave.Frequency))
            return;
        ds.Deformation = DEFORM_NORMALS;
    } else if (Is(token, "move")) {
        for (float &component : ds.MoveVector)
            if (!ReadNumber(def, text, component))
                return;
        ParseWaveForm(def, text, ds.DeformationWave);
        ds.Deformation = DEFORM_MOVE;
    }
}

// Takes the cursor by value, because the text is the line StageTcMod has joined and not the script
// itself. Modifiers past MAX_TEXMODS are ignored.
void ParseTexMod(ShaderDef &def, const char *text, TextureBundle &bundle) {
    if (bundle.TexMods.size() >= MAX_TEXMODS)
        return;
    bundle.TexMods.emplace_back();
    // The reference stays valid because nothing is appended to TexMods again before the function
    // returns.
    TexModInfo &mod = bundle.TexMods.back();
    const char *cursor = text;
    const char *token = ParseShaderToken(def, cursor, false);
    // Fills the targets in order and stops at the first absent number. Each branch sets Type only
    // when all were read, so an incomplete modifier keeps its place in the list with its initial
    // Type.
    auto numbers = [&](std::initializer_list<float *> outs) {
        for (float *out : outs)
            if (!ReadNumber(def, cursor, *out))
                return false;
        return true;
    };
    if (Is(token, "turb")) {
        if (numbers({&mod.Wave.Base, &mod.Wave.Amplitude, &mod.Wave.Phase, &mod.Wave.Frequency}))
            mod.Type = TMOD_TURBULENT;
    } else if (Is(token, "scale")) {
        if (numbers({&mod.Scale[0], &mod.Scale[1]}))
            mod.Type = TMOD_SCALE;
    } else if (Is(token, "scroll")) {
        if (numbers({&mod.Scroll[0], &mod.Scroll[1]}))
            mod.Type = TMOD_SCROLL;
    } else if (Is(token, "stretch")) {
        token = ParseShaderToken(def, cursor, false);
        if (!token[0])
            return;
        mod.Wave.Func = Is(token, "sin") ? GF_SIN : NameToWaveFunc(token);
        if (numbers({&mod.Wave.Base, &mod.Wave.Amplitude, &mod.Wave.Phase, &mod.Wave.Frequency}))
            mod.Type = TMOD_STRETCH;
    } else if (Is(token, "transform")) {
        // The order is the matrix row by row and then the translation, six numbers in all.
        if (numbers({&mod.Matrix[0][0], &mod.Matrix[0][1], &mod.Matrix[1][0], &mod.Matrix[1][1],
                     &mod.Translate[0], &mod.Translate[1]}))
            mod.Type = TMOD_TRANSFORM;
    } else if (Is(token, "rotate")) {
        if (numbers({&mod.RotateSpeed}))
            mod.Type = TMOD_ROTATE;
    } else if (Is(token, "entityTranslate")) {
        mod.Type = TMOD_ENTITY_TRANSLATE;
    }
}

// Reads outer box, cloud height and inner box, where "-" stands for no box. All three must be on
// the line: IsSky is set only after the third, so a shorter line does not make the shader a sky.
void ParseSkyParms(ShaderDef &def, const char *&text) {
    char name[64];
    const char *token = ParseShaderToken(def, text, false);
    if (!token[0])
        return;
    if (std::strcmp(token, "-") != 0) {
        std::string box = token;
        for (int i = 0; i < 6; ++i) {
            // For "env/sky" the first name is "/env/sky_rt.tga". A side that cannot be found takes
            // the default image.
            Com_sprintf(name, sizeof(name), "/%s_%s.tga", box.c_str(), kSkySuffixes[i]);
            ImageRecord *image = FindOrCreateImage(name, true, true, WRAP_CLAMP);
            def.Sky.OuterBox[i] = image ? image : GetImageRegistry().DefaultImage;
        }
    }
    token = ParseShaderToken(def, text, false);
    if (!token[0])
        return;
    def.Sky.CloudHeight = TextToFloat(token);
    // Zero, which is also what a word without a number reads as, selects 512.
    if (def.Sky.CloudHeight == 0.0f)
        def.Sky.CloudHeight = 512;
    token = ParseShaderToken(def, text, false);
    if (!token[0])
        return;
    if (std::strcmp(token, "-") != 0) {
        std::string box = token;
        for (int i = 0; i < 6; ++i) {
            // Unlike the outer box, these names are put under "textures/" and the images repeat
            // instead of clamping.
            Com_sprintf(name, sizeof(name), "textures/%s_%s.tga", box.c_str(), kSkySuffixes[i]);
            ImageRecord *image = FindOrCreateImage(name, true, true, WRAP_REPEAT);
            def.Sky.InnerBox[i] = image ? image : GetImageRegistry().DefaultImage;
        }
    }
    def.IsSky = true;
    // Slot 0 speaks for all six, since the loop above assigns the whole box or none of it.
    if (!def.Sky.OuterBox[0]) {
        for (int i = 0; i < 6; ++i) {
            Com_sprintf(name, sizeof(name), "default.%s", kSkySuffixes[i]);
            def.Sky.OuterBox[i] = FindOrCreateImage(name, true, true, WRAP_CLAMP);
        }
    }
}

// Named classes become fixed numbers; anything else is read as a number, so "sort 9" gives 9 and
// an unknown word gives 0. The shader keyword "portal" sets the same value as "sort portal".
void ParseSort(ShaderDef &def, const char *&text) {
    const char *token = ParseShaderToken(def, text, false);
    if (!token[0])
        return;
    if (Is(token, "portal"))
        def.Sort = 1;
    else if (Is(token, "sky"))
        def.Sort = 2;
    else if (Is(token, "opaque"))
        def.Sort = 3;
    else if (Is(token, "decal"))
        def.Sort = 4;
    else if (Is(token, "seeThrough"))
        def.Sort = 5;
    else if (Is(token, "banner"))
        def.Sort = 6;
    else if (Is(token, "additive"))
        def.Sort = 10;
    else if (Is(token, "nearest"))
        def.Sort = 16;
    else if (Is(token, "underwater"))
        def.Sort = 8;
    else
        def.Sort = TextToFloat(token);
}

void ParseSurfaceParm(ShaderDef &def, const char *&text) {
    const char *token = ParseShaderToken(def, text, false);
    // The first matching row ends the search, and an unknown name changes no flags.
    for (const SurfaceParm &parm : kSurfaceParms) {
        if (Is(token, parm.name)) {
            def.SurfaceFlags |= parm.surfaceFlags;
            def.ContentFlags |= parm.contents;
            return;
        }
    }
}

namespace {

// `map` and `clampmap`: the stage's single image.
void ParseMapImage(ShaderDef &def, TextureBundle &bundle, const char *name, int32_t wrapMode) {
    ImageRegistry &reg = GetImageRegistry();
    if (Is(name, "$whiteimage")) {
        bundle.Images[0] = reg.WhiteImage;
    } else if (Is(name, "$lightmap")) {
        bundle.IsLightmap = true;
        // No lightmap image is ever registered, so a non-negative index leaves the image null.
        bundle.Images[0] = def.LightmapIndex < 0 ? reg.WhiteImage : nullptr;
    } else if (!bundle.Images[0]) {
        // Loaded only into an empty slot, so a second map line in a stage does not replace the
        // first image. The mipmap and picmip flags are read at this moment, so nomipmaps and
        // nopicmip affect only stages that come after them in the script.
        bundle.Images[0] = FindOrCreateImage(name, !def.NoMipMaps, !def.NoPicMip, wrapMode);
    }
}

// What the keywords of one stage body read and set while it is parsed; the state bits are put
// together once the body ends.
struct StageParse {
    // The references make the handlers work directly on the caller's shader, cursor and stage: a
    // token taken by a handler is also consumed for ParseShaderStage.
    ShaderDef &def;
    const char *&text;
    ShaderStage &stage;
    TextureBundle &bundle;
    uint32_t depthMaskBits = GLS_DEPTHMASK_TRUE, blendSrcBits = 0, blendDstBits = 0, atestBits = 0,
             depthFuncBits = 0;
    // Set by depthwrite so that a later blendfunc does not clear the depth mask. With the keywords
    // the other way round, depthwrite sets the bits again, so their order does not matter.
    bool depthMaskExplicit = false;

    // The next token on the keyword's line ("" at its end).
    const char *Next() { return ParseShaderToken(def, text, false); }
};

// A stage keyword's handler: false rejects the stage (and the shader).
using StageKeyword = bool (*)(StageParse &p, const char *keyword);

// `map` and `clampmap`: the stage's single image.
bool StageMap(StageParse &p, const char *keyword) {
    // One handler serves two keywords, which is why handlers are passed the word that selected
    // them.
    int32_t wrap = Is(keyword, "map") ? WRAP_REPEAT : WRAP_CLAMP;
    const char *token = p.Next();
    if (!token[0])
        return false;
    ParseMapImage(p.def, p.bundle, token, wrap);
    return true;
}

bool StageAnimMap(StageParse &p, const char *) {
    const char *token = p.Next();
    if (!token[0])
        return false;
    // The first value is the speed and every further token on the line is an image: "animMap 8
    // a.tga b.tga" gives speed 8 and two images. Names past MAX_IMAGE_ANIMATIONS are read but not
    // loaded, so they do not reach the stage loop as keywords.
    p.bundle.ImageAnimationSpeed = TextToFloat(token);
    for (;;) {
        token = p.Next();
        if (!token[0])
            break;
        if (p.bundle.NumImageAnimations < MAX_IMAGE_ANIMATIONS) {
            p.bundle.Images[p.bundle.NumImageAnimations] =
                FindOrCreateImage(token, !p.def.NoMipMaps, !p.def.NoPicMip, WRAP_REPEAT);
            ++p.bundle.NumImageAnimations;
        }
    }
    return true;
}

bool StageVideoMap(StageParse &p, const char *) {
    // No video hook is installed: the handle is -1 and the bundle stays as it is.
    return p.Next()[0] != 0;
}

bool StageAlphaMap(StageParse &p, const char *) {
    SkipLine(p.text);
    return true;
}

bool StageAlphaFunc(StageParse &p, const char *) {
    const char *token = p.Next();
    if (!token[0])
        return false;
    p.atestBits = Is(token, "GT0") ? GLS_ATEST_GT_0 : NameToAlphaFunc(token);
    return true;
}

bool StageDepthFunc(StageParse &p, const char *) {
    const char *token = p.Next();
    if (!token[0])
        return false;
    // Any other word is accepted and leaves the bits as they were.
    if (Is(token, "lequal"))
        p.depthFuncBits = 0;
    else if (Is(token, "equal"))
        p.depthFuncBits = GLS_DEPTHFUNC_EQUAL;
    return true;
}

bool StageDetail(StageParse &p, const char *) {
    p.stage.IsDetail = true;
    return true;
}

bool StageBlendFunc(StageParse &p, const char *) {
    // A bare blendfunc is accepted and changes nothing, where a map without a name rejects the
    // stage.
    const char *token = p.Next();
    if (!token[0])
        return true;
    if (Is(token, "add")) {
        p.blendSrcBits = GLS_SRCBLEND_ONE;
        p.blendDstBits = GLS_DSTBLEND_ONE;
    } else if (Is(token, "filter")) {
        p.blendSrcBits = GLS_SRCBLEND_DST_COLOR;
        p.blendDstBits = GLS_DSTBLEND_ZERO;
    } else if (Is(token, "blend")) {
        p.blendSrcBits = GLS_SRCBLEND_SRC_ALPHA;
        p.blendDstBits = GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
    } else {
        // The long form names the source and destination factors one after the other. If the
        // second is absent, the source factor is kept and the depth mask is not touched.
        p.blendSrcBits = Is(token, "GL_ONE") ? GLS_SRCBLEND_ONE : NameToSrcBlend(token);
        token = p.Next();
        if (!token[0])
            return true;
        p.blendDstBits = Is(token, "GL_ONE") ? GLS_DSTBLEND_ONE : NameToDstBlend(token);
    }
    // A blended stage stops writing depth unless the script has asked for it.
    if (!p.depthMaskExplicit)
        p.depthMaskBits = 0;
    return true;
}

bool StageRgbGen(StageParse &p, const char *) {
    ShaderStage &stage = p.stage;
    const char *token = p.Next();
    if (!token[0])
        return true;
    if (Is(token, "wave")) {
        ParseWaveForm(p.def, p.text, stage.RgbWave);
        stage.RgbGen = CGEN_WAVEFORM;
    } else if (Is(token, "const")) {
        float color[3] = {};
        // Components that could not be read stay 0. "( 1 0.5 0 )" ends up as the bytes 255, 127,
        // 0.
        ParseVector(p.def, p.text, color);
        stage.RgbGen = CGEN_CONST;
        for (int i = 0; i < 3; ++i)
            stage.ConstantColor[i] = ScaledByte(color[i]);
    } else if (Is(token, "identity")) {
        stage.RgbGen = CGEN_IDENTITY;
    } else if (Is(token, "identityLighting")) {
        stage.RgbGen = CGEN_IDENTITY_LIGHTING;
    } else if (Is(token, "entity")) {
        stage.RgbGen = CGEN_ENTITY;
    } else if (Is(token, "oneMinusEntity")) {
        stage.RgbGen = CGEN_ONE_MINUS_ENTITY;
    } else if (Is(token, "vertex")) {
        stage.RgbGen = CGEN_VERTEX;
        // Vertex colour brings vertex alpha with it, but only while no alpha source is set, so an
        // explicit alphaGen wins whether it comes before or after.
        if (stage.AlphaGen == 0)
            stage.AlphaGen = AGEN_VERTEX;
    } else if (Is(token, "exactVertex")) {
        stage.RgbGen = CGEN_EXACT_VERTEX;
    } else if (Is(token, "lightingDiffuse")) {
        stage.RgbGen = CGEN_LIGHTING_DIFFUSE;
    } else if (Is(token, "oneMinusVertex")) {
        stage.RgbGen = CGEN_ONE_MINUS_VERTEX;
    }
    return true;
}

bool StageAlphaGen(StageParse &p, const char *) {
    ShaderStage &stage = p.stage;
    const char *token = p.Next();
    if (!token[0])
        return true;
    if (Is(token, "wave")) {
        ParseWaveForm(p.def, p.text, stage.AlphaWave);
        stage.AlphaGen = AGEN_WAVEFORM;
    } else if (Is(token, "const")) {
        token = p.Next();
        // Takes a bare number, not a vector. If it is absent the empty token reads as 0, so the
        // constant alpha becomes 0.
        stage.ConstantColor[3] = ScaledByte(TextToFloat(token));
        stage.AlphaGen = AGEN_CONST;
    } else if (Is(token, "identity")) {
        stage.AlphaGen = AGEN_IDENTITY;
    } else if (Is(token, "entity")) {
        stage.AlphaGen = AGEN_ENTITY;
    } else if (Is(token, "oneMinusEntity")) {
        stage.AlphaGen = AGEN_ONE_MINUS_ENTITY;
    } else if (Is(token, "vertex")) {
        stage.AlphaGen = AGEN_VERTEX;
    } else if (Is(token, "lightingSpecular")) {
        stage.AlphaGen = AGEN_LIGHTING_SPECULAR;
    } else if (Is(token, "oneMinusVertex")) {
        stage.AlphaGen = AGEN_ONE_MINUS_VERTEX;
    } else if (Is(token, "portal")) {
        stage.AlphaGen = AGEN_PORTAL;
        token = p.Next();
        // The range belongs to the whole shader and not to the stage, so the last stage with a
        // portal alpha decides it.
        p.def.PortalRange = token[0] ? TextToFloat(token) : 256.0f;
    }
    return true;
}

bool StageTcGen(StageParse &p, const char *) {
    TextureBundle &bundle = p.bundle;
    const char *token = p.Next();
    if (!token[0])
        return true;
    if (Is(token, "environment")) {
        bundle.TcGen = TCGEN_ENVIRONMENT;
    } else if (Is(token, "lightmap")) {
        bundle.TcGen = TCGEN_LIGHTMAP;
    } else if (Is(token, "texture") || Is(token, "base")) {
        bundle.TcGen = TCGEN_TEXTURE;
    } else if (Is(token, "vector")) {
        // Both vectors must be on the keyword's line. A stage that never sets TcGen gets one in
        // ParseShaderText.
        ParseVector(p.def, p.text, bundle.TcGenVectors[0]);
        ParseVector(p.def, p.text, bundle.TcGenVectors[1]);
        bundle.TcGen = TCGEN_VECTOR;
    }
    return true;
}

// `tcMod`: the rest of the line joined by spaces, read as one texture modifier.
bool StageTcMod(StageParse &p, const char *) {
    char joined[SHADER_TOKEN_CHARS];
    size_t len = 0;
    joined[0] = 0;
    for (;;) {
        const char *token = p.Next();
        if (!token[0])
            break;
        // Text beyond the buffer is dropped, but the line is still read to its end: a leftover
        // token would be taken for a stage keyword and reject the stage.
        for (const char *c = token; *c && len < SHADER_TOKEN_CHARS - 1; ++c)
            joined[len++] = *c;
        // Restores the separator the tokenizer removed, so that ParseTexMod can split the line
        // again: "scroll 0.1 0" becomes "scroll 0.1 0 " with a trailing space.
        if (len < SHADER_TOKEN_CHARS - 1)
            joined[len++] = ' ';
        joined[len] = 0;
    }
    ParseTexMod(p.def, joined, p.bundle);
    return true;
}

bool StageDepthWrite(StageParse &p, const char *) {
    p.depthMaskBits = GLS_DEPTHMASK_TRUE;
    p.depthMaskExplicit = true;
    return true;
}

// The stage keywords (compared without regard to case); any other keyword rejects the stage.
const struct {
    const char *keyword;
    StageKeyword handler;
} kStageKeywords[] = {
    {"map", StageMap},
    {"clampmap", StageMap},
    {"animMap", StageAnimMap},
    {"videoMap", StageVideoMap},
    {"alphaMap", StageAlphaMap},
    {"alphaFunc", StageAlphaFunc},
    {"depthfunc", StageDepthFunc},
    {"detail", StageDetail},
    {"blendfunc", StageBlendFunc},
    {"rgbGen", StageRgbGen},
    {"alphaGen", StageAlphaGen},
    {"texgen", StageTcGen},
    {"tcGen", StageTcGen},
    {"tcMod", StageTcMod},
    {"depthwrite", StageDepthWrite},
};

StageKeyword FindStageKeyword(const char *token) {
    for (const auto &k : kStageKeywords)
        if (Is(token, k.keyword))
            return k.handler;
    return nullptr;
}

} // namespace

// Runs from just after the opening brace to the closing one, handing each keyword to its handler.
// It returns false on the end of the text, an unknown keyword or a handler's refusal, and the
// stage then holds whatever was parsed so far. Only the first bundle is filled.
bool ParseShaderStage(ShaderDef &def, const char *&text, ShaderStage &stage) {
    stage.Active = true;
    StageParse p{def, text, stage, stage.Bundle[0]};
    for (;;) {
        // Keywords may start on any line, while the handlers read their arguments without crossing
        // a line break. Tokens a handler leaves unread come back here and must be keywords
        // themselves.
        const char *token = ParseShaderToken(def, text, true);
        if (!token[0])
            return false;
        if (token[0] == '}')
            break;
        StageKeyword handler = FindStageKeyword(token);
        if (!handler || !handler(p, token))
            return false;
    }
    // Chosen after the loop because the default depends on the final blend bits: "filter" has a
    // destination colour source and gets CGEN_IDENTITY, while "add", "blend" and unblended stages
    // get CGEN_IDENTITY_LIGHTING.
    if (stage.RgbGen == CGEN_BAD) {
        if (p.blendSrcBits == 0 || p.blendSrcBits == GLS_SRCBLEND_ONE ||
            p.blendSrcBits == GLS_SRCBLEND_SRC_ALPHA)
            stage.RgbGen = CGEN_IDENTITY_LIGHTING;
        else
            stage.RgbGen = CGEN_IDENTITY;
    }
    // Source times one plus destination times zero is the source itself, so the stage is treated
    // as opaque: the blend bits go and depth writing comes back.
    if (p.blendSrcBits == GLS_SRCBLEND_ONE && p.blendDstBits == GLS_DSTBLEND_ZERO) {
        p.blendSrcBits = p.blendDstBits = 0;
        p.depthMaskBits = GLS_DEPTHMASK_TRUE;
    }
    // Checked here and not in the handlers, since rgbGen and alphaGen may appear in either order
    // and RgbGen may just have been defaulted.
    if (stage.AlphaGen == AGEN_ENTITY &&
        (stage.RgbGen == CGEN_IDENTITY || stage.RgbGen == CGEN_LIGHTING_DIFFUSE))
        stage.AlphaGen = AGEN_SKIP;
    // Each group was kept apart until now, so a repeated keyword replaces its earlier bits instead
    // of being ORed with them.
    stage.StateBits = p.depthFuncBits | p.atestBits | p.blendDstBits | p.blendSrcBits | p.depthMaskBits;
    return true;
}

// Parses one body in braces. Besides the result, def.Token is left holding the last token read,
// and ParseShaderText steers by it: a name when no body starts here, "}" after a body that ended,
// and empty at the end of the text.
bool ParseShader(ShaderDef &def, const char *&text) {
    const char *token = ParseShaderToken(def, text, true);
    if (token[0] != '{')
        return false;
    int stageCount = 0;
    for (;;) {
        token = ParseShaderToken(def, text, true);
        if (!token[0])
            return false;
        if (token[0] == '}') {
            // A body without stages is accepted only for a sky or a fog volume. Otherwise the
            // result is false and ExplicitlyDefined stays unset, though the body has been read to
            // its end either way.
            if (stageCount > 0 || def.IsSky || (def.ContentFlags & CONTENTS_FOG)) {
                def.ExplicitlyDefined = true;
                return true;
            }
            return false;
        }
        if (token[0] == '{') {
            // A ninth stage rejects the shader as a failed stage does.
            if (stageCount >= MAX_SHADER_STAGES)
                return false;
            ShaderStage &stage = def.Stages[stageCount];
            if (!ParseShaderStage(def, text, stage))
                return false;
            stage.Active = true;
            ++stageCount;
        } else if (StartsWith(token, "qer")) {
            SkipLine(text);
        } else if (Is(token, "q3map_sun")) {
            // This keyword has to be tested before the general q3map prefix further down, which
            // would skip the line. The first four numbers are read only to get past them.
            float values[6] = {};
            for (float &v : values)
                v = TextToFloat(ParseShaderToken(def, text, false));
            // The last two numbers are angles in degrees, heading and elevation. For 90 and 45 the
            // direction is about (0, 0.71, 0.71), of unit length by construction. The vector is
            // shared by all shaders, so the last script line parsed wins.
            float a = values[4] / 180.0f * static_cast<float>(M_PI);
            float b = values[5] / 180.0f * static_cast<float>(M_PI);
            float *sun = GetShaderTables().SunDirection;
            sun[0] = std::cos(a) * std::cos(b);
            sun[1] = std::sin(a) * std::cos(b);
            sun[2] = std::sin(b);
        } else if (Is(token, "deformVertexes")) {
            ParseDeform(def, text);
        } else if (Is(token, "tesssize")) {
            SkipLine(text);
        } else if (Is(token, "clampTime")) {
            token = ParseShaderToken(def, text, false);
            if (token[0])
                def.ClampTime = TextToFloat(token);
        } else if (StartsWith(token, "q3map")) {
            SkipLine(text);
        } else if (Is(token, "surfaceParm")) {
            ParseSurfaceParm(def, text);
        } else if (Is(token, "nomipmaps")) {
            // Mipmaps off also means picmip off; nopicmip alone leaves mipmaps on.
            def.NoMipMaps = true;
            def.NoPicMip = true;
        } else if (Is(token, "nopicmip")) {
            def.NoPicMip = true;
        } else if (Is(token, "polygonOffset")) {
            def.PolygonOffset = true;
        } else if (Is(token, "entityMergable")) {
            def.EntityMergable = true;
        } else if (Is(token, "fogParms")) {
            if (ParseVector(def, text, def.Fog.Color)) {
                token = ParseShaderToken(def, text, false);
                // When the depth is absent the cursor already stands on the next line, so skipping
                // is done only after a token was found; otherwise that next line would be lost.
                if (token[0]) {
                    def.Fog.DepthForOpaque = TextToFloat(token);
                    SkipLine(text);
                }
            } else {
                SkipLine(text);
            }
        } else if (Is(token, "portal")) {
            def.Sort = 1.0f;
        } else if (Is(token, "skyparms")) {
            ParseSkyParms(def, text);
        } else if (Is(token, "light")) {
            // The argument is read and dropped so that it is not taken for a keyword.
            ParseShaderToken(def, text, false);
        } else if (Is(token, "cull")) {
            token = ParseShaderToken(def, text, false);
            // Other words leave CullType at its initial value.
            if (Is(token, "none") || Is(token, "twosided") || Is(token, "disable"))
                def.CullType = CT_TWO_SIDED;
            else if (Is(token, "back") || Is(token, "backside") || Is(token, "backsided"))
                def.CullType = CT_BACK_SIDED;
        } else if (Is(token, "sort")) {
            ParseSort(def, text);
        } else if (Is(token, "cloudparms")) {
            ParseShaderToken(def, text, false);
            ParseShaderToken(def, text, false);
        } else {
            // Unknown shader keywords are tolerated and lose their line, whereas an unknown word
            // inside a stage rejects the shader.
            SkipLine(text);
        }
    }
}

// Appends a record for each shader in the text, then cleans up the list. For "a { ... }" the first
// ParseShader call stops on the name, the second reads the body up to "}", and that brace opens a
// fresh record for the next name. The results of ParseShader are not looked at; the loop follows
// Token alone.
void ParseShaderText(ShaderScriptFile &file, const char *data, size_t length) {
    auto first = std::unique_ptr<MapShader>(ConstructMapShader());
    first->Text = std::make_unique<char[]>(length + 1);
    if (length)
        std::memcpy(first->Text.get(), data, length);
    // The tokenizer has no length and stops only at a zero byte, so the copy needs this
    // terminator.
    first->Text[length] = 0;
    const char *cursor = first->Text.get();
    // A plain pointer remains usable while the vector grows, because the records live on the heap
    // and only their owners move.
    MapShader *current = first.get();
    file.Shaders.push_back(std::move(first));
    ParseShader(current->Def, cursor);
    while (current->Def.Token[0]) {
        if (current->Def.Token[0] == '}') {
            // The record opened after the last "}" never receives a name and is dropped below.
            file.Shaders.push_back(std::unique_ptr<MapShader>(ConstructMapShader()));
            current = file.Shaders.back().get();
        } else {
            // Copied, because the next ParseShader call overwrites Token.
            current->Name = std::string(current->Def.Token);
        }
        ParseShader(current->Def, cursor);
    }

    // Post-pass: drop records without a name and settle the generators of image stages. The first
    // record keeps the text while others may still point into it, so it moves to the next survivor.
    std::unique_ptr<char[]> text;
    std::vector<std::unique_ptr<MapShader>> kept;
    for (auto &shader : file.Shaders) {
        // Taken out before the name test, so that dropping a nameless first record does not free
        // the text.
        if (shader->Text)
            text = std::move(shader->Text);
        if (!shader->Name)
            continue;
        kept.push_back(std::move(shader));
    }
    file.Shaders = std::move(kept);
    if (!file.Shaders.empty())
        file.Shaders.front()->Text = std::move(text);
    for (auto &shader : file.Shaders) {
        ShaderDef &def = shader->Def;
        for (ShaderStage &stage : def.Stages) {
            TextureBundle &bundle = stage.Bundle[0];
            // Unused stage slots have no image and are passed over here, as are detail stages.
            if (!bundle.Images[0] || stage.IsDetail)
                continue;
            if (bundle.TcGen == TCGEN_BAD)
                bundle.TcGen = bundle.IsLightmap ? TCGEN_LIGHTMAP : TCGEN_TEXTURE;
            // Replaces any rgbGen the script gave: a lightmap index of -1 selects diffuse
            // lighting, any other index the exact vertex colours.
            if (bundle.IsLightmap)
                stage.RgbGen = def.LightmapIndex == -1 ? CGEN_LIGHTING_DIFFUSE : CGEN_EXACT_VERTEX;
        }
        ResetShaderDrawState(*shader);
    }
}

// Brings a parsed shader back to its state before drawing while keeping the parsed definition. The
// new sky batch has no device yet, so the caller must set one, as ParseShaderBytes does.
void ResetShaderDrawState(MapShader &shader) {
    ShaderDef &def = shader.Def;
    def.Back = BackEndState{};
    shader.Tess.reset();
    // ShaderBatch holds its buffers as raw pointers and has no destructor, so they must be given
    // up before the batch itself is destroyed.
    if (shader.Batch)
        FreeShaderBatch(*shader.Batch);
    shader.Batch.reset();
    // A sky draws its cloud layers through a batch of its own.
    if (def.IsSky) {
        shader.Batch = std::make_unique<ShaderBatch>();
        // Points into this shader's own definition, so the batch must not outlive the shader or be
        // handed to another one.
        shader.Batch->Back = &def.Back;
        InitSkyTexCoords(*shader.Batch, def.Sky.CloudHeight);
    }
}

bool ReadShaderFileBytes(const std::wstring &path, std::string &data) {
    return sc::ReadRegularFile(std::wstring_view(path), data);
}

void ParseShaderBytes(ShaderScriptFile &file, const std::wstring &path, const std::string &data,
                      IDirect3DDevice9 *device) {
    // The path is recorded even for empty data, which gives a file entry without shaders.
    file.Path = path;
    if (data.empty())
        return;
    ParseShaderText(file, data.data(), data.size());
    // Parsing the text needs no device, so the sky batches it created receive theirs here.
    for (auto &shader : file.Shaders)
        if (shader->Batch)
            shader->Batch->Device = device;
}

void ParseShaderFile(ShaderScriptFile &file, const std::wstring &path, IDirect3DDevice9 *device) {
    std::string data;
    // If the file cannot be read, the entry stays untouched, its path included.
    if (ReadShaderFileBytes(path, data))
        ParseShaderBytes(file, path, data, device);
}
