// One entry of the undo stack: snapshots from before a change, and the change's name.
#pragma once

#include <memory>
#include <string>

#include "ItemRecord.h"

// A copy of the camera values the main dialog holds.
struct CameraSnapshot {
    float XPosition = 0.0f;
    float YPosition = 0.0f;
    float ZPosition = 0.0f;
    float XRotate = 0.0f;
    float YRotate = 0.0f;
    float ZRotate = 0.0f;
};

struct UndoCommand {
    std::unique_ptr<ItemRecord> Item;
    std::unique_ptr<CtrlRecord> Ctrl;
    std::unique_ptr<CameraSnapshot> Camera;
    std::wstring Command; // "AddItem", "DeleteItem", "SetItem" or "MoveItem"

    UndoCommand() = default;
    UndoCommand(const UndoCommand &other) { *this = other; }
    // Replaces each snapshot by a fresh copy of the source's (none when the source has none).
    UndoCommand &operator=(const UndoCommand &other);
};
