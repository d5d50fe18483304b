// 100,000 textured triangles at 640 x 480 per frame: through the device and with plain GL in a
// context of its own. The device should stay within 1.2x of plain GL.
//
// Both sides draw the same triangles with the same state (a 64 x 64 texture sampled by nearest
// texel, depth test less-or-equal, no culling, the positions transformed by one matrix) and end
// each frame the same way: reading one pixel back, which waits for the frame to finish. Times are
// wall-clock, since the rasteriser works on threads of its own.
//
// Measure in a release build, not the sanitized test build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BENCH=ON
//   cmake --build build-release -j3 --target d3d9_bench
//   (. scripts/env.sh; build-release/bin/d3d9_bench --benchmark_repetitions=5)
#include "d3d9/d3d9.h"
#include "d3d9_testing/headless_device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kTriangles = 100000, kWidth = 640, kHeight = 480;

// Position, then texture coordinates: 20 bytes without padding. The FVF code in ThroughDevice and
// the attribute offsets in PlainGl describe this same layout and have to change with it.
struct Vertex {
    float x, y, z, u, v;
};

// Small triangles spread over the screen in clip space, as a triangle list.
std::vector<Vertex> Triangles() {
    std::vector<Vertex> v;
    v.reserve(kTriangles * 3);
    for (int i = 0; i < kTriangles; ++i) {
        // For i = 20, 740 % 640 and 1060 % 480 both give 100, so the corner is at about (-0.69,
        // -0.58). The pair of remainders repeats every 1920 triangles, so many lie exactly on top
        // of each other. All have depth 0.5, and the less-or-equal test lets the later ones
        // through as well.
        float x = -1.0f + 2.0f * ((i * 37) % 640) / 640.0f, y = -1.0f + 2.0f * ((i * 53) % 480) / 480.0f;
        v.push_back({x, y, 0.5f, 0, 0});
        // An offset of 0.02 in clip space is 6.4 pixels across and, for the third corner, 4.8
        // pixels up.
        v.push_back({x + 0.02f, y, 0.5f, 1, 0});
        v.push_back({x, y + 0.02f, 0.5f, 0, 1});
    }
    return v;
}

// Everything up to the loop is setup and is not timed. No transform is set, so the device's
// default identity matrices leave the positions in clip space, as the identity uniform does in
// PlainGl.
void ThroughDevice(benchmark::State &state) {
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        state.SkipWithError("no EGL display");
        return;
    }
    D3DPRESENT_PARAMETERS pp = sc::test::WindowedParams(kWidth, kHeight, nullptr);
    IDirect3DDevice9 *device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device);
    auto tris = Triangles();
    IDirect3DVertexBuffer9 *vb = nullptr;
    device->CreateVertexBuffer(static_cast<UINT>(tris.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY,
                               D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb, nullptr);
    void *p = nullptr;
    // A size of 0 locks the whole buffer.
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, tris.data(), tris.size() * sizeof(Vertex));
    vb->Unlock();
    IDirect3DTexture9 *tex = nullptr;
    device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    // Fills by the returned pitch, since a row may be longer than 64 * 4 bytes. Every byte is
    // 0x80, which gives the same texels as in PlainGl.
    std::memset(lr.pBits, 0x80, static_cast<size_t>(lr.Pitch) * 64);
    tex->UnlockRect(0);
    // Direct3D 9 starts with lighting and culling on. These vertices have no normals to light, and
    // plain GL starts with culling off.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, tex);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    std::vector<D3DCOLOR> px(1);
    IDirect3DSurface9 *bb = nullptr;
    // GetBackBuffer adds a reference, which is released after the loop.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles);
        device->EndScene();
        RECT one{0, 0, 1, 1};
        D3DLOCKED_RECT l; // reading a pixel waits for the frame to finish
        bb->LockRect(&l, &one, D3DLOCK_READONLY);
        px[0] = *static_cast<D3DCOLOR *>(l.pBits);
        bb->UnlockRect();
        benchmark::DoNotOptimize(px[0]);
    }
    bb->Release();
    // The device holds references to what is bound, so the texture and the buffer are unbound
    // before their own references are dropped.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    tex->Release();
    vb->Release();
    device->Release();
    d3d->Release();
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// Declares a local function pointer with the GL function's own name, so the calls below read like
// ordinary GL.
#define GLF(type, name) type name = reinterpret_cast<type>(eglGetProcAddress(#name))

