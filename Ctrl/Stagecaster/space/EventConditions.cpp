// The condition tests of event definitions: attribute comparisons on the source and the target
// item, variable-driven tests of control events, and the sensor radius of success conditions.
#include "space/CSS_CharacterItem.h"
#include "vocab/ParamSources.h"
#include "space/CSS_Space.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "space/SpaceVariable.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "events/EventCondition.h"
#include "space/EventKinds.h"
#include "events/SpaceEvent.h"
#include "vocab/EventFlags.h"

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

namespace {

// Value OP reference; an unknown comparison never fails.
bool Compare(int value, const std::wstring &op, int reference) {
    // The operator text must match exactly, so "==" or an empty text falls through to the true at
    // the end. With value 8 and reference 10, "<" holds and ">=" fails.
    if (op == L"<")
        return value < reference;
    if (op == L">")
        return value > reference;
    if (op == L"<=")
        return value <= reference;
    if (op == L">=")
        return value >= reference;
    if (op == L"=")
        return value == reference;
    return true;
}

// Every attribute of the item with that Id must satisfy the comparison.
bool AttributesSatisfy(const CSS_ObjectItem &item, int attrId, const std::wstring &op, int reference) {
    // An item may hold the same attribute Id more than once, and one failing value is enough for
    // false: values 3 and 12 against "<" 10 fail because of the 12. An item without the attribute
    // passes, since nothing is compared.
    for (INT_PTR i = 0; i < item.Attributes.GetSize(); ++i) {
        auto *attr = static_cast<const ItemAttribute *>(item.Attributes[i]);
        if (attr->Id == attrId && !Compare(attr->Value, op, reference))
            return false;
    }
    return true;
}

// Selector 0 gives the start conditions and 1 the success conditions. The null for any other
// number makes CheckConditions answer true.
const CPtrArray *ConditionList(const SpaceEvent &definition, int selector) {
    if (selector == 0)
        return &definition.StartConditions;
    if (selector == 1)
        return &definition.SuccessConditions;
    return nullptr;
}

// The target lies within the definition's radius of the current character, on the ground plane.
bool WithinRadius(CSS_Space &space, const SpaceEvent &definition, const CSS_ObjectItem &target) {
    // Without a current character the radius test fails, but a position that the renderer cannot
    // give, further down, lets it pass.
    CSS_CharacterItem *current = space.CurrentCharacterItem();
    if (!current)
        return false;
    D3DXVECTOR3 own{}, other{};
    if (!space.Render.GetItemPosition(current->Id, sc::vocab::TextOfKind(ItemKind::Character), &own))
        return true;
    // The range check comes before the cast, so only codes 1 to 3, the actor kinds, are turned
    // into an ItemKind and looked up.
    if (target.KindCode < 1 || target.KindCode > 3 ||
        !space.Render.GetItemPosition(target.Id, sc::vocab::TextOfKind(static_cast<ItemKind>(target.KindCode)), &other))
        return true;
    // Height is left out and the squares are compared, so no root is needed. The limit itself is
    // outside: radius 5 with offsets 3 and 4 compares 25 > 25 and fails.
    float dx = other.x - own.x;
    float dz = other.z - own.z;
    float dx2 = dx * dx;
    float dz2 = dz * dz;
    float r2 = definition.Radius * definition.Radius;
    return r2 > dx2 + dz2;
}

} // namespace

bool CSS_Space::CheckConditions(int selector, SpaceEvent *definition, int sourceId, CSS_ObjectItem *target,
                                bool self) {
    if (!definition)
        return true;
    // The list chosen here serves the source, control and target checks alike. All of them must
    // hold, together with the radius where it applies.
    const CPtrArray *conditions = ConditionList(*definition, selector);
    if (!conditions)
        return true;
    CSS_Space *space = this;

    // The items whose attributes the source conditions read.
    const CPtrArray *sources = nullptr;
    ItemKind kind;
    // An ON_START definition reads the attributes of the first Back item, whatever sourceId the
    // caller passed. With no Back item the list is empty, the source is not found, and the source
    // conditions pass.
    if (space && FlagOf(definition->Flag) == EventFlag::OnStart) {
        sources = &space->BackItems;
        if (!space->BackItems.IsEmpty())
            sourceId = static_cast<CSS_ObjectItem *>(space->BackItems[0])->Id;
    } else if (space && ActorKindOf(definition->SourceStyle, kind)) {
        sources = &space->ItemArray(kind);
    }

    bool distanceHolds = true;
    // The radius counts only for success conditions of a self event with a target, and only when
    // it is above 0. In every other case distanceHolds stays true.
    if (self && selector == 1 && target && definition->Radius > 0.0f)
        distanceHolds = space && WithinRadius(*space, *definition, *target);

    // With no source list, as for a control, the source conditions count as met. The two checks
    // that follow take result by reference and only ever turn it to false, so an earlier failure
    // stands.
    bool result = sources ? CheckSourceConditions(sourceId, sources, *conditions) : true;
    CheckCtrlConditions(result, *conditions, definition, target);
    if (!distanceHolds)
        return false;
    if (target)
        CheckTargetConditions(result, *conditions, target);
    return result;
}

