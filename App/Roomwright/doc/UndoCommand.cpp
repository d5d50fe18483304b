/*
 * Assigns one undo entry to another by building new snapshot objects, so the two entries never
 * share a record, control or camera.
 */
#include "UndoCommand.h"

UndoCommand &UndoCommand::operator=(const UndoCommand &other) {
    // Without this check, self-assignment would destroy Item before copying it.
    if (this == &other)
        return *this;
    Item.reset();
    if (other.Item) {
        Item = std::make_unique<ItemRecord>();
        *Item = *other.Item;
    }
    Ctrl.reset();
    if (other.Ctrl)
        Ctrl = std::make_unique<CtrlRecord>(*other.Ctrl);
    Camera.reset();
    if (other.Camera)
        Camera = std::make_unique<CameraSnapshot>(*other.Camera);
    Command = other.Command;
    return *this;
}
