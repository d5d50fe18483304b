// One particle effect of the scene: the event sequences compiled from a particle script, their
// shared point vertex buffer, and where the particles start and are drawn.
#pragma once

#include "CParticleTokenizer.h"
#include "ParticleRanges.h"

#include <cstdint>
#include <string>
#include <vector>

class CParticleEventSequence;
struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
struct TransformKey;

// The text every failed compile leaves first in the error text; callers match it.
extern const wchar_t kParticleCompileFailure[];
// The error text of a successful compile.
extern const wchar_t kParticleCompileSuccess[];

class CParticleEmitter {
public:
    // styleFolder: the style alias that texture paths "Resource\<style>\<file>" use.
    explicit CParticleEmitter(const std::wstring &styleFolder);
    virtual ~CParticleEmitter();
    CParticleEmitter(const CParticleEmitter &) = delete;
    CParticleEmitter &operator=(const CParticleEmitter &) = delete;

    // Advances every sequence while running.
    virtual void Update(float seconds);
    // Draws every sequence while running; draw false only brackets the scene.
    virtual void Render(bool draw);
    virtual HRESULT RestoreDeviceObjects(IDirect3DDevice9 *device);
    virtual void InvalidateDeviceObjects();
    // Compiles a particle script into the emitter's sequences; false (and the emitter empty) on
    // any error, whose text then starts with kParticleCompileFailure.
    virtual bool Compile(const std::wstring &script);
    // Empty: no name, no sequences, stopped.
    virtual void Init();
    virtual void Start();
    virtual void Stop();
    // Stops and frees every particle.
    virtual void StopAndKill();
    virtual bool IsRunning() const;

    // The two block parsers of the compiler; the cursor starts on the block's first token and
    // ends after its closing brace.
    void ParseSystemBlock(ParticleTokenCursor &cursor, ParticleTokenCursor end);
    void ParseSequenceBlock(CParticleEventSequence &sequence, ParticleTokenCursor &cursor,
                            ParticleTokenCursor end);

    std::wstring ErrorText;
    D3DXVECTOR3 Anchor{0.0f, 0.0f, 0.0f};         // added to every particle when drawing
    const TransformKey *RotationSource = nullptr; // when set, particles turn with its rotation
    std::wstring StyleFolder;
    ParticleVectorRange PositionRange;
    D3DXVECTOR3 Position{0.0f, 0.0f, 0.0f}; // new particles start around it
    std::wstring Name;
    std::vector<CParticleEventSequence *> Sequences; // owned
    bool Running = false;
    int32_t VertexBufferSize = 500;
    IDirect3DDevice9 *Device = nullptr;
    IDirect3DVertexBuffer9 *VertexBuffer = nullptr;
    // The draw calls of the last Render.
    int LastDrawCount = 0;
};

// Reads a file as ANSI text in chunks; false (and the text empty) when it cannot be opened.
bool ReadFileText(const std::wstring &path, std::wstring &text);
// Resets every sequence of the emitter.
void ResetEmitterSequences(CParticleEmitter *emitter);
