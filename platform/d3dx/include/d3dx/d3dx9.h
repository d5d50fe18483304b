// D3DX-style helpers over the device: buffers, shader compilation with constant tables,
// textures from image files, surface saving, fonts and sprites.
#pragma once

#include "d3d9/d3d9.h"
#include "d3dx/d3dx9math.h"

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_DEFAULT_FLOAT FLT_MAX
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DFMT_FROM_FILE ((D3DFORMAT)-3)

#define _FACDD 0x876
#define _FACD3DX 0x877
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, _FACD3DX, code)
#define D3DXERR_CANNOTMODIFYINDEXBUFFER MAKE_DDHRESULT(2900)
#define D3DXERR_INVALIDMESH MAKE_DDHRESULT(2901)
#define D3DXERR_CANNOTATTRSORT MAKE_DDHRESULT(2902)
#define D3DXERR_SKINNINGNOTSUPPORTED MAKE_DDHRESULT(2903)
#define D3DXERR_TOOMANYINFLUENCES MAKE_DDHRESULT(2904)
#define D3DXERR_INVALIDDATA MAKE_DDHRESULT(2905)
#define D3DXERR_LOADEDMESHASNODATA MAKE_DDHRESULT(2906)
#define D3DXERR_DUPLICATENAMEDFRAGMENT MAKE_DDHRESULT(2907)

// ---- Buffers

struct ID3DXBuffer : public IUnknown {
    virtual void *GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer *;
HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER *ppBuffer);

// ---- Shaders
//
// Shader text is GLSL under Direct3D-style entry points and constant names; see d3d9/shader_code.h
// for what a vertex and a pixel shader may read and write. The profile picks the stage: "vs_*"
// for vertex shaders, "ps_*" for pixel shaders. D3DXHANDLE values are constant names, so a name
// may be passed wherever a handle is expected.

using D3DXHANDLE = const char *;
using LPD3DXHANDLE = D3DXHANDLE *;

struct D3DXMACRO {
    const char *Name;
    const char *Definition;
};
using LPD3DXMACRO = D3DXMACRO *;
struct ID3DXInclude; // include handlers are not supported (must be null)
using LPD3DXINCLUDE = ID3DXInclude *;

#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXSHADER_SKIPVALIDATION (1 << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)
#define D3DXSHADER_PACKMATRIX_ROWMAJOR (1 << 3)
#define D3DXSHADER_PACKMATRIX_COLUMNMAJOR (1 << 4)
#define D3DXSHADER_PARTIALPRECISION (1 << 5)
#define D3DXSHADER_AVOID_FLOW_CONTROL (1 << 9)
#define D3DXSHADER_PREFER_FLOW_CONTROL (1 << 10)

enum D3DXREGISTER_SET { D3DXRS_BOOL, D3DXRS_INT4, D3DXRS_FLOAT4, D3DXRS_SAMPLER };
enum D3DXPARAMETER_CLASS {
    D3DXPC_SCALAR,
    D3DXPC_VECTOR,
    D3DXPC_MATRIX_ROWS,
    D3DXPC_MATRIX_COLUMNS,
    D3DXPC_OBJECT,
    D3DXPC_STRUCT
};
enum D3DXPARAMETER_TYPE {
    D3DXPT_VOID,
    D3DXPT_BOOL,
    D3DXPT_INT,
    D3DXPT_FLOAT,
    D3DXPT_STRING,
    D3DXPT_TEXTURE,
    D3DXPT_TEXTURE1D,
    D3DXPT_TEXTURE2D,
    D3DXPT_TEXTURE3D,
    D3DXPT_TEXTURECUBE,
    D3DXPT_SAMPLER,
    D3DXPT_SAMPLER1D,
    D3DXPT_SAMPLER2D,
    D3DXPT_SAMPLER3D,
    D3DXPT_SAMPLERCUBE
};

