/*
 * Runs a particle effect: it advances and draws the sequences, and manages the point vertex buffer
 * they share. Update passes each sequence the emitter's position, and Render lends each the same
 * buffer in turn. Both do nothing until Start is called, and Render also needs the device given to
 * RestoreDeviceObjects. Init returns the emitter to an empty, stopped state and serves
 * construction, destruction and compiling alike.
 */
#include "CParticleEmitter.h"

#include "CParticleEventSequence.h"
#include "base/files.h"
#include "base/path.h"
#include "base/strings.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"

#include <algorithm>
#include <string_view>

const wchar_t kParticleCompileFailure[] = L"Unhandled exception in CParticleEmitter::Compile.";
const wchar_t kParticleCompileSuccess[] = L"0 error(s), you're good to go!";

CParticleEmitter::CParticleEmitter(const std::wstring &styleFolder) : StyleFolder(styleFolder) {
    Init();
}

CParticleEmitter::~CParticleEmitter() {
    // Deletes the sequences first, so the call below has only the buffer left to release.
    Init();
    // The point buffer is released with its emitter.
    InvalidateDeviceObjects();
}

// Device, the vertex buffer, ErrorText, Anchor and Position are left alone; a caller that wants
// the buffer gone must also call InvalidateDeviceObjects.
void CParticleEmitter::Init() {
    Name.clear();
    for (CParticleEventSequence *sequence : Sequences)
        delete sequence;
    Sequences.clear();
    VertexBufferSize = 500;
    PositionRange = ParticleVectorRange{};
    StopAndKill();
}

void CParticleEmitter::Start() {
    Running = true;
}

void CParticleEmitter::Stop() {
    Running = false;
}

void CParticleEmitter::StopAndKill() {
    Stop();
    for (CParticleEventSequence *sequence : Sequences)
        sequence->KillParticles();
}

bool CParticleEmitter::IsRunning() const {
    return Running;
}

void CParticleEmitter::Update(float seconds) {
    if (!Running)
        return;
    for (CParticleEventSequence *sequence : Sequences)
        sequence->Update(seconds, Position);
}

void CParticleEmitter::Render(bool draw) {
    // Cleared before the early return, so a stopped emitter reports 0 and not the count of an
    // earlier frame.
    LastDrawCount = 0;
    if (!Running || !Device)
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    Device->SetTransform(D3DTS_WORLD, &identity);
    for (CParticleEventSequence *sequence : Sequences) {
        if (!VertexBuffer)
            continue;
        // Each sequence gets its own scene, so Render must not be called between another
        // BeginScene and EndScene on this device.
        Device->BeginScene();
        Device->SetVertexShader(nullptr);
        Device->SetPixelShader(nullptr);
        // Particles do not write depth, so one drawn early cannot hide one drawn later behind it.
        Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        if (draw)
            LastDrawCount += sequence->Render(VertexBuffer, Anchor, VertexBufferSize, RotationSource);
        Device->EndScene();
        // Puts fixed values back, not the ones found on entry: depth writing on, blending and
        // point sprites off.
        Device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
        Device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
        Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
}

HRESULT CParticleEmitter::RestoreDeviceObjects(IDirect3DDevice9 *device) {
    if (!device)
        return 0;
    Device = device;
    // An existing buffer is released first, so the call can be repeated, as is needed after each
    // Compile.
    if (VertexBuffer) {
        VertexBuffer->Release();
        VertexBuffer = nullptr;
    }
    HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(VertexBufferSize) * sizeof(ParticlePointVertex),
                                            D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_POINTS,
                                            kParticlePointFvf, D3DPOOL_DEFAULT, &VertexBuffer, nullptr);
    // On failure the sequences are not restored, and the null buffer makes Render skip them.
    if (FAILED(hr)) {
        VertexBuffer = nullptr;
        return hr;
    }
    for (CParticleEventSequence *sequence : Sequences)
        sequence->RestoreDeviceObjects(device);
    return 0;
}

void CParticleEmitter::InvalidateDeviceObjects() {
    for (CParticleEventSequence *sequence : Sequences)
        sequence->InvalidateDeviceObjects();
    if (VertexBuffer) {
        VertexBuffer->Release();
        VertexBuffer = nullptr;
    }
}

void ResetEmitterSequences(CParticleEmitter *emitter) {
    if (!emitter)
        return;
    for (CParticleEventSequence *sequence : emitter->Sequences)
        sequence->Reset();
}

bool ReadFileText(const std::wstring &path, std::wstring &text) {
    text.clear();
    std::string bytes;
    if (path.empty() || !sc::ReadRegularFile(std::wstring_view(path), bytes))
        return false;
    // Each chunk of 1023 bytes is taken as ANSI text (the code page the editor saves in) up to its
    // first zero byte.
    for (size_t at = 0; at < bytes.size(); at += 1023) {
        // A file of 2500 bytes is taken in chunks of 1023, 1023 and 454.
        const std::string_view chunk = std::string_view(bytes).substr(at, 1023);
        // Without a zero byte find returns npos, which min turns into the chunk's size. A zero
        // byte drops only the rest of its own chunk; reading goes on with the next.
        text += sc::AnsiToWide(chunk.substr(0, std::min(chunk.find('\0'), chunk.size())));
    }
    return true;
}
