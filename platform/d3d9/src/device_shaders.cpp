// The device's shaders: compiling a stage, creating and setting the programmable shaders, and
// their constants.

#include "device.h"
#include "shader_glue.h"

#include <cstdio>
#include <string>

namespace sc::d3d9 {

// Compiles source as one shader stage and gives its GL name, or 0 on failure with nothing left for
// the caller to delete. A failed CreateShader also ends in 0: GetShaderiv leaves ok at 0 and
// DeleteShader ignores the name 0. The log is written only on failure. A GL context must be
// current.
GLuint CompileStage(GLenum stage, const std::string &source, std::string *log) {
    GLuint sh = gl::CreateShader(stage);
    const char *src = source.c_str();
    // With a null length array GL reads src up to its terminating zero.
    gl::ShaderSource(sh, 1, &src, nullptr);
    gl::CompileShader(sh);
    GLint ok = 0;
    gl::GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed so that log becomes an empty string even if GL writes nothing here; a longer
        // message is cut to 4095 characters.
        char buf[4096] = {};
        gl::GetShaderInfoLog(sh, sizeof buf, nullptr, buf);
        if (log)
            *log = buf;
        gl::DeleteShader(sh);
        return 0;
    }
    return sh;
}

// Translates the shader function to GLSL source, compiles it at once and wraps the program and the
// GL shader together in the returned object. After the argument check *pp is null until the last
// step, so a failure later on leaves the caller with null.
HRESULT Device::CreateVertexShader(const DWORD *function, IDirect3DVertexShader9 **pp) {
    if (!function || !pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    auto program = shader::FromFunction(function);
    // The stage test refuses a pixel shader's function here, before any GL work is done.
    if (!program || program->stage != shader::Stage::Vertex)
        return D3DERR_INVALIDCALL;
    // CompileStage calls GL directly, so this device's context has to be current first.
    MakeCurrent();
    std::string log;
    GLuint sh = CompileStage(GL_VERTEX_SHADER, program->source, &log);
    if (!sh) {
        std::fprintf(stderr, "d3d9: vertex shader: %s\n", log.c_str());
        return D3DERR_INVALIDCALL;
    }
    *pp = new VertexShader(this, program, sh);
    return D3D_OK;
}

// The pixel counterpart of CreateVertexShader, with the same order of checks. Direct3D's pixel
// stage is GL's fragment stage.
HRESULT Device::CreatePixelShader(const DWORD *function, IDirect3DPixelShader9 **pp) {
    if (!function || !pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    auto program = shader::FromFunction(function);
    if (!program || program->stage != shader::Stage::Pixel)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    std::string log;
    GLuint sh = CompileStage(GL_FRAGMENT_SHADER, program->source, &log);
    if (!sh) {
        std::fprintf(stderr, "d3d9: pixel shader: %s\n", log.c_str());
        return D3DERR_INVALIDCALL;
    }
    *pp = new PixelShader(this, program, sh);
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9 *s) {
    // While a block is being recorded the shortcut is skipped: the shader must be marked in the
    // mask even if the device already holds it.
    if (!recording_ && state_->vertexShader == s)
        return D3D_OK;
    Target().vertexShader.Reset(s);
    // A recorded change only marks the block's mask; a direct one reports that the device's state
    // changed.
    if (auto *mask = RecordingMask())
        mask->vertexShader = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = state_->vertexShader.get();
    // The caller gets a reference of its own and has to release it.
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9 *s) {
    if (!recording_ && state_->pixelShader == s)
        return D3D_OK;
    Target().pixelShader.Reset(s);
    if (auto *mask = RecordingMask())
        mask->pixelShader = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9 **pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = state_->pixelShader.get();
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    // The registers belong to the program of the shader bound in state_, so the shader has to be
    // set before its constants.
    if (auto *s = static_cast<VertexShader *>(state_->vertexShader.get()))
        s->program().WriteFloatRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetVertexShaderConstantI(UINT start, const int *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<VertexShader *>(state_->vertexShader.get()))
        s->program().WriteIntRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<VertexShader *>(state_->vertexShader.get()))
        s->program().WriteBoolRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetPixelShaderConstantF(UINT start, const float *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    // As for the vertex constants, but through the bound pixel shader's program.
    if (auto *s = static_cast<PixelShader *>(state_->pixelShader.get()))
        s->program().WriteFloatRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetPixelShaderConstantI(UINT start, const int *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<PixelShader *>(state_->pixelShader.get()))
        s->program().WriteIntRegisters(start, data, count);
    return D3D_OK;
}
HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL *data, UINT count) {
    if (!data)
        return D3DERR_INVALIDCALL;
    if (auto *s = static_cast<PixelShader *>(state_->pixelShader.get()))
        s->program().WriteBoolRegisters(start, data, count);
    return D3D_OK;
}

} // namespace sc::d3d9