struct D3DXCONSTANTTABLE_DESC {
    const char *Creator;
    DWORD Version;
    UINT Constants;
};

struct D3DXCONSTANT_DESC {
    const char *Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT StructMembers;
    UINT Bytes;
    const void *DefaultValue;
};

// The constants of one compiled shader. Set* calls write the values that the shader created from
// the same compilation uploads at its next draw; the device argument may be null.
struct ID3DXConstantTable : public ID3DXBuffer {
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC *pDesc) = 0;
    virtual HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC *pConstantDesc, UINT *pCount) = 0;
    virtual UINT GetSamplerIndex(D3DXHANDLE hConstant) = 0;
    virtual D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT index) = 0;
    // Null when the shader declares no uniform of that name.
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, const char *pName) = 0;
    virtual D3DXHANDLE GetConstantElement(D3DXHANDLE hConstant, UINT index) = 0;
    // Every constant back to the value of its initializer (zero without one).
    virtual HRESULT SetDefaults(IDirect3DDevice9 *pDevice) = 0;
    virtual HRESULT SetValue(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const void *pData,
                             UINT bytes) = 0;
    virtual HRESULT SetBool(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, BOOL b) = 0;
    virtual HRESULT SetBoolArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const BOOL *pb,
                                 UINT count) = 0;
    virtual HRESULT SetInt(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, INT n) = 0;
    virtual HRESULT SetIntArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const INT *pn,
                                UINT count) = 0;
    virtual HRESULT SetFloat(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, FLOAT f) = 0;
    virtual HRESULT SetFloatArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const FLOAT *pf,
                                  UINT count) = 0;
    virtual HRESULT SetVector(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant,
                              const D3DXVECTOR4 *pVector) = 0;
    virtual HRESULT SetVectorArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant,
                                   const D3DXVECTOR4 *pVector, UINT count) = 0;
    virtual HRESULT SetMatrix(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix) = 0;
    virtual HRESULT SetMatrixArray(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix,
                                   UINT count) = 0;
    virtual HRESULT SetMatrixTranspose(IDirect3DDevice9 *pDevice, D3DXHANDLE hConstant,
                                       const D3DXMATRIX *pMatrix) = 0;
};
using LPD3DXCONSTANTTABLE = ID3DXConstantTable *;

// Compiles one stage. On failure the error text (when asked for) names the problem and the
// outputs are null. Macros become #define lines; an include handler is refused.
HRESULT D3DXCompileShader(const char *pSrcData, UINT srcDataLen, const D3DXMACRO *pDefines,
                          LPD3DXINCLUDE pInclude, const char *pFunctionName, const char *pProfile,
                          DWORD flags, LPD3DXBUFFER *ppShader, LPD3DXBUFFER *ppErrorMsgs,
                          LPD3DXCONSTANTTABLE *ppConstantTable);
HRESULT D3DXGetShaderConstantTable(const DWORD *pFunction, LPD3DXCONSTANTTABLE *ppConstantTable);

// ---- Images and textures

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (1 << 19)
#define D3DX_FILTER_DITHER_DIFFUSION (2 << 19)
#define D3DX_FILTER_SRGB_IN (1 << 21)
#define D3DX_FILTER_SRGB_OUT (2 << 21)
#define D3DX_FILTER_SRGB (3 << 21)
#define D3DX_SKIP_DDS_MIP_LEVELS_MASK 0x1F
#define D3DX_SKIP_DDS_MIP_LEVELS_SHIFT 26

enum D3DXIMAGE_FILEFORMAT {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
    D3DXIFF_FORCE_DWORD = 0x7fffffff
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

// A texture the device supports, with size, levels and format adjusted as D3DX does (D3DX_DEFAULT
// sizes become 256, levels 0 or D3DX_DEFAULT a full chain, unsupported formats the nearest one).
HRESULT D3DXCreateTexture(IDirect3DDevice9 *pDevice, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9 **ppTexture);
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9 *pDevice, UINT *pWidth, UINT *pHeight,
                                     UINT *pNumMipLevels, DWORD usage, D3DFORMAT *pFormat, D3DPOOL pool);

