// Reads any text as a FireEvent message echoed back by the host: the event is parsed, and the
// text is applied to a space without a device, where matching runs the event it names. A text
// that the direct reader takes must parse as a document naming the same event.
#include "base/strings.h"
#include "space/CSS_Space.h"
#include "space/FireEventText.h"
#include "space/XmlReader.h"
#include "events/FiredEvent.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A space with an App start event, a character and an event on it, for echoes to match.
const wchar_t kSpace[] =
    L"<SpaceInfo><Resource StyleAlias='F'><Back Id='1'/><CharacterCluster><CharacterSpecies Alias='Hero'>"
    L"<Attr Id='1' Alias='hp' InitValue='3' MinValue='0' MaxValue='9'/></CharacterSpecies>"
    L"<Character Id='1' Species='Hero' Alias='Tom'/></CharacterCluster></Resource><ResourceEvent>"
    L"<Event Id='2' SubId='1' SourceStyle='Character' SourceId='1' Flag='EVENT_CLICK'>"
    L"<Condition Flag='1' Id='1' SourceAttrID='1' SourceFlag='&gt;' SourceValue='1'/>"
    L"<Animation AnimationId='1' Method='ChangeAttribute' TargetStyle='Character' TargetId='1' AttrID='1' "
    L"AttrValue='-1'/><Animation AnimationId='2' Method='ActorWalkForward' TargetStyle='Character'/></Event>"
    L"</ResourceEvent></SpaceInfo>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring text = sc::Utf8ToWide(std::string(reinterpret_cast<const char *>(data), size));
    bool direct = false;
    {
        XmlReader reader;
        std::wstring message;
        reader.Load(text, message);
        FiredEvent event;
        const bool named = reader.HasDocument() && CSS_Space::ParseFireEvent(reader, event);
        if (named) {
            FiredEvent copy;
            if (CopyFiredEvent(&event, &copy) != &copy || copy.SourceType != event.SourceType)
                std::abort();
        }
        FireEventText echo;
        direct = echo.Read(text);
        if (direct) {
            FiredEvent direct;
            if (message != L"SUCCESS!" || echo.Parse(direct) != named || (named && !(direct == event)))
                std::abort();
        }
    }
    CSS_Space space(nullptr, nullptr);
    CSS_Space::ApplySpaceXml(nullptr, &space, kSpace);
    short load = -1;
    const std::wstring message = CSS_Space::ApplySpaceXml(&load, &space, text);
    std::wstring written;
    CSS_Space::BuildSpaceScript(&space, written);
    if (direct) {
        CSS_Space other(nullptr, nullptr);
        CSS_Space::ApplySpaceXml(nullptr, &other, kSpace);
        short otherLoad = -1;
        const std::wstring otherMessage = CSS_Space::ApplySpaceXml(&otherLoad, &other, text + L"\n");
        std::wstring otherWritten;
        CSS_Space::BuildSpaceScript(&other, otherWritten);
        if (message != otherMessage || load != otherLoad || written != otherWritten)
            std::abort();
    }
    return 0;
}
