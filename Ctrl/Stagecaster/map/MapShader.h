// Parsed shader scripts: one MapShader per shader body of a `.shader` file, grouped by file.
#pragma once

#include "ImageRegistry.h"
#include "ShaderBackEnd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr int MAX_SHADER_STAGES = 8;
constexpr int MAX_SHADER_DEFORMS = 3;
constexpr int MAX_IMAGE_ANIMATIONS = 8;
constexpr int MAX_TEXMODS = 4;
constexpr int SHADER_TOKEN_CHARS = 1024;

// Wave functions.
enum : int32_t {
    GF_NONE = 0,
    GF_SIN = 1,
    GF_SQUARE = 2,
    GF_TRIANGLE = 3,
    GF_SAWTOOTH = 4,
    GF_INVERSE_SAWTOOTH = 5,
    GF_NOISE = 6
};

// Deformation types.
enum : int32_t {
    DEFORM_NONE = 0,
    DEFORM_WAVE = 1,
    DEFORM_NORMALS = 2,
    DEFORM_BULGE = 3,
    DEFORM_MOVE = 4,
    DEFORM_PROJECTION_SHADOW = 5,
    DEFORM_AUTOSPRITE = 6,
    DEFORM_AUTOSPRITE2 = 7,
    DEFORM_TEXT0 = 8,
};

// Colour generators.
enum : int32_t {
    CGEN_BAD = 0,
    CGEN_IDENTITY_LIGHTING = 1,
    CGEN_IDENTITY = 2,
    CGEN_ENTITY = 3,
    CGEN_ONE_MINUS_ENTITY = 4,
    CGEN_EXACT_VERTEX = 5,
    CGEN_VERTEX = 6,
    CGEN_ONE_MINUS_VERTEX = 7,
    CGEN_WAVEFORM = 8,
    CGEN_LIGHTING_DIFFUSE = 9,
    CGEN_CONST = 11,
};

// Alpha generators.
enum : int32_t {
    AGEN_IDENTITY = 0,
    AGEN_SKIP = 1,
    AGEN_ENTITY = 2,
    AGEN_ONE_MINUS_ENTITY = 3,
    AGEN_VERTEX = 4,
    AGEN_ONE_MINUS_VERTEX = 5,
    AGEN_LIGHTING_SPECULAR = 6,
    AGEN_WAVEFORM = 7,
    AGEN_PORTAL = 8,
    AGEN_CONST = 9,
};

// Texture coordinate generators.
enum : int32_t {
    TCGEN_BAD = 0,
    TCGEN_IDENTITY = 1,
    TCGEN_LIGHTMAP = 2,
    TCGEN_TEXTURE = 3,
    TCGEN_ENVIRONMENT = 4,
    TCGEN_VECTOR = 6
};

// Texture modifiers.
enum : int32_t {
    TMOD_NONE = 0,
    TMOD_TRANSFORM = 1,
    TMOD_TURBULENT = 2,
    TMOD_SCROLL = 3,
    TMOD_SCALE = 4,
    TMOD_STRETCH = 5,
    TMOD_ROTATE = 6,
    TMOD_ENTITY_TRANSLATE = 7,
};

// Cull types.
enum : int32_t { CT_FRONT_SIDED = 0, CT_BACK_SIDED = 1, CT_TWO_SIDED = 2 };

// State bits of a stage.
constexpr uint32_t GLS_SRCBLEND_ZERO = 0x1, GLS_SRCBLEND_ONE = 0x2, GLS_SRCBLEND_DST_COLOR = 0x3,
                   GLS_SRCBLEND_ONE_MINUS_DST_COLOR = 0x4, GLS_SRCBLEND_SRC_ALPHA = 0x5,
                   GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA = 0x6, GLS_SRCBLEND_DST_ALPHA = 0x7,
                   GLS_SRCBLEND_ONE_MINUS_DST_ALPHA = 0x8, GLS_SRCBLEND_ALPHA_SATURATE = 0x9,
                   GLS_SRCBLEND_BITS = 0xF;
constexpr uint32_t GLS_DSTBLEND_ZERO = 0x10, GLS_DSTBLEND_ONE = 0x20, GLS_DSTBLEND_SRC_COLOR = 0x30,
                   GLS_DSTBLEND_ONE_MINUS_SRC_COLOR = 0x40, GLS_DSTBLEND_SRC_ALPHA = 0x50,
                   GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA = 0x60, GLS_DSTBLEND_DST_ALPHA = 0x70,
                   GLS_DSTBLEND_ONE_MINUS_DST_ALPHA = 0x80, GLS_DSTBLEND_BITS = 0xF0;
constexpr uint32_t GLS_DEPTHMASK_TRUE = 0x100, GLS_DEPTHFUNC_EQUAL = 0x20000, GLS_ATEST_GT_0 = 0x10000000,
                   GLS_ATEST_LT_80 = 0x20000000, GLS_ATEST_GE_80 = 0x40000000;

// Content and surface flags of the `surfaceParm` table that other code reads (the liquid bits
// are declared with the area code).
constexpr int32_t CONTENTS_SOLID = 0x1, CONTENTS_FOG = 0x40;
constexpr int32_t SURF_SKY = 0x4, SURF_NODRAW = 0x80;

struct WaveForm {
    int32_t Func = 0;
    float Base = 0, Amplitude = 0, Phase = 0, Frequency = 0;
};

