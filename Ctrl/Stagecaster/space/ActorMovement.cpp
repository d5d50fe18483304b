// Actor movement with map collision: walks, turns and jumps through a BSP background. The
// current character stays where it is in the scene; the map's placement 1 moves and turns around
// it and the camera follows. After a move of the current character a short movement probe over
// the map's area data finds liquids, jump pads and teleporters; pads and teleporters carry the
// character through a chain of delayed moves that the frame pump runs.
#include "base/crt.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/ItemsWithId.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"
#include "map/AreaWorld.h"
#include "map/BspWorld.h"
#include "map/Collision.h"
#include "render/CSR_MeshData.h"
#include "vocab/ActionMethods.h"

#include <cmath>
#include <cstring>
#include <string_view>

using sc::vocab::Method;
using sc::vocab::MethodOf;

using namespace std::literals;

namespace {

constexpr float kDegreesToRadians = 0.0174532793f;
constexpr float kFullTurn = 6.2831807f;
// Pitch wraps at 6.0, short of a full turn, as stored spaces have always played.
constexpr float kPitchWrap = 6.0f;

// The movement settings the probe reads; the engine sets every one of them to 0.
constexpr float kLiquidFriction = 0.0f, kStopSpeed = 0.0f, kGravity = 0.0f, kGroundFriction = 0.0f,
                kLiquidGravity = 0.0f, kMaxWalkSpeed = 0.0f, kMaxSwimSpeed = 0.0f, kWalkAcceleration = 0.0f,
                kAirAcceleration = 0.0f, kSwimAcceleration = 0.0f, kStepHeight = 0.0f,
                kSteepness = AREA_GROUND_STEEPNESS;

const std::wstring &KindOf(const CSS_ObjectItem &item) {
    return ActorKindString(static_cast<ItemKind>(item.KindCode));
}

// The vector is transformed as a point with w = 1, so a translation in m would be added to it, and
// the resulting w is dropped without a divide. Directions therefore need a matrix that only
// rotates.
D3DXVECTOR3 Mul(const D3DXVECTOR3 &v, const D3DXMATRIX &m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, &v, &m);
    return D3DXVECTOR3(r.x, r.y, r.z);
}

// Null means either that there is no Back item or that it has no BSP world, so callers must test
// the result before tracing.
BspWorld *BackWorld(CSR_CharacterRender &render) {
    CSR_RenderItem *back = render.FindFirstOfKind(L"Back");
    return back ? back->World : nullptr;
}

// A walk, turn or jump event of an item, carrying its move for the host.
void RaiseMoveEvent(CSS_Space &space, int id, const std::wstring &species, const std::wstring &kind,
                    const wchar_t *flag, float step, float turn) {
    // The event is allocated here and handed to the event manager without being freed in this
    // function. The step travels in ZPosition and the turn, in degrees, in YRotate; a jump passes
    // its height as the step.
    auto *e = new FiredEvent;
    e->SourceType = kind;
    e->SourceSpecies = species;
    e->SourceID = id;
    e->TargetNode = id;
    e->ParentId = -1;
    e->EventFlag = flag;
    e->Animation = 1;
    e->FirstEvent = 1;
    e->AloneAnimation = 0;
    e->SelfEvent = 1;
    e->HasTransform = 1;
    e->Transform.ZPosition = step;
    e->Transform.YRotate = turn;
    space.EventManager.AddOutgoing(e);
}

// Corrects by one limit at most, so the angle must be less than one limit outside the range to end
// up inside it. With the full-turn limit, -0.5 becomes 5.7831807.
void Wrap(float &angle, float limit) {
    if (angle >= limit)
        angle -= limit;
    else if (angle < 0.0f)
        angle += limit;
}

} // namespace

// Linear search in which flag, kind and species must all match the same entry. The walk, turn and
// jump methods use the answer to decide whether to raise an outgoing event for the move.
bool CSS_Space::HasEvent(std::wstring_view flag, const std::wstring &kind,
                         const std::wstring &species) const {
    for (INT_PTR i = 0; i < Events.GetSize(); ++i) {
        auto *d = static_cast<const SpaceEvent *>(Events[i]);
        if (d->Flag == flag && d->SourceStyle.Word() == kind && d->Species == species)
            return true;
    }
    return false;
}

