// The two scripts the library's preview page sends to its engine control: the reset, which
// loads empty animations on the sample character and the map, and the preview, which loads
// the map and the sample character and applies the chosen animation, particle and texture.
#pragma once

#include <string>

namespace rw {

struct PreviewPaths {
    std::wstring Map, Mesh, BoneAni, TransformAni, Particle, Texture;
};

std::wstring PreviewResetScript();
// Every path is escaped. With no mesh chosen (empty, or the style's Mesh folder alone) the
// animation targets the map.
std::wstring PreviewScript(const PreviewPaths &paths, const std::wstring &style, int width, int height);

// What the page sends when it starts.
std::wstring PreviewStartScript();

} // namespace rw
