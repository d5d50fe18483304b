// The device's draw calls: preparing a draw (the pipeline state and the vertex input it reads),
// issuing it, and handing the queued work on to the rasterizer in batches.

#include "device.h"

#include "base/frame.h"

#include <algorithm>
#include <cstring>

namespace sc::d3d9 {

namespace {

UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

GLenum GlPrimitive(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

} // namespace

bool Device::PrepareDraw(D3DPRIMITIVETYPE type, bool userPointer, GLintptr upOffset, UINT upStride) {
    if (lost_)
        return false;
    MakeCurrent();
    VertexDeclaration *decl = CurrentDeclaration();
    if (!decl)
        return false;
    ApplyTargets();
    bool rasterDirty =
        pipelineDirty_ || (type == D3DPT_POINTLIST) != (lastPrimitiveClass_ == D3DPT_POINTLIST);
    LinkedProgram *p = SelectProgram(type);
    if (!p->ok)
        return false;
    if (usedProgram_ != p->program) {
        gl::UseProgram(p->program);
        usedProgram_ = p->program;
    }
    if (rasterDirty || p->ffGeneration != ffGeneration_) {
        if (ffComputed_ != ffGeneration_)
            ComputeFFUniforms();
        if (p->ffGeneration != ffGeneration_)
            UploadFFUniforms(*p);
        ApplyRasterState(type);
    }
    UploadUserConstants(*p, 0, p->userStage[0]);
    UploadUserConstants(*p, 1, p->userStage[1]);
    uint32_t enabled = 0;
    for (const AttribFormat &a : decl->Attribs()) {
        GLuint buffer;
        GLintptr base;
        GLsizei stride;
        if (userPointer) {
            if (a.stream != 0)
                continue;
            buffer = upBuffer_;
            base = upOffset;
            stride = static_cast<GLsizei>(upStride);
        } else {
            const auto &st = state_->streams[a.stream];
            auto *vb = static_cast<VertexBuffer *>(st.buffer.get());
            if (!vb || !vb->Buffer())
                continue;
            buffer = vb->Buffer();
            base = st.offset;
            stride = static_cast<GLsizei>(st.stride);
        }
        const AttribPointer pointer{buffer, a.size, a.type, a.normalized, stride, base + a.offset};
        AttribPointer &bound = attribPointers_[static_cast<size_t>(a.location)];
        if (!(bound == pointer)) {
            gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
            gl::VertexAttribPointer(static_cast<GLuint>(a.location), a.size, a.type, a.normalized, stride,
                                    reinterpret_cast<const void *>(pointer.offset));
            bound = pointer;
        }
        enabled |= 1u << a.location;
    }
    uint32_t changed = enabled ^ enabledAttribs_;
    for (int l = 0; l < kAttribCount; ++l)
        if ((changed >> l) & 1) {
            if ((enabled >> l) & 1)
                gl::EnableVertexAttribArray(static_cast<GLuint>(l));
            else
                gl::DisableVertexAttribArray(static_cast<GLuint>(l));
        }
    enabledAttribs_ = enabled;
    ApplyTextures(pixelSamplers_);
    GL_CHECK();
    return true;
}

void Device::DrawArraysOrElements(D3DPRIMITIVETYPE type, UINT primitives, bool indexed, GLenum indexType,
                                  GLintptr indexOffset, GLint baseVertex, GLint first) {
    GLsizei count = static_cast<GLsizei>(VertexCount(type, primitives));
    if (indexed)
        gl::DrawElementsBaseVertex(GlPrimitive(type), count, indexType,
                                   reinterpret_cast<const void *>(indexOffset), baseVertex);
    else
        gl::DrawArrays(GlPrimitive(type), first, count);
    GL_CHECK();
    // The software rasterizer keeps what every queued draw needs until it has drawn it, so a
    // frame of many meshes is handed on in batches of so many draws or vertices, as a driver hands
    // its command buffer on when it is full: each batch ends with a fence and is flushed, and then
    // the batch before it is waited for. At most two batches are held, and the rasterizer draws
    // one while the next is being issued rather than the caller waiting for it to run dry.
    // User-pointer draws end a batch sooner, by their primitives: a long run of them (a space's
    // name tags, glyph by glyph) is many small triangles, each kept set up by the rasterizer until
    // it has drawn them, and each draw's vertices are a copy of their own.
    queuedVertices_ += static_cast<uint64_t>(count);
    if (++queuedDraws_ >= kQueuedDrawsPerBatch || queuedVertices_ >= kQueuedVerticesPerBatch ||
        queuedUpPrimitives_ >= kQueuedUpPrimitivesPerBatch) {
        queuedDraws_ = 0;
        queuedVertices_ = 0;
        queuedUpPrimitives_ = 0;
        GLsync fence = gl::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl::Flush();
        WaitForQueuedBatch();
        queuedFence_ = fence;
    }
}

void Device::WaitForQueuedBatch() {
    if (!queuedFence_)
        return;
    gl::ClientWaitSync(queuedFence_, 0, GL_TIMEOUT_IGNORED);
    gl::DeleteSync(queuedFence_);
    queuedFence_ = nullptr;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (VertexCount(type, primitiveCount) == 0 && primitiveCount != 0)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || !PrepareDraw(type, false, 0, 0))
        return D3D_OK;
    DrawArraysOrElements(type, primitiveCount, false, 0, 0, 0, static_cast<GLint>(startVertex));
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                     UINT primCount) {
    auto *ib = static_cast<IndexBuffer *>(state_->indices.get());
    if (!ib || (VertexCount(type, primCount) == 0 && primCount != 0))
        return D3DERR_INVALIDCALL;
    UINT size = ib->Format() == D3DFMT_INDEX32 ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + VertexCount(type, primCount)) * size > ib->Length())
        return D3DERR_INVALIDCALL;
    if (primCount == 0 || !ib->Buffer() || !PrepareDraw(type, false, 0, 0))
        return D3D_OK;
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Buffer());
    DrawArraysOrElements(type, primCount, true, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                         static_cast<GLintptr>(startIndex) * size, baseVertex, 0);
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void *data, UINT stride) {
    UINT vertices = VertexCount(type, primitiveCount);
    if (!data || stride == 0 || (vertices == 0 && primitiveCount != 0))
        return D3DERR_INVALIDCALL;
    // Direct3D unsets stream 0 after a user-pointer draw.
    state_->streams[0] = DeviceState::Stream{};
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    MakeCurrent();
    gl::BindBuffer(GL_ARRAY_BUFFER, upBuffer_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices) * stride, data, GL_STREAM_DRAW);
    if (!PrepareDraw(type, true, 0, stride))
        return D3D_OK;
    queuedUpPrimitives_ += primitiveCount;
    DrawArraysOrElements(type, primitiveCount, false, 0, 0, 0, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void *indices, D3DFORMAT indexFormat,
                                       const void *data, UINT stride) {
    UINT count = VertexCount(type, primitiveCount);
    if (!data || !indices || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) ||
        (count == 0 && primitiveCount != 0))
        return D3DERR_INVALIDCALL;
    state_->streams[0] = DeviceState::Stream{};
    state_->indices.Reset(nullptr);
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    MakeCurrent();
    UINT size = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    gl::BindBuffer(GL_ARRAY_BUFFER, upBuffer_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minVertexIndex + numVertices) * stride, data,
                   GL_STREAM_DRAW);
    if (!PrepareDraw(type, true, 0, stride))
        return D3D_OK;
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, upIndexBuffer_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * size, indices, GL_STREAM_DRAW);
    queuedUpPrimitives_ += primitiveCount;
    DrawArraysOrElements(type, primitiveCount, true, size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, 0, 0,
                         0);
    return D3D_OK;
}

} // namespace sc::d3d9
