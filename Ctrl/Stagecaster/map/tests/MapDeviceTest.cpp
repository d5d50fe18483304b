// The map's vertex and index buffers on a headless device.
#include "BezierPatch.h"
#include "map_testing/BspTestMap.h"
#include "BspWorld.h"
#include "MapDevice.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"

#include <base/strings.h>
#include <d3d9/d3d9.h>

#include <cstring>

namespace {

class MapDeviceTest : public MapDeviceTestBase {
protected:
    // Copies the first bytes of a vertex or index buffer out through a read-only lock. If the lock
    // fails, the expectation records it and the result stays all zero, so the caller's comparisons
    // still run on a vector of the right size.
    template <typename Buffer> std::vector<uint8_t> Contents(Buffer *buffer, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        void *data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        if (data)
            std::memcpy(out.data(), data, bytes);
        buffer->Unlock();
        return out;
    }

    oa::StyleTree tree;
};

TEST_F(MapDeviceTest, MapAndPatchBuffersHoldTheVerticesAndIndexes) {
    BspTestMap map;
    // The map stores a colour as the bytes red, green, blue, alpha, while the vertex buffer holds
    // it with alpha on top. The bytes 11 22 33 44 must therefore come back as 0x44112233.
    map.verts[0].Color[0] = 0x11;
    map.verts[0].Color[1] = 0x22;
    map.verts[0].Color[2] = 0x33;
    map.verts[0].Color[3] = 0x44;
    ASSERT_TRUE(tree.Write("maps/d.bsp", map.Build()));
    BspWorld world;
    ConstructBspWorld(world, device_, false);
    ASSERT_TRUE(LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/maps/d.bsp"), CString(L"oa"), false));
    ASSERT_NE(world.VertexBuffer, nullptr);
    ASSERT_NE(world.IndexBuffer, nullptr);
    D3DVERTEXBUFFER_DESC vdesc{};
    world.VertexBuffer->GetDesc(&vdesc);
    // 17 vertices of 68 bytes make 1156 bytes, so padding added to the vertex record would show up
    // here.
    EXPECT_EQ(vdesc.Size, 17 * 68u);
    EXPECT_EQ(vdesc.FVF, BSP_VERTEX_FVF);
    std::vector<uint8_t> bytes = Contents(world.VertexBuffer, 17 * sizeof(BspVertex));
    BspVertex first;
    std::memcpy(&first, bytes.data(), sizeof(first));
    EXPECT_EQ(first.Color, 0x44112233u);
    EXPECT_FLOAT_EQ(first.Position[0], -256.0f);
    EXPECT_FLOAT_EQ(first.Normal[2], 1.0f);
    EXPECT_FLOAT_EQ(first.Tex[0], -4.0f);
    // Twelve 32-bit indexes, 48 bytes in all, must equal the copy the world keeps in memory.
    std::vector<uint8_t> idx = Contents(world.IndexBuffer, 12 * 4);
    EXPECT_EQ(std::memcmp(idx.data(), world.IndexCopy.data(), 12 * 4), 0);

    const BezierPatch &patch = *world.Patches.at(1);
    ASSERT_NE(patch.VertexBuffer, nullptr);
    ASSERT_NE(patch.IndexBuffer, nullptr);
    // The patch is a grid of 3 by 3 vertices. Its 2 by 2 cells, with two triangles each, need 2 *
    // 2 * 2 * 3 = 24 indexes, and vertex 4 of the 9 is the middle one read below.
    std::vector<uint8_t> pidx = Contents(patch.IndexBuffer, 24 * 4);
    EXPECT_EQ(std::memcmp(pidx.data(), patch.Indexes.data(), 24 * 4), 0);
    std::vector<uint8_t> pv = Contents(patch.VertexBuffer, 9 * sizeof(BspVertex));
    BspVertex centre;
    std::memcpy(&centre, pv.data() + 4 * sizeof(BspVertex), sizeof(centre));
    EXPECT_FLOAT_EQ(centre.Position[0], 16.0f);
    EXPECT_EQ(centre.Color, 0xFFFFFFFFu); // opaque white stays opaque white

    // Clearing and destroying release every buffer (the fixture checks the device's count).
    DestroyBspWorld(world);
    EXPECT_EQ(world.VertexBuffer, nullptr);
}

TEST_F(MapDeviceTest, ARefusedMapReleasesWhatItMade) {
    BspTestMap map;
    map.entities.clear();
    // So many entities make the load fail. The world has a device all the same, so buffers made
    // before the refusal would have to be released again.
    for (int i = 0; i < 1100; ++i)
        map.entities += "{ \"origin\" \"0 0 8\" }\n";
    ASSERT_TRUE(tree.Write("maps/e.bsp", map.Build()));
    BspWorld world;
    ConstructBspWorld(world, device_, false);
    EXPECT_FALSE(
        LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/maps/e.bsp"), CString(L"oa"), false));
    EXPECT_EQ(world.VertexBuffer, nullptr);
    EXPECT_EQ(world.IndexBuffer, nullptr);
    EXPECT_TRUE(world.Patches.empty());
    DestroyBspWorld(world);
}

} // namespace
