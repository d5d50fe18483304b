// The pipeline state a draw applies: the program chosen (the shaders set, or generated ones for
// the fixed-function state), its uniforms and constants, the samplers and textures, and the
// raster state (blending, depth, stencil, culling and the like) translated to GL.

#include "device.h"
#include "device_math.h"

#include "shader_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sc::d3d9 {

namespace {

// Turns the Direct3D state in state_ into GL programs, uniforms, sampler settings and raster
// state. PrepareDraw calls SelectProgram first, which finds or links the program for the shaders
// set or for keys made from the fixed-function state. It then refreshes the fixed-function
// uniforms and raster state if they may have changed, then the user constants, and last the
// textures. Much of the work is saved by records of what GL already holds: the program in use,
// each program's uniform values, the bound textures and the last raster state. Code that changes
// such GL state elsewhere must keep these records in step.
float BitsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

// Inverse transpose of the upper 3x3 (the normal transform), in a 4x4 with w untouched.
D3DMATRIX NormalMatrix(const D3DMATRIX &m) {
    // The capitals are the cofactors of the 3x3. A scale of (2, 1, 1) gives A = 1, E = 2, I = 2
    // and det = 2, so the result scales normals by (0.5, 1, 1), which keeps them perpendicular to
    // the stretched surface.
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    D3DMATRIX r = IdentityMatrix();
    // A matrix that flattens space has no inverse, so the identity is returned instead of dividing
    // by almost zero. Small scales still pass: a uniform 0.001 has a determinant of 1e-9.
    if (std::fabs(det) < 1e-20f)
        return r;
    float k = 1.0f / det;
    // inverse = adj^T / det; its transpose = cofactors / det.
    r._11 = A * k, r._12 = B * k, r._13 = C * k;
    r._21 = D * k, r._22 = E * k, r._23 = F * k;
    r._31 = G * k, r._32 = H * k, r._33 = I * k;
    return r;
}

void ToFloats(const D3DCOLORVALUE &c, float *out) {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// The source flag matters just for the fallback; the listed factors map alike on both sides.
// D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA have no case here, because ApplyRasterState
// expands them in the main source factor before calling.
GLenum GlBlend(DWORD b, bool source) {
    switch (b) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return source ? GL_ONE : GL_ZERO; // an unset factor acts as the defaults ONE / ZERO
    }
}

GLenum GlBlendOp(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// D3DCMP_ALWAYS and values out of range both land in the default, so an unset function lets
// everything pass.
GLenum GlCompare(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// The names cross over between the two APIs: Direct3D's INCR wraps and its INCRSAT clamps, while
// GL's INCR clamps and INCR_WRAP wraps. At 255 in an 8-bit stencil, D3DSTENCILOP_INCR gives 0 and
// D3DSTENCILOP_INCRSAT stays at 255.
GLenum GlStencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// D3DTADDRESS_WRAP and an unset zero both take the default and repeat.
GLint GlAddress(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

} // namespace

// Returns the GL shader for an encoded key, and its id through *id. The untyped state pointer lets
// one function serve vertex and pixel keys; it must point to the key type that build casts it to.
// A failed compile is cached too, as shader 0, so it is reported once and not tried again for the
// same key.
GLuint Device::FFShader(GLenum stage, const std::string &key, std::string (*build)(const void *),
                        const void *state, uint64_t *id) {
    auto it = ffShaders_.find(key);
    if (it == ffShaders_.end()) {
        // The source is generated only for a key not seen before: state changes between draws
        // come back to the same few keys.
        const std::string source = build(state);
        std::string log;
        GLuint sh = CompileStage(stage, source, &log);
        if (!sh)
            std::fprintf(stderr, "d3d9: generated %s shader failed: %s\n%s\n",
                         stage == GL_VERTEX_SHADER ? "vertex" : "pixel", log.c_str(), source.c_str());
        // Programs are looked up by this id and not by the GL name, which GL may hand out again
        // after a shader is deleted, and which is 0 for every failed shader.
        it = ffShaders_.emplace(key, CompiledFF{sh, NextShaderId()}).first;
    }
    *id = it->second.id;
    return it->second.shader;
}

// Returns the program for the next draw and sets pixelSamplers_, which PrepareDraw passes to
// ApplyTextures. The program may have failed to link, so the caller must check ok before using it.
LinkedProgram *Device::SelectProgram(D3DPRIMITIVETYPE type) {
    bool points = type == D3DPT_POINTLIST;
    bool wasPoints = lastPrimitiveClass_ == D3DPT_POINTLIST;
    // Of the primitive type, just the split between points and the rest affects the program: a
    // line list after a triangle list keeps it, a point list does not.
    if (!pipelineDirty_ && currentProgram_ && points == wasPoints)
        return currentProgram_;
    // PrepareDraw must work out rasterDirty before it calls this method, since both things it
    // tests, lastPrimitiveClass_ and pipelineDirty_, are overwritten here.
    lastPrimitiveClass_ = points ? D3DPT_POINTLIST : D3DPT_TRIANGLELIST;
    const DeviceState &s = *state_;
    auto *vs = static_cast<VertexShader *>(s.vertexShader.get());
    auto *ps = static_cast<PixelShader *>(s.pixelShader.get());
    VertexDeclaration *decl = CurrentDeclaration();
    // Flat shading is built into both generated stages through their keys. With a user shader on
    // either side it is dropped, because that shader is not made from a key.
    bool flat = s.rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT && !vs && !ps;

    GLuint vsShader, psShader;
    uint64_t vsId, psId;
    if (vs) {
        // A shape shader, where the vertex shader offers one, replaces the plain one except for
        // points. Its separate id keeps the two linked programs apart in programs_.
        const GLuint shape = points ? 0 : vs->ShapeShader();
        vsShader = shape ? shape : vs->GlShader();
        vsId = shape ? vs->ShapeId() : vs->Id();
    } else {
        // The key holds what changes the generated source. Values such as matrices, materials and
        // light positions are uniforms, so moving an object or a light reuses the same shader.
        FFVertexKey k;
        k.rhw = decl && decl->PositionT();
        k.normal = decl && decl->Has(kAttribNormal);
        k.color0 = decl && decl->Has(kAttribColor0);
        k.color1 = decl && decl->Has(kAttribColor1);
        k.psize = decl && decl->Has(kAttribPSize);
        // Vertices with a transformed position are already in screen space, so they are not lit
        // even when D3DRS_LIGHTING is on.
        k.lighting = s.rs[D3DRS_LIGHTING] && !k.rhw;
        k.specular = s.rs[D3DRS_SPECULARENABLE] != 0;
        k.flat = flat;
        k.pointScale = points && s.rs[D3DRS_POINTSCALEENABLE];
        k.points = points;
        // The count walks the lights in the same order and with the same cap of 8 as
        // ComputeFFUniforms, so it agrees with the slots filled there. With ten lights enabled,
        // the last two are ignored by both.
        int lights = 0;
        for (auto &l : s.lights)
            if (l.second.enabled && lights < 8)
                ++lights;
        // Zero without lighting, so that switching lights on or off then asks for no new shader.
        k.lights = k.lighting ? lights : 0;
        for (int t = 0; t < 8; ++t) {
            // The low 16 bits hold the coordinate set; the mask drops the D3DTSS_TCI flags above
            // them. 0x00020001 gives source 1, and a set of 8 or more becomes -1.
            DWORD src = s.tss[t][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            k.texSource[t] = src < 8 ? static_cast<int>(src) : -1;
            k.texSize[t] = decl ? decl->TexCoordSize(t) : 0;
        }
        // The lookup goes from cheap to dear: the last key, then the recent ones, then FFShader,
        // which needs the key encoded as a string. A hit among the recent ones must leave its
        // entry in lastVertexFF_, which is read below whichever way it was found.
        if (!lastVertexFF_.valid || !(k == lastVertexKey_)) {
            if (!FindRecentFF(recentVertexFF_, k, lastVertexFF_)) {
                lastVertexFF_.shader = FFShader(
                    GL_VERTEX_SHADER, k.Encode(),
                    [](const void *key) {
                        return BuildFFVertexShader(*static_cast<const FFVertexKey *>(key));
                    },
                    &k, &lastVertexFF_.id);
                lastVertexFF_.valid = true;
                KeepRecentFF(recentVertexFF_, k, lastVertexFF_);
            }
            lastVertexKey_ = k;
        }
        vsShader = lastVertexFF_.shader;
        vsId = lastVertexFF_.id;
    }
    if (ps) {
        psShader = ps->GlShader();
        psId = ps->Id();
        // This is one past the highest unit used, not a count of samplers. A single sampler at
        // index 3 gives 4, so ApplyTextures covers units 0 to 3.
        int samplers = 0;
        for (auto &c : ps->program().constants)
            if (c.kind == shader::ValueKind::Sampler)
                samplers = std::max(samplers, c.samplerIndex + c.elements);
        pixelSamplers_ = std::min(samplers, 8);
    } else {
        FFPixelKey k;
        for (int t = 0; t < 8; ++t) {
            const auto &ts = s.tss[t];
            // The first disabled stage ends the chain, as in Direct3D. Whatever is still set in
            // later stages stays out of the key and does not cause another shader.
            if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                break;
            k.stage[t] = {ts[D3DTSS_COLOROP],   ts[D3DTSS_COLORARG0], ts[D3DTSS_COLORARG1],
                          ts[D3DTSS_COLORARG2], ts[D3DTSS_ALPHAOP],   ts[D3DTSS_ALPHAARG0],
                          ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], ts[D3DTSS_RESULTARG]};
            k.stages = t + 1;
        }
        k.specular = s.rs[D3DRS_SPECULARENABLE] != 0;
        k.flat = flat;
        k.pointSprite = points && s.rs[D3DRS_POINTSPRITEENABLE];
        DWORD alphaFunc = s.rs[D3DRS_ALPHAFUNC];
        // A disabled test, D3DCMP_ALWAYS and an out-of-range function all become D3DCMP_ALWAYS, so
        // they share one shader. The reference value is a uniform and is not part of the key.
        k.alphaFunc = s.rs[D3DRS_ALPHATESTENABLE] && alphaFunc >= D3DCMP_NEVER && alphaFunc < D3DCMP_ALWAYS
                          ? static_cast<int>(alphaFunc)
                          : static_cast<int>(D3DCMP_ALWAYS);
        // This has to run before the comparison and the encoding below, so that both see the key
        // in its final form.
        ShareStage0Alpha(k);
        if (!lastPixelFF_.valid || !(k == lastPixelKey_)) {
            if (!FindRecentFF(recentPixelFF_, k, lastPixelFF_)) {
                lastPixelFF_.shader = FFShader(
                    GL_FRAGMENT_SHADER, k.Encode(),
                    [](const void *key) { return BuildFFPixelShader(*static_cast<const FFPixelKey *>(key)); },
                    &k, &lastPixelFF_.id);
                lastPixelFF_.valid = true;
                KeepRecentFF(recentPixelFF_, k, lastPixelFF_);
            }
            lastPixelKey_ = k;
        }
        psShader = lastPixelFF_.shader;
        psId = lastPixelFF_.id;
        // Texture unit t serves stage t, so the number of active stages is also the number of
        // units to bind.
        pixelSamplers_ = k.stages;
    }
    // Cleared before the ids are compared: a change that ends in the same two shaders keeps the
    // current program, and the next draw can take the shortcut at the top.
    pipelineDirty_ = false;
    if (currentProgram_ && currentProgram_->program && lastProgramIds_ == std::make_pair(vsId, psId))
        return currentProgram_;
    lastProgramIds_ = {vsId, psId};
    auto &p = programs_[{vsId, psId}];
    // A new entry has no program yet. One that fails to link keeps its GL name with ok false, so
    // later draws find it here and do not link it again.
    if (!p.program) {
        ++programsLinked_;
        p.program = gl::CreateProgram();
        // If either stage failed to compile, its name is 0 and the link is skipped; the uniform
        // setup below is then not reached with a fresh ok.
        if (vsShader && psShader) {
            gl::AttachShader(p.program, vsShader);
            gl::AttachShader(p.program, psShader);
            // Locations take effect at link time, so they are bound before it. Giving every
            // program the same ones lets PrepareDraw keep its attribute pointers and enabled bits
            // when the program changes.
            for (int a = 0; a < kAttribCount; ++a)
                gl::BindAttribLocation(p.program, static_cast<GLuint>(a), AttribName(a));
            gl::BindFragDataLocation(p.program, 0, "sc_FragColor");
            gl::LinkProgram(p.program);
            GLint ok = 0;
            gl::GetProgramiv(p.program, GL_LINK_STATUS, &ok);
            p.ok = ok != 0;
            if (!p.ok) {
                char log[4096] = {};
                gl::GetProgramInfoLog(p.program, sizeof log, nullptr, log);
                std::fprintf(stderr, "d3d9: program link failed: %s\n", log);
            }
            // The linked program keeps its own code. Detaching lets GL free a shader once it is
            // deleted, which it puts off while the shader is still attached.
            gl::DetachShader(p.program, vsShader);
            gl::DetachShader(p.program, psShader);
        }
        if (p.ok) {
            GLuint g = p.program;
            auto L = [g](const char *n) { return gl::GetUniformLocation(g, n); };
            // The values fill the fields of loc by position, so this list must keep the order in
            // which the fields are declared. A uniform the program lacks or does not use gives -1,
            // which UploadFFUniforms skips.
            p.loc = {L("sc_WorldView"),    L("sc_WorldViewProj"), L("sc_NormalMatrix"),
                     L("sc_MatDiffuse"),   L("sc_MatAmbient"),    L("sc_MatSpecular"),
                     L("sc_MatEmissive"),  L("sc_MatPower"),      L("sc_GlobalAmbient"),
                     L("sc_ColorSource"),  L("sc_Normalize"),     L("sc_LocalViewer"),
                     L("sc_LightType"),    L("sc_LightDiffuse"),  L("sc_LightSpecular"),
                     L("sc_LightAmbient"), L("sc_LightPosition"), L("sc_LightDirection"),
                     L("sc_LightAtten"),   L("sc_LightSpot"),     L("sc_PointSize"),
                     L("sc_PointScale"),   L("sc_Viewport"),      L("sc_PointSizeDefault"),
                     L("sc_TFactor"),      L("sc_AlphaFunc"),     L("sc_AlphaRef"),
                     L("sc_Stage0AlphaOp")};
            // The glUniform calls below act on the program in use. usedProgram_ is set with it, so
            // PrepareDraw knows which program is really current.
            gl::UseProgram(g);
            usedProgram_ = g;
            // The unit of a generated sampler is fixed, so it is set once at link time: sc_Tex3
            // reads unit 3.
            for (int t = 0; t < 8; ++t) {
                std::string n = "sc_Tex" + std::to_string(t);
                GLint loc = L(n.c_str());
                if (loc >= 0)
                    gl::Uniform1i(loc, t);
            }
            shader::Program *stages[2] = {vs ? &vs->program() : nullptr, ps ? &ps->program() : nullptr};
            for (int st = 0; st < 2; ++st) {
                // A generated stage leaves null here, and UploadUserConstants then returns at
                // once. The pointer refers to data inside the shader object, which must outlive
                // its use through this entry.
                p.userStage[st] = stages[st];
                if (!stages[st])
                    continue;
                for (auto &c : stages[st]->constants) {
                    GLint loc = L(c.name.c_str());
                    // A location is stored for each constant, even when it is -1, so that index i
                    // here matches index i of constants in UploadUserConstants.
                    p.userLoc[st].push_back(loc);
                    if (c.kind == shader::ValueKind::Sampler && loc >= 0) {
                        // A sampler array takes consecutive units: index 2 with three elements
                        // gives units 2, 3 and 4.
                        std::vector<GLint> units(c.elements);
                        for (int e = 0; e < c.elements; ++e)
                            units[e] = c.samplerIndex + e;
                        gl::Uniform1iv(loc, c.elements, units.data());
                    }
                }
            }
        }
        GL_CHECK();
    }
    // The pointer is kept across calls, so programs_ must be a container whose entries stay in
    // place when others are added.
    currentProgram_ = &p;
    return &p;
}

// Fills ff_ from the state without touching GL. The result does not depend on the program, so
// PrepareDraw runs this once per generation and each program drawn in it uploads from the same
// values.
void Device::ComputeFFUniforms() {
    const DeviceState &s = *state_;
    FFUniforms &u = ff_;
    // Vectors are rows multiplied from the left, so the first transform applied stands first:
    // world, then view, then projection.
    D3DMATRIX wv = Multiply(s.world, s.view);
    std::memcpy(u.worldView, &wv, 64);
    D3DMATRIX wvp = Multiply(wv, s.projection);
    std::memcpy(u.worldViewProj, &wvp, 64);
    D3DMATRIX nm = NormalMatrix(wv);
    std::memcpy(u.normalMatrix, &nm, 64);
    ToFloats(s.material.Diffuse, u.matDiffuse);
    ToFloats(s.material.Ambient, u.matAmbient);
    ToFloats(s.material.Specular, u.matSpecular);
    ToFloats(s.material.Emissive, u.matEmissive);
    u.matPower = s.material.Power;
    ColorToFloats(s.rs[D3DRS_AMBIENT], u.globalAmbient);
    bool cv = s.rs[D3DRS_COLORVERTEX] != 0;
    // With vertex colours off each source becomes 0, which is D3DMCS_MATERIAL, whatever the render
    // state asks for.
    u.colorSource[0] = cv ? static_cast<int>(s.rs[D3DRS_DIFFUSEMATERIALSOURCE]) : 0;
    u.colorSource[1] = cv ? static_cast<int>(s.rs[D3DRS_AMBIENTMATERIALSOURCE]) : 0;
    u.colorSource[2] = cv ? static_cast<int>(s.rs[D3DRS_SPECULARMATERIALSOURCE]) : 0;
    u.colorSource[3] = cv ? static_cast<int>(s.rs[D3DRS_EMISSIVEMATERIALSOURCE]) : 0;
    u.normalize = s.rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    u.localViewer = s.rs[D3DRS_LOCALVIEWER] ? 1 : 0;
    int n = 0;
    // Just the types are cleared, as 0 is not a valid D3DLIGHTTYPE. The other arrays keep old
    // values in slots past the last enabled light.
    std::memset(u.lightType, 0, sizeof u.lightType);
    for (auto &entry : s.lights) {
        // Enabled lights are packed without gaps: if lights 0 and 5 are on, they take slots 0 and
        // 1. Lights past the eighth are dropped.
        if (!entry.second.enabled || n >= 8)
            continue;
        const D3DLIGHT9 &l = entry.second.light;
        u.lightType[n] = static_cast<int>(l.Type);
        ToFloats(l.Diffuse, u.lightDiffuse + 4 * n);
        ToFloats(l.Specular, u.lightSpecular + 4 * n);
        ToFloats(l.Ambient, u.lightAmbient + 4 * n);
        const D3DMATRIX &v = s.view;
        float *p = u.lightPosition + 4 * n;
        // Lights are moved into view space, where worldView and normalMatrix put the vertices and
        // normals. A position takes the translation in row 3 of the view matrix; the direction
        // below leaves it out.
        for (int j = 0; j < 3; ++j)
            p[j] = l.Position.x * v.m[0][j] + l.Position.y * v.m[1][j] + l.Position.z * v.m[2][j] + v.m[3][j];
        p[3] = 1.0f;
        float *d = u.lightDirection + 4 * n;
        for (int j = 0; j < 3; ++j)
            d[j] = l.Direction.x * v.m[0][j] + l.Direction.y * v.m[1][j] + l.Direction.z * v.m[2][j];
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A zero direction stays zero and avoids a division by zero. With an identity view, a
        // directional light along (0, 0, 2) has length 2, so k goes from 0.5 to -0.5 and the
        // result is (0, 0, -1).
        float k = len > 0 ? 1.0f / len : 0.0f;
        if (l.Type == D3DLIGHT_DIRECTIONAL)
            k = -k; // toward the light
        d[0] *= k, d[1] *= k, d[2] *= k, d[3] = 0.0f;
        float *a = u.lightAtten + 4 * n;
        a[0] = l.Attenuation0, a[1] = l.Attenuation1, a[2] = l.Attenuation2;
        // A range of zero or less is replaced by nearly the largest float, so that it does not cut
        // the light off.
        a[3] = l.Range > 0 ? l.Range : 3.4e38f;
        float *sp = u.lightSpot + 4 * n;
        // Theta and Phi are full cone angles, hence the halves. The cosines can be compared
        // directly with a dot product: a Phi of 60 degrees gives cos 30, about 0.866.
        sp[0] = std::cos(l.Theta * 0.5f), sp[1] = std::cos(l.Phi * 0.5f), sp[2] = l.Falloff, sp[3] = 0.0f;
        ++n;
    }
    // Float render states are stored as raw bits in a DWORD, so they are reinterpreted and not
    // converted: 0x3F800000 is 1.0, where a cast would give about a billion.
    u.pointSize[0] = BitsFloat(s.rs[D3DRS_POINTSIZE]);
    u.pointSize[1] = BitsFloat(s.rs[D3DRS_POINTSIZE_MIN]);
    u.pointSize[2] = BitsFloat(s.rs[D3DRS_POINTSIZE_MAX]);
    u.pointSize[3] = 0.0f;
    u.pointScale[0] = BitsFloat(s.rs[D3DRS_POINTSCALE_A]);
    u.pointScale[1] = BitsFloat(s.rs[D3DRS_POINTSCALE_B]);
    u.pointScale[2] = BitsFloat(s.rs[D3DRS_POINTSCALE_C]);
    // Direct3D multiplies a distance-scaled point size by the viewport height, so the height
    // travels with the three scale factors.
    u.pointScale[3] = static_cast<float>(s.viewport.Height);
    u.viewport[0] = static_cast<float>(s.viewport.X);
    u.viewport[1] = static_cast<float>(s.viewport.Y);
    u.viewport[2] = static_cast<float>(s.viewport.Width);
    u.viewport[3] = static_cast<float>(s.viewport.Height);
    u.pointSizeDefault = u.pointSize[0];
    ColorToFloats(s.rs[D3DRS_TEXTUREFACTOR], u.textureFactor);
    u.alphaFunc = s.rs[D3DRS_ALPHATESTENABLE] ? static_cast<int>(s.rs[D3DRS_ALPHAFUNC])
                                              : static_cast<int>(D3DCMP_ALWAYS);
    // Stays on the 0..255 scale and is not divided down; just the low byte counts, so 0x180 gives
    // 128.
    u.alphaRef = static_cast<float>(s.rs[D3DRS_ALPHAREF] & 0xFF);
    u.stage0AlphaOp = static_cast<int>(s.tss[0][D3DTSS_ALPHAOP]);
    ffComputed_ = ffGeneration_;
}

// Sends the parts of ff_ that p does not hold yet. p must be the program in use, since glUniform
// acts on that one. The generation moves on for a change to any part, so comparing value by value
// saves resending the rest.
void Device::UploadFFUniforms(LinkedProgram &p) {
    const FFUniforms &u = ff_;
    const auto &L = p.loc;
    // A uniform is set when the program does not hold its value yet; what it holds is noted.
    const bool all = !p.uploadedAny;
    auto due = [&](GLint loc, const auto &value, auto &held) {
        // The comparison is by bytes over the whole array, so both sides must have the same size.
        // One changed light resends all slots of that array.
        static_assert(sizeof(value) == sizeof(held));
        // On the first upload the stored copy says nothing about what GL holds, so it is not
        // compared.
        if (loc < 0 || (!all && std::memcmp(&value, &held, sizeof(value)) == 0))
            return false;
        std::memcpy(&held, &value, sizeof(value));
        return true;
    };
    FFUniforms &h = p.uploaded;
    // Direct3D matrices are stored by rows, with the translation in the last. The transpose flag
    // makes row i here row i in the shader, so a vector still goes on the left of the product.
    if (due(L.worldView, u.worldView, h.worldView))
        gl::UniformMatrix4fv(L.worldView, 1, GL_TRUE, u.worldView);
    if (due(L.worldViewProj, u.worldViewProj, h.worldViewProj))
        gl::UniformMatrix4fv(L.worldViewProj, 1, GL_TRUE, u.worldViewProj);
    if (due(L.normalMatrix, u.normalMatrix, h.normalMatrix))
        gl::UniformMatrix4fv(L.normalMatrix, 1, GL_TRUE, u.normalMatrix);
    // Taking the array by reference keeps its full size, from which the vector count follows: 4
    // floats give 1 vec4, 32 give 8.
    auto v4 = [&](GLint loc, const auto &v, auto &held) {
        if (due(loc, v, held))
            gl::Uniform4fv(loc, static_cast<GLsizei>(sizeof(v) / (4 * sizeof(float))), v);
    };
    v4(L.matDiffuse, u.matDiffuse, h.matDiffuse);
    v4(L.matAmbient, u.matAmbient, h.matAmbient);
    v4(L.matSpecular, u.matSpecular, h.matSpecular);
    v4(L.matEmissive, u.matEmissive, h.matEmissive);
    if (due(L.matPower, u.matPower, h.matPower))
        gl::Uniform1f(L.matPower, u.matPower);
    v4(L.globalAmbient, u.globalAmbient, h.globalAmbient);
    if (due(L.colorSource, u.colorSource, h.colorSource))
        gl::Uniform4iv(L.colorSource, 1, u.colorSource);
    if (due(L.normalize, u.normalize, h.normalize))
        gl::Uniform1i(L.normalize, u.normalize);
    if (due(L.localViewer, u.localViewer, h.localViewer))
        gl::Uniform1i(L.localViewer, u.localViewer);
    if (due(L.lightType, u.lightType, h.lightType))
        gl::Uniform1iv(L.lightType, 8, u.lightType);
    v4(L.lightDiffuse, u.lightDiffuse, h.lightDiffuse);
    v4(L.lightSpecular, u.lightSpecular, h.lightSpecular);
    v4(L.lightAmbient, u.lightAmbient, h.lightAmbient);
    v4(L.lightPosition, u.lightPosition, h.lightPosition);
    v4(L.lightDirection, u.lightDirection, h.lightDirection);
    v4(L.lightAtten, u.lightAtten, h.lightAtten);
    v4(L.lightSpot, u.lightSpot, h.lightSpot);
    v4(L.pointSize, u.pointSize, h.pointSize);
    v4(L.pointScale, u.pointScale, h.pointScale);
    v4(L.viewport, u.viewport, h.viewport);
    if (due(L.pointSizeDefault, u.pointSizeDefault, h.pointSizeDefault))
        gl::Uniform1f(L.pointSizeDefault, u.pointSizeDefault);
    v4(L.textureFactor, u.textureFactor, h.textureFactor);
    if (due(L.alphaFunc, u.alphaFunc, h.alphaFunc))
        gl::Uniform1i(L.alphaFunc, u.alphaFunc);
    if (due(L.alphaRef, u.alphaRef, h.alphaRef))
        gl::Uniform1f(L.alphaRef, u.alphaRef);
    if (due(L.stage0AlphaOp, u.stage0AlphaOp, h.stage0AlphaOp))
        gl::Uniform1i(L.stage0AlphaOp, u.stage0AlphaOp);
    p.uploadedAny = true;
    // Noted per program, because uniform values belong to the program. Another program drawn in
    // the same generation still needs its own upload.
    p.ffGeneration = ffGeneration_;
}

// Sends all constants of one user shader when its version differs from the one last sent to p. The
// version is kept per linked program, since one shader may be linked into several, each with its
// own uniform values. p must be the program in use.
void Device::UploadUserConstants(LinkedProgram &p, int stage, shader::Program *program) {
    if (!program || p.userVersion[stage] == program->version)
        return;
    p.userVersion[stage] = program->version;
    for (size_t i = 0; i < program->constants.size() && i < p.userLoc[stage].size(); ++i) {
        GLint loc = p.userLoc[stage][i];
        const shader::Constant &c = program->constants[i];
        if (loc < 0)
            continue;
        GLsizei n = c.elements;
        switch (c.kind) {
        case shader::ValueKind::Float:
            // A matrix is told by its row count and taken as square; anything else goes by its
            // columns. One row, three columns and five elements go out as Uniform3fv with a count
            // of 5, so floats must hold 15 packed values.
            if (c.rows == 4)
                gl::UniformMatrix4fv(loc, n, GL_TRUE, c.floats.data());
            else if (c.rows == 3)
                gl::UniformMatrix3fv(loc, n, GL_TRUE, c.floats.data());
            else if (c.rows == 2)
                gl::UniformMatrix2fv(loc, n, GL_TRUE, c.floats.data());
            else if (c.columns == 1)
                gl::Uniform1fv(loc, n, c.floats.data());
            else if (c.columns == 2)
                gl::Uniform2fv(loc, n, c.floats.data());
            else if (c.columns == 3)
                gl::Uniform3fv(loc, n, c.floats.data());
            else
                gl::Uniform4fv(loc, n, c.floats.data());
            break;
        // GL accepts integer calls for bool uniforms and reads any nonzero value as true, so both
        // kinds share the ints.
        case shader::ValueKind::Int:
        case shader::ValueKind::Bool:
            if (c.columns == 1)
                gl::Uniform1iv(loc, n, c.ints.data());
            else if (c.columns == 2)
                gl::Uniform2iv(loc, n, c.ints.data());
            else if (c.columns == 3)
                gl::Uniform3iv(loc, n, c.ints.data());
            else
                gl::Uniform4iv(loc, n, c.ints.data());
            break;
        // Sampler units were set in SelectProgram when the program was linked.
        case shader::ValueKind::Sampler:
            break;
        }
    }
}

// Writes the unit's Direct3D sampler state into its GL sampler object. Filtering and addressing
// thus belong to the unit, as in Direct3D, and not to the texture bound there.
void Device::ApplySampler(int unit) {
    const auto &ss = state_->ss[unit];
    GLuint s = samplers_[unit];
    DWORD minF = ss[D3DSAMP_MINFILTER], magF = ss[D3DSAMP_MAGFILTER], mipF = ss[D3DSAMP_MIPFILTER];
    // Anisotropic and the quad filters count as linear for minification.
    bool minLinear = minF == D3DTEXF_LINEAR || minF == D3DTEXF_ANISOTROPIC || minF >= D3DTEXF_PYRAMIDALQUAD;
    GLint min;
    // Direct3D sets the minifying and mip filters apart, while GL joins them in one value: linear
    // with point mips is GL_LINEAR_MIPMAP_NEAREST. With D3DTEXF_NONE no mip levels are used.
    if (mipF == D3DTEXF_NONE)
        min = minLinear ? GL_LINEAR : GL_NEAREST;
    else if (mipF == D3DTEXF_POINT)
        min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    gl::SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
    gl::SamplerParameteri(s, GL_TEXTURE_MAG_FILTER,
                          magF == D3DTEXF_POINT || magF == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_S, GlAddress(ss[D3DSAMP_ADDRESSU]));
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_T, GlAddress(ss[D3DSAMP_ADDRESSV]));
    gl::SamplerParameteri(s, GL_TEXTURE_WRAP_R, GlAddress(ss[D3DSAMP_ADDRESSW]));
    float border[4];
    ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    gl::SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    gl::SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, BitsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
    // D3DSAMP_MAXMIPLEVEL is a plain integer, unlike the bias above. It names the most detailed
    // level allowed, which is the lowest LOD in GL: 2 keeps levels 0 and 1 from being sampled.
    gl::SamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
    samplerDirty_[unit] = false;
}

void Device::ApplyTextures(int units) {
    for (int u = 0; u < units && u < 8; ++u) {
        auto *t = static_cast<Texture *>(state_->textures[u].get());
        // A unit without a usable texture gets white_, so that the shader does not sample whatever
        // an earlier draw left bound.
        GLuint tex = t && t->Valid() ? t->GlTexture() : white_;
        if (boundTexture_[u] != tex) {
            gl::ActiveTexture(GL_TEXTURE0 + u);
            gl::BindTexture(GL_TEXTURE_2D, tex);
            boundTexture_[u] = tex;
        }
        // Sampler parameters are set by object name, so this works even when the unit was not made
        // active above.
        if (samplerDirty_[u])
            ApplySampler(u);
    }
}

// Works in two passes: the first builds the wanted state in r without calling GL, the second sends
// what differs from appliedRaster_. While rasterKnown_ is false nothing is assumed, and every part
// in effect is sent.
void Device::ApplyRasterState(D3DPRIMITIVETYPE) {
    const auto &rs = state_->rs;
    const D3DVIEWPORT9 &vp = state_->viewport;
    // The GL raster state the Direct3D state gives; each part is sent only when it differs from
    // what GL was last given, since most draws change a state or two of it.
    RasterGL r{};
    r.viewport = {static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLint>(vp.Width),
                  static_cast<GLint>(vp.Height)};
    r.depthRange = {vp.MinZ, vp.MaxZ};
    // Without a depth surface the test stays off, whatever the render state says. GL writes no
    // depth while the test is off, so the function and mask can then be left out.
    r.depthTest = rs[D3DRS_ZENABLE] && depthStencil_;
    if (r.depthTest) {
        r.depthFunc = GlCompare(rs[D3DRS_ZFUNC]);
        r.depthMask = rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE;
    }
    // Faces that are clockwise to Direct3D are taken as front faces in GL. This pairing depends on
    // GL's front-face setting and on the vertical orientation of the rendering, so it has to
    // change along with either.
    r.cull = rs[D3DRS_CULLMODE] != D3DCULL_NONE;
    if (r.cull)
        r.cullFace = rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK;
    const DWORD fill = rs[D3DRS_FILLMODE];
    r.polygonMode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    r.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    if (r.blend) {
        // The two BOTH values are set as the source factor and override the destination factor
        // too.
        DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        if (src == D3DBLEND_BOTHSRCALPHA)
            src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
        else if (src == D3DBLEND_BOTHINVSRCALPHA)
            src = D3DBLEND_INVSRCALPHA, dst = D3DBLEND_SRCALPHA;
        // Alpha follows the colour factors, after the expansion above, unless separate alpha
        // blending is on.
        DWORD srcA = src, dstA = dst, opA = rs[D3DRS_BLENDOP];
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
            srcA = rs[D3DRS_SRCBLENDALPHA], dstA = rs[D3DRS_DESTBLENDALPHA], opA = rs[D3DRS_BLENDOPALPHA];
        r.blendFunc = {GlBlend(src, true), GlBlend(dst, false), GlBlend(srcA, true), GlBlend(dstA, false)};
        r.blendEquation = {GlBlendOp(rs[D3DRS_BLENDOP]), GlBlendOp(opA)};
        ColorToFloats(rs[D3DRS_BLENDFACTOR], r.blendColor.data());
    }
    // Bits 0 to 3 are red, green, blue and alpha, the order glColorMask takes: 0x7 writes colour
    // and leaves alpha alone.
    const DWORD cw = rs[D3DRS_COLORWRITEENABLE];
    for (int c = 0; c < 4; ++c)
        r.colorMask[c] = (cw >> c) & 1 ? GL_TRUE : GL_FALSE;
    r.stencilTest = rs[D3DRS_STENCILENABLE] && depthStencil_;
    if (r.stencilTest) {
        // The three values share one signed array so they can be compared at once. A mask of
        // 0xFFFFFFFF becomes -1 here and is cast back to the same bits when sent.
        r.stencilFunc = {static_cast<GLint>(GlCompare(rs[D3DRS_STENCILFUNC])),
                         static_cast<GLint>(rs[D3DRS_STENCILREF]), static_cast<GLint>(rs[D3DRS_STENCILMASK])};
        r.stencilOp = {GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                       GlStencilOp(rs[D3DRS_STENCILPASS])};
        r.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK];
    }
    r.scissorTest = rs[D3DRS_SCISSORTESTENABLE] != 0;
    if (r.scissorTest) {
        const RECT &sr = state_->scissor;
        // Direct3D gives edges where GL wants a size: left 100 and right 300 give a width of 200.
        // GL rejects a negative size, so a reversed rectangle becomes empty.
        r.scissor = {static_cast<GLint>(sr.left), static_cast<GLint>(sr.top),
                     static_cast<GLint>(std::max(0L, static_cast<long>(sr.right - sr.left))),
                     static_cast<GLint>(std::max(0L, static_cast<long>(sr.bottom - sr.top)))};
    }
    const float bias = BitsFloat(rs[D3DRS_DEPTHBIAS]), slope = BitsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    // Direct3D's bias is in depth units, while GL multiplies its own by the smallest depth step.
    // The factor is 2^24 - 1, the steps of a 24-bit buffer, so a bias of 0.0001 becomes about
    // 1678.
    r.polygonOffset = bias != 0.0f || slope != 0.0f;
    if (r.polygonOffset)
        r.offset = {slope, bias * 16777215.0f};

    const bool known = rasterKnown_;
    const RasterGL &g = appliedRaster_;
    const auto toggle = [](GLenum cap, bool on) { on ? gl::Enable(cap) : gl::Disable(cap); };
    if (!known || r.viewport != g.viewport)
        gl::Viewport(r.viewport[0], r.viewport[1], r.viewport[2], r.viewport[3]);
    if (!known || r.depthRange != g.depthRange)
        gl::DepthRange(r.depthRange[0], r.depthRange[1]);
    if (!known || r.depthTest != g.depthTest)
        toggle(GL_DEPTH_TEST, r.depthTest);
    // While the test was off, the record held the zero from r{} and not the function GL really
    // has, so !g.depthTest forces a send. The other parts that depend on a switch follow the same
    // pattern.
    if (r.depthTest && (!known || !g.depthTest || r.depthFunc != g.depthFunc))
        gl::DepthFunc(r.depthFunc);
    if (r.depthTest && (!known || !g.depthTest || r.depthMask != g.depthMask))
        gl::DepthMask(r.depthMask);
    if (!known || r.cull != g.cull)
        toggle(GL_CULL_FACE, r.cull);
    if (r.cull && (!known || !g.cull || r.cullFace != g.cullFace))
        gl::CullFace(r.cullFace);
    if (!known || r.polygonMode != g.polygonMode)
        gl::PolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
    if (!known || r.blend != g.blend)
        toggle(GL_BLEND, r.blend);
    if (r.blend && (!known || !g.blend || r.blendFunc != g.blendFunc))
        gl::BlendFuncSeparate(r.blendFunc[0], r.blendFunc[1], r.blendFunc[2], r.blendFunc[3]);
    if (r.blend && (!known || !g.blend || r.blendEquation != g.blendEquation))
        gl::BlendEquationSeparate(r.blendEquation[0], r.blendEquation[1]);
    if (r.blend && (!known || !g.blend || r.blendColor != g.blendColor))
        gl::BlendColor(r.blendColor[0], r.blendColor[1], r.blendColor[2], r.blendColor[3]);
    // GL's write masks and scissor also limit glClear. Code that changes them for a clear must
    // restore them or reset rasterKnown_, or a later draw will skip a call it needs.
    if (!known || r.colorMask != g.colorMask)
        gl::ColorMask(r.colorMask[0], r.colorMask[1], r.colorMask[2], r.colorMask[3]);
    if (!known || r.stencilTest != g.stencilTest)
        toggle(GL_STENCIL_TEST, r.stencilTest);
    if (r.stencilTest && (!known || !g.stencilTest || r.stencilFunc != g.stencilFunc))
        gl::StencilFunc(static_cast<GLenum>(r.stencilFunc[0]), r.stencilFunc[1],
                        static_cast<GLuint>(r.stencilFunc[2]));
    if (r.stencilTest && (!known || !g.stencilTest || r.stencilOp != g.stencilOp))
        gl::StencilOp(r.stencilOp[0], r.stencilOp[1], r.stencilOp[2]);
    if (r.stencilTest && (!known || !g.stencilTest || r.stencilWriteMask != g.stencilWriteMask))
        gl::StencilMask(r.stencilWriteMask);
    if (!known || r.scissorTest != g.scissorTest)
        toggle(GL_SCISSOR_TEST, r.scissorTest);
    if (r.scissorTest && (!known || !g.scissorTest || r.scissor != g.scissor))
        gl::Scissor(r.scissor[0], r.scissor[1], r.scissor[2], r.scissor[3]);
    // This switch affects filled polygons, not those drawn as lines or points by the polygon mode.
    if (!known || r.polygonOffset != g.polygonOffset)
        toggle(GL_POLYGON_OFFSET_FILL, r.polygonOffset);
    if (r.polygonOffset && (!known || !g.polygonOffset || r.offset != g.offset))
        gl::PolygonOffset(r.offset[0], r.offset[1]);
    // A part under a test that is off is sent again when the test is turned on.
    appliedRaster_ = r;
    // From here on the comparisons rely on the record, until the flag is cleared again.
    rasterKnown_ = true;
}

} // namespace sc::d3d9
