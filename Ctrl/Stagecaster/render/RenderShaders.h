// The source texts of the renderer's one vertex and pixel shader pair (GLSL for the graphics
// layer's compiler, under the entry points and constant names the renderer looks up).
#pragma once

extern const char *const kRenderVertexShader;
extern const char *const kRenderPixelShader;