// Does nothing while CameraBlocked is 0. RaiseContentsEvents clears that flag when a pad or
// teleporter ride begins and RunDelayedMove sets it again at the end, so a walk cannot disturb the
// placements queued for the ride.
void CSS_Space::ActorWalk(CSS_ObjectItem *item, const CSS_EventAnimation *action, int amount) {
    if (!item || !action || !CurrentCharacter || !Render.CameraBlocked)
        return;
    const std::wstring &kind = KindOf(*item);
    D3DXVECTOR3 mapPosition;
    Render.UpdateItemMapPosition(item->Id, kind, &mapPosition);
    const Method method = MethodOf(action->Method);
    if (method != Method::ActorWalkForward && method != Method::ActorWalkBack &&
        method != Method::ActorWalkLeft && method != Method::ActorWalkRight)
        return;
    const bool isCurrent = item == static_cast<CSS_ObjectItem *>(CurrentCharacter);
    float step = static_cast<float>(_wtof(action->MainParam.c_str()));
    // An amount of 1 or more replaces the action's own parameter. The sign is then dropped,
    // because the method alone decides direction: a parameter of "-5" with amount 0 gives 5 for a
    // walk back and -5 for a walk forward.
    if (amount >= 1)
        step = static_cast<float>(amount);
    step = std::fabs(step);
    if (method == Method::ActorWalkBack) {
        WalkDirection = 1;
    } else {
        // Sideways walks count as forward here and look up the forward event. The sideways heading
        // comes from ActorTurn, which handles the same two methods by turning.
        WalkDirection = 2;
        step = -step;
    }
    const bool hasEvent = HasEvent(WalkDirection == 2 ? L"EVENT_ACTOR_WALK_FOWARD" : L"EVENT_ACTOR_WALK_BACK",
                                   kind, item->Species);
    // Only the current character's walk starts from the map camera; another actor's walk leaves
    // the map's placements as they are, so the camera need not be computed again for it.
    if (isCurrent)
        Render.UpdateMapCamera();
    D3DXVECTOR3 start(0, 0, 0), placed(0, 0, 0), slid(0, 0, 0);
    const bool stopped =
        Render.MoveItemOnMap(item->Id, kind, step, &start, &placed, isCurrent, hasEvent, &slid);
    Render.RestoreItemTransform(item->Id, kind);
    // The id is copied before the collision check, and nothing below reads through the item
    // pointer again. CurrentCharacter is also tested anew, so the rest still works if the check
    // changes it.
    const int id = item->Id;
    const bool collided = CheckItemCollision(item);
    if (isCurrent && CurrentCharacter) {
        // A hit in the middle of a jump sets JumpBlocked, which makes the later ActorJump steps
        // leave the height alone until the last step clears the flag.
        if (collided && CurrentCharacter->Jumping)
            CurrentCharacter->JumpBlocked = 1;
        Render.ApplyMapTransform();
        TransformKey *p1 = Render.GetMapPlacement1();
        if (p1 && Render.OnBspMap()) {
            // Placement 1 and MapOffset are kept as exact opposites: a placed point of (10, 0, -4)
            // gives an offset of (-10, 0, 4). They must change together, and before the camera and
            // the item transforms are recomputed from them.
            p1->Position = placed;
            Render.MapOffset = -placed;
        }
        Render.UpdateMapCamera();
        SyncItemTransforms();
        Render.ApplyMapTransform();
        CameraUpdate(false);
    }
    if (hasEvent)
        RaiseMoveEvent(*this, id, std::wstring(), kind,
                       step < 0.0f ? L"EVENT_ACTOR_WALK_FOWARD" : L"EVENT_ACTOR_WALK_BACK", step, 0.0f);
    // Raised whenever the map stopped the move, whether or not the space has a walk event for this
    // actor.
    if (stopped) {
        auto *e = new FiredEvent;
        e->SourceType = kind;
        e->SourceID = id;
        e->ParentId = -1;
        e->EventFlag = L"EVENT_MAP_COLLISION";
        e->Animation = 1;
        e->FirstEvent = 1;
        e->AloneAnimation = 0;
        EventManager.AddOutgoing(e);
    }
    SensorPending = true;
}

