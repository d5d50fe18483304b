// Attributes and combat: setting and changing an item's attribute values within their species'
// range, and the attack of a worn weapon on one target or on every visible item of a kind.
#include "base/crt.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/CarriedItem.h"
#include "space/SpeciesInfo.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "space/EventKinds.h"
#include "events/SpaceEvent.h"
#include "vocab/ActionMethods.h"

#include <cmath>

using sc::vocab::Method;
using sc::vocab::MethodOf;

namespace {

// Both bounds are inclusive: with a range of 0 to 100, 130 becomes 100, -5 becomes 0 and 100
// stays.
int Clamp(int value, const SpeciesAttr &definition) {
    if (value < definition.MinValue)
        return definition.MinValue;
    if (value > definition.MaxValue)
        return definition.MaxValue;
    return value;
}

bool IsCharacterOrNpc(ItemKind kind) {
    return kind == ItemKind::Character || kind == ItemKind::NPC;
}

// The species list of a target kind: 0 Character, 1 NPC, -1 for any other kind.
int TargetListIndex(ItemKind kind) {
    // The same index picks the weapon's parent list in FindParent and the target's species list in
    // ApplyAttack, so the two must keep one numbering.
    return IsCharacterOrNpc(kind) ? sc::vocab::SpeciesIndex(kind) : -1;
}

// The last entry of the weapon's list for the target kind that names the target species.
const ParentAttr *FindParent(const SpeciesInfo &weapon, ItemKind kind, const std::wstring &species) {
    const CPtrArray *list = weapon.Function.ParentList(TargetListIndex(kind));
    if (!list)
        return nullptr;
    const ParentAttr *found = nullptr;
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        auto *p = static_cast<const ParentAttr *>(list->GetAt(i));
        if (p->Species == species)
            found = p;
    }
    return found;
}

// The first carried entry that is worn and of the function type.
const CarriedItem *WornOfType(const CSS_ObjectItem &carrier, int type) {
    // FindHeldWeaponSpecies asks for type 0, the weapon itself, and FindAttackTarget for type 1,
    // the item that adds a bonus. Entries that are carried but not worn do not count.
    for (INT_PTR i = 0; i < carrier.CarriedItems.GetSize(); ++i) {
        auto *c = static_cast<const CarriedItem *>(carrier.CarriedItems[i]);
        if (c->Worn && c->FunctionType == type)
            return c;
    }
    return nullptr;
}

// Without a matrix the point comes back unchanged. The transform yields four components and w is
// dropped without a divide, which suits a matrix that only moves, turns or scales.
D3DXVECTOR3 ThroughMatrix(const D3DXVECTOR3 &p, const D3DXMATRIX *m) {
    if (!m)
        return p;
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, &p, m);
    return D3DXVECTOR3(r.x, r.y, r.z);
}

// The attacker of a definition: its Character or NPC source, or the current character for the App.
CSS_ObjectItem *FindAttacker(CSS_Space &space, const SpaceEvent &definition) {
    if (definition.SourceStyle.Kind() == ItemKind::Character)
        return space.FindItem(ItemKind::Character, definition.SourceId);
    if (definition.SourceStyle.Kind() == ItemKind::NPC)
        return space.FindItem(ItemKind::NPC, definition.SourceId);
    // SourceId is not used for an App source; the current character's own Id is looked up among
    // the Character items instead.
    if (definition.SourceStyle.Kind() == ItemKind::App && space.CurrentCharacterItem())
        return space.FindItem(ItemKind::Character, space.CurrentCharacterItem()->Id);
    return nullptr;
}

// The species of the Object item that the entry names, or null.
SpeciesInfo *ObjectSpecies(CSS_Space &space, const CarriedItem *entry) {
    if (!entry)
        return nullptr;
    // List 2 holds the Object species, after 0 for Character and 1 for NPC.
    CSS_ObjectItem *object = space.FindItem(ItemKind::Object, entry->ObjectId);
    return object ? space.FindSpecies(2, object->Species) : nullptr;
}

} // namespace

