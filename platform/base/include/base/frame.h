// Finished frames handed from the graphics device to whoever shows them. The device calls
// PresentFrame; a host shows each frame through its sink (an SDL texture, a Qt image) or,
// headless, only keeps the last one per window for screenshots and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sc {

// Pixels as D3DCOLOR values (0xAARRGGBB in memory order B, G, R, A), rows top-down, no padding.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

using FrameSink = std::function<void(void *window, const FrameImage &frame)>;

// Stores the frame as the window's last one and passes it to the sink, if any.
void PresentFrame(void *window, const uint32_t *bgra, int width, int height, int pitchBytes);
// The same for a frame that `fill` writes straight into the window's stored frame (width * height
// pixels, rows top-down, no padding), so that a device reads its picture back without a buffer
// of its own. `fill` runs under the frames' lock: it must not present or read frames.
void PresentFrameFilled(void *window, int width, int height, void (*fill)(uint32_t *pixels, void *context),
                        void *context);
// Copies the window's last frame; false when the window presented none.
bool GetLastFrame(void *window, FrameImage &out);
// Drops the window's last frame (the window is gone).
void ForgetFrames(void *window);
// Replaces the sink; an empty function removes it.
void SetFrameSink(FrameSink sink);

// The time spent drawing: from the start of a frame's drawing (the first scene begun after a
// present) to the end of the next present (its sink included), summed over the frames
// presented, for measurements.
struct DrawingTime {
    uint64_t frames = 0;
    double seconds = 0.0;
};
// Called where a frame's drawing starts; only the first call after a present counts.
void NoteSceneBegun();
DrawingTime GetDrawingTime();

} // namespace sc
