// The device's fixed-function state (transforms, render, sampler and texture-stage states,
// lights, material, viewport) and its state blocks.
#include "device.h"
#include "device_math.h"

#include "base/frame.h"
#include "shader_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sc::d3d9 {

namespace {

constexpr DWORD kStages = D3D_TEXTURESTAGE_COUNT;
constexpr DWORD kStageStates = D3D_TEXTURESTAGESTATE_COUNT;
constexpr DWORD kSlots = D3D_SAMPLERSLOT_COUNT;
constexpr DWORD kSamplerStates = D3D_SAMPLERSTATE_COUNT;

// The slot of a sampler number: a texture stage's own, the vertex samplers' after the stages
// (any other number lands past the slots).
DWORD SamplerSlot(DWORD sampler) {
    // With D3DVERTEXTEXTURESAMPLER0 at 257, sampler 258 becomes slot kStages + 1. Callers must
    // still compare the result with kSlots before indexing.
    return sampler >= D3DVERTEXTEXTURESAMPLER0 ? sampler - D3DVERTEXTEXTURESAMPLER0 + kStages : sampler;
}

// The sampler number of a slot.
DWORD SlotSampler(size_t slot) {
    // The inverse of SamplerSlot: slot kStages + 1 gives 258 again. ApplyStateBlock needs it
    // because the public setters take sampler numbers, not slots.
    return static_cast<DWORD>(slot < kStages ? slot : slot - kStages + D3DVERTEXTEXTURESAMPLER0);
}

} // namespace

// ---- Fixed-function state

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX *m) {
    // The setters here share one pattern: check the arguments, return early if the device already
    // holds the value, write to Target(), then either mark the recording's mask or call
    // StateChanged().
    if (!m)
        return D3DERR_INVALIDCALL;
    DeviceState &s = Target();
    StateMask *mask = RecordingMask();
    // Setting the value the device holds changes nothing a draw applies.
    const auto same = [m](const D3DMATRIX &held) { return std::memcmp(&held, m, sizeof held) == 0; };
    // Without a mask s is the device's own state, so a match means there is nothing to do. During
    // a recording the comparison is skipped, as the mask bit must be set even for an equal matrix.
    // The comparison is bytewise, so 0.0 and -0.0 count as different, which costs only a needless
    // update.
    if (!mask && ((t == D3DTS_WORLD && same(s.world)) || (t == D3DTS_VIEW && same(s.view)) ||
                  (t == D3DTS_PROJECTION && same(s.projection)) ||
                  (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7 && same(s.textureTransform[t - D3DTS_TEXTURE0]))))
        return D3D_OK;
    if (t == D3DTS_WORLD) {
        s.world = *m;
        if (mask)
            mask->world = true;
    } else if (t == D3DTS_VIEW) {
        s.view = *m;
        if (mask)
            mask->view = true;
    } else if (t == D3DTS_PROJECTION) {
        s.projection = *m;
        if (mask)
            mask->projection = true;
    } else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
        s.textureTransform[t - D3DTS_TEXTURE0] = *m;
        if (mask)
            mask->textureTransform.set(t - D3DTS_TEXTURE0);
    } else if (t > D3DTS_WORLD && t < D3DTS_WORLDMATRIX(256)) {
        return D3D_OK; // vertex blending matrices are not emulated
    } else {
        return D3DERR_INVALIDCALL;
    }
    if (!mask)
        StateChanged();
    return D3D_OK;
}