struct DeformStage {
    int32_t Deformation = 0;
    float MoveVector[3] = {};
    WaveForm DeformationWave;
    float DeformationSpread = 0;
    float BulgeWidth = 0, BulgeHeight = 0, BulgeSpeed = 0;
};

struct TexModInfo {
    int32_t Type = 0;
    WaveForm Wave;
    float Matrix[2][2] = {};
    float Translate[2] = {};
    float Scale[2] = {};
    float Scroll[2] = {};
    float RotateSpeed = 0;
};

struct TextureBundle {
    ImageRecord *Images[MAX_IMAGE_ANIMATIONS] = {};
    int32_t NumImageAnimations = 0;
    float ImageAnimationSpeed = 0;
    int32_t TcGen = 0;
    float TcGenVectors[2][3] = {};
    std::vector<TexModInfo> TexMods; // at most MAX_TEXMODS
    int32_t VideoMapHandle = 0;
    bool IsLightmap = false;
    bool VertexLightmap = false;
    bool IsVideoMap = false;
};

struct ShaderStage {
    bool Active = false;
    TextureBundle Bundle[2];
    WaveForm RgbWave;
    int32_t RgbGen = 0;
    WaveForm AlphaWave;
    int32_t AlphaGen = 0;
    uint8_t ConstantColor[4] = {};
    uint32_t StateBits = 0;
    bool IsDetail = false;
};

struct SkyParms {
    float CloudHeight = 0;
    ImageRecord *OuterBox[6] = {}; // rt, bk, lf, ft, up, dn
    ImageRecord *InnerBox[6] = {};
};

struct FogParms {
    float Color[3] = {};
    float DepthForOpaque = 0;
};

struct ShaderDef {
    int32_t LightmapIndex = 0;
    float Sort = 0;
    bool ExplicitlyDefined = false;
    int32_t SurfaceFlags = 0;
    int32_t ContentFlags = 0;
    bool EntityMergable = false;
    bool IsSky = false;
    SkyParms Sky;
    FogParms Fog;
    float PortalRange = 0;
    int32_t CullType = CT_FRONT_SIDED;
    bool PolygonOffset = false;
    bool NoMipMaps = false;
    bool NoPicMip = false;
    int32_t NumDeforms = 0;
    DeformStage Deforms[MAX_SHADER_DEFORMS];
    float ClampTime = 0;
    // The scene state the back end reads for this shader.
    BackEndState Back;
    ShaderStage Stages[MAX_SHADER_STAGES];
    // Parse state: the current token lives in this buffer.
    char Token[SHADER_TOKEN_CHARS] = {};
};

// One shader of a script. The file's first record owns the working copy of the script text.
struct MapShader {
    std::optional<std::string> Name;
    ShaderDef Def;
    std::unique_ptr<char[]> Text;
    // The sky's batch (sky shaders only) and the vertex batch of the drawing, made on first use.
    std::unique_ptr<ShaderBatch> Batch;
    std::unique_ptr<TessBuffer> Tess;
};

struct ShaderScriptFile {
    std::wstring Path;
    std::vector<std::unique_ptr<MapShader>> Shaders;
};

MapShader *ConstructMapShader();
void DestroyMapShader(MapShader *shader);
void FreeShaderScriptFile(ShaderScriptFile *file);

// Shader script parsing.
struct IDirect3DDevice9;
void ParseShaderFile(ShaderScriptFile &file, const std::wstring &path, IDirect3DDevice9 *device);
// The bytes of a script file; false when it cannot be opened.
bool ReadShaderFileBytes(const std::wstring &path, std::string &data);
// Parses the bytes read from `path` exactly as ParseShaderFile parses that file.
void ParseShaderBytes(ShaderScriptFile &file, const std::wstring &path, const std::string &data,
                      IDirect3DDevice9 *device);
// Gives a parsed shader the drawing state a parse leaves: no scene state and no vertex batch; a
// sky its own batch with the cloud coordinates and no device objects.
void ResetShaderDrawState(MapShader &shader);
// Parses a script held in memory exactly as ParseShaderFile parses a file's text.
void ParseShaderText(ShaderScriptFile &file, const char *text, size_t length);
bool ParseShader(ShaderDef &def, const char *&text);
bool ParseShaderStage(ShaderDef &def, const char *&text, ShaderStage &stage);
const char *ParseShaderToken(ShaderDef &def, const char *&text, bool allowLineBreaks);
bool ParseVector(ShaderDef &def, const char *&text, float v[3]);
void ParseWaveForm(ShaderDef &def, const char *&text, WaveForm &wave);
void ParseDeform(ShaderDef &def, const char *&text);
void ParseTexMod(ShaderDef &def, const char *text, TextureBundle &bundle);
void ParseSkyParms(ShaderDef &def, const char *&text);
void ParseSort(ShaderDef &def, const char *&text);
void ParseSurfaceParm(ShaderDef &def, const char *&text);
uint32_t NameToSrcBlend(const char *name);
uint32_t NameToDstBlend(const char *name);
uint32_t NameToAlphaFunc(const char *name);
int32_t NameToWaveFunc(const char *name);

// The C library's text-to-number conversion, independent of the process locale.
float TextToFloat(const char *text);
int TextToInt(const char *text);