// Covers left and right turns, the turning half of sideways walks, and pitch. Like ActorWalk it
// refuses to act while CameraBlocked is 0. Any other method returns before the item transforms are
// synchronised.
void CSS_Space::ActorTurn(CSS_ObjectItem *item, const CSS_EventAnimation *action, int amount, int sign) {
    if (!item || !action || !CurrentCharacter || !Render.CameraBlocked)
        return;
    const std::wstring &kind = KindOf(*item);
    const Method method = MethodOf(action->Method);
    const bool isCurrent = item == static_cast<CSS_ObjectItem *>(CurrentCharacter);
    TransformKey *p1 = Render.GetMapPlacement1();
    if (method == Method::ActorTurnLeft || method == Method::ActorTurnRight ||
        method == Method::ActorWalkLeft || method == Method::ActorWalkRight) {
        float angle = static_cast<float>(_wtof(action->MainParam.c_str()));
        // The two values of each sideways walk add up to 360 degrees, so a call with sign 1 and
        // one with another sign bring the heading back to where it was, as long as amount is below
        // 1.
        if (method == Method::ActorWalkLeft)
            angle = sign == 1 ? 90.0f : 270.0f;
        else if (method == Method::ActorWalkRight)
            angle = sign == 1 ? 270.0f : 90.0f;
        // Amount is in tenths of a degree, so 450 means 45 degrees. It replaces the parameter and
        // also the 90 or 270 degrees chosen above.
        if (amount >= 1)
            angle = static_cast<float>(amount) / 10.0f;
        angle = std::fabs(angle);
        if (method == Method::ActorTurnRight)
            angle = -angle;
        const float radians = angle * kDegreesToRadians;
        const bool hasEvent =
            method == Method::ActorTurnRight  ? HasEvent(L"EVENT_ACTOR_TURN_RIGHT", kind, item->Species)
            : method == Method::ActorTurnLeft ? HasEvent(L"EVENT_ACTOR_TURN_LEFT", kind, item->Species)
                                                   : false;
        // The current character turns by rotating the map around it, so the map gets the angle
        // with the opposite sign to the one another item gets. A left turn of 30 degrees adds
        // about 0.5236 radians to placement 1, while another actor is rotated by -30 degrees.
        if (isCurrent) {
            if (p1) {
                p1->Rotation.y += radians;
                Wrap(p1->Rotation.y, kFullTurn);
            }
        } else {
            // With an event the echo carries the turn.
            Render.RotateItem(item->Id, kind, 0.0f, -angle, 0.0f, hasEvent);
        }
        // Sideways walks never get here with an event, since hasEvent is false for them. The event
        // carries -angle, the same value RotateItem receives for another actor.
        if (item->SpaceItem && hasEvent)
            RaiseMoveEvent(*this, item->Id, item->Species, kind,
                           method == Method::ActorTurnRight ? L"EVENT_ACTOR_TURN_RIGHT"
                                                                 : L"EVENT_ACTOR_TURN_LEFT",
                           0.0f, -angle);
        CameraUpdate(false);
    } else if (method == Method::ActorTurnUp || method == Method::ActorTurnDown) {
        float angle = static_cast<float>(_wtof(action->MainParam.c_str()));
        if (amount >= 1)
            angle = static_cast<float>(amount) / 10.0f;
        angle = std::fabs(angle);
        // Pitch exists only for the current character, as a rotation of the map. For another actor
        // this branch just refreshes the camera and the item transforms.
        if (isCurrent && p1) {
            const float radians = angle * kDegreesToRadians;
            p1->Rotation.x += method == Method::ActorTurnUp ? radians : -radians;
            if (p1->Rotation.x > kPitchWrap)
                p1->Rotation.x -= kPitchWrap;
            else if (p1->Rotation.x < 0.0f)
                p1->Rotation.x += kPitchWrap;
        }
        CameraUpdate(false);
    } else {
        return;
    }
    SyncItemTransforms();
}

