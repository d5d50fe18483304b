// The start's ActorLoad in play, in the forms a script holds it: the sample's own (the item's
// load, action number -1) and the action editor's (the space's Character named as a space item,
// its node asked for): either makes the space's hero the current character without asking the
// host, and the up key walks it.
#include "PlaySpace.h"

namespace spacetest {
namespace {

class ActorLoadPlayTest : public PlaySpaceTest {};

TEST_F(ActorLoadPlayTest, TheStartsActorLoadMakesTheSpacesHeroCurrentAndTheUpKeyWalksIt) {
    const std::string map = "oa_koth2";
    const std::string bytes = UnpackMap(map, false);
    ASSERT_FALSE(bytes.empty());
    const std::vector<SpawnPoint> spawns = DeathmatchSpawns(bytes);
    ASSERT_FALSE(spawns.empty());
    const struct {
        const char *name;
        const wchar_t *start;
    } cases[] = {
        {"the item's load", kActorLoad},
        {"the action editor's", L"<Animation Method='ActorLoad' TargetStyle='Character' TargetId='1' ParentId='-1' "
                                L"AnimationId='1' ParamType='GetCurrentNode' ParamSource='SpaceItem' SubParam='Beast' "
                                L"CharacterAniUrl='NONE' TargetType='Character'/>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        Play(GameScript(sc::Utf8ToWide(map), BackAt(spawns[0].Origin, 40.0f), c.start));
        Frames(10);
        ASSERT_TRUE(HeroPlays()) << "the hero is the current character";
        for (const std::wstring &xml : log_)
            EXPECT_EQ(xml.find(L"OnCurrentNode"), std::wstring::npos) << "nothing is asked";
        space_->Render.UpdateMapCamera();
        const D3DXVECTOR3 before = space_->Render.MapEye;
        for (int i = 0; i < 3; ++i)
            Press(VK_UP);
        space_->Render.UpdateMapCamera();
        const D3DXVECTOR3 moved = space_->Render.MapEye - before;
        EXPECT_GT(D3DXVec3Length(&moved), 10.0f) << "the walk moves the eye";
        EXPECT_TRUE(HeroPlays());
        Destroy(controls.back().get());
    }
}

} // namespace
} // namespace spacetest