bool CSS_Space::CheckSourceConditions(int sourceId, const CPtrArray *items, const CPtrArray &conditions) {
    if (!items)
        return true;
    // The first item with the Id is taken. When none has it, the conditions pass rather than fail.
    const CSS_ObjectItem *source = nullptr;
    for (INT_PTR i = 0; i < items->GetSize() && !source; ++i) {
        auto *item = static_cast<const CSS_ObjectItem *>(items->GetAt(i));
        if (item->Id == sourceId)
            source = item;
    }
    if (!source)
        return true;
    bool result = true;
    for (INT_PTR i = 0; i < conditions.GetSize(); ++i) {
        auto *c = static_cast<const EventCondition *>(conditions[i]);
        // A "NONE" comparison would pass in Compare as an unknown operator anyway, so skipping it
        // only saves the walk over the attributes.
        if (c->SourceFlag != L"NONE" &&
            !AttributesSatisfy(*source, c->SourceAttrID, c->SourceFlag, c->SourceValue))
            result = false;
    }
    return result;
}

void CSS_Space::CheckTargetConditions(bool &result, const CPtrArray &conditions,
                                      const CSS_ObjectItem *target) {
    if (!target)
        return;
    // Each condition has a source half and a target half with their own attribute, operator and
    // value; only the target half is read here.
    for (INT_PTR i = 0; i < conditions.GetSize(); ++i) {
        auto *c = static_cast<const EventCondition *>(conditions[i]);
        if (c->TargetFlag != L"NONE" &&
            !AttributesSatisfy(*target, c->TargetAttrID, c->TargetFlag, c->TargetValue))
            result = false;
    }
}

void CSS_Space::CheckCtrlConditions(bool &result, const CPtrArray &conditions, const SpaceEvent *definition,
                                    const CSS_ObjectItem *target) {
    CSS_Space *owner = this;
    if (!target || !definition || definition->SourceStyle.Kind() != ItemKind::Ctrl)
        return;
    // A definition without actions has nothing that names where its value comes from.
    if (definition->Animations.IsEmpty())
        return;
    // The first action alone decides where the value comes from, for the whole definition; the
    // sources of later actions are not looked at.
    auto *first = static_cast<const CSS_EventAnimation *>(definition->Animations[0]);
    CSS_Space &space = *owner;
    if (sc::vocab::SourceIs(first->ParamSource, sc::vocab::ParamSource::ControllItem)) {
        // Every row of the definition's control names an attribute of the target that every
        // condition compares (a "NONE" comparison is not skipped here).
        SpaceDialog *dialog = space.FindDialog(definition->ParentId);
        const SpaceCtrl *control = dialog ? dialog->FindControl(definition->SourceId) : nullptr;
        // Other control styles, such as a slider or an edit box, leave result as it came in.
        if (!control || (control->Style != L"listbox" && control->Style != L"combobox" &&
                         control->Style != L"radiobutton" && control->Style != L"checkbox"))
            return;
        for (INT_PTR i = 0; i < conditions.GetSize(); ++i) {
            auto *c = static_cast<const EventCondition *>(conditions[i]);
            // Every row counts, not just the selected one. With rows naming attributes 7 and 9 and
            // the condition ">" 10, a target whose attribute 7 is 12 and attribute 9 is 4 fails.
            for (INT_PTR r = 0; r < control->Data.GetSize(); ++r) {
                auto *row = static_cast<const CtrlDataRow *>(control->Data[r]);
                if (!AttributesSatisfy(*target, row->AttrID, c->SourceFlag, c->SourceValue))
                    result = false;
            }
        }
        return;
    }
    // A variable gives the attribute to compare.
    if (!sc::vocab::SourceIs(first->ParamSource, sc::vocab::ParamSource::VariableData))
        return;
    const SpaceVariable *variable = space.FindVariable(first->VariableId);
    if (!variable)
        return;
    // The variable's Value is used as an attribute Id, not as the number compared. With Value 4
    // and the condition ">=" 10, the target's attribute 4 must be at least 10.
    for (INT_PTR i = 0; i < conditions.GetSize(); ++i) {
        auto *c = static_cast<const EventCondition *>(conditions[i]);
        if (!AttributesSatisfy(*target, variable->Value, c->SourceFlag, c->SourceValue))
            result = false;
    }
}