// Reads the device's own state, not a block being recorded. World matrices 1 to 255 are accepted
// by SetTransform but not kept, so they read back as identity.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX *m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    if (t == D3DTS_WORLD)
        *m = state_->world;
    else if (t == D3DTS_VIEW)
        *m = state_->view;
    else if (t == D3DTS_PROJECTION)
        *m = state_->projection;
    else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
        *m = state_->textureTransform[t - D3DTS_TEXTURE0];
    else if (t > D3DTS_WORLD && t < D3DTS_WORLDMATRIX(256))
        *m = IdentityMatrix();
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX *m) {
    D3DMATRIX cur;
    // GetTransform also rejects unknown transform types, so cur is filled whenever the code goes
    // on.
    if (!m || FAILED(GetTransform(t, &cur)))
        return D3DERR_INVALIDCALL;
    // The new matrix is the left operand and the held one the right; swapping them would change
    // the result, as matrix products do not commute.
    D3DMATRIX r = Multiply(*m, cur);
    // Going through SetTransform gives the product the same equality check, recording and change
    // notice as a matrix set directly.
    return SetTransform(t, &r);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9 *vp) {
    // An empty viewport is refused, so a zero width or height never gets into the state through
    // this call.
    if (!vp || vp->Width == 0 || vp->Height == 0)
        return D3DERR_INVALIDCALL;
    // The comparison is with state_, not Target(), hence the explicit test that nothing is being
    // recorded.
    if (!recording_ && std::memcmp(&state_->viewport, vp, sizeof *vp) == 0)
        return D3D_OK;
    Target().viewport = *vp;
    if (auto *mask = RecordingMask())
        mask->viewport = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9 *vp) {
    if (!vp)
        return D3DERR_INVALIDCALL;
    *vp = state_->viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9 *m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    if (!recording_ && std::memcmp(&state_->material, m, sizeof *m) == 0)
        return D3D_OK;
    Target().material = *m;
    if (auto *mask = RecordingMask())
        mask->material = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9 *m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = state_->material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9 *light) {
    // The valid types run from D3DLIGHT_POINT (1) to D3DLIGHT_DIRECTIONAL (3); a zeroed light has
    // type 0 and is refused.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // Indexing creates the slot if it is new. Only the light's parameters are replaced, so a light
    // that was enabled stays enabled.
    Target().lights[index].light = *light;
    if (auto *mask = RecordingMask())
        mask->lights[index] = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9 *light) {
    auto it = state_->lights.find(index);
    // A light is known once SetLight or LightEnable has made its slot; before that the query fails
    // instead of giving defaults.
    if (!light || it == state_->lights.end())
        return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    DeviceState &s = Target();
    // The lookup is in Target(). A recording starts as a copy of the device's state, so a light
    // already set on the device is found there with its parameters and does not fall back to the
    // default.
    auto it = s.lights.find(index);
    if (it == s.lights.end()) {
        // Enabling a light never set gives it Direct3D's default: a white directional light along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1, 1, 1, 0};
        slot.light.Direction = {0, 0, 1};
        // The slot is created when enable is FALSE too, so GetLight and GetLightEnable succeed for
        // this index afterwards.
        it = s.lights.emplace(index, slot).first;
    }
    it->second.enabled = enable != FALSE;
    if (auto *mask = RecordingMask())
        mask->lights[index] = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL *enable) {
    auto it = state_->lights.find(index);
    if (!enable || it == state_->lights.end())
        return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 128 : FALSE; // Direct3D reports a non-zero value, not TRUE
    return D3D_OK;
}

