// The vertex split per texture vertex runs once per mesh for the record and once for the skin;
// it should grow linearly with the mesh.
#include "SceneConversion.h"

#include <benchmark/benchmark.h>

// A grid of n x n quads whose texture vertices are cut along every row, so that every inner
// vertex is split.
static Mesh Grid(int n) {
    Mesh mesh;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh.verts.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
    auto at = [n](int x, int y) { return static_cast<DWORD>(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x <= n; ++x) {
            mesh.tVerts.emplace_back(static_cast<float>(x) / n, static_cast<float>(y) / n, 0.0f);
            mesh.tVerts.emplace_back(static_cast<float>(x) / n, static_cast<float>(y + 1) / n, 0.0f);
        }
    }
    auto tv = [n](int x, int row, int top) { return static_cast<DWORD>(row * 2 * (n + 1) + x * 2 + top); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            Face a, b;
            a.setVerts(at(x, y), at(x + 1, y), at(x + 1, y + 1));
            b.setVerts(at(x, y), at(x + 1, y + 1), at(x, y + 1));
            mesh.faces.push_back(a);
            mesh.faces.push_back(b);
            TVFace ta, tb;
            ta.setTVerts(tv(x, y, 0), tv(x + 1, y, 0), tv(x + 1, y, 1));
            tb.setTVerts(tv(x, y, 0), tv(x + 1, y, 1), tv(x, y, 1));
            mesh.tvFace.push_back(ta);
            mesh.tvFace.push_back(tb);
        }
    }
    mesh.buildNormals();
    return mesh;
}

static void BM_VertexSplit(benchmark::State &state) {
    Mesh mesh = Grid(static_cast<int>(state.range(0)));
    std::vector<ExportVertex> vertices;
    std::vector<SplitVertexList> lists;
    std::vector<FaceCorners> faces;
    for (auto _ : state) {
        uint32_t n = CountSplitVertices(mesh);
        BuildVertexTable(mesh, Matrix3(), n, vertices, lists, faces);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetComplexityN(mesh.getNumVerts());
}
BENCHMARK(BM_VertexSplit)->Arg(16)->Arg(32)->Arg(64)->Complexity();