// Sets or adds to one attribute of the item that the action's kind and the id name. Every lookup
// comes before the write, so a missing item, definition or attribute leaves the value alone and
// raises nothing.
void CSS_Space::SetAttribute(int id, const CSS_EventAnimation *action) {
    if (!action || id <= 0)
        return;
    const sc::vocab::ItemKindText &kind = action->TargetStyle;
    ItemKind code;
    if (!SpaceItemKindOf(kind, code))
        return;
    CSS_ObjectItem *item = FindItem(code, id);
    if (!item)
        return;
    // Text that does not start with a number gives attribute id 0, which is then looked up like
    // any other id.
    const int attrId = _wtoi(action->MainParam.c_str());
    const SpeciesAttr *definition = nullptr;
    // A Back item takes its definition from AppSpecies, an array of species arrays. Any other kind
    // uses the species list at its kind code minus one.
    if (code == ItemKind::Back) {
        // The App's attribute sets: the last that defines the attribute wins.
        for (INT_PTR l = 0; l < AppSpecies.GetSize(); ++l) {
            auto *list = static_cast<CPtrArray *>(AppSpecies[l]);
            for (INT_PTR s = 0; s < list->GetSize(); ++s)
                if (SpeciesAttr *a = static_cast<SpeciesInfo *>(list->GetAt(s))->FindAttr(attrId))
                    definition = a;
        }
    } else if (SpeciesInfo *species = FindSpecies(static_cast<int>(code) - 1, item->Species)) {
        definition = species->FindAttr(attrId);
    }
    if (!definition)
        return;
    ItemAttribute *entry = item->FindAttribute(attrId);
    // An item without the attribute has nothing that changed: no event.
    if (!entry)
        return;
    // A value of 90 changed by 20 is 110 for a moment and is stored as 100 when the maximum is
    // 100. With any other method the old value is still clamped and the event still considered.
    if (MethodOf(action->Method) == Method::SetAttribute)
        entry->Value = action->AttrValue;
    else if (MethodOf(action->Method) == Method::ChangeAttribute)
        entry->Value += action->AttrValue;
    entry->Value = Clamp(entry->Value, *definition);
    // The new value stands even when no event goes out. The event does not depend on a real
    // change: adding to a value already at its maximum raises it too.
    if (item->Show && item->SpaceItem && PlayMode)
        RaiseItemEvent(L"EVENT_SET_ATTR", kind, code == ItemKind::Back ? std::wstring() : item->Species, id);
}

// Goes from the attacker to its worn type 0 entry and on to that object's species. A current
// character is required even when the attacker is an NPC.
SpeciesInfo *CSS_Space::FindHeldWeaponSpecies(const SpaceEvent *definition) {
    if (!definition || !CurrentCharacter)
        return nullptr;
    CSS_ObjectItem *attacker = FindAttacker(*this, *definition);
    return attacker ? ObjectSpecies(*this, WornOfType(*attacker, 0)) : nullptr;
}

// Looks for a bonus from the attacker's worn type 1 item. Both outputs stay -1 unless every check
// passes, and ApplyAttack takes a bonusId above 0 as the sign that there is a bonus.
void CSS_Space::FindAttackTarget(const SpaceEvent *definition, const std::wstring &kind,
                                 const std::wstring &species, int id, int *bonusId, int *bonus) {
    *bonusId = -1;
    *bonus = -1;
    if (!definition || !CurrentCharacter)
        return;
    CSS_ObjectItem *attacker = FindAttacker(*this, *definition);
    SpeciesInfo *second = attacker ? ObjectSpecies(*this, WornOfType(*attacker, 1)) : nullptr;
    if (!second)
        return;
    const ItemKind code = KindOf(kind);
    const ParentAttr *parent = FindParent(*second, code, species);
    if (!parent || !sc::vocab::IsActorKind(code))
        return;
    CSS_ObjectItem *target = FindItem(code, id);
    // A hidden target, or one without the attribute, gives no bonus.
    if (target && target->Show && target->FindAttribute(parent->AttrID)) {
        *bonusId = parent->AttrID;
        *bonus = second->Function.ChangeValue;
    }
}