// Planes 0 to 5 are kept for GetClipPlane and for state blocks. FillCaps reports no user clip
// planes, and StateChanged() is not called here.
HRESULT Device::SetClipPlane(DWORD index, const float *plane) {
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    for (int k = 0; k < 4; ++k)
        Target().clipPlanes[index][k] = plane[k];
    if (auto *mask = RecordingMask())
        mask->clipPlanes.set(index);
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float *plane) {
    if (!plane || index >= 6)
        return D3DERR_INVALIDCALL;
    for (int k = 0; k < 4; ++k)
        plane[k] = state_->clipPlanes[index][k];
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The bound matches the 256 render states that the state block loops walk; a larger number
    // would index past the array.
    if (state >= 256)
        return D3DERR_INVALIDCALL;
    if (!recording_ && state_->rs[state] == value)
        return D3D_OK;
    Target().rs[state] = value;
    if (auto *mask = RecordingMask())
        mask->rs.set(state);
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD *value) {
    if (!value || state >= 256)
        return D3DERR_INVALIDCALL;
    *value = state_->rs[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9 *texture) {
    // From here on stage is a slot, so the array and the mask use the same index. ApplyStateBlock
    // turns it back with SlotSampler.
    stage = SamplerSlot(stage);
    if (stage >= kSlots)
        return D3DERR_INVALIDCALL;
    Target().textures[stage].Reset(texture);
    if (auto *mask = RecordingMask())
        mask->textures.set(stage);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9 **pp) {
    stage = SamplerSlot(stage);
    if (!pp || stage >= kSlots)
        return D3DERR_INVALIDCALL;
    *pp = state_->textures[stage].get();
    // As with the shaders, the returned texture carries a reference that the caller must release.
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kStages || type >= kStageStates)
        return D3DERR_INVALIDCALL;
    if (!recording_ && state_->tss[stage][type] == value)
        return D3D_OK;
    Target().tss[stage][type] = value;
    // The mask is one flat row of bits: stage 2, type 1 sets bit 2 * kStageStates + 1.
    // CaptureStateBlock and ApplyStateBlock recover the pair by division and remainder, so the
    // three must keep the same layout.
    if (auto *mask = RecordingMask())
        mask->tss.set(stage * kStageStates + type);
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD *value) {
    if (!value || stage >= kStages || type >= kStageStates)
        return D3DERR_INVALIDCALL;
    *value = state_->tss[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    sampler = SamplerSlot(sampler);
    if (sampler >= kSlots || type >= kSamplerStates)
        return D3DERR_INVALIDCALL;
    if (!recording_ && state_->ss[sampler][type] == value)
        return D3D_OK;
    Target().ss[sampler][type] = value;
    // Sampler changes are tracked per texture stage through samplerDirty_ instead of
    // StateChanged(). The test against kStages keeps vertex sampler slots from indexing that
    // array.
    if (auto *mask = RecordingMask())
        mask->ss.set(sampler * kSamplerStates + type);
    else if (sampler < kStages)
        samplerDirty_[sampler] = true;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD *value) {
    sampler = SamplerSlot(sampler);
    if (!value || sampler >= kSlots || type >= kSamplerStates)
        return D3DERR_INVALIDCALL;
    *value = state_->ss[sampler][type];
    return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD *passes) {
    // The count is written before the checks, so it is 1 even when an operation is then refused.
    if (passes)
        *passes = 1;
    // Every stage operation and argument the generator knows can be drawn in one pass.
    for (DWORD t = 0; t < kStages; ++t) {
        DWORD op = state_->tss[t][D3DTSS_COLOROP];
        // The first disabled colour operation ends the chain; that stage's alpha operation and all
        // later stages are not looked at.
        if (op == D3DTOP_DISABLE)
            break;
        // D3DTOP_DISABLE is 1 and D3DTOP_LERP 26, so this refuses 0 and anything above 26.
        if (op < D3DTOP_DISABLE || op > D3DTOP_LERP)
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        DWORD aop = state_->tss[t][D3DTSS_ALPHAOP];
        if (aop < D3DTOP_DISABLE || aop > D3DTOP_LERP)
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
    }
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT *r) {
    if (!r)
        return D3DERR_INVALIDCALL;
    if (!recording_ && std::memcmp(&state_->scissor, r, sizeof *r) == 0)
        return D3D_OK;
    Target().scissor = *r;
    if (auto *mask = RecordingMask())
        mask->scissor = true;
    else
        StateChanged();
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT *r) {
    if (!r)
        return D3DERR_INVALIDCALL;
    *r = state_->scissor;
    return D3D_OK;
}

// ---- State blocks

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9 **pp) {
    // Creating a block is refused between BeginStateBlock and EndStateBlock.
    if (!pp || recording_)
        return D3DERR_INVALIDCALL;
    // The mask decides what the block holds and later restores. The pixel and vertex types mark
    // all render states; they differ in the stage, sampler, light, shader and declaration parts.
    StateMask mask;
    if (type == D3DSBT_ALL) {
        mask.All();
    } else if (type == D3DSBT_PIXELSTATE) {
        mask.rs.set();
        mask.tss.set();
        mask.ss.set();
        mask.pixelShader = true;
    } else if (type == D3DSBT_VERTEXSTATE) {
        mask.rs.set();
        mask.allLights = true;
        mask.vertexShader = true;
        mask.declaration = true;
        // Of the texture stage states, the vertex type takes just the two that concern texture
        // coordinates, for every stage.
        for (DWORD t = 0; t < kStages; ++t) {
            mask.tss.set(t * kStageStates + D3DTSS_TEXCOORDINDEX);
            mask.tss.set(t * kStageStates + D3DTSS_TEXTURETRANSFORMFLAGS);
        }
    } else {
        return D3DERR_INVALIDCALL;
    }
    auto *block = new StateBlock(this, mask);
    // The block is captured before it is handed out, so the caller never sees it unfilled.
    block->Capture();
    *pp = block;
    return D3D_OK;
}

