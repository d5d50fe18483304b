// Condition tests: attribute comparisons on the source and the target, control conditions read
// through a variable, and the radius of success conditions.
#include "EventHost.h"
#include "MapSpace.h"

#include "base/strings.h"
#include "space/CSS_CharacterItem.h"
#include "space/SpaceVariable.h"
#include "events/EventCondition.h"

namespace eventtest {
namespace {

class ConditionsTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        Apply(L"<Resource><CharacterCluster><Character Id='2' Species='hero'><Attr Id='1' "
              L"Value='30'/></Character>"
              L"<Character Id='4' Species='hero'><Attr Id='1' "
              L"Value='7'/></Character></CharacterCluster></Resource>",
              L"<Event Id='1' SubId='1' SourceStyle='Character' SourceId='2' Flag='EVENT_COLLISION'>"
              L"<Animation AnimationId='1' TargetStyle='Character' Method='ToggleMyself'/></Event>");
        definition = Definition(0);
        ann = space->FindItem(ItemKind::Character, 2);
        bo = space->FindItem(ItemKind::Character, 4);
    }
    EventCondition *AddCondition(CPtrArray &list) {
        auto *c = new EventCondition;
        c->SourceFlag = L"NONE";
        c->TargetFlag = L"NONE";
        list.Add(c);
        return c;
    }
    bool Check(int selector, CSS_ObjectItem *target, bool self = false) {
        return space->CheckConditions(selector, definition, 2, target, self);
    }

    SpaceEvent *definition = nullptr;
    CSS_ObjectItem *ann = nullptr; // attribute 1 = 30
    CSS_ObjectItem *bo = nullptr;  // attribute 1 = 7
};

struct Comparison {
    const wchar_t *op;
    int value;
    bool holds; // for an attribute value of 30
};
const Comparison kComparisons[] = {
    {L"<", 40, true},  {L"<", 30, false},  {L">", 20, true},    {L">", 30, false},
    {L"<=", 30, true}, {L"<=", 29, false}, {L">=", 30, true},   {L">=", 31, false},
    {L"=", 30, true},  {L"=", 31, false},  {L"NONE", 99, true}, {L"~", 99, true},
};

TEST_F(ConditionsTest, SourceAttributeComparisons) {
    EventCondition *c = AddCondition(definition->StartConditions);
    c->SourceAttrID = 1;
    for (const Comparison &k : kComparisons) {
        SCOPED_TRACE(sc::WideToUtf8(k.op) + " " + std::to_string(k.value));
        c->SourceFlag = k.op;
        c->SourceValue = k.value;
        EXPECT_EQ(Check(0, nullptr), k.holds);
        // The same list serves for the success tests only with selector 1.
        EXPECT_TRUE(Check(1, nullptr));
    }
    // An attribute the source does not have never fails; nor does a source that is not there.
    c->SourceFlag = L"<";
    c->SourceValue = 0;
    c->SourceAttrID = 5;
    EXPECT_TRUE(Check(0, nullptr));
    c->SourceAttrID = 1;
    EXPECT_FALSE(Check(0, nullptr));
    EXPECT_TRUE(space->CheckConditions(0, definition, 99, nullptr, false));
}

TEST_F(ConditionsTest, TargetAttributeComparisons) {
    EventCondition *c = AddCondition(definition->SuccessConditions);
    c->TargetAttrID = 1;
    for (const Comparison &k : kComparisons) {
        SCOPED_TRACE(sc::WideToUtf8(k.op) + " " + std::to_string(k.value));
        c->TargetFlag = k.op;
        c->TargetValue = k.value;
        EXPECT_EQ(Check(1, ann), k.holds);
        EXPECT_TRUE(Check(1, nullptr)); // no target: nothing to test
    }
    // Every condition must hold.
    c->TargetFlag = L">";
    c->TargetValue = 10;
    EventCondition *second = AddCondition(definition->SuccessConditions);
    second->TargetAttrID = 1;
    second->TargetFlag = L"<";
    second->TargetValue = 20;
    EXPECT_FALSE(Check(1, ann));
    second->TargetValue = 40;
    EXPECT_TRUE(Check(1, ann));
    EXPECT_FALSE(Check(1, bo));
}

TEST_F(ConditionsTest, SelectorsAndMissingDefinitions) {
    AddCondition(definition->StartConditions)->SourceFlag = L">";
    EXPECT_TRUE(space->CheckConditions(2, definition, 2, ann, false));
    EXPECT_TRUE(space->CheckConditions(0, nullptr, 2, ann, false));
}