// Decides whether the attack hits and, if so, changes the target. The tests run in the order
// weapon and parent entry, visibility, distance, aim, chance, definitions. All of them precede the
// first write, so false means that no attribute changed and no event was raised.
bool CSS_Space::ApplyAttack(const SpaceEvent *definition, const std::wstring &kind,
                            const std::wstring &species, int id) {
    SpeciesInfo *weapon = FindHeldWeaponSpecies(definition);
    if (!weapon)
        return false;
    CSS_ObjectItem *attacker = FindAttacker(*this, *definition);
    const ItemKind code = KindOf(kind);
    const ParentAttr *parent = FindParent(*weapon, code, species);
    if (!attacker || !parent || !sc::vocab::IsActorKind(code))
        return false;
    // An actor kind's word is the table's: the renderer gets the kind's text.
    const sc::vocab::ItemKindText &text = sc::vocab::TextOfKind(code);
    CSS_ObjectItem *target = FindItem(code, id);
    if (!target || !target->Show)
        return false;

    D3DXVECTOR3 a(0, 0, 0), t(0, 0, 0), c(0, 0, 0);
    Render.GetItemPosition(attacker->Id,
                           definition->SourceStyle.Kind() == ItemKind::NPC ? L"NPC" : L"Character", &a);
    Render.GetItemPosition(id, text, &t);
    if (!Render.GetItemPosition(CurrentCharacter->Id, sc::vocab::TextOfKind(ItemKind::Character), &c))
        return false;
    // All three points go through the same matrix, so the distance and the aim are measured in one
    // coordinate space.
    const D3DXMATRIX *m0 = Render.GetMapMatrix0();
    a = ThroughMatrix(a, m0);
    t = ThroughMatrix(t, m0);
    c = ThroughMatrix(c, m0);

    const ObjectFunctionAttr &f = weapon->Function;
    // The distance is the sum of the axis offsets, not the straight line: offsets of 3, 4 and 0
    // give 7, not 5. GunShot is the largest distance that still counts, so a target exactly at it
    // passes.
    const float d = std::fabs(a.x - t.x) + std::fabs(a.y - t.y) + std::fabs(a.z - t.z);
    if (d > f.GunShot || f.AccuracyParam <= 0.0f)
        return false;
    // Spread grows with distance and works both ways. At distance 20 a BuckParam of 0.5 gives 10,
    // which widens the aim window by 10 and later takes 10 off the chance. The value -1 means no
    // spread.
    const float spread = f.BuckParam > 0.0f ? d * f.BuckParam : -1.0f;
    D3DXVECTOR3 size;
    if (!Render.GetItemSize(id, text, &size))
        return false;
    float w = size.x, h = size.y;
    if (spread > 0.0f) {
        w += spread;
        h += spread;
    }
    // The aim is the player's: the target must lie in front of the current character.
    const float ax = t.x - c.x, ay = t.y - c.y;
    // Only x and y decide the aim. The full size is allowed on each side, so a target of width 2
    // without spread passes while its x offset is strictly between -2 and 2.
    if (!(-w < ax && ax < w && -h < ay && ay < h))
        return false;
    // Type 0 uses the parameter as it is, other types its square. With a parameter of 2 at
    // distance 20, type 0 leaves a chance of 100 - 40 = 60, another type 100 - 80 = 20.
    const float factor = f.AccuracyType == 0 ? f.AccuracyParam : f.AccuracyParam * f.AccuracyParam;
    float chance = 100.0f - factor * d;
    if (spread > 0.0f)
        chance -= spread;
    if (chance < 0.0f)
        return false;
    // The comparison is strict, so with draws from 0 to 99 a chance of 60 hits on 0 to 59, a
    // chance of 100 hits on every draw and a chance of 0 on none.
    const int r = sc::rand() % 100;
    if (!(chance > static_cast<float>(r)))
        return false;

    // The definitions for both changes are fetched before either is applied; a missing one ends
    // the attack with the target untouched.
    SpeciesInfo *targetSpecies = FindSpecies(TargetListIndex(code), species);
    if (!targetSpecies)
        return false;
    int bonusId = -1, bonus = -1;
    FindAttackTarget(definition, kind, species, id, &bonusId, &bonus);
    const SpeciesAttr *hitDef = targetSpecies->FindAttr(parent->AttrID);
    if (!hitDef)
        return false;
    const SpeciesAttr *bonusDef = nullptr;
    if (bonusId > 0) {
        bonusDef = targetSpecies->FindAttr(bonusId);
        if (!bonusDef)
            return false;
    }
    // When the weapon and the bonus change the same attribute, their sum is applied before
    // clamping. With a value of 95, a maximum of 100 and changes of +10 and -5, the result is 100;
    // clamping after each step would give 95.
    if (ItemAttribute *hit = target->FindAttribute(parent->AttrID)) {
        int change = f.ChangeValue;
        if (bonusId == parent->AttrID)
            change += bonus; // one change, clamped once
        hit->Value = Clamp(hit->Value + change, *hitDef);
    }
    // A bonus on a different attribute is a separate change, held to that attribute's own range.
    if (bonusDef && bonusId != parent->AttrID)
        if (ItemAttribute *extra = target->FindAttribute(bonusId))
            extra->Value = Clamp(extra->Value + bonus, *bonusDef);
    // One event covers both changes. It comes last because the host's answer may remove the
    // target, which is not read after this point.
    RaiseItemEvent(L"EVENT_SET_ATTR", kind, species, id);
    return true;
}

