/*
 * Opens one EGL display for the whole process and gives each EglContext a desktop GL context on it
 * that is bound without any EGL surface. Create() takes the shared display, picks a config or does
 * without one, creates the context, binds it and then loads the GL entry points, giving the
 * context up if either of the last two steps fails. A thread-local record of the bound context
 * lets MakeCurrent() skip the EGL call when nothing changes, so every bind and release here has to
 * keep that record in step with EGL.
 */
#include "egl_context.h"

#include "gl_api.h"

#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace sc::d3d9 {
namespace {

// Per thread because EGL binds contexts per thread. It knows only the binds made through this
// code.
thread_local EGLContext t_current = EGL_NO_CONTEXT;

// Accepts name only as a whole space-separated word, so a longer extension name that merely
// contains it does not count. A null list, which eglQueryString gives on failure, holds nothing.
bool HasExtension(const char *list, const char *name) {
    if (!list)
        return false;
    size_t n = std::strlen(name);
    for (const char *p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

// The process-wide display, opened once and kept until exit.
EGLDisplay SharedDisplay() {
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    std::call_once(once, [] {
        // An EGL without client extensions answers this query with null, and then both platform
        // branches below are skipped.
        const char *clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Listed in order of preference: surfaceless, first device, default display. A slot that
        // could not be filled stays EGL_NO_DISPLAY and is passed over.
        EGLDisplay candidates[3] = {EGL_NO_DISPLAY, EGL_NO_DISPLAY, EGL_NO_DISPLAY};
        if (getPlatformDisplay && HasExtension(clientExts, "EGL_MESA_platform_surfaceless"))
            candidates[0] = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (getPlatformDisplay && HasExtension(clientExts, "EGL_EXT_platform_device")) {
            auto queryDevices =
                reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
            EGLDeviceEXT devices[4];
            EGLint count = 0;
            if (queryDevices && queryDevices(4, devices, &count) && count > 0)
                candidates[1] = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[0], nullptr);
        }
        candidates[2] = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        // A display handle does not prove that the driver works, so the first one that initialises
        // wins. If none does, that result also stays for the life of the process, since call_once
        // does not run again.
        for (EGLDisplay d : candidates) {
            if (d == EGL_NO_DISPLAY)
                continue;
            EGLint major = 0, minor = 0;
            if (eglInitialize(d, &major, &minor)) {
                display = d;
                break;
            }
        }
    });
    return display;
}

} // namespace

bool EglContext::DisplayAvailable() {
    return SharedDisplay() != EGL_NO_DISPLAY;
}

bool EglContext::Create() {
    display_ = SharedDisplay();
    // EGL starts each thread on OpenGL ES; without this bind eglCreateContext would not make a
    // desktop GL context.
    if (display_ == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
        return false;
    // No surface type is given, so EGL applies its default, EGL_WINDOW_BIT. A headless display may
    // have no such config, which the config-less path below covers.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    const char *exts = eglQueryString(display_, EGL_EXTENSIONS);
    bool noConfig =
        HasExtension(exts, "EGL_KHR_no_config_context") || HasExtension(exts, "EGL_MESA_configless_context");
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) {
        if (!noConfig)
            return false;
        config = nullptr; // EGL_NO_CONFIG_KHR
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT)
        return false;
    // A new context can get the handle value of a destroyed one. Clearing the record forces a real
    // bind, so the test that follows shows whether it worked.
    t_current = EGL_NO_CONTEXT;
    MakeCurrent();
    if (t_current != context_ || !gl::Load()) {
        eglDestroyContext(display_, context_);
        context_ = EGL_NO_CONTEXT;
        t_current = EGL_NO_CONTEXT;
        return false;
    }
    return true;
}

// A failed bind leaves the record unchanged, so the next call tries again and Create() can detect
// the failure.
void EglContext::MakeCurrent() {
    if (t_current == context_ || context_ == EGL_NO_CONTEXT)
        return;
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
        t_current = context_;
}

EglContext::~EglContext() {
    if (context_ == EGL_NO_CONTEXT)
        return;
    // EGL puts off destroying a context while it is current, so it is unbound first.
    if (t_current == context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_current = EGL_NO_CONTEXT;
    }
    eglDestroyContext(display_, context_);
}

} // namespace sc::d3d9
