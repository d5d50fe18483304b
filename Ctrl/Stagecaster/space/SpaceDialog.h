// One in-scene dialog of the space: its script values, the toolkit dialog that draws and runs it,
// and its controls.
#pragma once

#include "base/collections.h"
#include "ui/CUIDialog.h"

#include <cstdint>
#include <string>

struct SpaceCtrl;

struct SpaceDialog {
    int32_t Id = 0; // never 0
    std::wstring Alias;
    int32_t Show = 1;
    std::wstring Caption;
    int32_t ColorR = 128, ColorG = 128, ColorB = 128;
    int32_t Alpha = 255;
    // The design rectangle in pixels; the toolkit dialog gets it scaled for full screen.
    int32_t XPosition = 0, YPosition = 0, XSize = 0, YSize = 0;
    CUIDialog Dialog;
    CPtrArray Controls; // owned SpaceCtrl
    // Set by a left press on one of its controls, cleared by any left press: only this dialog
    // then takes the keyboard and input-method messages of the render window.
    bool KeyboardTarget = false;

    SpaceCtrl *FindControl(int id) const;
    // The script control whose toolkit control that is, or null.
    SpaceCtrl *FindControl(const CUIControl *control);
    // The toolkit control under a point of the render window's client area (the dialog as the
    // toolkit places it, below its caption bar), or null; nothing while the dialog is hidden.
    CUIControl *ControlAtPoint(POINT point);
    // True when the point lies inside the dialog's rectangle in the render window.
    bool ContainsPoint(POINT point) const;
};

// Removes the toolkit controls, clears the callback and frees every control record; the caller
// frees the record (and with it the toolkit dialog).
void DestroySpaceDialog(SpaceDialog *dialog);
