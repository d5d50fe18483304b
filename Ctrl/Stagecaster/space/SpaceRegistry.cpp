// The module-wide list of spaces and the current control, with the look-ups over them.
#include "space/CSS_Space.h"

#include "base/collections.h"

CPtrArray SpaceRegistry;
HWND CurrentControlWindow = nullptr;

CSS_Space *FindCurrentSpace() {
    for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i) {
        CSS_Space *space = static_cast<CSS_Space *>(SpaceRegistry.GetAt(i));
        if (space && !space->IsReleased() && space->HostWindow() == CurrentControlWindow)
            return space;
    }
    return nullptr;
}

CSS_Space *FindSpaceByWindow(HWND window) {
    if (!window)
        return nullptr;
    for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i) {
        CSS_Space *space = static_cast<CSS_Space *>(SpaceRegistry.GetAt(i));
        if (space && !space->IsReleased() && space->SceneWindow() == window)
            return space;
    }
    return nullptr;
}

FrameworkState *GetControlFrameworkState() {
    CSS_Space *space = FindCurrentSpace();
    return space ? space->Framework() : nullptr;
}

// Deletes the space with the framework's calls of its teardown reaching its own state, and
// takes it out of the registry; the first remaining space's control becomes current.
void CSS_Space::DeleteNow(CSS_Space *space) {
    space->Released = false; // found by the look-ups while it goes
    CurrentControlWindow = space->ControlWindow;
    delete space;
    for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i)
        if (SpaceRegistry.GetAt(i) == space) {
            SpaceRegistry.RemoveAt(i);
            break;
        }
    CurrentControlWindow = nullptr;
    for (INT_PTR i = 0; i < SpaceRegistry.GetSize() && !CurrentControlWindow; ++i) {
        const CSS_Space *left = static_cast<const CSS_Space *>(SpaceRegistry.GetAt(i));
        if (!left->Released)
            CurrentControlWindow = left->ControlWindow;
    }
}

void CSS_Space::Discard(CSS_Space *space) {
    if (!space)
        return;
    space->OwnerControl = nullptr;
    if (space->Holds > 0)
        space->Released = true;
    else
        DeleteNow(space);
}

SpaceHold::~SpaceHold() {
    if (space_ && --space_->Holds == 0 && space_->Released)
        CSS_Space::DeleteNow(space_);
}