// From here to EndStateBlock, recording_ is the block under construction. Recordings do not nest:
// a second call fails and leaves the first one running.
HRESULT Device::BeginStateBlock() {
    if (recording_)
        return D3DERR_INVALIDCALL;
    recording_ = new StateBlock(this, StateMask{});
    // The values start as a full copy of the device's state while the mask starts empty. A value
    // counts as recorded only when its mask bit is set.
    recording_->state() = *state_;
    return D3D_OK;
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9 **pp) {
    if (!pp || !recording_)
        return D3DERR_INVALIDCALL;
    *pp = recording_;
    // The caller now owns the block, so the pointer is cleared without a release, and setters act
    // on the device again.
    recording_ = nullptr;
    return D3D_OK;
}

// Refreshes the values the block's mask selects from the device's current state. The mask itself
// is not changed, so the block goes on covering the same states.
void Device::CaptureStateBlock(StateBlock &block) {
    DeviceState &b = block.state();
    StateMask &m = block.mask();
    const DeviceState &s = *state_;
    for (size_t i = 0; i < 256; ++i)
        if (m.rs[i])
            b.rs[i] = s.rs[i];
    // Splits the flat bit number into stage and type: bit 2 * kStageStates + 1 is stage 2, type 1.
    for (size_t i = 0; i < m.tss.size(); ++i)
        if (m.tss[i])
            b.tss[i / kStageStates][i % kStageStates] = s.tss[i / kStageStates][i % kStageStates];
    for (size_t i = 0; i < m.ss.size(); ++i)
        if (m.ss[i])
            b.ss[i / kSamplerStates][i % kSamplerStates] = s.ss[i / kSamplerStates][i % kSamplerStates];
    if (m.world)
        b.world = s.world;
    if (m.view)
        b.view = s.view;
    if (m.projection)
        b.projection = s.projection;
    for (DWORD t = 0; t < kStages; ++t)
        if (m.textureTransform[t])
            b.textureTransform[t] = s.textureTransform[t];
    if (m.viewport)
        b.viewport = s.viewport;
    if (m.material)
        b.material = s.material;
    if (m.scissor)
        b.scissor = s.scissor;
    for (int p = 0; p < 6; ++p)
        if (m.clipPlanes[p])
            b.clipPlanes[p] = s.clipPlanes[p];
    if (m.allLights) {
        // Replaces the whole map, so lights the device does not have disappear from the block as
        // well.
        b.lights = s.lights;
    } else {
        for (auto &l : m.lights) {
            auto it = s.lights.find(l.first);
            // A marked light that the device does not know leaves the block's earlier entry as it
            // was.
            if (it != s.lights.end())
                b.lights[l.first] = it->second;
        }
    }
    for (size_t t = 0; t < m.textures.size(); ++t)
        if (m.textures[t])
            b.textures[t] = s.textures[t];
    for (size_t t = 0; t < m.streams.size(); ++t)
        if (m.streams[t])
            b.streams[t] = s.streams[t];
    if (m.indices)
        b.indices = s.indices;
    // The declaration and the FVF code are captured under one flag, because ApplyStateBlock
    // chooses between them.
    if (m.declaration) {
        b.declaration = s.declaration;
        b.fvf = s.fvf;
    }
    if (m.vertexShader)
        b.vertexShader = s.vertexShader;
    if (m.pixelShader)
        b.pixelShader = s.pixelShader;
}

