// The broad phase of the item collision test: whatever the boxes and however they move, every
// record the exact test finds touching the mover is among the near records, and far ones are not.
#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace {

const wchar_t *const kKinds[] = {L"Character", L"NPC", L"Object"};

struct BoxGridTest : ::testing::Test {
    CSR_CharacterRender render{nullptr, nullptr};
    std::mt19937 random{19};

    void TearDown() override {
        while (!render.Items.IsEmpty()) {
            auto *item = static_cast<CSR_RenderItem *>(render.Items[0]);
            render.SetItem(nullptr, 0, item->Id, item->Kind.Word(), L"");
        }
    }
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    // An object near a point of the cube of that half size (the first object's, if given).
    void Shape(CSR_MeshObject &o, float spread, const CSR_MeshObject *near = nullptr) {
        const D3DXVECTOR3 c =
            near ? near->DrawnPosition
                 : D3DXVECTOR3(Uniform(-spread, spread), Uniform(-spread, spread), Uniform(-spread, spread));
        o.DrawnPosition = c + D3DXVECTOR3(Uniform(-4, 4), Uniform(-4, 4), Uniform(-4, 4));
        o.BoundsMin = D3DXVECTOR3(Uniform(-6, 0), Uniform(-6, 0), Uniform(-6, 0));
        o.BoundsMax = D3DXVECTOR3(Uniform(0, 6), Uniform(0, 6), Uniform(0, 6));
    }
    // A record of one to three objects spread over the cube of that half size.
    void AddItem(int id, const wchar_t *kind, float spread) {
        auto *mesh = new CSR_MeshData;
        const int objects = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < objects; ++k) {
            auto o = std::make_unique<CSR_MeshObject>();
            Shape(*o, spread, k ? mesh->Objects[0].get() : nullptr);
            mesh->Objects.push_back(std::move(o));
        }
        render.SetItem(mesh, id, id, kind, L"");
    }
    std::set<int> Near(const CSR_RenderItem *mover, const wchar_t *kind) {
        std::vector<int> ids;
        render.NearItemIds(mover, kind, ids);
        return {ids.begin(), ids.end()};
    }
    // Every exact overlap of every record with every kind is found by the broad phase; returns
    // the number of near records over all queries.
    size_t CheckAll() {
        size_t found = 0;
        for (INT_PTR i = 0; i < render.Items.GetSize(); ++i) {
            auto *mover = static_cast<CSR_RenderItem *>(render.Items[i]);
            for (const wchar_t *kind : kKinds) {
                const std::set<int> near = Near(mover, kind);
                found += near.size();
                for (INT_PTR j = 0; j < render.Items.GetSize(); ++j) {
                    auto *other = static_cast<CSR_RenderItem *>(render.Items[j]);
                    if (other->Kind.Word() == kind &&
                        CSR_CharacterRender::ItemsOverlap(mover->Mesh, other->Mesh)) {
                        EXPECT_TRUE(near.count(other->Id)) << mover->Id << " touches " << other->Id;
                    }
                }
            }
        }
        return found;
    }
};

TEST_F(BoxGridTest, FindsEveryOverlapOfACrowdAndOnlyNearItems) {
    for (int id = 1; id <= 150; ++id)
        AddItem(id, kKinds[id % 3], 60.0f);
    const size_t near = CheckAll();
    // 150 items of three kinds queried for each kind: far fewer than all pairs come near.
    EXPECT_LT(near, size_t{150} * 150 / 4);
    EXPECT_GT(near, size_t{0});
}

TEST_F(BoxGridTest, FollowsScalesTransformsDrawnPositionsAndRemovals) {
    for (int id = 1; id <= 60; ++id)
        AddItem(id, kKinds[id % 3], 30.0f);
    CheckAll();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const auto *pick = static_cast<CSR_RenderItem *>(render.Items[random() % render.Items.GetSize()]);
        const int id = pick->Id;
        const std::wstring kind = pick->Kind.Word();
        switch (round % 4) {
        case 0: // a new size, mirrored on one axis
            render.SetItemScale(id, kind, Uniform(-300, 300), Uniform(10, 300), Uniform(10, 300));
            break;
        case 1:
            render.SetItemTransform(id, kind, 0, 0, 0, Uniform(10, 400), 100, 100, 0, 0, 0);
            break;
        case 2: // what a draw does to the drawn positions
            for (size_t k = 0; k < pick->Mesh->Objects.size(); ++k)
                Shape(*pick->Mesh->Objects[k], 30.0f, k ? pick->Mesh->Objects[0].get() : nullptr);
            render.ItemBoxes.Touch(pick);
            break;
        default: // a removal and a new item
            render.SetItem(nullptr, 0, id, kind, L"");
            AddItem(100 + round, kKinds[round % 3], 30.0f);
            break;
        }
        CheckAll();
    }
}

TEST_F(BoxGridTest, UnboundedHugeAndEmptyBoxes) {
    AddItem(1, L"Character", 0.0f);
    AddItem(2, L"Character", 0.0f);
    AddItem(3, L"NPC", 0.0f);
    auto *huge = static_cast<CSR_RenderItem *>(render.Items[1]);
    huge->Mesh->Objects[0]->BoundsMax = D3DXVECTOR3(1e30f, 1e30f, 1e30f);
    auto *nan = static_cast<CSR_RenderItem *>(render.Items[2]);
    nan->Mesh->Objects[0]->DrawnPosition.x = std::numeric_limits<float>::quiet_NaN();
    render.SetItem(new CSR_MeshData, 4, 4, L"Object", L""); // no objects: touches nothing
    render.ItemBoxes.Reset();
    CheckAll();
    auto *first = static_cast<CSR_RenderItem *>(render.Items[0]);
    EXPECT_TRUE(Near(first, L"Character").count(2));
    EXPECT_TRUE(Near(first, L"NPC").count(3)) << "a box that is not a number is near everything";
    EXPECT_TRUE(Near(first, L"Object").empty());
    EXPECT_TRUE(Near(static_cast<CSR_RenderItem *>(render.Items[3]), L"Character").empty());
    // Far apart, the huge box still reaches the first; the first no longer reaches it as
    // ItemsOverlap reads it, but the broad phase may keep it.
    first->Mesh->Objects[0]->DrawnPosition = D3DXVECTOR3(1e6f, 1e6f, 1e6f);
    render.SetItemScale(1, L"Character", 100, 100, 100);
    CheckAll();
}

} // namespace
