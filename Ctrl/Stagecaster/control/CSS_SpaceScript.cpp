// The two entries through which every space script reaches the space.
#include "control/CSS_Space.h"

#include "control/XmlReader.h"

int CSS_Space::LoadSpaceXml(std::wstring &message) {
    XmlReader reader;
    std::wstring text = ScriptText;
    int result = reader.Load(text, message);
    return result;
}

std::wstring CSS_Space::ApplySpaceXml(short *pIsLoad, CSS_Space *space, const std::wstring &text) {
    space->ScriptText = text;
    XmlReader reader;
    std::wstring message;
    int result = reader.Load(text, message);
    if (pIsLoad)
        *pIsLoad = static_cast<short>(result);
    return message;
}
