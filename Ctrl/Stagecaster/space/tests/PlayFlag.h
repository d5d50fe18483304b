// Tests that run actions or input as in play set the play flag alone, without the switch of
// SetPlayMode (which saves the script and sends the App's start events).
#pragma once

#include "space/CSS_Space.h"

struct SpaceTestAccess {
    static void SetPlayFlag(CSS_Space &space, bool on) { space.SwitchPlayMode(on); }
};

inline void SetPlayFlag(CSS_Space &space, bool on) { SpaceTestAccess::SetPlayFlag(space, on); }
