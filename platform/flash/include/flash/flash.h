// The Shockwave Flash control as far as this platform offers it: an ActiveX control under the
// Flash control's class id whose LoadMovie plays a movie file through the media layer into the
// control's window. SWF files play when FFmpeg reads them, that is when their frames are video
// streams (Sorenson H.263, VP6, Screen Video) with MP3, ADPCM, Nellymoser or PCM sound; a movie
// drawn with vector shapes and scripts has no such stream and does not load.
#pragma once

#include "com/com.h"

// {D27CDB6E-AE6D-11CF-96B8-444553540000}
inline constexpr CLSID CLSID_ShockwaveFlash = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Dispatch ids: LoadMovie(int layer, BSTR url) and the stock ReadyState property.
enum : DISPID { DISPID_FLASH_LOADMOVIE = 0x8E, DISPID_READYSTATE = -525 };

// ReadyState: READYSTATE_UNINITIALIZED without a playable movie, READYSTATE_COMPLETE while one plays.
enum READYSTATE : long {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

namespace sc::flash {
// Makes the control creatable through CoCreateInstance by its class id, as an installed player
// would be (and the media layer's classes it uses). Idempotent.
void RegisterClasses();
} // namespace sc::flash