// Restores through the public setters instead of copying, so equal values are skipped, change
// notices go out, and a recording in progress picks up the applied values.
void Device::ApplyStateBlock(StateBlock &block) {
    DeviceState &b = block.state();
    StateMask &m = block.mask();
    for (size_t i = 0; i < 256; ++i)
        if (m.rs[i])
            SetRenderState(static_cast<D3DRENDERSTATETYPE>(i), b.rs[i]);
    for (size_t i = 0; i < m.tss.size(); ++i)
        if (m.tss[i])
            SetTextureStageState(static_cast<DWORD>(i / kStageStates),
                                 static_cast<D3DTEXTURESTAGESTATETYPE>(i % kStageStates),
                                 b.tss[i / kStageStates][i % kStageStates]);
    for (size_t i = 0; i < m.ss.size(); ++i)
        if (m.ss[i])
            SetSamplerState(SlotSampler(i / kSamplerStates),
                            static_cast<D3DSAMPLERSTATETYPE>(i % kSamplerStates),
                            b.ss[i / kSamplerStates][i % kSamplerStates]);
    if (m.world)
        SetTransform(D3DTS_WORLD, &b.world);
    if (m.view)
        SetTransform(D3DTS_VIEW, &b.view);
    if (m.projection)
        SetTransform(D3DTS_PROJECTION, &b.projection);
    for (DWORD t = 0; t < kStages; ++t)
        if (m.textureTransform[t])
            SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + t), &b.textureTransform[t]);
    if (m.viewport)
        SetViewport(&b.viewport);
    if (m.material)
        SetMaterial(&b.material);
    if (m.scissor)
        SetScissorRect(&b.scissor);
    for (int p = 0; p < 6; ++p)
        if (m.clipPlanes[p])
            SetClipPlane(static_cast<DWORD>(p), b.clipPlanes[p].data());
    for (auto &l : b.lights) {
        // A recorded block carries copies of all lights the device had when recording began, so
        // those not marked must be skipped here.
        if (!m.allLights && !m.lights.count(l.first))
            continue;
        // The light goes first: LightEnable on an unknown index would create a default light.
        SetLight(l.first, &l.second.light);
        LightEnable(l.first, l.second.enabled);
    }
    for (size_t t = 0; t < m.textures.size(); ++t)
        if (m.textures[t])
            SetTexture(SlotSampler(t), b.textures[t].get());
    for (size_t t = 0; t < m.streams.size(); ++t)
        if (m.streams[t])
            SetStreamSource(static_cast<UINT>(t), b.streams[t].buffer.get(), b.streams[t].offset,
                            b.streams[t].stride);
    if (m.indices)
        SetIndices(b.indices.get());
    if (m.declaration) {
        // Only one of the two is applied: the declaration if there is one, otherwise the FVF code.
        if (b.declaration)
            SetVertexDeclaration(b.declaration.get());
        else
            SetFVF(b.fvf);
    }
    if (m.vertexShader)
        SetVertexShader(b.vertexShader.get());
    if (m.pixelShader)
        SetPixelShader(b.pixelShader.get());
}

} // namespace sc::d3d9
