// The two entries through which every space script reaches the space.
#include "control/CSS_Space.h"

#include "control/XmlReader.h"

namespace {

// Every section reader runs for a document that parsed, whether or not its element occurs.
void ReadSections(CSS_Space &space, XmlReader &reader) {
    if (!reader.HasDocument())
        return;
    space.ReadResource(reader);
    space.ReadResourceEvent(reader);
    space.ReadMiniMeInfo(reader);
    space.ReadVariableCluster(reader);
}

void ReadEchoes(CSS_Space &space, XmlReader &reader) {
    if (reader.HasDocument())
        space.ReadFireEvent(reader);
}

} // namespace

int CSS_Space::LoadSpaceXml(std::wstring &message) {
    StopAllSounds(this);
    XmlReader reader;
    std::wstring text = ScriptText;
    int result = reader.Load(text, message);
    ReadSections(*this, reader);
    Render.TickLength = 50;
    ReadEchoes(*this, reader);
    return result;
}

std::wstring CSS_Space::ApplySpaceXml(short *pIsLoad, CSS_Space *space, const std::wstring &text) {
    space->ScriptText = text;
    XmlReader reader;
    std::wstring message;
    int result = reader.Load(text, message);
    if (pIsLoad)
        *pIsLoad = static_cast<short>(result);
    ReadSections(*space, reader);
    space->EventManager.StartAppEvents();
    ReadEchoes(*space, reader);
    return message;
}
