// The shader back end: the vertex batch a parsed shader is evaluated over, the scene state it
// reads, the sky's own batch with its buffers, and the evaluation steps (deforms, stage colours,
// stage texture coordinates, blend states).
#pragma once

#include <cstdint>

struct ShaderDef;
struct ShaderStage;
struct WaveForm;
struct TextureBundle;
struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct MapRenderer;

constexpr int SHADER_MAX_VERTEXES = 1100;
constexpr int SHADER_MAX_INDEXES = 6600;

struct TessBuffer {
    int32_t Indexes[SHADER_MAX_INDEXES];
    float Xyz[SHADER_MAX_VERTEXES][4];
    float Normal[SHADER_MAX_VERTEXES][4];
    float TexCoords[SHADER_MAX_VERTEXES][2][2]; // pair 0 surface, pair 1 lightmap
    uint8_t VertexColors[SHADER_MAX_VERTEXES][4];
    uint8_t StageColors[SHADER_MAX_VERTEXES][4];
    float StageTexCoords[2][SHADER_MAX_VERTEXES][2];
    const ShaderDef *Shader = nullptr;
    float ShaderTime = 0;
    int32_t FogNum = 0;
    int32_t NumIndexes = 0;
    int32_t NumVertexes = 0;
    const ShaderStage *Stages[9] = {}; // null-terminated
    // Draws what the batch holds when a quad would overflow it (null: the quad is dropped).
    void (*Flush)(TessBuffer &tess, void *context) = nullptr;
    void *FlushContext = nullptr;
};

// What the back end knows of the scene. Only the view position (set to the light position the
// world drawing is given) and the far distance of the sky are filled in this engine.
struct BackEndState {
    int32_t SceneTime = 0;
    float FloatTime = 0;
    char DeformText[8][32] = {};
    float ViewOrigin[3] = {};
    float ViewAxis[3][3] = {};
    bool Mirror = false;
    float FarDistance = 0;
    float ObjectOrigin[3] = {};
    float ObjectAxis[3][3] = {};
    float ObjectViewOrigin[3] = {};
    float ModelMatrix[16] = {};
    const void *CurrentEntity = nullptr;
    bool SkyDrawn = false;
};

// The batch of a sky shader: cloud coordinates, the sky box grid, the clip planes and bounds,
// and a vertex and index buffer of its own.
struct ShaderBatch {
    IDirect3DDevice9 *Device = nullptr;
    float CloudTexCoords[6][5][5][2] = {};
    float CloudParams[6][5][5] = {};
    float GridPoints[5][5][3] = {};
    float GridTexCoords[5][5][2] = {};
    int32_t FaceOrder[6] = {0, 2, 1, 3, 4, 5};
    float Origin[3] = {};
    float SkyMins[2][6] = {};
    float SkyMaxs[2][6] = {};
    float SkyMin = 0, SkyMax = 1;
    float ClipPlanes[6][3] = {{1, 1, 0}, {1, -1, 0}, {0, -1, 1}, {0, 1, 1}, {1, 0, 1}, {-1, 0, 1}};
    TessBuffer *Tess = nullptr;
    BackEndState *Back = nullptr;
    IDirect3DVertexBuffer9 *VertexBuffer = nullptr;
    IDirect3DIndexBuffer9 *IndexBuffer = nullptr;
    int32_t VertexCapacity = SHADER_MAX_VERTEXES;
    int32_t IndexCapacity = SHADER_MAX_INDEXES;
};

float EvalWaveForm(const WaveForm &wave, const TessBuffer &tess);
float NoiseValue(float x, float y, float z, float t);
void ApplyDeforms(TessBuffer &tess, const BackEndState &back);
void ComputeStageColors(TessBuffer &tess, const BackEndState &back, const ShaderStage &stage);
void ComputeStageTexCoords(TessBuffer &tess, const BackEndState &back, const ShaderStage &stage);
// Blend states of the stage's bits and the renderer's pixel constants; also the alpha test, the
// depth write and the depth function of the bits.
void ApplyBlendState(IDirect3DDevice9 *device, const MapRenderer *renderer, const ShaderStage &stage);
// Adds one quad to the batch; a quad that would overflow it first draws what it holds.
void AddQuadStamp(TessBuffer &tess, const BackEndState &back, const float origin[3], const float left[3],
                  const float up[3], const uint8_t colour[4], float s1, float t1, float s2, float t2);