// Runs an attack on one target, or on a whole kind when the action says so and the weapon allows
// it. ApplyAttack does the work for each target; this method decides which attack and defense
// events follow.
void CSS_Space::ResolveAttack(CSS_ObjectItem *target, const SpaceEvent *definition,
                              const CSS_EventAnimation *action) {
    if (!definition || !action)
        return;
    CSS_Space &s = *this;
    SpeciesInfo *weapon = s.FindHeldWeaponSpecies(definition);
    const sc::vocab::ItemKindText &kind = action->TargetStyle;
    // The event names the Character or NPC that is the source; for any other source it names the
    // current character, or is not raised if there is none.
    auto raiseAttack = [&] {
        if (IsCharacterOrNpc(definition->SourceStyle.Kind()))
            s.RaiseItemEvent(L"EVENT_ATTACK", definition->SourceStyle, definition->Species,
                             definition->SourceId);
        else if (s.CurrentCharacter)
            s.RaiseItemEvent(L"EVENT_ATTACK", sc::vocab::TextOfKind(ItemKind::Character),
                             s.CurrentCharacter->Species, s.CurrentCharacter->Id);
    };
    ItemKind code;
    // With a weapon that lacks MultiPlayer, "All Species" falls through to the single target
    // below.
    if (action->SubParam == L"All Species" && weapon && weapon->Function.MultiPlayer) {
        if (ActorKindOf(kind, code)) {
            CPtrArray &items = s.ItemArray(code);
            for (INT_PTR i = 0; i < items.GetSize(); ++i) {
                auto *item = static_cast<CSS_ObjectItem *>(items[i]);
                if (!item->InView || !item->Show)
                    continue;
                // The attack may remove items through the host's answer: keep their values now.
                const std::wstring species = item->Species;
                const int id = item->Id;
                if (s.ApplyAttack(definition, kind.Word(), species, id))
                    s.RaiseItemEvent(L"EVENT_DEFENSE", kind, species, id);
            }
        }
        // Raised once after the sweep, even if nothing was hit, unlike the single attack, which
        // raises it only on a hit.
        raiseAttack();
        return;
    }
    if (!target)
        return;
    const std::wstring species = target->Species;
    const int id = target->Id;
    if (!s.ApplyAttack(definition, kind.Word(), species, id))
        return;
    // Here the attack event precedes the defense event; in the sweep the defenses come first.
    raiseAttack();
    if (target->Show && target->SpaceItem)
        s.RaiseItemEvent(L"EVENT_DEFENSE", kind, species, id);
}

// Raises events only and changes no attribute. The roles are the reverse of an attack: the source
// gets EVENT_DEFENSE and the target EVENT_ATTACK.
void CSS_Space::DoDefense(CSS_ObjectItem *target, int targetId, const SpaceEvent *definition,
                          const CSS_EventAnimation *action) {
    if (!PlayMode || !definition || !action)
        return;
    if (IsCharacterOrNpc(definition->SourceStyle.Kind())) {
        RaiseItemEvent(L"EVENT_DEFENSE", definition->SourceStyle, definition->Species, definition->SourceId);
    } else {
        // Without a current character the target's event is dropped as well.
        if (!CurrentCharacter)
            return;
        RaiseItemEvent(L"EVENT_DEFENSE", sc::vocab::TextOfKind(ItemKind::Character),
                       CurrentCharacter->Species, CurrentCharacter->Id);
    }
    if (target && target->Show && target->SpaceItem)
        RaiseItemEvent(L"EVENT_ATTACK", action->TargetStyle, target->Species, targetId);
}
