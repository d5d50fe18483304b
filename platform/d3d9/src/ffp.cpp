// GLSL for the fixed-function pipeline, generated per state combination.
#include "device.h"
#include "shader_glue.h"

namespace sc::d3d9 {

// Writes one character per field in a fixed order. For the string to identify a shader, each field
// that BuildFFVertexShader reads needs its place here.
std::string FFVertexKey::Encode() const {
    std::string s = "V";
    // The std::string in second place turns the chain into concatenation; with plain chars the +
    // would add their numeric values.
    s += char('0' + rhw) + std::string(1, char('0' + normal)) + char('0' + color0) + char('0' + color1) +
         char('0' + psize) + char('0' + lighting) + char('0' + specular) + char('0' + flat) +
         char('0' + pointScale) + char('0' + lights) + char('0' + points);
    // The + 1 makes room for -1, no source: -1 gives 'a', 0 gives 'b'. The digit after it is the
    // size of input set i, not of the set that texSource[i] names.
    for (int i = 0; i < 8; ++i)
        s += char('a' + texSource[i] + 1) + std::string(1, char('0' + texSize[i]));
    return s;
}

// Writes the stage count first and then only the active stages, so leftovers in unused stages do
// not make two equal shaders look different.
std::string FFPixelKey::Encode() const {
    std::string s = "P";
    s += char('0' + stages) + std::string(1, char('0' + specular)) + char('0' + flat) +
         char('0' + pointSprite) + char('A' + (alphaFunc & 0x3f)) + char('0' + stage0AlphaByUniform);
    for (int i = 0; i < stages; ++i) {
        const FFStage &t = stage[i];
        // Six bits are enough: the operations end at 26, and an argument is a 4-bit source plus
        // the complement (0x10) and alpha-replicate (0x20) flags. A complemented texture is 0x12
        // and becomes 'S'.
        for (DWORD v : {t.colorOp, t.colorArg0, t.colorArg1, t.colorArg2, t.alphaOp, t.alphaArg0, t.alphaArg1,
                        t.alphaArg2, t.resultArg})
            s += char('A' + (v & 0x3f));
    }
    return s;
}

// Generates ff_main in order: position, colours, eight texture coordinates, point size. What
// changes the shape of the program comes from the key; matrices, materials and light values are
// uniforms, so changing them needs no new text. The i and v names used here are not declared here,
// so VertexPrelude has to supply them.
std::string BuildFFVertexShader(const FFVertexKey &k) {
    std::string s = VertexPrelude(k.flat);
    s += "uniform mat4 sc_WorldView;\nuniform mat4 sc_WorldViewProj;\nuniform mat4 sc_NormalMatrix;\n"
         "uniform vec4 sc_MatDiffuse;\nuniform vec4 sc_MatAmbient;\nuniform vec4 sc_MatSpecular;\n"
         "uniform vec4 sc_MatEmissive;\nuniform float sc_MatPower;\nuniform vec4 sc_GlobalAmbient;\n"
         "uniform ivec4 sc_ColorSource;\nuniform int sc_Normalize;\nuniform int sc_LocalViewer;\n"
         "uniform int sc_LightType[8];\nuniform vec4 sc_LightDiffuse[8];\nuniform vec4 sc_LightSpecular[8];\n"
         "uniform vec4 sc_LightAmbient[8];\nuniform vec4 sc_LightPosition[8];\nuniform vec4 "
         "sc_LightDirection[8];\n"
         "uniform vec4 sc_LightAtten[8];\nuniform vec4 sc_LightSpot[8];\n"
         "uniform vec4 sc_PointSize;\nuniform vec4 sc_PointScale;\nuniform vec4 sc_Viewport;\n";
    // Material colours from the vertex when asked and present, else from the material.
    s += "vec4 sc_Source(int src, vec4 material) {\n";
    // The numbers follow D3DMATERIALCOLORSOURCE: 0 is the material, 1 the first vertex colour, 2
    // the second.
    s += std::string("  if (src == 1) return ") + (k.color0 ? "iColor0" : "material") + ";\n";
    s += std::string("  if (src == 2) return ") + (k.color1 ? "iColor1" : "material") + ";\n";
    s += "  return material;\n}\n";
    s += "void ff_main() {\n";
    // With a 640 by 480 viewport at the origin, pixel (0, 0) gives ndc (-0.998, 0.998), the centre
    // of the top left pixel, as y is flipped. Multiplying by w cancels the later perspective
    // divide, so position and depth come out as given.
    if (k.rhw) {
        // Screen-space input: pixel centres sit on integer coordinates; w carries 1/rhw so that
        // interpolation stays perspective-correct.
        s += "  float w = iPosition.w != 0.0 ? 1.0 / iPosition.w : 1.0;\n"
             "  vec2 ndc = vec2((iPosition.x + 0.5 - sc_Viewport.x) / sc_Viewport.z * 2.0 - 1.0,\n"
             "                  1.0 - (iPosition.y + 0.5 - sc_Viewport.y) / sc_Viewport.w * 2.0);\n"
             "  gl_Position = vec4(ndc * w, iPosition.z * w, w);\n"
             "  vec4 eye = vec4(0.0, 0.0, 0.0, 1.0);\n";
    } else {
        // One product for the position; the eye-space point only where lighting or point scaling reads it.
        s += "  vec4 eye = iPosition * sc_WorldView;\n  gl_Position = iPosition * sc_WorldViewProj;\n";
    }
    // Pre-transformed vertices are not lit even when the key asks for lighting; they take the else
    // branch and pass their colours through.
    if (k.lighting && !k.rhw) {
        // The w of 0.0 keeps any translation out of the normal, and the length test avoids
        // normalising a zero vector, which GLSL leaves undefined. Without a normal N is zero, so
        // only the emissive and ambient terms remain.
        if (k.normal)
            s += "  vec3 N = (vec4(iNormal.xyz, 0.0) * sc_NormalMatrix).xyz;\n"
                 "  if (sc_Normalize != 0 && dot(N, N) > 0.0) N = normalize(N);\n";
        else
            s += "  vec3 N = vec3(0.0);\n";
        // The four parts of sc_ColorSource select diffuse, ambient, specular and emissive, in that
        // order. V points from the vertex to the eye at the origin, or along -z for a non-local
        // viewer, since the D3D eye looks down +z.
        s += "  vec4 Cd = sc_Source(sc_ColorSource.x, sc_MatDiffuse);\n"
             "  vec4 Ca = sc_Source(sc_ColorSource.y, sc_MatAmbient);\n"
             "  vec4 Cs = sc_Source(sc_ColorSource.z, sc_MatSpecular);\n"
             "  vec4 Ce = sc_Source(sc_ColorSource.w, sc_MatEmissive);\n"
             "  vec3 P = eye.xyz / (eye.w != 0.0 ? eye.w : 1.0);\n"
             "  vec3 V = sc_LocalViewer != 0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
             "  vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
        // Type 3 is directional, 2 is a spot and other values act as a point light.
        // sc_LightDirection has two senses: for a directional light it is used as L and so must
        // point towards the light, while for a spot it runs along the beam, as it is compared with
        // -L. Attenuation (1, 0, 0.25) at distance 2 gives 1 / (1 + 1) = 0.5, and 0 beyond the
        // range in w. Spot limits are cosines: inner 0.9, outer 0.7 and rho 0.8 give 0.5, raised
        // to the falloff in z.
        s += "  for (int i = 0; i < " + std::to_string(k.lights) +
             "; ++i) {\n"
             "    vec3 L;\n    float att = 1.0;\n"
             "    if (sc_LightType[i] == 3) {\n      L = sc_LightDirection[i].xyz;\n    } else {\n"
             "      vec3 d = sc_LightPosition[i].xyz - P;\n      float dist = length(d);\n"
             "      L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n"
             "      if (dist > sc_LightAtten[i].w) att = 0.0;\n"
             "      else att = 1.0 / max(sc_LightAtten[i].x + sc_LightAtten[i].y * dist + sc_LightAtten[i].z "
             "* dist * dist, 1e-6);\n"
             "      if (sc_LightType[i] == 2) {\n"
             "        float rho = dot(-L, sc_LightDirection[i].xyz);\n"
             "        float inner = sc_LightSpot[i].x, outer = sc_LightSpot[i].y;\n"
             "        float spot = rho > inner ? 1.0 : rho <= outer ? 0.0 : pow(max((rho - outer) / "
             "max(inner - outer, 1e-6), 0.0), sc_LightSpot[i].z);\n"
             "        att *= spot;\n"
             "      }\n    }\n"
             "    amb += sc_LightAmbient[i].rgb * att;\n"
             "    float NdotL = max(dot(N, L), 0.0);\n"
             "    dif += sc_LightDiffuse[i].rgb * NdotL * att;\n";
        // Without this part spe stays zero and vD1 carries only the alpha of Cs. The test on
        // sc_MatPower also avoids pow(0.0, 0.0), which is undefined in GLSL.
        if (k.specular)
            s += "    if (NdotL > 0.0 && sc_MatPower > 0.0) {\n"
                 "      vec3 H = normalize(L + V);\n"
                 "      spe += sc_LightSpecular[i].rgb * pow(max(dot(N, H), 0.0), sc_MatPower) * att;\n    "
                 "}\n";
        s += "  }\n";
        // Light sums are clamped only here, after all lights are added. Alpha comes from the
        // diffuse source alone; lights do not change it.
        s += "  vD0 = clamp(vec4(Ce.rgb + Ca.rgb * (sc_GlobalAmbient.rgb + amb) + Cd.rgb * dif, Cd.a), 0.0, "
             "1.0);\n"
             "  vD1 = clamp(vec4(Cs.rgb * spe, Cs.a), 0.0, 1.0);\n";
    } else {
        // A missing diffuse colour becomes opaque white and a missing specular zero, the neutral
        // values for modulating and adding.
        s += std::string("  vD0 = ") + (k.color0 ? "iColor0" : "vec4(1.0)") + ";\n";
        s += std::string("  vD1 = ") + (k.color1 ? "iColor1" : "vec4(0.0)") + ";\n";
    }
    // texSize is indexed by the input set, not by the output, so the test for -1 must come first.
    // With texSource[1] = 0 and texSize[0] = 2, vT1 reads iTexCoord0. Outputs without an input
    // still get a value, as a pixel stage may read them.
    for (int i = 0; i < 8; ++i) {
        std::string out = "  vT" + std::to_string(i) + " = ";
        int src = k.texSource[i];
        if (src < 0 || k.texSize[src] == 0)
            s += out + "vec4(0.0, 0.0, 0.0, 1.0);\n";
        else
            s += out + "iTexCoord" + std::to_string(src) + ";\n";
    }
    if (k.points) {
        s += std::string("  float ps = ") + (k.psize ? "iPSize.x" : "sc_PointSize.x") + ";\n";
        // Left out for pre-transformed vertices, whose eye position is only a constant. Size 4
        // with scale (0, 0, 1), w 480 and distance 240 gives 4 * 480 / 240 = 8.
        if (k.pointScale && !k.rhw)
            s += "  float de = length(eye.xyz);\n"
                 "  ps = ps * sc_PointScale.w * sqrt(1.0 / max(sc_PointScale.x + sc_PointScale.y * de + "
                 "sc_PointScale.z * de * de, 1e-12));\n";
        // Comes after the scaling so that the minimum in y and the maximum in z bound the final
        // size.
        s += "  gl_PointSize = clamp(ps, sc_PointSize.y, sc_PointSize.z);\n";
    }
    s += "}\n";
    s += VertexMain("ff_main", k.points);
    return s;
}

namespace {

// Returns a GLSL expression built on the locals that BuildFFPixelShader declares. Complement goes
// before alpha replicate, so a texture argument with both flags gives vec4((vec4(1.0) - t).a), one
// minus alpha in all four parts.
std::string Arg(DWORD arg, int stage) {
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        base = "diffuse";
        break;
    case D3DTA_CURRENT:
        // No stage comes before stage 0, so its current colour is the diffuse one.
        base = stage == 0 ? "diffuse" : "current";
        break;
    case D3DTA_TEXTURE:
        base = "t";
        break;
    case D3DTA_TFACTOR:
        base = "sc_TFactor";
        break;
    case D3DTA_SPECULAR:
        base = "specular";
        break;
    case D3DTA_TEMP:
        base = "temp";
        break;
    default:
        base = "vec4(1.0)";
        break;
    }
    if (arg & D3DTA_COMPLEMENT)
        base = "(vec4(1.0) - " + base + ")";
    if (arg & D3DTA_ALPHAREPLICATE)
        base = "vec4(" + base + ".a)";
    return base;
}

// Returns a whole vec4 expression, from which the caller keeps the rgb or the alpha. Results may
// leave the range 0 to 1, as the clamp comes when the stage is written. Arguments are pasted as
// text, some of them twice, so they must have no side effects.
std::string Op(DWORD op, const std::string &a0, const std::string &a1, const std::string &a2) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return "(" + a1 + " * " + a2 + ")";
    case D3DTOP_MODULATE2X:
        return "(" + a1 + " * " + a2 + " * 2.0)";
    case D3DTOP_MODULATE4X:
        return "(" + a1 + " * " + a2 + " * 4.0)";
    case D3DTOP_ADD:
        return "(" + a1 + " + " + a2 + ")";
    case D3DTOP_ADDSIGNED:
        return "(" + a1 + " + " + a2 + " - vec4(0.5))";
    case D3DTOP_ADDSIGNED2X:
        return "((" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0)";
    case D3DTOP_SUBTRACT:
        return "(" + a1 + " - " + a2 + ")";
    case D3DTOP_ADDSMOOTH:
        return "(" + a1 + " + " + a2 + " - " + a1 + " * " + a2 + ")";
    // a2 goes first in mix() because a factor of 1 must give a1: alpha 0.25 yields a quarter of a1
    // and three quarters of a2.
    case D3DTOP_BLENDDIFFUSEALPHA:
        return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", t.a)";
    case D3DTOP_BLENDFACTORALPHA:
        return "mix(" + a2 + ", " + a1 + ", sc_TFactor.a)";
    // For texture colour already multiplied by its alpha, so a1 is added unscaled.
    case D3DTOP_BLENDTEXTUREALPHAPM:
        return "(" + a1 + " + " + a2 + " * (1.0 - t.a))";
    case D3DTOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
    // Equals the dot product of both arguments expanded from 0..1 to -1..1, since (2x - 1)(2y - 1)
    // = 4(x - 0.5)(y - 0.5). The scalar is spread to all four parts.
    case D3DTOP_DOTPRODUCT3:
        return "vec4(clamp(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)), 0.0, 1.0))";
    case D3DTOP_MULTIPLYADD:
        return "(" + a0 + " + " + a1 + " * " + a2 + ")";
    // Here a0 is the weight, taken per component: 1 gives a1, 0 gives a2.
    case D3DTOP_LERP:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_PREMODULATE:
        return "(" + a1 + " * " + a2 + ")";
    default:
        return a1; // bump mapping is not emulated
    }
}

