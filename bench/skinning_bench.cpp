// Skinning a 10,000-vertex, 60-bone character once per frame: the renderer's SkinMesh (pose the
// bone tree at the object's clock, blend the weighted vertices, recompute the normals, write
// positions and normals into the object's vertex buffer on the device) against the same blend
// written as a plain loop over arrays into a plain array of vertices. The renderer's path should
// stay within 3x of the plain loop and allocate nothing per frame (the "allocs" counter).
//
// Measure in a release build, not the sanitized test build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BENCH=ON
//   cmake --build build-release -j3 --target skinning_bench
//   (. scripts/env.sh; build-release/bin/skinning_bench --benchmark_repetitions=5)
#include "render/CSR_MeshData.h"
#include "render/MeshServices.h"
#include "render/MeshVertex.h"
#include "render/Skinning.h"

#include "d3d9/d3d9.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// Every allocation of the process is counted, so that a frame's allocations can be reported.
namespace {
std::atomic<size_t> gAllocations{0};
}
// Out of line, so that the compiler does not pair the library's free with an inlined new.
[[gnu::noinline]] void *operator new(size_t size) {
    ++gAllocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void *p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kGrid = 100; // 100 x 100 vertices
constexpr int kVertices = kGrid * kGrid;
constexpr int kBones = 60;
constexpr int kKeys = 31;
constexpr DWORD kPeriod = 33; // milliseconds between keys

// The character as plain arrays: vertex positions, two weights per vertex, triangle corners, and
// per bone its parent, inverse bind matrix and key track.
struct Rig {
    std::vector<D3DXVECTOR3> positions;
    std::vector<int> weightBone;     // two per vertex
    std::vector<float> weightValue;  // two per vertex
    std::vector<DWORD> corners;      // three per face
    std::vector<int> parent;         // -1 for the root
    std::vector<D3DXMATRIX> inverse; // per bone
    std::vector<BoneKey> keys;       // kKeys per bone
};

Rig MakeRig() {
    Rig r;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            r.positions.emplace_back(x * 0.01f, y * 0.02f, 0.05f * std::sin(x * 0.1f));
            // Each row of vertices hangs on two neighbouring bones along the height.
            const int bone = y * (kBones - 1) / kGrid;
            r.weightBone.push_back(bone);
            r.weightBone.push_back(bone + 1);
            const float f = (y * (kBones - 1) % kGrid) / static_cast<float>(kGrid);
            r.weightValue.push_back(1.0f - f);
            r.weightValue.push_back(f);
        }
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            const DWORD a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            r.corners.insert(r.corners.end(), {a, b, c, b, d, c});
        }
    for (int b = 0; b < kBones; ++b) {
        r.parent.push_back(b == 0 ? -1 : (b - 1) / 2);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 0.0f, -b * 2.0f / kBones, 0.0f);
        r.inverse.push_back(m);
        for (int k = 0; k < kKeys; ++k) {
            BoneKey key;
            key.Time = k * kPeriod;
            const float angle = 0.3f * std::sin(0.2f * k + b);
            key.Rotation = D3DXQUATERNION(0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2));
            key.Translation = D3DXVECTOR3(0.01f * k, b * 2.0f / kBones, 0.0f);
            r.keys.push_back(key);
        }
    }
    return r;
}

// The same character as the renderer's mesh: one object, one face group, the skin bones with
// their children and weights, the keys attached and the clock running.
void BuildMesh(const Rig &r, CSR_MeshData &mesh) {
    auto object = std::make_unique<CSR_MeshObject>();
    object->VertexCount = kVertices;
    object->Positions = r.positions;
    object->Normals.assign(kVertices, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    object->UVs.assign(kVertices, D3DXVECTOR2(0.0f, 0.0f));
    auto group = std::make_unique<CSR_FaceGroup>();
    for (size_t f = 0; f + 2 < r.corners.size(); f += 3) {
        MeshFace face{};
        for (int c = 0; c < 3; ++c)
            face.Corners[c] = static_cast<WORD>(r.corners[f + c]);
        group->Faces.push_back(face);
    }
    object->FaceGroups.push_back(std::move(*group));
    // Each bone's children and weights gathered first, then laid out bone after bone in the
    // skin's arrays, each run with its spare entry.
    std::vector<std::vector<DWORD>> children(kBones);
    std::vector<std::vector<SkinWeight>> weights(kBones);
    for (int b = 1; b < kBones; ++b)
        children[r.parent[b]].push_back(b);
    for (int v = 0; v < kVertices; ++v)
        for (int j = 0; j < 2; ++j)
            weights[r.weightBone[2 * v + j]].push_back({static_cast<DWORD>(v), r.weightValue[2 * v + j]});
    CSR_Skin &skin = object->SkinBones;
    auto allWeights = skin.Weights.Edit();
    auto allChildren = skin.Children.Edit();
    for (int b = 0; b < kBones; ++b) {
        CSR_SkinBone &bone = skin.Bones.Edit().emplace_back();
        bone.Parent = r.parent[b];
        bone.InverseBindMatrix = r.inverse[b];
        bone.KeyCount = kKeys;
        bone.Keys.assign(r.keys.begin() + b * kKeys, r.keys.begin() + (b + 1) * kKeys);
        bone.ChildCount = static_cast<DWORD>(children[b].size());
        bone.Children = ArrayRange{static_cast<DWORD>(allChildren.size()), bone.ChildCount + 1};
        allChildren.insert(allChildren.end(), children[b].begin(), children[b].end());
        allChildren.push_back(0);
        bone.WeightCount = static_cast<DWORD>(weights[b].size());
        bone.Weights = ArrayRange{static_cast<DWORD>(allWeights.size()), bone.WeightCount + 1};
        allWeights.insert(allWeights.end(), weights[b].begin(), weights[b].end());
        allWeights.push_back({});
    }
    object->BoneFrameTime = 0;
    object->BoneLastKeyTime = (kKeys - 1) * kPeriod;
    mesh.Objects.push_back(std::move(object));
    mesh.ViewMatrix = std::make_unique<D3DXMATRIX>();
    D3DXMatrixIdentity(mesh.ViewMatrix.get());
}

IDirect3DDevice9 *MakeDevice(IDirect3D9 **d3d) {
    *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!*d3d)
        return nullptr;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9 *device = nullptr;
    (*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device);
    return device;
}

