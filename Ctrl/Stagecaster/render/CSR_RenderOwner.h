// What the scene renderer reads of the space that owns it: the style its textures come from, the
// full-screen mode, the play and view-test flags and the mini view. The space is one (it derives
// from this record and keeps these fields under their own names), so the renderer needs nothing
// above it.
#pragma once

#include <cstdint>
#include <string>

struct CSR_RenderOwner {
    std::wstring StyleAlias;
    int32_t FullScreenColorBit = 32;
    int32_t FullScreenXSize = 1024;
    int32_t FullScreenYSize = 768;
    bool PlayMode = false;
    bool CheckViewState = true;
    bool MiniMeShow = true;
};
