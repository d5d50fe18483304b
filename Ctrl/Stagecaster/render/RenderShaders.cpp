#include "RenderShaders.h"

// The vertex shader: clip position, both texture sets, the lighting value that indexes the ramp,
// the clip position for the shadow lookup and the normalised distance as the colour.
const char *const kRenderVertexShader = R"(
uniform mat4 WorldViewMatrix;
uniform mat4 WorldViewProjMatrix;
uniform vec4 Color;
uniform vec4 LightDirection;
uniform float FarClip;

void vs_main() {
    vec4 p = iPosition * WorldViewProjMatrix;
    gl_Position = p;
    vT0 = iTexCoord0;
    vT1 = iTexCoord1;
    float u = max(dot(vec4(LightDirection.xyz, 0.0), vec4(iNormal.xyz, 0.0)), 0.0);
    vT2 = vec4(u, 0.5, 0.0, 1.0);
    vT3 = p;
    vD0 = vec4(length(p) / FarClip);
}
)";

// The pixel shader of the main, shadow and volume passes, switched by its boolean constants.
// Samplers: the two material textures, the ramp, the shadow map and the volume texture.
const char *const kRenderPixelShader = R"(
uniform sampler2D Tex0;
uniform sampler2D Tex1;
uniform sampler2D Tex2;
uniform sampler2D Tex3;
uniform sampler2D Tex4;
uniform int ModulateRatio0;
uniform int ModulateRatio1;
uniform int AlphaBlend;
uniform bool bVolumeLight = false;
uniform bool DrawShadow;
uniform bool GenerateShadow;
uniform bool GenerateVolume;
uniform vec4 ScreenLightPos;
uniform int NUM_SAMPLES = 50;
uniform float Density = 0.6;
uniform float weight = 0.3;
uniform float Decay = 0.5;
uniform float Exposure = 1.0;

vec4 ShadowCoordPostW;

vec4 ps_main() {
    vec4 t0 = texture(Tex0, vT0.xy);
    vec4 t1 = texture(Tex1, vT1.xy);
    vec4 t2 = texture(Tex2, vT2.xy);
    vec4 c = vD0;
    vec4 p = vT3;
    // Translucent texels of the first texture take its ratio; the second takes its own always.
    if (t0.a < 1.0) {
        if (ModulateRatio0 == 2)
            t0 *= 2.0;
        else if (ModulateRatio0 == 4)
            t0 *= 4.0;
    }
    if (ModulateRatio1 == 2)
        t1 *= 2.0;
    else if (ModulateRatio1 == 4)
        t1 *= 4.0;
    if (GenerateShadow) {
        t0.rgb = vec3(1.0);
        t1.rgb = vec3(1.0);
        t2.rgb = vec3(1.0);
    } else {
        c.rgb = vec3(1.0);
    }
    // The shadow map is looked up at the main camera's clip position, not the light's: kept so,
    // because stored spaces were authored to look like this.
    ShadowCoordPostW = vec4(0.5 * p.x / p.w + 0.5, 1.0 - (0.5 * p.y / p.w + 0.5), 1.0, 0.5 * p.w / p.w + 0.5);
    float s = 0.0;
    if (DrawShadow || (bVolumeLight && GenerateVolume)) {
        vec2 m = texture(Tex3, ShadowCoordPostW.xy).rg;
        float d = ShadowCoordPostW.z;
        float q = d <= m.x ? 1.0 : 0.0;
        float variance = m.y - m.x * m.x;
        float e = d - m.x;
        s = max(q, variance / (variance + e * e));
        if (s < 0.05)
            s = 1.0;
        if (s > 1.0)
            s = 1.0;
    }
    vec4 t3 = DrawShadow ? vec4(s, s, s, 0.0) : vec4(1.0);
    vec4 r;
    if (AlphaBlend == 0)
        r = t0.a > 0.0 ? c * t0 : c * t1;
    else
        r = c * t0 * t1;
    if (bVolumeLight && !GenerateVolume) {
        vec2 x = ShadowCoordPostW.xy;
        vec2 delta = (x - ScreenLightPos.xy) * (1.0 / float(NUM_SAMPLES) * Density);
        vec3 sum = texture(Tex4, x).rgb;
        float decay = 1.0;
        for (int i = 0; i < NUM_SAMPLES; ++i) {
            x -= delta;
            sum += texture(Tex4, x).rgb * decay * weight;
            decay *= Decay;
        }
        r.rgb = r.rgb * sum * Exposure;
    }
    if (bVolumeLight && GenerateVolume)
        r.rgb = vec3(s);
    return r * t2 * t3;
}
)";
