// Loads arbitrary text into the editor's XML cursor and walks it the way the view reads
// engine notifications.
#include <cstdint>
#include <string>

#include "XmlReader.h"
#include "base/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring text = sc::Utf8ToWide(std::string(reinterpret_cast<const char *>(data), size));
    rw::XmlReader reader;
    std::wstring error;
    // The result is not checked: text that fails to load still goes through the selections below,
    // so the cursor calls are tried without a usable document too.
    reader.Load(text, error);
    for (const wchar_t *name : {L"FromSpaceEvent", L"Event", L"Character"}) {
        rw::XmlReader::NodeList list = reader.SelectElements(name);
        if (!list)
            continue;
        // One step count serves both loops for a name, so a large document ends the walk after
        // about 10000 moves in total, not 10000 per element.
        int steps = 0;
        do {
            reader.GetAttribute(L"EventTag");
            reader.GetInt(L"Id");
            reader.GetFloat(L"XPosition");
            // The position is kept because the walk over the children moves the same cursor;
            // restoring it lets the outer MoveNext go on from the selected element.
            const rw::XmlReader::Cursor saved = reader.SaveCursor();
            if (reader.EnterChildren()) {
                do {
                    reader.GetNodeName();
                    reader.GetAttribute(L"Alias");
                } while (reader.MoveNext() && ++steps < 10000);
                reader.LeaveToParent();
            }
            reader.RestoreCursor(saved);
        } while (reader.MoveNext() && ++steps < 10000);
    }
    EscapeXmlText(text);
    return 0;
}