// Texture from a BMP, JPEG, PNG, TGA (plain or RLE), DDS (DXT1-5 and uncompressed), HDR or PFM image.
// Default sizes round the image size up to powers of two; D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE keep
// it. A non-zero colour key turns texels of exactly that colour (compared as A8R8G8B8) into
// transparent black. Bad or truncated data gives D3DXERR_INVALIDDATA and a null texture.
HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9 *pDevice, const wchar_t *pSrcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *pPalette,
                                     IDirect3DTexture9 **ppTexture);
HRESULT D3DXCreateTextureFromFileW(IDirect3DDevice9 *pDevice, const wchar_t *pSrcFile,
                                   IDirect3DTexture9 **ppTexture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT srcDataSize,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO *pSrcInfo,
                                            PALETTEENTRY *pPalette, IDirect3DTexture9 **ppTexture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9 *pDevice, const void *pSrcData, UINT srcDataSize,
                                          IDirect3DTexture9 **ppTexture);
HRESULT D3DXGetImageInfoFromFileW(const wchar_t *pSrcFile, D3DXIMAGE_INFO *pSrcInfo);
HRESULT D3DXGetImageInfoFromFileInMemory(const void *pSrcData, UINT srcDataSize, D3DXIMAGE_INFO *pSrcInfo);

// Rebuilds the levels below srcLevel (D3DX_DEFAULT: 0) from it with a box filter.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9 *pBaseTexture, const PALETTEENTRY *pPalette, UINT srcLevel,
                          DWORD filter);

// Writes a surface (any surface, the back buffer included) as BMP or PNG; other formats are refused.
HRESULT D3DXSaveSurfaceToFileW(const wchar_t *pDestFile, D3DXIMAGE_FILEFORMAT destFormat,
                               IDirect3DSurface9 *pSrcSurface, const PALETTEENTRY *pSrcPalette,
                               const RECT *pSrcRect);
HRESULT D3DXSaveTextureToFileW(const wchar_t *pDestFile, D3DXIMAGE_FILEFORMAT destFormat,
                               IDirect3DBaseTexture9 *pSrcTexture, const PALETTEENTRY *pSrcPalette);
// Copies pixels of one A8R8G8B8/X8R8G8B8 memory block into a surface, scaled with the filter.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9 *pDestSurface, const PALETTEENTRY *pDestPalette,
                                  const RECT *pDestRect, const void *pSrcMemory, D3DFORMAT srcFormat,
                                  UINT srcPitch, const PALETTEENTRY *pSrcPalette, const RECT *pSrcRect,
                                  DWORD filter, D3DCOLOR colorKey);

// ---- Sprites

#define D3DXSPRITE_DONOTSAVESTATE (1 << 0)
#define D3DXSPRITE_DONOTMODIFY_RENDERSTATE (1 << 1)
#define D3DXSPRITE_OBJECTSPACE (1 << 2)
#define D3DXSPRITE_BILLBOARD (1 << 3)
#define D3DXSPRITE_ALPHABLEND (1 << 4)
#define D3DXSPRITE_SORT_TEXTURE (1 << 5)
#define D3DXSPRITE_SORT_DEPTH_FRONTTOBACK (1 << 6)
#define D3DXSPRITE_SORT_DEPTH_BACKTOFRONT (1 << 7)
// This layer's own: Flush orders what was drawn since the last flush as a flush does, but the
// quads are drawn at End, all of them in that order, runs of one texture in one draw. For a
// caller that draws nothing else on the device between Begin and End: the picture is the one
// the flushes would have drawn, in fewer draws (an object-space sprite takes its world and view
// at End).
#define D3DXSPRITE_JOINFLUSHES (1 << 20)
// The flags a font's own sprite begins with when DrawText is given none.
#define D3DXSPRITE_FONTDEFAULT (D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE)

