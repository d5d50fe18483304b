#include "base/frame.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace sc {

namespace {
std::mutex g_lock;
std::map<void *, FrameImage> g_frames;
// Shared, so that a Present takes the sink without copying (and allocating) the function.
std::shared_ptr<const FrameSink> g_sink;
// The drawing clock: when the frame being drawn began (none while no scene has begun since the
// last present) and the sum so far.
bool g_drawing = false;
std::chrono::steady_clock::time_point g_drawStart;
DrawingTime g_drawn;
} // namespace

void NoteSceneBegun() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_drawing) {
        g_drawing = true;
        g_drawStart = std::chrono::steady_clock::now();
    }
}

DrawingTime GetDrawingTime() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_drawn;
}

void PresentFrameFilled(void *window, int width, int height, void (*fill)(uint32_t *pixels, void *context),
                        void *context) {
    if (!fill || width <= 0 || height <= 0)
        return;
    std::shared_ptr<const FrameSink> sink;
    const FrameImage *stored = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        FrameImage &f = g_frames[window];
        f.width = width;
        f.height = height;
        f.pixels.resize(static_cast<size_t>(width) * height);
        fill(f.pixels.data(), context);
        sink = g_sink;
        stored = &f;
    }
    // The sink runs outside the lock: it may present again or read the frame back.
    if (sink && *sink)
        (*sink)(window, *stored);
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_drawn.frames;
    if (g_drawing) {
        g_drawing = false;
        g_drawn.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - g_drawStart).count();
    }
}

void PresentFrame(void *window, const uint32_t *bgra, int width, int height, int pitchBytes) {
    if (!bgra || width <= 0 || height <= 0 || pitchBytes < width * 4)
        return;
    struct Rows {
        const uint8_t *src;
        int width, height, pitch;
    } rows{reinterpret_cast<const uint8_t *>(bgra), width, height, pitchBytes};
    PresentFrameFilled(
        window, width, height,
        [](uint32_t *pixels, void *context) {
            const Rows &r = *static_cast<const Rows *>(context);
            for (int y = 0; y < r.height; ++y)
                std::memcpy(pixels + static_cast<size_t>(y) * r.width, r.src + static_cast<size_t>(y) * r.pitch,
                            static_cast<size_t>(r.width) * 4);
        },
        &rows);
}

bool GetLastFrame(void *window, FrameImage &out) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_frames.find(window);
    if (it == g_frames.end())
        return false;
    out = it->second;
    return true;
}

void ForgetFrames(void *window) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_frames.erase(window);
}

void SetFrameSink(FrameSink sink) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_sink = sink ? std::make_shared<const FrameSink>(std::move(sink)) : nullptr;
}

} // namespace sc