// Runs one step of a jump; the caller marks the final step with lastJump. The target kind comes
// from param when there is one and from the action otherwise, and a kind that is not an actor ends
// the call. WalkDirection must already hold 3 for up or 4 for down, which ActorWalk does not set.
void CSS_Space::ActorJump(const CtrlDataRow *param, int id, const CSS_EventAnimation *action, bool lastJump) {
    if (!action)
        return;
    CSR_RenderItem *back = Render.FindFirstOfKind(L"Back");
    const std::wstring kind = param ? param->TargetType.Word() : action->TargetStyle.Word();
    ItemKind code;
    if (!ActorKindFromWord(kind, code))
        return;
    D3DXMATRIX r;
    D3DXMatrixIdentity(&r);
    if (TransformKey *p0 = Render.GetMapPlacement0())
        r = CSR_CharacterRender::PlacementRotation(*p0);
    bool isCurrent = false;
    VisitItemsWithId(ItemArray(code), id, [&](CSS_ObjectItem &found, INT_PTR) {
        CSS_ObjectItem *item = &found;
        // The position before this step is saved first, ahead of anything below that may move the
        // item.
        item->PrevXPosition = item->XPosition;
        item->PrevYPosition = item->YPosition;
        item->PrevZPosition = item->ZPosition;
        if (item == static_cast<CSS_ObjectItem *>(CurrentCharacter))
            isCurrent = true;
        Render.UpdateMapCamera();
        float height = static_cast<float>(_wtof(action->MainParam.c_str()));
        bool hasEvent = false;
        // Going up uses a negative height: a parameter of "5" becomes -5 for direction 3 and stays
        // 5 for direction 4. The same signed value feeds the trace, the offset of another item and
        // the event.
        if (WalkDirection == 3) {
            hasEvent = HasEvent(L"EVENT_ACTOR_JUMP_UP", kind, item->Species);
            height = -height;
        } else if (WalkDirection == 4) {
            hasEvent = HasEvent(L"EVENT_ACTOR_JUMP_DOWN", kind, item->Species);
        }
        const D3DXVECTOR3 v = Mul(D3DXVECTOR3(0.0f, height, 0.0f), r);
        if (isCurrent && CurrentCharacter && !item->JumpBlocked) {
            Render.ApplyMapTransform();
            TransformKey *p1 = Render.GetMapPlacement1();
            BspWorld *world = BackWorld(Render);
            if (p1 && world) {
                // The trace starts from a different probe point for each direction, ProbeEnd going
                // up and ProbeStart otherwise, and runs along the rotated height vector.
                const D3DXVECTOR3 start = WalkDirection == 3 ? Render.ProbeEnd : Render.ProbeStart;
                const D3DXVECTOR3 end = start + v;
                float out[3];
                // A hit leaves the placement untouched and blocks the jump, so the remaining steps
                // are skipped rather than traced again. The block lasts until the step with
                // lastJump.
                if (BspTraceMove(*world, &start.x, &end.x, out, 0.0f)) {
                    CurrentCharacter->JumpBlocked = 1;
                    Render.ApplyMapTransform();
                } else {
                    // The placement moves by exactly the traced vector (the map moves against it).
                    p1->Position -= Mul(v, r);
                    Render.MapOffset = -p1->Position;
                    Render.UpdateMapCamera();
                    SyncItemTransforms();
                    Render.ApplyMapTransform();
                }
            }
        } else if (!isCurrent && !item->JumpBlocked) {
            Render.OffsetItemHeight(item->Id, kind, height);
        }
        item->Jumping = 1;
        // The id is copied because the camera update below may drop the character. The event
        // raised after it uses only this copy and other locals, never the item.
        const int itemId = item->Id;
        const wchar_t *flag = WalkDirection == 3 ? L"EVENT_ACTOR_JUMP_UP" : L"EVENT_ACTOR_JUMP_DOWN";
        if (lastJump) {
            item->JumpBlocked = 0;
            item->Jumping = 0;
            if (CurrentCharacter)
                CurrentCharacter->JumpBlocked = 0;
            // The camera may drop a character that fell out of the map.
            CameraUpdate(false);
            if (hasEvent)
                RaiseMoveEvent(*this, itemId, std::wstring(), kind, flag, height, 0.0f);
        }
        return true;
    });
    // Without a Back item there is no map to probe. With one, each jump step checks whether the
    // character has now reached a liquid, a pad or a teleporter.
    if (back)
        RaiseContentsEvents(false);
}

