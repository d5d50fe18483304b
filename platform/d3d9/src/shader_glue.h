// Text shared by generated and caller-written shaders: declarations of the vertex inputs, the
// varyings between the stages and the wrapper mains that turn Direct3D conventions into GL ones.
#pragma once

#include <string>

namespace sc::d3d9 {

// Attribute locations by Direct3D usage.
enum AttribLocation {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribColor0 = 2,
    kAttribColor1 = 3,
    kAttribTexCoord0 = 4, // .. 11
    kAttribPSize = 12,
    kAttribBlendWeight = 13,
    kAttribBlendIndices = 14,
    kAttribTangent = 15,
    kAttribCount = 16
};

const char *AttribName(int location);

// "#version" line plus the inputs and outputs of a vertex stage; flat colours when asked.
std::string VertexPrelude(bool flatColors);
std::string PixelPrelude(bool flatColors);
// The main of a vertex stage: calls entry, then flips y (targets are stored top row first) and
// maps Direct3D depth 0..w to GL's -w..w.
// `points`: the shader draws points, and so writes the point size (a size written for other
// primitives costs the rasteriser a vertex output it never reads).
std::string VertexMain(const std::string &entry, bool points);
// The main of a pixel stage: calls entry and applies the alpha test, either the one the uniforms
// sc_AlphaFunc / sc_AlphaRef select (alphaFunc -1) or a fixed comparison function against sc_AlphaRef
// (D3DCMP_ALWAYS: none, so that the stage keeps early depth testing).
std::string PixelMain(const std::string &entry, int alphaFunc = -1);

} // namespace sc::d3d9
