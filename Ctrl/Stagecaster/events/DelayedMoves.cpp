// Delayed moves: the steps of a jump-pad or teleporter ride that the frame pump runs as they
// fall due.
#include "control/CSS_CharacterItem.h"
#include "control/CSS_Space.h"
#include "events/RunningEvent.h"

void CSS_Space::RunDelayedMove(const RunningEvent &move) {
    TransformKey *placement = Render.GetMapPlacement1();
    if (!placement)
        return; // no BSP map
    if (move.SourceType == L"Character" && CurrentCharacter && move.TargetNode == CurrentCharacter->Id) {
        // The character stays put in the scene: the map is carried under it.
        placement->Position =
            D3DXVECTOR3(move.Transform.XPosition, move.Transform.YPosition, move.Transform.ZPosition);
        Render.UpdateMapCamera();
        if (move.SubId == 1) {
            // The last step of a ride: the camera follows the character again.
            Render.CameraBlocked = 1;
            SyncPending = false;
        }
    }
}
