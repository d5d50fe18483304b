// The module-wide list of spaces and the current control, with the look-ups over them.
#include "space/CSS_Space.h"

#include "base/collections.h"

CPtrArray SpaceRegistry;
HWND CurrentControlWindow = nullptr;

CSS_Space *FindCurrentSpace() {
    for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i) {
        CSS_Space *space = static_cast<CSS_Space *>(SpaceRegistry.GetAt(i));
        if (space && space->ControlWindow == CurrentControlWindow)
            return space;
    }
    return nullptr;
}

CSS_Space *FindSpaceByWindow(HWND window) {
    if (!window)
        return nullptr;
    for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i) {
        CSS_Space *space = static_cast<CSS_Space *>(SpaceRegistry.GetAt(i));
        if (space && space->RenderWindow == window)
            return space;
    }
    return nullptr;
}

FrameworkState *GetControlFrameworkState() {
    CSS_Space *space = FindCurrentSpace();
    return space ? space->FrameworkState : nullptr;
}