void PlainGl(benchmark::State &state) {
    // The surfaceless platform needs no window system. If the extension's entry point is absent,
    // the display stays EGL_NO_DISPLAY and the benchmark is skipped.
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay dpy =
        getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        state.SkipWithError("no EGL display");
        return;
    }
    // EGL defaults to OpenGL ES, and eglCreateContext uses the API bound at the time, so desktop
    // GL has to be chosen first.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              3,
                              EGL_CONTEXT_MINOR_VERSION,
                              3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, nullptr, EGL_NO_CONTEXT, attribs);
    // With no surface there is no default framebuffer to draw to, so the framebuffer object built
    // below takes its place.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
    GLF(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GLF(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GLF(PFNGLGENTEXTURESPROC, glGenTextures);
    GLF(PFNGLBINDTEXTUREPROC, glBindTexture);
    GLF(PFNGLTEXIMAGE2DPROC, glTexImage2D);
    GLF(PFNGLTEXPARAMETERIPROC, glTexParameteri);
    GLF(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GLF(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GLF(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GLF(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GLF(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GLF(PFNGLCREATESHADERPROC, glCreateShader);
    GLF(PFNGLSHADERSOURCEPROC, glShaderSource);
    GLF(PFNGLCOMPILESHADERPROC, glCompileShader);
    GLF(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GLF(PFNGLATTACHSHADERPROC, glAttachShader);
    GLF(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    GLF(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GLF(PFNGLUSEPROGRAMPROC, glUseProgram);
    GLF(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GLF(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv);
    GLF(PFNGLDEPTHFUNCPROC, glDepthFunc);
    GLF(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GLF(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GLF(PFNGLGENBUFFERSPROC, glGenBuffers);
    GLF(PFNGLBINDBUFFERPROC, glBindBuffer);
    GLF(PFNGLBUFFERDATAPROC, glBufferData);
    GLF(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GLF(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GLF(PFNGLVIEWPORTPROC, glViewport);
    GLF(PFNGLCLEARPROC, glClear);
    GLF(PFNGLENABLEPROC, glEnable);
    GLF(PFNGLDRAWARRAYSPROC, glDrawArrays);
    GLF(PFNGLREADPIXELSPROC, glReadPixels);
    GLuint fbo, color, depth;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Direct3D clip depth runs from 0 to w and GL's from -w to w, which the z line converts: z =
    // 0.5 with w = 1 becomes 0, the middle of the range in both.
    const char *vsSrc =
        "#version 330 core\nin vec4 p; in vec2 t; out vec2 uv; uniform mat4 m;\n"
        "void main() { gl_Position = m * p; gl_Position.z = gl_Position.z * 2.0 - gl_Position.w; uv = t; }\n";
    const char *fsSrc = "#version 330 core\nin vec2 uv; uniform sampler2D s; out vec4 c;\n"
                        "void main() { c = texture(s, uv); }\n";
    GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vs, 1, &vsSrc, nullptr);
    glCompileShader(vs);
    glShaderSource(fs, 1, &fsSrc, nullptr);
    glCompileShader(fs);
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    // Attribute locations take effect only at linking, so they are bound before glLinkProgram.
    // They match the indices given to glVertexAttribPointer.
    glBindAttribLocation(prog, 0, "p");
    glBindAttribLocation(prog, 1, "t");
    glLinkProgram(prog);
    glUseProgram(prog);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Sets the program in use, so it has to follow glUseProgram. The sampler is left at its
    // default, unit 0, where the texture is bound.
    glUniformMatrix4fv(glGetUniformLocation(prog, "m"), 1, GL_FALSE, identity);
    GLuint tex;
    std::vector<uint32_t> texels(64 * 64, 0x80808080);
    glGenTextures(1, &tex);
    // Replaces the colour target on this texture unit, so the shader does not sample the image it
    // is drawing into.
    glBindTexture(GL_TEXTURE_2D, tex);
    // Only level 0 is uploaded. With GL's default level range and mipmapped minifying filter, such
    // a texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    auto tris = Triangles();
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    // The core profile needs a vertex array object bound before attributes can be set up or drawn.
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tris.size() * sizeof(Vertex)), tris.data(),
                 GL_STATIC_DRAW);
    // Only three floats are supplied for the vec4 p; GL fills in w = 1. The pointer refers to the
    // buffer bound at the time of the call, so vbo must already be bound.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // The texture coordinates start after three 4-byte floats, at byte 12.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void *>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // Without a surface there is no window size for the viewport to start from, so it is set
    // explicitly.
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL); // the device's default
    uint32_t pixel = 0;
    for (auto _ : state) {
        // GL's default clear values are zero colour and depth 1.0, the same as those passed to
        // Clear in ThroughDevice.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
        glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
        benchmark::DoNotOptimize(pixel);
    }
    // A context that is still current is not destroyed until it is released, so it is released
    // first. The GL objects go with it.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, ctx);
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

} // namespace

// UseRealTime also bases the iteration count and the items per second on wall-clock time.
BENCHMARK(PlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThroughDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