// Probes from the current character's position and turns a change of contents into events. Liquids
// and ground are reported only when the code differs from the previous one, so standing in water
// raises no repeats. With fellOut set the character is removed whatever the probe finds.
void CSS_Space::RaiseContentsEvents(bool fellOut) {
    if (!CurrentCharacter)
        return;
    CSS_CharacterItem *c = CurrentCharacter;
    // Must be read before SimulateActorMove, which resets ContentsCode to 0 before probing.
    const int previous = c->ContentsCode;
    const bool found = SimulateActorMove(3.0f);
    const std::wstring species = c->Species;
    const int id = c->Id;
    auto raise = [&](const wchar_t *flag) {
        RaiseItemEvent(flag, sc::vocab::TextOfKind(ItemKind::Character), species, id);
    };
    bool remove = fellOut;
    if (found) {
        switch (c->ContentsCode) {
        // The probe can report a stop and still leave the code at 0, for example where no area
        // lies above the floor (StopEvent 1024) or where liquid is seen only below the character.
        case 0:
            Render.CameraMoved = 0;
            if (previous != 0)
                raise(L"EV_ACTOR_ENTERGROUND");
            break;
        case 4:
            if (previous != 4)
                raise(L"EV_ACTOR_ENTERWATER");
            break;
        case 8:
            if (previous != 8)
                raise(L"EV_ACTOR_ENTERSLIME");
            break;
        case 16:
            // Lava removes the character as well as raising the event, but only on entry.
            if (previous != 16) {
                raise(L"EV_ACTOR_ENTERLAVA");
                remove = true;
            }
            break;
        case 128:
        case 256: {
            const bool pad = c->ContentsCode == 128;
            // From here walks and turns are refused until a queued move with SubId 1 sets the flag
            // back to 1.
            Render.CameraBlocked = 0;
            Render.CameraMoved = 1;
            D3DXVECTOR3 offset(0, 0, 0);
            // If no destination can be found the offset stays zero and the result is false. The
            // queued moves then keep the map where it is, and the SubId 1 move still ends the
            // ride.
            const bool destIsPad = GetActorMapPosition(&offset);
            raise(pad ? L"EV_ACTOR_TOUCHJUMPPAD" : L"EV_ACTOR_TOUCHTELEPORTER");
            TransformKey *p1 = Render.GetMapPlacement1();
            if (!p1)
                break;
            const D3DXVECTOR3 from = p1->Position;
            // Queues one delayed placement of the map for RunDelayedMove. The target is an
            // absolute position for placement 1, due goes into Delta, and an alone value of -1
            // with SubId 0 marks the landing.
            auto queue = [&](int subId, int alone, const D3DXVECTOR3 &to, int due) {
                auto *move = new RunningEvent;
                move->EventId = 0;
                move->EventIndex = 0;
                move->SubId = subId;
                move->AnimationIndex = -1;
                move->ParentId = -1;
                move->SourceType = sc::vocab::TextOfKind(ItemKind::Character);
                move->SourceId = id;
                move->TargetNode = id;
                move->SourceSpecies = species;
                move->ActingItem = c;
                move->IsCurrentCharacter = 1;
                move->Elapsed = 0.0f;
                move->Delta = due;
                move->AloneAnimation = alone;
                move->Transform.XPosition = to.x;
                move->Transform.YPosition = to.y;
                move->Transform.ZPosition = to.z;
                move->DelayedMove = 1;
                EventManager.AddTimed(move);
            };
            if (pad) {
                // The ride is cut into 50 equal parts spaced 10 apart. Step 25 is due at 250 and
                // stands at half the offset; step 50 is due at 500, covers all of it and is the
                // landing.
                for (int k = 1; k <= 50; ++k)
                    queue(0, k == 50 ? -1 : 0, from - offset * 0.02f * static_cast<float>(k), 10 * k);
                // When the destination is itself a pad or teleporter no release is queued. The
                // landing move probes again and can start the next ride, so the character stays
                // locked in between.
                if (!destIsPad)
                    queue(1, -1, from - offset, 500);
            } else {
                // A teleport has no steps in between: the whole offset is applied at 300, and the
                // release follows at 305, after the landing.
                queue(0, -1, from - offset, 300);
                if (!destIsPad)
                    queue(1, -1, from - offset, 305);
            }
            break;
        }
        default:
            break;
        }
    } else {
        if (previous != 0)
            raise(L"EV_ACTOR_ENTERGROUND");
        // The probe can return false after a liquid has already set the code, so it is cleared
        // here to match the ground state.
        c->ContentsCode = 0;
    }
    if (remove) {
        // The direct removal is the fallback for when the delete event is not raised. Species and
        // id were copied earlier, so neither is read from the character at this point.
        if (!RaiseItemEvent(L"EVENT_ACTOR_DELETE", sc::vocab::TextOfKind(ItemKind::Character), species, id))
            RemoveItem(ItemKind::Character, id);
    }
}

// Works out how far the ride goes, using the area the last probe ended in, so SimulateActorMove
// must have run first. It follows that area's first reachability link to a destination area. The
// result tells whether the destination is a pad or teleporter too; false also covers every
// failure, with the offset left at zero.
bool CSS_Space::GetActorMapPosition(D3DXVECTOR3 *offset) {
    *offset = D3DXVECTOR3(0, 0, 0);
    BspWorld *world = BackWorld(Render);
    if (!world || !CurrentCharacter || !world->Area.Usable())
        return false;
    const AreaWorld &a = world->Area;
    // Area 0 means no area, so it is rejected together with indices past the table. The same holds
    // for the destination area below.
    const int a1 = CurrentCharacter->Probe.EndArea;
    if (a1 <= 0 || a1 >= a.areaSettings.count)
        return false;
    const AreaSettings &s1 = a.areaSettings.data[a1];
    if (s1.numReachableAreas <= 0 || s1.firstReachableArea < 0 ||
        s1.firstReachableArea >= a.reachability.count)
        return false;
    const int a2 = a.reachability.data[s1.firstReachableArea].areaNum;
    if (a2 <= 0 || a2 >= a.areas.count || a2 >= a.areaSettings.count)
        return false;
    const float *centre = a.areas.data[a2].center;
    // The offset runs from the character's map position to the destination's centre: a centre of
    // (100, 0, 50) and a target of (40, 0, 10) give (60, 0, 40). Placement 0's rotation is then
    // applied to bring it into the frame placement 1 is moved in.
    D3DXVECTOR3 o = D3DXVECTOR3(centre[0], centre[1], centre[2]) - Render.MapTarget;
    if (TransformKey *p0 = Render.GetMapPlacement0())
        o = Mul(o, CSR_CharacterRender::PlacementRotation(*p0));
    *offset = o;
    return (a.areaSettings.data[a2].contents & (AREACONTENTS_TELEPORTER | AREACONTENTS_JUMPPAD)) != 0;
}

