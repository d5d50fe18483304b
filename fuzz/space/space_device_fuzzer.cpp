// Runs any text as a space script through a space that has a headless device: the script is
// read, frames are drawn (name tags with their fonts, texture animations with their images),
// play mode runs the events (a host echoes their FireEvent messages back), and the space is
// written and cleared again for the next input. Nothing may crash, leak or read out of bounds.
#include "space_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::SpaceRig &rig = fuzzing::Rig();
    CSS_Space *space = rig.space;
    const std::wstring text = sc::Utf8ToWide(std::string(reinterpret_cast<const char *>(data), size));
    rig.owner.echoesLeft = 8;
    CurrentControlWindow = rig.owner.window;
    short load = -1;
    CSS_Space::ApplySpaceXml(&load, space, text);
    if (load != 0 && load != 1)
        std::abort();
    for (int i = 0; i < 2; ++i)
        CSS_Space::PumpFrame(space, 50.0f, 0);
    CSS_Space::SetPlayMode(space, true);
    for (int i = 0; i < 3; ++i)
        CSS_Space::PumpFrame(space, 50.0f, 0);
    CSS_Space::SetPlayMode(space, false);
    std::wstring written;
    CSS_Space::BuildSpaceScript(space, written);
    rig.owner.echoesLeft = 0;
    space->ClearSpace(true);
    sc::win::TakeMessageBoxes();
    return 0;
}
