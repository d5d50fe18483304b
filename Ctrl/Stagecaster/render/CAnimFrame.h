// One frame of a texture animation: the texture shown and for how long.
#pragma once

struct IDirect3DTexture9;

class CAnimFrame {
public:
    CAnimFrame(IDirect3DTexture9 *texture, float duration) : Texture(texture), Duration(duration) {}
    virtual ~CAnimFrame() = default;
    IDirect3DTexture9 *Texture = nullptr; // not owned
    float Duration = 50.0f;               // milliseconds
};
