// What the scene renderer reads of the space that owns it: the style its textures come from, the
// full-screen mode, the play and view-test flags and the mini view. The space is one (it derives
// from this record and keeps these fields under their own names), so the renderer needs nothing
// above it.
#pragma once

#include <cstdint>
#include <string>

// Whether the owner plays (true) or is edited. It reads as a bool; it has no assignment, and only
// the owner's own play steps change it, through CSR_RenderOwner::SwitchPlayMode.
class CSR_PlayFlag {
public:
    CSR_PlayFlag() = default;
    CSR_PlayFlag(const CSR_PlayFlag &) = delete;
    CSR_PlayFlag &operator=(const CSR_PlayFlag &) = delete;
    operator bool() const { return on_; }

private:
    friend struct CSR_RenderOwner;
    bool on_ = false;
};

// The fields are the owner's: it sets them as it reads its script and runs its steps, under
// their own names; the renderer and everything else read them through the readers.
struct CSR_RenderOwner {
    const std::wstring &RenderStyle() const { return StyleAlias; }
    int32_t FullScreenBits() const { return FullScreenColorBit; }
    int32_t FullScreenWidth() const { return FullScreenXSize; }
    int32_t FullScreenHeight() const { return FullScreenYSize; }
    bool ChecksViewState() const { return CheckViewState; }
    bool MiniViewShown() const { return MiniMeShow; }

    CSR_PlayFlag PlayMode;

protected:
    std::wstring StyleAlias;
    int32_t FullScreenColorBit = 32;
    int32_t FullScreenXSize = 1024;
    int32_t FullScreenYSize = 768;
    bool CheckViewState = true;
    bool MiniMeShow = true;

    // The one writer of the play flag: the owner calls it from the steps of play that switch it.
    void SwitchPlayMode(bool on) { PlayMode.on_ = on; }
};
