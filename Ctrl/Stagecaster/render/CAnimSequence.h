// A camera-facing textured quad that shows a sequence of frames, each for its duration.
#pragma once

#include "d3dx/d3dx9math.h"
#include "CAnimFrame.h"
#include "CTimer.h"
#include "TransformKey.h"

#include <vector>

struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;

// The quad vertex: position, colour and one texture coordinate pair (24 bytes).
struct QuadVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};
constexpr DWORD kQuadVertexFvf = 0x142;
static_assert(sizeof(QuadVertex) == 24, "the quad vertex is 24 bytes");

// Creates a 144-byte vertex buffer holding two white triangles of a square of side `size`
// centred on the origin in the plane z = 0. Returns 0 or the device's error code.
HRESULT CreateQuadBuffer(IDirect3DDevice9 *device, IDirect3DVertexBuffer9 **buffer, float size, float u,
                         float v);

class CAnimSequence {
public:
    explicit CAnimSequence(IDirect3DDevice9 *device);
    virtual ~CAnimSequence();
    CAnimSequence(const CAnimSequence &) = delete;
    CAnimSequence &operator=(const CAnimSequence &) = delete;

    // Makes the quad again with side 20 x scale.
    void ResizeQuad(IDirect3DDevice9 *device, float scale);
    void ClearFrames();
    // Appends a frame; nothing without a quad buffer.
    void AddFrame(IDirect3DTexture9 *texture, float duration);
    // The index of the frame due at the timer's time: the first whose running end is >= the
    // time; the frame count when the time lies beyond the last frame.
    size_t FrameAtTime(const CTimer &timer) const;
    // Draws the due frame (when `draw`); true while the animation goes on.
    bool Render(CTimer &timer, bool draw);
    // Drops the device and the quad buffer (device lost).
    void ReleaseDevice();

    D3DXVECTOR3 Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Offset{0.0f, 0.0f, 0.0f};
    const TransformKey *Placement = nullptr; // not owned
    bool Loop = false;
    IDirect3DVertexBuffer9 *QuadBuffer = nullptr; // owned
    IDirect3DDevice9 *Device = nullptr;
    std::vector<CAnimFrame *> Frames; // owned
};