void RendererSkinMesh(benchmark::State &state) {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = MakeDevice(&d3d);
    if (!device) {
        state.SkipWithError("no device");
        if (d3d)
            d3d->Release();
        return;
    }
    {
        const Rig rig = MakeRig();
        CSR_MeshData mesh;
        BuildMesh(rig, mesh);
        if (FAILED(CreateMeshVertexBuffers(&mesh, device, mesh.VertexBuffers)) ||
            mesh.VertexBuffers.empty()) {
            state.SkipWithError("no vertex buffer");
        } else {
            CSR_MeshObject &object = *mesh.Objects[0];
            SkinMesh(&mesh, mesh.VertexBuffers); // warm: the scratch array reaches its size
            DWORD frame = 0;
            size_t allocations = 0;
            for (auto _ : state) {
                object.BoneFrameTime = static_cast<INT>((frame++ * 16) % object.BoneLastKeyTime);
                const size_t before = gAllocations;
                benchmark::DoNotOptimize(SkinMesh(&mesh, mesh.VertexBuffers));
                allocations += gAllocations - before;
            }
            state.counters["allocs"] =
                benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
        }
    }
    device->Release();
    d3d->Release();
}
BENCHMARK(RendererSkinMesh)->Unit(benchmark::kMicrosecond);

// The plain loop: the key of the frame, the bone matrices from the same slerp and translation,
// the weighted blend (each vertex through the bone's inverse bind matrix, then its pose), the face normals
// summed per corner and normalised, and the positions and normals copied into a plain array of 68-byte
// vertices.
void PlainLoop(benchmark::State &state) {
    const Rig r = MakeRig();
    std::vector<D3DXMATRIX> skin(kBones);
    std::vector<D3DXVECTOR3> out(kVertices), normals(kVertices);
    std::vector<MeshVertex> vertices(kVertices);
    const DWORD last = (kKeys - 1) * kPeriod;
    DWORD frame = 0;
    for (auto _ : state) {
        DWORD t = (frame++ * 16) % last;
        t = (t / kPeriod) * kPeriod;
        const int k = static_cast<int>(t / kPeriod);
        const int k1 = std::min(k + 1, kKeys - 1);
        const float f = k1 == k ? 0.0f : static_cast<float>(t - k * kPeriod) / kPeriod;
        for (int b = 0; b < kBones; ++b) {
            const BoneKey &a = r.keys[b * kKeys + k], &c = r.keys[b * kKeys + k1];
            D3DXQUATERNION q;
            QuatSlerp(a.Rotation, c.Rotation, f, &q);
            D3DXMATRIX rotation, pose;
            QuatToMatrix(q, &rotation);
            const D3DXVECTOR3 move = a.Translation + f * (c.Translation - a.Translation);
            pose = rotation;
            pose._41 = move.x;
            pose._42 = move.y;
            pose._43 = move.z;
            skin[b] = pose;
        }
        for (int v = 0; v < kVertices; ++v) {
            D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
            const D3DXVECTOR3 &p = r.positions[v];
            for (int j = 0; j < 2; ++j) {
                const int bone = r.weightBone[2 * v + j];
                const D3DXMATRIX &i = r.inverse[bone], &m = skin[bone];
                const float w = r.weightValue[2 * v + j];
                const D3DXVECTOR3 a(i._11 * p.x + i._21 * p.y + i._31 * p.z + i._41,
                                    i._12 * p.x + i._22 * p.y + i._32 * p.z + i._42,
                                    i._13 * p.x + i._23 * p.y + i._33 * p.z + i._43);
                sum.x += w * (m._11 * a.x + m._21 * a.y + m._31 * a.z + m._41);
                sum.y += w * (m._12 * a.x + m._22 * a.y + m._32 * a.z + m._42);
                sum.z += w * (m._13 * a.x + m._23 * a.y + m._33 * a.z + m._43);
            }
            out[v] = sum;
            normals[v] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        }
        for (size_t i = 0; i < r.corners.size(); i += 3) {
            const D3DXVECTOR3 &p0 = out[r.corners[i]], &p1 = out[r.corners[i + 1]],
                              &p2 = out[r.corners[i + 2]];
            const D3DXVECTOR3 u = p0 - p1, w = p2 - p1;
            D3DXVECTOR3 n(w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, w.x * u.y - w.y * u.x);
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (length != 0.0f)
                n /= length;
            for (int c = 0; c < 3; ++c)
                normals[r.corners[i + c]] += n;
        }
        for (int v = 0; v < kVertices; ++v) {
            std::memcpy(vertices[v].Position, &out[v], 12);
            std::memcpy(vertices[v].Normal, &normals[v], 12);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