namespace {
// How far above the character's position the movement probe looks for its first area.
constexpr float kProbeLift = 18.0f;
} // namespace

// Runs up to three movement steps and stops at the first thing of interest. True means the probe
// stopped early, with details in Probe; false means nothing was found or the data could not be
// used. ContentsCode is set for liquids, pads and teleporters, while Probe.StopEvent also covers
// hard landings and missing areas.
bool CSS_Space::SimulateActorMove(float frameTime) {
    BspWorld *world = BackWorld(Render);
    if (!world || !CurrentCharacter)
        return false;
    if (frameTime <= 0.0f)
        frameTime = 0.1f;
    CSS_CharacterItem &c = *CurrentCharacter;
    // Results are cleared before the data is checked, so a map without usable areas leaves an
    // empty probe and not the previous one.
    c.Probe = ActorMoveProbe{};
    c.ContentsCode = 0;
    const AreaWorld &aw = world->Area;
    // Without navigation data the probe finds nothing.
    if (!aw.Usable())
        return false;
    const float ft = frameTime;
    float org[3] = {Render.MapTarget.x, Render.MapTarget.y, Render.MapTarget.z};
    // The navigation areas hold the points where a standing player's centre can be, a little
    // above where the character's feet meet the floor: a probe that starts under them, in no
    // area, would cross none of them and never find a pad or a teleporter. It starts at the
    // first point above that lies in an area, within a step's height.
    for (float lift = 1.0f; FindPointArea(aw, org) == 0 && lift <= kProbeLift; lift += 1.0f) {
        const float raised[3] = {org[0], org[1], Render.MapTarget.z + lift};
        if (FindPointArea(aw, raised) != 0)
            org[2] = raised[2];
    }
    // This holds the distance covered in one step, not a speed. With ft = 3 it is (0, 3, 0); it is
    // divided by ft to (0, 1, 0) around the friction and acceleration calls, which work on speeds,
    // and then scaled back.
    float vel[3] = {0.0f, ft, 0.0f};
    bool onGround = true;
    auto contentsOf = [&](int area) {
        return area > 0 && area < aw.areaSettings.count ? aw.areaSettings.data[area].contents : 0;
    };
    // Stores the result, turning the step distance back into a speed. Frames counts completed
    // steps, so a stop in the first step gives 0 frames and time 0, and a full run gives 3. A null
    // trace leaves the default one in place.
    auto record = [&](const float *at, int area, const float *v, const AreaTrace *trace, int stop,
                      int contents, int frames) {
        ActorMoveProbe &p = c.Probe;
        std::memcpy(p.EndPosition, at, sizeof p.EndPosition);
        p.EndArea = area;
        for (int i = 0; i < 3; ++i)
            p.Velocity[i] = v[i] / ft;
        if (trace)
            p.Trace = *trace;
        p.PresenceType = PRESENCE_NORMAL;
        p.StopEvent = stop;
        p.EndContents = contents;
        p.Time = ft * static_cast<float>(frames);
        p.Frames = frames;
    };
    auto scale = [&](float *v, float f) {
        for (int i = 0; i < 3; ++i)
            v[i] *= f;
    };
    for (int n = 0; n < 3; ++n) {
        int32_t liquid = 0;
        const bool inLiquid = CheckLiquid(aw, org, world, &liquid) != 0;
        if (inLiquid)
            c.ContentsCode = liquid;
        vel[2] -= ft * (inLiquid ? kLiquidGravity : kGravity) * 0.1f;
        if (onGround || inLiquid) {
            scale(vel, 1.0f / ft);
            ApplyFriction(vel, inLiquid ? kLiquidFriction : kGroundFriction, kStopSpeed, ft);
            scale(vel, ft);
        }
        const float maximum = inLiquid ? kMaxSwimSpeed : kMaxWalkSpeed;
        const float accel = inLiquid ? kSwimAcceleration : onGround ? kWalkAcceleration : kAirAcceleration;
        const float wish[3] = {0.0f, 0.0f, 0.0f};
        const float wishSpeed = std::fmin(0.0f, maximum);
        scale(vel, 1.0f / ft);
        Accelerate(vel, ft, wish, wishSpeed, accel);
        scale(vel, ft);

        float left[3] = {vel[0], vel[1], vel[2]};
        AreaTrace trace;
        int passes = 0;
        do {
            // Sliding between planes could go on without end, so a step is limited to 21 traces.
            // Giving up reports true only in liquid, and no probe details are recorded.
            if (++passes > 21)
                return inLiquid;
            const float end[3] = {org[0] + left[0], org[1] + left[1], org[2] + left[2]};
            trace = TraceAreaBox(aw, org, end, PRESENCE_NORMAL);
            int32_t areas[AREA_LINE_MAX_AREAS];
            float points[AREA_LINE_MAX_AREAS][3];
            // The line stops at the traced end, so areas behind a wall do not count. Pads and
            // teleporters are tested in the order crossed and before any collision handling, so
            // touching one wins over hitting a wall in the same trace.
            const int crossed = TraceAreaLine(aw, org, trace.endPos, areas, points);
            for (int i = 0; i < crossed && i < AREA_LINE_MAX_AREAS; ++i) {
                const int contents = contentsOf(areas[i]);
                if (contents & AREACONTENTS_JUMPPAD) {
                    record(points[i], areas[i], vel, &trace, 128, 0, n);
                    c.ContentsCode = 128;
                    return true;
                }
                if (contents & AREACONTENTS_TELEPORTER) {
                    record(points[i], areas[i], vel, &trace, 256, 0, n);
                    c.ContentsCode = 256;
                    return true;
                }
            }
            std::memcpy(org, trace.endPos, sizeof org);
            if (trace.fraction < 1.0f) {
                if (trace.planeNum < 0 || trace.planeNum >= aw.planes.count)
                    return false;
                const float *normal = aw.planes.data[trace.planeNum].normal;
                // On a plane flat enough to stand on, half a unit above the hit must lie in some
                // area. If it does not, the probe ends with event 1024 and area 0.
                if (normal[2] > kSteepness) {
                    const float above[3] = {trace.endPos[0], trace.endPos[1], trace.endPos[2] + 0.5f};
                    if (FindPointArea(aw, above) == 0) {
                        record(above, 0, vel, &trace, 1024, 0, n);
                        return true;
                    }
                }
                // A vertical face may be a stair. The probe looks a quarter unit into it, so with
                // normal (1, 0, 0) a hit at x = 10 is tested at 9.75, and accepts the step only if
                // a walkable plane is found there.
                if (normal[2] == 0.0f) {
                    const float low[3] = {trace.endPos[0] - normal[0] * 0.25f,
                                          trace.endPos[1] - normal[1] * 0.25f,
                                          trace.endPos[2] - normal[2] * 0.25f};
                    const float lifted[3] = {low[0], low[1], low[2] + kStepHeight};
                    const AreaTrace stepTrace = TraceAreaBox(aw, lifted, low, PRESENCE_NORMAL);
                    if (!stepTrace.startSolid && stepTrace.fraction < 1.0f && stepTrace.planeNum >= 0 &&
                        stepTrace.planeNum < aw.planes.count &&
                        aw.planes.data[stepTrace.planeNum].normal[2] > kSteepness) {
                        left[0] = end[0] - stepTrace.endPos[0];
                        left[1] = end[1] - stepTrace.endPos[1];
                        left[2] = 0.0f;
                        vel[2] = 0.0f;
                        org[2] = stepTrace.endPos[2];
                        // Jumps to the loop condition, where the fraction is still below 1, so the
                        // rest of the movement is traced again from the new height.
                        continue;
                    }
                }
                const float old = vel[2];
                // Removes the part of the remaining movement that runs into the plane, and the
                // loop below does the same for the velocity. With normal (0, -1, 0) and (0, 3, 0)
                // left, the dot product is -3 and nothing remains.
                for (int i = 0; i < 3; ++i) {
                    const float d = left[0] * normal[0] + left[1] * normal[1] + left[2] * normal[2];
                    left[i] -= d * normal[i];
                }
                for (int i = 0; i < 3; ++i) {
                    const float d = vel[0] * normal[0] + vel[1] * normal[1] + vel[2] * normal[2];
                    vel[i] -= d * normal[i];
                }
                if (normal[2] > kSteepness)
                    onGround = true;
                bool test = false;
                float delta = 0.0f;
                if (old < 0.0f && vel[2] > old) {
                    test = true;
                    delta = onGround ? vel[2] - old : old;
                } else if (onGround) {
                    test = true;
                    delta = vel[2] - old;
                }
                if (test && delta != 0.0f) {
                    // This equals delta squared times 0.01, so the limit of 40 is passed at a
                    // change of about 63.2. A delta of 70 gives 49 and stops the probe; 60 gives
                    // 36 and does not. Landing in liquid is exempt.
                    const float damage = (delta * 10.0f) * (delta * 10.0f) * 0.0001f;
                    if (!inLiquid && damage > 40.0f) {
                        record(trace.endPos, FindPointArea(aw, trace.endPos), vel, &trace, 32, 0, n);
                        return true;
                    }
                }
            }
        } while (trace.fraction < 1.0f);

        // Skipped while rising faster than 10 per step. Liquid is looked for both in the map 22
        // units below and in the area around the point itself. The bits can combine, water and
        // slime giving 12, and they go to StopEvent without changing ContentsCode.
        if (vel[2] <= 10.0f) {
            const float below[3] = {org[0], org[1], org[2] - 22.0f};
            const int point = PointContents(below, world);
            int bits = 0;
            if (point & CONTENTS_LAVA)
                bits |= 16;
            if (point & CONTENTS_SLIME)
                bits |= 8;
            if (point & CONTENTS_WATER)
                bits |= 4;
            const int area = FindPointArea(aw, org);
            const int contents = contentsOf(area);
            if (contents & AREACONTENTS_LAVA)
                bits |= 16;
            if (contents & AREACONTENTS_SLIME)
                bits |= 8;
            if (contents & AREACONTENTS_WATER)
                bits |= 4;
            if (bits) {
                record(org, area, vel, nullptr, bits, point, n);
                return true;
            }
        }
        onGround = IsOnGround(aw, org, PRESENCE_NORMAL) != 0;
    }
    // Even a run that finds nothing records where it ended, so Probe is filled although the result
    // is false.
    record(org, FindPointArea(aw, org), vel, nullptr, 0, 0, 3);
    return false;
}

