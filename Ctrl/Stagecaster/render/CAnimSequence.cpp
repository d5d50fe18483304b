/*
 * Plays a timed series of textures on one square that is drawn straight in view space. Each Render
 * asks FrameAtTime which frame the caller's timer has reached, sets the transform and the
 * fixed-function states, and draws the shared quad buffer with that frame's texture. The sequence
 * owns its frame objects and the quad buffer, but not the textures. After ReleaseDevice both the
 * device and the frames are gone, so they have to be supplied again before anything can be drawn.
 */
#include "CAnimSequence.h"

#include "d3d9/d3d9.h"

#include <cstring>

// The new buffer is handed to the caller, who must release it. It lies in the default pool, so it
// has to be released before a device reset.
HRESULT CreateQuadBuffer(IDirect3DDevice9 *device, IDirect3DVertexBuffer9 **buffer, float size, float u,
                         float v) {
    if (!device || !buffer)
        return E_FAIL;
    HRESULT hr = device->CreateVertexBuffer(6 * sizeof(QuadVertex), 0, kQuadVertexFvf, D3DPOOL_DEFAULT,
                                            buffer, nullptr);
    if (FAILED(hr))
        return hr;
    QuadVertex *q = nullptr;
    hr = (*buffer)->Lock(0, 0, reinterpret_cast<void **>(&q), 0);
    if (FAILED(hr))
        return hr;
    // The square reaches half its side from the centre: size 20 gives corners at -10 and 10.
    const float h = size / 2.0f;
    const DWORD white = 0xFFFFFFFF;
    // Both triangles run clockwise as seen from the negative z side, which is why they survive the
    // D3DCULL_CCW state set in Render. The arguments u and v are the texture coordinates at the
    // right and bottom edges.
    q[0] = {-h, h, 0.0f, white, 0.0f, 0.0f};
    q[1] = {h, h, 0.0f, white, u, 0.0f};
    q[2] = {h, -h, 0.0f, white, u, v};
    q[3] = {-h, h, 0.0f, white, 0.0f, 0.0f};
    q[4] = {h, -h, 0.0f, white, u, v};
    q[5] = {-h, -h, 0.0f, white, 0.0f, v};
    (*buffer)->Unlock();
    return 0;
}

CAnimSequence::CAnimSequence(IDirect3DDevice9 *device) : Device(device) {
    // The result is not kept; QuadBuffer itself tells AddFrame whether there is a quad to show
    // frames on.
    CreateQuadBuffer(device, &QuadBuffer, 20.0f, 1.0f, 1.0f);
}

CAnimSequence::~CAnimSequence() {
    ClearFrames();
    if (QuadBuffer)
        QuadBuffer->Release();
    QuadBuffer = nullptr;
}

void CAnimSequence::ResizeQuad(IDirect3DDevice9 *device, float scale) {
    // The old buffer is released before the pointer is overwritten, or its reference would be
    // lost. Device and the frames stay as they are.
    if (QuadBuffer)
        QuadBuffer->Release();
    QuadBuffer = nullptr;
    CreateQuadBuffer(device, &QuadBuffer, scale * 20.0f, 1.0f, 1.0f);
}

void CAnimSequence::ClearFrames() {
    for (CAnimFrame *f : Frames)
        delete f;
    Frames.clear();
}

void CAnimSequence::AddFrame(IDirect3DTexture9 *texture, float duration) {
    if (!QuadBuffer)
        return;
    Frames.push_back(new CAnimFrame(texture, duration));
}

void CAnimSequence::ReleaseDevice() {
    Device = nullptr;
    // The frames are dropped along with the device, so the caller must add them again with
    // textures of the new one.
    ClearFrames();
    if (QuadBuffer)
        QuadBuffer->Release();
    QuadBuffer = nullptr;
}

size_t CAnimSequence::FrameAtTime(const CTimer &timer) const {
    float sum = 0.0f;
    size_t i = 0;
    for (; i < Frames.size(); ++i) {
        sum += Frames[i]->Duration;
        // With durations 50, 50 and 100, time 50 still gives frame 0, time 51 gives frame 1, and
        // time 201 gives 3, the frame count.
        if (sum >= timer.Time)
            break;
    }
    return i;
}

bool CAnimSequence::Render(CTimer &timer, bool draw) {
    // A negative time draws nothing and returns false, as does a missing device.
    if (!Device || timer.Time < 0.0f)
        return false;
    size_t i = FrameAtTime(timer);
    if (i >= Frames.size()) {
        if (!Loop)
            return false;
        // At the end of a loop the timer is rewound and this call draws nothing; the first frame
        // appears on the next one. The value -0.0f is not less than zero, so it passes the test at
        // the top.
        timer.Running = true;
        timer.Time = -0.0f;
        return true;
    }
    D3DXVECTOR3 p = Position;
    // The rotation turns the position about the origin, in the order x, y, z. The quad itself is
    // not turned.
    if (Placement) {
        D3DXMATRIX rx, ry, rz, r;
        D3DXMatrixRotationX(&rx, Placement->Rotation.x);
        D3DXMatrixRotationY(&ry, Placement->Rotation.y);
        D3DXMatrixRotationZ(&rz, Placement->Rotation.z);
        r = rx * ry * rz;
        D3DXVECTOR3 q;
        D3DXVec3TransformCoord(&q, &p, &r);
        p = q;
    }
    D3DXMATRIX a, b, view;
    D3DXMatrixTranslation(&a, Offset.x, Offset.y, Offset.z);
    D3DXMatrixTranslation(&b, p.x, p.y, p.z);
    // Built from translations alone, so the view adds no rotation and the quad keeps facing the
    // viewer.
    view = a * b;
    Device->SetTransform(D3DTS_VIEW, &view);

    // Render states take a DWORD, and these expect the bit pattern of a float; a plain cast would
    // pass the integer 500 for 500.0f.
    auto asDword = [](float f) {
        DWORD d;
        static_assert(sizeof(d) == sizeof(f));
        std::memcpy(&d, &f, sizeof(d));
        return d;
    };
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // With both factors at one the quad is added to the picture: black texels leave it unchanged,
    // and 0.3 under 0.5 gives 0.8.
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    Device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    Device->SetRenderState(D3DRS_POINTSIZE_MIN, asDword(0.0f));
    Device->SetRenderState(D3DRS_POINTSIZE_MAX, asDword(500.0f));
    Device->SetRenderState(D3DRS_POINTSCALE_A, asDword(0.0f));
    Device->SetRenderState(D3DRS_POINTSCALE_B, asDword(0.0f));
    Device->SetRenderState(D3DRS_POINTSCALE_C, asDword(1.0f));

    for (DWORD s = 0; s < 3; ++s)
        Device->SetTexture(s, nullptr);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    Device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    Device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    Device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    Device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    Device->SetTexture(0, Frames[i]->Texture);

    Device->SetPixelShader(nullptr);
    Device->SetVertexShader(nullptr);
    Device->SetFVF(kQuadVertexFvf);
    Device->SetStreamSource(0, QuadBuffer, 0, sizeof(QuadVertex));
    // With draw false all the states and the transform are still set; only the draw call is left
    // out.
    if (draw)
        Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    // Only lighting is put back. Blending, culling and the point states stay as set above, so
    // later drawing must not count on their former values.
    Device->SetRenderState(D3DRS_LIGHTING, TRUE);
    return true;
}
