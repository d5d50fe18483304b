/*
 * Defines the table of GL function pointers, fills it through EGL on the first Load, and drains
 * GL's error queue to stderr. Until Load has run the pointers are null, Check's own GetError among
 * them, so Load must come first.
 */
#include "gl_api.h"

#include <EGL/egl.h>

#include <cstdio>
#include <mutex>

namespace gl {
#define SC_GL_DEFINE(type, name) type name = nullptr;
SC_GL_FUNCTIONS(SC_GL_DEFINE)
#undef SC_GL_DEFINE

bool Load() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // Starts true and is only ever cleared, so one missing name does not stop the rest from
        // being tried and logged. The lambda returns normally even then, so a failed load is
        // final: later calls return the same false.
        ok = true;
#define SC_GL_LOAD(type, name)                                                                               \
    name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));                                            \
    if (!name) {                                                                                             \
        std::fprintf(stderr, "d3d9: missing GL entry point gl%s\n", #name);                                  \
        ok = false;                                                                                          \
    }
        SC_GL_FUNCTIONS(SC_GL_LOAD)
#undef SC_GL_LOAD
    });
    return ok;
}

void Check(const char *file, int line) {
    // Each GetError call returns and clears one recorded error, and several can be pending, hence
    // the loop.
    for (GLenum e = GetError(); e != GL_NO_ERROR; e = GetError())
        std::fprintf(stderr, "d3d9: GL error 0x%04x at %s:%d\n", e, file, line);
}
} // namespace gl
