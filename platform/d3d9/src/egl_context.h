// One EGL context per device, without a window surface: headless on Mesa's surfaceless
// platform, or on the first EGL device of a real GPU.
#pragma once

#include <EGL/egl.h>

namespace sc::d3d9 {

class EglContext {
public:
    EglContext() = default;
    ~EglContext();
    EglContext(const EglContext &) = delete;
    EglContext &operator=(const EglContext &) = delete;

    // Creates a GL 3.3 core context and makes it current; false when no display or context can be had.
    bool Create();
    // Makes this context current on the calling thread (cheap when it already is).
    void MakeCurrent();
    bool Valid() const { return context_ != EGL_NO_CONTEXT; }

    // True when a GL display can be opened at all (used by Direct3DCreate9).
    static bool DisplayAvailable();

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

} // namespace sc::d3d9
