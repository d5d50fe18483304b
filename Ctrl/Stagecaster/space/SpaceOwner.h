// What a space needs of the control that owns it: its window and the four control events.
#pragma once

#include "base/types.h"

#include <string>

class SpaceOwner {
public:
    virtual HWND GetControlWindow() const = 0;
    virtual void FireSpaceAction(const std::wstring &xml) = 0;
    virtual void FireOnMouseMove(short x, short y) = 0;
    virtual void FireOnMouseUp(short x, short y) = 0;
    virtual void FireOnMouseDown(short x, short y) = 0;

protected:
    ~SpaceOwner() = default;
};
