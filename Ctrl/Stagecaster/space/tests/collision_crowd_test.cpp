// Item collisions in a crowd: every item in turn checked against a packed scene of Characters,
// NPCs and Objects (duplicate Ids, hidden and non-space items among them) raises exactly the
// events, in exactly the order, that testing every pair gives.
#include "MapSpace.h"

#include "space/EventKinds.h"

#include <random>

namespace eventtest {
namespace {

const ItemKind kKinds[] = {ItemKind::Character, ItemKind::NPC, ItemKind::Object};

class CollisionCrowdTest : public EventSpaceTest {
protected:
    std::mt19937 random{7};

    CSS_ObjectItem *Add(ItemKind kind, int id, const std::wstring &species, const D3DXVECTOR3 &at) {
        CSS_ObjectItem *item = AddSpaceItem(*space, kind, id, species);
        // Items sharing an Id share one record: only the first adds it.
        if (!space->Render.FindItem(id, KindWord(kind)))
            AddActorRender(space->Render, KindWord(kind), id, at, 2.0f + static_cast<float>(random() % 4));
        return item;
    }
    bool Defined(const std::wstring &species) const { return species != L"Mute"; }

    // The rule itself: the first space item of the mover's kind with its Id and species moves;
    // for each kind in turn every shown space item but the mover whose record the mover's
    // touches collides, and each side not yet raised raises once (the mover only with a
    // definition); the first kind with a collision ends the check.
    bool Expected(CSS_ObjectItem *item, std::vector<std::pair<int, int>> &events) {
        const std::wstring kind = KindWord(static_cast<ItemKind>(item->KindCode));
        CPtrArray &movers = space->ItemArray(static_cast<ItemKind>(item->KindCode));
        CSS_ObjectItem *mover = nullptr;
        for (INT_PTR i = 0; i < movers.GetSize() && !mover; ++i) {
            auto *m = static_cast<CSS_ObjectItem *>(movers[i]);
            if (m->SpaceItem && m->Id == item->Id && m->Species == item->Species)
                mover = m;
        }
        const CSR_RenderItem *moverRender = space->Render.FindItem(item->Id, kind);
        if (!mover || !moverRender)
            return false;
        for (ItemKind otherCode : kKinds) {
            bool collided = false;
            CPtrArray &others = space->ItemArray(otherCode);
            for (INT_PTR i = 0; i < others.GetSize(); ++i) {
                auto *o = static_cast<CSS_ObjectItem *>(others[i]);
                const CSR_RenderItem *r = space->Render.FindItem(o->Id, KindWord(otherCode));
                if (!o->SpaceItem || !o->Show || o == mover || !r ||
                    !CSR_CharacterRender::ItemsOverlap(moverRender->Mesh, r->Mesh))
                    continue;
                collided = true;
                if (!mover->CollisionRaised && Defined(item->Species)) {
                    mover->CollisionRaised = 1;
                    events.emplace_back(item->KindCode, item->Id);
                }
                if (!o->CollisionRaised && Defined(o->Species)) {
                    o->CollisionRaised = 1;
                    events.emplace_back(o->KindCode, o->Id);
                }
            }
            if (collided)
                return true;
        }
        return false;
    }
    std::vector<std::pair<int, int>> Raised() {
        std::vector<std::pair<int, int>> out;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i) {
            const FiredEvent *e = Outgoing(i);
            ItemKind code;
            EXPECT_EQ(e->EventFlag, L"EVENT_COLLISION");
            EXPECT_TRUE(ActorKindOf(e->SourceType, code));
            out.emplace_back(static_cast<int>(code), e->SourceID);
        }
        return out;
    }
};

TEST_F(CollisionCrowdTest, EveryItemRaisesWhatTestingEveryPairRaises) {
    const wchar_t *species[] = {L"Hero", L"Orc", L"Mute", L"Rock"};
    for (const wchar_t *s : species)
        if (Defined(s)) {
            auto *d = new SpaceEvent;
            d->Id = static_cast<int>(space->Events.GetSize()) + 10;
            d->SubId = 1;
            d->Flag = L"EVENT_COLLISION";
            d->Species = s;
            space->Events.Add(d);
        }
    std::vector<CSS_ObjectItem *> all;
    for (int n = 0; n < 120; ++n) {
        const ItemKind kind = kKinds[n % 3];
        const int id = 1 + static_cast<int>(random() % 60); // Ids repeat within a kind
        const D3DXVECTOR3 at(static_cast<float>(random() % 80), static_cast<float>(random() % 20),
                             static_cast<float>(random() % 80));
        CSS_ObjectItem *item = Add(kind, id, species[random() % 4], at);
        item->Show = random() % 8 != 0;
        item->SpaceItem = random() % 10 != 0;
        all.push_back(item);
    }
    size_t raised = 0;
    for (int round = 0; round < 3; ++round)
        for (CSS_ObjectItem *item : all) {
            // Some links have run since: those items may raise again.
            std::vector<bool> before;
            for (CSS_ObjectItem *o : all) {
                if (random() % 3 == 0)
                    o->CollisionRaised = 0;
                before.push_back(o->CollisionRaised != 0);
            }
            std::vector<std::pair<int, int>> expected;
            const bool collides = Expected(item, expected);
            for (size_t k = 0; k < all.size(); ++k)
                all[k]->CollisionRaised = before[k] ? 1 : 0;
            Manager().ClearQueues();
            ASSERT_EQ(space->CheckItemCollision(item), collides) << item->Id;
            ASSERT_EQ(Raised(), expected) << item->Id;
            raised += expected.size();
        }
    EXPECT_GT(raised, size_t{50}) << "the crowd is packed enough to collide often";
}

} // namespace
} // namespace eventtest