// Textured screen-space quads, batched between Begin and End (or Flush).
struct ID3DXSprite : public IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    virtual HRESULT GetTransform(D3DXMATRIX *pTransform) = 0;
    virtual HRESULT SetTransform(const D3DXMATRIX *pTransform) = 0;
    virtual HRESULT SetWorldViewRH(const D3DXMATRIX *pWorld, const D3DXMATRIX *pView) = 0;
    virtual HRESULT SetWorldViewLH(const D3DXMATRIX *pWorld, const D3DXMATRIX *pView) = 0;
    virtual HRESULT Begin(DWORD flags) = 0;
    // Queues the source rectangle (whole texture when null) with its top-left at position - center,
    // transformed by the sprite transform, modulated by color.
    virtual HRESULT Draw(IDirect3DTexture9 *pTexture, const RECT *pSrcRect, const D3DXVECTOR3 *pCenter,
                         const D3DXVECTOR3 *pPosition, D3DCOLOR color) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};
using LPD3DXSPRITE = ID3DXSprite *;
HRESULT D3DXCreateSprite(IDirect3DDevice9 *pDevice, LPD3DXSPRITE *ppSprite);

// ---- Fonts

#ifndef DT_TOP
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#endif
#ifndef FW_NORMAL
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#endif
#ifndef DEFAULT_CHARSET
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#endif
#ifndef LF_FACESIZE
#define LF_FACESIZE 32
#endif

struct D3DXFONT_DESCW {
    INT Height;
    UINT Width;
    UINT Weight;
    UINT MipLevels;
    BOOL Italic;
    BYTE CharSet;
    BYTE OutputPrecision;
    BYTE Quality;
    BYTE PitchAndFamily;
    wchar_t FaceName[LF_FACESIZE];
};

struct TEXTMETRICW {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth,
        tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    wchar_t tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};

// Text through FreeType: a face found by fontconfig for the requested name ("Arial" finds a
// metric-compatible face such as Liberation Sans). A negative height is the character height in
// pixels, a positive one the cell height (ascent plus descent).
struct ID3DXFont : public IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
    virtual HRESULT GetDescW(D3DXFONT_DESCW *pDesc) = 0;
    virtual BOOL GetTextMetricsW(TEXTMETRICW *pTextMetrics) = 0;
    virtual HRESULT PreloadCharacters(UINT first, UINT last) = 0;
    virtual HRESULT PreloadGlyphs(UINT first, UINT last) = 0;
    virtual HRESULT PreloadTextW(const wchar_t *pString, INT count) = 0;
    // Draws the text (count -1: up to the terminator) in the rectangle with DT_* placement flags and
    // returns the text height; DT_CALCRECT only measures, widening the rectangle's right and bottom.
    virtual INT DrawTextW(LPD3DXSPRITE pSprite, const wchar_t *pString, INT count, RECT *pRect, DWORD format,
                          D3DCOLOR color) = 0;
    virtual INT DrawTextA(LPD3DXSPRITE pSprite, const char *pString, INT count, RECT *pRect, DWORD format,
                          D3DCOLOR color) = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
    // The font's device context for text analysis (ScriptStringAnalyse in d3dx/usp10.h): caret
    // positions measured there agree with what DrawTextW draws.
    virtual HDC GetDC() = 0;
};
using LPD3DXFONT = ID3DXFont *;

HRESULT D3DXCreateFontW(IDirect3DDevice9 *pDevice, INT height, UINT width, UINT weight, UINT mipLevels,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                        DWORD pitchAndFamily, const wchar_t *pFaceName, LPD3DXFONT *ppFont);
HRESULT D3DXCreateFontIndirectW(IDirect3DDevice9 *pDevice, const D3DXFONT_DESCW *pDesc, LPD3DXFONT *ppFont);