// Decides whether a stage samples its texture. The two texture-alpha blends read t.a whatever
// their arguments are, and the select operations ignore the argument they do not pick. For the
// rest a0 counts too, though most operations do not read it.
bool UsesTexture(const FFStage &t) {
    auto uses = [](DWORD op, DWORD a0, DWORD a1, DWORD a2) {
        if (op == D3DTOP_DISABLE)
            return false;
        if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM)
            return true;
        bool u1 = (a1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE, u2 = (a2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE,
             u0 = (a0 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
        if (op == D3DTOP_SELECTARG1)
            return u1;
        if (op == D3DTOP_SELECTARG2)
            return u2;
        return u0 || u1 || u2;
    };
    return uses(t.colorOp, t.colorArg0, t.colorArg1, t.colorArg2) ||
           uses(t.alphaOp, t.alphaArg0, t.alphaArg1, t.alphaArg2);
}

// Must match the choices BuildFFPixelShader writes for sc_Stage0AlphaOp; an operation added only
// here would run as plain modulate.
bool SharedStage0AlphaOp(DWORD op) {
    return op == D3DTOP_DISABLE || op == D3DTOP_MODULATE || op == D3DTOP_MODULATE2X ||
           op == D3DTOP_MODULATE4X;
}

} // namespace

// Lets keys that differ only in the alpha operation of stage 0 share one program. The key loses
// the real operation, so the caller must have it from elsewhere to set sc_Stage0AlphaOp:
// MODULATE2X (5) is stored as MODULATE (4) and the uniform has to be 5. A second call changes
// nothing.
void ShareStage0Alpha(FFPixelKey &k) {
    if (k.stages == 0 || k.stage0AlphaByUniform || !SharedStage0AlphaOp(k.stage[0].alphaOp))
        return;
    FFStage shared = k.stage[0];
    shared.alphaOp = D3DTOP_MODULATE;
    // Turning DISABLE into MODULATE brings the alpha arguments into play. If one of them is the
    // texture and nothing else in the stage reads it, sharing would add a fetch, so the key stays
    // as it was.
    if (UsesTexture(shared) != UsesTexture(k.stage[0]))
        return;
    k.stage[0] = shared;
    k.stage0AlphaByUniform = true;
}

// Each active stage becomes a block that samples if needed, works out colour and alpha separately
// and stores both in current or temp, where later stages find them through Arg(). With no stages
// the diffuse colour passes straight on.
std::string BuildFFPixelShader(const FFPixelKey &k) {
    std::string s = PixelPrelude(k.flat);
    for (int i = 0; i < 8; ++i)
        s += "uniform sampler2D sc_Tex" + std::to_string(i) + ";\n";
    s += "uniform vec4 sc_TFactor;\n";
    if (k.stage0AlphaByUniform)
        s += "uniform int sc_Stage0AlphaOp;\n";
    s += "vec4 ff_main() {\n  vec4 diffuse = vD0;\n  vec4 specular = vD1;\n  vec4 current = diffuse;\n"
         "  vec4 temp = vec4(0.0);\n  vec4 t = vec4(1.0);\n";
    for (int i = 0; i < k.stages; ++i) {
        const FFStage &st = k.stage[i];
        std::string n = std::to_string(i);
        s += "  {\n";
        // With point sprites each sampling stage uses gl_PointCoord, so the texture spans the
        // point in place of the interpolated coordinates.
        if (UsesTexture(st)) {
            std::string coord = k.pointSprite ? "gl_PointCoord" : "vT" + n + ".xy";
            s += "    t = texture(sc_Tex" + n + ", " + coord + ");\n";
        }
        std::string colour = Op(st.colorOp, Arg(st.colorArg0, i), Arg(st.colorArg1, i), Arg(st.colorArg2, i));
        // A disabled alpha operation passes on the alpha that reached the stage, which for stage 0
        // is the diffuse alpha.
        auto alphaOf = [&](DWORD op) {
            return op == D3DTOP_DISABLE
                       ? (i == 0 ? std::string("diffuse") : std::string("current"))
                       : Op(op, Arg(st.alphaArg0, i), Arg(st.alphaArg1, i), Arg(st.alphaArg2, i));
        };
        std::string alpha = alphaOf(st.alphaOp);
        if (i == 0 && k.stage0AlphaByUniform) {
            // Each choice is the expression its own program computes, so that both give the same bits.
            alpha = "sc_Stage0AlphaOp == " + std::to_string(static_cast<int>(D3DTOP_DISABLE)) + " ? " +
                    alphaOf(D3DTOP_DISABLE);
            // The chain tests 1 (DISABLE), then 5 and 6 (MODULATE2X and 4X), and ends in MODULATE,
            // so any other uniform value means a plain modulate.
            for (DWORD op : {D3DTOP_MODULATE2X, D3DTOP_MODULATE4X})
                alpha +=
                    " : sc_Stage0AlphaOp == " + std::to_string(static_cast<int>(op)) + " ? " + alphaOf(op);
            alpha += " : " + alphaOf(D3DTOP_MODULATE);
        }
        std::string dest = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "current";
        // Both halves are evaluated before the destination is written, so the alpha expression
        // still sees the old current and temp.
        s += "    vec4 c = " + colour + ";\n    vec4 a = " + alpha + ";\n";
        s += "    " + dest + " = clamp(vec4(c.rgb, a.a), 0.0, 1.0);\n  }\n";
    }
    // Added after the last stage and to rgb only, so the alpha handed on is the one the stages
    // produced.
    if (k.specular)
        s += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    s += "  return current;\n}\n";
    s += PixelMain("ff_main", k.alphaFunc);
    return s;
}

} // namespace sc::d3d9
