// The dispatcher's view of the space: the switches of the actions that act on the space as a
// whole (see CSI_DispatchOwner).
#include "space/CSS_Space.h"

#include "d3dx/d3dx9.h"

#include <algorithm>

void CSS_Space::SetVolumeLight(bool on) {
    CSR_CharacterRender &r = Render;
    r.VolumeLight = on;
    if (r.PixelConstants && r.Device && r.hbVolumeLight)
        r.PixelConstants->SetBool(r.Device, r.hbVolumeLight, on ? TRUE : FALSE);
}

void CSS_Space::SetSoundVolume(int volume) {
    Volume = std::clamp(volume, 0, 100);
    ApplySoundVolume();
}

void CSS_Space::SuspendForMovie(const std::wstring &url) {
    Suspended = true;
    MediaUrl = url;
    MovieState = -1;
}