// Carries out one move queued by RaiseContentsEvents. For the current character the stored
// position is the map's new placement, since the map moves and the character does not.
void CSS_Space::RunDelayedMove(const RunningEvent &move) {
    CSR_RenderItem *back = Render.FindFirstOfKind(L"Back");
    TransformKey *p1 = Render.GetMapPlacement1();
    if (!back || !p1)
        return;
    const D3DXVECTOR3 to(move.Transform.XPosition, move.Transform.YPosition, move.Transform.ZPosition);
    if (move.SourceType.Is(ItemKind::Character) && CurrentCharacter &&
        move.TargetNode == CurrentCharacter->Id) {
        p1->Position = to;
        Render.UpdateMapCamera();
        if (move.SubId == 0 && move.AloneAnimation == -1)
            RaiseContentsEvents(false); // the landing place: a ride may chain into the next pad
        // The end of a ride: walks and turns are accepted again.
        if (move.SubId == 1) {
            Render.CameraBlocked = 1;
            SyncPending = false;
            CameraUpdate(false);
        }
        return;
    }
    // Another item (or a character no longer current) is placed by the offset from the map.
    CSR_RenderItem *record = Render.FindItem(move.TargetNode, move.SourceType);
    if (!record || !record->Mesh)
        return;
    // The stored target is a map placement, so another item is moved by its difference from the
    // present placement.
    const D3DXVECTOR3 delta = to - p1->Position;
    // When the target is the background itself, its objects all take the difference as their
    // position and no ground height is needed.
    if (record->Kind.Kind() == ItemKind::Back) {
        for (auto &object : record->Mesh->Objects)
            object->Placement.Position = delta;
        return;
    }
    ItemKind code;
    CSS_ObjectItem *item =
        ActorKindOf(move.SourceType, code) ? FindItem(code, move.TargetNode) : nullptr;
    if (!item)
        return;
    // Stays 0 when the mesh has no objects, and the item is then placed at the plain difference.
    // Otherwise the ground height is added to z; size and rotation are passed on unchanged.
    float ground = 0.0f;
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (!record->Mesh->Objects.empty())
        Render.FindMapGround(m, record->Mesh->Objects[0]->MapPosition, &ground);
    // The renderer keeps each object's previous placement as it places it.
    Render.SetItemTransform(item->Id, move.SourceType, delta.x, delta.y, ground + delta.z, item->XSize,
                            item->YSize, item->ZSize, item->XRotate, item->YRotate, item->ZRotate);
}