TEST_F(ConditionsTest, RadiusOfSuccessConditions) {
    definition->Radius = 100.0f;
    // Without a current character the distance test fails; it applies only to the success tests
    // of the engine's own events with a target.
    EXPECT_FALSE(Check(1, bo, true));
    EXPECT_TRUE(Check(1, bo, false));
    EXPECT_TRUE(Check(0, bo, true));
    EXPECT_TRUE(Check(1, nullptr, true));
    // With one, and no position known for either item, the test holds.
    SetCurrentCharacter(*space, static_cast<CSS_CharacterItem *>(ann));
    EXPECT_TRUE(Check(1, bo, true));
    SetCurrentCharacter(*space, nullptr);
    definition->Radius = -1.0f;
    EXPECT_TRUE(Check(1, bo, true));
}

TEST_F(ConditionsTest, RadiusIsAHorizontalDistanceBetweenTheRenderedPositions) {
    // The current character stands at (10, 0, -20); the target is placed case by case.
    CSR_RenderItem *own = AddActorRender(space->Render, L"Character", 2, {10.0f, 0.0f, -20.0f});
    CSR_RenderItem *other = AddActorRender(space->Render, L"Character", 4, {0.0f, 0.0f, 0.0f});
    SetCurrentCharacter(*space, static_cast<CSS_CharacterItem *>(ann));
    const struct {
        float radius;
        D3DXVECTOR3 target;
        bool holds;
    } cases[] = {
        {100.0f, {10.0f, 0.0f, -20.0f}, true},    // the same place
        {100.0f, {70.0f, 0.0f, 59.0f}, true},     // dx 60, dz 79: 99.4 away
        {100.0f, {70.0f, 0.0f, 60.0f}, false},    // dx 60, dz 80: exactly the radius is outside
        {100.0f, {-50.0f, 0.0f, -100.0f}, false}, // both differences negative, 100 away
        {100.0f, {-40.0f, 0.0f, -90.0f}, true},   // 86 away
        {100.0f, {10.0f, 5000.0f, -20.0f}, true}, // height does not count
        {100.0f, {110.0f, 0.0f, -20.0f}, false},  // x alone: 100
        {100.0f, {10.0f, 0.0f, 79.5f}, true},     // z alone: 99.5
        {10.0f, {15.0f, 0.0f, -14.0f}, true},     // dx 5, dz 6: 7.8 away
        {7.0f, {15.0f, 0.0f, -14.0f}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.radius << " to " << c.target.x << "," << c.target.y << "," << c.target.z);
        definition->Radius = c.radius;
        other->Mesh->Objects[0]->DrawnPosition = c.target;
        EXPECT_EQ(Check(1, bo, true), c.holds);
        EXPECT_TRUE(Check(1, bo, false)); // only the engine's own events test the distance
    }
    // A target whose position the renderer does not know passes.
    definition->Radius = 1.0f;
    other->Mesh->Objects[0]->DrawnPosition = D3DXVECTOR3(1000.0f, 0.0f, 1000.0f);
    EXPECT_FALSE(Check(1, bo, true));
    space->Render.SetItem(nullptr, 0, 4, L"Character", L"");
    EXPECT_TRUE(Check(1, bo, true));
    (void)own;
    SetCurrentCharacter(*space, nullptr);
}

TEST_F(ConditionsTest, ControlConditionsThroughAVariable) {
    Apply(L"",
          L"<Event Id='2' SubId='1' SourceStyle='Ctrl' SourceId='5' ParentId='3' Flag='EVENT_BUTTON_CLICKED'>"
          L"<Animation AnimationId='1' TargetStyle='Character' ParamSource='VariableData' VariableId='3' "
          L"Method='ToggleMyself'/></Event>"
          L"<Event Id='3' SubId='1' SourceStyle='Ctrl' SourceId='5' ParentId='3' "
          L"Flag='EVENT_BUTTON_CLICKED'/>");
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='3' Alias='picked'/></VariableCluster></SpaceInfo>");
    ASSERT_NE(space->FindVariable(3), nullptr);
    space->FindVariable(3)->Value = 1; // the target attribute to compare
    SpaceEvent *ctrl = Definition(1);
    EventCondition *c = AddCondition(ctrl->StartConditions);
    c->SourceFlag = L"=";
    c->SourceValue = 30;
    auto check = [&](SpaceEvent *d, CSS_ObjectItem *target) {
        return space->CheckConditions(0, d, 5, target, false);
    };
    EXPECT_TRUE(check(ctrl, ann));
    EXPECT_FALSE(check(ctrl, bo));
    c->SourceFlag = L">=";
    c->SourceValue = 8;
    EXPECT_TRUE(check(ctrl, ann));
    EXPECT_FALSE(check(ctrl, bo));
    EXPECT_TRUE(check(ctrl, nullptr));
    // A control definition without actions has nothing to compare and is not an error.
    Definition(2)->StartConditions.Add(new EventCondition(*c));
    EXPECT_TRUE(check(Definition(2), bo));
}

} // namespace
} // namespace eventtest
