// The camera on a BSP background: it follows the current character (or, without one, stands
// as the free map camera), is settled against the map, and moves the map's placement 1 to where
// the character stands; then the contents probe runs, told whether the character fell out.
#include "space/CSS_CharacterItem.h"
#include "space/CSS_Space.h"
#include "map/TransformKey.h"

#include <cmath>

void CSS_Space::CameraUpdate(bool follow) {
    CSR_CharacterRender &r = Render;
    if (r.Items.IsEmpty())
        return;
    if (CSR_RenderItem *back = r.FindFirstOfKind(L"Back"); back && back->Format != MapFormat::BspVer3)
        return; // a background mesh has no such camera
    const float nudge = WalkDirection == 1 ? 0.0001f : WalkDirection == 2 ? -0.0001f : 0.0f;
    TransformKey *p0 = r.GetMapPlacement0();
    TransformKey *p1 = r.GetMapPlacement1();
    D3DXVECTOR3 point(0, 0, 0);
    if (CurrentCharacter && CurrentCharacter->Id >= 1) {
        D3DXVECTOR3 start, displacement;
        r.MoveItemOnMap(CurrentCharacter->Id, L"Character", nudge, &start, &displacement, true, false,
                        &point);
    } else if (p0) {
        // The free camera: 100 above the negated position of placement 0, in its frame.
        const D3DXVECTOR3 v(-p0->Position.x, -p0->Position.y - 100.0f, -p0->Position.z);
        D3DXMATRIX rotation = CSR_CharacterRender::PlacementRotation(*p0), inverse;
        if (!D3DXMatrixInverse(&inverse, nullptr, &rotation))
            D3DXMatrixIdentity(&inverse);
        D3DXVECTOR4 t;
        D3DXVec3Transform(&t, &v, &inverse);
        point = D3DXVECTOR3(t.x, t.y, t.z);
    }
    bool fellOut = false;
    if (p1) {
        D3DXVECTOR3 offset(0, 0, 0), corrected(0, 0, 0);
        bool chase = SyncPending;
        const bool hit = r.CollideCameraWithMap(point, &offset, &corrected, &chase);
        SyncPending = chase;
        const float h = corrected.y;
        if (hit) {
            if (CurrentCharacter && !CurrentCharacter->Jumping) {
                const float dy = std::fabs(h - p1->Position.y);
                fellOut = dy > 1000.0f;
                p1->Position.y = h;
                if (dy > r.TraceRadius)
                    p1->Position =
                        D3DXVECTOR3(p1->Position.x + offset.x, h + offset.y, p1->Position.z + offset.z);
                r.MapOffset = -p1->Position;
            }
            r.UpdateMapCamera();
            SyncItemTransforms();
        } else {
            if (!follow && PlayMode && r.CameraMoved == 0)
                fellOut = true;
            r.UpdateMapCamera();
        }
    }
    RaiseContentsEvents(fellOut);
    WalkDirection = 0;
}
